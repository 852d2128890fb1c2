// CSpamMail: one entry of the spam list (black), the white list or the
// action list: a sender address (exact or with wildcards), optional text
// patterns, counters, the host of the last caught mail and a comment; and
// its text form in the list files "SpmList.txt" and "SpmGarb.txt" (also the
// editor's import, export and clipboard).
//
// The text form: UTF-16LE with a byte-order mark and CR LF; a version line
// "\V4.57", then each entry line with its pattern lines:
//   [\W|\A]address;parameter;pattern count;hits;yyyy/mm/dd hh:mm;host;comment
//   \P"text";target;method;width;case;space
// Fields are split at ';' with no escape, so text that comes from a mail (a
// subject as comment, a Received clause, an address) has its line breaks
// and ';' neutralised before it is stored or written. The reader accepts
// every older layout by a version table, reports a damaged line and goes
// on with the next one.
//
// Entries are changed under their list's lock (or on the GUI thread while
// no re-judgement runs); many threads may match against them at once. The
// hold flag is an atomic that any matching thread may set.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "mailmodel/received_host.h"
#include "mailmodel/spam_pattern.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;

// Entry types: the spam list, the white list and the action list.
constexpr int kSpamTypeBlack = 0;
constexpr int kSpamTypeWhite = 1;
constexpr int kSpamTypeAction = 2;

// Editor flags: the host similarity / IPv4 prefix level changed.
constexpr int kSpamEditorHostLevelChanged = 0x10;
constexpr int kSpamEditorPrefixLevelChanged = 0x20;

// The list time format (string 374).
inline constexpr const wchar_t* kSpamListTimeFormat = L"%Y/%m/%d %H:%M";

// Text taken from a mail into an entry (comment, host text) is cut to this
// many characters: a subject of megabytes would make every save huge.
constexpr int kMaxSpamTextFromMail = 1000;
// Damaged lines of one file shown in the error display; the rest are only
// logged.
constexpr int kMaxShownReadErrors = 5;

// The version lines: the program data version as "\V%X.%02X".
CString FormatSpamListVersionLine(DWORD version);

// Line breaks (CR, LF, NEL, U+2028, U+2029) and NUL become blanks, ';'
// becomes the full-width '；': the text can no longer break a list line.
CString NeutralizeSpamListText(const CString& text);

// The record the add-to-spam and bulk-registration dialogs fill: the data
// of a new entry, and where it came from.
class CSpamSourceInfo {
 public:
  // Pattern data: a sender name, subject or host pattern, or any list.
  // An address alone is none.
  bool HasData() const;
  // Every text and list empty, the numbers 0 (the index -1), no mail.
  void Clear();
  // The mail's pattern material: sender name, escaped subject, body (cut
  // before the attachments with matchStopInAttach), first-hop host and
  // attachment and archive names.
  void SetFromMail(CMailInfo& mail, bool matchStopInAttach);
  // The mail's URLs, addresses and "tel:" numbers (ExtractUrlsFromMail)
  // as body texts, matched by "contains".
  void SetUrlsFromMail(CMailInfo& mail, const std::function<bool(std::wstring_view)>& knownTld);

  int m_nCommand = 0;  // the add-to-spam command that made the record
  CString m_strAddress;
  CString m_strComment;
  CString m_strReceived;  // the Received text the host is parsed from
  CString m_strExtra1;    // carried along with the record, read by nothing here
  CString m_strExtra2;
  int m_nType = kSpamTypeBlack;
  int m_nMethod = kSpamMethodContains;  // one match method for all patterns
  CString m_strSenderName;
  CString m_strSubject;
  CString m_strHost;
  CStringArray m_strBodyTexts;
  CStringArray m_strHtmlTexts;
  CStringArray m_strHeaderTexts;
  CStringArray m_strAttachmentNames;
  CStringArray m_strArchiveNames;
  CMailInfo* m_pMail = nullptr;  // the source, not owned; may be gone when the record is read
  int m_nIndex = -1;
  // 1: the spam-list window opens the new entry for editing.
  int m_nFlag = 0;
};

// The lines of a list file in order, with empty lines skipped and one line
// of look-ahead that can be put back; keeps the version in force and counts
// what was reported. Reads from an archive, or from a function (the fuzz
// target). One thread.
class CSpamListReader {
 public:
  using LineSource = std::function<BOOL(CString& line)>;

