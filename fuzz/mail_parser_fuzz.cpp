// libFuzzer target for the full MIME parser and what runs on its results:
// the input is a POP3 reply (a mail), parsed once from its line list and
// once fed in pieces as the access thread receives it, which must agree;
// then HTML-to-text on the raw input and the text views of the record.
// Seeds: tests/fixtures/mime/received/*.eml.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "platform/text_scan.h"
#include "htmltext/html_to_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/mail_text_views.h"

namespace {

CStringListA SplitReply(std::string_view bytes) {
  CStringListA lines;
  for (std::string_view line : SplitByteLines(bytes)) lines.AddTail(CStringA(line));
  return lines;
}

void Exercise(CMailInfo& mail) {
  CMailTextViews views(mail);
  views.PrepareDisplayData();
  BOOL cut = FALSE;
  views.GetBodyText(&cut);
  views.GetPreviewText();
  views.PrepareHtmlText();
  views.GetHtmlReport();
  views.UpdateHtmlWarning();
  CString detail;
  views.GetDetailText(detail, TRUE);
  CString collapsed;
  CMailTextViews::CollapseBlankLines(collapsed, views.GetBodyTextAll());
}

}  // namespace

int FuzzMailParser(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const BOOL checkMessageId = (size > 0 && (data[0] & 1)) ? TRUE : FALSE;

  CMailInfo whole;
  whole.m_bCheckMessageId = checkMessageId;
  {
    CStringListA lines = SplitReply(bytes);
    CMailParser parser(&whole, nullptr);
    parser.ParseMail(lines);
  }

  CMailInfo pieces;
  pieces.m_bCheckMessageId = checkMessageId;
  {
    CMailParser parser(&pieces, nullptr);
    size_t pos = 0;
    size_t step = 1;
    while (pos < bytes.size()) {
      const size_t n = std::min(step, bytes.size() - pos);
      parser.Feed(bytes.substr(pos, n));
      pos += n;
      step = step % 7 + 1;
    }
    parser.Finish();
  }
  // Both ways in must give the same record.
  if (whole.m_strBodyLines.GetSize() != pieces.m_strBodyLines.GetSize() ||
      whole.m_MultiPartInfoArray.GetSize() != pieces.m_MultiPartInfoArray.GetSize() ||
      whole.Extras().m_strAttachmentFileNames.GetSize() != pieces.Extras().m_strAttachmentFileNames.GetSize() ||
      whole.m_strSubject != pieces.m_strSubject || whole.Extras().m_strHtmlText != pieces.Extras().m_strHtmlText) {
    std::abort();
  }
  // And as the access thread hands it on: appended to a source shared with
  // the parser (moving as it grows), a line or a few bytes at a time; the
  // record then keeps places in that source.
  CMailInfo shared;
  shared.m_bCheckMessageId = checkMessageId;
  {
    auto source = std::make_shared<std::string>();
    CMailParser parser(&shared, nullptr);
    parser.SetSource(source);
    size_t pos = 0;
    size_t step = 3;
    while (pos < bytes.size()) {
      size_t n = std::min(step, bytes.size() - pos);
      const size_t lf = bytes.find('\n', pos);
      if (step % 2 == 0 && lf != std::string_view::npos) n = lf + 1 - pos;
      const size_t from = source->size();
      source->append(bytes.substr(pos, n));
      parser.Feed(std::string_view(*source).substr(from));
      pos += n;
      step = step % 11 + 1;
    }
    parser.Finish();
  }
  // The same machine as the pieces above: the same lines, byte for byte.
  if (pieces.m_strBodyLines.GetSize() != shared.m_strBodyLines.GetSize() ||
      pieces.Extras().m_strHtmlText != shared.Extras().m_strHtmlText) {
    std::abort();
  }
  for (INT_PTR i = 0; i < pieces.m_strBodyLines.GetSize(); ++i) {
    if (pieces.m_strBodyLines.GetUtf8(i) != shared.m_strBodyLines.GetUtf8(i)) std::abort();
  }
  Exercise(shared);
  Exercise(whole);

  CHtmlToText converter;
  std::vector<CStringA> raw;
  for (const CStringA& line : SplitReply(bytes)) raw.push_back(line);
  converter.GetInnerText(raw, 0, 0, TRUE);
  converter.GetInnerText(raw, 0x10000000, 0, FALSE);
  converter.GetInnerText(raw, 0x20000000, 65001, FALSE);
  return 0;
}
