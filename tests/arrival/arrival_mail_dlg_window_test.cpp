// The arrived-mail list's fonts and texts on the display: it opens with the
// fonts of its settings on its trees and its detail text, takes a changed
// font as the view page hands it on (and keeps the one it has when the
// new size cannot be made), and shows its rows in a new date format at
// once; a stored format that is no time format shows no date.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/view_fonts.h"
#include "arrival/arrival_list_port_wx.h"
#include "arrival/arrival_mail_dlg_window.h"
#include "arrival/arrival_tree_ctrl_window.h"
#include "arrival/mail_info_dlg_window.h"
#include "arrival/mail_window_port_wx.h"
#include "controls/controls_host.h"
#include "controls/ex_edit_window.h"
#include "controls/info_pane_window.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

class ArrivalListWindowTest : public testing::Test {
 protected:
  ArrivalListWindowTest() : store(dir.wfile("keystore")), arrival(windows), mailWindow(windows) {
    env = MakeTestAppEnvironment(dir, store);
    CShellPorts ports;
    ports.arrival = &arrival;
    ports.mailWindow = &mailWindow;
    ports.windows = &windows;
    app = std::make_unique<CQuillonApp>(ports, env);
    arrival.Attach(app.get());
  }
  ~ArrivalListWindowTest() override {
    if (mailWindow.GetWindow()) mailWindow.GetWindow()->Destroy();
    RunWxLoopUntil([this] { return mailWindow.GetWindow() == nullptr; });
    if (CArrivalMailDlg* dlg = arrival.GetDlg()) dlg->Destroy();
    RunWxLoopUntil([this] { return arrival.GetDlg() == nullptr; });
    app->ExitInstance();
    arrival.Attach(nullptr);
  }
  // The program started with one account and two (or count) received
  // mails.
  CMainWnd& Start(int count = 2) {
    EXPECT_TRUE(app->InitInstance({}));
    loop.RunUntilIdle();
    EXPECT_TRUE(app->WaitForSaveThread(30000));
    CMainWnd& wnd = *app->GetMainWnd();
    auto* a = new CMailAccount;
    a->m_strMailAddress = L"alice@example.com";
    a->m_bEnabled = TRUE;
    wnd.Accounts().Add(a);
    const wchar_t* subjects[] = {L"Weekly report 週報", L"Lunch on Friday 金曜の昼食"};
    for (int i = 0; i < count; ++i) {
      auto* m = new CMailInfo;
      m->m_strSubject = i < 2 ? CString(subjects[i]) : CString(L"Notice ") + CString(std::to_wstring(i).c_str());
      m->m_strFrom = L"Taro <taro@example.com>";
      m->m_tDate = CTime(2024, 6, 10 + i % 20, 9, 30, 0);
      a->GetMailInfoList(0)->AddTail(m);
    }
    wnd.Accounts().CountNewMail(FALSE);
    return wnd;
  }
  CArrivalMailDlg* Open() {
    arrival.CreateArrivalMailDlg(FALSE, FALSE);
    CArrivalMailDlg* dlg = arrival.GetDlg();
    EXPECT_NE(dlg, nullptr);
    if (dlg) {
      EXPECT_TRUE(WaitUntilShown(dlg));
    }
    return dlg;
  }
  // The first mail's row as the tree shows it: its height and its text.
  static CArrivalTreeItem* FirstMail(CArrivalMailDlg& dlg) {
    for (const auto& g : dlg.Rows(0).GetGroups())
      if (!g.rows.empty()) return g.rows.front();
    return nullptr;
  }
  static int RowHeight(CArrivalMailDlg& dlg) {
    CArrivalMailTreeCtrl& tree = dlg.Tree(0);
    return tree.GetItemRect(CArrivalTreeDataModel::Wrap(FirstMail(dlg)), tree.GetColumn(0)).height;
  }
  static wxString RowText(CArrivalMailDlg& dlg, const CArrivalTreeItem* row = nullptr) {
    wxVariant value;
    dlg.Tree(0).Data().GetValue(value, CArrivalTreeDataModel::Wrap(row ? row : FirstMail(dlg)), 0);
    wxDataViewIconText cell;
    cell << value;
    return cell.GetText();
  }
  // The detail pane's text control (the first multi-line text of the
  // window).
  template <class T>
  static T* FindChild(wxWindow* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* c : w->GetChildren())
      if (T* t = FindChild<T>(c)) return t;
    return nullptr;
  }

  TempDir dir;
  CKeyStore store;
  CTestMessageLoop loop;
  CWindowRegistry windows;
  CArrivalListPortWx arrival;
  CMailWindowPortWx mailWindow;
  CAppEnvironment env;
  std::unique_ptr<CQuillonApp> app;
};

}  // namespace

