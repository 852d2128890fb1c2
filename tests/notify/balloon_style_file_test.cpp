// The balloon's style files and the rules of its settings dialog, without
// a display: the file's bytes, the names that are refused, what a failed
// save or delete leaves, and what the dialog tells the balloon.
#include "notify/balloon_style_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "notify/notify_balloon_prop_dlg.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

// Both halves of the tests start from these values. The style file shows the colours in decimal:
// 0x505050 is 5263440, 0xFFFCFA is 16776442 and 0x7F7F7F is 8355711.
CBalloonSettings DefaultLook() {
  CBalloonSettings b;
  b.m_nWidthLimit = 700;
  b.m_nTitleColor = 0x505050;
  b.m_nTextColor = 0x505050;
  b.m_nBackColor = 0xFFFCFA;
  b.m_nBorderColor = 0x7F7F7F;
  b.m_nIcon = 0;
  b.m_strStyle = L"モノクローム";
  return b;
}

// Answers each question with the preset reply and keeps the texts, so a test can tell a question
// from a report and count both.
class ScriptedUi : public IStyleFileUi {
 public:
  bool Confirm(const CString& text) override {
    questions.push_back(text);
    return answer;
  }
  void Report(const CString& text) override { reports.push_back(text); }
  bool answer = true;
  std::vector<CString> questions;
  std::vector<CString> reports;
};

// Builds the expected bytes by hand, independently of the code under test: the byte order mark,
// then the low byte of each unit before the high one. 'W' (0x0057) becomes 57 00.
std::string Utf16Le(const std::u16string& s) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The members must stay in this order: styles is built from settings, dir and ui, so they have to
// exist before it and outlive it.
struct StyleFixture {
  RecordingAppServices app;
  TempDir dir;
  CBalloonSettings settings = DefaultLook();
  ScriptedUi ui;
  CBalloonStyleFile styles{settings, dir.wfile("style/"), ui};
  StyleFixture() { styles.Init(); }
};

}  // namespace

TEST(BalloonStyleFile, DefaultsAreWrittenByteForByte) {
  StyleFixture f;
  ASSERT_FALSE(std::filesystem::exists(f.dir.file("style")));
  // Without a folder the list is an empty optional, not a list with no names. The Save that
  // follows has to create the folder.
  EXPECT_FALSE(f.styles.List().has_value());
  ASSERT_TRUE(f.styles.Save(L"モノクローム"));
  ASSERT_EQ(f.ui.questions.size(), 1u);
  EXPECT_EQ(f.ui.questions[0], L"現在の外観をスタイル 「モノクローム」 で新規保存します。\r\nよろしいですか？");
  const std::string expected = Utf16Le(
      u"[BalloonStyle]\r\n"
      u"WidthLimit\t700\r\n"
      u"TitleColor\t5263440\r\n"
      u"TextColor\t5263440\r\n"
      u"BackColor\t16776442\r\n"
      u"BorderColor\t8355711\r\n"
      u"Icon\t0\r\n"
      u"UserIcon\t\"\"\r\n");
  EXPECT_EQ(ReadFileBytes(f.dir.file("style/モノクローム.style")), expected);
  // Listed and selected; a second save asks to overwrite.
  const auto list = f.styles.List();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->names.size(), 1u);
  EXPECT_EQ(list->names[0], L"モノクローム");
  EXPECT_EQ(list->selected, 0);
  // The file exists by now, so the same call asks the overwrite question instead of the one for a
  // new style.
  ASSERT_TRUE(f.styles.Save(L"モノクローム"));
  EXPECT_EQ(f.ui.questions.back(), L"現在の外観をスタイル 「モノクローム」 に上書き保存します。\r\nよろしいですか？");
}

