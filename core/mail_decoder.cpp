#include "core/mail_decoder.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/charset_guess.h"
#include "core/joyo_kanji.h"
#include "platform/codepage.h"
#include "platform/text_scan.h"

IMPLEMENT_DYNAMIC(CMailDecoder, CObject)

namespace {

constexpr BYTE kEsc = 0x1B;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLON_BASE64_AVX2 1

// Blocks of 32 alphabet characters decoded into 24 bytes each, 32 at a
// time, while every character of a block is one of the alphabet (any
// other, "=" and line ends included, leaves the block to the group-wise
// loop); returns the characters taken, *written the bytes. The character
// classes come from nibble tables, the values are packed with two
// multiply-adds and a shuffle.
__attribute__((target("avx2"))) size_t DecodeBase64BlocksAvx2(const char* src, size_t n, unsigned char* dst,
                                                               size_t* written) {
  const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                         0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask2F = _mm256_set1_epi8(0x2F);
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9,
                                        8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  size_t taken = 0;
  unsigned char* w = dst;
  while (n - taken >= 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + taken));
    const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(in, 4), mask2F);
    const __m256i loNibbles = _mm256_and_si256(in, mask2F);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    if (!_mm256_testz_si256(lo, hi)) break;
    const __m256i eq2F = _mm256_cmpeq_epi8(in, mask2F);
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
    const __m256i values = _mm256_add_epi8(in, roll);
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), lanes);
    // Exactly 24 bytes: the caller's room is counted for what is decoded.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w + 16), _mm256_extracti128_si256(bytes, 1));
    w += 24;
    taken += 32;
  }
  *written = static_cast<size_t>(w - dst);
  return taken;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Converts the bytes of encoded words; code page 0 (no or an unknown
// charset) reads them as ANSI text.
void AppendWordBytes(std::wstring& out, std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return;
  CString piece;
  if (codePage == 0) {
    AnsiToWide(piece, bytes);
  } else {
    CMailDecoder::CharsetToWide(piece, bytes, codePage);
  }
  out += piece.str();
}

// Where the encoded text of a word ends: the first "?" followed by "=".
// The answer for one start is valid for every later start up to it, so a
// line of many broken words is searched once, not once per word.
class WordEndFinder {
 public:
  size_t Find(std::string_view line, size_t from) {
    if (m_valid && from >= m_from && (m_found == std::string_view::npos || from <= m_found)) return m_found;
    m_from = from;
    m_found = line.find("?=", from);
    m_valid = true;
    return m_found;
  }

 private:
  bool m_valid = false;
  size_t m_from = 0;
  size_t m_found = 0;
};

struct EncodedWord {
  std::string_view text;
  size_t end = 0;
  UINT codePage = 0;
  int encoding = 0;
};

bool ParseWordAt(std::string_view line, size_t pos, bool anyBlanks, WordEndFinder& finder, EncodedWord& word) {
  if (!IsEncodedWordStart(line, pos)) return false;
  const size_t charsetStart = pos + 2;
  const size_t q1 = line.find('?', charsetStart);
  if (q1 == std::string_view::npos) return false;
  const size_t q2 = line.find('?', q1 + 1);
  if (q2 == std::string_view::npos) return false;
  const size_t textEnd = finder.Find(line, q2 + 1);
  if (textEnd == std::string_view::npos) return false;

  std::string_view charset = line.substr(charsetStart, q1 - charsetStart);
  // RFC 2231 allows "charset*language" here; the language does not change
  // how the bytes decode.
  if (size_t star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
  word.codePage = LookupCharsetCodePage(charset);
  word.encoding = GetEncodedWordEncoding(line.substr(q1 + 1, q2 - q1 - 1));
  word.text = line.substr(q2 + 1, textEnd - q2 - 1);
  size_t end = textEnd + 2;
  size_t p = end;
  if (anyBlanks) {
    while (p < line.size() && IsBlank(line[p])) ++p;
  } else if (p < line.size() && IsBlank(line[p])) {
    ++p;
  }
  if (p > end && IsEncodedWordStart(line, p)) end = p;
  word.end = end;
  return true;
}

}  // namespace

CMailDecoder::CMailDecoder() = default;
CMailDecoder::~CMailDecoder() = default;

void CMailDecoder::ClearStrings() {
  m_strWork1.Empty();
  m_strWork2.Empty();
  m_nWork = 0;
}

void CMailDecoder::ResetBase64() { m_nBase64Carry = 0; }

void CMailDecoder::CharsetToWide(CString& out, const char* bytes, int count, UINT codePage, size_t* pEnd) {
  if (!bytes) {
    out.Empty();
    if (pEnd) *pEnd = 0;
    return;
  }
  const size_t n = count < 0 ? std::strlen(bytes) : static_cast<size_t>(count);
  ConvertBytesToWide(out, std::string_view(bytes, n), codePage, pEnd);
}

void CMailDecoder::CharsetToWide(CString& out, std::string_view bytes, UINT codePage, size_t* pEnd) {
  ConvertBytesToWide(out, bytes, codePage, pEnd);
}

void CMailDecoder::DecodeIso2022Jp(CString& out, MailBytes bytes, size_t* pStop) {
  DecodeIso2022JpText(out, bytes.view, pStop);
}

int CMailDecoder::Utf8Encode(char* buffer, UINT cp) { return EncodeUtf8(cp, buffer); }

CStringA CMailDecoder::DecodeBase64(std::string_view text, bool reset) {
  std::string out;
  DecodeBase64Append(text, reset, out);
  return CStringA(std::move(out));
}

void CMailDecoder::DecodeBase64Append(std::string_view text, bool reset, std::string& out) {
  if (reset) m_nBase64Carry = 0;
  if (text.empty()) return;
  const size_t before = out.size();
  out.resize(before + Base64DecodedBound(text.size()));
  const size_t n = DecodeBase64Into(text, false, reinterpret_cast<unsigned char*>(out.data() + before));
  out.resize(before + n);
}

size_t CMailDecoder::DecodeBase64Into(std::string_view text, bool reset, unsigned char* out) {
  if (reset) m_nBase64Carry = 0;
  if (text.empty()) return 0;
  // Every four characters (the carried ones included) make at most three
  // bytes.
  unsigned char* w = out;

  unsigned acc = 0;  // the values of the current group, six bits each
  int count = 0;     // how many of them
  char group[4] = {};
  auto feed = [&](char c, BYTE v) {
    group[count] = c;
    acc = (acc << 6) | v;
    if (++count == 4) {
      *w++ = static_cast<unsigned char>(acc >> 16);
      *w++ = static_cast<unsigned char>((acc >> 8) & 0xFF);
      *w++ = static_cast<unsigned char>(acc & 0xFF);
      acc = 0;
      count = 0;
    }
  };
  auto endGroup = [&] {
    // Padding: two values make one byte, three make two; one is no byte.
    if (count == 2) {
      *w++ = static_cast<unsigned char>(acc >> 4);
    } else if (count == 3) {
      *w++ = static_cast<unsigned char>(acc >> 10);
      *w++ = static_cast<unsigned char>((acc >> 2) & 0xFF);
    }
    acc = 0;
    count = 0;
  };

  for (int k = 0; k < m_nBase64Carry && k < 3; ++k) feed(m_szBase64Carry[k], Base64Value(m_szBase64Carry[k]));
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Whole groups of four alphabet characters, the body of every line,
    // are taken at once; anything else goes through the group one by one.
    if (count == 0) {
#ifdef QUILLON_BASE64_AVX2
      if (end - p >= 32 && HasAvx2()) {
        size_t bytes = 0;
        p += DecodeBase64BlocksAvx2(p, static_cast<size_t>(end - p), w, &bytes);
        w += bytes;
      }
#endif
      while (end - p >= 4) {
        const unsigned v0 = Base64Value(p[0]);
        const unsigned v1 = Base64Value(p[1]);
        const unsigned v2 = Base64Value(p[2]);
        const unsigned v3 = Base64Value(p[3]);
        if ((v0 | v1 | v2 | v3) > 63) break;
        const unsigned v = (v0 << 18) | (v1 << 12) | (v2 << 6) | v3;
        w[0] = static_cast<unsigned char>(v >> 16);
        w[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        w[2] = static_cast<unsigned char>(v & 0xFF);
        w += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const char c = *p++;
    const BYTE v = Base64Value(c);
    if (v != 255) {
      feed(c, v);
    } else if (c == '=') {
      endGroup();
    }
  }
  m_nBase64Carry = count;
  for (int k = 0; k < count; ++k) m_szBase64Carry[k] = group[k];
  return static_cast<size_t>(w - out);
}

bool CMailDecoder::IsNonJisCharset(bool header, UINT codePage) { return header && codePage != kCodePageIso2022Jp; }

bool CMailDecoder::ParseEncodedWord(std::string_view line, size_t pos, CStringA& text, size_t& end, UINT& codePage,
                                    int& encoding, bool anyBlanks) {
  WordEndFinder finder;
  EncodedWord word;
  if (!ParseWordAt(line, pos, anyBlanks, finder, word)) return false;
  text = CStringA(std::string(word.text));
  end = word.end;
  codePage = word.codePage;
  encoding = word.encoding;
  return true;
}

namespace {

// The end of the ASCII run at pos (ESC, which begins JIS text, ends it, and
// with stopAtWord the start of a later encoded word).
size_t AsciiRunEnd(std::string_view line, size_t pos, bool stopAtWord) {
  size_t i = pos;
  while (i < line.size()) {
    const BYTE b = static_cast<BYTE>(line[i]);
    if (b >= 0x80 || b == kEsc) break;
    if (stopAtWord && i > pos && IsEncodedWordStart(line, i)) break;
    ++i;
  }
  return i;
}

// ASCII bytes onto wide text, each its own unit, with no string between.
void AppendWidened(std::wstring& out, std::string_view ascii) {
  const size_t at = out.size();
  out.resize(at + ascii.size());
  for (size_t i = 0; i < ascii.size(); ++i) out[at + i] = static_cast<wchar_t>(static_cast<unsigned char>(ascii[i]));
}

}  // namespace

bool CMailDecoder::ScanAscii(std::string_view line, size_t pos, CString& collected, size_t& stop, bool stopAtWord) {
  stop = AsciiRunEnd(line, pos, stopAtWord);
  if (stop == pos) return false;
  collected.str().clear();
  AppendWidened(collected.str(), line.substr(pos, stop - pos));
  return true;
}

void CMailDecoder::FlushPending(std::wstring& out) {
  if (m_strPending.IsEmpty()) return;
  CString piece;
  CharsetToWide(piece, m_strPending.view(), static_cast<UINT>(m_nPendingCodePage));
  out += piece.str();
  m_strPending.Empty();
}

size_t CMailDecoder::DecodeRaw(std::wstring& out, std::string_view line, size_t pos, UINT codePage, int* pResult,
                               UINT& lineGuess) {
  std::string_view rest = line.substr(pos);
  UINT cp = codePage;
  if (cp == 0) {
    // A raw run is converted with the rest of the line; only the JIS
    // decoders stop early (in front of a later encoded word), and then the
    // next raw run of the same line is taken in the same code page instead
    // of guessing the whole rest again.
    cp = lineGuess ? lineGuess : GuessCharsetCodePage(rest);
    if (cp == 0) {
      CString piece;
      AnsiToWide(piece, rest);
      out += piece.str();
      return line.size();
    }
    if (pResult && *pResult == 0) *pResult = static_cast<int>(cp);
  }
  CString piece;
  size_t end = rest.size();
  if (out.empty()) {
    // Nothing before it: the converter writes the text where it goes.
    piece.str().swap(out);
    CharsetToWide(piece, rest, cp, &end);
    out.swap(piece.str());
  } else {
    CharsetToWide(piece, rest, cp, &end);
    out += piece.str();
  }
  if (end == 0 || end > rest.size()) end = rest.size();
  if (codePage == 0 && end < rest.size()) lineGuess = cp;
  return pos + end;
}

int CMailDecoder::DecodeLine(CString& out, MailBytes lineBytes, int mode, bool decodeWords, UINT codePage) {
  std::wstring& o = out.str();
  if (lineBytes.isNull) {
    FlushPending(o);
    return 0;
  }
  const std::string_view line = lineBytes.view;
  if (line.empty()) return 0;

  const bool header = (mode & kDecodeHeader) != 0;
  const bool reportGuess = (mode & (kDecodeReportFrom | kDecodeReportSubject)) != 0;
  int result = 0;
  UINT lineGuess = 0;
  WordEndFinder finder;
  size_t pos = 0;
  while (pos < line.size()) {
    if (decodeWords) {
      EncodedWord word;
      if (ParseWordAt(line, pos, header, finder, word)) {
        pos = word.end;
        if (result == 0) result = word.encoding;
        std::string bytes;
        if (word.encoding == kEncodingBase64) {
          bytes = DecodeBase64(word.text, true).str();
        } else if (word.encoding == kEncodingQuotedPrintable) {
          bytes = DecodeQuotedPrintable(word.text, IsNonJisCharset(header, word.codePage)).str();
        }
        const bool samePending = m_nPendingCodePage == static_cast<int>(word.codePage) &&
                                 m_nPendingEncoding == word.encoding;
        if (IsEncodedWordStart(line, pos)) {
          // Held back: the next word may hold the rest of a character.
          if (!m_strPending.IsEmpty() && !samePending) FlushPending(o);
          m_strPending.str() += bytes;
          m_nPendingCodePage = static_cast<int>(word.codePage);
          m_nPendingEncoding = word.encoding;
          continue;
        }
        if (!m_strPending.IsEmpty()) {
          if (samePending) {
            bytes.insert(0, m_strPending.str());
            m_strPending.Empty();
          } else {
            FlushPending(o);
          }
        }
        AppendWordBytes(o, bytes, word.codePage);
        continue;
      }
      FlushPending(o);
      const size_t stop = AsciiRunEnd(line, pos, true);
      if (stop != pos) {
        AppendWidened(o, line.substr(pos, stop - pos));
        pos = stop;
        continue;
      }
      pos = DecodeRaw(o, line, pos, codePage, reportGuess ? &result : nullptr, lineGuess);
    } else {
      const size_t stop = AsciiRunEnd(line, pos, false);
      if (stop != pos) {
        AppendWidened(o, line.substr(pos, stop - pos));
        pos = stop;
        continue;
      }
      pos = DecodeRaw(o, line, pos, codePage, nullptr, lineGuess);
    }
  }
  return result;
}

int CMailDecoder::DecodeBodyLine(CString& out, MailBytes line, bool decodeWords, UINT codePage) {
  return DecodeLine(out, line, kDecodeBody, decodeWords, codePage);
}

int CMailDecoder::DecodeHeaderLine(CString& out, MailBytes line, bool decodeWords, UINT codePage) {
  return DecodeLine(out, line, kDecodeHeader, decodeWords, codePage);
}

int CMailDecoder::GetHeaderWordEncoding(MailBytes header) {
  if (header.isNull) return 0;
  // Without a word's start there is no word to report, and with nothing
  // held back the decode below would change nothing either.
  if (m_strPending.IsEmpty() && header.view.find("=?") == std::string_view::npos) return 0;
  CString scratch;
  return DecodeLine(scratch, header, kDecodeHeader, true, 0);
}

int CMailDecoder::DecodeHeaderValue(CString& out, MailBytes value) {
  if (value.isNull) return 0;
  CString decoded;
  int result = DecodeLine(decoded, value, kDecodeHeader | kDecodeReportSubject, true, 0);
  if (decoded.view().starts_with(L"=?")) {
    const CStringA again(WideToMultiByteString(kAnsiCodePage, decoded.view()));
    CString second;
    result = DecodeLine(second, again, kDecodeHeader | kDecodeReportSubject, true, 0);
    decoded = second;
  }
  out += decoded;
  return result;
}

int CMailDecoder::DecodeMimeHeader(CString& out, MailBytes valueBytes) {
  const std::string_view value = valueBytes.view;
  std::string collected;
  int result = 0;
  UINT lastCodePage = 0;
  WordEndFinder finder;
  size_t pos = 0;
  while (pos < value.size()) {
    EncodedWord word;
    if (!ParseWordAt(value, pos, false, finder, word)) {
      if (pos == 0) {
        AnsiToWide(out, value);
        return 0;
      }
      // Words followed by other text: the line decoder takes the whole
      // value, so neither the words nor the text after them are lost.
      out.Empty();
      DecodeLine(out, value, 0, true, 0);
      return 0;
    }
    if (word.encoding == kEncodingBase64) {
      collected += DecodeBase64(word.text, true).str();
    } else if (word.encoding == kEncodingQuotedPrintable) {
      collected += DecodeQuotedPrintable(word.text, false).str();
    }
    result = word.encoding;
    lastCodePage = word.codePage;
    pos = word.end;
  }
  std::wstring text;
  AppendWordBytes(text, collected, lastCodePage);
  out = CString(std::move(text));
  return result;
}

CStringA CMailDecoder::DecodeRfc2231Value(std::string_view name, std::string_view value, UINT& codePage) {
  const size_t star = name.find('*');
  if (star == std::string_view::npos) return CStringA(std::string(value));
  const std::string_view suffix = name.substr(star + 1);
  int piece = -1;  // unnumbered
  if (!suffix.empty()) {
    const bool numbered = (suffix.size() == 2 || suffix.size() == 3) && suffix.back() == '*' &&
                          suffix[0] >= '0' && suffix[0] <= '9' &&
                          (suffix.size() == 2 || (suffix[1] >= '0' && suffix[1] <= '9'));
    if (!numbered) return CStringA(std::string(value));
    piece = suffix[0] - '0';
    if (suffix.size() == 3) piece = piece * 10 + (suffix[1] - '0');
  }
  // Only the first piece carries charset'language'; later pieces, and a
  // value that begins with an escape, are escapes and text only.
  if (piece > 0 || value.starts_with('%')) return PercentDecode(value);
  const size_t q1 = value.find('\'');
  const size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
  if (q2 == std::string_view::npos) return PercentDecode(value);
  codePage = LookupCharsetCodePage(value.substr(0, q1));
  return PercentDecode(value.substr(q2 + 1));
}

bool CMailDecoder::LooksJapanese(const CString& text) {
  if (text.IsEmpty()) return false;
  int letters = 0;
  int japanese = 0;
  int run = 0;
  int longestRun = 0;
  for (wchar_t c : text.str()) {
    if ((c >= 0x3041 && c <= 0x30FF) || IsJoyoKanji(c)) {
      ++japanese;
      if (++run > longestRun) longestRun = run;
      continue;
    }
    run = 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
  }
  return japanese >= letters || longestRun >= 3;
}
