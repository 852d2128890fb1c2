/*
 * Builds the texts of one mail record from its stored lines and parts, and scans its HTML for
 * links and images. Most views are built on first request, kept in a member and marked by a flag
 * that ReleaseCache clears. Body joins pass through MeasureBodyLines, which also writes the cut
 * flag and length into the record, so asking for a body view can change the record. BuildParts has
 * to run before a view reads the part array or the text and HTML flags. For the report,
 * PrepareHtmlText joins the HTML line range, and ReportHtml matches tags against a sorted list of
 * attribute hits.
 */
#include "mailmodel/mail_text_views.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/unicode_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/multi_part_info.h"
#include "mailbase/wide_scan.h"

namespace {

using wide_scan::IsLineTerminator;
using wide_scan::IsScriptSpace;
using wide_scan::MatchesNoCaseAt;

// Returns t.size() when nothing but spaces remains, so a caller has to compare the result with
// t.size() before indexing.
size_t SkipSpaces(std::wstring_view t, size_t p) {
  while (p < t.size() && IsScriptSpace(t[p])) ++p;
  return p;
}

// A value also ends at whitespace inside quotes: href="a b" yields just a.
bool IsValueChar(wchar_t c) { return c != L'>' && c != L'"' && c != L'\'' && !IsScriptSpace(c); }
bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

// An attribute match inside a tag: "<lead>name\s*=\s*["']?<gap>(value)["']?<tail>",
// found at the lead character.
struct AttributeHit {
  // at is the lead character before the name. end is one past the closing quote, and past trailing
  // spaces when those are asked for. The value is the half-open range from valueBegin to valueEnd.
  size_t at;
  size_t end;
  size_t valueBegin;
  size_t valueEnd;
};

// Every position where lead(c) holds and the attribute follows; hits are
// found left to right and never overlap the scan position, so the list is
// sorted.
template <typename Lead>
std::vector<AttributeHit> FindAttributeHits(std::wstring_view t, std::wstring_view name, Lead lead, bool spaceAfterQuote,
                                            bool trailingSpace) {
  std::vector<AttributeHit> hits;
  // The bound leaves room for at least one character after the name, which the '=' needs. For the
  // text ' href="x"' the lead is at 0, '=' at 5 and the quote at 6, so the hit is at 0, end 9,
  // value 7 to 8. p moves by one even after a hit, which keeps the hits in the order that ScanTags
  // searches by.
  for (size_t p = 0; p + 1 + name.size() < t.size(); ++p) {
    if (!lead(t[p]) || !MatchesNoCaseAt(t, p + 1, name)) continue;
    size_t q = SkipSpaces(t, p + 1 + name.size());
    if (q >= t.size() || t[q] != L'=') continue;
    q = SkipSpaces(t, q + 1);
    size_t v = q;
    if (v < t.size() && IsQuote(t[v])) {
      ++v;
      if (spaceAfterQuote) v = SkipSpaces(t, v);
    } else if (spaceAfterQuote) {
      v = SkipSpaces(t, v);
    }
    size_t e = v;
    while (e < t.size() && IsValueChar(t[e])) ++e;
    // An empty value is no hit, so href="" is neither counted nor listed.
    if (e == v) continue;
    size_t end = e;
    // The closing quote is optional and need not be the same kind as the opening one.
    if (end < t.size() && IsQuote(t[end])) ++end;
    if (trailingSpace) end = SkipSpaces(t, end);
    hits.push_back({p, end, v, e});
  }
  return hits;
}

// Offsets of the next '>' at or after each position (npos when none).
std::vector<size_t> NextGreaterThan(std::wstring_view t) {
  // The extra last entry stays npos, so a tag name that ends exactly at the end of the text can
  // still be looked up. Filling from the right takes one pass: "a>b" gives 1, 1, npos, npos.
  std::vector<size_t> next(t.size() + 1, std::wstring_view::npos);
  for (size_t i = t.size(); i-- > 0;) next[i] = t[i] == L'>' ? i : next[i + 1];
  return next;
}

CString TrimValue(std::wstring_view value) {
  CString v{std::wstring(value)};
  v.Trim(L" \n\r\t");
  return v;
}

// Keeps the order of first appearance, which GetDetailText shows as it is; ReportHtml sorts its
// lists afterwards.
void AddDistinct(CStringArray& list, const CString& value) {
  for (const CString& existing : list) {
    if (existing == value) return;
  }
  list.Add(value);
}

void SortStrings(CStringArray& list) {
  std::vector<CString> items(list.begin(), list.end());
  std::sort(items.begin(), items.end());
  list.RemoveAll();
  for (const CString& item : items) list.Add(item);
}

// The tag scan shared by links and images: at each "<" + one of names, the
// first attribute hit before the tag's '>'.
template <typename OnMatch>
void ScanTags(std::wstring_view t, std::initializer_list<std::wstring_view> names, const std::vector<AttributeHit>& hits,
              const std::vector<size_t>& nextGt, OnMatch onMatch) {
  size_t pos = 0;
  while (pos < t.size()) {
    const size_t lt = t.find(L'<', pos);
    if (lt == std::wstring_view::npos) break;
    size_t q = std::wstring_view::npos;
    for (std::wstring_view name : names) {
      if (MatchesNoCaseAt(t, lt + 1, name)) {
        q = lt + 1 + name.size();
        break;
      }
    }
    if (q == std::wstring_view::npos) {
      pos = lt + 1;
      continue;
    }
    // Without a later '>' the limit is npos, and the next hit anywhere in the rest of the text is
    // accepted for this tag.
    const size_t limit = q <= t.size() ? nextGt[q] : std::wstring_view::npos;
    // Finds the first hit whose lead character is at or after the end of the tag name; this needs
    // hits sorted by at. In '<a href="x">' the name ends at 2, the hit is at 2 and '>' is at 11,
    // so the hit belongs to the tag and the scan resumes at 11.
    auto it = std::lower_bound(hits.begin(), hits.end(), q,
                               [](const AttributeHit& h, size_t value) { return h.at < value; });
    if (it == hits.end() || (limit != std::wstring_view::npos && it->at >= limit)) {
      pos = lt + 1;
      continue;
    }
    onMatch(*it);
    // Resuming behind the value keeps a '<' inside it from being taken for a new tag.
    pos = it->end > lt ? it->end : lt + 1;
  }
}

CString KindName(const CString& type, const CString& subType) {
  // A mail with neither type nor subtype counts as plain text. An unknown type gives an empty
  // string, which GetDetailText tests in order to show the raw type instead.
  if ((type.IsEmpty() && subType.IsEmpty()) || type == L"text") {
    return (subType == L"html" || subType == L"enriched") ? CString(L"HTML") : CString(L"テキスト");
  }
  if (type == L"application") return L"データファイル";
  if (type == L"image") return L"画像";
  if (type == L"audio") return L"音声";
  if (type == L"video") return L"映像";
  if (type == L"multipart") return L"マルチパート";
  return CString();
}

CString JoinWith(const CMailLines& lines, const wchar_t* separator) {
  CString out;
  JoinLinesWithFallback(lines, lines.GetSize(), CString(separator), out, "CMailInfo::GetHeaderText()");
  return out;
}

}  // namespace

