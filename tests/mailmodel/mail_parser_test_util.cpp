/*
 * Turns a mail written as plain text into the reply a server would send and runs it through
 * CMailParser in three ways: as a list of lines, as pieces in a buffer that is reused, and as
 * pieces appended to a string shared with the parser. The three split the text with the same
 * function, so their results can be compared. Each returns a fresh record in a Parsed, which
 * BodyLines and DumpTree then turn into UTF-8 text. The dump is compared as text, so its labels,
 * order and shortening are a format that must stay stable.
 */
#include "tests/mailmodel/mail_parser_test_util.h"
#include "platform/text_scan.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "mailmodel/attachment_file.h"
#include "mailmodel/multi_part_info.h"
#include "platform/codepage.h"

namespace parser_test {

namespace {

// Returns copies, since the callers put a dot in front of some lines and the views point into the
// caller's text.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitByteLines(text)) lines.emplace_back(line);
  return lines;
}

// Printable form: control characters and backslashes escaped, the rest as
// UTF-8.
std::string Escape(const std::string& s) {
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not count as control
  // characters.
  for (unsigned char c : s) {
    // Without this a backslash in the text could not be told from one that starts an escape.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      // A line feed becomes \x0A, four characters and the closing null, which fits the buffer.
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Multiplication wraps at 64 bits, as unsigned arithmetic does. The start value, the factor and
// the order of the two steps show in every shortened dump text, so a change to them changes the
// golden files.
unsigned long long Fnv(const std::string& s) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Long texts are summed up: length, hash, head and tail.
std::string Summary(const std::string& utf8) {
  // Of 401 bytes the dump shows the first 160 and the last 80; a change in the 161 between them
  // shows in the hash alone. The cuts count bytes and may split a UTF-8 character.
  if (utf8.size() <= 400) return "\"" + Escape(utf8) + "\"";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%zu bytes, fnv %016llx", utf8.size(), Fnv(utf8));
  return std::string(buffer) + " \"" + Escape(utf8.substr(0, 160)) + "\" ... \"" +
         Escape(utf8.substr(utf8.size() - 80)) + "\"";
}

}  // namespace

std::string Utf8(const CString& text) { return WideToUtf8(text.view()); }

CStringListA LinesOf(std::string_view text, bool dot) {
  CStringListA list;
  for (std::string& line : SplitLines(text)) {
    // A line ".x" goes out as "..x". Unstuffed, a body line "." would look like the end of the
    // reply.
    if (dot && !line.empty() && line[0] == '.') line.insert(0, 1, '.');
    list.AddTail(CStringA(line));
  }
  if (dot) list.AddTail(CStringA("."));
  return list;
}

// "a\n.b" becomes "a", "..b" and "." with CR LF after each, whichever line ends the text had.
std::string ReplyOf(std::string_view text) {
  std::string reply;
  for (std::string& line : SplitLines(text)) {
    if (!line.empty() && line[0] == '.') reply += '.';
    reply += line;
    reply += "\r\n";
  }
  reply += ".\r\n";
  return reply;
}

Parsed Parse(std::string_view text, bool checkMessageId, bool dot) {
  Parsed result;
  result.mail = std::make_unique<CMailInfo>();
  result.mail->m_bCheckMessageId = checkMessageId ? TRUE : FALSE;
  CStringListA lines = LinesOf(text, dot);
  // The parser fills the record and exRecords through these pointers; result is declared first and
  // so outlives it.
  CMailParser parser(result.mail.get(), &result.exRecords);
  parser.ParseMail(lines);
  return result;
}

Parsed ParseStream(std::string_view text, const std::vector<size_t>& pieceSizes, bool checkMessageId) {
  Parsed result;
  result.mail = std::make_unique<CMailInfo>();
  result.mail->m_bCheckMessageId = checkMessageId ? TRUE : FALSE;
  const std::string reply = ReplyOf(text);
  CMailParser parser(result.mail.get(), &result.exRecords);
  size_t pos = 0;
  size_t k = 0;
  // Each piece comes in a buffer that is overwritten once Feed returns, as
  // a receive buffer is: nothing may still point into it.
  std::string piece;
  while (pos < reply.size()) {
    // The sizes are used in turn, so the list must not be empty. A size of 0 counts as 1, as the
    // loop would otherwise not advance. Sizes 4096, 1, 65536 cut at 4096, 4097 and 69633.
    const size_t n = std::max<size_t>(1, pieceSizes[k++ % pieceSizes.size()]);
    piece.assign(std::string_view(reply).substr(pos, n));
    parser.Feed(piece);
    std::fill(piece.begin(), piece.end(), '#');
    pos += n;
  }
  parser.Finish();
  return result;
}

Parsed ParseShared(std::string_view text, const std::vector<size_t>& pieceSizes, bool reserve) {
  Parsed result;
  result.mail = std::make_unique<CMailInfo>();
  const std::string reply = ReplyOf(text);
  auto source = std::make_shared<std::string>();
  // With the full size set aside no append moves the bytes; without it, views taken earlier may be
  // left behind by a move.
  if (reserve) source->reserve(reply.size());
  CMailParser parser(result.mail.get(), &result.exRecords);
  // Set before the first Feed, so that every piece the parser sees lies in the source.
  parser.SetSource(source);
  size_t pos = 0;
  size_t k = 0;
  while (pos < reply.size()) {
    const size_t n = std::max<size_t>(1, pieceSizes[k++ % pieceSizes.size()]);
    const size_t from = source->size();
    source->append(std::string_view(reply).substr(pos, n));
    // The view is taken after the append, which may have moved the string, and covers just the new
    // bytes.
    parser.Feed(std::string_view(*source).substr(from));
    pos += n;
  }
  parser.Finish();
  return result;
}

std::vector<std::string> BodyLines(const CMailInfo& mail) {
  std::vector<std::string> out;
  for (const CString& line : mail.m_strBodyLines) out.push_back(Utf8(line));
  return out;
}

// Two records with equal dumps agree in what is printed here and may differ elsewhere, for
// instance in m_nSize.
std::string DumpTree(const CMailInfo& mail) {
  std::ostringstream o;
  o << "from: " << Summary(Utf8(mail.m_strFrom)) << "\n";
  o << "subject: " << Summary(Utf8(mail.m_strSubject)) << "\n";
  o << "date: " << Summary(Utf8(mail.m_strDate)) << " (" << mail.m_tDate.GetTime() << ")\n";
  o << "uidl: " << Summary(Utf8(mail.m_strUIDL)) << "\n";
  o << "content-type: " << Utf8(mail.m_strContentType) << "/" << Utf8(mail.m_strContentSubType) << "\n";
  o << "charset: " << Utf8(mail.m_strCharSet) << " (" << mail.m_uCharSet << ")\n";
  // The hex setting stays on the stream, so it is turned back before the line numbers and counts
  // that follow.
  o << "encoding: " << Utf8(mail.m_strEncoding) << " (0x" << std::hex << mail.m_uEncoding << std::dec << ")\n";
  o << "multipart: " << mail.m_bMultiPart << " boundary: " << Escape(mail.Extras().m_strBoundary.str()) << "\n";
  o << "text-plain: " << mail.m_bTextPlain << " text-html: " << mail.m_bTextHtml << "\n";
  o << "html-lines: " << mail.m_nHtmlStartLine << ".." << mail.m_nHtmlEndLine << "\n";
  o << "received-host: " << Utf8(mail.m_strReceivedHost) << "\n";
  o << "attachment-line: " << mail.m_nAttachmentLineIdx << "\n";
  o << "attachments: " << mail.Extras().m_strAttachmentFileNames.GetSize() << "\n";
  for (const CString& name : mail.Extras().m_strAttachmentFileNames) o << "  name: " << Summary(Utf8(name)) << "\n";
  for (const CAttachmentFile* file : mail.Extras().m_AttachmentFileArray) {
    o << "  record: " << Summary(Utf8(file->m_strName)) << " lines=" << file->GetSize() << "\n";
  }
  for (INT_PTR i = 0; i < mail.Extras().m_strArchiveFileNames.GetSize(); ++i) {
    o << "  entry: " << Summary(Utf8(mail.Extras().m_strArchiveFileNames[i]));
    // The owner list may be shorter than the entry list; such an entry is printed without one.
    if (i < mail.Extras().m_nArchiveFileOwners.GetSize()) o << " of " << mail.Extras().m_nArchiveFileOwners[i];
    o << "\n";
  }
  const CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
  o << "parts: " << parts.GetSize() << " text-index: " << parts.m_nTextPartIndex
    << " html-index: " << parts.m_nHtmlPartIndex << "\n";
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    const CMultiPartInfo& p = *parts[i];
    o << "part " << i << ": " << Utf8(p.m_strContentType) << "/" << Utf8(p.m_strContentSubType)
      << " charset=" << Utf8(p.m_strCharSetName) << "(" << p.m_uCharSet << ")"
      << " encoding=" << Utf8(p.m_strEncodingName) << " cid=" << Utf8(p.m_strContentID)
      << " disposition=" << Utf8(p.m_strDisposition) << "\n";
    o << "  lines " << p.m_nBodyLineIdx << "+" << p.m_nBodyLineCount << " bytes=" << p.m_nBodyBytes
      << " nonblank=" << p.m_nNonWhiteSpaceBodyLineCount << " headers=" << p.m_nHeaderLineCount
      << " text=" << p.m_bText << " html=" << p.m_bTextHtml << " image=" << p.m_bImage
      << " attachment=" << p.m_bAttachment << " cut=" << p.m_bPartCut << " blank=" << p.m_bBlankBody << "\n";
    o << "  body: " << Summary(Utf8(p.m_strBody)) << "\n";
  }
  o << "header-lines: " << mail.m_strHeaderLines.GetSize() << "\n";
  long long chars = 0;
  // Counts the lines left out below as well, in wide characters and not in UTF-8 bytes.
  for (const CString& line : mail.m_strBodyLines) chars += line.GetLength();
  o << "body-lines: " << mail.m_strBodyLines.GetSize() << " chars=" << chars << "\n";
  const INT_PTR n = mail.m_strBodyLines.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    // Of 100 lines, 0 to 39 and 80 to 99 are printed and the 40 between them are summed up as one
    // text. Setting i to n - 21 = 79 lets the loop's increment go on at 80.
    if (n > 80 && i == 40) {
      std::string skipped;
      for (INT_PTR k = 40; k < n - 20; ++k) skipped += Utf8(mail.m_strBodyLines[k]) + "\n";
      o << "  ... " << (n - 60) << " lines, " << Summary(skipped) << "\n";
      i = n - 21;
      continue;
    }
    o << "  " << i << ": " << Summary(Utf8(mail.m_strBodyLines[i])) << "\n";
  }
  o << "html-text: " << Summary(Utf8(mail.Extras().m_strHtmlText)) << "\n";
  return o.str();
}

std::string ReadFile(const std::string& path) {
  // Binary, so CR LF stays as it is. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces what the file held before.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace parser_test
