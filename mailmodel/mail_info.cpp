/*
 * Holds the mail record's own logic: copying, match and risk summaries, the sender's address and
 * name, re-scans of the stored body lines, and a load and store that follow the file's format.
 * Fields that many records leave empty sit in a separate extras block, which EditExtras creates on
 * demand and SettleExtras drops again once nothing is in it. Serialize takes the layout from the
 * thread's current data format, so a CMailDataFormatScope with the right values has to be alive
 * around it. A load runs LoadFields first and AfterLoad second, because the derived flags are
 * worked out from the loaded fields.
 */
#include "mailmodel/mail_info.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "core/unicode_text.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/received_host.h"
#include "platform/cold_store.h"
#include "platform/text_scan.h"

namespace {

// One format per thread, so files of different versions can be read on several threads at once
// without seeing each other's settings.
thread_local CMailDataFormat t_format;

bool IsAddressChar(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
  return std::wstring_view(L"-_.!#$%&`+-'^{}").find(c) != std::wstring_view::npos;
}

// Tests the half-open range from..to, so an empty range passes. ExtractFromAddress calls it once
// for each side of an '@'.
bool IsSpanOfAddressChars(const CString& s, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (!IsAddressChar(s[i])) return false;
  }
  return true;
}

// The comparison is case-sensitive, unlike ContainsNoCase: a line starting "content-disposition"
// does not match the prefix "Content-Disposition".
bool BeginsWith(const CString& s, const wchar_t* prefix) {
  size_t n = std::wcslen(prefix);
  return s.GetLength() >= static_cast<int>(n) && s.view().substr(0, n) == prefix;
}

bool ContainsNoCase(const CString& s, const wchar_t* what) {
  CString upper = s;
  upper.MakeUpper();
  CString w(what);
  w.MakeUpper();
  return upper.Find(w) >= 0;
}

// Above kMaxNamesInText the result is empty, not a shortened list. The output is cleared first, so
// old text in it never survives either early return.
void JoinNames(const CStringArray& names, CString& out, LPCTSTR separator) {
  out.Empty();
  if (names.IsEmpty() || names.GetSize() > kMaxNamesInText) return;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
}

// Loaded layouts that keep no owners (or a damaged one) would leave the
// owner array shorter than the names it describes.
void NormaliseArchiveOwners(CMailInfo& mail) {
  // The sizes are compared through the read-only Extras(), so a record without archive names gets
  // no block allocated just for this check. Added slots become -1, an owner that matches no real
  // attachment index; an array that is too long is cut.
  INT_PTR n = mail.Extras().m_strArchiveFileNames.GetSize();
  if (mail.Extras().m_nArchiveFileOwners.GetSize() != n) {
    CArray<int>& owners = mail.EditExtras().m_nArchiveFileOwners;
    INT_PTR old = owners.GetSize();
    owners.SetSize(n);
    for (INT_PTR i = old; i < n; ++i) owners[i] = -1;
  }
}

// Every CR removed, then each run of blanks before an LF removed.
CString NormaliseOldHtmlText(const CString& text) {
  // CRs go first so that blanks before a CRLF end up directly before the LF. "a  \r\nb" becomes
  // "a\nb", while blanks inside a line or at the very end of the text are kept.
  CString noCr = text;
  noCr.Remove(L'\r');
  CString out;
  const int n = noCr.GetLength();
  for (int i = 0; i < n;) {
    if (IsBlank(noCr[i])) {
      int j = i;
      while (j < n && IsBlank(noCr[j])) ++j;
      if (j < n && noCr[j] == L'\n') {
        i = j;
        continue;
      }
      out.Append(noCr.GetString() + i, j - i);
      i = j;
      continue;
    }
    out += noCr[i];
    ++i;
  }
  return out;
}

// The HTML scan of one run of lines: start at the first "<HTML" or
// "<!DOCTYPE HTML" line, end at the next "</HTML" line.
void ScanHtmlLines(CMailInfo& mail, INT_PTR from) {
  // m_nHtmlStartLine doubles as the state of the scan: -1 means the start is still wanted,
  // anything else that the end is. A start left over from earlier would therefore be kept, which
  // is why the multipart branch of RecomputeHtmlLines sets both fields to -1 first.
  for (INT_PTR i = from; i < mail.m_strBodyLines.GetSize(); ++i) {
    CString line = mail.m_strBodyLines[i];
    line.MakeUpper();
    if (mail.m_nHtmlStartLine == -1) {
      if (line.Find(L"<HTML") >= 0 || line.Find(L"<!DOCTYPE HTML") >= 0) mail.m_nHtmlStartLine = static_cast<int>(i);
    } else if (line.Find(L"</HTML") >= 0) {
      mail.m_nHtmlEndLine = static_cast<int>(i);
      return;
    }
  }
}

