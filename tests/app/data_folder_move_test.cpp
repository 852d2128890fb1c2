// Moving the data folder on real temporary folders, with a file system
// that fails where a test asks it to.
#include "app/data_folder_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs MoveDataFiles between real temporary directories and checks the outcome, the messages and
// the files left on both sides. The fixture fills "old" afresh for each test, and a test may then
// register errors in the file system before it starts the move. A call whose path ends in a
// registered key returns that errno value without touching the disk; other calls go through to the
// real system, so rollback is judged by actual directory contents.
class FailingFileSystem : public CSystemDataFolderFileSystem {
 public:
  int Copy(const CString& source, const CString& target) override {
    // Keys are compared with the end of the source path, so "/_Log.txt" hits that file in whatever
    // folder it is copied from. The leading slash keeps longer names with the same ending from
    // matching.
    for (const auto& [name, error] : failCopyOf)
      if (source.Right(name.GetLength()) == name) return error;
    return CSystemDataFolderFileSystem::Copy(source, target);
  }
  int Rename(const CString& source, const CString& target) override {
    // Here the target is compared, because a staged copy carries its final name only on that side
    // of the rename.
    for (const auto& [name, error] : failRenameOf)
      if (target.Right(name.GetLength()) == name) return error;
    return CSystemDataFolderFileSystem::Rename(source, target);
  }
  std::map<CString, int> failCopyOf;
  std::map<CString, int> failRenameOf;
};

class DataFolderMoveTest : public testing::Test {
 protected:
  DataFolderMoveTest() {
    std::filesystem::create_directories(dir.file("old"));
    WriteFileBytes(dir.file("old/Qulon.ifo"), "arrived");
    WriteFileBytes(dir.file("old/SpmList.txt"), "spam");
    WriteFileBytes(dir.file("old/_Log.txt"), "log");
    WriteFileBytes(dir.file("old/QulonLog1.txt"), "log 1");
    // Not in the list of names to move, so it has to stay behind. It is also the fifth entry in
    // the checks that expect "old" to hold five files.
    WriteFileBytes(dir.file("old/Unrelated.txt"), "not ours");
  }
  // The trailing slash matters: the expected error texts append the file name directly to this
  // value.
  CString Folder(const char* name) const { return dir.wfile(std::string(name) + "/"); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
  std::vector<std::string> Listing(const char* folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(folder))) names.push_back(e.path().filename());
    // Directory iteration has no fixed order. Sorting by byte value puts "_Log.txt" after the
    // names that start with a capital.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  FailingFileSystem fs;
};

}  // namespace

TEST(DataFolderFileNames, DataListsAndLogsThenTheLogGenerations) {
  const std::vector<CString> none = DataFolderFileNames(0);
  ASSERT_EQ(none.size(), 18u);
  EXPECT_EQ(none.front(), L"Qulon.ifo");
  EXPECT_EQ(none.back(), L"_Crash.dmp");
  const std::vector<CString> two = DataFolderFileNames(2);
  ASSERT_EQ(two.size(), 22u);
  // Two generations for each of two logs give 18 + 2 * 2 = 22 names, grouped by log and not by
  // generation.
  EXPECT_EQ(std::vector<CString>(two.begin() + 18, two.end()),
            (std::vector<CString>{L"QulonLog1.txt", L"QulonLog2.txt", L"SpmLog1.txt", L"SpmLog2.txt"}));
}

TEST_F(DataFolderMoveTest, EveryFileMovesAndMissingOnesAreSkipped) {
  // "new" does not exist yet, so the move has to create it.
  const CDataFolderMoveResult r = MoveDataFiles(fs, Folder("old"), Folder("new"), DataFolderFileNames(1));
  ASSERT_TRUE(r.Succeeded()) << CStringA(r.message).GetString();
  EXPECT_EQ(Listing("new"), (std::vector<std::string>{"Qulon.ifo", "QulonLog1.txt", "SpmList.txt", "_Log.txt"}));
  EXPECT_EQ(ReadFileBytes(dir.file("new/Qulon.ifo")), "arrived");
  EXPECT_EQ(ReadFileBytes(dir.file("new/QulonLog1.txt")), "log 1");
  EXPECT_EQ(Listing("old"), (std::vector<std::string>{"Unrelated.txt"}));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("new/Qulon.ifo").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataFolderMoveTest, AFailedCopyRemovesOnlyWhatTheMoveMadeAndKeepsTheOldFolder) {
  std::filesystem::create_directories(dir.file("new"));
  // Same name as a file being moved but different bytes, so a rollback that deleted or replaced it
  // would show.
  WriteFileBytes(dir.file("new/Qulon.ifo"), "the target's own");
  fs.failCopyOf[L"/_Log.txt"] = EACCES;
  const CDataFolderMoveResult r = MoveDataFiles(fs, Folder("old"), Folder("new"), DataFolderFileNames(1));
  EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::CopyFailed);
  EXPECT_EQ(r.errorText, CString(L"Error(13): Permission denied : CopyFile ") + Folder("old") + L"_Log.txt -> " +
                             Folder("new") + L"_Log.txt");
  // The earlier copies went again; a file the folder had keeps its bytes.
  EXPECT_EQ(Listing("new"), (std::vector<std::string>{"Qulon.ifo"}));
  EXPECT_EQ(ReadFileBytes(dir.file("new/Qulon.ifo")), "the target's own");
  EXPECT_EQ(Listing("old").size(), 5u);
}

