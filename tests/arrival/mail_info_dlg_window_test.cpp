// The mail window in-process on a parsed mail: its tabs and toolbars, the
// header tab's field tips, the title's invisible characters as marks that
// copy as they are, and the status bar's texts. Each case saves a
// screenshot.
#include "arrival/mail_info_dlg_window.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include "arrival/info_edit_ctrl_window.h"
#include "arrival/mail_html_pane_window.h"
#include "arrival/mail_html_settings.h"
#include "arrival/mail_window_port_wx.h"
#include "controls/controls_host.h"
#include "controls/ex_tab_ctrl_window.h"
#include "controls/mail_header_pane_window.h"
#include "controls/wx_text.h"
#include "htmlview/mail_html_view.h"
#include "htmlview/mail_html_show_img_dlg.h"
#include "htmlview/mail_html_show_img_dlg_window.h"
#include "htmlview/mail_html_view_window.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/mail_text_views.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/wx_test.h"

namespace {

std::unique_ptr<CMailInfo> ParseText(const std::string& text) {
  auto mail = std::make_unique<CMailInfo>();
  CStringListA lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    lines.AddTail(CStringA(line.c_str()));
    start = end + 1;
  }
  lines.AddTail(CStringA("."));
  CMailParser parser(mail.get(), nullptr);
  parser.ParseMail(lines);
  return mail;
}

const char kHtmlMail[] =
    "From: Alice <alice@example.com>\n"
    "To: bob@example.com\n"
    "Subject: =?UTF-8?B?5Lya6K2w44Gu44GK55+l44KJ44Gb?=\n"
    "Date: Thu, 17 Dec 2026 10:00:00 +0900\n"
    "X-SPAM-MARK: no\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: text/plain; charset=\"ISO-2022-JP\"\n"
    "\n"
    "Hello Bob,\n"
    "the meeting is at ten.\n"
    "--b1\n"
    "Content-Type: text/html; charset=us-ascii\n"
    "\n"
    "<html><body><p>Hello <b>Bob</b></p></body></html>\n"
    "--b1--\n";

// The settings the window reads, as a first start has them.
class TestControlsHost : public IControlsHost {
 public:
  TestControlsHost() {
    settings.general.m_bContentsLineBreak = TRUE;
    settings.general.m_bContentsCtrlChar = TRUE;
    settings.general.m_nContentsPosX = settings.general.m_nContentsPosY = -1;
    settings.htmlMail.m_bHtmlDetectHideInvisibleChar = TRUE;
    settings.htmlMail.m_bHtmlImgHideOnOpen = TRUE;
    settings.display.m_nInfoCompactLinesMailContents = 6;
    settings.display.m_strFontNameMailContents = settings.display.m_strFontNameMailContentsInfo = L"IPAGothic";
    settings.display.m_nFontSizeMailContents = 90;
    settings.display.m_nFontSizeMailContentsInfo = 80;
    metrics.SetDpiMetrics(96);
    metrics.UpdateViewMetrics(100);
    m_previous = SetControlsHost(this);
  }
  ~TestControlsHost() override { SetControlsHost(m_previous); }
  CAppSettings& Settings() override { return settings; }
  const CWindowMetrics& Metrics() override { return metrics; }
  bool IsSettingsGroupChanged(ESettingsGroup) override { return false; }
  void ReserveSettingsSave() override { ++saves; }
  CAppSettings settings;
  CWindowMetrics metrics;
  int saves = 0;

 private:
  IControlsHost* m_previous = nullptr;
};

struct MailWindowFixture : ::testing::Test {
  TestMailModelHost host;
  TestControlsHost controls;
  CMailHtmlDialogs dialogs;  // none unless a case gives them
  MailHtmlPaneMaker pane;    // the stand-in pane unless a case gives one
  CMailInfoDlg* Open(CMailInfo& mail, const CString& summary) {
    auto* dlg = new CMailInfoDlg(nullptr, pane, [] {}, dialogs);
    dlg->SetSize(40, 40, 640, 520);
    dlg->Show();
    dlg->SetMailInfo(mail, 0, summary, CString());
    dlg->ShowMail();
    EXPECT_TRUE(WaitUntilShown(dlg));
    dlg->StatusBar().CarryOut();
    WaitUntilPainted(dlg);
    return dlg;
  }
};

