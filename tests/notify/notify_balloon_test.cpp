// The balloon's rules without a display: metrics, the user image's fit,
// the lines' shortening, the anchor, the counter lines, and the turning,
// wheel, clicks and screen-saver hiding on a virtual clock.
#include "notify/notify_balloon.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "notify/balloon_anchor.h"
#include "notify/screen_saver_state.h"

namespace {

// 10 pixels a code unit in the normal font, 12 in the bold one.
class FakeMeasure : public IBalloonMeasure {
 public:
  // Both width methods count their calls in texts, so a test can tell whether the model measured a
  // line or reused a width recorded earlier.
  int TitleWidth(const CString& t) override {
    ++texts;
    return 12 * t.GetLength();
  }
  int TextWidth(const CString& t) override {
    ++texts;
    return 10 * t.GetLength();
  }
  int texts = 0;  // the texts measured
  int TitleHeight() override { return 16; }
  int LineHeight() override { return 14; }
};

// A timer service on a clock that moves only in RunUntil. There is one entry per id: arming an id
// again replaces its entry and counts the new time from now, and stopping an id that is not armed
// does nothing.
class FakeTimers : public IBalloonTimers {
 public:
  struct Armed {
    ULONGLONG due;
    UINT ms;
    bool repeat;
  };
  void Arm(UINT id, UINT ms, bool repeat) override { armed[id] = {now + ms, ms, repeat}; }
  void Stop(UINT id) override { armed.erase(id); }
  bool IsArmed(UINT id) const { return armed.count(id) != 0; }

  // Moves the clock to t, firing what falls due on the way, in order.
  void RunUntil(ULONGLONG t, CNotifyBalloonModel& model) {
    // Each round looks through the map afresh, because OnTimer may arm or stop timers and so
    // change what comes next. The strict comparison leaves a tie to the lower id, as the map is
    // sorted by id.
    for (;;) {
      auto next = armed.end();
      for (auto it = armed.begin(); it != armed.end(); ++it)
        if (it->second.due <= t && (next == armed.end() || it->second.due < next->second.due)) next = it;
      if (next == armed.end()) break;
      // The id is copied out first: after the erase below, next no longer points at an entry.
      const UINT id = next->first;
      // The clock stands at the due time during the callback, not at t. A timer armed inside
      // OnTimer then counts from the moment its predecessor fired, and can itself fall due before
      // t in the same run.
      now = next->second.due;
      // The entry is renewed or removed before OnTimer runs, so that an Arm or Stop of the same id
      // made there has the last word. A repeating period of 0 is raised to 1 ms; otherwise the
      // entry would stay due at the same moment and the loop would not end.
      if (next->second.repeat)
        next->second.due = now + std::max<UINT>(next->second.ms, 1);
      else
        armed.erase(next);
      model.OnTimer(id, saver);
    }
    // The last timer fired may lie before t, or none may have fired, so the clock is brought up to
    // t here.
    now = t;
  }

  ULONGLONG now = 0;
  bool saver = false;
  std::map<UINT, Armed> armed;
};

// Records what the model asks of its window. Counters and lists keep the history, while layout and
// shown keep only the latest state, which is what the tests compare between two clock times.
class FakeView : public IBalloonView {
 public:
  void Resize(const CBalloonLayout& l) override { layout = l; ++resizes; }
  void Reanchor() override { ++reanchors; }
  void SetShown(bool s) override { shown = s; }
  void Redraw() override { ++redraws; }
  void PrepareStrip(int c, int n) override { strips.push_back({c, n}); }
  void ShowStrip(int position) override { positions.push_back(position); }

