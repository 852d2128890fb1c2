// The boxes that count down to their default button: their texts, and
// the countdown on a virtual clock.
#include "controls/countdown_box.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "controls/countdown_box_list.h"
#include "controls/ex_message_box.h"

namespace {

TEST(CountdownBox, RemainingTimeLineAndTitle) {
  const struct {
    int seconds;
    const wchar_t* remaining;
    const wchar_t* title;
  } rows[] = {
      {75, L"1分 15秒", L"切断まで 1:15"},
      {60, L"1分 0秒", L"切断まで 1:00"},
      {15, L"15秒", L"切断まで 0:15"},
      {0, L"0秒", L"切断まで 0:00"},
      {3600, L"60分 0秒", L"切断まで60:00"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FormatRemainingTime(r.seconds), CString(r.remaining)) << r.seconds;
    EXPECT_EQ(FormatCountdownLine(L"切断まであと%s", r.seconds), CString(L"切断まであと") + r.remaining);
    EXPECT_EQ(FormatCountdownTitle(L"切断まで%2d:%02d", r.seconds), CString(r.title)) << r.seconds;
  }
  // A line without the time's place is shown as it stands, and nothing
  // else in it is read as a format.
  EXPECT_EQ(FormatCountdownLine(L"100%d done", 5), CString(L"100%d done"));
  EXPECT_EQ(FormatCountdownTitle(L"", 5), CString());
}

// The seconds come from the clock: the line and title change once a
// second whatever the timer's pace, and the box ends once, with its
// default button, when the time is up.
TEST(CountdownBox, TheCountdownEndsOnceWithTheDefaultButton) {
  struct Tick {
    ULONGLONG ms;      // since the start
    bool draw;
    const wchar_t* line;
    int endWith;
  };
  struct Row {
    const char* name;
    CCountdownBoxContent content;
    std::vector<Tick> ticks;
  };
  const Row rows[] = {
      {"redial",
       MakeRedialBoxContent(L"t", L"error", L"あと%s でリダイヤルします（再試行1/2）", 3),
       {{250, false, nullptr, 0},
        {1000, true, L"あと2秒 でリダイヤルします（再試行1/2）", 0},
        {1999, false, nullptr, 0},
        {3000, true, L"あと0秒 でリダイヤルします（再試行1/2）", 1},
        {4000, false, nullptr, 0}}},
      // A late tick (the GUI thread was busy) catches up, and one past the
      // end still ends the box.
      {"disconnect, late ticks",
       MakeAutoDisconnectBoxContent(75, false),
       {{15500, true, L"切断まであと1分 0秒", 0}, {90000, true, L"切断まであと0秒", 2}, {91000, false, nullptr, 0}}},
      {"no countdown", MakeRedialBoxContent(L"t", L"x", L"%s", 0), {{1000, false, nullptr, 0}, {600000, false, nullptr, 0}}},
  };
  const ULONGLONG start = 5000000;
  for (const Row& r : rows) {
    CCountdownBox box(r.content);
    const CCountdownBox::Step first = box.Start(start);
    EXPECT_TRUE(first.draw) << r.name;
    EXPECT_EQ(first.line, FormatCountdownLine(r.content.countdownFormat, r.content.seconds)) << r.name;
    EXPECT_EQ(box.IsCounting(), r.content.seconds > 0) << r.name;
    int ends = 0;
    for (const Tick& t : r.ticks) {
      const CCountdownBox::Step s = box.Tick(start + t.ms);
      EXPECT_EQ(s.draw, t.draw) << r.name << " at " << t.ms;
      if (t.line) {
        EXPECT_EQ(s.line, CString(t.line)) << r.name << " at " << t.ms;
      }
      EXPECT_EQ(s.endWith, t.endWith) << r.name << " at " << t.ms;
      ends += s.endWith != 0;
    }
    EXPECT_EQ(ends, r.content.seconds > 0 ? 1 : 0) << r.name;
  }
  // The disconnect box counts in its title too; the redial box keeps its own.
  CCountdownBox cut(MakeAutoDisconnectBoxContent(75, true));
  EXPECT_EQ(cut.Start(0).title, CString(L"切断まで 1:15"));
  EXPECT_EQ(cut.Tick(1000).title, CString(L"切断まで 1:14"));
  CCountdownBox redial(MakeRedialBoxContent(L"t", L"x", L"%s", 5));
  EXPECT_TRUE(redial.Start(0).title.IsEmpty());
}

// Dialog units of 2 pixels each way: the form's numbers doubled.
const CDialogUnits kDu{8, 16};

CCountdownBoxContent Buttons(const wchar_t* ok, const wchar_t* cancel, const wchar_t* help) {
  CCountdownBoxContent c;
  c.text = L"t";
  c.firstButton = ok;
  c.secondButton = cancel;
  c.helpButton = help;
  return c;
}

TEST(CountdownBoxLayout, EmptyButtonTextsHideAndMoveLongOnesWiden) {
  const struct {
    const char* name;
    CCountdownBoxContent content;
    bool ok, cancel, help;
    PlacementRect okRect, cancelRect;
  } rows[] = {
      {"all three", Buttons(L"OK", L"キャンセル", L"ヘルプ"), true, true, true, {178, 118, 258, 146}, {278, 118, 358, 146}},
      // Halfway towards the other button's place.
      {"no OK", Buttons(L"", L"閉じる", L""), false, true, false, {178, 118, 258, 146}, {228, 118, 308, 146}},
      {"no Cancel", Buttons(L"OK", L"", L""), true, false, false, {228, 118, 308, 146}, {278, 118, 358, 146}},
      // Nine characters: half as wide again, OK to the left, Cancel to the right.
      {"long texts", Buttons(L"123456789", L"いますぐ切断します！", L""), true, true, false, {138, 118, 258, 146},
       {278, 118, 411, 146}},
  };
  for (const auto& r : rows) {
    const CCountdownBoxLayout l = LayoutCountdownBox(r.content, kDu, 92, 24);
    EXPECT_EQ(l.showOk, r.ok) << r.name;
    EXPECT_EQ(l.showCancel, r.cancel) << r.name;
    EXPECT_EQ(l.showHelp, r.help) << r.name;
    EXPECT_EQ(l.ok, r.okRect) << r.name;
    EXPECT_EQ(l.cancel, r.cancelRect) << r.name;
  }
}

TEST(CountdownBoxLayout, TheBoxFitsItsTextAndKeepsTheCountdownLineOnlyWhenItCounts) {
  const struct {
    const char* name;
    int textHeight;
    const wchar_t* countdown;
    int buttonsY, height, lineY;
    bool line;
  } rows[] = {
      // The form's own height: the hidden line's room is taken out.
      {"as the form", 92, L"", 118, 160, 122, false},
      {"as the form, counting", 92, L"あと%s", 148, 190, 122, true},
      {"taller text", 192, L"", 218, 260, 222, false},
      // One short line is never shorter than the icon beside it.
      {"short text", 16, L"", 58, 100, 62, false},
  };
  for (const auto& r : rows) {
    CCountdownBoxContent c = Buttons(L"OK", L"", L"");
    c.countdownFormat = r.countdown;
    const CCountdownBoxLayout l = LayoutCountdownBox(c, kDu, r.textHeight, 32);
    EXPECT_EQ(l.ok.top, r.buttonsY) << r.name;
    EXPECT_EQ(l.clientHeight, r.height) << r.name;
    EXPECT_EQ(l.showLine, r.line) << r.name;
    EXPECT_EQ(l.line.top, r.lineY) << r.name;
    EXPECT_LE(l.icon.bottom, l.ok.top) << r.name;
    EXPECT_EQ(l.clientWidth, 552) << r.name;
  }
  // Unplaced notices cascade in five steps.
  std::vector<int> offsets;
  for (int i = 0; i < 7; ++i) offsets.push_back(CascadeOffset(i, 16));
  EXPECT_EQ(offsets, (std::vector<int>{0, 16, 32, 48, 64, 0, 16}));
}

TEST(CountdownBoxLayout, ExMessageBoxGrowsToItsTextAndOkOnlyHasNoCancel) {
  const struct {
    const char* name;
    int mode;
    bool hasText;
    int textHeight;
    bool cancel;
    int okX, buttonsY, height;
  } rows[] = {
      {"OK and Cancel", kExBoxOkCancel, true, 100, true, 286, 154, 194},
      {"OK only: at Cancel's place", kExBoxOkOnly, true, 100, false, 386, 154, 194},
      {"short text shrinks, not under the icon", kExBoxOkCancel, true, 10, true, 286, 94, 134},
      {"empty text keeps the form's size", kExBoxOkCancel, false, 0, true, 286, 104, 144},
      {"empty text, OK only: still no Cancel", kExBoxOkOnly, false, 0, false, 386, 104, 144},
  };
  for (const auto& r : rows) {
    const CExMessageBoxLayout l = LayoutExMessageBox(r.mode, r.hasText, r.textHeight, kDu);
    EXPECT_EQ(l.showCancel, r.cancel) << r.name;
    EXPECT_EQ(l.ok.left, r.okX) << r.name;
    EXPECT_EQ(l.ok.top, r.buttonsY) << r.name;
    EXPECT_EQ(l.clientHeight, r.height) << r.name;
  }
}

TEST(CountdownBoxLayout, TextWrapsAtItsLineBreaksThenAtTheEdge) {
  const auto oneEach = [](const CString& s) { return s.GetLength(); };
  const struct {
    const char* name;
    const wchar_t* text;
    bool atBlanks;
    std::vector<CString> lines;
  } rows[] = {
      {"fits", L"abcde", true, {L"abcde"}},
      {"at the edge", L"abcdefgh", false, {L"abcde", L"fgh"}},
      {"no blanks to break at", L"あいうえおかきくけこさ", true, {L"あいうえお", L"かきくけこ", L"さ"}},
      {"at a blank", L"ab cdefg h", true, {L"ab", L"cdefg", L"h"}},
      {"blanks ignored", L"ab cdefg h", false, {L"ab cd", L"efg h"}},
      {"line breaks of every kind", L"a\r\nb\nc\r\r\nd", false, {L"a", L"b", L"c", L"", L"d"}},
      {"empty", L"", false, {L""}},
  };
  for (const auto& r : rows) EXPECT_EQ(WrapBoxText(r.text, 5, oneEach, r.atBlanks), r.lines) << r.name;
  // A hostile length is cut where the box still fits the screen.
  const std::vector<CString> cut = WrapBoxText(CString(L'x', 100000), 5, oneEach, true);
  ASSERT_EQ(cut.size(), static_cast<size_t>(kMaxBoxTextLines));
  EXPECT_EQ(cut.back(), CString(L"xxxxx…"));
}

TEST(CountdownMsgBoxList, FiveAtMostOneAText) {
  CCountdownMsgBoxList list;
  std::vector<UINT> keys;
  for (const wchar_t* t : {L"a", L"b", L"c", L"d", L"e"}) {
    const CCountdownMsgBoxList::Added added = list.Add(MakeErrorNoticeContent(t));
    EXPECT_NE(added.box, 0u);
    EXPECT_EQ(added.pushedOut, 0u);
    keys.push_back(added.box);
  }
  EXPECT_EQ(list.Add(MakeErrorNoticeContent(L"c")).box, 0u);  // shown already: only logged
  ASSERT_NE(list.TakeForShow(keys[0]), nullptr);
  EXPECT_EQ(list.TakeForShow(keys[0]), nullptr);  // one window per notice

  // The sixth pushes the oldest out; its window is up, so it is to close.
  const CCountdownMsgBoxList::Added sixth = list.Add(MakeErrorNoticeContent(L"f"));
  EXPECT_EQ(sixth.pushedOut, keys[0]);
  EXPECT_TRUE(sixth.pushedOutShown);
  EXPECT_EQ(list.GetCount(), 5u);
  EXPECT_FALSE(list.ContainsText(L"a"));
  EXPECT_EQ(list.IndexOf(keys[1]), 0);
  EXPECT_EQ(list.IndexOf(sixth.box), 4);

  // Pushed out before command 608 came: no window, and 608 finds nothing.
  const CCountdownMsgBoxList::Added seventh = list.Add(MakeErrorNoticeContent(L"g"));
  EXPECT_EQ(seventh.pushedOut, keys[1]);
  EXPECT_FALSE(seventh.pushedOutShown);
  EXPECT_EQ(list.TakeForShow(keys[1]), nullptr);
  EXPECT_EQ(list.IndexOf(keys[1]), -1);

  const std::shared_ptr<const CCountdownBoxContent> g = list.TakeForShow(seventh.box);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->text, CString(L"g"));
  EXPECT_EQ(g->title, CString(L"Quillon －エラー"));
  list.Remove(seventh.box);
  EXPECT_FALSE(list.ContainsText(L"g"));
  EXPECT_NE(list.Add(MakeErrorNoticeContent(L"g")).box, 0u);  // again, once its box is gone
}

// Threads racing with one text list it once; with many texts the list
// never holds more than five, and every search runs under the lock.
TEST(CountdownMsgBoxList, ThreadsListTheSameTextOnce) {
  CCountdownMsgBoxList list;
  std::atomic<int> listed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (list.Add(MakeErrorNoticeContent(L"same")).box) ++listed;
        list.Add(MakeErrorNoticeContent(CString(static_cast<wchar_t>(L'a' + t)) + CString(L'x', i % 7)));
        (void)list.ContainsText(L"same");
        EXPECT_LE(list.GetCount(), kMaxListedBoxes);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_GE(listed.load(), 1);
  EXPECT_EQ(list.GetCount(), kMaxListedBoxes);
}

}  // namespace