TEST_F(MailWindowFixture, TabsToolbarsAndTheStatusBar) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto mail = ParseText(kHtmlMail);
  ASSERT_TRUE(mail->m_bTextHtml);
  CMailInfoDlg* dlg = Open(*mail, L"Alice <alice@example.com>\r\n会議のお知らせ\r\n2026/12/17 10:00");
  EXPECT_EQ(dlg->GetTitle().ToStdWstring(), L"会議のお知らせ");
  EXPECT_EQ(dlg->TabCtrl().GetItemCount(), 3);
  ASSERT_EQ(dlg->GetCurrentTab(), kMailTabBody);
  COwnerDrawEdit* body = dlg->GetVisiblePane();
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->GetEditText().Find(L"the meeting is at ten."), -1);
  // The body tab of a multipart mail: the text toolbar and the multipart
  // toolbar; the HTML settings button says why it does not act.
  EXPECT_TRUE(dlg->Toolbar(kTbTextBody).GetWindow()->IsShown());
  EXPECT_TRUE(dlg->Toolbar(kTbMultipart).GetWindow()->IsShown());
  EXPECT_FALSE(dlg->Toolbar(kTbTextBody).IsButtonEnabled(kCmdMailHtmlSettings));
  EXPECT_NE(dlg->Toolbar(kTbTextBody).GetButtonTip(kCmdMailHtmlSettings).Find(L"まだ使えません"), -1);
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).ToStdWstring(), L"テキストパート 2 行");
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-body").empty());

  dlg->SelectTab(kMailTabHeader, false);
  dlg->StatusBar().CarryOut();
  auto* header = dynamic_cast<CHeaderFieldEdit*>(dlg->GetVisiblePane());
  ASSERT_NE(header, nullptr);
  EXPECT_NE(header->GetEditText().Find(L"X-SPAM-MARK: no"), -1);
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).Left(4).ToStdWstring(), L"ヘッダ ");
  // The tip over a field name, found where the control draws it.
  const int line = header->LineFromPosition(header->FindText(0, header->GetLength(), "X-SPAM-MARK"));
  const wxPoint at = header->PointFromPosition(header->PositionFromLine(line)) + wxPoint(6, 4);
  const CHeaderFieldTip tip = header->TipAtPoint(at);
  EXPECT_TRUE(tip.show);
  EXPECT_EQ(tip.text, CString(L"迷惑メールマーク"));
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-header").empty());

  dlg->SelectTab(kMailTabHtml, false);
  dlg->StatusBar().CarryOut();
  EXPECT_TRUE(dlg->Toolbar(kTbHtml).GetWindow()->IsShown());
  EXPECT_TRUE(dlg->Toolbar(kTbHtmlView).GetWindow()->IsShown());
  EXPECT_FALSE(dlg->Toolbar(kTbHtml).IsButtonEnabled(kCmdMailHtmlInfo));
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-html").empty());
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// With the HTML dialogs: 551 asks for the browser pages from the body tab
// and for all pages from the HTML tab, 115 opens and closes the
// information; the buttons show what the windows report.
TEST_F(MailWindowFixture, TheHtmlButtonsReachTheirDialogs) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::vector<int> modes;
  bool settingsOpen = false, infoOpen = false;
  dialogs.toggleSettings = [&](CMailInfoDlg& dlg, int mode, int) {
    modes.push_back(mode);
    settingsOpen = !settingsOpen;
    dlg.CheckHtmlSettingsButton(settingsOpen);
  };
  dialogs.isSettingsOpen = [&] { return settingsOpen; };
  dialogs.showInfo = [&](CMailInfoDlg&, bool open) { infoOpen = open; };
  dialogs.isInfoOpen = [&] { return infoOpen; };
  auto mail = ParseText(kHtmlMail);
  CMailInfoDlg* dlg = Open(*mail, L"Alice <alice@example.com>\r\n会議のお知らせ\r\n2026/12/17 10:00");
  ASSERT_EQ(dlg->GetCurrentTab(), kMailTabBody);
  EXPECT_TRUE(dlg->Toolbar(kTbTextBody).IsButtonEnabled(kCmdMailHtmlSettings));
  EXPECT_EQ(dlg->Toolbar(kTbTextBody).GetButtonTip(kCmdMailHtmlSettings), CString(L"ブラウザの設定"));
  dlg->ClickButton(kCmdMailHtmlSettings);
  dlg->ClickButton(kCmdMailHtmlSettings);
  dlg->SelectTab(kMailTabHtml, false);
  dlg->ClickButton(kCmdMailHtmlSettings);
  EXPECT_EQ(modes, (std::vector<int>{0, 0, 1}));
  EXPECT_TRUE(dlg->Toolbar(kTbHtml).IsButtonChecked(kCmdMailHtmlSettings));
  dlg->ClickButton(kCmdMailHtmlInfo);
  EXPECT_TRUE(infoOpen);
  EXPECT_TRUE(dlg->Toolbar(kTbHtml).IsButtonChecked(kCmdMailHtmlInfo));
  dlg->StatusBar().CarryOut();
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-html-dialogs").empty());
  dlg->ClickButton(kCmdMailHtmlInfo);
  EXPECT_FALSE(infoOpen);
  EXPECT_FALSE(dlg->Toolbar(kTbHtml).IsButtonChecked(kCmdMailHtmlInfo));
  // Closing the window closes the information first.
  dlg->ClickButton(kCmdMailHtmlInfo);
  dlg->Close();
  EXPECT_FALSE(infoOpen);
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// The HTML view's menus reach the same dialogs through the window: the
// settings with all pages on the page the view names, the information;
// each once while it is open.
TEST_F(MailWindowFixture, TheHtmlViewReachesTheWindowsDialogs) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::vector<std::pair<int, int>> settings;
  int infos = 0;
  bool settingsOpen = false, infoOpen = false;
  dialogs.toggleSettings = [&](CMailInfoDlg&, int mode, int page) {
    settings.emplace_back(mode, page);
    settingsOpen = true;
  };
  dialogs.isSettingsOpen = [&] { return settingsOpen; };
  dialogs.showInfo = [&](CMailInfoDlg&, bool open) {
    infos += open ? 1 : 0;
    infoOpen = open;
  };
  dialogs.isInfoOpen = [&] { return infoOpen; };
  pane = CMailHtmlPaneWx::Maker(CMailHtmlServices());
  auto mail = ParseText(kHtmlMail);
  CMailInfoDlg* dlg = Open(*mail, L"Alice <alice@example.com>\r\n会議のお知らせ\r\n2026/12/17 10:00");
  dlg->SelectTab(kMailTabHtml, false);
  auto* view = dynamic_cast<CMailHtmlPaneWx*>(dlg->HtmlPane());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->HasHtmlDialogs());
  view->OpenHtmlSettings(3);
  view->OpenHtmlSettings(2);
  EXPECT_EQ(settings, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_TRUE(view->IsHtmlSettingsOpen());
  view->OpenHtmlInfo();
  view->OpenHtmlInfo();
  EXPECT_EQ(infos, 1);
  EXPECT_TRUE(view->IsHtmlInfoOpen());
  // The page in place: its load ended and the window was given back.
  wxWindow* loading = dlg->FindWindow(kIdcMailInfoLoading);
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(RunWxLoopUntil(
      [&] {
        const CMailHtmlView& v = view->GetViewWindow()->View();
        return v.m_pDisplayedMail == mail.get() && !v.m_bLoading && !loading->IsShown();
      },
      10000));
  dlg->StatusBar().CarryOut();
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-html-view-dialogs").empty());
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// The exclusion lists as the program keeps them: the image list in a file
// of the test's own.
class TestExclusionLists : public IMailHtmlExclusionLists {
 public:
  CStringArray* ListOf(UrlList list) override { return list == UrlList::HtmlImgHideAddrExclude ? &images : &others; }
  CString FileOf(UrlList) const override { return dir.wfile("ImgHideAddrExc.txt"); }
  TempDir dir;
  CStringArray images, others;
};

// A mail with an always-hidden image: all its images shown through the
// dialog, whose box adds the sender to the image exclusion list; the list
// is saved and the next display reads it.
TEST_F(MailWindowFixture, ShowingAllImagesExcludesTheSenderOnRequest) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  controls.settings.htmlMail.m_bHtmlImgHideCondOnePixel = TRUE;
  TestExclusionLists lists;
  CMailHtmlServices services;
  services.lists = &lists;
  bool entryOpen = false;
  services.isSpamEntryDialogOpen = [&entryOpen] { return entryOpen; };
  pane = CMailHtmlPaneWx::Maker(services);
  auto mail = ParseText(
      "From: Shop <News@Shop.example>\nSubject: sale\nMIME-Version: 1.0\n"
      "Content-Type: text/html; charset=us-ascii\n\n"
      "<html><body><p>Sale</p><img src=\"http://127.0.0.1:9/p.gif\" width=\"1\" height=\"1\"></body></html>\n");
  mail->PrepareDisplayData();  // as a fetch leaves it: the sender's address
  CMailInfoDlg* dlg = Open(*mail, L"Shop <News@Shop.example>\r\nsale");
  dlg->SelectTab(kMailTabHtml, false);
  auto* view = dynamic_cast<CMailHtmlPaneWx*>(dlg->HtmlPane());
  ASSERT_NE(view, nullptr);
  CMailHtmlView& v = view->GetViewWindow()->View();
  ASSERT_TRUE(RunWxLoopUntil([&] { return v.m_pDisplayedMail == mail.get() && !v.m_bLoading; }, 10000));
  ASSERT_GT(v.m_nHiddenImages, 0);
  // The view's host tells whether a spam entry's dialog is open (the add
  // items' icons follow it).
  EXPECT_FALSE(view->IsSpamEntryDialogOpen());
  entryOpen = true;
  EXPECT_TRUE(view->IsSpamEntryDialogOpen());
  entryOpen = false;
  // The dialog answered as the user does: the box checked, then OK.
  bool answered = false;
  wxTimer answer;
  answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* modal = dynamic_cast<wxDialog*>(w); answered && modal && modal->IsModal()) {
        // Still up after the answer (or a box over it): a failed check
        // must not hang the test.
        ADD_FAILURE() << "a dialog is still up: " << modal->GetTitle();
        modal->EndModal(wxID_ABORT);
        return;
      }
      auto* box = dynamic_cast<CMailHtmlShowImgDlg*>(w);
      if (!box || !box->IsModal()) continue;
      answered = true;
      auto* exclude = dynamic_cast<wxCheckBox*>(box->FindWindow(kIdcShowImgExclude));
      EXPECT_NE(exclude, nullptr);
      if (!exclude) return;
      exclude->SetValue(true);
      wxCommandEvent checked(wxEVT_CHECKBOX, exclude->GetId());
      checked.SetEventObject(exclude);
      checked.SetInt(1);
      exclude->ProcessWindowEvent(checked);
      WaitUntilPainted(box);
      EXPECT_FALSE(SaveWindowScreenshot(box, "mail-window-show-images").empty());
      ClickButton(box->FindWindow(wxID_OK));
      return;
    }
  });
  answer.Start(20);
  v.RunMenuCommand(32920);  // the view's menu item that shows all images
  answer.Stop();
  EXPECT_TRUE(answered);
  ASSERT_EQ(lists.images.GetCount(), 1);
  EXPECT_EQ(lists.images[0], CString(L"news@shop.example"));
  EXPECT_FALSE(ReadFileBytes(lists.dir.file("ImgHideAddrExc.txt")).empty());
  EXPECT_EQ(view->GetViewSettings().treatment.imgHideAddrExc, std::vector<std::wstring>{L"news@shop.example"});
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

