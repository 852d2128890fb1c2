// CMailParserEasy: the base of the mail parsers. It holds what the parsers
// share: the line machine of statements and part states, the boundary
// lists, the parsers of header-field values (Content-Type,
// Content-Disposition, Content-ID, tokens, Date, Received), the per-part
// work strings and the decode buffer. On its own it re-reads a stored mail
// record: ParseHeaderEasy learns the boundary and the transfer encoding from
// the stored header lines, ParseBodyMultiPartEasy rebuilds the part records
// from the stored body lines.
//
// One parser object serves one mail on one thread; it never owns the mail
// record. Nothing here throws on malformed input: unknown fields are
// skipped, a missing end boundary closes the last part.
#pragma once

#include <string_view>
#include <vector>

#include "core/app_services.h"
#include "core/log_file.h"
#include "core/mail_decoder.h"
#include "htmltext/html_to_text.h"
#include "mailmodel/memory.h"
#include "mailmodel/multi_part_info.h"
#include "platform/collections.h"
#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CAttachmentFile;
class CMailInfo;

// Statements: which header field is open, or which boundary event a line
// was.
constexpr int STATEMENT_NULL = 0;
constexpr int STATEMENT_DATE = 1;
constexpr int STATEMENT_FROM = 2;
constexpr int STATEMENT_REPLY_TO = 3;
constexpr int STATEMENT_TO = 4;
constexpr int STATEMENT_CC = 5;
constexpr int STATEMENT_SUBJECT = 6;
constexpr int STATEMENT_MESSAGE_ID = 7;
constexpr int STATEMENT_CONTENT_TYPE = 8;
constexpr int STATEMENT_CONTENT_TRANSFER_ENCODING = 9;
constexpr int STATEMENT_CONTENT_DISPOSITION = 10;
constexpr int STATEMENT_CONTENT_DESCRIPTION = 11;
constexpr int STATEMENT_CONTENT_ID = 12;
constexpr int STATEMENT_CONTENT_LOCATION = 13;
constexpr int STATEMENT_RECEIVED = 14;
constexpr int STATEMENT_MIME_VERSION = 15;
constexpr int STATEMENT_ALL_MULTIPART_BEFORE = 16;
constexpr int STATEMENT_ALL_MULTIPART_AFTER = 17;
constexpr int STATEMENT_BOUNDARY_START = 18;
constexpr int STATEMENT_BOUNDARY_END_START = 19;
constexpr int STATEMENT_BOUNDARY_END = 20;

// Part states.
constexpr int MULTIPART_PART_NONE = 0;
constexpr int MULTIPART_PART_HEADER = 1;
constexpr int MULTIPART_PART_HEADER_END = 2;
constexpr int MULTIPART_PART_BODY = 3;
constexpr int MULTIPART_PART_BODY_END = 4;

// Narrow lists of boundary lines, innermost first.
using CStringListA = CList<CStringA, const CStringA&>;

class CMailParserEasy : public CMailDecoder {
 public:
  // The parser works on mail (not owned), which must outlive it.
  explicit CMailParserEasy(CMailInfo* mail);
  ~CMailParserEasy() override;
  CMailParserEasy(const CMailParserEasy&) = delete;
  CMailParserEasy& operator=(const CMailParserEasy&) = delete;

  // --- the line machine ---
  void SetStatement(int statement);
  // partState -1 leaves the part state as it is.
  void SetStatementBody(int statement, int partState);
  // The statement whose value is complete now (see the source); clears the
  // set mark.
  int GetFinishedStatement();
  BOOL IsBoundaryEnd() const;
  BOOL IsBoundaryLine() const;
  BOOL IsBoundaryStart() const;
  // "MP_PART_HEADER", ...; "NULL" for other values. -1: the current state.
  const char* GetPartStateName(int state = -1) const;

