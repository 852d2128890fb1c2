/*
 * Checks a file class that saves through side files, so that the path holds either the old content
 * or the complete new one. New content is written to P.$$_ and renamed to P.$$$ once complete; the
 * old file may step aside as P.$_K before the new one takes its place. The next open of the path
 * finishes or discards what a broken save left and keeps half-written content as P.$fail. Several
 * tests run both with transactions and step by step. The last ones fork a child and kill it in the
 * middle of a save.
 */
#include "core/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/log_file.h"
#include "tests/support/recording_app_services.h"

namespace {

constexpr UINT kTextWrite = 0x5421;  // text, create, Unicode, deny-write, write
constexpr UINT kTextRead = 0x4400;   // text, Unicode
constexpr UINT kBinaryWrite = 0x9401;

// Writes the low byte first, so 0xFEFF becomes FF FE. Each character gives one 16-bit unit, so the
// text must stay below 0x10000.
std::string Utf16(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// Returning the whole set lets a test see side files that should be gone as well as the ones it
// expects. A folder that cannot be opened gives an empty set.
std::set<std::string> FilesIn(const std::string& folder, const std::string& prefix) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) == 0) names.insert(name);
    }
    closedir(d);
  }
  return names;
}

// True for a directory too, not only for a plain file.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool AnyErrorContains(const RecordingAppServices& app, const CString& text) {
  for (const auto& e : app.Errors())
    if (e.text.Find(text) >= 0) return true;
  return false;
}

// Saves lines through a safe text write and closes it as complete.
BOOL SaveText(const CString& path, const std::wstring& text) {
  CSafeFile file(path);
  if (!file.Open(kTextWrite)) return FALSE;
  file.WriteString(text.c_str());
  // The new content takes the place of the old one only in Close, so this result tells whether the
  // save took effect.
  return file.Close(TRUE);
}

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The delay, the transaction switch and the step hook are static and outlive a test, so
    // TearDown sets them back. With a delay of 0 the tests that provoke failures need not wait
    // between tries.
    CSafeFile::SetRetryDelay(0);
    CFileTransaction::SetAvailable(true);
  }
  void TearDown() override {
    CSafeFile::SetRetryDelay(1000);
    CFileTransaction::SetAvailable(true);
    CSafeFile::SetStepHook(nullptr);
  }
  // The same path twice: narrow for the POSIX calls and the byte helpers, wide for CSafeFile.
  std::string P() const { return app.dir.file("data.txt"); }
  CString WP() const { return app.dir.wfile("data.txt"); }

  RecordingAppServices app;
};

}  // namespace

TEST_F(SafeFileTest, FirstSaveLeavesOnlyTheFile) {
  for (bool tx : {true, false}) {
    SCOPED_TRACE(tx ? "with transactions" : "step by step");
    // Each pass removes the file first; otherwise the second pass would replace a file instead of
    // creating one.
    CFileTransaction::SetAvailable(tx);
    ::unlink(P().c_str());
    // The literal is split behind the mark because a hex escape takes in every hex digit that
    // follows and would swallow the 'a'.
    ASSERT_TRUE(SaveText(WP(), L"\xFEFF" L"a\r\nb\n"));
    EXPECT_EQ(FilesIn(app.dir.path(), "data.txt"), std::set<std::string>{"data.txt"});
    // A LF written alone becomes CR LF; a CR LF stays one.
    EXPECT_EQ(ReadFileBytes(P()), Utf16(L"\xFEFF" L"a\r\nb\r\n"));
  }
  EXPECT_TRUE(app.Errors().empty());
}

TEST_F(SafeFileTest, SecondSaveReplacesTheOldContent) {
  for (bool tx : {true, false}) {
    SCOPED_TRACE(tx ? "with transactions" : "step by step");
    CFileTransaction::SetAvailable(tx);
    ASSERT_TRUE(SaveText(WP(), L"old\n"));
    ASSERT_TRUE(SaveText(WP(), L"new\n"));
    EXPECT_EQ(ReadFileBytes(P()), Utf16(L"new\r\n"));
    EXPECT_EQ(FilesIn(app.dir.path(), "data.txt"), std::set<std::string>{"data.txt"});
  }
}

