/*
 * Tests the timetable of planned accesses, from reading a time's text to the logic of the dialogs.
 * Planning takes the current time as an argument, so fixed moments can be used: GetNextAccessTime
 * finds the next time, and IsAccessDue judges it with the same timing flag. Storage is tested as
 * settings rows and as archives, where the CMailDataFormatScope alive during the load decides how
 * an entry is read. The editor works on its own list through adding, editing and deleting, and
 * Apply carries the result to the main list.
 */
#include "access/schedule.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/ini_file.h"
#include "mailmodel/mail_info.h"
#include "platform/mem_file.h"
#include "tests/support/recording_app_services.h"

namespace {

struct TimeFlag {
  int hours;
  int minutes;
  BOOL enabled;
};

// Starts from an empty list, so it can be reused within a test. The array takes over the new
// records.
void Fill(CScheduleArray& list, std::initializer_list<TimeFlag> times) {
  list.DeleteAll();
  for (const TimeFlag& t : times) list.Add(new CSchedule(t.hours, t.minutes, t.enabled));
}

// Joins the times with blanks and puts a minus after a disabled one, as in "08:00 20:00-", so
// order and flags are compared together.
std::wstring Texts(const CScheduleArray& list) {
  std::wstring out;
  for (const CSchedule* s : list) {
    if (!out.empty()) out += L' ';
    out += s->GetTimeText().str();
    if (!s->m_bEnabled) out += L'-';
  }
  return out;
}

// Local time in the test's pinned zone (TZ=Asia/Tokyo under ctest).
CTime Local(int y, int mo, int d, int h, int mi, int s = 0) { return CTime(y, mo, d, h, mi, s); }

std::string Show(CTime t) { return CStringA(t.Format(L"%Y-%m-%d %H:%M:%S")).str(); }

// The callback decides what is written, which lets tests produce layouts that the classes
// themselves would not store.
std::vector<BYTE> StoreRaw(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    // Closing flushes the archive's buffer; Data() is complete only after that.
    ar.Close();
  }
  return file.Data();
}

}  // namespace

TEST(Schedule, TimeTextIsReadForgivingly) {
  struct Row {
    const wchar_t* text;
    const wchar_t* expected;
  } rows[] = {
      {L"7:5", L"07:05"},  {L"25:30", L"00:30"}, {L"12", L"12:00"},     {L"12:60", L"12:00"},
      {L"23:59", L"23:59"}, {L"0:0", L"00:00"},  {L" 8: 30", L"08:30"},  {L"-1:10", L"00:10"},
      {L"abc", L"00:00"},  {L"", L"00:00"},      {L"9:15:30", L"09:15"}, {L"99999999999:5", L"00:05"},
      {L"6h:7m", L"06:07"}, {L":45", L"00:45"},
  };
  // Hours and minutes are judged separately: in 25:30 the hour becomes 0 and the 30 stays, in
  // 12:60 only the minutes become 0. Text after the digits is ignored, and a number too large to
  // hold counts as 0.
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.text)).GetString());
    // No row expects 13:13, so a text that failed to replace the old time would show.
    CSchedule s(13, 13, TRUE);
    s.SetTimeText(r.text);
    EXPECT_EQ(s.GetTimeText(), r.expected);
    // Seconds are dropped, as in 9:15:30. Planning and comparison work by the minute.
    EXPECT_EQ(s.m_time.GetSeconds(), 0);
  }
}

TEST(Schedule, EqualityComparesTimesOnly) {
  // Because the flag is ignored, an enabled and a disabled entry for one time count as duplicates.
  EXPECT_TRUE(CSchedule(8, 0, TRUE) == CSchedule(8, 0, FALSE));
  EXPECT_FALSE(CSchedule(8, 0, TRUE) == CSchedule(8, 5, TRUE));
  CSchedule fresh;
  EXPECT_EQ(fresh.GetTimeText(), L"00:00");
  EXPECT_TRUE(fresh.m_bEnabled);
}

