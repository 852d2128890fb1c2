// CMailInfo: the record of one mail seen on a POP3 server: its unique id,
// header summary, body and header lines, attachment names (also those
// inside archives), the judgement links to spam-list entries, and the flags
// and plan state the account's lists work with. Serialisable through
// CArchive in every layout the data files have had (see Serialize).
//
// A record is touched by one access thread while it is new, and otherwise
// on the GUI thread under the main window's lock. It owns its part records,
// attachment records and HTML report (the latter two in its
// CMailInfoExtras); never the spam entries or the account.
#pragma once

#include <memory>

#include "mailbase/mail_lines.h"
#include "mailmodel/mail_record_stubs.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailAccount;

// --- plan states of the closing update of an access cycle ------------------

constexpr int kPlanKeep = 0;
constexpr int kPlanNoOnTheServer = 1;
constexpr int kPlanToAppend = 2;
constexpr int kPlanToMoveDeleteList = 3;
constexpr int kPlanToClean = 4;

// "Keep", "NoOnTheServer", ...; empty for any other value.
const char* GetPlanStateName(int plan);

// --- the layout of the data file being read or written ---------------------

// List kinds, also the kinds of data file.
constexpr int kMailListReceived = 0;
constexpr int kMailListDeleted = 1;

// The file schema this program writes.
constexpr DWORD kCurrentMailFileSchema = 16;

// What the file header said: the records' layout follows it. The loader
// (and the saver) sets it for the records of one file on the thread that
// runs the archive; each thread has its own.
struct CMailDataFormat {
  DWORD dataVersion = 0x457;                  // the header's data version word
  DWORD fileSchema = kCurrentMailFileSchema;  // the header's file schema
  int fileKind = kMailListReceived;           // kMailListDeleted also for the ".add" merge file
};

CMailDataFormat& CurrentMailDataFormat();

// Sets the calling thread's data format for a scope and restores the
// previous one afterwards.
class CMailDataFormatScope {
 public:
  CMailDataFormatScope(DWORD dataVersion, DWORD fileSchema, int fileKind);
  ~CMailDataFormatScope();
  CMailDataFormatScope(const CMailDataFormatScope&) = delete;
  CMailDataFormatScope& operator=(const CMailDataFormatScope&) = delete;

 private:
  CMailDataFormat m_previous;
};

// --- the matched-entry array ------------------------------------------------

// A pointer array that keeps its storage between judgements: ResetSize
// empties it without freeing, and growing within the capacity needs no new
// storage. The capacity and growth follow the class library's array
// (GetCapacity tells the capacity).
class CFastPtrArray : public CPtrArray {
 public:
  // Storage for capacity pointers, size 0, growth growBy.
  void Reserve(INT_PTR capacity, INT_PTR growBy);
  void ResetSize() { m_data.clear(); }
  // A negative size throws CInvalidArgException; 0 frees the storage.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
  // An index at or past the size grows the array to index + 1 first.
  void SetAtGrow(INT_PTR nIndex, void* p);
  INT_PTR Add(void* p) {
    SetAtGrow(GetSize(), p);
    return GetUpperBound();
  }
  void RemoveAll() { SetSize(0); }
  INT_PTR GetCapacity() const { return m_nMaxSize; }
  INT_PTR GetGrowBy() const { return m_nGrowBy; }

 private:
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = 0;
};

// --- the mail record --------------------------------------------------------

// Slots of the first matched entry per class: 2 x type + wildcard.
constexpr int kSlotBlackExact = 0;
constexpr int kSlotBlackWildcard = 1;
constexpr int kSlotWhiteExact = 2;
constexpr int kSlotWhiteWildcard = 3;
constexpr int kSlotActionExact = 4;
constexpr int kSlotActionWildcard = 5;
constexpr int kSpamSlotCount = 6;

// Joining more names than this gives an empty text (a mail bomb of names
// would make a useless line).
constexpr int kMaxNamesInText = 100;

