// The element tooltip's texts and its timing, without a display; and the
// show-images dialog's address rules.
#include <gtest/gtest.h>

#include <map>

#include "htmlview/element_tooltip.h"
#include "htmlview/html_treatment.h"
#include "htmlview/link_warning.h"
#include "htmlview/mail_html_show_img_dlg.h"

namespace {

// Each row gives the inputs of one DescribeElement call and the title, icon and body it must
// yield. In these rows the kinds string is split at semicolons, and spaces around a token or a
// semicolon at the end do no harm. A lone link is shown bare, while a link next to other parts
// gets a heading, with a blank line between the parts.
TEST(ElementToolTip, DescribeElement) {
  struct Case {
    const char* name;
    const wchar_t* kinds;
    const wchar_t* link;
    const wchar_t* reason;
    DWORD flags;
    const wchar_t* text;
    const wchar_t* title;
    EElementIcon icon;
    const wchar_t* body;
  };
  const Case cases[] = {
      {"hidden image", L"#H;#I", L"", L"（非表示）", 0, L"http://i.example/a.png", L"隠し要素, 画像",
       EElementIcon::HiddenImage, L"【隠し要素】（非表示）\r\n\r\n【画像】http://i.example/a.png"},
      {"a link alone", L"#L", L"http://l.example/", L"", 0, L"", L"リンク", EElementIcon::Link, L"http://l.example/"},
      {"a redirecting fake link", L"#F;#L", L"http://r.example/go?u=1&to=http://evil.example/x&y=2", L"（転送）",
       kFakeRedirect, L"", L"偽装リンクの可能性あり", EElementIcon::FakeLink,
       L"（転送）\r\n\r\n【リンク】http://r.example/go?u=1&to=http://evil.example/x&y=2\r\n\r\n"
       L"【フィッシング先】http://evil.example/x"},
      {"a fake link that leads where it says", L"#F;#L", L"http://same.example/", L"（文字）", 0, L"",
       L"偽装リンクの可能性あり", EElementIcon::FakeLink, L"（文字）\r\n\r\n【リンク】http://same.example/"},
      {"an image in a link inside hidden content", L" #H ; #i ;", L"http://l.example/", L"（小）", 0, L"img",
       L"隠し要素, 画像 + リンク", EElementIcon::HiddenImageLink,
       L"【隠し要素】（小）\r\n\r\n【画像】img\r\n\r\n【リンク】http://l.example/"},
      {"an always-hidden image", L"#V", L"", L"", 0, L"reason\r\nsrc", L"常に非表示画像", EElementIcon::Image,
       L"reason\r\nsrc"},
      {"a hidden link", L"#H;#L", L"http://l.example/", L"（色）", 0, L"", L"隠し要素, リンク", EElementIcon::HiddenLink,
       L"【隠し要素】（色）\r\n\r\n【リンク】http://l.example/"},
      {"an unknown token clears the title", L"#L;#Z", L"http://l.example/", L"", 0, L"", L"", EElementIcon::None,
       L"http://l.example/"},
  };
  for (const Case& c : cases) {
    const CElementDescription d = DescribeElement(c.kinds, c.link, c.reason, c.flags, c.text);
    EXPECT_EQ(d.title, c.title) << c.name;
    EXPECT_EQ(d.icon, c.icon) << c.name;
    EXPECT_EQ(d.body, c.body) << c.name;
  }
  EXPECT_EQ(ElementIconSource(EElementIcon::HiddenImage).over, 517);
  EXPECT_EQ(ElementIconSource(EElementIcon::HiddenLink).base, 617);
}

// Stands in for the screen and the timers. A timer counts as armed while its id is a key of the
// map, and nothing fires by itself: the test calls OnTimer. The balloon calls are only counted, so
// a test can tell one show from two.
class FakeDisplay : public IElementToolTipDisplay {
 public:
  void SetTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  bool IsCursorInOwner() override { return inOwner; }
  void ShowBalloon(int, int) override { ++shows; }
  void HideBalloon() override { ++hides; }
  void SetContent(const CElementDescription& d) override { content = d; }
  void EnableFade(bool) override {}
  void Reposition(int x, int y) override { moved = {x, y}; }

