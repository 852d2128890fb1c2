// The settings folder inside the config folder, the data folder from
// [Data] QuillonDataDir or the settings folder, and the names in them.
#include <gtest/gtest.h>

#include "app/app_paths.h"
#include "core/util.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AppPaths, DataFolderIsTheConfiguredOneWhenItCanBeMadeElseTheSettingsFolder) {
  TempDir dir;
  WriteFileBytes(dir.file("a-file"), "x");
  struct Row {
    CString configured;
    CString expected;
  };
  const CString settings = dir.wfile("config/quillon/");
  const Row rows[] = {
      {L"", settings},
      {dir.wfile("data/sub"), dir.wfile("data/sub/")},
      {dir.wfile("data2/"), dir.wfile("data2/")},
      {dir.wfile("a-file/data"), settings},  // cannot be made under a file
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(r.configured).GetString());
    CAppPaths p;
    p.SetSettingsDir(dir.wfile("config/"));
    p.SetIniFileNames();
    EXPECT_EQ(p.m_strSettingsDir, settings);
    EXPECT_TRUE(CUtil::Exists(settings));
    EXPECT_EQ(p.m_strIniFileName, settings + L"Qulon.ini");
    EXPECT_EQ(p.m_strLastAccessFileName, settings + L"Time.ini");
    EXPECT_EQ(p.SetDataDir(r.configured), r.expected);
    EXPECT_TRUE(CUtil::Exists(r.expected));
    p.SetDataFileNames(L"");
    EXPECT_EQ(p.m_strDataArrivalFileName, r.expected + L"Qulon.ifo");
    EXPECT_EQ(p.m_strHtmlProtectionAddrExcludeFileName, r.expected + L"ProtectAddrExc.txt");
    EXPECT_EQ(p.m_strLogFileName, r.expected + L"QulonLog.txt");
    p.SetDataFileNames(L"/tmp/Other Log.txt");
    EXPECT_EQ(p.m_strLogFileName, CString(L"/tmp/Other Log.txt"));
  }
  // A config folder that cannot be made leaves the names relative.
  CAppPaths p;
  p.SetSettingsDir(dir.wfile("a-file/config/"));
  EXPECT_EQ(p.m_strSettingsDir, CString());
  p.SetIniFileNames();
  EXPECT_EQ(p.m_strIniFileName, CString(L"Qulon.ini"));
}

}  // namespace