// What a stored record almost never fills: its attachment and archive
// names, its attachment records, its boundaries, its HTML text and report,
// and its judgement links. A record keeps them in one block of
// their own, made when one of them is first written to
// (CMailInfo::EditExtras) and let go when all of them are empty again at a
// settling point (a load, a Copy, SettleExtras); without the block they
// read as empty (CMailInfo::Extras). Touched under the record's own rules.
struct CMailInfoExtras {
  CMailInfoExtras();
  ~CMailInfoExtras();
  CMailInfoExtras(const CMailInfoExtras&) = delete;
  CMailInfoExtras& operator=(const CMailInfoExtras&) = delete;

  // Nothing is held (an array's kept capacity does not count).
  bool IsEmpty() const;

  CStringArray m_strAttachmentFileNames;
  CStringArray m_strArchiveFileNames;
  CArray<int> m_nArchiveFileOwners;  // one per archive entry name: index of its attachment, -1 unknown
  CCompactText m_strHtmlText;
  CStringA m_strBoundary;
  CStringA m_strBoundaryEnd;
  CDWordArray m_nSpamIndices;
  CFastPtrArray m_SpamMails;  // CSpamMail*, in the order matched
  CSpamMail* m_pFirstSpamMail[kSpamSlotCount] = {};
  CAttachmentFileArray m_AttachmentFileArray;
  CHtmlReport* m_pHtmlReport = nullptr;  // owned
};

class CMailInfo : public CObject {
  DECLARE_SERIAL(CMailInfo)

 public:
  CMailInfo();
  CMailInfo(const CMailInfo&) = delete;
  CMailInfo& operator=(const CMailInfo&) = delete;
  ~CMailInfo() override;

  // Copies every field but the plan state and the per-display values (see
  // the source); deep-copies part records and attachment records; keeps the
  // spam links as they are; the HTML report ends up matching the source's.
  void Copy(const CMailInfo& src);
  // Frees the part records, the text caches and the HTML report; the
  // stored fields stay.
  void ReleaseCache();

  // A number no other record of this process has had, never 0: the key a
  // message posted to the main window carries for this record, which the
  // GUI thread resolves (the record may be gone by then). Neither stored
  // nor copied. Any thread.
  UINT_PTR GetEntryId() const { return m_nEntryId; }

  // Stores the current layout, or loads the layout of the calling thread's
  // CurrentMailDataFormat(). A damaged record throws CArchiveException.
  void Serialize(CArchive& ar) override;

  // --- summaries ---
  const char* GetPlanName() const { return GetPlanStateName(m_nPlan); }
  BOOL IsActionMatched() const;
  BOOL IsBlackMatched() const;
  BOOL IsWhiteMatched() const;
  // Black matched and no white entry matched.
  BOOL IsSpam() const;
  // Null when a white entry matched; else the black exact entry, else the
  // black wildcard one.
  CSpamMail* GetMatchedSpamEntry() const;
  CSpamMail* GetMatchedWhiteEntry() const;
  CSpamMail* GetMatchedActionEntry() const;
  BOOL HasAttachmentNames() const { return Extras().m_strAttachmentFileNames.IsEmpty() ? FALSE : TRUE; }
  // The names joined with separator; empty for no names or more than
  // kMaxNamesInText.
  void GetAttachmentNamesText(CString& out, LPCTSTR separator) const;
  void GetArchiveEntryNamesText(CString& out, LPCTSTR separator) const;

  // Sets m_strFromAddress from m_strFrom (trimmed, lower-cased).
  void ExtractFromAddress();
  // The sender's display name (cached until Copy or ReleaseCache).
  CString GetSenderName();
  // m_strSubject without invisible characters (by code point).
  CString GetSubjectWithoutInvisibleChars() const;
  // From / Subject folded to half-width upper case (the arrival list's
  // search text).
  void GetNormalizedFrom(CString& out) const;
  void GetNormalizedSubject(CString& out) const;

  void SetHtmlStartLine(int n) { m_nHtmlStartLine = n; }
  void SetHtmlEndLine(int n) { m_nHtmlEndLine = n; }
  void ResetHtmlWarning() { m_nHtmlWarning = -1; }

