// The boxes that count down to their default button: their texts, and
// the countdown on a virtual clock.
#include "controls/countdown_box.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
