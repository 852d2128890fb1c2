#include "mailmodel/memory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "tests/support/recording_app_services.h"

namespace {

// Names of the decode buffer's temporary files in a folder.
std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.rfind("_T_", 0) == 0) names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// Restores the commit limit a test changed.
struct CommitLimitScope {
  explicit CommitLimitScope(ULONGLONG limit) : previous(CMemory::GetCommitLimit()) { CMemory::SetCommitLimit(limit); }
  ~CommitLimitScope() { CMemory::SetCommitLimit(previous); }
  ULONGLONG previous;
};

long PageSize() { return sysconf(_SC_PAGESIZE); }

class MemoryTest : public ::testing::Test {
 protected:
  RecordingAppServices app;
};

TEST_F(MemoryTest, FreshBufferCommitsTheDefaultWorkSize) {
  CMemory m;
  ASSERT_TRUE(m.Alloc(0));
  EXPECT_EQ(m.GetMode(), CMemory::Mode::MEMORY);
  EXPECT_EQ(m.GetCapacity(), 52428800u);
  EXPECT_EQ(m.m_strMessage,
            "CMemory::AllocateMemory(52428800) : succeeded.; CMemory::Alloc() : succeeded: Mode::MEMORY (52428800)");
  m.Free();
}

TEST_F(MemoryTest, CapacityIsWholePagesAndTheBlockIsReused) {
  const DWORD page = static_cast<DWORD>(PageSize());
  CMemory m;
  ASSERT_TRUE(m.Alloc(page + 904));
  EXPECT_EQ(m.GetCapacity(), 2 * page);
  BYTE* first = m.GetData();
  ASSERT_TRUE(m.Append("abc"));
  ASSERT_TRUE(m.Alloc(2 * page));  // fits: rewinds the same block
  EXPECT_EQ(m.GetData(), first);
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_TRUE(m.m_strMessage.IsEmpty());
  ASSERT_TRUE(m.Alloc(2 * page + 1));  // does not fit: a new block
  EXPECT_EQ(m.GetCapacity(), 3 * page);
  m.Free();
}

TEST_F(MemoryTest, AppendFormsInMemory) {
  CMemory m;
  ASSERT_TRUE(m.Alloc(4096));
  ASSERT_TRUE(m.Append("abc"));
  EXPECT_EQ(m.GetSize(), 3u);
  EXPECT_EQ(m.GetData()[3], 0);  // the narrow form's terminator stays behind the data
  ASSERT_TRUE(m.Append(L"\x3042Z"));
  EXPECT_EQ(m.GetSize(), 7u);
  const BYTE expected[] = {'a', 'b', 'c', 0x42, 0x30, 'Z', 0, 0, 0};
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.GetData()), 9), std::string(reinterpret_cast<const char*>(expected), 9));
  ASSERT_TRUE(m.Append(CStringA(std::string("x\0y", 3))));  // bytes with a zero in them
  EXPECT_EQ(m.GetSize(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.GetData()) + 7, 3), std::string("x\0y", 3));
  m.Free();
}

TEST_F(MemoryTest, PagesOfAnEarlierBufferShowNothingBehindTheData) {
  {
    CMemory earlier;
    ASSERT_TRUE(earlier.Alloc(0));
    ASSERT_TRUE(earlier.AppendBytes(std::string(256 * 1024, '\xFF')));
    earlier.Free();  // its pages go back for the next buffer on this thread
  }
  CMemory m;
  ASSERT_TRUE(m.Alloc(0));
  ASSERT_TRUE(m.Append(CStringA("ab")));
  EXPECT_EQ(m.GetData()[2], 0);
  ASSERT_TRUE(m.AppendBytes("cd"));
  EXPECT_STREQ(reinterpret_cast<const char*>(m.GetData()), "abcd");
  m.Free();
}

// Bytes written in place keep the zero byte behind them on reused pages;
// where an append would go on in the file, or the block has no room left
// for the bound asked, there is no room and the caller appends instead.
TEST_F(MemoryTest, RoomWrittenInPlaceOnlyWhereTheBlockHoldsIt) {
  const DWORD page = static_cast<DWORD>(PageSize());
  {
    CMemory earlier;
    ASSERT_TRUE(earlier.Alloc(0));
    ASSERT_TRUE(earlier.AppendBytes(std::string(256 * 1024, '\xFF')));
    earlier.Free();
  }
  CMemory m;
  ASSERT_TRUE(m.Alloc(0));
  BYTE* room = m.Room(10);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "abcdefghij", 10);
  m.CommitRoom(4);
  EXPECT_EQ(m.GetSize(), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(m.GetData()), "abcd");
  ASSERT_TRUE(m.AppendBytes("xy"));
  EXPECT_STREQ(reinterpret_cast<const char*>(m.GetData()), "abcdxy");
  m.Free();

  CMemory small;
  ASSERT_TRUE(small.Alloc(page));
  EXPECT_EQ(small.Room(page), nullptr);  // no byte left behind it for the zero
  EXPECT_NE(small.Room(page - 1), nullptr);
  ASSERT_TRUE(small.AppendBytes(std::string(page, 'f')));
  ASSERT_EQ(small.GetMode(), CMemory::Mode::FILE);
  EXPECT_EQ(small.Room(1), nullptr);
  small.Free();
}

