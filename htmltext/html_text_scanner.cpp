#include "htmltext/html_text_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "mailbase/mail_lines.h"
#include "platform/codepage.h"
#include "platform/stored_units.h"

namespace {

constexpr bool InList(std::string_view name, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The renderer's element sets (the public Is...Element calls below), known
// when the program is built so that the per-tag traits are too.
constexpr bool IsNotRendered(std::string_view tag) {
  return InList(tag, {"head", "title", "script", "style", "template", "noscript", "noframes", "noembed", "area", "base",
                      "basefont", "datalist", "link", "meta", "param", "rp", "source", "track", "iframe", "object",
                      "embed", "input", "img", "map"});
}

constexpr bool IsBlock(std::string_view n) {
  return InList(n, {"address", "article", "aside", "blockquote", "body", "center", "dd", "details", "dialog", "dir",
                    "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2",
                    "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li", "listing", "main",
                    "menu", "nav", "ol", "optgroup", "option", "plaintext", "pre", "section", "summary", "table",
                    "ul", "xmp", "caption", "tr", "select"});
}

constexpr bool IsPreformatted(std::string_view n) { return InList(n, {"pre", "listing", "plaintext", "xmp", "textarea"}); }

bool IsTagSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsCollapsibleSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

void AppendUnits(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

// --- the named references ------------------------------------------------------

struct NamedReference {
  const char* name;
  char32_t first;
  char32_t second;
};

constexpr NamedReference kNamedReferences[] = {
#include "htmltext/html_named_references.inc"
};

// The longest name without its ';' (the legacy names that stand alone).
size_t LongestBareName() {
  static const size_t longest = [] {
    size_t n = 0;
    for (const auto& r : kNamedReferences) {
      const size_t len = std::strlen(r.name);
      if (r.name[len - 1] != ';') n = std::max(n, len);
    }
    return n;
  }();
  return longest;
}

const NamedReference* FindNamed(std::string_view name) {
  const auto* begin = std::begin(kNamedReferences);
  const auto* end = std::end(kNamedReferences);
  const auto* it = std::lower_bound(begin, end, name,
                                    [](const NamedReference& r, std::string_view n) { return std::string_view(r.name) < n; });
  return it != end && std::string_view(it->name) == name ? it : nullptr;
}

// Numbers the windows-1252 way for the C1 range, as the engine maps them.
constexpr std::array<char32_t, 32> kC1Replacements = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// --- element names -----------------------------------------------------------------

// How a start tag is treated in body.
enum Rule : uint8_t {
  kOrdinary,    // any other start tag: formatting reopened, element inserted
  kBlock,       // a p before it is closed
  kHeading,
  kPreLike,     // pre, listing
  kForm,
  kListItem,    // li
  kDefinition,  // dd, dt
  kPlaintext,
  kAnchor,
  kFormatting,
  kNobr,
  kMarker,      // applet, marquee, object
  kTable,
  kVoidReopen,  // area, br, embed, img, wbr, input
  kVoid,        // param, source, track
  kHr,
  kTextarea,
  kXmp,
  kRawText,     // iframe, noembed
  kHeadContent, // title, style, script, noframes, base, basefont, bgsound, link, meta
  kBody,
  kHtml,
  kIgnoredInBody,  // head, and the table parts outside a table
};

struct TagInfo {
  std::string_view name;
  Rule rule;
};

// Every element the model knows; a start tag of any other name sends the
// document to the engine. Index + 1 is the tag's number (0: a marker).
constexpr TagInfo kTags[] = {
    {"html", kHtml},          {"head", kIgnoredInBody}, {"body", kBody},          {"title", kHeadContent},
    {"meta", kHeadContent},   {"link", kHeadContent},   {"base", kHeadContent},   {"basefont", kHeadContent},
    {"bgsound", kHeadContent}, {"style", kHeadContent}, {"script", kHeadContent}, {"noframes", kHeadContent},
    {"iframe", kRawText},     {"noembed", kRawText},    {"xmp", kXmp},            {"textarea", kTextarea},
    {"plaintext", kPlaintext}, {"address", kBlock},     {"article", kBlock},      {"aside", kBlock},
    {"blockquote", kBlock},   {"center", kBlock},       {"details", kBlock},      {"dir", kBlock},
    {"div", kBlock},          {"dl", kBlock},           {"fieldset", kBlock},     {"figcaption", kBlock},
    {"figure", kBlock},       {"footer", kBlock},       {"header", kBlock},       {"hgroup", kBlock},
    {"menu", kBlock},         {"nav", kBlock},          {"ol", kBlock},           {"p", kBlock},
    {"section", kBlock},      {"summary", kBlock},      {"ul", kBlock},           {"h1", kHeading},
    {"h2", kHeading},         {"h3", kHeading},         {"h4", kHeading},         {"h5", kHeading},
    {"h6", kHeading},         {"pre", kPreLike},        {"listing", kPreLike},    {"form", kForm},
    {"li", kListItem},        {"dd", kDefinition},      {"dt", kDefinition},      {"a", kAnchor},
    {"b", kFormatting},       {"big", kFormatting},     {"code", kFormatting},    {"em", kFormatting},
    {"font", kFormatting},    {"i", kFormatting},       {"s", kFormatting},       {"small", kFormatting},
    {"strike", kFormatting},  {"strong", kFormatting},  {"tt", kFormatting},      {"u", kFormatting},
    {"nobr", kNobr},          {"applet", kMarker},      {"marquee", kMarker},     {"object", kMarker},
    {"table", kTable},        {"area", kVoidReopen},    {"br", kVoidReopen},      {"embed", kVoidReopen},
    {"img", kVoidReopen},     {"image", kVoidReopen},   {"wbr", kVoidReopen},     {"input", kVoidReopen},   {"param", kVoid},
    {"source", kVoid},        {"track", kVoid},         {"hr", kHr},              {"tbody", kIgnoredInBody},
    {"thead", kIgnoredInBody}, {"tfoot", kIgnoredInBody}, {"tr", kIgnoredInBody}, {"td", kIgnoredInBody},
    {"th", kIgnoredInBody},   {"span", kOrdinary},      {"label", kOrdinary},     {"abbr", kOrdinary},
    {"acronym", kOrdinary},   {"cite", kOrdinary},      {"dfn", kOrdinary},       {"kbd", kOrdinary},
    {"q", kOrdinary},         {"samp", kOrdinary},      {"sub", kOrdinary},       {"sup", kOrdinary},
    {"var", kOrdinary},       {"ins", kOrdinary},       {"del", kOrdinary},       {"mark", kOrdinary},
    {"bdi", kOrdinary},       {"bdo", kOrdinary},       {"time", kOrdinary},      {"video", kOrdinary},
    {"audio", kOrdinary},     {"canvas", kOrdinary},    {"map", kOrdinary},
};
constexpr size_t kTagCount = std::size(kTags);
static_assert(kTagCount < 128, "every tag number fits a set of tags");

uint32_t HashOfName(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// A name of up to seven bytes as one number: its bytes and its length
// (never 0).
constexpr uint64_t ShortNameKey(std::string_view name) {
  uint64_t key = static_cast<uint64_t>(name.size()) << 56;
  for (size_t k = 0; k < name.size(); ++k) key |= static_cast<uint64_t>(static_cast<unsigned char>(name[k])) << (8 * k);
  return key;
}

uint8_t LongTagOf(std::string_view name);

// By an open-addressed table of the names, made once: nearly every name
// has at most seven bytes and is found by its key in one compare.
uint8_t TagOfShortKey(uint64_t key) {
  struct Slot {
    uint64_t key = 0;
    uint8_t tag = 0;
  };
  static constexpr uint32_t kSlots = 512;
  static constexpr auto slotOf = [](uint64_t key) { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 55); };
  static_assert(kTagCount < kSlots / 2, "the table keeps room to probe");
  // Made at compile time: a look-up checks no guard first.
  static constexpr std::array<Slot, kSlots> slots = [] {
    std::array<Slot, kSlots> t{};
    for (size_t i = 0; i < kTagCount; ++i) {
      if (kTags[i].name.size() > 7) continue;
      const uint64_t key = ShortNameKey(kTags[i].name);
      uint32_t h = slotOf(key);
      while (t[h].key != 0) h = (h + 1) & (kSlots - 1);
      t[h] = {key, static_cast<uint8_t>(i + 1)};
    }
    return t;
  }();
  for (uint32_t h = slotOf(key);; h = (h + 1) & (kSlots - 1)) {
    if (slots[h].key == key) return slots[h].tag;
    if (slots[h].key == 0) return 0;
  }
}

uint8_t TagOf(std::string_view name) { return name.size() > 7 ? LongTagOf(name) : TagOfShortKey(ShortNameKey(name)); }

// The names of eight bytes or more.
uint8_t LongTagOf(std::string_view name) {
  static constexpr uint32_t kSlots = 1024;
  static_assert(kTagCount < kSlots / 2, "the table keeps room to probe");
  static const std::array<uint8_t, kSlots> slots = [] {
    std::array<uint8_t, kSlots> t{};
    for (size_t i = 0; i < kTagCount; ++i) {
      uint32_t h = HashOfName(kTags[i].name) & (kSlots - 1);
      while (t[h] != 0) h = (h + 1) & (kSlots - 1);
      t[h] = static_cast<uint8_t>(i + 1);
    }
    return t;
  }();
  for (uint32_t h = HashOfName(name) & (kSlots - 1);; h = (h + 1) & (kSlots - 1)) {
    const uint8_t tag = slots[h];
    if (tag == 0) return 0;
    // Names of a few bytes: compared here, with no library call.
    const std::string_view known = kTags[tag - 1].name;
    if (known.size() != name.size()) continue;
    size_t k = 0;
    while (k < name.size() && known[k] == name[k]) ++k;
    if (k == name.size()) return tag;
  }
}

// No known name is longer than this; a longer one is no known tag.
constexpr size_t kLongestTagName = 16;
static_assert([] {
  for (const TagInfo& t : kTags) {
    if (t.name.size() > kLongestTagName) return false;
  }
  return true;
}());

// The first '<' or '&' at or after from (the end when none).
size_t FindMarkupOrReference(std::string_view html, size_t from) { return FindFirstByteOf(html, from, "<&"); }

// The tag numbers the rules name, known when the program is built (the
// number TagOf gives: the index in kTags + 1).
constexpr uint8_t TagNumber(std::string_view name) {
  for (size_t i = 0; i < kTagCount; ++i) {
    if (kTags[i].name == name) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

struct Tags {
  uint8_t html = TagNumber("html"), body = TagNumber("body"), p = TagNumber("p"), li = TagNumber("li"),
          dd = TagNumber("dd"), dt = TagNumber("dt"), table = TagNumber("table"), tbody = TagNumber("tbody"),
          thead = TagNumber("thead"), tfoot = TagNumber("tfoot"), tr = TagNumber("tr"), td = TagNumber("td"),
          th = TagNumber("th"), form = TagNumber("form"), a = TagNumber("a"), nobr = TagNumber("nobr"),
          br = TagNumber("br"), ol = TagNumber("ol"), ul = TagNumber("ul"), address = TagNumber("address"),
          div = TagNumber("div"), applet = TagNumber("applet"), marquee = TagNumber("marquee"),
          object = TagNumber("object"), title = TagNumber("title"), textarea = TagNumber("textarea"),
          script = TagNumber("script"), style = TagNumber("style"), plaintext = TagNumber("plaintext"),
          head = TagNumber("head"), pre = TagNumber("pre"), listing = TagNumber("listing"), h1 = TagNumber("h1"),
          h6 = TagNumber("h6");
};
constexpr Tags kTagNumbers;
static_assert(kTagNumbers.h6 == kTagNumbers.h1 + 5, "the headings stand in order");
constexpr const Tags& T() { return kTagNumbers; }

// What the renderer makes of each tag, and the engine's special set.
struct TagTraits {
  uint8_t breaks = 0;
  bool notRendered = false;
  bool preformatted = false;
  bool special = false;
  bool impliedEnd = false;  // closed by "generate implied end tags"
};

// Made when the program is built: a look-up is one load, with no guard
// to check first.
constexpr std::array<TagTraits, kTagCount + 1> kTraits = [] {
  std::array<TagTraits, kTagCount + 1> t{};
  for (size_t i = 0; i < kTagCount; ++i) {
    const std::string_view n = kTags[i].name;
    TagTraits& x = t[i + 1];
    x.breaks = n == "p" ? 2 : (IsBlock(n) ? 1 : 0);
    x.notRendered = IsNotRendered(n);
    x.preformatted = IsPreformatted(n);
    x.special = InList(n, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                           "blockquote", "body", "br", "center", "dd", "details", "dir", "div", "dl", "dt",
                           "embed", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
                           "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input",
                           "li", "link", "listing", "marquee", "menu", "meta", "nav", "noembed", "noframes",
                           "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "source",
                           "style", "summary", "table", "tbody", "td", "textarea", "tfoot", "th", "thead",
                           "title", "tr", "track", "ul", "wbr", "xmp"});
    x.impliedEnd = InList(n, {"dd", "dt", "li", "p"});
  }
  return t;
}();

const TagTraits& TraitsOf(uint8_t tag) { return kTraits[tag]; }

bool IsHeading(uint8_t tag) { return tag >= T().h1 && tag <= T().h6; }
bool IsTableSection(uint8_t tag) { return tag == T().tbody || tag == T().thead || tag == T().tfoot; }

enum ScopeKind { kScopeDefault, kScopeButton, kScopeList, kScopeTable };

// A case-free search for "</name" followed by what ends a tag name.
size_t FindEndTag(std::string_view html, std::string_view name, size_t from) {
  for (size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 1)) {
    const size_t after = i + 2 + name.size();
    if (after >= html.size()) return std::string_view::npos;
    size_t k = 0;
    while (k < name.size() && LowerAscii(html[i + 2 + k]) == name[k]) ++k;
    if (k < name.size()) continue;
    const unsigned char c = static_cast<unsigned char>(html[after]);
    if (IsTagSpace(c) || c == '/' || c == '>') return i;
  }
  return std::string_view::npos;
}

}  // namespace

// --- the renderer --------------------------------------------------------------------

void AppendStoredUnits(std::string& out, std::wstring_view text) {
  // Through a buffer of our own, in pieces: no byte of out is written twice.
  char buffer[512];
  size_t used = 0;
  for (const wchar_t c : text) {
    if (used > sizeof buffer - 6) {
      out.append(buffer, used);
      used = 0;
    }
    const auto unit = static_cast<uint32_t>(c);
    if (unit < 0x80) {
      buffer[used++] = static_cast<char>(unit);
    } else {
      used = static_cast<size_t>(EncodeStoredUnit(unit, buffer + used) - buffer);
    }
  }
  out.append(buffer, used);
}

std::wstring WideOfStoredUnits(std::string_view stored) {
  std::wstring wide;
  wide.reserve(CountStoredUnits(stored));
  const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
  const auto* end = p + stored.size();
  while (p < end) wide += static_cast<wchar_t>(NextStoredUnit(p, end));
  return wide;
}

template <typename Char, typename Append>
void CHtmlRenderedText::Runs(std::basic_string_view<Char> text, bool preformatted, Append append) {
  // The collapsible spaces are ASCII, and no byte of a longer stored
  // sequence is ASCII, so the stored form is cut where the wide one is.
  const auto collapsible = [](Char c) {
    return IsCollapsibleSpace(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(c)));
  };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!preformatted && collapsible(text[i])) {
      Space();
      ++i;
      continue;
    }
    // A run that is written as it stands: up to the next collapsible
    // space that is not a lone blank between two other characters (which
    // collapses to itself), or (preformatted) to the end.
    size_t j = i + 1;
    if (preformatted) {
      j = n;
    } else {
      for (;;) {
        if constexpr (sizeof(Char) == 1) {
          // Sixteen bytes at a time (eight where the target lacks the
          // instructions) while each is above the blank (every collapsible
          // space is at or below it; no byte of a longer sequence is) or is
          // a blank with a byte above the blank after it in the stretch (a
          // lone blank: the byte before it is in the run). The stretch's
          // last byte has its neighbour in the next one, so a blank there
          // is left to the byte loop below.
#if defined(__x86_64__)
          for (; j + 16 <= n; j += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + j));
            const __m128i blank = _mm_set1_epi8(' ');
            const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, blank), x)));
            if (low == 0) continue;
            const unsigned lone = ByteMask(x, ' ') & ~((low >> 1) | 0x8000u);
            const unsigned stop = low & ~lone;
            if (stop == 0) continue;
            j += static_cast<size_t>(std::countr_zero(stop));
            break;
          }
