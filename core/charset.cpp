#include "core/charset.h"

#include <cstring>
#include <vector>

#include "core/joyo_kanji.h"
#include "core/shift_jis.h"
#include "platform/codepage.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr wchar_t kReplacement = 0xFFFD;

constexpr CharsetEntry kCharsets[] = {
    {"ISO-2022-JP", 50220, "日本語 (JIS)"},
    {"csISO2022JP", 50220, "日本語 (JIS 1 バイト カタカナ可)"},
    {"SHIFT-JIS", 932, "日本語 (シフト JIS)"},
    {"SHIFT_JIS", 932, "日本語 (シフト JIS)"},
    {"MS_Kanji", 932, "日本語 (シフト JIS)"},
    {"csShiftJIS", 932, "日本語 (シフト JIS)"},
    {"x-sjis", 932, "日本語 (シフト JIS)"},
    {"Windows-31J", 932, "日本語 (拡張シフト JIS)"},
    {"csWindows31J", 932, "日本語 (拡張シフト JIS)"},
    {"EUC-JP", 51932, "日本語 (EUC)"},
    {"x-euc-jp", 51932, "日本語 (EUC)"},
    {"csEUCPkdFmtJapanese", 51932, "日本語 (EUC)"},
    {"UTF-8", 65001, "UCS Transformation Format 8bit"},
    {"UTF-16LE", 1200, "UCS Transformation Format 16bit (Little-Endian)"},
    {"UTF-16BE", 1201, "UCS Transformation Format 16bit (Big-Endian)"},
    {"big5", 950, "繁体字中国語"},
    {"GB2312", 936, "簡体字中国語"},
    {"GBK", 936, "簡体字中国語 "},
    {"GB18030", 54936, "簡体字・繁体字中国語 "},
    {"ISO-2022-KR", 50225, "韓国語"},
    {"EUC-KR", 949, "韓国語"},
    {"CP850", 850, "(DOS Latin-1)"},
    {"CP-850", 850, "(DOS Latin-1)"},
    {"Windows-1251", 1251, "キリル語 (Windows)"},
    {"koi8-r", 20866, "キリル語 (KOI8-R)"},
    {"us-ascii", 20127, "英語 (US-ASCII)"},
    {"ISO-8859-1", 28591,
     "(Latin-1) ラテン文字・西欧 (アイスランド語、アイルランド語、イタリア語、英語、オランダ語、 "
     "スウェーデン語、スペイン語、デンマーク語、ドイツ語、ノルウェー語、 "
     "ポルトガル語、フィンランド語、フェロー語、フランス語)"},
    {"ISO-8859-2", 28592,
     "(Latin-2) ラテン文字・東欧 (アルバニア語、英語、スロバキア語、スロベニア語、 "
     "セルビア・クロアチア語、チェコ語、ドイツ語、ハンガリア語、 ポーランド語、ルーマニア語)"},
    {"ISO-8859-3", 28593,
     "(Latin-3) ラテン文字・エスペラント (アフリカーンズ語、イタリア語、英語、エスペラント語、 "
     "カタルーニヤ語、スペイン語、ドイツ語、トルコ語、マルタ語)"},
    {"ISO-8859-4", 28594,
     "(Latin-4) ラテン文字・北欧 (英語、エストニア語、グリーンランド語、スウェーデン語、 "
     "デンマーク語、ドイツ語、ノルウェー語、フィンランド語、ラップ語、 ラトビア語、リトアニア語)"},
    {"ISO-8859-5", 28595,
     "キリル文字 ロシア語 (ウクライナ語、英語、セルビア語、ブルガリア語、 "
     "白ロシア語、マケドニア語、ロシア語)"},
    {"ISO-8859-6", 28596, "アラビア文字 アラビア語 (アラビア語、英語)"},
    {"ISO-8859-7", 28597, "ギリシア文字 ギリシア語 (ギリシャ語、英語)"},
    {"ISO-8859-8", 28598, "ヘブライ文字 ヘブライ語 (ヘブライ語、英語)"},
    {"ISO-8859-9", 28599,
     "(Latin-5) ラテン文字・西欧＋トルコ語 (英語、アイスランド語、トルコ語、イタリア語、オランダ語、 "
     "スウェーデン語、スペイン語、デンマーク語、ドイツ語、ノルウェー語、 "
     "ポルトガル語、フィンランド語、フェロー語、フランス語)"},
    {"ISO-8859-10", 28600,
     "(Latin-6) ラテン文字 北欧 (英語、エストニア語、グリーンランド語、スウエーデン語、 "
     "アイスランド語、フェロー語、 デンマーク語、ドイツ語、ノルウェー語、フィンランド語、サミ語、 "
     "ラトビア語、リトアニア語)"},
};
static_assert(std::size(kCharsets) == 36);

