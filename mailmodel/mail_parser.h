// CMailParser: the full MIME parser. The access thread builds one on its
// stack for every message it fetches and hands it the received lines; the
// parser fills the mail record (CMailInfo) with what the header and the
// body say: sender, subject, date, content type, the decoded body lines,
// the part records, the attachment names and records, the HTML lines and
// the HTML part's text. It returns nothing; the record is the result.
//
// Two ways in:
// - the line list of a reply (8-bit lines without CR LF, the final "." line
//   included): ParseHeader, then ParseBodyMultiPart when the record is
//   multipart after the header, else ParseBodySinglePart (or ParseMail for
//   the three), each consuming lines from the list's head;
// - the reply's bytes as they arrive, in pieces of any size: Feed, then
//   Finish. Lines are cut at LF (a CR before it dropped) and run through the
//   same machine, one line behind, so that every decision that looks at the
//   next line sees it. Both ways give the same record.
//
// Bad mail never stops the parse and never loses text: missing, misplaced
// and superfluous boundaries are repaired and logged, nesting, line length
// and header size have named limits (below) past which the rest is still
// kept as body lines, and every decoding failure becomes U+FFFD.
//
// The parser is used by one thread and lives for one message. It never
// owns the mail record; part records move into the record's arrays, which
// own them from then on. Extended-log lines go to the owning access
// thread's pending records when given, else straight to the extended log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailbase/mail_lines.h"
#include "mailmodel/mail_parser_easy.h"
#include "platform/cstring.h"
#include "platform/text_scan.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;
class CMultiPartInfo;

// Open boundary levels (the mail's own included). A multipart part nested
// deeper is not opened: its lines stay body lines of the part around it.
constexpr int kMaxMimeDepth = 32;
// Longer received lines are taken in pieces of at most this many bytes
// (never inside a quoted-printable escape or a UTF-8 sequence).
constexpr int kMaxLineBytes = 1 << 20;
// Bytes of header lines read as the header; a line that would go past them
// ends the header and begins the body.
constexpr int kMaxHeaderBytes = 1 << 20;

class CMailParser : public CMailParserEasy {
 public:
  // mail is filled, never owned; exRecords: the pending extended-log
  // records of the access that fetched it, or null.
  explicit CMailParser(CMailInfo* mail, std::vector<CStringA>* exRecords = nullptr);
  ~CMailParser() override;

  // --- the line-list calls of the access thread ---
  // Reads the header from the head of lines, up to and including the blank
  // line that ends it.
  void ParseHeader(CStringListA& lines);
  // Consume the rest of the list.
  void ParseBodySinglePart(CStringListA& lines);
  void ParseBodyMultiPart(CStringListA& lines);
  // ParseHeader, then the body parser the header asks for.
  void ParseMail(CStringListA& lines);

  // --- the same on bytes as they arrive ---
  // The received source the pieces fed stand in (the access thread's copy
  // of the reply, appended to as it arrives), given before the first
  // Feed: body lines stored as they stand there are kept as places in it,
  // and the record shares it instead of holding its text twice. Pieces fed
  // from elsewhere are still read; their lines are copied.
  void SetSource(std::shared_ptr<const std::string> source);
  void Feed(std::string_view bytes);
  // The end of the reply: the last line without LF, the last passes, and
  // the body's closing steps.
  void Finish();

  // --- the line steps (public for their tests) ---
  // The current line (m_strLine) of a body: decoded into zero or more body
  // lines with the part's encoding and code page.
  void LineProcDecodeText(UINT encoding, UINT codePage, int lineCounter);
  // One line of a part header, and the evaluation of the field that has
  // just finished.
  void LineProcMultiPartHeader(CMultiPartInfo* part, int lineCounter);
  void ProcMultiPartHeader(CMultiPartInfo* part, int lineCounter);
  // Registers the current part's (or the mail header's) attachment name and
  // record; TRUE when a name was registered.
  BOOL LineProcMultiPartHeaderAttachment();
  // One line of an attachment part: decoded bytes to the decode buffer, the
  // raw line to the body lines.
  void LineProcAttachmentLine(CMultiPartInfo* part);
  // At an attachment's end: archive entry names and the macro mark.
  void LineProcAttachmentVba(CMultiPartInfo* part);