  // --- field parsers and tests (the full parser uses them too) ---
  // TRUE when line begins with name (ASCII case folded); valueOffset gets
  // the position after the name and the blanks and tabs after it. With
  // skipOneBlank one leading blank or tab of the line is passed over first.
  static BOOL MatchHeaderName(const CStringA& line, const char* name, int& valueOffset, BOOL skipOneBlank = FALSE);
  static BOOL MatchHeaderName(std::string_view line, const char* name, int& valueOffset, BOOL skipOneBlank = FALSE);
  static BOOL MatchHeaderName(const CString& line, const wchar_t* name, int& valueOffset, BOOL skipOneBlank = FALSE);
  // Index of the line in a boundary list (0 innermost), or -1; lines are
  // compared exactly (a wide line as ANSI text).
  static int FindBoundary(const CString& line, const CStringListA& list);
  static int FindBoundary(const CStringA& line, const CStringListA& list);
  static int FindBoundary(std::string_view line, const CStringListA& list);

  // One parameter of a field value from pos: name and value (quotes
  // removed). Returns the position reached.
  static int ParseParameter(const CStringA& text, int pos, CStringA& name, CStringA& value, BOOL skipSeparator);
  // type/subtype (lower case), charset, boundary and the decoded name
  // parameter. With range, a decoded name's place in the field's lines is
  // recorded there.
  void ParseContentType(const CStringA& value, CStringA& type, CStringA& subType, CStringA& charset,
                        CStringA& boundary, CString& name, CMailHeaderRange* range = nullptr);
  // Disposition type (as written) and the decoded filename (RFC 2047 words
  // or RFC 2231 pieces).
  void ParseContentDisposition(const CStringA& value, CStringA& type, CString& fileName,
                               CMailHeaderRange* range = nullptr);
  static void ParseMessageId(const CStringA& value, CStringA& id);
  static void ParseToken(const CStringA& value, CStringA& token);
  // A Date value (or the date part of a Received value): time is the
  // instant (0 when the text is no date), dateText that time in the mail
  // date format. An unreadable date leaves dateText unchanged.
  static void ParseDate(const CStringA& text, CTime& time, CStringA& dateText);
  // The collected Received values (newest first): the sending host of the
  // oldest hop that names an IPv4 address, and the date of the newest.
  static void ParseReceived(const std::vector<CStringA>& values, CString& host, CTime& time, CStringA& dateText);

  static BOOL SetIfEmpty(CString& target, const CStringA& value);
  static BOOL SetIfEmpty(CCompactText& target, const CStringA& value) {
    if (!target.IsEmpty()) return FALSE;
    target = CString(value);
    return TRUE;
  }
  static BOOL SetIfZero(int& target, int value);
  static BOOL SetIfZero(UINT& target, UINT value);
  // Keeps fileName unless it is empty or a strict prefix of name.
  static void ChooseFileName(CString& fileName, const CString& name);
  // Disposition "attachment", or "inline" with subtype pdf or type image
  // (disposition compared without case).
  static BOOL IsAttachment(const CMultiPartInfo& part);
  static BOOL IsBlankLine(const CStringA& line);
  static BOOL IsBlankLine(const CString& line);

  // --- easy parse of a stored record ---
  void ParseHeaderEasy(const CMailLines& headerLines);
  void ParseBodyMultiPartEasy(const CMailLines& bodyLines);
  void ProcPartHeaderEasy(CMultiPartInfo* part);