// The wide form of the table: upper-cased MIME names beside the display
// names, as GetCharsetDisplayName compares them.
struct WideCharset {
  CString upperName;
  CString displayName;
};

const std::vector<WideCharset>& WideCharsets() {
  static const std::vector<WideCharset> table = [] {
    std::vector<WideCharset> rows;
    rows.reserve(std::size(kCharsets));
    for (const auto& e : kCharsets) {
      CString name(Utf8ToWide(std::string_view(e.mimeName)));
      name.MakeUpper();
      rows.push_back({name, CString(Utf8ToWide(std::string_view(e.displayName)))});
    }
    return rows;
  }();
  return table;
}

bool EqualsNoCaseAscii(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool IsMixedUtf8CodePage(UINT cp) {
  return cp == 0 || cp == kCodePageUsAscii || (cp >= kCodePageLatin1 && cp <= kCodePageLatin6);
}

// The plain conversion of one run of bytes by a code page.
void AppendPlain(std::wstring& out, std::string_view bytes, UINT cp) {
  if (bytes.empty()) return;
  if (cp == 0 || cp == kCodePageShiftJis) {
    AppendShiftJisToWide(out, bytes);
  } else if (cp == kCodePageUtf8) {
    out += Utf8ToWide(bytes);
  } else if (IsCodePageSupported(cp)) {
    out += MultiByteToWideString(cp, bytes);
  } else {
    AppendShiftJisToWide(out, bytes);
  }
}

// Receives what the JIS decoders produce. Characters go straight to the
// output; bytes that pass through undecoded (raw Shift_JIS inside the text)
// are collected, with whatever follows them, and converted as Shift_JIS
// when a decoded character comes next or the text ends, so a raw lead byte
// still pairs with the byte after it. Characters are gathered in a small
// buffer and appended by the run, not one at a time; Flush ends the text.
class ShiftJisSink {
 public:
  explicit ShiftJisSink(std::wstring& out, size_t expected) : m_out(out) { m_out.reserve(expected); }
  void Byte(BYTE b) {
    if (m_bytes.empty() && b < 0x80) {
      Put(static_cast<wchar_t>(b));
    } else {
      m_bytes.push_back(static_cast<char>(b));
    }
  }
  // A JIS X 0208 code (both bytes 0x21-0x7E) through the JIS table.
  void Jis(const wchar_t* table, BYTE j1, BYTE j2) { Wide(table[(j1 - 0x21) * kJisCells + (j2 - 0x21)]); }
  void Kana(BYTE b) { Wide(static_cast<wchar_t>(0xFF61 + (b - 0xA1))); }
  // A run of ASCII bytes, as Byte takes them one by one.
  void Ascii(const BYTE* p, size_t n) {
    if (!m_bytes.empty()) {
      m_bytes.append(reinterpret_cast<const char*>(p), n);
      return;
    }
    for (size_t i = 0; i < n; ++i) Put(static_cast<wchar_t>(p[i]));
  }
  void Replacement() { Wide(kReplacement); }
  void Flush() {
    FlushBytes();
    Drain();
  }

 private:
  void Wide(wchar_t w) {
    if (!m_bytes.empty()) FlushBytes();
    Put(w);
  }
  void Put(wchar_t w) {
    if (m_used == kRun) Drain();
    m_run[m_used++] = w;
  }
  void Drain() {
    m_out.append(m_run, m_used);
    m_used = 0;
  }
  void FlushBytes() {
    if (m_bytes.empty()) return;
    Drain();
    AppendShiftJisToWide(m_out, m_bytes);
    m_bytes.clear();
  }

  static constexpr size_t kRun = 256;
  std::wstring& m_out;
  std::string m_bytes;
  wchar_t m_run[kRun];
  size_t m_used = 0;
};

bool IsWordStartAt(const BYTE* p, size_t i, size_t n) { return p[i] == '=' && i + 1 < n && p[i + 1] == '?'; }

}  // namespace

