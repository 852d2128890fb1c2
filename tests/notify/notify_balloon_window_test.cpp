// The balloon and its settings dialog on a display: where the balloon
// goes, what its user image holds, a turn and a scroll on a virtual clock,
// and the dialog's live edits and Cancel, with screenshots.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/spinctrl.h>

#include "core/main_wnd_messages.h"
#include "notify/notify_balloon_prop_dlg_window.h"
#include "notify/notify_balloon_window.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx_test.h"

namespace {

// The turning flag and the back colour 0xFFFCFA are also the values that Cancel has to bring back
// in the dialog's test.
CBalloonSettings Defaults() {
  CBalloonSettings b;
  b.m_bCloseByMouseMove = TRUE;
  b.m_bCloseByMouseClick = TRUE;
  b.m_bDispByMouseClick = TRUE;
  b.m_bScrollByMouseWheel = TRUE;
  b.m_bHideMsgOnClose = TRUE;
  b.m_bTurning = TRUE;
  b.m_nTurningFirstSec = 3;
  b.m_nTurningSec = 2;
  b.m_nTurningScrollMSec = 10;
  b.m_nWidthLimit = 700;
  b.m_nTitleColor = 0x505050;
  b.m_nTextColor = 0x505050;
  b.m_nBackColor = 0xFFFCFA;
  b.m_nBorderColor = 0x7F7F7F;
  b.m_strStyle = L"モノクローム";
  return b;
}

// Plays the host for the balloon and for its settings dialog at once, over a single set of
// settings. What the dialog stores is therefore what the balloon reads next, as the live edits
// need. Posts are only recorded, not carried out.
class FakeHost : public INotifyBalloonHost, public IBalloonPropHost {
 public:
  CBalloonSettings GetBalloonSettings() override { return settings; }
  std::vector<CBalloonToolTipMailInfo> GetBalloonItems() override { return items; }
  CString GetMailerFile() override { return L""; }
  void PostCommand(WPARAM id, LPARAM lParam) override { posts.push_back({id, lParam}); }
  void OnClosedByUser() override { ++closedByUser; }
  void StoreBalloonSettings(const CBalloonSettings& s) override { settings = s; }
  // The pointer stays null until BalloonOnScreen has built the balloon, so a call before that
  // answers false.
  bool IsBalloonVisible() override { return balloon && balloon->NotifyBalloonIsVisible(); }
  int NewMailCount() override { return static_cast<int>(items.size()); }
  void PostBalloon(UINT flags) override { posts.push_back({kCmdTrayBalloon, static_cast<LPARAM>(flags)}); }
  void PostSampleBalloon() override { posts.push_back({kCmdTrayBalloonSample, 0}); }
  void EndSample(bool) override {}

  CBalloonSettings settings = Defaults();
  std::vector<CBalloonToolTipMailInfo> items;
  std::vector<std::pair<WPARAM, LPARAM>> posts;
  int closedByUser = 0;
  CNotifyBalloon* balloon = nullptr;
};

std::vector<CBalloonToolTipMailInfo> Mails(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> mails) {
  std::vector<CBalloonToolTipMailInfo> items;
  const int n = static_cast<int>(mails.size());
  int i = 0;
  for (const auto& [subject, sender] : mails) {
    CBalloonToolTipMailInfo item;
    item.m_strSubject = subject;
    item.m_strDispSubject = MakeDisplaySubject(subject);
    item.m_strDispSender = sender;
    item.m_strPosition.Format(L"%d / %d 件", i + 1, n);
    if (i == 0) item.m_strCount.Format(L"%d 件", n);
    // The mails get 0, 1 and 2 in turn, so a list of three has each value once.
    item.m_nAttachment = i % 3;
    items.push_back(item);
    ++i;
  }
  return items;
}

// The tray icon at the top right, as trayer puts it on the test display.
bool TopRightIcon(PlacementRect& r, CString&) {
  // The centre is (1208, 16), and the anchor is expected 12 pixels below it, at (1208, 28).
  r = {1200, 8, 1216, 24};
  return true;
}

// A balloon with its host and its clock. The order of the members matters: the services come
// first, and the balloon comes last because it holds on to the host and reads now through the
// captured this.
struct BalloonOnScreen {
  RecordingAppServices app;
  FakeHost host;
  // Moves only when a test adds to it, so the scroll position is set by the test and not by how
  // fast the machine is.
  ULONGLONG now = 0;
  CNotifyBalloon balloon{host, [this] { return now; }, &TopRightIcon};
  BalloonOnScreen() { host.balloon = &balloon; }
};

}  // namespace