TEST(ScheduleArray, SortKeepsOrderOfEqualTimesAndDropKeepsTheFirst) {
  CScheduleArray list;
  Fill(list, {{12, 0, FALSE}, {8, 0, TRUE}, {12, 0, TRUE}, {6, 30, TRUE}, {8, 0, FALSE}});
  list.SortByTime();
  // The sort has to be stable: the disabled 12:00 was entered first and stays ahead of the enabled
  // one.
  EXPECT_EQ(Texts(list), L"06:30 08:00 08:00- 12:00- 12:00");
  list.SortAndRemoveDuplicates();
  // The first of equal times wins together with its flag, so 12:00 ends up disabled although an
  // enabled 12:00 existed.
  EXPECT_EQ(Texts(list), L"06:30 08:00 12:00-");

  // An array already in order keeps its order.
  Fill(list, {{1, 0, FALSE}, {1, 0, TRUE}, {2, 0, TRUE}});
  list.SortByTime();
  EXPECT_EQ(Texts(list), L"01:00- 01:00 02:00");

  CScheduleArray copy;
  copy.CopyFrom(list);
  EXPECT_EQ(Texts(copy), Texts(list));
  // The copy has records of its own, so changing one list cannot reach the other.
  EXPECT_NE(copy.GetAt(0), list.GetAt(0));
}

// The next planned access for both timing sets: AccessOnTime 0 (also when
// a time has passed since the last access) and 1 (only at the very
// minute), over day, month and year changes.
TEST(ScheduleArray, NextAccessTimes) {
  // The rows below hold pointers to these three lists, so they have to exist for the whole loop.
  CScheduleArray twice;  // 08:00 and 20:00
  Fill(twice, {{8, 0, TRUE}, {20, 0, TRUE}});
  CScheduleArray partly;  // 06:00 is switched off
  Fill(partly, {{6, 0, FALSE}, {12, 0, TRUE}, {23, 30, TRUE}});
  CScheduleArray midnight;
  Fill(midnight, {{0, 0, TRUE}});

  struct Row {
    const char* what;
    const CScheduleArray* list;
    BOOL accessOnTime;
    CTime last;
    CTime now;
    CTime expected;
    BOOL dueNow;
  } rows[] = {
      {"same minute as last access moves on a minute", &twice, 0, Local(2024, 3, 10, 20, 0, 15),
       Local(2024, 3, 10, 20, 0, 40), Local(2024, 3, 11, 8, 0), FALSE},
      {"a time passed since the last access is due at once", &twice, 0, Local(2024, 3, 10, 7, 59, 30),
       Local(2024, 3, 10, 12, 0), Local(2024, 3, 10, 8, 0), TRUE},
      {"on time: counted from now, not from the last access", &twice, 1, Local(2024, 3, 10, 7, 59),
       Local(2024, 3, 10, 12, 0), Local(2024, 3, 10, 20, 0), FALSE},
      {"on time: started at 08:05 waits for the next entry", &twice, 1, Local(2024, 3, 9, 20, 0),
       Local(2024, 3, 10, 8, 5), Local(2024, 3, 10, 20, 0), FALSE},
      {"on time: due during the scheduled minute", &twice, 1, Local(2024, 3, 9, 20, 0),
       Local(2024, 3, 10, 8, 0, 45), Local(2024, 3, 10, 8, 0), TRUE},
      {"last entry of the day passed: the first one tomorrow", &twice, 1, Local(2024, 3, 10, 20, 0),
       Local(2024, 3, 10, 21, 0), Local(2024, 3, 11, 8, 0), FALSE},
      {"over the year end", &twice, 0, Local(2024, 12, 31, 21, 0), Local(2025, 1, 1, 0, 10),
       Local(2025, 1, 1, 8, 0), FALSE},
      {"on time over a leap day", &twice, 1, Local(2024, 2, 28, 9, 0), Local(2024, 2, 29, 20, 30),
       Local(2024, 3, 1, 8, 0), FALSE},
      {"a disabled entry is skipped", &partly, 0, Local(2024, 6, 30, 5, 0), Local(2024, 6, 30, 5, 10),
       Local(2024, 6, 30, 12, 0), FALSE},
      {"after the last enabled entry: the first enabled one next month", &partly, 0, Local(2024, 6, 30, 23, 45),
       Local(2024, 7, 1, 1, 0), Local(2024, 7, 1, 12, 0), FALSE},
      {"on time: now is the same minute as the last access", &partly, 1, Local(2024, 6, 30, 23, 30, 5),
       Local(2024, 6, 30, 23, 30, 10), Local(2024, 7, 1, 12, 0), FALSE},
      {"midnight entry after a late access", &midnight, 0, Local(2024, 1, 31, 23, 59, 59),
       Local(2024, 2, 1, 0, 0, 30), Local(2024, 2, 1, 0, 0), TRUE},
      {"midnight entry, on time, in the same minute", &midnight, 1, Local(2024, 1, 30, 0, 0),
       Local(2024, 2, 1, 0, 0, 30), Local(2024, 2, 1, 0, 0), TRUE},
      {"never accessed: the first entry after 1970 is long due", &twice, 0, CTime(-1), Local(2024, 5, 5, 9, 0),
       Local(1970, 1, 1, 20, 0), TRUE},
  };
  // The flag sets where the search starts. With a last access at 07:59:30 and now at 12:00, flag 0
  // counts from the last access, finds 08:00 and is due at once. Flag 1 counts from now and finds
  // 20:00. The minute of the last access is not used again: after 20:00:15, a look at 20:00:40
  // gives 08:00 on the next day.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // For the row without an earlier access, -1 is one second before the epoch, which is 08:59:59
    // on 1 January 1970 in the pinned zone. The 08:00 entry has passed by then, so 20:00 of that
    // day is found.
    CTime next;
    ASSERT_TRUE(r.list->GetNextAccessTime(r.now, r.last, r.accessOnTime, next));
    // Compared as text, so that a failure shows readable dates.
    EXPECT_EQ(Show(next), Show(r.expected));
    // Both calls need the same flag: a time found by counting from the last access may lie hours
    // back, and the other setting would not call it due.
    EXPECT_EQ(CScheduleArray::IsAccessDue(next, r.now, r.accessOnTime), r.dueNow);
  }
}