std::span<const CharsetEntry> GetCharsetTable() { return std::span<const CharsetEntry>(kCharsets); }

UINT LookupCharsetCodePage(std::string_view name) {
  for (const auto& e : kCharsets) {
    if (EqualsNoCaseAscii(name, e.mimeName)) return e.codePage;
  }
  // Mail in Western, Korean and other charsets names them in ways the table
  // does not; read as ANSI text, such mail came out as Japanese garbage.
  return CodePageFromCharsetLabel(name);
}

const char* GetCharsetName(UINT codePage) {
  for (const auto& e : kCharsets) {
    if (e.codePage == codePage) return e.mimeName;
  }
  return "";
}

CString GetCharsetDisplayName(const CString& name) {
  CString upper = name;
  upper.MakeUpper();
  for (const auto& row : WideCharsets()) {
    if (row.upperName == upper) return row.displayName;
  }
  return CString();
}

void InitCharsetTables() {
  (void)WideCharsets();
  InitJoyoKanjiSet();
  (void)ShiftJisPairToWide(0x81, 0x40);  // fills the Shift_JIS table
}

void FreeCharsetTables() { FreeJoyoKanjiSet(); }

void DecodeIso2022JpText(CString& out, std::string_view bytes, size_t* pStop) {
  enum class Mode { Ascii, Kanji, Kanji0212, Kana };
  std::wstring result;
  // With a stop, the text usually ends long before the bytes do (at the
  // next encoded word): reserving for the whole rest of a long line at
  // every piece would cost its size again and again.
  ShiftJisSink sink(result, pStop ? 0 : bytes.size());
  const wchar_t* const jis = JisToWideTable();
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  Mode mode = Mode::Ascii;
  size_t i = 0;
  while (i < n) {
    const BYTE b = p[i];
    if (b == kEsc && i + 2 < n) {
      const BYTE b1 = p[i + 1];
      const BYTE b2 = p[i + 2];
      if (b1 == '$' && (b2 == '@' || b2 == 'B' || b2 == 'D')) {
        mode = (b2 == 'D') ? Mode::Kanji0212 : Mode::Kanji;
        i += 3;
        continue;
      }
      if (b1 == '(' && b2 == 'I') {
        mode = Mode::Kana;
        i += 3;
        continue;
      }
      if (b1 == '(' && (b2 == 'J' || b2 == 'B')) {
        mode = Mode::Ascii;
        i += 3;
        continue;
      }
    }
    if ((mode == Mode::Kanji || mode == Mode::Kanji0212) && b >= 0x21 && b <= 0x7E) {
      if (i + 1 < n && p[i + 1] >= 0x21 && p[i + 1] <= 0x7E) {
        if (mode == Mode::Kanji) {
          sink.Jis(jis, b, p[i + 1]);
        } else {
          sink.Replacement();  // JIS X 0212 has no Shift_JIS form
        }
        i += 2;
      } else {
        // A first byte without its second: the next byte is read again on
        // its own, so an escape or a line end after it is not swallowed.
        sink.Replacement();
        ++i;
      }
      continue;
    }
    if (mode == Mode::Ascii && b < 0x80 && b != kEsc && b != '=') {
      // The usual stretch between escapes: every byte up to the next
      // escape, high byte or '=' (which may start the next encoded word)
      // goes as it stands.
      size_t end = i + 1;
      while (end < n && p[end] < 0x80 && p[end] != kEsc && p[end] != '=') ++end;
      sink.Ascii(p + i, end - i);
      i = end;
      continue;
    }
    if (pStop && i > 0 && IsWordStartAt(p, i, n)) break;
    if (mode == Mode::Kana && b >= 0x21 && b <= 0x5F) {
      sink.Kana(static_cast<BYTE>(b | 0x80));
    } else {
      sink.Byte(b);
    }
    ++i;
  }
  sink.Flush();
  if (pStop) *pStop = i;
  out = CString(std::move(result));
}