  // Lines from the archive (a read error is reported by the safe file's
  // line reader and ends the file).
  explicit CSpamListReader(CArchive& ar);
  explicit CSpamListReader(LineSource source, const CString& fileName = CString());

  // The next non-empty line; false at the end of the file.
  bool ReadLine(CString& line);
  void PutBack(const CString& line);
  int GetLineNumber() const { return m_nLineNumber; }
  const CString& GetFileName() const { return m_strFileName; }

  // Reports a damaged line: string 381 with "file:line: text" to the system
  // log and (the first kMaxShownReadErrors of a file) the error display.
  void ReportDamage(const CString& line);
  int GetDamageCount() const { return m_nDamaged; }

  // The layout version in force (the current program data version until a
  // version line says otherwise).
  DWORD m_nVersion;

 private:
  LineSource m_source;
  CString m_strFileName;
  CString m_strPutBack;
  bool m_bPutBack = false;
  int m_nLineNumber = 0;
  int m_nDamaged = 0;
};

// Where a scanned line failed: the start and length (characters) of the
// field that could not be read.
struct CSpamFieldPos {
  int start = 0;
  int length = 0;
};

// The kinds of line ScanField reads.
constexpr int kSpamLineEntry = 0;
constexpr int kSpamLinePattern = 1;

class CSpamMail : public CObject {
  DECLARE_DYNAMIC(CSpamMail)

 public:
  CSpamMail();
  CSpamMail(const CSpamMail&) = delete;
  CSpamMail& operator=(const CSpamMail&) = delete;
  ~CSpamMail() override = default;

  // Every field but the list position, the delete-on-unlink flag and the
  // second editor text; the patterns pattern by pattern.
  void Copy(const CSpamMail& src);
  // The same without the pattern set.
  void CopyFields(const CSpamMail& src);

  // A number no other entry of this process has had, never 0: the key a
  // posted command or a window port carries for this entry, which the GUI
  // thread resolves against its list (FindByEntryId; the entry may be gone
  // by then). Given when the entry is made (new or loaded); neither
  // written to the list files nor copied. Any thread.
  UINT_PTR GetEntryId() const { return m_nEntryId; }

  int GetType() const { return m_nType; }
  const CString& GetActionCommand() const { return m_strActionCommand; }
  int GetListPosition() const { return m_nListPosition; }
  const CString& GetAddress() const { return m_strAddress; }
  BOOL IsWildcard() const { return m_bWildcard; }
  BOOL UsesPatterns() const { return m_bUsePatterns; }
  // The pattern set, null when the entry has none.
  CSpamPatternArray* GetPatterns() const { return m_pPatterns.get(); }
  int GetPatternCount() const { return m_pPatterns ? static_cast<int>(m_pPatterns->GetSize()) : 0; }
  // Makes the (empty) pattern set when there is none.
  CSpamPatternArray& EnsurePatterns();
  // Replaces the set (null: no patterns); the uses-patterns flag follows.
  void SetPatterns(std::unique_ptr<CSpamPatternArray> patterns);

  // Stores the text lower-cased, its length and the wildcard flag ('*' or
  // '%' in it).
  void SetAddress(const CString& text);
  // The mail's lower-cased address matches: the wildcard rule with the
  // flag, else equality.
  bool MatchAddress(const CString& address) const;
  // The address rule: '%' any run (also empty), '*' one or more characters
  // other than '.' and '@', anything else itself; the whole address.
  static bool MatchWildcardAddress(std::wstring_view pattern, std::wstring_view address);

  // Builds the entry from an add-to-spam record (texts from a mail are
  // neutralised).
  void InitFromEditEntry(const CSpamSourceInfo& source);

  // Reads one entry with its pattern lines; FALSE at the end of the file.
  // Damaged lines are reported through the reader and skipped.
  BOOL ReadSpamMail(CSpamListReader& reader);
  // Reads one line with the field order of version: an entry line
  // (kSpamLineEntry) into this entry's fields, or a pattern line
  // (kSpamLinePattern, beginning "\P") appended to its patterns. False for
  // a malformed line, with failed giving the field that broke it; the
  // entry is then unchanged.
  bool ScanField(DWORD version, const CString& line, int kind, CSpamFieldPos& failed);
  // The full entry line and its pattern lines, each with CR LF.
  void WriteSpamMail(CArchive& ar) const;
  // The entry line (full or compact form), or pattern line patternIndex.
  void FormatSpamMail(CString& out, bool patternLine, int patternIndex, bool fullForm) const;
  // Pattern i's text as a pattern line holds it (quotes escaped); empty
  // for an index out of range.
  CString GetPatternText(int i) const;

