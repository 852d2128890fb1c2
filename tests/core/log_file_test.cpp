#include "core/log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "core/app_services.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/message_loop.h"
#include "tests/support/recording_app_services.h"

namespace {

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The text after the record prefix "time,ms,thread, ".
std::string RecordText(const std::string& record) {
  if (record.size() < 34) return std::string();
  return record.substr(34);  // "%s,%6lu,%5X, " is 19 + 1 + 6 + 1 + 5 + 2 wide
}

}  // namespace

struct MaskCase {
  const char* text;
  const char* masked;
};

TEST(LogFileMask, MasksFromMarkerToLastBracket) {
  const MaskCase cases[] = {
      {"S [PASS secret]", "S [PASS ******]"},
      {"S [PASS secret", "S [PASS ******"},                     // no "]": to the end
      {"[PASS a]b]c", "[PASS ***]c"},                           // several "]": up to the last
      {"no marker ] here", "no marker ] here"},
      {"[PASS ]", "[PASS ]"},                                   // nothing between
      {"x]y [PASS pw", "x]y [PASS **"},                         // a "]" before the marker does not count
      {"[PASS p1] and [PASS p2]", "[PASS ****************]"},   // the first marker decides
      {"[a][ [[PASS x]", "[a][ [[PASS *]"},                     // brackets before the marker
      {"ends [PASS", "ends [PASS"},                             // a marker cut short is none
  };
  for (const auto& c : cases) {
    CStringA record(c.text);
    CLogFile::MaskPassword(record);
    EXPECT_EQ(std::string(record.GetString()), c.masked) << c.text;
  }
}

TEST(LogFileRecord, PrefixColumnsAndFirstRecordShowsZeroMs) {
  CLogFile log;
  CStringA first = log.FormatRecord("hello", -1);
  ASSERT_GE(first.GetLength(), 19 + 14);
  std::string s(first.GetString());
  EXPECT_EQ(s[4], '/');
  EXPECT_EQ(s[13], ':');
  EXPECT_EQ(s.substr(19, 8), ",     0,");
  EXPECT_EQ(s.substr(27, 5).find_first_not_of(' '), s.substr(27, 5).size() - 1);  // thread right-aligned in 5
  EXPECT_EQ(s.substr(s.size() - 8), ", hello\n");
  CStringA tagged = log.FormatRecord("t", 42);
  std::string t(tagged.GetString());
  EXPECT_EQ(t.substr(t.size() - 10), ",   42, t\n");
}

