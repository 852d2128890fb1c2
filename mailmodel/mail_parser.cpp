// CMailParser: construction, the two ways lines come in, and the logging
// shared by the header, body and part-header steps (mail_parser_*.cpp).
#include "mailmodel/mail_parser.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/multi_part_info.h"

CMailParser::CMailParser(CMailInfo* mail, std::vector<CStringA>* exRecords)
    : CMailParserEasy(mail), m_dwDecodeWorkSize(MailModelHost().GetSettings().dwDecodeWorkMemory) {
  m_pExRecords = exRecords;
  if (mail && mail->m_pMailAccount) m_strAccount = CStringA(mail->m_pMailAccount->m_strMailAddress);
  if (mail) m_strUID = CStringA(mail->m_strUIDL);
}

CMailParser::~CMailParser() = default;

unsigned CMailParser::PtrId(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void CMailParser::ExLogLine(int tag, const CStringA& text) {
  if (!App().IsSysLogOn()) return;
  if (m_pExRecords) {
    ExLog().AppendRecordToArray(*m_pExRecords, text, tag);
  } else {
    ExLog().WriteTagged(text, tag);
  }
}

// --- the line-list calls ---------------------------------------------------------

void CMailParser::SplitLongLines(CStringListA& lines) {
  POSITION pos = lines.GetHeadPosition();
  while (pos) {
    const POSITION here = pos;
    const CStringA& line = lines.GetNext(pos);  // pos: the line after, which inserting here keeps valid
    if (line.GetLength() <= kMaxLineBytes) continue;
    std::vector<CStringA> pieces = CutLine(line);
    lines.SetAt(here, pieces.front());
    POSITION after = here;
    for (size_t i = 1; i < pieces.size(); ++i) after = lines.InsertAfter(after, pieces[i]);
  }
}

std::vector<CStringA> CMailParser::CutLine(const CStringA& line) {
  std::vector<CStringA> pieces;
  const std::string& s = line.str();
  size_t pos = 0;
  while (s.size() - pos > static_cast<size_t>(kMaxLineBytes)) {
    size_t cut = pos + static_cast<size_t>(kMaxLineBytes);
    // Not inside a quoted-printable escape ("=", "=X")...
    for (int k = 0; k < 2; ++k) {
      if (s[cut - 1] == '=' || (cut >= pos + 2 && s[cut - 2] == '=')) --cut;
    }
    // ...nor inside a UTF-8 sequence.
    for (int k = 0; k < 3 && cut > pos + 1 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; ++k) --cut;
    pieces.emplace_back(s.substr(pos, cut - pos));
    pos = cut;
  }
  pieces.emplace_back(s.substr(pos));
  if (App().IsSysLogOn()) {
    LogPrintf(SysLog(), "CMailParser - a line of %d bytes is taken in %d pieces (longer than %d bytes)",
              line.GetLength(), static_cast<int>(pieces.size()), kMaxLineBytes);
  }
  return pieces;
}

void CMailParser::ParseHeader(CStringListA& lines) {
  SplitLongLines(lines);
  m_phase = Phase::Header;
  m_header = HeaderState{};
  EntryTrace("> CMailParser::ParseHeader(StringList(n=%d), MailAccount=%s, UID=%s)...",
             static_cast<int>(lines.GetCount()), m_strAccount, m_strUID);
  ExLogF(__LINE__, "> CMailParser::ParseHeader(StringList(n=%d), UID=%s)...", static_cast<int>(lines.GetCount()),
         m_strUID);
  m_header.entered = true;
  for (;;) {
    if (lines.IsEmpty()) {
      HeaderStep(nullptr, nullptr);
      break;
    }
    CStringA line = lines.RemoveHead();
    const std::string_view view = line.view();
    std::string_view nextView;
    if (!lines.IsEmpty()) nextView = lines.GetHead().view();
    const HeaderStepResult result = HeaderStep(&view, lines.IsEmpty() ? nullptr : &nextView);
    if (result == HeaderStepResult::EndedBefore) {
      lines.AddHead(line);
      break;
    }
    if (result == HeaderStepResult::Ended) break;
  }
}

void CMailParser::ParseBody(CStringListA& lines, bool multiPart) {
  SplitLongLines(lines);
  BeginBody(multiPart, lines.GetCount());
  for (;;) {
    if (lines.IsEmpty()) {
      BodyStep(nullptr, nullptr);
      break;
    }
    const CStringA line = lines.RemoveHead();
    const std::string_view view = line.view();
    std::string_view nextView;
    if (!lines.IsEmpty()) nextView = lines.GetHead().view();
    BodyStep(&view, lines.IsEmpty() ? nullptr : &nextView);
  }
  EndBody();
}

void CMailParser::ParseBodySinglePart(CStringListA& lines) { ParseBody(lines, false); }

void CMailParser::ParseBodyMultiPart(CStringListA& lines) { ParseBody(lines, true); }

void CMailParser::ParseMail(CStringListA& lines) {
  ParseHeader(lines);
  if (m_pMailInfo->m_bMultiPart) {
    ParseBodyMultiPart(lines);
  } else {
    ParseBodySinglePart(lines);
  }
}

// --- bytes as they arrive ------------------------------------------------------------

void CMailParser::SetSource(std::shared_ptr<const std::string> source) {
  m_pSource = source;
  m_strBodyLines.AttachSource(std::move(source));
}

void CMailParser::Feed(std::string_view bytes) {
  ViewPendingInSource();
  while (!bytes.empty()) {
    TextFacts facts;
    const size_t lf = FindLineEnd(bytes, facts);
    if (lf == std::string_view::npos) {
      KeepPending();
      m_strPartial.append(bytes);
      // A line that never ends is taken in pieces as it grows; the piece
      // boundaries are those the list way in cuts (the last piece stays
      // open for what follows).
      while (m_strPartial.size() > static_cast<size_t>(kMaxLineBytes) + 3) {
        std::vector<CStringA> pieces = CutLine(CStringA(m_strPartial));
        for (size_t i = 0; i + 1 < pieces.size(); ++i) TakeOwnedLine(std::move(pieces[i].str()));
        m_strPartial = std::move(pieces.back().str());
      }
      return;
    }
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf + 1);
    m_nBytesAhead = bytes.size();
    if (!m_strPartial.empty()) {
      m_strPartial.append(line);
      TakePartialLine();
      continue;
    }
    // The whole line is in this piece: it is read where it stands.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > static_cast<size_t>(kMaxLineBytes)) {
      for (CStringA& piece : CutLine(CStringA(line))) TakeOwnedLine(std::move(piece.str()));
      continue;
    }
    // A CR taken off was plain.
    facts.plainPrefix = std::min(facts.plainPrefix, line.size());
    TakeLine(line, facts);
  }
  KeepPending();
  m_nBytesAhead = 0;
}