  std::map<int, int> timers;
  bool inOwner = true;
  int shows = 0, hides = 0;
  CElementDescription content;
  std::pair<int, int> moved{-1, -1};
};

// Covers the path from ShowLater through the timer to the balloon, then showing at once and hiding
// later, and last the current element's identity.
TEST(ElementToolTip, ShowLaterAndCancel) {
  struct Case {
    const char* name;
    bool cancel;
    bool inOwner;
    bool shown;
  };
  for (const Case& c : {Case{"shown after the delay", false, true, true}, Case{"cancelled", true, true, false},
                        Case{"the pointer left the owner", false, false, false}}) {
    FakeDisplay display;
    CElementToolTip tip(display);
    tip.ShowLater(300);
    // Indexing the map adds a zero entry when the timer is missing, so the count check further
    // down means something only if this expectation holds.
    EXPECT_EQ(display.timers[kTimerShowLater], 300) << c.name;
    if (c.cancel) tip.CancelShow();
    // Set after ShowLater on purpose: the pointer leaves during the delay, so the tip has to ask
    // about the cursor when the timer fires and not only when it is armed.
    display.inOwner = c.inOwner;
    // The timer fires if it is still armed.
    if (display.timers.count(kTimerShowLater)) tip.OnTimer(kTimerShowLater);
    EXPECT_EQ(tip.IsShown(), c.shown) << c.name;
    EXPECT_EQ(display.shows, c.shown ? 1 : 0) << c.name;
  }
  // At once, then hidden later, with its text emptied.
  FakeDisplay display;
  CElementToolTip tip(display);
  tip.DescribeElement(L"#L", L"http://l.example/", L"", 0, L"");
  // A negative delay shows the tip within the call, so IsShown is true although no timer was
  // fired.
  tip.ShowLater(-1);
  EXPECT_TRUE(tip.IsShown());
  tip.HideLater(100);
  // OnTimer returns true for a timer of the tip's own and false for a foreign id, such as the 7
  // below.
  EXPECT_TRUE(tip.OnTimer(kTimerHideLater));
  EXPECT_FALSE(tip.IsShown());
  EXPECT_TRUE(display.content.body.empty());
  EXPECT_FALSE(tip.OnTimer(7));
  // The identity.
  EXPECT_TRUE(tip.SetCurrentElement(4));
  // SetCurrentElement reports a change, so the same id a second time gives false. After a reset
  // the id is -1, which means no element.
  EXPECT_FALSE(tip.SetCurrentElement(4));
  tip.ResetCurrentElement();
  EXPECT_EQ(tip.GetCurrentElement(), -1);
}

// Runs the link check and feeds its result to DescribeElement, so the two must agree on the kinds,
// the flags and the bracketed reason text.
TEST(LinkWarning, DisguisedLinksEarnTheTreatmentsReasons) {
  struct Case {
    const wchar_t* link;
    DWORD bit;  // 0: no warning
  };
  const Case cases[] = {
      {L"http://plain.example/path", 0},
      {L"http://a.example/go?to=http://b.example/", kFakeRedirect},
      {L"http://bank.example\u2215login@evil.example/", kFakeSlash},
      {L"http://\u2460.example/", kFakeEnclosed},
  };
  for (const Case& c : cases) {
    // Starts from zero for each row, so that a bit found afterwards was set by this call.
    DWORD flags = 0;
    const std::wstring reasons = GetLinkWarningReasons(c.link, &flags);
    EXPECT_EQ(reasons.empty(), c.bit == 0) << testing::PrintToString(std::wstring(c.link));
    if (c.bit == 0) continue;
    // Asks only that the expected bit is among the flags; a link may earn further bits without
    // failing the row.
    EXPECT_TRUE(flags & c.bit) << testing::PrintToString(std::wstring(c.link));
    EXPECT_TRUE(reasons.starts_with(L"（") && reasons.ends_with(L"）")) << testing::PrintToString(reasons);
    // The edit's balloon says it as the mail view does.
    const CElementDescription d = DescribeElement(kLinkWarningKinds, c.link, reasons, flags, L"");
    EXPECT_EQ(d.title, L"偽装リンクの可能性あり");
    EXPECT_EQ(d.icon, EElementIcon::FakeLink);
  }
  DWORD flags = 0;
  const std::wstring reasons = GetLinkWarningReasons(L"http://a.example/go?to=http://b.example/", &flags);
  EXPECT_EQ(DescribeElement(kLinkWarningKinds, L"http://a.example/go?to=http://b.example/", reasons, flags, L"").body,
            reasons + L"\r\n\r\n【リンク】http://a.example/go?to=http://b.example/\r\n\r\n【フィッシング先】http://b.example/");
}

// Blanks at both ends are ignored, and the ideographic space U+3000 counts as a blank too. A
// control character inside the address rules it out. In a new row, mind that a \x escape swallows
// every hex digit after it: \x01 is followed by @ here, which ends it.
TEST(MailHtmlShowImgDlg, AnEmptyOrUnprintableAddressIsNeverListed) {
  struct Case {
    const wchar_t* address;
    bool listable;
  };
  const Case cases[] = {
      {L"a@b.example", true}, {L"  a@b.example \t", true}, {L"", false},          {L"   ", false},
      {L"\u3000", false},     {L"a@b\n.example", false},   {L"a\x01@b", false},  {L"a\x7F", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMailHtmlShowImgDlgLogic::IsListableAddress(c.address), c.listable) << testing::PrintToString(std::wstring(c.address));
  }
  // The logic starts unchecked, and the address it hands out is trimmed.
  CMailHtmlShowImgDlgLogic logic(L"  sender@x.example ");
  EXPECT_FALSE(logic.IsAddressEnabled());
  EXPECT_TRUE(logic.AddressToAdd().empty());  // not checked: nothing is added
  logic.SetExclude(true);
  EXPECT_TRUE(logic.IsAddressEnabled());
  EXPECT_EQ(logic.AddressToAdd(), L"sender@x.example");
  // The box is still checked here, so it is the blank address alone that forbids accepting and
  // leaves nothing to add.
  logic.SetAddress(L" ");
  EXPECT_FALSE(logic.CanAccept());
  EXPECT_TRUE(logic.AddressToAdd().empty());
}

}  // namespace
