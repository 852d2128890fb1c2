/*
 * Collects web addresses, mail addresses and telephone items from a mail, and prepares the URL
 * lines and address checks for a spam entry. ExtractUrlsFromMail picks the HTML or the plain body,
 * lets the scanners fill one array per kind, then sorts each array and appends it to the result,
 * which CountExcludedUrls tests against the exclusion list. BuildSpamUrlText starts instead from
 * parts already parsed and uses WidenToCountryDomain for single lines. The only state kept between
 * calls is the top-level domain test, so the scanners depend on nothing but their arguments.
 */
#include "mailmodel/spam_source.h"

#include <string>

#include "core/domain_names.h"
#include "core/pattern_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/spam_mail.h"

namespace {

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// "http://" or "https://" begins at i.
bool HttpUrlAt(std::wstring_view text, size_t i) {
  if (text.compare(i, 4, L"http") != 0) return false;
  return text.compare(i + 4, 3, L"://") == 0 || text.compare(i + 4, 4, L"s://") == 0;
}

bool EndsTextUrl(wchar_t c) {
  switch (c) {
    case L' ':
    case 0x00A0:
    case L'\t':
    case L'\r':
    case L'\n':
    case 0x3000:
    case L'<':
    case L'>':
    case L'"':
    case L'\'':
    case L'?':
      return true;
    default:
      break;
  }
  // Every surrogate: a supplementary character never belongs to a URL
  // here, whichever plane it comes from.
  return (c > 0x2E7F && c < 0xA000) || (c > 0xF8FF && c < 0xFB00) || IsSurrogate(c);
}

// A character of an address's local part or domain.
bool IsAddressChar(wchar_t c) {
  if (c == L'-' || c == L'_' || c == L'.') return true;
  if (IsAsciiAlnum(c)) return true;
  if (c < 0x80) return false;
  // CJK, compatibility ideographs and surrogates always stop; other
  // letters beyond ASCII (Latin with accents, Greek, Cyrillic) carry on.
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || IsSurrogate(c)) return false;
  // U+00D7 and U+00F7 are the multiplication and division signs, which sit among the accented
  // Latin letters. Starting at U+00C0 also leaves out the no-break space U+00A0, so it ends an
  // address.
  return c >= 0x00C0 && c < 0x2000 && c != 0x00D7 && c != 0x00F7;
}

// After the '@' at at: one label of letters or digits, '.', and a known
// top-level domain beginning there; else the next labels the same way.
bool DomainLeadsToKnownTld(std::wstring_view text, size_t at, const CKnownTldTest& knownTld) {
  size_t i = at + 1;
  for (;;) {
    const size_t labelStart = i;
    while (i < text.size() && IsAsciiAlnum(text[i])) ++i;
    if (i == labelStart || i >= text.size() || text[i] != L'.') return false;
    ++i;
    std::wstring_view rest = text.substr(i);
    if (!rest.empty()) {
      // The end of the text ends the domain as a blank would: "jp" as the
      // last characters of a body is a domain as much as "jp " is.
      const bool atEnd = [&] {
        size_t k = 0;
        while (k < rest.size() && IsAsciiAlnum(rest[k])) ++k;
        return k == rest.size();
      }();
      if (atEnd) {
        std::wstring padded(rest);
        padded += L' ';
        if (knownTld(padded)) return true;
      } else if (knownTld(rest)) {
        return true;
      }
    }
  }
}

bool InUrlOfItsLine(std::wstring_view text, size_t at) {
  size_t lineStart = at;
  while (lineStart > 0 && text[lineStart - 1] != L'\n' && text[lineStart - 1] != L'\r') --lineStart;
  for (size_t i = lineStart; i < at; ++i)
    if (HttpUrlAt(text, i)) return true;
  return false;
}

// Escaping comes before sorting, so AppendSorted orders and compares the escaped forms.
void AddEscaped(std::wstring_view item, CStringArray& out) { out.Add(EscapeControlChars(CString(item), false)); }

void AppendSorted(CStringArray& group, CStringArray& out) {
  SortUniqueStrings(group, true);
  for (const CString& s : group) out.Add(s);
}

}  // namespace

