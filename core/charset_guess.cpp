/*
 * Guesses the code page of raw mail bytes and decodes header text that mixes UTF-8 with other
 * encodings. A guess runs up to three passes over the same range, first ASCII and UTF-8, then the
 * Japanese encodings, then GB18030, and the first fit decides. The mixed decoder cuts its text at
 * the UTF-8 sequences and has the stretches in front of them guessed. Nothing is kept between
 * calls.
 */
#include "core/charset_guess.h"

#include <algorithm>

#include "core/charset.h"
#include "core/shift_jis.h"

namespace {

constexpr BYTE kEsc = 0x1B;

// Byte i of the examined range; past its end the terminating zero.
inline BYTE At(const BYTE* p, size_t limit, size_t i) { return i < limit ? p[i] : 0; }

bool PassAsciiUtf8(const BYTE* p, size_t limit, UINT& result) {
  bool ascii = true;
  bool utf8 = true;
  size_t i = 0;
  while (i < limit) {
    const BYTE b = p[i];
    if (b < 0x80 && b != kEsc) {
      ++i;
      continue;
    }
    ascii = false;
    // An ESC gets here too and yields 0, which leaves ISO-2022-JP to the Japanese pass. A sequence
    // cut off by the limit also yields 0.
    int len = GetUtf8SequenceLength(std::string_view(reinterpret_cast<const char*>(p + i), limit - i));
    if (len == 0) {
      utf8 = false;
      break;
    }
    i += static_cast<size_t>(len);
  }
  if (ascii) {
    result = kCodePageUsAscii;
    return true;
  }
  if (utf8) {
    result = kCodePageUtf8;
    return true;
  }
  return false;
}

bool PassJapanese(const BYTE* p, size_t limit, UINT& result) {
  bool sjis = true;
  bool euc = true;
  size_t i = 0;
  while (i < limit && (sjis || euc)) {
    const BYTE b = p[i];
    if (b == kEsc) {
      result = kCodePageIso2022Jp;
      return true;
    }
    // While Shift_JIS is possible, 0xA1-0xDF counts as one half-width katakana and rules out
    // neither encoding; afterwards the same byte is the first half of an EUC-JP pair.
    if (b < 0x80 || (sjis && b >= 0xA1 && b <= 0xDF)) {
      ++i;
      continue;
    }
    const BYTE trail = At(p, limit, i + 1);
    // Both tests see the same pair: 0x83 0x41 fits Shift_JIS but clears euc, because 0x83 is below
    // 0xA0 and is neither 0x8E nor 0x8F.
    if (!IsShiftJisLeadByte(b) || !IsShiftJisTrailByte(trail) || trail == 0x7F) sjis = false;
    if ((b < 0xA0 && b != 0x8E && b != 0x8F) || trail < 0xA0) euc = false;
    i += 2;
  }
  if (euc) {
    result = kCodePageEucJp;
    return true;
  }
  if (sjis) {
    result = kCodePageShiftJis;
    return true;
  }
  return false;
}

bool PassGb18030(const BYTE* p, size_t limit) {
  size_t i = 0;
  while (i < limit) {
    const BYTE b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b == 0x80 || b == 0xFF) return false;
    const BYTE b2 = At(p, limit, i + 1);
    if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
      i += 2;
      continue;
    }
    const BYTE b3 = At(p, limit, i + 2);
    const BYTE b4 = At(p, limit, i + 3);
    // The second byte tells the lengths apart: 0x81 0x40 is a pair, 0x81 0x30 0x81 0x30 one
    // four-byte character. Bytes missing at the end read as 0 and fail.
    if (b2 >= 0x30 && b2 <= 0x39 && b3 >= 0x81 && b3 <= 0xFE && b4 >= 0x30 && b4 <= 0x39) {
      i += 4;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

UINT GuessCharsetCodePage(std::string_view bytes, int count) {
  size_t limit = bytes.size();
  if (count >= 0) limit = std::min(limit, static_cast<size_t>(count));
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  if (limit == 0) return kCodePageUsAscii;
  UINT result = 0;
  // The order matters: plain ASCII would satisfy the later passes as well.
  if (PassAsciiUtf8(p, limit, result)) return result;
  if (PassJapanese(p, limit, result)) return result;
  if (PassGb18030(p, limit)) return kCodePageGb18030;
  return 0;
}

double GetMojibakeRatio(const CString& text) {
  int ideographs = 0;
  int markers = 0;
  for (wchar_t c : text.str()) {
    if (c < 0x4E00 || c > 0x9FFF) continue;
    ++ideographs;
    if (c == 0x7E32 || c == 0x7E3A || c == 0x7E5D || c == 0x7E67) ++markers;
  }
  return ideographs == 0 ? 0.0 : static_cast<double>(markers) / ideographs;
}

void DecodeMixedUtf8(std::string_view bytes, CString& out) {
  std::wstring result;
  size_t cur = 0;
  while (cur < bytes.size()) {
    std::string_view rest = bytes.substr(cur);
    size_t pos = 0;
    size_t len = 0;
    // The rest after the last sequence is read as ANSI without a guess.
    if (!FindUtf8MultiByteSequence(rest, &pos, &len)) {
      CString piece;
      AnsiToWide(piece, rest);
      result += piece.str();
      break;
    }
    if (pos > 0) {
      std::string_view front = rest.substr(0, pos);
      const UINT guess = GuessCharsetCodePage(front, static_cast<int>(front.size()));
      if (guess == kCodePageShiftJis) {
        // Shift_JIS pairs can look like UTF-8; the whole text is Shift_JIS.
        AnsiToWide(out, bytes);
        return;
      }
      CString piece;
      // A guess of 0 is passed on and means the ANSI code page here.
      ConvertBytesToWide(piece, front, guess);
      result += piece.str();
    }
    result += Utf8ToWide(rest.substr(pos, len));
    cur += pos + len;
  }
  out = CString(std::move(result));
}

bool FindCharPair(std::string_view bytes, BYTE first, BYTE second, int n) {
  // The window keeps both the pair and byte n - 1 inside the text; with n below 1 the zero test is
  // skipped.
  const size_t window = static_cast<size_t>(std::max(n, 2));
  if (bytes.size() < window) return false;
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  for (size_t i = 0; i + window <= bytes.size(); ++i) {
    if (p[i] == first && p[i + 1] == second && (n < 1 || p[i + static_cast<size_t>(n) - 1] != 0)) return true;
  }
  return false;
}

int FindReplacementChar(const CString& text) { return text.Find(static_cast<wchar_t>(0xFFFD)); }