TEST(ScheduleArray, NothingToPlanWithoutAnEnabledEntry) {
  CScheduleArray empty;
  CScheduleArray off;
  Fill(off, {{8, 0, FALSE}, {9, 0, FALSE}});
  // An arbitrary value that must survive both calls: when nothing can be planned, the result is
  // left untouched.
  CTime next(12345);
  EXPECT_FALSE(empty.GetNextAccessTime(Local(2024, 1, 1, 0, 0), Local(2024, 1, 1, 0, 0), FALSE, next));
  EXPECT_FALSE(off.GetNextAccessTime(Local(2024, 1, 1, 0, 0), Local(2023, 1, 1, 0, 0), TRUE, next));
  EXPECT_EQ(next.GetTime(), 12345);
}

TEST(ScheduleArray, DueTestOfBothTimingSets) {
  const CTime planned = Local(2024, 3, 10, 8, 0);
  struct Row {
    CTime now;
    BOOL onTime;
    BOOL due;
  } rows[] = {
      {Local(2024, 3, 10, 7, 59, 59), 0, FALSE}, {Local(2024, 3, 10, 8, 0, 0), 0, TRUE},
      {Local(2024, 3, 10, 8, 0, 59), 0, TRUE},   {Local(2024, 3, 11, 9, 0), 0, TRUE},
      {Local(2024, 3, 10, 7, 59, 59), 1, FALSE}, {Local(2024, 3, 10, 8, 0, 0), 1, TRUE},
      {Local(2024, 3, 10, 8, 0, 59), 1, TRUE},   {Local(2024, 3, 10, 8, 1, 0), 1, FALSE},
  };
  // With flag 0 a planned time stays due without an upper limit, even on the next day. With flag 1
  // it is due from 08:00:00 to 08:00:59 and missed at 08:01:00.
  for (const Row& r : rows) {
    SCOPED_TRACE(Show(r.now) + (r.onTime ? " on time" : ""));
    EXPECT_EQ(CScheduleArray::IsAccessDue(planned, r.now, r.onTime), r.due);
  }
}