TEST(NotifyBalloonWindow, OneMailAtTheTrayIconAndItsUserImage) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  BalloonOnScreen b;
  b.host.items = Mails({{L"会議資料の送付について", L"山田 花子"}});
  b.balloon.NotifyBalloonRebuild(b.host.items);
  wxFrame* frame = b.balloon.GetFrame();
  ASSERT_NE(frame, nullptr);
  // The window manager shows a window some time after the call, so its rectangle is read only once
  // it is really there.
  ASSERT_TRUE(WaitUntilShown(frame));
  EXPECT_TRUE(b.balloon.NotifyBalloonIsVisible());
  // The stem's point lies on the anchor below the icon, the body below it.
  EXPECT_TRUE(b.balloon.GetAnchor().fromIcon);
  EXPECT_EQ(b.balloon.GetAnchor().point, (PlacementPoint{1208, 28}));
  const wxRect r = frame->GetScreenRect();
  // The window's top is the tip of the stem, so it lies on the anchor's y and not below it.
  EXPECT_EQ(r.y, 28);
  EXPECT_LE(r.x, 1208);
  EXPECT_GT(r.GetRight(), 1208);
  EXPECT_EQ(b.balloon.Model().BodyOf(0), L"山田 花子\n1 件");
  EXPECT_FALSE(SaveWindowScreenshot(frame, "notify_balloon_one_mail").empty());

  // A 100 x 50 picture: 26 x 13 at the top of a white 26 x 26 square.
  TempDir dir;
  wxImage red(100, 50);
  red.SetRGB(wxRect(0, 0, 100, 50), 255, 0, 0);
  ASSERT_TRUE(red.SaveFile(dir.file("user.png"), wxBITMAP_TYPE_PNG));
  ASSERT_TRUE(b.balloon.LoadUserImage(dir.wfile("user.png")));
  // The failed load comes before the pixels are read, so the checks below also show that it leaves
  // the picture loaded before in place.
  EXPECT_FALSE(b.balloon.LoadUserImage(dir.wfile("missing.png")));
  const wxImage square = b.balloon.GetUserImage().ConvertToImage();
  ASSERT_EQ(square.GetWidth(), 26);
  ASSERT_EQ(square.GetHeight(), 26);
  struct Pixel {
    int x, y;
    bool red;
  };
  // The picture covers x 0 to 25 and y 0 to 12. The first three points lie inside it, with (25,
  // 12) its last pixel; the other two lie below it in the white part.
  for (const Pixel& p : {Pixel{0, 0, true}, Pixel{25, 12, true}, Pixel{13, 6, true}, Pixel{13, 14, false},
                         Pixel{0, 25, false}}) {
    // Red and white both have a red value of 255, so only green tells them apart: near 0 in the
    // picture, 255 around it.
    EXPECT_EQ(square.GetGreen(p.x, p.y) < 100, p.red) << p.x << "," << p.y;
    EXPECT_EQ(square.GetRed(p.x, p.y), 255) << p.x << "," << p.y;
  }

  // A click closes it and asks for the list.
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(up);
  EXPECT_FALSE(b.balloon.NotifyBalloonIsVisible());
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(b.host.closedByUser, 1);
  // Exactly one post: the list is asked for, and the mail program is not.
  ASSERT_EQ(b.host.posts.size(), 1u);
  EXPECT_EQ(b.host.posts[0], std::make_pair(kCmdArrivalMailDlg, LPARAM(0)));
}

TEST(NotifyBalloonWindow, SeveralMailsTurnAndScroll) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  BalloonOnScreen b;
  b.host.items = Mails({{L"新着のお知らせ", L"佐藤 一郎"},
                        {L"Re: 来週の打ち合わせの日程について", L"鈴木 次郎 <jiro@example.jp>"},
                        {L"【重要】システム更新作業のお知らせ（12月20日 22:00〜翌2:00）", L"システム管理者"}});
  b.balloon.NotifyBalloonRebuild(b.host.items);
  wxFrame* frame = b.balloon.GetFrame();
  ASSERT_TRUE(WaitUntilShown(frame));
  EXPECT_EQ(b.balloon.Model().BodyOf(0), L"佐藤 一郎\n1 / 3 件");
  EXPECT_FALSE(SaveWindowScreenshot(frame, "notify_balloon_several_mails").empty());
  const int firstWidth = frame->GetSize().x;

  // The first turn: away, and back at the widest mail's size.
  b.balloon.FireTimer(kBalloonTimerTurn);
  EXPECT_FALSE(frame->IsShown());
  // Between the two timers the frame is hidden. The new size is taken on while it cannot be seen,
  // and the width is compared only after it is shown again.
  b.balloon.FireTimer(kBalloonTimerReshow);
  ASSERT_TRUE(WaitUntilShown(frame));
  EXPECT_GT(frame->GetSize().x, firstWidth);
  EXPECT_EQ(b.balloon.Model().Current(), 1);

  // The next turn scrolls; halfway through its run.
  b.balloon.FireTimer(kBalloonTimerTurn);
  ASSERT_TRUE(b.balloon.Model().IsScrolling());
  const int pane = b.balloon.Model().Layout().paneHeight;
  // At 10 ms a pixel, half the run brings half the pane: a pane of 41 gives 205 ms and position
  // 20, which is also 41 / 2 in whole numbers. The clock has to move before the tick, since the
  // tick works out its position from the time gone by.
  b.now += static_cast<ULONGLONG>(pane) * 10 / 2;
  b.balloon.FireTimer(kBalloonTimerScroll);
  EXPECT_EQ(b.balloon.Model().ScrollPosition(), pane / 2);
  // The tick only changes the position; the picture is taken after the frame has painted it.
  WaitUntilPainted(frame);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "notify_balloon_mid_turn").empty());

  // A close cancels the scroll.
  b.balloon.NotifyBalloonClose(FALSE, TRUE);
  EXPECT_FALSE(b.balloon.Model().IsScrolling());
  EXPECT_FALSE(frame->IsShown());
  // A close from the program is not reported to the host as one by the user, unlike the click in
  // the test before.
  EXPECT_EQ(b.host.closedByUser, 0);
}