void DecodeEucJp(CString& out, std::string_view bytes, size_t* pStop) {
  std::wstring result;
  ShiftJisSink sink(result, pStop ? 0 : bytes.size());  // see DecodeIso2022JpText
  const wchar_t* const jis = JisToWideTable();
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  auto isEucByte = [](BYTE c) { return c >= 0xA1 && c <= 0xFE; };
  size_t i = 0;
  while (i < n) {
    const BYTE b = p[i];
    if (b < 0x80 && b != '=') {
      size_t end = i + 1;
      while (end < n && p[end] < 0x80 && p[end] != '=') ++end;
      sink.Ascii(p + i, end - i);
      i = end;
    } else if (b < 0x80) {
      if (pStop && i > 0 && IsWordStartAt(p, i, n)) break;
      sink.Byte(b);
      ++i;
    } else if (b == 0x8E) {  // SS2: half-width katakana
      if (i + 1 < n && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF) {
        sink.Kana(p[i + 1]);
        i += 2;
      } else {
        sink.Replacement();
        ++i;
      }
    } else if (b == 0x8F) {  // SS3: JIS X 0212, which Shift_JIS cannot hold
      if (i + 2 < n && isEucByte(p[i + 1]) && isEucByte(p[i + 2])) {
        sink.Replacement();
        i += 3;
      } else {
        sink.Replacement();
        ++i;
      }
    } else if (isEucByte(b) && i + 1 < n && isEucByte(p[i + 1])) {
      // Both bytes are 0xA1-0xFE: a JIS X 0208 code once their high bits go.
      sink.Jis(jis, static_cast<BYTE>(b - 0x80), static_cast<BYTE>(p[i + 1] - 0x80));
      i += 2;
    } else {
      // Not a lead byte, or a lead without a valid second byte: one U+FFFD,
      // and the next byte is read again on its own.
      sink.Replacement();
      ++i;
    }
  }
  sink.Flush();
  if (pStop) *pStop = i;
  out = CString(std::move(result));
}

bool ReadsAsciiAsItself(UINT codePage) {
  if (IsMixedUtf8CodePage(codePage)) return true;
  switch (codePage) {
    case kCodePageShiftJis:
    case kCodePageIso2022Jp:
    case kCodePageEucJp:
    case kCodePageUtf8:
    case kCodePageGb18030:
    case 850:
    case 936:
    case 949:
    case 950:
    case 20866:
    case 21866:
    case 437:
    case 852:
    case 855:
    case 866:
    case 874:
      return true;
    default:
      // The Windows code pages, the ISO 8859 parts past the table's, and
      // the labels iconv reads (which it takes only where ASCII is itself).
      return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28601 && codePage <= 28606) ||
             (codePage >= kFirstLabelCodePage && CodePageIconvName(codePage) != nullptr);
  }
}

void ConvertBytesToWide(CString& out, std::string_view bytes, UINT codePage, size_t* pEnd) {
  if (IsMixedUtf8CodePage(codePage)) {
    MixedUtf8ToWide(bytes, out, codePage);
    if (pEnd) *pEnd = bytes.size();
    return;
  }
  switch (codePage) {
    case kCodePageShiftJis:
      AnsiToWide(out, bytes, pEnd);
      return;
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      Utf16BytesToWide(out, bytes.data(), static_cast<int>(bytes.size()), codePage == kCodePageUtf16Le);
      if (pEnd) *pEnd = bytes.size();
      return;
    case kCodePageIso2022Jp:
      DecodeIso2022JpText(out, bytes, pEnd);
      return;
    case kCodePageEucJp:
      DecodeEucJp(out, bytes, pEnd);
      return;
    default:
      CodePageToWide(codePage, out, bytes.data(), static_cast<int>(bytes.size()), pEnd);
      return;
  }
}