void CHtmlLinkReport::Clear() {
  m_strLinks.RemoveAll();
  m_strImages.RemoveAll();
  m_nLinkCount = -1;
  m_nImageCount = -1;
}

void CMailTextViews::BuildParts() {
  if (m_bPartsTried) return;
  // Set before the work, so a parse that yields no parts is not repeated by each view.
  // ReleaseCache clears it and so permits another attempt.
  m_bPartsTried = true;
  CMultiPartInfoArray& parts = m_mail.m_MultiPartInfoArray;
  if (!m_mail.m_bMultiPart || !parts.IsEmpty()) return;
  parts.ParseMailInfoEasy();
}

void CMailTextViews::ReleaseCache() {
  // Only the views are reset here. Results stored in the record, such as m_nHtmlWarning and
  // m_bBodyCut, keep their values.
  m_bPartsTried = false;
  m_strHeaderText.Empty();
  m_strHeaderFieldsText.Empty();
  m_strBodyAll.Empty();
  m_bBodyAll = false;
  m_strBodyLf.Empty();
  m_bBodyLf = false;
  m_strTextPart.Empty();
  m_bTextPart = false;
  // Points at a record in the mail's part array and is not owned here, so it must not outlive that
  // array's contents.
  m_pTextPart = nullptr;
  m_bTextPartCut = FALSE;
  m_strHtmlPart.Empty();
  m_bHtmlPart = false;
  m_strHtmlInnerCrLf.Empty();
  m_bHtmlInnerCrLf = false;
  m_strHtmlTextCrLf.Empty();
  m_strHtmlTextBlank.Empty();
  m_bHtmlText = false;
  m_strNormalizedBody.Empty();
  m_bNormalizedBody = false;
  m_strNormalizedFrom.Empty();
  m_bNormalizedFrom = false;
  m_strNormalizedSubject.Empty();
  m_bNormalizedSubject = false;
  m_report.Clear();
  m_bReport = false;
}