TEST_F(SafeFileTest, IncompleteCloseKeepsTheOldFileAndLogs) {
  WriteFileBytes(P(), "old");
  CSafeFile file(WP());
  ASSERT_TRUE(file.Open(kTextWrite));
  // The content goes to a file beside the target, so the target is not touched until the save is
  // complete.
  EXPECT_EQ(file.GetTempPath(), WP() + L".$$_");
  file.WriteString(L"half");
  // An incomplete close does what it was asked to and returns TRUE; that nothing was replaced
  // shows only in the logs and in the file left behind.
  EXPECT_TRUE(file.Close(FALSE));
  EXPECT_EQ(ReadFileBytes(P()), "old");
  EXPECT_EQ(ReadFileBytes(P() + ".$$_"), Utf16(L"half"));
  EXPECT_NE(app.LogBytes(AppLog::System).find("CSafeFile::Close - File save is incomplete: data.txt.$$_"),
            std::string::npos);
  EXPECT_NE(app.LogBytes(AppLog::User).find("CSafeFile::Close - File save is incomplete: data.txt.$$_"),
            std::string::npos);
}

TEST_F(SafeFileTest, DestroyingAnOpenSafeWriteKeepsTheOldFile) {
  WriteFileBytes(P(), "old");
  {
    // The block ends without a Close, as when an exception leaves a saving function. The
    // destructor must then treat the content as incomplete.
    CSafeFile file(WP());
    ASSERT_TRUE(file.Open(kBinaryWrite));
    file.Write("new", 3);
  }
  EXPECT_EQ(ReadFileBytes(P()), "old");
  EXPECT_TRUE(Exists(P() + ".$$_"));
}

TEST_F(SafeFileTest, SafeModeOffWritesInPlace) {
  WriteFileBytes(P(), "old");
  CSafeFile file(WP());
  // Set before Open, so that no temporary path is chosen and the bytes go straight into the
  // target.
  file.SetSafeMode(FALSE);
  ASSERT_TRUE(file.Open(kBinaryWrite));
  EXPECT_TRUE(file.GetTempPath().IsEmpty());
  file.Write("new", 3);
  EXPECT_TRUE(file.Close(TRUE));
  EXPECT_EQ(ReadFileBytes(P()), "new");
  EXPECT_EQ(FilesIn(app.dir.path(), "data.txt"), std::set<std::string>{"data.txt"});
}

// What a broken save left, and what the next open of the path makes of it.
struct LeftoverCase {
  const char* name;
  const char* p;       // content of P, nullptr for none
  const char* writing; // P".$$_"
  const char* complete;  // P".$$$"
  const char* kept;    // P".$_K"
  const char* failed;  // P".$fail"
  bool transactions;
  // After the open:
  const char* expectP;
  // With nullptr here, P.$fail must be neither made nor removed: it exists afterwards only if the
  // row put it there.
  const char* expectFailed;
  // Applies to a read only; a complete write removes P.$_K in every row.
  bool expectKept;
  // The first message says that half-written content was kept as P.$fail, the second that a
  // complete P.$$$ is being applied.
  bool message1;
  bool message2;
};

// The rows follow one order of trust. P.$$_ is never applied but becomes P.$fail and replaces an
// older one. P.$$$ is complete and wins over P. P.$_K is used only when neither P nor P.$$$
// exists, and a read leaves it alone when P is already the new file.
const LeftoverCase kLeftovers[] = {
    {"crash while writing", "old", "half", nullptr, nullptr, nullptr, true, "old", "half", false, true, false},
    {"crash while writing replaces an older .$fail", "old", "half", nullptr, nullptr, "older", true, "old", "half",
     false, true, false},
    {"crash while writing, step by step", "old", "half", nullptr, nullptr, "older", false, "old", "half", false, true,
     false},
    {"crash before the swap", "old", nullptr, "new", nullptr, nullptr, true, "new", nullptr, false, false, true},
    {"crash before the swap, step by step", "old", nullptr, "new", nullptr, nullptr, false, "new", nullptr, false,
     false, true},
    {"first save cut before the swap", nullptr, nullptr, "new", nullptr, nullptr, true, "new", nullptr, false, false,
     true},
    {"crash in the middle of a step-by-step swap", nullptr, nullptr, "new", "old", nullptr, false, "new", nullptr,
     false, false, true},
    {"old file and stale .$_K before the swap", "old", nullptr, "new", "stale", nullptr, false, "new", nullptr, false,
     false, true},
    {"crash after the swap, before the clean-up", "new", nullptr, nullptr, "old", nullptr, false, "new", nullptr, true,
     false, false},
    {"the moved-aside old file is the only copy", nullptr, nullptr, nullptr, "old", nullptr, false, "old", nullptr,
     false, false, false},
    {"both leftovers together", "old", "half", "new", nullptr, nullptr, true, "new", "half", false, true, true},
};

