/*
 * Keeps one spam list entry: its address rule, hit record, host, comment and patterns, with the
 * reading and writing of its text form. CSpamListReader hands out lines and remembers the file
 * version; ReadSpamMail takes an entry line and its announced pattern lines from it, and the scan
 * methods choose the field order by that version. The format methods write the newest field order
 * and replace or escape characters that would break a line. SetAddress derives the wildcard flag
 * that MatchAddress depends on, so addresses must be set through it. Whoever changes the pattern
 * array must let it count its targets again.
 */
#include "mailmodel/spam_mail.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/app_services.h"
#include "core/log_file.h"
#include "core/pattern_text.h"
#include "core/safe_file.h"
#include "core/unicode_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/spam_source.h"
#include "platform/text_scan.h"

IMPLEMENT_DYNAMIC(CSpamMail, CObject)

namespace {

// The counter is atomic, so entries made on several threads get different ids. The first id is 1.
UINT_PTR NextSpamEntryId() {
  static std::atomic<UINT_PTR> last{0};
  return ++last;
}

}  // namespace

// Each constructed entry takes a fresh id, and Copy does not carry the source's id over.
CSpamMail::CSpamMail() : m_nEntryId(NextSpamEntryId()) {}

namespace {

const wchar_t* const kResCannotRead = L"データが読み込めません\r\n(%s)";  // 381

// The list's numbers are read as atoi reads them.
int AtoiW(std::wstring_view s) { return ReadLeadingInt(s, BlankRule::kCSpace); }

bool StartsWith(const CString& s, const wchar_t* prefix) { return s.view().starts_with(prefix); }

// "%d/%d/%d %d:%d" as scanf reads it (the time may be missing: 00:00);
// false unless the date is a real one.
bool ParseListTime(const CString& text, CTime& out) {
  std::wstring_view s = text.view();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
  };
  auto readInt = [&](int& value) {
    skipBlanks();
    size_t start = i;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) ++i;
    size_t digits = i;
    while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') ++i;
    if (i == digits) {
      // Gives back a sign that no digit follows, so a failed number consumes nothing but the
      // blanks before it.
      i = start;
      return false;
    }
    value = AtoiW(s.substr(start, i - start));
    return true;
  };
  // Blanks are skipped before numbers only: "2024/ 5/1" is read, "2024 /5/1" is not.
  auto literal = [&](wchar_t c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!(readInt(year) && literal(L'/') && readInt(month) && literal(L'/') && readInt(day))) return false;
  // "2024/5/1 9" gives 09:00 and "2024/5/1 9:30:45" gives 09:30, since text after the minutes is
  // not looked at.
  if (readInt(hour)) {
    if (literal(L':')) readInt(minute);
  }
  // The ranges are checked before a CTime is made of the numbers. The caller's value is set only
  // on success.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  CTime t(year, month, day, hour, minute, 0);
  if (t.GetTime() == -1) return false;
  out = t;
  return true;
}

CString CapText(const CString& text) {
  return text.GetLength() > kMaxSpamTextFromMail ? text.Left(kMaxSpamTextFromMail) : text;
}

// The fields of an entry line after the type and the address, by the file
// version that wrote them.
enum class EntryField { kUsesPatterns, kParameter, kPatternCount, kHitCount, kUpdateTime, kHost, kComment };

// One row describes the field order from fromVersion up to the next newer row. The array has room
// for six fields and its unfilled places would read as kUsesPatterns, so loops must stop at
// fieldCount. patternHasTarget tells whether pattern lines of that version begin their numbers
// with the target.
struct EntryLayout {
  DWORD fromVersion;
  std::array<EntryField, 6> fields;
  int fieldCount;
  bool patternHasTarget;
};

using F = EntryField;
// Rows must stay in descending order of version, because the first one that is not newer than the
// file is taken: a file of version 0x300 uses the 0x283 row.
const EntryLayout kLayouts[] = {
    {0x401, {F::kParameter, F::kPatternCount, F::kHitCount, F::kUpdateTime, F::kHost, F::kComment}, 6, true},
    {0x283, {F::kParameter, F::kPatternCount, F::kHitCount, F::kUpdateTime, F::kHost, F::kComment}, 6, true},
    {0x282, {F::kParameter, F::kPatternCount, F::kHitCount, F::kUpdateTime, F::kComment}, 5, true},
    {0x281, {F::kParameter, F::kPatternCount, F::kHitCount, F::kUpdateTime, F::kComment}, 5, false},
    {0x280, {F::kUsesPatterns, F::kPatternCount, F::kHitCount, F::kUpdateTime, F::kComment}, 5, false},
    {0, {F::kUsesPatterns, F::kHitCount, F::kUpdateTime, F::kComment}, 4, false},
};

const EntryLayout& LayoutFor(DWORD version) {
  for (const EntryLayout& layout : kLayouts) {
    if (version >= layout.fromVersion) return layout;
  }
  // Not reached while the last row starts at version 0.
  return kLayouts[std::size(kLayouts) - 1];
}

