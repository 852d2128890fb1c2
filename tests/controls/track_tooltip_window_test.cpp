// The tracking balloon and the dialog base on the screen: a balloon shows
// where it is told, follows its anchor, reports a click made with the
// mouse, and takes a worker's changes only on the GUI thread; a dialog
// opens with its Cancel button over the button that opened it, with the
// controls' tooltips set.
#include "controls/track_tooltip_window.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <thread>

#include "controls/ex_dialog_window.h"
#include "controls/ex_tooltip_window.h"
#include "controls/wx_window_routines.h"
#include "tests/support/wx_test.h"

namespace {

// A frame at a known place with one button, the balloon's anchor.
struct OwnerFrame {
  wxFrame* frame;
  wxButton* anchor;
  OwnerFrame() {
    frame = new wxFrame(nullptr, wxID_ANY, L"受信一覧", wxPoint(100, 100), wxSize(640, 420));
    auto* panel = new wxPanel(frame);
    anchor = new wxButton(panel, wxID_ANY, L"差出人", wxPoint(300, 200), wxSize(120, 32));
    frame->Show();
  }
  ~OwnerFrame() { frame->Destroy(); }
};

wxPoint CentreOf(const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(TrackToolTipWindow, ShowsFollowsItsAnchorAndReportsAClick) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  OwnerFrame owner;
  ASSERT_TRUE(WaitUntilShown(owner.frame));
  CTrackToolTipCtrl tip;
  ASSERT_EQ(tip.CreateTip(owner.frame), 1);
  ASSERT_NE(tip.GetTipWindow(), nullptr);
  EXPECT_FALSE(tip.GetTipWindow()->IsShown()) << "made hidden";

  tip.SetTitleAndText(L"\n差出人: 山田 太郎 <taro@example.jp>\n件名: 来週の打ち合わせについて", L"新着メール",
                      TTI_INFO);
  wxRect anchor = owner.anchor->GetScreenRect();
  tip.TrackPosition(anchor.GetLeft(), anchor.GetBottom() + 1);
  tip.Show();
  wxWindow* balloon = tip.GetTipWindow();
  ASSERT_TRUE(WaitUntilShown(balloon));
  EXPECT_TRUE(tip.IsShown());
  EXPECT_EQ(balloon->GetScreenPosition(), wxPoint(anchor.GetLeft(), anchor.GetBottom() + 1));
  EXPECT_EQ(tip.GetRules().GetTitle(), CString(L"新着メール     "));
  const std::string shot = SaveWindowScreenshot(balloon, "track-tooltip-balloon");
  EXPECT_FALSE(shot.empty());

  // The anchor moves (its window was moved): the balloon goes with it.
  owner.anchor->Move(200, 120);
  anchor = owner.anchor->GetScreenRect();
  tip.TrackPosition(anchor.GetLeft(), anchor.GetBottom() + 1);
  EXPECT_EQ(balloon->GetScreenPosition(), wxPoint(anchor.GetLeft(), anchor.GetBottom() + 1));
  // Following the cursor keeps the distance it had at the start.
  const wxPoint start = balloon->GetScreenPosition();
  ASSERT_TRUE(tip.BeginFollow(start.x - 10, start.y - 10));
  tip.FollowCursor(start.x + 20, start.y - 10);
  EXPECT_EQ(balloon->GetScreenPosition(), wxPoint(start.x + 30, start.y));
  tip.EndFollow();

  // A click of the mouse on the balloon reaches the callback, once.
  int clicks = 0;
  tip.SetClickCallback([&] { ++clicks; });
  wxUIActionSimulator mouse;
  EXPECT_TRUE(ClickAt(mouse, CentreOf(balloon)));
  EXPECT_TRUE(RunWxLoopUntil([&] { return clicks > 0; }));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(tip.IsShown()) << "the click goes to the callback only";

  // Hiding drops the callback; the hide timer ends a shown balloon.
  tip.Hide();
  EXPECT_FALSE(balloon->IsShown());
  EXPECT_FALSE(tip.GetRules().HasClickCallback());
  tip.Show();
  EXPECT_TRUE(balloon->IsShown());
  tip.SetHideTimer(1);
  EXPECT_TRUE(RunWxLoopUntil([&] { return !tip.IsShown(); }));
  EXPECT_FALSE(balloon->IsShown());

  // Made again for a control: the cursor over the balloon keeps it while
  // the cursor is inside the control, also when that control is gone.
  ASSERT_EQ(tip.CreateTip(owner.anchor), 1);
  EXPECT_FALSE(tip.IsShown());
  tip.SetText(L"差出人の詳細");
  const wxPoint inside = CentreOf(owner.anchor);
  tip.TrackPosition(inside.x - 4, inside.y - 4);
  tip.Show();
  ASSERT_TRUE(WaitUntilShown(tip.GetTipWindow()));
  EXPECT_TRUE(MovePointerTo(mouse, inside));
  int turns = 0;
  RunWxLoopUntil([&] { return ++turns > 20; });
  EXPECT_TRUE(tip.IsShown()) << "inside its owner";
  owner.anchor->Destroy();
  mouse.MouseMove(inside + wxPoint(1, 1));
  EXPECT_TRUE(RunWxLoopUntil([&] { return !tip.IsShown(); })) << "no owner any more";
  EXPECT_EQ(tip.GetOwner(), nullptr);

  tip.DestroyTip();
  EXPECT_FALSE(tip.IsCreated());
  EXPECT_EQ(tip.GetTipWindow(), nullptr);
}

TEST(TrackToolTipWindow, AWorkersChangesArePostedToTheGuiThread) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  OwnerFrame owner;
  CTrackToolTipCtrl tip;
  ASSERT_EQ(tip.CreateTip(owner.frame), 1);
  std::thread worker([&] {
    tip.SetText(L"新着 3 通");
    tip.TrackPosition(300, 300);
    tip.Show();
    tip.SetHideTimer(60000);
    EXPECT_EQ(tip.CreateTip(nullptr), 0) << "a window is never made off the GUI thread";
  });
  worker.join();
  // Nothing was touched on the worker: the changes wait for the GUI loop.
  EXPECT_FALSE(tip.IsShown());
  EXPECT_TRUE(tip.GetRules().GetText().IsEmpty());
  EXPECT_TRUE(RunWxLoopUntil([&] { return tip.IsShown(); }));
  EXPECT_EQ(tip.GetRules().GetText(), CString(L"新着 3 通"));
  EXPECT_EQ(tip.GetTipWindow()->GetScreenPosition(), wxPoint(300, 300));

