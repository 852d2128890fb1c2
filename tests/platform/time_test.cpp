/*
 * Checks the time and time span classes: building from local parts, formatting, arithmetic and the
 * archived form. The tests that depend on the zone run in a fixture that switches the process to
 * Tokyo time and puts the old setting back, and they compare with one fixed instant or with dates
 * picked for their edge cases. The span and archive tests use plain second counts and need no
 * zone.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/archive.h"
#include "platform/mem_file.h"

namespace {

// ctest runs with TZ=Asia/Tokyo; a direct run of the binary may not.
class TokyoTime : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned. The C library picks the new zone up through tzset.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) m_saved = tz;
    m_had = tz != nullptr;
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  // An unset TZ differs from an empty one, so m_had decides between restoring the value and
  // removing the variable.
  void TearDown() override {
    if (m_had)
      setenv("TZ", m_saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_saved;
  bool m_had = false;
};

// 2024-03-05 07:08:09 JST (Tuesday) = 2024-03-04 22:08:09 UTC.
constexpr LONGLONG kFixed = 1709590089;

}  // namespace

TEST_F(TokyoTime, LocalConstructorAndAccessors) {
  CTime t(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(t.GetTime(), kFixed);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 3);
  EXPECT_EQ(t.GetDay(), 5);
  EXPECT_EQ(t.GetHour(), 7);
  EXPECT_EQ(t.GetMinute(), 8);
  EXPECT_EQ(t.GetSecond(), 9);
  EXPECT_EQ(t.GetDayOfWeek(), 3);  // 1 = Sunday
  struct tm gmt {};
  ASSERT_NE(t.GetGmtTm(&gmt), nullptr);
  // Tokyo is nine hours ahead, so 07:08 local time falls on the previous day in UTC: 7 - 9 + 24 =
  // 22, on the 4th.
  EXPECT_EQ(gmt.tm_hour, 22);
  EXPECT_EQ(gmt.tm_mday, 4);
  EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0), CTime(2025, 1, 1, 0, 0, 0));  // normalised
}

TEST_F(TokyoTime, FormatIsLocaleFreeAndCoversTheConversions) {
  CTime t(kFixed);
  struct Case {
    const wchar_t* format;
    const wchar_t* expected;
  };
  // In the %j row the day of the year is 31 + 29 + 5 = 65, 2024 being a leap year. The year began
  // on a Monday, so weeks counted from Sunday (%U) give 9 and from Monday (%W) give 10. The # flag
  // drops leading zeros, and an unknown conversion or a lone final percent sign is copied through.
  // The expected text after \x5e74 is a separate literal because the digits of 2024 would
  // otherwise be read as part of the hex escape.
  const Case cases[] = {
      {L"%Y/%m/%d %H:%M:%S", L"2024/03/05 07:08:09"},
      {L"%y%m%d", L"240305"},
      {L"%a %A %b %B", L"Tue Tuesday Mar March"},
      {L"%I:%M %p", L"07:08 AM"},
      {L"%j %w %U %W", L"065 2 09 10"},
      {L"%#m/%#d %#H", L"3/5 7"},
      {L"%c", L"03/05/24 07:08:09"},
      {L"%x|%X", L"03/05/24|07:08:09"},
      {L"%#x", L"Tuesday, March 5, 2024"},
      {L"%D %F %T %R", L"03/05/24 2024-03-05 07:08:09 07:08"},
      {L"%e|%C|%u|%G-W%V", L" 5|20|2|2024-W10"},
      {L"%z %Z", L"+0900 JST"},
      {L"100%% %q", L"100% %q"},
      {L"\x5e74%Y\x6708", L"\x5e74" L"2024\x6708"},
      {L"trailing %", L"trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Format(c.format), c.expected) << c.format;
  EXPECT_EQ(t.FormatGmt(L"%Y-%m-%d %H:%M %Z"), L"2024-03-04 22:08 UTC");
  EXPECT_EQ(t.FormatA("%H:%M"), "07:08");
  // Both ends of the twelve-hour clock: six hours later is 13:08, shown as 01 PM, and seven hours
  // earlier is 00:08, shown as 12 AM and not 00.
  EXPECT_EQ(CTime(kFixed + 6 * 3600).Format(L"%I %p"), L"01 PM");
  EXPECT_EQ(CTime(kFixed - 7 * 3600).Format(L"%I %p"), L"12 AM");
}

TEST_F(TokyoTime, IsoWeeksAtYearBoundaries) {
  struct Case {
    int y, m, d;
    const wchar_t* expected;
  };
  // An ISO week belongs to the year that holds its Thursday. 2021-01-01 is a Friday whose Thursday
  // is 2020-12-31, hence 2020-W53; 2024-12-30 is a Monday whose Thursday is 2025-01-02, hence
  // 2025-W01.
  const Case cases[] = {
      {2021, 1, 1, L"2020-W53"},
      {2024, 12, 30, L"2025-W01"},
      {2026, 1, 1, L"2026-W01"},
      {2027, 1, 3, L"2026-W53"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTime(c.y, c.m, c.d, 12, 0, 0).Format(L"%G-W%V"), c.expected) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(TimeSpan, ArithmeticAndParts) {
  CTimeSpan span(2, 3, 4, 5);
  EXPECT_EQ(span.GetTotalSeconds(), 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
  EXPECT_EQ(span.GetDays(), 2);
  EXPECT_EQ(span.GetHours(), 3);
  EXPECT_EQ(span.GetMinutes(), 4);
  EXPECT_EQ(span.GetSeconds(), 5);
  // The total getters convert the whole span, 2 * 24 + 3 = 51 hours, while GetHours gives only
  // what is left after the days.
  EXPECT_EQ(span.GetTotalHours(), 51);
  EXPECT_EQ(span.GetTotalMinutes(), 51 * 60 + 4);
  EXPECT_EQ(span.Format(L"%D days %H:%M:%S %%"), L"2 days 03:04:05 %");

  // Division truncates toward zero, so every part carries the sign: -5400 seconds is -1 hour and
  // -30 minutes, not -2 hours and +30.
  CTimeSpan negative = -CTimeSpan(0, 1, 30, 0);
  EXPECT_EQ(negative.GetTotalMinutes(), -90);
  EXPECT_EQ(negative.GetHours(), -1);
  EXPECT_EQ(negative.GetMinutes(), -30);

  CTime a(1000000);
  CTime b = a + CTimeSpan(0, 0, 0, 30);
  EXPECT_EQ((b - a).GetTotalSeconds(), 30);
  EXPECT_EQ(b - CTimeSpan(30), a);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b >= a);
  EXPECT_NE(a, b);
  b -= CTimeSpan(30);
  EXPECT_EQ(a, b);
  CTimeSpan sum = CTimeSpan(10) + CTimeSpan(5) - CTimeSpan(3);
  EXPECT_EQ(sum.GetTimeSpan(), 12);
  EXPECT_LT(CTimeSpan(1), CTimeSpan(2));
  // 64-bit: a span of more than 68 years does not wrap.
  EXPECT_EQ((CTime(0x100000000ll) - CTime(0)).GetTotalSeconds(), 0x100000000ll);
}

TEST(TimeArchive, MarkerFormRoundTrips) {
  // The values sit on both sides of the signed 32-bit limit and beyond 32 bits in either sign, so
  // a truncated or wrongly sign-extended time would not survive the round trip.
  const LONGLONG times[] = {0, -1, 0x7FFFFFFF, 0x80000000ll, 0x123456789ll, -0x123456789ll};
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    for (LONGLONG t : times) ar << CTime(t);
  }
  std::vector<BYTE> bytes = file.Data();
  // Each time takes twelve bytes, so the six values fill 72. The loop below checks bytes 0 and 3
  // of each record, and the loading part checks the values.
  ASSERT_EQ(bytes.size(), std::size(times) * 12);
  for (size_t i = 0; i < std::size(times); ++i) {
    EXPECT_EQ(bytes[i * 12 + 0], 0x0A);
    EXPECT_EQ(bytes[i * 12 + 3], 0x80);
  }
  // Writing left the file position at the end, so loading has to start again from the beginning.
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  for (LONGLONG t : times) {
    CTime back;
    ar >> back;
    EXPECT_EQ(back.GetTime(), t);
  }
}
