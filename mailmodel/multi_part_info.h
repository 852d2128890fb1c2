// The records of the MIME parser: CMultiPartInfo (one leaf part of a
// multipart mail), CMultiPartInfoArray (the mail record's owned parts with
// the indexes of its text and HTML part), CMailHeaderRange (where a decoded
// file-name parameter stands in the physical lines of a folded field) and
// the registered-only CMultiPart; with the record-level routines that work
// on parts and body lines.
//
// A part record is filled on the thread of the parser that created it and
// then handed to the mail record's array, which owns it from then on and is
// read on the GUI thread. Nothing here locks; the mail record's owner does.
#pragma once

#include <vector>

#include "mailbase/mail_lines.h"
#include "platform/collections.h"
#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CMailInfo;

// --- CMultiPartInfo ----------------------------------------------------------

class CMultiPartInfo : public CObject {
 public:
  CMultiPartInfo();
  ~CMultiPartInfo() override;
  CMultiPartInfo(const CMultiPartInfo&) = delete;
  CMultiPartInfo& operator=(const CMultiPartInfo&) = delete;

  // Takes src's texts, encoding code, flags and counters; not its code page,
  // its cut flag or its waiting lines (what a copied mail record shows).
  void CopyRecordFrom(const CMultiPartInfo& src);

  // An image referred to by content id ("image", exact case).
  bool IsCidImage() const { return !m_strContentID.IsEmpty() && m_strContentType == L"image"; }
  // Parts whose lines FinishData joins: neither text nor attachment, or a
  // cid image.
  bool IsRawKept() const { return (!m_bText && !m_bAttachment) || IsCidImage(); }
  // Whether FinishData keeps the waiting lines at all.
  bool KeepsLines() const { return IsRawKept() || !m_bAttachment; }

  void AddBodyLine(const CString& line) { m_strBodyLines.Add(line); }

  // Joins at most the mail-model settings' nLimitBodyLines waiting entries
  // into m_strBody (for
  // the parts KeepsLines names; m_bPartCut tells when entries were left
  // out) and empties the waiting lines. Never throws: a text that cannot be
  // built is logged and shown as a memory shortage, and m_strBody keeps
  // what could be assigned.
  void FinishData();
  // A text part's lines first to end of src, each followed by "\r\n", as
  // if they were waiting entries after those already waiting; but joined
  // into m_strBody now, straight from src, when none are waiting (the
  // parser's case: FinishData follows and keeps the text). units: the
  // lines' total length in UTF-16 units.
  void JoinTextLines(const CMailLines& src, INT_PTR first, INT_PTR end, long long units);

  CCompactText m_strContentID;
  CCompactText m_strContentType;
  CCompactText m_strContentSubType;
  CCompactText m_strEncodingName;
  CCompactText m_strCharSetName;
  CCompactText m_strDisposition;
  CCompactText m_strBody;
  UINT m_uEncoding = 0;
  UINT m_uCharSet = 0;
  BOOL m_bText = FALSE;
  BOOL m_bTextHtml = FALSE;
  BOOL m_bImage = FALSE;
  BOOL m_bAttachment = FALSE;
  int m_nHeaderLineCount = 0;
  int m_nBodyLineIdx = -1;
  int m_nBodyLineCount = 0;
  int m_nNonWhiteSpaceBodyLineCount = 0;
  int m_nBodyBytes = 0;
  BOOL m_bPartCut = FALSE;
  BOOL m_bBlankBody = FALSE;
  CMailLines m_strBodyLines;  // the waiting entries, until FinishData

  // Test seam: makes the next joins behave as if the plain text could not
  // be allocated (1), or the work buffer neither (2); 0 is normal.
  static void SimulateJoinFailure(int level);

 private:
  template <typename Entries>
  void JoinEntries(const Entries& entries);

  // Entries JoinTextLines has joined into m_strBody since the last
  // FinishData (all of them, also those the limit left out).
  long long m_nJoinedEntries = 0;
};

// --- CMultiPartInfoArray -------------------------------------------------------

// Owns its records (COwningArray); never written to the data files.
class CMultiPartInfoArray : public COwningArray<CMultiPartInfo> {
 public:
  CMultiPartInfoArray() = default;
  CMultiPartInfoArray(const CMultiPartInfoArray&) = delete;
  CMultiPartInfoArray& operator=(const CMultiPartInfoArray&) = delete;
  ~CMultiPartInfoArray() override { DeleteAll(); }

