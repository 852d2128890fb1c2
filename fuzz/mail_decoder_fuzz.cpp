// libFuzzer target for the readers of outside bytes in core/: the line
// decoder in every mode, Base64 with its carry, the charset guess, the JIS
// decoders, RFC 2231 values and the URL routines. Seeds: tests/fixtures/codecs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/charset.h"
#include "core/charset_guess.h"
#include "core/mail_decoder.h"
#include "core/unicode_text.h"
#include "core/url_char_warning.h"
#include "core/url_util.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

int FuzzMailDecoder(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CMailDecoder decoder;
  CString out;
  for (int mode : {0, 1, 2, 4, 10}) {
    decoder.DecodeLine(out, bytes, mode, true, 0);
    decoder.DecodeLine(out, bytes, mode, false, 50220);
  }
  decoder.DecodeLine(out, nullptr, 2, true, 0);
  decoder.DecodeMimeHeader(out, bytes);
  decoder.DecodeHeaderValue(out, bytes);
  decoder.DecodeBase64(bytes, false);
  UINT cp = 0;
  decoder.DecodeRfc2231Value("filename*0*", bytes, cp);
  for (UINT page : {0u, 932u, 1201u, 50220u, 51932u, 54936u}) CMailDecoder::CharsetToWide(out, bytes, page);
  GuessCharsetCodePage(bytes);
  DecodeMixedUtf8(bytes, out);
  CString text;
  AnsiToWide(text, bytes);
  CString cleaned;
  RemoveInvisibleChars(text, cleaned);
  FoldMathematicalLetters(text);
  ParseUrl(text);
  FindUrlStart(text.view(), text.view().size() / 2);
  std::u32string u;
  WStringToU32(text.view(), u);
  GetUrlCharWarningFlags(u);
  return 0;
}