void CodePageToWide(UINT codePage, CString& out, const char* bytes, int count, size_t* pEnd) {
  if (!bytes) {
    out.Empty();
    if (pEnd) *pEnd = 0;
    return;
  }
  size_t n = count < 0 ? std::strlen(bytes) : static_cast<size_t>(count);
  std::wstring result;
  AppendPlain(result, std::string_view(bytes, n), codePage);
  if (!result.empty() && result.back() == L'\0' && n > 0 && bytes[n - 1] == '\0') result.pop_back();
  out = CString(std::move(result));
  if (pEnd) *pEnd = n;
}

void AnsiToWide(CString& out, std::string_view bytes, size_t* pEnd) {
  std::wstring result;
  AppendShiftJisToWide(result, bytes);
  out = CString(std::move(result));
  if (pEnd) *pEnd = bytes.size();
}

void Utf16BytesToWide(CString& out, const char* bytes, int count, bool littleEndian) {
  std::wstring result;
  if (bytes && count > 0) {
    const auto* p = reinterpret_cast<const BYTE*>(bytes);
    const size_t n = static_cast<size_t>(count);
    result.reserve(n / 2 + 1);
    for (size_t i = 0; i + 1 < n; i += 2) {
      unsigned unit = littleEndian ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]);
      result.push_back(static_cast<wchar_t>(unit));
    }
    if (n % 2) result.push_back(kReplacement);
  }
  out = CString(std::move(result));
}

bool MixedUtf8ToWide(std::string_view bytes, CString& out, UINT codePage) {
  std::wstring result;
  bool metUtf8 = false;
  size_t cur = 0;
  while (cur < bytes.size()) {
    size_t pos = 0;
    size_t len = 0;
    std::string_view rest = bytes.substr(cur);
    if (!FindUtf8MultiByteSequence(rest, &pos, &len)) {
      AppendPlain(result, rest, codePage);
      break;
    }
    AppendPlain(result, rest.substr(0, pos), codePage);
    result += Utf8ToWide(rest.substr(pos, len));
    metUtf8 = true;
    cur += pos + len;
  }
  out = CString(std::move(result));
  return metUtf8;
}

void Utf8ToWide(const char* bytes, CString& out, int count) {
  if (!bytes) {
    out.Empty();
    return;
  }
  size_t n = count < 0 ? std::strlen(bytes) : static_cast<size_t>(count);
  out = CString(Utf8ToWide(std::string_view(bytes, n)));
}

namespace {

// Announced length of a multi-byte lead, 0 for anything else.
int Utf8LeadLength(BYTE b) {
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return 0;
}

bool IsEncodedSurrogateLead(const BYTE* p, size_t i, size_t n) {
  return p[i] == 0xED && i + 1 < n && (p[i + 1] & 0xA0) == 0xA0;
}

}  // namespace

bool FindUtf8MultiByteSequence(std::string_view bytes, size_t* pPos, size_t* pLen) {
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const BYTE b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const int len = Utf8LeadLength(b);
    if (len == 0 || IsEncodedSurrogateLead(p, i, n)) {
      ++i;
      continue;
    }
    size_t k = 1;
    while (k < static_cast<size_t>(len) && i + k < n && p[i + k] >= 0x80 && p[i + k] <= 0xBF) ++k;
    if (k == static_cast<size_t>(len)) {
      if (pPos) *pPos = i;
      if (pLen) *pLen = static_cast<size_t>(len);
      return true;
    }
    if (i + k >= n) return false;
    i += k + 1;  // the byte that broke the sequence is not a lead
  }
  return false;
}

int GetUtf8SequenceLength(std::string_view bytes) {
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  if (n == 0) return 0;
  const int len = Utf8LeadLength(p[0]);
  if (len == 0 || IsEncodedSurrogateLead(p, 0, n)) return 0;
  for (int k = 1; k < len; ++k) {
    if (static_cast<size_t>(k) >= n || p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return len;
}

bool ContainsUtf8MultiByte(std::string_view bytes) { return FindUtf8MultiByteSequence(bytes, nullptr, nullptr); }