#else
          constexpr uint64_t kLastByte = 0x80ull << 56;
          for (uint64_t word = 0; j + 8 <= n; j += 8) {
            std::memcpy(&word, text.data() + j, sizeof word);
            const uint64_t low = BytesBelowFlags(word, 0x21);
            if (low == 0) continue;
            if constexpr (std::endian::native == std::endian::little) {
              const uint64_t lone = BytesEqualFlags(word, ' ') & ~((low >> 8) | kLastByte);
              const uint64_t stop = low & ~lone;
              if (stop == 0) continue;
              j += static_cast<size_t>(std::countr_zero(stop)) / 8;
            }
            break;
          }
#endif
        }
        while (j < n && !collapsible(text[j])) ++j;
        if (j + 1 >= n || text[j] != Char(' ') || collapsible(text[j + 1])) break;
        j += 2;
      }
    }
    Flush();
    append(text.substr(i, j - i));
    atLineStart = preformatted && text[j - 1] == Char('\n');
    i = j;
  }
}

void CHtmlRenderedText::Text(std::wstring_view text, bool preformatted) {
  Runs(text, preformatted, [this](std::wstring_view run) { AppendStoredUnits(out, run); });
}

void CHtmlRenderedText::StoredText(std::string_view text, bool preformatted) {
  Runs(text, preformatted, [this](std::string_view run) { out.append(run); });
}

