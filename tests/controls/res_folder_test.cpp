// Where the program finds its resources: an installed program finds the
// install's copy beside its own folder (<prefix>/bin -> <prefix>/share/
// quillon); a build tree's program, which has none there, reads the
// source tree's res/, whose help/ holds the help pages.
#include "controls/res_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

TEST(ResFolder, AnInstalledProgramFindsTheInstallsCopyBesideItsFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("prefix/bin"));
  // No copy beside it: a build tree.
  EXPECT_EQ(InstalledResFolderBeside(dir.file("prefix/bin")), "");
  EXPECT_EQ(InstalledResFolderBeside(""), "");
  std::filesystem::create_directories(dir.file("prefix/share/quillon/xrc"));
  std::filesystem::create_directories(dir.file("prefix/share/quillon/help"));
  const std::string found = InstalledResFolderBeside(dir.file("prefix/bin"));
  EXPECT_TRUE(std::filesystem::equivalent(found, dir.file("prefix/share/quillon"))) << found;
  EXPECT_EQ(found.find(".."), std::string::npos) << found;
}

TEST(ResFolder, TheBuildTreeReadsTheSourceTreesResWithItsHelpPages) {
  const char* env = std::getenv("QUILLON_RES_DIR");
  if (env && *env) GTEST_SKIP() << "QUILLON_RES_DIR is set";
  const std::filesystem::path res = GetResFolder();
  EXPECT_TRUE(std::filesystem::is_directory(res / "xrc")) << res;
  EXPECT_TRUE(std::filesystem::is_regular_file(res / "help" / "index.html")) << res;
  EXPECT_TRUE(std::filesystem::equivalent(res, std::filesystem::path(QUILLON_FIXTURES) / ".." / ".." / "res"));
}
