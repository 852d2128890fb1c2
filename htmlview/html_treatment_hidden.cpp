// Hidden-content and fake-link detection: the walk over the document that
// writes reason bits into each element's flag attribute, the marking pass,
// making hidden content visible, and the reason texts.
#include <algorithm>
#include <cwchar>

#include "htmlview/html_regex.h"
#include "htmlview/html_treatment.h"
#include "htmlview/invisible_char_table.h"

namespace {

// The expressions are built together on the first call and are not destroyed, so the reference
// handed out stays valid until the process ends. The index is not checked: callers pass 0 to 7,
// and the position in the array is the number they use, so a new pattern belongs at the end.
const CHtmlRegex& FixedRe(int which) {
  static const CHtmlRegex* const all[] = {
      /*0*/ new CHtmlRegex(LR"re((0|0px|0pt|0mm))re", true),
      /*1*/ new CHtmlRegex(LR"re(opacity:[\s]*0;)re", true),
      /*2*/ new CHtmlRegex(LR"re(max-height:[\s]*[0-1](px)?;)re", true),
      /*3*/ new CHtmlRegex(LR"re(max-width:[\s]*[0-1](px)?;)re", true),
      /*4*/ new CHtmlRegex(LR"re(line-height:[\s]*[0-1](px)?;)re", true),
      /*5*/ new CHtmlRegex(LR"re(display:\s*none(!important)?;?)re", true),
      /*6*/ new CHtmlRegex(LR"re([0-1](px)?)re", false),
      /*7*/ new CHtmlRegex(LR"re(rgb\((.+), (.+), (.+)\))re", true),
  };
  return *all[which];
}

// Pairs one reason bit with its phrase. GetHiddenReasonText walks the table from top to bottom, so
// the table's order is the order of the phrases in the joined text.
struct ReasonText {
  DWORD bit;
  const wchar_t* text;
};

// In bit order.
constexpr ReasonText kReasonTexts[] = {
    {0x1, L"プレビューテキスト/メールの見出し用途"},
    {0x2, L"プレビューテキストハック/ゼロ幅非結合子(&zwnj;)を使った空白挿入"},
    {0x4, L"署名済みカード/認証情報用途"},
    {0x8, L"display:none による非表示"},
    {0x10, L"visibility:hidden による非表示"},
    {0x20, L"overflow:hidden による表示抑制"},
    {0x40, L"フォントサイズがゼロ"},
    {0x80, L"フォントサイズが小さすぎ"},
    {0x100, L"文字と背景が近い色"},
    {0x200, L"文字と背景が同じ色"},
    {0x400, L"幅が1以下"},
    {0x800, L"高さが1以下"},
    {0x1000, L"縦位置がマイナス"},
    {0x2000, L"横位置がマイナス"},
    {0x4000, L"文字が透明"},
    {0x8000, L"要素が透明"},
    {0x10000, L"最大幅が1以下"},
    {0x20000, L"最大高さが1以下"},
    {0x40000, L"不可視文字"},
    {0x80000, L"表示とリンクのURLが異なる"},
    {0x100000, L"囲み英数字の使用"},
    {0x200000, L"偽スラッシュの使用"},
    {0x400000, L"数学用英数字の使用"},
    {0x800000, L"オープンリダイレクト/URL誘導"},
};

// The no-break space 0xA0 counts as white space here, so a text made of nothing else is blank to
// HasVisibleChars.
bool IsEcmaSpace(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

// Whether deleting every white-space or invisible character (and, for the
// blank-text class, every "&nbsp;") leaves something.
bool HasVisibleChars(std::wstring_view s, bool blankText) {
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = static_cast<char32_t>(s[i]);
    // A surrogate pair is joined before the tests, which work on whole code points: 0xD83D 0xDE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is tested
    // with its own value.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      ++i;
    }
    if (IsEcmaSpace(c) || IsInvisibleCodePoint(c)) continue;
    // This is the entity still spelled out as six characters in the text. The step of 5 and the
    // loop's own ++i together pass over it; near the end of the text substr just returns fewer
    // characters and the comparison fails.
    if (blankText && c == L'&' && s.substr(i, 6) == L"&nbsp;") {
      i += 5;
      continue;
    }
    return true;
  }
  return false;
}

// The text inside these elements is source or fallback, not something the reader sees; counted as
// text, a script would make an otherwise empty element look filled. The names are compared in
// lower case, as the parser writes them.
bool IsNotRendered(const std::string& tag) {
  return tag == "script" || tag == "style" || tag == "head" || tag == "title" || tag == "template" ||
         tag == "noscript" || tag == "noframes" || tag == "noembed" || tag == "iframe" || tag == "object" ||
         tag == "embed";
}

// What a browser's inner text would show of the subtree: whether it holds
// a visible character under the blank-text class.
bool SubtreeHasVisibleText(const CHtmlNode& element) {
  // An explicit stack instead of recursion, so deep nesting costs no call stack. Children come off
  // it last first, which does not matter because one visible text anywhere settles the answer.
  std::vector<const CHtmlNode*> work{&element};
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Text) {
      if (HasVisibleChars(n->text, true)) return true;
      continue;
    }
    // The test covers the starting element too: asked about a style or an iframe itself, the
    // function returns false whatever that element holds.
    if (n->kind != CHtmlNode::Kind::Element || IsNotRendered(n->tag)) continue;
    for (const auto& c : n->children) work.push_back(c.get());
  }
  return false;
}

// The element itself counts, so an img that is hidden by its own style answers true and keeps its
// reasons in DetectHiddenContent. Background images do not count.
bool ContainsImage(const CHtmlNode& element) {
  std::vector<const CHtmlNode*> work{&element};
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind != CHtmlNode::Kind::Element) continue;
    if (n->tag == "img") return true;
    for (const auto& c : n->children) work.push_back(c.get());
  }
  return false;
}

// A descendant that sets a visible font size over visible text.
bool DescendantHasVisibleFontSize(const CHtmlNode& element) {
  // The walk is seeded with the children, so the element's own font size is left out: the question
  // is whether something below it overrides that size. Pushing in reverse makes the nodes come off
  // in document order.
  std::vector<const CHtmlNode*> work;
  for (auto it = element.children.rbegin(); it != element.children.rend(); ++it) work.push_back(it->get());
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind != CHtmlNode::Kind::Element) continue;
    const CInlineStyle style(*n);
    const std::wstring size = style.Get("font-size");
    // A size counts as visible when its first character is not '0': "12px" does, while "0" and
    // also "0.5em" do not.
    if (!size.empty() && size[0] != L'0' && SubtreeHasVisibleText(*n)) return true;
    if (n->tag == "font") {
      const std::wstring* attr = n->GetAttribute("size");
      if (attr && !attr->empty() && (*attr)[0] != L'0') return true;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
  return false;
}

// Whatever begins with '0' passes, such as "0.5em" or "0%". Otherwise the whole value has to be a
// single 0 or 1 with an optional px, so "1px" passes and "10px" or "1em" does not.
bool IsOneOrLess(const std::wstring& v) { return v.starts_with(L"0") || FixedRe(6).MatchesWhole(v); }

// Reads one colour channel: digits up to the first other character, so "12.5" gives 12, and a text
// without leading digits gives 0.
int LeadingNumber(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.remove_prefix(1);
  long v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') break;
    // Clamping at each digit keeps the value within one byte, so it cannot spill into the
    // neighbouring channel when shifted, and a long row of digits cannot overflow: "300" runs 3,
    // 30, 255.
    v = std::min(v * 10 + (c - L'0'), 255L);
  }
  return static_cast<int>(v);
}

// -1 when the text gives no colour.
int ParseColorValue(const std::wstring& text) {
  // The colour is returned as 0xRRGGBB. Black is 0, a valid result, so callers test for >= 0 and
  // keep the colour they had on -1. Besides hex values and rgb() only the names white and black
  // are known; "red" gives -1.
  if (text.empty()) return -1;
  if (text[0] == L'#') {
    int c = 0;
    return CHtmlTreatment::ParseHexColor(text, c) ? c : -1;
  }
  std::wstring lower = text;
  for (wchar_t& ch : lower) ch = (ch >= L'A' && ch <= L'Z') ? static_cast<wchar_t>(ch + 32) : ch;
  if (lower == L"white") return 0xFFFFFF;
  if (lower == L"black") return 0;
  CHtmlMatch m;
  // The pattern wants a comma and a blank between the channels: "rgb(255, 0, 16)" becomes
  // 0xFF0010.
  if (!FixedRe(7).Search(text, 0, m)) return -1;
  return (LeadingNumber(m.Group(text, 1)) << 16) | (LeadingNumber(m.Group(text, 2)) << 8) |
         LeadingNumber(m.Group(text, 3));
}

// The mean difference per channel, 0 to 255, rounded down. Colours that differ by a sum of 1 or 2
// therefore still give 0: 0xFFFFFF against 0xFFFFFD is 2 / 3 = 0, which DetectHiddenContent
// reports as the same colour, not a near one.
int ColorDistance(int a, int b) {
  if (a == b) return 0;
  const int dr = std::abs(((a >> 16) & 0xFF) - ((b >> 16) & 0xFF));
  const int dg = std::abs(((a >> 8) & 0xFF) - ((b >> 8) & 0xFF));
  const int db = std::abs((a & 0xFF) - (b & 0xFF));
  return (dr + dg + db) / 3;
}

// The inline background colour: background-color, else the shorthand's
// first piece that is a colour (a browser reports the shorthand's colour
// as the background colour).
std::wstring InlineBackgroundColor(const CInlineStyle& style) {
  std::wstring v = style.Get("background-color");
  if (!v.empty()) return v;
  const std::wstring shorthand = style.Get("background");
  if (shorthand.empty()) return {};
  size_t pos = 0;
  while (pos < shorthand.size()) {
    const size_t start = shorthand.find_first_not_of(L" \t", pos);
    if (start == std::wstring::npos) break;
    size_t end = start;
    int depth = 0;
    // Blanks inside parentheses do not end a piece, so "url(a.png) rgb(255, 255, 255)" splits into
    // two pieces and the second is returned. An opening bracket that is not closed takes the rest
    // of the value into its piece.
    while (end < shorthand.size() && (depth > 0 || (shorthand[end] != L' ' && shorthand[end] != L'\t'))) {
      if (shorthand[end] == L'(') ++depth;
      if (shorthand[end] == L')' && depth > 0) --depth;
      ++end;
    }
    std::wstring piece = shorthand.substr(start, end - start);
    if (ParseColorValue(piece) >= 0) return piece;
    pos = end;
  }
  return {};
}

// Looks for a zero-width non-joiner followed by a no-break space, directly or with one white-space
// character between them. It expects decoded characters, not entities.
bool HasFillerAfterPreview(std::wstring_view s) {
  for (size_t i = s.find(L'\u200C'); i != std::wstring_view::npos; i = s.find(L'\u200C', i + 1)) {
    if (i + 1 < s.size() && s[i + 1] == 0xA0) return true;
    if (i + 2 < s.size() && IsEcmaSpace(static_cast<char32_t>(s[i + 1])) && s[i + 2] == 0xA0) return true;
  }
  return false;
}

// Reads the decimal value SetFlags writes. Empty text gives 0, and so does a number beyond 32
// bits. The check after every digit keeps v small enough that the next multiplication fits in 64
// bits.
DWORD ParseFlags(const std::wstring& text) {
  unsigned long long v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    v = v * 10 + static_cast<unsigned>(c - L'0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  return static_cast<DWORD>(v);
}

}  // namespace

// Remembers answers about one element while it is examined. The three int fields hold -1 until
// first asked, then 0 or 1, because each answer may walk a whole subtree and is needed several
// times. The answers hold only while the subtree stays unchanged, and the element has to outlive
// the probe.
struct CHtmlTreatment::Probe {
  explicit Probe(const CHtmlNode& e) : element(e) {}
  // Own text means text nodes that are direct children; text further down is ChildText's matter.
  // The two are kept apart because overflow:hidden is judged by own text alone.
  bool OwnText() {
    if (ownText < 0) {
      ownText = 0;
      for (const auto& c : element.children) {
        if (c->kind == CHtmlNode::Kind::Text && HasVisibleChars(c->text, true)) {
          ownText = 1;
          break;
        }
      }
    }
    return ownText == 1;
  }
  bool ChildText() {
    if (childText < 0) {
      childText = 0;
      for (const auto& c : element.children) {
        if (c->kind == CHtmlNode::Kind::Element && !IsNotRendered(c->tag) && SubtreeHasVisibleText(*c)) {
          childText = 1;
          break;
        }
      }
    }
    return childText == 1;
  }
  bool HasImage() {
    if (hasImage < 0) hasImage = ContainsImage(element) ? 1 : 0;
    return hasImage == 1;
  }
  const CHtmlNode& element;
  DWORD hidden = 0;
  DWORD visible = 0;
  int ownText = -1, childText = -1, hasImage = -1;
};

// --- the flag attribute ----------------------------------------------------------

DWORD CHtmlTreatment::GetFlags(const CHtmlNode& element, bool inherit) const {
  // With inherit, the nearest element that carries the attribute decides alone: its bits are not
  // merged with those of elements further up, even when its value is 0.
  for (const CHtmlNode* e = &element; e && e->kind == CHtmlNode::Kind::Element; e = e->parent) {
    if (const std::wstring* v = e->GetAttribute(kFlagAttribute)) return ParseFlags(*v);
    if (!inherit) break;
  }
  return 0;
}

void CHtmlTreatment::SetFlags(CHtmlNode& element, DWORD bits) {
  SetAttribute(element, kFlagAttribute, std::to_wstring(static_cast<unsigned long>(bits)));
}

// Reads without inheritance, because otherwise an ancestor's reasons would be written onto this
// element as its own.
void CHtmlTreatment::AddFlags(CHtmlNode& element, DWORD bits) { SetFlags(element, GetFlags(element, false) | bits); }

// Takes the bits from the element and all its ancestors. AnalyzeChildren calls it when a child
// sets a property back to a showing value, such as a 14px font inside a zero-size block: the
// block's reason no longer holds.
void CHtmlTreatment::ClearFlagsUpward(CHtmlNode& element, DWORD bits) {
  for (CHtmlNode* e = &element; e && e->kind == CHtmlNode::Kind::Element; e = e->parent) {
    const std::wstring* v = e->GetAttribute(kFlagAttribute);
    if (!v) continue;
    const DWORD own = ParseFlags(*v);
    if (!(own & bits)) continue;
    // An attribute is rewritten while other reasons remain and removed with its last one, so no
    // empty mark is left behind.
    if (own & ~bits) {
      SetFlags(*e, own & ~bits);
    } else {
      RemoveAttribute(*e, kFlagAttribute);
    }
  }
}

// One exempting reason covers the whole element: with ignoreHidePreviewText set, preview text that
// is also display:none is exempt. The preview and card tests come before the one for invisible
// characters, which would otherwise settle the answer for an element that has both.
bool CHtmlTreatment::IsExemptHidden(DWORD bits) const {
  if ((bits & (kHidePreviewText | kHidePreviewFiller)) && m_settings.ignoreHidePreviewText) return true;
  if ((bits & kHideSignedCard) && m_settings.ignoreHideSignedCard) return true;
  if (bits & kHideInvisibleChar) return !m_settings.detectHideInvisibleChar;
  return false;
}

void CHtmlTreatment::GetHiddenReasonText(const CHtmlNode* element, DWORD bits, std::wstring& text,
                                         std::wstring& kind) const {
  // The mask spans the 24 bits of kReasonTexts. Without any of them the text is emptied, but kind
  // keeps the value the caller passed in.
  if ((bits & 0xFFFFFF) == 0) {
    text.clear();
    return;
  }
  std::wstring joined;
  for (const ReasonText& r : kReasonTexts) {
    if (!(bits & r.bit)) continue;
    if (!joined.empty()) joined += L", ";
    joined += r.text;
    if (r.bit == kHideInvisibleChar && element) {
      const std::wstring inner = CHtmlDocument::GetInnerText(*element);
      if (!inner.empty()) {
        // Only the first character of the inner text is named, with a surrogate pair joined first
        // so that the name is looked up for the whole code point.
        char32_t c = static_cast<char32_t>(inner[0]);
        if (c >= 0xD800 && c <= 0xDBFF && inner.size() > 1 && inner[1] >= 0xDC00 && inner[1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(inner[1]) - 0xDC00);
        }
        joined += L": " + GetInvisibleCharName(c);
      }
    }
  }
  text = L"（" + joined + L"）";
  // When both masks match, the second assignment wins and the kind is "#F".
  if (bits & kHiddenMask) kind = L"#H";
  if (bits & kFakeMask) kind = L"#F";
}

// --- the analysis -----------------------------------------------------------------------

void CHtmlTreatment::AnalyzeDocument(bool makeVisible) {
  // Counters, preview state and the two detection switches are members that the recursive passes
  // share, so they are set afresh here before any pass runs.
  m_nHiddenTotal = m_nHiddenExempt = m_nHiddenMarked = m_nFakeLinks = 0;
  m_bPreviewText = false;
  const std::wstring sender = SenderAddress();
  m_bDetectHide = m_settings.detectHide && !IsSenderExcluded(sender, m_settings.detectHideAddrExc);
  m_bDetectFake = m_settings.detectFake && !IsSenderExcluded(sender, m_settings.detectFakeAddrExc);
  m_nPreviewState = 0;
  bool visible = makeVisible;
  // Style sheet rules are not seen by the walk, which reads inline styles only, so revealing
  // everything also has to take display:none out of the sheets.
  if (m_bRevealAll) {
    DeleteDisplayNoneRules();
    visible = true;
  }
  m_bMadeVisible = visible;
  if (!m_pDocument) return;
  CHtmlNode* body = m_pDocument->GetBody();
  if (!body) return;
  // The walk starts with black text on white, the colours assumed until an element sets others,
  // and with no inherited reason.
  AnalyzeChildren(*body, 0x000000, 0xFFFFFF, false, 0);
  // The order matters: the walk writes the flags, this pass undoes the hiding they name, and
  // marking comes last. Marked earlier, an element would lose its marking colour again when its
  // color is reset here. Hidden elements are drawn with a mark only if they were made visible;
  // otherwise they are just counted, while fake links are marked in both cases.
  if (visible) MakeHiddenVisible(*body);
  MarkElements(*body, !visible, false);
  CInlineStyle style(*body);
  style.Set("margin", L"2px");
  style.Store(*body);
}