  CBalloonLayout layout;
  int resizes = 0, reanchors = 0, redraws = 0;
  bool shown = false;
  std::vector<std::pair<int, int>> strips;
  std::vector<int> positions;
};

// The tests' clock times come from these values: the first turn after 3 s, the later ones after 2
// s, and 10 ms of scrolling for each pixel. Changing one here moves times such as 3000, 5300 and
// 5350 below.
CBalloonSettings DefaultBalloon() {
  CBalloonSettings b;
  b.m_bCloseByMouseMove = TRUE;
  b.m_bCloseByMouseClick = TRUE;
  b.m_bDispByMouseClick = TRUE;
  b.m_bMailerExecByMouseClick = FALSE;
  b.m_bScrollByMouseWheel = TRUE;
  b.m_bHideMsgOnClose = TRUE;
  b.m_bTurning = TRUE;
  b.m_nTurningFirstSec = 3;
  b.m_nTurningSec = 2;
  b.m_nTurningScrollMSec = 10;
  b.m_nWidthLimit = 700;
  return b;
}

// Items as the main window builds their display lines.
std::vector<CBalloonToolTipMailInfo> Items(std::initializer_list<const wchar_t*> subjects) {
  std::vector<CBalloonToolTipMailInfo> items;
  const int n = static_cast<int>(subjects.size());
  int i = 0;
  for (const wchar_t* s : subjects) {
    CBalloonToolTipMailInfo item;
    item.m_strSubject = s;
    item.m_strDispSubject = MakeDisplaySubject(s);
    item.m_strDispSender.Format(L"sender%d", i + 1);
    item.m_strPosition.Format(L"%d / %d 件", i + 1, n);
    // Only the first item gets the plain count. The model shows it for a single mail, or for the
    // first mail when turning is off; otherwise the position is shown.
    if (i == 0) item.m_strCount.Format(L"%d 件", n);
    items.push_back(item);
    ++i;
  }
  return items;
}

// A model wired to the three fakes, filled but not yet shown: each test calls Rebuild itself, and
// the timers start from there.
struct BalloonFixture {
  FakeTimers timers;
  FakeView view;
  FakeMeasure measure;
  // The model is built from references to the fakes, so it has to be declared after them; it is
  // then also destroyed before them. The clock function captures this, so a fixture must stay
  // where it was built and not be copied.
  CNotifyBalloonModel model{timers, view, measure, [this] { return timers.now; }};

  explicit BalloonFixture(std::vector<CBalloonToolTipMailInfo> items, CBalloonSettings s = DefaultBalloon()) {
    model.SetMetrics(MakeBalloonMetrics(96));
    model.SetSettings(s);
    model.SetItems(items);
  }
  void Run(ULONGLONG t) { timers.RunUntil(t, model); }
  // The body is the sender, a line break and the counter line, and only the part after the break
  // is returned. Without a break Find gives -1 and the whole body comes back.
  CString Counter() const {
    const CString body = model.BodyOf(model.Current());
    return body.Mid(body.Find(L'\n') + 1);
  }
};

}  // namespace

TEST(BalloonMetrics, FollowTheResolution) {
  struct Case {
    int dpi, icon;
    double left, offset, gap, right;
  };
  // The margins grow with dpi / 144, and three of them have 0.9 added: at 96 dpi the left one is 6
  // * 96 / 144 + 0.9 = 4.9. The icon goes in steps instead, which is why 119 and 120 stand side by
  // side: it jumps from 26 to 34 between them.
  const Case cases[] = {
      {96, 26, 4.9, 26 + 8 * 96 / 144.0 + 0.9, 2 * 96 / 144.0 + 0.9, 8 * 96 / 144.0},
      {119, 26, 6 * 119 / 144.0 + 0.9, 26 + 8 * 119 / 144.0 + 0.9, 2 * 119 / 144.0 + 0.9, 8 * 119 / 144.0},
      {120, 34, 6 * 120 / 144.0 + 0.9, 34 + 8 * 120 / 144.0 + 0.9, 2 * 120 / 144.0 + 0.9, 8 * 120 / 144.0},
      {144, 40, 6.9, 48.9, 2.9, 8},
  };
  for (const Case& c : cases) {
    const CBalloonMetrics m = MakeBalloonMetrics(c.dpi);
    EXPECT_EQ(m.iconPx, c.icon) << c.dpi;
    EXPECT_DOUBLE_EQ(m.leftMargin, c.left) << c.dpi;
    EXPECT_DOUBLE_EQ(m.textOffset, c.offset) << c.dpi;
    EXPECT_DOUBLE_EQ(m.lineGap, c.gap) << c.dpi;
    EXPECT_DOUBLE_EQ(m.rightMargin, c.right) << c.dpi;
    // The right edge is the text offset plus the right margin, for example 48.9 + 8 = 56.9 at 144
    // dpi. The text width available under a width limit is reckoned from it.
    EXPECT_DOUBLE_EQ(m.RightEdge(), c.offset + c.right) << c.dpi;
  }
  // 16 pixels at 96 dpi, in proportion above that: 16 * 120 / 96 = 20 and 16 * 144 / 96 = 24.
  EXPECT_EQ(SmallIconSize(96), 16);
  EXPECT_EQ(SmallIconSize(120), 20);
  EXPECT_EQ(SmallIconSize(144), 24);
}