// '%' was no wildcard before version 0x401: each one becomes "\%" (and a
// backslash that would have escaped it is doubled, keeping it literal).
CString EscapeOldPercent(const CString& text) {
  std::wstring out;
  const std::wstring& s = text.str();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == L'\\') {
      size_t run = 0;
      while (i + run < s.size() && s[i + run] == L'\\') ++run;
      out.append(run, L'\\');
      // One backslash before '%' is copied and doubled here, and the next pass puts another before
      // the sign: three in all, a literal backslash and an escaped percent. Two backslashes are
      // already a literal one, so only the sign's own is added, again making three.
      if (i + run < s.size() && s[i + run] == L'%' && run % 2 == 1) out += L'\\';
      i += run;
      continue;
    }
    if (s[i] == L'%') out += L'\\';
    out += s[i++];
  }
  return CString(std::move(out));
}

// Gives at least one field, even for empty text, and "a;b;" gives three with the last one empty.
// The views point into s, which must outlive them.
void SplitFields(std::wstring_view s, std::vector<std::wstring_view>& out) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t semi = s.find(L';', start);
    if (semi == std::wstring_view::npos) {
      out.push_back(s.substr(start));
      return;
    }
    out.push_back(s.substr(start, semi - start));
    start = semi + 1;
  }
}

CString FileNameOf(const CString& path) {
  int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

}  // namespace

// The upper part and the low byte are written in hexadecimal, so 0x401 becomes "\V4.01".
// ReadSpamMail puts them together again as 4 * 256 + 1.
CString FormatSpamListVersionLine(DWORD version) {
  CString line;
  line.Format(L"\\V%X.%02X", static_cast<unsigned>((version >> 8) & 0xFFFFFF), static_cast<unsigned>(version & 0xFF));
  return line;
}

// An entry line has no escape for its separator, so a semicolon becomes the full-width one and
// line breaks and nulls become blanks. Each character is replaced by exactly one, so the length
// stays, but the change is not undone on reading.
CString NeutralizeSpamListText(const CString& text) {
  CString out = text;
  for (wchar_t& c : out.str()) {
    if (c == L'\r' || c == L'\n' || c == 0 || c == 0x85 || c == 0x2028 || c == 0x2029) {
      c = L' ';
    } else if (c == L';') {
      c = 0xFF1B;
    }
  }
  return out;
}

CString EscapePatternTextForLine(const CString& text) {
  const std::wstring& s = text.str();
  std::wstring out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    const wchar_t c = s[i];
    if (c == L'\\') {
      size_t run = 0;
      while (i + run < s.size() && s[i + run] == L'\\') ++run;
      const bool beforeEnd = i + run == s.size();
      const wchar_t next = beforeEnd ? 0 : s[i + run];
      // In the field a backslash takes the next character along: an odd run
      // before a quote, before the end or before what is written as an
      // escape here would change what follows. An even run means the same
      // backslashes to the matcher.
      const bool guarded = beforeEnd || next == L'"' || next == L'\n' || next == L'\r' || next == 0;
      // A text that ends in one backslash is written with two; otherwise the backslash would take
      // the closing quote along and the field would have no end.
      out.append(run + ((guarded && run % 2 == 1) ? 1 : 0), L'\\');
      i += run;
      continue;
    }
    if (c == L'"') {
      // Of the escapes written here ScanPatternLine turns back only this one. The others come back
      // as part of the pattern text, for the matcher to read.
      out += L"\\\"";
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\r') {
      out += L"\\x0D";
    } else if (c == 0) {
      out += L"\\x00";
    } else {
      out += c;
    }
    ++i;
  }
  return CString(std::move(out));
}

// --- CSpamSourceInfo -------------------------------------------------------------

bool CSpamSourceInfo::HasData() const {
  // Only material for patterns counts. An address, a comment or the received text alone does not.
  return !m_strSenderName.IsEmpty() || !m_strSubject.IsEmpty() || !m_strHost.IsEmpty() ||
         !m_strBodyTexts.IsEmpty() || !m_strHtmlTexts.IsEmpty() || !m_strHeaderTexts.IsEmpty() ||
         !m_strAttachmentNames.IsEmpty() || !m_strArchiveNames.IsEmpty();
}

void CSpamSourceInfo::Clear() { *this = CSpamSourceInfo(); }

void CSpamSourceInfo::SetFromMail(CMailInfo& mail, bool matchStopInAttach) {
  // The code below appends to the lists, so the texts of an earlier mail have to go first.
  m_strBodyTexts.RemoveAll();
  m_strHtmlTexts.RemoveAll();
  m_strAttachmentNames.RemoveAll();
  m_strArchiveNames.RemoveAll();
  m_strSenderName = mail.GetSenderName();
  m_strSubject = EscapeControlChars(mail.m_strSubject, false);
  CString body;
  CMailTextViews(mail).GetBodyTextCrLf(body, matchStopInAttach ? TRUE : FALSE);
  if (!body.IsEmpty()) m_strBodyTexts.Add(EscapeControlChars(body, false));
  m_strHost = EscapeControlChars(mail.m_strReceivedHost, false);
  for (const CString& name : mail.Extras().m_strAttachmentFileNames)
    m_strAttachmentNames.Add(EscapeControlChars(name, false));
  for (const CString& name : mail.Extras().m_strArchiveFileNames)
    m_strArchiveNames.Add(EscapeControlChars(name, false));
  // Only a pointer is kept, so the mail must live as long as the source uses it.
  m_pMail = &mail;
}

