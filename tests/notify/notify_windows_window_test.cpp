// The message window and the notification settings dialogs on the
// display: the shaped window shows its letters, a drag moves it and saves
// its place, the dialogs show their rules and keep the preview usable.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/history_combo_box_window.h"
#include "core/main_wnd_messages.h"
#include "notify/new_arrival_exec_setting_dlg_window.h"
#include "notify/new_arrival_sound_setting_dlg_window.h"
#include "notify/notify_message_port_wx.h"
#include "notify/notify_message_prop_dlg_window.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

class NotifyWindowsTest : public testing::Test {
 protected:
  NotifyWindowsTest() : store(dir.wfile("keystore")), message(windows) {
    env = MakeTestAppEnvironment(dir, store);
    CShellPorts ports;
    ports.message = &message;
    ports.windows = &windows;
    app = std::make_unique<CQuillonApp>(ports, env);
    message.Attach(app.get());
  }
  ~NotifyWindowsTest() override {
    message.NotifyMessageWndClose();
    app->ExitInstance();
    message.Attach(nullptr);
  }
  CMainWnd& Start() {
    EXPECT_TRUE(app->InitInstance({}));
    loop.RunUntilIdle();
    EXPECT_TRUE(app->WaitForSaveThread(30000));
    return *app->GetMainWnd();
  }

  TempDir dir;
  CKeyStore store;
  CTestMessageLoop loop;
  CWindowRegistry windows;
  CNotifyMessagePortWx message;
  CAppEnvironment env;
  std::unique_ptr<CQuillonApp> app;
};

}  // namespace

const wxColour kBackdrop(48, 96, 160);

TEST_F(NotifyWindowsTest, MessageWindowShowsItsLettersAndADragSavesItsPlace) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  CMessageSettings& s = wnd.Settings().message;
  s.m_strMessage = L"新着メール %N 通\\n%L";
  s.m_bBlink = FALSE;
  s.m_bCloseByMouseMove = FALSE;
  s.m_nPosXLeft = 120;
  s.m_nPosY = 140;
  // A window of one colour under the message window's place, as the
  // desktop a user has there.
  auto* backdrop = new wxFrame(nullptr, wxID_ANY, L"下", wxPoint(60, 80), wxSize(1000, 420), wxBORDER_NONE);
  backdrop->SetBackgroundColour(kBackdrop);
  backdrop->Show();
  ASSERT_TRUE(WaitUntilShown(backdrop));
  wnd.SendMessage(WM_COMMAND, kCmdNotifyWnd, kNotifyWndCreate | kNotifyWndSample);
  CNotifyMessageWnd* w = message.GetWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntilShown(w));
  EXPECT_TRUE(message.IsOpen());
  EXPECT_EQ(windows.InExitOrder().size(), 1u);
  EXPECT_EQ(windows.InExitOrder()[0].exitRank, kExitRankMessageWindow);
  ASSERT_EQ(w->GetLayout().lines.size(), 2u);
  EXPECT_EQ(w->GetPosition(), wxPoint(120, 140));
  EXPECT_TRUE(w->IsLettersVisible());
  // What the user sees where the window stands: its letters, and between
  // them the window below it. (A capture of the window's own rectangle
  // holds undefined pixels outside its shape: streaks of whatever the
  // server had there.)
  WaitUntilPainted(w);
  const wxRect place(w->GetPosition(), w->GetSize());
  std::string shot;
  const wxImage seen = SaveScreenRegion(place, "notify_message_window", &shot);
  ASSERT_TRUE(seen.IsOk());
  EXPECT_TRUE(SaveScreen("notify_message_window_screen", shot));
  int between = 0, strange = 0, letters = 0;
  for (int y = 0; y < place.height; y += 3)
    for (int x = 0; x < place.width; x += 3) {
      if (w->IsOnLetters(wxPoint(x, y))) {
        ++letters;
        continue;
      }
      // Well away from the letters' edges (antialiasing).
      bool clear = true;
      for (int dy = -3; dy <= 3 && clear; ++dy)
        for (int dx = -3; dx <= 3 && clear; ++dx) clear = !w->IsOnLetters(wxPoint(x + dx, y + dy));
      if (!clear) continue;
      ++between;
      const wxColour c(seen.GetRed(x, y), seen.GetGreen(x, y), seen.GetBlue(x, y));
      if (c != kBackdrop) ++strange;
    }
  EXPECT_GT(letters, 0);
  EXPECT_GT(between, 0);
  EXPECT_EQ(strange, 0) << "of " << between << " points between the letters";

  // A drag from a point well inside a letter of the first line.
  const CNotifyMessageLine& first = w->GetLayout().lines[0];
  wxPoint on;
  bool found = false;
  for (int y = first.top; y < first.top + first.rect.Height() && !found; ++y)
    for (int x = first.xOffset; x < first.xOffset + first.rect.Width() && !found; ++x) {
      bool solid = true;
      for (int dy = -2; dy <= 2 && solid; ++dy)
        for (int dx = -2; dx <= 2 && solid; ++dx) solid = w->IsOnLetters(wxPoint(x + dx, y + dy));
      if (solid) {
        on = wxPoint(x, y);
        found = true;
      }
    }
  ASSERT_TRUE(found);
  // The window follows each step of the pointer, keeping its offset.
  wxUIActionSimulator sim;
  const wxPoint start = w->ClientToScreen(on);
  EXPECT_TRUE(DragTo(sim, start, start + wxPoint(100, 50), 10, [&](const wxPoint& at) {
    return w->GetScreenPosition() == wxPoint(120, 140) + (at - start);
  }));
  ASSERT_TRUE(RunWxLoopUntil([&] { return s.m_nPosXLeft != 120; }));
  EXPECT_EQ(s.m_nPosXLeft, 220);
  EXPECT_EQ(s.m_nPosY, 190);
  EXPECT_EQ(s.m_nPosXRight, 220 + w->GetSize().x);
  // It does not close: CloseByMouseMove is off, and a drag never closes.
  EXPECT_TRUE(message.IsOpen());

  // The main window closes it: it is gone from the registry at once.
  wnd.SendMessage(WM_COMMAND, kCmdNotifyWnd, kNotifyWndClose);
  EXPECT_FALSE(message.IsOpen());
  EXPECT_TRUE(windows.InExitOrder().empty());
  EXPECT_FALSE(wnd.NewMailActions().IsNotifyWndOpen());
}

