/*
 * Fills bound variables and record arrays from the rows of a sectioned text and writes them back.
 * Loading runs from Load through Load1, which passes each line to ReadLine; the current section is
 * carried from line to line and decides whether a row goes to a key or to a record array. Saving
 * runs from Save through Save1, which walks the sections in the order they were added and
 * remembers the written values only after the closing succeeded. Both directions share
 * m_bUnreadableKept: a load sets it when a damaged file could not be put aside, and a save refuses
 * to run while it is set. Sections and keys must be registered before a load, because rows without
 * a matching name are skipped.
 */
#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "core/app_services.h"
#include "core/bad_file.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "core/util.h"
#include "platform/file.h"
#include "platform/keystore.h"
#include "platform/text_scan.h"

namespace {

// Open flags of the settings writer and reader: text, create, Unicode
// text, deny-write sharing and write; text and Unicode text.
constexpr UINT kSaveFlags = CFile::typeText | CFile::modeCreate | CFile::typeUnicode | CFile::shareDenyWrite |
                            CFile::modeWrite;  // 0x5421
// Without modeCreate a missing file fails to open with fileNotFound, which Load1 counts as
// success.
constexpr UINT kLoadFlags = CFile::typeText | CFile::typeUnicode;  // 0x4400

// A line break inside a value would end the row early and let the rest of
// the value be read as rows of their own, and a NUL would end the text
// wherever it is taken as a C string: the format holds none of them, so
// each becomes a blank (kIniReplacementChar) before it is written.
CString OneLine(const CString& text) {
  // Each character is replaced one for one, so the length stays the same: a CR LF pair between "a"
  // and "b" becomes two blanks.
  CString line = text;
  for (int i = 0; i < line.GetLength(); ++i) {
    if (IsIniUnwritableChar(line[i])) line.SetAt(i, kIniReplacementChar);
  }
  return line;
}

// The runtime's decimal conversion (_wtoi), clamped to the int range
// instead of overflowing.
int DecimalValue(const CString& text) { return ReadLeadingInt(text.view(), BlankRule::kCSpace); }

// The conversion finds a digit: after the blanks and an optional sign.
bool HasLeadingDigit(const CString& text) {
  // Tells a real 0 from the 0 that DecimalValue returns for text without digits: "  -5x" has a
  // leading digit, "-" and "abc" have none. RangedValue needs the difference to choose the
  // default.
  const int n = text.GetLength();
  int i = 0;
  while (i < n && IsBlank(text[i], BlankRule::kCSpace)) ++i;
  if (i < n && (text[i] == L'+' || text[i] == L'-')) ++i;
  return i < n && text[i] >= L'0' && text[i] <= L'9';
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The file's last two bytes are the UTF-16LE line feed; an empty file has
// no line to cut.
bool EndsInLineBreak(const CString& path) {
  // A descriptor of its own and pread leave the read position of the stream that Load1 still has
  // open untouched.
  const int fd = ::open(AfxPathToNative(path).c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be examined counts as properly ended, so its last row is not marked as cut
  // without evidence.
  if (fd < 0) return true;
  bool ends = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    unsigned char tail[2] = {0, 0};
    // The size test comes first because the offset would be negative for a one-byte file; such a
    // file, like a short read, counts as unterminated. Only the line feed is looked at, not a CR
    // before it.
    ends = st.st_size >= 2 && ::pread(fd, tail, 2, st.st_size - 2) == 2 && tail[0] == '\n' && tail[1] == 0;
  }
  ::close(fd);
  return ends;
}

}  // namespace

// Stricter than DecimalValue, which reads "12a" as 12 while this returns false. The size of the
// number is not tested: a text of twenty digits passes and is clamped on conversion.
bool IsIniDecimalText(const CString& text) {
  const int n = text.GetLength();
  int i = (n > 0 && (text[0] == L'+' || text[0] == L'-')) ? 1 : 0;
  // Turns away the empty text and a lone sign, which the loop below would let through.
  if (i >= n) return false;
  for (; i < n; ++i)
    if (text[i] < L'0' || text[i] > L'9') return false;
  return true;
}

bool IsIniUnwritableChar(wchar_t c) { return c == L'\0' || c == L'\r' || c == L'\n'; }

CString IniQuoteText(const CString& text) {
  CString quoted = text;
  quoted.Replace(L"\"", L"\"\"");
  return quoted;
}

// --- CIniRowReader -----------------------------------------------------------------

void CIniRowReader::SkipBlanks() {
  while (m_nPos < m_strRow.GetLength() && IsBlank(m_strRow[m_nPos])) ++m_nPos;
}

// Leaves the position on the start of the next field, so a row is read by calling this once per
// field in written order. For example, "a ""b""" followed by a tab and 5 gives a "b" and then 5.
CString CIniRowReader::ReadField() {
  SkipBlanks();
  CString field;
  const int n = m_strRow.GetLength();
  // Counted before the field is parsed, so a stored empty text ("") counts although it returns the
  // same empty string as a read past the end.
  if (m_nPos < n) ++m_nFieldsRead;
  if (m_nPos < n && m_strRow[m_nPos] == L'"') {
    ++m_nPos;
    bool closed = false;
    while (m_nPos < n) {
      wchar_t c = m_strRow[m_nPos];
      if (c == L'"') {
        // A quote must be checked for a partner before it is taken as the closing one; otherwise
        // the first doubled quote would end the field.
        if (m_nPos + 1 < n && m_strRow[m_nPos + 1] == L'"') {
          field += L'"';
          m_nPos += 2;
          continue;
        }
        ++m_nPos;  // the closing quote
        closed = true;
        break;
      }
      field += c;
      ++m_nPos;
    }
    // A row is written with a separator after each closing quote.
    if (!closed || (m_nPos < n && !IsBlank(m_strRow[m_nPos]))) m_bBrokenQuote = TRUE;
  } else {
    while (m_nPos < n && !IsBlank(m_strRow[m_nPos])) {
      wchar_t c = m_strRow[m_nPos];
      // Outside quotes only a pair is reduced: a""b reads as a"b, and a single quote in the middle
      // is kept as it stands.
      if (c == L'"' && m_nPos + 1 < n && m_strRow[m_nPos + 1] == L'"') {
        field += L'"';
        m_nPos += 2;
        continue;
      }
      field += c;
      ++m_nPos;
    }
  }
  SkipBlanks();
  return field;
}

int CIniRowReader::ReadIntField() {
  const CString field = ReadField();
  // The flag is never cleared, so one bad field marks the whole row. "12x" still returns 12, and a
  // read past the end returns 0; both set the flag.
  if (!IsIniDecimalText(field)) m_bBadNumber = TRUE;
  return DecimalValue(field);
}

BOOL CIniRowReader::IsTextWhole() const {
  // This covers only the fields read so far, while the tests below look at the whole row. Ask
  // after the last field has been read, or a broken quote further on goes unnoticed.
  if (m_bBrokenQuote) return FALSE;
  const int n = m_strRow.GetLength();
  for (int i = 0; i < n; ++i)
    if (m_strRow[i] == L'\0') return FALSE;
  // A file cut inside a character leaves U+FFFD (half a code unit) or a
  // high surrogate without its partner as the row's last character.
  if (n > 0 && (m_strRow[n - 1] == 0xFFFD || IsHighSurrogate(m_strRow[n - 1]))) return FALSE;
  return TRUE;
}

// --- CIniRowWriter -----------------------------------------------------------------

void CIniRowWriter::Separate() {
  // Must run once before each field's text: the first call adds no tab, each later one adds one,
  // and the count rises every time.
  if (m_nFields++ > 0) m_strRow += L'\t';
}

// The text say "x" is written as "say ""x""", which ReadField turns back into the same text.
void CIniRowWriter::AddQuotedField(const CString& text) {
  Separate();
  m_strRow += L'"';
  m_strRow += IniQuoteText(OneLine(text));
  m_strRow += L'"';
}

void CIniRowWriter::AddTextField(const CString& text) {
  // Cleaned before the test below, so a line break already counts as the blank it becomes and
  // leads to quoting.
  CString line = OneLine(text);
  // Unquoted, an empty text would vanish (the next field would move into
  // its place) and a blank, tab or quote would split or change it: such a
  // text is quoted, which reads back the same.
  bool needsQuotes = line.IsEmpty() || line.FindOneOf(L" \t\"") >= 0;
  if (needsQuotes) {
    // AddQuotedField calls Separate itself; calling it here as well would add a second tab and
    // count the field twice. Cleaning the text again changes nothing.
    AddQuotedField(line);
    return;
  }
  Separate();
  m_strRow += line;
}

void CIniRowWriter::AddIntField(int value) {
  Separate();
  CString number;
  number.Format(L"%d", value);
  m_strRow += number;
}

CString CIniRowWriter::GetRow() const { return m_strRow + L"\r\n"; }

// --- CRegistryIniProfile --------------------------------------------------------------

CString CRegistryIniProfile::GetProfileString(const CString& section, const CString& key, const CString& absent) {
  CString value;
  // The caller recognises a missing value by getting its own marker back, so absent must be a text
  // that is not expected as a real value.
  if (!ReadRegistryString(m_strKeyPath + L"\\" + section, key, value)) return absent;
  return value;
}

int CRegistryIniProfile::GetProfileInt(const CString& section, const CString& key, int absent) {
  DWORD value = 0;
  CString path = m_strKeyPath + L"\\" + section;  // the current user's tree is the store's top level
  if (!GetUserKeyStore().ReadDword(path, key, value)) return absent;
  // The stored value is unsigned, so a negative setting comes back through the cast: 0xFFFFFFFF
  // reads as -1.
  return static_cast<int>(value);
}

// --- CIniKey -------------------------------------------------------------------------

CIniKey::CIniKey(CIniFile* owner, const CString& name, CString& variable, const CString& defaultText, int option)
    : m_pOwner(owner), m_strName(name), m_nType(kIniKeyString), m_nOption(option), m_strDefault(defaultText),
      m_pString(&variable) {}

// The remembered value and the snapshot start at the default, so a variable still holding it reads
// as unchanged before the first load, and a restore without a snapshot puts the default back.
CIniKey::CIniKey(CIniFile* owner, const CString& name, int& variable, int defaultNumber, int option)
    : m_pOwner(owner), m_strName(name), m_nType(kIniKeyInt), m_nOption(option), m_nDefault(defaultNumber),
      m_pInt(&variable), m_nRemembered(defaultNumber), m_nSnapshot(defaultNumber) {}

// Only the pointer that matches the type is set. The address serves as the key of the file's
// variable map, whatever the variable's type.
const void* CIniKey::GetVariableAddress() const {
  return m_nType == kIniKeyString ? static_cast<const void*>(m_pString) : static_cast<const void*>(m_pInt);
}

// Compares values instead of keeping a changed flag: a number edited from 5 to 7 and back to 5
// reads as unchanged.
BOOL CIniKey::IsChanged() const {
  if (m_nType == kIniKeyString) return *m_pString != m_strRemembered ? TRUE : FALSE;
  return *m_pInt != m_nRemembered ? TRUE : FALSE;
}

void CIniKey::RememberValue() {
  if (m_nType == kIniKeyString)
    m_strRemembered = *m_pString;
  else
    m_nRemembered = *m_pInt;
}

// Kept apart from the remembered value, so undoing edits does not alter what IsChanged compares
// against.
void CIniKey::Snapshot() {
  if (m_nType == kIniKeyString)
    m_strSnapshot = *m_pString;
  else
    m_nSnapshot = *m_pInt;
}

BOOL CIniKey::RestoreSnapshot() {
  // Worked out before the assignment, after which the two would always be equal.
  BOOL differed;
  if (m_nType == kIniKeyString) {
    differed = *m_pString != m_strSnapshot ? TRUE : FALSE;
    *m_pString = m_strSnapshot;
  } else {
    differed = *m_pInt != m_nSnapshot ? TRUE : FALSE;
    *m_pInt = m_nSnapshot;
  }
  return differed;
}

void CIniKey::LoadValue(const CString& text) {
  if (m_nType == kIniKeyString)
    *m_pString = text;
  else
    *m_pInt = m_bRanged ? RangedValue(DecimalValue(text), HasLeadingDigit(text)) : DecimalValue(text);
  m_bNotLoaded = FALSE;
  // Runs after the range rule, so the adjusted value is the one remembered. With a range of 1 to
  // 10 and Clamp, a stored 50 becomes 10 and the key reads as unchanged, although the file holds
  // 50 until the next save.
  RememberValue();
}

// Affects later loads only: the variable's present value is not brought into the range, so call
// this before Load.
void CIniKey::SetRange(int min, int max, EIniOutOfRange rule) {
  m_bRanged = TRUE;
  m_nMin = min;
  m_nMax = max;
  m_rangeRule = rule;
}

// With a range of 0 to 100 and a default of 20, text without digits gives 20; 150 gives 100 under
// Clamp and 20 under Default; -5 gives 0 under Clamp.
int CIniKey::RangedValue(int number, bool isNumber) const {
  if (!m_bRanged) return number;
  if (!isNumber) return m_nDefault;
  if (number >= m_nMin && number <= m_nMax) return number;
  if (m_rangeRule == EIniOutOfRange::Default) return m_nDefault;
  return number < m_nMin ? m_nMin : m_nMax;
}

// The name is written bare and read back with ReadField, so it must hold no blank or tab. It must
// not start with "[" either, or ReadLine would take the row for a section header.
CString CIniKey::FormatRow() const {
  CString row;
  // Joined, not formatted: the text goes in whole, whatever it holds.
  row = m_strName;
  row += L'\t';
  if (m_nType == kIniKeyString) {
    row += L'"';
    row += IniQuoteText(OneLine(*m_pString));
    row += L'"';
  } else {
    CString number;
    number.Format(L"%d", *m_pInt);
    row += number;
  }
  row += CString(L"\r\n");
  return row;
}

// --- key groups --------------------------------------------------------------------

BOOL IsAnyIniKeyChanged(const CIniKeyGroup& group) {
  for (int i = 0; i < group.GetSize(); ++i)
    if (group.GetAt(i)->IsChanged()) return TRUE;
  return FALSE;
}

void SnapshotIniKeys(CIniKeyGroup& group) {
  for (int i = 0; i < group.GetSize(); ++i) group.GetAt(i)->Snapshot();
}

BOOL RestoreIniKeys(CIniKeyGroup& group) {
  BOOL any = FALSE;
  // Does not stop at the first difference, unlike IsAnyIniKeyChanged, because every key has to be
  // restored.
  for (int i = 0; i < group.GetSize(); ++i)
    if (group.GetAt(i)->RestoreSnapshot()) any = TRUE;
  return any;
}

// --- CIniSection -----------------------------------------------------------------------

CIniSection::CIniSection(const CString& name) : m_strName(name) {}

CIniSection::CIniSection(const CString& name, BOOL noSave) : m_strName(name), m_bNoSave(noSave) {}

CIniSection::CIniSection(const CString& name, IIniRecordArray* records) : m_strName(name), m_pRecords(records) {}

// Key groups and the file's variable map hold plain pointers to these keys and are not told of the
// deletion, so neither may be used for them afterwards.
CIniSection::~CIniSection() {
  for (CIniKey* key : m_arrKeys) delete key;
}

CIniKey* CIniSection::Append(CIniKey* key, CIniKeyGroup* group, CIniKeyGroup* group2) {
  m_arrKeys.push_back(key);
  // A section not yet added to a file has no map to enter; AddSection maps its keys later.
  if (m_pOwner) m_pOwner->MapVariable(key);
  if (group) group->Add(key);
  if (group2) group2->Add(key);
  return key;
}

CIniKey* CIniSection::AddIntKey(CIniKeyGroup* group, const CString& name, int& variable, int defaultNumber,
                                CIniKeyGroup* group2) {
  // Set at registration, so a key that has no row in the file keeps its default through a load.
  variable = defaultNumber;
  return Append(new CIniKey(m_pOwner, name, variable, defaultNumber, kIniKeyNormal), group, group2);
}

CIniKey* CIniSection::AddStringKey(CIniKeyGroup* group, const CString& name, CString& variable,
                                   const CString& defaultText, CIniKeyGroup* group2) {
  variable = defaultText;
  return Append(new CIniKey(m_pOwner, name, variable, defaultText, kIniKeyNormal), group, group2);
}

// The variable stays at -1 when the file has no row for the key. Save1 passes over keys with this
// option.
CIniKey* CIniSection::AddHiddenIntKey(CIniKeyGroup* group, const CString& name, int& variable) {
  variable = -1;
  return Append(new CIniKey(m_pOwner, name, variable, -1, kIniKeyReadOnly), group, nullptr);
}

// The variable's value at this moment becomes the key's default and its remembered number, so it
// must be initialised before the call.
CIniKey* CIniSection::AddIntKey(const CString& name, int& variable) {
  return Append(new CIniKey(m_pOwner, name, variable, variable, kIniKeyNormal), nullptr, nullptr);
}

CIniKey* CIniSection::AddStringKey(const CString& name, CString& variable) {
  // The variable is passed twice: once to be bound by address, once as the default text, which the
  // key keeps as its own string.
  return Append(new CIniKey(m_pOwner, name, variable, variable, kIniKeyNormal), nullptr, nullptr);
}

CIniKey* CIniSection::FindKeyByName(const CString& name) const {
  for (CIniKey* key : m_arrKeys)
    if (key->GetName().CompareNoCase(name) == 0) return key;
  return nullptr;
}

// --- CIniFile ------------------------------------------------------------------------------

CIniFile::CIniFile() = default;

CIniFile::CIniFile(const CString& path) : CSafeFile(path) {}

CIniFile::~CIniFile() {
  for (CIniSection* section : m_arrSections) delete section;
}

// Add a section only once: the destructor deletes every entry of the list, and a section entered
// twice would be deleted twice.
CIniSection* CIniFile::AddSection(CIniSection* section) {
  if (!section) return nullptr;
  m_arrSections.push_back(section);
  section->m_pOwner = this;
  // Catches up on keys added while the section had no owner; keys added from now on are mapped by
  // Append.
  for (CIniKey* key : section->m_arrKeys) {
    key->SetOwner(this);
    MapVariable(key);
  }
  return section;
}

void CIniFile::MapVariable(CIniKey* key) { m_mapVariables[key->GetVariableAddress()] = key; }

CIniSection* CIniFile::FindSection(const CString& name) const {
  for (CIniSection* section : m_arrSections)
    if (section->GetName() == name) return section;
  return nullptr;
}

// ReadLine finds headers this way, so [MAIN] in the file matches a section registered as Main.
// FindSection would not match it.
CIniSection* CIniFile::FindSectionNoCase(const CString& name) const {
  for (CIniSection* section : m_arrSections)
    if (section->GetName().CompareNoCase(name) == 0) return section;
  return nullptr;
}

CIniKey* CIniFile::FindKey(const void* variable) const {
  auto it = m_mapVariables.find(variable);
  return it == m_mapVariables.end() ? nullptr : it->second;
}

int CIniFile::GetKeyDefault(const void* variable) const {
  CIniKey* key = FindKey(variable);
  // A string key gives 0, since only integer keys are constructed with a default number.
  return key ? key->GetDefaultNumber() : -1;
}

BOOL CIniFile::IsKeyChanged(const void* variable) const {
  CIniKey* key = FindKey(variable);
  return key ? key->IsChanged() : FALSE;
}

void CIniFile::RememberAll() {
  for (CIniSection* section : m_arrSections)
    for (int i = 0; i < section->GetSize(); ++i) section->GetAt(i)->RememberValue();
}

void CIniFile::ReportFailure(const CStringA& text) {
  // The log line depends on the log being switched on; the message is posted either way. The text
  // goes in through "%s" so that a percent sign in a path is not read as a format.
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
  PostErrorMessageFA(TRUE, "%s", text);
}

BOOL CIniFile::Load(int storedDataVersion) {
  if (storedDataVersion >= 1 && storedDataVersion <= 767) {
    // LoadProfile catches and reports its own exceptions, so this branch returns TRUE even when
    // the import broke off part way.
    LoadProfile();
    return TRUE;
  }
  try {
    return Load1();
  } catch (...) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CIniFile::Load()")), 0, TRUE);
  }
  // Reached only after a caught exception, which may have left the file open in the middle of
  // Load1.
  if (IsOpen()) Close(FALSE);
  return FALSE;
}