TEST_F(MemoryTest, BlockLimitsInMemory) {
  const DWORD page = static_cast<DWORD>(PageSize());
  {
    CMemory m;
    ASSERT_TRUE(m.Alloc(page));
    ASSERT_TRUE(m.AppendBytes(std::string(page - 1, 'b')));
    EXPECT_EQ(m.GetMode(), CMemory::Mode::MEMORY);
    m.Free();
  }
  {
    CMemory m;
    ASSERT_TRUE(m.Alloc(page));
    std::string text(page - 1, 'n');
    ASSERT_TRUE(m.Append(text.c_str()));
    EXPECT_EQ(m.GetMode(), CMemory::Mode::MEMORY);
    EXPECT_EQ(m.GetData()[page - 1], 0);  // the zero byte in the block's last byte
    m.Free();
  }
}

// The data outgrows the block: it continues in the temporary file instead
// of arriving shortened.
TEST_F(MemoryTest, DataBeyondTheBlockMovesToTheFileWhole) {
  const DWORD page = static_cast<DWORD>(PageSize());
  CMemory m;
  ASSERT_TRUE(m.Alloc(page));
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    std::string piece(page / 3, static_cast<char>('a' + i));
    ASSERT_TRUE(m.AppendBytes(piece)) << i;
    expected += piece;
  }
  EXPECT_EQ(m.GetMode(), CMemory::Mode::FILE);
  EXPECT_FALSE(m.HasFailed());
  ASSERT_EQ(m.GetSize(), expected.size());
  BYTE* data = m.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), m.GetSize()), expected);

  std::string file = ToUtf8(m.GetFilePath()).GetString();
  EXPECT_EQ(file.rfind(app.dir.path() + "_T_", 0), 0u) << file;
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  m.Free();
  EXPECT_TRUE(TempFilesIn(app.dir.path()).empty());
}

// The block is mapped as the data needs it: data that grows far past its
// first mapping, within the work size, stays in memory and whole, as it
// does again after a rewind.
TEST_F(MemoryTest, DataGrowingWithinTheWorkSizeStaysInMemoryWhole) {
  CMemory m;
  ASSERT_TRUE(m.Alloc(8u << 20));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string expected;
    for (int i = 0; expected.size() < (7u << 20); ++i) {
      std::string piece(300001, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(m.Append(piece.c_str())) << i;
      expected += piece;
    }
    EXPECT_EQ(m.GetMode(), CMemory::Mode::MEMORY);
    ASSERT_EQ(m.GetSize(), expected.size());
    const BYTE* data = m.GetData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), m.GetSize()), expected);
    EXPECT_EQ(data[m.GetSize()], 0);
    ASSERT_TRUE(m.Alloc(8u << 20));
  }
  m.Free();
}

TEST_F(MemoryTest, TheExactFitThatLeavesNoFreeByteGoesToTheFile) {
  const DWORD page = static_cast<DWORD>(PageSize());
  CMemory m;
  ASSERT_TRUE(m.Alloc(page));
  ASSERT_TRUE(m.AppendBytes(std::string(page, 'x')));
  EXPECT_EQ(m.GetMode(), CMemory::Mode::FILE);
  EXPECT_EQ(m.GetSize(), page);
  m.Free();
}

TEST_F(MemoryTest, FileModeWhenMemoryCannotBeHad) {
  CommitLimitScope limit(4096);
  CMemory m;
  ASSERT_TRUE(m.Alloc(1 << 20));
  EXPECT_EQ(m.GetMode(), CMemory::Mode::FILE);
  EXPECT_EQ(m.m_strMessage, "; CMemory::Alloc() : retry alloc, succeeded: Mode::FILE");
  ASSERT_TRUE(m.Append(L"ab"));  // two bytes per character, no terminator in the file
  EXPECT_EQ(m.GetSize(), 4u);
  BYTE* data = m.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), std::string("a\0b\0", 4));
  // An append after the data was mapped is seen by the next GetData.
  ASSERT_TRUE(m.Append("cd"));
  data = m.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), m.GetSize()), std::string("a\0b\0cd", 6));
  m.Free();
  EXPECT_EQ(m.m_strMessage, "CMemory::Free() : mem map file is deleted.");
  EXPECT_TRUE(TempFilesIn(app.dir.path()).empty());
}