  // The decode buffer's work size for this parse; the mail-model
  // settings' dwDecodeWorkMemory unless set.
  void SetDecodeWorkSize(DWORD bytes) { m_dwDecodeWorkSize = bytes; }

  // Body lines stored so far (the record gets them at the end).
  const CMailLines& GetBodyLines() const { return m_strBodyLines; }

 private:
  enum class Phase { Header, Body, Done };
  enum class HeaderStepResult { Continue, Ended, EndedBefore };

  // The header machine: one pass per line; line null is the pass after the
  // last line. next is the line after it, or null.
  HeaderStepResult HeaderStep(const std::string_view* line, const std::string_view* next);
  void FinishHeaderField(int finished);
  void EndHeader();
  void AddHeaderLine(std::string_view line);

  // The body machine; ParseBody runs it over every line of the list.
  void ParseBody(CStringListA& lines, bool multiPart);
  void BeginBody(bool multipart, INT_PTR listCount);
  void BodyStep(const std::string_view* line, const std::string_view* next);
  bool ReadBodyLine(const std::string_view* line, const std::string_view* next);
  void DetermineState();
  void MultiPartPass();
  // Pops levels after an end boundary (or an outer boundary): logs the
  // ILLEGAL line when n inner levels were skipped.
  void PopLevels(int n, int pops);
  void StartPartCommon();
  void ClassifyAtHeaderEnd(CMultiPartInfo& part);
  void RegisterEmbeddedMessage(CMultiPartInfo& part);
  void CollectTextLines(CMultiPartInfo& part, int endLine, bool count);
  void FinishCurrentPart();
  void CollectHtmlSource();
  void EndBody();
  void MergeHeaderRange(CMailHeaderRange& range, const char* field);

