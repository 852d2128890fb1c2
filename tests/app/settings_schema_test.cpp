// The settings schema over both settings files: the files a first start
// writes, byte for byte (fixtures/app), twins, read-only and no-save keys,
// the list sections, the change-test groups, the lower layers' copies, and
// the decision tables of the start-up steps that move and complete values.
//
// QUILLON_UPDATE_GOLDEN=1 rewrites the golden files from what the schema
// writes; read the difference before committing it.
#include "app/settings_schema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/access_settings.h"
#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/settings_table.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_model_settings.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// The two metrics stand for two screen scales. Each test fixes one of them, so a computed default
// such as MailPosWidth, 432 here and 540 under k120Dpi, does not depend on the machine that runs
// the test.
constexpr CSettingsMetrics k96Dpi{96, 7, 105, 2.5};
constexpr CSettingsMetrics k120Dpi{120, 9, 108, 2.5};
// A fixed clock: MigrateOldLocations derives the fallback times from it, and the golden
// last-access file could not stay byte-equal with the real time.
constexpr LONGLONG kNow = 1700000000;
const wchar_t* const kSoundFound = L"/usr/share/sounds/freedesktop/stereo/message-new-instant.oga";

// Builds file bytes: the FF FE mark, then each character low byte first. Only the low 16 bits of a
// character are kept, so test texts must stay within U+FFFF. Callers that need a search pattern
// for the middle of a file cut the mark off with substr(2).
std::string Utf16(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// The reverse of Utf16. The first two bytes are skipped without a look at them, and an odd byte at
// the end is dropped, so an empty or one-byte input gives an empty text.
std::wstring FromUtf16(const std::string& bytes) {
  std::wstring text;
  // The casts to unsigned char matter where char is signed: a byte such as 0xFF would otherwise
  // widen to -1 and set all the high bits. The shift binds tighter than the bitwise or, so the
  // second byte becomes the high one.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

// The rows of a written file: section -> the lines under it, in order.
using FileRows = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;
// Splits at CR LF and opens a new entry at each line that begins with a bracket. A section name
// that occurs twice gives two entries, and the order of the file is kept, which the golden
// comparison relies on when it pairs entries by index.
FileRows ParseRows(const std::wstring& text) {
  FileRows rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    // A last line without a line end still counts. Start then moves past the end of the text, and
    // that ends the loop.
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 2;
    if (!line.empty() && line[0] == L'[')
      rows.push_back({line.substr(1, line.size() - 2), {}});
    else if (!rows.empty())
      rows.back().second.push_back(line);
  }
  return rows;
}

// The value text of section/key in a written file, or none.
std::optional<std::wstring> ValueIn(const FileRows& rows, const std::wstring& section, const std::wstring& key) {
  // Looks through every entry of that name, so a repeated section is searched to its end. The
  // value comes back raw, with its quotes if it has them, and unlike the loader this comparison
  // minds upper and lower case.
  for (const auto& [name, lines] : rows) {
    if (name != section) continue;
    // The tab belongs to the comparison: without it a search for a key would also hit a longer key
    // that starts with the same letters.
    for (const std::wstring& line : lines)
      if (line.compare(0, key.size() + 1, key + L"\t") == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// Tells a section that is missing altogether from one whose header stands without the key, two
// cases for which ValueIn gives the same answer.
bool HasSection(const FileRows& rows, const std::wstring& section) {
  for (const auto& row : rows)
    if (row.first == section) return true;
  return false;
}

// One application's settings: the structs, the record arrays, both files.
struct Bound {
  // Only sets paths and binds; nothing is read until a test calls Load on ini or last. Two Bounds
  // on the same directory therefore share files but no memory, which is how the tests check that a
  // value really went through the disk.
  Bound(const TempDir& dir, const CSettingsMetrics& metrics) {
    ini.SetPath(dir.wfile("Qulon.ini"));
    last.SetPath(dir.wfile("Time.ini"));
    schema.Bind(ini, last, s, {scheduleAuto, schedule, filters, ras, accounts}, metrics);
  }
  // Reads the result back from the disk, so the rows are what a later start would find. EXPECT is
  // used because a gtest ASSERT cannot stand in a function that returns a value.
  FileRows SavedRows() {
    EXPECT_TRUE(ini.Save());
    return ParseRows(FromUtf16(ReadFileBytes(CStringA(ini.GetPath()).GetString())));
  }

  // The keys are tied to the addresses of these members, and FindKey looks a key up by such an
  // address. Change values in place, and keep the settings and arrays declared before the files
  // and the schema, so that they are destroyed after them.
  CAppSettings s;
  CScheduleArray scheduleAuto;
  CScheduleArray schedule;
  CNetworkAddressArray filters;
  CRasEntryArray ras;
  CMailAccountArray accounts;
  CIniFile ini;
  CIniFile last;
  CSettingsSchema schema;
};

// Fixed answers in place of a search of the machine, so the golden files do not depend on what is
// installed. The refresh of the dial-up entries stays unset; SetStartupDefaults has to cope with
// that.
CStartupDefaultsProbe FoundProbe() {
  CStartupDefaultsProbe probe;
  probe.findDefaultSound = [] { return CString(kSoundFound); };
  probe.findMailProgram = [] { return CString(L"/usr/bin/thunderbird"); };
  return probe;
}

// What start-up does to the settings before it first saves them, with no
// settings file and no stored version.
void FirstStart(Bound& b) {
  // Load comes before the steps that follow: ApplyPatternMatchLimitTime asks the file whether its
  // key was absent, and values set earlier could be replaced by what the load brings.
  ASSERT_TRUE(b.ini.Load(0));
  SetSpamFileDefaults(b.s, L"/home/taro/Documents/");
  ApplyPatternMatchLimitTime(b.s, b.ini, 2.5);
  ASSERT_TRUE(b.last.Load(-1));
  // Runs after the last-access file is loaded, because an old value is weighed against the current
  // one there. With neither file present the times become kNow less 86400 seconds, 1699913600, and
  // the counters 0.
  MigrateOldLocations(b.s, CTime(kNow));
  SetStartupDefaults(b.s, b.ras, FoundProbe());
  MigrateSettingsByVersion(b.s, 0);
  // Set after the migration, which is told the stored version 0 as an argument. The golden
  // settings file holds this text, so a change here calls for new fixtures.
  b.s.general.m_strVersion = L"457";
}

std::string FixturePath(const char* name) { return std::string(QUILLON_FIXTURES "/app/") + name; }

// In update mode the fixture is rewritten first and then compared with itself, so such a run
// passes whatever the schema wrote. The comparison is on raw bytes, so the mark, the line ends and
// the quoting count too.
void ExpectGolden(const std::string& written, const char* fixture) {
  if (std::getenv("QUILLON_UPDATE_GOLDEN")) WriteFileBytes(FixturePath(fixture), written);
  EXPECT_EQ(written, ReadFileBytes(FixturePath(fixture))) << fixture;
}

// Replaces the settings file with the given text and loads it into b. The function returns void so
// that ASSERT can be used; a failed one leaves only this helper, and the calling test goes on.
void LoadText(Bound& b, const std::wstring& text) {
  WriteFileBytes(CStringA(b.ini.GetPath()).GetString(), Utf16(text));
  ASSERT_TRUE(b.ini.Load(0x457));
}

}  // namespace

// Goes the whole way from an empty directory through the start-up steps to both saved files. The
// last-access file has one fixture for both metrics, which also shows that nothing in it depends
// on the screen.
TEST(SettingsSchema, AFirstStartWritesTheGoldenFiles) {
  RecordingAppServices app;
  const struct {
    CSettingsMetrics metrics;
    const char* settings;
  } cases[] = {{k96Dpi, "settings-first-start-96dpi.ini"}, {k120Dpi, "settings-first-start-120dpi.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    TempDir dir;
    Bound b(dir, c.metrics);
    FirstStart(b);
    ASSERT_TRUE(b.ini.Save());
    ASSERT_TRUE(b.last.Save());
    ExpectGolden(ReadFileBytes(dir.file("Qulon.ini")), c.settings);
    ExpectGolden(ReadFileBytes(dir.file("Time.ini")), "last-access-first-start.ini");
  }
  EXPECT_TRUE(app.Errors().empty());
}

// Compares the two stored fixtures with each other and does not run the schema. It guards a golden
// update: a key that starts to depend on the metrics, or stops doing so, shows up here even after
// both files were rewritten.
TEST(SettingsSchema, TheGoldenFilesDifferOnlyInTheComputedKeys) {
  const FileRows at96 = ParseRows(FromUtf16(ReadFileBytes(FixturePath("settings-first-start-96dpi.ini"))));
  const FileRows at120 = ParseRows(FromUtf16(ReadFileBytes(FixturePath("settings-first-start-120dpi.ini"))));
  // The loops pair sections and lines by index, so unequal counts have to end the test before an
  // index runs past the shorter file.
  ASSERT_EQ(at96.size(), at120.size());
  std::set<std::wstring> differing;
  for (size_t i = 0; i < at96.size(); ++i) {
    ASSERT_EQ(at96[i].first, at120[i].first);
    ASSERT_EQ(at96[i].second.size(), at120[i].second.size()) << at96[i].first.c_str();
    for (size_t k = 0; k < at96[i].second.size(); ++k) {
      const std::wstring& line = at96[i].second[k];
      // Notes the section and the key name, which is the text before the first tab. The values are
      // left out, so the set can be compared with plain names.
      if (line != at120[i].second[k]) differing.insert(at96[i].first + L"/" + line.substr(0, line.find(L'\t')));
    }
  }
  const std::set<std::wstring> computed = {
      L"Settings/MailPosWidth",      L"Settings/MailPosHeight", L"Settings/MailInfoHeight",
      L"Settings/ContentsPosWidth",  L"Settings/ContentsPosHeight", L"Spam/PosWidth",
      L"Spam/PosHeight",             L"Spam/PosTreeWidth",     L"Spam/ColumnWidth1",
      L"Spam/ColumnWidth2",          L"Spam/ColumnWidth4",     L"Spam/ColumnWidth5"};
  EXPECT_EQ(differing, computed);
  // One size worked through: 432 at 96 dpi times 120/96 gives the 540 expected from the other
  // file.
  EXPECT_EQ(ValueIn(at96, L"Settings", L"MailPosWidth"), L"432");
  EXPECT_EQ(ValueIn(at120, L"Settings", L"MailPosWidth"), L"540");
  EXPECT_EQ(ValueIn(at120, L"Spam", L"PosWidth"), L"1320");
  EXPECT_EQ(ValueIn(at96, L"Spam", L"PosTreeWidth"), L"147");
  EXPECT_EQ(ValueIn(at96, L"Spam", L"ColumnWidth1"), L"735");
}

// A twin is one member registered under two section and key names. Loading either name fills the
// member and saving writes both, so the two names cannot drift apart in a written file.
TEST(SettingsSchema, TwinKeysLoadIntoOneMemberAndAreWrittenUnderBothNames) {
  RecordingAppServices app;
  struct Case {
    const wchar_t* file;
    int keepTime, keepCount;
    BOOL mailLogging, spamLogging;
  };
  // Keys missing from a row's text show the defaults: keep time 180, keep count 2000, mail logging
  // off, spam logging on. The name Logging leads to a different member in Option than in Spam,
  // which the first row checks with opposite values.
  const Case cases[] = {
      // only the older names: both sections are written from them
      {L"[Option]\r\nDeletedMailKeepTime\t30\r\nDeletedMailKeepCount\t500\r\nLogging\t1\r\n"
       L"[Spam]\r\nLogging\t0\r\n",
       30, 500, TRUE, FALSE},
      {L"[Data]\r\nSpamLogging\t0\r\nMailLogging\t1\r\n", 180, 2000, TRUE, FALSE},
      // both: the row read later wins, whatever the registration order
      {L"[Data]\r\nDeletedMailKeepTime\t20\r\n[Option]\r\nDeletedMailKeepTime\t10\r\n", 10, 2000, FALSE, TRUE},
      {L"[Option]\r\nDeletedMailKeepTime\t10\r\n[Data]\r\nDeletedMailKeepTime\t20\r\n", 20, 2000, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.file)).GetString());
    TempDir dir;
    Bound b(dir, k96Dpi);
    LoadText(b, c.file);
    EXPECT_EQ(b.s.data.m_nDeletedMailKeepTime, c.keepTime);
    EXPECT_EQ(b.s.data.m_nDeletedMailKeepCount, c.keepCount);
    EXPECT_EQ(b.s.data.m_bMailLogging, c.mailLogging);
    EXPECT_EQ(b.s.data.m_bSpamLogging, c.spamLogging);
    // All eight names are looked up after one save, including those the loaded text never had. In
    // the last row the Option name was read as 10 and must come back as 20.
    const FileRows rows = b.SavedRows();
    const std::wstring keepTime = std::to_wstring(c.keepTime), keepCount = std::to_wstring(c.keepCount);
    const std::wstring mail = std::to_wstring(c.mailLogging), spam = std::to_wstring(c.spamLogging);
    EXPECT_EQ(ValueIn(rows, L"Option", L"DeletedMailKeepTime"), keepTime);
    EXPECT_EQ(ValueIn(rows, L"Data", L"DeletedMailKeepTime"), keepTime);
    EXPECT_EQ(ValueIn(rows, L"Option", L"DeletedMailKeepCount"), keepCount);
    EXPECT_EQ(ValueIn(rows, L"Data", L"DeletedMailKeepCount"), keepCount);
    EXPECT_EQ(ValueIn(rows, L"Option", L"Logging"), mail);
    EXPECT_EQ(ValueIn(rows, L"Data", L"MailLogging"), mail);
    EXPECT_EQ(ValueIn(rows, L"Data", L"SpamLogging"), spam);
    EXPECT_EQ(ValueIn(rows, L"Spam", L"Logging"), spam);
  }
}

// Old keys are still read so that their values can move elsewhere, but the settings file drops
// them at its next save. The test follows the values from the old place, through the structs, to
// the last-access file.
TEST(SettingsSchema, ReadOnlyAndNoSaveKeysAreReadAndNeverWritten) {
  RecordingAppServices app;
  TempDir dir;
  Bound b(dir, k96Dpi);
  LoadText(b,
           L"[Timing]\r\nLastAccess\t1600000000\r\nMode\t1\r\n"
           L"[Counter]\r\nArrivalMailToday\t5\r\nDeletedSpamMailToday\t2\r\n"
           L"[Action]\r\nDispAuto\t1\r\nMailerAuto\t0\r\n"
           L"[Spam]\r\nSaveTimeSpam\t1600000100\r\nSaveTimeDelete\t1600000200\r\n");
  EXPECT_EQ(b.s.timing.m_nLastAccessOld, 1600000000);
  EXPECT_EQ(b.s.timing.m_nMode, 1);
  EXPECT_EQ(b.s.counter.m_nArrivalMailTodayOld, 5);
  EXPECT_EQ(b.s.counter.m_nDeletedSpamMailTodayOld, 2);
  EXPECT_EQ(b.s.action.m_nDispAuto, 1);
  EXPECT_EQ(b.s.action.m_nMailerAuto, 0);
  // MessageAuto is not in the text. A read-only key that is absent reads as -1, and the migrations
  // take that to mean that there is nothing to carry over.
  EXPECT_EQ(b.s.action.m_nMessageAuto, -1);
  EXPECT_EQ(b.s.spam.m_nSaveTimeSpamOld, 1600000100);
  EXPECT_EQ(b.s.spam.m_nSaveTimeDeleteOld, 1600000200);

  const FileRows rows = b.SavedRows();
  // Both Counter keys in the text are old ones, and the section header must vanish with them.
  // Timing stays, because Mode in it is an ordinary key.
  EXPECT_FALSE(HasSection(rows, L"Counter"));
  EXPECT_EQ(ValueIn(rows, L"Timing", L"Mode"), L"1");
  for (const auto& [section, key] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"Timing", L"LastAccess"}, {L"Action", L"DispAuto"}, {L"Action", L"MailerAuto"},
           {L"Spam", L"SaveTimeSpam"}, {L"Spam", L"SaveTimeDelete"}})
    EXPECT_FALSE(ValueIn(rows, section, key)) << section.c_str() << L"/" << key.c_str();

  // Their values move to the last-access file, which writes them.
  ASSERT_TRUE(b.last.Load(-1));
  // Needs both loads done: the old values come from the settings file, the current ones from the
  // last-access file. It works on the structs alone, so the save that follows is what puts the
  // values on disk.
  MigrateOldLocations(b.s, CTime(kNow));
  ASSERT_TRUE(b.last.Save());
  const FileRows last = ParseRows(FromUtf16(ReadFileBytes(dir.file("Time.ini"))));
  EXPECT_EQ(ValueIn(last, L"Timing", L"LastAccess"), L"1600000000");
  EXPECT_EQ(ValueIn(last, L"Counter", L"ArrivalMailToday"), L"5");
  EXPECT_EQ(ValueIn(last, L"Counter", L"DeletedSpamMailToday"), L"2");
  EXPECT_EQ(ValueIn(last, L"Spam", L"SaveTimeSpam"), L"1600000100");
  EXPECT_EQ(ValueIn(last, L"Spam", L"SaveTimeDelete"), L"1600000200");
  // There is no old key for this time and it gets no fallback, so it keeps the -1 of a value never
  // set.
  EXPECT_EQ(ValueIn(last, L"Spam", L"SaveTimeArrival"), L"-1");
}