  // Calls posted for a balloon that is gone by then do nothing.
  auto late = std::make_unique<CTrackToolTipCtrl>();
  ASSERT_EQ(late->CreateTip(owner.frame), 1);
  std::thread([&] { late->Show(); }).join();
  late.reset();
  int turns = 0;
  RunWxLoopUntil([&] { return ++turns > 5; });
}

// A small settings dialog on the base: an edit and OK / Cancel.
class TestSettingsDlg : public CExDialog {
 public:
  TestSettingsDlg(wxWindow* parent, wxWindow* anchor) : CExDialog(parent, anchor) {
    Create(parent, wxID_ANY, L"IPアドレス");
    auto* all = new wxBoxSizer(wxVERTICAL);
    m_pEdit = new wxTextCtrl(this, wxID_ANY, L"192.168.0.1");
    all->Add(m_pEdit, 0, wxEXPAND | wxALL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"キャンセル"));
    all->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(all);
    m_tips.Create(this);
    m_tips.AddToolText(m_pEdit, L"監視するIPアドレスを入力します");
    m_tips.AddToolText(FindWindow(wxID_CANCEL), L"変更を破棄して閉じます");
  }
  wxTextCtrl* m_pEdit;
  CExToolTipCtrl m_tips;
};

TEST(ExDialogWindow, OpensWithCancelOverItsAnchorAndItsTips) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  OwnerFrame owner;
  ASSERT_TRUE(WaitUntilShown(owner.frame));
  TestSettingsDlg dlg(owner.frame, owner.anchor);
  EXPECT_EQ(dlg.GetAnchorKind(), ExDialogAnchor::Window);
  std::string shot;
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    // Placed before it showed, when a window manager's frame may not be
    // known yet, and once more when the window manager tells it: then the
    // button lies over the anchor.
    const wxPoint target = CentreOf(owner.anchor);
    RunWxLoopUntil([&] {
      const wxPoint c = CentreOf(dlg.FindWindow(wxID_CANCEL));
      return std::abs(c.x - target.x) <= 1 && std::abs(c.y - target.y) <= 1;
    });
    const wxPoint cancel = CentreOf(dlg.FindWindow(wxID_CANCEL));
    EXPECT_NEAR(cancel.x, target.x, 1);
    EXPECT_NEAR(cancel.y, target.y, 1);
    EXPECT_EQ(dlg.m_pEdit->GetToolTipText(), L"監視するIPアドレスを入力します");
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL)->GetToolTipText(), L"変更を破棄して閉じます");
    shot = SaveWindowScreenshot(&dlg, "ex-dialog-beside-anchor");
    ClickButton(dlg.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_FALSE(shot.empty());
}