// The pending line may be a view of the piece being fed, which its caller
// may reuse once Feed returns: from then on it lives in m_strPending, or,
// when it stands in the source, it is kept as its place there.
void CMailParser::KeepPending() {
  if (!m_bHavePending || m_bPendingInSource || m_pendingLine.data() == m_strPending.data()) return;
  // A line of the source stays there: only its place is kept.
  if (FindInSource(m_pendingLine, m_nPendingSourceOffset)) {
    m_bPendingInSource = true;
    return;
  }
  m_strPending.assign(m_pendingLine);
  m_pendingLine = m_strPending;
}

// The partial line is complete: without its CR, cut when over-long.
void CMailParser::TakePartialLine() {
  if (!m_strPartial.empty() && m_strPartial.back() == '\r') m_strPartial.pop_back();
  if (m_strPartial.size() > static_cast<size_t>(kMaxLineBytes)) {
    const CStringA line(std::move(m_strPartial));
    m_strPartial.clear();
    for (CStringA& piece : CutLine(line)) TakeOwnedLine(std::move(piece.str()));
    return;
  }
  TakeOwnedLine(std::move(m_strPartial));
  m_strPartial.clear();
}

void CMailParser::TakeLine(std::string_view line, const TextFacts& facts) {
  ++m_nLinesTaken;
  if (m_bHavePending) {
    m_pLineFacts = m_bPendingFactsKnown ? &m_pendingFacts : nullptr;
    ProcessLine(&m_pendingLine, &line);
    m_pLineFacts = nullptr;
  }
  m_pendingLine = line;
  m_pendingFacts = facts;
  m_bPendingFactsKnown = true;
  m_bHavePending = true;
}

// A line in a buffer of its own becomes the pending line. The buffers
// trade places, so that a line costs no allocation once they have grown
// to the mail's line length.
void CMailParser::TakeOwnedLine(std::string&& line) {
  std::string owned;
  owned.swap(line);
  const std::string_view view = owned;
  ++m_nLinesTaken;
  if (m_bHavePending) {
    m_pLineFacts = m_bPendingFactsKnown ? &m_pendingFacts : nullptr;
    ProcessLine(&m_pendingLine, &view);
    m_pLineFacts = nullptr;
  }
  m_strPending.swap(owned);
  m_pendingLine = m_strPending;
  m_bPendingFactsKnown = false;
  m_bHavePending = true;
  // The old pending buffer goes back to the caller's string for reuse.
  owned.clear();
  line.swap(owned);
}

void CMailParser::Finish() {
  ViewPendingInSource();
  if (!m_strPartial.empty()) TakePartialLine();
  EndOfInput();
}

void CMailParser::ProcessLine(const std::string_view* line, const std::string_view* next) {
  if (m_phase == Phase::Header) {
    if (!m_header.entered) {
      EntryTrace("> CMailParser::ParseHeader(StringList(n=%d), MailAccount=%s, UID=%s)...",
                 static_cast<int>(m_nLinesTaken), m_strAccount, m_strUID);
      ExLogF(__LINE__, "> CMailParser::ParseHeader(StringList(n=%d), UID=%s)...", static_cast<int>(m_nLinesTaken),
             m_strUID);
      m_header.entered = true;
    }
    const HeaderStepResult result = HeaderStep(line, next);
    if (result == HeaderStepResult::Continue) return;
    BeginBody(m_pMailInfo->m_bMultiPart != FALSE, m_nLinesTaken);
    if (result == HeaderStepResult::Ended && line) return;
    // The line that ended the header by its size is the first body line;
    // and a header that ran to the end leaves the body its last pass.
  }
  if (m_phase == Phase::Body) BodyStep(line, next);
}

void CMailParser::EndOfInput() {
  if (m_bHavePending) {
    // The last line stands in m_strPending, in the source or in the piece
    // fed last.
    const bool owned = m_pendingLine.data() == m_strPending.data();
    const std::string last = owned ? std::move(m_strPending) : std::string();
    m_strPending.clear();
    const std::string_view view = owned ? std::string_view(last) : m_pendingLine;
    m_bHavePending = false;
    m_pendingLine = std::string_view();
    const TextFacts facts = m_pendingFacts;
    m_pLineFacts = m_bPendingFactsKnown ? &facts : nullptr;
    m_bPendingFactsKnown = false;
    ProcessLine(&view, nullptr);
    m_pLineFacts = nullptr;
  }
  if (m_phase == Phase::Header) ProcessLine(nullptr, nullptr);
  if (m_phase == Phase::Body && !m_bListExhausted) BodyStep(nullptr, nullptr);
  if (m_phase == Phase::Body) EndBody();
}
