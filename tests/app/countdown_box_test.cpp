// The texts of the boxes that count down to their default button.
#include "app/countdown_box.h"

#include <gtest/gtest.h>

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

TEST(CountdownBox, TheRedialBoxRedialsAndTheDisconnectBoxHangsUpWhenTheTimeIsUp) {
  const CCountdownBoxContent redial = MakeRedialBoxContent(L"t", L"error", L"あと%s でリダイヤルします（再試行1/2）", 10);
  EXPECT_EQ(redial.defaultButton, 1);
  EXPECT_TRUE(redial.warningIcon);
  EXPECT_TRUE(redial.titleFormat.IsEmpty());
  EXPECT_EQ(FormatCountdownLine(redial.countdownFormat, redial.seconds),
            CString(L"あと10秒 でリダイヤルします（再試行1/2）"));
  const CCountdownBoxContent cut = MakeAutoDisconnectBoxContent(30, true);
  EXPECT_EQ(cut.defaultButton, 2);
  EXPECT_EQ(cut.secondButton, CString(L"いますぐ切断"));
  EXPECT_TRUE(cut.startMinimised);
  EXPECT_EQ(cut.seconds, 30);
}

}  // namespace
