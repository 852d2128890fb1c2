// The mail HTML view's settings as the mail window hands them over: the
// exclusion lists reach the treatment at each display, and the sender the
// dialog before all images adds goes into its list and file once, as the
// list's editor in the HTML mail settings would save it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "arrival/mail_html_settings.h"
#include "htmlview/html_treatment.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

class FakeLists : public IMailHtmlExclusionLists {
 public:
  explicit FakeLists(const TempDir& dir) : m_dir(dir) {}
  CStringArray* ListOf(UrlList list) override { return present ? &lists[list] : nullptr; }
  CString FileOf(UrlList list) const override { return m_dir.wfile(FileName(list)); }
  static std::string FileName(UrlList list) { return CStringA(GetUrlListName(list)).GetString() + std::string(".txt"); }
  std::map<UrlList, CStringArray> lists;
  bool present = true;

 private:
  const TempDir& m_dir;
};

class MailHtmlSettingsTest : public testing::Test {
 protected:
  RecordingAppServices app;
  TempDir dir;
  FakeLists lists{dir};
  CAppSettings settings;
};

TEST_F(MailHtmlSettingsTest, EveryExclusionListReachesTheTreatment) {
  const UrlList each[] = {UrlList::HtmlImgHideUrlExclude,     UrlList::HtmlImgHideAddrExclude,
                          UrlList::HtmlDetectFakeUrlExclude,  UrlList::HtmlDetectFakeAddrExclude,
                          UrlList::HtmlDetectHideAddrExclude, UrlList::HtmlDisableAddrExclude};
  for (UrlList l : each) lists.lists[l].Add(GetUrlListName(l));
  const CHtmlTreatmentSettings t = MakeMailHtmlViewSettings(settings, 96, &lists).treatment;
  EXPECT_EQ(t.imgHideUrlExc, std::vector<std::wstring>{L"HtmlImgHideUrlExclude"});
  EXPECT_EQ(t.imgHideAddrExc, std::vector<std::wstring>{L"HtmlImgHideAddrExclude"});
  EXPECT_EQ(t.detectFakeUrlExc, std::vector<std::wstring>{L"HtmlDetectFakeUrlExclude"});
  EXPECT_EQ(t.detectFakeAddrExc, std::vector<std::wstring>{L"HtmlDetectFakeAddrExclude"});
  EXPECT_EQ(t.detectHideAddrExc, std::vector<std::wstring>{L"HtmlDetectHideAddrExclude"});
  EXPECT_EQ(t.protectAddrExc, std::vector<std::wstring>{L"HtmlDisableAddrExclude"});
  // Without the program's lists every list is empty.
  EXPECT_TRUE(MakeMailHtmlViewSettings(settings, 96).treatment.imgHideAddrExc.empty());
}

TEST_F(MailHtmlSettingsTest, TheSenderIsAddedOnceAndSavedAsTheListEditorSavesIt) {
  CStringArray& list = lists.lists[UrlList::HtmlImgHideAddrExclude];
  list.Add(L"old@shop.example");
  struct Row {
    const wchar_t* sender;
    bool added;
  };
  const Row rows[] = {
      {L"  News@Mail.example \t", true},  // trimmed, its case kept
      {L"news@MAIL.EXAMPLE", false},      // there already, in another case
      {L"OLD@shop.example", false},
      {L"", false},
      {L" \u3000 ", false},               // nothing once trimmed: it would exempt every sender
      {L"a@b.example\r\nc@d.example", false},
      {L"a\x01@b.example", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(AddImageSenderException(lists, r.sender), r.added) << CStringA(CString(r.sender)).GetString();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[1], CString(L"News@Mail.example"));
  // Byte for byte the file the list's editor writes for the same entries.
  CStringArray edited;
  edited.Add(L"old@shop.example");
  edited.Add(L"News@Mail.example");
  ASSERT_TRUE(SaveUrlFile(dir.wfile("edited.txt"), edited));
  EXPECT_EQ(ReadFileBytes(dir.file(FakeLists::FileName(UrlList::HtmlImgHideAddrExclude))),
            ReadFileBytes(dir.file("edited.txt")));
  // The next display leaves the sender's images alone.
  const CHtmlTreatmentSettings t = MakeMailHtmlViewSettings(settings, 96, &lists).treatment;
  EXPECT_TRUE(CHtmlTreatment::IsSenderExcluded(L"news@mail.example", t.imgHideAddrExc));
  // No list in the program: nothing is added, nothing written.
  lists.present = false;
  EXPECT_FALSE(AddImageSenderException(lists, L"other@x.example"));
}

}  // namespace
