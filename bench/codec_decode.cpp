// Decoding speed of the mail codecs over a few megabytes, in MB/s, each
// beside a reference measured on the same input in the same run: OpenSSL's
// Base64 decoder, and iconv for CP932 and ISO-2022-JP.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/joyo_kanji.h"
#include "core/mail_decoder.h"
#include "core/transfer_decoding.h"
#include "platform/codepage.h"

namespace {

constexpr size_t kTextChars = 1 << 20;  // about 2 MB of Japanese text
constexpr size_t kBinaryBytes = 4 << 20;

// The fixed seed gives the same text in every run, so figures can be compared. Whole lines of 36
// characters and CR LF are added until the target is passed: 27,595 lines of 38, or 1,048,610
// characters, which the 80 spare ones in the reserve cover.
std::wstring JapaneseText() {
  std::mt19937 rng(7);
  const std::wstring_view kanji = GetJoyoKanjiChars();
  std::wstring text;
  text.reserve(kTextChars + 80);
  while (text.size() < kTextChars) {
    for (int i = 0; i < 36; ++i) {
      // On average one kanji, two hiragana and one Latin letter in four, so the encoded forms mix
      // ASCII with multi-byte characters and ISO-2022-JP has to switch sets often.
      switch (rng() % 4) {
        case 0:
          text.push_back(kanji[rng() % kanji.size()]);
          break;
        case 1:
        case 2:
          text.push_back(static_cast<wchar_t>(0x3042 + rng() % 80));  // hiragana
          break;
        default:
          text.push_back(static_cast<wchar_t>(L'a' + rng() % 26));
      }
    }
    text += L"\r\n";
  }
  return text;
}

// Cuts at LF and drops one CR before it: "a\r\nb" gives "a" and "b". An LF at the very end adds no
// empty line, and a last line without LF is kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    size_t end = (lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

struct Inputs {
  std::string base64;                     // 76 characters a line, CR LF
  std::vector<std::string> base64Lines;
  std::vector<std::string> qpLines;
  size_t qpBytes = 0;
  std::string cp932;
  std::string iso2022jp;
  std::vector<std::string> iso2022jpLines;

  Inputs() {
    std::mt19937 rng(11);
    std::string binary(kBinaryBytes, '\0');
    for (char& c : binary) c = static_cast<char>(rng() & 0xFF);
    // 57 bytes make exactly 76 characters without padding. Only the last piece is shorter:
    // 4,194,304 bytes leave 16, which become 24 characters ending in "==".
    for (size_t i = 0; i < binary.size(); i += 57) {
      const size_t n = std::min<size_t>(57, binary.size() - i);
      // EVP_EncodeBlock also writes a closing NUL, 77 bytes in all for a full line, so the buffer
      // is longer than the text; the resize to the returned length drops it.
      std::string line(80, '\0');
      int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(line.data()),
                                reinterpret_cast<const unsigned char*>(binary.data() + i), static_cast<int>(n));
      line.resize(static_cast<size_t>(len));
      base64 += line;
      base64 += "\r\n";
      base64Lines.push_back(line);
    }

    const std::wstring text = JapaneseText();
    const std::string utf8 = WideToUtf8(text);
    static const char kHex[] = "0123456789ABCDEF";
    std::string qp;
    for (unsigned char c : utf8) {
      if (c == '\r') continue;
      if (c == '\n') {
        qpLines.push_back(qp);
        qp.clear();
        continue;
      }
      // Each byte of a UTF-8 character is escaped by itself: U+3042 becomes "=E3=81=82".
      if (c >= 0x80 || c == '=') {
        qp += '=';
        qp += kHex[c >> 4];
        qp += kHex[c & 15];
      } else {
        qp += static_cast<char>(c);
      }
      // Before a byte is added the line has at most 72 characters and an escape adds 3, so with
      // the closing "=" it stays within the 76 that quoted-printable allows. The break may fall
      // inside a UTF-8 character.
      if (qp.size() >= 73) {
        qp += '=';  // soft line break
        qpLines.push_back(qp);
        qp.clear();
      }
    }
    // The text ends in CR LF, so qp is empty by now and no rest is lost. The 2 stands for the line
    // end that the stored lines lack.
    for (const auto& l : qpLines) qpBytes += l.size() + 2;

    cp932 = WideToMultiByteString(932, text);
    iso2022jp = WideToMultiByteString(50220, text);
    iso2022jpLines = SplitLines(iso2022jp);
  }
};

// Built at the first call; each benchmark calls this before its timed loop, so making the inputs
// is not measured.
const Inputs& GetInputs() {
  static const Inputs inputs;
  return inputs;
}