TEST_F(NotifyWindowsTest, MessageSettingsDialogDrivesThePreview) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  CMessageSettings& s = wnd.Settings().message;
  s.m_bFirstSetting = TRUE;
  s.m_bBlink = TRUE;
  s.m_bCloseByMouseMove = FALSE;
  s.m_nPosXLeft = 40;
  s.m_nPosY = 480;  // the preview below the dialog, for the picture
  const CString before = s.m_strMessage;
  CNotifyMessagePropDlg dlg(wnd, nullptr, nullptr);
  ASSERT_TRUE(dlg.IsLoaded());
  DriveModal(
      dlg, [&] { return dlg.RunModal(); },
      [&] {
        // The preview shows the sample text.
        ASSERT_TRUE(RunWxLoopUntil([&] { return message.GetWindow() != nullptr; }));
        EXPECT_TRUE(WaitUntilShown(message.GetWindow()));
        EXPECT_TRUE(message.GetWindow()->IsEnabled());
        // The blink slider at its fastest: 200 ms.
        auto* blink = dynamic_cast<wxSlider*>(dlg.FindWindow(kIdcMsgBlinkSlider));
        ASSERT_NE(blink, nullptr);
        blink->SetValue(9);
        wxCommandEvent ev(wxEVT_SLIDER, kIdcMsgBlinkSlider);
        ev.SetEventObject(blink);
        ev.SetInt(9);
        blink->GetEventHandler()->ProcessEvent(ev);
        EXPECT_EQ(s.m_nBlinkMiliSec, 200);
        // Ticking "screen saver only" disables "in front of the screen saver".
        auto* only = dynamic_cast<wxCheckBox*>(dlg.FindWindow(kIdcMsgOnlySaver));
        ASSERT_NE(only, nullptr);
        only->SetValue(true);
        wxCommandEvent ce(wxEVT_CHECKBOX, kIdcMsgOnlySaver);
        ce.SetEventObject(only);
        ce.SetInt(1);
        only->GetEventHandler()->ProcessEvent(ce);
        EXPECT_FALSE(dlg.FindWindow(kIdcMsgControlSaver)->IsEnabled());
        // An insert button puts its text at the caret.
        dlg.GetTemplateBox()->SetWindowText(L"New ");
        wxWindow* insertN = dlg.FindWindow(113);
        ASSERT_NE(insertN, nullptr);
        ClickButton(insertN);
        EXPECT_EQ(s.m_strMessage.Find(L"%N"), s.m_strMessage.GetLength() - 2);
        EXPECT_TRUE(WaitUntilShown(message.GetWindow()));
        // The first-use notice is up; a press in the dialog ends it.
        auto openNotices = [] {
          int n = 0;
          for (wxWindow* t : wxTopLevelWindows) n += dynamic_cast<CCountdownMsgBox*>(t) && t->IsShown();
          return n;
        };
        EXPECT_EQ(openNotices(), 1);
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetEventObject(&dlg);
        dlg.GetEventHandler()->ProcessEvent(press);
        EXPECT_TRUE(RunWxLoopUntil([&] { return openNotices() == 0; }));
        const std::string shot = SaveWindowScreenshot(&dlg, "notify_message_prop_dlg");
        SaveScreen("notify_message_prop_dlg_screen", shot);
        ClickButton(dlg.FindWindow(wxID_CANCEL));
      });
  // Cancel gave everything back; the first-use notice is not shown again;
  // without new mail the preview closed with the dialog.
  EXPECT_EQ(s.m_strMessage, before);
  EXPECT_EQ(s.m_nBlinkMiliSec, 1000);
  EXPECT_FALSE(s.m_bDispOnlyScreenSaver);
  EXPECT_FALSE(s.m_bFirstSetting);
  EXPECT_FALSE(message.IsOpen());
}