TEST_F(ArrivalListWindowTest, OpensWithItsFontsAndTakesAChangedOneAtOnce) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_strFontNameTree = L"DejaVu Serif";
    s.display.m_nFontSizeTree = 140;
    s.display.m_strFontNameBody = L"IPAGothic";
    s.display.m_nFontSizeBody = 110;
  });
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(FirstMail(*dlg), nullptr);
  // Both trees, and the detail text, carry the stored fonts from the start.
  for (int tab = 0; tab < 2; ++tab) {
    EXPECT_EQ(dlg->Tree(tab).GetFont().GetFaceName(), "DejaVu Serif") << tab;
    EXPECT_DOUBLE_EQ(dlg->Tree(tab).GetFont().GetFractionalPointSize(), 14.0) << tab;
  }
  CExEdit* detail = dlg->DetailPane().GetTextView();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->StyleGetFaceName(wxSTC_STYLE_DEFAULT), "IPAGothic");
  EXPECT_DOUBLE_EQ(detail->StyleGetSizeFractional(wxSTC_STYLE_DEFAULT) / 100.0, 11.0);
  EXPECT_EQ(dlg->GetListFont(2).GetFaceName(), "IPAGothic");
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_font_opened").empty());
  const int bigRows = RowHeight(*dlg);

  // The view page changes the tree's font: the rows take it, smaller.
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_strFontNameTree = L"IPAGothic";
    s.display.m_nFontSizeTree = 80;
  });
  dlg->ApplyFont(kViewFontListTree, true);
  EXPECT_EQ(dlg->Tree(0).GetFont().GetFaceName(), "IPAGothic");
  EXPECT_DOUBLE_EQ(dlg->Tree(0).GetFont().GetFractionalPointSize(), 8.0);
  EXPECT_EQ(dlg->Tree(1).GetFont().GetFaceName(), "IPAGothic");
  ASSERT_TRUE(RunWxLoopUntil([&] { return RowHeight(*dlg) < bigRows; })) << RowHeight(*dlg) << " " << bigRows;
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_font_applied").empty());

  // A size that cannot be made leaves the trees the font they have.
  wnd.EditSettings([](CAppSettings& s) { s.display.m_nFontSizeTree = 0; });
  dlg->ApplyFont(kViewFontListTree, true);
  EXPECT_EQ(dlg->Tree(0).GetFont().GetFaceName(), "IPAGothic");
  EXPECT_DOUBLE_EQ(dlg->Tree(0).GetFont().GetFractionalPointSize(), 8.0);

  // The detail text follows its own pane, the trees stay.
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_strFontNameBody = L"DejaVu Serif";
    s.display.m_nFontSizeBody = 120;
  });
  dlg->ApplyFont(kViewFontListBody, true);
  EXPECT_EQ(detail->StyleGetFaceName(wxSTC_STYLE_DEFAULT), "DejaVu Serif");
  EXPECT_DOUBLE_EQ(detail->StyleGetSizeFractional(wxSTC_STYLE_DEFAULT) / 100.0, 12.0);
  EXPECT_EQ(dlg->Tree(0).GetFont().GetFaceName(), "IPAGothic");
}