// Pairs each leftover state with a bool, so that it is resolved once by an open for reading and
// once by one for writing.
class SafeFileLeftovers : public SafeFileTest, public ::testing::WithParamInterface<std::tuple<LeftoverCase, bool>> {};

TEST_P(SafeFileLeftovers, NextOpenResolvesThem) {
  const LeftoverCase& c = std::get<0>(GetParam());
  const bool forWriting = std::get<1>(GetParam());
  SCOPED_TRACE(c.name);
  CFileTransaction::SetAvailable(c.transactions);
  // The files are written directly, so that no CSafeFile code runs before the open under test. A
  // null entry makes no file.
  if (c.p) WriteFileBytes(P(), c.p);
  if (c.writing) WriteFileBytes(P() + ".$$_", c.writing);
  if (c.complete) WriteFileBytes(P() + ".$$$", c.complete);
  if (c.kept) WriteFileBytes(P() + ".$_K", c.kept);
  if (c.failed) WriteFileBytes(P() + ".$fail", c.failed);

  CSafeFile file(WP());
  ASSERT_TRUE(file.Open(forWriting ? kBinaryWrite : CFile::modeRead));
  if (forWriting) {
    file.Write("newest", 6);
    ASSERT_TRUE(file.Close(TRUE));
    EXPECT_EQ(ReadFileBytes(P()), "newest");
    EXPECT_FALSE(Exists(P() + ".$_K"));
  } else {
    // A read sees the last complete save, never older data.
    char buf[16] = {};
    UINT n = file.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), c.expectP);
    EXPECT_TRUE(file.Close(TRUE));
    EXPECT_EQ(Exists(P() + ".$_K"), c.expectKept);
  }
  EXPECT_FALSE(Exists(P() + ".$$_"));
  EXPECT_FALSE(Exists(P() + ".$$$"));
  if (c.expectFailed) {
    EXPECT_EQ(ReadFileBytes(P() + ".$fail"), c.expectFailed);
  } else {
    EXPECT_EQ(Exists(P() + ".$fail"), c.failed != nullptr);
  }

  const CString failedPath = WP() + L".$fail";
  // The first message carries the full path of the kept file, the second just a file name.
  EXPECT_EQ(AnyErrorContains(app, L"未完全な内容のファイル" + failedPath + L"を残しておきます"), c.message1);
  EXPECT_EQ(AnyErrorContains(app, L"以前の状態のファイルdata.txt.$$$の内容を適用します"), c.message2);
  for (const auto& e : app.Errors()) EXPECT_FALSE(e.log) << "the error display must not log it a second time";
  std::string sysLog = app.LogBytes(AppLog::System);
  // Rows without a message must leave no such line either, so a mere restore from P.$_K stays
  // silent.
  EXPECT_EQ(sysLog.find("CSafeFile::Open() : ") != std::string::npos, c.message1 || c.message2);
}

// Test names may hold only letters, digits and underscores, so the other characters are replaced:
// "crash before the swap" becomes crash_before_the_swap_read and crash_before_the_swap_write. Two
// row names that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(All, SafeFileLeftovers,
                         ::testing::Combine(::testing::ValuesIn(kLeftovers), ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + (std::get<1>(info.param) ? "_write" : "_read");
                         });

