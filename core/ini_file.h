// CIniFile: the program's sectioned settings text ("Qulon.ini", the
// last-access file "Time.ini", the balloon style files). The application
// registers a schema once: sections in a fixed order, each either a key
// section whose keys are bound to program variables, or a list section bound
// to an array of records (IIniRecordArray) that reads and writes its own
// rows. Load sets the bound variables and appends the records; Save writes
// everything back through CSafeFile, so the file is replaced as a whole.
//
// The bytes: UTF-16LE, U+FEFF first, every line ending in CR LF;
//   [Section]
//   Name<TAB>"text"        string key, every quote inside doubled
//   Name<TAB>123           integer key
//   field<TAB>field...     one row per record of a list section
// On reading, lines are trimmed, empty lines skipped, section and key names
// compared without case, and anything unknown ignored. NUL, CR and LF
// cannot stand in the file: a text that holds one (a value, a row field)
// is written with each of them replaced by a blank, kIniReplacementChar,
// and everything else of it, and every other row, stays as it was.
//
// A file with text in it of which nothing is a known section (random bytes,
// another kind of file) is unreadable: it is reported with message 507 and
// set aside as ".bad" (core/bad_file.h) before the defaults are used, and
// when no copy can be made it is kept and never saved over.
//
// A record row that its record array rejects as not read whole (a file cut
// inside the row, a line of NULs, a broken quote) is not taken; every other
// row and value of the file is. The file is then reported once with the
// same message 507 and copied to ".bad" with its bytes as they were; it
// stays in place until the next save replaces it with what was taken, and
// when no copy can be made it is never saved over.
//
// Every key remembers the value last loaded or saved and can take a
// snapshot, so the settings windows can tell what changed and undo edits.
//
// A CIniFile takes no lock: its users serialise the loads and saves of one
// object; the change tests and snapshots run on the GUI thread. The file
// owns its sections and they own their keys; bound variables, records and
// key groups belong to the caller and must outlive the file's use of them.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/safe_file.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CIniFile;
class CIniSection;
class CIniKey;
class CIniKeyGroup;

// --- record rows -------------------------------------------------------------

// A cursor over one record row, reading fields by the file's one rule:
// blanks and tabs are skipped; a field that starts with a double quote runs
// to the next quote that is not doubled, any other up to the next blank or
// tab; a doubled quote stands for one quote in both; blanks and tabs after
// the field are skipped. At the end of the row a field reads as empty.
//
// Beside the fields the reader notes what a record needs to tell whether
// its row reads whole: a quoted field left open or closed against the next
// character, a number field that is not a whole decimal number, a NUL, a
// row that ends in U+FFFD or half a surrogate pair (the tail of a cut
// file), and whether the line was the unterminated last line of its file.
// A record array that takes only whole rows rejects the others (Reject):
// the settings file then sets itself aside (see CIniFile).
class CIniRowReader {
 public:
  explicit CIniRowReader(const CString& row, int start = 0) : m_strRow(row), m_nPos(start) {}

  CString ReadField();
  // ReadField converted like the runtime's decimal conversion: optional
  // blanks and sign, the leading digits, 0 when there are none (values
  // beyond the int range are clamped).
  int ReadIntField();
  // Nothing but the end of the row is left.
  BOOL IsAtEnd() const { return m_nPos >= m_strRow.GetLength() ? TRUE : FALSE; }
  int GetPosition() const { return m_nPos; }
  const CString& GetRow() const { return m_strRow; }

  // Fields read so far that held anything of the row (a read at its end
  // counts none).
  int GetFieldsRead() const { return m_nFieldsRead; }
  // The characters and quoting of the row hold no damage: every quoted
  // field read was closed and followed by a blank, a tab or the end; no
  // NUL stands in the row; it does not end in U+FFFD or a high surrogate.
  BOOL IsTextWhole() const;
  // Every ReadIntField so far met a sign and digits and nothing else.
  BOOL AreNumbersWhole() const { return m_bBadNumber ? FALSE : TRUE; }
  // Set by the file for its last line when the file does not end in a line
  // break: the row may have been cut between two fields.
  void SetCutShort(BOOL cut) { m_bCutShort = cut; }
  BOOL IsCutShort() const { return m_bCutShort; }
  // The record array did not take the row.
  void Reject() { m_bRejected = TRUE; }
  BOOL IsRejected() const { return m_bRejected; }

 private:
  void SkipBlanks();