void CMailTextViews::JoinBodyLines(CString& out, LPCTSTR separator, BOOL stopAtAttachment) {
  // The separator is handed on as it came, because null means more than LF here: an explicit "\n"
  // joins the same text but leaves m_nAttachmentCharIdx unset.
  const INT_PTR taken = MeasureBodyLines(separator, stopAtAttachment);
  const CString sep(separator ? separator : L"\n");
  const CStringA context(FormatA("CMailInfo::SetBody(%s,%d)", separator ? "CRLF" : "LF", stopAtAttachment ? 1 : 0));
  JoinLinesWithFallback(m_mail.m_strBodyLines, taken, sep, out, context.GetString());
}

INT_PTR CMailTextViews::MeasureBodyLines(LPCTSTR separator, BOOL stopAtAttachment) {
  CMailInfo& mail = m_mail;
  const INT_PTR count = mail.m_strBodyLines.GetSize();
  // A negative setting acts as 0: no line is taken, and the body counts as cut if it has any
  // lines.
  const INT_PTR limit = std::max(MailModelHost().GetSettings().nLimitBodyLines, 0);
  const INT_PTR n = std::min(count, limit);
  mail.m_bBodyCut = count > limit ? TRUE : FALSE;
  INT_PTR taken = n;
  const int attachment = mail.m_nAttachmentLineIdx;
  // An attachment section that starts beyond the line limit changes nothing, since the limit ends
  // the text first.
  if (stopAtAttachment && attachment >= 0 && attachment < n) taken = attachment;
  long long chars = 0;
  // Adds one per line for its break, and the last one is taken off below: "ab" and "cde" give 3 +
  // 4 - 1 = 6. A CR LF separator is still counted as one character.
  for (INT_PTR i = 0; i < taken; ++i) chars += mail.m_strBodyLines.GetLength(i) + 1;
  if (!separator) {
    // Where the attachment section begins in the LF-joined text.
    if (attachment >= 0 && attachment < n) {
      // The first line adds no break. With "ab" and "cde" before the section the sum is 2 + 3 + 1
      // = 6, the offset of the LF that ends "cde". If the section lies past the limit, the field
      // keeps its earlier value.
      long long at = 0;
      for (INT_PTR i = 0; i < attachment; ++i) at += mail.m_strBodyLines.GetLength(i) + (i > 0 ? 1 : 0);
      mail.m_nAttachmentCharIdx = static_cast<int>(at);
    }
  }
  // No lines at all would give -1, hence the lower bound of 0.
  mail.m_nBodyLength = static_cast<int>(std::max<long long>(chars - 1, 0));
  return taken;
}

const CString& CMailTextViews::GetBodyTextAll() {
  if (!m_bBodyAll) {
    JoinBodyLines(m_strBodyAll, L"\r\n", FALSE);
    m_bBodyAll = true;
  }
  return m_strBodyAll;
}

