// The main window's rules for the windows it opens and the messages it
// shows: the mail row text and opening links.
#include <gtest/gtest.h>

#include "app/browser_info.h"
#include "app/mail_item_text.h"
#include "app/open_url.h"
#include "platform/folders.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

namespace {

TEST(MailItemText, Flags) {
  const CTime date(2026, 3, 4, 5, 6, 0);
  struct Row {
    CMailItemTextFlags f;
    const wchar_t* subject;
    const wchar_t* text;
  };
  const Row rows[] = {
      {{false, false, true}, L"件名", L"件名"},
      {{false, false, true}, L"", L"(無題)"},
      {{true, false, false}, L"s", L"2026/03/04"},
      {{true, true, false}, L"s", L"2026/03/04 Taro"},
      {{true, true, true}, L"s", L"2026/03/04 Taro : s"},
      {{false, true, true}, L"s", L"Taro : s"},
      {{true, false, true}, L"s", L"2026/03/04 s"},  // a blank without the sender
      {{false, false, false}, L"s", L""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GetMailItemText(r.f, date, L"%Y/%m/%d", L"Taro", r.subject), CString(r.text));
}

class OpenUrlTest : public ::testing::Test {
 protected:
  OpenUrlTest() {
    // A desktop with one installed browser, the default, and a firefox
    // entry whose program is missing.
    CreateDirectoryTree(dir.wfile("bin"));
    CreateDirectoryTree(dir.wfile("share/applications"));
    WriteFileBytes(dir.file("bin/default-web"), "#!/bin/sh\n");
    chmod(dir.file("bin/default-web").c_str(), 0755);
    WriteFileBytes(dir.file("share/applications/web.desktop"),
                   "[Desktop Entry]\nName=Web\nExec=default-web --new-tab %u\nMimeType=x-scheme-handler/http;\n");
    WriteFileBytes(dir.file("share/applications/firefox.desktop"),
                   "[Desktop Entry]\nName=Firefox\nExec=firefox %u\nMimeType=x-scheme-handler/http;\n");
    WriteFileBytes(dir.file("share/applications/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=web.desktop\n");
    browsers.Enumerate({{{dir.wfile("share")}, {}}, dir.wfile("bin")});
    web = dir.wfile("bin/default-web");
    s.m_bBrowseConfirm[0] = TRUE;  // as the defaults have it
  }
  COpenUrlPlan Plan(int source, const wchar_t* url) {
    return PlanOpenUrl(source, url, s, browsers, [](const CString& p) { return p == L"/opt/br/browser.exe"; });
  }
  TempDir dir;
  CHtmlMailSettings s;
  CBrowserInfoArray browsers;
  CString web;
};

TEST_F(OpenUrlTest, OnlyWebAndMailLinksAsOneArgument) {
  struct Row {
    const wchar_t* url;
    bool starts;
  };
  const Row rows[] = {{L"http://example.com/", true},   {L"HTTPS://example.com/a b", true},
                      {L"mailto:a@example.com", true},  {L"file:///etc/passwd", false},
                      {L"javascript:alert(1)", false},  {L"-remote=x", false},
                      {L"--new-instance http://x", false}, {L" http://x", false},
                      {L"ftp://x", false},              {L"", false}};
  for (const Row& r : rows) {
    const COpenUrlPlan p = Plan(kOpenUrlByClick, r.url);
    EXPECT_EQ(p.result == EOpenUrl::Start, r.starts) << CStringA(CString(r.url)).GetString();
    if (!r.starts) continue;
    ASSERT_EQ(p.argv.size(), 3u);
    EXPECT_EQ(p.argv[0], web);
    EXPECT_EQ(p.argv[1], CString(L"--new-tab"));
    EXPECT_EQ(p.argv[2], CString(r.url));  // blanks and all, one argument
  }
  const COpenUrlPlan q = Plan(kOpenUrlByClick, L"http://x/\"a\"");
  EXPECT_EQ(q.argv.back(), CString(L"http://x/%22a%22"));
  EXPECT_TRUE(q.confirm);  // a click asks first by default
  EXPECT_EQ(q.confirmText, CString(L"このリンクをブラウザで開きます．よろしいですか？\r\n\r\nhttp://x/\"a\""));
}

TEST_F(OpenUrlTest, BrowserBySettings) {
  // The menu's own group, unless both use the click's.
  s.m_strBrowser[1] = L"(path)";
  s.m_strBrowserPath[1] = L"/opt/br/browser.exe  -a -b";
  COpenUrlPlan p = Plan(kOpenUrlByMenu, L"http://x");
  ASSERT_EQ(p.result, EOpenUrl::Start);
  EXPECT_EQ(p.argv, (std::vector<CString>{L"/opt/br/browser.exe", L"-a", L"-b", L"http://x"}));
  EXPECT_FALSE(p.confirm);
  // A typed path with blanks is quoted as a shell user would; no shell reads it.
  s.m_strBrowserPath[1] = L"'/opt/br/browser.exe' \"--x=a b\" ;rm";
  EXPECT_EQ(Plan(kOpenUrlByMenu, L"http://x").argv,
            (std::vector<CString>{L"/opt/br/browser.exe", L"--x=a b", L";rm", L"http://x"}));
  s.m_bBrowseSameSettings = TRUE;
  EXPECT_EQ(Plan(kOpenUrlByMenu, L"http://x").argv[0], web);
  s.m_bBrowseSameSettings = FALSE;
  EXPECT_EQ(Plan(3, L"http://x").result, EOpenUrl::NotForSource);

  s.m_strBrowserPath[1] = L"/gone/browser";
  p = Plan(kOpenUrlByMenu, L"http://x");
  EXPECT_EQ(p.result, EOpenUrl::PathMissing);
  EXPECT_EQ(p.message, CString(L"パスで指定されているブラウザは使えません．\r\n\r\n/gone/browser"));

  // A browser the machine does not have falls back on the default.
  s.m_strBrowser[0] = L"firefox.desktop";
  s.m_bBrowsePrivate[0] = TRUE;
  EXPECT_EQ(Plan(kOpenUrlByClick, L"http://x").argv[0], web);
  // An installed one gets its private window as one argument of its own.
  s.m_strBrowser[0] = L"web.desktop";
  EXPECT_EQ(Plan(kOpenUrlByClick, L"http://x").argv, (std::vector<CString>{web, L"--new-tab", L"http://x"}));
}

}  // namespace