TEST(BalloonStyleFile, LoadSetsTheLookAndLeavesAbsentKeys) {
  StyleFixture f;
  std::filesystem::create_directories(f.dir.file("style"));
  // Quotes inside a quoted value are doubled: the stored "/p/a ""b"".png" must load as /p/a
  // "b".png. TitleColor is left out on purpose.
  WriteFileBytes(f.dir.file("style/青.style"),
                 Utf16Le(u"[BalloonStyle]\r\nWidthLimit\t-1\r\nBackColor\t255\r\nUserIcon\t\"/p/a \"\"b\"\".png\"\r\n"));
  // Neither the file nor the defaults hold 123, so finding it after the load proves that an absent
  // key left the field alone rather than resetting it.
  f.settings.m_nTitleColor = 123;
  ASSERT_TRUE(f.styles.Select(L"青"));
  EXPECT_EQ(f.settings.m_strStyle, L"青");
  ASSERT_TRUE(f.styles.Load());
  EXPECT_EQ(f.settings.m_nWidthLimit, -1);
  EXPECT_EQ(f.settings.m_nBackColor, 255);
  EXPECT_EQ(f.settings.m_strUserIcon, L"/p/a \"b\".png");
  EXPECT_EQ(f.settings.m_nTitleColor, 123);  // not in the file
  EXPECT_FALSE(f.styles.IsChanged());
  f.settings.m_nIcon = 3;
  EXPECT_TRUE(f.styles.IsChanged());

  // Select accepts a valid name even if it has no file; it is Load that fails, and it must leave
  // the current look as it was, here icon 3.
  ASSERT_TRUE(f.styles.Select(L"無い"));
  EXPECT_FALSE(f.styles.Load());
  EXPECT_EQ(f.settings.m_nIcon, 3);
}

TEST(BalloonStyleFile, NamesThatLeaveTheFolderAreRefused) {
  const CString longest(L'a', kStyleNameMaxBytes);
  CString tooLong;
  // Each of these characters takes three bytes in UTF-8, so a short-looking name of 82 characters
  // is long on disk. The limit counts bytes.
  for (int i = 0; i < 82; ++i) tooLong += L"あ";  // 246 bytes
  struct Case {
    const char* name;
    CString style;
    bool ok;
  };
  // The control character case splits its literal because a hex escape takes every hex digit that
  // follows: unsplit, \x01b would be the single character 0x1B.
  const Case cases[] = {
      {"plain", L"青空", true},
      {"longest", longest, true},
      {"a slash", L"a/b", false},
      {"parent", L"..", false},
      {"parent path", L"../x", false},
      {"dots inside", L"a..b", false},
      {"backslash", L"a\\b", false},
      {"control", L"a\x01" L"b", false},
      {"line feed", L"a\nb", false},
      {"empty", L"", false},
      {"too long for a file name with its suffixes", tooLong, false},
      {"one byte over", CString(L'a', kStyleNameMaxBytes + 1), false},
  };
  for (const Case& c : cases) {
    // A new fixture for each name, so the counts of questions and reports and the check for the
    // folder start from nothing.
    StyleFixture f;
    EXPECT_EQ(CheckStyleName(c.style).IsEmpty(), c.ok) << c.name;
    EXPECT_EQ(f.styles.Save(c.style), c.ok) << c.name;
    EXPECT_EQ(f.styles.Select(c.style), c.ok) << c.name;
    // An accepted name has been saved by now, so the checks below, which expect no folder and no
    // question, hold for refused names only.
    if (c.ok) continue;
    EXPECT_EQ(f.settings.m_strStyle, L"モノクローム") << c.name;
    EXPECT_TRUE(f.ui.questions.empty()) << c.name;
    // Save and Select have both refused the name, yet together they give one report.
    EXPECT_EQ(f.ui.reports.size(), 1u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("style"))) << c.name;
    // This is where "../x" would land if it were joined to the style folder's path.
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("x.style"))) << c.name;
  }
}