const CKnownTldTest& KnownTldTable() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const CKnownTldTest table = [](std::wstring_view text) { return StartsWithKnownTld(CString(text)); };
  return table;
}

void ScanTextUrls(std::wstring_view text, CStringArray& out) {
  for (size_t i = text.find(L"http"); i != std::wstring_view::npos; i = text.find(L"http", i + 4)) {
    if (!HttpUrlAt(text, i)) continue;
    size_t end = i;
    while (end < text.size() && !EndsTextUrl(text[end])) ++end;
    AddEscaped(text.substr(i, end - i), out);
  }
}

void ScanMailAddresses(std::wstring_view text, const CKnownTldTest& knownTld, CStringArray& out) {
  size_t at = text.find(L'@');
  while (at != std::wstring_view::npos) {
    // A refused '@' moves the search on by one character, an accepted address to its end.
    size_t next = at + 1;
    if (DomainLeadsToKnownTld(text, at, knownTld) && !InUrlOfItsLine(text, at)) {
      size_t begin = at;
      while (begin > 0 && IsAddressChar(text[begin - 1])) --begin;
      size_t end = at + 1;
      while (end < text.size() && IsAddressChar(text[end])) ++end;
      const std::wstring_view domain = text.substr(at + 1, end - at - 1);
      // An '@' with no address character before it has no local part and is passed over.
      if (begin < at && domain.find(L'.') != std::wstring_view::npos) {
        AddEscaped(text.substr(begin, end - begin), out);
        next = end;
      }
    }
    at = text.find(L'@', next);
  }
}

void ScanTelNumbers(std::wstring_view text, CStringArray& out) {
  for (size_t i = text.find(L"tel:"); i != std::wstring_view::npos; i = text.find(L"tel:", i + 4)) {
    size_t end = i + 4;
    while (end < text.size() && ((text[end] >= L'0' && text[end] <= L'9') || text[end] == L'-')) ++end;
    // The four characters of "tel:" do not count towards the minimum: "tel:1" is dropped, "tel:12"
    // is kept.
    if (end - (i + 4) >= 2) AddEscaped(text.substr(i, end - i), out);
  }
}

void ExtractUrlsFromMail(CMailInfo& mail, const CKnownTldTest& knownTld, CStringArray& out) {
  out.RemoveAll();
  CMailTextViews views(mail);
  CStringArray urls;
  CStringArray addresses;
  CStringArray tels;
  views.PrepareHtmlText();
  const CString& html = views.GetHtmlTextCrLf();
  // Declared outside the branch because text may point into it until both scans below are done.
  CString body;
  std::wstring_view text;
  if (!html.IsEmpty()) {
    const CHtmlLinkReport& report = views.GetHtmlReport();
    // Links that do not start with an http or https scheme are skipped here. Unlike URLs of
    // running text, the others are taken whole, with their query.
    for (const CStringArray* list : {&report.m_strLinks, &report.m_strImages})
      for (const CString& link : *list)
        if (HttpUrlAt(link.view(), 0)) AddEscaped(link.view(), urls);
    text = html.view();
  } else {
    views.GetBodyTextCrLf(body, TRUE);
    ScanTextUrls(body.view(), urls);
    text = body.view();
  }
  ScanMailAddresses(text, knownTld, addresses);
  ScanTelNumbers(text, tels);
  AppendSorted(urls, out);
  AppendSorted(addresses, out);
  AppendSorted(tels, out);
}

CExcludedUrlCount CountExcludedUrls(CMailInfo& mail, const CKnownTldTest& knownTld, const CStringArray& excludeList) {
  CStringArray items;
  ExtractUrlsFromMail(mail, knownTld, items);
  // Both flags can end up set, and a mail without items leaves both false.
  CExcludedUrlCount count;
  for (const CString& item : items) {
    if (IsUrlExcluded(item, excludeList)) {
      count.hasExcluded = true;
    } else {
      count.hasOther = true;
    }
  }
  return count;
}

