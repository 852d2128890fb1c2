/*
 * Names the invisible and format characters that can hide in text and turns them into readable
 * escapes. One table, built from fixed ranges, gives each code point its name; the two escape maps
 * are derived from that table, one from character to form and one back. The tables are
 * function-local statics, built on first use and constant afterwards. The escaping pass at the end
 * walks UTF-16 text, uses the maps and a caller's substitution map, and returns UTF-32.
 */
#include "htmlview/invisible_char_table.h"

#include <cwchar>

namespace {

std::wstring CodeText(char32_t c) {
  wchar_t buf[16];
  std::swprintf(buf, 16, c < 0x10000 ? L"U+%04X" : L"U+%05X", static_cast<unsigned>(c));
  return buf;
}

void Add(std::unordered_map<char32_t, std::wstring>& map, char32_t c, const std::wstring& description) {
  // A code point added twice would keep its first description, since emplace doesn't overwrite.
  // The stored text ends with the code, as in "ソフトハイフン U+00AD".
  map.emplace(c, description + L" " + CodeText(c));
}

// Names of the tag characters that mirror ASCII punctuation and space.
const wchar_t* TagPunctuationName(char32_t ascii) {
  switch (ascii) {
    case 0x20: return L"スペース";
    case 0x21: return L"感嘆符";
    case 0x22: return L"引用符";
    case 0x23: return L"ナンバーサイン";
    case 0x24: return L"ドル記号";
    case 0x25: return L"パーセント記号";
    case 0x26: return L"アンパサンド";
    case 0x27: return L"アポストロフィ";
    case 0x28: return L"左括弧";
    case 0x29: return L"右括弧";
    case 0x2A: return L"アスタリスク";
    case 0x2B: return L"プラス";
    case 0x2C: return L"コンマ";
    case 0x2D: return L"マイナス";
    case 0x2E: return L"句点";
    case 0x2F: return L"スラッシュ";
    case 0x3A: return L"コロン";
    case 0x3B: return L"セミコロン";
    case 0x3C: return L"小なり";
    case 0x3D: return L"イコール";
    case 0x3E: return L"大なり";
    case 0x3F: return L"疑問符";
    case 0x40: return L"アットマーク";
    case 0x5B: return L"左角かっこ";
    case 0x5C: return L"バックスラッシュ";
    case 0x5D: return L"右角かっこ";
    case 0x5E: return L"アクセント";
    case 0x5F: return L"アンダーバー";
    case 0x60: return L"バッククォート";
    case 0x7B: return L"左中括弧";
    case 0x7C: return L"縦線";
    case 0x7D: return L"右中かっこ";
    case 0x7E: return L"チルダ";
    default: return nullptr;
  }
}

std::unordered_map<char32_t, std::wstring> BuildTable() {
  std::unordered_map<char32_t, std::wstring> t;
  t.reserve(512);
  Add(t, 0x00AD, L"ソフトハイフン");
  Add(t, 0x034F, L"図形素結合子");
  static const wchar_t* const k200B[] = {L"ゼロ幅スペース", L"ゼロ幅非接合子", L"ゼロ幅接合子", L"左から右マーク",
                                         L"右から左マーク"};
  for (int i = 0; i < 5; ++i) Add(t, 0x200B + i, k200B[i]);
  static const wchar_t* const k202A[] = {L"左から右埋め込み", L"右から左埋め込み", L"方向フォーマット戻す",
                                         L"左から右上書き", L"右から左上書き"};
  for (int i = 0; i < 5; ++i) Add(t, 0x202A + i, k202A[i]);
  static const wchar_t* const k2060[] = {
      L"単語結合子",       L"関数適用",           L"不可視乗算記号",         L"不可視区切り文字",
      L"不可視加算記号",   L"不可視演算記号",     L"左から右分離",           L"右から左分離",
      L"最初強力分離",     L"方向分離戻す",       L"対称入れ替え禁止",       L"対称入れ替え有効",
      L"アラビア語形式整形禁止", L"アラビア語形式整形有効", L"ナショナル数字シェーピング", L"名目上数字のシェーピング"};
  for (int i = 0; i < 16; ++i) Add(t, 0x2060 + i, k2060[i]);
  // Selectors are numbered from 1 here, so U+FE00 is 1 and U+FE0F is 16; the supplementary block
  // further down continues at 17, which makes U+E0100 number 17 and U+E01EF number 256.
  for (int i = 0; i < 16; ++i) Add(t, 0xFE00 + i, L"字形選択子" + std::to_wstring(i + 1));
  Add(t, 0xFEFF, L"ゼロ幅非改行スペース");
  static const wchar_t* const k1D173[] = {L"音楽記号ビーム開始", L"音楽記号ビーム終了", L"音楽記号タイ開始",
                                          L"音楽記号タイ終了",   L"音楽記号スラー開始", L"音楽記号スラー終了",
                                          L"音楽記号開始フレーズ", L"音楽記号終了フレーズ"};
  for (int i = 0; i < 8; ++i) Add(t, 0x1D173 + i, k1D173[i]);
  for (char32_t c = 0xE0000; c <= 0xE007F; ++c) {
    const char32_t ascii = c - 0xE0000;
    // These two tests must come first: U+E0001 would otherwise fall into the unassigned range
    // below 0x20, and U+E007F has no entry in TagPunctuationName, which returns null for it.
    if (c == 0xE0001) {
      Add(t, c, L"言語タグ");
    } else if (c == 0xE007F) {
      Add(t, c, L"タグをキャンセル");
    } else if (ascii < 0x20) {
      Add(t, c, L"未割当てTagsブロック");
    } else if ((ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z')) {
      Add(t, c, std::wstring(L"タグ") + static_cast<wchar_t>(ascii));
    } else {
      // What is left here is 0x20 to 0x7E without letters and digits, and TagPunctuationName has a
      // case for each of these. A null result would be undefined behaviour in this concatenation,
      // so the branches above and that switch must change together.
      Add(t, c, std::wstring(L"タグ") + TagPunctuationName(ascii));
    }
  }
  for (int i = 0; i < 240; ++i) Add(t, 0xE0100 + i, L"字形選択子" + std::to_wstring(i + 17));
  return t;
}

struct EscapeMaps {
  std::unordered_map<char32_t, std::wstring> forms;
  std::unordered_map<std::wstring, char32_t> byForm;
};

const EscapeMaps& Escapes() {
  static const EscapeMaps maps = [] {
    EscapeMaps m;
    for (const auto& [c, name] : InvisibleCharTable()) {
      wchar_t buf[16];
      std::swprintf(buf, 16, c < 0x10000 ? L"\\u%04X" : L"\\u{%05X}", static_cast<unsigned>(c));
      m.forms.emplace(c, buf);
      m.byForm.emplace(buf, c);
    }
    return m;
  }();
  return maps;
}

bool IsHigh(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendAscii(std::u32string& out, const wchar_t* text) {
  while (*text) out += static_cast<char32_t>(*text++);
}

// Length of a table escape form at text[pos] (which holds a backslash), 0
// when none stands there.
size_t EscapeFormAt(std::wstring_view text, size_t pos) {
  if (pos + 1 >= text.size() || text[pos + 1] != L'u') return 0;
  size_t len = 0;
  if (pos + 2 < text.size() && text[pos + 2] == L'{') {
    len = 9;  // \u{XXXXX}
  } else {
    len = 6;  // \uXXXX
  }
  if (pos + len > text.size()) return 0;
  const auto& byForm = Escapes().byForm;
  return byForm.count(std::wstring(text.substr(pos, len))) ? len : 0;
}

}  // namespace

const std::unordered_map<char32_t, std::wstring>& InvisibleCharTable() {
  static const auto table = BuildTable();
  return table;
}

const std::unordered_map<char32_t, std::wstring>& InvisibleCharEscapes() { return Escapes().forms; }
const std::unordered_map<std::wstring, char32_t>& InvisibleCharByEscape() { return Escapes().byForm; }

// Forces the name table and both escape maps to be built now rather than at the first lookup;
// further calls change nothing.
void BuildInvisibleCharEscapes() { (void)Escapes(); }

std::wstring GetInvisibleCharName(char32_t codePoint) {
  const auto& t = InvisibleCharTable();
  auto it = t.find(codePoint);
  return it == t.end() ? std::wstring() : it->second;
}

bool IsInvisibleCodePoint(char32_t c) {
  // These ranges repeat those of BuildTable without touching the table, so a character added to
  // one must be added to the other.
  return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1D173 && c <= 0x1D17A);
}

// Matches the whole key and returns null when there is none. The pointer refers into the map, so
// it is good only while that entry exists.
const std::wstring* CharSubstitutionMap::Find(std::wstring_view key) const {
  auto it = m_map.find(std::wstring(key));
  return it == m_map.end() ? nullptr : &it->second;
}

// Each position takes the first rule that fits: an existing table form, a broken surrogate, a
// table character, the caller's map, a control character, and last a plain copy. The map therefore
// cannot override the escape of an invisible character.
std::u32string EscapeSpecialChars(const CharSubstitutionMap& map, std::wstring_view text, bool keepLineBreaks) {
  std::u32string out;
  out.reserve(text.size());
  const auto& forms = Escapes().forms;
  size_t pos = 0;
  while (pos < text.size()) {
    const wchar_t u = text[pos];
    // A form already written stays as it is (not escaped twice).
    if (u == L'\\') {
      if (const size_t len = EscapeFormAt(text, pos)) {
        for (size_t i = 0; i < len; ++i) out += static_cast<char32_t>(text[pos + i]);
        pos += len;
        continue;
      }
    }
    char32_t cp = static_cast<char32_t>(u);
    size_t units = 1;
    if (IsHigh(u) && pos + 1 < text.size() && IsLow(text[pos + 1])) {
      cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(text[pos + 1]) - 0xDC00);
      units = 2;
    } else if (IsHigh(u) || IsLow(u)) {
      // A broken pair cannot be shown; its escape keeps it visible and the
      // rest of the text is still escaped.
      wchar_t buf[8];
      std::swprintf(buf, 8, L"\\u%04X", static_cast<unsigned>(u));
      AppendAscii(out, buf);
      ++pos;
      continue;
    }
    if (auto it = forms.find(cp); it != forms.end()) {
      for (wchar_t w : it->second) out += static_cast<char32_t>(w);
      pos += units;
      continue;
    }
    if (!map.IsEmpty()) {
      const std::wstring* replacement = nullptr;
      size_t keyLen = 0;
      // The two-unit key is tried first, so "\r\n" or a surrogate pair wins over a key for its
      // first unit alone.
      if (pos + 1 < text.size()) {
        replacement = map.Find(text.substr(pos, 2));
        if (replacement) keyLen = 2;
      }
      if (!replacement) {
        replacement = map.Find(text.substr(pos, 1));
        if (replacement) keyLen = 1;
      }
      if (replacement) {
        const std::wstring_view key = text.substr(pos, keyLen);
        // The break is copied as written even though the map has a replacement for it. A key of
        // "\r" alone is still replaced.
        if (keepLineBreaks && (key == L"\r\n" || key == L"\n")) {
          for (wchar_t w : key) out += static_cast<char32_t>(w);
        } else {
          for (wchar_t w : *replacement) out += static_cast<char32_t>(w);
        }
        pos += keyLen;
        continue;
      }
    }
    // Tab, line feed, carriage return and NUL are left out and pass through unchanged. The upper
    // range takes in the no-break space, so U+00A0 becomes \xa0.
    if ((cp >= 0x01 && cp <= 0x08) || cp == 0x0B || cp == 0x0C || (cp >= 0x0E && cp <= 0x1F) ||
        (cp >= 0x7F && cp <= 0xA0)) {
      wchar_t buf[8];
      std::swprintf(buf, 8, L"\\x%02x", static_cast<unsigned>(cp));
      AppendAscii(out, buf);
      pos += units;
      continue;
    }
    out += cp;
    pos += units;
  }
  return out;
}