void CHtmlRenderedText::Literal(wchar_t c) {
  pendingSpace = false;
  if (pendingBreaks > 0 && started) out.append(static_cast<size_t>(pendingBreaks), '\n');
  pendingBreaks = 0;
  AppendStoredUnits(out, std::wstring_view(&c, 1));
  started = true;
  atLineStart = true;
}

void CHtmlRenderedText::Break(int count) {
  pendingSpace = false;
  pendingBreaks = std::max(pendingBreaks, count);
  atLineStart = true;
}

void CHtmlRenderedText::Flush() {
  if (pendingBreaks > 0 && started) out.append(static_cast<size_t>(pendingBreaks), '\n');
  pendingBreaks = 0;
  if (pendingSpace) out += ' ';
  pendingSpace = false;
  started = true;
}

bool IsHtmlNotRenderedElement(std::string_view tag) { return IsNotRendered(tag); }

bool IsHtmlBlockElement(std::string_view n) { return IsBlock(n); }

bool IsHtmlPreformattedElement(std::string_view n) { return IsPreformatted(n); }

size_t ScanHtmlTagEndOfAttributes(std::string_view html, size_t pos, bool& selfClosing, bool* pTerminated,
                                  bool* pHidden) {
  // What ends an attribute's name (white space, '/', '>', '=') and an
  // unquoted value (white space, '>'), one lookup a byte.
  enum : uint8_t { kEndsName = 1, kEndsValue = 2 };
  static constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> t{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\f'}) t[c] = kEndsName | kEndsValue;
    t['/'] = kEndsName;
    t['='] = kEndsName;
    t['>'] = kEndsName | kEndsValue;
    return t;
  }();
  selfClosing = false;
  if (pTerminated) *pTerminated = false;
  if (pHidden) *pHidden = false;
  const size_t n = html.size();
  while (pos < n) {
    const unsigned char c = static_cast<unsigned char>(html[pos]);
    if (c == '>') {
      if (pTerminated) *pTerminated = true;
      return pos + 1;
    }
    if (c == '/') {
      selfClosing = pos + 1 < n && html[pos + 1] == '>';
      ++pos;
      continue;
    }
    if (IsTagSpace(c)) {
      ++pos;
      continue;
    }
    // An attribute: its name (its first byte may be '='), then an
    // optional value.
    const size_t nameStart = pos++;
    while (pos < n && (kClass[static_cast<unsigned char>(html[pos])] & kEndsName) == 0) ++pos;
    if (pHidden && pos - nameStart == 6) {
      static constexpr std::string_view kHidden = "hidden";
      size_t k = 0;
      while (k < 6 && LowerAscii(html[nameStart + k]) == kHidden[k]) ++k;
      if (k == 6) *pHidden = true;
    }
    while (pos < n && IsTagSpace(static_cast<unsigned char>(html[pos]))) ++pos;
    if (pos < n && html[pos] == '=') {
      ++pos;
      while (pos < n && IsTagSpace(static_cast<unsigned char>(html[pos]))) ++pos;
      if (pos < n && (html[pos] == '"' || html[pos] == '\'')) {
        // Values are short: sixteen bytes at a time, no library call.
        pos = std::min(FindFirstByteOf(html, pos + 1, html.substr(pos, 1)) + 1, n);
      } else {
        while (pos < n && (kClass[static_cast<unsigned char>(html[pos])] & kEndsValue) == 0) ++pos;
      }
    }
  }
  return n;
}

size_t DecodeHtmlCharacterReference(std::string_view html, size_t pos, std::wstring& out, bool* pUnsure) {
  *pUnsure = false;
  const size_t n = html.size();
  if (pos + 1 >= n) return 0;
  const unsigned char c = static_cast<unsigned char>(html[pos + 1]);
  if (IsTagSpace(c) || c == '<' || c == '&') return 0;
  if (c == '#') {
    size_t i = pos + 2;
    const bool hex = i < n && (html[i] == 'x' || html[i] == 'X');
    if (hex) ++i;
    const size_t digitsAt = i;
    uint64_t value = 0;
    for (; i < n; ++i) {
      const unsigned char d = static_cast<unsigned char>(html[i]);
      int digit = -1;
      if (d >= '0' && d <= '9') {
        digit = d - '0';
      } else if (hex && d >= 'a' && d <= 'f') {
        digit = d - 'a' + 10;
      } else if (hex && d >= 'A' && d <= 'F') {
        digit = d - 'A' + 10;
      }
      if (digit < 0) break;
      // Past this the engine's own int arithmetic may wrap.
      if (value > 0x7FFFFFF) *pUnsure = true;
      if (!*pUnsure) value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    if (i == digitsAt) return 0;
    if (i < n && html[i] == ';') ++i;
    char32_t cp = static_cast<char32_t>(value);
    if (cp == 0) {
      cp = 0xFFFD;
    } else if (cp >= 0x80 && cp <= 0x9F) {
      cp = kC1Replacements[cp - 0x80];
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    AppendUnits(out, cp);
    return i - pos;
  }
  size_t alnum = pos + 1;
  while (alnum < n && alnum - pos - 1 < 40 && IsAsciiAlnum(static_cast<unsigned char>(html[alnum]))) ++alnum;
  const size_t runLength = alnum - pos - 1;
  const NamedReference* found = nullptr;
  size_t length = 0;
  if (alnum < n && html[alnum] == ';') {
    found = FindNamed(html.substr(pos + 1, runLength + 1));
    length = runLength + 1;
  }
  for (size_t k = std::min(runLength, LongestBareName()); !found && k >= 2; --k) {
    found = FindNamed(html.substr(pos + 1, k));
    length = k;
  }
  if (!found) return 0;
  AppendUnits(out, found->first);
  if (found->second) AppendUnits(out, found->second);
  return length + 1;
}

// --- the scanner ---------------------------------------------------------------------

CHtmlTextScanner::CHtmlTextScanner(std::string_view markup)
    : m_html(markup), m_hasNul(std::memchr(markup.data(), 0, markup.size()) != nullptr) {
  m_stack.reserve(64);
  m_stack.push_back({T().html, false, false, m_nextId++});
}

bool CHtmlTextScanner::Fail(size_t at) {
  if (!m_failed) {
    m_failed = true;
    m_failAt = at;
  }
  return false;
}

void CHtmlTextScanner::ResumeAtCleanCut(size_t at, bool formUnknown) {
  m_formUnknown = m_formUnknown || formUnknown;
  m_stack.clear();
  m_formatting.clear();
  m_stack.push_back({T().html, false, false, m_nextId++});
  m_stack.push_back({T().body, false, false, m_nextId++});
  m_stack.push_back({T().table, false, false, m_nextId++});
  m_stack.push_back({T().tbody, false, false, m_nextId++});
  m_mode = Mode::InTableBody;
  m_form = 0;
  m_muted = 0;
  m_pre = 0;
  m_ignoreLf = false;
  m_failed = false;
  m_lastCut = std::string::npos;
  m_pos = at;
  m_wide.clear();
  m_pending.clear();
}

void CHtmlTextScanner::RewindToCleanCut(CHtmlRenderedText& text) const {
  text.out.resize(m_cutText.size);
  text.pendingBreaks = m_cutText.pendingBreaks;
  text.pendingSpace = m_cutText.pendingSpace;
  text.atLineStart = m_cutText.atLineStart;
  text.started = m_cutText.started;
}

// The engine inserts the text it gathered when the open elements next
// change (or a comment comes), into whatever element is current then.
void CHtmlTextScanner::FlushPendingText() {
  if (m_muted == 0) m_text->StoredText(m_pending, m_pre > 0);
  m_pending.clear();
}

void CHtmlTextScanner::Push(uint8_t tag, bool hidden) {
  FlushPending();
  const TagTraits& t = TraitsOf(tag);
  const bool muted = t.notRendered || hidden;
  m_stack.push_back({tag, hidden, muted, m_nextId++});
  if (muted) {
    ++m_muted;
    return;
  }
  if (m_muted > 0) return;
  if (tag == T().br) {
    m_text->Literal(L'\n');
    return;
  }
  if (t.breaks > 0) m_text->Break(t.breaks);
  if (t.preformatted) ++m_pre;
}

void CHtmlTextScanner::Pop() {
  FlushPending();
  PopKeepingText();
}

void CHtmlTextScanner::PopKeepingText() {
  const Open top = m_stack.back();
  m_stack.pop_back();
  if (top.muted) {
    --m_muted;
    return;
  }
  if (m_muted > 0) return;
  const TagTraits& t = TraitsOf(top.tag);
  if (top.tag == T().br) return;
  if (t.breaks > 0) m_text->Break(t.breaks);
  if (t.preformatted) --m_pre;
}

void CHtmlTextScanner::PushVoid(uint8_t tag, bool hidden) {
  Push(tag, hidden);
  Pop();
}

bool CHtmlTextScanner::InScope(uint8_t tag, int kind) const {
  const Tags& t = T();
  for (size_t i = m_stack.size(); i-- > 0;) {
    const uint8_t x = m_stack[i].tag;
    if (x == tag) return true;
    if (x == t.html || x == t.table) return false;
    if (kind == kScopeTable) continue;
    if (x == t.applet || x == t.marquee || x == t.object || x == t.td || x == t.th) return false;
    if (kind == kScopeList && (x == t.ol || x == t.ul)) return false;
  }
  return false;
}

bool CHtmlTextScanner::HasInStack(uint32_t id) const {
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].id == id) return true;
  }
  return false;
}