TEST_F(ArrivalListWindowTest, ANewDateFormatShowsInTheRowsAtOnce) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_bMailDate[0] = TRUE;
    s.display.m_strDateFormat = L"%m/%d :";
  });
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(FirstMail(*dlg), nullptr);
  const wxString before = RowText(*dlg);
  EXPECT_TRUE(before.StartsWith("06/1")) << before;
  wxDataViewColumn* column = dlg->Tree(0).GetColumn(0);
  ASSERT_TRUE(RunWxLoopUntil([&] { return column->GetWidth() > 0; }));
  const int narrow = column->GetWidth();
  // A format that makes every row longer than the list is wide: the
  // rows are measured again and the column grows to hold them.
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_strDateFormat = L"[%Y-%m-%d %H:%M:%S] %A %B %Y-%m-%d %H:%M:%S %A %B :";
  });
  dlg->RefreshMailItemTexts();
  const wxString after = RowText(*dlg);
  EXPECT_TRUE(after.StartsWith("[2024-06-1")) << after;
  // The rows stay where they were: no rebuild, the first mail still first.
  EXPECT_TRUE(after.EndsWith(before.AfterFirst(' ').AfterFirst(' '))) << before << " / " << after;
  EXPECT_TRUE(RunWxLoopUntil([&] { return column->GetWidth() > narrow + 40; }))
      << narrow << " -> " << column->GetWidth();
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_date_format").empty());
}

TEST_F(ArrivalListWindowTest, AStoredFormatThatIsNoTimeFormatShowsNoDate) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  wnd.EditSettings([](CAppSettings& s) {
    s.display.m_bMailDate[0] = TRUE;
    s.display.m_strDateFormat = L"100% %Q";
  });
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(FirstMail(*dlg), nullptr);
  EXPECT_EQ(wnd.Settings().display.m_strDateFormat, CString());
  EXPECT_EQ(RowText(*dlg), wxString(L"Lunch on Friday 金曜の昼食"));
}

TEST_F(ArrivalListWindowTest, TheDateSenderAndSubjectButtonsKeepTheRowsSelectionAndScroll) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Start(80);
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  CArrivalMailTreeCtrl& tree = dlg->Tree(0);
  const auto& rows = dlg->Rows(0).GetGroups().front().rows;
  ASSERT_EQ(rows.size(), 80u);
  // A mail far down the list selected, the list scrolled to it.
  CArrivalTreeItem* chosen = rows[60];
  tree.SelectItem(chosen);
  ASSERT_TRUE(RunWxLoopUntil([&] {
    const wxDataViewItem shown = tree.GetTopItem();
    return shown.IsOk() && CArrivalTreeDataModel::ItemOf(shown) != rows[0];
  }));
  const wxDataViewItem top = tree.GetTopItem();
  const wxString subject(chosen->m_pMailInfo->m_strSubject.ToString().GetString());
  EXPECT_EQ(RowText(*dlg, chosen), subject);
  // The user presses the date button, then the sender button, then
  // releases the subject button: each time the rows say it at once,
  // and the same rows stay, the same one selected, the list where it
  // was.
  struct Step {
    int command;
    bool press;
    wxString ends;
  };
  const Step steps[] = {
      {617, true, " " + subject},
      {111, true, "Taro <taro@example.com> : " + subject},
      {112, false, " Taro <taro@example.com>"},
  };
  for (const Step& step : steps) {
    wxToolBar* bar = dlg->GetBar();
    bar->ToggleTool(step.command, step.press);
    wxCommandEvent click(wxEVT_TOOL, step.command);
    click.SetEventObject(bar);
    click.SetInt(step.press ? 1 : 0);
    bar->ProcessWindowEvent(click);
    loop.RunUntilIdle();
    const wxString text = RowText(*dlg, chosen);
    EXPECT_TRUE(text.StartsWith("06/") && text.EndsWith(step.ends)) << step.command << ": " << text;
    ASSERT_EQ(dlg->Rows(0).GetGroups().front().rows.size(), 80u) << step.command;
    EXPECT_EQ(dlg->Rows(0).GetGroups().front().rows[60], chosen) << step.command;
    EXPECT_EQ(tree.GetSelectedTreeItem(), chosen) << step.command;
    EXPECT_EQ(tree.GetTopItem(), top) << step.command;
  }
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_text_switches").empty());
}

