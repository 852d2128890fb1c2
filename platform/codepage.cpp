#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iconv.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/text_scan.h"

namespace {

struct CodePageName {
  UINT cp;
  const char* name;
};

constexpr CodePageName kCodePages[] = {
    {932, "CP932"},          {936, "CP936"},          {949, "CP949"},
    {950, "BIG5"},           {874, "CP874"},          {437, "CP437"},
    {850, "CP850"},          {852, "CP852"},          {855, "CP855"},
    {866, "CP866"},          {1250, "CP1250"},        {1251, "CP1251"},
    {1252, "CP1252"},        {1253, "CP1253"},        {1254, "CP1254"},
    {1255, "CP1255"},        {1256, "CP1256"},        {1257, "CP1257"},
    {1258, "CP1258"},        {20127, "ASCII"},        {20866, "KOI8-R"},
    {21866, "KOI8-U"},       {20932, "EUC-JP"},       {51932, "EUC-JP"},
    {51936, "GB2312"},       {51949, "EUC-KR"},       {52936, "HZ"},
    {54936, "GB18030"},      {50220, "ISO-2022-JP"},  {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},  {50225, "ISO-2022-KR"},  {50227, "ISO-2022-CN"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28600, "ISO-8859-10"},  {28601, "ISO-8859-11"},  {28603, "ISO-8859-13"},
    {28604, "ISO-8859-14"},  {28605, "ISO-8859-15"},  {28606, "ISO-8859-16"},
    {38598, "ISO-8859-8"},   {65000, "UTF-7"},
};

struct IconvCloser {
  void operator()(void* cd) const {
    if (cd) iconv_close(static_cast<iconv_t>(cd));
  }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Per-thread descriptors: iconv_t is not safe to share between threads. A
// thread uses a few pairs of names, looked up on every conversion: a short
// list compared in place, with no key strings made for the lookup.
struct Descriptor {
  std::string to;
  std::string from;
  IconvHandle handle;  // null when iconv cannot convert the pair
};

iconv_t FindDescriptor(const char* to, const char* from) {
  thread_local std::vector<Descriptor> cache;
  for (const Descriptor& d : cache) {
    if (d.to == to && d.from == from) {
      return d.handle ? static_cast<iconv_t>(d.handle.get()) : reinterpret_cast<iconv_t>(-1);
    }
  }
  iconv_t cd = iconv_open(to, from);
  void* stored = (cd == reinterpret_cast<iconv_t>(-1)) ? nullptr : cd;
  cache.push_back(Descriptor{to, from, IconvHandle(stored)});
  return stored ? cd : reinterpret_cast<iconv_t>(-1);
}

// A descriptor ready for a new text (its shift state reset).
iconv_t GetDescriptor(const char* to, const char* from) {
  iconv_t cd = FindDescriptor(to, from);
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

void AppendUtf16Unit(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out.push_back(0xFFFD);
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

void AppendUtf16LE(std::wstring& out, std::string_view bytes) {
  const size_t at = out.size();
  out.resize(at + bytes.size() / 2);
  wchar_t* w = out.data() + at;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    *w++ = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  if (bytes.size() % 2) out.push_back(0xFFFD);
}

std::wstring DecodeUtf16LE(std::string_view bytes) {
  std::wstring out;
  AppendUtf16LE(out, bytes);
  return out;
}

std::wstring DecodeWithIconv(const char* name, std::string_view bytes) {
  std::wstring out;
  iconv_t cd = GetDescriptor("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out.reserve(bytes.size());
    for (unsigned char c : bytes) out.push_back(c);
    return out;
  }
  out.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  // Where the last error was reported: some converters (glibc's UHC) step
  // over the bytes they refuse before they report them, others stop in
  // front of them. An error is one U+FFFD; only where the converter fails
  // again at the same place is a byte skipped, so that neither the byte
  // after refused ones is lost nor the count of bytes left runs below zero.
  const char* failedAt = nullptr;
  while (inLeft > 0) {
    char* outp = buffer;
    size_t outLeft = sizeof(buffer);
    char* const before = in;
    size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    AppendUtf16LE(out, std::string_view(buffer, sizeof(buffer) - outLeft));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ: a byte that starts no valid sequence; EINVAL: the input
      // ends inside a sequence. Either way one U+FFFD for the byte, and on.
      if (in == before && in == failedAt) {
        ++in;
        --inLeft;
        failedAt = nullptr;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      } else {
        // Tried once more in the same state before the byte is skipped.
        out.push_back(0xFFFD);
        failedAt = in;
      }
    }
  }
  // Flush any shift sequence (stateful encodings).
  char* outp = buffer;
  size_t outLeft = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  AppendUtf16LE(out, std::string_view(buffer, sizeof(buffer) - outLeft));
  return out;
}

std::string EncodeWithIconv(const char* name, std::wstring_view text, bool* lossy) {
  std::string utf16;
  utf16.reserve(text.size() * 2);
  for (wchar_t w : text) {
    utf16.push_back(static_cast<char>(w & 0xFF));
    utf16.push_back(static_cast<char>((w >> 8) & 0xFF));
  }
  std::string out;
  iconv_t cd = GetDescriptor(name, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (wchar_t w : text) {
      if (w < 0x100) {
        out.push_back(static_cast<char>(w));
      } else {
        out.push_back('?');
        if (lossy) *lossy = true;
      }
    }
    return out;
  }
  out.reserve(text.size() * 2);
  char* in = utf16.data();
  size_t inLeft = utf16.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outp = buffer;
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    out.append(buffer, sizeof(buffer) - outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (lossy) *lossy = true;
      // Skip one unit, or a whole surrogate pair.
      unsigned unit = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(inLeft > 1 ? in[1] : 0) << 8);
      size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) ? 4 : 2;
      if (skip > inLeft) skip = inLeft;
      in += skip;
      inLeft -= skip;
      out.push_back('?');
    }
  }
  char* outp = buffer;
  size_t outLeft = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  out.append(buffer, sizeof(buffer) - outLeft);
  return out;
}