void CMailTextViews::GetBodyTextCrLf(CString& out, BOOL stopAtAttachment) {
  // Not cached. When it stops at the attachment section, the shorter length stays in m_nBodyLength
  // until the next join or measurement.
  JoinBodyLines(out, L"\r\n", stopAtAttachment && m_mail.m_nAttachmentLineIdx >= 0);
}

const CString& CMailTextViews::GetBodyTextLf() {
  if (!m_bBodyLf) {
    JoinBodyLines(m_strBodyLf, nullptr, FALSE);
    m_bBodyLf = true;
  }
  return m_strBodyLf;
}

const CString& CMailTextViews::GetTextPartText(BOOL* pCut, CMultiPartInfo** pPart) {
  BuildParts();
  CMailInfo& mail = m_mail;
  if (!m_bTextPart) {
    // Set even when no text part is found, so the empty text and the null part are remembered as
    // the answer.
    m_bTextPart = true;
    m_strTextPart.Empty();
    m_pTextPart = nullptr;
    m_bTextPartCut = FALSE;
    if (mail.m_bTextPlain) {
      if (mail.m_bMultiPart) {
        const CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
        const int index = parts.m_nTextPartIndex;
        if (index >= 0 && index < parts.GetSize()) {
          m_pTextPart = parts[index];
          m_strTextPart = m_pTextPart->m_strBody;
          // GetPreviewText relies on this flag, so it has to ask for the text part before reading
          // it.
          mail.m_bTextPartBlank = m_pTextPart->m_bBlankBody;
          m_bTextPartCut = m_pTextPart->m_bPartCut;
        }
      } else {
        // This call must come before m_bBodyCut is read, because joining the lines is what sets
        // that flag.
        m_strTextPart = GetBodyTextAll();
        m_bTextPartCut = mail.m_bBodyCut;
      }
    }
  }
  if (pCut) *pCut = m_bTextPartCut;
  if (pPart) *pPart = m_pTextPart;
  return m_strTextPart;
}

const CString& CMailTextViews::GetHtmlPartText() {
  BuildParts();
  CMailInfo& mail = m_mail;
  if (!m_bHtmlPart) {
    m_bHtmlPart = true;
    m_strHtmlPart.Empty();
    if (mail.m_bTextHtml) {
      if (mail.m_bMultiPart) {
        const CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
        const int index = parts.m_nHtmlPartIndex;
        if (index >= 0 && index < parts.GetSize()) m_strHtmlPart = parts[index]->m_strBody;
      } else {
        m_strHtmlPart = GetBodyTextAll();
      }
    }
  }
  return m_strHtmlPart;
}

const CString& CMailTextViews::GetBodyText(BOOL* pCut) {
  BuildParts();
  CMailInfo& mail = m_mail;
  // With the setting on, a multipart mail is shown as its complete body lines instead of one
  // chosen part. The cut flag is reported for mails with plain text; the other branches leave it
  // FALSE.
  const bool whole = MailModelHost().GetSettings().bContentsMultipart && mail.m_bMultiPart;
  BOOL cut = FALSE;
  const CString* text = nullptr;
  if (mail.m_bTextPlain) {
    if (whole) {
      text = &GetBodyTextAll();
      cut = mail.m_bBodyCut;
    } else {
      text = &GetTextPartText(&cut, nullptr);
    }
  } else if (mail.m_bTextHtml && !whole) {
    text = &GetHtmlPartText();
  } else {
    text = &GetBodyTextAll();
  }
  if (pCut) *pCut = cut;
  return *text;
}

const CString& CMailTextViews::GetBodyTextOnly() { return GetBodyText(nullptr); }