TEST(BalloonStyleFile, FailedSaveAndDeleteKeepTheStyle) {
  StyleFixture f;
  // The style folder cannot be made: a file stands in its place.
  WriteFileBytes(f.dir.file("style"), "not a folder");
  EXPECT_FALSE(f.styles.Save(L"赤"));
  EXPECT_EQ(f.settings.m_strStyle, L"モノクローム");
  ASSERT_EQ(f.ui.reports.size(), 1u);
  // Find returning 0 means the report begins with this sentence; whatever follows it is left open.
  EXPECT_EQ(f.ui.reports[0].Find(L"スタイル 「赤」 を保存できませんでした。"), 0);
  // The blocking file has to go, or the successful save further down could not create the folder.
  std::filesystem::remove(f.dir.file("style"));

  // Cancelled: nothing written.
  f.ui.answer = false;
  EXPECT_FALSE(f.styles.Save(L"赤"));
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("style/赤.style")));
  f.ui.answer = true;

  ASSERT_TRUE(f.styles.Save(L"赤"));
  EXPECT_EQ(f.settings.m_strStyle, L"赤");
  // A typed name without a file: reported, the style stays.
  EXPECT_FALSE(f.styles.Delete(L"無い"));
  EXPECT_EQ(f.settings.m_strStyle, L"赤");
  // One report from the failed save and one from this delete: the cancelled save in between added
  // none.
  EXPECT_EQ(f.ui.reports.size(), 2u);
  ASSERT_TRUE(f.styles.Delete(L"赤"));
  EXPECT_EQ(f.ui.questions.back(), L"現在選択されているスタイル 「赤」 を削除します。\r\nよろしいですか？");
  // Deleting the current style leaves no style selected, and with its only file gone List is an
  // empty optional again.
  EXPECT_TRUE(f.settings.m_strStyle.IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("style/赤.style")));
  EXPECT_FALSE(f.styles.List().has_value());
}

// --- the settings dialog's rules ------------------------------------------------------------

namespace {

// The stored settings are both what the dialog model reads and what it writes, so a test sees at
// once what was stored. Posts, samples and ends record the calls made to the balloon.
class FakePropHost : public IBalloonPropHost {
 public:
  CBalloonSettings GetBalloonSettings() override { return stored; }
  void StoreBalloonSettings(const CBalloonSettings& s) override { stored = s; }
  bool IsBalloonVisible() override { return visible; }
  int NewMailCount() override { return mails; }
  void PostBalloon(UINT flags) override { posts.push_back(flags); }
  void PostSampleBalloon() override { ++samples; }
  void EndSample(bool rebuild) override { ends.push_back(rebuild); }

  CBalloonSettings stored = DefaultLook();
  bool visible = true;
  int mails = 3;
  std::vector<UINT> posts;
  int samples = 0;
  std::vector<bool> ends;
};

}  // namespace

TEST(BalloonPropDlg, WidthListAndIconList) {
  const std::vector<int> widths = BalloonWidthValues();
  ASSERT_EQ(widths.size(), 11u);
  EXPECT_EQ(widths.front(), 100);
  EXPECT_EQ(widths[9], 1000);
  EXPECT_EQ(widths.back(), 9999);
  // The list and the settings use different values for "no limit": 9999 in the list is -1 in the
  // settings, while other widths such as 300 pass unchanged. Icons do the same with list position
  // 8 and -1.
  EXPECT_EQ(BalloonWidthFromList(9999), -1);
  EXPECT_EQ(BalloonWidthToList(-1), 9999);
  EXPECT_EQ(BalloonWidthFromList(300), 300);
  EXPECT_EQ(BalloonWidthText(9999), L"既定値");
  EXPECT_EQ(BalloonWidthText(300), L"300 px");
  EXPECT_EQ(BalloonIconFromList(8), -1);
  EXPECT_EQ(BalloonIconToList(-1), 8);
  EXPECT_EQ(BalloonIconToList(5), 5);
}

TEST(BalloonPropDlg, ChangesTellAVisibleBalloon) {
  struct Case {
    int control;
    bool visible;
    std::vector<UINT> posts;
  };
  // An expected {0} is one post with no flags, while {} is no post at all. The style row's 248 is
  // 8+16+32+64+128, the bits of the five look controls above it together.
  const Case cases[] = {
      {kIdcBalloonTitleColor, true, {8 | 4}},  {kIdcBalloonTextColor, true, {16 | 4}},
      {kIdcBalloonBackColor, true, {32 | 4}},  {kIdcBalloonBorderColor, true, {64 | 4}},
      {kIdcBalloonWidth, true, {128 | 4}},     {kIdcBalloonIcon, true, {0}},
      {kIdcBalloonFirstSec, true, {0}},        {kIdcBalloonSec, true, {}},
      {kIdcBalloonCloseByClick, true, {}},     {kIdcBalloonTitleColor, false, {}},
      {kIdcBalloonStyle, true, {248 | 4}},
  };
  for (const Case& c : cases) {
    FakePropHost host;
    host.visible = c.visible;
    CNotifyBalloonPropModel model(host);
    model.Open();
    // Open can post by itself, as it does for a hidden balloon with three new mails, so its posts
    // are dropped before counting.
    host.posts.clear();
    // The title colour is edited whichever control is reported. It must be stored each time, so
    // Changed stores all values, and the posted flags follow from the control, not from what
    // differs.
    model.Values().m_nTitleColor = 0x112233;
    model.Changed(c.control);  // not ready yet: nothing
    EXPECT_EQ(host.stored.m_nTitleColor, 0x505050) << c.control;
    model.SetReady(true);
    model.Changed(c.control);
    EXPECT_EQ(host.stored.m_nTitleColor, 0x112233) << c.control;
    EXPECT_EQ(host.posts, c.posts) << c.control;
  }
}