void CIniFile::LoadProfile() {
  if (!m_pProfile) return;
  try {
    for (CIniSection* section : m_arrSections) {
      for (int i = 0; i < section->GetSize(); ++i) {
        CIniKey* key = section->GetAt(i);
        if (key->GetType() == kIniKeyString) {
          CString value = m_pProfile->GetProfileString(section->GetName(), key->GetName(), kIniProfileAbsentText);
          // Absence leaves both the variable and the not-loaded flag alone. A stored value equal
          // to the marker is treated as absent too.
          if (value == kIniProfileAbsentText) continue;
          *key->GetStringVariable() = value;
        } else {
          int value = m_pProfile->GetProfileInt(section->GetName(), key->GetName(), kIniProfileAbsent);
          if (value == kIniProfileAbsent) continue;
          *key->GetIntVariable() = key->RangedValue(value, true);
        }
        // Unlike LoadValue, this does not remember the value: an imported number that differs from
        // the remembered one reads as changed until a save or RememberAll.
        key->SetNotLoaded(FALSE);
      }
    }
  } catch (...) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CIniFile::LoadProfile()")), 0, TRUE);
  }
}

void CIniFile::ReadLine(CString line, bool cutShort, CIniSection*& current, bool& sawText, bool& sawSection) {
  line.Trim();
  if (line.IsEmpty()) return;
  // Set for any text, even before the first header; together with sawSection it lets Load1 tell an
  // empty file from one it does not know.
  sawText = true;
  if (line[0] == L'[') {
    // A header without its closing bracket runs to the end of the line: "[Main" and "[Main] x"
    // both give Main.
    int close = line.Find(L']', 1);
    CString name = close < 0 ? line.Mid(1) : line.Mid(1, close - 1);
    // An unknown name sets current to null, so the rows below it are skipped and do not fall into
    // the section before.
    current = FindSectionNoCase(name);
    if (current) sawSection = true;
    return;
  }
  if (!current) return;
  CIniRowReader row(line);
  if (IIniRecordArray* records = current->GetRecordArray()) {
    // Must come before AddIniRecord, where the array decides whether to take the row.
    row.SetCutShort(cutShort ? TRUE : FALSE);
    records->AddIniRecord(row);
    if (row.IsRejected()) {
      ++m_nRejectedRows;
      if (App().IsSysLogOn())
        LogPrintf(SysLog(), "! CIniFile::Load1() - [%s] line %d does not read whole; it is left out: %s",
                  CStringA(current->GetName()), m_nLineNumber, CStringA(GetPath()));
    }
    return;
  }
  CIniKey* key = current->FindKeyByName(row.ReadField());
  // Name and value are read in two statements because each ReadField moves the cursor. A row with
  // a name alone loads the empty text, and when a name occurs twice the later row wins.
  if (key) key->LoadValue(row.ReadField());
}