const wchar_t* const kRiskyEndings[] = {
    L".exe",  L".scr", L".wsf",   L".wsh", L".svg", L".js",  L".jse",  L".vbs", L".vbe",
    L".hta",  L".doc!", L".dot",  L".xls!", L".xla", L".xlt", L".ppt", L".pps", L".pot",
    L".mdb",  L".com", L".cmd",   L".bat", L".pif", L".lnk", L".hta",  L".htm", L".html",
    L".xml",  L".chm", L".cla",   L".class", L".ocx", L".eml", L".nws", L".msg", L".oft",
};

// 14 is the length of "vbaProject.bin", the part that holds the macros in Office Open XML
// documents. Comparing the end lets a path such as "word/vbaProject.bin" match; case has to agree.
bool EndsWithMacroProject(const CString& name) {
  static const wchar_t kProject[] = L"vbaProject.bin";
  constexpr int n = 14;
  return name.GetLength() >= n && name.Right(n) == kProject;
}

// A name list as CStringArray stores it. A name takes one byte of the
// stream at least: a count the rest of the file cannot hold is refused
// before a single name is read.
void LoadNames(CArchive& ar, CStringArray& names) {
  const DWORD_PTR count = ar.ReadElementCount(1);
  names.RemoveAll();
  for (DWORD_PTR i = 0; i < count; ++i) {
    CString name;
    ar >> name;
    names.Add(name);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

const char* GetPlanStateName(int plan) {
  switch (plan) {
    case kPlanKeep: return "Keep";
    case kPlanNoOnTheServer: return "NoOnTheServer";
    case kPlanToAppend: return "PlanToAppend";
    case kPlanToMoveDeleteList: return "PlanToMoveDeleteList";
    case kPlanToClean: return "PlanToClean";
    default: return "";
  }
}

CMailDataFormat& CurrentMailDataFormat() { return t_format; }

// The old format is saved before it is overwritten and put back by the destructor, also when an
// exception leaves the block. Scopes can therefore nest, provided they end in reverse order on the
// same thread.
CMailDataFormatScope::CMailDataFormatScope(DWORD dataVersion, DWORD fileSchema, int fileKind) : m_previous(t_format) {
  t_format.dataVersion = dataVersion;
  t_format.fileSchema = fileSchema;
  t_format.fileKind = fileKind;
}

CMailDataFormatScope::~CMailDataFormatScope() { t_format = m_previous; }

BOOL IsRiskyFileName(const CString& name) {
  // The name's end against each ending in place, case folded as
  // CompareNoCase folds it (a NUL matches no character of an ending).
  const std::wstring_view text = name.view();
  for (const wchar_t* ending : kRiskyEndings) {
    const std::wstring_view e(ending);
    if (text.size() < e.size()) continue;
    // The tail is as long as the ending, dot included: for "photo.jpg.EXE" and ".exe" it is
    // ".EXE", which matches once folded. Names shorter than the ending were skipped above, so the
    // subtraction cannot wrap.
    const std::wstring_view tail = text.substr(text.size() - e.size());
    if (std::equal(tail.begin(), tail.end(), e.begin(), [](wchar_t a, wchar_t b) {
          return a != L'\0' && cstring_detail::FoldLower(a) == cstring_detail::FoldLower(b);
        })) {
      return TRUE;
    }
  }
  return FALSE;
}

// --- CFastPtrArray ------------------------------------------------------------

void CFastPtrArray::Reserve(INT_PTR capacity, INT_PTR growBy) {
  // The swap throws away the present elements: the array is empty afterwards, with room for
  // capacity entries. A negative growBy becomes 0, which lets SetSize choose the step.
  if (capacity < 0) AfxThrowInvalidArgException();
  std::vector<void*>().swap(m_data);
  m_data.reserve(static_cast<size_t>(capacity));
  m_nMaxSize = capacity;
  m_nGrowBy = growBy < 0 ? 0 : growBy;
}

// Capacity is tracked in m_nMaxSize, not read from the vector, so the growth steps follow this
// class's own rule. A negative nGrowBy keeps the step already set, size 0 frees the storage, and
// the first allocation is exactly the size asked for. New slots are null.
void CFastPtrArray::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
  if (nNewSize < 0) AfxThrowInvalidArgException();
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize == 0) {
    std::vector<void*>().swap(m_data);
    m_nMaxSize = 0;
    return;
  }
  if (m_nMaxSize == 0) {
    std::vector<void*> fresh;
    fresh.reserve(static_cast<size_t>(nNewSize));
    fresh.resize(static_cast<size_t>(nNewSize), nullptr);
    m_data.swap(fresh);
    m_nMaxSize = nNewSize;
    return;
  }
  if (nNewSize <= m_nMaxSize) {
    m_data.resize(static_cast<size_t>(nNewSize), nullptr);
    return;
  }
  INT_PTR step = m_nGrowBy;
  // Without a fixed step the array grows by an eighth of its size, held between 4 and 1024. Going
  // from 100 full slots to 101 gives a step of 12 and a capacity of 112; from 8 slots the step
  // would be 1 and is raised to 4.
  if (step == 0) step = std::clamp<INT_PTR>(GetSize() / 8, 4, 1024);
  INT_PTR newMax = std::max(nNewSize, m_nMaxSize + step);
  m_data.reserve(static_cast<size_t>(newMax));
  m_data.resize(static_cast<size_t>(nNewSize), nullptr);
  m_nMaxSize = newMax;
}