namespace {
// An icon's pixels with their transparency, to compare two icons by.
std::vector<unsigned char> Pixels(const wxBitmap& bitmap) {
  wxImage image = bitmap.ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  const size_t n = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> out(image.GetData(), image.GetData() + n * 3);
  out.insert(out.end(), image.GetAlpha(), image.GetAlpha() + n);
  return out;
}
std::vector<unsigned char> WindowIcon(wxTopLevelWindow& window) {
  wxBitmap bitmap;
  bitmap.CopyFromIcon(window.GetIcon());
  return Pixels(bitmap);
}
}  // namespace

TEST_F(ArrivalListWindowTest, TheMailWindowShowsTheIconOfTheMailItOpensOnAndFollowsTo) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const auto& rows = dlg->Rows(0).GetGroups().front().rows;
  ASSERT_EQ(rows.size(), 2u);
  CMailInfo& plain = *rows[0]->m_pMailInfo;
  CMailInfo& marked = *rows[1]->m_pMailInfo;
  marked.m_bNewMark = TRUE;
  marked.m_bAttachment = TRUE;
  wnd.Accounts().CountNewMail(FALSE);
  const auto iconOf = [](const CMailInfo& mail) {
    const CMailWindowIcon icon = MailWindowIcon(mail, 0);
    return Pixels(MailIconBitmap(icon.base, icon.bits, kMailWindowIconPx));
  };
  ASSERT_NE(iconOf(plain), iconOf(marked));

  // The mail window opened on the new mail with an attachment (button
  // 219) shows its icon.
  dlg->Tree(0).SelectItem(rows[1]);
  dlg->ToggleMailWindow();
  CMailInfoDlg* window = mailWindow.GetWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntilShown(window));
  EXPECT_EQ(window->GetMail(), &marked);
  EXPECT_EQ(WindowIcon(*window), iconOf(marked));

  // The selection goes to the plain mail: the window follows with that
  // mail's icon.
  dlg->Tree(0).SelectItem(rows[0]);
  dlg->UpdateDetailPane(true);
  EXPECT_EQ(window->GetMail(), &plain);
  EXPECT_EQ(WindowIcon(*window), iconOf(plain));

  // A double click on the marked mail: followed, with its icon.
  dlg->Tree(0).SelectItem(rows[1]);
  dlg->OnRowDoubleClick(rows[1]);
  EXPECT_EQ(window->GetMail(), &marked);
  EXPECT_EQ(WindowIcon(*window), iconOf(marked));
  WaitUntilPainted(window);
  const std::string shot = SaveWindowScreenshot(window, "mail_window_mail_icon");
  EXPECT_FALSE(shot.empty());
  // The icon itself beside the window's picture, to look at.
  wxBitmap icon;
  icon.CopyFromIcon(window->GetIcon());
  if (!shot.empty()) {
    EXPECT_TRUE(icon.ConvertToImage().SaveFile(shot.substr(0, shot.size() - 4) + "_icon.png", wxBITMAP_TYPE_PNG));
  }
}

namespace {
// The program's metrics as the controls read them, for a test to change.
class MetricsHost : public IControlsHost {
 public:
  explicit MetricsHost(CQuillonApp& app) : m_app(app), m_previous(SetControlsHost(this)) {
    metrics.SetDpiMetrics(96);
    metrics.UpdateViewMetrics(100);
  }
  ~MetricsHost() override { SetControlsHost(m_previous); }
  CAppSettings& Settings() override { return m_app.Settings(); }
  const CWindowMetrics& Metrics() override { return metrics; }
  bool IsSettingsGroupChanged(ESettingsGroup) override { return false; }
  void ReserveSettingsSave() override {}
  CWindowMetrics metrics;