// The code pages whose converters read each byte, or each lead byte with
// the byte after it, on its own (no shift states, no longer sequences, no
// combining of characters): their conversion is a table lookup per byte,
// the table filled once from iconv itself.
constexpr const char* kSingleByteNames[] = {
    "CP437",      "CP850",      "CP852",      "CP855",       "CP866",       "CP874",       "CP1250",
    "CP1251",     "CP1252",     "CP1253",     "CP1254",      "CP1256",      "CP1257",      "KOI8-R",
    "KOI8-U",     "ASCII",      "ISO-8859-1", "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
    "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13",
    "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
constexpr const char* kDoubleByteNames[] = {"CP936", "CP949", "BIG5", "GB2312", "EUC-KR"};

bool IsNamed(const char* name, std::span<const char* const> names) {
  for (const char* n : names) {
    if (std::strcmp(n, name) == 0) return true;
  }
  return false;
}

// What a byte reads as alone, and for a lead byte what it reads as with
// each byte after it (kNoPair: the two are no character together). The
// rows of the high bytes are made when a text first holds the byte: a
// mail in one language meets few of them, and each costs 256 conversions.
class ByteTable {
 public:
  static constexpr uint32_t kNoPair = 0xFFFFFFFFu;
  using Row = std::array<uint32_t, 256>;

  // Null when the converter does not read bytes on their own as the table
  // would: then every text goes through iconv as before.
  static std::unique_ptr<ByteTable> Build(const char* name) {
    const bool pairs = IsNamed(name, kDoubleByteNames);
    if (!pairs && !IsNamed(name, kSingleByteNames)) return nullptr;
    if (GetDescriptor("UTF-16LE", name) == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto table = std::unique_ptr<ByteTable>(new ByteTable(name, pairs));
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const std::wstring one = DecodeWithIconv(name, std::string_view(&c, 1));
      if (one.size() != 1) return nullptr;
      table->m_single[b] = one[0];
    }
    return table;
  }

  // The text through the table; false when a row the text needs proved
  // not to follow the table's reading (the text then goes through iconv,
  // and so does every later one).
  bool Decode(std::string_view bytes, std::wstring& out) {
    out.resize(bytes.size());
    wchar_t* w = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
      const unsigned char b = p[i];
      if (b >= 0x80 && m_pairs) {
        const Row* row = RowOf(b);
        if (row == Broken()) return false;
        if (row) {
          const uint32_t pair = i + 1 < n ? (*row)[p[i + 1]] : kNoPair;
          if (pair != kNoPair) {
            *w++ = static_cast<wchar_t>(pair);
            i += 2;
            continue;
          }
        }
      }
      *w++ = m_single[b];
      ++i;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return true;
  }

 private:
  ByteTable(const char* name, bool pairs) : m_name(name), m_pairs(pairs) {
    for (auto& r : m_rows) r.store(Unknown(), std::memory_order_relaxed);
  }

  static const Row* Broken() {
    static const Row broken{};
    return &broken;
  }

  // Null for a byte that starts no pair.
  const Row* RowOf(unsigned char lead) {
    const Row* row = m_rows[lead].load(std::memory_order_acquire);
    if (row != Unknown()) return row;
    std::lock_guard<std::mutex> lock(m_mutex);
    row = m_rows[lead].load(std::memory_order_relaxed);
    if (row != Unknown()) return row;
    if (m_broken) {
      row = Broken();
    } else {
      row = MakeRow(lead);
      if (row == Broken()) m_broken = true;
    }
    m_rows[lead].store(row, std::memory_order_release);
    return row;
  }

  // The row checked against iconv on every pair: a lead byte reads as
  // U+FFFD alone, and with a byte that makes no character with it as
  // U+FFFD and that byte read on its own; a byte that is no lead reads as
  // itself and then the next byte on its own.
  const Row* MakeRow(unsigned char lead) {
    std::wstring results[256];
    bool isLead = false;
    for (int trail = 0; trail < 256; ++trail) {
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      results[trail] = DecodeWithIconv(m_name.c_str(), std::string_view(two, 2));
      if (results[trail].size() == 1) isLead = true;
    }
    if (!isLead) {
      for (int trail = 0; trail < 256; ++trail) {
        if (results[trail] != std::wstring{m_single[lead], m_single[trail]}) return Broken();
      }
      return nullptr;
    }
    if (m_single[lead] != 0xFFFD) return Broken();
    auto row = std::make_unique<Row>();
    for (int trail = 0; trail < 256; ++trail) {
      if (results[trail].size() == 1) {
        (*row)[trail] = static_cast<uint32_t>(results[trail][0]);
      } else if (results[trail] == std::wstring{L'\xFFFD', m_single[trail]}) {
        (*row)[trail] = kNoPair;
      } else {
        return Broken();
      }
    }
    m_owned.push_back(std::move(row));
    return m_owned.back().get();
  }

  static const Row* Unknown() {
    static const Row unknown{};
    return &unknown;
  }

  std::string m_name;
  bool m_pairs;
  std::array<wchar_t, 256> m_single{};
  std::array<std::atomic<const Row*>, 256> m_rows;
  std::mutex m_mutex;
  bool m_broken = false;
  std::vector<std::unique_ptr<Row>> m_owned;
};

// The table of a code page's converter, made on first use and kept for the
// process; null where there is none.
ByteTable* ByteTableFor(const char* name) {
  thread_local const char* lastName = nullptr;
  thread_local ByteTable* lastTable = nullptr;
  if (name == lastName) return lastTable;
  static std::mutex mutex;
  static std::vector<std::pair<std::string, std::unique_ptr<ByteTable>>> tables;
  ByteTable* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(tables.begin(), tables.end(), [name](const auto& t) { return t.first == name; });
    if (it == tables.end()) {
      tables.emplace_back(name, ByteTable::Build(name));
      it = std::prev(tables.end());
    }
    found = it->second.get();
  }
  lastName = name;
  lastTable = found;
  return found;
}