void CSpamSourceInfo::SetUrlsFromMail(CMailInfo& mail, const std::function<bool(std::wstring_view)>& knownTld) {
  ExtractUrlsFromMail(mail, knownTld, m_strBodyTexts);
  // InitFromEditEntry applies one method to all patterns it makes from a source, so this choice
  // holds for its other texts as well.
  m_nMethod = kSpamMethodContains;
  m_pMail = &mail;
}

// --- CSpamListReader ---------------------------------------------------------------

CSpamListReader::CSpamListReader(CArchive& ar)
    : m_nVersion(App().GetProgramDataVersion()),
      m_source([&ar](CString& line) { return CSafeFile::ReadArchiveLine(ar, line); }),
      m_strFileName(ar.m_strFileName) {}

// Until a version line says otherwise, lines are read with the layout of the program's own data
// version.
CSpamListReader::CSpamListReader(LineSource source, const CString& fileName)
    : m_nVersion(App().GetProgramDataVersion()), m_source(std::move(source)), m_strFileName(fileName) {}

bool CSpamListReader::ReadLine(CString& line) {
  // A line put back is handed out again without raising the line number, as it was counted when
  // first read.
  if (m_bPutBack) {
    m_bPutBack = false;
    line = m_strPutBack;
    return true;
  }
  for (;;) {
    if (!m_source(line)) return false;
    // Blank lines are counted although they are skipped, so that a reported number fits the file.
    ++m_nLineNumber;
    // A byte-order mark left in the text (a file joined from two) is no
    // part of the first field.
    if (line.GetLength() > 0 && line[0] == 0xFEFF) line.Delete(0);
    if (line.view().find_first_not_of(L" \t\r\n") == std::wstring_view::npos) continue;
    return true;
  }
}

// There is room for one line only: a second call before the next ReadLine replaces the first line.
void CSpamListReader::PutBack(const CString& line) {
  m_strPutBack = line;
  m_bPutBack = true;
}

// The number shown is that of the line read last, so damage must be reported before reading on.
// With system logging on, each damaged line is logged, while the user sees only the first
// kMaxShownReadErrors of them.
void CSpamListReader::ReportDamage(const CString& line) {
  ++m_nDamaged;
  // The excerpt keeps a message short when a damaged file yields a huge line.
  CString excerpt = line.GetLength() > 120 ? line.Left(120) + L"..." : line;
  CString where;
  where.Format(L"%s:%d: %s", FileNameOf(m_strFileName), m_nLineNumber, excerpt);
  CString text;
  text.Format(kResCannotRead, where);
  CString logText = text;
  // The log gets the message on one line.
  logText.Replace(L"\r\n", L" ");
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", CStringA(logText));
  if (m_nDamaged <= kMaxShownReadErrors) App().PostErrorMessage(text, FALSE, TRUE);
}

// --- CSpamMail: fields ---------------------------------------------------------------

void CSpamMail::CopyFields(const CSpamMail& src) {
  if (&src == this) return;
  // Patterns, rejected lines, the entry id and the record of the last hit are left alone here. A
  // new member that belongs to the entry's content has to be added to this list.
  m_strAddress = src.m_strAddress;
  m_strComment = src.m_strComment;
  m_nHitCount = src.m_nHitCount;
  m_tUpdate = src.m_tUpdate;
  m_nType = src.m_nType;
  m_nParam = src.m_nParam;
  m_bUsePatterns = src.m_bUsePatterns;
  m_Host = src.m_Host;
  m_strActionCommand = src.m_strActionCommand;
  m_bWildcard = src.m_bWildcard;
  m_nEditorFlags = src.m_nEditorFlags;
  m_strEditorText1 = src.m_strEditorText1;
  m_bRemovedEntry = src.m_bRemovedEntry;
  m_nAddressLength = src.m_nAddressLength;
  SetOnHold(src.IsOnHold());
}

void CSpamMail::Copy(const CSpamMail& src) {
  if (&src == this) return;
  CopyFields(src);
  if (src.m_pPatterns) {
    // The new array is complete before it replaces the old one, so an exception while copying
    // leaves the old patterns in place. Pointers to the old array end with the replacement.
    auto patterns = std::make_unique<CSpamPatternArray>();
    patterns->CopyFrom(*src.m_pPatterns);
    m_pPatterns = std::move(patterns);
  } else {
    m_pPatterns.reset();
  }
  m_strRejectedPatternLines.Copy(src.m_strRejectedPatternLines);
}

// Making the array does not turn pattern use on; m_bUsePatterns is set by the callers.
CSpamPatternArray& CSpamMail::EnsurePatterns() {
  if (!m_pPatterns) m_pPatterns = std::make_unique<CSpamPatternArray>();
  return *m_pPatterns;
}

void CSpamMail::SetPatterns(std::unique_ptr<CSpamPatternArray> patterns) {
  m_pPatterns = std::move(patterns);
  if (m_pPatterns) m_pPatterns->CountTargets();
  // Without patterns the flag goes off and the address alone decides. Left on, it would make the
  // entry match nothing.
  m_bUsePatterns = (m_pPatterns && m_pPatterns->GetSize() > 0) ? TRUE : FALSE;
}