// Writing past the end enlarges the array first, and the slots skipped over are null, so readers
// must expect null entries.
void CFastPtrArray::SetAtGrow(INT_PTR nIndex, void* p) {
  if (nIndex < 0) AfxThrowInvalidArgException();
  if (nIndex >= GetSize()) SetSize(nIndex + 1, -1);
  m_data[static_cast<size_t>(nIndex)] = p;
}

// --- CMailInfo: life ------------------------------------------------------------

IMPLEMENT_SERIAL(CMailInfo, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// The pre-increment makes the first id 1, and the atomic counter keeps ids distinct when records
// are created on several threads. They count from the start of the process and StoreFields does
// not write them.
UINT_PTR NextMailEntryId() {
  static std::atomic<UINT_PTR> last{0};
  return ++last;
}

}  // namespace

// With room for 3 and a fixed step of 3, a fourth entry added through SetSize takes the capacity
// to 6, not to one chosen from the array's size.
CMailInfoExtras::CMailInfoExtras() { m_SpamMails.Reserve(3, 3); }

// The block owns its attachment files and the HTML report. The CSpamMail pointers in m_SpamMails
// and m_pFirstSpamMail are not deleted here; they are borrowed.
CMailInfoExtras::~CMailInfoExtras() {
  m_AttachmentFileArray.DeleteAll();
  delete m_pHtmlReport;
}

// SettleExtras deletes the block on the strength of this answer. A field added to CMailInfoExtras
// has to be tested here as well, or a record with nothing else in the block loses it.
bool CMailInfoExtras::IsEmpty() const {
  return m_strAttachmentFileNames.IsEmpty() && m_strArchiveFileNames.IsEmpty() && m_nArchiveFileOwners.IsEmpty() &&
         m_strHtmlText.IsEmpty() && m_strBoundary.IsEmpty() && m_strBoundaryEnd.IsEmpty() && m_nSpamIndices.IsEmpty() &&
         m_SpamMails.IsEmpty() &&
         std::all_of(std::begin(m_pFirstSpamMail), std::end(m_pFirstSpamMail), [](const CSpamMail* p) { return !p; }) &&
         m_AttachmentFileArray.IsEmpty() && !m_pHtmlReport;
}

CMailInfo::CMailInfo() : m_nEntryId(NextMailEntryId()) { m_MultiPartInfoArray.SetOwner(this); }

CMailInfo::~CMailInfo() { m_MultiPartInfoArray.DeleteAll(); }

// One shared, immutable block for reading from records that have none of their own, built on first
// use.
const CMailInfoExtras& CMailInfo::EmptyExtras() {
  static const CMailInfoExtras empty;
  return empty;
}

CMailInfoExtras& CMailInfo::EditExtras() {
  if (!m_pExtras) m_pExtras = std::make_unique<CMailInfoExtras>();
  return *m_pExtras;
}

// This can free the block, so a reference obtained from EditExtras must not be used after it.
void CMailInfo::SettleExtras() {
  if (m_pExtras && m_pExtras->IsEmpty()) m_pExtras.reset();
}

