/*
 * Drives CDataFile against real files and checks the exact bytes on disk, the errors reported and
 * the waits between tries. A RecordingAppServices made first in each test supplies a temporary
 * folder and collects the reports. Where a retry may happen, a RecordedWaits stands in for the
 * sleep, so the tests run without pausing and can count the waits. The last test puts a message
 * loop on the thread and expects the same failures with no waits.
 */
#include "core/data_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/log_file.h"
#include "platform/file.h"
#include "platform/message_loop.h"
#include "tests/support/recording_app_services.h"

namespace {

bool AnyErrorContains(const RecordingAppServices& app, const wchar_t* text) {
  for (const auto& e : app.Errors()) {
    // Find gives an index or a negative number, so a match at the very start counts as 0.
    if (e.text.Find(text) >= 0) return true;
  }
  return false;
}

// The waits before a retry, recorded instead of slept; onWait runs at each.
struct RecordedWaits {
  // The hook captures this, so the object has to stay at its address while the hook is installed.
  RecordedWaits() {
    previous = SetFileRetryWait([this](DWORD ms) {
      waits.push_back(ms);
      // The current wait is already stored, so the count passed on starts at 1.
      if (onWait) onWait(waits.size());
    });
  }
  // Puts the earlier hook back, since this one would otherwise be called after its object is gone.
  ~RecordedWaits() { SetFileRetryWait(previous); }
  std::vector<DWORD> waits;
  std::function<void(size_t)> onWait;
  FileRetryWait previous;
};

}  // namespace

TEST(DataFile, UnicodeModeCreatesTheByteOrderMarkOnce) {
  RecordingAppServices app;
  CDataFile file;
  file.SetPath(app.dir.wfile("u.txt"));
  file.SetOpenFlags(CFile::typeUnicode);
  EXPECT_TRUE(file.Append(L"a\n", TRUE, TRUE));
  EXPECT_TRUE(file.Append(L"b\n", TRUE, TRUE));
  // Two mark bytes plus two lines of three 2-byte units make 14. The length is spelled out because
  // the literal holds NULs, and the literal is split so that the hex escape ends before the letter
  // a.
  EXPECT_EQ(ReadFileBytes(app.dir.file("u.txt")), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));
}

TEST(DataFile, Utf8ModeWritesUtf8WithoutMark) {
  RecordingAppServices app;
  CDataFile file;
  file.SetPath(app.dir.wfile("s.txt"));
  file.SetOpenFlags(kDataFileUtf8);
  EXPECT_TRUE(file.Append(L"\u00e9\n", TRUE, TRUE));
  EXPECT_EQ(ReadFileBytes(app.dir.file("s.txt")), "\xC3\xA9\r\n");
}

TEST(DataFile, MissingFolderIsReportedWithMessage514AndFails) {
  RecordingAppServices app;
  CDataFile file;
  file.SetPath(app.dir.wfile("no/such/folder/x.txt"));
  file.SetOpenFlags(0);
  EXPECT_FALSE(file.AppendA("text\n", TRUE, TRUE));
  EXPECT_TRUE(AnyErrorContains(app, L"ファイルが書き込みモードでオープンできません"));
  EXPECT_NE(app.LogBytes(AppLog::System).find("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"),
            std::string::npos);  // "ファイル" in UTF-8
}

TEST(DataFile, WriteFailureIsReportedAsFailure) {
  RecordingAppServices app;
  RecordedWaits waits;
  CDataFile file;
  // This Linux device opens normally but refuses written data as if the disk were full, so the
  // failure comes after the open.
  file.SetPath(L"/dev/full");
  file.SetOpenFlags(0);
  EXPECT_FALSE(file.AppendA("this cannot be written\n", TRUE, TRUE));
  EXPECT_TRUE(AnyErrorContains(app, L"! CDataFile::AppendA1() - CException: "));
  EXPECT_EQ(waits.waits, (std::vector<DWORD>{1000}));  // before the try on a fresh handle
}

TEST(DataFile, SharingConflictIsWaitedOutWhenReleasedInTime) {
  RecordingAppServices app;
  CString path = app.dir.wfile("shared.txt");
  CFile holder;
  ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  RecordedWaits waits;
  waits.onWait = [&holder](size_t n) {
    if (n == 2) holder.Close();  // released before the third try
  };
  CDataFile file;
  file.SetPath(path);
  file.SetOpenFlags(0);
  EXPECT_TRUE(file.AppendA("after release\n", TRUE, TRUE));
  EXPECT_EQ(ReadFileBytes(app.dir.file("shared.txt")), "after release\r\n");
  EXPECT_TRUE(app.Errors().empty());
  // Try 1 fails, wait 1, try 2 fails, wait 2 frees the file, try 3 writes. That is two waits and
  // no error.
  EXPECT_EQ(waits.waits, (std::vector<DWORD>{200, 200}));
}