TEST(BalloonPropDlg, WidthDefaultStoresNoLimit) {
  FakePropHost host;
  CNotifyBalloonPropModel model(host);
  model.Open();
  model.SetReady(true);
  model.Values().m_nWidthLimit = BalloonWidthFromList(9999);
  model.Changed(kIdcBalloonWidth);
  EXPECT_EQ(host.stored.m_nWidthLimit, -1);
}

TEST(BalloonPropDlg, CancelRestoresAndTellsTheBalloon) {
  FakePropHost host;
  CNotifyBalloonPropModel model(host);
  model.Open();
  EXPECT_FALSE(model.IsSampleMode());
  EXPECT_TRUE(host.posts.empty());  // shown already: no preview asked
  model.SetReady(true);
  model.Values().m_nTitleColor = 0xFF;
  model.Changed(kIdcBalloonTitleColor);
  model.Values().m_nIcon = 5;
  model.Changed(kIdcBalloonIcon);
  // Drops the posts of the two changes, so that what remains below comes from OnCancel alone.
  host.posts.clear();
  EXPECT_TRUE(model.OnCancel());
  EXPECT_EQ(host.stored.m_nTitleColor, 0x505050);
  EXPECT_EQ(host.stored.m_nIcon, 0);
  // Two controls were changed, but cancelling tells the balloon once. The flags are 224|4, which
  // is 228.
  EXPECT_EQ(host.posts, std::vector<UINT>{224 | 4});
  EXPECT_TRUE(host.ends.empty());

  // Nothing changed: nothing told.
  FakePropHost quiet;
  // With nothing to restore, OnCancel returns false and posts nothing; above, it returned true
  // after putting the old settings back.
  CNotifyBalloonPropModel same(quiet);
  same.Open();
  EXPECT_FALSE(same.OnCancel());
  EXPECT_TRUE(quiet.posts.empty());
}

TEST(BalloonPropDlg, SampleModeShowsAndEndsTheSample) {
  struct Case {
    int mails;
    bool visible;
    bool sample;
    int samples;
    std::vector<UINT> posts;
  };
  // Three new mails without a visible balloon need no sample: Open posts once with no flags. With
  // one mail or none, Open asks for the sample.
  const Case cases[] = {
      {1, true, true, 1, {}},   // one mail: the sample shows instead
      {0, false, true, 1, {}},
      {3, false, false, 0, {0}},  // new mails but no balloon: shown with them
  };
  for (const Case& c : cases) {
    FakePropHost host;
    host.mails = c.mails;
    host.visible = c.visible;
    CNotifyBalloonPropModel model(host);
    model.Open();
    EXPECT_EQ(model.IsSampleMode(), c.sample) << c.mails;
    EXPECT_EQ(host.samples, c.samples) << c.mails;
    EXPECT_EQ(host.posts, c.posts) << c.mails;
    // Reshow repeats what Open asked for, so the sample count doubles: 1 becomes 2, and 0 stays 0.
    model.Reshow();
    EXPECT_EQ(host.samples, c.samples * 2) << c.mails;
    model.OnOK();
    // OnOK ends a running sample exactly once and passes on whether a balloon was visible: true in
    // the first case, false in the second. Without a sample there is nothing to end.
    if (c.sample)
      EXPECT_EQ(host.ends, std::vector<bool>{c.visible}) << c.mails;
    else
      EXPECT_TRUE(host.ends.empty()) << c.mails;
  }
}