  CString m_strRow;
  int m_nPos;
  int m_nFieldsRead = 0;
  BOOL m_bBrokenQuote = FALSE;
  BOOL m_bBadNumber = FALSE;
  BOOL m_bCutShort = FALSE;
  BOOL m_bRejected = FALSE;
};

// A sign and decimal digits, nothing before, between or after them.
bool IsIniDecimalText(const CString& text);

// Builds one record row: the fields joined by tabs, then CR LF.
class CIniRowWriter {
 public:
  // "text" with every quote inside doubled.
  void AddQuotedField(const CString& text);
  // The text as it stands (times of day, dotted addresses).
  void AddTextField(const CString& text);
  // "%d".
  void AddIntField(int value);
  // The row with its CR LF.
  CString GetRow() const;
  int GetFieldCount() const { return m_nFields; }

 private:
  void Separate();

  CString m_strRow;
  int m_nFields = 0;
};

// The binding of a list section to an array of records. Each record class
// (accounts, dial-up entries, network filters, schedules) reads and writes
// its own fields in its row's order; side effects of a row (decrypting the
// account password, clearing the dial-up array's changed flag) belong to
// the array too.
class IIniRecordArray {
 public:
  virtual ~IIniRecordArray() = default;
  // Drops every record. Load does not call it: the records already in the
  // array stay, and the application loads into empty arrays.
  virtual void RemoveAllIniRecords() = 0;
  // Creates a record from one row (read field by field) and appends it.
  virtual void AddIniRecord(CIniRowReader& row) = 0;
  virtual int GetIniRecordCount() const = 0;
  // Writes the fields of record index (0 <= index < count) into row.
  virtual void WriteIniRecord(int index, CIniRowWriter& row) = 0;
};

// What stands in the file for each character that cannot (NUL, CR, LF).
constexpr wchar_t kIniReplacementChar = L' ';
bool IsIniUnwritableChar(wchar_t c);

// Doubles every double quote of text (the quoting of string values and of
// quoted row fields).
CString IniQuoteText(const CString& text);

// --- the old registry profile -------------------------------------------------

// Where LoadProfile reads the settings of very old versions. The absent
// marker comes back for a value that is not there.
constexpr int kIniProfileAbsent = -99999999;
constexpr const wchar_t* kIniProfileAbsentText = L"-99999999";

class IIniProfile {
 public:
  virtual ~IIniProfile() = default;
  virtual CString GetProfileString(const CString& section, const CString& key, const CString& absent) = 0;
  virtual int GetProfileInt(const CString& section, const CString& key, int absent) = 0;
};

// The application's registry profile in the per-user key store: the value
// key under keyPath "\" section (as the class library's profile keeps them).
class CRegistryIniProfile : public IIniProfile {
 public:
  explicit CRegistryIniProfile(const CString& keyPath) : m_strKeyPath(keyPath) {}
  CString GetProfileString(const CString& section, const CString& key, const CString& absent) override;
  int GetProfileInt(const CString& section, const CString& key, int absent) override;

 private:
  CString m_strKeyPath;
};

// --- schema --------------------------------------------------------------------

constexpr int kIniKeyString = 1;
constexpr int kIniKeyInt = 2;
// Options of a key: 0 normal; 1 read-only (loaded when present, never saved).
constexpr int kIniKeyNormal = 0;
constexpr int kIniKeyReadOnly = 1;

// What a loaded number outside its key's range becomes: the nearer end of
// the range, or the key's default (a window place that no longer fits the
// screen goes back to "not stored"). A text that is no number (no digit
// after the blanks and the sign) becomes the default in both.
enum class EIniOutOfRange { Clamp, Default };

class CIniKey : public CObject {
 public:
  CIniKey(CIniFile* owner, const CString& name, CString& variable, const CString& defaultText, int option);
  CIniKey(CIniFile* owner, const CString& name, int& variable, int defaultNumber, int option);

  // The bound variable differs from the remembered value (text compared
  // exactly).
  BOOL IsChanged() const;
  // Remembered value := variable.
  void RememberValue();
  // Snapshot := variable.
  void Snapshot();
  // Variable := snapshot; TRUE when the variable differed from it before.
  BOOL RestoreSnapshot();