TEST(DataFile, SharingConflictHeldTooLongLosesTheTextWithAReport) {
  RecordingAppServices app;
  CString path = app.dir.wfile("locked.txt");
  CFile holder;
  ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  RecordedWaits waits;
  CDataFile file;
  file.SetPath(path);
  file.SetOpenFlags(0);
  EXPECT_FALSE(file.AppendA("lost\n", TRUE, TRUE));
  EXPECT_TRUE(AnyErrorContains(app, L"共有違反"));
  // Three waits of 200 ms, 600 ms in all, and then the append gives up.
  EXPECT_EQ(waits.waits, (std::vector<DWORD>{200, 200, 200}));
  holder.Close();
}

TEST(DataFile, RenameOntoAnExistingTargetDoesNothing) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("a"), "A");
  WriteFileBytes(app.dir.file("b"), "B");
  CDataFile::Rename(app.dir.wfile("a"), app.dir.wfile("b"));
  EXPECT_EQ(ReadFileBytes(app.dir.file("a")), "A");
  EXPECT_EQ(ReadFileBytes(app.dir.file("b")), "B");
  // The same source does move once the target name is free, so the refusal above came from the
  // existing target.
  CDataFile::Rename(app.dir.wfile("a"), app.dir.wfile("c"));
  EXPECT_FALSE(CDataFile::FileExists(app.dir.wfile("a")));
  EXPECT_EQ(ReadFileBytes(app.dir.file("c")), "A");
  EXPECT_TRUE(app.Errors().empty());
}

TEST(DataFile, ConvertFileWToUtf8) {
  RecordingAppServices app;
  CDataFile file;
  file.SetPath(app.dir.wfile("old.txt"));
  WriteFileBytes(app.dir.file("old.txt"), "already utf-8\r\n");
  EXPECT_FALSE(file.ConvertFileWToUTF8());
  EXPECT_EQ(ReadFileBytes(app.dir.file("old.txt")), "already utf-8\r\n");

  // The mark, four units for the first line and three for the second: 2 + 8 + 6 = 16 bytes.
  WriteFileBytes(app.dir.file("old.txt"), std::string("\xFF\xFE" "a\0\xe9\0\r\0\n\0" "b\0\r\0\n\0", 16));
  EXPECT_TRUE(file.ConvertFileWToUTF8());
  EXPECT_EQ(ReadFileBytes(app.dir.file("old.txt")), "a\xC3\xA9\r\nb\r\n");

  // A file that does not exist is a plain FALSE, not a reported error.
  CDataFile missing;
  missing.SetPath(app.dir.wfile("none.txt"));
  EXPECT_FALSE(missing.ConvertFileWToUTF8());
  EXPECT_TRUE(app.Errors().empty());
}

TEST(DataFile, TempFileTestAtStartUp) {
  RecordingAppServices app;
  EXPECT_TRUE(CDataFile::TestTempFileCrete());
  CString folder, name;
  ASSERT_TRUE(CDataFile::CreateTempFileName(folder, name));
  // The name begins right where the folder text ends, so the folder must carry its own trailing
  // separator.
  EXPECT_EQ(name.Find(L"_QU"), folder.GetLength());
  EXPECT_TRUE(CDataFile::FileExists(name));
  CDataFile::Remove(name);
  EXPECT_FALSE(CDataFile::FileExists(name));
}

TEST(DataFile, FailingSystemLogDoesNotRecurse) {
  RecordingAppServices app;
  RecordedWaits waits;
  // Reporting the failed append writes to the system log, which now fails too. If that second
  // failure were reported the same way, the two would call each other without end.
  SysLog().SetPath(L"/dev/full");
  CDataFile file;
  file.SetPath(app.dir.wfile("missing/x.txt"));
  file.SetOpenFlags(0);
  EXPECT_FALSE(file.AppendA("x", TRUE, TRUE));  // its report cannot be logged either; it must still return
  EXPECT_FALSE(app.Errors().empty());
}

// A thread with a message loop (the GUI thread) never waits: the append
// that would wait fails at once and says so.
TEST(DataFile, OnTheGuiThreadNothingWaits) {
  RecordingAppServices app;
  CTestMessageLoop loop;
  RecordedWaits waits;
  CString path = app.dir.wfile("locked.txt");
  CFile holder;
  ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  CDataFile file;
  file.SetPath(path);
  file.SetOpenFlags(0);
  EXPECT_FALSE(file.AppendA("lost\n", TRUE, TRUE));
  EXPECT_TRUE(AnyErrorContains(app, L"共有違反"));
  holder.Close();

  file.SetPath(L"/dev/full");
  EXPECT_FALSE(file.AppendA("this cannot be written\n", TRUE, TRUE));
  EXPECT_TRUE(AnyErrorContains(app, L"! CDataFile::AppendA1() - CException: "));
  // Neither the 200 ms waits for the lock nor the 1000 ms wait after the failed write took place.
  EXPECT_TRUE(waits.waits.empty());
}