TEST_F(SafeFileTest, LeftoverMessagesGoToBothLogs) {
  WriteFileBytes(P(), "old");
  WriteFileBytes(P() + ".$$$", "new");
  CSafeFile file(WP());
  ASSERT_TRUE(file.Open(CFile::modeRead));
  file.Close(TRUE);
  const CStringA message(ToUtf8(CString(L"前回データ保存中にQuillonが強制終了されたため最終状態が保存されていません．"
                                        L"以前の状態のファイルdata.txt.$$$の内容を適用します．")));
  std::string sys = app.LogBytes(AppLog::System);
  std::string user = app.LogBytes(AppLog::User);
  const std::string prefixed = std::string("CSafeFile::Open() : ") + message.GetString();
  EXPECT_NE(sys.find(prefixed), std::string::npos);
  EXPECT_NE(user.find(prefixed), std::string::npos);
  // The system log has the message once more on a line of its own.
  size_t first = sys.find(message.GetString());
  // Has to stop the test on a miss: the search below starts at first + 1, which wraps to 0 when
  // first is npos.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(sys.find(message.GetString(), first + 1), std::string::npos);
}

TEST_F(SafeFileTest, ALeftoverHeldByALiveWriterIsLeftAlone) {
  WriteFileBytes(P(), "old");
  // The writer stays open while the reader opens the same path, so P.$$_ belongs to a save still
  // going on. If the reader turned it into P.$fail, the writer's Close would have nothing left to
  // swap in.
  CSafeFile writer(WP());
  ASSERT_TRUE(writer.Open(kBinaryWrite));
  writer.Write("new", 3);

  CSafeFile reader(WP());
  ASSERT_TRUE(reader.Open(CFile::modeRead));
  reader.Close(TRUE);
  EXPECT_TRUE(Exists(P() + ".$$_"));
  // The user must get no message about a broken save either.
  EXPECT_TRUE(app.Errors().empty());

  EXPECT_TRUE(writer.Close(TRUE));
  EXPECT_EQ(ReadFileBytes(P()), "new");
}

TEST_F(SafeFileTest, AFailedSwapIsAFailureAndTheNextOpenAppliesIt) {
  for (bool tx : {true, false}) {
    SCOPED_TRACE(tx ? "with transactions" : "step by step");
    CFileTransaction::SetAvailable(tx);
    app.Clear();
    WriteFileBytes(P(), "old");
    // A stale old copy that cannot be removed blocks the swap.
    ASSERT_EQ(::mkdir((P() + ".$_K").c_str(), 0755), 0);
    WriteFileBytes(P() + ".$_K/inside", "x");

    CSafeFile file(WP());
    ASSERT_TRUE(file.Open(kBinaryWrite));
    file.Write("new", 3);
    // The content itself is complete, so it stays in P.$$$ for a later open although Close reports
    // a failure. The old file is still in place.
    EXPECT_FALSE(file.Close(TRUE));
    EXPECT_EQ(ReadFileBytes(P()), "old");
    EXPECT_EQ(ReadFileBytes(P() + ".$$$"), "new");
    EXPECT_NE(app.LogBytes(AppLog::System).find("! CSafeFile::Close() : Failed, Transaction rollbacked. : data.txt"),
              std::string::npos);

    // While the obstacle stays, the next open logs its own failure.
    CSafeFile reader(WP());
    // A failed clean-up does not fail the open; the reader gets the old file and P.$$$ stays for
    // another try.
    ASSERT_TRUE(reader.Open(CFile::modeRead));
    reader.Close(TRUE);
    EXPECT_NE(app.LogBytes(AppLog::System)
                  .find("! CSafeFile::Open() : Failed(2), Transaction rollbacked. : Rename data.txt.$$$ -> data.txt"),
              std::string::npos);

    // Once it is gone, the complete new content is applied before the read.
    ::unlink((P() + ".$_K/inside").c_str());
    ::rmdir((P() + ".$_K").c_str());
    // The same object can be opened again after Close, and this open does the swap that failed
    // before.
    ASSERT_TRUE(reader.Open(CFile::modeRead));
    char buf[8] = {};
    EXPECT_EQ(std::string(buf, reader.Read(buf, sizeof buf)), "new");
    reader.Close(TRUE);
    EXPECT_FALSE(Exists(P() + ".$$$"));
  }
}