// The stored address is lower case, and its length and wildcard flag are derived from it here.
// Assigning m_strAddress directly would leave both out of date.
void CSpamMail::SetAddress(const CString& text) {
  m_strAddress = text;
  m_strAddress.MakeLower();
  m_nAddressLength = m_strAddress.GetLength();
  m_bWildcard = (m_strAddress.Find(L'*') >= 0 || m_strAddress.Find(L'%') >= 0) ? TRUE : FALSE;
}

// Nothing is folded here, so the caller passes an address already in lower case.
bool CSpamMail::MatchAddress(const CString& address) const {
  if (m_bWildcard) return MatchWildcardAddress(m_strAddress.view(), address.view());
  return address == m_strAddress;
}

// '%' takes any run of characters, also an empty one; '*' takes one or more characters other than
// '.' and '@'. There are no escapes in an address rule, so both signs are wildcards wherever they
// stand.
bool CSpamMail::MatchWildcardAddress(std::wstring_view p, std::wstring_view q) {
  // The literal head (before the first wildcard) and tail (after the last)
  // must stand at the ends of the address: most entries fail here at once.
  const size_t first = p.find_first_of(L"%*");
  if (first == std::wstring_view::npos) return p == q;
  const size_t last = p.find_last_of(L"%*");
  const std::wstring_view tail = p.substr(last + 1);
  // The length check keeps head and tail from sharing characters: "ab%ba" needs four, so "aba"
  // fails although both ends fit. It also keeps the subtraction for the tail from wrapping below
  // zero.
  if (q.size() < first + tail.size() || q.substr(0, first) != p.substr(0, first) ||
      q.substr(q.size() - tail.size()) != tail) {
    return false;
  }
  // What is left of the rule begins and ends with a wildcard, and the address keeps only the part
  // between head and tail, which may be empty.
  p = p.substr(first, last + 1 - first);
  q = q.substr(first, q.size() - first - tail.size());
  // The common rule with a single '%' is done here, since it takes whatever is left.
  if (p == L"%") return true;

  // The rule tried as a set of pattern positions at once, one address
  // character at a time: the same answer as trying every way, in time
  // proportional to the product of the lengths (a long hostile address
  // cannot make it explode).
  const size_t m = p.size();
  char small[4 * 64];
  std::vector<char> large;
  char* buffer = small;
  // Four rows of m + 1 flags are needed. The small buffer of 256 bytes serves up to m = 63; from
  // 64 on (260 bytes) the vector is used.
  if (4 * (m + 1) > sizeof(small)) {
    large.assign(4 * (m + 1), 0);
    buffer = large.data();
  } else {
    std::fill(small, small + 4 * (m + 1), 0);
  }
  // at[i] says that the characters read so far can lead to the place before p[i]. inStar[i] says
  // that p[i] is a '*' that has taken at least one character and may take more.
  char* at = buffer;
  char* inStar = buffer + (m + 1);
  char* nextAt = buffer + 2 * (m + 1);
  char* nextStar = buffer + 3 * (m + 1);
  // Carries places forward without reading a character: past a '%', which may be empty, and past a
  // '*' that has its first character. Going upwards lets one pass cross several '%' in a row.
  auto close = [&](char* a, const char* star) {
    for (size_t i = 0; i < m; ++i) {
      if ((a[i] && p[i] == L'%') || star[i]) a[i + 1] = 1;
    }
  };
  at[0] = 1;
  // Before any character is read only leading '%' can be passed; a '*' still needs its first
  // character.
  close(at, inStar);
  for (wchar_t c : q) {
    // After the swap these rows hold the flags of an earlier step, so they are cleared each time.
    std::fill(nextAt, nextAt + m + 1, 0);
    std::fill(nextStar, nextStar + m + 1, 0);
    // For the rule "*@%" and the text "ab@x", 'a' and 'b' keep the star going, '@' ends it and
    // moves on to the '%', and the '%' takes the 'x'.
    const bool starChar = c != L'.' && c != L'@';
    bool any = false;
    for (size_t i = 0; i < m; ++i) {
      if (at[i]) {
        if (p[i] == L'%') {
          nextAt[i] = 1;
        } else if (p[i] == L'*') {
          if (starChar) nextStar[i] = 1;
        } else if (p[i] == c) {
          nextAt[i + 1] = 1;
        }
      }
      if (inStar[i] && starChar) nextStar[i] = 1;
    }
    close(nextAt, nextStar);
    std::swap(at, nextAt);
    std::swap(inStar, nextStar);
    // When no place is left the rest of the address cannot change the answer.
    for (size_t i = 0; i <= m && !any; ++i) any = at[i] || inStar[i];
    if (!any) return false;
  }
  // Only the place behind the whole rule counts. A '*' at the end has already been carried there
  // by close.
  return at[m] != 0;
}