  // --- routines on the stored lines (used when a record is loaded) ---
  // The nearest "--" line before the first "Content-Disposition" line.
  void RecomputeAttachmentStartLine();
  // The HTML document's line range in a text/html body or in the text/html
  // part of a multipart body.
  void RecomputeHtmlLines();
  // Attachment and archive-entry name tests.
  BOOL IsRiskyAttachment(int attachmentIndex) const;
  BOOL HasRiskyName() const;
  BOOL HasMacroInAttachment(int attachmentIndex) const;
  BOOL HasMacro() const;
  // What a loaded or freshly parsed record shows: the attachment flag, the
  // sender address, the risky-name and macro flags.
  void PrepareDisplayData();

  // --- the rarely filled members (CMailInfoExtras) ---
  // For reading: the record's block, or an empty one shared by every record
  // that has none (never written to).
  const CMailInfoExtras& Extras() const { return m_pExtras ? *m_pExtras : EmptyExtras(); }
  // For writing: the record's block, made now when it has none.
  CMailInfoExtras& EditExtras();
  bool HasExtras() const { return m_pExtras != nullptr; }
  // Lets the block go when nothing is held in it. Only where no reference
  // into it is kept (the loader and Copy call it).
  void SettleExtras();

  // --- fields ---
  // The texts are CCompactText: a record is kept for as long as the
  // program runs, and most of what it holds is text. The fields stand by
  // size (the flags are bool, not BOOL) so that the record packs; each is
  // a memory location of its own, as the threads that judge records need.
  CMailAccount* m_pMailAccount = nullptr;  // owner, not owned
  CCompactText m_strUIDL;
  CCompactText m_strDate;
  CTime m_tDate;
  CCompactText m_strContentType;
  CCompactText m_strContentSubType;
  CCompactText m_strFrom;
  CCompactText m_strSubject;
  CCompactText m_strFromAddress;
  CCompactText m_strEncoding;
  CCompactText m_strCharSet;
  CCompactText m_strReceivedHost;
  // (the text views add their caches here)
  CMailLines m_strBodyLines;
  CMailLines m_strHeaderLines;
  CTime m_tDeleted;
  CMultiPartInfoArray m_MultiPartInfoArray;
  CCompactText m_strActionCommand;
  CCompactText m_strSenderName;

  int m_nPlan = kPlanKeep;  // never copied
  DWORD m_nSize = 0;
  UINT m_uEncoding = 0;
  UINT m_uCharSet = 0;
  UINT m_uHtmlPartEncoding = 0;
  UINT m_uHtmlPartCharSet = 0;
  int m_nHtmlWarning = -1;
  int m_nAttachmentLineIdx = -1;
  int m_nAttachmentCharIdx = -1;
  int m_nNumber = -1;
  int m_nLeadingBlankLines = 0;
  int m_nBodyLength = 0;
  int m_nHtmlStartLine = -1;
  int m_nHtmlEndLine = -1;

  bool m_bChecked = false;
  bool m_bFindHit = false;
  bool m_bAttachment = false;
  bool m_bMultiPart = false;
  bool m_bTextPlain = false;
  bool m_bTextHtml = false;
  bool m_bTextPartBlank = false;
  bool m_bCheckMessageId = false;
  bool m_bSpamLinked = false;
  bool m_bBodyCut = false;
  bool m_bNewLastAccess = false;
  bool m_bNewMark = false;
  bool m_bParsed = false;
  bool m_bActionQueued = false;
  bool m_bDeleteOnServer = false;
  bool m_bFromDeletedFile = false;
  bool m_bRiskyName = false;
  bool m_bMacro = false;
  bool m_bNotHtmlStart = false;
  bool m_bSenderNameCached = false;

 private:
  void StoreFields(CArchive& ar);
  void LoadFields(CArchive& ar);
  void ReadUidl(CArchive& ar);
  void AfterLoad();
  static const CMailInfoExtras& EmptyExtras();

  const UINT_PTR m_nEntryId;
  std::unique_ptr<CMailInfoExtras> m_pExtras;
};

// The risky file-name endings (compared without case with the name's end).
BOOL IsRiskyFileName(const CString& name);