TEST_F(MailWindowFixture, TheTitlesInvisibleCharactersAreMarkedAndCopiedAsTheyAre) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto mail = ParseText("From: a@example.com\nSubject: plain\n\nbody\n");
  CMailInfoDlg* dlg = Open(*mail, L"a@example.com\r\nA\u200BB \U000E0041 tag");
  CInfoEditCtrl* info = dlg->GetInfoEdit();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->HasInvisibleChars());
  // A title with invisible characters gets its title toolbar.
  dlg->RecalcLayout(true);
  EXPECT_TRUE(dlg->Toolbar(kTbTitleBody).GetWindow()->IsShown());
  info->SetShowMarks(true);
  EXPECT_TRUE(info->IsShowingMarks());
  // Each invisible character one blank, the tag character included.
  EXPECT_EQ(info->GetLineText(1).ToStdWstring(), L"A B   tag");
  const int second = info->PositionFromLine(1);
  info->SetSelection(second, info->GetLineEndPosition(1));
  EXPECT_EQ(info->GetSelText(), CString(L"A\u200BB \U000E0041 tag"));
  EXPECT_EQ(info->TipAt(info->IndexFromPos(second) + 1), CString(L"（不可視文字: ゼロ幅スペース U+200B）"));
  EXPECT_EQ(info->TipAt(info->IndexFromPos(second) + 4), CString(L"（不可視文字: タグA U+E0041）"));
  // Pointing at the mark: the element tooltip, titled "隠し要素".
  const wxPoint mark = info->PointFromPosition(info->PositionAfter(second));
  info->PointAt(wxPoint(mark.x + 3, mark.y + info->TextHeight(1) / 2));
  EXPECT_EQ(info->ElementTip().Rules().GetDescription().title, L"隠し要素");
  EXPECT_NE(info->ElementTip().Rules().GetDescription().body.find(L"ゼロ幅スペース"), std::wstring::npos);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-marks").empty());
  info->SetShowMarks(false);
  EXPECT_EQ(info->GetLineText(1).ToStdWstring(), L"A\u200BB \U000E0041 tag");
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// The HTML tab's pane as a page that found a bit of everything.
class FoundEverythingPane : public IMailHtmlPane {
 public:
  explicit FoundEverythingPane(wxWindow* parent) : m_pPanel(new wxPanel(parent)) { m_pPanel->Hide(); }
  wxWindow* GetWindow() override { return m_pPanel; }
  void StartDisplay(CMailInfo& mail, bool) override { m_pMail = &mail; }
  const CMailInfo* GetDisplayedMail() const override { return m_pMail; }
  CHtmlFindings GetFindings() const override {
    CHtmlFindings f;
    f.noteHidden = f.noteMarked = f.noteFake = true;
    f.hiddenTotal = 2;
    f.neutralised[kRefScript] = true;
    f.detected[kRefStyleSheet] = true;
    f.neutralised[kRefBackground] = true;
    f.styleSplit = true;
    return f;
  }
  void SetHideImages(bool) override {}