void CHtmlTextScanner::GenerateImpliedEndTags(uint8_t except) {
  while (!m_stack.empty() && m_stack.back().tag != except && TraitsOf(m_stack.back().tag).impliedEnd) Pop();
}

void CHtmlTextScanner::PopUntil(uint8_t tag) {
  while (m_stack.size() > 1) {
    const uint8_t top = m_stack.back().tag;
    Pop();
    if (top == tag) return;
  }
}

// Closes the open cell, whichever of td or th it is, as a new cell, row or
// section tag or the table's end does.
void CHtmlTextScanner::CloseCell() {
  const Tags& t = T();
  GenerateImpliedEndTags(0);
  while (m_stack.size() > 1) {
    const uint8_t top = m_stack.back().tag;
    Pop();
    if (top == t.td || top == t.th) break;
  }
  ClearToMarker();
  m_mode = Mode::InRow;
}

void CHtmlTextScanner::CloseP() {
  if (!InScope(T().p, kScopeButton)) return;
  GenerateImpliedEndTags(T().p);
  PopUntil(T().p);
}

// The formatting elements that were closed by something else are opened
// again where text or an inline element goes on. They are inline and (the
// model refuses hidden ones) shown, so they only matter for what later end
// tags find open.
bool CHtmlTextScanner::ReconstructFormatting() {
  size_t i = m_formatting.size();
  if (HasInStack(m_formatting[i - 1].id)) return true;
  while (i > 0 && m_formatting[i - 1].tag != 0 && !HasInStack(m_formatting[i - 1].id)) --i;
  for (; i < m_formatting.size(); ++i) {
    Push(m_formatting[i].tag, false);
    m_formatting[i].id = m_stack.back().id;
  }
  return true;
}

void CHtmlTextScanner::ClearToMarker() {
  while (!m_formatting.empty()) {
    const uint8_t tag = m_formatting.back().tag;
    m_formatting.pop_back();
    if (tag == 0) return;
  }
}

void CHtmlTextScanner::ClearBackTo(TagSet tags) {
  while (m_stack.size() > 1 && !tags.Has(m_stack.back().tag)) Pop();
}

void CHtmlTextScanner::ResetMode() {
  const Tags& t = T();
  for (size_t i = m_stack.size(); i-- > 0;) {
    const uint8_t x = m_stack[i].tag;
    if ((x == t.td || x == t.th) && i > 0) {
      m_mode = Mode::InCell;
      return;
    }
    if (x == t.tr) {
      m_mode = Mode::InRow;
      return;
    }
    if (IsTableSection(x)) {
      m_mode = Mode::InTableBody;
      return;
    }
    if (x == t.table) {
      m_mode = Mode::InTable;
      return;
    }
    if (x == t.body) {
      m_mode = Mode::InBody;
      return;
    }
  }
  m_mode = Mode::AfterHead;
}

// The end tag of a formatting element where the model can follow it: the
// element is not open (it leaves the list), not in scope (ignored), or has
// no special element above it (closed with what it holds). Anything else
// moves elements around.
bool CHtmlTextScanner::Adoption(uint8_t tag, size_t at) {
  if (m_stack.back().tag == tag) {
    bool listed = false;
    for (size_t i = m_formatting.size(); i-- > 0 && m_formatting[i].tag != 0;) {
      if (m_formatting[i].id == m_stack.back().id) listed = true;
    }
    if (!listed) {
      Pop();
      return true;
    }
  }
  size_t entry = m_formatting.size();
  for (size_t i = m_formatting.size(); i-- > 0 && m_formatting[i].tag != 0;) {
    if (m_formatting[i].tag == tag) {
      entry = i;
      break;
    }
  }
  if (entry == m_formatting.size()) return AnyOtherEnd(tag, at, false);
  const uint32_t id = m_formatting[entry].id;
  size_t index = m_stack.size();
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].id == id) {
      index = i;
      break;
    }
  }
  if (index == m_stack.size()) {
    m_formatting.erase(m_formatting.begin() + static_cast<std::ptrdiff_t>(entry));
    return true;
  }
  if (!InScope(tag, kScopeDefault)) return true;
  for (size_t i = index + 1; i < m_stack.size(); ++i) {
    if (TraitsOf(m_stack[i].tag).special) return Fail(at);
  }
  while (m_stack.size() > index) Pop();
  m_formatting.erase(m_formatting.begin() + static_cast<std::ptrdiff_t>(entry));
  return true;
}

bool CHtmlTextScanner::EnsureBody() {
  if (m_mode == Mode::Initial) m_quirks = Quirks::Yes;
  if (m_mode == Mode::Initial || m_mode == Mode::BeforeHead || m_mode == Mode::InHead ||
      m_mode == Mode::AfterHead) {
    Push(T().body, false);
    m_mode = Mode::InBody;
  }
  return true;
}

namespace {

// Characters the engine reports and replaces (control characters,
// non-characters) or cannot read (len 0: a broken sequence): left to it.
bool IsLeftToTheEngine(size_t len, char32_t cp) {
  return len == 0 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE ||
         cp == 0xFEFF;
}

// The end of the text from i on that is its own stored form as the engine
// reads it: the first CR (made LF), character past U+FFFF (two units) or
// character left to the engine, or the end of bytes. Nearly every byte is
// such text: ASCII, and UTF-8 of a unit below U+10000.
size_t PlainTextEnd(std::string_view bytes, size_t i) {
  const size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      // Printable ASCII is looked through sixteen bytes at a time (eight
      // where the target lacks the instructions) while none is below the
      // blank or above '~'.
      size_t j = i + 1;
#if defined(__x86_64__)
      for (; j + 16 <= n; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + j));
        // Below the blank or past ASCII (negative as signed bytes), or DEL.
        const __m128i other = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
        if (const auto flags = static_cast<unsigned>(_mm_movemask_epi8(other))) {
          j += static_cast<size_t>(std::countr_zero(flags));
          break;
        }
      }
#else
      constexpr uint64_t kOnes = 0x0101010101010101ull;
      constexpr uint64_t kHigh = kOnes * 0x80;
      for (uint64_t word = 0; j + 8 <= n; j += 8) {
        std::memcpy(&word, bytes.data() + j, sizeof word);
        if (const uint64_t flags = (((word - kOnes * 0x20) & ~word) | ((word + kOnes) | word)) & kHigh) {
          // The lowest flag marks the first such byte.
          if constexpr (std::endian::native == std::endian::little) {
            j += static_cast<size_t>(std::countr_zero(flags)) / 8;
          }
          break;
        }
      }
#endif
      while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) < 0x7F) ++j;
      i = j;
      continue;
    }
    if (c == '\n' || c == '\t' || c == '\f') {
      ++i;
      continue;
    }
    // Kana and ideographs: a lead byte of E1 to EE but ED (which leads
    // the surrogates) with two continuation bytes is a unit from U+1000 to
    // U+EFFF, none of which the engine treats apart: taken here without
    // decoding.
    if (c >= 0xE1 && c <= 0xEE && c != 0xED && i + 2 < n &&
        (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(bytes[i + 2]) & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    if (c < 0x80) return i;  // CR, or a control character
    char32_t cp = 0;
    const size_t len = DecodeUtf8Sequence(bytes, i, &cp);
    if (IsLeftToTheEngine(len, cp) || cp >= 0x10000) return i;
    // (well-formed UTF-8 of a unit is its stored form)
    i += len;
  }
  return n;
}

}  // namespace