void BM_Base64_Ours(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    CMailDecoder decoder;
    size_t total = 0;
    bool first = true;
    for (const auto& line : in.base64Lines) {
      // One decoder takes all lines of a round in order, and only the opening line is passed with
      // first set.
      total += static_cast<size_t>(decoder.DecodeBase64(line, first).GetLength());
      first = false;
    }
    benchmark::DoNotOptimize(total);
  }
  // Counts the encoded size with its line ends, though the lines are passed without them, so that
  // the three Base64 rates share one base.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.base64.size()));
}
BENCHMARK(BM_Base64_Ours)->Unit(benchmark::kMillisecond);

// The parser's attachment step: each line's bytes into one reused buffer.
void BM_Base64_OursIntoReusedBuffer(benchmark::State& state) {
  const Inputs& in = GetInputs();
  std::string bytes;
  for (auto _ : state) {
    CMailDecoder decoder;
    size_t total = 0;
    bool first = true;
    for (const auto& line : in.base64Lines) {
      // The decoder appends, so without the clear each line's bytes would be counted again with
      // every later line.
      bytes.clear();
      decoder.DecodeBase64Append(line, first, bytes);
      total += bytes.size();
      first = false;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.base64.size()));
}
BENCHMARK(BM_Base64_OursIntoReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_Base64_OpenSsl(benchmark::State& state) {
  const Inputs& in = GetInputs();
  // Base64 decodes 4 characters to 3 bytes, so a buffer of the encoded size is more than enough.
  std::string out(in.base64.size(), '\0');
  for (auto _ : state) {
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int n = 0;
    int total = 0;
    EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(in.base64.data()), static_cast<int>(in.base64.size()));
    total += n;
    EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n);
    EVP_ENCODE_CTX_free(ctx);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.base64.size()));
}
BENCHMARK(BM_Base64_OpenSsl)->Unit(benchmark::kMillisecond);

void BM_QuotedPrintable_Ours(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& line : in.qpLines) total += static_cast<size_t>(DecodeQuotedPrintable(line, false).GetLength());
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.qpBytes));
}
BENCHMARK(BM_QuotedPrintable_Ours)->Unit(benchmark::kMillisecond);

// iconv straight into UTF-16, the reference for the table decoders.
size_t IconvDecode(const char* from, const std::string& bytes, std::string& out) {
  // The result is the number of bytes written, not characters, and 0 for a charset iconv does not
  // know. The output buffer is never grown here, so the caller must size it.
  iconv_t cd = iconv_open("UTF-16LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char* inp = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outp = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // On an error iconv leaves the pointers where it stopped. A full output ends the loop;
    // otherwise one input byte is dropped, so the loop ends even on bad or cut-off bytes.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
      if (inLeft == 0 || outLeft < 2) break;
      ++inp;  // skip what cannot be decoded, as the program's wrapper does
      --inLeft;
    }
  }
  iconv_close(cd);
  return out.size() - outLeft;
}

void BM_Cp932_Ours(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    CString out;
    AnsiToWide(out, in.cp932);
    benchmark::DoNotOptimize(out.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.cp932.size()));
}
BENCHMARK(BM_Cp932_Ours)->Unit(benchmark::kMillisecond);

void BM_Cp932_Iconv(benchmark::State& state) {
  const Inputs& in = GetInputs();
  // A CP932 byte yields at most one UTF-16 unit of 2 bytes, so four times the input leaves room to
  // spare.
  std::string out(in.cp932.size() * 4, '\0');
  for (auto _ : state) benchmark::DoNotOptimize(IconvDecode("CP932", in.cp932, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.cp932.size()));
}
BENCHMARK(BM_Cp932_Iconv)->Unit(benchmark::kMillisecond);

void BM_Iso2022Jp_Ours(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    CString out;
    CMailDecoder::DecodeIso2022Jp(out, in.iso2022jp);
    benchmark::DoNotOptimize(out.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.iso2022jp.size()));
}
BENCHMARK(BM_Iso2022Jp_Ours)->Unit(benchmark::kMillisecond);

// The way the body parser meets it: line by line through the line decoder.
void BM_Iso2022Jp_OursByLine(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    CMailDecoder decoder;
    size_t total = 0;
    for (const auto& line : in.iso2022jpLines) {
      // A new result string for each line puts its cost into the figure once a line, against once
      // a round when the text is decoded whole.
      CString out;
      decoder.DecodeBodyLine(out, line, false, 50220);
      total += static_cast<size_t>(out.GetLength());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.iso2022jp.size()));
}
BENCHMARK(BM_Iso2022Jp_OursByLine)->Unit(benchmark::kMillisecond);

void BM_Iso2022Jp_Iconv(benchmark::State& state) {
  const Inputs& in = GetInputs();
  // Escape sequences yield no output and an ASCII byte yields 2 bytes, so this size too is ample.
  std::string out(in.iso2022jp.size() * 4, '\0');
  for (auto _ : state) benchmark::DoNotOptimize(IconvDecode("ISO-2022-JP", in.iso2022jp, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.iso2022jp.size()));
}
BENCHMARK(BM_Iso2022Jp_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace
