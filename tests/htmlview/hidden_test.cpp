/*
 * Runs CHtmlTreatment over small mail bodies and checks which elements it flags as hidden or as
 * fake links, how it counts them and how it rewrites their styles. The fixture wraps a fragment in
 * a page, loads and analyses it, and then looks elements up by id to read their flags and style.
 * Settings and the reveal switch belong to the fixture and last through a test, while each
 * analysis builds a new treatment from them. So a setting has to be changed before the analysis it
 * should affect.
 */
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

// The fixed address is what the exception lists in SenderListsAndFakeLinks match, once by its
// domain and once in full.
class Sender : public IHtmlMailSource {
 public:
  std::wstring GetSenderAddress() override { return L"promo@sender.example"; }
  bool FindContentIdPart(const std::wstring&, std::wstring&, std::wstring&, std::string&) override { return false; }
};

class Hidden : public testing::Test {
 protected:
  // Replaces the previous treatment, so nodes obtained from ById before this call must not be used
  // after it. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void Analyze(const std::wstring& body, bool makeVisible = false) {
    t = std::make_unique<CHtmlTreatment>(settings);
    t->m_pMailInfo = &sender;
    t->m_bRevealAll = revealAll;
    ASSERT_TRUE(t->LoadDocument(L"<html><head><style>.x{display:none;}</style></head><body>" + body + L"</body></html>"));
    t->AnalyzeDocument(makeVisible);
  }
  // Looks only at the tag names listed here, so a test that puts an id on another tag must add it.
  // A missing id fails the test but returns an empty node instead of null, so that the caller's
  // dereference does not crash.
  CHtmlNode* ById(const wchar_t* id) {
    std::vector<CHtmlNode*> all;
    for (const char* tag : {"span", "div", "a", "p", "font", "section"}) CollectElements(*t->GetDocument()->GetRoot(), tag, all);
    for (CHtmlNode* e : all) {
      if (const std::wstring* v = e->GetAttribute("id"); v && *v == id) return e;
    }
    ADD_FAILURE() << "no element " << testing::PrintToString(std::wstring(id));
    static CHtmlNode none;
    return &none;
  }
  // Reads the element's own flags; passing true instead would also look at its ancestors.
  DWORD Flags(const wchar_t* id) { return t->GetFlags(*ById(id), false); }
  std::wstring Style(const wchar_t* id) {
    const std::wstring* s = ById(id)->GetAttribute("style");
    return s ? *s : L"";
  }

  CHtmlTreatmentSettings settings;
  Sender sender;
  bool revealAll = false;
  std::unique_ptr<CHtmlTreatment> t;
};

// The hidden span before the first visible text is taken as preview text and exempt, the one after
// it is marked. That makes one exempt and one marked out of a total of two.
TEST_F(Hidden, PreviewTextIsExemptHiddenTextAfterTheBodyIsMarked) {
  Analyze(L"<span id=s style=\"display:none\">Preview</span>Visible<span id=h style=\"display:none\">Hidden</span>");
  EXPECT_EQ(kHideDisplayNone | kHidePreviewText, Flags(L"s"));
  EXPECT_EQ(kHideDisplayNone, Flags(L"h"));
  EXPECT_TRUE(t->m_bPreviewText);
  EXPECT_EQ(3, t->m_nPreviewState);
  EXPECT_EQ(1, t->m_nHiddenExempt);
  EXPECT_EQ(1, t->m_nHiddenMarked);
  EXPECT_EQ(2, t->m_nHiddenTotal);
  EXPECT_EQ(L"display:none", Style(L"h")) << "markers stay off unless content is made visible";
}

// The joiners and spaces after the line break add the filler bit to the same element, on top of
// the preview bit.
TEST_F(Hidden, FillerOfNonJoinersAfterPreviewText) {
  Analyze(L"<div id=d style=\"display:none\">Preview<br>&zwnj;&nbsp;&zwnj;&nbsp;</div>Visible");
  EXPECT_EQ(kHideDisplayNone | kHidePreviewText | kHidePreviewFiller, Flags(L"d"));
  EXPECT_EQ(3, t->m_nPreviewState);
}

// No background is set, so white text counts as the same colour, #fefefe as near and #808080 as
// neither. The inner span gets no flag because the colour is set on its parent, and the font tag's
// color attribute counts like a style.
TEST_F(Hidden, SameAndNearColours) {
  Analyze(L"Visible<span id=w style=\"color:#ffffff\">white</span><span id=n style=\"color:#fefefe\">near</span>"
          L"<div id=o style=\"color:#ffffff\"><span id=i>inherits</span></div><span id=g style=\"color:#808080\">g</span>"
          L"<font id=f color=\"white\">font</font>");
  EXPECT_EQ(kHideColorSame, Flags(L"w"));
  EXPECT_EQ(kHideColorNear, Flags(L"n"));
  EXPECT_EQ(kHideColorSame, Flags(L"o"));
  EXPECT_EQ(0u, Flags(L"i"));
  EXPECT_EQ(0u, Flags(L"g"));
  EXPECT_EQ(kHideColorSame, Flags(L"f"));
}

// A zero font size is not flagged when a child sets a readable one, and a narrow box only when it
// has content, here an image. The last paragraph shows that several reasons add up on one element.
TEST_F(Hidden, ZeroSizeContainersAndVisibleChildren) {
  Analyze(L"Visible<div id=c style=\"font-size:0\">text<span id=k style=\"font-size:12px\">big</span></div>"
          L"<div id=z style=\"width:1px\"></div><div id=zi style=\"width:1px\"><img src=x></div>"
          L"<p id=p style=\"position:absolute;left:-9999px;top:-5px;opacity:0;max-height:0px\">off</p>");
  EXPECT_EQ(0u, Flags(L"c"));
  EXPECT_EQ(0u, Flags(L"z"));
  EXPECT_EQ(kHideWidth, Flags(L"zi"));
  EXPECT_EQ(kHideLeft | kHideTop | kHideOpacity | kHideMaxHeight, Flags(L"p"));
}

// The pixel limit in these rows is points times dpi over 72, rounded up: 4 points at 96 dpi is
// 5.33, so 6px still counts as small. The fraction part then goes up to one less, 5.x px, but no
// higher than 8.x px, as the 10 and 14 pixel rows show.
TEST_F(Hidden, SmallFontPatternPerPointSizeAndDpi) {
  const struct {
    int points, dpi;
    const wchar_t* pattern;
  } rows[] = {
      {4, 96, LR"(([1-6]px|[1-4]pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-5]\.\d+px))"},
      {1, 96, LR"(([1-2]px|1pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-1]\.\d+px))"},
      {1, 72, LR"((1px|1pt|2mm|[0-1]\.[0-9][1-9]?mm|0\.\d+px))"},
      {5, 144, LR"(([1-9]px|10px|[1-5]pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-8]\.\d+px))"},
      {5, 192, LR"(([1-9]px|1[0-4]px|[1-5]pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-8]\.\d+px))"},
      // Clamped to 1..5 points before the pattern is built.
      {9, 96, LR"(([1-7]px|[1-5]pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-6]\.\d+px))"},
      {0, 96, LR"(([1-2]px|1pt|2mm|[0-1]\.[0-9][1-9]?mm|[0-1]\.\d+px))"},
  };
  for (const auto& r : rows) {
    settings.detectHideTooSmallFontSize = r.points;
    settings.dpi = r.dpi;
    // The constructor builds the pattern, so no document is needed.
    CHtmlTreatment tr(settings);
    EXPECT_EQ(r.pattern, tr.m_strSmallFontPattern) << r.points << "pt " << r.dpi << "dpi";
  }
  // The loop leaves its last row in the settings, so both values are set again before the
  // analysis.
  settings.detectHideTooSmallFontSize = 4;
  settings.dpi = 96;
  // With a limit of 6px, 7px passes. Units match in either case, and a size of 0 gets its own flag
  // and not the one for small text.
  Analyze(L"Visible<span id=a style=\"font-size:6px\">a</span><span id=b style=\"font-size:7px\">b</span>"
          L"<span id=c style=\"font-size:4PT\">c</span><span id=d style=\"font-size:0\">d</span>"
          L"<span id=e style=\"font-size:1.5mm\">e</span>");
  EXPECT_EQ(kHideFontSmall, Flags(L"a"));
  EXPECT_EQ(0u, Flags(L"b"));
  EXPECT_EQ(kHideFontSmall, Flags(L"c"));
  EXPECT_EQ(kHideFontZero, Flags(L"d"));
  EXPECT_EQ(kHideFontSmall, Flags(L"e"));
}

TEST_F(Hidden, InvisibleCharacterWrapper) {
  for (bool detect : {true, false}) {
    settings.detectHideInvisibleChar = detect;
    t = std::make_unique<CHtmlTreatment>(settings);
    ASSERT_TRUE(t->LoadDocument(L"<html><body>Visible<span id=v></span></body></html>"));
    std::vector<CHtmlNode*> spans;
    CollectElements(*t->GetDocument()->GetRoot(), "span", spans);
    // Set between loading and analysing, which is why Analyze is not used: a class of this name in
    // the mail's own markup does not survive, as AMailCannotSetItsOwnFlags shows.
    SetAttribute(*spans[0], "class", kInvisibleCharClass);  // the view's own wrapper
    t->AnalyzeDocument(false);
    EXPECT_EQ(kHideInvisibleChar, t->GetFlags(*spans[0], false));
    // The setting does not change the flag, only whether the element is counted as exempt or as
    // marked.
    EXPECT_EQ(detect ? 0 : 1, t->m_nHiddenExempt);
    EXPECT_EQ(detect ? 1 : 0, t->m_nHiddenMarked);
  }
}

TEST_F(Hidden, SenderListsAndFakeLinks) {
  const std::wstring body =
      L"Visible<span id=h style=\"display:none\">x</span><a id=a href=\"http://evil.example/\">http://bank.example/</a>";
  Analyze(body);
  EXPECT_EQ(kHideDisplayNone, Flags(L"h"));
  EXPECT_EQ(kFakeLinkText, Flags(L"a"));
  EXPECT_EQ(1, t->m_nFakeLinks);
  // The fake link gets its marking although makeVisible is false, unlike hidden content.
  EXPECT_EQ(L"border: dotted 2px #007cd9; background: #e0faff; color: #007cd9;", Style(L"a"));
  // Exempts the sender from the hidden content check only; the fake link is still reported until
  // its own list names the sender.
  settings.detectHideAddrExc = {L"sender.example"};
  Analyze(body);
  EXPECT_EQ(0u, Flags(L"h"));
  EXPECT_EQ(kFakeLinkText, Flags(L"a"));
  settings.detectFakeAddrExc = {L"promo@sender.example"};
  Analyze(body);
  EXPECT_EQ(0u, Flags(L"a"));
  // Emptied first, so that the URL exception alone accounts for the missing flag.
  settings.detectFakeAddrExc = {};
  settings.detectFakeUrlExc = {L"evil.example"};
  Analyze(body);
  EXPECT_EQ(0u, Flags(L"a"));
}

// Flag attributes written in the mail are dropped whatever their case. The span ends up with just
// the flag it earns, and the link, whose text equals its address, with none. Of the class list
// only the reserved name is removed.
TEST_F(Hidden, AMailCannotSetItsOwnFlags) {
  Analyze(L"Visible<span id=h QuillonAttribute=\"1\" style=\"display:none\">x</span>"
          L"<a id=a quillonattribute=\"524288\" href=\"http://e.example/\">http://e.example/</a>"
          L"<span id=c class=\"_INVISIBLE_CHAR_ big\">c</span>");
  EXPECT_EQ(kHideDisplayNone, Flags(L"h"));
  EXPECT_EQ(1, t->m_nHiddenMarked);
  EXPECT_EQ(0u, Flags(L"a"));
  EXPECT_EQ(0, t->m_nFakeLinks);
  EXPECT_EQ(L"big", *ById(L"c")->GetAttribute("class"));
}

// The hidden card inside the section is exempt. The same itemprop outside it earns nothing and is
// marked as usual.
TEST_F(Hidden, SignedCardCoversItsOwnSubtreeOnly) {
  Analyze(L"Visible<section itemtype=\"http://schema.org/SignedAdaptiveCard\">"
          L"<div id=card itemprop=\"signedAdaptiveCard\" style=\"display:none\">card</div></section>"
          L"<div id=later itemprop=\"signedAdaptiveCard\" style=\"display:none\">later</div>");
  EXPECT_EQ(kHideSignedCard | kHideDisplayNone, Flags(L"card"));
  EXPECT_EQ(kHideDisplayNone, Flags(L"later"));
  EXPECT_EQ(1, t->m_nHiddenExempt);
  EXPECT_EQ(1, t->m_nHiddenMarked);
}

TEST_F(Hidden, MakeVisibleAndRevealAll) {
  Analyze(L"<span id=s style=\"display:none\">Preview</span>Visible"
          L"<span id=h style=\"display:none;font-size:2px\">Hidden</span>",
          true);
  EXPECT_TRUE(t->m_bMadeVisible);
  EXPECT_EQ(L"display:none", Style(L"s")) << "exempt content stays hidden";
  EXPECT_EQ(L"font-size: 10pt; visibility: visible !important; display: inline-block; border: dotted 2px #ee6699; "
            L"background: #ffe0ff; color: #ee6699; padding-right: 0.2em;",
            Style(L"h"));
  // Reveals exempt content too, even with makeVisible false, and also takes display:none out of
  // the style sheet that Analyze puts in the head.
  revealAll = true;
  Analyze(L"<span id=s style=\"display:none\">Preview</span>Visible", false);
  // With display gone the style's text is empty, so nothing is appended.
  EXPECT_EQ(L"border: dotted 2px #ee6699; background: #ffe0ff; color: #ee6699; padding-right: 0.2em;", Style(L"s"));
  std::vector<CHtmlNode*> sheets;
  CollectElements(*t->GetDocument()->GetRoot(), "style", sheets);
  EXPECT_EQ(L".x{}", sheets[0]->children[0]->text);
}

TEST_F(Hidden, ReasonTexts) {
  Analyze(L"x");
  std::wstring text, kind = L"unchanged";
  // Without flags the kind is left as the caller set it. In the next call both reasons share one
  // pair of brackets, and the fake link decides the kind over the hidden content.
  t->GetHiddenReasonText(nullptr, 0, text, kind);
  EXPECT_EQ(L"", text);
  EXPECT_EQ(L"unchanged", kind);
  t->GetHiddenReasonText(nullptr, kHideDisplayNone | kFakeLinkText, text, kind);
  EXPECT_EQ(L"（display:none による非表示, 表示とリンクのURLが異なる）", text);
  EXPECT_EQ(L"#F", kind);
  CHtmlDocument doc;
  ASSERT_TRUE(doc.Parse(L"<body><span>\u200Bx</span></body>"));
  // This reason names the character found, so it needs the node; the calls above manage with null.
  t->GetHiddenReasonText(doc.GetBody()->children[0].get(), kHideInvisibleChar, text, kind);
  EXPECT_EQ(L"（不可視文字: ゼロ幅スペース U+200B）", text);
  EXPECT_EQ(L"#H", kind);
}

TEST_F(Hidden, FlagAttributeOperations) {
  Analyze(L"<div id=o><p id=p><span id=s>x</span></p></div>");
  CHtmlNode& o = *ById(L"o");
  CHtmlNode& s = *ById(L"s");
  // 0x48 is 0x40 and 0x8 together. Reading upward from the span gives the paragraph's 0x40, not
  // the union with the outer div. Clearing 0x40 upward then leaves the paragraph with no flags,
  // which removes its attribute, and the div with 0x8.
  t->SetFlags(o, 0x48);
  t->AddFlags(*ById(L"p"), 0x40);
  EXPECT_EQ(0x40u, t->GetFlags(s, true));
  EXPECT_EQ(0u, t->GetFlags(s, false));
  t->ClearFlagsUpward(s, 0x40);
  EXPECT_EQ(nullptr, ById(L"p")->GetAttribute(kFlagAttribute));
  EXPECT_EQ(0x8u, t->GetFlags(o, false));
}

}  // namespace