// Everything is taken over field by field except m_nEntryId, so the target keeps its own identity.
// A field added to the record needs a line here too, otherwise the target silently keeps its old
// value.
void CMailInfo::Copy(const CMailInfo& src) {
  if (&src == this) return;
  m_pMailAccount = src.m_pMailAccount;
  m_strUIDL = src.m_strUIDL;
  m_strDate = src.m_strDate;
  m_tDate = src.m_tDate;
  m_nSize = src.m_nSize;
  m_strContentType = src.m_strContentType;
  m_strContentSubType = src.m_strContentSubType;
  m_strFrom = src.m_strFrom;
  m_strSubject = src.m_strSubject;
  m_bChecked = src.m_bChecked;
  m_bFindHit = src.m_bFindHit;
  m_strFromAddress = src.m_strFromAddress;
  m_strEncoding = src.m_strEncoding;
  m_uEncoding = src.m_uEncoding;
  m_strCharSet = src.m_strCharSet;
  m_uCharSet = src.m_uCharSet;
  m_bAttachment = src.m_bAttachment;
  m_bMultiPart = src.m_bMultiPart;
  m_bTextPlain = src.m_bTextPlain;
  m_bTextHtml = src.m_bTextHtml;
  m_strReceivedHost = src.m_strReceivedHost;
  m_strBodyLines.Copy(src.m_strBodyLines);
  m_strHeaderLines.Copy(src.m_strHeaderLines);
  m_tDeleted = src.m_tDeleted;
  m_bCheckMessageId = src.m_bCheckMessageId;
  if (src.m_pExtras) {
    const CMailInfoExtras& from = *src.m_pExtras;
    CMailInfoExtras& to = EditExtras();
    to.m_strAttachmentFileNames.Copy(from.m_strAttachmentFileNames);
    to.m_strArchiveFileNames.Copy(from.m_strArchiveFileNames);
    to.m_nArchiveFileOwners.Copy(from.m_nArchiveFileOwners);
    to.m_strHtmlText = from.m_strHtmlText;
    to.m_strBoundary = from.m_strBoundary;
    to.m_strBoundaryEnd = from.m_strBoundaryEnd;
    to.m_nSpamIndices.Copy(from.m_nSpamIndices);
    // The list is emptied and refilled with the same pointers, so both records refer to the same
    // CSpamMail entries.
    to.m_SpamMails.ResetSize();
    for (INT_PTR i = 0; i < from.m_SpamMails.GetSize(); ++i) to.m_SpamMails.Add(from.m_SpamMails[i]);
    std::copy(std::begin(from.m_pFirstSpamMail), std::end(from.m_pFirstSpamMail), std::begin(to.m_pFirstSpamMail));
    to.m_AttachmentFileArray = from.m_AttachmentFileArray;
    // Each block deletes its own report, so the pointer must never be shared: an existing report
    // is overwritten in place, a missing one is cloned, and one the source lacks is deleted.
    if (from.m_pHtmlReport) {
      if (to.m_pHtmlReport) {
        *to.m_pHtmlReport = *from.m_pHtmlReport;
      } else {
        to.m_pHtmlReport = new CHtmlReport(*from.m_pHtmlReport);
      }
    } else {
      delete to.m_pHtmlReport;
      to.m_pHtmlReport = nullptr;
    }
  } else {
    // The source holds none of them.
    m_pExtras.reset();
  }
  m_MultiPartInfoArray.CopyFrom(src.m_MultiPartInfoArray);
  m_bSpamLinked = src.m_bSpamLinked;
  m_nAttachmentLineIdx = src.m_nAttachmentLineIdx;
  m_nAttachmentCharIdx = src.m_nAttachmentCharIdx;
  m_bNewLastAccess = src.m_bNewLastAccess;
  m_bNewMark = src.m_bNewMark;
  m_nNumber = src.m_nNumber;
  m_bParsed = src.m_bParsed;
  m_bActionQueued = src.m_bActionQueued;
  m_strActionCommand = src.m_strActionCommand;
  m_bDeleteOnServer = src.m_bDeleteOnServer;
  m_bFromDeletedFile = src.m_bFromDeletedFile;
  m_bRiskyName = src.m_bRiskyName;
  m_bMacro = src.m_bMacro;
  m_bNotHtmlStart = src.m_bNotHtmlStart;
  m_nLeadingBlankLines = src.m_nLeadingBlankLines;
  m_nHtmlStartLine = src.m_nHtmlStartLine;
  m_nHtmlEndLine = src.m_nHtmlEndLine;
  // The cached name belonged to the old From text. Clearing the flag makes GetSenderName work it
  // out again from the copied fields.
  m_strSenderName.Empty();
  m_bSenderNameCached = FALSE;
  SettleExtras();
}

// Drops the multipart details, the HTML report and the cached sender name. The extras block itself
// stays, even when the report was the last thing in it.
void CMailInfo::ReleaseCache() {
  m_MultiPartInfoArray.DeleteAll();
  if (m_pExtras) {
    delete m_pExtras->m_pHtmlReport;
    m_pExtras->m_pHtmlReport = nullptr;
  }
  m_strSenderName.Empty();
  m_bSenderNameCached = FALSE;
}

// --- CMailInfo: summaries -------------------------------------------------------

BOOL CMailInfo::IsActionMatched() const {
  return (Extras().m_pFirstSpamMail[kSlotActionExact] || Extras().m_pFirstSpamMail[kSlotActionWildcard]) ? TRUE : FALSE;
}