CString WidenToCountryDomain(const CString& item) {
  const std::wstring_view s = item.view();
  size_t hostStart = 0;
  if (s.starts_with(L"http://")) {
    hostStart = 7;
  } else if (s.starts_with(L"https://")) {
    hostStart = 8;
  }
  size_t hostEnd = s.find(L'/', hostStart);
  if (hostEnd == std::wstring_view::npos) hostEnd = s.size();
  const std::wstring_view host = s.substr(hostStart, hostEnd - hostStart);
  const size_t dot = host.rfind(L'.');
  // A last label of at least one character, and something before its dot.
  if (dot == std::wstring_view::npos || dot == 0 || dot + 1 >= host.size()) return item;
  // The user part runs to the last '@' that leaves a character before the
  // dot.
  size_t userEnd = 0;
  for (size_t a = host.rfind(L'@', dot >= 2 ? dot - 2 : 0); a != std::wstring_view::npos;
       a = a == 0 ? std::wstring_view::npos : host.rfind(L'@', a - 1)) {
    if (a + 1 < dot) {
      userEnd = a + 1;
      break;
    }
  }
  std::wstring widened(s.substr(0, hostStart));
  widened += host.substr(0, userEnd);
  widened += L'%';
  widened += host.substr(dot);
  widened += s.substr(hostEnd);
  return CString(std::move(widened));
}

int BuildSpamUrlText(const std::vector<CUrlPart>& parts, bool cut, bool country, bool hideExcluded,
                     const CStringArray& excludeList, CString& out) {
  CStringArray lines;
  for (const CUrlPart& part : parts) {
    if (part.kind == kUrlKindMailOrTel) {
      lines.Add(part.path);
    } else if (cut) {
      lines.Add(part.site);
    } else {
      lines.Add(part.site + part.path);
    }
  }
  SortUniqueStrings(lines, false);
  // Counted after the first removal of duplicates, so repeated source lines do not add to the
  // result. Two lines widened to the same "%.jp" plus one excluded line make before 3, kept 1 and
  // the result 2.
  const INT_PTR before = lines.GetSize();
  CStringArray kept;
  for (const CString& line : lines) {
    // The exclusion list is tested on the line as it was before widening, while its full host is
    // still there.
    if (hideExcluded && IsUrlExcluded(line, excludeList)) continue;
    kept.Add(country ? WidenToCountryDomain(line) : line);
  }
  // Widening can make different lines equal and change their order, hence the second sort.
  SortUniqueStrings(kept, false);
  out.Empty();
  for (INT_PTR i = 0; i < kept.GetSize(); ++i) {
    if (i > 0) out += L"\r\n";
    out += kept[i];
  }
  return static_cast<int>(before - kept.GetSize());
}

bool IsDangerousWildcardAddress(const CString& address) {
  const std::wstring_view a = address.view();
  if (a.empty()) return false;
  auto wild = [](wchar_t c) { return c == L'%' || c == L'*'; };
  // Only the first three characters count, so "%@%.jp" is caught as well. A form such as "%%@%"
  // gets past this test and the next one and is left to the probes.
  if (a.size() >= 3 && wild(a[0]) && a[1] == L'@' && wild(a[2])) return true;
  if (a.find_first_not_of(L"%*") == std::wstring_view::npos) return true;
  // Shapes of real senders: short, dotted and tagged local parts, a deep
  // subdomain, a country domain and a bare host name; between them no
  // letter or digit that all share.
  static constexpr std::wstring_view kProbes[] = {
      L"z9@q.uk",
      L"a@b.cc",
      L"taro.yamada@mail.example.co.jp",
      L"first.last+tag@sub.domain.example.com",
      L"x_y-9@localhost",
  };
  // The probes are written in lower case, so the address is lowered to match them whatever its
  // case.
  CString lower = address;
  lower.MakeLower();
  for (std::wstring_view probe : kProbes)
    if (!CSpamMail::MatchWildcardAddress(lower.view(), probe)) return false;
  return true;
}

bool IsCatchAllSource(const CSpamSourceInfo& source) {
  return !source.HasData() && IsDangerousWildcardAddress(source.m_strAddress);
}
