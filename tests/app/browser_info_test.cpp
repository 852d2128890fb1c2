// The browsers links may be opened with, found as the desktop entries
// that handle http links in a desktop tree of the test's own.
#include "app/browser_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a private desktop tree with config, data and program directories, and points the search
// at it, so that the results depend on the files a test writes and not on the browsers of the
// machine.
class BrowserTree : public ::testing::Test {
 protected:
  BrowserTree() {
    search.dirs.configDirs = {dir.wfile("config")};
    search.dirs.dataDirs = {dir.wfile("share")};
    search.searchPath = dir.wfile("bin");
    for (const char* d : {"config", "bin", "share/applications", "share/icons/hicolor/16x16/apps"})
      CreateDirectoryTree(dir.wfile(d));
  }
  // The execute bits matter as much as the file: the last test takes them away and the browser is
  // no longer offered.
  void Program(const std::string& name) {
    WriteFileBytes(dir.file("bin/" + name), "#!/bin/sh\n");
    chmod(dir.file("bin/" + name).c_str(), 0755);
  }
  // The body is appended to the open [Desktop Entry] group, so it should hold plain key lines such
  // as Name, Exec and Icon; the http handler type is already supplied.
  void Browser(const std::string& id, const std::string& body) {
    WriteFileBytes(dir.file("share/applications/" + id),
                   "[Desktop Entry]\nType=Application\nMimeType=text/html;x-scheme-handler/http;\n" + body);
  }
  std::vector<CString> Names(const CBrowserInfoArray& list) const {
    std::vector<CString> names;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      // Entries not marked present are skipped, so the names compared are the offered ones in list
      // order.
      if (list.GetAt(i).m_bPresent) names.push_back(list.GetAt(i).m_strName);
    }
    return names;
  }
  TempDir dir;
  CBrowserSearch search;
};

TEST_F(BrowserTree, KnownInTableOrderThenOthersWithThePathEntryLast) {
  for (const char* p : {"firefox-esr", "chromium", "qutebrowser", "google-chrome-stable"}) Program(p);
  WriteFileBytes(dir.file("share/icons/hicolor/16x16/apps/chromium.png"), "png");
  // Written first but expected after the three known browsers, which shows that the order does not
  // come from the order of creation.
  Browser("qb.desktop", "Name=qutebrowser\nExec=qutebrowser --untrusted-args %u\n");
  Browser("chromium.desktop", "Name=Chromium\nName[ja]=Chromium ウェブ ブラウザ\nExec=chromium %U\nIcon=chromium\n");
  Browser("firefox-esr.desktop", "Name=Firefox ESR\nExec=firefox-esr %u\n");
  // An absolute Exec path here, bare names in the other entries: both must end up as a full path
  // under bin.
  Browser("google-chrome.desktop", "Name=Google Chrome\nExec=" + dir.file("bin/google-chrome-stable") + " %U\n");
  Browser("gone.desktop", "Name=Gone\nExec=gone-browser %u\n");  // not installed: not offered
  Browser("viewer.desktop", "Name=Viewer\nExec=firefox-esr --kiosk %u\n");  // firefox already listed by its first entry
  CBrowserInfoArray list;
  const int pathIndex = list.Enumerate(search);
  EXPECT_EQ(Names(list), (std::vector<CString>{L"", L"firefox-esr.desktop", L"chromium.desktop",
                                               L"google-chrome.desktop", L"qb.desktop", L"(path)"}));
  EXPECT_EQ(pathIndex, list.GetSize() - 1);
  EXPECT_EQ(list.GetAt(pathIndex).m_strDisplayName, CString(L"パスで指定"));
  EXPECT_EQ(list.GetAt(0).m_strDisplayName, CString(L"既定のブラウザ"));

  struct Row {
    const wchar_t* name;
    const wchar_t* display;
    const wchar_t* program;
    const wchar_t* privateSwitch;
    std::vector<CString> args;
  };
  // The args column holds the Exec words after the program with the %u or %U placeholder dropped,
  // so only qutebrowser has one. Chromium's display name comes from its Name[ja] line, not from
  // Name.
  const Row rows[] = {
      {L"firefox-esr.desktop", L"Firefox ESR", L"bin/firefox-esr", L"--private-window", {}},
      {L"chromium.desktop", L"Chromium ウェブ ブラウザ", L"bin/chromium", L"--incognito", {}},
      {L"google-chrome.desktop", L"Google Chrome", L"bin/google-chrome-stable", L"--incognito", {}},
      {L"qb.desktop", L"qutebrowser", L"bin/qutebrowser", L"", {L"--untrusted-args"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.name)).GetString());
    const CBrowserInfo* b = list.FindByName(r.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_strDisplayName, CString(r.display));
    EXPECT_EQ(b->m_strPath, dir.wfile(CStringA(CString(r.program)).GetString()));
    EXPECT_EQ(b->m_strPrivateSwitch, CString(r.privateSwitch));
    EXPECT_EQ(b->m_arrArgs, r.args);
  }
  // The entry gives only the icon name "chromium"; the path is that of the matching png in the
  // icon directory.
  EXPECT_EQ(list.FindByName(L"chromium.desktop")->m_strIconPath, dir.wfile("share/icons/hicolor/16x16/apps/chromium.png"));
  EXPECT_EQ(list.FindByName(L"gone.desktop"), nullptr);
  // What an older list stored, a display name, still finds its browser.
  EXPECT_EQ(list.FindIndexByName(L"Firefox"), list.FindIndexByName(L"firefox-esr.desktop"));
  // Neither "Firefox" nor "chromium" equals the display names checked above ("Firefox ESR",
  // "Chromium ウェブ ブラウザ"), so a plain comparison with m_strDisplayName would not be enough here.
  EXPECT_EQ(list.FindIndexByName(L"chromium"), list.FindIndexByName(L"chromium.desktop"));
  EXPECT_EQ(list.FindIndexByName(L"Opera"), -1);
  // An empty name gives the default entry at index 0, unlike an unlisted name, which gives -1.
  EXPECT_EQ(list.FindIndexByName(L""), 0);
}

TEST_F(BrowserTree, DefaultIsTheFirstWordOfTheDefaultEntrysExec) {
  Program("qutebrowser");
  Browser("qb.desktop", "Exec=qutebrowser --untrusted-args %u\n");
  // A marker value: on failure the output must stay untouched. An installed browser that handles
  // http is not enough to be the default; that takes the line in mimeapps.list written below.
  CString path = L"unchanged";
  EXPECT_FALSE(GetDefaultBrowserPath(path, search));
  EXPECT_EQ(path, CString(L"unchanged"));
  WriteFileBytes(dir.file("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=qb.desktop\n");
  std::vector<CString> args;
  ASSERT_TRUE(GetDefaultBrowserPath(path, search, &args));
  EXPECT_EQ(path, dir.wfile("bin/qutebrowser"));
  EXPECT_EQ(args, std::vector<CString>{L"--untrusted-args"});
  CBrowserInfoArray list;
  list.Enumerate(search);
  EXPECT_EQ(list.GetDefaultPath(), dir.wfile("bin/qutebrowser"));
  // Nothing installed: the two pseudo entries alone.
  chmod(dir.file("bin/qutebrowser").c_str(), 0644);
  // The same list is filled a second time, so Enumerate must drop the earlier entries and the
  // earlier default path. The default entry still names qb.desktop, but its program can no longer
  // be executed, and the path comes back empty.
  list.Enumerate(search);
  EXPECT_EQ(Names(list), (std::vector<CString>{L"", L"(path)"}));
  EXPECT_EQ(list.GetDefaultPath(), CString());
}

}  // namespace