// Labels that mail writers use for the Windows code pages, beside the
// names of the program's charset table. Compared ignoring ASCII case.
struct LabelAlias {
  const char* label;
  UINT cp;
};

constexpr LabelAlias kLabelAliases[] = {
    // Korean: Outlook's label for what Windows reads as code page 949.
    {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949}, {"ks_c_5601", 949}, {"ksc_5601", 949},
    {"ksc5601", 949}, {"korean", 949}, {"csksc56011987", 949}, {"cp949", 949}, {"windows-949", 949},
    {"x-windows-949", 949}, {"uhc", 949}, {"x-euc-kr", 949}, {"cseuckr", 949},
    // Chinese.
    {"x-gbk", 936}, {"cp936", 936}, {"ms936", 936}, {"windows-936", 936}, {"euc-cn", 936},
    {"csgb2312", 936}, {"chinese", 936}, {"cp950", 950}, {"x-x-big5", 950}, {"csbig5", 950},
    {"big5-cp950", 950},
    // Japanese labels for the table's own converters.
    {"cp932", 932}, {"ms932", 932}, {"windows-932", 932}, {"x-ms-cp932", 932}, {"sjis", 932},
    {"x-shift_jis", 932}, {"eucjp", 51932}, {"euc_jp", 51932}, {"x-euc", 51932}, {"ujis", 51932},
    // Cyrillic, Thai, DOS.
    {"cskoi8r", 20866}, {"koi8", 20866}, {"koi8-u", 21866}, {"windows-874", 874}, {"cp874", 874},
    {"x-windows-874", 874}, {"tis-620", 874}, {"cp437", 437}, {"ibm437", 437}, {"ibm850", 850},
    {"cp852", 852}, {"ibm852", 852}, {"cp866", 866}, {"ibm866", 866}, {"cp855", 855}, {"ibm855", 855},
    // ASCII and UTF-8 under other names.
    {"ascii", 20127}, {"us", 20127}, {"ansi_x3.4-1968", 20127}, {"iso646-us", 20127}, {"csascii", 20127},
    {"cp367", 20127}, {"utf8", 65001}, {"unicode-1-1-utf-8", 65001},
    // Latin names of the ISO 8859 parts.
    {"latin1", 28591}, {"l1", 28591}, {"latin2", 28592}, {"l2", 28592}, {"latin3", 28593}, {"l3", 28593},
    {"latin4", 28594}, {"l4", 28594}, {"cyrillic", 28595}, {"arabic", 28596}, {"greek", 28597},
    {"hebrew", 28598}, {"latin5", 28599}, {"l5", 28599}, {"latin6", 28600}, {"l6", 28600},
    {"latin7", 28603}, {"latin8", 28604}, {"latin9", 28605}, {"latin-9", 28605}, {"l9", 28605},
    {"latin10", 28606},
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsLabelChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':' || c == '+';
}