TEST(ScheduleArray, SettingsRowsOfBothListsRoundTrip) {
  RecordingAppServices app;
  const CString path = app.dir.wfile("Qulon.ini");
  CScheduleArray autoList;
  CScheduleArray senseList;
  Fill(autoList, {{8, 0, TRUE}, {20, 30, FALSE}});
  Fill(senseList, {{7, 5, TRUE}});
  {
    CIniFile ini(path);
    // Two lists share one file and differ just in the section name, so neither may pick up the
    // other's rows.
    ini.AddSection(new CIniSection(L"TimeScheduleAuto", &autoList));
    ini.AddSection(new CIniSection(L"TimeSchedule", &senseList));
    ASSERT_TRUE(ini.Save1());
  }
  const std::string bytes = ReadFileBytes(app.dir.file("Qulon.ini"));
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<wchar_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
  }
  // The whole file is compared: the byte order mark first, then the sections in the order they
  // were added. Times are written with two digits and without quotes.
  EXPECT_EQ(text, L"\xFEFF[TimeScheduleAuto]\r\n08:00\t1\r\n20:30\t0\r\n[TimeSchedule]\r\n07:05\t1\r\n");

  // Rows of hand-edited files read forgivingly.
  std::string hand;
  // Written low byte first, without a byte order mark and with bare line feeds, to differ from
  // what the program saves itself.
  for (wchar_t c : std::wstring(L"[TimeSchedule]\n7:5 1\n25:70\t0\n  \n12\n")) {
    hand += static_cast<char>(c & 0xFF);
    hand += static_cast<char>(c >> 8);
  }
  WriteFileBytes(app.dir.file("Hand.ini"), hand);
  CScheduleArray loaded;
  CIniFile ini(app.dir.wfile("Hand.ini"));
  ini.AddSection(new CIniSection(L"TimeSchedule", &loaded));
  ASSERT_TRUE(ini.Load1());
  // A blank serves as separator as well as a tab, so 7:5 is enabled. In 25:70 both parts are out
  // of range and become 0. The line of blanks is skipped, and 12 without a flag loads as disabled.
  EXPECT_EQ(Texts(loaded), L"07:05 00:00- 12:00-");
}

TEST(Schedule, SerializeLayoutsByDataVersion) {
  RecordingAppServices app;
  CSchedule original(21, 45, FALSE);
  const std::vector<BYTE> bytes = StoreRaw([&](CArchive& ar) { original.Serialize(ar); });
  ASSERT_EQ(bytes.size(), 8u);  // 32-bit seconds, DWORD flag

  struct Row {
    DWORD version;
    DWORD schema;
    bool reads;
  } rows[] = {{0x457, 16, true}, {560, 0, true}, {559, 0, false}, {0x600, 2, true}};
  // Under schema 0, version 560 is the first that reads the fields and 559 reads nothing. A schema
  // other than 0 takes precedence: 0x600 loads with schema 2, but fails with schema 0 further
  // down.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    CMailDataFormatScope format(r.version, r.schema, kMailListReceived);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    // The preset 01:02 and TRUE differ from the stored 21:45 and FALSE, so a skipped load can be
    // told from a real one.
    CSchedule s(1, 2, TRUE);
    s.Serialize(ar);
    EXPECT_EQ(s.GetTimeText(), r.reads ? L"21:45" : L"01:02");
    EXPECT_EQ(s.m_bEnabled, r.reads ? FALSE : TRUE);
  }

  CMailDataFormatScope format(0x600, 0, kMailListReceived);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CSchedule s;
  try {
    s.Serialize(ar);
    FAIL() << "a newer layout must not load";
  } catch (CArchiveException& e) {
    // The version is shown in hexadecimal, 0x600 as 600.
    EXPECT_EQ(e.m_strFileName, L"Version:600  Object:Serialize");
  }
  EXPECT_NE(app.LogBytes(AppLog::System).find("CSchedule::Serialize() - CException : "), std::string::npos);
}