void CHtmlTextScanner::Chars(std::string_view bytes) {
  // UTF-8 to UTF-16 units, line ends made LF as the engine's input reads
  // them. The bytes that are their own stored form are appended in runs as
  // they stand; only a CR or a character past U+FFFF ends a run.
  const size_t n = bytes.size();
  size_t runFrom = 0;
  for (size_t i = PlainTextEnd(bytes, 0); i < n; i = PlainTextEnd(bytes, i)) {
    m_wide.append(bytes.data() + runFrom, i - runFrom);
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      m_wide += '\n';
      i += (i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
      runFrom = i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = c >= 0x80 ? DecodeUtf8Sequence(bytes, i, &cp) : 0;
    if (IsLeftToTheEngine(len, cp)) {
      Fail(m_pos);
      return;
    }
    char units[6];
    char* end = EncodeStoredUnit(0xD800 + ((cp - 0x10000) >> 10), units);
    end = EncodeStoredUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), end);
    m_wide.append(units, static_cast<size_t>(end - units));
    i += len;
    runFrom = i;
  }
  m_wide.append(bytes.data() + runFrom, n - runFrom);
}

// Text with nothing gathered before it is rendered where it stands rather
// than gathered and copied again, where the engine's insertion mode takes
// it as it is: in body or a cell text made only of bytes that are their
// own stored form, in a table white space (which stays in the table).
// The engine would insert it at the next change of the open elements,
// into the element current then, which is the current one now unless a
// form is taken out without its text first (PopKeepingText), which cannot
// happen while no form is open.
bool CHtmlTextScanner::RenderPlainText(std::string_view bytes) {
  if (m_ignoreLf || m_form != 0 || !m_wide.empty() || !m_pending.empty()) return false;
  switch (m_mode) {
    case Mode::InBody:
    case Mode::InCell:
      if (PlainTextEnd(bytes, 0) != bytes.size()) return false;
      Reconstruct();
      break;
    case Mode::InTable:
    case Mode::InTableBody:
    case Mode::InRow:
      // (a CR would be made LF first)
      for (const char c : bytes) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\f') return false;
      }
      if (m_muted == 0 && m_pre == 0) {
        m_text->Space();
        return true;
      }
      break;
    default:
      return false;
  }
  if (m_muted == 0) m_text->StoredText(bytes, m_pre > 0);
  return true;
}

size_t CHtmlTextScanner::Reference(std::string_view html, size_t pos, bool* pUnsure) {
  m_reference.clear();
  const size_t used = DecodeHtmlCharacterReference(html, pos, m_reference, pUnsure);
  AppendStoredUnits(m_wide, m_reference);
  return used;
}

void CHtmlTextScanner::EmitWide() {
  if (m_wide.empty()) return;
  // Nearly always nothing waits yet: the run is handed over, not copied.
  if (m_pending.empty()) {
    m_pending.swap(m_wide);
  } else {
    m_pending += m_wide;
  }
  m_wide.clear();
}

bool CHtmlTextScanner::GatheredCharsInMode(size_t at) {
  if (m_ignoreLf) {
    m_ignoreLf = false;
    if (m_wide[0] == '\n') m_wide.erase(0, 1);
    if (m_wide.empty()) return true;
  }
  auto allSpace = [this] {
    return std::all_of(m_wide.begin(), m_wide.end(), [](char c) { return IsCollapsibleSpace(static_cast<unsigned char>(c)); });
  };
  switch (m_mode) {
    case Mode::Initial:
    case Mode::BeforeHead:
    case Mode::InHead:
    case Mode::AfterHead: {
      size_t k = 0;
      while (k < m_wide.size() && IsCollapsibleSpace(static_cast<unsigned char>(m_wide[k]))) ++k;
      m_wide.erase(0, k);
      if (m_wide.empty()) return true;
      EnsureBody();
      Reconstruct();
      EmitWide();
      return true;
    }
    case Mode::AfterBody:
      if (!allSpace()) m_mode = Mode::InBody;
      Reconstruct();
      EmitWide();
      return true;
    case Mode::InBody:
    case Mode::InCell:
      Reconstruct();
      EmitWide();
      return true;
    case Mode::InTable:
    case Mode::InTableBody:
    case Mode::InRow:
      // White space stays in the table; other text would be moved out.
      if (!allSpace()) return Fail(at);
      EmitWide();
      return true;
  }
  return true;
}

bool CHtmlTextScanner::RawText(uint8_t tag, bool hidden, size_t end) {
  Push(tag, hidden);
  m_pos = end;
  const Tags& t = T();
  if (tag == t.plaintext) {
    Chars(m_html.substr(m_pos));
    m_pos = m_html.size();
    if (m_failed) return false;
    if (m_ignoreLf && !m_wide.empty() && m_wide[0] == '\n') m_wide.erase(0, 1);
    EmitWide();
    return true;
  }
  return ReadRawText(tag, tag == t.title || tag == t.textarea);
}

// The content of a raw-text or RCDATA element up to its end tag, which
// ends it.
bool CHtmlTextScanner::ReadRawText(uint8_t tag, bool rcdata) {
  const std::string_view name = kTags[tag - 1].name;
  const size_t close = FindEndTag(m_html, name, m_pos);
  if (close == std::string_view::npos) return Fail(m_pos);
  const std::string_view content = m_html.substr(m_pos, close - m_pos);
  if (tag == T().script && content.find("<!--") != std::string_view::npos) return Fail(m_pos);
  bool selfClosing = false;
  bool terminated = false;
  const size_t end = ScanHtmlTagEnd(m_html, close + 2 + name.size(), selfClosing, &terminated);
  if (!terminated) return Fail(close);
  if (m_ignoreLf && !content.empty() && content[0] == '&') return Fail(m_pos);
  size_t i = 0;
  while (i < content.size()) {
    const size_t amp = rcdata ? content.find('&', i) : std::string_view::npos;
    const size_t stop = amp == std::string_view::npos ? content.size() : amp;
    Chars(content.substr(i, stop - i));
    if (m_failed) return false;
    i = stop;
    if (i < content.size()) {
      bool unsure = false;
      const size_t used = Reference(content, i, &unsure);
      if (unsure) return Fail(m_pos + i);
      if (used == 0) {
        m_wide += '&';
        ++i;
      } else {
        i += used;
      }
    }
  }
  if (m_ignoreLf) {
    m_ignoreLf = false;
    if (!m_wide.empty() && m_wide[0] == '\n') m_wide.erase(0, 1);
  }
  EmitWide();
  Pop();
  m_pos = end;
  return true;
}

bool CHtmlTextScanner::StartTag(uint8_t tag, bool hidden, size_t at, size_t end) {
  const Tags& t = T();
  const Rule rule = kTags[tag - 1].rule;
  switch (m_mode) {
    case Mode::Initial:
      m_quirks = Quirks::Yes;
      m_mode = Mode::BeforeHead;
      [[fallthrough]];
    case Mode::BeforeHead:
      if (tag == t.html) return true;
      if (tag == t.head) {
        m_mode = Mode::InHead;
        return true;
      }
      m_mode = Mode::InHead;
      [[fallthrough]];
    case Mode::InHead:
    case Mode::AfterHead:
      if (tag == t.html || tag == t.head) return true;
      if (rule == kHeadContent) {
        if (tag == t.title || tag == t.style || tag == t.script || kTags[tag - 1].name == "noframes") {
          return RawText(tag, hidden, end);
        }
        PushVoid(tag, hidden);
        return true;
      }
      if (m_mode == Mode::InHead) m_mode = Mode::AfterHead;
      if (tag == t.body) {
        Push(t.body, false);
        m_mode = Mode::InBody;
        return true;
      }
      EnsureBody();
      return StartInBody(tag, hidden, at, end);
    case Mode::AfterBody:
      m_mode = Mode::InBody;
      return StartInBody(tag, hidden, at, end);
    case Mode::InBody:
      return StartInBody(tag, hidden, at, end);
    case Mode::InCell:
      if (IsTableSection(tag) || tag == t.td || tag == t.th || tag == t.tr) {
        if (!InScope(t.td, kScopeTable) && !InScope(t.th, kScopeTable)) return true;
        CloseCell();
        return StartTag(tag, hidden, at, end);
      }
      return StartInBody(tag, hidden, at, end);
    case Mode::InRow:
      if (tag == t.td || tag == t.th) {
        ClearBackTo({t.tr, t.html});
        Push(tag, hidden);
        m_formatting.push_back({0, 0});
        m_mode = Mode::InCell;
        return true;
      }
      if (IsTableSection(tag) || tag == t.tr) {
        if (!InScope(t.tr, kScopeTable)) return true;
        ClearBackTo({t.tr, t.html});
        Pop();
        m_mode = Mode::InTableBody;
        return StartTag(tag, hidden, at, end);
      }
      return StartInTable(tag, hidden, at, end);
    case Mode::InTableBody:
      if (tag == t.tr) {
        const Tags& x = T();
        if (m_stack.size() == 4 && m_stack[1].tag == x.body && m_stack[2].tag == x.table && m_stack[3].tag == x.tbody &&
            !m_stack[2].hidden && !m_stack[3].hidden && m_formatting.empty() && m_form == 0 && m_muted == 0 &&
            m_pre == 0 && m_tableStart != std::string::npos) {
          FlushPending();
          m_lastCut = at;
          m_cutText = {m_text->out.size(), m_text->pendingBreaks, m_text->pendingSpace, m_text->atLineStart,
                       m_text->started};
        }
        ClearBackTo({t.tbody, t.thead, t.tfoot, t.html});
        Push(t.tr, hidden);
        m_mode = Mode::InRow;
        return true;
      }
      if (tag == t.td || tag == t.th) {
        ClearBackTo({t.tbody, t.thead, t.tfoot, t.html});
        Push(t.tr, false);
        m_mode = Mode::InRow;
        return StartTag(tag, hidden, at, end);
      }
      if (IsTableSection(tag)) {
        if (!InScope(t.tbody, kScopeTable) && !InScope(t.thead, kScopeTable) && !InScope(t.tfoot, kScopeTable)) {
          return true;
        }
        ClearBackTo({t.tbody, t.thead, t.tfoot, t.html});
        Pop();
        m_mode = Mode::InTable;
        return StartTag(tag, hidden, at, end);
      }
      return StartInTable(tag, hidden, at, end);
    case Mode::InTable:
      return StartInTable(tag, hidden, at, end);
  }
  return true;
}