const CString& CMailTextViews::GetPreviewText() {
  BuildParts();
  CMailInfo& mail = m_mail;
  // In a multipart mail that also has HTML, the plain part gives way to the HTML's inner text when
  // it is itself an HTML document, is blank, or has exactly one non-blank line. A plain part with
  // two such lines and no HTML start is shown as it is.
  auto textPart = [&]() -> const CString& {
    CMultiPartInfo* part = nullptr;
    const CString& text = GetTextPartText(nullptr, &part);
    if (mail.m_bMultiPart && mail.m_bTextHtml) {
      const bool oneLine = part && part->m_nNonWhiteSpaceBodyLineCount == 1;
      if (IsHtmlDocument(text) || mail.m_bTextPartBlank || oneLine) return GetHtmlInnerTextCrLf();
    }
    return text;
  };
  // The setting only swaps which form is tried first; a mail with neither form falls back to the
  // whole body.
  if (MailModelHost().GetSettings().bPrioritizeInfoHtmlText) {
    if (mail.m_bTextHtml) return GetHtmlInnerTextCrLf();
    if (mail.m_bTextPlain) return textPart();
    return GetBodyTextAll();
  }
  if (mail.m_bTextPlain) return textPart();
  if (mail.m_bTextHtml) return GetHtmlInnerTextCrLf();
  return GetBodyTextAll();
}

const CString& CMailTextViews::GetHeaderText() {
  m_strHeaderText = JoinWith(m_mail.m_strHeaderLines, L"\r\n");
  return m_strHeaderText;
}

const CString& CMailTextViews::GetHeaderFieldsText() {
  m_strHeaderFieldsText = JoinWith(m_mail.m_strHeaderLines, L"\n");
  return m_strHeaderFieldsText;
}

const CString& CMailTextViews::GetHeaderFieldsTextCached() {
  // Emptiness serves as the "not built" mark, so a record without header lines joins again on each
  // call. Header lines changed later do not show here until GetHeaderFieldsText or ReleaseCache
  // runs.
  if (m_strHeaderFieldsText.IsEmpty()) return GetHeaderFieldsText();
  return m_strHeaderFieldsText;
}

const CString& CMailTextViews::GetHtmlInnerTextCrLf() {
  if (!m_bHtmlInnerCrLf) {
    // The inner text is converted once. If the record's HTML text changes afterwards, the old form
    // is returned until ReleaseCache.
    ConvertLfToCrLf(m_mail.Extras().m_strHtmlText, m_strHtmlInnerCrLf);
    m_bHtmlInnerCrLf = true;
  }
  return m_strHtmlInnerCrLf;
}

void CMailTextViews::GetTextBeforeLine(CString& out) const {
  const CMailInfo& mail = m_mail;
  // Unlike JoinBodyLines, this ignores the line limit and leaves the record's length and cut
  // fields alone, so matching can cover lines that the windows do not show.
  INT_PTR end = mail.m_strBodyLines.GetSize();
  if (mail.m_nAttachmentLineIdx >= 0 && mail.m_nAttachmentLineIdx < end) end = mail.m_nAttachmentLineIdx;
  CString joined;
  JoinLinesWithFallback(mail.m_strBodyLines, end, CString(L"\n"), joined, "CMailInfo::GetTextBeforeLine()");
  ToHalfWidthUpper(joined, out);
}

const CString& CMailTextViews::GetNormalizedBodyText() {
  if (!m_bNormalizedBody) {
    GetTextBeforeLine(m_strNormalizedBody);
    m_bNormalizedBody = true;
  }
  return m_strNormalizedBody;
}

const CString& CMailTextViews::GetNormalizedFromText() {
  if (!m_bNormalizedFrom) {
    m_mail.GetNormalizedFrom(m_strNormalizedFrom);
    m_bNormalizedFrom = true;
  }
  return m_strNormalizedFrom;
}

const CString& CMailTextViews::GetNormalizedSubjectText() {
  if (!m_bNormalizedSubject) {
    m_mail.GetNormalizedSubject(m_strNormalizedSubject);
    m_bNormalizedSubject = true;
  }
  return m_strNormalizedSubject;
}

int CMailTextViews::GetBodyLength() const {
  const long long n = m_mail.m_strBodyLines.GetTotalLength();
  // The total comes from the stored lines, without the display limit, and is capped at the largest
  // int instead of overflowing.
  return static_cast<int>(std::min<long long>(n, 0x7FFFFFFF));
}