TEST(ExToolTipWindow, RectangleToolsSwitchAsTheMouseMoves) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  OwnerFrame owner;
  ASSERT_TRUE(WaitUntilShown(owner.frame));
  wxWindow* panel = owner.anchor->GetParent();
  CExToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(owner.frame));
  const PlacementRect receive{0, 0, 100, 30};
  const PlacementRect remove{100, 0, 200, 30};
  ASSERT_TRUE(tips.AddToolText(panel, L"受信", &receive, 101));
  ASSERT_TRUE(tips.AddToolText(panel, L"削除", &remove, 102));
  wxUIActionSimulator mouse;
  // The tip without the line breaks of its wrapping.
  auto unwrapped = [&] {
    wxString t = panel->GetToolTipText();
    t.Replace("\n", "");
    return t.ToStdWstring();
  };
  auto tipAt = [&](int x, int y) {
    mouse.MouseMove(panel->ClientToScreen(wxPoint(x, y)));
    RunWxLoopUntil([&] { return tips.GetTipTextAt(panel, {x, y}).str() == unwrapped(); });
    return unwrapped();
  };
  EXPECT_EQ(tipAt(10, 10), L"受信");
  EXPECT_EQ(tipAt(150, 10), L"削除");
  EXPECT_EQ(tipAt(250, 150), L"") << "outside every tool: no tip";
  // A long text shows in lines of at most 500 pixels.
  const CString longTip(L'受', 120);
  tips.UpdateTipText(longTip, panel, 101);
  EXPECT_EQ(tipAt(10, 10), longTip.str());
  wxClientDC dc(panel);
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  const wxArrayString lines = wxSplit(panel->GetToolTipText(), '\n', '\0');
  EXPECT_GT(lines.size(), 1u);
  for (const wxString& line : lines) EXPECT_LE(dc.GetTextExtent(line).x, kExToolTipMaxWidth);
  // A button's tool that was never there is added by the update.
  struct Bar : wxPanel, IToolButtonRects {
    explicit Bar(wxWindow* p) : wxPanel(p, wxID_ANY, wxPoint(0, 300), wxSize(200, 30)) {}
    bool GetToolButtonRect(UINT command, PlacementRect* rect) const override {
      if (command != 7) return false;
      *rect = {24, 0, 48, 30};
      return true;
    }
  };
  auto* bar = new Bar(panel);
  EXPECT_TRUE(tips.UpdateToolText(bar, L"検索", 7));
  EXPECT_FALSE(tips.UpdateToolText(bar, L"ない", 8));
  EXPECT_EQ(tips.GetTipTextAt(bar, {30, 5}), CString(L"検索"));
  // A destroyed window's tools go with it.
  bar->Destroy();
  EXPECT_EQ(tips.GetTools().GetTools().size(), 2u);
}

}  // namespace
