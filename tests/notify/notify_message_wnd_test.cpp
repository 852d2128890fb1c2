#include "notify/notify_message_wnd.h"

#include <gtest/gtest.h>

namespace {

// Each character 10 pixels wide, each line 20 high: the sizes read
// straight off the texts.
void Measure(const CString& line, int& w, int& h) {
  w = line.GetLength() * 10;
  h = 20;
}

const PlacementRect kScreen{0, 0, 1280, 800};
const PlacementRect kWork{0, 0, 1280, 768};

CMessageSettings Settings(int align, int point = 24) {
  CMessageSettings s;
  s.m_nAlign = align;
  s.m_nPoint = point;
  s.m_nPosXLeft = 100;
  s.m_nPosY = 100;
  return s;
}

}  // namespace

TEST(MessageLines, SplitAtBackslashN) {
  const struct {
    const wchar_t* text;
    std::vector<CString> lines;
  } cases[] = {
      {L"New 3 mail 09:05", {L"New 3 mail 09:05"}},
      {L"You have mail in:\\na@example.jp", {L"You have mail in:", L"a@example.jp"}},
      {L"ends in a break\\n", {L"ends in a break"}},
      {L"\\nfirst empty", {L"", L"first empty"}},
      {L"real\nline feed", {L"real\nline feed"}},
      {L"", {L""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitMessageLines(c.text), c.lines) << ToUtf8(c.text).GetString();
}

// The expanded "New %N mail %L" (3 new mails, last access 09:05) is one
// line as wide as its text and the margin.
TEST(MessageLayout, OneLineAndItsPlaceByTheLeftAnchor) {
  const CNotifyMessageLayout l =
      LayOutMessage(L"New 3 mail 09:05", Settings(kMsgAlignLeft), false, Measure, kScreen, kWork, {kScreen});
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].text, L"New 3 mail 09:05");
  EXPECT_EQ(l.margin, 24 / 12 + 1);
  EXPECT_EQ(l.width, 160 + 3);
  EXPECT_EQ(l.height, 20 + 3);
  EXPECT_EQ(l.x, 100);
  EXPECT_EQ(l.y, 100);
  EXPECT_EQ(l.anchors, (CNotifyMessageAnchors{100, 100 + 163 / 2, 100 + 163, 100}));
}

// Two lines with centre alignment: the shorter is centred under the
// longer, and the window is centred on the centre anchor.
TEST(MessageLayout, TwoLinesCentred) {
  CMessageSettings s = Settings(kMsgAlignCenter, 5);
  s.m_nPosXCenter = 640;
  const CNotifyMessageLayout l =
      LayOutMessage(L"You have mail in:\\nab@c", s, false, Measure, kScreen, kWork, {kScreen});
  ASSERT_EQ(l.lines.size(), 2u);
  // Point 5 is drawn at 7: margin 7 / 12 + 1.
  EXPECT_EQ(l.point, 7);
  EXPECT_EQ(l.margin, 1);
  EXPECT_EQ(l.width, 171);
  EXPECT_EQ(l.lines[0].xOffset, 0);
  EXPECT_EQ(l.lines[1].xOffset, (171 - 41) / 2);
  EXPECT_EQ(l.lines[1].top, 21);
  EXPECT_EQ(l.height, 42);
  EXPECT_EQ(l.x, 640 - 171 / 2);
  EXPECT_EQ(l.anchors.left, 640 - 85);
  EXPECT_EQ(l.anchors.right, 640 + 85);

  // Right alignment: lines flush right, the window ends at the right anchor.
  s.m_nAlign = kMsgAlignRight;
  s.m_nPosXRight = 1000;
  const CNotifyMessageLayout r = LayOutMessage(L"You have mail in:\\nab@c", s, false, Measure, kScreen, kWork, {kScreen});
  EXPECT_EQ(r.lines[1].xOffset, 171 - 41);
  EXPECT_EQ(r.x, 1000 - 171);
  EXPECT_EQ(r.anchors.left, 1000 - 171);
  EXPECT_EQ(r.anchors.center, 1000 - 85);
}