TEST(Schedule, StoredSpanThatIsNoTimeOfDayLoadsAsMidnight) {
  RecordingAppServices app;
  struct Row {
    LONG seconds;
    const wchar_t* expected;
  } rows[] = {{90000, L"00:00"}, {-60, L"00:00"}, {86399, L"23:59"}, {3630, L"01:00"}};
  // A span outside the day is discarded, not wrapped: 90000 seconds are 25 hours and give 00:00
  // instead of 01:00, and -60 does not become 23:59. Within the day the seconds are cut off, so
  // 3630 gives 01:00.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    // Repeats the stored layout by hand, seconds and then the flag, because a CSchedule built from
    // hours and minutes is no way to get these values.
    const std::vector<BYTE> bytes = StoreRaw([&](CArchive& ar) { ar << r.seconds << DWORD(1); });
    CMailDataFormatScope format(0x457, 16, kMailListReceived);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CSchedule s;
    s.Serialize(ar);
    EXPECT_EQ(s.GetTimeText(), r.expected);
  }
}

TEST(ScheduleArray, ArchiveRoundTripAndForeignObject) {
  RecordingAppServices app;
  CScheduleArray list;
  Fill(list, {{8, 0, TRUE}, {20, 0, FALSE}});
  const std::vector<BYTE> bytes = StoreRaw([&](CArchive& ar) { list.Serialize(ar); });
  // Stays in force for both loads below, the good list and the foreign one.
  CMailDataFormatScope format(0x457, 16, kMailListReceived);
  {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CScheduleArray loaded;
    loaded.Serialize(ar);
    EXPECT_EQ(Texts(loaded), L"08:00 20:00-");
  }
  // A list holding an object of another class is refused.
  const std::vector<BYTE> foreign = StoreRaw([&](CArchive& ar) {
    // A count and a valid object of another class, so the class check is what has to refuse it.
    ar.WriteCount(1);
    CStringArray other;
    ar.WriteObject(&other);
  });
  CMemFile file(foreign.data(), static_cast<UINT>(foreign.size()));
  CArchive ar(&file, CArchive::load);
  CScheduleArray loaded;
  EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
  EXPECT_EQ(loaded.GetSize(), 0);
}

// --- the dialogs' logic ---------------------------------------------------------------

TEST(ScheduleDialog, SpinSteps) {
  struct Row {
    int value;
    int delta;  // negative: towards larger values
    bool hours;
    int expected;
  } rows[] = {
      {55, -1, false, 0},  {0, 1, false, 55},  {57, 1, false, 55}, {57, -1, false, 0},
      {10, -1, false, 15}, {10, 1, false, 5},  {12, -1, false, 15}, {12, 1, false, 10},
      {59, 1, false, 55},  {-3, -1, false, 0}, {23, -1, true, 0},  {0, 1, true, 23},
      {7, -1, true, 8},    {7, 1, true, 6},    {30, -1, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << (r.delta < 0 ? " up" : " down") << (r.hours ? " h" : " m"));
    const int step = r.hours ? kScheduleHourStep : kScheduleMinuteStep;
    const int max = r.hours ? kScheduleHourMax : kScheduleMinuteMax;
    // Minutes move to the next multiple of five in the direction of the spin: 12 goes up to 15 or
    // down to 10. Past the end they wrap: 57 goes up to 0, and 0 goes down to 55, not 59. Hours
    // wrap between 23 and 0, and a value out of range starts again at 0 on the way up.
    EXPECT_EQ(ScheduleSpinStep(r.value, r.delta, step, max), r.expected);
  }
  EXPECT_EQ(ScheduleEditValue(-1, kScheduleMinuteMax), 0);
  // A typed value out of range becomes 0; it is not cut to the maximum.
  EXPECT_EQ(ScheduleEditValue(60, kScheduleMinuteMax), 0);
  EXPECT_EQ(ScheduleEditValue(59, kScheduleMinuteMax), 59);
  EXPECT_EQ(ScheduleEditValue(24, kScheduleHourMax), 0);
}