bool CHtmlTextScanner::StartInTable(uint8_t tag, bool hidden, size_t at, size_t end) {
  const Tags& t = T();
  if (IsTableSection(tag)) {
    ClearBackTo({t.table, t.html});
    Push(tag, hidden);
    m_mode = Mode::InTableBody;
    return true;
  }
  if (tag == t.td || tag == t.th || tag == t.tr) {
    ClearBackTo({t.table, t.html});
    Push(t.tbody, false);
    m_mode = Mode::InTableBody;
    return StartTag(tag, hidden, at, end);
  }
  if (tag == t.style || tag == t.script) return RawText(tag, hidden, end);
  // Anything else would be moved out of the table.
  return Fail(at);
}

bool CHtmlTextScanner::StartInBody(uint8_t tag, bool hidden, size_t at, size_t end) {
  const Tags& t = T();
  const Rule rule = kTags[tag - 1].rule;
  switch (rule) {
    case kHtml:
    case kBody:
    case kIgnoredInBody:
      return true;
    case kHeadContent:
      if (tag == t.title || tag == t.style || tag == t.script || kTags[tag - 1].name == "noframes") {
        return RawText(tag, hidden, end);
      }
      PushVoid(tag, hidden);
      return true;
    case kBlock:
      CloseP();
      Push(tag, hidden);
      return true;
    case kHeading:
      CloseP();
      if (IsHeading(m_stack.back().tag)) Pop();
      Push(tag, hidden);
      return true;
    case kPreLike:
      CloseP();
      Push(tag, hidden);
      m_ignoreLf = true;
      return true;
    case kForm:
      if (m_formUnknown) return Fail(at);
      if (m_form != 0) return true;
      CloseP();
      Push(tag, hidden);
      m_form = m_stack.back().id;
      return true;
    case kListItem:
    case kDefinition: {
      for (size_t i = m_stack.size(); i-- > 0;) {
        const uint8_t x = m_stack[i].tag;
        const bool match = rule == kListItem ? x == t.li : (x == t.dd || x == t.dt);
        if (match) {
          GenerateImpliedEndTags(x);
          PopUntil(x);
          break;
        }
        if (TraitsOf(x).special && x != t.address && x != t.div && x != t.p) break;
      }
      CloseP();
      Push(tag, hidden);
      return true;
    }
    case kPlaintext:
      CloseP();
      return RawText(tag, hidden, end);
    case kAnchor:
      for (size_t i = m_formatting.size(); i-- > 0 && m_formatting[i].tag != 0;) {
        if (m_formatting[i].tag == t.a) return Fail(at);
      }
      [[fallthrough]];
    case kFormatting: {
      if (hidden) return Fail(at);
      int same = 0;
      for (size_t i = m_formatting.size(); i-- > 0 && m_formatting[i].tag != 0;) same += m_formatting[i].tag == tag;
      if (same >= 3) return Fail(at);
      Reconstruct();
      Push(tag, false);
      m_formatting.push_back({tag, m_stack.back().id});
      return true;
    }
    case kNobr:
      return Fail(at);
    case kMarker:
      Reconstruct();
      Push(tag, hidden);
      m_formatting.push_back({0, 0});
      return true;
    case kTable:
      if (InScope(t.p, kScopeButton)) {
        if (m_quirks == Quirks::Unknown) return Fail(at);
        if (m_quirks == Quirks::No) CloseP();
      }
      if (m_tableStart == std::string::npos && m_stack.size() == 2 && m_stack[1].tag == t.body) {
        m_tableStart = at;
        m_tableEnd = end;
      }
      Push(tag, hidden);
      m_mode = Mode::InTable;
      return true;
    case kVoidReopen:
      Reconstruct();
      PushVoid(tag, hidden);
      return true;
    case kVoid:
      PushVoid(tag, hidden);
      return true;
    case kHr:
      CloseP();
      PushVoid(tag, hidden);
      return true;
    case kTextarea:
      m_ignoreLf = true;
      return RawText(tag, hidden, end);
    case kXmp:
      CloseP();
      Reconstruct();
      return RawText(tag, hidden, end);
    case kRawText:
      return RawText(tag, hidden, end);
    case kOrdinary:
      Reconstruct();
      Push(tag, hidden);
      return true;
  }
  return true;
}

bool CHtmlTextScanner::EndTag(uint8_t tag, size_t at) {
  const Tags& t = T();
  switch (m_mode) {
    case Mode::Initial:
      m_quirks = Quirks::Yes;
      m_mode = Mode::BeforeHead;
      [[fallthrough]];
    case Mode::BeforeHead:
    case Mode::InHead:
    case Mode::AfterHead:
      if (tag == t.head && m_mode == Mode::InHead) {
        m_mode = Mode::AfterHead;
        return true;
      }
      if (tag == t.br) return Fail(at);
      if (tag != t.body && tag != t.html) return true;
      EnsureBody();
      return EndInBody(tag, at, false);
    case Mode::AfterBody:
      if (tag == t.html) return true;
      m_mode = Mode::InBody;
      return EndInBody(tag, at, false);
    case Mode::InBody:
      return EndInBody(tag, at, false);
    case Mode::InCell:
      if (tag == t.td || tag == t.th) {
        if (!InScope(tag, kScopeTable)) return true;
        GenerateImpliedEndTags(0);
        PopUntil(tag);
        ClearToMarker();
        m_mode = Mode::InRow;
        return true;
      }
      if (tag == t.table || IsTableSection(tag) || tag == t.tr) {
        if (!InScope(tag, kScopeTable)) return true;
        CloseCell();
        return EndTag(tag, at);
      }
      if (tag == t.body || tag == t.html) return true;
      return EndInBody(tag, at, false);
    case Mode::InRow:
      if (tag == t.tr) {
        if (!InScope(t.tr, kScopeTable)) return true;
        ClearBackTo({t.tr, t.html});
        Pop();
        m_mode = Mode::InTableBody;
        return true;
      }
      if (tag == t.table || IsTableSection(tag)) {
        if (IsTableSection(tag) && !InScope(tag, kScopeTable)) return true;
        if (!InScope(t.tr, kScopeTable)) return true;
        ClearBackTo({t.tr, t.html});
        Pop();
        m_mode = Mode::InTableBody;
        return EndTag(tag, at);
      }
      if (tag == t.body || tag == t.html || tag == t.td || tag == t.th) return true;
      return EndInTable(tag, at);
    case Mode::InTableBody:
      if (IsTableSection(tag)) {
        if (!InScope(tag, kScopeTable)) return true;
        ClearBackTo({t.tbody, t.thead, t.tfoot, t.html});
        Pop();
        m_mode = Mode::InTable;
        return true;
      }
      if (tag == t.table) {
        if (!InScope(t.tbody, kScopeTable) && !InScope(t.thead, kScopeTable) && !InScope(t.tfoot, kScopeTable)) {
          return true;
        }
        ClearBackTo({t.tbody, t.thead, t.tfoot, t.html});
        Pop();
        m_mode = Mode::InTable;
        return EndTag(tag, at);
      }
      if (tag == t.body || tag == t.html || tag == t.td || tag == t.th || tag == t.tr) return true;
      return EndInTable(tag, at);
    case Mode::InTable:
      return EndInTable(tag, at);
  }
  return true;
}