BOOL CIniFile::Load1() {
  // The runtime locale does not take part here: the stream decodes
  // UTF-16 itself, whatever the process locale is.
  CFileException fe;
  if (!Open(kLoadFlags, &fe)) {
    if (fe.m_cause == CFileException::fileNotFound) {
      // With no file in place there is nothing left to protect, so the next save may create one.
      m_bUnreadableKept = FALSE;
      return TRUE;
    }
    CStringA text;
    text.Format("! CIniFile::Load1() - CFileException: %s", GetExceptionMessage(fe, GetPath()));
    ReportFailure(text);
    return FALSE;
  }
  m_bUnreadableKept = FALSE;
  m_nRejectedRows = 0;
  m_nLineNumber = 0;
  BOOL result = TRUE;
  bool sawText = false;
  bool sawSection = false;
  try {
    CIniSection* current = nullptr;
    // One line behind, so that the last line is known as the last.
    CString line;
    CString next;
    bool have = ReadString(line) != FALSE;
    while (have) {
      // With lines A and B, the first pass reads B and then handles A with more true; the second
      // finds nothing further and handles B as the last. The && keeps EndsInLineBreak from opening
      // the file for any line but the last.
      const bool more = ReadString(next) != FALSE;
      ++m_nLineNumber;
      ReadLine(line, !more && !EndsInLineBreak(GetPath()), current, sawText, sawSection);
      line = next;
      have = more;
    }
  } catch (CFileException& e) {
    CStringA text;
    text.Format("! CIniFile::Load1() - CFileException: %s", GetExceptionMessage(e, GetPath()));
    ReportFailure(text);
    result = FALSE;
  } catch (CArchiveException& e) {
    // Reaching the end of the file is not a failure, so result stays TRUE. This handler must stand
    // before the one for CException, its base class, which would report it as an error.
    if (e.m_cause != CArchiveException::endOfFile) {
      CStringA text;
      text.Format("! CIniFile::Load1() - CArchiveException: %s", GetExceptionMessage(e, GetPath()));
      ReportFailure(text);
      result = FALSE;
    }
  } catch (CException& e) {
    CStringA text;
    text.Format("! CIniFile::Load1() - CException: %s", GetExceptionMessage(e, GetPath()));
    ReportFailure(text);
    result = FALSE;
  }
  // Closed before the steps below, which work on the same file through its path.
  Close(result);
  // An empty file or one of blank lines passes as a good load, because sawText stays false. After
  // a read error the file is not set aside, since a section may simply not have been reached.
  if (result && sawText && !sawSection) {
    // Nothing of it was taken: every variable is as it was (the defaults,
    // at start-up) and no record was added, and the next save would
    // replace the file.
    SetAsideUnreadable();
    result = FALSE;
  } else if (m_nRejectedRows > 0) {
    // Does not touch result: a load that left out rows still returns TRUE. It also runs when a
    // read error followed the rejected rows.
    CopyAsideRejectedRows();
  }
  return result;
}