  // Sets the variable from a value text of the file (string: as it stands;
  // integer: its decimal value, brought into the key's range when it has
  // one), clears the not-loaded flag and remembers the value.
  void LoadValue(const CString& text);
  // An integer key takes loaded values from min to max (both included)
  // only; rule says what becomes of the others. Registered keys have none
  // until this is called. The default must lie in the range.
  void SetRange(int min, int max, EIniOutOfRange rule);
  BOOL HasRange() const { return m_bRanged; }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  EIniOutOfRange GetRangeRule() const { return m_rangeRule; }
  // What a value read as number (isNumber: the text held digits) becomes
  // for this key.
  int RangedValue(int number, bool isNumber) const;
  // The key's row with its CR LF.
  CString FormatRow() const;

  CIniFile* GetOwner() const { return m_pOwner; }
  void SetOwner(CIniFile* owner) { m_pOwner = owner; }
  const CString& GetName() const { return m_strName; }
  int GetType() const { return m_nType; }
  int GetOption() const { return m_nOption; }
  const CString& GetDefaultText() const { return m_strDefault; }
  int GetDefaultNumber() const { return m_nDefault; }
  BOOL IsNotLoaded() const { return m_bNotLoaded; }
  void SetNotLoaded(BOOL notLoaded) { m_bNotLoaded = notLoaded; }
  // The bound variable's address (the string or the integer).
  const void* GetVariableAddress() const;
  CString* GetStringVariable() const { return m_pString; }
  int* GetIntVariable() const { return m_pInt; }
  const CString& GetRememberedText() const { return m_strRemembered; }
  int GetRememberedNumber() const { return m_nRemembered; }

 private:
  CIniFile* m_pOwner;
  CString m_strName;
  int m_nType;
  int m_nOption;
  CString m_strDefault;
  int m_nDefault = 0;
  BOOL m_bNotLoaded = TRUE;
  CString* m_pString = nullptr;
  int* m_pInt = nullptr;
  BOOL m_bRanged = FALSE;
  int m_nMin = 0;
  int m_nMax = 0;
  EIniOutOfRange m_rangeRule = EIniOutOfRange::Clamp;
  // A key that was never loaded, saved or snapshot compares against empty
  // text or its default number.
  CString m_strRemembered;
  int m_nRemembered = 0;
  CString m_strSnapshot;
  int m_nSnapshot = 0;
};

// A set of keys that one settings page or window tests and undoes together.
// It does not own the keys.
class CIniKeyGroup {
 public:
  void Add(CIniKey* key) { m_arrKeys.push_back(key); }
  int GetSize() const { return static_cast<int>(m_arrKeys.size()); }
  CIniKey* GetAt(int i) const { return m_arrKeys.at(static_cast<size_t>(i)); }
  void RemoveAll() { m_arrKeys.clear(); }

 private:
  std::vector<CIniKey*> m_arrKeys;
};

// Any key of the group IsChanged.
BOOL IsAnyIniKeyChanged(const CIniKeyGroup& group);
// Snapshot of every key of the group.
void SnapshotIniKeys(CIniKeyGroup& group);
// RestoreSnapshot of every key; TRUE when any of them differed.
BOOL RestoreIniKeys(CIniKeyGroup& group);

class CIniSection : public CObject {
 public:
  // A key section.
  explicit CIniSection(const CString& name);
  // A key section that is loaded but never written when noSave is set.
  CIniSection(const CString& name, BOOL noSave);
  // A list section bound to records (not owned).
  CIniSection(const CString& name, IIniRecordArray* records);
  CIniSection(const CIniSection&) = delete;
  CIniSection& operator=(const CIniSection&) = delete;
  ~CIniSection() override;

  // A key of option 0: the variable is set to the default at once, the key
  // appended, the variable mapped to it in the owning file, and the key
  // added to each group given. Returns the key (owned by the section).
  CIniKey* AddIntKey(CIniKeyGroup* group, const CString& name, int& variable, int defaultNumber,
                     CIniKeyGroup* group2 = nullptr);
  CIniKey* AddStringKey(CIniKeyGroup* group, const CString& name, CString& variable, const CString& defaultText,
                        CIniKeyGroup* group2 = nullptr);
  // An integer key with default -1 and option 1: read when present, never
  // saved. The variable is set to -1.
  CIniKey* AddHiddenIntKey(CIniKeyGroup* group, const CString& name, int& variable);
  // Keys without a default (balloon style files): the variable keeps its
  // value.
  CIniKey* AddIntKey(const CString& name, int& variable);
  CIniKey* AddStringKey(const CString& name, CString& variable);

  // The first key whose name matches, ignoring case; nullptr when none.
  CIniKey* FindKeyByName(const CString& name) const;