 private:
  wxPanel* m_pPanel;
  const CMailInfo* m_pMail = nullptr;
};

TEST_F(MailWindowFixture, TheStatusBarShowsWhatThePageFoundWithTips) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto mail = ParseText(kHtmlMail);
  auto* dlg = new CMailInfoDlg(
      nullptr, [](wxWindow* parent) { return std::make_unique<FoundEverythingPane>(parent); }, [] {});
  dlg->SetSize(40, 40, 640, 520);
  dlg->Show();
  dlg->SetMailInfo(*mail, 0, L"Alice <alice@example.com>\r\n会議のお知らせ", CString());
  dlg->ShowMail();
  ASSERT_TRUE(WaitUntilShown(dlg));
  dlg->SelectTab(kMailTabHtml, false);
  dlg->StatusBar().CarryOut();
  CMailInfoStatusBar& bar = dlg->StatusBar();
  // Hidden and fake icons, then the summary, then the protections' icons.
  EXPECT_EQ(bar.GetStatusText(3).ToStdWstring(), L"隠し要素・偽装リンクが存在します．");
  EXPECT_EQ(bar.GetPartTip(1), CString(L"隠し要素を検出しました"));
  EXPECT_EQ(bar.GetPartTip(2), CString(L"偽装リンクを検出しました"));
  EXPECT_EQ(bar.GetPartTip(4), CString(L"スクリプトを検出し無効化しました"));
  EXPECT_EQ(bar.GetPartTip(5), CString(L"外部スタイルシート参照を検出しました"));
  EXPECT_EQ(bar.GetPartTip(6), CString(L"外部背景画像参照を検出し無効化しました"));
  EXPECT_EQ(bar.GetPartTip(7), CString(L"<style>タグを検出しました"));
  bool grey = true;
  EXPECT_EQ(bar.FindItemByPart(4, grey), 596u);
  EXPECT_FALSE(grey);
  EXPECT_EQ(bar.FindItemByPart(3, grey), 0u);  // the summary has no icon
  // A hover's note replaces the summary until the note is reset.
  // A link's note comes with the link icon before it.
  bar.SetNoteNow(kStatusNote, L"http://example.com/", kNoteIconStatusLink);
  EXPECT_EQ(bar.GetStatusText(3).ToStdWstring(), L"http://example.com/");
  EXPECT_EQ(bar.GetNoteIcon(), static_cast<UINT>(kNoteIconStatusLink));
  EXPECT_EQ(bar.GetNotePart(), 3);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-status-link-note").empty());
  // The cancelled click's note, longer than its part: it stops before the
  // icons after it, and the part's tip holds it whole.
  const wchar_t* cancelled = L"安全のためクリックによるアクセスをキャンセルしました";
  dlg->SetSize(40, 40, 420, 520);
  bar.SetNoteNow(kStatusNote, cancelled, 0);
  bar.Refresh();
  bar.Update();
  WaitUntilPainted(dlg);
  EXPECT_EQ(bar.GetStatusText(3).ToStdWstring(), cancelled);
  EXPECT_TRUE(bar.GetField(3).IsEllipsized());
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-status-cancelled-note").empty());
  dlg->SetSize(40, 40, 640, 520);
  bar.SetNoteNow(kStatusResetNote);
  EXPECT_EQ(bar.GetStatusText(3).ToStdWstring(), L"隠し要素・偽装リンクが存在します．");
  EXPECT_EQ(bar.GetNoteIcon(), 0u);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-status-icons").empty());
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// A request made before the window has a mail waits for it (no timer
// runs meanwhile), and Esc closes the window.
TEST_F(MailWindowFixture, AStatusRequestWaitsForTheMailAndEscCloses) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto mail = ParseText("From: a@example.com\nSubject: s\n\nline one\nline two\n");
  bool gone = false;
  auto* dlg = new CMailInfoDlg(nullptr, nullptr, [&] { gone = true; });
  dlg->Show();
  ASSERT_TRUE(WaitUntilShown(dlg));
  dlg->StatusBar().SetNote(kStatusFull | kStatusCaret);
  EXPECT_FALSE(dlg->StatusBar().CarryOut());
  EXPECT_TRUE(dlg->StatusBar().IsRequestPending());
  dlg->SetMailInfo(*mail, 0, L"a@example.com\r\ns", CString());
  // The request asked for before the mail is carried out once it is set.
  EXPECT_TRUE(RunWxLoopUntil([&] { return !dlg->StatusBar().IsRequestPending(); }));
  dlg->ShowMail();
  dlg->StatusBar().CarryOut();
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).ToStdWstring(), L"本文 2 行");
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-plain").empty());
  wxKeyEvent esc(wxEVT_CHAR_HOOK);
  esc.m_keyCode = WXK_ESCAPE;
  esc.SetEventObject(dlg);
  dlg->GetEventHandler()->SafelyProcessEvent(esc);
  EXPECT_TRUE(RunWxLoopUntil([&] { return gone; }));
}