BOOL CMailInfo::IsBlackMatched() const {
  return (Extras().m_pFirstSpamMail[kSlotBlackExact] || Extras().m_pFirstSpamMail[kSlotBlackWildcard]) ? TRUE : FALSE;
}

BOOL CMailInfo::IsWhiteMatched() const {
  return (Extras().m_pFirstSpamMail[kSlotWhiteExact] || Extras().m_pFirstSpamMail[kSlotWhiteWildcard]) ? TRUE : FALSE;
}

BOOL CMailInfo::IsSpam() const { return (IsBlackMatched() && !IsWhiteMatched()) ? TRUE : FALSE; }

// Non-null exactly when IsSpam is true: a white match rules out any black one, and an exact match
// is preferred to a wildcard match.
CSpamMail* CMailInfo::GetMatchedSpamEntry() const {
  if (IsWhiteMatched()) return nullptr;
  if (Extras().m_pFirstSpamMail[kSlotBlackExact]) return Extras().m_pFirstSpamMail[kSlotBlackExact];
  return Extras().m_pFirstSpamMail[kSlotBlackWildcard];
}

CSpamMail* CMailInfo::GetMatchedWhiteEntry() const {
  if (Extras().m_pFirstSpamMail[kSlotWhiteExact]) return Extras().m_pFirstSpamMail[kSlotWhiteExact];
  return Extras().m_pFirstSpamMail[kSlotWhiteWildcard];
}

CSpamMail* CMailInfo::GetMatchedActionEntry() const {
  if (Extras().m_pFirstSpamMail[kSlotActionExact]) return Extras().m_pFirstSpamMail[kSlotActionExact];
  return Extras().m_pFirstSpamMail[kSlotActionWildcard];
}

void CMailInfo::GetAttachmentNamesText(CString& out, LPCTSTR separator) const {
  JoinNames(Extras().m_strAttachmentFileNames, out, separator);
}

void CMailInfo::GetArchiveEntryNamesText(CString& out, LPCTSTR separator) const {
  JoinNames(Extras().m_strArchiveFileNames, out, separator);
}

// Works in two passes. The first wants a clean address between '<' and '>'; if there is none, the
// second grows outwards from the first '@' to the nearest delimiters. The result is trimmed and
// lower-cased, and GetSenderName relies on the lower case.
void CMailInfo::ExtractFromAddress() {
  const CString& from = m_strFrom;
  const int len = from.GetLength();
  CString address;
  bool found = false;

  int lt = from.Find(L'<');
  int gt = from.ReverseFind(L'>');
  if (lt >= 0 && gt > lt) {
    for (int at = from.Find(L'@', lt + 1); at >= 0 && at < gt; at = from.Find(L'@', at + 1)) {
      int open = at - 1;
      while (open > lt && from[open] != L'<') --open;
      int close = from.Find(L'>', at + 1);
      if (close < 0) break;
      if (IsSpanOfAddressChars(from, open + 1, at) && IsSpanOfAddressChars(from, at + 1, close)) {
        address = from.Mid(open + 1, close - open - 1);
        found = true;
        break;
      }
    }
  }

  if (!found) {
    int at = from.Find(L'@');
    // With no '@', or nothing in front of it, the whole From text stands in for the address.
    if (at <= 0) {
      address = from;
    } else {
      int i = at - 1;
      bool quoted = false;
      // Every unit is looked at: ideographs and surrogates are never
      // delimiters, and stepping over the unit after one (as a two-byte
      // code would) swallowed the blank between a name and the address.
      while (i >= 0) {
        wchar_t c = from[i];
        // Walking backwards, a quote opens a stretch in which blanks and commas do not end the
        // address. For "a b"@c.d, with its quotes, the walk passes the inner blank and reaches the
        // start of the text, so the quoted local part stays whole.
        if (quoted) {
          if (c == L'"') quoted = false;
          --i;
          continue;
        }
        if (c == L'"') {
          quoted = true;
          --i;
          continue;
        }
        if (IsBlank(c) || c == L')' || c == L',' || c == L'<') break;
        --i;
      }
      int start = std::max(i + 1, 0);
      int end = at + 1;
      while (end < len) {
        wchar_t c = from[end];
        if (IsBlank(c) || c == L'"' || c == L'(' || c == L',' || c == L'>') break;
        ++end;
      }
      address = from.Mid(start, end - start);
    }
  }
  address.Trim();
  address.MakeLower();
  m_strFromAddress = address;
}