// Visits the children in document order, which the preview state depends on: 0 is nothing seen
// yet, 1 hidden text, 2 filler after it, 3 the first text outside hidden elements. From 3 on,
// texts are no longer examined and DetectHiddenContent applies its narrower rules. The colours,
// the card and the inherited reasons come down as parameters, so they end with the subtree.
void CHtmlTreatment::AnalyzeChildren(CHtmlNode& parent, int textColor, int backColor, bool signedCard,
                                     DWORD inherited) {
  std::vector<int> marks;
  if (m_bDetectFake) FindSplitUrlAnchors(parent, marks);
  for (size_t i = 0; i < parent.children.size(); ++i) {
    CHtmlNode& child = *parent.children[i];
    if (child.kind == CHtmlNode::Kind::Text) {
      if (m_nPreviewState >= 3) continue;
      if (!HasVisibleChars(child.text, false)) {
        // Filler counts only under a hidden element and right after hidden text was found. The
        // flag goes on the parent, since a text node carries no attributes.
        if (inherited && m_nPreviewState == 1 && HasFillerAfterPreview(child.text)) {
          m_nPreviewState = 2;
          AddFlags(parent, kHidePreviewFiller);
        }
      } else if (!inherited) {
        m_nPreviewState = 3;
      } else {
        m_nPreviewState = 1;
        m_bPreviewText = true;
        AddFlags(parent, kHidePreviewText);
      }
      continue;
    }
    if (child.kind != CHtmlNode::Kind::Element) continue;
    if (child.tag == "meta" || child.tag == "title" || child.tag == "style" || child.tag == "br") continue;

    const CInlineStyle style(child);
    // Later sources override earlier ones: the inherited colour, then the attribute, then the
    // inline style. A value that cannot be read leaves the colour as it was, so a font with
    // color="#ffffff" and style="color:black" ends as 0.
    int text = textColor, back = backColor;
    if (const std::wstring* a = child.GetAttribute("color")) {
      if (const int c = ParseColorValue(*a); c >= 0) text = c;
    }
    if (const int c = ParseColorValue(style.Get("color")); c >= 0) text = c;
    if (const std::wstring* a = child.GetAttribute("bgcolor")) {
      if (const int c = ParseColorValue(*a); c >= 0) back = c;
    }
    if (const int c = ParseColorValue(InlineBackgroundColor(style)); c >= 0) back = c;

    DWORD hidden = 0;
    // A working copy of the inherited reasons: what this child cancels is gone for its own
    // subtree, while the next sibling starts from the full set again.
    DWORD passed = inherited;
    // A signed card covers the section's own subtree only, never the
    // sections and text that follow it.
    bool card = signedCard;
    if (m_bDetectHide) {
      if (child.tag == "section") {
        const std::wstring* type = child.GetAttribute("itemtype");
        if (type && *type == kSignedCardItemType) card = true;
      }
      if (card && child.tag == "div") {
        const std::wstring* prop = child.GetAttribute("itemprop");
        if (prop && *prop == L"signedAdaptiveCard") hidden |= kHideSignedCard;
      }
      Probe probe(child);
      DWORD visible = 0;
      hidden |= DetectHiddenContent(child, style, text, back, probe, visible);
      const DWORD cancel = visible & passed;
      if (cancel) {
        ClearFlagsUpward(parent, cancel);
        passed &= ~cancel;
      }
      if (hidden) {
        // A link that is not hidden itself but sits in text of zero or tiny size, after the
        // preview part, gets no flag; it is only coloured so that it stands out.
        AddFlags(child, hidden);
      } else if (m_nPreviewState > 2 && (passed & (kHideFontZero | kHideFontSmall)) && child.tag == "a" &&
                 probe.OwnText()) {
        CInlineStyle s(child);
        s.Set("color", L"#ee6699");
        s.Store(child);
      }
    }
    if (m_bDetectFake && child.tag == "a") {
      const DWORD fake = CheckFakeLink(child, marks.empty() ? 0 : marks[i]);
      if (fake) {
        // The fake-link bits replace any hidden reasons just added, and the subtree of such a link
        // is not examined.
        SetFlags(child, fake);
        continue;
      }
    }
    AnalyzeChildren(child, text, back, card, passed | hidden);
  }
}