void CMailTextViews::PrepareHtmlText() {
  CMailInfo& mail = m_mail;
  if (m_bHtmlText) return;
  const int start = mail.m_nHtmlStartLine;
  const int end = mail.m_nHtmlEndLine;
  const INT_PTR count = mail.m_strBodyLines.GetSize();
  // An unset or out-of-range line range returns without setting the flag, so a later call can
  // succeed once the range is valid.
  if (start < 0 || end < start || end >= count) return;
  // Has to be set before GetHtmlReport is called below, since that method calls back here while
  // the flag is false.
  m_bHtmlText = true;
  // Whether the HTML begins as a document; in a multipart mail its first
  // line is the first line of the HTML part, not of the mail.
  CString first = mail.m_strBodyLines[start];
  first.MakeUpper();
  // Compared in upper case but without skipping leading blanks, so an indented "<html" counts as
  // not starting a document. IsHtmlDocument does skip them.
  mail.m_bNotHtmlStart = (first.Left(14) != L"<!DOCTYPE HTML" && first.Left(5) != L"<HTML") ? TRUE : FALSE;
  std::wstring crlf;
  std::wstring blank;
  // Builds both joins in one pass, with the end line included. The blank-joined form lets a tag
  // that is split over several lines be scanned as one run of text.
  for (int i = start; i <= end; ++i) {
    if (i > start) {
      crlf += L"\r\n";
      blank += L' ';
    }
    mail.m_strBodyLines.AppendTo(i, crlf);
    mail.m_strBodyLines.AppendTo(i, blank);
  }
  m_strHtmlTextCrLf = CString(std::move(crlf));
  m_strHtmlTextBlank = CString(std::move(blank));
  GetHtmlReport();
}

const CHtmlLinkReport& CMailTextViews::GetHtmlReport() {
  if (!m_bReport) {
    if (!m_bHtmlText) PrepareHtmlText();
    // Without a valid HTML range the text is empty, and the report then holds counts of 0 rather
    // than -1. ReportHtml empties the lists and assigns the counts, so scanning the same text
    // again gives the same result.
    ReportHtml(m_strHtmlTextBlank, m_report);
    m_bReport = true;
  }
  return m_report;
}

void CMailTextViews::ReportHtml(const CString& html, CHtmlLinkReport& report) {
  MailModelLog("> CMailInfo::ReportHtml()...");
  report.m_strLinks.RemoveAll();
  report.m_strImages.RemoveAll();
  const std::wstring_view t = html.view();
  const std::vector<size_t> nextGt = NextGreaterThan(t);
  int links = 0;
  int images = 0;

  // The name must follow whitespace, which keeps data-href from matching as href.
  const auto hrefHits = FindAttributeHits(t, L"href", IsScriptSpace, false, false);
  ScanTags(t, {L"a", L"base"}, hrefHits, nextGt, [&](const AttributeHit& hit) {
    ++links;
    AddDistinct(report.m_strLinks, TrimValue(t.substr(hit.valueBegin, hit.valueEnd - hit.valueBegin)));
  });

  // location.href = "..." in scripts.
  for (size_t i = 0; i + 13 <= t.size();) {
    // Needs 13 characters: "location", any one character but a line terminator, then "href". For
    // 'location.href = "x"' the '=' is at 14, the quote at 16 and the value at 17, and the scan
    // resumes at 19. These links share the count and list of the tag links.
    if (!MatchesNoCaseAt(t, i, L"location") || IsLineTerminator(t[i + 8]) || !MatchesNoCaseAt(t, i + 9, L"href")) {
      ++i;
      continue;
    }
    size_t p = SkipSpaces(t, i + 13);
    if (p >= t.size() || t[p] != L'=') {
      ++i;
      continue;
    }
    p = SkipSpaces(t, p + 1);
    if (p >= t.size() || !IsQuote(t[p])) {
      ++i;
      continue;
    }
    const size_t v = p + 1;
    size_t e = v;
    while (e < t.size() && t[e] != L' ' && t[e] != L'>' && !IsQuote(t[e])) ++e;
    // Here the quotes are required: a value that meets a space, '>' or the end of the text before
    // a closing quote is not counted.
    if (e == v || e >= t.size() || !IsQuote(t[e])) {
      ++i;
      continue;
    }
    ++links;
    AddDistinct(report.m_strLinks, TrimValue(t.substr(v, e - v)));
    i = e + 1;
  }

  // A quote may also stand before the name, so 'alt="x"src="y"' is found. Spaces after the opening
  // quote are skipped, as in 'src=" y"'.
  const auto srcHits =
      FindAttributeHits(t, L"src", [](wchar_t c) { return IsScriptSpace(c) || c == L'"'; }, true, true);
  ScanTags(t, {L"img"}, srcHits, nextGt, [&](const AttributeHit& hit) {
    ++images;
    AddDistinct(report.m_strImages, TrimValue(t.substr(hit.valueBegin, hit.valueEnd - hit.valueBegin)));
  });

  // Sorted only after the tag links and script links have both been added.
  SortStrings(report.m_strLinks);
  SortStrings(report.m_strImages);
  report.m_nLinkCount = links;
  report.m_nImageCount = images;
  MailModelLog("< CMailInfo::ReportHtml()...return");
}

