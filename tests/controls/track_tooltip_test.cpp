// The tracking balloon's rules: what its title and text show, its layout
// and place, and what the cursor, a click, the wheel and a leave do.
#include "controls/track_tooltip.h"

#include <gtest/gtest.h>

namespace {

CString Repeat(wchar_t c, int n) { return CString(c, n); }

// A title is fitted in a fixed order: leading line feeds go first, then the length decides. 100
// characters or more become 96 plus three dots, so a cut title is 99 long, no longer than the
// longest whole one. One to nine characters are filled with blanks up to 10, but an empty title
// becomes a single blank and is not filled.
TEST(TrackToolTip, TitleAndTextAsShown) {
  const struct {
    const char* name;
    CString title;
    CString shown;
  } titles[] = {
      {"99 characters whole", Repeat(L'件', 99), Repeat(L'件', 99)},
      {"100 characters cut to 96 and dots", Repeat(L'件', 100), Repeat(L'件', 96) + L"..."},
      {"150 characters cut too", Repeat(L'a', 150), Repeat(L'a', 96) + L"..."},
      {"3 characters padded to 10", L"新着3", CString(L"新着3") + Repeat(L' ', 7)},
      {"10 characters as they are", L"0123456789", L"0123456789"},
      {"empty shows one blank", L"", L" "},
      {"only line feeds show one blank", L"\n\n\n", L" "},
      {"leading line feeds skipped, then padded", L"\n\n件名", CString(L"件名") + Repeat(L' ', 8)},
  };
  for (const auto& r : titles) EXPECT_EQ(MakeTrackTipTitle(r.title), r.shown) << r.name;

  // The balloon's text loses its leading line feeds and nothing else: inner line feeds and a
  // leading blank stay, and a short text is not padded as a title is.
  const struct {
    CString text;
    CString shown;
  } texts[] = {
      {L"\n\n本文", L"本文"}, {L"", L" "}, {L"\n", L" "}, {L"一行目\n\n二行目", L"一行目\n\n二行目"}, {L" 空白", L" 空白"},
  };
  for (const auto& r : texts) EXPECT_EQ(MakeTrackTipText(r.text), r.shown);
}

// The setters report false and store nothing until OnCreated has run, and again after OnClosed, so
// a caller has to create the balloon before it fills it.
TEST(TrackToolTip, TextsChangeOnlyOnceCreated) {
  CTrackToolTip tip;
  EXPECT_FALSE(tip.SetText(L"早すぎる"));
  EXPECT_FALSE(tip.SetTitleAndText(L"本文", L"題", TTI_INFO));
  EXPECT_FALSE(tip.Hide());
  EXPECT_TRUE(tip.GetText().IsEmpty());

  tip.OnCreated(0, TTF_TRACK | TTF_ABSOLUTE);
  EXPECT_TRUE(tip.IsFading()) << "no TTS_NOFADE";
  ASSERT_TRUE(tip.SetTitleAndText(L"\n本文", L"題", TTI_WARNING));
  EXPECT_EQ(tip.GetText(), CString(L"本文"));
  // One character of title and nine blanks make the minimum of 10; the text set in the same call
  // gets no padding.
  EXPECT_EQ(tip.GetTitle(), CString(L"題") + Repeat(L' ', 9));
  EXPECT_EQ(tip.GetTitleIcon(), TTI_WARNING);
  ASSERT_TRUE(tip.EnableFade(false));
  EXPECT_FALSE(tip.IsFading());

  tip.OnClosed();
  EXPECT_FALSE(tip.SetText(L"閉じた後"));
  // Closing keeps the last text readable; the refused SetText does not replace it.
  EXPECT_EQ(tip.GetText(), CString(L"本文"));
  CTrackToolTip plain;
  plain.OnCreated(TTS_NOFADE, TTF_TRACK);
  EXPECT_FALSE(plain.IsFading());
}

// Every row starts a follow successfully, yet only the row with SetFollow(true) yields Follow: a
// stored offset alone does not make the balloon move with the cursor.
TEST(TrackToolTip, CursorOverTheBalloon) {
  const PlacementRect owner{100, 100, 500, 400};
  const struct {
    const char* name;
    bool shown, follow, hasOwner;
    PlacementPoint cursor;
    CTrackToolTip::MoveStep::Kind kind;
  } rows[] = {
      {"inside the owner: redrawn", true, false, true, {200, 200}, CTrackToolTip::MoveStep::Update},
      {"inside the owner, following: moved", true, true, true, {200, 200}, CTrackToolTip::MoveStep::Follow},
      {"outside the owner: hidden", true, false, true, {600, 200}, CTrackToolTip::MoveStep::Hide},
      {"on the owner's right edge counts as outside", true, false, true, {500, 200}, CTrackToolTip::MoveStep::Hide},
      {"no owner: hidden", true, false, false, {200, 200}, CTrackToolTip::MoveStep::Hide},
      {"not shown: hidden", false, false, true, {200, 200}, CTrackToolTip::MoveStep::Hide},
  };
  for (const auto& r : rows) {
    CTrackToolTip tip;
    tip.OnCreated(0, TTF_TRACK);
    tip.SetShown(r.shown);
    tip.SetFollow(r.follow);
    ASSERT_TRUE(tip.BeginFollow({150, 150}, {170, 180, 370, 240}));
    const CTrackToolTip::MoveStep step = tip.OnMouseMove(r.cursor, r.hasOwner ? &owner : nullptr);
    EXPECT_EQ(step.kind, r.kind) << r.name;
    if (r.kind == CTrackToolTip::MoveStep::Follow) {
      // The offset is the balloon's top-left less the starting cursor, (170 - 150, 180 - 150) =
      // (20, 30); added to the cursor at (200, 200) it gives (220, 230).
      EXPECT_EQ(step.to, (PlacementPoint{220, 230})) << r.name;
    }
  }
}

TEST(TrackToolTip, FollowingNeedsAWidth) {
  CTrackToolTip tip;
  // The rectangle's left and right are both 50, so its width is 0 and no offset is kept, although
  // it has a height.
  EXPECT_FALSE(tip.BeginFollow({10, 10}, {50, 50, 50, 80}));
  EXPECT_FALSE(tip.IsFollowing());
  EXPECT_TRUE(tip.BeginFollow({10, 10}, {50, 60, 150, 80}));
  EXPECT_TRUE(tip.IsFollowing());
  // The offset here is (50 - 10, 60 - 10) = (40, 50), so a cursor at (110, 10) puts the balloon at
  // (150, 60).
  EXPECT_EQ(tip.FollowPosition({110, 10}), (PlacementPoint{150, 60}));
  EXPECT_FALSE(tip.BeginFollow({10, 10}, {}));
  EXPECT_FALSE(tip.IsFollowing()) << "a failed start clears an earlier offset";
}

TEST(TrackToolTip, AClickGoesToTheCallbackWhichHidingClears) {
  CTrackToolTip tip;
  tip.OnCreated(0, TTF_TRACK);
  tip.SetShown(true);
  EXPECT_FALSE(tip.OnButtonDown()) << "no callback: the click passes";
  int clicks = 0;
  tip.SetClickCallback([&] { ++clicks; });
  EXPECT_TRUE(tip.OnButtonDown());
  EXPECT_EQ(clicks, 1);
  // A callback that hides the balloon (as the new-mail balloon does) runs
  // to its end.
  tip.SetClickCallback([&] {
    ++clicks;
    tip.Hide();
  });
  // Hide drops the stored callback while that same callback is still running, so OnButtonDown must
  // keep the function alive until it returns. The click still counts as handled, though no
  // callback is left by then.
  EXPECT_TRUE(tip.OnButtonDown());
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(tip.HasClickCallback());
  EXPECT_FALSE(tip.IsShown());
  EXPECT_FALSE(tip.OnButtonDown());
}

// Hover mode turns on one armed flag: the first move asks for a leave notice, later moves ask for
// nothing, and a leave hides the balloon only if a notice was armed and no click callback is set.
TEST(TrackToolTip, HoverModeWatchesTheBalloonItself) {
  CTrackToolTip tip;
  tip.OnCreated(0, TTF_TRACK);
  tip.SetShown(true);
  EXPECT_EQ(tip.OnMouseLeave(), CTrackToolTip::LeaveStep::Pass) << "outside hover mode";
  tip.SetHoverMode(true);
  EXPECT_EQ(tip.OnMouseLeave(), CTrackToolTip::LeaveStep::Consume) << "no leave armed yet";
  // With no owner given, a move outside hover mode would answer Hide; here the owner plays no
  // part.
  EXPECT_EQ(tip.OnMouseMove({0, 0}, nullptr).kind, CTrackToolTip::MoveStep::ArmLeave);
  EXPECT_EQ(tip.OnMouseMove({1, 1}, nullptr).kind, CTrackToolTip::MoveStep::Nothing) << "armed once";
  tip.SetClickCallback([] {});
  EXPECT_EQ(tip.OnMouseLeave(), CTrackToolTip::LeaveStep::Consume) << "a clickable balloon stays";
  tip.SetClickCallback(nullptr);
  // The leave that the callback held back did not use up the armed notice, so this one hides
  // without another move in between.
  EXPECT_EQ(tip.OnMouseLeave(), CTrackToolTip::LeaveStep::Hide);
  EXPECT_EQ(tip.OnMouseLeave(), CTrackToolTip::LeaveStep::Consume) << "the leave was used up";
  // The wheel scrolls what lies under the balloon: the next move arms a
  // new leave request.
  tip.OnMouseMove({0, 0}, nullptr);
  // A wheel turn of zero leaves the notice armed; only a real turn, in this case -120, makes the
  // next move arm again.
  tip.OnMouseWheel(0);
  EXPECT_EQ(tip.OnMouseMove({0, 0}, nullptr).kind, CTrackToolTip::MoveStep::Nothing);
  tip.OnMouseWheel(-120);
  EXPECT_EQ(tip.OnMouseMove({0, 0}, nullptr).kind, CTrackToolTip::MoveStep::ArmLeave);
  EXPECT_TRUE(tip.OnTimer(CTrackToolTip::kHideTimerId));
  EXPECT_FALSE(tip.OnTimer(2));
}

TEST(TrackToolTip, LayoutOfTitleIconAndText) {
  // Icon 16, title 120 x 14, text 300 x 45.
  const CTrackTipLayout full = LayoutTrackTip({120, 14}, 16, {300, 45});
  // An outer margin of 8 and gaps of 6 explain the numbers. The title starts at 8 + 16 + 6 = 30
  // and is centred on the icon, 8 + (16 - 14) / 2 = 9. The text starts at 8 + 16 + 6 = 30 down,
  // and the size is 8 + 300 + 8 = 316 by 30 + 45 + 8 = 83.
  EXPECT_EQ(full.icon, (PlacementPoint{8, 8}));
  EXPECT_EQ(full.title, (PlacementPoint{30, 9}));
  EXPECT_EQ(full.text, (PlacementPoint{8, 30}));
  EXPECT_EQ(full.size, (CTipSize{316, 83}));
  // A long title sets the width; without a title there is no title line
  // and an icon is not drawn.
  EXPECT_EQ(LayoutTrackTip({400, 14}, 16, {100, 15}).size.cx, 438);
  const CTrackTipLayout bare = LayoutTrackTip({0, 0}, 16, {100, 15});
  EXPECT_EQ(bare.text, (PlacementPoint{8, 8}));
  EXPECT_EQ(bare.size, (CTipSize{116, 31}));
}

TEST(TrackToolTip, LongLinesWrap) {
  auto tenPerChar = [](const CString& s) { return 10 * s.GetLength(); };
  const struct {
    const char* name;
    CString text;
    int width;
    std::vector<CString> lines;
  } rows[] = {
      {"Japanese breaks between characters", L"あいうえおかきくけこさし", 50,
       {L"あいうえお", L"かきくけこ", L"さし"}},
      {"after the last blank that fits", L"new mail from you", 90, {L"new mail", L"from you"}},
      {"CR LF and LF break lines", L"一\r\n二\n\n三", 50, {L"一", L"二", L"", L"三"}},
      {"a blank at the break is dropped", L"abcde fgh", 50, {L"abcde", L"fgh"}},
      {"one character wider than the width still shows", L"ab", 5, {L"a", L"b"}},
  };
  // Each line takes at least one character even when that is too wide, which keeps the wrapping
  // moving forward. An empty line between two line feeds stays as an empty entry.
  for (const auto& r : rows) EXPECT_EQ(WrapTrackTipText(r.text, r.width, tenPerChar), r.lines) << r.name;
  // A line that fits is measured once as a whole: the sheets wrap every
  // tip of a page as it is first shown.
  int measured = 0;
  auto counting = [&](const CString& s) {
    ++measured;
    return 10 * s.GetLength();
  };
  EXPECT_EQ(WrapTrackTipText(L"メールチェックの時刻\r\nになると", 500, counting),
            (std::vector<CString>{L"メールチェックの時刻", L"になると"}));
  // Two lines, both within 500, cost one measurement each; measuring character by character would
  // raise the count.
  EXPECT_EQ(2, measured);
}

TEST(TrackToolTip, WhereTheBalloonGoes) {
  const CDisplayArea displays[] = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
      {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}},
  };
  const CTipSize size{300, 80};
  const struct {
    const char* name;
    PlacementPoint point;
    UINT flags;
    PlacementRect rect;
  } rows[] = {
      {"absolute: top-left on the point", {400, 300}, TTF_TRACK | TTF_ABSOLUTE, {400, 300, 700, 380}},
      {"absolute near the right edge: pushed back", {1800, 300}, TTF_TRACK | TTF_ABSOLUTE, {1620, 300, 1920, 380}},
      {"stemmed: below the point", {400, 300}, TTF_TRACK, {384, 312, 684, 392}},
      {"stemmed near the bottom: above it", {400, 1000}, TTF_TRACK, {384, 908, 684, 988}},
      {"on the second display: its own work area", {3100, 990}, TTF_TRACK | TTF_ABSOLUTE,
       {2900, 944, 3200, 1024}},
  };
  // A stemmed balloon sits 16 left of and 12 below its point: (400, 300) gives (384, 312). At y
  // 1000 its bottom would be 1000 + 12 + 80 = 1092, too low, so it flips to 1000 - 12 - 80 = 908.
  // An absolute one is pushed back instead: 1800 + 300 passes 1920, so its left becomes 1620.
  for (const auto& r : rows) EXPECT_EQ(PlaceTrackTip(r.point, size, r.flags, displays), r.rect) << r.name;
}

}  // namespace
