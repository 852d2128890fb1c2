// Fuzz target for HTML to text (htmltext/html_to_text): the bytes are the
// raw lines of an HTML part, converted as a plain part whose charset is
// guessed and which the header declared text/html, as quoted-printable
// UTF-8, and as Base64 Shift_JIS. The text that comes out never holds a
// CR, and the text scanner's text of the bytes is the engine's own text of
// the whole document.
// Seeds: fuzz/corpus/html_to_text.
#include <string_view>
#include <vector>

#include "core/transfer_decoding.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "platform/text_scan.h"
#include "htmltext/html_document.h"
#include "htmltext/html_to_text.h"

int FuzzHtmlToText(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<CStringA> lines;
  for (std::string_view line : SplitByteLines(bytes)) lines.emplace_back(line);
  struct Way {
    UINT encoding;
    UINT codePage;
    BOOL mainHtml;
  };
  const Way ways[] = {{0, 0, TRUE},
                      {static_cast<UINT>(kEncodingQuotedPrintable), 65001, FALSE},
                      {static_cast<UINT>(kEncodingBase64), 932, FALSE}};
  for (const Way& way : ways) {
    CHtmlToText converter;
    const CString text = converter.GetInnerText(lines, way.encoding, way.codePage, way.mainHtml);
    if (text.Find(L'\r') >= 0) FuzzPromiseBroken("html: a CR in the text");
  }
  std::wstring scanned;
  std::wstring reference;
  bool scannedBody = false;
  bool referenceBody = false;
  CHtmlDocument scanner;
  CHtmlDocument engine;
  engine.SetTextScanner(false);
  engine.SetBareTags(false);
  engine.SetPieceBytes(0);
  const bool scannedComplete = scanner.GetBodyTextUtf8(bytes, scanned, &scannedBody);
  const bool referenceComplete = engine.GetBodyTextUtf8(bytes, reference, &referenceBody);
  if (scannedComplete && referenceComplete && (scanned != reference || scannedBody != referenceBody))
    FuzzPromiseBroken("html: the scanner's text is not the engine's");
  return 0;
}