TEST_F(SafeFileTest, RenameAndRemoveLogTheLastFailure) {
  // A directory with content stands at the path, which removing it as a file cannot get past.
  ASSERT_EQ(::mkdir(P().c_str(), 0755), 0);
  WriteFileBytes(P() + "/inside", "x");
  EXPECT_THROW(CSafeFile::Remove(WP()), CFileException);
  EXPECT_NE(app.LogBytes(AppLog::System).find("! CSafeFile::Remove() - CException: "), std::string::npos);

  WriteFileBytes(app.dir.file("src"), "s");
  // The target lies below a plain file, so no such path can be made whatever rights the user has.
  EXPECT_THROW(CSafeFile::Rename(app.dir.wfile("src"), WP() + L"/inside/x"), CFileException);
  std::string sys = app.LogBytes(AppLog::System);
  EXPECT_NE(sys.find("! CSafeFile::Rename() - CException: "), std::string::npos);
  EXPECT_NE(sys.find("src -> x"), std::string::npos);

  // A missing source or an existing target is no move and no failure.
  EXPECT_NO_THROW(CSafeFile::Rename(app.dir.wfile("missing"), app.dir.wfile("t")));
  WriteFileBytes(app.dir.file("t"), "t");
  // A POSIX rename would replace the target without a word; here both files must keep their bytes.
  EXPECT_NO_THROW(CSafeFile::Rename(app.dir.wfile("src"), app.dir.wfile("t")));
  EXPECT_EQ(ReadFileBytes(app.dir.file("t")), "t");
  EXPECT_EQ(ReadFileBytes(app.dir.file("src")), "s");
}