// A long body: its preview at once with the loading text, the rest on
// the turn after. A window made narrower than its toolbars need is
// widened as the view metrics change.
TEST_F(MailWindowFixture, ALongBodyShowsItsPreviewFirstThenTheRest) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::string text = "From: a@example.com\nSubject: long\n\n";
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a long body, and some words more.\n";
  text += "THE-LAST-LINE\n";
  auto mail = ParseText(text);
  auto* dlg = new CMailInfoDlg(nullptr, nullptr, [] {});
  dlg->SetSize(40, 40, 640, 520);
  dlg->Show();
  ASSERT_TRUE(WaitUntilShown(dlg));
  CMailTextViews views(*mail);
  const CString preview = MakeMailPreview(views.GetBodyText(nullptr));
  ASSERT_FALSE(preview.IsEmpty());
  dlg->SetMailInfo(*mail, 0, L"a@example.com\r\nlong", preview);
  dlg->ShowMail();
  COwnerDrawEdit* body = dlg->GetVisiblePane();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(dlg->IsBodyRestPending());
  EXPECT_EQ(body->GetEditText().Find(L"THE-LAST-LINE"), -1);
  EXPECT_NE(body->GetEditText().Find(L"line 0 of"), -1);
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).ToStdWstring(), L"テキスト読み込み中...");
  EXPECT_TRUE(RunWxLoopUntil([&] { return !dlg->IsBodyRestPending() && !dlg->StatusBar().IsRequestPending(); }));
  EXPECT_NE(body->GetEditText().Find(L"THE-LAST-LINE"), -1);
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).ToStdWstring(), L"本文 401 行");
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-long-body").empty());

  // The same mail again, and the header tab picked before the rest came:
  // the rest waits for the body tab and is not loaded behind the header.
  dlg->SetMailInfo(*mail, 0, L"a@example.com\r\nlong", preview);
  dlg->ShowMail();
  EXPECT_TRUE(dlg->IsBodyRestPending());
  dlg->SelectTab(kMailTabHeader, false);
  EXPECT_TRUE(RunWxLoopUntil([&] { return !dlg->IsBodyRestPending(); }));
  EXPECT_EQ(body->GetEditText().Find(L"THE-LAST-LINE"), -1);
  dlg->SelectTab(kMailTabBody, false);
  EXPECT_TRUE(RunWxLoopUntil([&] { return !dlg->IsBodyRestPending() && !dlg->StatusBar().IsRequestPending(); }));
  EXPECT_NE(body->GetEditText().Find(L"THE-LAST-LINE"), -1);
  EXPECT_EQ(dlg->StatusBar().GetStatusText(1).ToStdWstring(), L"本文 401 行");

  // Narrower than the least width (the toolbars grew, say): widened.
  const int least = dlg->MinWidth();
  dlg->SetMinSize(wxSize(100, 100));
  dlg->SetSize(least - 120, 520);
  dlg->UpdateControlSizes();
  EXPECT_TRUE(RunWxLoopUntil([&] { return dlg->GetSize().x >= dlg->MinWidth(); }));
  EXPECT_GE(dlg->GetMinSize().x, least);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail-window-least-width").empty());
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// Exit closes the window while the selection of an attachment to open is
// on screen, from inside the question's own loop as exit's timer does:
// the question ends unanswered, the window goes once the question has,
// and nothing is opened.
TEST_F(MailWindowFixture, ExitWhileAnAttachmentQuestionIsOpen) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto mail = ParseText(
      "From: a@example.com\nSubject: two files\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
      "--b\nContent-Type: text/plain\n\nsee the files\n"
      "--b\nContent-Type: text/plain; name=\"q-close-first.txt\"\n"
      "Content-Disposition: attachment; filename=\"q-close-first.txt\"\n\nfirst\n"
      "--b\nContent-Type: text/plain; name=\"q-close-second.txt\"\n"
      "Content-Disposition: attachment; filename=\"q-close-second.txt\"\n\nsecond\n"
      "--b--\n");
  ASSERT_GE(mail->Extras().m_strAttachmentFileNames.GetSize(), 2);
  CWindowRegistry windows;
  CMailWindowPortWx port(windows);
  port.ShowMailWindow(*mail);
  CMailInfoDlg* dlg = port.GetWindow();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntilShown(dlg));
  dlg->RunCommand(kCmdMailOpenAttachment);
  bool asked = false, closedAtOnce = true;
  wxTimer exitTimer;
  exitTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    CMailInfoDlg* open = port.GetWindow();
    if (asked || !open || !open->IsAsking()) return;
    asked = true;
    wxDialog* question = open->AttachmentAsker().GetOpenQuestion();
    EXPECT_NE(dynamic_cast<CAttatchmentFileSelectDlg*>(question), nullptr);
    SaveWindowScreenshot(question, "mail-window-attachment-question");
    closedAtOnce = port.CloseForExit();
  });
  exitTimer.Start(20);
  EXPECT_TRUE(RunWxLoopUntil([&] { return asked && !port.IsMailWindowOpen(); }, 10000));
  exitTimer.Stop();
  EXPECT_TRUE(asked);
  // Refused while the question was up; exit's next try finds it gone.
  EXPECT_FALSE(closedAtOnce);
  EXPECT_TRUE(port.CloseForExit());
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
  EXPECT_TRUE(wxTopLevelWindows.empty());
  struct stat st {};
  EXPECT_NE(stat("q-close-first.txt", &st), 0);
}