// The hand-written prefix against the printf forms it stands for, at the
// widths' edges: values that fill, overflow or undershoot their columns.
TEST(LogFileRecord, ThePrefixIsThePrintfForm) {
  struct Case {
    unsigned long elapsed;
    unsigned thread;
    int tag;
  };
  const Case cases[] = {
      {0, 0, -1},         {7, 0x1A2B, -1},        {999999, 0xFFFFF, -1}, {1000000, 0x100000, -1},
      {4294967295ul, 0xFFFFFFFFu, -1}, {12, 0xABC, 0},  {12, 0xABC, 42},   {12, 0xABC, 99999},
      {12, 0xABC, 123456}, {12, 0xABC, -2},       {12, 0xABC, -1234},    {12, 0xABC, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    char expected[128];
    if (c.tag == -1) {
      std::snprintf(expected, sizeof expected, "%s,%6lu,%5X, ", "2026/01/02 03:04:05", c.elapsed, c.thread);
    } else {
      std::snprintf(expected, sizeof expected, "%s,%6lu,%5X,%5d, ", "2026/01/02 03:04:05", c.elapsed, c.thread, c.tag);
    }
    std::string out = "x";
    CLogFile::AppendRecordPrefix(out, "2026/01/02 03:04:05", c.elapsed, c.thread, c.tag);
    EXPECT_EQ(out, std::string("x") + expected) << c.elapsed << " " << c.thread << " " << c.tag;
  }
}

TEST(LogFilePending, RecordsWaitForTheNameAndKeepTheirTime) {
  RecordingAppServices app;
  CLogFile log;
  LogPrintf(log, "early %d", 1);
  LogPrintfToBuffer(log, L"wide %s", L"line");
  EXPECT_EQ(log.GetPendingCount(), 2u);
  CString path = app.dir.wfile("pending.txt");
  log.SetPath(path);
  LogFlush(log);
  EXPECT_EQ(log.GetPendingCount(), 0u);
  auto lines = SplitCrLf(ReadFileBytes(ToNativePath(path)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(RecordText(lines[0]), "early 1");
  EXPECT_EQ(RecordText(lines[1]), "wide line");
}

TEST(LogFileBlock, WritesSeparatorTitleRawLinesAndBlankWithoutMasking) {
  RecordingAppServices app;
  CLogFile& log = MailLog();
  log.WriteBlock("title", {"raw [PASS x]", "line2"});
  auto lines = SplitCrLf(app.LogBytes(AppLog::Mail));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(ToUtf8(log.GetSeparator()).GetString()));
  EXPECT_EQ(RecordText(lines[1]), "title");
  EXPECT_EQ(lines[2], "raw [PASS x]");
  EXPECT_EQ(lines[3], "line2");
  EXPECT_EQ(lines[4], "");
}

// The record prefix carries the time and the milliseconds since the last
// record, which no two runs share: they are blanked, the rest compared.
std::string WithoutTimes(std::string bytes) {
  std::string out;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    out = bytes.substr(0, 3);
    bytes.erase(0, 3);
  }
  for (const std::string& line : SplitCrLf(bytes)) {
    const bool record = line.size() >= 27 && line[4] == '/' && line[19] == ',' && line[26] == ',';
    out += record ? std::string(27, '#') + line.substr(27) : line;
    out += "\r\n";
  }
  return out;
}

// The batched writes (one open for many lines) against the same lines
// written one call each: the file must not tell them apart.
TEST(LogFileBatch, ManyLinesInOneOpenGiveTheBytesOfOneLineAtATime) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    UINT flags;     // 0: the ANSI text log
    bool unnamed;   // written before the log has its name, then flushed
    size_t innerLineEnds = 0;  // LFs inside the lines that no mask hides
  };
  const std::string nul("with\0nul", 8);
  const Case cases[] = {
      {"plain lines", {"first", "", "third"}, 0, false},
      {"a password, a CR and a NUL inside", {"S [PASS secret]", "a\rb", nul}, 0, false},
      {"a LF inside, also where a password is masked", {"two\nlines", "x [PASS a\nb] y", "\n"}, 0, false, 2},
      {"code-page bytes into a UTF-8 log", {"\x93\xfa\x96\x7b\x8c\xea", "ascii"}, kDataFileUtf8, false},
      {"before the name is set", {"early", "later"}, 0, true},
      {"no lines", {}, 0, false},
  };
  enum class Way {
    kEach,         // WriteLine for each line
    kLines,        // WriteLines
    kRecords,      // AppendRecord for each line, then WriteBatch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAppServices app;
    auto write = [&](const char* file, Way way) {
      CLogFile log;
      if (c.flags) log.SetOpenFlags(c.flags);
      const CString path = FromUtf8(CStringA(app.dir.file(file).c_str()));
      if (!c.unnamed) log.SetPath(path);
      std::vector<CStringA> lines;
      for (const std::string& l : c.lines) lines.emplace_back(l);
      if (way == Way::kLines) {
        log.WriteLines(lines);
        EXPECT_TRUE(lines.empty());
      } else if (way == Way::kEach) {
        for (const CStringA& l : lines) log.WriteLine(l);
      } else {
        CLogFile::CRecordBatch batch;
        for (const std::string& l : c.lines) log.AppendRecord(batch, l);
        log.WriteBatch(batch);
        EXPECT_TRUE(batch.IsEmpty());
      }
      if (c.unnamed) {
        log.SetPath(path);
        log.FlushBuffer();
      }
      return WithoutTimes(ReadFileBytes(app.dir.file(file)));
    };
    const std::string one = write("one.txt", Way::kEach);
    EXPECT_EQ(write("batch.txt", Way::kLines), one);
    if (!c.unnamed) {
      // A batch of records is written as the receive pass writes it: a log
      // without a name drops it, as it drops the access threads' arrays.
      EXPECT_EQ(write("records.txt", Way::kRecords), one);
    }
    EXPECT_EQ(SplitCrLf(one).size(), c.lines.size() + c.innerLineEnds);
  }
}

