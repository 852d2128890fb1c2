// Where the view looks for its web engine's module: only absolute paths
// from the program's own file, beside it first, then the install's
// library folder; nothing for a program file that is not absolute.
#include "htmlview/web_engine_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WebEngineModulePaths, BesideTheProgramThenTheInstallsLibraryFolder) {
  struct Case {
    const char* exe;
    const char* rel;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"/usr/bin/quillon", "../lib/x86_64-linux-gnu/quillon",
       {"/usr/bin/m.so", "/usr/lib/x86_64-linux-gnu/quillon/m.so"}},
      {"/opt/q/bin/quillon", "../lib/quillon", {"/opt/q/bin/m.so", "/opt/q/lib/quillon/m.so"}},
      // A build tree's program and its module beside it; dots resolved.
      {"/work/build/./program/quillon", "", {"/work/build/program/m.so"}},
      // An install folder that is the program's own is looked at once.
      {"/opt/q/bin/quillon", ".", {"/opt/q/bin/m.so"}},
      // Never a path relative to the working folder.
      {"quillon", "../lib/quillon", {}},
      {"build/program/quillon", "../lib/quillon", {}},
      {"", "../lib/quillon", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WebEngineModulePaths(c.exe, "m.so", c.rel), c.paths) << c.exe;
}

TEST(WebEngineModulePaths, TheRunningProgramsFolderComesFirst) {
  const std::vector<std::string> paths = WebEngineModulePaths("m.so");
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front().front(), '/');
  EXPECT_EQ(paths.front().substr(paths.front().rfind('/') + 1), "m.so");
}

}  // namespace