TEST_F(MemoryTest, MappingAnEmptyFileFails) {
  CommitLimitScope limit(0);
  CMemory m;
  ASSERT_TRUE(m.Alloc(100));
  ASSERT_EQ(m.GetMode(), CMemory::Mode::FILE);
  EXPECT_EQ(m.GetData(), nullptr);
  EXPECT_EQ(m.m_strMessage.Find("CMemory::CreateMapFile() : create mapfile failed: "), 0)
      << m.m_strMessage.GetString();
  m.Free();
}

TEST_F(MemoryTest, BothModesFailingIsReportedAndAppendsAreRefused) {
  CommitLimitScope limit(0);
  app.dataDir = app.dir.wpath() + L"missing/";
  CMemory m;
  EXPECT_FALSE(m.Alloc(100));
  EXPECT_EQ(m.GetMode(), CMemory::Mode::NONE);
  EXPECT_EQ(m.m_strMessage.Find("CMemory::CreateFile() : create tmpfile failed : "), 0) << m.m_strMessage.GetString();
  EXPECT_GT(m.m_strMessage.Find("; CMemory::Alloc() : file mode also failed."), 0);
  EXPECT_FALSE(m.Append("abc"));
  EXPECT_TRUE(m.HasFailed());
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.GetData(), nullptr);
  EXPECT_NE(app.LogBytes(AppLog::System).find("CMemory::Alloc() : file mode also failed."), std::string::npos);
}

// Data that outgrows the block while no file can be made is a reported
// failure: nothing after the refused piece is taken either, so the data
// has no hole.
TEST_F(MemoryTest, OverflowWithoutAFileIsAFailureNotATruncation) {
  const DWORD page = static_cast<DWORD>(PageSize());
  CMemory m;
  ASSERT_TRUE(m.Alloc(page));
  app.dataDir = app.dir.wpath() + L"missing/";
  ASSERT_TRUE(m.AppendBytes(std::string(page / 2, 'a')));
  EXPECT_FALSE(m.AppendBytes(std::string(page, 'b')));
  EXPECT_TRUE(m.HasFailed());
  EXPECT_NE(m.m_strMessage.Find("could not move to a file"), -1) << m.m_strMessage.GetString();
  EXPECT_FALSE(m.AppendBytes("c"));
  EXPECT_EQ(m.GetSize(), page / 2);
  // A new run starts clean.
  ASSERT_TRUE(m.Alloc(page));
  EXPECT_FALSE(m.HasFailed());
  EXPECT_TRUE(m.Append("ok"));
  m.Free();
}

TEST_F(MemoryTest, ClearStartsAgain) {
  CMemory m;
  ASSERT_TRUE(m.Alloc(4096));
  m.m_strMessage = "untouched";
  m.Clear();  // empty: nothing changes
  EXPECT_EQ(m.m_strMessage, "untouched");
  ASSERT_TRUE(m.Append("abc"));
  m.Clear();
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.m_strMessage, "CMemory::Clear() : pointer reset.");
  m.Free();

  CommitLimitScope limit(0);
  ASSERT_TRUE(m.Alloc(4096));
  ASSERT_EQ(m.GetMode(), CMemory::Mode::FILE);
  CString firstFile = m.GetFilePath();
  ASSERT_TRUE(m.Append("abc"));
  m.Clear();
  EXPECT_EQ(m.m_strMessage, "CMemory::Clear() : file recreated.");
  EXPECT_NE(m.GetFilePath(), firstFile);
  EXPECT_EQ(TempFilesIn(app.dir.path()).size(), 1u);
  ASSERT_TRUE(m.Append("xy"));
  ASSERT_NE(m.GetData(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.GetData()), m.GetSize()), "xy");
  m.Free();
}

TEST_F(MemoryTest, FreeTwiceAndTheDestructorLeaveNothingBehind) {
  CMemory m;
  ASSERT_TRUE(m.Alloc(4096));
  m.Free();
  EXPECT_EQ(m.m_strMessage, "CMemory::Free() : virtual mem is freed.");
  m.m_strMessage = "second";
  m.Free();
  EXPECT_EQ(m.m_strMessage, "second");
  EXPECT_EQ(m.GetMode(), CMemory::Mode::NONE);
  {
    CommitLimitScope limit(0);
    CMemory owned;
    ASSERT_TRUE(owned.Alloc(10));
    ASSERT_TRUE(owned.Append("abc"));
    EXPECT_EQ(TempFilesIn(app.dir.path()).size(), 1u);
  }
  EXPECT_TRUE(TempFilesIn(app.dir.path()).empty());
}

}  // namespace
