// Reading the desktop's application registry ourselves: desktop entries,
// their Exec words, the mimeapps.list defaults and the icon files.
#include "core/desktop_entry.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds an expected word list from wide literals; an empty list stands for no words, which
// differs from nullopt.
std::vector<CString> Words(std::initializer_list<const wchar_t*> w) { return {w.begin(), w.end()}; }

TEST(DesktopEntry, ExecWordsDropFieldCodesAndKeepQuotedBlanks) {
  struct Row {
    const char* exec;
    // nullopt means that the line cannot be split at all, as with a quote left open.
    std::optional<std::vector<CString>> words;
  };
  // A field code standing alone leaves no empty word behind, and %% becomes one percent sign.
  // Quotes may open in the middle of a word: --a="b c" gives --a=b c. The @@u and @@ words stay,
  // because they do not start with a percent sign.
  const Row rows[] = {
      {"/usr/bin/firefox-esr %u", Words({L"/usr/bin/firefox-esr"})},
      {"chromium --flag %U", Words({L"chromium", L"--flag"})},
      {"\"/opt/My Browser/run\" --a=\"b c\" %F", Words({L"/opt/My Browser/run", L"--a=b c"})},
      {"\"/opt/q\\\"uote\" 100%%", Words({L"/opt/q\"uote", L"100%"})},
      {"flatpak run org.example.B @@u %u @@", Words({L"flatpak", L"run", L"org.example.B", L"@@u", L"@@"})},
      {"prog %i %c %k", Words({L"prog"})},
      {"\"unclosed", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(SplitExecLine(r.exec), r.words) << r.exec;
}

TEST(DesktopEntry, TypedCommandWordsWithoutAShell) {
  struct Row {
    const wchar_t* text;
    std::optional<std::vector<CString>> words;
  };
  // Single quotes, double quotes and backslashes group characters, but shell syntax stays literal
  // text: $(rm -rf ~) is just split at its blanks into three words. A line of blanks gives an
  // empty list, while an open quote gives nullopt.
  const Row rows[] = {
      {L"/opt/br/browser  -a -b", Words({L"/opt/br/browser", L"-a", L"-b"})},
      {L"'/opt/my browser/b' --x='1 2'", Words({L"/opt/my browser/b", L"--x=1 2"})},
      {L"\"/opt/a \\\"b\\\"\" c\\ d", Words({L"/opt/a \"b\"", L"c d"})},
      {L"prog $(rm -rf ~) ; `x` | y", Words({L"prog", L"$(rm", L"-rf", L"~)", L";", L"`x`", L"|", L"y"})},
      {L"  ", Words({})},
      {L"'open", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(SplitCommandWords(r.text), r.words) << CStringA(CString(r.text)).GetString();
}

TEST(DesktopEntry, ParsedFromItsOwnGroupWithTheJapaneseName) {
  // An action group with its own Exec and Name comes first, so a parser that ignored group headers
  // would pick up the wrong values. Line ends are mixed on purpose, LF in the first groups and
  // CRLF in the main one.
  const std::string text =
      "# comment\n[Desktop Action new]\nExec=wrong\nName=Wrong\n"
      "[Desktop Entry]\r\nType=Application\r\nName=Web\r\nName[ja_JP]=ウェブ\r\n"
      "Exec=web %u\r\nIcon=web-browser\r\nMimeType=text/html;x-scheme-handler/http;\r\nNoDisplay=true\r\n";
  const std::optional<CDesktopEntry> e = ParseDesktopEntry(text, L"web.desktop");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, CString(L"ウェブ"));
  EXPECT_EQ(e->exec, Words({L"web"}));
  EXPECT_EQ(e->icon, CString(L"web-browser"));
  // The semicolon after the last type does not produce an empty third item.
  EXPECT_EQ(e->mimeTypes, Words({L"text/html", L"x-scheme-handler/http"}));
  EXPECT_TRUE(e->noDisplay);
  // There is no German name in the text, so the plain Name is used.
  EXPECT_EQ(ParseDesktopEntry(text, L"web.desktop", "de")->name, CString(L"Web"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Link\nExec=x\n", L"l.desktop"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nName=No program\n", L"n.desktop"));
  // Keys before any group header do not count as belonging to the entry.
  EXPECT_FALSE(ParseDesktopEntry("Exec=x\n", L"g.desktop"));
}

// The home page's internet shortcut: the address of a Link entry, and
// only a local file or a web page's.
TEST(DesktopEntry, LinkEntryGivesItsAddress) {
  struct Row {
    const char* text;
    std::optional<CString> url;
  };
  // Blanks around the equals sign are allowed, and a URL in another group is passed over. The rest
  // give nullopt: the wrong Type, no URL, an address that is neither a file nor a web page, or no
  // group header at all.
  const Row rows[] = {
      {"[Desktop Entry]\nType=Link\nName=Q\nURL=file:///usr/share/quillon/help/index.html\n",
       CString(L"file:///usr/share/quillon/help/index.html")},
      {"[Desktop Entry]\r\nType=Link\r\nURL = https://example.com/q\r\n", CString(L"https://example.com/q")},
      {"[Other]\nURL=file:///x\n[Desktop Entry]\nType=Link\nURL=file:///a%20b/i.html\n",
       CString(L"file:///a%20b/i.html")},
      {"[Desktop Entry]\nType=Application\nURL=file:///x\nExec=x\n", std::nullopt},
      {"[Desktop Entry]\nType=Link\n", std::nullopt},
      {"[Desktop Entry]\nType=Link\nURL=javascript:alert(1)\n", std::nullopt},
      {"[Desktop Entry]\nType=Link\nURL=-x\n", std::nullopt},
      {"Type=Link\nURL=file:///x\n", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseLinkEntryUrl(r.text), r.url) << r.text;
  TempDir dir;
  // A missing file gives the same nullopt as an entry without a usable address.
  EXPECT_FALSE(ReadLinkEntryUrl(dir.wfile("none.desktop")));
  WriteFileBytes(dir.file("home.desktop"), rows[0].text);
  EXPECT_EQ(ReadLinkEntryUrl(dir.wfile("home.desktop")), rows[0].url);
}

// Lays out a miniature desktop installation in a temporary folder, with one configuration folder
// and two data folders. The lookups receive these through dirs, so the entries and icons of the
// real machine play no part.
class DesktopTree : public ::testing::Test {
 protected:
  DesktopTree() {
    dirs.configDirs = {dir.wfile("config")};
    // The order matters: home stands before system, so an entry in home takes precedence over one
    // with the same id in system.
    dirs.dataDirs = {dir.wfile("home"), dir.wfile("system")};
    for (const char* d : {"config", "home/applications", "system/applications/vendor", "system/icons/hicolor/48x48/apps",
                          "system/icons/hicolor/16x16/apps", "system/pixmaps"})
      CreateDirectoryTree(dir.wfile(d));
  }
  // Writes the group header and type first, so a test's body holds just the keys that matter to
  // it. The path is relative to the temporary folder, and its folders must already exist.
  void Entry(const std::string& path, const std::string& body) {
    WriteFileBytes(dir.file(path), "[Desktop Entry]\nType=Application\n" + body);
  }
  TempDir dir;
  CXdgDirs dirs;
};

TEST_F(DesktopTree, EntriesForATypeAreTheVisibleOnesTheUserShadows) {
  const std::string http = "MimeType=x-scheme-handler/http;\n";
  Entry("system/applications/b.desktop", "Name=B\nExec=b\n" + http);
  Entry("system/applications/a.desktop", "Name=A system\nExec=a\n" + http);
  Entry("home/applications/a.desktop", "Name=A mine\nExec=a --mine\n" + http);
  Entry("home/applications/c.desktop", "Name=C\nExec=c\nHidden=true\n" + http);
  Entry("system/applications/c.desktop", "Name=C\nExec=c\n" + http);  // removed by the user's Hidden
  // The subfolder becomes part of the id, with a dash for the slash: vendor/d.desktop is
  // vendor-d.desktop.
  Entry("system/applications/vendor/d.desktop", "Name=D\nExec=d\n" + http);
  // Installed and visible, but for another type, so it must not be listed.
  Entry("system/applications/e.desktop", "Name=E\nExec=e\nMimeType=text/plain;\n");
  std::vector<CString> ids, names;
  for (const CDesktopEntry& e : FindDesktopEntriesFor(L"x-scheme-handler/http", dirs)) {
    ids.push_back(e.id);
    names.push_back(e.name);
  }
  EXPECT_EQ(ids, Words({L"a.desktop", L"b.desktop", L"vendor-d.desktop"}));
  // The user's a.desktop replaces the system one as a whole, so its name appears once.
  EXPECT_EQ(names, Words({L"A mine", L"B", L"D"}));
  ASSERT_TRUE(FindDesktopEntry(L"vendor-d.desktop", dirs));
  EXPECT_FALSE(FindDesktopEntry(L"c.desktop", dirs));
  // This path would lead to an existing file, but an id holding folder steps is not accepted.
  EXPECT_FALSE(FindDesktopEntry(L"../applications/b.desktop", dirs));
  EXPECT_FALSE(FindDesktopEntry(L"b", dirs));
}

TEST_F(DesktopTree, DefaultApplicationAsTheDesktopQueryFindsIt) {
  Entry("system/applications/a.desktop", "Exec=a\n");
  Entry("system/applications/b.desktop", "Exec=b\n");
  const CString mime = L"x-scheme-handler/http";
  // Both applications are installed, yet no list names either of them, so there is no default.
  EXPECT_EQ(QueryDefaultApplication(mime, dirs), CString());
  WriteFileBytes(dir.file("system/applications/defaults.list"), "[Default Applications]\nx-scheme-handler/http=b.desktop\n");
  EXPECT_EQ(QueryDefaultApplication(mime, dirs), CString(L"b.desktop"));
  // The user's configuration comes first; an id not installed is passed over.
  WriteFileBytes(dir.file("config/mimeapps.list"),
                 "[Added Associations]\nx-scheme-handler/http=b.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/http=gone.desktop;a.desktop;\n");
  // The first id, gone.desktop, has no entry, so the next one in the same row is taken ahead of
  // the b.desktop that defaults.list still names.
  EXPECT_EQ(QueryDefaultApplication(mime, dirs), CString(L"a.desktop"));
  // A removal in an earlier file hides a later file's default.
  WriteFileBytes(dir.file("config/mimeapps.list"), "[Removed Associations]\nx-scheme-handler/http=b.desktop;\n");
  // The rewritten file names no default itself, and its removal cancels the b.desktop in
  // defaults.list, leaving an empty result.
  EXPECT_EQ(QueryDefaultApplication(mime, dirs), CString());
}

TEST_F(DesktopTree, IconFileNearestSmallSizeThenPixmaps) {
  WriteFileBytes(dir.file("system/icons/hicolor/48x48/apps/web.png"), "png");
  EXPECT_EQ(FindIconFile(L"web", dirs), dir.wfile("system/icons/hicolor/48x48/apps/web.png"));
  WriteFileBytes(dir.file("system/icons/hicolor/16x16/apps/web.png"), "png");
  // With both sizes present the 16x16 file wins, although the 48x48 one was good enough on its
  // own.
  EXPECT_EQ(FindIconFile(L"web", dirs), dir.wfile("system/icons/hicolor/16x16/apps/web.png"));
  WriteFileBytes(dir.file("system/pixmaps/old.xpm"), "xpm");
  EXPECT_EQ(FindIconFile(L"old", dirs), dir.wfile("system/pixmaps/old.xpm"));
  // A full path to an existing file comes back unchanged.
  EXPECT_EQ(FindIconFile(dir.wfile("system/pixmaps/old.xpm"), dirs), dir.wfile("system/pixmaps/old.xpm"));
  // The folder steps would reach old.xpm, but such a name finds nothing.
  EXPECT_EQ(FindIconFile(L"../../pixmaps/old", dirs), CString());
  EXPECT_EQ(FindIconFile(L"none", dirs), CString());
}

}  // namespace
