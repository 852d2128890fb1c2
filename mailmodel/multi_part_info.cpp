/*
 * Joins the lines of mail parts into body text, manages the array of part records, and holds
 * helpers for header ranges, logging and checks on text. A part's lines either wait in
 * m_strBodyLines until FinishData or go straight from the received lines through JoinTextLines;
 * both paths meet in JoinEntries, which applies the line limit and writes m_strBody. Each join
 * first builds the text directly and, when memory runs out, tries again through a CMemory buffer
 * that may use a temporary file. Only when both attempts fail is the shortage reported.
 */
#include "mailmodel/multi_part_info.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "core/app_services.h"
#include "core/charset.h"
#include "core/log_file.h"
#include "core/transfer_decoding.h"
#include "core/unicode_text.h"
#include "core/url_char_warning.h"
#include "core/url_util.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_parser_easy.h"
#include "mailmodel/memory.h"
#include "platform/exceptions.h"

namespace {

// 0 lets joins run normally, 1 makes the direct join fail so that the work buffer is used, and 2
// or more makes both fail so that the shortage is reported.
std::atomic<int> g_simulatedJoinFailure{0};

// Either kind of allocation failure counts: the class library's and the
// standard library's (a std::wstring that cannot grow).
[[noreturn]] void ThrowSimulatedShortage() { throw std::bad_alloc(); }

void TellMemoryShortage(const char* context, long long totalChars) {
  // Both texts print the number with %d, so it is capped at the largest int.
  const int bytes = static_cast<int>(std::min<long long>(totalChars, 0x7FFFFFFF));
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s - CMemoryException (%d bytes)", context, bytes);
  CString text;
  text.Format(L"メモリが確保できません (%d バイト)\r\n長いメール本文の表示が途中で打ち切られます．", bytes);
  App().PostErrorMessage(text, FALSE, TRUE);
}

// Line access shared by the array of wide lines and the record's store.
int LineLength(const CStringArray& lines, INT_PTR i) { return lines[i].GetLength(); }
int LineLength(const CMailLines& lines, INT_PTR i) { return lines.GetLength(i); }
void AppendLine(const CStringArray& lines, INT_PTR i, std::wstring& out) { out += lines[i].str(); }
void AppendLine(const CMailLines& lines, INT_PTR i, std::wstring& out) { lines.AppendTo(i, out); }

// The joined text straight into a string.
template <typename Lines>
void JoinPlain(const Lines& lines, INT_PTR count, const CString& separator, size_t total, CString& out,
               int stopLine, int* pCharsAtStop) {
  if (g_simulatedJoinFailure.load() >= 1) ThrowSimulatedShortage();
  std::wstring text;
  // Takes the whole size at once, so a shortage shows up here before any line is copied. The total
  // also counts lines behind stopLine, which makes it an upper bound.
  text.reserve(total + 1);
  for (INT_PTR i = 0; i < count; ++i) {
    if (stopLine >= 0 && i == stopLine) {
      // Taken before the separator is added. With lines "ab", "cd", "ef", separator "\r\n" and
      // stopLine 2, the text is "ab\r\ncd" and the count 6. If the loop does not reach stopLine,
      // the caller's value stays untouched.
      if (pCharsAtStop) *pCharsAtStop = static_cast<int>(text.size());
      break;
    }
    if (i > 0) text += separator.str();
    AppendLine(lines, i, text);
  }
  out = CString(std::move(text));
}

// The same through the decode buffer, which can fall back to a mapped
// temporary file. Units are stored as two bytes each, low byte first.
template <typename Lines>
bool JoinThroughMemory(const Lines& lines, INT_PTR count, const CString& separator, size_t total,
                       CString& out, int stopLine, int* pCharsAtStop) {
  if (g_simulatedJoinFailure.load() >= 2) ThrowSimulatedShortage();
  CMemory work;
  // Two bytes per unit, plus the one free byte CMemory keeps behind raw data in memory. The
  // largest total that passes the next test is 1073741823 units, which gives exactly 0x7FFFFFFF.
  const unsigned long long want = 2ull * total + 1;
  if (want > CMemory::kMaxDataBytes) return false;
  if (!work.Alloc(static_cast<DWORD>(want))) return false;
  // Uses AppendBytes because the bytes may contain zeros: "A" is stored as 0x41 0x00, and a
  // zero-terminated append would stop there.
  auto appendUnits = [&work](const std::wstring& s) {
    std::string bytes;
    bytes.reserve(s.size() * 2);
    for (wchar_t c : s) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return work.AppendBytes(bytes) != FALSE;
  };
  size_t units = 0;
  std::wstring line;
  for (INT_PTR i = 0; i < count; ++i) {
    if (stopLine >= 0 && i == stopLine) {
      if (pCharsAtStop) *pCharsAtStop = static_cast<int>(units);
      break;
    }
    if (i > 0) {
      if (!appendUnits(separator.str())) return false;
      units += separator.str().size();
    }
    line.clear();
    AppendLine(lines, i, line);
    if (!appendUnits(line)) return false;
    units += line.size();
  }
  if (work.HasFailed()) return false;
  const BYTE* data = work.GetData();
  const UINT size = work.GetSize();
  // An empty join is a success even without a pointer: in file mode an empty file cannot be
  // mapped, so GetData returns null.
  if (size > 0 && !data) return false;
  std::wstring text;
  // size is even, since each append wrote two bytes per unit, so the halving loses nothing.
  text.resize(size / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Puts the low byte first, the reverse of appendUnits: 0x42 0x30 becomes 0x3042.
    text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  out = CString(std::move(text));
  work.Free();
  return true;
}

const char* EncodingNameOf(UINT code) {
  const char* name = GetTransferEncodingName(static_cast<int>(code));
  return name;
}

}  // namespace

// --- joining ----------------------------------------------------------------------

namespace {

// Tries JoinPlain, then JoinThroughMemory. Both assign out only once the whole text exists, so a
// failed first attempt leaves no partial text for the second one to deal with. FALSE means that
// the shortage has already been reported.
template <typename Lines>
BOOL JoinLines(const Lines& lines, INT_PTR count, const CString& separator, CString& out, const char* context,
               int stopLine, int* pCharsAtStop) {
  // A negative count joins nothing, and one that is too large stops at the last line, so the loops
  // below need no further range check.
  count = std::clamp<INT_PTR>(count, 0, lines.GetSize());
  size_t total = 0;
  for (INT_PTR i = 0; i < count; ++i) {
    total += static_cast<size_t>(LineLength(lines, i));
    // Separators stand between lines only: three lines of 10 units with a two-unit separator give
    // 34.
    if (i > 0) total += static_cast<size_t>(separator.GetLength());
  }
  try {
    JoinPlain(lines, count, separator, total, out, stopLine, pCharsAtStop);
    return TRUE;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (CMemoryException&) {
  }
  // Starts over from the first line; pCharsAtStop, if the first attempt set it, is simply written
  // again.
  try {
    if (JoinThroughMemory(lines, count, separator, total, out, stopLine, pCharsAtStop)) return TRUE;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (CMemoryException&) {
  }
  TellMemoryShortage(context, static_cast<long long>(total));
  return FALSE;
}

// Entries as the join takes them: how many, the stored bytes and UTF-16
// units of the first take of them together, and their bytes written out.
// The part's waiting entries as they stand.
struct WaitingEntries {
  const CMailLines& lines;

  INT_PTR Count() const { return lines.GetSize(); }
  size_t Bytes(INT_PTR take) const {
    size_t bytes = 0;
    for (INT_PTR i = 0; i < take; ++i) bytes += lines.GetUtf8(i).size();
    return bytes;
  }
  size_t Units(INT_PTR take) const { return static_cast<size_t>(lines.GetTotalLength(0, take)); }
  // The target must have room for exactly Bytes(take) bytes. No terminator is written, so the two
  // methods must agree on what they count.
  void CopyTo(char* to, INT_PTR take) const {
    for (INT_PTR i = 0; i < take; ++i) {
      const std::string_view line = lines.GetUtf8(i);
      std::memcpy(to, line.data(), line.size());
      to += line.size();
    }
  }
};
// Declared after JoinThroughMemory, yet found when the template is instantiated, because the entry
// type lives in the same namespace. The overload for TextLineEntries below works the same way.
void AppendLine(const WaitingEntries& entries, INT_PTR i, std::wstring& out) { entries.lines.AppendTo(i, out); }

// A text part's lines in the received lines, each followed by its break:
// entry 2k is line first + k, entry 2k + 1 the "\r\n" after it. units is
// the lines' total, known to the caller, so that a whole part is not
// counted again.
struct TextLineEntries {
  const CMailLines& src;
  INT_PTR first;
  INT_PTR lines;
  long long units;

  // Every line brings its break, the last one included, so the joined text ends with "\r\n" unless
  // the limit cuts it.
  INT_PTR Count() const { return 2 * lines; }
  // The lines that take entries reach into (the last one perhaps without
  // its break).
  static INT_PTR LinesIn(INT_PTR take) { return (take + 1) / 2; }
  size_t Bytes(INT_PTR take) const {
    // take / 2 is the number of complete line and break pairs. A take of 5 covers three lines and
    // two breaks, so 4 bytes are added to the lines' own.
    size_t bytes = 2 * static_cast<size_t>(take / 2);
    for (INT_PTR k = 0; k < LinesIn(take); ++k) bytes += src.GetUtf8(first + k).size();
    return bytes;
  }
  size_t Units(INT_PTR take) const {
    // The known total holds only for the whole run; when the limit cuts it, the units of the lines
    // reached are counted anew.
    const long long lineUnits = take == Count() ? units : src.GetTotalLength(first, first + LinesIn(take));
    return static_cast<size_t>(lineUnits) + 2 * static_cast<size_t>(take / 2);
  }
  void CopyTo(char* to, INT_PTR take) const {
    for (INT_PTR k = 0; k < LinesIn(take); ++k) {
      const std::string_view line = src.GetUtf8(first + k);
      std::memcpy(to, line.data(), line.size());
      to += line.size();
      if (2 * k + 1 < take) {
        std::memcpy(to, "\r\n", 2);
        to += 2;
      }
    }
  }
};
void AppendLine(const TextLineEntries& entries, INT_PTR i, std::wstring& out) {
  if (i % 2 != 0) {
    out += L"\r\n";
  } else {
    entries.src.AppendTo(entries.first + i / 2, out);
  }
}

}  // namespace

BOOL JoinLinesWithFallback(const CStringArray& lines, INT_PTR count, const CString& separator, CString& out,
                           const char* context, int stopLine, int* pCharsAtStop) {
  return JoinLines(lines, count, separator, out, context, stopLine, pCharsAtStop);
}

BOOL JoinLinesWithFallback(const CMailLines& lines, INT_PTR count, const CString& separator, CString& out,
                           const char* context, int stopLine, int* pCharsAtStop) {
  return JoinLines(lines, count, separator, out, context, stopLine, pCharsAtStop);
}

// --- CMultiPartInfo -----------------------------------------------------------------

CMultiPartInfo::CMultiPartInfo() = default;
CMultiPartInfo::~CMultiPartInfo() = default;

// Applies to all joins in the process until it is set back to 0.
void CMultiPartInfo::SimulateJoinFailure(int level) { g_simulatedJoinFailure.store(level); }

// Lines still waiting in m_strBodyLines and the running count of joined entries stay with the
// source, so only text already joined into m_strBody travels with the copy.
void CMultiPartInfo::CopyRecordFrom(const CMultiPartInfo& src) {
  m_strContentID = src.m_strContentID;
  m_strContentType = src.m_strContentType;
  m_strContentSubType = src.m_strContentSubType;
  m_strEncodingName = src.m_strEncodingName;
  m_strCharSetName = src.m_strCharSetName;
  m_strDisposition = src.m_strDisposition;
  m_strBody = src.m_strBody;
  m_uEncoding = src.m_uEncoding;
  m_bText = src.m_bText;
  m_bTextHtml = src.m_bTextHtml;
  m_bImage = src.m_bImage;
  m_bAttachment = src.m_bAttachment;
  m_nHeaderLineCount = src.m_nHeaderLineCount;
  m_nBodyLineIdx = src.m_nBodyLineIdx;
  m_nBodyLineCount = src.m_nBodyLineCount;
  m_nNonWhiteSpaceBodyLineCount = src.m_nNonWhiteSpaceBodyLineCount;
  m_nBodyBytes = src.m_nBodyBytes;
  m_bBlankBody = src.m_bBlankBody;
}

// At most the limit's entries in all since the last FinishData, in their
// stored form straight into m_strBody (after what JoinTextLines put there),
// with no wide text between; through the work buffer when that cannot be
// allocated.
template <typename Entries>
void CMultiPartInfo::JoinEntries(const Entries& entries) {
  // A negative setting counts as 0, which joins nothing and leaves the body empty.
  const long long limit = std::max(MailModelHost().GetSettings().nLimitBodyLines, 0);
  const INT_PTR count = entries.Count();
  // What is left of the limit after earlier calls. With a limit of 5 and four text lines (8
  // entries), the first call takes 5; for the next one 5 - 8 is negative and it takes none.
  const auto take = static_cast<INT_PTR>(std::clamp<long long>(limit - m_nJoinedEntries, 0, count));
  // The first join since FinishData replaces m_strBody, and later ones add to it. This must be
  // read before the count is raised below.
  const bool append = m_nJoinedEntries > 0;
  // Adds all the entries, not just those taken, so that the next line can tell a cut part: 8
  // entries against a limit of 5 is cut, exactly 5 is not.
  m_nJoinedEntries += count;
  m_bPartCut = limit < m_nJoinedEntries ? TRUE : FALSE;
  if (append && take == 0) return;
  const size_t units = entries.Units(take);
  const char* const context = "CMultiPartInfo::FinishData()";
  try {
    if (g_simulatedJoinFailure.load() >= 1) ThrowSimulatedShortage();
    const size_t bytes = entries.Bytes(take);
    if (!append) {
      if (bytes == 0) {
        m_strBody.Empty();
        return;
      }
      // bytes and units must describe exactly what CopyTo writes, as the string's stored form is
      // filled in place.
      entries.CopyTo(m_strBody.GetBufferForStoredForm(bytes, units), take);
    } else {
      const std::string_view before = m_strBody.GetUtf8();
      std::string joined;
      // Builds the longer text in a separate string, so m_strBody is still whole for the second
      // attempt if this allocation fails.
      joined.resize(before.size() + bytes);
      std::memcpy(joined.data(), before.data(), before.size());
      entries.CopyTo(joined.data() + before.size(), take);
      m_strBody.AssignStoredForm(joined, static_cast<size_t>(m_strBody.GetLength()) + units);
    }
    return;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (CMemoryException&) {
  }
  try {
    CString wide;
    // The separator is empty because line breaks are entries of their own, and -1 means no stop
    // line, since take has already applied the limit.
    if (JoinThroughMemory(entries, take, CString(), units, wide, -1, nullptr)) {
      if (append) {
        m_strBody += wide;
      } else {
        m_strBody = wide;
      }
      return;
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (CMemoryException&) {
  }
  TellMemoryShortage(context, static_cast<long long>(units));
}

void CMultiPartInfo::FinishData() {
  // When JoinTextLines has already filled the body and nothing waits, JoinEntries takes no entries
  // and returns early, leaving that text in place.
  if (KeepsLines()) JoinEntries(WaitingEntries{m_strBodyLines});
  // Reset after the join, so the next run of entries replaces the body and has the full limit
  // again.
  m_nJoinedEntries = 0;
  m_strBodyLines.RemoveAll();
  m_strBodyLines.FreeExtra();
}

void CMultiPartInfo::JoinTextLines(const CMailLines& src, INT_PTR first, INT_PTR end, long long units) {
  if (first >= end || !KeepsLines()) return;  // nothing to join, or FinishData would drop it
  if (!m_strBodyLines.IsEmpty()) {
    // Entries wait already: these go after them, to be joined together.
    for (INT_PTR i = first; i < end; ++i) {
      // Each line and its break become two entries, the same count TextLineEntries would give, so
      // the limit cuts at the same place on either path.
      m_strBodyLines.AddFrom(src, i);
      m_strBodyLines.AddCheckedAscii("\r\n");
    }
    return;
  }
  JoinEntries(TextLineEntries{src, first, end - first, units});
}

// --- CMultiPartInfoArray --------------------------------------------------------------

BOOL CMultiPartInfoArray::DropIndexOfPartNotKept(CMailInfo& mail) {
  // The size is the index the part would have received on being added. This must therefore run
  // before another part is added, or the comparison names the wrong one.
  const int index = static_cast<int>(GetSize());
  if (m_nTextPartIndex == index) {
    m_nTextPartIndex = -1;
    mail.m_bTextPlain = FALSE;
  }
  // The result tells only about the HTML index; dropping the plain text index alone still returns
  // FALSE.
  if (m_nHtmlPartIndex != index) return FALSE;
  m_nHtmlPartIndex = -1;
  mail.m_bTextHtml = FALSE;
  return TRUE;
}

void CMultiPartInfoArray::DeleteAll() {
  // The array owns its parts, so pointers obtained from it, for example through
  // FindMultiPartInfoByContentID, are invalid after this.
  for (CMultiPartInfo* part : *this) delete part;
  RemoveAll();
  m_nTextPartIndex = -1;
  m_nHtmlPartIndex = -1;
}

void CMultiPartInfoArray::CopyFrom(const CMultiPartInfoArray& src) {
  // Without this test, copying an array onto itself would delete the parts it is about to read.
  if (&src == this) return;
  DeleteAll();
  for (CMultiPartInfo* part : src) {
    auto* copy = new CMultiPartInfo;
    copy->CopyRecordFrom(*part);
    Add(copy);
  }
  // The copies were added in the source's order, so its indexes fit here unchanged. m_pOwner is
  // not taken over.
  m_nTextPartIndex = src.m_nTextPartIndex;
  m_nHtmlPartIndex = src.m_nHtmlPartIndex;
}

// Returns the first match in array order, or null. The array keeps ownership of the part.
CMultiPartInfo* CMultiPartInfoArray::FindMultiPartInfoByContentID(const CString& id) const {
  for (CMultiPartInfo* part : *this) {
    if (part && part->m_strContentID == id) return part;
  }
  return nullptr;
}

void CMultiPartInfoArray::ParseMailInfoEasy() {
  if (!m_pOwner) return;
  DeleteAll();
  CMailParserEasy parser(m_pOwner);
  // The header lines are parsed only while the owner has no boundary recorded; the body is parsed
  // in either case.
  if (m_pOwner->Extras().m_strBoundary.IsEmpty()) parser.ParseHeaderEasy(m_pOwner->m_strHeaderLines);
  parser.ParseBodyMultiPartEasy(m_pOwner->m_strBodyLines);
}

// --- CMailHeaderRange -------------------------------------------------------------------

void CMailHeaderRange::Reset() {
  m_nOffsets.RemoveAll();
  m_nLineIndexes.RemoveAll();
  m_nStartLine = -1;
  m_nEndLine = -1;
  m_nStartColumn = -1;
  m_nEndColumn = -1;
  m_strReplacement.Empty();
  m_nRemovedLines = 0;
}

void CMailHeaderRange::AddLine(int offset, int lineIndex) {
  m_nOffsets.Add(offset);
  m_nLineIndexes.Add(lineIndex);
}

void CMailHeaderRange::FindLine(int offset, int& line, int& column) const {
  line = -1;
  column = -1;
  const INT_PTR n = std::min(m_nOffsets.GetSize(), m_nLineIndexes.GetSize());
  for (INT_PTR i = n - 1; i >= 0; --i) {
    if (m_nOffsets[i] <= offset) {
      line = m_nLineIndexes[i];
      column = offset - m_nOffsets[i];
      return;
    }
  }
}

// An empty replacement counts as incomplete, even when all four positions are set.
BOOL CMailHeaderRange::IsComplete() const {
  return (m_nStartLine >= 0 && m_nEndLine >= 0 && m_nStartColumn >= 0 && m_nEndColumn >= 0 &&
          !m_strReplacement.IsEmpty())
             ? TRUE
             : FALSE;
}

// A range that was reset has both lines at -1 and so counts as before any n from 0 up.
BOOL CMailHeaderRange::IsBefore(int n) const { return (m_nStartLine < n && m_nEndLine < n) ? TRUE : FALSE; }

namespace {

// Keeps the start line up to the start column and the end line from the end column on, and drops
// what lies between. With "To: old" from column 4, " name;x" to column 5 and replacement "new",
// the result is "To: new;x". An unset line or one outside the body gives an empty string.
template <typename Lines>
CString ComposeRange(const CMailHeaderRange& range, const Lines& bodyLines) {
  if (range.m_nStartLine < 0 || range.m_nEndLine < 0 || range.m_nStartLine >= bodyLines.GetSize() ||
      range.m_nEndLine >= bodyLines.GetSize()) {
    return CString();
  }
  return CString(bodyLines[range.m_nStartLine]).Left(range.m_nStartColumn) + range.m_strReplacement +
         CString(bodyLines[range.m_nEndLine]).Mid(range.m_nEndColumn);
}

}  // namespace

CString CMailHeaderRange::Compose(const CStringArray& bodyLines) const { return ComposeRange(*this, bodyLines); }
CString CMailHeaderRange::Compose(const CMailLines& bodyLines) const { return ComposeRange(*this, bodyLines); }

// --- CMultiPart --------------------------------------------------------------------------

IMPLEMENT_SERIAL(CMultiPart, CObject, 1)

CMultiPart::CMultiPart() : m_pObjects(new CObArray) {}

CMultiPart::~CMultiPart() {
  delete m_pObjects;
  m_pObjects = nullptr;
}

// --- record-level routines ------------------------------------------------------------------

void DumpMultiPartInfo(const CMultiPartInfo& part, int index, std::vector<CStringA>* exRecords) {
  const bool sys = App().IsSysLogOn();
  if (!sys && !exRecords) return;
  // Keeps the low 32 bits of the address, as a label for telling records apart in the log and not
  // as a usable pointer.
  const auto address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(&part));
  std::vector<CStringA> lines;
  if (index >= 0) {
    lines.emplace_back(FormatA("m_MultiPartInfoArray[%d] : pMultiPartInfo(%X)", index, address));
  } else {
    lines.emplace_back(FormatA("pMultiPartInfo(%X)", address));
  }
  lines.emplace_back(FormatA("- m_strContentID      : %s", part.m_strContentID));
  lines.emplace_back(FormatA("- m_strContentType    : %s", part.m_strContentType));
  lines.emplace_back(FormatA("- m_strContentSubType : %s", part.m_strContentSubType));
  lines.emplace_back(FormatA("- m_uEncoding         : %s", EncodingNameOf(part.m_uEncoding)));
  lines.emplace_back(FormatA("- m_uCharSet          : %s", GetCharsetName(part.m_uCharSet)));
  lines.emplace_back(FormatA("- m_nBodyLineIdx      : %d", part.m_nBodyLineIdx));
  lines.emplace_back(FormatA("- m_nBodyLineCount    : %d", part.m_nBodyLineCount));
  lines.emplace_back(FormatA("- m_nBodyBytes        : %ld", part.m_nBodyBytes));
  lines.emplace_back(FormatA("- m_nNonWhiteSpaceBodyLineCount : %d", part.m_nNonWhiteSpaceBodyLineCount));
  lines.emplace_back(FormatA("- m_bText             : %d", part.m_bText));
  lines.emplace_back(FormatA("- m_bTextHtml         : %d", part.m_bTextHtml));
  lines.emplace_back(FormatA("- m_bImage            : %d", part.m_bImage));
  lines.emplace_back(FormatA("- m_bAttachment       : %d", part.m_bAttachment));
  // The two outputs are independent: the caller's records are filled even when the system log is
  // off.
  if (exRecords) {
    for (const CStringA& line : lines) ExLog().AppendRecordToArray(*exRecords, line, __LINE__);
  }
  // One open of the system log for the whole dump, not one per line.
  if (sys) SysLog().WriteLines(lines);
}

// Checks one address per line and returns the flags of the first that has any, so flags from later
// lines are not combined in. 0 means that no checked address gave a warning.
DWORD GetBodyUrlWarningFlags(const CMailInfo& mail) {
  std::u32string text;
  for (const CString& line : mail.m_strBodyLines) {
    text.clear();
    WStringToU32(line.view(), text);
    const size_t start = FindHttpUrlU32(text);
    if (start == std::u32string::npos) continue;
    size_t end = start;
    while (end < text.size()) {
      if (IsUrlDelimiterCodePointW(text[end])) {
        ++end;  // the delimiter belongs to the address scanned
        break;
      }
      ++end;
    }
    // end is one past the delimiter. With an address starting at 4 and its delimiter at 15, end is
    // 16 and 12 code points are checked; without a delimiter the rest of the line is taken.
    const DWORD flags = GetUrlCharWarningFlags(std::u32string_view(text).substr(start, end - start));
    if (flags != 0) return flags;
  }
  return 0;
}

CString RemoveRightToLeftOverride(const CString& text) {
  CString out = text;
  // U+202E makes the text behind it display from right to left, so a name that holds it before
  // "gpj.exe" would appear to end in "exe.jpg". Other direction marks are left in the text.
  out.Remove(static_cast<wchar_t>(0x202E));
  return out;
}