// Needs ExtractFromAddress to have run. The flag is set before the work, so an empty result is
// cached as well and not searched for again until Copy or ReleaseCache clears it.
CString CMailInfo::GetSenderName() {
  if (m_bSenderNameCached) return m_strSenderName;
  m_bSenderNameCached = TRUE;
  m_strSenderName.Empty();
  const CString address = m_strFromAddress;
  const CString from = m_strFrom;
  CString lower = from;
  lower.MakeLower();
  int first = lower.Find(address);
  if (first < 0 || address.IsEmpty()) return CString();
  int second = lower.Find(address, first + address.GetLength());
  CString name = from.Left(second >= 0 ? second : first);
  name.TrimLeft(L" \t\"");
  name.TrimRight(L" \t\"<");
  m_strSenderName = name;
  return name;
}

CString CMailInfo::GetSubjectWithoutInvisibleChars() const {
  const CString subject = m_strSubject;
  std::wstring_view s = subject.view();
  CString out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = 0;
    // A surrogate pair is judged as one code point and kept or dropped whole; the extra step skips
    // its second unit. Testing the halves separately could leave half a character behind.
    if (GetSurrogatePairCodePoint(s, i, cp)) {
      if (!IsInvisibleSupplementaryChar(cp)) out.Append(s.data() + i, 2);
      ++i;
      continue;
    }
    if (!IsInvisibleBmpChar(s[i])) out += s[i];
  }
  return out;
}

void CMailInfo::GetNormalizedFrom(CString& out) const { ToHalfWidthUpper(m_strFrom, out); }

void CMailInfo::GetNormalizedSubject(CString& out) const { ToHalfWidthUpper(m_strSubject, out); }

// --- CMailInfo: routines on the stored lines --------------------------------------

void CMailInfo::RecomputeAttachmentStartLine() {
  const INT_PTR n = m_strBodyLines.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    if (!BeginsWith(m_strBodyLines[i], L"Content-Disposition")) continue;
    for (INT_PTR j = i - 1; j >= 0; --j) {
      if (BeginsWith(m_strBodyLines[j], L"--")) {
        m_nAttachmentLineIdx = static_cast<int>(j);
        return;
      }
    }
    return;
  }
}

void CMailInfo::RecomputeHtmlLines() {
  if (m_strContentType.CompareNoCase(L"text") == 0 && m_strContentSubType.CompareNoCase(L"html") == 0) {
    ScanHtmlLines(*this, 0);
    return;
  }
  if (m_strContentType.CompareNoCase(L"multipart") != 0) return;
  const INT_PTR n = m_strBodyLines.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    if (!BeginsWith(m_strBodyLines[i], L"--")) continue;
    INT_PTR j = i + 1;
    bool html = false;
    for (; j < n && !m_strBodyLines[j].IsEmpty(); ++j) {
      if (ContainsNoCase(m_strBodyLines[j], L"text/html")) html = true;
    }
    if (html) {
      m_nHtmlStartLine = -1;
      m_nHtmlEndLine = -1;
      ScanHtmlLines(*this, j + 1);
      return;
    }
  }
}

// A file counts as risky through its own name or through an entry of the archive it contains, tied
// to it by the owner index. The shorter of the two array sizes bounds the loop, as they may
// differ. Index -1 skips the first test and matches the entries without an owner.
BOOL CMailInfo::IsRiskyAttachment(int attachmentIndex) const {
  const CMailInfoExtras& x = Extras();
  if (attachmentIndex >= 0 && attachmentIndex < x.m_strAttachmentFileNames.GetSize() &&
      IsRiskyFileName(x.m_strAttachmentFileNames[attachmentIndex])) {
    return TRUE;
  }
  INT_PTR n = std::min(x.m_strArchiveFileNames.GetSize(), x.m_nArchiveFileOwners.GetSize());
  for (INT_PTR i = 0; i < n; ++i) {
    if (x.m_nArchiveFileOwners[i] == attachmentIndex && IsRiskyFileName(x.m_strArchiveFileNames[i])) return TRUE;
  }
  return FALSE;
}

BOOL CMailInfo::HasRiskyName() const {
  for (const CString& name : Extras().m_strAttachmentFileNames) {
    if (IsRiskyFileName(name)) return TRUE;
  }
  for (const CString& name : Extras().m_strArchiveFileNames) {
    if (IsRiskyFileName(name)) return TRUE;
  }
  return FALSE;
}

BOOL CMailInfo::HasMacroInAttachment(int attachmentIndex) const {
  const CMailInfoExtras& x = Extras();
  INT_PTR n = std::min(x.m_strArchiveFileNames.GetSize(), x.m_nArchiveFileOwners.GetSize());
  for (INT_PTR i = 0; i < n; ++i) {
    if (x.m_nArchiveFileOwners[i] == attachmentIndex && EndsWithMacroProject(x.m_strArchiveFileNames[i])) return TRUE;
  }
  return FALSE;
}