void CMailTextViews::UpdateHtmlWarning() {
  CMailInfo& mail = m_mail;
  if (mail.m_nHtmlWarning != -1) return;
  // Stored before the checks, so each early end leaves a final 0. As the field is then no longer
  // -1, settings changed later do not alter the verdict.
  mail.m_nHtmlWarning = 0;
  if (!mail.m_bTextPlain && !mail.m_bTextHtml) return;
  const CMailModelSettings settings = MailModelHost().GetSettings();
  const DWORD flags = GetBodyUrlWarningFlags(mail);
  // Covers three bits, and one of them is enough: flags of 0x100000 give a warning if the matching
  // setting is on.
  constexpr DWORD kLookAlike = 0x700000;
  constexpr DWORD kSecondAddress = 0x800000;
  if (((flags & kLookAlike) && settings.bHtmlDetectFakeByTrickChar) ||
      ((flags & kSecondAddress) && settings.bHtmlDetectFakeByUrlRedirect)) {
    mail.m_nHtmlWarning = 1;
  }
}

void CMailTextViews::PrepareDisplayData() {
  // The record's own part: the attachment flag, the sender address and the
  // risky-name and macro flags.
  m_mail.PrepareDisplayData();
  // Joins afresh even if the LF body is cached, so the text and the record's body fields match the
  // lines as they are now.
  JoinBodyLines(m_strBodyLf, nullptr, FALSE);
  m_bBodyLf = true;
  GetHeaderFieldsText();
}

void CMailTextViews::PrepareRecordDisplayData() {
  m_mail.PrepareDisplayData();
  // The null separator matters: it makes the measurement set m_nAttachmentCharIdx, although no
  // text is joined.
  MeasureBodyLines(nullptr, FALSE);
}

CString CMailTextViews::FormatSize(DWORD size) {
  std::wstring digits = std::to_wstring(size);
  std::wstring out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in 1234567 that
    // is before the 2 (six left) and the 5 (three left). The i > 0 test keeps 123 from starting
    // with a comma.
    if (i > 0 && (n - i) % 3 == 0) out += L',';
    out += digits[i];
  }
  return CString(std::move(out));
}