TEST(BalloonUserImage, FitsTheIconSquareAtTheTop) {
  struct Case {
    int w, h;
    CUserImageFit fit;
  };
  // Pictures are only made smaller, with their proportions kept. The third number is the left
  // offset that centres the picture: (26 - 13) / 2 gives 6 for the tall one and (26 - 10) / 2
  // gives 8 for the small one. The height is rounded to the nearest pixel, so 260 x 26 becomes 2.6
  // and then 3 pixels high.
  const Case cases[] = {
      {100, 50, {26, 13, 0}},  // wide: brought to the width, at the top
      {50, 100, {13, 26, 6}},  // tall: brought to the height, centred
      {10, 10, {10, 10, 8}},   // small: keeps its size
      {26, 26, {26, 26, 0}},
      {260, 26, {26, 3, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitUserImage(c.w, c.h, 26, 26), c.fit) << c.w << "x" << c.h;
}

TEST(BalloonFitText, KeepsWholeCharactersAndFits) {
  // At 10 pixels a code unit the three dots take 30, so a width of 60 leaves room for three
  // letters and a width of 40 for one.
  auto measure = [](const CString& t) { return 10 * t.GetLength(); };
  struct Case {
    const char* name;
    const wchar_t* text;
    int width;
    const wchar_t* expected;
  };
  // At 35 not even one letter and the dots fit, and the text comes back whole although it is too
  // wide. The pair counts as two units: with "ab" and the dots it needs 70, so at 65 both halves
  // go. The last case expects a single unit for the character, which holds where wchar_t has 32
  // bits. The literals are split before "cdef" because those letters would otherwise be read as
  // more digits of the hex escape.
  const Case cases[] = {
      {"fits", L"abcdef", 60, L"abcdef"},
      {"cut with dots", L"abcdefghij", 60, L"abc..."},
      {"one character left", L"abcdefghij", 40, L"a..."},
      {"not even one: unchanged", L"abcdefghij", 35, L"abcdefghij"},
      {"a pair is not split", L"ab\xD83D\xDE00" L"cdef", 65, L"ab..."},
      {"a pair kept whole", L"ab\xD83D\xDE00" L"cdef", 70, L"ab\xD83D\xDE00..."},
      {"a character beyond 16 bits", L"ab\U0001F600cdef", 60, L"ab\U0001F600..."},
  };
  for (const Case& c : cases) EXPECT_EQ(FitBalloonLine(c.text, c.width, measure), CString(c.expected)) << c.name;
}

// Two cuts follow each other. The display subject is first limited by length, 96 characters and
// the dots making 99 of the 120, and then by the pixels the balloon has for it.
TEST(BalloonFitText, LongSubjectIsCutThenFitted) {
  CString subject;
  for (int i = 0; i < 120; ++i) subject += static_cast<wchar_t>(L'a' + i % 26);
  CBalloonToolTipMailInfo item = Items({subject.GetString()})[0];
  ASSERT_EQ(item.m_strDispSubject.GetLength(), 99);
  EXPECT_EQ(item.m_strDispSubject.Left(96), subject.Left(96));
  EXPECT_EQ(item.m_strDispSubject.Mid(96), L"...");

  FakeMeasure measure;
  const CBalloonMetrics m = MakeBalloonMetrics(96);
  // At 96 dpi the right edge is about 37.6, which leaves 662 pixels. The title font takes 12 a
  // unit, so 99 units would need 1188 and at most 55 can stay.
  const int width = static_cast<int>(700 - m.RightEdge());
  FitBalloonText(item, width, measure);
  EXPECT_LE(measure.TitleWidth(item.m_strDispSubject), width);
  EXPECT_LT(item.m_strDispSubject.GetLength(), 99);
  EXPECT_EQ(item.m_strDispSubject.Right(3), L"...");
  EXPECT_EQ(item.m_strDispSender, L"sender1");  // short enough already
}

// The main window fits every new mail's lines; the balloon then finds the
// widest mail from the widths the fitting measured, not by measuring every
// mail again (50,000 of them after a large box's first access).
TEST(BalloonFitText, TheWidestMailIsFoundFromTheFittedWidths) {
  std::vector<CBalloonToolTipMailInfo> items;
  for (int i = 0; i < 1000; ++i) {
    CBalloonToolTipMailInfo item;
    item.m_strDispSubject = CString(L'a', 5 + (i * 37) % 50);  // the widest: 54 letters, first at i = 27
    item.m_strDispSender.Format(L"sender%d", i);
    item.m_strPosition.Format(L"%d / 1000 件", i + 1);
    items.push_back(item);
  }
  // 80 letters would take 960 pixels. 700 has room for 58 units, or 696 pixels, which is still
  // more than the 54 * 12 = 648 of the longest uncut subject.
  items.back().m_strDispSubject = CString(L'b', 80);  // cut to fit: the widest all the same
  FakeMeasure fitting;
  // The fitting has its own measure, so the counters of the two fixtures below start at 0 and
  // count only what their models do.
  for (auto& item : items) FitBalloonText(item, 700, fitting);
  // The recorded width is that of the line after shortening, not of the text that went in.
  EXPECT_EQ(items.back().m_nDispSubjectWidth, fitting.TitleWidth(items.back().m_strDispSubject));
  EXPECT_EQ(items[3].m_nDispSenderWidth, fitting.TextWidth(L"sender3"));
  // The same lines without their widths, as a balloon without a width
  // limit gets them: measured there.
  std::vector<CBalloonToolTipMailInfo> unmeasured = items;
  // -1 marks a width as not measured yet, and the model then has to measure that line itself.
  for (auto& item : unmeasured) item.m_nDispSubjectWidth = item.m_nDispSenderWidth = -1;
  BalloonFixture recorded(items), again(unmeasured);
  ASSERT_TRUE(recorded.model.Rebuild());
  ASSERT_TRUE(again.model.Rebuild());
  EXPECT_LT(recorded.measure.texts, 20);  // the shown mail's layout only
  // Two lines for each of the 1000 mails, subject and sender.
  EXPECT_GE(again.measure.texts, 2000);
  // The first turn comes at 3000 ms and resizes the balloon for the widest mail. Only then does
  // the layout depend on the widths that were searched.
  recorded.Run(3000);
  again.Run(3000);
  EXPECT_EQ(recorded.view.layout.bodyWidth, again.view.layout.bodyWidth);
  // Index 999 is the last mail, the one that was cut: both ways must find it, not the 54-letter
  // subject at 27.
  EXPECT_EQ(recorded.view.layout.bodyWidth, recorded.model.LayoutFor(999).bodyWidth);
}

TEST(BalloonAnchor, PointsFromTheTrayIconOrFallsBack) {
  const PlacementRect screen{0, 0, 1280, 800};
  struct Case {
    const char* name;
    bool given;
    PlacementRect icon;
    PlacementRect work;
    // From an icon, the point is the icon's centre moved 12 pixels away from the panel's edge: the
    // centre 784 becomes 772 above a bottom panel, and 16 becomes 28 below a top one. Without a
    // usable icon it is the last pixel of the work area, (1279, 767), or of the screen if no work
    // area is known.
    PlacementPoint point;
    bool fromIcon;
  };
  // A 32-pixel panel (16-pixel icon 8 pixels in): (32 - 16) / 4 + 8 = 12.
  const Case cases[] = {
      {"panel at the bottom", true, {1200, 776, 1216, 792}, {0, 0, 1280, 768}, {1208, 772}, true},
      {"panel at the top", true, {1200, 8, 1216, 24}, {0, 32, 1280, 800}, {1208, 28}, true},
      {"panel at the left", true, {8, 700, 24, 716}, {32, 0, 1280, 800}, {28, 708}, true},
      {"panel at the right", true, {1256, 700, 1272, 716}, {0, 0, 1248, 800}, {1252, 708}, true},
      {"no rectangle", false, {}, {0, 0, 1280, 768}, {1279, 767}, false},
      {"not embedded yet", true, {0, 0, 16, 0}, {0, 0, 1280, 768}, {1279, 767}, false},
      {"no work area known", false, {}, {}, {1279, 799}, false},
  };
  for (const Case& c : cases) {
    CBalloonAnchorInput in;
    in.iconGiven = c.given;
    in.icon = c.icon;
    in.screen = screen;
    in.workArea = c.work;
    in.smallIcon = 16;
    const CBalloonAnchor a = FindBalloonAnchor(in);
    EXPECT_EQ(a.point, c.point) << c.name;
    EXPECT_EQ(a.fromIcon, c.fromIcon) << c.name;
    // The log line is written only for the fallback, so it has to be empty exactly when the point
    // comes from the icon.
    EXPECT_EQ(a.logLine.IsEmpty(), c.fromIcon) << c.name;
  }
  // Nothing is set about the icon here. The table above only asks whether there is a log line;
  // this checks its wording.
  CBalloonAnchorInput none;
  none.screen = screen;
  none.workArea = {0, 0, 1280, 768};
  EXPECT_EQ(FindBalloonAnchor(none).logLine, L"CNotifyBalloon::SetPosition: Fix Point (0, 0)->(1279, 767)");
}

TEST(BalloonAnchor, TrayRectUsable) {
  struct Case {
    bool given;
    PlacementRect r;
    bool usable;
  };
  // A rectangle is refused when it was not given, when it has no width, or when it lies at the
  // origin with both left and top at 0. A single 0 is accepted, as the last two cases show,
  // because an icon may touch one edge of the screen.
  const Case cases[] = {
      {true, {1200, 776, 1216, 792}, true}, {false, {1200, 776, 1216, 792}, false}, {true, {5, 5, 5, 21}, false},
      {true, {0, 0, 16, 16}, false},        {true, {2, 0, 18, 16}, true},            {true, {0, 2, 16, 18}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsTrayRectUsable(c.given, c.r), c.usable) << c.r.left << "," << c.r.top << "," << c.r.right;
}

TEST(BalloonAnchor, FrameHangsTowardsTheScreenCentre) {
  const PlacementRect screen{0, 0, 1280, 800};
  // Top-right tray: below the point, the stem up, inset from the right.
  CBalloonFrame f = PlaceBalloonFrame({1208, 28}, 300, 60, screen);
  EXPECT_TRUE(f.stemAtTop);
  // The window includes the stem, so its edge lies on the anchor point and the body starts one
  // stem length further on.
  EXPECT_EQ(f.window.top, 28);
  EXPECT_EQ(f.window.Height(), 60 + kBalloonStemLength);
  // stemX counts from the window's left edge, so the two have to be added to get back to the
  // anchor's x.
  EXPECT_EQ(f.window.left + f.stemX, 1208);
  // Bottom-left: above the point, the stem down.
  f = PlaceBalloonFrame({28, 772}, 300, 60, screen);
  EXPECT_FALSE(f.stemAtTop);
  EXPECT_EQ(f.window.bottom, 772);
  EXPECT_EQ(f.window.left + f.stemX, 28);
  // At the very corner the body stays on the screen; the stem leans out of
  // the rounded corner.
  f = PlaceBalloonFrame({1279, 767}, 300, 60, screen);
  EXPECT_EQ(f.window.right, 1280);
  // With the right edge at 1280, a body 300 wide starts at 980 and the point would lie at 299,
  // inside the rounded corner. The stem's middle stops half its width before the corner begins.
  EXPECT_LE(f.stemX, 300 - kBalloonCornerRadius - kBalloonStemWidth / 2);
}

TEST(BalloonLines, CounterLineByCountAndTurning) {
  {
    BalloonFixture f(Items({L"one"}));
    ASSERT_TRUE(f.model.Rebuild());
    // A single mail shows the count instead of a position, and no turn is armed since there is
    // nothing to turn to.
    EXPECT_EQ(f.model.BodyOf(0), L"sender1\n1 件");
    EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerTurn));
    f.model.OnWheel(-120);  // one mail: the wheel shows nothing else
    EXPECT_EQ(f.model.Current(), 0);
    EXPECT_EQ(f.model.BodyOf(0), L"sender1\n1 件");
  }
  {
    BalloonFixture f(Items({L"one", L"two", L"three"}));
    ASSERT_TRUE(f.model.Rebuild());
    EXPECT_EQ(f.model.BodyOf(0), L"sender1\n1 / 3 件");
    EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerTurn));
  }
  {
    CBalloonSettings s = DefaultBalloon();
    s.m_bTurning = FALSE;
    BalloonFixture f(Items({L"one", L"two", L"three"}), s);
    ASSERT_TRUE(f.model.Rebuild());
    // With turning off, the first mail shows how many there are. Once the wheel has moved to
    // another mail, the position is shown even though turning is off.
    EXPECT_EQ(f.model.BodyOf(0), L"sender1\n3 件");
    f.model.OnWheel(-120);
    EXPECT_EQ(f.model.BodyOf(1), L"sender2\n2 / 3 件");
  }
  BalloonFixture empty({});
  // With no items Rebuild returns false and leaves the view hidden, so a caller can tell that no
  // balloon came up.
  EXPECT_FALSE(empty.model.Rebuild());
  EXPECT_FALSE(empty.view.shown);
}