// "windows-1252", "cp1252", "x-cp1252": 1250-1258.
UINT WindowsCodePageOf(std::string_view label) {
  for (std::string_view prefix : {"windows-", "cp", "x-cp", "win"}) {
    if (label.size() != prefix.size() + 4 || !EqualsNoCase(label.substr(0, prefix.size()), prefix)) continue;
    const std::string_view digits = label.substr(prefix.size());
    if (digits.substr(0, 3) == "125" && digits[3] >= '0' && digits[3] <= '8') {
      return 1250u + static_cast<UINT>(digits[3] - '0');
    }
  }
  return 0;
}

// "iso-8859-15", "ISO8859-15", "iso_8859-15", "iso_8859-15:1998": the
// Windows numbers 28591-28606 of the parts iconv has.
UINT IsoCodePageOf(std::string_view label) {
  if (label.size() < 8 || !EqualsNoCase(label.substr(0, 3), "iso")) return 0;
  size_t i = 3;
  if (label[i] == '-' || label[i] == '_') ++i;
  if (label.substr(i, 4) != "8859") return 0;
  i += 4;
  if (i >= label.size() || (label[i] != '-' && label[i] != '_')) return 0;
  ++i;
  unsigned part = 0;
  size_t digits = 0;
  while (i < label.size() && label[i] >= '0' && label[i] <= '9' && digits < 2) {
    part = part * 10 + static_cast<unsigned>(label[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0) return 0;
  // A year may follow the part (the IANA names); nothing else.
  if (i < label.size()) {
    if (label[i] != ':') return 0;
    for (size_t k = i + 1; k < label.size(); ++k) {
      if (label[k] < '0' || label[k] > '9') return 0;
    }
  }
  if (part < 1 || part > 16 || part == 12) return 0;
  return 28590u + part;
}

// What iconv knows beyond the aliases: a label is taken only where every
// byte 0x01-0x7F but ESC reads as itself, as the line decoder takes ASCII
// runs on its own. (Not UTF-16, UTF-7, HZ, EBCDIC, the SO/SI encodings.)
bool IconvReadsAsciiAsItself(const char* name) {
  // Tried on a descriptor of its own: the thread's cache keeps what it
  // opens, and labels nobody knows are not worth keeping.
  iconv_t probe = iconv_open("UTF-16LE", name);
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  std::string ascii;
  for (int b = 0x01; b < 0x80; ++b) {
    if (b != 0x1B) ascii.push_back(static_cast<char>(b));
  }
  const std::wstring wide = DecodeWithIconv(name, ascii);
  if (wide.size() != ascii.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (wide[i] != static_cast<wchar_t>(ascii[i])) return false;
  }
  return true;
}

// The labels met so far and their answers; a label's code page is its
// place among those iconv took. Both are capped: hostile mail may name any
// number of charsets, and past the caps a label is still answered, only not
// kept (a label past the cap of the taken ones reads as unknown).
class LabelRegistry {
 public:
  static LabelRegistry& Get() {
    static LabelRegistry registry;
    return registry;
  }

  UINT Resolve(std::string_view label) {
    std::string key(label);
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const auto& [name, cp] : m_answers) {
        if (name == key) return cp;
      }
    }
    // Opened outside the lock: iconv may load a module.
    const bool takes = IconvReadsAsciiAsItself(key.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [name, cp] : m_answers) {
      if (name == key) return cp;
    }
    UINT cp = 0;
    if (takes && m_names.size() < kMaxTaken) {
      m_names.push_back(key);
      cp = kFirstLabelCodePage + static_cast<UINT>(m_names.size() - 1);
    }
    if (m_answers.size() < kMaxAnswers) m_answers.emplace_back(std::move(key), cp);
    return cp;
  }

  const char* NameOf(UINT cp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t index = cp - kFirstLabelCodePage;
    return index < m_names.size() ? m_names[index].c_str() : nullptr;
  }

 private:
  static constexpr size_t kMaxTaken = 64;
  static constexpr size_t kMaxAnswers = 256;
  std::mutex m_mutex;
  std::deque<std::string> m_names;  // a deque: the names stay where they are
  std::vector<std::pair<std::string, UINT>> m_answers;
};

}  // namespace

