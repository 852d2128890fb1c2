/*
 * Runs the folder lookups, path joining, directory creation and native/wide path conversion under
 * controlled conditions and compares exact strings. Tests that depend on the environment pin HOME,
 * XDG_CONFIG_HOME or TMPDIR through a scope guard before they query, so the lookups have to follow
 * the environment as it is at the time of the call. Tables of cases feed the parameterized tests,
 * and folder results are turned into native bytes before they are compared. The environment
 * belongs to the whole process, so these tests must not run beside other threads that read or
 * change it.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Sets (or, with nullptr, unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  // The old value is copied into a string at once, because the pointer from getenv may become
  // stale as soon as setenv or unsetenv runs.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  // No value means the variable was not set before, which the destructor restores with unsetenv; a
  // variable that was set but empty is put back as empty.
  std::optional<std::string> m_old;
};

// A null xdgConfigHome unsets the variable, while "" sets it to nothing. Both rows exist because
// the lookup must treat the two alike.
struct EnvFolderCase {
  const char* name;
  const char* xdgConfigHome;
  const char* expectedConfig;  // with HOME=/home/q
};

const EnvFolderCase kConfigCases[] = {
    {"unset_means_dot_config", nullptr, "/home/q/.config/"},
    {"absolute_gets_a_slash", "/cfg/dir", "/cfg/dir/"},
    {"trailing_slash_kept_once", "/cfg/dir/", "/cfg/dir/"},
    {"relative_is_ignored", "cfg/dir", "/home/q/.config/"},
    {"empty_is_ignored", "", "/home/q/.config/"},
};

class ConfigFolder : public testing::TestWithParam<EnvFolderCase> {};

TEST_P(ConfigFolder, FollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/q");
  ScopedEnv xdg("XDG_CONFIG_HOME", GetParam().xdgConfigHome);
  EXPECT_EQ(ToNativePath(GetConfigFolder()), GetParam().expectedConfig);
  EXPECT_EQ(ToNativePath(GetHomeFolder()), "/home/q/");
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigFolder, testing::ValuesIn(kConfigCases),
                         [](const testing::TestParamInfo<EnvFolderCase>& info) { return std::string(info.param.name); });

TEST(Folders, TempFolderFollowsTmpdir) {
  {
    // The guard ends with its block, so the next block starts from the original TMPDIR again.
    ScopedEnv tmp("TMPDIR", "/var/tmp/me");
    EXPECT_EQ(ToNativePath(GetUserTempFolder()), "/var/tmp/me/");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(ToNativePath(GetUserTempFolder()), "/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", "relative");
    EXPECT_EQ(ToNativePath(GetUserTempFolder()), "/tmp/");
  }
}

// The home folder now depends on the account that runs the test, so just its shape is checked: not
// empty, absolute, and ending in a slash. The emptiness check must be fatal, since front and back
// are undefined on an empty string.
TEST(Folders, HomeComesFromThePasswordDatabaseWithoutHome) {
  ScopedEnv home("HOME", nullptr);
  const std::string folder = ToNativePath(GetHomeFolder());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
}

struct DownloadsCase {
  const char* name;
  const char* userDirs;  // nullptr: no user-dirs.dirs
  const char* expected;  // with HOME=/home/q
};

// Where no usable assignment is found, the result falls back to Downloads under HOME. In the
// shell_escapes row the file holds backslash-quote pairs, and the folder name comes out with plain
// quotes. $HOMEX is not taken as $HOME followed by an X, so that row falls back too.
const DownloadsCase kDownloadsCases[] = {
    {"no_file", nullptr, "/home/q/Downloads/"},
    {"home_relative", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "/home/q/Dl/"},
    {"absolute", "XDG_DOWNLOAD_DIR=\"/data/incoming\"\n", "/data/incoming/"},
    {"among_others_with_comments",
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"$HOME/Net\"\n",
     "/home/q/Net/"},
    {"commented_out", "#XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "/home/q/Downloads/"},
    {"shell_escapes", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/q/My \"Files\"/"},
    {"relative_is_ignored", "XDG_DOWNLOAD_DIR=\"Dl\"\n", "/home/q/Downloads/"},
    {"unquoted_is_ignored", "XDG_DOWNLOAD_DIR=$HOME/Dl\n", "/home/q/Downloads/"},
    {"home_prefix_must_end_there", "XDG_DOWNLOAD_DIR=\"$HOMEX/Dl\"\n", "/home/q/Downloads/"},
    {"last_assignment_wins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b/"},
};

class DownloadsFolder : public testing::TestWithParam<DownloadsCase> {};

TEST_P(DownloadsFolder, ReadsUserDirs) {
  TempDir dir;
  ScopedEnv home("HOME", "/home/q");
  // The lookup finds user-dirs.dirs in the temporary folder, while HOME stays at /home/q so that
  // $HOME expands to a known path.
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  if (GetParam().userDirs) WriteFileBytes(dir.file("user-dirs.dirs"), GetParam().userDirs);
  EXPECT_EQ(ToNativePath(GetDownloadsFolder()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadsFolder, testing::ValuesIn(kDownloadsCases),
                         [](const testing::TestParamInfo<DownloadsCase>& info) { return std::string(info.param.name); });

struct NativeCase {
  const char* name;
  std::string bytes;
  std::wstring wide;
};

// Wide text holds UTF-16 units, so F0 9F 98 80 becomes the pair D83D DE00. A byte that is not part
// of valid UTF-8 becomes 0xDC00 plus the byte: E9 gives DCE9. An invalid sequence is mapped byte
// by byte, so the overlong C0 AF never turns into a slash.
const NativeCase kNativeCases[] = {
    {"ascii", "/tmp/a b", L"/tmp/a b"},
    {"japanese", "/\xE6\x97\xA5\xE6\x9C\xAC", L"/\x65E5\x672C"},
    {"outside_the_bmp", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    {"latin1_bytes", "caf\xE9", L"caf\xDCE9"},
    {"overlong_slash", "\xC0\xAF", L"\xDCC0\xDCAF"},
    {"encoded_surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
    {"truncated_sequence", "a\xE6\x97", L"a\xDCE6\xDC97"},
};

class NativePath : public testing::TestWithParam<NativeCase> {};

TEST_P(NativePath, ConvertsBothWaysWithoutLosingBytes) {
  const CString wide = FromNativePath(GetParam().bytes);
  EXPECT_EQ(wide.str(), GetParam().wide);
  EXPECT_EQ(ToNativePath(wide), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, NativePath, testing::ValuesIn(kNativeCases),
                         [](const testing::TestParamInfo<NativeCase>& info) { return std::string(info.param.name); });

// D800 stands for no original byte, so there is nothing to restore and the output is EF BF BD, the
// UTF-8 form of U+FFFD.
TEST(Folders, ALoneSurrogateOutsideTheByteRangeBecomesReplacement) {
  EXPECT_EQ(ToNativePath(CString(L"a\xD800")), "a\xEF\xBF\xBD");
}

struct JoinCase {
  const wchar_t* a;
  const wchar_t* b;
  const wchar_t* expected;
};

// Separators are collapsed at the seam, so "/a" and "//b/c" give "/a/b/c". An empty side adds no
// separator, and ".." is kept as written instead of being resolved.
TEST(Folders, JoinPathPutsOneSeparatorBetween) {
  const JoinCase cases[] = {
      {L"/a", L"b", L"/a/b"},      {L"/a/", L"b", L"/a/b"},    {L"/a/", L"/b", L"/a/b"},
      {L"/a", L"//b/c", L"/a/b/c"}, {L"", L"b", L"b"},         {L"/a", L"", L"/a"},
      {L"/", L"etc", L"/etc"},      {L"/a", L"../b", L"/a/../b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << "'" << ToNativePath(c.a) << "' + '" << ToNativePath(c.b) << "'";
  }
  EXPECT_EQ(WithTrailingSeparator(L"/x"), L"/x/");
  EXPECT_EQ(WithTrailingSeparator(L"/x/"), L"/x/");
  // Empty stays empty, because a lone slash would name the root folder.
  EXPECT_EQ(WithTrailingSeparator(L""), L"");
}

TEST(Folders, CreateDirectoryTreeMakesEveryLevel) {
  TempDir dir;
  EXPECT_TRUE(CreateDirectoryTree(dir.wpath() + L"a/b/c/"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(CreateDirectoryTree(dir.wpath() + L"a/b")) << "an existing folder is fine";
  // A plain file blocks the call both as the last part of the path and as a parent of it.
  WriteFileBytes(dir.file("file"), "x");
  EXPECT_FALSE(CreateDirectoryTree(dir.wpath() + L"file"));
  EXPECT_FALSE(CreateDirectoryTree(dir.wpath() + L"file/sub"));
  EXPECT_FALSE(CreateDirectoryTree(L""));
}

TEST(Folders, ExePathIsThisTestProgram) {
  const std::string exe = GetExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  // Ties the test to the program's file name: renaming the test binary means changing this text.
  EXPECT_NE(exe.find("platform_tests"), std::string::npos) << exe;
}

}  // namespace
