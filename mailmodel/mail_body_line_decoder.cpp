// CMailParser::LineProcDecodeText: received 8-bit body lines into the wide
// body lines of the mail record. Lines that belong together are joined
// before they are decoded (quoted-printable soft breaks, whole Base64
// blocks); the declared charset is corrected when the result looks like
// mis-read UTF-8 or holds replacement characters; undeclared ISO-2022-JP
// is caught by its leading ESC; numeric references are decoded in HTML.
#include "core/charset.h"
#include "core/charset_guess.h"
#include "core/transfer_decoding.h"
#include "mailmodel/mail_info.h"
#include "mailbase/mail_lines.h"
#include "mailmodel/mail_parser.h"
#include "platform/codepage.h"
#include "platform/text_scan.h"

namespace {

constexpr double kMojibakeThreshold = 0.2;

void DropTrailingCr(CString& line) {
  if (!line.IsEmpty() && line[line.GetLength() - 1] == L'\r') line.Truncate(line.GetLength() - 1);
}

}  // namespace

void CMailParser::LineProcDecodeText(UINT encoding, UINT codePage, int lineCounter) {
  CMailInfo& mail = *m_pMailInfo;
  const bool base64 = encoding == static_cast<UINT>(kEncodingBase64);
  const bool quoted = encoding == static_cast<UINT>(kEncodingQuotedPrintable);
  UINT cp = codePage;
  if (cp == 0 && m_nPartState == MULTIPART_PART_BODY) cp = mail.m_uCharSet;
  const bool boundary = IsBoundaryLine() != FALSE;
  const bool pending = !m_bLineComplete && !m_strDecodeBuffer.empty();
  // Preamble lines are the mail's own text: decoded with its charset like
  // any ordinary line. A boundary that finds text still pending (a
  // quoted-printable paragraph ending in a soft break) releases it first,
  // so the part's last paragraph is kept.
  const bool decodable = m_nStatement == STATEMENT_NULL || m_nStatement == STATEMENT_ALL_MULTIPART_BEFORE ||
                         m_nPartState == MULTIPART_PART_BODY || (boundary && (base64 || pending));
  const bool references = m_bMainHtml || (m_nPartState == MULTIPART_PART_BODY && m_bHtmlPart);

  auto storeLine = [this, references](std::wstring_view piece) {
    if (references && piece.find(L"&#") != std::wstring_view::npos) {
      CString line{piece};
      DecodeHtmlNumericEntities(line);
      DropTrailingCr(line);
      m_strBodyLines.Add(line);
      return;
    }
    if (!piece.empty() && piece.back() == L'\r') piece.remove_suffix(1);
    m_strBodyLines.Add(piece);
  };

  if (decodable) {
    bool raw = false;
    if (boundary) {
      m_bLineComplete = TRUE;
    } else if (m_bPartText) {
      if (quoted) {
        DecodeQuotedPrintableAppend(m_strLine.view(), false, m_strDecodeBuffer);
        m_bLineComplete = (m_strLine.IsEmpty() || m_strLine[m_strLine.GetLength() - 1] != '=') ? TRUE : FALSE;
      } else if (base64) {
        if (m_strLine.IsEmpty() || m_nPartState == MULTIPART_PART_BODY_END) {
          DecodeBase64Append(m_strLine.view(), false, m_strDecodeBuffer);
          m_bLineComplete = TRUE;
        } else if (m_strLine == ".") {
          m_bLineComplete = TRUE;
        } else {
          DecodeBase64Append(m_strLine.view(), false, m_strDecodeBuffer);
          m_bLineComplete = FALSE;
        }
      } else {
        raw = true;
      }
    } else {
      raw = true;
    }
    // A raw line is its own text: it is read where it stands, and copied
    // only when it has to go the wide way.
    if (raw && !m_bLineComplete) m_strDecodeBuffer = m_strLine.str();
    const std::string_view ready = raw ? m_strLine.view() : std::string_view(m_strDecodeBuffer);
    // What the intake found out holds for this pass's line only.
    const TextFacts* known = raw && m_bLineFactsKnown ? &m_lineFacts : nullptr;
    m_bLineFactsKnown = false;
    if (m_bLineComplete && StoreTextDirectly(ready, base64 || quoted, cp, references, known)) {
      m_strDecodeBuffer.clear();
    } else if (m_bLineComplete) {
      if (raw) m_strDecodeBuffer = m_strLine.str();
      CString text;
      if (base64 || quoted) {
        UINT used = cp != 0 ? cp : kCodePageShiftJis;
        CharsetToWide(text, m_strDecodeBuffer, used);
        const double ratio = GetMojibakeRatio(text);
        if (ratio >= kMojibakeThreshold) {
          SysTrace("LineProcDecodeText: PossiblyUTF8=%.2lf", ratio);
          UINT guess = GuessCharsetCodePage(m_strDecodeBuffer);
          if (guess == 0) guess = kCodePageUtf8;
          if (guess != used) {
            SysTrace("LineProcDecodeText: PossiblyUTF8, Fix CharSet:%d->%d", used, guess);
            CharsetToWide(text, m_strDecodeBuffer, guess);
            used = guess;
          }
        }
        const int replacement = FindReplacementChar(text);
        if (replacement >= 0) {
          SysTrace("LineProcDecodeText: FindUnicodeReplacementChar, idx=%d", replacement);
          const UINT guess = GuessCharsetCodePage(m_strDecodeBuffer);
          CString again;
          CharsetToWide(again, m_strDecodeBuffer, guess);
          if (FindReplacementChar(again) < 0) {
            SysTrace("LineProcDecodeText: FindUnicodeReplacementChar, Fix CharSet:%d->%d", used, guess);
            text = again;
          }
        }
      } else {
        DecodeBodyLine(text, m_strDecodeBuffer, false, cp);
      }
      m_strDecodeBuffer.clear();

      const std::wstring& t = text.str();
      const size_t first = t.find_first_not_of(L" \t");
      if (first != std::wstring::npos && t[first] == 0x1B) {
        // ISO-2022-JP that no charset parameter announced.
        CString jis;
        DecodeBodyLine(jis, CStringA(text), false, kCodePageIso2022Jp);
        const std::wstring_view view = jis.view();
        size_t pos = 0;
        do {
          storeLine(CutNextLine(view, pos));
        } while (pos < view.size());
      } else if (m_bMailFinished && text.IsEmpty()) {
        // The end of the mail adds no line of its own.
      } else {
        const std::wstring_view view = text.view();
        size_t pos = 0;
        do {
          storeLine(CutNextLine(view, pos));
        } while (pos < view.size());
      }
    }
    if (!boundary) return;
  }

  // Boundary lines, part-header lines and every other line of the plain
  // path are stored as they stand.
  if (boundary && (m_nStatement == STATEMENT_BOUNDARY_END_START || m_nStatement == STATEMENT_BOUNDARY_END) &&
      m_bHtmlPart && mail.m_nHtmlEndLine == -1) {
    const int end = static_cast<int>(m_strBodyLines.GetSize()) - 1;
    TraceF(__LINE__, "recv=%d SetHtmlEndLine(%d) [%s]", lineCounter, end, m_strLine);
    mail.SetHtmlEndLine(end);
  }
  std::string_view raw = m_strLine.view();
  if (IsPlainAsciiText(raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    AddCurrentLineBytes(raw, true);
  } else {
    CString line(m_strLine);
    DropTrailingCr(line);
    m_strBodyLines.Add(line);
  }
  if (m_nPartState == MULTIPART_PART_HEADER && m_nPartStateLines == 1) {
    // The boundary that has just started a part: nothing of the part before
    // it carries over.
    m_strDecodeBuffer.clear();
    m_bLineComplete = TRUE;
    ClearStrings();
    ResetBase64();
  }
}

namespace {

// Text that the UTF-8 converter turns into units one for one, each of which
// the stored form writes back as the same bytes: strict UTF-8 without NUL,
// ESC, U+FFFD or code points past U+FFFF. Also counts what the mis-read
// test weighs (ideographs, and those that mark UTF-8 read as Shift_JIS).
bool IsStoredFormUtf8(std::string_view text, int& ideographs, int& markers) {
  ideographs = markers = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b == 0 || b == 0x1B) return false;
      i += PlainAsciiPrefix(text.substr(i));
      continue;
    }
    char32_t cp = 0;
    const size_t n = DecodeUtf8Sequence(text, i, &cp);
    if (n == 0 || n == 4 || cp == 0xFFFD) return false;
    if (cp >= 0x4E00 && cp <= 0x9FFF) {
      ++ideographs;
      if (cp == 0x7E32 || cp == 0x7E3A || cp == 0x7E5D || cp == 0x7E67) ++markers;
    }
    i += n;
  }
  return true;
}

}  // namespace