 private:
  CQuillonApp& m_app;
  IControlsHost* m_previous;
};
}  // namespace

TEST_F(ArrivalListWindowTest, TheBarsButtonsTakeTheSizeOfNewViewMetrics) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  MetricsHost host(*app);
  // A mail program on the bar, so that its button is sized too.
  wnd.EditSettings([](CAppSettings& s) {
    s.action.m_strMailerFile = L"/usr/bin/mailer";
    s.action.m_bMailerDispToolBar = TRUE;
  });
  CArrivalMailDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  wxToolBar* bar = dlg->GetBar();
  const int commands[] = {110, 617, 622, 174, 219, 115, 172, 556, kArrivalButtonMailer};
  const auto allAt = [&](int px) {
    for (int command : commands) {
      const wxToolBarToolBase* tool = bar->FindById(command);
      if (!tool || tool->GetNormalBitmap().GetWidth() != px) return false;
    }
    return true;
  };
  EXPECT_EQ(dlg->GetToolIconPx(), 16);
  EXPECT_TRUE(allAt(16));
  ASSERT_TRUE(RunWxLoopUntil([&] { return bar->GetSize().y > 0; }));
  const int smallHeight = bar->GetSize().y;
  const int smallWidth = dlg->GetSize().x;
  const wxPoint treeTop = dlg->Tree(0).GetPosition();
  // The pressed and enabled states the buttons had.
  const bool subjectPressed = bar->GetToolState(112);
  const bool infoPressed = bar->GetToolState(115);

  // The screen's DPI and the toolbar scale change: every button, the
  // program's too, takes the large set of 144 DPI, the bar grows and the
  // trees move down under it.
  host.metrics.SetDpiMetrics(144);
  host.metrics.UpdateViewMetrics(150);
  dlg->UpdateControlSizes(true);
  EXPECT_EQ(dlg->GetToolIconPx(), 28);
  EXPECT_TRUE(allAt(28));
  // (The theme's least button height takes part of the growth.)
  EXPECT_TRUE(RunWxLoopUntil([&] { return bar->GetSize().y > smallHeight; }))
      << smallHeight << " -> " << bar->GetSize().y;
  EXPECT_TRUE(RunWxLoopUntil([&] { return dlg->Tree(0).GetPosition().y >= treeTop.y + bar->GetSize().y - smallHeight; }))
      << treeTop.y << " -> " << dlg->Tree(0).GetPosition().y;
  // The window as wide as its bar needs: the last button, the spam
  // removal switch, whole on the screen.
  EXPECT_TRUE(RunWxLoopUntil([&] {
    return bar->GetBestSize().x <= dlg->GetClientSize().x && bar->GetSize().x >= bar->GetBestSize().x &&
           bar->GetParent()->GetSize().x == dlg->GetClientSize().x;
  })) << bar->GetBestSize().x << " " << bar->GetSize().x << " " << dlg->GetClientSize().x;
  EXPECT_EQ(bar->GetToolState(112), subjectPressed);
  EXPECT_EQ(bar->GetToolState(115), infoPressed);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_large_buttons").empty());

  // Back to the normal set, without asking for new pictures: the size
  // differs, so they are made anew all the same.
  host.metrics.SetDpiMetrics(96);
  host.metrics.UpdateViewMetrics(100);
  dlg->UpdateControlSizes(false);
  EXPECT_TRUE(allAt(16));
  EXPECT_TRUE(RunWxLoopUntil([&] { return bar->GetSize().y <= smallHeight; })) << bar->GetSize().y;
  EXPECT_GE(dlg->GetSize().x, smallWidth);
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "arrival_list_normal_buttons").empty());
}