void CIniFile::CopyAsideRejectedRows() {
  // What was taken is complete; the file stays in place for the next save
  // to replace, and its copy keeps the rows that were left out.
  const CString path = GetPath();
  // The exception is built only for its message text; nothing is thrown.
  const CStringA reason = GetExceptionMessage(CArchiveException(CArchiveException::badIndex, path), path);
  if (!CopyAsideDamagedFile(path, reason, "CIniFile::Load1()")) m_bUnreadableKept = TRUE;
}

void CIniFile::SetAsideUnreadable() {
  const CString path = GetPath();
  const CStringA reason = GetExceptionMessage(CArchiveException(CArchiveException::badIndex, path), path);
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "! CIniFile::Load1() - CArchiveException: %s", reason);
  // A failure here blocks Save1 until a later load opens a file or finds none in place.
  if (!SetAsideUnreadableFile(path, reason, "CIniFile::Load1()")) m_bUnreadableKept = TRUE;
}

BOOL CIniFile::Save1() {
  if (m_bUnreadableKept) {
    // Its only copy is the unreadable file: a save would replace it.
    ReportFailure("! CIniFile::Save1() - not saved: the unreadable settings file is kept in place: " +
                  CStringA(GetPath()));
    return FALSE;
  }
  CFileException fe;
  if (!Open(kSaveFlags, &fe)) {
    CStringA text;
    text.Format("! CIniFile::Save1() - CFileException: %s", GetExceptionMessage(fe, GetPath()));
    ReportFailure(text);
    return FALSE;
  }
  // Collects the keys whose rows were written, so that a failure part way leaves all remembered
  // values as they were.
  std::vector<CIniKey*> written;
  try {
    WriteString(L"\xFEFF");
    for (CIniSection* section : m_arrSections) {
      // Skips the header as well. As the file is replaced as a whole, such a section in the old
      // file is gone after a save.
      if (section->IsNoSave()) continue;
      CString header;
      header.Format(L"[%s]\r\n", section->GetName());
      WriteString(header);
      if (IIniRecordArray* records = section->GetRecordArray()) {
        // The count is taken once, so the array must not shrink while its rows are being written.
        const int count = records->GetIniRecordCount();
        for (int i = 0; i < count; ++i) {
          CIniRowWriter row;
          records->WriteIniRecord(i, row);
          WriteString(row.GetRow());
        }
        continue;
      }
      for (int i = 0; i < section->GetSize(); ++i) {
        CIniKey* key = section->GetAt(i);
        // Read-only keys get no row, so one that was loaded from the old file disappears with the
        // first save.
        if (key->GetOption() != kIniKeyNormal) continue;
        WriteString(key->FormatRow());
        written.push_back(key);
      }
    }
    // The write counts only once this succeeds; on failure the function returns before the
    // remembered values move, and edited keys still read as changed.
    if (!Close(TRUE)) {
      // The new content waits as a complete sibling for the next open;
      // the file in place is still the old one.
      CStringA text;
      text.Format("! CIniFile::Save1() - CException: %s",
                  GetExceptionMessage(CFileException(CFileException::genericException, -1), GetPath()));
      ReportFailure(text);
      return FALSE;
    }
  } catch (CException& e) {
    CStringA text;
    text.Format("! CIniFile::Save1() - CException: %s", GetExceptionMessage(e, GetPath()));
    ReportFailure(text);
    Close(FALSE);
    return FALSE;
  }
  // Only a save that reached the disk moves the remembered values.
  for (CIniKey* key : written) key->RememberValue();
  return TRUE;
}

BOOL CIniFile::Save() {
  try {
    return Save1();
  } catch (...) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CIniFile::Save()")), 0, TRUE);
  }
  // Save1 closes the file itself for a CException; this covers exceptions of other types that left
  // it open.
  if (IsOpen()) Close(FALSE);
  return FALSE;
}