TEST(BalloonTurning, JumpThenScrollsOnTheVirtualClock) {
  BalloonFixture f(Items({L"one", L"two", L"the widest subject of the three"}));
  ASSERT_TRUE(f.model.Rebuild());
  EXPECT_TRUE(f.view.shown);
  // ShowState is 0 while the balloon has the first mail's size, and 2 once it has been sized for
  // the widest one.
  EXPECT_EQ(f.model.ShowState(), 0);
  const int firstWidth = f.view.layout.bodyWidth;

  f.Run(2999);
  EXPECT_EQ(f.model.Current(), 0);
  // After 3 s the first turn is a jump: away, resized for the widest mail.
  f.Run(3000);
  EXPECT_FALSE(f.view.shown);
  EXPECT_EQ(f.model.Current(), 1);
  EXPECT_EQ(f.model.ShowState(), 2);
  // The model counts as busy during the 300 ms between hiding and showing again, from 3000 to
  // 3300.
  EXPECT_TRUE(f.model.IsBusy());
  EXPECT_GT(f.view.layout.bodyWidth, firstWidth);
  EXPECT_EQ(f.view.layout.bodyWidth, f.model.LayoutFor(2).bodyWidth);
  f.Run(3299);
  EXPECT_FALSE(f.view.shown);
  f.Run(3300);
  EXPECT_TRUE(f.view.shown);
  EXPECT_FALSE(f.model.IsBusy());
  EXPECT_EQ(f.Counter(), L"2 / 3 件");
  // The jump goes through hide and show; no strip position may have been drawn for it.
  EXPECT_TRUE(f.view.positions.empty());

  // Two seconds later mail 3 scrolls in, one pixel per 10 ms of the pane.
  f.Run(5299);
  EXPECT_FALSE(f.model.IsScrolling());
  f.Run(5300);
  ASSERT_TRUE(f.model.IsScrolling());
  ASSERT_EQ(f.view.strips.size(), 2u);
  // The pair holds the index of the mail that leaves and of the one that comes. Current is already
  // the new mail when the scroll starts, not only when it ends.
  EXPECT_EQ(f.view.strips.back(), std::make_pair(1, 2));
  EXPECT_EQ(f.model.Current(), 2);
  const int pane = f.view.layout.paneHeight;
  ASSERT_GT(pane, 10);
  // The run lasts 10 ms for each pixel of the pane, so a pane of 50 pixels would end at 5800. The
  // test takes the height from the layout to stay independent of the metrics.
  const ULONGLONG runEnd = 5300 + static_cast<ULONGLONG>(pane) * 10;
  f.Run(runEnd - 1);
  EXPECT_TRUE(f.model.IsScrolling());
  EXPECT_LT(f.model.ScrollPosition(), pane);
  for (size_t i = 1; i < f.view.positions.size(); ++i) EXPECT_GE(f.view.positions[i], f.view.positions[i - 1]);
  // The position moves only on a tick, and the tick that finds the run over may come after its
  // computed end. One tick length is allowed for that, here and for the next turn below.
  f.Run(runEnd + kBalloonScrollTickMinMs);
  EXPECT_FALSE(f.model.IsScrolling());
  EXPECT_EQ(f.view.positions.back(), pane);
  EXPECT_EQ(f.Counter(), L"3 / 3 件");
  // The ticks are slower than a pixel's time: several pixels a tick.
  EXPECT_LT(f.view.positions.size(), static_cast<size_t>(pane));

  // And two seconds after that, mail 1 again.
  const ULONGLONG ended = f.timers.now;
  f.Run(ended + 2000 + kBalloonScrollTickMinMs);
  EXPECT_EQ(f.model.Current(), 0);
  EXPECT_EQ(f.Counter(), L"1 / 3 件");
}