// Text that is plain ASCII, or UTF-8 declared as such, reads the same
// through the wide path: ASCII in the line's code page and in any guess
// that path would make (ASCII holds no ideographs to take for mis-read
// UTF-8, and no replacement character), UTF-8 unit for unit unless it
// looks mis-read. That holds for a raw line too, whose wide path widens
// its ASCII runs and converts the rest with the same UTF-8 converter.
// Such text is stored as it stands, cut at its line breaks as the wide
// path cuts them. False when the text needs that path.
bool CMailParser::StoreTextDirectly(std::string_view text, bool decoded, UINT codePage, bool references,
                                    const TextFacts* known) {
  // The usual received line: plain, one piece, no reference to decode.
  if (known && !decoded && !known->lineFeed && known->plainPrefix >= text.size() && !(references && known->reference) &&
      !text.empty()) {
    if (text.back() == '\r') text.remove_suffix(1);
    AddCurrentLineBytes(text, true);
    return true;
  }
  const TextFacts facts = known ? *known : ScanTextFacts(text);
  const bool ascii = facts.plainPrefix >= text.size();
  if (ascii && decoded && !ReadsAsciiAsItself(codePage != 0 ? codePage : kCodePageShiftJis)) return false;
  if (!ascii) {
    if (codePage != kCodePageUtf8) return false;
    int ideographs = 0;
    int markers = 0;
    if (!IsStoredFormUtf8(text.substr(facts.plainPrefix), ideographs, markers)) return false;
    if (ideographs != 0 && static_cast<double>(markers) / ideographs >= kMojibakeThreshold) return false;
  }
  if (m_bMailFinished && text.empty()) return true;  // the end of the mail adds no line of its own
  const bool findReferences = references && facts.reference;
  auto store = [&](std::string_view piece) {
    if (findReferences && piece.find("&#") != std::string_view::npos) {
      CString line{ascii ? std::wstring(piece.begin(), piece.end()) : Utf8ToWide(piece)};
      DecodeHtmlNumericEntities(line);
      DropTrailingCr(line);
      m_strBodyLines.Add(line);
      return;
    }
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    // ASCII is its own stored form, and so is this UTF-8.
    AddCurrentLineBytes(piece, ascii);
  };
  // A received line holds no line feed: it is one piece.
  if (!facts.lineFeed) {
    store(text);
    return true;
  }
  size_t pos = 0;
  do {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      store(text.substr(pos));
      pos = text.size();
    } else {
      size_t end = lf;
      if (end > pos && text[end - 1] == '\r') --end;
      store(text.substr(pos, end - pos));
      pos = lf + 1;
    }
  } while (pos < text.size());
  return true;
}

