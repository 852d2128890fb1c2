// CMailParser's header machine: one pass per header line, the field
// texts collected across continuation lines, each field evaluated when the
// next field line (or the end of the header) finishes it.
#include "core/charset.h"
#include "core/charset_guess.h"
#include "core/transfer_decoding.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"

namespace {

bool StartsWithBlank(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// Returns the line's length when it holds nothing but blanks, so substr at the result still works
// and gives an empty view.
size_t SkipBlanks(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

// The fields that, after a blank line, show that the header goes on.
bool IsSplitHeaderField(std::string_view line) {
  static const char* const kNames[] = {"Mime-Version:", "Date:", "From:", "To:", "Subject:", "Message-ID:"};
  for (const char* name : kNames) {
    int offset = 0;
    // One leading blank is allowed here, so " Subject: x" after a blank line also counts as a sign
    // that the header goes on. The offset is not used.
    if (CMailParserEasy::MatchHeaderName(line, name, offset, TRUE)) return true;
  }
  return false;
}

// Raw header text when the decoder found no charset: UTF-8 sequences as
// UTF-8 (unless that gives replacement characters), else ANSI text.
CString FallbackText(const CStringA& raw) {
  // Text without UTF-8 sequences skips the trial decoding and is converted as ANSI text at the
  // end.
  if (ContainsUtf8MultiByte(raw.view())) {
    CString mixed;
    DecodeMixedUtf8(raw.view(), mixed);
    if (FindReplacementChar(mixed) < 0) return mixed;
  }
  return CString(raw);
}

// Both values only size the first reservation in AddHeaderLine. The limit on a header is
// kMaxHeaderBytes.
constexpr size_t kHeaderLinesAhead = 64;
constexpr size_t kHeaderBytesAhead = 4096;

// Relies on the statement numbers 2 to 6 (From, Reply-To, To, Cc, Subject) staying consecutive. A
// new statement numbered between them would be taken for an address field here.
bool IsAddressOrSubject(int statement) { return statement >= STATEMENT_FROM && statement <= STATEMENT_SUBJECT; }

}  // namespace

// Takes one header line, or null at the end of the input; next serves only to recognise a header
// that goes on after a blank line. With EndedBefore the line was not consumed and the caller must
// still treat it as body, while with Ended the blank line is used up. In both cases EndHeader has
// already run.
CMailParser::HeaderStepResult CMailParser::HeaderStep(const std::string_view* line, const std::string_view* next) {
  HeaderState& h = m_header;
  const bool last = line == nullptr;
  // The sum is tested before the line is counted, so a line that brings it to exactly
  // kMaxHeaderBytes still belongs to the header.
  if (!last && h.bytes + static_cast<long long>(line->size()) > kMaxHeaderBytes) {
    // The header ends in front of this line, which begins the body: a
    // header this large is no header a mailer writes, and nothing of it is
    // lost (the line and all after it stay body lines).
    if (App().IsSysLogOn()) {
      LogPrintf(SysLog(), "CMailParser::ParseHeader() - header larger than %d bytes, line %d begins the body",
                kMaxHeaderBytes, h.lineCounter + 1);
    }
    // Closing the statement lets the field still open be evaluated before EndHeader reads the
    // results.
    SetStatement(STATEMENT_NULL);
    FinishHeaderField(GetFinishedStatement());
    EndHeader();
    return HeaderStepResult::EndedBefore;
  }
  // The line is read where it stands; only the field values are copied.
  const std::string_view text = last ? std::string_view() : *line;
  if (last) {
    SetStatement(STATEMENT_NULL);
  } else {
    ++h.lineCounter;
    h.bytes += static_cast<long long>(text.size());
    if (App().IsRawLogOn() && App().IsSysLogOn()) LogPrintf(SysLog(), "%d [%s]", h.lineCounter, CStringA(text));
  }

  bool ended = false;
  int offset = 0;
  // A folded line belongs to the open field. When the field is one that is ignored, the statement
  // is STATEMENT_NULL and the line falls through to the last else, because the names below are
  // matched without skipping a blank. A line of blanks only is not empty either, so it does not
  // end the header.
  if (StartsWithBlank(text) && m_nStatement != STATEMENT_NULL) {
    const CStringA rest(text.substr(SkipBlanks(text)));
    switch (m_nStatement) {
      // The fold and its indentation become one blank: "Mon," followed by a line with a tab and "1
      // Jan" gives "Mon, 1 Jan".
      case STATEMENT_DATE: h.date += " " + rest; break;
      case STATEMENT_CONTENT_TRANSFER_ENCODING: h.encoding += " " + rest; break;
      case STATEMENT_RECEIVED: h.received += " " + rest; break;
      case STATEMENT_FROM: h.from += rest; break;
      case STATEMENT_MESSAGE_ID: h.messageId += rest; break;
      case STATEMENT_SUBJECT:
        h.subject += rest;
        // AddHeaderLine reads this mark for the line at hand, so a continued subject sets it anew
        // from the continuation alone.
        h.encodedWord = GetHeaderWordEncoding(rest);
        break;
      case STATEMENT_CONTENT_TYPE: {
        CString decoded;
        DecodeHeaderLine(decoded, rest, true, 0);
        DecodeHeaderLine(decoded, nullptr, true, 0);
        h.contentType += CStringA(decoded);
        break;
      }
      // Reply-To, To and Cc come here: their text is not collected, the lines are only stored.
      default: break;
    }
    m_nPrevStatement = m_nStatement;
  } else if (text.empty()) {
    // A blank line ends the header unless the next line starts with one of the split-header
    // fields. In that case the blank line is stored among the header lines and reading continues.
    if (!last && next && IsSplitHeaderField(*next)) {
      h.splitHeader = true;
      m_nPrevStatement = m_nStatement;
    } else {
      if (!last) SetStatement(STATEMENT_NULL);
      ended = true;
    }
  } else if (MatchHeaderName(text, "Date:", offset)) {
    h.date = CStringA(text.substr(static_cast<size_t>(offset)));
    SetStatement(STATEMENT_DATE);
  } else if (MatchHeaderName(text, "Subject:", offset)) {
    h.subject = CStringA(text.substr(static_cast<size_t>(offset)));
    h.encodedWord = GetHeaderWordEncoding(h.subject);
    SetStatement(STATEMENT_SUBJECT);
  } else if (MatchHeaderName(text, "From:", offset)) {
    h.from = CStringA(text.substr(static_cast<size_t>(offset)));
    h.encodedWord = GetHeaderWordEncoding(h.from);
    SetStatement(STATEMENT_FROM);
  } else if (MatchHeaderName(text, "Reply-To:", offset)) {
    // The value itself is not kept, and FinishHeaderField has no case for it. Only the
    // encoded-word mark is needed, to choose how AddHeaderLine converts the line. To and Cc work
    // the same way.
    h.encodedWord = GetHeaderWordEncoding(CStringA(text.substr(static_cast<size_t>(offset))));
    SetStatement(STATEMENT_REPLY_TO);
  } else if (MatchHeaderName(text, "To:", offset)) {
    h.encodedWord = GetHeaderWordEncoding(CStringA(text.substr(static_cast<size_t>(offset))));
    SetStatement(STATEMENT_TO);
  } else if (MatchHeaderName(text, "Cc:", offset)) {
    h.encodedWord = GetHeaderWordEncoding(CStringA(text.substr(static_cast<size_t>(offset))));
    SetStatement(STATEMENT_CC);
  } else if (m_pMailInfo->m_bCheckMessageId && MatchHeaderName(text, "Message-ID:", offset)) {
    h.messageId = CStringA(text.substr(static_cast<size_t>(offset)));
    SetStatement(STATEMENT_MESSAGE_ID);
  } else if (MatchHeaderName(text, "Content-Type:", offset)) {
    h.contentType = CStringA(text.substr(static_cast<size_t>(offset)));
    SetStatement(STATEMENT_CONTENT_TYPE);
  } else if (MatchHeaderName(text, "Content-Transfer-Encoding:", offset)) {
    h.encoding = CStringA(text.substr(static_cast<size_t>(offset)));
    SetStatement(STATEMENT_CONTENT_TRANSFER_ENCODING);
  } else if (MatchHeaderName(text, "Received:", offset)) {
    // The next line overwrites h.received, so a value still held is moved to the list first. One
    // that FinishHeaderField already moved was emptied there and is not entered twice. The list
    // keeps the order of the header, which ParseReceived expects to be newest first.
    if (!h.received.IsEmpty()) h.receivedList.push_back(h.received);
    h.received = CStringA(text.substr(static_cast<size_t>(offset)));
    SetStatement(STATEMENT_RECEIVED);
  } else {
    SetStatement(STATEMENT_NULL);
  }

  // Runs after the new line's text is stored. That works because every field has its own string in
  // the header state, so a different field that follows does not disturb the finished one.
  FinishHeaderField(GetFinishedStatement());
  if (ended) {
    EndHeader();
    return HeaderStepResult::Ended;
  }
  // Must come after the statement and the encoded-word mark are set for this line, since the
  // conversion depends on both. The blank line that ends the header returns earlier and is not
  // stored.
  AddHeaderLine(text);
  return HeaderStepResult::Continue;
}

void CMailParser::AddHeaderLine(std::string_view line) {
  // Room for a usual header at once, instead of growing (and moving) the
  // block and its table step by step; the end of the header trims both.
  if (m_header.headerLines.IsEmpty()) m_header.headerLines.Reserve(kHeaderLinesAhead, kHeaderBytesAhead);
  // Plain ASCII reads as itself on every path below.
  if (IsPlainAsciiText(line)) {
    m_header.headerLines.AddCheckedAscii(line);
    return;
  }
  CString wide;
  if (IsAddressOrSubject(m_nStatement)) {
    // Text with encoded words is ASCII but for the raw 8-bit text mailers
    // put beside them; U+2000-U+203F in UTF-8 (E2 80 xx) shows that such
    // text is UTF-8 after all.
    if (m_header.encodedWord != 0 && !FindCharPair(line, 0xE2, 0x80, 3)) {
      wide = CString(CStringA(line));
    } else {
      DecodeMixedUtf8(line, wide);
      // A replacement character means the bytes were not proper UTF-8, so the whole line is
      // converted again as ANSI text.
      if (FindReplacementChar(wide) >= 0) wide = CString(CStringA(line));
    }
  } else {
    wide = CString(CStringA(line));
  }
  m_header.headerLines.Add(wide);
}

void CMailParser::FinishHeaderField(int finished) {
  CMailInfo& mail = *m_pMailInfo;
  HeaderState& h = m_header;
  switch (finished) {
    case STATEMENT_DATE:
      ParseDate(h.date, h.headerTime, h.headerDateText);
      break;
    case STATEMENT_FROM: {
      CString decoded;
      const int found = DecodeLine(decoded, h.from, kDecodeReportFrom, true, 0);
      DecodeLine(decoded, nullptr, kDecodeReportFrom, true, 0);
      // Zero means the decoder found no charset, and the collected raw text is used instead.
      if (found != 0) {
        mail.m_strFrom += decoded;
      } else {
        mail.m_strFrom = FallbackText(h.from);
      }
      break;
    }
    case STATEMENT_SUBJECT: {
      CString decoded;
      const int found = DecodeHeaderValue(decoded, h.subject);
      DecodeLine(decoded, nullptr, kDecodeHeader, true, 0);
      const CString piece = found != 0 ? decoded : FallbackText(h.subject);
      // After a split header a further subject is joined to the one already there with a blank:
      // "A" and then "B" give "A B".
      if (h.splitHeader) {
        mail.m_strSubject += L" " + piece;
      } else if (found != 0) {
        mail.m_strSubject += piece;
      } else {
        mail.m_strSubject = piece;
      }
      // Guessed from the whole subject gathered so far, and used by EndHeader as the charset when
      // the mail names none.
      h.subjectCodePage = LooksJapanese(mail.m_strSubject) ? GuessCharsetCodePage(CStringA(mail.m_strSubject).view())
                                                           : kCodePageUsAscii;
      break;
    }
    case STATEMENT_MESSAGE_ID:
      if (mail.m_bCheckMessageId) mail.m_strUIDL = CString(h.messageId);
      break;
    case STATEMENT_CONTENT_TYPE: {
      CStringA type, subType, charset, boundary;
      ParseContentType(h.contentType, type, subType, charset, boundary, m_strName);
      // The first Content-Type that gives a value wins for these four fields. The tests below use
      // the local type instead, so a repeated field can still set further flags.
      SetIfEmpty(mail.m_strContentType, type);
      SetIfEmpty(mail.m_strContentSubType, subType);
      SetIfEmpty(mail.m_strCharSet, charset);
      SetIfZero(mail.m_uCharSet, LookupCharsetCodePage(charset.view()));
      SysTrace("ParseHeader Content-Type: %s/%s", type, subType);
      SysTrace("ParseHeader charset=%s", charset);
      if (type == "multipart") {
        mail.m_bMultiPart = TRUE;
        if (!boundary.IsEmpty()) {
          SysTrace("ParseHeader boundary=%s", boundary);
          // Stored with the dashes because body lines are compared with whole boundary lines:
          // boundary=abc gives "--abc" and "--abc--".
          mail.EditExtras().m_strBoundary = "--" + boundary;
          mail.EditExtras().m_strBoundaryEnd = "--" + boundary + "--";
        }
      } else if (type == "text") {
        m_bMainText = TRUE;
        if (subType == "plain") mail.m_bTextPlain = TRUE;
        if (subType == "html") {
          mail.m_bTextHtml = TRUE;
          m_bMainHtml = TRUE;
        }
      } else if (type.IsEmpty() && subType.IsEmpty()) {
        // A field without a readable type is treated as text, but the plain and HTML flags stay
        // unset.
        m_bMainText = TRUE;
      }
      // Needs m_strName from ParseContentType above. A name parameter registers the mail's own
      // body as an attachment; without a name nothing is registered.
      LineProcMultiPartHeaderAttachment();
      break;
    }
    case STATEMENT_CONTENT_TRANSFER_ENCODING: {
      CStringA token;
      ParseToken(h.encoding, token);
      SetIfEmpty(mail.m_strEncoding, token);
      SetIfZero(mail.m_uEncoding, static_cast<UINT>(GetTransferEncodingCode(token.view())));
      break;
    }
    case STATEMENT_RECEIVED:
      if (!h.received.IsEmpty()) {
        h.receivedList.push_back(h.received);
        // Emptied so that the next Received line does not enter the same value again.
        h.received.Empty();
      }
      break;
    default:
      break;
  }
}

// Both ways out of HeaderStep finish the open field before this call, because the date, host and
// charset below are drawn from the evaluated fields.
void CMailParser::EndHeader() {
  CMailInfo& mail = *m_pMailInfo;
  HeaderState& h = m_header;
  ClearStrings();
  ResetBase64();
  // The part headers in the body use the same two members. A field left open would take a body
  // line with a leading blank as its continuation.
  m_nStatement = m_nPrevStatement = STATEMENT_NULL;

  CString host;
  CTime receivedTime(0);
  CStringA receivedDateText;
  ParseReceived(h.receivedList, host, receivedTime, receivedDateText);
  mail.m_strReceivedHost = host;
  // The date of the newest Received is preferred. Zero means there was none that could be read,
  // and the Date field's values are taken.
  if (receivedTime.GetTime() != 0) {
    mail.m_tDate = receivedTime;
    mail.m_strDate = CString(receivedDateText);
  } else {
    mail.m_tDate = h.headerTime;
    mail.m_strDate = CString(h.headerDateText);
  }
  // A multipart mail is left without a charset here, since its parts name their own. Only the name
  // is filled in; m_uCharSet stays as it was.
  if (mail.m_strCharSet.IsEmpty() && !mail.m_bMultiPart) mail.m_strCharSet = CString(GetCharsetName(h.subjectCodePage));
  mail.m_strHeaderLines = std::move(h.headerLines);
  mail.m_strHeaderLines.FreeExtra();
  // The lines were moved out above; this brings the source back to a defined empty state.
  h.headerLines.RemoveAll();

  ExLogF(__LINE__, "- m_strSubject        : [%s]", mail.m_strSubject);
  ExLogF(__LINE__, "- m_strContentType    : %s", mail.m_strContentType);
  ExLogF(__LINE__, "- m_strContentSubType : %s", mail.m_strContentSubType);
  ExLogF(__LINE__, "- m_strEncoding       : %s", mail.m_strEncoding);
  ExLogF(__LINE__, "- m_uCharSet          : %s", GetCharsetName(mail.m_uCharSet));
  EntryTrace("< CMailParser::ParseHeader()...return");
  ExLogF(__LINE__, "< CMailParser::ParseHeader()...return");
  // Set last, when the mail record holds all header results.
  m_phase = Phase::Body;
}