TEST(BalloonTurning, WheelNeverWrapsNorAnimates) {
  BalloonFixture f(Items({L"one", L"two", L"three"}));
  ASSERT_TRUE(f.model.Rebuild());
  // Before the first turn: sized for the widest and shown again at once.
  f.model.OnWheel(-120);
  EXPECT_TRUE(f.view.shown);
  EXPECT_EQ(f.model.ShowState(), 2);
  // The wheel ends the turning for good, and as the balloon is shown again within the call, no
  // timer for showing it is left waiting.
  EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerTurn));
  EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerReshow));
  // Starting from mail 2 at index 1: down to 2, held at 2, back up to 1 and 0, held at 0. A delta
  // of 0 moves nothing.
  const struct {
    int delta, current;
  } steps[] = {{-120, 2}, {-120, 2}, {120, 1}, {120, 0}, {120, 0}, {0, 0}};
  for (const auto& s : steps) {
    f.model.OnWheel(s.delta);
    EXPECT_EQ(f.model.Current(), s.current) << s.delta;
    EXPECT_FALSE(f.model.IsScrolling());
  }
  // A minute holds many turn times, so a turn left armed would have changed the mail or drawn a
  // position.
  f.Run(60000);
  EXPECT_EQ(f.model.Current(), 0);
  EXPECT_TRUE(f.view.positions.empty());

  CBalloonSettings off = DefaultBalloon();
  off.m_bScrollByMouseWheel = FALSE;
  BalloonFixture g(Items({L"one", L"two"}), off);
  ASSERT_TRUE(g.model.Rebuild());
  g.model.OnWheel(-120);
  EXPECT_EQ(g.model.Current(), 0);
  EXPECT_FALSE(g.timers.IsArmed(kBalloonTimerTurn));  // the wheel stopped the turning all the same
}

