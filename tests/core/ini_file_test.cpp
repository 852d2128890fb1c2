/*
 * Tests the settings file from the single row up to whole files: reading and writing fields,
 * loading and saving sections, tracking changes, and surviving damaged input. A small schema binds
 * keys to the members of a test object; a load fills those members and a save writes them back as
 * UTF-16 text. Many tests save with one object and load with a fresh one, so a value can only have
 * come through the file. The later tests cover files that cannot be read whole, where the old
 * bytes must be kept in a copy or the file itself protected from saves.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/bad_file.h"
#include "core/util.h"
#include "platform/keystore.h"
#include "tests/support/recording_app_services.h"

namespace {

// Turns each character into two bytes, low byte first, so A becomes 41 00. It adds no mark: a
// caller that wants one starts the text with \xFEFF, which comes out as FF FE. Characters beyond
// 16 bits have to be written as surrogate pairs.
std::string Utf16(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// The macro must be a string literal, since it is joined to the folder name at compile time.
std::string Fixture(const char* name) { return ReadFileBytes(std::string(QUILLON_FIXTURES "/settings/") + name); }

bool AnyErrorContains(const RecordingAppServices& app, const CString& text) {
  for (const auto& e : app.Errors())
    if (e.text.Find(text) >= 0) return true;
  return false;
}

// A record of the shape the list sections hold: a quoted name, an unquoted
// text, a flag, and a trailing number that older rows lack.
struct TestRecord {
  CString name;
  CString time;
  int flag = 0;
  // Stays at 110 when a row ends before the fourth field.
  int port = 110;
};

// Keeps the records of a list section in a vector and converts them to and from rows. Reading and
// writing use the same field order, name, time, flag, port, and that order has to stay the same on
// both sides for a file to read back.
class TestRecordArray : public IIniRecordArray {
 public:
  void RemoveAllIniRecords() override { items.clear(); }
  void AddIniRecord(CIniRowReader& row) override {
    TestRecord r;
    r.name = row.ReadField();
    r.time = row.ReadField();
    r.flag = row.ReadIntField();
    // Without this check a missing field would read as 0 and replace the default port.
    if (!row.IsAtEnd()) r.port = row.ReadIntField();
    items.push_back(r);
  }
  int GetIniRecordCount() const override { return static_cast<int>(items.size()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override {
    // Lets a test break a save partway: the records before this index have been handed over, this
    // one throws before adding a field.
    if (failAt == index) throw CFileException(CFileException::diskFull, 28);
    const TestRecord& r = items.at(static_cast<size_t>(index));
    row.AddQuotedField(r.name);
    row.AddTextField(r.time);
    row.AddIntField(r.flag);
    row.AddIntField(r.port);
  }

  std::vector<TestRecord> items;
  // No index is negative, so -1 means that no write fails.
  int failAt = -1;
};

// The small schema of these tests, bound to one object's members.
struct Settings {
  // Registers each key with the address of a member, so the object must not move while ini is in
  // use. The order of registration is also the order in which sections and keys are written.
  explicit Settings(const CString& path) : ini(path) {
    CIniSection* option = ini.AddSection(new CIniSection(L"Option"));
    option->AddIntKey(&pageOption, L"Timeout", timeout, 60);
    // The last argument puts the key into a second group, so Name belongs to both pageOption and
    // pageAll.
    option->AddStringKey(&pageOption, L"Name", name, L"say \"hi\"", &pageAll);
    option->AddStringKey(&pageOther, L"Padded", padded, L"  x  ");
    option->AddStringKey(nullptr, L"Empty", empty, L"");
    option->AddStringKey(nullptr, L"Bare", bare, L"");
    // A hidden key is read from the file but left out when saving. It takes no default here and
    // starts at -1.
    option->AddHiddenIntKey(nullptr, L"LastVer", lastVer);
    // TRUE marks the section as one that is read but not saved.
    CIniSection* legacy = ini.AddSection(new CIniSection(L"Legacy", TRUE));
    legacy->AddIntKey(nullptr, L"Old", old, 0);
    // This section has rows instead of named keys, and they go through the record array.
    ini.AddSection(new CIniSection(L"TimeSchedule", &records));
    CIniSection* counter = ini.AddSection(new CIniSection(L"Counter"));
    counter->AddIntKey(nullptr, L"Today", today, -1);
  }

  CIniKeyGroup pageOption, pageOther, pageAll;
  int timeout = 0, lastVer = 0, old = 0, today = 0;
  CString name, padded, empty, bare;
  TestRecordArray records;
  // Declared last, so it is destroyed first, while the groups and variables its keys refer to
  // still exist.
  CIniFile ini;
};

}  // namespace

TEST(IniRowReader, ReadsFieldsByTheOneRule) {
  struct Row {
    const wchar_t* row;
    std::vector<std::wstring> fields;
  };
  // A tab ends a field, and blanks around it are dropped unless they stand inside quotes. A
  // doubled quote means one quote, even in an unquoted field. Text directly after a closing quote
  // starts the next field, so "a"b reads as a and then b. Reading past the end gives empty fields.
  const Row rows[] = {
      {L"a\tb", {L"a", L"b"}},
      {L"  a  \t\t b  ", {L"a", L"b"}},
      {L"\"quoted text\"\tnext", {L"quoted text", L"next"}},
      {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
      {L"\"\"\tafter", {L"", L"after"}},
      {L"un\"\"quoted", {L"un\"quoted"}},
      {L"\"no end", {L"no end"}},
      {L"\"a\"b", {L"a", L"b"}},
      {L"\"\tin\t\"\tx", {L"\tin\t", L"x"}},
      {L"", {L""}},
      {L"one", {L"one", L"", L""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << CStringA(CString(r.row)).GetString());
    CIniRowReader reader{CString(r.row)};
    for (const std::wstring& field : r.fields) EXPECT_EQ(reader.ReadField().str(), field);
    EXPECT_TRUE(reader.IsAtEnd());
  }
}

TEST(IniRowReader, IntegerFieldsConvertLikeTheRuntime) {
  struct Row {
    const wchar_t* text;
    int value;
  };
  // The leading digits count and the rest is ignored, so 12abc is 12 and abc is 0. Values too
  // large for an int stop at its limits instead of wrapping.
  const Row rows[] = {
      {L"42", 42},          {L"-7", -7},          {L"+7", 7},     {L"12abc", 12},
      {L"abc", 0},          {L"", 0},             {L"\"15\"", 15}, {L"99999999999", INT_MAX},
      {L"-99999999999", INT_MIN}, {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << CStringA(CString(r.text)).GetString());
    CIniRowReader reader{CString(r.text)};
    EXPECT_EQ(reader.ReadIntField(), r.value);
  }
}

TEST(IniRowWriter, QuotesWhatWouldNotReadBack) {
  struct Row {
    const wchar_t* text;
    const wchar_t* written;
  };
  // Empty text is quoted so that it still shows as a field, and text with blanks or quotes so that
  // it reads back in one piece. CR and LF each turn into one blank, which is why the last row has
  // two.
  const Row rows[] = {
      {L"08:30", L"08:30"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"q\"x", L"\"q\"\"x\""},
      {L"line\r\nbreak", L"\"line  break\""},
  };
  for (const Row& r : rows) {
    CIniRowWriter writer;
    writer.AddTextField(r.text);
    writer.AddIntField(1);
    EXPECT_EQ(writer.GetRow(), CString(r.written) + L"\t1\r\n");
    // The reader takes a row without its line end, so the two characters CR and LF are cut off
    // first.
    CIniRowReader reader(writer.GetRow().Left(writer.GetRow().GetLength() - 2));
    CString expected = r.text;
    expected.Replace(L'\r', L' ');
    expected.Replace(L'\n', L' ');
    EXPECT_EQ(reader.ReadField(), expected);
    EXPECT_EQ(reader.ReadIntField(), 1);
  }
}

TEST(IniFile, SavesTheSmallSchemaByteForByte) {
  RecordingAppServices app;
  Settings s(app.dir.wfile("Qulon.ini"));
  s.lastVer = 457;  // hidden: never written
  s.old = 3;        // in a no-save section: never written
  // The second record covers a quote inside a name, an empty text and a negative flag.
  s.records.items = {{L"morning", L"08:30", 1, 110}, {L"a \"q\"", L"", -1, 25}};
  ASSERT_TRUE(s.ini.Save());
  EXPECT_EQ(ReadFileBytes(app.dir.file("Qulon.ini")), Fixture("small-schema.ini"));
  EXPECT_TRUE(app.Errors().empty());
}

TEST(IniFile, ReadsAMessyFileWithoutMark) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("messy-no-bom.ini"));
  Settings s(app.dir.wfile("Qulon.ini"));
  // 0x457 is 1111, above the versions up to 767 that read the old profile, so this reads the file.
  ASSERT_TRUE(s.ini.Load(0x457));
  EXPECT_EQ(s.timeout, 30) << "case-insensitive names; rows of unknown sections and before the first header ignored";
  EXPECT_EQ(s.name, CString(L"second \"x\"")) << "the later row wins";
  EXPECT_EQ(s.padded, CString(L"  kept  "));
  EXPECT_EQ(s.bare, CString(L"word")) << "an unquoted value ends at the first blank";
  EXPECT_EQ(s.lastVer, 457) << "hidden keys are read";
  EXPECT_EQ(s.old, 7) << "no-save sections are read";
  EXPECT_EQ(s.today, 12) << "a header without ']' runs to the end of the line";
  ASSERT_EQ(s.records.items.size(), 2u);
  EXPECT_EQ(s.records.items[0].name, CString(L"morning"));
  EXPECT_EQ(s.records.items[0].time, CString(L"08:30"));
  EXPECT_EQ(s.records.items[0].flag, 1);
  EXPECT_EQ(s.records.items[0].port, 110) << "a short row keeps the record's default";
  EXPECT_EQ(s.records.items[1].name, CString(L"evening\u3000夜"));
  EXPECT_EQ(s.records.items[1].port, 995);
  EXPECT_FALSE(s.ini.FindKey(&s.timeout)->IsNotLoaded());
  // IsNotLoaded tells a key the file did not mention from one that was read, even where the value
  // equals the default.
  EXPECT_TRUE(s.ini.FindKey(&s.empty)->IsNotLoaded());
  EXPECT_TRUE(app.Errors().empty());
}

TEST(IniFile, EveryKeyTypeRoundTrips) {
  // Six numbers with thirteen texts make 78 save and load pairs. The numbers include both ends of
  // the int range; the texts hold what has a meaning in the file format, such as quotes, tabs and
  // brackets.
  const int numbers[] = {0, 1, -1, 8080, INT_MAX, INT_MIN};
  const wchar_t* texts[] = {L"",          L"plain",        L"say \"hi\"",     L"\"",     L"\"\"",
                            L"  lead",    L"trail  ",      L"tab\tinside",    L"C:\\x\\y", L"日本語のテキスト",
                            L"\xD83D\xDE00 surrogate pair", L"[not a header]", L"key\tvalue"};
  RecordingAppServices app;
  for (int number : numbers) {
    for (const wchar_t* text : texts) {
      SCOPED_TRACE(::testing::Message() << number << " / " << CStringA(CString(text)).GetString());
      {
        Settings s(app.dir.wfile("Qulon.ini"));
        s.timeout = number;
        s.name = text;
        s.records.items = {{text, L"12:00", number, number}};
        ASSERT_TRUE(s.ini.Save());
      }
      // A second object starts from the defaults, so a value that failed to reach the file would
      // show up here.
      Settings s(app.dir.wfile("Qulon.ini"));
      ASSERT_TRUE(s.ini.Load(-1));
      EXPECT_EQ(s.timeout, number);
      EXPECT_EQ(s.name, CString(text));
      ASSERT_EQ(s.records.items.size(), 1u);
      EXPECT_EQ(s.records.items[0].name, CString(text));
      EXPECT_EQ(s.records.items[0].flag, number);
      EXPECT_EQ(s.records.items[0].port, number);
    }
  }
}

TEST(IniFile, AMissingFileGivesTheDefaultsAndTheNextSaveCreatesIt) {
  RecordingAppServices app;
  Settings s(app.dir.wfile("Qulon.ini"));
  s.timeout = 5;  // registration already set the defaults; the load must not disturb them
  Settings fresh(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(fresh.ini.Load(0));
  EXPECT_EQ(fresh.timeout, 60);
  EXPECT_EQ(fresh.name, CString(L"say \"hi\""));
  EXPECT_EQ(fresh.lastVer, -1);
  EXPECT_EQ(fresh.today, -1);
  EXPECT_TRUE(app.Errors().empty());
  struct stat st {};
  // Loading does not create the file; that is left to the save below.
  EXPECT_NE(stat(app.dir.file("Qulon.ini").c_str(), &st), 0);

  ASSERT_TRUE(fresh.ini.Save());
  EXPECT_EQ(stat(app.dir.file("Qulon.ini").c_str(), &st), 0);
  Settings again(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(again.ini.Load(0));
  EXPECT_EQ(again.timeout, 60);
}

TEST(IniFile, HiddenAndNoSaveKeysAreNeverWritten) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("messy-no-bom.ini"));
  Settings s(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(s.ini.Load(0));
  ASSERT_EQ(s.lastVer, 457);
  ASSERT_EQ(s.old, 7);
  ASSERT_TRUE(s.ini.Save());
  std::string bytes = ReadFileBytes(app.dir.file("Qulon.ini"));
  // The file is UTF-16, so the names have to be searched for in the same encoding.
  EXPECT_EQ(bytes.find(Utf16(L"LastVer")), std::string::npos);
  EXPECT_EQ(bytes.find(Utf16(L"Legacy")), std::string::npos);
  EXPECT_EQ(bytes.find(Utf16(L"Old")), std::string::npos);
  // This key is expected to be there, which shows that the search works and that the three misses
  // above mean something.
  EXPECT_NE(bytes.find(Utf16(L"Timeout\t30\r\n")), std::string::npos);
}

TEST(IniFile, ChangeTrackingReportsExactlyTheChangedKeys) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("small-schema.ini"));
  Settings s(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(s.ini.Load(0));
  const void* all[] = {&s.timeout, &s.name, &s.padded, &s.empty, &s.today};
  // The loaded values are the ones remembered, so nothing counts as changed right after a load.
  for (const void* v : all) EXPECT_FALSE(s.ini.IsKeyChanged(v));

  s.timeout = 61;
  s.padded = L" x ";
  // The expected result is TRUE for timeout and padded and FALSE for the other three.
  for (const void* v : all) EXPECT_EQ(s.ini.IsKeyChanged(v), v == &s.timeout || v == &s.padded ? TRUE : FALSE);
  EXPECT_FALSE(s.ini.IsKeyChanged(&s.records)) << "no key bound";
  EXPECT_TRUE(IsAnyIniKeyChanged(s.pageOption));
  EXPECT_TRUE(IsAnyIniKeyChanged(s.pageOther));
  // Name is the one key in this group, and it has not been touched.
  EXPECT_FALSE(IsAnyIniKeyChanged(s.pageAll));

  // A saved value is the new remembered one.
  ASSERT_TRUE(s.ini.Save());
  for (const void* v : all) EXPECT_FALSE(s.ini.IsKeyChanged(v));

  s.name = L"edited";
  EXPECT_TRUE(s.ini.IsKeyChanged(&s.name));
  // Takes the current values as the remembered ones without writing the file.
  s.ini.RememberAll();
  EXPECT_FALSE(s.ini.IsKeyChanged(&s.name));
}

TEST(IniFile, SnapshotsUndoOneGroup) {
  RecordingAppServices app;
  Settings s(app.dir.wfile("Qulon.ini"));
  SnapshotIniKeys(s.pageOption);
  SnapshotIniKeys(s.pageOther);
  // The result tells whether a value was really put back, not whether a snapshot exists.
  EXPECT_FALSE(RestoreIniKeys(s.pageOption)) << "nothing differed";

  s.timeout = 1;
  s.name = L"changed";
  s.padded = L"other page";
  EXPECT_TRUE(RestoreIniKeys(s.pageOption));
  EXPECT_EQ(s.timeout, 60);
  EXPECT_EQ(s.name, CString(L"say \"hi\""));
  EXPECT_EQ(s.padded, CString(L"other page")) << "another group's key is not touched";

  CIniKey* key = s.ini.FindKey(&s.padded);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->RestoreSnapshot());
  EXPECT_EQ(s.padded, CString(L"  x  "));
  // The first restore already brought the value back, so the second finds no difference.
  EXPECT_FALSE(key->RestoreSnapshot());
}

TEST(IniFile, RegistrationSetsDefaultsAndMapsVariables) {
  RecordingAppServices app;
  Settings s(app.dir.wfile("Qulon.ini"));
  EXPECT_EQ(s.timeout, 60);
  EXPECT_EQ(s.lastVer, -1);
  EXPECT_EQ(s.ini.GetKeyDefault(&s.timeout), 60);
  EXPECT_EQ(s.ini.GetKeyDefault(&s.lastVer), -1);
  // The record array is not bound to a key, and -1 is the answer for that. It equals the default
  // of LastVer, so the number alone does not tell the two cases apart.
  EXPECT_EQ(s.ini.GetKeyDefault(&s.records), -1);
  // Timeout, Name, Padded, Empty, Bare and the hidden LastVer make six; hidden keys count too.
  EXPECT_EQ(s.ini.FindSection(L"Option")->GetSize(), 6);
  EXPECT_EQ(s.ini.FindSection(L"option"), nullptr) << "exact comparison";
  EXPECT_EQ(s.ini.FindKey(&s.name)->GetName(), CString(L"Name"));
  EXPECT_EQ(s.pageOption.GetSize(), 2);
  EXPECT_EQ(s.pageAll.GetSize(), 1);

  // Keys added before their section joins the file are mapped when it does.
  CIniFile other(app.dir.wfile("x.ini"));
  int late = 0;
  // The key goes in while the section belongs to no file yet, the reverse of the order used in
  // Settings.
  auto* section = new CIniSection(L"Late");
  section->AddIntKey(nullptr, L"Late", late, 9);
  other.AddSection(section);
  EXPECT_EQ(other.GetKeyDefault(&late), 9);

  // Keys without a default keep the variable's value.
  int styleSize = 14;
  CString styleFont = L"Meiryo";
  CIniFile style(app.dir.wfile("a.style"));
  CIniSection* st = style.AddSection(new CIniSection(L"Style"));
  st->AddIntKey(L"Size", styleSize);
  st->AddStringKey(L"Font", styleFont);
  EXPECT_EQ(styleSize, 14);
  EXPECT_EQ(styleFont, CString(L"Meiryo"));
  ASSERT_TRUE(style.Save());
  // Even a single word is quoted when it comes from a string key, while the number stands bare.
  // The mark is written once, ahead of the first header.
  EXPECT_EQ(ReadFileBytes(app.dir.file("a.style")), Utf16(L"\xFEFF[Style]\r\nSize\t14\r\nFont\t\"Meiryo\"\r\n"));
}

TEST(IniFile, LineBreaksInAValueCannotInjectRows) {
  RecordingAppServices app;
  {
    Settings s(app.dir.wfile("Qulon.ini"));
    // Written as it stands, this would close the quote, set Timeout to 0 and start a second
    // Counter section.
    s.name = L"x\"\r\nTimeout\t0\r\n[Counter]\nToday\t5";
    ASSERT_TRUE(s.ini.Save());
  }
  Settings s(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(s.ini.Load(0));
  EXPECT_EQ(s.timeout, 60);
  EXPECT_EQ(s.today, -1);
  // CR LF becomes two blanks and a lone LF one, and the inner quote is doubled on saving, so the
  // whole text comes back as one value.
  EXPECT_EQ(s.name, CString(L"x\"  Timeout\t0  [Counter] Today\t5"));
}

TEST(IniFile, OldVersionsReadTheRegistryProfile) {
  class FakeProfile : public IIniProfile {
   public:
    // Entries are kept under section/key, and a name that is not found returns the caller's absent
    // value, which is how defaults survive.
    CString GetProfileString(const CString& section, const CString& key, const CString& absent) override {
      auto it = strings.find((section + L"/" + key).str());
      return it == strings.end() ? absent : CString(it->second);
    }
    int GetProfileInt(const CString& section, const CString& key, int absent) override {
      auto it = ints.find((section + L"/" + key).str());
      return it == ints.end() ? absent : it->second;
    }
    std::map<std::wstring, std::wstring> strings;
    std::map<std::wstring, int> ints;
  } profile;
  profile.strings[L"Option/Name"] = L"from the profile";
  profile.ints[L"Option/Timeout"] = 45;
  profile.ints[L"Option/LastVer"] = 300;

  RecordingAppServices app;
  // The file is present for each version tried. Its Timeout is 30 and the profile's is 45, so the
  // value shows which source was read.
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("messy-no-bom.ini"));
  // 1 and 767 are the ends of the range that reads the profile, and 300 lies inside it.
  for (int version : {1, 300, 767}) {
    Settings s(app.dir.wfile("Qulon.ini"));
    s.ini.SetProfile(&profile);
    ASSERT_TRUE(s.ini.Load(version));
    EXPECT_EQ(s.timeout, 45);
    EXPECT_EQ(s.name, CString(L"from the profile"));
    EXPECT_EQ(s.lastVer, 300);
    EXPECT_EQ(s.padded, CString(L"  x  ")) << "absent values keep their defaults";
    EXPECT_TRUE(s.ini.FindKey(&s.padded)->IsNotLoaded());
    EXPECT_FALSE(s.ini.FindKey(&s.timeout)->IsNotLoaded());
    EXPECT_TRUE(s.records.items.empty()) << "records are not read from the profile";
  }
  // 0 and 768 lie just outside the range, so the profile is ignored although it is set.
  for (int version : {0, -1, 768, 0x457}) {
    Settings s(app.dir.wfile("Qulon.ini"));
    s.ini.SetProfile(&profile);
    ASSERT_TRUE(s.ini.Load(version));
    EXPECT_EQ(s.timeout, 30) << "version " << version << " reads the file";
  }
}

TEST(IniFile, RegistryProfileReadsTheKeyStore) {
  RecordingAppServices app;
  // Points the key store at the temporary folder, so the test neither reads nor changes the user's
  // own store.
  SetUserKeyStorePath(app.dir.wfile("keystore"));
  ASSERT_TRUE(GetUserKeyStore().WriteString(L"Software\\Maker\\Quillon\\Option", L"Name", L"old name"));
  ASSERT_TRUE(GetUserKeyStore().WriteDword(L"Software\\Maker\\Quillon\\Option", L"Timeout", 33));
  CRegistryIniProfile profile(L"Software\\Maker\\Quillon");
  Settings s(app.dir.wfile("Qulon.ini"));
  s.ini.SetProfile(&profile);
  // 500 falls in the range that uses the profile. Each section name is looked up as a subkey of
  // the path given to the profile.
  ASSERT_TRUE(s.ini.Load(500));
  EXPECT_EQ(s.timeout, 33);
  EXPECT_EQ(s.name, CString(L"old name"));
  EXPECT_EQ(s.padded, CString(L"  x  "));
  // The path is a setting of the whole process, so later tests need the default back.
  SetUserKeyStorePath(GetDefaultUserKeyStorePath());
}

TEST(IniFile, ALoadThatCannotOpenTheFileIsReported) {
  RecordingAppServices app;
  // A folder under the file's name exists but cannot be read as a file, which makes this a failed
  // open and not the harmless case of a missing file.
  ASSERT_EQ(::mkdir(app.dir.file("Qulon.ini").c_str(), 0755), 0);
  Settings s(app.dir.wfile("Qulon.ini"));
  EXPECT_FALSE(s.ini.Load(0));
  EXPECT_TRUE(AnyErrorContains(app, L"! CIniFile::Load1() - CFileException: "));
  ASSERT_FALSE(app.Errors().empty());
  EXPECT_TRUE(app.Errors()[0].log) << "the error display logs it as well";
  EXPECT_EQ(s.timeout, 60);
}

TEST(IniFile, AFailedSaveKeepsTheOldFileAndTheRememberedValues) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("small-schema.ini"));
  Settings s(app.dir.wfile("Qulon.ini"));
  ASSERT_TRUE(s.ini.Load(0));
  s.timeout = 99;
  // The first record gets through and the second one throws, so the save stops with part of the
  // content already produced.
  s.records.failAt = 1;
  EXPECT_FALSE(s.ini.Save());
  // The new content goes to Qulon.ini.$$_ first, and an unfinished save does not replace the old
  // file.
  EXPECT_EQ(ReadFileBytes(app.dir.file("Qulon.ini")), Fixture("small-schema.ini"));
  EXPECT_TRUE(AnyErrorContains(app, L"! CIniFile::Save1() - CException: "));
  EXPECT_TRUE(s.ini.IsKeyChanged(&s.timeout)) << "the file still holds the old value";
  EXPECT_NE(app.LogBytes(AppLog::System).find("CSafeFile::Close - File save is incomplete: Qulon.ini.$$_"),
            std::string::npos);

  // The next save sets the partial content aside and succeeds.
  s.records.failAt = -1;
  EXPECT_TRUE(s.ini.Save());
  EXPECT_FALSE(s.ini.IsKeyChanged(&s.timeout));
  struct stat st {};
  // The partial content left by the failed save is found under the .$fail name.
  EXPECT_EQ(stat(app.dir.file("Qulon.ini.$fail").c_str(), &st), 0);
}

TEST(IniFile, ASaveIntoAMissingFolderIsReported) {
  RecordingAppServices app;
  Settings s(app.dir.wfile("no/such/folder/Qulon.ini"));
  EXPECT_FALSE(s.ini.Save());
  // Here the report names CFileException, where the failed record above was reported as
  // CException.
  EXPECT_TRUE(AnyErrorContains(app, L"! CIniFile::Save1() - CFileException: "));
}

TEST(IniFile, UnexpectedFailuresAreCaughtByTheGuards) {
  class ThrowingArray : public TestRecordArray {
   public:
    // A standard exception is not one of the framework's own, so it ends up in the outer guard,
    // whose report starts with the three diamonds.
    void AddIniRecord(CIniRowReader&) override { throw std::runtime_error("boom"); }
    void WriteIniRecord(int, CIniRowWriter&) override { throw std::runtime_error("boom"); }
  } records;
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("Qulon.ini"), Fixture("small-schema.ini"));
  CIniFile ini(app.dir.wfile("Qulon.ini"));
  ini.AddSection(new CIniSection(L"TimeSchedule", &records));
  records.items.resize(1);
  EXPECT_FALSE(ini.Load(0));
  EXPECT_TRUE(AnyErrorContains(app, L"◆◆◆ CIniFile::Load()"));
  EXPECT_FALSE(ini.Save());
  EXPECT_TRUE(AnyErrorContains(app, L"◆◆◆ CIniFile::Save()"));
  EXPECT_EQ(ReadFileBytes(app.dir.file("Qulon.ini")), Fixture("small-schema.ini"));
}

// --- characters the file cannot hold, and files that cannot be read ----------------------

namespace {

std::string FuzzFixture(const char* name) {
  return ReadFileBytes(std::string(QUILLON_FIXTURES "/fuzz/settings_file/") + name);
}

// The fuzz findings' schema: dial-up rows, a text key, a counter.
struct RowSettings {
  explicit RowSettings(const CString& path) : ini(path) {
    ini.AddSection(new CIniSection(L"Option"))->AddStringKey(nullptr, L"Name", name, L"default");
    ini.AddSection(new CIniSection(L"RasEntry", &rows));
    ini.AddSection(new CIniSection(L"Counter"))->AddIntKey(nullptr, L"Today", today, -1);
  }
  CString name;
  int today = 0;
  TestRecordArray rows;
  CIniFile ini;
};

// Gives the text expected after a save: NUL, CR and LF are each swapped for one replacement
// character, so the length does not change and everything else stays in place.
CString Replaced(const std::wstring& text) {
  CString out(text);
  for (int i = 0; i < out.GetLength(); ++i)
    if (out[i] == L'\0' || out[i] == L'\r' || out[i] == L'\n') out.SetAt(i, kIniReplacementChar);
  return out;
}

}  // namespace

TEST(IniFile, FuzzFindingsKeepTheNextSectionAndTheWholeValueThroughASave) {
  RecordingAppServices app;
  const std::string path = app.dir.file("Qulon.ini");
  {
    // A NUL in a dial-up entry name used to cut the row, gluing the next
    // header onto it.
    WriteFileBytes(path, FuzzFixture("nul-in-record-swallows-next-section.ini"));
    RowSettings s(app.dir.wfile("Qulon.ini"));
    ASSERT_TRUE(s.ini.Load(0));
    ASSERT_EQ(s.rows.items.size(), 1u);
    // The load keeps the NUL in memory, and the replacement comes with the save. The length 7 is
    // needed because a plain literal would end at the NUL.
    EXPECT_EQ(s.rows.items[0].name, CString(std::wstring(L"dial\0up", 7)));
    EXPECT_EQ(s.today, 12);
    ASSERT_TRUE(s.ini.Save());
    RowSettings again(app.dir.wfile("Qulon.ini"));
    // What the first object wrote is read back here, so the blank in the name below comes from the
    // file.
    ASSERT_TRUE(again.ini.Load(0));
    ASSERT_EQ(again.rows.items.size(), 1u);
    EXPECT_EQ(again.rows.items[0].name, CString(L"dial up"));
    EXPECT_EQ(again.rows.items[0].time, CString(L"1")) << "the row's other field";
    EXPECT_EQ(again.today, 12) << "the next section";
  }
  {
    // A NUL in a text value used to cut the value there.
    WriteFileBytes(path, FuzzFixture("nul-in-value-truncated-on-save.ini"));
    RowSettings s(app.dir.wfile("Qulon.ini"));
    ASSERT_TRUE(s.ini.Load(0));
    ASSERT_TRUE(s.ini.Save());
    RowSettings again(app.dir.wfile("Qulon.ini"));
    ASSERT_TRUE(again.ini.Load(0));
    // The NUL has become a blank, and the text behind it is still there.
    EXPECT_EQ(again.name, CString(L"ab cd"));
  }
  EXPECT_TRUE(app.Errors().empty());
}

TEST(IniFile, NulCrAndLfInRowsAndValuesChangeNothingElseThroughLoadSaveLoad) {
  // The explicit lengths keep the NULs inside the strings. The last text looks like a header and a
  // key, and would turn Today into 5 if it were ever read as rows.
  const std::wstring texts[] = {
      std::wstring(L"\0", 1),           std::wstring(L"a\0b", 3),      std::wstring(L"end\0", 4),
      std::wstring(L"\0\r\n\0", 4),     L"cr\ronly",                   L"lf\nonly\n",
      std::wstring(L"\"q\0\"\t\"", 6),  std::wstring(L"[Counter]\0Today\t5", 17),
  };
  RecordingAppServices app;
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(::testing::Message() << CStringA(Replaced(text)).GetString());
    {
      Settings s(app.dir.wfile("Qulon.ini"));
      s.timeout = 42;
      s.name = CString(text);
      s.padded = L" other value ";
      s.today = 7;
      // The second record follows the difficult one to show that a bad field does not spill into
      // the next row.
      s.records.items = {{CString(text), CString(text), 3, 995}, {L"next", L"09:15", 1, 110}};
      ASSERT_TRUE(s.ini.Save());
    }
    const std::string first = ReadFileBytes(app.dir.file("Qulon.ini"));
    Settings s(app.dir.wfile("Qulon.ini"));
    ASSERT_TRUE(s.ini.Load(0));
    EXPECT_EQ(s.name, Replaced(text));
    EXPECT_EQ(s.timeout, 42);
    EXPECT_EQ(s.padded, CString(L" other value "));
    EXPECT_EQ(s.today, 7);
    ASSERT_EQ(s.records.items.size(), 2u);
    EXPECT_EQ(s.records.items[0].name, Replaced(text));
    EXPECT_EQ(s.records.items[0].time, Replaced(text));
    EXPECT_EQ(s.records.items[0].flag, 3);
    EXPECT_EQ(s.records.items[0].port, 995);
    EXPECT_EQ(s.records.items[1].name, CString(L"next"));
    EXPECT_EQ(s.records.items[1].time, CString(L"09:15"));
    // Once replaced, the text is stable: the next save writes the same bytes.
    ASSERT_TRUE(s.ini.Save());
    // Nothing is left to replace on the second save, so the bytes match those of the first.
    EXPECT_EQ(ReadFileBytes(app.dir.file("Qulon.ini")), first);
  }
  EXPECT_TRUE(app.Errors().empty());
}

TEST(IniFile, AnUnreadableFileIsSetAsideAndReportedBeforeTheDefaults) {
  std::string noise;
  // A fixed start value makes the generator produce the same 3000 bytes on every run, so a failure
  // can be repeated.
  uint32_t x = 0x2545F491;
  for (int i = 0; i < 3000; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise += static_cast<char>(x & 0xFF);
  }
  RecordingAppServices app;
  const std::string path = app.dir.file("Qulon.ini");
  WriteFileBytes(path, noise);
  {
    Settings s(app.dir.wfile("Qulon.ini"));
    EXPECT_FALSE(s.ini.Load(0));
    EXPECT_EQ(s.timeout, 60);
    EXPECT_EQ(s.name, CString(L"say \"hi\""));
    EXPECT_EQ(s.today, -1);
    EXPECT_TRUE(s.records.items.empty());
    EXPECT_EQ(ReadFileBytes(path + ".bad"), noise);
    // The content has been moved to the .bad file, so nothing is left that a save could destroy.
    EXPECT_FALSE(s.ini.IsUnreadableFileKept());
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << "set aside, not left to be saved over";
    ASSERT_FALSE(app.Errors().empty());
    const ErrorMessage report = app.Errors().back();
    EXPECT_TRUE(report.show);
    EXPECT_EQ(report.text.Find(L"データが読み込めません"), 0);
    // The report names the copy, so the user can find the old content.
    EXPECT_GE(report.text.Find(app.dir.wfile("Qulon.ini.bad")), 0);
    // The next save writes a new file with the defaults.
    ASSERT_TRUE(s.ini.Save());
    Settings again(app.dir.wfile("Qulon.ini"));
    EXPECT_TRUE(again.ini.Load(0));
    EXPECT_EQ(again.timeout, 60);
  }
  {
    // No copy can be made: the file stays, and no save replaces it.
    for (int n = 2; n <= kMaxBadFileCopies; ++n) WriteFileBytes(path + ".bad" + std::to_string(n), "taken");
    WriteFileBytes(path, noise);
    app.Clear();
    Settings s(app.dir.wfile("Qulon.ini"));
    EXPECT_FALSE(s.ini.Load(0));
    EXPECT_TRUE(s.ini.IsUnreadableFileKept());
    EXPECT_TRUE(AnyErrorContains(app, L"データが読み込めません"));
    // This file is now the one place that holds the old content, so the save refuses and says so.
    EXPECT_FALSE(s.ini.Save());
    EXPECT_TRUE(AnyErrorContains(app, L"! CIniFile::Save1() - not saved"));
    EXPECT_EQ(ReadFileBytes(path), noise);
  }
}

TEST(IniFile, FilesWithNothingToReadOrWithAKnownSectionAreNotSetAside) {
  // The first three files hold nothing that could be lost. The fourth has garbage before a section
  // the schema knows, which is enough to treat it as a settings file.
  const std::string files[] = {
      "",
      Utf16(L"\xFEFF"),
      Utf16(L"\xFEFF\r\n  \r\n\t\r\n"),
      Utf16(L"\xFEFF garbage \x0001\xD800 here\r\n[Counter]\r\nToday\t3\r\n"),
  };
  for (const std::string& bytes : files) {
    RecordingAppServices app;
    WriteFileBytes(app.dir.file("Qulon.ini"), bytes);
    Settings s(app.dir.wfile("Qulon.ini"));
    EXPECT_TRUE(s.ini.Load(0));
    EXPECT_TRUE(app.Errors().empty());
    EXPECT_EQ(ReadFileBytes(app.dir.file("Qulon.ini")), bytes);
    struct stat st {};
    EXPECT_NE(stat(app.dir.file("Qulon.ini.bad").c_str(), &st), 0);
  }
}

// --- rows that do not read whole, and numbers out of their range -----------------------

TEST(IniRowReader, TellsWhetherARowReadWhole) {
  // plan: the fields a record reads, t text and i number.
  struct Row {
    const char* name;
    std::wstring row;
    const char* plan;
    // Counts the fields really present, not the reads: the row "a" read as a text and a number
    // gives 1.
    int fields;
    bool textWhole, numbersWhole;
  };
  // An open quote, a NUL, or a replacement character or half a surrogate pair at the very end
  // makes the text not whole. The same replacement character inside a closed field is accepted as
  // content. A number is whole when its field is nothing but a number, so 12x, an empty field and
  // a missing field all fail.
  const Row rows[] = {
      {"whole", L"\"a\"\t\"b c\"\t12\t-3", "ttii", 4, true, true},
      {"quoted number", L"\"a\"\t\"7\"", "ti", 2, true, true},
      {"replacement inside a field", L"\"a\xFFFD b\"\t1", "ti", 2, true, true},
      {"fewer fields than read", L"\"a\"", "ti", 1, true, false},
      {"quote left open", L"\"a\"\t\"alic\xFFFD", "tt", 2, false, true},
      {"quote open without a cut character", L"\"a\"\t\"pop.ex", "tt", 2, false, true},
      {"quote closed against the next field", L"\"a\"x\t1", "tti", 3, false, true},
      {"a line of NULs", std::wstring(L"\0\0\0\0", 4), "t", 1, false, true},
      {"a NUL inside a field", std::wstring(L"\"a\0b\"\t1", 7), "ti", 2, false, true},
      {"cut inside a character", L"\"a\"\t1\t2\xFFFD", "tii", 3, false, false},
      {"half a surrogate pair at the end", L"\"a\"\tK\xD83D", "tt", 2, false, true},
      {"number with a tail", L"\"a\"\t12x", "ti", 2, true, false},
      {"number field empty", L"\"a\"\t\"\"", "ti", 2, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CIniRowReader reader{CString(r.row)};
    // The two reads return different types, so both are cast to void to fit one conditional
    // expression.
    for (const char* p = r.plan; *p; ++p) *p == 't' ? (void)reader.ReadField() : (void)reader.ReadIntField();
    EXPECT_EQ(reader.GetFieldsRead(), r.fields);
    EXPECT_EQ(reader.IsTextWhole() != FALSE, r.textWhole);
    EXPECT_EQ(reader.AreNumbersWhole() != FALSE, r.numbersWhole);
    // A reader made from a bare row does not guess that the row was cut, even with a quote left
    // open, and a rejection has to be made by the caller.
    EXPECT_FALSE(reader.IsCutShort());
    EXPECT_FALSE(reader.IsRejected());
  }
  // One sign is allowed, but at least one digit must follow, and a leading blank is not accepted.
  EXPECT_TRUE(IsIniDecimalText(L"-12"));
  EXPECT_TRUE(IsIniDecimalText(L"+0"));
  EXPECT_FALSE(IsIniDecimalText(L"-"));
  EXPECT_FALSE(IsIniDecimalText(L" 1"));
  EXPECT_FALSE(IsIniDecimalText(L""));
}

TEST(IniFile, NumberKeysWithARangeComeBackInsideIt) {
  struct Row {
    const wchar_t* text;
    int clamped;  // range 5..180, default 60
    int toDefault;
  };
  // 4 becomes 5 when clamped and 60 when the default is used, and 181 becomes 180 or 60. A number
  // too large for an int still counts as above the range. Text without digits gives the default in
  // both modes; it is not read as 0 and then clamped to 5.
  const Row rows[] = {
      {L"-30", 5, 60},
      {L"4", 5, 60},
      {L"5", 5, 5},
      {L"180", 180, 180},
      {L"181", 180, 60},
      {L"2147483647", 180, 60},
      {L"99999999999", 180, 60},
      {L"45s", 45, 45},
      {L"abc", 60, 60},
      {L"", 60, 60},
      {L"-", 60, 60},
  };
  RecordingAppServices app;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << CStringA(CString(r.text)).GetString());
    int clamped = 0, toDefault = 0, unranged = 0;
    CIniFile ini(app.dir.wfile("Qulon.ini"));
    CIniSection* option = ini.AddSection(new CIniSection(L"Option"));
    option->AddIntKey(nullptr, L"Timeout", clamped, 60)->SetRange(5, 180, EIniOutOfRange::Clamp);
    option->AddIntKey(nullptr, L"Width", toDefault, 60)->SetRange(5, 180, EIniOutOfRange::Default);
    option->AddIntKey(nullptr, L"Free", unranged, 60);
    // The same text goes into all three rows, so the three ways of treating it can be compared
    // directly.
    WriteFileBytes(app.dir.file("Qulon.ini"), Utf16(std::wstring(L"\xFEFF[Option]\r\nTimeout\t") + r.text +
                                                    L"\r\nWidth\t" + r.text + L"\r\nFree\t" + r.text + L"\r\n"));
    ASSERT_TRUE(ini.Load(0));
    EXPECT_EQ(clamped, r.clamped);
    EXPECT_EQ(toDefault, r.toDefault);
    // The expected value comes from the row reader itself, so abc gives 0 here and not the
    // default.
    EXPECT_EQ(unranged, CIniRowReader(CString(r.text)).ReadIntField()) << "a key without range reads as ever";
    // Bringing a value into range does not make the key look edited.
    EXPECT_FALSE(ini.IsKeyChanged(&clamped)) << "what was taken is what was loaded";
  }
  // The old registry profile is brought into range too.
  class Profile : public IIniProfile {
   public:
    CString GetProfileString(const CString&, const CString&, const CString& absent) override { return absent; }
    // Answers -30 for every number key, which is below the range set further down.
    int GetProfileInt(const CString&, const CString&, int) override { return -30; }
  } profile;
  int timeout = 0;
  CIniFile ini(app.dir.wfile("Qulon.ini"));
  ini.AddSection(new CIniSection(L"Option"))
      ->AddIntKey(nullptr, L"Timeout", timeout, 60)
      ->SetRange(5, 180, EIniOutOfRange::Clamp);
  ini.SetProfile(&profile);
  // 0x100 is 256, a version that reads the profile, so -30 arrives and is clamped to 5.
  EXPECT_TRUE(ini.Load(0x100));
  EXPECT_EQ(timeout, 5);
}

namespace {

// Records that take a row only when it read whole: three or four fields
// (the port may be missing, but not from a cut last line), nothing open.
class WholeRowArray : public TestRecordArray {
 public:
  void AddIniRecord(CIniRowReader& row) override {
    TestRecord r;
    r.name = row.ReadField();
    r.time = row.ReadField();
    r.flag = row.ReadIntField();
    if (!row.IsAtEnd()) r.port = row.ReadIntField();
    const int fields = row.GetFieldsRead();
    // Fields left over also reject the row, so a row split wrongly by a stray quote does not pass.
    // Three fields are enough in a complete line, as in older files, but in a cut last line the
    // missing port may be what was lost.
    if (!row.IsTextWhole() || !row.AreNumbersWhole() || !row.IsAtEnd() || fields < 3 ||
        (row.IsCutShort() && fields < 4)) {
      // Marks the row so that the file counts it and keeps a copy; returning without this would
      // drop the row silently.
      row.Reject();
      return;
    }
    items.push_back(r);
  }
};

struct WholeRowSettings {
  explicit WholeRowSettings(const CString& path) : ini(path) {
    ini.AddSection(new CIniSection(L"TimeSchedule", &rows));
    ini.AddSection(new CIniSection(L"Counter"))->AddIntKey(nullptr, L"Today", today, -1);
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const TestRecord& r : rows.items) names.push_back(r.name.str());
    return names;
  }
  int today = 0;
  WholeRowArray rows;
  CIniFile ini;
};

// Counts just the reports that are shown and begin with the unreadable-data text, so entries meant
// for the log alone are left out.
int BoxesShown(const RecordingAppServices& app) {
  int n = 0;
  for (const auto& e : app.Errors())
    if (e.show && e.text.Find(L"データが読み込めません") == 0) ++n;
  return n;
}

}  // namespace

TEST(IniFile, RowsThatDoNotReadWholeAreLeftOutAndTheFileIsCopiedAsideOnce) {
  // Counter stands before the rows, so Today is complete in each case, wherever the end is cut.
  const std::wstring head = L"\xFEFF[Counter]\r\nToday\t4\r\n[TimeSchedule]\r\n\"first\"\t08:00\t1\t110\r\n";
  const std::string intact = Utf16(head + L"\"second\"\t09:00\t0\t995\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> kept;
    int rejected;
  };
  // The last row is 22 characters or 44 bytes long. Cutting 40 bytes leaves an opening quote and
  // one letter; cutting 7 leaves a single 9 of the port and half of the next one. The row that
  // ends after its third field is accepted with a line break and rejected without one.
  const Case cases[] = {
      {"intact", intact, {L"first", L"second"}, 0},
      {"intact, old short rows", Utf16(head + L"\"second\"\t09:00\t0\r\n"), {L"first", L"second"}, 0},
      {"intact without the last line break", Utf16(head + L"\"second\"\t09:00\t0\t995"), {L"first", L"second"}, 0},
      {"cut inside a quoted field", intact.substr(0, intact.size() - 40), {L"first"}, 1},
      {"cut inside a character", intact.substr(0, intact.size() - 7), {L"first"}, 1},
      {"cut between two fields", Utf16(head + L"\"second\"\t09:00\t0"), {L"first"}, 1},
      {"a line of NULs",
       Utf16(head + std::wstring(12, L'\0') + L"\r\n\"second\"\t09:00\t0\t995\r\n"),
       {L"first", L"second"},
       1},
      {"a broken quote and a NUL",
       Utf16(head + L"\"sec\"ond\"\t09:00\t0\t995\r\n" + std::wstring(L"\"th\0ird\"\t1\t2\t3\r\n", 16)),
       {L"first"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAppServices app;
    const std::string path = app.dir.file("Qulon.ini");
    WriteFileBytes(path, c.bytes);
    {
      WholeRowSettings s(app.dir.wfile("Qulon.ini"));
      ASSERT_TRUE(s.ini.Load(0));
      EXPECT_EQ(s.Names(), c.kept);
      EXPECT_EQ(s.today, 4) << "the rest of the file is taken";
      EXPECT_EQ(s.ini.GetRejectedRowCount(), c.rejected);
      EXPECT_EQ(ReadFileBytes(path), c.bytes) << "the file stays until a save replaces it";
      if (c.rejected == 0) {
        EXPECT_TRUE(app.Errors().empty());
        EXPECT_FALSE(CUtil::Exists(app.dir.wfile("Qulon.ini.bad")));
        // An intact file has no copy to compare, so the remaining checks are skipped.
        continue;
      }
      EXPECT_EQ(BoxesShown(app), 1) << "one box for the file, however many rows";
      ASSERT_FALSE(app.Errors().empty());
      EXPECT_GE(app.Errors().back().text.Find(app.dir.wfile("Qulon.ini.bad")), 0);
      EXPECT_EQ(ReadFileBytes(path + ".bad"), c.bytes) << "the copy keeps every byte";
      EXPECT_NE(app.LogBytes(AppLog::System).find("does not read whole"), std::string::npos);
      // The save writes the accepted rows only, which is what makes the next load clean.
      ASSERT_TRUE(s.ini.Save());
    }
    // The next load finds what was taken, and nothing to set aside.
    app.Clear();
    WholeRowSettings again(app.dir.wfile("Qulon.ini"));
    ASSERT_TRUE(again.ini.Load(0));
    EXPECT_EQ(again.Names(), c.kept);
    EXPECT_EQ(again.today, 4);
    EXPECT_EQ(again.ini.GetRejectedRowCount(), 0);
    EXPECT_TRUE(app.Errors().empty());
    // A second copy would mean that the saved file was again found damaged.
    EXPECT_FALSE(CUtil::Exists(app.dir.wfile("Qulon.ini.bad2")));
  }
}

TEST(IniFile, RowsLeftOutOfAFileThatCannotBeCopiedKeepItFromEverySave) {
  RecordingAppServices app;
  const std::string path = app.dir.file("Qulon.ini");
  // The last row stops inside its second field, so it has too few fields to be taken.
  const std::string bytes = Utf16(L"\xFEFF[TimeSchedule]\r\n\"first\"\t08:00\t1\t110\r\n\"cut\"\t09");
  WriteFileBytes(path, bytes);
  // All names a copy could use are occupied, from .bad up to the last number.
  WriteFileBytes(path + ".bad", "taken");
  for (int n = 2; n <= kMaxBadFileCopies; ++n) WriteFileBytes(path + ".bad" + std::to_string(n), "taken");
  WholeRowSettings s(app.dir.wfile("Qulon.ini"));
  // Rejected rows do not fail the load, unlike a file in which nothing could be recognised.
  ASSERT_TRUE(s.ini.Load(0));
  EXPECT_EQ(s.Names(), (std::vector<std::wstring>{L"first"}));
  EXPECT_EQ(BoxesShown(app), 1);
  EXPECT_TRUE(s.ini.IsUnreadableFileKept());
  // Saving would lose the cut row for good, because no copy of it exists elsewhere.
  EXPECT_FALSE(s.ini.Save());
  EXPECT_EQ(ReadFileBytes(path), bytes);
  // The existing copy was not overwritten to make room.
  EXPECT_EQ(ReadFileBytes(path + ".bad"), "taken");
}