  // --- members, in the record's order ---
  // The access thread's pending extended-log records (full parser), or null.
  std::vector<CStringA>* m_pExRecords = nullptr;
  CMailInfo* m_pMailInfo = nullptr;
  int m_nStatement = STATEMENT_NULL;
  int m_nPrevStatement = STATEMENT_NULL;
  int m_nPartState = MULTIPART_PART_NONE;
  int m_nPrevPartState = MULTIPART_PART_NONE;
  int m_nPartStateLines = 0;
  BOOL m_bStatementSet = FALSE;
  CString m_strName;
  BOOL m_bMainText = FALSE;
  BOOL m_bMainHtml = FALSE;
  CString m_strFolder;
  CString m_strFileNames;
  BOOL m_bAskedOverwrite = FALSE;
  BOOL m_bCancelled = FALSE;
  CMemory m_memDecoded;
  CStringA m_strLine;                 // full parser
  const char* m_pszLine = nullptr;    // full parser
  CMailLines m_strBodyLines;          // full parser
  std::string m_strDecodeBuffer;      // full parser
  CStringA m_strAccount;
  CStringA m_strUID;
  CStringA m_strSubject;              // full parser
  CStringA m_strPartContentType;
  CStringA m_strPartType;
  CStringA m_strPartSubType;
  CStringA m_strPartCharset;
  CStringA m_strPartEncodingText;
  CStringA m_strPartEncoding;
  CStringA m_strPartDisposition;
  CStringA m_strPartDescription;
  CStringA m_strPartDispositionType;
  CStringA m_strPartContentIDText;
  CStringA m_strPartContentID;
  CStringA m_strPartLocation;
  CString m_strCurrentBoundary;
  CString m_strPartName;
  CString m_strPartFileName;
  int m_nArchiveKind = 0;             // full parser
  CStringA m_strBoundaryMessage;
  BOOL m_bLineComplete = TRUE;        // full parser (the six flags)
  BOOL m_bPartText = FALSE;
  BOOL m_bPartApplication = FALSE;
  BOOL m_bHtmlPart = FALSE;
  BOOL m_bMailFinished = FALSE;
  BOOL m_bPartReset = FALSE;
  int m_nValueOffset = 0;
  int m_nFinishedStatement = STATEMENT_NULL;
  int m_nPartStartLine = 0;           // full parser
  int nCurrentMultiPartLevel = -1;
  CStringArrayA m_strLevelTypes;      // full parser
  CStringArray m_strHtmlSourceLines;  // full parser
  CStringListA strBoundaryList;
  CStringListA strBoundaryEndList;
  CMailHeaderRange m_ContentTypeRange;
  CMailHeaderRange m_ContentDispositionRange;
  CAttachmentFile* pAttachmentFile = nullptr;  // full parser, not owned
  CHtmlSource m_htmlSource;                          // full parser
  CArray<int> nMultiPartLineArray;                   // full parser

 protected:
  // Log helpers: system log only, or system and user log.
  template <typename... A>
  static void SysTrace(const char* fmt, const A&... args);
  template <typename... A>
  static void EntryTrace(const char* fmt, const A&... args);

  // Step 2 of the body passes on one line; walk selects the attachment
  // walk's differences. current may be deleted or replaced by the caller
  // afterwards, never here.
  void ClassifyBodyLine(const CString& line, CMultiPartInfo* current, bool walk, bool& firstLine);
  // Ends a part header on its blank line (SetStatementBody(0, 2)).
  void EndPartHeader(CMultiPartInfo* current, bool walk);
  // Whether line is one of the open start or end boundaries.
  bool IsKnownBoundary(const CString& line) const;
  // Pops e + 1 levels after an end boundary.
  void PopBoundaryLevels(int e, bool emptyWhenNone);
  // Step 3's header-end bookkeeping: body index, text/image/attachment
  // flags. updateMail sets the mail's text/plain and HTML part (easy pass).
  void ClassifyPartAtHeaderEnd(CMultiPartInfo& part, int nextLine, bool updateMail);
  // Step 3's body-line bookkeeping.
  static void CountBodyLine(CMultiPartInfo& part, const CString& line, int lineIndex);
  // Parses the collected Content-Type into the part work strings and
  // m_strPartName, and applies it to part where still unset.
  void ApplyPartContentType(CMultiPartInfo& part, UINT* pCharSet);
  void PushBoundary(const CStringA& boundary);
};

template <typename... A>
void CMailParserEasy::SysTrace(const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintf(SysLog(), fmt, args...);
}

template <typename... A>
void CMailParserEasy::EntryTrace(const char* fmt, const A&... args) {
  SysAndUserLog(fmt, args...);
}