// The reset position centres by the middle of the work area, also when the
// work area does not start at 0; a stored place off every screen is
// centred in the work area.
TEST(MessageLayout, ResetCentreAndOffScreenPlace) {
  const PlacementRect work{100, 0, 1380, 768};
  CMessageSettings s = Settings(kMsgAlignCenter);
  const CNotifyMessageLayout l =
      LayOutMessage(L"abcd", s, true, Measure, PlacementRect{100, 0, 1380, 800}, work, {PlacementRect{100, 0, 1380, 800}});
  EXPECT_EQ(l.anchors.center, 740);
  EXPECT_EQ(l.x, 740 - l.width / 2);
  EXPECT_EQ(l.y, 0);

  s.m_nAlign = kMsgAlignLeft;
  s.m_nPosXLeft = 3000;  // a monitor that has gone
  s.m_nPosY = 50;
  const std::vector<PlacementRect> monitors = {kScreen};
  const CNotifyMessageLayout off = LayOutMessage(L"abcd", s, false, Measure, kScreen, kWork, monitors);
  EXPECT_EQ(off.x, (1280 - off.width) / 2);
  EXPECT_EQ(off.y, (768 - off.height) / 2);
  // Partly on the screen is on it.
  s.m_nPosXLeft = 1270;
  EXPECT_EQ(LayOutMessage(L"abcd", s, false, Measure, kScreen, kWork, monitors).x, 1270);
}

TEST(MessageLayout, LinesClippedToTheScreen) {
  const CNotifyMessageLayout l = LayOutMessage(CString(L'W', 300), Settings(kMsgAlignLeft), false, Measure,
                                               PlacementRect{0, 0, 640, 480}, kWork, {kScreen});
  EXPECT_EQ(l.width, 640);
}

TEST(MessageTimes, BlinkAndAlpha) {
  EXPECT_EQ(MessageBlinkTimes(50), (CBlinkTimes{60, 40}));
  EXPECT_EQ(MessageBlinkTimes(1000), (CBlinkTimes{600, 400}));
  EXPECT_EQ(MessageBlinkTimes(200), (CBlinkTimes{120, 80}));
  const struct {
    BOOL on;
    int percent;
    int alpha;
  } cases[] = {{TRUE, 5, 25}, {TRUE, 50, 127}, {TRUE, 100, 255}, {TRUE, 150, 255}, {FALSE, 5, 254}, {FALSE, 100, 254}};
  for (const auto& c : cases) EXPECT_EQ(MessageAlpha(c.on, c.percent), c.alpha) << c.on << " " << c.percent;
}

TEST(MessagePointer, OverTheLettersOnly) {
  CMessageSettings s = Settings(kMsgAlignCenter);
  const CNotifyMessageLayout l = LayOutMessage(L"abcdefgh\\nab", s, false, Measure, kScreen, kWork, {kScreen});
  const int off = l.lines[1].xOffset;
  EXPECT_TRUE(IsPointerOverLines(l, 1, 1));
  EXPECT_TRUE(IsPointerOverLines(l, off + 1, 30));
  EXPECT_FALSE(IsPointerOverLines(l, 1, 30));  // beside the short line
  EXPECT_FALSE(IsPointerOverLines(l, 1, l.height));
}

// The pointer resting on the letters stops the blinking with the text
// shown; leaving closes (with CloseByMouseMove) or blinks again; after a
// drag leaving saves the place and never closes.
TEST(MessagePointer, WatchSteps) {
  CMessagePointerWatch w;
  CPointerStep s = w.Step(true, true, false, true);
  EXPECT_TRUE(s.stopBlink);
  EXPECT_TRUE(s.drawVisible);
  s = w.Step(true, true, true, true);
  EXPECT_FALSE(s.stopBlink);
  s = w.Step(false, true, true, true);
  EXPECT_TRUE(s.close);
  EXPECT_FALSE(s.resumeBlink);

  CMessagePointerWatch stay;
  stay.Step(true, true, true, false);
  s = stay.Step(false, true, true, false);
  EXPECT_FALSE(s.close);
  EXPECT_TRUE(s.resumeBlink);

  CMessagePointerWatch drag;
  drag.Step(true, false, true, true);
  drag.SetDragged();
  s = drag.Step(false, false, true, true);
  EXPECT_TRUE(s.savePosition);
  EXPECT_FALSE(s.close);
  // The next leave is an ordinary one again.
  drag.Step(true, false, true, true);
  EXPECT_TRUE(drag.Step(false, false, true, true).close);
}

TEST(MessagePosition, SavedFromTheWindow) {
  CMessageSettings s = Settings(kMsgAlignLeft);
  const CNotifyMessageAnchors a = AnchorsOfWindow(PlacementRect{200, 150, 400, 250});
  EXPECT_EQ(a, (CNotifyMessageAnchors{200, 300, 400, 150}));
  EXPECT_TRUE(StoreAnchors(s, a));
  EXPECT_EQ(s.m_nPosXLeft, 200);
  EXPECT_EQ(s.m_nPosXCenter, 300);
  EXPECT_EQ(s.m_nPosXRight, 400);
  EXPECT_EQ(s.m_nPosY, 150);
  EXPECT_FALSE(StoreAnchors(s, a));
}