void CSpamMail::InitFromEditEntry(const CSpamSourceInfo& source) {
  // The cap comes before the replacement, which keeps the length, so the stored text stays within
  // the limit.
  SetAddress(NeutralizeSpamListText(CapText(source.m_strAddress)));
  m_strComment = NeutralizeSpamListText(CapText(source.m_strComment));
  m_nType = source.m_nType;
  SetHostFromText(NeutralizeSpamListText(CapText(source.m_strReceived)));
  const int method = source.m_nMethod;
  // Empty texts make no pattern. The patterns are added to those the entry already has, so this is
  // meant to start from an entry without any.
  auto add = [&](int target, const CString& text) {
    if (!text.IsEmpty()) AddPattern(target, method, text);
  };
  auto addAll = [&](int target, const CStringArray& texts) {
    for (const CString& text : texts) add(target, text);
  };
  add(kSpamTargetSenderName, source.m_strSenderName);
  add(kSpamTargetSubject, source.m_strSubject);
  addAll(kSpamTargetBody, source.m_strBodyTexts);
  addAll(kSpamTargetHtml, source.m_strHtmlTexts);
  addAll(kSpamTargetHeader, source.m_strHeaderTexts);
  add(kSpamTargetHost, source.m_strHost);
  addAll(kSpamTargetAttachment, source.m_strAttachmentNames);
  addAll(kSpamTargetArchive, source.m_strArchiveNames);
  // An array left empty is dropped, so that the entry has no pattern set at all.
  if (m_pPatterns && m_pPatterns->GetSize() == 0) m_pPatterns.reset();
  if (m_nType == kSpamTypeBlack) m_tUpdate = MailModelNow();
}

// A text holding ")by " is cut where p stands after the address search, and only the part before
// that is parsed. Any other text is parsed whole.
void CSpamMail::SetHostFromText(const CString& text) {
  if (text.Find(L")by ") >= 0) {
    // An old file kept the Received text past its "from" clause.
    LPCTSTR start = text.GetString();
    LPCTSTR p = start;
    FindIPv4InReceived(p);
    m_Host.Parse(text.Left(static_cast<int>(p - start)));
    return;
  }
  m_Host.Parse(text);
}

// --- CSpamMail: text form --------------------------------------------------------

bool CSpamMail::ScanEntryLine(const CString& line, DWORD version, int& patternCount, CSpamFieldPos* failed) {
  // Set before anything can fail, so a refused line never leaves the count of an earlier one with
  // the caller.
  patternCount = 0;
  // The failing field is the address (with its type prefix).
  auto fail = [&] {
    if (failed) {
      const int semi = line.Find(L';');
      failed->start = 0;
      failed->length = semi >= 0 ? semi : line.GetLength();
    }
    return false;
  };
  // Pattern and version lines share the backslash with the type prefixes and must be turned away
  // before the type is read.
  if (StartsWith(line, L"\\P") || StartsWith(line, L"\\V")) return fail();
  int type = kSpamTypeBlack;
  int start = 0;
  if (line.GetLength() > 0 && line[0] == L'\\') {
    if (line.GetLength() < 2) return fail();
    // Only 'A' is told apart: any other letter after the backslash reads as a white entry.
    type = line[1] == L'A' ? kSpamTypeAction : kSpamTypeWhite;
    start = 2;
  }
  std::wstring_view body = line.view().substr(static_cast<size_t>(start));
  std::vector<std::wstring_view> fields;
  SplitFields(body, fields);
  CString address(fields[0]);
  // An entry without an address would judge every mail that has none.
  if (address.view().find_first_not_of(L" \t") == std::wstring_view::npos) return fail();

  BOOL usesPatterns = FALSE;
  int param = 1;
  CString command;
  int hits = 0;
  CTime update;
  bool haveHost = false;
  CString host;
  CString comment;
  const EntryLayout& layout = LayoutFor(version);
  for (int k = 0; k < layout.fieldCount; ++k) {
    // Short lines are accepted: fields that are missing or empty keep the defaults above. Field 0
    // is the address, hence the + 1.
    if (static_cast<size_t>(k) + 1 >= fields.size()) break;
    std::wstring_view f = fields[static_cast<size_t>(k) + 1];
    if (f.empty()) continue;
    switch (layout.fields[static_cast<size_t>(k)]) {
      case EntryField::kUsesPatterns:
        usesPatterns = AtoiW(f) != 0 ? TRUE : FALSE;
        break;
      case EntryField::kParameter:
        // For an action entry this field is a command in quotes, and at most one quote is taken
        // off each end. For the other types it is a number, where 0 or text without digits becomes
        // 1.
        if (type == kSpamTypeAction) {
          std::wstring_view v = f;
          if (!v.empty() && v.front() == L'"') v.remove_prefix(1);
          if (!v.empty() && v.back() == L'"') v.remove_suffix(1);
          command = CString(v);
          param = 1;
        } else {
          param = AtoiW(f);
          if (param == 0) param = 1;
        }
        break;
      case EntryField::kPatternCount:
        // A negative count reads as 0. Where a layout has both a use flag and a count, the count
        // comes later and, if given, decides.
        patternCount = std::max(0, AtoiW(f));
        usesPatterns = patternCount > 0 ? TRUE : FALSE;
        break;
      case EntryField::kHitCount:
        // White entries carry neither a hit count nor a time, whatever the line says.
        hits = type == kSpamTypeWhite ? 0 : AtoiW(f);
        break;
      case EntryField::kUpdateTime:
        if (type == kSpamTypeWhite) {
          update = CTime();
        } else if (!ParseListTime(CString(f), update)) {
          // An unreadable time becomes the present one, while an empty field was passed over above
          // and leaves the time unset.
          update = MailModelNow();
        }
        break;
      case EntryField::kHost:
        haveHost = true;
        host = CString(f);
        break;
      case EntryField::kComment:
        comment = CString(f);
        break;
    }
  }
  // The entry is changed only from here on, after the last possible failure, so a refused line
  // leaves its fields as they were.
  m_nType = type;
  SetAddress(address);
  m_nParam = param;
  m_strActionCommand = command;
  m_bUsePatterns = usesPatterns;
  m_nHitCount = hits;
  m_tUpdate = update;
  // Without a host field the entry keeps the host it had.
  if (haveHost) SetHostFromText(host);
  m_strComment = comment;
  return true;
}