TEST_F(NotifyWindowsTest, SoundAndProgramDialogs) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CMainWnd& wnd = Start();
  CActionSettings& a = wnd.Settings().action;
  a.m_bSoundLoop = 2;
  a.m_nSoundVolume = 80;
  {
    // No player and no file here: the test button is disabled.
    CNewArrivalSoundSettingDlg dlg(wnd, nullptr, L"サウンドの設定", dir.wfile("none.wav"));
    ASSERT_TRUE(dlg.IsLoaded());
    DriveModal(
        dlg, [&] { return dlg.RunModal(); },
        [&] {
          EXPECT_FALSE(dlg.GetTestButton()->IsEnabled());
          wxWindow* loop = dlg.FindWindow(kIdcSoundLoop);
          ASSERT_NE(loop, nullptr);
          EXPECT_GT(loop->GetParent()->GetSize().x, 0);
          auto* volume = dynamic_cast<wxSlider*>(dlg.FindWindow(kIdcSoundVolume));
          ASSERT_NE(volume, nullptr);
          EXPECT_EQ(volume->GetValue(), 80);
          volume->SetValue(30);
          wxCommandEvent ev(wxEVT_SLIDER, kIdcSoundVolume);
          ev.SetEventObject(volume);
          volume->GetEventHandler()->ProcessEvent(ev);
          EXPECT_EQ(a.m_nSoundVolume, 30);
          EXPECT_EQ(LabelOf(&dlg, kIdcSoundVolumeText), L"30");
          SaveScreen("notify_sound_setting_dlg_screen", SaveWindowScreenshot(&dlg, "notify_sound_setting_dlg"));
          ClickButton(dlg.FindWindow(wxID_CANCEL));
        });
    // Cancel restores loop and volume.
    EXPECT_EQ(a.m_bSoundLoop, 2);
    EXPECT_EQ(a.m_nSoundVolume, 80);
  }
  a.m_bMailerDispToolBar = TRUE;
  CNewArrivalExecSettingDlg dlg(a, kExecTargetMailer, nullptr, L"メールソフトの設定");
  ASSERT_TRUE(dlg.IsLoaded());
  int changed = -2;
  DriveModal(
      dlg, [&] { return changed = dlg.RunModal(); },
      [&] {
        auto* disp = dynamic_cast<wxCheckBox*>(dlg.FindWindow(kIdcExecDispToolBar));
        ASSERT_NE(disp, nullptr);
        EXPECT_TRUE(disp->GetValue());
        disp->SetValue(false);
        SaveWindowScreenshot(&dlg, "notify_exec_setting_dlg");
        ClickButton(dlg.FindWindow(wxID_OK));
      });
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(a.m_bMailerDispToolBar);
}