// Gives two answers: the returned bits are the reasons to call the element hidden, and visible
// names the properties it sets to a showing value, with which the caller cancels inherited
// reasons. A property that is not set appears in neither.
DWORD CHtmlTreatment::DetectHiddenContent(CHtmlNode& element, const CInlineStyle& style, int textColor,
                                          int backColor, Probe& probe, DWORD& visible) {
  DWORD bits = 0;
  visible = 0;
  // Every element has an inline style here, as every element of a
  // browser's document has a style object (empty without the attribute);
  // so a FONT colour without a style attribute is still tested.
  if (const std::wstring* cls = element.GetAttribute("class"); cls && *cls == kInvisibleCharClass) {
    bits |= kHideInvisibleChar;
  }
  const std::wstring display = style.Get("display");
  if (!display.empty()) {
    if (display.starts_with(L"none")) {
      bits |= kHideDisplayNone;
    } else {
      visible |= kHideDisplayNone;
    }
  }
  const std::wstring visibility = style.Get("visibility");
  if (!visibility.empty()) {
    if (visibility.starts_with(L"hidden")) {
      bits |= kHideVisibility;
    } else {
      visible |= kHideVisibility;
    }
  }
  const std::wstring overflow = style.Get("overflow");
  if (!overflow.empty()) {
    if (overflow.starts_with(L"hidden")) {
      // Clipping counts only over text directly in this element. Without such text the value
      // neither adds a reason nor cancels one.
      if (probe.OwnText()) bits |= kHideOverflow;
    } else {
      visible |= kHideOverflow;
    }
  }
  const std::wstring fontSize = style.Get("font-size");
  if (!fontSize.empty()) {
    if (FixedRe(0).MatchesWhole(fontSize)) {
      bits |= kHideFontZero;
    } else if (m_smallFont->MatchesWhole(fontSize)) {
      bits |= kHideFontSmall;
    } else {
      visible |= kHideFontZero | kHideFontSmall;
    }
  }
  const std::wstring color = style.Get("color");
  if (color == L"transparent") bits |= kHideTransparent;
  const int distance = ColorDistance(textColor, backColor);
  const bool ownColor = !color.empty();
  // Up to 5 the colours are too close to read apart. A white background with 0xF0FFFF text gives
  // 15 / 3 = 5 and is near; a channel difference of 18 gives 6 and is not. Only an element that
  // sets the text colour itself is judged, so an inherited colour is not reported again on each
  // descendant.
  if (distance > 5) {
    if (ownColor) visible |= kHideColorNear | kHideColorSame;
  } else if (probe.OwnText() || probe.ChildText()) {
    if (ownColor || (element.tag == "font" && element.GetAttribute("color"))) {
      bits |= distance != 0 ? kHideColorNear : kHideColorSame;
    }
  }
  const std::wstring width = style.Get("width");
  if (!width.empty()) {
    if (IsOneOrLess(width)) {
      bits |= kHideWidth;
    } else {
      visible |= kHideWidth;
    }
  }
  const std::wstring height = style.Get("height");
  if (!height.empty() && IsOneOrLess(height)) bits |= kHideHeight;
  if (style.Get("top").starts_with(L"-")) bits |= kHideTop;
  if (style.Get("left").starts_with(L"-")) bits |= kHideLeft;
  const std::wstring css = style.GetCssText();
  // The patterns end in ';', which keeps longer values out: "opacity: 0.5;" and "max-height:
  // 10px;" do not match.
  if (FixedRe(1).Contains(css)) bits |= kHideOpacity;
  if (FixedRe(2).Contains(css)) bits |= kHideMaxHeight;
  if (FixedRe(3).Contains(css)) bits |= kHideMaxWidth;

  // Hiding nothing is no finding: without text or an image all reasons go, unless the element is
  // marked for an invisible character.
  if (bits) {
    const bool textThere = probe.OwnText() || probe.ChildText();
    if (!(bits & kHideInvisibleChar) && !textThere && !probe.HasImage()) {
      bits = 0;
    } else {
      if (!textThere) bits &= ~(kHideFontZero | kHideFontSmall);
      if (m_nPreviewState > 2) {
        const bool fontBelow = DescendantHasVisibleFontSize(element);
        if (!fontBelow && !textThere) {
          // The bits are those of kReasonTexts. 0x3C0 is the two font and two colour reasons,
          // which mean nothing for an image. 0xFD8 adds display, visibility, width and height; it
          // applies only to elements marked for an invisible character, as the others without text
          // or image were cleared above.
          bits &= ~(probe.HasImage() ? 0x3C0u : 0xFD8u);
        } else {
          if (fontBelow) bits &= ~(kHideFontZero | kHideFontSmall);
          if (!textThere) bits &= ~(kHideColorNear | kHideColorSame);
        }
      }
    }
  }
  probe.hidden = bits;
  probe.visible = visible;
  return bits;
}

// Works from the leaves up. In the result, 2 says an exempt element lies in the subtree and 1 a
// marked one. Exemption spreads both ways: down through the parameter, and up through the 2, so a
// hidden block around exempt preview text is exempt as well. The hidden total is always the exempt
// plus the marked.
int CHtmlTreatment::MarkElements(CHtmlNode& element, bool suppressHidden, bool exempt) {
  const DWORD bits = GetFlags(element, false);
  const DWORD hidden = bits & kHiddenMask;
  bool childExempt = exempt;
  if (hidden && !m_bRevealAll) childExempt = exempt || IsExemptHidden(bits);
  int result = 0;
  for (auto& c : element.children) {
    if (c->kind == CHtmlNode::Kind::Element) result |= MarkElements(*c, suppressHidden, childExempt);
  }
  if (!bits) return result;
  CInlineStyle style(element);
  if (bits & kFakeMask) {
    style.Set("border", L"dotted 2px #007cd9");
    style.Set("background", L"#e0faff");
    style.Set("color", L"#007cd9");
    style.Store(element);
    ++m_nFakeLinks;
    // Returning 0 keeps what was found inside a fake link from making the elements around it
    // exempt.
    return 0;
  }
  if (!hidden) return result;
  if ((result & 2) || childExempt) {
    ++m_nHiddenExempt;
    ++m_nHiddenTotal;
    return 2;
  }
  if (!suppressHidden) {
    style.Set("border", L"dotted 2px #ee6699");
    style.Set("background", L"#ffe0ff");
    style.Set("color", L"#ee6699");
    style.Set("padding-right", L"0.2em");
    style.Store(element);
  }
  ++m_nHiddenMarked;
  ++m_nHiddenTotal;
  return 1;
}