TEST(SettingsSchema, KeysReadByTheirExactNames) {
  RecordingAppServices app;
  struct Case {
    const wchar_t* file;
    BOOL invisibleChar;
    const wchar_t* message01;
  };
  // The third row shows that section and key names are matched without regard to case. The last
  // shows the quoting: a doubled quote inside a quoted text becomes one quote, while a backslash
  // followed by n stays two characters and is not turned into a line break.
  const Case cases[] = {
      {L"[HtmlMail]\r\nHtmlDetectHideInvisibleChar,\t0\r\n", FALSE, L"You have mail in:\\n%B"},
      // the name without its comma is another key
      {L"[HtmlMail]\r\nHtmlDetectHideInvisibleChar\t0\r\n", TRUE, L"You have mail in:\\n%B"},
      {L"[htmlmail]\r\nhtmldetecthideinvisiblechar,\t0\r\n", FALSE, L"You have mail in:\\n%B"},
      {L"[MessageList]\r\nMessage01\t\"a\\nb \"\"q\"\"\"\r\n", TRUE, L"a\\nb \"q\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.file)).GetString());
    TempDir dir;
    Bound b(dir, k96Dpi);
    LoadText(b, c.file);
    EXPECT_EQ(b.s.htmlMail.m_bHtmlDetectHideInvisibleChar, c.invisibleChar);
    EXPECT_EQ(b.s.message.m_strMessageList[1], CString(c.message01));
    // What was read comes back through a save and a load.
    b.SavedRows();
    // A second set of structs on the same path: its values can come only from the file just saved,
    // not from memory left over from the first load.
    Bound again(dir, k96Dpi);
    ASSERT_TRUE(again.ini.Load(0x457));
    EXPECT_EQ(again.s.htmlMail.m_bHtmlDetectHideInvisibleChar, c.invisibleChar);
    EXPECT_EQ(again.s.message.m_strMessageList[1], CString(c.message01));
  }
}

TEST(SettingsSchema, ListSectionsFillTheirOwnArraysAndWriteTheRowsBack) {
  RecordingAppServices app;
  TestMailModelHost host;
  // The sections stand in the order in which they are written, with texts in quotes and numbers
  // and times without. The final comparison is exact, so an edit here must keep to that form.
  const std::wstring lists =
      L"[TimeScheduleAuto]\r\n07:30\t1\r\n"
      L"[TimeSchedule]\r\n12:00\t0\r\n18:45\t1\r\n"
      L"[NetworkFilter]\r\n192.168.1.0\t255.255.255.0\t1\t80\r\n"
      L"[RasEntry]\r\n\"Office line\"\t1\r\n"
      L"[MailAccount]\r\n\"taro@example.com\"\t\"pop.example.com\"\t\"taro\"\t\"\"\t1\t0\t1\t995\t1\t"
      L"\"0A1B2C3D-0000-4000-8000-000000000001\"\t0\r\n";
  TempDir dir;
  Bound b(dir, k96Dpi);
  LoadText(b, lists);
  ASSERT_EQ(b.scheduleAuto.GetSize(), 1);
  EXPECT_EQ(b.scheduleAuto.GetAt(0)->GetTimeText(), CString(L"07:30"));
  ASSERT_EQ(b.schedule.GetSize(), 2);
  EXPECT_FALSE(b.schedule.GetAt(0)->m_bEnabled);
  ASSERT_EQ(b.filters.GetSize(), 1);
  EXPECT_EQ(b.filters.GetAt(0)->m_nPort, 80);
  ASSERT_EQ(b.ras.GetSize(), 1);
  EXPECT_EQ(b.ras.GetAt(0)->m_strEntryName, CString(L"Office line"));
  ASSERT_EQ(b.accounts.GetSize(), 1);
  EXPECT_EQ(b.accounts.GetAt(0)->m_strServer, CString(L"pop.example.com"));
  EXPECT_EQ(b.accounts.GetAt(0)->m_nPort, 995);

  // Written last, in their order, as they were read.
  ASSERT_TRUE(b.ini.Save());
  const std::wstring text = FromUtf16(ReadFileBytes(dir.file("Qulon.ini")));
  const size_t at = text.find(L"[TimeScheduleAuto]");
  ASSERT_NE(at, std::wstring::npos);
  // Compares from the first list section to the end of the file. So it also fails if a section is
  // out of order, or if anything is written after the accounts.
  EXPECT_EQ(text.substr(at), lists);
}

namespace {

std::vector<std::wstring> Servers(const CMailAccountArray& accounts) {
  std::vector<std::wstring> servers;
  for (INT_PTR i = 0; i < accounts.GetSize(); ++i) servers.push_back(accounts.GetAt(i)->m_strServer.str());
  return servers;
}

// Find gives 0 only when the text begins with the phrase; a phrase that is missing gives -1.
// Errors that were recorded but not meant to be shown are not counted.
int DamageBoxes(const RecordingAppServices& app) {
  int n = 0;
  for (const auto& e : app.Errors())
    if (e.show && e.text.Find(L"データが読み込めません") == 0) ++n;
  return n;
}

}  // namespace

// Damages a good file in several ways and loads each version. One bad row may cost that row alone:
// the other accounts stay whole, the file as found is kept beside it under the .bad name, and one
// message is shown.
TEST(SettingsSchema, AnAccountRowThatDoesNotReadWholeIsSetAsideAndTheOthersAreKept) {
  TestMailModelHost host;
  // The file as the program writes it, with two accounts.
  std::string written;
  {
    RecordingAppServices app;
    TempDir dir;
    Bound b(dir, k96Dpi);
    for (const wchar_t* name : {L"alice", L"bob"}) {
      auto* a = new CMailAccount;
      a->m_strMailAddress = CString(name) + L"@example.com";
      a->m_strServer = CString(L"pop.") + name + L".example";
      a->m_strAccount = name;
      a->m_strPassword = L"pw";
      a->m_strKey = CString(L"KEY-") + name;
      b.accounts.Add(a);
    }
    ASSERT_TRUE(b.ini.Save());
    written = ReadFileBytes(dir.file("Qulon.ini"));
  }
  // The search patterns lose their two-byte mark, which occurs only at the start of a file. The
  // accounts are written last and bob after alice, so cutting the end of the file harms bob's row
  // and leaves alice's untouched.
  const std::string bobRow = Utf16(L"\"bob@example.com\"").substr(2);
  const size_t bob = written.find(bobRow);
  ASSERT_NE(bob, std::string::npos);
  const size_t aliceRow = written.find(Utf16(L"\"alice@example.com\"").substr(2));
  ASSERT_NE(aliceRow, std::string::npos);
  std::string brokenQuote = written;
  // The opening quote is character 0, the address has 17 characters, and so the closing quote is
  // character 18, at byte 36. Two bytes go, which keeps the rest of the file on even offsets.
  brokenQuote.erase(aliceRow + 2 * 18, 2);  // alice's address loses its closing quote
  std::string nulLine = written;
  // Forty zero bytes make twenty NUL characters, and with the line end they form a line of their
  // own before bob's row. The even count keeps the characters after it aligned.
  nulLine.insert(bob, std::string(40, '\0') + Utf16(L"\r\n").substr(2));
  const std::vector<std::wstring> both = {L"pop.alice.example", L"pop.bob.example"};
  const std::vector<std::wstring> alice = {L"pop.alice.example"};
  const struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> kept;
  } cases[] = {
      {"intact", written, both},
      {"cut inside the last account's address", written.substr(0, bob + 9), alice},
      {"cut inside a character of the last row", written.substr(0, bob + bobRow.size() + 5), alice},
      {"cut between the last row's fields", written.substr(0, written.size() - Utf16(L"\t0\r\n").size() + 2), alice},
      {"a line of NULs between the rows", nulLine, both},
      {"a broken quote", brokenQuote, {L"pop.bob.example"}},
  };
  // How the cuts fall: bob + 9 leaves four whole characters and half of the fifth. The next leaves
  // the address, two characters and half of another. In the third the mark's two bytes cancel out,
  // so exactly the eight bytes of the last field and its line end are gone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAppServices app;
    TempDir dir;
    WriteFileBytes(dir.file("Qulon.ini"), c.bytes);
    {
      Bound b(dir, k96Dpi);
      ASSERT_TRUE(b.ini.Load(0x457));
      EXPECT_EQ(Servers(b.accounts), c.kept);
      // An account that is kept must be kept whole. A row accepted with its later fields missing
      // would pass the check on the servers and fail here on the password or the key.
      for (INT_PTR i = 0; i < b.accounts.GetSize(); ++i) {
        EXPECT_EQ(b.accounts.GetAt(i)->m_strPassword, CString(L"pw"));
        EXPECT_FALSE(b.accounts.GetAt(i)->m_strKey.IsEmpty());
      }
      // Only the intact case has unchanged bytes. It must leave no .bad file and no message, and
      // it skips the save and reload that the damaged cases go through.
      if (c.bytes == written) {
        EXPECT_EQ(DamageBoxes(app), 0);
        EXPECT_FALSE(CUtil::Exists(dir.wfile("Qulon.ini.bad")));
        EXPECT_EQ(b.ini.GetRejectedRowCount(), 0);
        continue;
      }
      // The count is one in every damaged case, also for the NUL line, where no account is lost. A
      // broken quote must therefore not swallow the row below it.
      EXPECT_EQ(b.ini.GetRejectedRowCount(), 1);
      EXPECT_EQ(DamageBoxes(app), 1);
      // The copy holds the bytes exactly as found, half characters included. It is compared before
      // the save, which replaces the settings file and with it the only other trace of the damaged
      // row.
      EXPECT_EQ(ReadFileBytes(dir.file("Qulon.ini.bad")), c.bytes);
      ASSERT_TRUE(b.ini.Save());
    }
    // The intact accounts survive the save, and nothing is left to report.
    app.Clear();
    // Opened after the first Bound is gone, on the file that one saved. The rejected row was not
    // written back, so this load has nothing to reject.
    Bound again(dir, k96Dpi);
    ASSERT_TRUE(again.ini.Load(0x457));
    EXPECT_EQ(Servers(again.accounts), c.kept);
    EXPECT_EQ(DamageBoxes(app), 0);
    EXPECT_EQ(again.ini.GetRejectedRowCount(), 0);
  }
}

