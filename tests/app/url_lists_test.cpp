// The exclusion-list files byte for byte: the mark and CR LF on writing,
// every line kept on reading, a trimmed add, a duplicate add that writes
// nothing, and a failed read that leaves the list as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/url_lists.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

// UTF-16LE bytes of ASCII text.
std::string U16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}
const std::string kBom = "\xFF\xFE";

std::vector<CString> Entries(const CStringArray& list) {
  std::vector<CString> v;
  for (INT_PTR i = 0; i < list.GetCount(); ++i) v.push_back(list[i]);
  return v;
}

class UrlListsTest : public testing::Test {
 protected:
  RecordingAppServices app;
  TempDir dir;
  std::string path = dir.file("SpmUrlExc.txt");
  CString wpath = dir.wfile("SpmUrlExc.txt");
};

TEST_F(UrlListsTest, ReadingKeepsEveryLineAndWritingAddsTheMarkAndCrLf) {
  struct Case {
    std::string bytes;
    std::vector<CString> entries;
    std::string written;
  };
  const Case cases[] = {
      {kBom + U16("a\r\nb\r\n"), {L"a", L"b"}, kBom + U16("a\r\nb\r\n")},
      // No mark: read from the first byte; the written file has one.
      {U16("a\r\nb\r\n"), {L"a", L"b"}, kBom + U16("a\r\nb\r\n")},
      // A trailing empty line is an entry, written back.
      {kBom + U16("a\r\n\r\n"), {L"a", L""}, kBom + U16("a\r\n\r\n")},
      // The last line without its line end still counts; duplicates and blanks stay.
      {kBom + U16(" x \r\nx\r\nx"), {L" x ", L"x", L"x"}, kBom + U16(" x \r\nx\r\nx\r\n")},
      {kBom, {}, kBom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    WriteFileBytes(path, c.bytes);
    CStringArray list;
    list.Add(L"old");
    EXPECT_TRUE(LoadUrlFile(wpath, list));
    EXPECT_EQ(Entries(list), c.entries);
    EXPECT_TRUE(SaveUrlFile(wpath, list));
    EXPECT_EQ(ReadFileBytes(path), c.written);
  }
  EXPECT_TRUE(app.Errors().empty());
}

TEST_F(UrlListsTest, MissingFileIsFalseAndLeavesTheList) {
  CStringArray list;
  list.Add(L"kept");
  EXPECT_FALSE(LoadUrlFile(wpath, list));
  EXPECT_EQ(Entries(list), std::vector<CString>{L"kept"});
  EXPECT_TRUE(app.Errors().empty());
}

TEST_F(UrlListsTest, AddTrimsAndADuplicateWritesNothing) {
  CStringArray list;
  EXPECT_TRUE(AddUrlToList(L"  http://a.example/ \t", list, wpath));
  EXPECT_EQ(ReadFileBytes(path), kBom + U16("http://a.example/\r\n"));
  // Changed on disk behind the list's back: a refused add must not rewrite it.
  WriteFileBytes(path, "marker");
  EXPECT_FALSE(AddUrlToList(L"http://a.example/", list, wpath));
  EXPECT_FALSE(AddUrlToList(L" http://a.example/ ", list, wpath));
  EXPECT_EQ(ReadFileBytes(path), "marker");
  // Case counts.
  EXPECT_TRUE(AddUrlToList(L"HTTP://A.EXAMPLE/", list, wpath));
  EXPECT_EQ(ReadFileBytes(path), kBom + U16("http://a.example/\r\nHTTP://A.EXAMPLE/\r\n"));
}

TEST_F(UrlListsTest, AnAddressListRefusesEmptyUnprintableAndCaseOnlyDuplicates) {
  CStringArray list;
  struct Row {
    const wchar_t* entry;
    bool added;
  };
  const Row rows[] = {
      {L" a@b.example ", true}, {L"A@B.EXAMPLE", false}, {L"", false},       {L" \t ", false},
      {L"x@y\r\nz", false},     {L"x\x01@y", false},     {L"@c.example", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(AddAddressToList(r.entry, list, wpath) != FALSE, r.added) << CStringA(CString(r.entry)).GetString();
  }
  EXPECT_EQ(Entries(list), (std::vector<CString>{L"a@b.example", L"@c.example"}));
  EXPECT_EQ(ReadFileBytes(path), kBom + U16("a@b.example\r\n@c.example\r\n"));
}

TEST_F(UrlListsTest, FailedReadLeavesTheListAsItWas) {
  // A folder in the file's place opens but cannot be read.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  CStringArray list;
  list.Add(L"a");
  list.Add(L"b");
  EXPECT_TRUE(LoadUrlFile(wpath, list));
  EXPECT_EQ(Entries(list), (std::vector<CString>{L"a", L"b"}));
  EXPECT_FALSE(app.Errors().empty());
}

TEST_F(UrlListsTest, FailedSaveKeepsTheOldFile) {
  WriteFileBytes(path, kBom + U16("old\r\n"));
  CStringArray list;
  for (int i = 0; i < 2000; ++i) list.Add(L"http://new.example/path/");
  BOOL ok;
  {
    FileSizeLimit limit(4096);
    ok = SaveUrlFile(wpath, list);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFileBytes(path), kBom + U16("old\r\n"));
  EXPECT_FALSE(app.Errors().empty());
}

}  // namespace