TEST(ScheduleDialog, IntervalIsNeverZero) {
  struct Row {
    int hours;
    int minutes;
    bool stepHours;
    int delta;
    int expectedHours;
    int expectedMinutes;
  } rows[] = {
      {1, 0, true, 1, 0, 1},         // 1:00 down to 0:00 is 0:01
      {0, 30, true, 1, 0, 30},       // hours stay at 0
      {240, 0, true, -1, 240, 0},    // at most 240 hours
      {239, 10, true, -5, 240, 10},
      {0, 1, false, 1, 0, 1},        // minutes cannot reach 0 without hours
      {2, 1, false, 1, 2, 0},        // with hours they can
      {2, 0, false, 1, 2, 0},
      {0, 58, false, -5, 0, 59},     // 60 or more is 59
      {0, 0, false, 0, 0, 1},        // leaving the edit with 0:00
      {0, 0, true, 0, 0, 1},
      {300, 5, true, 0, 240, 5},
  };
  // The delta has the spin's sign, so positive means down. 239:10 with -5 would be 244 hours and
  // stops at 240 with the minutes kept. 0:58 with -5 would be 63 minutes and stops at 59, without
  // carrying into the hours. A delta of 0 applies the limits alone.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hours << ":" << r.minutes << " delta " << r.delta);
    CAccessInterval i{r.hours, r.minutes};
    if (r.stepHours) {
      i.StepHours(r.delta);
    } else {
      i.StepMinutes(r.delta);
    }
    EXPECT_EQ(i.hours, r.expectedHours);
    EXPECT_EQ(i.minutes, r.expectedMinutes);
    // Holds after any of these steps: an interval of 0 minutes must not arise, whichever field was
    // changed.
    EXPECT_GE(i.GetValue(), 1);
  }
  CAccessInterval i;
  i.SetValue(0);
  EXPECT_EQ(i.GetValue(), 1);
  i.SetValue(-20);
  EXPECT_EQ(i.GetValue(), 1);
  // The value is the total in minutes: 90 splits into 1 hour and 30 minutes.
  i.SetValue(90);
  EXPECT_EQ(i.hours, 1);
  EXPECT_EQ(i.minutes, 30);
  EXPECT_EQ(i.GetValue(), 90);
}

TEST(ScheduleDialog, AddingAnEqualTimeKeepsTheEarlierOneOnOk) {
  RecordingAppServices app;
  CScheduleArray mainList;
  Fill(mainList, {{8, 0, TRUE}, {12, 0, FALSE}});
  int accessOnTime = 0;
  CScheduleEditor editor(kAccessPanelSense, mainList, accessOnTime);
  EXPECT_EQ(editor.GetTitle(), L"接続感知のタイムスケジュール");
  EXPECT_EQ(editor.GetModeGroupText(), L"接続感知時のアクセス");

  // Add returns the index where the new time landed, which the dialog can use to select it.
  // Duplicates are allowed while editing.
  EXPECT_EQ(editor.Add(12, 0), 2);  // after the equal time
  EXPECT_EQ(editor.Add(9, 30), 1);
  EXPECT_EQ(Texts(editor.GetList()), L"08:00 09:30 12:00- 12:00");
  // Only OK touches the main list.
  EXPECT_EQ(Texts(mainList), L"08:00 12:00-");

  editor.SetAccessOnTime(1);
  // The flags are matched to the editor's list by position, before duplicates go: 08:00 on, 09:30
  // off, the first 12:00 off, the second on. Removing duplicates then keeps the first 12:00, so it
  // ends up disabled. The timing flag is written back through the reference.
  editor.Apply({TRUE, FALSE, FALSE, TRUE}, mainList, accessOnTime);
  EXPECT_EQ(Texts(mainList), L"08:00 09:30- 12:00-");
  EXPECT_EQ(accessOnTime, 1);
  EXPECT_EQ(app.SaveFlags(), 2u);
}