void CMailTextViews::GetDetailText(CString& out, BOOL labelled) {
  BuildParts();
  CMailInfo& mail = m_mail;
  const CString size = FormatSize(mail.m_nSize);
  CString kind = KindName(mail.m_strContentType, mail.m_strContentSubType);
  if (mail.m_strContentType == L"multipart") {
    const CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
    if (!parts.IsEmpty()) {
      CStringArray kinds;
      for (const CMultiPartInfo* part : parts) {
        CString name;
        if (part->m_strContentType == L"text") {
          if (part->m_strContentSubType == L"html") {
            name = L"HTML";
            // Building the detail text also writes these record fields; with several HTML parts
            // the last one wins.
            mail.m_uHtmlPartEncoding = part->m_uEncoding;
            mail.m_uHtmlPartCharSet = part->m_uCharSet;
          } else {
            name = L"テキスト";
          }
        } else {
          name = KindName(part->m_strContentType, part->m_strContentSubType);
        }
        // Parts of an unknown type are left out, and two image parts add their name just once.
        if (!name.IsEmpty()) AddDistinct(kinds, name);
      }
      CString joined;
      for (const CString& k : kinds) AppendWithSeparator(joined, L"+", k);
      kind += L" (" + joined + L")";
    }
  } else if (kind.IsEmpty()) {
    // Reached for a type KindName has no name for, so model/mesh appears with its raw type and
    // subtype.
    kind.Format(L"%s (%s/%s)", L"その他", mail.m_strContentType, mail.m_strContentSubType);
  }
  CString attachments;
  mail.GetAttachmentNamesText(attachments, L", ");
  CString archive;
  mail.GetArchiveEntryNamesText(archive, L", ");
  if (!archive.IsEmpty()) attachments += L" (" + archive + L")";
  // Done after the archive entry names are appended, so both sets of names are covered.
  attachments = RemoveRightToLeftOverride(attachments);
  const wchar_t* crlf = L"\r\n";
  // Both formats take the same 13 arguments in the same order, so a field added to one has to be
  // added to the other as well.
  const wchar_t* format = labelled
                              ? L"送信:\t%s%sﾀｲﾄﾙ:\t%s%s日付:\t%s%sサイズ:\t%s バイト%s%s%sホスト:\t%s%s添付:\t%s"
                              : L"%s%s%s%s%s%s%s バイト%s%s%s%s%s%s";
  out.Format(format, mail.m_strFrom, crlf, mail.m_strSubject, crlf, mail.m_strDate, crlf, size, L"    ", kind, crlf,
             mail.m_strReceivedHost, crlf, attachments);
}

BOOL CMailTextViews::IsHtmlDocument(const CString& text) {
  const std::wstring_view t = text.view();
  size_t p = 0;
  // Skips no-break and ideographic spaces too. Only the start of the tag is then compared, so
  // "<html lang=..." matches.
  while (p < t.size() && (t[p] == L'\t' || t[p] == L'\n' || t[p] == L'\r' || t[p] == L' ' || t[p] == 0xA0 ||
                          t[p] == 0x3000)) {
    ++p;
  }
  return (MatchesNoCaseAt(t, p, L"<!doctype html") || MatchesNoCaseAt(t, p, L"<html")) ? TRUE : FALSE;
}

void CMailTextViews::CollapseBlankLines(CString& out, const CString& text) {
  const std::wstring_view t = text.view();
  std::wstring result;
  result.reserve(t.size());
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] != L'\n') {
      result += t[i++];
      continue;
    }
    // Remembers the last LF in the run of blanks. The text resumes right after it, which keeps the
    // next line's indent: "a\n \n  b" becomes "a\n  b". Without a second LF only the first is
    // consumed, and "a\n  b" stays unchanged.
    size_t lastLf = std::wstring_view::npos;
    size_t j = i + 1;
    while (j < t.size() && (IsScriptSpace(t[j]) || t[j] == 0x200C)) {
      if (t[j] == L'\n') lastLf = j;
      ++j;
    }
    result += L'\n';
    i = lastLf == std::wstring_view::npos ? i + 1 : lastLf + 1;
  }
  if (result.size() >= 2 && result[0] == L'\r' && result[1] == L'\n') result.erase(0, 2);
  out = CString(std::move(result));
}

int CMailTextViews::CountLeadingBlankLines(const CString& text) {
  // Counts the LFs before the first visible character: "\r\n \r\nHi" gives 2. A text made up only
  // of blanks has all its LFs counted.
  int lines = 0;
  for (wchar_t c : text.str()) {
    if (c == L'\n') {
      ++lines;
    } else if (c != L'\t' && c != L'\r' && c != L' ' && c != 0xA0 && c != 0x3000) {
      break;
    }
  }
  return lines;
}

int GetTextPartLineCount(const CMultiPartInfoArray& parts) {
  const int index = parts.m_nTextPartIndex;
  // Reads the array as it stands and does not build parts, so an array not yet filled gives 0.
  if (index < 0 || index >= parts.GetSize()) return 0;
  return parts[index]->m_nBodyLineCount;
}