TEST(LogFileBatch, ABlockFromOneTextEqualsTheBlockFromItsLines) {
  RecordingAppServices app;
  CLogFile& log = MailLog();
  const std::vector<CStringA> lines{"Subject: x", "", "body [PASS kept]", "."};
  log.WriteBlock("title", lines);
  const std::string fromLines = WithoutTimes(app.LogBytes(AppLog::Mail));
  ASSERT_FALSE(fromLines.empty());
  std::string text;
  for (const CStringA& l : lines) text += l.str() + "\n";
  log.WriteBlockText("title", text);
  EXPECT_EQ(WithoutTimes(app.LogBytes(AppLog::Mail)), fromLines + fromLines);
}

// A held log keeps its file open between writes: the file must not tell a
// held run of mixed writes from the same writes each opening the file, and
// every record must be in the file as soon as its call returns, so that a
// crash in the middle of a held run loses nothing.
TEST(LogFileHold, HeldWritesGiveTheSameBytesAndReachTheFileAtOnce) {
  const std::string nul("with\0nul", 8);
  const UINT flagsOf[] = {0, kDataFileUtf8};
  for (UINT flags : flagsOf) {
    SCOPED_TRACE(flags);
    RecordingAppServices app;
    auto write = [&](const char* file, bool held) {
      CLogFile log;
      if (flags) log.SetOpenFlags(flags);
      log.SetPath(FromUtf8(CStringA(app.dir.file(file).c_str())));
      std::vector<std::string> seen;
      auto step = [&](auto call) {
        call();
        const std::string now = ReadFileBytes(app.dir.file(file));
        EXPECT_GT(now.size(), seen.empty() ? 0 : seen.back().size()) << "a record held back";
        seen.push_back(now);
      };
      {
        std::optional<CLogFile::CHold> hold;
        if (held) hold.emplace(log);
        step([&] { log.WriteLine("S [PASS secret]"); });
        step([&] { log.WriteLine(CStringA(nul)); });
        step([&] { log.WriteTagged("tagged", 7); });
        step([&] {
          std::vector<CStringA> batch{"a\rb", "", "\x93\xfa\x96\x7b"};
          log.WriteLines(batch);
        });
        step([&] { log.WriteBlockText("title", "raw line\nnext\n"); });
        {
          CLogFile::CHold nested(log);
          step([&] { log.WriteLine("inside a nested hold"); });
        }
        step([&] { log.WriteLine("after the nested hold"); });
      }
      log.WriteLine("after the hold");
      return WithoutTimes(ReadFileBytes(app.dir.file(file)));
    };
    const std::string each = write("each.txt", false);
    EXPECT_EQ(write("held.txt", true), each);
  }
}