  // "%d" of the hit count, empty when 0 or less.
  CString GetCountText() const;
  // The update time in the list time format, empty when unset.
  CString GetUpdateTimeText() const;
  bool IsUpdateTimeEmpty() const { return m_tUpdate.GetTime() == 0; }
  // "*Spam* <time> <address>", the heading of a spam-log block.
  CString GetTitle() const;
  // The entry caught the mail at time: a black entry counts the hit and
  // takes the time; the comment becomes the mail's subject (when
  // "CommentUpdateSubject" is on); the host becomes the mail's first hop.
  void RecordHit(CTime time, CMailInfo* mail);

  bool HasHeldPattern() const;
  bool IsPatternPending() const;
  void ReleaseHeldPatterns();
  bool IsOnHold() const { return m_bOnHold.load(std::memory_order_relaxed) != 0; }
  void SetOnHold(bool hold) { m_bOnHold.store(hold ? 1 : 0, std::memory_order_relaxed); }

  // The editor's filters (keyword in half-width upper case).
  bool ContainsKeyword(const CString& keyword, int column, DWORD mask) const;
  bool PatternsContainKeyword(const CString& keyword, bool wholeWord) const;

  // Appends a pattern of that target and method (other fields default)
  // and sets the uses-patterns flag.
  void AddPattern(int target, int method, const CString& text);
  // From the entry property dialog: atoi of the text; the text as
  // "yyyy/mm/dd hh:mm" (empty or invalid: unset).
  void SetCountFromText(const CString& text);
  void SetUpdateTimeFromText(const CString& text);

  // Pattern lines that could not be read; kept and written back so that a
  // save does not lose them (and an entry whose patterns all failed still
  // matches no mail after the next load). The editor may drop them.
  const CStringArray& GetRejectedPatternLines() const { return m_strRejectedPatternLines; }
  void ClearRejectedPatternLines() { m_strRejectedPatternLines.RemoveAll(); }

  // --- fields ---
  CString m_strAddress;          // lower-cased
  CString m_strComment;
  int m_nHitCount = 0;           // black entries
  CTime m_tUpdate;               // black entries; 0 = unset
  int m_nType = kSpamTypeBlack;
  int m_nParam = 1;              // white entries: icon 1 to 3
  BOOL m_bUsePatterns = FALSE;
  CReceivedHost m_Host;
  CString m_strActionCommand;    // action entries
  int m_nListPosition = -1;
  BOOL m_bWildcard = FALSE;
  int m_nEditorFlags = 0;
  CString m_strEditorText1;
  CString m_strEditorText2;
  BOOL m_bRemovedEntry = FALSE;  // an entry of the removed-entries list
  BOOL m_bDeleteOnUnlink = FALSE;
  int m_nAddressLength = 0;

  // Kept for the account tests' checks of the calls: the mail of the last
  // RecordHit (never dereferenced) and the number of RecordHit calls.
  CMailInfo* m_pLastHitMail = nullptr;
  int m_nRecordedHits = 0;

 private:
  bool ScanEntryLine(const CString& line, DWORD version, int& patternCount, CSpamFieldPos* failed = nullptr);
  bool ScanPatternLine(const CString& line, DWORD version, CSpamFieldPos* failed = nullptr);
  void SetHostFromText(const CString& text);
  void FormatEntryLine(CString& out, bool fullForm) const;

  const UINT_PTR m_nEntryId;
  std::unique_ptr<CSpamPatternArray> m_pPatterns;
  std::atomic<int> m_bOnHold{0};
  CStringArray m_strRejectedPatternLines;
};

// The pattern text as a pattern line's quoted field holds it: quotes
// escaped, a line break as "\n" (CR as "\x0D", NUL as "\x00"), and a
// backslash run before a quote or at the end made even so that the field
// reads back with the same meaning.
CString EscapePatternTextForLine(const CString& text);