TEST(AttachmentSelectWindow, TheFirstIsSelectedAndOpenTakesTheChosenOne) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CStringArray names;
  names.Add(L"見積書.pdf");
  names.Add(L"setup.exe");
  names.Add(L"写真 2026-12-17.jpg");
  auto* dlg = new CAttatchmentFileSelectDlg(nullptr, names);
  dlg->Show();
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(dlg->GetTitle().ToStdWstring(), L"開きたい添付ファイルを選択してください");
  EXPECT_EQ(dlg->GetList()->GetCount(), 3u);
  EXPECT_EQ(dlg->GetList()->GetSelection(), 0);
  EXPECT_EQ(dlg->GetChosenIndex(), -1);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "attachment-select").empty());
  dlg->GetList()->SetSelection(1);
  dlg->Choose();
  EXPECT_EQ(dlg->GetChosenIndex(), 1);
  dlg->Destroy();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// The questions are asked on the next turn of the loop and dropped when
// the window stops showing the mail before that.
TEST(AttachmentAskerWindow, AQuestionOfAMailNoLongerShownIsDropped) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
  CMailAttachmentAskerWx asker(frame);
  bool answered = false;
  CStringArray names;
  names.Add(L"a.pdf");
  asker.ChooseAttachment(names, [&](int) { answered = true; });
  asker.Forget();
  // The turn of the loop that would have asked it.
  wxTheApp->ProcessPendingEvents();
  EXPECT_FALSE(answered);
  frame->Destroy();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

}  // namespace