BOOL CMailInfo::HasMacro() const {
  for (const CString& name : Extras().m_strArchiveFileNames) {
    if (EndsWithMacroProject(name)) return TRUE;
  }
  return FALSE;
}

// These values are computed once and kept, so the method has to run again after the From text or
// the name lists change.
void CMailInfo::PrepareDisplayData() {
  m_bAttachment = HasAttachmentNames();
  ExtractFromAddress();
  m_bRiskyName = HasRiskyName();
  m_bMacro = HasMacro();
}

// --- CMailInfo: serialisation --------------------------------------------------

void CMailInfo::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      StoreFields(ar);
    } else {
      LoadFields(ar);
      AfterLoad();
    }
  } catch (CException& e) {
    // The failure is logged and passed on, so the caller still learns of it. On a failed load the
    // record is only partly filled and AfterLoad has not finished.
    MailModelLog("CMailInfo::Serialize() - CException : " + ArchiveExceptionText(e, ar));
    throw;
  }
}

// The order of writing must match the newest branch of LoadFields, schema 16 and up, item for
// item. The deletion time is written for the deleted-mail file alone, and the reader makes the
// same choice from fileKind.
void CMailInfo::StoreFields(CArchive& ar) {
  const bool deletedFile = CurrentMailDataFormat().fileKind == kMailListDeleted;
  // A record without the block stores what an empty one does.
  std::optional<CMailInfoExtras> none;
  CMailInfoExtras& x = m_pExtras ? *m_pExtras : none.emplace();
  // Pointers mean nothing in a file, so each entry is saved as its position in its list, with -1
  // cast to DWORD for a null pointer. The index list is rebuilt on every store, so it always
  // reflects the present matches.
  x.m_nSpamIndices.RemoveAll();
  for (INT_PTR i = 0; i < x.m_SpamMails.GetSize(); ++i) {
    auto* entry = static_cast<CSpamMail*>(x.m_SpamMails[i]);
    x.m_nSpamIndices.Add(static_cast<DWORD>(entry ? entry->GetListPosition() : -1));
  }
  ar << m_strUIDL << m_strFrom << m_strSubject << m_strDate << m_tDate << m_nSize << m_strContentType
     << m_strContentSubType << static_cast<DWORD>(m_bDeleteOnServer);
  if (deletedFile) ar << m_tDeleted;
  ar << m_strReceivedHost;
  x.m_strAttachmentFileNames.Serialize(ar);
  x.m_strArchiveFileNames.Serialize(ar);
  x.m_nArchiveFileOwners.Serialize(ar);
  m_strBodyLines.Serialize(ar);
  m_strHeaderLines.Serialize(ar);
  x.m_nSpamIndices.Serialize(ar);
  x.m_AttachmentFileArray.Serialize(ar);
  ar << static_cast<LONG>(m_nAttachmentLineIdx) << static_cast<LONG>(m_nHtmlStartLine)
     << static_cast<LONG>(m_nHtmlEndLine) << x.m_strHtmlText << static_cast<DWORD>(m_bChecked);
}

void CMailInfo::ReadUidl(CArchive& ar) {
  // Every check looks every stored mail up by its id: the id stays in the
  // heap, out of the cold store the rest of a loaded record goes to.
  CColdStoreScope inHeap(nullptr);
  ar >> m_strUIDL;
}