// Reads \P"text" and then the numbers for target, method, width, case and space. The pattern joins
// the entry only when the whole line is good. Failure positions are counted in the full line,
// including the two characters of the prefix.
bool CSpamMail::ScanPatternLine(const CString& line, DWORD version, CSpamFieldPos* failed) {
  auto fail = [&](size_t start, size_t length) {
    if (failed) {
      failed->start = static_cast<int>(start);
      failed->length = static_cast<int>(length);
    }
    return false;
  };
  if (!StartsWith(line, L"\\P")) {
    const int semi = line.Find(L';');
    return fail(0, static_cast<size_t>(semi >= 0 ? semi : line.GetLength()));
  }
  std::wstring_view s = line.view().substr(2);  // after "\P"
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
  };
  skipBlanks();
  std::wstring text;
  if (i < s.size() && s[i] == L'"') {
    // A backslash takes the next character along, so an escaped quote does not end the text. For
    // the line \P"ab without a closing quote, start is 1 and the failure is reported at position 2
    // with length 3, which covers the quote and both letters.
    size_t start = ++i;
    while (i < s.size() && s[i] != L'"') i += (s[i] == L'\\' && i + 1 < s.size()) ? 2 : 1;
    if (i >= s.size()) return fail(start + 1, s.size() - start + 1);  // no closing quote, from the quote on
    std::wstring_view raw = s.substr(start, i - start);
    for (size_t j = 0; j < raw.size(); ++j) {
      // Only the escaped quote belongs to the line format. Other escapes are part of the pattern
      // and stay as written.
      if (raw[j] == L'\\' && j + 1 < raw.size() && raw[j + 1] == L'"') {
        text += L'"';
        ++j;
      } else {
        text += raw[j];
      }
    }
    ++i;
    skipBlanks();
    // The separator after the closing quote may be missing.
    if (i < s.size() && s[i] == L';') ++i;
  } else {
    // Text without quotes runs to the next semicolon and knows no escapes, so it cannot contain
    // one.
    size_t semi = s.find(L';', i);
    size_t end = semi == std::wstring_view::npos ? s.size() : semi;
    text = std::wstring(s.substr(i, end - i));
    i = semi == std::wstring_view::npos ? s.size() : semi + 1;
  }

  const bool hasTarget = LayoutFor(version).patternHasTarget;
  // Stored values and their bounds, in the order of the line.
  struct Field {
    // The bound itself is excluded: a digit must be smaller than it.
    int* value;
    int bound;
  };
  // Held by the unique_ptr until the line has proved good, so an early failure frees it. The field
  // table points into this object.
  auto pattern = std::make_unique<CSpamPattern>();
  std::vector<Field> numeric;
  // Lines of versions before 0x282 have no target, and the pattern keeps its default one. The
  // order here must agree with FormatSpamMail.
  if (hasTarget) numeric.push_back({&pattern->m_nTarget, kSpamTargetCount});
  numeric.push_back({&pattern->m_nMethod, kSpamMethodCount});
  numeric.push_back({&pattern->m_nWidth, kSpamFoldCount});
  numeric.push_back({&pattern->m_nCase, kSpamFoldCount});
  numeric.push_back({&pattern->m_nSpace, kSpamSpaceCount});
  for (const Field& field : numeric) {
    skipBlanks();
    if (i >= s.size()) break;  // the fields left out keep their defaults
    size_t semi = s.find(L';', i);
    size_t end = semi == std::wstring_view::npos ? s.size() : semi;
    std::wstring_view f = s.substr(i, end - i);
    // The + 2 accounts for the prefix that was cut off.
    const size_t fieldStart = i + 2;
    i = semi == std::wstring_view::npos ? s.size() : semi + 1;
    if (f.empty()) continue;
    // Exactly one digit is accepted. Blanks before it were skipped, but a blank after it fails the
    // line.
    if (f.size() != 1 || f[0] < L'0' || f[0] > L'9' || f[0] - L'0' >= field.bound) return fail(fieldStart, f.size());
    *field.value = f[0] - L'0';
  }
  CString value(std::move(text));
  // Must happen before SetText, so that the pattern never sees an old literal '%' as a wildcard.
  if (version <= 0x400) value = EscapeOldPercent(value);
  pattern->SetText(value);
  // The array takes over the pattern. Targets are not counted here; ReadSpamMail does that once
  // after the last line.
  EnsurePatterns().Add(pattern.release());
  return true;
}

// Reads a single line of the given kind and tells where it fails. The position is reset first, and
// the pattern count of an entry line is not passed on.
bool CSpamMail::ScanField(DWORD version, const CString& line, int kind, CSpamFieldPos& failed) {
  failed = CSpamFieldPos();
  if (kind == kSpamLinePattern) return ScanPatternLine(line, version, &failed);
  int patternCount = 0;
  return ScanEntryLine(line, version, patternCount, &failed);
}