// Undoes, reason by reason, what the flags name. It starts below the element passed in, and it
// goes on beneath exempt elements too, because a descendant may have a reason of its own that is
// not exempt.
void CHtmlTreatment::MakeHiddenVisible(CHtmlNode& element) {
  for (auto& c : element.children) {
    if (c->kind != CHtmlNode::Kind::Element) continue;
    CHtmlNode& e = *c;
    DWORD bits = GetFlags(e, false);
    if (bits && (m_bRevealAll || !IsExemptHidden(bits))) {
      CInlineStyle style(e);
      if (bits & kHideDisplayNone) style.Set("display", L"");
      if (bits & kHideVisibility) style.Set("visibility", L"");
      if (bits & kHideOverflow) {
        if (bits & kHideHeight) {
          style.Set("overflow", L"");
        } else {
          // Clipping without a tiny height is left in place and its bit is dropped. An element
          // with no other reason is left with the value 0, and MarkElements then passes it by.
          bits &= ~kHideOverflow;
          SetFlags(e, bits);
        }
      }
      if (bits & kHideFontZero) {
        style.Set("font-size", L"");
      } else if (bits & kHideFontSmall) {
        style.Set("font-size", L"10pt");
      }
      if (bits & (kHideTransparent | kHideColorNear | kHideColorSame)) style.Set("color", L"");
      if (bits & kHideWidth) style.Set("width", L"");
      if (bits & kHideHeight) style.Set("height", L"");
      if (bits & kHideTop) style.Set("top", L"");
      if (bits & kHideLeft) style.Set("left", L"");
      // The text is taken after the property changes above, so they are in it. It is written back
      // only when its length changed.
      std::wstring css = style.GetCssText();
      if (!css.empty()) {
        const size_t before = css.size();
        if (bits & kHideOpacity) FixedRe(1).DeleteAll(css);
        if (bits & kHideMaxHeight) FixedRe(2).DeleteAll(css);
        if (bits & kHideMaxWidth) FixedRe(3).DeleteAll(css);
        // A line height of 0 or 1 has no reason bit, but it would squash the lines that were just
        // revealed, so it goes from every element treated here.
        FixedRe(4).DeleteAll(css);
        if (bits & (kHideDisplayNone | kHideVisibility)) {
          if (!css.empty()) css += L";";
          // An inline !important declaration outranks the rules of the page's style sheets, which
          // could otherwise hide the element again.
          css += L"visibility: visible !important; display: initial !important;";
        }
        if (css.size() != before) style.SetCssText(css);
      }
      if (bits & kHideFontSmall) style.Set("display", L"inline-block");
      style.Store(e);
      // Clearing the style leaves a font element's own color attribute in force, so that is
      // emptied too.
      if ((bits & (kHideColorNear | kHideColorSame)) && e.tag == "font") SetAttribute(e, "color", L"");
    }
    MakeHiddenVisible(e);
  }
}

void CHtmlTreatment::DeleteDisplayNoneRules() {
  // AnalyzeDocument calls this before its own test for a document, so the check is needed here.
  if (!m_pDocument || !m_pDocument->GetRoot()) return;
  std::vector<CHtmlNode*> sheets;
  CollectElements(*m_pDocument->GetRoot(), "style", sheets);
  for (CHtmlNode* sheet : sheets) {
    for (auto& c : sheet->children) {
      // Only the declaration is cut out and the rule around it stays:
      // "div{display:none;color:red}" becomes "div{color:red}".
      if (c->kind == CHtmlNode::Kind::Text) FixedRe(5).DeleteAll(c->text);
    }
  }
}