  // The complete text of LineProcDecodeText (decoded, or a raw line) stored
  // without the wide form when it reads as itself (plain ASCII, UTF-8);
  // false when it was not stored.
  // known: what the intake found out about text when it is the current
  // line as received, else null (the text is read here).
  bool StoreTextDirectly(std::string_view text, bool decoded, UINT codePage, bool references,
                         const TextFacts* known = nullptr);
  // Stores bytes of the current line (m_strLine) that are in the stored
  // form as a body line: a place in the source when the line came from
  // there, else a copy. Inline: every received body line passes here.
  // ascii: the piece is known to be ASCII (its length in units is then
  // its size, and nothing reads it again to count them).
  void AddCurrentLineBytes(std::string_view piece, bool ascii) {
    if (m_bLineInSource && !piece.empty()) {
      // The current line is the source's bytes at m_nLineSourceOffset as
      // they stand: ReadBodyLine, which alone changes it, keeps the two
      // together (a change anywhere else must clear m_bLineInSource).
      if (size_t at = 0; PlaceIn(m_strLine.view(), piece, at)) {
        m_strBodyLines.AddSourceLine(m_nLineSourceOffset + at, piece.size(), ascii);
        return;
      }
    }
    if (ascii) {
      m_strBodyLines.AddCheckedAscii(piece);
    } else {
      m_strBodyLines.AddStoredForm(piece);
    }
  }
  // Where bytes stand in the source, when they do.
  bool FindInSource(std::string_view bytes, size_t& offset) const {
    return m_pSource && PlaceIn(*m_pSource, bytes, offset);
  }
  // Whether part lies within whole, and at which offset.
  static bool PlaceIn(std::string_view whole, std::string_view part, size_t& offset) {
    const auto base = reinterpret_cast<std::uintptr_t>(whole.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (at < base || at - base > whole.size() || part.size() > whole.size() - (at - base)) return false;
    offset = static_cast<size_t>(at - base);
    return true;
  }
  // A pending line kept as its place in the source is a view again (at
  // the start of a piece, or at the end).
  void ViewPendingInSource() {
    if (!m_bPendingInSource) return;
    m_pendingLine = std::string_view(m_pSource->data() + m_nPendingSourceOffset, m_pendingLine.size());
    m_bPendingInSource = false;
  }

  // Line intake shared by both ways in. Lines are handed on as views of
  // the bytes where they stand (the piece being fed, the partial line, the
  // list's strings); only the line kept for the next one's arrival is
  // copied, and only when its piece ends.
  void TakePartialLine();
  void TakeLine(std::string_view line, const TextFacts& facts);
  void TakeOwnedLine(std::string&& line);
  void KeepPending();
  void ProcessLine(const std::string_view* line, const std::string_view* next);
  void EndOfInput();
  // Splits lines longer than kMaxLineBytes in place.
  void SplitLongLines(CStringListA& lines);
  static std::vector<CStringA> CutLine(const CStringA& line);

  // Logging: the extended log (tagged with the call site), and the trace of
  // the parse that /LOGEX switches on.
  template <typename... A>
  void ExLogF(int tag, const char* fmt, const A&... args);
  template <typename... A>
  void TraceF(int tag, const char* fmt, const A&... args);
  void ExLogLine(int tag, const CStringA& text);
  static unsigned PtrId(const void* p);

  Phase m_phase = Phase::Header;

  // Header pass state.
  struct HeaderState {
    CStringA date, from, subject, messageId, contentType, encoding, received;
    std::vector<CStringA> receivedList;
    CMailLines headerLines;
    CTime headerTime;
    CStringA headerDateText;
    int encodedWord = 0;
    bool splitHeader = false;
    UINT subjectCodePage = 0;
    int lineCounter = 0;
    long long bytes = 0;
    bool entered = false;
  } m_header;

  // Body pass state.
  bool m_bMultiPartBody = false;
  bool m_bBodyStarted = false;
  bool m_bBeforeFirstBoundary = true;
  bool m_bFirstLine = true;
  bool m_bListExhausted = false;
  bool m_bFinalDotLine = false;
  const std::string_view* m_pNextLine = nullptr;
  int m_nLineCounter = 0;
  int m_nBodyLinesAtEnd = -1;  // body lines stored before the pass after the last line
  // The decode buffer was prepared for the current part's attachment (its
  // name registered); only then does it take the part's bytes.
  bool m_bAttachmentBuffered = false;
  UINT m_uHtmlEncoding = 0;
  UINT m_uHtmlCodePage = 0;
  std::unique_ptr<CMultiPartInfo> m_pPart;

  DWORD m_dwDecodeWorkSize = 0;
  // The bytes of one attachment line, reused from line to line.
  std::string m_strAttachmentBytes;

  // Line intake.
  std::string m_strPartial;
  std::string m_strPending;
  std::string_view m_pendingLine;  // in m_strPending, or in the piece being fed
  bool m_bHavePending = false;
  // What the intake's cut found out about the pending line (a line cut
  // elsewhere is read again where it is stored).
  TextFacts m_pendingFacts;
  bool m_bPendingFactsKnown = false;
  // The same for the line being processed, and then for the current line.
  const TextFacts* m_pLineFacts = nullptr;
  TextFacts m_lineFacts;
  bool m_bLineFactsKnown = false;
  INT_PTR m_nLinesTaken = 0;
  // The received source (SetSource), and the current line's place in it.
  std::shared_ptr<const std::string> m_pSource;
  size_t m_nLineSourceOffset = 0;
  bool m_bLineInSource = false;
  // The pending line between two pieces, when it stands in the source: its
  // place (the source may move as it grows).
  size_t m_nPendingSourceOffset = 0;
  bool m_bPendingInSource = false;
  // Bytes of the piece being fed after the current line: what the body
  // lines have at least to hold when the server's size is not known.
  size_t m_nBytesAhead = 0;
};

template <typename... A>
void CMailParser::ExLogF(int tag, const char* fmt, const A&... args) {
  if (!App().IsSysLogOn()) return;
  ExLogLine(tag, CStringA(FormatA(fmt, args...)));
}

template <typename... A>
void CMailParser::TraceF(int tag, const char* fmt, const A&... args) {
  if (!App().IsLogExOn() || !App().IsSysLogOn()) return;
  ExLogLine(tag, CStringA(FormatA(fmt, args...)));
}