TEST(BalloonTurning, CloseCancelsAScroll) {
  BalloonFixture f(Items({L"one", L"two", L"three"}));
  ASSERT_TRUE(f.model.Rebuild());
  // The scroll starts at 5300, so at 5350 it is 50 ms into its run.
  f.Run(5350);
  ASSERT_TRUE(f.model.IsScrolling());
  f.model.Close(false, true);
  EXPECT_FALSE(f.model.IsScrolling());
  EXPECT_FALSE(f.model.IsBusy());
  EXPECT_FALSE(f.view.shown);
  // Not only the scroll but also the watch and the turn have to be stopped; a timer left behind
  // could bring the closed balloon back.
  EXPECT_TRUE(f.timers.armed.empty());
  const size_t drawn = f.view.positions.size();
  f.Run(60000);
  EXPECT_EQ(f.view.positions.size(), drawn);
  EXPECT_FALSE(f.view.shown);
}

TEST(BalloonTurning, PointerStopsTurningAndLeavingCloses) {
  BalloonFixture f(Items({L"one", L"two", L"three"}));
  ASSERT_TRUE(f.model.Rebuild());
  f.Run(5350);
  ASSERT_TRUE(f.model.IsScrolling());
  f.model.OnMouseMove();
  // The pointer ends the turning at once but does not cut off a scroll that is under way, so the
  // text does not stop between two mails.
  EXPECT_FALSE(f.model.IsTurning());
  // The running scroll finishes; no further turn is armed.
  f.Run(10000);
  EXPECT_FALSE(f.model.IsScrolling());
  EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerTurn));
  // The result tells whether leaving closed the balloon: true here, and false below where closing
  // by the mouse is off.
  EXPECT_TRUE(f.model.OnMouseLeave());
  EXPECT_FALSE(f.view.shown);
  EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerWatch));

  CBalloonSettings stay = DefaultBalloon();
  stay.m_bCloseByMouseMove = FALSE;
  BalloonFixture g(Items({L"one", L"two"}), stay);
  ASSERT_TRUE(g.model.Rebuild());
  g.model.OnMouseMove();
  // Without closing by mouse move, the pointer does not end the turning either.
  EXPECT_TRUE(g.model.IsTurning());
  EXPECT_FALSE(g.model.OnMouseLeave());
  EXPECT_TRUE(g.view.shown);
}