  const CString& GetName() const { return m_strName; }
  IIniRecordArray* GetRecordArray() const { return m_pRecords; }
  BOOL IsListSection() const { return m_pRecords ? TRUE : FALSE; }
  BOOL IsNoSave() const { return m_bNoSave; }
  CIniFile* GetOwner() const { return m_pOwner; }
  int GetSize() const { return static_cast<int>(m_arrKeys.size()); }
  CIniKey* GetAt(int i) const { return m_arrKeys.at(static_cast<size_t>(i)); }

 private:
  friend class CIniFile;
  CIniKey* Append(CIniKey* key, CIniKeyGroup* group, CIniKeyGroup* group2);

  CIniFile* m_pOwner = nullptr;
  CString m_strName;
  IIniRecordArray* m_pRecords = nullptr;
  BOOL m_bNoSave = FALSE;
  std::vector<CIniKey*> m_arrKeys;
};

class CIniFile : public CSafeFile {
 public:
  CIniFile();
  explicit CIniFile(const CString& path);
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;
  ~CIniFile() override;

  // Appends the section (the file takes it over) and makes the file its
  // owner; keys the section already holds are mapped too. Returns it.
  CIniSection* AddSection(CIniSection* section);

  // Stored data version 1..767: the settings come from an old version's
  // registry profile (LoadProfile), TRUE. Otherwise (0, -1 for none, 768
  // and above) Load1 under the guard that reports unexpected failures as
  // "◆◆◆ CIniFile::Load()"; FALSE then.
  BOOL Load(int storedDataVersion);
  // Reads the file at the object's path. A missing file is TRUE with every
  // variable at its default. A failure is logged and shown, FALSE; values
  // read before it stay set. An unreadable file (see above) is FALSE with
  // every variable at its default, after it was reported and set aside. A
  // file with rejected rows is TRUE, after it was reported and copied aside
  // (GetRejectedRowCount).
  BOOL Load1();
  // Writes the file at the object's path through a safe write. TRUE only
  // when the new file is in place; on failure the old file stays. Refused
  // (reported, FALSE) while an unreadable file that could not be set aside
  // is in place.
  BOOL Save1();
  // Save1 under the guard ("◆◆◆ CIniFile::Save()").
  BOOL Save();
  // Every key from the old registry profile (see SetProfile); records of
  // list sections are not read from it.
  void LoadProfile();
  // Where LoadProfile reads (not owned); nullptr, the default, reads
  // nothing.
  void SetProfile(IIniProfile* profile) { m_pProfile = profile; }

  // The section of that name (exact comparison); nullptr when none.
  CIniSection* FindSection(const CString& name) const;
  // The key bound to the variable at that address (the one registered
  // last); nullptr when none.
  CIniKey* FindKey(const void* variable) const;
  // The default number of the key bound to the variable, -1 when none.
  int GetKeyDefault(const void* variable) const;
  // The variable differs from its key's remembered value (FALSE when no
  // key is bound).
  BOOL IsKeyChanged(const void* variable) const;
  // Every key of every section remembers its variable's current value.
  void RememberAll();

  // The last Load1 met an unreadable file, or rejected rows, and the file
  // could not be copied aside: it is still in place and Save1 will not
  // replace it.
  BOOL IsUnreadableFileKept() const { return m_bUnreadableKept; }
  // Rows that the last Load1 left out because their record array rejected
  // them; the file was reported and copied aside once for all of them.
  int GetRejectedRowCount() const { return m_nRejectedRows; }

  int GetSectionCount() const { return static_cast<int>(m_arrSections.size()); }
  CIniSection* GetSection(int i) const { return m_arrSections.at(static_cast<size_t>(i)); }

 private:
  friend class CIniSection;
  void MapVariable(CIniKey* key);
  // The registered section whose name matches, ignoring case.
  CIniSection* FindSectionNoCase(const CString& name) const;
  // Reads one line; a header sets current. sawText / sawSection are set
  // when the line held anything / named a registered section.
  // cutShort: the line is the last one of a file that does not end in a
  // line break.
  void ReadLine(CString line, bool cutShort, CIniSection*& current, bool& sawText, bool& sawSection);
  void SetAsideUnreadable();
  void CopyAsideRejectedRows();
  void ReportFailure(const CStringA& text);

  std::vector<CIniSection*> m_arrSections;
  std::unordered_map<const void*, CIniKey*> m_mapVariables;
  IIniProfile* m_pProfile = nullptr;
  BOOL m_bUnreadableKept = FALSE;
  int m_nRejectedRows = 0;
  int m_nLineNumber = 0;
};