bool CHtmlTextScanner::EndInTable(uint8_t tag, size_t at) {
  const Tags& t = T();
  if (tag == t.table) {
    if (!InScope(t.table, kScopeTable)) return true;
    PopUntil(t.table);
    ResetMode();
    return true;
  }
  if (tag == t.body || tag == t.html || IsTableSection(tag) || tag == t.td || tag == t.th || tag == t.tr) return true;
  // The body's rules with foster parenting: the model follows them only
  // where they change nothing.
  return EndInBody(tag, at, true);
}

// End tags by the body's rules. tag 0xFF is a name the model does not
// know; fostering refuses every change to the open elements.
bool CHtmlTextScanner::EndInBody(uint8_t tag, size_t at, bool fostering) {
  const Tags& t = T();
  if (tag == 0xFF) return true;
  const Rule rule = kTags[tag - 1].rule;
  if (tag == t.body || tag == t.html) {
    if (!InScope(t.body, kScopeDefault)) return true;
    if (fostering) return Fail(at);
    m_mode = Mode::AfterBody;
    return true;
  }
  if (tag == t.br) return Fail(at);
  if (rule == kFormatting || rule == kAnchor || rule == kNobr) {
    if (fostering) {
      // Only an end tag that finds nothing to close is followed.
      for (size_t i = m_formatting.size(); i-- > 0 && m_formatting[i].tag != 0;) {
        if (m_formatting[i].tag == tag) return Fail(at);
      }
    } else {
      return Adoption(tag, at);
    }
  }
  if (tag == t.p) {
    if (!InScope(t.p, kScopeButton)) {
      if (fostering) return Fail(at);
      Reconstruct();
      Push(t.p, false);
      Pop();
      return true;
    }
    if (fostering) return Fail(at);
    GenerateImpliedEndTags(t.p);
    PopUntil(t.p);
    return true;
  }
  if (tag == t.form) {
    if (m_formUnknown) return Fail(at);
    const uint32_t form = m_form;
    m_form = 0;
    if (form == 0 || !HasInStack(form)) return true;
    bool inScope = false;
    for (size_t i = m_stack.size(); i-- > 0;) {
      if (m_stack[i].id == form) {
        inScope = true;
        break;
      }
      const uint8_t x = m_stack[i].tag;
      if (x == t.html || x == t.table || x == t.applet || x == t.marquee || x == t.object || x == t.td || x == t.th) {
        break;
      }
    }
    if (!inScope) return true;
    if (fostering) return Fail(at);
    GenerateImpliedEndTags(0);
    if (m_stack.back().id != form) return Fail(at);
    // The engine takes the form out without inserting the text it has
    // gathered, which so lands after the form.
    PopKeepingText();
    return true;
  }
  if (rule == kBlock || rule == kPreLike || tag == t.li || rule == kDefinition || rule == kMarker) {
    const int kind = tag == t.li ? kScopeList : kScopeDefault;
    if (!InScope(tag, kind)) return true;
    if (fostering) return Fail(at);
    GenerateImpliedEndTags(rule == kMarker ? 0 : tag);
    PopUntil(tag);
    if (rule == kMarker) ClearToMarker();
    return true;
  }
  if (IsHeading(tag)) {
    bool any = false;
    for (uint8_t h = t.h1; h <= t.h6; ++h) any = any || InScope(h, kScopeDefault);
    if (!any) return true;
    if (fostering) return Fail(at);
    GenerateImpliedEndTags(0);
    while (m_stack.size() > 1) {
      const uint8_t top = m_stack.back().tag;
      Pop();
      if (IsHeading(top)) break;
    }
    return true;
  }
  return AnyOtherEnd(tag, at, fostering);
}

// Any other end tag: the nearest open element of that name, unless a
// special element stands before it.
bool CHtmlTextScanner::AnyOtherEnd(uint8_t tag, size_t at, bool fostering) {
  for (size_t i = m_stack.size(); i-- > 0;) {
    const uint8_t x = m_stack[i].tag;
    if (x == tag) {
      if (fostering) return Fail(at);
      GenerateImpliedEndTags(tag);
      while (m_stack.size() > i) Pop();
      return true;
    }
    if (TraitsOf(x).special) return true;
  }
  return true;
}

namespace {

// Names that, inside svg or math, neither leave the foreign content nor
// open HTML content in it, nor change how the tokenizer reads.
bool IsPlainForeignName(std::string_view n) {
  if (n.empty()) return false;
  for (const char c : n) {
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '-' && c != ':' && c != '_') return false;
  }
  return !InList(n, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                     "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu",
                     "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub",
                     "sup", "table", "tt", "u", "ul", "var", "font", "foreignobject", "desc", "title", "mi", "mo",
                     "mn", "ms", "mtext", "annotation-xml", "script", "style", "svg", "math"});
}

// MathML's text integration points: a start tag in one (but mglyph and
// malignmark) is read as HTML content.
bool IsMathTextIntegrationPoint(std::string_view n) { return InList(n, {"mi", "mo", "mn", "ms", "mtext"}); }

}  // namespace

// An svg or math element holding only foreign elements of plain names and
// no text at all: it renders nothing and leaves nothing open, so the model
// takes it whole. In math, a text integration point may also hold tables
// with nothing in them but empty mglyph or malignmark elements: each such
// table is HTML content, made in the integration point (what its rows
// would hold is foster-parented in front of it, and a start tag in it
// would be reconstructed formatting, none of which is left after the
// Reconstruct below), and its end tag brings back the insertion mode that
// stood before the math element. Such a table renders as a block edge and
// nothing else. Anything else in the element is the engine's to read.
bool CHtmlTextScanner::ForeignBlock(std::string_view name, bool selfClosing, bool hidden, size_t at, size_t end) {
  Reconstruct();
  if (selfClosing) {
    m_pos = end;
    return true;
  }
  struct ForeignOpen {
    std::string name;
    bool hidden;
  };
  const bool math = name == "math";
  std::vector<ForeignOpen> open{{std::string(name), hidden}};
  const size_t n = m_html.size();
  size_t pos = end;
  std::string tagName;
  // Reads the tag at pos into tagName (lower case): false when it is no
  // tag of a name or is cut off by the end of the markup.
  auto readTag = [&](bool& endTag, bool& innerSelfClosing, bool& innerHidden) {
    if (m_html[pos] != '<') return false;
    endTag = pos + 1 < n && m_html[pos + 1] == '/';
    size_t nameEnd = pos + (endTag ? 2 : 1);
    if (nameEnd >= n || !IsAsciiAlpha(static_cast<unsigned char>(m_html[nameEnd]))) return false;
    tagName.clear();
    while (nameEnd < n && !IsTagSpace(static_cast<unsigned char>(m_html[nameEnd])) && m_html[nameEnd] != '/' &&
           m_html[nameEnd] != '>') {
      tagName += LowerAscii(m_html[nameEnd]);
      ++nameEnd;
    }
    innerSelfClosing = false;
    innerHidden = false;
    bool terminated = false;
    pos = ScanHtmlTagEnd(m_html, nameEnd, innerSelfClosing, &terminated, &innerHidden);
    return terminated;
  };
  // A table in an integration point, its start tag read: up to its end
  // tag, only empty mglyph and malignmark elements (HTML ones here; a
  // self-closing one stays open, and the table's end tag closes it).
  auto emptyTable = [&]() {
    std::vector<std::string> innerOpen;
    while (pos < n) {
      bool endTag = false;
      bool innerSelfClosing = false;
      bool innerHidden = false;
      if (!readTag(endTag, innerSelfClosing, innerHidden)) return false;
      if (tagName == "table") return endTag;
      if (tagName != "mglyph" && tagName != "malignmark") return false;
      if (!endTag) {
        innerOpen.push_back(tagName);
        continue;
      }
      // An end tag with no such element open is passed over.
      size_t k = innerOpen.size();
      while (k > 0 && innerOpen[k - 1] != tagName) --k;
      if (k > 0) innerOpen.resize(k - 1);
    }
    return false;
  };
  while (pos < n) {
    bool endTag = false;
    bool innerSelfClosing = false;
    bool innerHidden = false;
    if (!readTag(endTag, innerSelfClosing, innerHidden)) return Fail(at);
    if (!endTag) {
      const bool inIntegrationPoint = math && open.size() > 1 && IsMathTextIntegrationPoint(open.back().name);
      if (inIntegrationPoint && tagName == "table") {
        const bool tableHidden = innerHidden;
        if (!emptyTable()) return Fail(at);
        bool muted = m_muted > 0 || tableHidden;
        for (const ForeignOpen& o : open) muted = muted || o.hidden;
        if (!muted) {
          FlushPending();
          m_text->Break(1);
        }
        continue;
      }
      if (inIntegrationPoint && tagName != "mglyph" && tagName != "malignmark") return Fail(at);
      if (!IsPlainForeignName(tagName) && !(math && IsMathTextIntegrationPoint(tagName))) return Fail(at);
      if (!innerSelfClosing) open.push_back({tagName, innerHidden});
      continue;
    }
    size_t k = open.size();
    while (k > 0 && open[k - 1].name != tagName) --k;
    if (k == 0) return Fail(at);
    open.resize(k - 1);
    if (open.empty()) {
      m_pos = pos;
      return true;
    }
  }
  return Fail(at);
}

