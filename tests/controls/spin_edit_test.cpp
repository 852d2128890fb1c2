// The spin edits' stepping over the owner's list and the grid past it, the
// special word, units and what typed text reads back as, and the change
// reporting with a quiet delay.
#include "controls/spin_edit.h"

#include <gtest/gtest.h>

namespace {

const std::vector<int> kRepeatValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9999};
const std::vector<int> kKeepDays = {0,   1,   2,   3,   7,   10,  15,  30,  60,  90,
                                    120, 150, 180, 210, 240, 270, 300, 330, 365, 730};

CIntSpinRules RepeatRules() {
  CIntSpinRules r;
  r.SetValues(kRepeatValues, 0, 0);
  r.SetSuffix(L"回");
  r.SetSpecialValueText(9999, L"永久に");
  return r;
}

TEST(SpinEdit, StepsWalkTheListThenTheGridUpToTheLimit) {
  CIntSpinRules repeat = RepeatRules();
  CIntSpinRules keep;
  keep.SetValues(kKeepDays, 1825, 0);
  CIntSpinRules shortList;
  shortList.SetValues({0, 1, 2, 3, 7, 10, 15, 30}, 0, 0);
  const struct {
    const CIntSpinRules* rules;
    int from;
    bool up;
    int to;
  } rows[] = {
      {&repeat, 10, true, 9999},  // the special value sits at the top
      {&repeat, 9999, false, 10},
      {&repeat, 9999, true, 9999},  // nothing above: it stays
      {&repeat, 1, false, 1},
      {&keep, 365, true, 730},
      {&keep, 730, true, 1095},  // past the list: the last interval
      {&keep, 1095, true, 1460},
      {&keep, 1460, true, 1825},
      {&keep, 1825, true, 1825},  // at the limit it stays
      {&keep, 1825, false, 1460},
      {&keep, 1000, false, 730},  // off the grid: snaps down to it
      {&keep, 1000, true, 1095},  // and up to it
      {&keep, 800, true, 1095},
      {&keep, 730, false, 365},
      {&shortList, 25, true, 30},  // a typed value between entries
      {&shortList, 25, false, 15},
      {&shortList, 30, true, 30},
  };
  for (const auto& r : rows) EXPECT_EQ(r.rules->StepValue(r.from, r.up), r.to) << r.from << (r.up ? " up" : " down");

  // Without a list the button steps nothing (its owner's handler does).
  EXPECT_EQ(CIntSpinRules().StepValue(5, true), 5);
}

TEST(SpinEdit, TextsAndWhatTheyReadBack) {
  CIntSpinRules repeat = RepeatRules();
  CIntSpinRules shortList;
  shortList.SetValues({0, 1, 2, 3, 7, 10, 15, 30}, 0, 0);
  CIntSpinRules keep;
  keep.SetValues(kKeepDays, 1825, 0);
  keep.SetSuffix(L"日");

  EXPECT_EQ(repeat.FormatValue(9999), CString(L"永久に"));
  EXPECT_EQ(repeat.FormatValue(3), CString(L"3 回"));
  EXPECT_EQ(repeat.FormatValue(-4), CString(L"0 回"));
  EXPECT_EQ(keep.FormatValue(5000), CString(L"1825 日"));  // only 0 and the limit bound it

  const struct {
    const CIntSpinRules* rules;
    const wchar_t* text;
    int value;
  } rows[] = {
      {&repeat, L"永久に", 9999},
      {&repeat, L"永久", 1},  // not the word exactly: no digits, the first value
      {&repeat, L"  7 回", 7},
      {&repeat, L"", 1},
      {&repeat, L"12x", 12},  // between 10 and 9999: typed values between entries stay
      {&repeat, L"99999", 9999},  // above the list without a limit: the last
      {&shortList, L"25", 25},
      {&shortList, L"40", 30},
      {&shortList, L"-5", 0},  // no sign is read: no digits
      {&keep, L"1000", 1000},  // above the list with a limit: as typed
      {&keep, L"99999999999999999999", 2147483647},  // no overflow
  };
  for (const auto& r : rows) EXPECT_EQ(r.rules->ParseValue(r.text), r.value) << CStringA(r.text).GetString();

  // Leaving the field rewrites it as it reads: 40 becomes 30.
  EXPECT_EQ(shortList.FormatValue(shortList.ParseValue(L"40")), CString(L"30"));
  EXPECT_TRUE(repeat.IsValidChar(L'7'));
  EXPECT_FALSE(repeat.IsValidChar(L'.'));
}