  void SetOwner(CMailInfo* owner) { m_pOwner = owner; }
  CMailInfo* GetOwner() const { return m_pOwner; }
  // Destroys every record; both indexes become -1.
  void DeleteAll();
  // DeleteAll, then a new record per source record (CopyRecordFrom) and
  // src's indexes; the owner stays.
  void CopyFrom(const CMultiPartInfoArray& src);
  // The first record whose content id equals id exactly (the bare id,
  // without "cid:" and angle brackets), or nullptr. Owned by the array.
  CMultiPartInfo* FindMultiPartInfoByContentID(const CString& id) const;
  // Rebuilds the records and both indexes from the owner's stored lines
  // (learning the boundary from its header lines when it has none yet).
  // Records already there are replaced. GUI thread.
  void ParseMailInfoEasy();
  // The part that would have taken the next index is not kept: a text or
  // HTML index that names it goes, with the mail's flag. TRUE when the HTML
  // index went.
  BOOL DropIndexOfPartNotKept(CMailInfo& mail);

  int m_nTextPartIndex = -1;
  int m_nHtmlPartIndex = -1;

 private:
  CMailInfo* m_pOwner = nullptr;
};

// --- CMailHeaderRange ----------------------------------------------------------

class CMailHeaderRange : public CObject {
 public:
  CMailHeaderRange() { Reset(); }
  ~CMailHeaderRange() override { Reset(); }

  void Reset();
  // Records one physical line of the field: where it starts in the field's
  // joined text (the first line gets minus the length of its name part)
  // and its index in the mail's body lines.
  void AddLine(int offset, int lineIndex);
  // The body line and column of an offset in the joined text; both -1 when
  // no recorded line starts at or before it.
  void FindLine(int offset, int& line, int& column) const;
  BOOL IsComplete() const;
  // Both the start line and the end line lie before line n.
  BOOL IsBefore(int n) const;
  // The start line up to the start column, the replacement text, the end
  // line from the end column on; empty when a line index is outside lines.
  CString Compose(const CStringArray& bodyLines) const;
  CString Compose(const CMailLines& bodyLines) const;

  CArray<int> m_nOffsets;
  CArray<int> m_nLineIndexes;
  int m_nStartLine = -1;
  int m_nEndLine = -1;
  int m_nStartColumn = -1;
  int m_nEndColumn = -1;
  int m_nRemovedLines = 0;
  CString m_strReplacement;
};

// --- CMultiPart ------------------------------------------------------------------

// Registered for dynamic creation only; it carries no behaviour and is never
// written to the data files.
class CMultiPart : public CObject {
  DECLARE_SERIAL(CMultiPart)

 public:
  CMultiPart();
  ~CMultiPart() override;
  CMultiPart(const CMultiPart&) = delete;
  CMultiPart& operator=(const CMultiPart&) = delete;

  DWORD m_dwValue1 = 0;
  DWORD m_dwValue2 = 0;
  CString m_strText1;
  CString m_strText2;
  CObArray* m_pObjects = nullptr;  // owned
};

// --- record-level routines ---------------------------------------------------------

// Logs a part record line by line to the system log and, when given, to an
// access thread's pending extended-log records (tag: the call site). With
// index >= 0 the first line names the part's place in the mail's array.
void DumpMultiPartInfo(const CMultiPartInfo& part, int index, std::vector<CStringA>* exRecords = nullptr);

// The look-alike warning flags (GetUrlCharWarningFlags) of the first web
// address in the mail's body lines that has any; 0 when none has.
DWORD GetBodyUrlWarningFlags(const CMailInfo& mail);

// The text without any U+202E (right-to-left override), as attachment
// names are shown.
CString RemoveRightToLeftOverride(const CString& text);

// Joins lines[0..count) with separator between them into out, through a
// CMemory work buffer when the plain text cannot be allocated. stopLine >= 0
// stops before that line and reports in *pCharsAtStop the text length
// reached there. FALSE when neither way could build the text: "<context> -
// CMemoryException (%d bytes)" is logged and the user is told that the
// text is cut; out keeps what was assigned.
BOOL JoinLinesWithFallback(const CStringArray& lines, INT_PTR count, const CString& separator, CString& out,
                           const char* context, int stopLine = -1, int* pCharsAtStop = nullptr);
BOOL JoinLinesWithFallback(const CMailLines& lines, INT_PTR count, const CString& separator, CString& out,
                           const char* context, int stopLine = -1, int* pCharsAtStop = nullptr);