// The staging copy that cannot be put in place is logged as the file's
// copy, old path to new path: the staging name stays out of the line.
TEST_F(DataFolderMoveTest, AStagingCopyThatCannotBePutInPlaceIsLoggedAsTheCopy) {
  // The key is the final name, so the copy to the staging name succeeds and only the step that
  // puts it in place fails.
  fs.failRenameOf[L"/SpmList.txt"] = EACCES;
  const CDataFolderMoveResult r = MoveDataFiles(fs, Folder("old"), Folder("new"), DataFolderFileNames(1));
  EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::CopyFailed);
  EXPECT_EQ(r.errorText, CString(L"Error(13): Permission denied : CopyFile ") + Folder("old") + L"SpmList.txt -> " +
                             Folder("new") + L"SpmList.txt");
  EXPECT_EQ(r.message, r.errorText);
  EXPECT_EQ(r.errorText.Find(L"quillon-move"), -1);
  EXPECT_EQ(r.errorText.Find(L"MoveFile"), -1);
  // Rolled back: nothing of the move in the new folder, the old one whole.
  EXPECT_TRUE(Listing("new").empty());
  EXPECT_EQ(Listing("old").size(), 5u);
}

TEST_F(DataFolderMoveTest, ACommitThatFailsRollsTheMoveBack) {
  bool committed = false;
  // The comma expression sets the flag and then yields false, so the callback is known to have run
  // and to have refused. The last argument comes back as the message.
  const CDataFolderMoveResult r = MoveDataFiles(
      fs, Folder("old"), Folder("new"), DataFolderFileNames(1), [&] { return committed = true, false; }, L"no");
  EXPECT_TRUE(committed);
  EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::CopyFailed);
  EXPECT_EQ(r.message, L"no");
  EXPECT_TRUE(Listing("new").empty());
  EXPECT_EQ(Listing("old").size(), 5u);
}

TEST_F(DataFolderMoveTest, RefusedTargetsTouchNothing) {
  // A parent that does not exist.
  CDataFolderMoveResult r = MoveDataFiles(fs, Folder("old"), Folder("no/such"), DataFolderFileNames(1));
  // Only the last folder of a path may be created: "new" is made in other tests, but here "no"
  // itself is absent.
  EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::ParentMissing);
  EXPECT_EQ(r.message, CString(L"指定先パス中のフォルダがありません．\r\n") + Folder("no/such"));
  EXPECT_FALSE(Exists("no"));

  // The same folder under another name: a link to it, and a path through "..".
  ASSERT_EQ(::symlink(dir.file("old").c_str(), dir.file("alias").c_str()), 0);
  // Both spellings differ from "old" as text yet resolve to the same directory, so comparing the
  // strings would not catch them.
  for (const char* other : {"alias", "old/../old"}) {
    r = MoveDataFiles(fs, Folder("old"), Folder(other), DataFolderFileNames(1));
    EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::SameFolder) << other;
  }
  EXPECT_EQ(Listing("old").size(), 5u);
  EXPECT_EQ(ReadFileBytes(dir.file("old/Qulon.ifo")), "arrived");

  // A folder the user may not write into.
  if (::geteuid() != 0) {
    // Root bypasses permission bits, hence the guard. Mode 0500 lets the owner list and enter the
    // folder but not create "new" in it; since the parent exists, the outcome is AccessDenied and
    // not ParentMissing.
    std::filesystem::create_directories(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0500);
    r = MoveDataFiles(fs, Folder("old"), Folder("locked/new"), DataFolderFileNames(1));
    EXPECT_EQ(r.outcome, CDataFolderMoveResult::Outcome::AccessDenied);
    EXPECT_EQ(r.message, CString(L"指定先にフォルダを作成するアクセス権がありません．\r\n") + Folder("locked/new"));
    ::chmod(dir.file("locked").c_str(), 0700);
  }
  EXPECT_EQ(Listing("old").size(), 5u);
}
