/*
 * Runs the layering check on small source trees written to a temporary folder and compares the
 * breaches it reports with an expected list, in order. A case supplies the files; the fixture
 * makes a new folder for it, the test writes the layer table and the files there, and CheckTree
 * then reads them back from disk. The table has to be written before ReadLayers is called. A
 * separate test looks at the ranks the table reader gives and at its failure on a missing file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/layering/layering_rules.h"

namespace fs = std::filesystem;

namespace {

// The path is relative to the tree's root. Its first component is the folder whose rank is
// checked, and its file name decides whether toolkit headers are allowed.
struct File {
  std::string path;
  std::string text;
};

// The order of breaches is that of CheckTree: product folders by name, not by rank, then tests,
// bench and fuzz; inside a folder by sorted path, inside a file by line. So app/shell.h is
// expected before core/b.cpp although core is the lower layer.
struct Case {
  const char* name;
  std::vector<File> files;
  // "file:include" of each breach the check must report, in order.
  std::vector<std::string> breaches;
};

// A layer table like the real one, with a window folder pair above app.
const char* const kTable =
    "# lowest first\n"
    "platform\n"
    "core\n"
    "app\n"
    "controls\n"
    "settings htmlview\n"
    "program\n";

// The newline at the end matters: the scanner accepts a "#" only as the first thing on a line and
// skips to the line's end after a directive, so two includes joined without it would count as one.
std::string Inc(const std::string& path) { return std::string("#") + "include \"" + path + "\"\n"; }
// For an angled include the check does not look for a file beside the includer. Toolkit headers
// are recognised by their path in either form.
std::string Sys(const std::string& path) { return std::string("#") + "include <" + path + ">\n"; }

class LayeringTree : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real folder name only after the call. If it fails, the assertion ends SetUp and the test
    // body does not run.
    std::string pattern = (fs::temp_directory_path() / "layering-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& path, const std::string& text) {
    // An ofstream does not create folders, so the parents come first. The stream is a temporary
    // and closes at the end of its statement, which puts the text on disk before the check reads
    // it.
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  fs::path root_;
};

TEST_P(LayeringTree, ReportsExactlyTheBreaches) {
  const Case& c = GetParam();
  Write("cmake/layers.txt", kTable);
  for (const File& f : c.files) Write(f.path, f.text);
  std::vector<std::string> got;
  for (const auto& v : layering::CheckTree(layering::ReadLayers(root_ / "cmake/layers.txt"), root_))
    got.push_back(v.file + ":" + v.include);
  EXPECT_EQ(got, c.breaches);
}

const Case kCases[] = {
    {"DownwardAndOwnFolderIncludesPass",
     {{"platform/a.h", Sys("string")},
      {"core/b.h", Inc("platform/a.h") + Inc("core/c.h")},
      {"core/c.h", ""},
      {"app/d.cpp", Inc("core/b.h") + Inc("c_local.h") + Sys("openssl/evp.h")}},
     {}},
    {"UpwardIncludeFails",
     {{"app/d.h", ""}, {"core/b.cpp", Inc("platform/a.h") + "\n" + Inc("app/d.h")}},
     {"core/b.cpp:app/d.h"}},
    {"UpwardIncludeThroughARelativePathFails",
     {{"app/d.h", ""}, {"core/b.cpp", Inc("../app/d.h")}},
     {"core/b.cpp:../app/d.h"}},
    {"IncludeBetweenPeersFails",
     {{"settings/s.h", ""}, {"htmlview/h.cpp", Inc("settings/s.h")}, {"program/main.cpp", Inc("settings/s.h")}},
     {"htmlview/h.cpp:settings/s.h"}},
    {"StrayWxIncludeFails",
     {{"core/b.cpp", Sys("wx/string.h")},
      {"htmlview/view_logic.cpp", Sys("wx/webview.h")},
      {"app/shell.h", Inc("wx/event.h")}},
     {"app/shell.h:wx/event.h", "core/b.cpp:wx/string.h", "htmlview/view_logic.cpp:wx/webview.h"}},
    // A logic file beside the windows of its folder sees no toolkit: not
    // wx, nor the GTK, GLib and WebKit headers under it.
    {"ToolkitHeadersInALogicFileFail",
     {{"controls/icon_index.cpp", Sys("wx/string.h")},
      {"controls/icon_index.h", Sys("gtk/gtk.h")},
      {"htmlview/treatment.cpp", Sys("gdk/gdk.h") + Sys("glib.h") + Sys("glib-object.h")},
      {"htmlview/view.cpp", Sys("webkit2/webkit2.h") + Sys("JavaScriptCore/JavaScript.h")},
      {"platform/secret_store.cpp", Sys("libsecret/secret.h")},
      {"htmlview/sound_player.cpp", Sys("gst/gst.h")},
      {"app/tray_logic.cpp", Sys("gtk/gtk.h")},
      {"tests/controls/icon_index_test.cpp", Sys("gtk/gtk.h")}},
     {"app/tray_logic.cpp:gtk/gtk.h", "controls/icon_index.cpp:wx/string.h", "controls/icon_index.h:gtk/gtk.h",
      "htmlview/sound_player.cpp:gst/gst.h", "htmlview/treatment.cpp:gdk/gdk.h", "htmlview/treatment.cpp:glib.h",
      "htmlview/treatment.cpp:glib-object.h", "htmlview/view.cpp:webkit2/webkit2.h",
      "htmlview/view.cpp:JavaScriptCore/JavaScript.h", "platform/secret_store.cpp:libsecret/secret.h",
      "tests/controls/icon_index_test.cpp:gtk/gtk.h"}},
    {"ToolkitInTheWindowFilesAndProgramPasses",
     {{"controls/edit_window.cpp", Sys("wx/stc/stc.h") + Sys("gtk/gtk.h")},
      {"controls/wx_text.h", Sys("wx/string.h")},
      {"controls/xrc_form.cpp", Sys("wx/xrc/xmlres.h")},
      {"program/main.cpp", Sys("wx/app.h") + Sys("gtk/gtk.h")},
      {"program/libsecret_store.cpp", Sys("libsecret/secret.h")},
      {"htmlview/gst_sound_device_wx.cpp", Sys("gst/gst.h")},
      {"htmlview/webkit/engine_wx.cpp", Sys("wx/webview.h") + Sys("webkit2/webkit2.h")},
      {"htmlview/mail_window_port_wx.cpp", Sys("wx/weakref.h")},
      {"tests/htmlview/mail_window_test.cpp", Sys("wx/webview.h")},
      {"tests/controls/icons_wx_test.cpp", Sys("wx/image.h")},
      {"tests/support/wx_test_main.cpp", Sys("wx/app.h") + Sys("gtk/gtk.h")},
      {"tests/program/tray_test.cpp", Sys("wx/taskbar.h")}},
     {}},
    // The web engine's headers belong to its module (and the tests): a
    // window file or the program that took one would link WebKit.
    {"WebEngineHeadersOutsideTheModuleFail",
     {{"htmlview/mail_window.h", Sys("wx/webview.h")},
      {"htmlview/mail_window.cpp", Sys("wx/window.h") + Sys("JavaScriptCore/JavaScript.h")},
      {"program/app.cpp", Sys("webkit2/webkit2.h")},
      {"htmlview/webkit/engine_wx.cpp", Sys("webkit2/webkit2.h")},
      {"tests/htmlview/mail_window_test.cpp", Sys("webkit2/webkit2.h")}},
     {"htmlview/mail_window.cpp:JavaScriptCore/JavaScript.h", "htmlview/mail_window.h:wx/webview.h",
      "program/app.cpp:webkit2/webkit2.h"}},
    {"WxInAPlainTestFails", {{"tests/core/b_test.cpp", Sys("wx/string.h")}}, {"tests/core/b_test.cpp:wx/string.h"}},
    {"TestSupportOnlyFromTests",
     {{"tests/support/double.h", Inc("app/d.h")},
      {"tests/core/b_test.cpp", Inc("tests/support/double.h") + Inc("app/d.h")},
      {"app/d.h", Inc("tests/support/double.h")},
      {"bench/parse.cpp", Inc("app/d.h") + Inc("tests/support/double.h")},
      {"fuzz/parse_fuzz.cpp", Inc("bench/common.h")},
      {"bench/common.h", ""}},
     {"app/d.h:tests/support/double.h", "bench/parse.cpp:tests/support/double.h", "fuzz/parse_fuzz.cpp:bench/common.h"}},
    {"ProductNeverIncludesBench", {{"bench/common.h", ""}, {"app/d.cpp", Inc("bench/common.h")}}, {"app/d.cpp:bench/common.h"}},
    {"CommentsAndStringsAreNotIncludes",
     {{"app/d.h", ""},
      {"core/b.cpp", "// " + Inc("app/d.h") +                        // a line comment
                         "/*\n" + Inc("app/d.h") + "*/\n" +                // a block comment
                         "auto r = R\"(\n" + Inc("app/d.h") + ")\";\n" +  // a raw string
                         "char q = '\"'; int n = 1'000;\n" +               // no string opens
                         "  /* x */ # include \"app/d.h\"\n"}},             // a real include
     {"core/b.cpp:app/d.h"}},
};

// The case name becomes part of the test's name, so it must be unique here and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LayeringTree, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayeringTable, PeersShareARankAndCommentsAreSkipped) {
  std::string pattern = (fs::temp_directory_path() / "layering-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path table = fs::path(pattern) / "layers.txt";
  std::ofstream(table) << kTable;
  const layering::Layers layers = layering::ReadLayers(table);
  // The ranks are already in memory, so the folder can go before the checks, and no failing check
  // leaves it behind.
  fs::remove_all(pattern);
  // The table's first line is empty once cut at "#" and uses up no rank, so platform gets 0, not
  // 1.
  EXPECT_EQ(layers.rank.at("platform"), 0);
  EXPECT_EQ(layers.rank.at("settings"), layers.rank.at("htmlview"));
  EXPECT_LT(layers.rank.at("controls"), layers.rank.at("settings"));
  EXPECT_EQ(layers.rank.count("lowest"), 0u);
  // A table that cannot be opened must throw; an empty result would let a check run with no ranks
  // to compare.
  EXPECT_THROW(layering::ReadLayers(fs::path(pattern) / "missing.txt"), std::runtime_error);
}

}  // namespace