const char* CodePageIconvName(UINT codePage) {
  if (codePage == CP_ACP) codePage = kAnsiCodePage;
  for (const auto& e : kCodePages) {
    if (e.cp == codePage) return e.name;
  }
  if (codePage >= kFirstLabelCodePage) return LabelRegistry::Get().NameOf(codePage);
  return nullptr;
}

UINT CodePageFromCharsetLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxCharsetLabelLength) return 0;
  for (char c : label) {
    if (!IsLabelChar(static_cast<unsigned char>(c))) return 0;
  }
  for (const auto& alias : kLabelAliases) {
    if (EqualsNoCase(label, alias.label)) return alias.cp;
  }
  if (UINT cp = WindowsCodePageOf(label)) return cp;
  if (UINT cp = IsoCodePageOf(label)) return cp;
  // A leading '-' or '+' could read as an option somewhere down the line.
  if (label[0] == '-' || label[0] == '+') return 0;
  return LabelRegistry::Get().Resolve(label);
}

bool IsCodePageSupported(UINT codePage) {
  if (codePage == CP_UTF8 || codePage == CP_UTF16LE) return true;
  const char* name = CodePageIconvName(codePage);
  if (!name) return false;
  return FindDescriptor("UTF-16LE", name) != reinterpret_cast<iconv_t>(-1);
}

std::wstring MultiByteToWideString(UINT codePage, std::string_view bytes) {
  if (codePage == CP_UTF8) return Utf8ToWide(bytes);
  if (codePage == CP_UTF16LE) return DecodeUtf16LE(bytes);
  // Plain ASCII is the same in every table code page we read; skip iconv.
  // ESC and '~' are not: they shift, or read otherwise, in some of them.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (((word & 0x8080808080808080ull) | BytesEqualFlags(word, 0x1B) | BytesEqualFlags(word, '~')) != 0) break;
  }
  while (i < n && p[i] < 0x80 && p[i] != 0x1B && p[i] != '~') ++i;
  if (i == n) {
    std::wstring out(n, L'\0');
    for (size_t k = 0; k < n; ++k) out[k] = p[k];
    return out;
  }
  const char* name = CodePageIconvName(codePage);
  if (!name) name = "ISO-8859-1";
  if (ByteTable* table = ByteTableFor(name)) {
    std::wstring out;
    if (table->Decode(bytes, out)) return out;
  }
  return DecodeWithIconv(name, bytes);
}