TEST(BalloonScreenSaver, HidesAndComesBackHalfASecondAfter) {
  BalloonFixture f(Items({L"one"}));
  ASSERT_TRUE(f.model.Rebuild());
  f.timers.saver = true;
  // The saver is noticed by the watch timer, not at the moment it starts, so at least one watch
  // period has to pass.
  f.Run(1000 + kBalloonWatchMs);
  EXPECT_FALSE(f.view.shown);
  EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerWatch));  // hidden, still watching
  f.Run(20000);
  EXPECT_FALSE(f.view.shown);
  f.timers.saver = false;
  // The watch notices the end of the saver and arms the timer that shows the balloon again. The
  // checks to the millisecond below need a watch tick to fall exactly on 20000, which matters if
  // that time or the period is changed.
  f.Run(20000 + kBalloonWatchMs);
  EXPECT_FALSE(f.view.shown);
  EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerBack));
  f.Run(20000 + kBalloonWatchMs + kBalloonBackMs - 1);
  EXPECT_FALSE(f.view.shown);
  f.Run(20000 + kBalloonWatchMs + kBalloonBackMs);
  EXPECT_TRUE(f.view.shown);
  EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerWatch));
  // Shown, with nothing over it: no raise from the watch, only from a
  // change of the stacking.
  EXPECT_TRUE(f.model.OnStackingChanged(false, false));
  // Either argument alone is enough to hold the raise back.
  EXPECT_FALSE(f.model.OnStackingChanged(true, false));
  EXPECT_FALSE(f.model.OnStackingChanged(false, true));
}