TEST(ScheduleDialog, EditingDeletingAndTheirSelection) {
  RecordingAppServices app;
  CScheduleArray mainList;
  Fill(mainList, {{6, 0, TRUE}, {8, 0, TRUE}, {10, 0, TRUE}, {12, 0, TRUE}, {14, 0, TRUE}});
  CScheduleEditor editor(kAccessPanelAuto, mainList, 1);
  EXPECT_EQ(editor.GetTitle(), L"自動接続のタイムスケジュール");
  EXPECT_EQ(editor.GetModeGroupText(), L"Quillon 起動時のアクセス");
  EXPECT_EQ(editor.GetAccessOnTime(), 1);

  // The index returned is the place after sorting, so the selection can follow the edited time:
  // 14:00 at index 4 becomes 05:45 at index 0.
  EXPECT_EQ(editor.EndEdit(4, L"5:45"), 0);  // re-sorted to the front
  EXPECT_EQ(Texts(editor.GetList()), L"05:45 06:00 08:00 10:00 12:00");
  EXPECT_EQ(editor.EndEdit(1, L"  "), -1);   // cleared text deletes the time
  EXPECT_EQ(Texts(editor.GetList()), L"05:45 08:00 10:00 12:00");
  // An index outside the list gives -1 and changes nothing; the deletion that follows still finds
  // all four times.
  EXPECT_EQ(editor.EndEdit(9, L"1:00"), -1);

  // The indexes may come in any order and refer to the list before the deletion. Here 08:00 and
  // 12:00 go, and index 1 then holds 10:00.
  EXPECT_EQ(editor.DeleteSelected({3, 1}), 1);  // the item now at the lowest removed place
  EXPECT_EQ(Texts(editor.GetList()), L"05:45 10:00");
  EXPECT_EQ(editor.DeleteSelected({1}), 0);      // the last item went: select the new last
  EXPECT_EQ(editor.DeleteSelected({}), -1);
  EXPECT_TRUE(editor.CanDeleteAll());
  EXPECT_EQ(editor.DeleteSelected({0}), -1);     // nothing left
  EXPECT_FALSE(editor.CanDeleteAll());
  EXPECT_FALSE(CScheduleEditor::CanEdit(-1));
  EXPECT_TRUE(CScheduleEditor::CanEdit(0));

  // An empty list after the dialog asks the settings sheet for its hint.
  int flag = 1;
  // With no entries left there are no flags to pass, and the main list is emptied as well.
  editor.Apply({}, mainList, flag);
  EXPECT_EQ(mainList.GetSize(), 0);
  EXPECT_TRUE(NotifyIfScheduleEmpty(mainList));
  ASSERT_EQ(app.Posted().size(), 1u);
  EXPECT_EQ(app.Posted()[0].message, WM_COMMAND);
  EXPECT_EQ(app.Posted()[0].wParam, 301u);
  EXPECT_EQ(app.Posted()[0].lParam, 0x1004);
  mainList.Add(new CSchedule(1, 0));
  EXPECT_FALSE(NotifyIfScheduleEmpty(mainList));
  // The count is still 1: a list with an entry posts no further message.
  EXPECT_EQ(app.Posted().size(), 1u);
}