// A group answers whether any of its keys differs from what was loaded. The check goes over all
// groups for each change, so it catches a key missing from its group as well as one that turns up
// in a wrong group.
TEST(SettingsSchema, GroupsTellWhichWindowsValuesChanged) {
  RecordingAppServices app;
  TempDir dir;
  Bound b(dir, k96Dpi);
  ASSERT_TRUE(b.ini.Load(0));
  for (int g = 0; g < kSettingsGroupCount; ++g)
    EXPECT_FALSE(IsAnyIniKeyChanged(b.schema.Group(static_cast<ESettingsGroup>(g)))) << g;

  struct Case {
    const char* what;
    std::function<void(CAppSettings&)> change;
    std::set<ESettingsGroup> changed;
  };
  using G = ESettingsGroup;
  // A twin member belongs to the groups of both its names. One change to SpamLogging must
  // therefore show in Data and in SpamOptions, and one to MailLogging in Data and in Option.
  const Case cases[] = {
      {"ImportFile", [](CAppSettings& s) { s.spam.m_strImportFile = L"x"; }, {G::SpamList}},
      {"SpamLogging", [](CAppSettings& s) { s.data.m_bSpamLogging = FALSE; }, {G::Data, G::SpamOptions}},
      {"MailLogging", [](CAppSettings& s) { s.data.m_bMailLogging = TRUE; }, {G::Data, G::Option}},
      {"tree tab 2", [](CAppSettings& s) { s.display.m_bMailFrom[1] = TRUE; }, {G::ArrivalList}},
      {"HtmlMail", [](CAppSettings& s) { s.htmlMail.m_strBrowserPath[1] = L"b"; }, {G::MailContents}},
      {"UseLan", [](CAppSettings& s) { s.autoConnect.m_bUseLan = FALSE; }, {G::Timing}},
      {"Spam find keyword", [](CAppSettings& s) { s.find.m_kind[kFindKindSpam].m_strKeywordList[19] = L"k"; },
       {G::FindSpam}},
      {"last access", [](CAppSettings& s) { s.lastAccess.m_nSaveTimeArrival = 5; }, {G::LastAccess}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAppSettings before = b.s;
    c.change(b.s);
    for (int g = 0; g < kSettingsGroupCount; ++g)
      EXPECT_EQ(IsAnyIniKeyChanged(b.schema.Group(static_cast<ESettingsGroup>(g))) ? 1 : 0,
                c.changed.count(static_cast<ESettingsGroup>(g)) ? 1 : 0)
          << g;
    // Puts the values back into the same struct, so the bound addresses stay valid and the next
    // case starts with no group changed.
    b.s = before;
  }
}

TEST(SettingsSchema, TheLayersCopiesFollowTheirKeysAndTheirDefaults) {
  RecordingAppServices app;
  TempDir dir;
  {
    // Bound and never loaded: the copies equal the layers' own defaults.
    Bound b(dir, k96Dpi);
    // A new struct already holds its defaults, which would hide a field that the fill forgets.
    // These fields are therefore given other values first, and the comparison then shows that the
    // fill wrote them.
    CMailModelSettings model;
    model.nDeletedMailKeepTime = 1;
    model.nPatternMatchLimitTime = 1;
    model.nLimitBodyLines = 1;
    model.bHtmlDetectFakeByUrlRedirect = FALSE;
    FillMailModelSettings(b.s, model);
    const CMailModelSettings modelDefaults;
    EXPECT_EQ(model.nDeletedMailKeepTime, modelDefaults.nDeletedMailKeepTime);
    EXPECT_EQ(model.nPatternMatchLimitTime, modelDefaults.nPatternMatchLimitTime);
    EXPECT_EQ(model.nLimitBodyLines, modelDefaults.nLimitBodyLines);
    EXPECT_EQ(model.bHtmlDetectFakeByUrlRedirect, modelDefaults.bHtmlDetectFakeByUrlRedirect);
    CAccessSettings access;
    access.nTimeoutSeconds = 1;
    access.nDeletedMailKeepCount = 1;
    FillAccessSettings(b.s, access);
    EXPECT_EQ(access.nTimeoutSeconds, CAccessSettings{}.nTimeoutSeconds);
    EXPECT_EQ(access.nDeletedMailKeepCount, CAccessSettings{}.nDeletedMailKeepCount);
  }
  // Every field from its own key.
  Bound b(dir, k96Dpi);
  LoadText(b,
           L"[Settings]\r\nAttachmentSaveDir\t\"/tmp/att\"\r\nLimitBodyLines\t300\r\nDecodeWorkMemory\t4194304\r\n"
           L"ContentsMultipart\t1\r\n"
           L"[HtmlMail]\r\nHtmlDetectFakeByTrickChar\t0\r\nHtmlDetectFakeByUrlRedirect\t0\r\n"
           L"[AutoConnect]\r\nUseLan\t0\r\n"
           L"[Option]\r\nTimeout\t45\r\nPrioritizeInfoHtmlText\t1\r\n"
           L"[Data]\r\nDeletedMailKeepTime\t11\r\nDeletedMailKeepCount\t2200\r\nSpamLogging\t0\r\n"
           L"[Spam]\r\nDeleteSpamMail\t0\r\nMatchStopInAttach\t0\r\nPatternMatchLimitTime\t7\r\n"
           L"CommentUpdateSubject\t0\r\nClean\t0\r\nCleanPeriod\t33\r\n");
  CMailModelSettings model;
  // The settings have no key for this text, so the fill must leave what the caller put there.
  // Clearing it would lose the pass phrase at each refresh of the copy.
  model.strCipherKeyText = L"kept";
  FillMailModelSettings(b.s, model);
  EXPECT_EQ(model.strAttachmentSaveDir, CString(L"/tmp/att"));
  EXPECT_EQ(model.nLimitBodyLines, 300);
  EXPECT_EQ(model.dwDecodeWorkMemory, 4194304u);
  EXPECT_TRUE(model.bContentsMultipart);
  EXPECT_TRUE(model.bPrioritizeInfoHtmlText);
  EXPECT_FALSE(model.bHtmlDetectFakeByTrickChar);
  EXPECT_FALSE(model.bHtmlDetectFakeByUrlRedirect);
  EXPECT_EQ(model.nDeletedMailKeepTime, 11);
  EXPECT_FALSE(model.bDeleteSpamMail);
  EXPECT_FALSE(model.bMatchStopInAttach);
  EXPECT_EQ(model.nPatternMatchLimitTime, 7);
  EXPECT_FALSE(model.bCommentUpdateSubject);
  EXPECT_FALSE(model.bSpamClean);
  EXPECT_EQ(model.nSpamCleanPeriod, 33);
  EXPECT_EQ(model.strCipherKeyText, CString(L"kept"));
  CAccessSettings access;
  FillAccessSettings(b.s, access);
  EXPECT_EQ(access.nTimeoutSeconds, 45);
  EXPECT_FALSE(access.bUseLan);
  EXPECT_FALSE(access.bSpamLogging);
  EXPECT_EQ(access.nDeletedMailKeepCount, 2200);
}

// Checks the table itself, without binding or files. A name may occur once per file and section,
// with the key in lower case because the loader ignores case; otherwise two rows could compete for
// one line of the file.
TEST(SettingsSchema, EveryKeyIsBoundOnceInItsSectionAndGroup) {
  CAppSettings s;
  CScheduleArray a, b;
  CNetworkAddressArray f;
  CRasEntryArray r;
  CMailAccountArray accounts;
  CScheduleArray accountRows;  // any record array stands in for the adapter
  const std::vector<CSettingsKeyRow> rows = BuildSettingsKeyTable(s, {a, b, f, r, accounts}, accountRows);
  std::set<std::pair<std::wstring, std::wstring>> names;
  std::map<const void*, int> bindings;
  for (const CSettingsKeyRow& row : rows) {
    if (row.flags & kSettingsRowList) continue;
    const std::wstring file = row.file == ESettingsFile::LastAccess ? L"Time.ini/" : L"";
    EXPECT_TRUE(names.insert({file + row.section.str(), CString(row.key).MakeLower().str()}).second)
        << row.section.str().c_str() << L"/" << row.key.str().c_str();
    // Counts by the address of the member, whichever of the two pointers the row carries, so two
    // differently named rows that lead to the same place are found.
    ++bindings[row.pInt ? static_cast<const void*>(row.pInt) : static_cast<const void*>(row.pText)];
    // Only the read-only keys of Counter may lack a group. Any other key without one would never
    // be noticed by the change tests of the groups.
    if (!(row.flags & kSettingsRowReadOnly) || row.section != L"Counter") {
      EXPECT_GE(row.group, 0) << row.key.str().c_str();
    }
  }
  // The four twins are the only members bound twice.
  int twice = 0;
  for (const auto& [member, count] : bindings) {
    EXPECT_LE(count, 2);
    twice += count == 2;
  }
  // The four are the keep time, the keep count, mail logging and spam logging. An accidental
  // second binding breaks this count even when its name is new and so passes the check above.
  EXPECT_EQ(twice, 4);
}

// --- the ranges of the number keys ---------------------------------------------------

namespace {

// The rows of the schema over b's members, as Bind registered them.
std::vector<CSettingsKeyRow> RowsOf(Bound& b) {
  CScheduleArray accountRows;  // the adapter itself is not compared
  // Built over the same members as Bind used, so row.pInt is also the address by which FindKey
  // finds the registered key. The callers pass the rows through IsNumberRow, which leaves out the
  // list rows and with them the local array.
  return BuildSettingsKeyTable(b.s, {b.scheduleAuto, b.schedule, b.filters, b.ras, b.accounts}, accountRows);
}

bool IsNumberRow(const CSettingsKeyRow& row) { return row.pInt && !(row.flags & kSettingsRowList); }

// The value expected when a file gives no usable number. It holds for a Bound made with k96Dpi
// only, since some defaults are computed from the metrics.
int DefaultOf(const CSettingsKeyRow& row) {
  return (row.flags & kSettingsRowReadOnly) ? -1 : row.ComputeDefault(k96Dpi);
}

// Both files with every number key of the schema set to the text valueOf
// gives it, section by section in registration order.
void WriteEveryNumber(Bound& b, const std::vector<CSettingsKeyRow>& rows,
                      const std::function<std::wstring(const CSettingsKeyRow&)>& valueOf) {
  // Read-only keys are written too, since they are loaded like the others. Both names of a twin
  // get a value made from the same range, so it does not matter which is read last.
  for (ESettingsFile file : {ESettingsFile::Settings, ESettingsFile::LastAccess}) {
    std::wstring text;
    CString section;
    for (const CSettingsKeyRow& row : rows) {
      if (row.file != file || !IsNumberRow(row)) continue;
      // A header is written when the section differs from that of the row before, so rows
      // registered together share one header.
      if (row.section != section) text += L"[" + row.section.str() + L"]\r\n";
      section = row.section;
      text += row.key.str() + L"\t" + valueOf(row) + L"\r\n";
    }
    const CIniFile& target = file == ESettingsFile::Settings ? b.ini : b.last;
    WriteFileBytes(CStringA(target.GetPath()).GetString(), Utf16(text));
  }
}

std::wstring KeyName(const CSettingsKeyRow& row) {
  return (row.file == ESettingsFile::LastAccess ? L"Time.ini " : L"") + row.section.str() + L"/" + row.key.str();
}

}  // namespace

// Compares the ranges in the table with those on the registered keys, and the defaults with the
// ranges. A default outside its own range would be altered as soon as it was saved and loaded
// again.
TEST(SettingsSchema, EveryNumberKeyHasARangeThatHoldsItsDefault) {
  RecordingAppServices app;
  TempDir dir;
  Bound b(dir, k96Dpi);
  int numbers = 0;
  for (const CSettingsKeyRow& row : RowsOf(b)) {
    if (!IsNumberRow(row)) continue;
    ++numbers;
    SCOPED_TRACE(CStringA(CString(KeyName(row).c_str())).GetString());
    const CIniKey* key = (row.file == ESettingsFile::Settings ? b.ini : b.last).FindKey(row.pInt);
    ASSERT_TRUE(key);
    // The key a member maps to is its last binding: a twin's range is the
    // same under both names.
    EXPECT_TRUE(key->HasRange());
    EXPECT_EQ(key->GetRangeMin(), row.range.nMin);
    EXPECT_EQ(key->GetRangeMax(), row.range.nMax);
    EXPECT_EQ(key->GetRangeRule(), row.range.outside);
    EXPECT_LT(row.range.nMin, row.range.nMax);
    // Computed sizes grow with the metrics, so a default that fits at 96 dpi might pass the
    // maximum at 120. Both are checked.
    for (const CSettingsMetrics& metrics : {k96Dpi, k120Dpi}) {
      const int def = (row.flags & kSettingsRowReadOnly) ? -1 : row.ComputeDefault(metrics);
      EXPECT_GE(def, row.range.nMin);
      EXPECT_LE(def, row.range.nMax);
    }
  }
  // Without this the test would pass with nothing checked if the row filter ever let no row
  // through.
  EXPECT_GT(numbers, 0);
}

// Puts every number key through the same set of bad and borderline texts. An out-of-range number
// goes to the nearer bound or to the default, as the key's rule says; a text with no number gives
// the default; a number followed by other characters counts as the number.
TEST(SettingsSchema, EveryNumberIsBroughtIntoItsRangeWhereItLoadsAndStaysThereThroughASave) {
  RecordingAppServices app;
  using Row = const CSettingsKeyRow&;
  // Takes long long so that one below the minimum or one above the maximum can be formed without
  // overflow, even for a range that reaches the limits of int. The far-below text does not fit in
  // 32 bits at all.
  auto text = [](long long n) { return std::to_wstring(n); };
  const struct Case {
    const char* name;
    std::function<std::wstring(Row)> written;
    std::function<int(Row)> loaded;
  } cases[] = {
      {"below the minimum", [&](Row r) { return text(static_cast<long long>(r.range.nMin) - 1); },
       [](Row r) { return r.range.outside == EIniOutOfRange::Clamp ? r.range.nMin : DefaultOf(r); }},
      {"far below", [&](Row) { return text(-99999999999LL); },
       [](Row r) { return r.range.outside == EIniOutOfRange::Clamp ? r.range.nMin : DefaultOf(r); }},
      {"above the maximum", [&](Row r) { return text(static_cast<long long>(r.range.nMax) + 1); },
       [](Row r) { return r.range.outside == EIniOutOfRange::Clamp ? r.range.nMax : DefaultOf(r); }},
      {"at the minimum", [&](Row r) { return text(r.range.nMin); }, [](Row r) { return r.range.nMin; }},
      {"at the maximum", [&](Row r) { return text(r.range.nMax); }, [](Row r) { return r.range.nMax; }},
      {"a number with a tail", [&](Row r) { return text(r.range.nMax) + L"px"; }, [](Row r) { return r.range.nMax; }},
      {"no number", [](Row) { return std::wstring(L"x12"); }, [](Row r) { return DefaultOf(r); }},
      {"a bare sign", [](Row) { return std::wstring(L"-"); }, [](Row r) { return DefaultOf(r); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bound b(dir, k96Dpi);
    const std::vector<CSettingsKeyRow> rows = RowsOf(b);
    WriteEveryNumber(b, rows, c.written);
    ASSERT_TRUE(b.ini.Load(0x457));
    ASSERT_TRUE(b.last.Load(-1));
    for (const CSettingsKeyRow& row : rows)
      if (IsNumberRow(row)) {
        // An example: LimitBodyLines has the maximum 1000000 and is clamped. The text 1000001
        // loads as 1000000, while x12 loads as the default.
        EXPECT_EQ(*row.pInt, c.loaded(row)) << KeyName(row).c_str();
      }
    // A save writes what every reader saw.
    const FileRows saved = b.SavedRows();
    ASSERT_TRUE(b.last.Save());
    const FileRows savedLast = ParseRows(FromUtf16(ReadFileBytes(dir.file("Time.ini"))));
    for (const CSettingsKeyRow& row : rows) {
      // Read-only and no-save rows were checked in memory above; a save leaves them out of the
      // file, so there is no line to compare.
      if (!IsNumberRow(row) || (row.flags & (kSettingsRowReadOnly | kSettingsRowNoSave))) continue;
      const FileRows& file = row.file == ESettingsFile::Settings ? saved : savedLast;
      EXPECT_EQ(ValueIn(file, row.section.str(), row.key.str()), std::to_wstring(c.loaded(row)))
          << KeyName(row).c_str();
    }
  }
}

// Fixed numbers in place of ones computed from the table, so a range changed by mistake is noticed
// here. The test above takes its expectations from the same table and would follow the change.
TEST(SettingsSchema, TheNumbersOfTheDamagedFilesUsersMetComeBackInRange) {
  RecordingAppServices app;
  TempDir dir;
  Bound b(dir, k96Dpi);
  LoadText(b,
           L"[Settings]\r\nLimitBodyLines\t2147483647\r\nDecodeWorkMemory\t-1\r\nMailPosWidth\t-20\r\n"
           L"ConfigPosX\t99999\r\nContentsPosHeight\t2147483647\r\n"
           L"[Option]\r\nTimeout\t-30\r\n"
           L"[Data]\r\nDeletedMailKeepCount\t-5\r\nMailLogRotationSize\t-1\r\nSysLogLimitSize\t2147483647\r\n"
           L"[TextEditor]\r\nPatternZoomWidth\t-400\r\n");
  EXPECT_EQ(b.s.general.m_nLimitBodyLines, 1000000);
  EXPECT_EQ(b.s.general.m_nDecodeWorkMemory, 1 << 20);
  EXPECT_EQ(b.s.general.m_nMailPosWidth, 432) << "not stored: the default at this DPI";
  // A position off the range is not clamped to the edge but returns to its default of -1, whereas
  // the timeout of -30 below is clamped to 5. The rule is chosen key by key.
  EXPECT_EQ(b.s.general.m_nConfigPosX, -1);
  EXPECT_EQ(b.s.general.m_nContentsPosHeight, 576);
  EXPECT_EQ(b.s.option.m_nTimeout, 5);
  EXPECT_EQ(b.s.data.m_nDeletedMailKeepCount, 100);
  EXPECT_EQ(b.s.data.m_nMailLogRotationSize, 1);
  EXPECT_EQ(b.s.data.m_nSysLogLimitSize, 1 << 20);
  EXPECT_EQ(b.s.textEditor.m_place[0].m_nWidth, -1);
  // The layers' copies see the same values.
  CAccessSettings access;
  // The copies are filled from the structs after the load, so they need no range checks of their
  // own. This holds only as long as the numbers are brought into range where they are read.
  FillAccessSettings(b.s, access);
  EXPECT_EQ(access.nTimeoutSeconds, 5);
  EXPECT_EQ(access.nDeletedMailKeepCount, 100);
  CMailModelSettings model;
  FillMailModelSettings(b.s, model);
  EXPECT_EQ(model.nLimitBodyLines, 1000000);
  EXPECT_EQ(model.dwDecodeWorkMemory, 1u << 20);
  // Loaded into range, the keys are unchanged until a window changes them.
  for (const int* member : {&b.s.option.m_nTimeout, &b.s.data.m_nDeletedMailKeepCount, &b.s.general.m_nLimitBodyLines,
                            &b.s.general.m_nMailPosWidth, &b.s.general.m_nConfigPosX})
    EXPECT_FALSE(b.ini.IsKeyChanged(member));
}

// --- decision tables ------------------------------------------------------------------

TEST(MigrateOldValue, TakesAPresentOldValueElseTheFallbackWhenBothAreAbsent) {
  // Absent means -1 and nothing else: an old value of 0 is a real value and replaces the current
  // 9. A present old value wins over a present current one, and the fallback counts only when both
  // are -1.
  const struct {
    int old, current, fallback, expected;
  } cases[] = {
      {5, 9, 100, 5}, {5, -1, 100, 5}, {-1, 9, 100, 9}, {-1, -1, 100, 100},
      {-1, -1, -1, -1}, {0, 9, -1, 0}, {-1, -1, 0, 0},
  };
  for (const auto& c : cases) {
    int value = c.current;
    MigrateOldValue(c.old, value, c.fallback);
    EXPECT_EQ(value, c.expected) << c.old << " " << c.current << " " << c.fallback;
  }
}

TEST(MigrateOldLocations, FallsBackToADayAgoForTimesAndZeroForCounters) {
  CAppSettings s;
  s.timing.m_nLastAccessOld = -1;
  s.counter.m_nArrivalMailTodayOld = -1;
  s.counter.m_nDeletedSpamMailTodayOld = 4;
  s.spam.m_nSaveTimeSpamOld = -1;
  s.spam.m_nSaveTimeDeleteOld = -1;
  // The values are given by position, so a field added or moved in the struct changes what this
  // line means. The last value, 123, is the deletion time that must survive because its old key is
  // absent.
  s.lastAccess = {-1, -1, -1, -1, 9, -1, -1, 123};
  MigrateOldLocations(s, CTime(kNow));
  EXPECT_EQ(s.lastAccess.m_nLastAccess, kNow - 86400);
  EXPECT_EQ(s.lastAccess.m_nArrivalMailToday, 0);
  EXPECT_EQ(s.lastAccess.m_nDeletedSpamMailToday, 4);
  EXPECT_EQ(s.lastAccess.m_nSaveTimeSpam, kNow - 86400);
  EXPECT_EQ(s.lastAccess.m_nSaveTimeDelete, 123);
  // These two have no old key and no fallback. The -1 stays, and a day-ago time here would claim
  // something that never happened.
  EXPECT_EQ(s.lastAccess.m_nSaveTimeArrival, -1);
  EXPECT_EQ(s.lastAccess.m_nLastExistNewMail, -1);
}

TEST(MigrateSettingsByVersion, ShiftsFrequenciesAndTakesOnlyPresentOldSwitches) {
  struct Case {
    int version;
    int frequency, frequencyAuto;  // before
    int expectedFrequency, expectedAuto;
    int dispAuto;      // the old key: -1 absent
    BOOL disp;         // the switch before
    BOOL expectedDisp;
  };
  // Below 0x308 a frequency row of 8 or more goes up by one, so 12 becomes 13 and 7 stays; version
  // 0 is exempt, as nothing was stored. Below 0x404, version 0 included, an old switch of 1 turns
  // the new one on, while 0 or an absent key leaves it as it is.
  const Case cases[] = {
      // first start: nothing stored, no old key: every switch stays off
      {0, 7, 2, 7, 2, -1, FALSE, FALSE},
      {0, 8, 9, 8, 9, 1, FALSE, TRUE},
      // before 0x308: rows from 8 up move one down
      {0x307, 8, 7, 9, 7, -1, FALSE, FALSE},
      {0x200, 12, 8, 13, 9, 0, FALSE, FALSE},
      {0x308, 8, 8, 8, 8, 1, FALSE, TRUE},
      // a switch already on keeps its value
      {0x400, 7, 2, 7, 2, 0, TRUE, TRUE},
      {0x403, 7, 2, 7, 2, 1, FALSE, TRUE},
      // from 0x404 the old keys are ignored
      {0x404, 8, 8, 8, 8, 1, FALSE, FALSE},
      {0x457, 7, 2, 7, 2, 1, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " dispAuto " << c.dispAuto);
    CAppSettings s;
    s.timing.m_nFrequency = c.frequency;
    s.timing.m_nFrequencyAuto = c.frequencyAuto;
    s.action.m_bDisp = c.disp;
    s.action.m_nDispAuto = c.dispAuto;
    MigrateSettingsByVersion(s, c.version);
    EXPECT_EQ(s.timing.m_nFrequency, c.expectedFrequency);
    EXPECT_EQ(s.timing.m_nFrequencyAuto, c.expectedAuto);
    EXPECT_EQ(s.action.m_bDisp, c.expectedDisp);
  }
}

// The table above starts from structs filled by hand. Here the switches come from the schema's own
// defaults, with message and sound on, and the absent old keys must not turn them off.
TEST(MigrateSettingsByVersion, AFirstStartKeepsTheDefaultSwitches) {
  RecordingAppServices app;
  TempDir dir;
  Bound b(dir, k96Dpi);
  ASSERT_TRUE(b.ini.Load(0));
  MigrateSettingsByVersion(b.s, 0);
  EXPECT_TRUE(b.s.action.m_bMessage);
  EXPECT_FALSE(b.s.action.m_bDisp);
  EXPECT_TRUE(b.s.action.m_bSound);
  EXPECT_FALSE(b.s.action.m_bMailer);
  EXPECT_FALSE(b.s.action.m_bApp);
}

TEST(PatternMatchLimitTime, FollowsTheProcessorOnlyWhenTheFileLacksTheKey) {
  const struct {
    int current;
    BOOL absent;
    double ghz;
    int expected;
  } cases[] = {
      {10, TRUE, 2.5, 4},  {10, TRUE, 0.9, 10}, {10, TRUE, 1.0, 10}, {10, TRUE, 1.1, 9},
      {10, TRUE, 5.0, 3},  {10, TRUE, 40.0, 3}, {2, TRUE, 1.0, 2},   {10, FALSE, 2.5, 10},
      {10, TRUE, 0.0, 10}, {10, TRUE, -3.0, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PatternMatchLimitTimeFor(c.current, c.absent, c.ghz), c.expected)
        << c.current << " " << c.absent << " " << c.ghz;

  RecordingAppServices app;
  const struct {
    const wchar_t* file;
    int expected;
  } files[] = {{L"[Spam]\r\nClean\t1\r\n", 4}, {L"[Spam]\r\nPatternMatchLimitTime\t10\r\n", 10}};
  // The second text stores 10 itself, and it must stay 10: what decides is whether the key was in
  // the file, not which value it has. Hence the call after the load.
  for (const auto& f : files) {
    TempDir dir;
    Bound b(dir, k96Dpi);
    LoadText(b, f.file);
    ApplyPatternMatchLimitTime(b.s, b.ini, 2.5);
    EXPECT_EQ(b.s.spam.m_nPatternMatchLimitTime, f.expected);
  }
}

// The text NULL marks a program not decided yet, and an empty text is a decision for none, so the
// third row keeps its empty mail program. For the dial-up entry an empty name is the undecided
// state, and the first entry of the list is taken.
TEST(SetStartupDefaults, DecidesTheUndecidedProgramsAndTheDialUpEntry) {
  struct Case {
    const char* what;
    const wchar_t* soundFile;
    const wchar_t* soundFound;
    const wchar_t* mailerFile;
    const wchar_t* rasName;
    const wchar_t* expectedSound;
    BOOL expectedSoundOn;
    const wchar_t* expectedMailer;
    const wchar_t* expectedRas;
  };
  const Case cases[] = {
      {"first start", L"NULL", kSoundFound, L"NULL", L"", kSoundFound, TRUE, L"/usr/bin/thunderbird", L"Office"},
      {"no sound found", L"NULL", L"", L"NULL", L"", L"", FALSE, L"/usr/bin/thunderbird", L"Office"},
      {"chosen ones stay", L"/a.wav", kSoundFound, L"", L"Home", L"/a.wav", FALSE, L"", L"Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAppSettings s;
    s.action.m_strSoundFile = c.soundFile;
    // Starts off so that the first row can show it being turned on together with a found sound. In
    // the third row the file was already chosen, and the switch must be left alone.
    s.action.m_bSound = FALSE;
    s.action.m_strMailerFile = c.mailerFile;
    s.autoConnect.m_strRasEntryName = c.rasName;
    CRasEntryArray ras;
    int refreshed = 0;
    CStartupDefaultsProbe probe = FoundProbe();
    probe.findDefaultSound = [&] { return CString(c.soundFound); };
    // The list is empty until this runs, so the name Office can be picked only if the refresh
    // comes before the choice. The count shows that the refresh happens once in each case, even
    // when a name is already set.
    probe.refreshDialupEntries = [&] {
      ++refreshed;
      ras.Add(new CRasEntry(L"Office"));
      ras.Add(new CRasEntry(L"Mobile"));
    };
    SetStartupDefaults(s, ras, probe);
    EXPECT_EQ(s.action.m_strSoundFile, CString(c.expectedSound));
    EXPECT_EQ(s.action.m_bSound, c.expectedSoundOn);
    EXPECT_EQ(s.action.m_strMailerFile, CString(c.expectedMailer));
    EXPECT_EQ(s.autoConnect.m_strRasEntryName, CString(c.expectedRas));
    EXPECT_EQ(refreshed, 1);
  }
  // Nothing to ask: the undecided become empty, without entries no name.
  CAppSettings s;
  s.action.m_strSoundFile = kSettingsNullText;
  s.action.m_strMailerFile = kSettingsNullText;
  CRasEntryArray none;
  // A probe with no functions set must be accepted. The marker text must still go, or NULL would
  // later be taken for a file name.
  SetStartupDefaults(s, none, CStartupDefaultsProbe{});
  EXPECT_TRUE(s.action.m_strSoundFile.IsEmpty());
  EXPECT_TRUE(s.action.m_strMailerFile.IsEmpty());
  EXPECT_TRUE(s.autoConnect.m_strRasEntryName.IsEmpty());
}