void CMailInfo::LoadFields(CArchive& ar) {
  const CMailDataFormat& format = CurrentMailDataFormat();
  const DWORD schema = format.fileSchema;
  const DWORD version = format.dataVersion;
  const bool deletedFile = format.fileKind == kMailListDeleted;
  DWORD dw = 0;
  auto readFlag = [&](bool& flag) {
    ar >> dw;
    flag = dw != 0;
  };

  // Schema 0 files are told apart by data version, and each early return marks where an older
  // record ends. Version 600, for example, has the content types and the body but no delete flag,
  // which starts at 609. Reading one field too many would shift every record after it.
  if (schema == 0) {
    if (version > 640) {
      CString text;
      text.Format(L"Version:%X  Object:CMailInfo", version);
      AfxThrowArchiveException(CArchiveException::badSchema, text);
    }
    ReadUidl(ar);
    ar >> m_strFrom >> m_strSubject >> m_tDate;
    if (version == 256) return;
    ar >> m_nSize;
    if (version < 592) return;
    ar >> m_strContentType >> m_strContentSubType;
    if (version <= 594) return;
    if (version >= 609) readFlag(m_bDeleteOnServer);
    m_strBodyLines.Serialize(ar);
    return;
  }

  ReadUidl(ar);
  ar >> m_strFrom >> m_strSubject;
  if (schema >= 3) ar >> m_strDate;
  ar >> m_tDate >> m_nSize >> m_strContentType >> m_strContentSubType;
  readFlag(m_bDeleteOnServer);

  if (schema <= 6) {
    if (deletedFile && schema >= 4) {
      // Schema 4 keeps no deletion time, so the mail's own date stands in; from schema 5 the
      // stored time replaces it.
      m_tDeleted = m_tDate;
      if (schema >= 5) ar >> m_tDeleted;
    }
    if (schema >= 2) ar >> m_strReceivedHost;
    if (schema >= 4) LoadNames(ar, EditExtras().m_strAttachmentFileNames);
    m_strBodyLines.Serialize(ar);
    // These layouts carry no line positions. They are worked out from the body, which has to be
    // loaded by now.
    RecomputeAttachmentStartLine();
    RecomputeHtmlLines();
    return;
  }

  // Made for the load, let go after it when the record fills none of it.
  CMailInfoExtras& x = EditExtras();
  if (deletedFile) ar >> m_tDeleted;
  ar >> m_strReceivedHost;
  LoadNames(ar, x.m_strAttachmentFileNames);
  if (schema >= 9) LoadNames(ar, x.m_strArchiveFileNames);
  if (schema >= 13) {
    // Schemas 13 to 15 store no owners; the array stays short here and AfterLoad fills it with -1.
    if (schema >= 16) x.m_nArchiveFileOwners.Serialize(ar);
    m_strBodyLines.Serialize(ar);
    m_strHeaderLines.Serialize(ar);
    x.m_nSpamIndices.Serialize(ar);
    x.m_AttachmentFileArray.Serialize(ar);
    LONG attachmentLine = -1, htmlStart = -1, htmlEnd = -1;
    ar >> attachmentLine >> htmlStart >> htmlEnd;
    // Any negative position is brought to -1, the one value tested for "none": -5 becomes -1,
    // while 12 stays 12.
    m_nAttachmentLineIdx = std::max<LONG>(attachmentLine, -1);
    m_nHtmlStartLine = std::max<LONG>(htmlStart, -1);
    m_nHtmlEndLine = std::max<LONG>(htmlEnd, -1);
    if (schema >= 14) {
      ar >> x.m_strHtmlText;
      if (version <= 0x422) x.m_strHtmlText = NormaliseOldHtmlText(x.m_strHtmlText);
    }
    if (schema >= 15) readFlag(m_bChecked);
    return;
  }

  m_strBodyLines.Serialize(ar);
  if (schema >= 8) m_strHeaderLines.Serialize(ar);
  if (schema <= 10) {
    DWORD ignored = 0;
    // Two values of the old layout are read and dropped to keep the stream in step with the fields
    // that follow.
    ar >> ignored >> ignored;
  } else {
    x.m_nSpamIndices.Serialize(ar);
    if (schema == 12) x.m_AttachmentFileArray.Serialize(ar);
  }
  RecomputeAttachmentStartLine();
  RecomputeHtmlLines();
}

void CMailInfo::AfterLoad() {
  NormaliseArchiveOwners(*this);
  // Layouts before schema 3 hold no date text, so it is built from the time value with the
  // configured format.
  if (m_strDate.IsEmpty()) m_strDate = m_tDate.Format(MailModelHost().GetSettings().strMailDateFormat);
  const CString host = m_strReceivedHost;
  if (host.Find(L")by") >= 0) {
    LPCTSTR start = host.GetString();
    LPCTSTR p = start;
    FindIPv4InReceived(p, 0);
    CString rest(p);
    // The host text is cut just where p stands after the address search, and only if "by" follows
    // there directly; otherwise it stays whole.
    if (rest.Left(2).CompareNoCase(L"by") == 0) m_strReceivedHost = host.Left(static_cast<int>(p - start));
  }
  bool text = m_strContentType.CompareNoCase(L"text") == 0;
  m_bMultiPart = m_strContentType.CompareNoCase(L"multipart") == 0 ? TRUE : FALSE;
  m_bTextPlain = (text && m_strContentSubType.CompareNoCase(L"plain") == 0) ? TRUE : FALSE;
  // A known HTML start line is enough, so a multipart mail with an HTML part is marked as well.
  // This relies on LoadFields having set the line positions.
  m_bTextHtml = ((text && m_strContentSubType.CompareNoCase(L"html") == 0) || m_nHtmlStartLine != -1) ? TRUE : FALSE;
  if (CurrentMailDataFormat().fileKind == kMailListDeleted) m_bFromDeletedFile = TRUE;
  // Also the risky-name and macro marks.
  PrepareDisplayData();
  m_bNewLastAccess = FALSE;
  m_bFindHit = FALSE;
  // Comes last, once the owners are padded and the names have been read: the block LoadFields made
  // is released if the record put nothing in it.
  SettleExtras();
}