std::string WideToMultiByteString(UINT codePage, std::wstring_view text, bool* lossy) {
  if (lossy) *lossy = false;
  if (codePage == CP_UTF8) return WideToUtf8(text);
  bool ascii = true;
  for (wchar_t w : text) {
    if (w >= 0x80 || w == '~' || w == 0x1B) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(text.begin(), text.end());
  if (codePage == CP_UTF16LE) {
    std::string out;
    for (wchar_t w : text) {
      out.push_back(static_cast<char>(w & 0xFF));
      out.push_back(static_cast<char>((w >> 8) & 0xFF));
    }
    return out;
  }
  const char* name = CodePageIconvName(codePage);
  return EncodeWithIconv(name ? name : "ISO-8859-1", text, lossy);
}

std::string WideToUtf8(std::wstring_view text) {
  // Written through a buffer of our own, not appended a character at a
  // time: text in another script is mostly characters of two or three
  // bytes, and markup in it mostly ASCII, taken four units at a time.
  auto isHigh = [](char32_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto isLow = [](char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  char buffer[4096];
  char* w = buffer;
  // Room for four ASCII units or one character of four bytes.
  char* const full = buffer + sizeof buffer - 4;
  for (size_t i = 0; i < n; ++i) {
    if (w > full) {
      out.append(buffer, static_cast<size_t>(w - buffer));
      w = buffer;
    }
    auto c = static_cast<char32_t>(text[i]);
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      while (i + 5 <= n && w <= full) {
        const auto a = static_cast<uint32_t>(text[i + 1]);
        const auto b = static_cast<uint32_t>(text[i + 2]);
        const auto d = static_cast<uint32_t>(text[i + 3]);
        const auto e = static_cast<uint32_t>(text[i + 4]);
        if (((a | b | d | e) & ~uint32_t{0x7F}) != 0) break;
        w[0] = static_cast<char>(a);
        w[1] = static_cast<char>(b);
        w[2] = static_cast<char>(d);
        w[3] = static_cast<char>(e);
        w += 4;
        i += 4;
      }
      continue;
    }
    // A surrogate pair is its character; a lone surrogate or a value past
    // U+10FFFF is U+FFFD.
    if (isHigh(c) && i + 1 < n && isLow(static_cast<char32_t>(text[i + 1]))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    w += EncodeUtf8(c, w);
  }
  out.append(buffer, static_cast<size_t>(w - buffer));
  return out;
}

int EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  int n = EncodeUtf8(cp, bytes);
  if (n == 0) n = EncodeUtf8(0xFFFD, bytes);
  out.append(bytes, static_cast<size_t>(n));
}

std::wstring Utf8ToWide(std::string_view bytes) {
  // Written through a buffer of our own and appended by the run, not a
  // character at a time; ASCII eight bytes at a time. The room reserved is
  // at most what the text can need (a unit per byte) and is written only
  // as far as the text goes.
  std::wstring out;
  out.reserve(bytes.size());
  wchar_t buffer[1024];
  wchar_t* w = buffer;
  // Room for the most one step writes: eight ASCII units.
  wchar_t* const full = buffer + std::size(buffer) - 8;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    if (w > full) {
      out.append(buffer, static_cast<size_t>(w - buffer));
      w = buffer;
    }
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) w[k] = p[i + k];
        w += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      *w++ = c;
      ++i;
      continue;
    }
    char32_t cp = 0;
    if (const size_t len = DecodeUtf8Sequence(bytes, i, &cp)) {
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        *w++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
        *w++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *w++ = 0xFFFD;
      } else {
        *w++ = static_cast<wchar_t>(cp);
      }
      i += len;
    } else {
      *w++ = 0xFFFD;
      i += Utf8InvalidSkip(bytes, i);
    }
  }
  out.append(buffer, static_cast<size_t>(w - buffer));
  return out;
}

std::u32string WideToCodePoints(std::wstring_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    out.push_back(cp);
  }
  return out;
}

std::wstring CodePointsToWide(std::u32string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf16Unit(out, cp);
  return out;
}