// Reads up to the next good entry line and then its patterns. FALSE means that the source ended,
// or an exception came, before an entry was read; damaged lines are reported and passed over.
BOOL CSpamMail::ReadSpamMail(CSpamListReader& reader) {
  bool scanned = false;
  try {
    CString line;
    int patternCount = 0;
    for (;;) {
      if (!reader.ReadLine(line)) return FALSE;
      if (StartsWith(line, L"\\V")) {
        std::wstring_view rest = line.view().substr(2);
        size_t dot = rest.find(L'.');
        // There must be hexadecimal digits before the dot and something after it; otherwise the
        // version stays as it was.
        bool valid = dot != std::wstring_view::npos && dot > 0 && dot + 1 < rest.size() &&
                     std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dot),
                                 [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); });
        if (valid) {
          reader.m_nVersion = ParseHex(rest.substr(0, dot)) * 256 + ParseHex(rest.substr(dot + 1));
        } else {
          // A damaged version line would read the rest with a wrong layout.
          reader.ReportDamage(line);
        }
        continue;
      }
      // When an entry line is refused, the pattern lines behind it are refused here too, one by
      // one, so they cannot end up in the following entry.
      if (ScanEntryLine(line, reader.m_nVersion, patternCount)) break;
      reader.ReportDamage(line);
    }
    scanned = true;
    if (patternCount > 0) {
      // Made even if every line below is refused, because CountTargets is called on the array
      // afterwards.
      EnsurePatterns();
      int read = 0;
      while (read < patternCount) {
        if (!reader.ReadLine(line)) break;
        if (!StartsWith(line, L"\\P")) {
          // The count was wrong: this line belongs to the next entry, it is
          // not swallowed as a missing pattern.
          reader.PutBack(line);
          break;
        }
        // A refused line counts as read, since the number in the file includes it.
        ++read;
        if (!ScanPatternLine(line, reader.m_nVersion)) {
          reader.ReportDamage(line);
          // Kept so that WriteSpamMail still has the line when the list is saved.
          m_strRejectedPatternLines.Add(line);
        }
      }
      if (read < patternCount && App().IsSysLogOn()) {
        LogPrintf(SysLog(), "CSpamMail::ReadSpamMail - %d of %d pattern lines [%s]", read, patternCount,
                  CStringA(m_strAddress));
      }
      m_pPatterns->CountTargets();
    }
    return TRUE;
  } catch (CException& e) {
    CStringA message = "CSpamMail::ReadSpamMail - Exception : " + GetExceptionMessage(e, reader.GetFileName());
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", message);
    App().PostErrorMessage(CString(message), FALSE, TRUE);
    if (m_pPatterns) m_pPatterns->CountTargets();
    // Once the entry line was read the entry is kept, with the patterns that came before the
    // exception.
    return scanned ? TRUE : FALSE;
  }
}

CString CSpamMail::GetCountText() const {
  CString text;
  // Zero gives empty text, which lets the short form of the entry line leave the field out.
  if (m_nHitCount > 0) text.Format(L"%d", m_nHitCount);
  return text;
}

CString CSpamMail::GetUpdateTimeText() const {
  // A time of 0 stands for "none" and is shown and written as empty text.
  if (m_tUpdate.GetTime() == 0) return CString();
  return m_tUpdate.Format(kSpamListTimeFormat);
}

CString CSpamMail::GetTitle() const {
  CString title;
  title.Format(L"*Spam* %s %s", GetUpdateTimeText(), m_strAddress);
  return title;
}

CString CSpamMail::GetPatternText(int i) const {
  if (!m_pPatterns || i < 0 || i >= m_pPatterns->GetSize()) return CString();
  // The text is given as it would stand between the quotes of a pattern line, not as the raw
  // pattern.
  return EscapePatternTextForLine(m_pPatterns->GetAt(i)->GetText());
}

void CSpamMail::FormatEntryLine(CString& out, bool fullForm) const {
  const wchar_t* prefix = m_nType == kSpamTypeWhite ? L"\\W" : (m_nType == kSpamTypeAction ? L"\\A" : L"");
  CString address = NeutralizeSpamListText(m_strAddress);
  // A black line that began with a backslash would read back as another
  // type (or as a version or pattern line).
  if (m_nType == kSpamTypeBlack && address.GetLength() > 0 && address[0] == L'\\') address.SetAt(0, 0xFF3C);
  CString param;
  if (m_nType == kSpamTypeWhite) {
    // Black entries leave this field empty, and reading then gives the default of 1.
    param.Format(L"%d", m_nParam);
  } else if (m_nType == kSpamTypeAction) {
    param = L"\"" + NeutralizeSpamListText(m_strActionCommand) + L"\"";
  }
  CString count;
  // Rejected lines are written after the patterns, so the count has to include them or the reader
  // would stop too early.
  const int total = GetPatternCount() + static_cast<int>(m_strRejectedPatternLines.GetSize());
  if (total > 0) count.Format(L"%d", total);
  // The order must stay that of the newest row of kLayouts.
  const CString fields[6] = {param,
                             count,
                             GetCountText(),
                             GetUpdateTimeText(),
                             NeutralizeSpamListText(m_Host.m_strRaw),
                             NeutralizeSpamListText(m_strComment)};
  out = prefix;
  out += address;
  int last = 5;
  // With only a pattern count of 2 the short form ends in ";;2"; with all fields empty nothing
  // follows the address. The full form writes all six separators.
  if (!fullForm) {
    while (last >= 0 && fields[last].IsEmpty()) --last;
  }
  for (int i = 0; i <= last; ++i) {
    out += L';';
    out += fields[i];
  }
}