// Bytes that another writer appends to the file while the log holds it open
// stay whole, and the next records follow them.
TEST(LogFileHold, RecordsFollowWhatAnotherWriterAppended) {
  RecordingAppServices app;
  const std::string path = app.dir.file("QulonLog.txt");
  CLogFile log;
  log.SetPath(FromUtf8(CStringA(path.c_str())));
  CLogFile::CHold hold(log);
  log.WriteLine("first");
  {
    FILE* other = std::fopen(path.c_str(), "ab");
    ASSERT_NE(other, nullptr);
    std::fputs("from elsewhere\r\n", other);
    std::fclose(other);
  }
  log.WriteLine("second");
  std::vector<CStringA> batch{"third", "fourth"};
  log.WriteLines(batch);
  const auto lines = SplitCrLf(ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(RecordText(lines[0]), "first");
  EXPECT_EQ(lines[1], "from elsewhere");
  EXPECT_EQ(RecordText(lines[2]), "second");
  EXPECT_EQ(RecordText(lines[3]), "third");
  EXPECT_EQ(RecordText(lines[4]), "fourth");
}

// Rotation and the clean-up still see a held log's true size and file.
TEST(LogFileHold, AHeldLogRotatesAndCleansUpAsAnOpenedOne) {
  RecordingAppServices app;
  const std::string base = app.dir.file("QulonLog");
  CLogFile log;
  log.SetPath(FromUtf8(CStringA((base + ".txt").c_str())));
  log.SetRotation(3, 1);
  CLogFile::CHold hold(log);
  LogPrintf(log, "%s", std::string(1100, 'a').c_str());
  LogPrintf(log, "second");  // the file is over 1 KB now: it moves to generation 1 first
  EXPECT_EQ(RecordText(SplitCrLf(ReadFileBytes(base + "1.txt"))[0]), std::string(1100, 'a'));
  EXPECT_EQ(RecordText(SplitCrLf(ReadFileBytes(base + ".txt"))[0]), "second");
  LogPrintf(log, "third");
  EXPECT_EQ(SplitCrLf(ReadFileBytes(base + ".txt")).size(), 2u);
  log.SetCleanUp(1, 1);
  log.CleanUpLine();
  LogPrintf(log, "fourth");  // into the cleaned file, not the one it replaced
  const auto lines = SplitCrLf(ReadFileBytes(base + ".txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(RecordText(lines[2]), "fourth");
}

// A rotation step that fails is logged to the same log from inside the
// write under way (the oldest generation cannot be removed): the record
// being written and the failure's record each reach a file once.
TEST(LogFileHold, AFailureLoggedWhileRotatingKeepsTheRecordUnderWay) {
  RecordingAppServices app;
  CLogFile& log = SysLog();
  const std::string base = app.dir.file("_Log");
  log.SetRotation(2, 1);
  WriteFileBytes(base + ".txt", std::string(2000, 'a'));
  ASSERT_EQ(::mkdir((base + "2.txt").c_str(), 0700), 0);
  WriteFileBytes(base + "2.txt/keep", "x");
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    std::optional<CLogFile::CHold> hold;
    if (held) hold.emplace(log);
    WriteFileBytes(base + ".txt", std::string(2000, 'a'));
    ::unlink((base + "1.txt").c_str());
    LogPrintf(log, "under way");
    const auto lines = SplitCrLf(ReadFileBytes(base + ".txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(RecordText(lines[0]), "under way");
    const std::string older = ReadFileBytes(base + "1.txt");
    EXPECT_EQ(older.find("under way"), std::string::npos);
    EXPECT_NE(older.find("! CDataFile::Remove() - CException"), std::string::npos) << older;
  }
}

class LogRotation : public ::testing::Test {
 protected:
  RecordingAppServices app;
  CLogFile log;
  std::string base;
  void SetUp() override {
    base = app.dir.file("QulonLog");
    log.SetPath(FromUtf8(CStringA((base + ".txt").c_str())));
    log.SetRotation(3, 1);  // 1 KB
  }
  std::string Gen(int k) { return ReadFileBytes(base + std::to_string(k) + ".txt"); }
};

TEST_F(LogRotation, EqualToTheLimitDoesNotRotateLargerDoes) {
  WriteFileBytes(base + ".txt", std::string(1024, 'a'));
  LogPrintf(log, "x");
  EXPECT_EQ(Gen(1), "");
  EXPECT_GT(ReadFileBytes(base + ".txt").size(), 1024u);
  LogPrintf(log, "y");  // now larger than the limit: moved to generation 1 first
  EXPECT_EQ(Gen(1).substr(0, 1024), std::string(1024, 'a'));
  EXPECT_EQ(RecordText(SplitCrLf(ReadFileBytes(base + ".txt"))[0]), "y");
}

TEST_F(LogRotation, GenerationsShiftAndTheOldestIsDropped) {
  WriteFileBytes(base + "1.txt", "g1");
  WriteFileBytes(base + "2.txt", "g2");
  WriteFileBytes(base + "3.txt", "g3");
  WriteFileBytes(base + ".txt", std::string(2000, 'c'));
  LogPrintf(log, "fresh");
  EXPECT_EQ(Gen(1), std::string(2000, 'c'));
  EXPECT_EQ(Gen(2), "g1");
  EXPECT_EQ(Gen(3), "g2");
  EXPECT_EQ(ReadFileBytes(base + "4.txt"), "");
}

TEST(LogGenerationPath, NumberGoesBeforeTheExtensionOfTheFileOnly) {
  CLogFile log;
  log.SetPath(L"/a/b/QulonLog.txt");
  EXPECT_EQ(log.GetGenerationPath(2), L"/a/b/QulonLog2.txt");
  log.SetPath(L"/a/.config/QulonLog");
  EXPECT_EQ(log.GetGenerationPath(1), L"/a/.config/QulonLog1");
}

class LogCleanUp : public ::testing::Test {
 protected:
  RecordingAppServices app;
  CLogFile log;
  std::string path;
  void SetUp() override {
    path = app.dir.file("_Log.txt");
    log.SetPath(FromUtf8(CStringA(path.c_str())));
  }
  static std::string Record(int days, const std::string& text) {
    return std::string(CLogFile::GetTimeText(days).GetString()) + ",     0,    1, " + text;
  }
};

TEST_F(LogCleanUp, ByLinesDropsOldLinesAndLinesBeyondTheSize) {
  std::string bytes;
  bytes += Record(-3, "old") + "\r\n";
  bytes += Record(0, "new1") + "\r\n";
  bytes += "\r\n";                      // empty: always dropped
  bytes += "Letters sort after digits\r\n";
  bytes += Record(0, "new2") + "\r\n";
  WriteFileBytes(path, bytes);
  log.SetCleanUp(1, 1024);
  log.CleanUpLine();
  auto lines = SplitCrLf(ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(RecordText(lines[0]), "new1");
  EXPECT_EQ(lines[1], "Letters sort after digits");
  EXPECT_EQ(RecordText(lines[2]), "new2");

  // Only what lies within the last clean-up size bytes stays.
  std::string many;
  for (int i = 0; i < 100; ++i) many += Record(0, "line" + std::to_string(i)) + "\r\n";
  WriteFileBytes(path, many);
  log.SetCleanUp(1, 1);
  log.CleanUpLine();
  auto kept = SplitCrLf(ReadFileBytes(path));
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 100u);
  EXPECT_EQ(RecordText(kept.back()), "line99");
  EXPECT_LE(ReadFileBytes(path).size(), 1024u + 100u);
}

TEST_F(LogCleanUp, ByBlocksKeepsOrDropsWholeBlocks) {
  std::string sep(CStringA(log.GetSeparator()).GetString());
  std::string bytes;
  bytes += sep + "\r\n" + Record(-5, "old title") + "\r\nold raw 1\r\nold raw 2\r\n\r\n";
  bytes += sep + "\r\n" + Record(0, "new title") + "\r\n" + sep + "\r\nnew raw\r\n\r\n";  // a separator right after the title is data
  WriteFileBytes(path, bytes);
  log.SetCleanUp(1, 1024);
  log.CleanUpBlock();
  auto lines = SplitCrLf(ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], sep);
  EXPECT_EQ(RecordText(lines[1]), "new title");
  EXPECT_EQ(lines[2], sep);
  EXPECT_EQ(lines[3], "new raw");
  EXPECT_EQ(lines[4], "");
}

// A long access writes for an hour before the hourly clean-up may run: the
// log keeps to its clean-up size while it is written, held open or not,
// by lines and by whole blocks, and the newest record is always there.
TEST_F(LogCleanUp, KeepsToItsSizeWhileALongAccessWrites) {
  constexpr size_t kLimit = 1024;
  const size_t slack = kLimit * CLogFile::kCleanUpSlack;
  log.SetCleanUp(1, 1);
  log.SetCleanUpWhileWriting(CLogFile::CleanUpKind::Lines);
  size_t largest = 0;
  for (int i = 0; i < 2000; ++i) {
    std::optional<CLogFile::CHold> hold;
    if (i >= 1000) hold.emplace(log);  // an access thread holds its logs
    LogPrintf(log, "received line %d of a large box", i);
    largest = std::max(largest, ReadFileBytes(path).size());
  }
  const std::string record = Record(0, "received line 1999 of a large box") + "\r\n";
  EXPECT_LE(largest, slack + record.size());
  auto lines = SplitCrLf(ReadFileBytes(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(RecordText(lines.back()), "received line 1999 of a large box");
  for (const std::string& line : lines) EXPECT_EQ(RecordText(line).rfind("received line ", 0), 0u) << line;

  CLogFile mail;
  const std::string mailPath = app.dir.file("_Mail.txt");
  mail.SetPath(FromUtf8(CStringA(mailPath.c_str())));
  mail.SetCleanUp(1, 1);
  mail.SetCleanUpWhileWriting(CLogFile::CleanUpKind::Blocks);
  largest = 0;
  for (int i = 0; i < 500; ++i) {
    CStringA title;
    title.Format("mail %d", i);
    mail.WriteBlock(title, {"Subject: a mail of the box", "the body"});
    largest = std::max(largest, ReadFileBytes(mailPath).size());
  }
  EXPECT_LE(largest, slack + 200);
  lines = SplitCrLf(ReadFileBytes(mailPath));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], lines[lines.size() - 5]);  // whole blocks only: a separator first
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_EQ(RecordText(lines[lines.size() - 4]), "mail 499");
  EXPECT_EQ(lines[lines.size() - 2], "the body");
}

TEST_F(LogCleanUp, ByBlocksLeavesALogItCannotOpenUntouched) {
  log.SetCleanUp(1, 1024);
  log.CleanUpBlock();  // missing log: not created empty
  EXPECT_FALSE(CDataFile::FileExists(log.GetPath()));
}

TEST(LogConcurrency, EightThreadsLeaveEveryRecordWhole) {
  RecordingAppServices app;
  CLogFile& log = SysLog();
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) LogPrintf(log, "thread %d line %d %s", t, i, std::string(50, 'a' + t));
    });
  }
  for (auto& th : threads) th.join();
  auto lines = SplitCrLf(app.LogBytes(AppLog::System));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::set<std::pair<int, int>> seen;
  for (const auto& line : lines) {
    std::string text = RecordText(line);
    int t = -1, i = -1;
    char tail[64] = {0};
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d %63s", &t, &i, tail), 3) << line;
    EXPECT_EQ(std::string(tail), std::string(50, 'a' + t));
    seen.insert({t, i});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// The logs are UTF-8 whatever the text came as: wide arguments, the
// program's ANSI text (code page 932), UTF-8 literals; a block's raw lines
// stay as they came.
TEST(LogFileUtf8, EveryRecordReachesTheFileAsUtf8) {
  RecordingAppServices app;
  CLogFile& log = SysLog();
  const CString wide(L"日本語 \u00e9 \uc548");  // also what code page 932 cannot hold
  const struct {
    const char* what;
    std::function<void()> write;
    std::string text;
  } cases[] = {
      {"wide argument", [&] { LogPrintf(log, "[%s]", wide); }, "[\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA9 \xEC\x95\x88]"},
      {"wide format", [&] { LogPrintfW(log, L"%s!", wide); }, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA9 \xEC\x95\x88!"},
      {"ANSI text", [&] { log.WriteLine("\x93\xFA\x96\x7B \xB1"); }, "\xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\xB1"},
      {"UTF-8 literal beside ANSI text", [&] { LogPrintf(log, "◆◆◆ %s", CStringA("\x83\x74\x83\x40\x83\x43\x83\x8B")); },
       "◆◆◆ \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
      {"a lone byte", [&] { log.WriteLine("x\x80y"); }, "x\xEF\xBF\xBDy"},
  };
  for (const auto& c : cases) {
    c.write();
    const auto lines = SplitCrLf(app.LogBytes(AppLog::System));
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(RecordText(lines.back()), c.text) << c.what;
  }

  CLogFile& mail = MailLog();
  mail.WriteBlock("\x8C\x8F\x96\xBC", {"raw \x93\xFA", "\xE6\x97\xA5"});
  const auto block = SplitCrLf(app.LogBytes(AppLog::Mail));
  ASSERT_EQ(block.size(), 5u);
  EXPECT_EQ(block[0], std::string(ToUtf8(mail.GetSeparator()).GetString()));
  EXPECT_EQ(RecordText(block[1]), "\xE4\xBB\xB6\xE5\x90\x8D");  // the title as UTF-8
  EXPECT_EQ(block[2], "raw \x93\xFA");
  EXPECT_EQ(block[3], "\xE6\x97\xA5");
}

// A log written in code page 932 by an earlier version goes on being
// cleaned up: its blocks are still told apart, and what is kept of its
// old lines stays byte for byte as it was.
TEST_F(LogCleanUp, OldLinesInCodePage932AreKeptAsTheyWere) {
  const std::string oldSep(CStringA(log.GetSeparator()).GetString());  // 81 A1 ... in 932
  const std::string newSep(ToUtf8(log.GetSeparator()).GetString());
  ASSERT_NE(oldSep, newSep);
  std::string bytes;
  bytes += oldSep + "\r\n" + Record(-5, "\x8C\xC3\x82\xA2") + "\r\nold raw \x93\xFA\r\n\r\n";
  bytes += oldSep + "\r\n" + Record(0, "\x90\x56\x82\xB5\x82\xA2") + "\r\nkept raw \x93\xFA\r\n\r\n";
  bytes += newSep + "\r\n" + Record(0, "\xE6\x96\xB0") + "\r\nnew raw\r\n\r\n";
  WriteFileBytes(path, bytes);
  log.SetCleanUp(1, 1024);
  log.CleanUpBlock();
  std::string kept;
  kept += oldSep + "\r\n" + Record(0, "\x90\x56\x82\xB5\x82\xA2") + "\r\nkept raw \x93\xFA\r\n\r\n";
  kept += newSep + "\r\n" + Record(0, "\xE6\x96\xB0") + "\r\nnew raw\r\n\r\n";
  EXPECT_EQ(ReadFileBytes(path), kept);

  const std::string lines = Record(-3, "\x8C\xC3") + "\r\n" + Record(0, "\x90\x56") + "\r\n" + Record(0, "\xE6\x96\xB0") + "\r\n";
  WriteFileBytes(path, lines);
  log.CleanUpLine();
  EXPECT_EQ(ReadFileBytes(path), lines.substr(lines.find("\r\n") + 2));
}

// On the GUI thread (a thread with a message loop) a write that must be
// tried again waits for a call of the loop, not in a sleep; the records
// written meanwhile keep their order, and the last failed try is reported.
class LogRetryOnTheGuiThread : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = SetFileRetryWait([this](DWORD ms) { sleeps.push_back(ms); });
    path = app.dir.wfile("_Log.txt");
    log.SetPath(path);
  }
  void TearDown() override { SetFileRetryWait(previous); }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& line : SplitCrLf(ReadFileBytes(app.dir.file("_Log.txt")))) texts.push_back(RecordText(line));
    return texts;
  }
  bool Reported(const wchar_t* text) {
    for (const auto& e : app.Errors()) {
      if (e.text.Find(text) >= 0) return true;
    }
    return false;
  }
  RecordingAppServices app;
  CTestMessageLoop loop;
  CLogFile log;
  CString path;
  std::vector<DWORD> sleeps;
  FileRetryWait previous;
};