TEST_F(SafeFileTest, UnicodeReadSkipsOnlyALeadingByteOrderMark) {
  struct Row {
    const char* name;
    // Held as std::string because UTF-16 text has zero bytes in it, at which a C string would end.
    std::string bytes;
    std::vector<std::wstring> lines;
  };
  // A line end closes a line but opens no further one, so "one", "two" with a final CR LF are two
  // lines, and an empty file has none. A last line without a line end still counts. A single byte
  // at the end is half a unit and is read as U+FFFD.
  const Row rows[] = {
      {"mark", Utf16(L"\xFEFF" L"one\r\ntwo"), {L"one", L"two"}},
      {"no mark", Utf16(L"one\r\ntwo\r\n"), {L"one", L"two"}},
      {"empty lines count", Utf16(L"\r\n\r\nx"), {L"", L"", L"x"}},
      {"lone CR stays", Utf16(L"a\rb\n"), {L"a\rb"}},
      {"a second mark is text", Utf16(L"\xFEFF\xFEFF" L"x"), {L"\xFEFF" L"x"}},
      {"odd last byte", Utf16(L"ab") + "c", {std::wstring(L"ab") + L"\xFFFD"}},
      {"empty file", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(P(), row.bytes);
    CSafeFile file(WP());
    ASSERT_TRUE(file.Open(kTextRead));
    std::vector<std::wstring> lines;
    CString line;
    while (file.ReadString(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, row.lines);
    file.Close(TRUE);
  }
}

TEST_F(SafeFileTest, NarrowTextIsCodePage932) {
  CSafeFile file(WP());
  // Without the Unicode flag the text is converted: the two characters become 93 fa and 96 7b, and
  // the LF gets its CR just as in Unicode text.
  ASSERT_TRUE(file.Open(CFile::typeText | CFile::modeCreate | CFile::modeWrite));
  file.WriteString(L"日本\n");
  ASSERT_TRUE(file.Close(TRUE));
  EXPECT_EQ(ReadFileBytes(P()), "\x93\xfa\x96\x7b\r\n");
  ASSERT_TRUE(file.Open(CFile::typeText));
  CString line;
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, CString(L"日本"));
  EXPECT_FALSE(file.ReadString(line));
  file.Close(TRUE);
}

TEST_F(SafeFileTest, MissingFileFailsToOpenWithItsCause) {
  CSafeFile file(WP());
  CFileException e;
  // The cause is put into the caller's exception object and Open returns FALSE instead of
  // throwing. A failed read must not create the file.
  EXPECT_FALSE(file.Open(kTextRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(Exists(P()));
}

TEST_F(SafeFileTest, FileNameForLog) {
  // Both kinds of slash end the folder part, on either platform's paths, and a name without one
  // comes back whole.
  EXPECT_EQ(CSafeFile::FileNameForLogA(L"/a/b/Qulon.ini"), CStringA("Qulon.ini"));
  EXPECT_EQ(CSafeFile::FileNameForLogA(L"C:\\x\\Time.ini"), CStringA("Time.ini"));
  EXPECT_EQ(CSafeFile::FileNameForLogA(L"plain"), CStringA("plain"));
}

// --- a save killed at any point ----------------------------------------------------

namespace {

// The hook is a plain function without a context argument, so the step to die at reaches it
// through this global. It is set in the child after the fork, and the parent's copy stays 0.
int g_nKillStep = 0;
void ExitAtStep(int step) {
  // _exit ends the process at once, without destructors or flushing of stdio buffers, so nothing
  // can tidy up after the save. Status 3 marks this planned death.
  if (step == g_nKillStep) _exit(3);
}

// Lies outside the step numbers used in the runs, so the hook does not fire for it.
constexpr int kWritingHalf = 100;  // the child's own point: half the content written

// Old and new text of the same line count have the same length, so a mix of them shows in the
// letters and not in the size. 200 lines of 60 letters and a LF are 12200 characters.
std::wstring Content(wchar_t mark, int lines) {
  std::wstring text;
  for (int i = 0; i < lines; ++i) {
    text += std::wstring(60, mark);
    text += L"\n";
  }
  return text;
}

// In a child: saves the new content, dying at killStep (0: never; -1: the
// parent kills it after a delay).
pid_t SaveInChild(const CString& path, const std::wstring& content, int killStep) {
  pid_t pid = fork();
  // The parent leaves here with the child's id. What follows runs in the child alone and has to
  // end in _exit; a return would let the child go on with the remaining tests.
  if (pid != 0) return pid;
  g_nKillStep = killStep;
  CSafeFile::SetStepHook(&ExitAtStep);
  CSafeFile file(path);
  // The exit status tells the parent what happened: 0 saved, 1 not opened, 2 Close failed, 3 died
  // at the chosen step.
  if (!file.Open(kTextWrite)) _exit(1);
  const size_t half = content.size() / 2;
  file.WriteString(content.substr(0, half).c_str());
  if (killStep == kWritingHalf) _exit(3);
  file.WriteString(content.substr(half).c_str());
  _exit(file.Close(TRUE) ? 0 : 2);
}

}  // namespace

TEST_F(SafeFileTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile) {
  const std::wstring oldText = Content(L'o', 200);
  const std::wstring newText = Content(L'n', 200);
  // Builds the expected bytes without CSafeFile: a CR before each LF, then UTF-16. The 12200
  // characters become 12400 units, which are 24800 bytes.
  auto encoded = [](const std::wstring& text) {
    std::wstring crlf;
    for (wchar_t c : text) {
      if (c == L'\n') crlf += L'\r';
      crlf += c;
    }
    return Utf16(crlf);
  };
  const std::string oldFile = encoded(oldText);
  const std::string newFile = encoded(newText);

  struct Run {
    bool transactions;
    int killStep;
    bool newExpected;  // the interrupted save had got far enough to win
    bool message1;
    bool message2;
  };
  // The rename to P.$$$ at step 3 decides: before it the old file stays and the first message
  // comes, from it on the new content wins. The second message comes only until the new file is in
  // place at step 6. Steps 5 and 7 are run only without transactions.
  std::vector<Run> runs;
  for (bool tx : {true, false}) {
    runs.push_back({tx, 1, false, true, false});              // the new file just created
    runs.push_back({tx, kWritingHalf, false, true, false});   // half written
    runs.push_back({tx, 2, false, true, false});              // complete and durable, not yet renamed
    runs.push_back({tx, 3, true, false, true});               // renamed to .$$$
    runs.push_back({tx, 4, true, false, true});               // old .$_K removed
    if (!tx) runs.push_back({tx, 5, true, false, true});      // old file moved aside
    runs.push_back({tx, 6, true, false, false});              // new file in place
    if (!tx) runs.push_back({tx, 7, true, false, false});     // clean-up done
    runs.push_back({tx, 0, true, false, false});              // not killed
  }

  for (const Run& run : runs) {
    SCOPED_TRACE(::testing::Message() << (run.transactions ? "transactions" : "step by step") << ", step "
                                      << run.killStep);
    CFileTransaction::SetAvailable(run.transactions);
    // Removes all side files too; a P.$fail from the run before would break the checks that expect
    // none.
    for (const std::string& name : FilesIn(app.dir.path(), "data.txt")) ::unlink(app.dir.file(name).c_str());
    WriteFileBytes(P(), oldFile);
    app.Clear();

    pid_t pid = SaveInChild(WP(), newText, run.killStep);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), run.killStep == 0 ? 0 : 3);

    // The next start reads the file first.
    CSafeFile reader(WP());
    ASSERT_TRUE(reader.Open(kTextRead));
    // Nothing needs to be read through the object, since Open has already settled the leftovers.
    // The bytes are then compared on the disk.
    reader.Close(TRUE);
    EXPECT_EQ(ReadFileBytes(P()), run.newExpected ? newFile : oldFile);
    EXPECT_EQ(AnyErrorContains(app, L"未完全な内容のファイル"), run.message1);
    EXPECT_EQ(AnyErrorContains(app, L"以前の状態のファイル"), run.message2);
    EXPECT_FALSE(Exists(P() + ".$$_"));
    EXPECT_FALSE(Exists(P() + ".$$$"));
    EXPECT_EQ(Exists(P() + ".$fail"), run.message1);

    // And its next save cleans up whatever is left.
    ASSERT_TRUE(SaveText(WP(), L"next\n"));
    std::set<std::string> expected{"data.txt"};
    // The half-written content is the one leftover that a later save does not remove.
    if (run.message1) expected.insert("data.txt.$fail");
    EXPECT_EQ(FilesIn(app.dir.path(), "data.txt"), expected);
  }
}

TEST_F(SafeFileTest, ASaveKilledAfterRandomDelaysNeverLeavesAMix) {
  // 4000 lines make 496000 bytes on the disk, which gives a kill at a random moment more writing
  // to fall into.
  const std::wstring oldText = Content(L'o', 4000);
  const std::wstring newText = Content(L'n', 4000);
  std::string oldFile, newFile;
  ASSERT_TRUE(SaveText(WP(), oldText));
  oldFile = ReadFileBytes(P());
  // The reference comes from an undisturbed save under another name, so that the path under test
  // still holds the old text.
  ASSERT_TRUE(SaveText(app.dir.wfile("reference"), newText));
  newFile = ReadFileBytes(app.dir.file("reference"));

  // A fixed seed repeats the same delays of up to 3 milliseconds in each run, but where in the
  // save a kill falls still depends on the scheduler.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 3000);
  for (bool tx : {true, false}) {
    CFileTransaction::SetAvailable(tx);
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE(::testing::Message() << (tx ? "transactions" : "step by step") << ", round " << round);
      // No step has the number -1, so the hook lets all of them pass and only the parent ends the
      // child early.
      pid_t pid = SaveInChild(WP(), newText, -1);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      // SIGKILL cannot be caught, so the child gets no chance to clean up. If it has already
      // finished, its id stays reserved until waitpid and the signal hits no other process.
      kill(pid, SIGKILL);
      int status = 0;
      // The status is not looked at, since the child may have been killed or have finished its
      // save in time.
      ASSERT_EQ(waitpid(pid, &status, 0), pid);

      CSafeFile reader(WP());
      ASSERT_TRUE(reader.Open(kTextRead));
      reader.Close(TRUE);
      std::string now = ReadFileBytes(P());
      // Which of the two it is depends on the moment of the kill, and both are right; anything
      // else would be a torn save.
      EXPECT_TRUE(now == oldFile || now == newFile) << "a mix of " << now.size() << " bytes";
      EXPECT_FALSE(Exists(P() + ".$$_"));
      EXPECT_FALSE(Exists(P() + ".$$$"));
      // Back to the old content for the next round.
      if (now != oldFile) {
        ASSERT_TRUE(SaveText(WP(), oldText));
      }
    }
  }
}