// The doctype decides the quirks mode, which only matters for a table
// opened inside a paragraph. Doctypes not read with certainty leave it
// unknown.
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

CHtmlTextScanner::Result CHtmlTextScanner::Run(CHtmlRenderedText& text) {
  m_text = &text;
  const std::string_view html = m_html;
  const size_t n = html.size();
  if (m_pos == 0 && n >= 3 && html.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    Fail(0);
    return Result::Failed;
  }
  if (m_hasNul) {
    Fail(m_pos);
    return Result::Failed;
  }
  while (m_pos < n && !m_failed) {
    // Text up to the next markup or reference.
    size_t q = FindMarkupOrReference(html, m_pos);
    if (q > m_pos) {
      const std::string_view bytes = html.substr(m_pos, q - m_pos);
      if (!RenderPlainText(bytes)) Chars(bytes);
      if (m_failed) break;
    }
    const size_t at = q;
    if (q >= n) {
      m_pos = n;
      if (!CharsInMode(at)) break;
      break;
    }
    if (html[q] == '&') {
      bool unsure = false;
      if (m_ignoreLf && m_wide.empty()) {
        Fail(q);
        break;
      }
      const size_t used = Reference(html, q, &unsure);
      if (unsure) {
        Fail(q);
        break;
      }
      if (used > 0 && (m_mode == Mode::InTable || m_mode == Mode::InTableBody || m_mode == Mode::InRow)) {
        Fail(q);
        break;
      }
      if (used == 0) {
        m_wide += '&';
        m_pos = q + 1;
      } else {
        m_pos = q + used;
      }
      continue;
    }
    // A '<': markup, or a plain character.
    const unsigned char next = q + 1 < n ? static_cast<unsigned char>(html[q + 1]) : 0;
    const bool endTag = next == '/' && q + 2 < n && IsAsciiAlpha(static_cast<unsigned char>(html[q + 2]));
    const bool startTag = IsAsciiAlpha(next);
    const bool markup = startTag || endTag || next == '!' || next == '?' || next == '/';
    if (!markup) {
      if (q + 1 >= n) {
        m_wide += '<';
        m_pos = n;
        CharsInMode(at);
        break;
      }
      m_wide += '<';
      m_pos = q + 1;
      continue;
    }
    if (!CharsInMode(at)) break;
    m_ignoreLf = false;
    if (next == '!' && html.compare(q, 4, "<!--") == 0) {
      const size_t close = html.find("-->", q + 4);
      const size_t end = close == std::string_view::npos ? n : close + 3;
      if (html.compare(q, 5, "<!-->") == 0 || html.compare(q, 6, "<!--->") == 0 ||
          html.substr(q, end - q).find("--!>") != std::string_view::npos || close == std::string_view::npos) {
        Fail(q);
        break;
      }
      FlushPending();
      m_pos = end;
      continue;
    }
    if (next == '!' && q + 9 <= n) {
      std::string word;
      for (size_t k = 2; k < 9; ++k) word += LowerAscii(html[q + k]);
      if (word == "doctype") {
        const size_t close = html.find('>', q);
        if (close == std::string_view::npos) {
          Fail(q);
          break;
        }
        if (m_mode == Mode::Initial) {
          std::string_view rest = html.substr(q + 9, close - q - 9);
          auto skipSpace = [&rest] {
            while (!rest.empty() && IsTagSpace(static_cast<unsigned char>(rest[0]))) rest.remove_prefix(1);
          };
          skipSpace();
          std::string name;
          while (!rest.empty() && !IsTagSpace(static_cast<unsigned char>(rest[0]))) {
            name += LowerAscii(rest[0]);
            rest.remove_prefix(1);
          }
          skipSpace();
          std::string keyword;
          while (!rest.empty() && IsAsciiAlpha(static_cast<unsigned char>(rest[0]))) {
            keyword += LowerAscii(rest[0]);
            rest.remove_prefix(1);
          }
          auto quoted = [&rest, &skipSpace](std::string_view& value) {
            skipSpace();
            if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
            const size_t endQuote = rest.find(rest[0], 1);
            if (endQuote == std::string_view::npos) return false;
            value = rest.substr(1, endQuote - 1);
            rest.remove_prefix(endQuote + 1);
            return true;
          };
          std::string_view publicId;
          std::string_view systemId;
          bool hasPublic = false;
          bool hasSystem = false;
          bool readable = true;
          if (keyword == "public") {
            hasPublic = quoted(publicId);
            readable = hasPublic;
            if (readable) hasSystem = quoted(systemId);
          } else if (keyword == "system") {
            hasSystem = quoted(systemId);
            readable = hasSystem;
          } else if (!keyword.empty()) {
            readable = false;
          }
          skipSpace();
          if (!rest.empty()) readable = false;
          // Only what the engine was seen to read: a doctype of another
          // name puts it in quirks mode, the bare one and the XHTML 1.0
          // ones with a system identifier do not; the rest is unknown.
          if (name != "html" && readable) {
            m_quirks = Quirks::Yes;
          } else if (!readable) {
            m_quirks = Quirks::Unknown;
          } else if (!hasPublic && !hasSystem) {
            m_quirks = Quirks::No;
          } else if (hasPublic && hasSystem &&
                     (StartsWith(publicId, "-//W3C//DTD XHTML 1.0 Transitional//") ||
                      StartsWith(publicId, "-//W3C//DTD XHTML 1.0 Frameset//") ||
                      StartsWith(publicId, "-//W3C//DTD XHTML 1.0 Strict//"))) {
            m_quirks = Quirks::No;
          } else {
            m_quirks = Quirks::Unknown;
          }
          m_mode = Mode::BeforeHead;
        }
        m_pos = close + 1;
        continue;
      }
    }
    if (next == '!' || next == '?' || (next == '/' && !endTag)) {
      // A bogus comment up to the next '>' ("</>" is nothing at all).
      if (next == '/' && q + 2 >= n) {
        Fail(q);
        break;
      }
      const size_t close = html.find('>', q + 2);
      if (close == std::string_view::npos) {
        Fail(q);
        break;
      }
      m_pos = close + 1;
      continue;
    }
    // A tag.
    size_t nameEnd = q + (endTag ? 2 : 1);
    char nameBytes[kLongestTagName];
    size_t nameLength = 0;
    // The name lowered, and its first seven bytes as a key, in one walk.
    uint64_t key = 0;
    while (nameEnd < n && !kEndsTagName[static_cast<unsigned char>(html[nameEnd])]) {
      if (nameLength < kLongestTagName) {
        nameBytes[nameLength] = LowerAscii(html[nameEnd]);
        if (nameLength < 7) {
          key |= static_cast<uint64_t>(static_cast<unsigned char>(nameBytes[nameLength])) << (8 * nameLength);
        }
      }
      ++nameLength;
      ++nameEnd;
    }
    // A longer name is no known tag (and neither svg nor math).
    const std::string_view name =
        nameLength <= kLongestTagName ? std::string_view(nameBytes, nameLength) : std::string_view();
    bool selfClosing = false;
    bool terminated = false;
    bool hidden = false;
    const size_t end = ScanHtmlTagEnd(html, nameEnd, selfClosing, &terminated, &hidden);
    if (!terminated) {
      Fail(q);
      break;
    }
    const uint8_t tag = nameLength <= 7                ? TagOfShortKey(key | static_cast<uint64_t>(nameLength) << 56)
                        : nameLength <= kLongestTagName ? TagOf(name)
                                                        : 0;
    m_pos = end;
    if (endTag) {
      if (!EndTag(tag == 0 ? 0xFF : tag, q)) break;
      continue;
    }
    if (tag == 0 && (name == "svg" || name == "math") && (m_mode == Mode::InBody || m_mode == Mode::InCell)) {
      if (!ForeignBlock(name, selfClosing, hidden, q, end)) break;
      continue;
    }
    if (tag == 0) {
      Fail(q);
      break;
    }
    if (!StartTag(tag, hidden, q, end)) break;
  }
  if (m_failed) return Result::Failed;
  CharsInMode(n);
  if (m_failed) return Result::Failed;
  EnsureBody();
  FlushPending();
  return Result::Done;
}