namespace {
// The HTML tab's pane as a page that loads until the test ends it, as the
// real one tells the window at the end of every load.
class SlowPane : public IMailHtmlPane {
 public:
  explicit SlowPane(wxWindow* parent) : m_pPanel(new wxPanel(parent)) { m_pPanel->Hide(); }
  wxWindow* GetWindow() override { return m_pPanel; }
  void StartDisplay(CMailInfo& mail, bool) override {
    m_pMail = &mail;
    ++starts;
  }
  const CMailInfo* GetDisplayedMail() const override { return m_pMail; }
  CHtmlFindings GetFindings() const override { return {}; }
  void SetHideImages(bool) override {}
  int starts = 0;

 private:
  wxPanel* m_pPanel;
  const CMailInfo* m_pMail = nullptr;
};
}  // namespace

// The list's selection settles on another HTML mail while the window
// shows its HTML tab: the window is disabled while the page loads, and
// enabled again when the page ends; a page that never ends leaves it
// disabled only until the pointer moves over the window.
TEST_F(MailWindowFixture, DisabledWhileItsPageLoadsUntilThePageEndsOrThePointerComes) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  controls.settings.general.m_nContentsPreferentialView = kMailTabHtml;
  auto first = ParseText(kHtmlMail);
  auto second = ParseText(kHtmlMail);
  auto third = ParseText(kHtmlMail);
  auto plain = ParseText("From: a@example.com\nSubject: plain\n\nonly text\n");
  SlowPane* page = nullptr;
  pane = [&page](wxWindow* parent) {
    auto made = std::make_unique<SlowPane>(parent);
    page = made.get();
    return made;
  };
  wxUIActionSimulator sim;
  // The pointer away from the window, as over the list.
  sim.MouseMove(900, 700);
  CMailInfoDlg* dlg = Open(*first, L"a\r\nfirst");
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(dlg->GetCurrentTab(), kMailTabHtml);
  EXPECT_TRUE(dlg->IsEnabled());
  const auto follow = [&](CMailInfo& mail) {
    dlg->SetDisableWhileLoading();
    dlg->SetMailInfo(mail, 0, L"a\r\nnext", CString());
    dlg->ShowMail();
  };

  // The next mail's page starts: disabled until the page has ended.
  follow(*second);
  EXPECT_EQ(page->starts, 2);
  EXPECT_FALSE(dlg->IsEnabled());
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail_window_disabled_while_loading").empty());
  dlg->EndDisableWhileLoading();
  EXPECT_TRUE(dlg->IsEnabled());
  EXPECT_FALSE(dlg->IsDisableWhileLoadingSet());

  // A page that never ends: the pointer moved over the window enables it.
  follow(*third);
  EXPECT_FALSE(dlg->IsEnabled());
  const wxRect r = dlg->GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  EXPECT_TRUE(RunWxLoopUntil([&] { return dlg->IsEnabled(); }));
  EXPECT_FALSE(dlg->IsDisableWhileLoadingSet());
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail_window_enabled_by_the_pointer").empty());

  // A mail without HTML starts no page: the window stays enabled.
  sim.MouseMove(900, 700);
  follow(*plain);
  EXPECT_TRUE(dlg->IsEnabled());
  dlg->Close();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}