TEST_F(LogRetryOnTheGuiThread, ASharingConflictIsWaitedOutOnTheLoop) {
  auto holder = std::make_unique<CFile>();
  ASSERT_TRUE(holder->Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  LogPrintf(log, "first");
  LogPrintf(log, "second");
  EXPECT_GT(log.GetDeferredBytes(), 0u);
  loop.AdvanceBy(199);
  EXPECT_TRUE(Texts().empty());
  loop.AdvanceBy(1);  // the second try: still held
  EXPECT_GT(log.GetDeferredBytes(), 0u);
  holder.reset();
  LogPrintf(log, "third");  // behind the two that wait
  loop.AdvanceBy(200);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(log.GetDeferredBytes(), 0u);
  EXPECT_TRUE(app.Errors().empty());
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(LogRetryOnTheGuiThread, AConflictHeldPastTheLastTryIsReportedAndLost) {
  CFile holder;
  ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  LogPrintf(log, "lost");
  loop.AdvanceBy(400);
  EXPECT_TRUE(Reported(L"共有違反"));
  EXPECT_EQ(log.GetDeferredBytes(), 0u);
  holder.Close();
  LogPrintf(log, "after");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"after"}));
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(LogRetryOnTheGuiThread, AFailedWriteIsTriedOnceMoreAfterASecond) {
  log.SetPath(L"/dev/full");
  LogPrintf(log, "cannot be written");
  EXPECT_GT(log.GetDeferredBytes(), 0u);
  loop.AdvanceBy(999);
  EXPECT_TRUE(app.Errors().empty());
  loop.AdvanceBy(1);
  EXPECT_TRUE(Reported(L"! CDataFile::AppendA1() - CException: "));
  EXPECT_EQ(log.GetDeferredBytes(), 0u);
  EXPECT_TRUE(sleeps.empty());
}

// A worker thread waits as before, through the wait a test can replace.
TEST(LogRetryOnAWorker, WaitsBeforeTheRetryOfAFailedWrite) {
  RecordingAppServices app;
  std::vector<DWORD> waits;
  FileRetryWait previous = SetFileRetryWait([&](DWORD ms) { waits.push_back(ms); });
  CLogFile log;
  log.SetPath(L"/dev/full");
  LogPrintf(log, "cannot be written");
  SetFileRetryWait(previous);
  EXPECT_EQ(waits, (std::vector<DWORD>{1000}));
  EXPECT_FALSE(app.Errors().empty());
  EXPECT_EQ(log.GetDeferredBytes(), 0u);
}