void CSpamMail::FormatSpamMail(CString& out, bool patternLine, int patternIndex, bool fullForm) const {
  if (!patternLine) {
    FormatEntryLine(out, fullForm);
    return;
  }
  out.Empty();
  // A position without a pattern gives an empty line.
  if (!m_pPatterns || patternIndex < 0 || patternIndex >= m_pPatterns->GetSize()) return;
  const CSpamPattern* p = m_pPatterns->GetAt(patternIndex);
  // The numbers follow the order in which ScanPatternLine reads them.
  out.Format(L"\\P\"%s\";%d;%d;%d;%d;%d", EscapePatternTextForLine(p->GetText()), p->m_nTarget, p->m_nMethod,
             p->m_nWidth, p->m_nCase, p->m_nSpace);
}

void CSpamMail::WriteSpamMail(CArchive& ar) const {
  CString line;
  // The entry line goes first in its full form, because the reader needs the pattern count before
  // the lines it covers.
  FormatEntryLine(line, true);
  line += L"\r\n";
  ar.WriteString(line);
  for (int i = 0; i < GetPatternCount(); ++i) {
    FormatSpamMail(line, true, i, true);
    line += L"\r\n";
    ar.WriteString(line);
  }
  for (const CString& rejected : m_strRejectedPatternLines) {
    line = NeutralizeSpamListText(rejected) + L"\r\n";
    ar.WriteString(line);
  }
}

// --- CSpamMail: judgement records and the editor --------------------------------

void CSpamMail::RecordHit(CTime time, CMailInfo* mail) {
  // Only black entries keep a hit count and a time in the list.
  if (m_nType == kSpamTypeBlack) {
    ++m_nHitCount;
    m_tUpdate = time;
  }
  // Without a mail the comment and the host stay, but the last-hit pointer is cleared below.
  if (mail) {
    if (MailModelHost().GetSettings().bCommentUpdateSubject) m_strComment = NeutralizeSpamListText(CapText(mail->m_strSubject));
    m_Host.Parse(NeutralizeSpamListText(CapText(mail->m_strReceivedHost)));
  }
  m_pLastHitMail = mail;
  // Counts hits of entries of every type, unlike m_nHitCount.
  ++m_nRecordedHits;
}

// Asks the patterns themselves, whereas IsPatternPending asks the hold flag of the entry. Both are
// false while the entry does not use patterns.
bool CSpamMail::HasHeldPattern() const { return m_bUsePatterns && m_pPatterns && m_pPatterns->HasPending(); }

bool CSpamMail::IsPatternPending() const { return m_bUsePatterns && IsOnHold(); }

void CSpamMail::ReleaseHeldPatterns() {
  if (!IsPatternPending()) return;
  // The patterns are released first and the flag falls last, so the entry still reads as pending
  // while they are being cleared.
  if (m_pPatterns) m_pPatterns->ClearPending(this);
  SetOnHold(false);
}

bool CSpamMail::ContainsKeyword(const CString& keyword, int column, DWORD mask) const {
  // A negative column means a search everywhere, including the entry's own texts. Only those texts
  // are folded, so the keyword must already be half-width upper case.
  if (column < 0) {
    for (const CString* text : {&m_strAddress, &m_strComment, &m_Host.m_strRaw}) {
      CString folded;
      ToHalfWidthUpper(*text, folded);
      if (folded.Find(keyword) >= 0) return true;
    }
  }
  return m_pPatterns && m_pPatterns->HasPatternWith(keyword, column, mask);
}

// Looks into the patterns whether or not the entry uses them at present; without an array the
// answer is false.
bool CSpamMail::PatternsContainKeyword(const CString& keyword, bool wholeWord) const {
  return m_pPatterns && m_pPatterns->ContainsKeyword(keyword, wholeWord);
}

void CSpamMail::AddPattern(int target, int method, const CString& text) {
  auto pattern = std::make_unique<CSpamPattern>();
  pattern->m_nTarget = target;
  pattern->m_nMethod = method;
  pattern->SetText(text);
  // The array is made before the pattern is released, so an exception there loses nothing.
  // Counting after each addition keeps the targets right for the next judgement.
  CSpamPatternArray& patterns = EnsurePatterns();
  patterns.Add(pattern.release());
  patterns.CountTargets();
  m_bUsePatterns = TRUE;
}

// Text without a leading number gives 0.
void CSpamMail::SetCountFromText(const CString& text) { m_nHitCount = AtoiW(text.view()); }

void CSpamMail::SetUpdateTimeFromText(const CString& text) {
  CTime t;
  // Empty or unreadable text clears the time, unlike ScanEntryLine, which puts the present time
  // for an unreadable one.
  m_tUpdate = (!text.IsEmpty() && ParseListTime(text, t)) ? t : CTime();
}
