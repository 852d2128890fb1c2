// CMailParser's body machine: the single-part pass and the multipart state
// machine with its stack of boundaries, which tolerates missing, misplaced
// and superfluous boundaries and logs what it repaired.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/charset.h"
#include "mailmodel/attachment_file.h"
#include "htmltext/html_to_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/multi_part_info.h"

namespace {

// The message's size as the server listed it is room enough for its body
// lines in most mails: their block then never moves while it grows. The
// server's word is taken up to a bound, and only as a hint: what cannot
// be had up front is grown into as the lines come.
// With the received source at hand most lines stay there, and only the
// line table needs the room.
void ReserveBodyLines(CMailLines& lines, size_t listedSize, bool shared) {
  constexpr size_t kMaxReservedBytes = size_t{64} << 20;
  constexpr size_t kBytesPerLine = 64;
  const size_t bytes = std::min<size_t>(listedSize, kMaxReservedBytes);
  if (bytes == 0) return;
  try {
    lines.Reserve(bytes / kBytesPerLine, shared ? 0 : bytes);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

// A text attachment's lines are at most what is left of the piece being
// read, in lines about as long as its first: room for them up front
// instead of growing the array (and moving its strings) step by step.
void ReserveAttachmentLines(CAttachmentFile& file, size_t bytesAhead, int firstLineLength) {
  constexpr size_t kMaxReservedLines = 1024;
  const size_t lines = std::min(bytesAhead / (static_cast<size_t>(firstLineLength) + 2) + 1, kMaxReservedLines);
  try {
    file.Reserve(static_cast<INT_PTR>(lines));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

// The record stays with the mail: room the estimate left unused beyond
// what growing would have left goes back.
void TrimAttachmentLines(CAttachmentFile& file) {
  if (file.GetCapacity() > 2 * file.GetSize() + 16) file.FreeExtra();
}

}  // namespace

void CMailParser::BeginBody(bool multipart, INT_PTR listCount) {
  CMailInfo& mail = *m_pMailInfo;
  m_phase = Phase::Body;
  m_bMultiPartBody = multipart;
  m_bBodyStarted = true;
  m_bBeforeFirstBoundary = true;
  m_bFirstLine = true;
  m_bListExhausted = false;
  m_nLineCounter = 0;
  m_nBodyLinesAtEnd = -1;
  m_pPart.reset();
  // Without the server's size, the rest of the piece at hand is body.
  ReserveBodyLines(m_strBodyLines, mail.m_nSize != 0 ? static_cast<size_t>(mail.m_nSize) : m_nBytesAhead,
                   m_pSource != nullptr);
  m_strSubject = CStringA(mail.m_strSubject);
  const char* name = multipart ? "ParseBodyMultiPart" : "ParseBodySinglePart";
  EntryTrace("> CMailParser::%s(StringList(n=%d), MailAccount=%s, UID=%s)...", name, static_cast<int>(listCount),
             m_strAccount, m_strUID);
  ExLogF(__LINE__, "> CMailParser::%s()...", name);
  if (!multipart) {
    SetStatementBody(STATEMENT_NULL, -1);
    // A mail without a Content-Type is text (the MIME default), so its
    // transfer encoding is decoded like that of any text.
    m_bPartText = (m_bMainText || (mail.m_strContentType.IsEmpty() && mail.m_strContentSubType.IsEmpty())) ? TRUE
                                                                                                           : FALSE;
    if (m_bMainHtml) {
      m_uHtmlEncoding = mail.m_uEncoding;
      m_uHtmlCodePage = mail.m_uCharSet;
    }
    return;
  }
  mail.m_bTextPlain = FALSE;
  mail.m_bTextHtml = FALSE;
  mail.m_MultiPartInfoArray.m_nTextPartIndex = -1;
  mail.m_MultiPartInfoArray.m_nHtmlPartIndex = -1;
  if (!mail.Extras().m_strBoundary.IsEmpty()) {
    strBoundaryList.AddHead(mail.Extras().m_strBoundary);
    TraceF(__LINE__, "recv=%d strBoundaryList.AddHead(%s) : length=%d", m_nLineCounter, mail.Extras().m_strBoundary,
           static_cast<int>(strBoundaryList.GetCount()));
  }
  if (!mail.Extras().m_strBoundaryEnd.IsEmpty()) {
    strBoundaryEndList.AddHead(mail.Extras().m_strBoundaryEnd);
    TraceF(__LINE__, "recv=%d strBoundaryEndList.AddHead(%s) : length=%d", m_nLineCounter,
           mail.Extras().m_strBoundaryEnd, static_cast<int>(strBoundaryEndList.GetCount()));
  }
  SetStatementBody(STATEMENT_NULL, -1);
  TraceF(__LINE__, "recv=%d SetStatementBody(NULL)", m_nLineCounter);
  TraceF(__LINE__, "recv=%d Loop start", m_nLineCounter);
}

// Steps 1 to 6 of reading a line. False on the final "." line, whose pass
// skips the state determination and the part-header handling.
bool CMailParser::ReadBodyLine(const std::string_view* line, const std::string_view* next) {
  m_pNextLine = next;
  m_bFinalDotLine = false;
  if (!line) {
    m_bListExhausted = true;
    // What the pass after the last line stores is none of the mail's text.
    m_nBodyLinesAtEnd = static_cast<int>(m_strBodyLines.GetSize());
    m_bLineFactsKnown = false;
    m_bLineInSource = false;
    m_strLine.Empty();
    SetStatementBody(STATEMENT_NULL, -1);
    TraceF(__LINE__, "recv=%d SetStatementBody(NULL) [%s]", m_nLineCounter, m_strLine);
  } else {
    // Into the reused current line: the one copy the line has on its way.
    // The line never stands in the current line itself, so the copy needs
    // none of the overlap care of a general assignment. Its place in the
    // source follows every change made to it here (the stuffed dot below).
    std::string& current = m_strLine.str();
    current.clear();
    current.append(line->data(), line->size());
    m_bLineInSource = FindInSource(*line, m_nLineSourceOffset);
    ++m_nLineCounter;
    m_bLineFactsKnown = m_pLineFacts != nullptr;
    if (m_bLineFactsKnown) m_lineFacts = *m_pLineFacts;
  }
  m_strBoundaryMessage.Empty();
  if (m_bFirstLine && !IsBlankLine(m_strLine)) {
    const char* name = m_bMultiPartBody ? "ParseBodyMultiPart" : "ParseBodySinglePart";
    SysTrace("%s First line %d [%s]", name, m_nLineCounter, m_strLine);
    ExLogF(__LINE__, "recv=%d First [%s]", m_nLineCounter, m_strLine);
    m_bFirstLine = false;
  }
  if (line && App().IsRawLogOn() && App().IsSysLogOn()) LogPrintf(SysLog(), "%d [%s]", m_nLineCounter, m_strLine);
  if (m_strLine.GetLength() > 1 && m_strLine[0] == '.') {
    m_strLine.str().erase(0, 1);
    ++m_nLineSourceOffset;
    // The dot was plain: the plain bytes are one fewer.
    if (m_lineFacts.plainPrefix > 0) --m_lineFacts.plainPrefix;
  }
  if (line && !next && m_strLine == ".") {
    m_bMailFinished = TRUE;
    SetStatementBody(STATEMENT_NULL, -1);
    m_strLine.Empty();
    m_bLineFactsKnown = false;
    m_bFinalDotLine = true;
    return false;
  }
  return true;
}

void CMailParser::BodyStep(const std::string_view* line, const std::string_view* next) {
  CMailInfo& mail = *m_pMailInfo;
  const bool determine = ReadBodyLine(line, next);
  m_bPartReset = FALSE;
  if (!m_bMultiPartBody) {
    if (!m_bFinalDotLine && m_bMainHtml && mail.m_nHtmlStartLine == -1) {
      mail.SetHtmlStartLine(static_cast<int>(m_strBodyLines.GetSize()));
    }
    LineProcDecodeText(mail.m_uEncoding, mail.m_uCharSet, m_nLineCounter);
    CollectHtmlSource();
    return;
  }
  if (determine) DetermineState();
  MultiPartPass();
}

void CMailParser::StartPartCommon() {
  m_nPartStartLine = static_cast<int>(m_strBodyLines.GetSize());
  m_bBeforeFirstBoundary = false;
  nMultiPartLineArray.Add(m_nPartStartLine);
  m_strLevelTypes.Add(CStringA());
  m_ContentTypeRange.Reset();
  m_ContentDispositionRange.Reset();
  m_bPartReset = TRUE;
}

void CMailParser::PopLevels(int n, int pops) {
  if (n > 0) {
    SysTrace("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (%d level skipped)", n);
    ExLogF(__LINE__, "recv=%d *** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (%d level skipped) [%s]",
           m_nLineCounter, n, m_strLine);
  }
  for (int k = 0; k < pops; ++k) {
    if (strBoundaryList.IsEmpty()) {
      ExLogF(__LINE__, "recv=%d *** strBoundaryList is empty! can not remove or pop", m_nLineCounter);
    }
    if (nMultiPartLineArray.IsEmpty()) {
      ExLogF(__LINE__, "recv=%d *** nMultiPartLineArray is empty! can not remove or pop", m_nLineCounter);
    }
    if (!strBoundaryList.IsEmpty()) {
      const CStringA removed = strBoundaryList.RemoveHead();
      TraceF(__LINE__, "recv=%d strBoundaryList.RemoveHead()=[%s] : length=%d", m_nLineCounter, removed,
             static_cast<int>(strBoundaryList.GetCount()));
    }
    if (!strBoundaryEndList.IsEmpty()) {
      const CStringA removed = strBoundaryEndList.RemoveHead();
      TraceF(__LINE__, "recv=%d strBoundaryEndList.RemoveHead()=[%s] : length=%d", m_nLineCounter, removed,
             static_cast<int>(strBoundaryEndList.GetCount()));
    }
    if (!nMultiPartLineArray.IsEmpty()) nMultiPartLineArray.RemoveAt(nMultiPartLineArray.GetUpperBound());
    if (!m_strLevelTypes.IsEmpty()) m_strLevelTypes.RemoveAt(m_strLevelTypes.GetUpperBound());
    --nCurrentMultiPartLevel;
    m_strCurrentBoundary = strBoundaryList.IsEmpty() ? CString() : CString(strBoundaryList.GetHead());
  }
  m_bPartReset = TRUE;
}

void CMailParser::DetermineState() {
  if (m_nPartStateLines != 0) ++m_nPartStateLines;
  const int v = FindBoundary(m_strLine, strBoundaryList);
  const int n = v == -1 ? FindBoundary(m_strLine, strBoundaryEndList) : -1;
  const int statement = m_nStatement;
  if (m_bBeforeFirstBoundary && statement == STATEMENT_NULL && v == -1) {
    SetStatementBody(STATEMENT_ALL_MULTIPART_BEFORE, -1);
    TraceF(__LINE__, "recv=%d SetStatementBody(STATEMENT_ALL_MULTIPART_BEFORE) [%s]", m_nLineCounter, m_strLine);
    return;
  }
  if (m_nPartState == MULTIPART_PART_HEADER && m_strLine.IsEmpty() && m_pPart && m_pPart->m_nHeaderLineCount >= 1) {
    SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER_END);
    TraceF(__LINE__, "recv=%d SetStatementBody(NULL, MULTIPART_PART_HEADER_END) [%s]", m_nLineCounter, m_strLine);
    return;
  }
  if (m_nPartState == MULTIPART_PART_HEADER_END && v == -1) {
    SetStatementBody(STATEMENT_NULL, MULTIPART_PART_BODY);
    TraceF(__LINE__, "recv=%d SetStatementBody(NULL, MULTIPART_PART_BODY) [%s]", m_nLineCounter, m_strLine);
    return;
  }
  const bool openStatement = statement == STATEMENT_NULL || statement == STATEMENT_ALL_MULTIPART_BEFORE ||
                             statement == STATEMENT_BOUNDARY_END;
  if (v > 0 && openStatement) {
    // The next part of an outer level while inner levels are still open
    // (their end boundaries are missing): the inner levels close here, as
    // the outer level's end boundary would close them. Read as an ordinary
    // line it would hide the part, an attachment among them, inside the
    // part before it.
    PopLevels(v, v);
  }
  if (v >= 0 && openStatement) {
    if (CString(m_strLine) == m_strCurrentBoundary) {
      SetStatementBody(STATEMENT_BOUNDARY_END_START, MULTIPART_PART_HEADER);
      TraceF(__LINE__, "recv=%d SetStatementBody(STATEMENT_BOUNDARY_END_START, MULTIPART_PART_HEADER) [%s]",
             m_nLineCounter, m_strLine);
      if (nMultiPartLineArray.IsEmpty()) {
        ExLogF(__LINE__, "recv=%d *** nMultiPartLineArray is empty! can not remove or pop", m_nLineCounter);
      } else {
        nMultiPartLineArray.RemoveAt(nMultiPartLineArray.GetUpperBound());
      }
      if (!m_strLevelTypes.IsEmpty()) m_strLevelTypes.RemoveAt(m_strLevelTypes.GetUpperBound());
      // Only the logs read the message: it is not made for nothing.
      if (App().IsSysLogOn()) {
        m_strBoundaryMessage = CStringA(FormatA("recv=%d Boundary(level=%d) End&Start: [%s]", m_nLineCounter,
                                                nCurrentMultiPartLevel, m_strLine));
      }
    } else {
      SetStatementBody(STATEMENT_BOUNDARY_START, MULTIPART_PART_HEADER);
      TraceF(__LINE__, "recv=%d SetStatementBody(STATEMENT_BOUNDARY_START, MULTIPART_PART_HEADER) [%s]",
             m_nLineCounter, m_strLine);
      ++nCurrentMultiPartLevel;
      m_strCurrentBoundary = CString(m_strLine);
      if (App().IsSysLogOn()) {
        const CStringA message(
            FormatA("recv=%d Boundary(level=%d) Start: [%s]", m_nLineCounter, nCurrentMultiPartLevel, m_strLine));
        SysTrace("%s", message);
        ExLogF(__LINE__, "%s", CStringA('-', 80));
        ExLogF(__LINE__, "%s", message);
      }
    }
    StartPartCommon();
    return;
  }
  if (n >= 0 && (statement == STATEMENT_NULL || statement == STATEMENT_BOUNDARY_END)) {
    if (nCurrentMultiPartLevel >= 0) {
      SetStatementBody(STATEMENT_BOUNDARY_END, MULTIPART_PART_BODY_END);
      TraceF(__LINE__, "recv=%d SetStatementBody(STATEMENT_BOUNDARY_END, MULTIPART_PART_BODY_END) [%s]",
             m_nLineCounter, m_strLine);
    } else {
      SetStatementBody(STATEMENT_ALL_MULTIPART_AFTER, MULTIPART_PART_BODY_END);
      TraceF(__LINE__, "recv=%d SetStatementBody(STATEMENT_ALL_MULTIPART_AFTER, MULTIPART_PART_BODY_END) [%s]",
             m_nLineCounter, m_strLine);
    }
    if (App().IsSysLogOn()) {
      m_strBoundaryMessage = CStringA(
          FormatA("recv=%d Boundary(level=%d) End: [%s]", m_nLineCounter, nCurrentMultiPartLevel, m_strLine));
    }
    PopLevels(n, n + 1);
  }
}

// The passes of the multipart body after the state determination.
void CMailParser::MultiPartPass() {
  CMailInfo& mail = *m_pMailInfo;
  const int statement = m_nStatement;
  // An end boundary met with no level open still ends the part in
  // progress: left open, its text would be collected again on every later
  // line.
  const bool endsPart = statement == STATEMENT_BOUNDARY_END_START || statement == STATEMENT_BOUNDARY_END ||
                        statement == STATEMENT_ALL_MULTIPART_AFTER;
  const bool startsPart = statement == STATEMENT_BOUNDARY_START || statement == STATEMENT_BOUNDARY_END_START;

  // 1. Part-header lines.
  if (!m_bFinalDotLine && !IsBoundaryLine() &&
      (m_nPartState == MULTIPART_PART_HEADER || m_nPartState == MULTIPART_PART_HEADER_END) && m_pPart) {
    if (!m_strLine.IsEmpty()) ++m_pPart->m_nHeaderLineCount;
    TraceF(__LINE__, "recv=%d > LineProcMultiPartHeader(%X) [%s]", m_nLineCounter, PtrId(m_pPart.get()), m_strLine);
    LineProcMultiPartHeader(m_pPart.get(), m_nLineCounter);
    TraceF(__LINE__, "recv=%d < LineProcMultiPartHeader()", m_nLineCounter);
  }
  // 2. The attachment record that receives raw lines.
  if (m_nPartState == MULTIPART_PART_HEADER_END) {
    m_nPrevStatement = STATEMENT_NULL;
  } else if (pAttachmentFile) {
    if (m_nPartState == MULTIPART_PART_BODY && m_pPart && m_pPart->m_bAttachment && m_pPart->m_bText) {
      if (pAttachmentFile->IsEmpty()) ReserveAttachmentLines(*pAttachmentFile, m_nBytesAhead, m_strLine.GetLength());
      pAttachmentFile->Add(m_strLine);
    }
    if (endsPart || m_nPartState == MULTIPART_PART_BODY_END) {
      TrimAttachmentLines(*pAttachmentFile);
      pAttachmentFile = nullptr;
      TraceF(__LINE__, "recv=%d pAttachmentFile = NULL [%s]", m_nLineCounter, m_strLine);
    }
  }
  // 3 and 4. The line into the body lines.
  if (!m_pPart) {
    LineProcDecodeText(mail.m_uEncoding, mail.m_uCharSet, m_nLineCounter);
  } else {
    CMultiPartInfo& part = *m_pPart;
    if (part.m_bTextHtml && m_nPartState == MULTIPART_PART_BODY && mail.m_nHtmlStartLine == -1) {
      TraceF(__LINE__, "recv=%d SetHtmlStartLine(%d) [%s]", m_nLineCounter,
             static_cast<int>(m_strBodyLines.GetSize()), m_strLine);
      mail.SetHtmlStartLine(static_cast<int>(m_strBodyLines.GetSize()));
      m_uHtmlEncoding = part.m_uEncoding;
      m_uHtmlCodePage = part.m_uCharSet;
    }
    if (part.m_bAttachment) {
      LineProcAttachmentLine(&part);
      if (endsPart || m_nPartState == MULTIPART_PART_BODY_END) {
        const int nextStart = m_pNextLine ? FindBoundary(*m_pNextLine, strBoundaryList) : -1;
        const int nextEnd = m_pNextLine ? FindBoundary(*m_pNextLine, strBoundaryEndList) : -1;
        TraceF(__LINE__,
               "recv=%d > LineProcAttachmentVba() bMailFinished=%d boundary=%d boundaryEnd=%d pMultiPartInfo(%X) [%s]",
               m_nLineCounter, m_bMailFinished, nextStart, nextEnd, PtrId(&part), m_strLine);
        LineProcAttachmentVba(&part);
        TraceF(__LINE__, "recv=%d < LineProcAttachmentVba()", m_nLineCounter);
      }
    } else {
      LineProcDecodeText(part.m_uEncoding, part.m_uCharSet, m_nLineCounter);
    }
  }
  // 5. The part's own bookkeeping.
  if (m_pPart) {
    CMultiPartInfo& part = *m_pPart;
    if (m_nPartState == MULTIPART_PART_HEADER_END) {
      part.m_nBodyLineIdx = static_cast<int>(m_strBodyLines.GetSize());
      TraceF(__LINE__, "recv=%d MULTIPART_PART_HEADER_END ContentType=%s/%s [%s]", m_nLineCounter,
             part.m_strContentType, part.m_strContentSubType, m_strLine);
      ClassifyAtHeaderEnd(part);
      if (part.m_strContentType == L"multipart") {
        TraceF(__LINE__, "recv=%d delete pMultiPartInfo(%X)", m_nLineCounter, PtrId(&part));
        m_pPart.reset();
        TraceF(__LINE__, "recv=%d pMultiPartInfo = NULL", m_nLineCounter);
      }
    } else if (m_nPartState == MULTIPART_PART_BODY && !endsPart) {
      if ((!part.m_bText && !part.m_bAttachment) || part.IsCidImage()) {
        part.m_strBodyLines.AddAscii(m_strLine.view());
        part.m_nBodyBytes += m_strLine.GetLength();
      }
    }
    if (m_pPart && endsPart) {
      if (part.m_bText) {
        TraceF(__LINE__, "recv=%d m_bText=TRUE Part=%s IsBoundaryEnd()=%d pMultiPartInfo(%X) [%s]", m_nLineCounter,
               GetPartStateName(), IsBoundaryEnd(), PtrId(&part), m_strLine);
        if (part.m_nBodyLineIdx < 0) {
          TraceF(__LINE__, "recv=%d *** pMultiPartInfo->m_nBodyLineIdx=%d (must >= 0) %s", m_nLineCounter,
                 part.m_nBodyLineIdx, m_strLine);
        }
        CollectTextLines(part, static_cast<int>(m_strBodyLines.GetSize()) - 1, true);
      }
    }
  }
  // 6. The line ends the part.
  if (endsPart && m_pPart) FinishCurrentPart();
  if ((statement == STATEMENT_BOUNDARY_END_START || statement == STATEMENT_BOUNDARY_END) &&
      !m_strBoundaryMessage.IsEmpty()) {
    SysTrace("%s", m_strBoundaryMessage);
    ExLogF(__LINE__, "%s", CStringA('-', 80));
    ExLogF(__LINE__, "%s", m_strBoundaryMessage);
  }
  // 7. The line starts a part.
  if (startsPart) {
    TraceF(__LINE__, "recv=%d Part=%s IsBoundaryStart()=%d pMultiPartInfo(%X) [%s]", m_nLineCounter,
           GetPartStateName(), IsBoundaryStart(), PtrId(m_pPart.get()), m_strLine);
    m_pPart = std::make_unique<CMultiPartInfo>();
    TraceF(__LINE__, "recv=%d new CMultiPartInfo() (%X)", m_nLineCounter, PtrId(m_pPart.get()));
    SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER);
    TraceF(__LINE__, "recv=%d SetStatementBody(NULL, MULTIPART_PART_HEADER) [%s]", m_nLineCounter, m_strLine);
  }
  // 8. The raw lines of the HTML part.
  CollectHtmlSource();
  // 9. A boundary resets what belonged to the part before it.
  if (m_bPartReset) {
    m_bPartApplication = FALSE;
    m_bPartText = FALSE;
    m_nArchiveKind = 0;
    if (pAttachmentFile) TrimAttachmentLines(*pAttachmentFile);
    pAttachmentFile = nullptr;
    m_bHtmlPart = FALSE;
    m_bAttachmentBuffered = false;
  }
}

void CMailParser::CollectTextLines(CMultiPartInfo& part, int endLine, bool count) {
  if (part.m_nBodyLineIdx < 0) return;
  const INT_PTR end = std::min<INT_PTR>(endLine, m_strBodyLines.GetSize());
  if (part.m_nBodyLineIdx >= end) return;
  // Each line and its break count as two of the part's entries; they are
  // joined into its text straight from the received lines, not copied in
  // between.
  const long long units = m_strBodyLines.GetTotalLength(part.m_nBodyLineIdx, end);
  part.m_nBodyBytes += static_cast<int>(units + 2 * static_cast<long long>(end - part.m_nBodyLineIdx));
  for (INT_PTR i = part.m_nBodyLineIdx; i < end; ++i) {
    const std::string_view bytes = m_strBodyLines.GetUtf8(i);
    if (count) ++part.m_nBodyLineCount;
    // The blanks that count are all ASCII, and a stored byte past 0x7F
    // belongs to a character that is none.
    const bool blank = std::all_of(bytes.begin(), bytes.end(), [](char c) {
      return IsBlank(static_cast<unsigned char>(c), BlankRule::kCSpace);
    });
    if (!blank) {
      part.m_bBlankBody = FALSE;
      ++part.m_nNonWhiteSpaceBodyLineCount;
    }
  }
  part.JoinTextLines(m_strBodyLines, part.m_nBodyLineIdx, end, units);
}

void CMailParser::FinishCurrentPart() {
  CMailInfo& mail = *m_pMailInfo;
  CMultiPartInfo& part = *m_pPart;
  if (!part.m_bText) {
    TraceF(__LINE__, "recv=%d m_bText=FALSE Part=%s IsBoundaryEnd()=%d pMultiPartInfo(%X) [%s]", m_nLineCounter,
           GetPartStateName(), IsBoundaryEnd(), PtrId(&part), m_strLine);
    if (part.m_nBodyLineIdx < 0) {
      TraceF(__LINE__, "recv=%d *** pMultiPartInfo->m_nBodyLineIdx=%d (must >= 0) %s", m_nLineCounter,
             part.m_nBodyLineIdx, m_strLine);
    } else {
      // A header that never ended has no body: its count stays 0.
      const int count = static_cast<int>(m_strBodyLines.GetSize()) - 1 - part.m_nBodyLineIdx;
      if (count >= 0) part.m_nBodyLineCount = count;
    }
  }
  TraceF(__LINE__, "recv=%d > FinishData() pMultiPartInfo(%X)", m_nLineCounter, PtrId(&part));
  part.FinishData();
  TraceF(__LINE__, "recv=%d < FinishData() pMultiPartInfo(%X)", m_nLineCounter, PtrId(&part));
  CMultiPartInfo* added = m_pPart.release();
  mail.m_MultiPartInfoArray.Add(added);
  TraceF(__LINE__, "recv=%d m_MultiPartInfoArray.Add(%X) length=%d", m_nLineCounter, PtrId(added),
         static_cast<int>(mail.m_MultiPartInfoArray.GetSize()));
  DumpMultiPartInfo(*added, static_cast<int>(mail.m_MultiPartInfoArray.GetSize()) - 1, m_pExRecords);
  TraceF(__LINE__, "recv=%d pMultiPartInfo = NULL", m_nLineCounter);
}

void CMailParser::CollectHtmlSource() {
  const CMailInfo& mail = *m_pMailInfo;
  if (mail.m_nHtmlStartLine == -1) return;
  const int lastBodyLine = static_cast<int>(m_strBodyLines.GetSize()) - 1;
  if (mail.m_nHtmlEndLine != -1 && lastBodyLine > mail.m_nHtmlEndLine) return;
  if (m_htmlSource.IsEmpty()) {
    // The part is at most what is left of the mail: one block from the
    // start (pages not written are not taken).
    const size_t ahead = mail.m_nSize != 0 ? static_cast<size_t>(mail.m_nSize) : m_nBytesAhead;
    m_htmlSource.Reserve(static_cast<size_t>(m_strLine.GetLength()) + 1 + ahead);
  }
  m_htmlSource.AddLine(m_strLine.view(), m_uHtmlEncoding);
}

void CMailParser::ClassifyAtHeaderEnd(CMultiPartInfo& part) {
  CMailInfo& mail = *m_pMailInfo;
  CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
  if (part.m_strContentType == L"text") {
    part.m_bText = TRUE;
    part.m_bBlankBody = TRUE;
    if (part.m_strContentSubType == L"plain" && !mail.m_bTextPlain) {
      mail.m_bTextPlain = TRUE;
      parts.m_nTextPartIndex = static_cast<int>(parts.GetSize());
    }
    if (part.m_strContentSubType == L"html" && !mail.m_bTextHtml) {
      part.m_bTextHtml = TRUE;
      mail.m_bTextHtml = TRUE;
      parts.m_nHtmlPartIndex = static_cast<int>(parts.GetSize());
      m_bHtmlPart = TRUE;
    }
  } else if (part.m_strContentType == L"image") {
    part.m_bImage = TRUE;
  }
  bool registered = false;
  if (part.m_bAttachment) {
    TraceF(__LINE__, "recv=%d > LineProcMultiPartHeaderAttachment()", m_nLineCounter);
    registered = LineProcMultiPartHeaderAttachment() != FALSE;
    TraceF(__LINE__, "recv=%d m_strAttachmentFileNames.Add(%s) length=%d [%s]", m_nLineCounter,
           mail.Extras().m_strAttachmentFileNames.IsEmpty()
               ? CString()
               : mail.Extras().m_strAttachmentFileNames[mail.Extras().m_strAttachmentFileNames.GetUpperBound()],
           static_cast<int>(mail.Extras().m_strAttachmentFileNames.GetSize()), m_strLine);
    TraceF(__LINE__, "recv=%d < LineProcMultiPartHeaderAttachment() = %d", m_nLineCounter, registered ? 1 : 0);
    if (registered) {
      const BOOL ok = m_memDecoded.Alloc(m_dwDecodeWorkSize);
      m_bAttachmentBuffered = ok != FALSE;
      TraceF(__LINE__, "recv=%d m_memDecoded.Alloc(%d)", m_nLineCounter, static_cast<int>(m_dwDecodeWorkSize));
      if (!m_memDecoded.m_strMessage.IsEmpty()) {
        ExLogF(__LINE__, "recv=%d %s", m_nLineCounter, m_memDecoded.m_strMessage);
      }
      (void)ok;  // a buffer that could not be had lists nothing; it logged why
    }
  }
  // An embedded message is an attachment of its own: once, under its file
  // name when its Content-Disposition gave one, else as "noname".
  if (part.m_strContentType == L"message" &&
      (part.m_strContentSubType == L"rfc822" || part.m_strContentSubType == L"global") && !registered) {
    RegisterEmbeddedMessage(part);
    part.m_bAttachment = TRUE;
    const BOOL ok = m_memDecoded.Alloc(m_dwDecodeWorkSize);
    m_bAttachmentBuffered = ok != FALSE;
    TraceF(__LINE__, "recv=%d m_memDecoded.Alloc(%d)", m_nLineCounter, static_cast<int>(m_dwDecodeWorkSize));
    if (!m_memDecoded.m_strMessage.IsEmpty()) ExLogF(__LINE__, "recv=%d %s", m_nLineCounter, m_memDecoded.m_strMessage);
    (void)ok;
  }
}

void CMailParser::RegisterEmbeddedMessage(CMultiPartInfo& part) {
  CMailInfo& mail = *m_pMailInfo;
  const CString name = L"noname";
  mail.EditExtras().m_strAttachmentFileNames.Add(name);
  TraceF(__LINE__, "recv=%d m_strAttachmentFileNames.Add(%s) length=%d [%s]", m_nLineCounter, name,
         static_cast<int>(mail.Extras().m_strAttachmentFileNames.GetSize()), m_strLine);
  auto* file = new CAttachmentFile;
  TraceF(__LINE__, "recv=%d new CAttachmentFile (%X)", m_nLineCounter, PtrId(file));
  file->m_strName = CAttachmentFile::BuildDescriptor(part.m_strContentType, part.m_strContentSubType,
                                                     part.m_strEncodingName, part.m_strCharSetName, name);
  mail.EditExtras().m_AttachmentFileArray.Add(file);
  TraceF(__LINE__, "recv=%d m_AttachmentFileArray.Add(%X) length=%d [%s]", m_nLineCounter, PtrId(file),
         static_cast<int>(mail.Extras().m_AttachmentFileArray.GetSize()), m_strLine);
  pAttachmentFile = file;
}

void CMailParser::EndBody() {
  CMailInfo& mail = *m_pMailInfo;
  // A text attachment that no boundary closed gets no more lines either.
  if (pAttachmentFile) TrimAttachmentLines(*pAttachmentFile);
  const int endLines = m_nBodyLinesAtEnd >= 0 ? m_nBodyLinesAtEnd : static_cast<int>(m_strBodyLines.GetSize());
  if (m_bMultiPartBody && m_pPart) {
    // No end boundary closed the part (TOP cut the mail, or the mail is
    // broken): it keeps every line it got, up to the end of the mail. A
    // boundary line it swallowed as its last line is not its text.
    CMultiPartInfo& part = *m_pPart;
    int count = 0;
    if (part.m_nBodyLineIdx >= 0) {
      int last = endLines;
      if (last > part.m_nBodyLineIdx && last - 1 < m_strBodyLines.GetSize()) {
        const CString& tail = m_strBodyLines[last - 1];
        if (FindBoundary(tail, strBoundaryList) >= 0 || FindBoundary(tail, strBoundaryEndList) >= 0) --last;
      }
      count = std::max(0, last - part.m_nBodyLineIdx);
      part.m_nBodyLineCount = count;
      if (part.m_bText) CollectTextLines(part, part.m_nBodyLineIdx + count, false);
    }
    const CStringA line(FormatA("*** NO END BOUNDARY : pMultiPartInfo(%X)=>%s : [%s]", PtrId(&part),
                                count != 0 ? "ADD" : "DISCARD", m_strLine));
    SysTrace("%s", line);
    ExLogF(__LINE__, "recv=%d %s", m_nLineCounter, line);
    part.FinishData();
    const bool html = part.m_bTextHtml != FALSE;
    CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
    if (count != 0) {
      CMultiPartInfo* added = m_pPart.release();
      parts.Add(added);
      DumpMultiPartInfo(*added, static_cast<int>(parts.GetSize()) - 1, m_pExRecords);
      if (html && mail.m_nHtmlEndLine == -1) {
        const int end = added->m_nBodyLineIdx + count - 1;
        TraceF(__LINE__, "recv=%d SetHtmlEndLine(%d) [%s]", m_nLineCounter, end, m_strLine);
        mail.SetHtmlEndLine(end);
      }
    } else {
      DumpMultiPartInfo(part, -1, m_pExRecords);
      m_pPart.reset();
      // A part that is not kept leaves no index behind that would name a
      // record the array does not hold.
      if (parts.DropIndexOfPartNotKept(mail)) {
        mail.SetHtmlStartLine(-1);
        mail.SetHtmlEndLine(-1);
        m_htmlSource.Clear();
      }
    }
  }
  if (mail.m_nHtmlStartLine != -1) {
    mail.m_bTextHtml = TRUE;
    TraceF(__LINE__, "recv=%d > GetInnerText()", m_nLineCounter);
    CHtmlToText::GetInnerText(m_htmlSource, m_uHtmlCodePage, m_bMainHtml, mail.EditExtras().m_strHtmlText);
    TraceF(__LINE__, "recv=%d < GetInnerText() : length=%d", m_nLineCounter, mail.Extras().m_strHtmlText.GetLength());
  }
  if (m_bMainHtml && mail.m_nHtmlEndLine == -1) mail.SetHtmlEndLine(endLines - 1);
  mail.m_strBodyLines = std::move(m_strBodyLines);
  mail.m_strBodyLines.SettleSource();
  mail.m_strBodyLines.FreeExtra();
  m_strBodyLines.RemoveAll();
  m_htmlSource.Clear();
  const char* name = m_bMultiPartBody ? "ParseBodyMultiPart" : "ParseBodySinglePart";
  if (App().IsSysLogOn() || App().IsUserLogOn()) {
    // Counting the stored body's characters reads all of it: only for a log.
    const long long chars = mail.m_strBodyLines.GetTotalLength();
    const CStringA summary(FormatA("CMailParser::%s() - BodyLines=%d, BodyBytes=%ld", name,
                                   static_cast<int>(mail.m_strBodyLines.GetSize()), chars));
    EntryTrace("%s", summary);
    ExLogF(__LINE__, "%s", summary);
  }
  EntryTrace("< CMailParser::%s()...return", name);
  ExLogF(__LINE__, "< CMailParser::%s()...return", name);
  m_phase = Phase::Done;
}