TEST(SpinEdit, RealValuesKeepOneDecimal) {
  CRealSpinRules zoom;
  zoom.SetValues({0.5, 1, 1.5, 2, 3}, 0);
  zoom.SetSuffix(L"%");
  EXPECT_EQ(zoom.FormatValue(2.0), CString(L"2 %"));
  EXPECT_EQ(zoom.FormatValue(2.5), CString(L"2.5 %"));
  EXPECT_EQ(zoom.FormatValue(-1), CString(L"0 %"));
  EXPECT_DOUBLE_EQ(zoom.ParseValue(L" 2.5 %"), 2.5);
  EXPECT_DOUBLE_EQ(zoom.ParseValue(L"+1.5"), 1.5);
  EXPECT_DOUBLE_EQ(zoom.ParseValue(L"9"), 3);
  EXPECT_DOUBLE_EQ(zoom.ParseValue(L"abc"), 0.5);
  EXPECT_DOUBLE_EQ(zoom.StepValue(1.2, true), 1.5);
  EXPECT_DOUBLE_EQ(zoom.StepValue(1.2, false), 1);

  // The grid past the list walks whole units.
  CRealSpinRules grid;
  grid.SetValues({1, 2, 4}, 10);
  EXPECT_DOUBLE_EQ(grid.StepValue(4, true), 6);
  EXPECT_DOUBLE_EQ(grid.StepValue(9, true), 10);
  EXPECT_DOUBLE_EQ(grid.StepValue(7, false), 6);
  EXPECT_DOUBLE_EQ(grid.StepValue(6, false), 4);
}

TEST(SpinEdit, DurationsShowAUnitAndReadBackTheSameValue) {
  const struct {
    DurationMode mode;
    int value;
    const wchar_t* text;
  } rows[] = {
      {DurationMode::kSecondsMinutes, 59, L"59 秒"},
      {DurationMode::kSecondsMinutes, 60, L"1 分"},
      {DurationMode::kSecondsMinutes, 300, L"5 分"},
      {DurationMode::kSecondsMinutes, 90, L"90 秒"},  // not whole minutes
      {DurationMode::kSecondsMinutes, 150, L"150 秒"},
      {DurationMode::kDaysMonthsYears, 29, L"29 日"},
      {DurationMode::kDaysMonthsYears, 45, L"45 日"},  // not whole months
      {DurationMode::kDaysMonthsYears, 90, L"3 ヵ月"},
      {DurationMode::kDaysMonthsYears, 365, L"1 年"},
      {DurationMode::kDaysMonthsYears, 400, L"400 日"},
      {DurationMode::kDaysMonthsYears, 390, L"13 ヵ月"},
      {DurationMode::kDaysMonthsYears, 730, L"2 年"},
      {DurationMode::kDaysMonthsYears, 1825, L"5 年"},
      {DurationMode::kFixedUnit, 250, L"250 ミリ秒"},
  };
  for (const auto& r : rows) {
    CDurationRules d;
    d.SetValues({}, 0, static_cast<int>(r.mode));
    EXPECT_EQ(d.FormatValue(r.value), CString(r.text)) << r.value;
    EXPECT_EQ(d.ParseValue(d.FormatValue(r.value)), r.value) << r.value;
  }

  CDurationRules seconds;
  for (const wchar_t* typed : {L"5min", L"5 MIN", L"5Min", L"5 分"}) EXPECT_EQ(seconds.ParseValue(typed), 300);
  EXPECT_EQ(seconds.ParseValue(L"45"), 45);
  CDurationRules days;
  days.SetValues(kKeepDays, 1825, static_cast<int>(DurationMode::kDaysMonthsYears));
  EXPECT_EQ(days.ParseValue(L"2 年"), 730);
  EXPECT_EQ(days.ParseValue(L"3 ヵ月"), 90);
  EXPECT_EQ(days.ParseValue(L"4 年"), 1460);  // above the list with a limit: as typed
  EXPECT_EQ(days.StepValue(days.ParseValue(L"2 年"), true), 1095);
  EXPECT_EQ(days.FormatValue(1095), CString(L"3 年"));
  CDurationRules odd;
  odd.SetValues({}, 0, 7);
  EXPECT_EQ(odd.FormatValue(5), CString());
}

TEST(SpinEdit, ChangesAreReportedAtOnceOrAfterTheQuietDelay) {
  CSpinChangeReport now;
  EXPECT_EQ(now.OnTextChanged(false, true, true), SpinReport::kNotifyNow);
  EXPECT_EQ(now.OnTextChanged(true, false, true), SpinReport::kNotifyNow);
  EXPECT_EQ(now.OnTextChanged(false, true, false), SpinReport::kNone);
  EXPECT_EQ(now.OnTextChanged(false, false, false), SpinReport::kPassOn);
  EXPECT_EQ(now.OnStep(), SpinReport::kNone);

  CSpinChangeReport delayed;
  delayed.SetDelay(100);
  EXPECT_EQ(delayed.OnTextChanged(false, true, true), SpinReport::kRestartTimer);  // typing
  EXPECT_EQ(delayed.OnTextChanged(true, false, true), SpinReport::kPassOn);        // a step's own text
  EXPECT_EQ(delayed.OnStep(), SpinReport::kRestartTimer);
  EXPECT_EQ(delayed.OnTimer(true, true), SpinReport::kRestartTimer);  // still held
  EXPECT_EQ(delayed.OnTimer(false, true), SpinReport::kNotifyNow);    // released: one report
  EXPECT_EQ(delayed.OnTimer(false, false), SpinReport::kNone);
}

}  // namespace