TEST(BalloonInput, ClicksAndMenuCommands) {
  struct Case {
    const char* name;
    BOOL close, disp, mailer;
    bool closed, list, start;
  };
  const Case cases[] = {
      {"defaults: close and list", TRUE, TRUE, FALSE, true, true, false},
      {"both actions", TRUE, TRUE, TRUE, true, true, true},
      {"mailer only, stays", FALSE, FALSE, TRUE, false, false, true},
      {"nothing", FALSE, FALSE, FALSE, false, false, false},
  };
  for (const Case& c : cases) {
    CBalloonSettings s = DefaultBalloon();
    s.m_bCloseByMouseClick = c.close;
    s.m_bDispByMouseClick = c.disp;
    s.m_bMailerExecByMouseClick = c.mailer;
    BalloonFixture f(Items({L"one", L"two"}), s);
    ASSERT_TRUE(f.model.Rebuild());
    // The model closes its own view but only reports the rest: the returned flags tell the window
    // what to post.
    const CBalloonPosts p = f.model.OnLeftUp();
    EXPECT_EQ(p.closeByUser, c.closed) << c.name;
    EXPECT_EQ(f.view.shown, !c.closed) << c.name;
    EXPECT_EQ(p.showList, c.list) << c.name;
    EXPECT_EQ(p.startMailer, c.start) << c.name;
  }

  BalloonFixture f(Items({L"one", L"two"}));
  ASSERT_TRUE(f.model.Rebuild());
  // The turn has to wait while the menu is open, or the mail under it would change.
  f.model.OnMenuOpened();
  EXPECT_FALSE(f.timers.IsArmed(kBalloonTimerTurn));
  f.Run(100000);  // nothing but timer 7 counts while the menu is open
  EXPECT_EQ(f.model.Current(), 0);
  const struct {
    UINT command;
    bool list, start, notice;
  } commands[] = {{kBalloonCmdList, true, false, true},
                  {kBalloonCmdMailer, false, true, true},
                  {kBalloonCmdClose, false, false, true},
                  {0, false, false, false}};
  // The commands all go to the same open menu. Command 0 stands for a menu left without a choice:
  // it asks for nothing, but still arms the timer that ends the menu state.
  for (const auto& c : commands) {
    const CBalloonPosts p = f.model.OnMenuCommand(c.command);
    EXPECT_EQ(p.showList, c.list) << c.command;
    EXPECT_EQ(p.startMailer, c.start) << c.command;
    EXPECT_EQ(p.closedNotice, c.notice) << c.command;
    EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerMenuClosed));
  }
  // Running to the present time fires what is due without moving the clock, so the timer that ends
  // the menu state must have been armed with no delay.
  f.Run(f.timers.now);
  EXPECT_FALSE(f.model.IsMenuOpen());
  EXPECT_TRUE(f.timers.IsArmed(kBalloonTimerTurn));  // turning again, from the first time
  // 3000 is the first turn's time; 2000 would mean that the turning had merely gone on.
  EXPECT_EQ(f.timers.armed[kBalloonTimerTurn].ms, 3000u);
}

TEST(BalloonMenu, ItemsAndTheMailProgramsIcon) {
  auto items = BalloonMenu(L"");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, L"メール一覧");
  EXPECT_EQ(items[1].text, L"メールソフト起動");
  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[2].text, L"閉じる");
  // The second entry starts the mail program, and a path given for it enables the entry.
  EXPECT_TRUE(BalloonMenu(L"/usr/bin/mailer")[1].enabled);

  struct Case {
    const char* name;
    const wchar_t* text;
    const wchar_t* icon;
  };
  // The key has to be exactly Icon within the [Desktop Entry] group; Icon[ja] is a different key.
  // Blanks around the equals sign and at the end of the line, and the CR, do not belong to the
  // value.
  const Case cases[] = {
      {"plain", L"[Desktop Entry]\nName=Mail\nIcon=mail-client\nExec=mail %u\n", L"mail-client"},
      {"CR LF and blanks", L"[Desktop Entry]\r\nIcon = /usr/share/icons/m.png \r\n", L"/usr/share/icons/m.png"},
      {"other group only", L"[Desktop Action New]\nIcon=other\n", L""},
      {"localized key is not the key", L"[Desktop Entry]\nIcon[ja]=x\n", L""},
      {"comment", L"# Icon=no\n[Desktop Entry]\n#Icon=no\n", L""},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDesktopEntryIcon(c.text), CString(c.icon)) << c.name;
}

TEST(BalloonScreenSaver, TheWorkerKeepsTheState) {
  // The mutex guards calls and active, which the worker's callback and the test both use. Both it
  // and the condition variable are declared before state, so they outlive the worker that uses
  // them.
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  bool active = true;
  CScreenSaverState state(
      [&] {
        std::lock_guard<std::mutex> lock(m);
        ++calls;
        cv.notify_all();
        return active;
      },
      std::chrono::milliseconds(1));
  // Still false although the callback would answer true: IsRunning gives the answer kept from the
  // last poll and does not ask.
  EXPECT_FALSE(state.IsRunning());
  state.Start();
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return calls >= 1; });
  }
  // The wait above can end while the callback has not returned yet, before its answer is kept. The
  // test relies on Stop to let that poll finish before IsRunning is read.
  state.Stop();
  EXPECT_TRUE(state.IsRunning());
  {
    // The lock has its own block because PollOnce runs the callback on this thread, and the
    // callback takes the same mutex; holding it across the call would deadlock.
    std::lock_guard<std::mutex> lock(m);
    active = false;
  }
  state.PollOnce();
  EXPECT_FALSE(state.IsRunning());
  state.Stop();  // again: nothing
}