TEST(NotifyBalloonWindow, SettingsDialogEditsLiveAndCancelRestores) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  BalloonOnScreen b;
  TempDir dir;
  // No turn comes by itself while the test runs: only the wheel moves it.
  b.host.settings.m_nTurningFirstSec = 60;
  b.host.items = Mails({{L"一通目", L"a"}, {L"二通目", L"b"}, {L"三通目", L"c"}});
  b.balloon.NotifyBalloonRebuild(b.host.items);
  ASSERT_TRUE(WaitUntilShown(b.balloon.GetFrame()));

  // The page it belongs to stays hidden: only the dialog is in the picture.
  wxFrame page(nullptr, wxID_ANY, "page", wxPoint(300, 150), wxSize(400, 300));
  CNotifyBalloonPropDlg dlg(&page, nullptr, b.host, &b.balloon, dir.wfile("style/"), dir.wpath());
  ASSERT_TRUE(dlg.IsLoaded());
  // The host has new mails and a balloon on the screen, so the dialog works on that one and needs
  // no sample.
  EXPECT_FALSE(dlg.Model().IsSampleMode());
  // ShowModal does not return until the dialog is closed, so the steps run from the second
  // function while it is open. An ASSERT that fails in there leaves only that function, not the
  // test.
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    // The preview takes input while the dialog is modal.
    ASSERT_TRUE(RunWxLoopUntil([&] { return b.balloon.GetFrame()->IsEnabled(); }));
    EXPECT_FALSE(SaveWindowScreenshot(&dlg, "notify_balloon_prop_dlg").empty());

    // Turning off disables its times.
    auto* turning = dynamic_cast<wxCheckBox*>(dlg.FindWindow(kIdcBalloonTurning));
    ASSERT_NE(turning, nullptr);
    // SetValue changes the box without sending an event, so the click is built and sent by hand;
    // otherwise the dialog would not learn of it.
    turning->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, kIdcBalloonTurning);
    click.SetInt(0);
    click.SetEventObject(turning);
    turning->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(dlg.FindWindow(kIdcBalloonFirstSec)->IsEnabled());
    EXPECT_FALSE(dlg.FindWindow(kIdcBalloonSecLabel)->IsEnabled());
    // The edit is in the host's settings while the dialog is still open, before OK or Cancel.
    EXPECT_FALSE(b.host.settings.m_bTurning);
    WaitUntilPainted(&dlg);
    EXPECT_FALSE(SaveWindowScreenshot(&dlg, "notify_balloon_prop_dlg_turning_off").empty());

    // A colour edited live, then Cancel.
    dlg.Model().Values().m_nBackColor = 0xE0FFE0;
    dlg.Model().Changed(kIdcBalloonBackColor);
    EXPECT_EQ(b.host.settings.m_nBackColor, 0xE0FFE0);
    // The edits have posted too. Clearing them makes sure that the last post checked below comes
    // from Cancel.
    b.host.posts.clear();
    ClickButton(dlg.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(b.host.settings.m_nBackColor, 0xFFFCFA);
  // Both edits are undone together, the check box as well as the colour.
  EXPECT_TRUE(b.host.settings.m_bTurning);
  ASSERT_FALSE(b.host.posts.empty());
  // Restoring the settings is not enough for the balloon on the screen: it is told by a post,
  // whose flags add up to 228.
  EXPECT_EQ(b.host.posts.back(), std::make_pair(kCmdTrayBalloon, LPARAM(224 | 4)));
}
