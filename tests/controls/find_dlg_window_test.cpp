// The find dialog on the screen: its places, the request a click makes,
// the buttons without a place, the filter button following the owner,
// and the settings it leaves behind when it closes.
#include "controls/find_dlg_window.h"

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>

#include <memory>
#include <vector>

#include "controls/ex_edit_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/history_combo_box_window.h"
#include "controls/wx_window_routines.h"
#include "tests/support/wx_test.h"

namespace {

struct Request {
  bool filter;
  std::wstring text;
  UINT flags;
  BOOL on;
  bool operator==(const Request&) const = default;
};

struct Fixture {
  CFindKindSettings settings;
  bool saveReserved = false;
  CFindDlgContext context;
  // Destroyed as the program destroys its windows: after their pending events.
  std::unique_ptr<wxFrame, void (*)(wxFrame*)> owner{nullptr, [](wxFrame* w) { w->Destroy(); }};
  Fixture() {
    settings.m_nPosX = settings.m_nPosY = settings.m_nWidth = settings.m_nHeight = -1;
    settings.m_nFlag = 0x700;
    settings.m_bExceptInAlpabetPhrase = TRUE;
    context.settings = &settings;
    context.anyKeyChanged = [] { return false; };
    context.reserveSave = [this] { saveReserved = true; };
    owner.reset(new wxFrame(nullptr, wxID_ANY, L"受信一覧", wxPoint(500, 400), wxSize(600, 300)));
    owner->Show();
  }
};

void Check(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
  e.SetEventObject(box);
  e.SetInt(on);
  box->GetEventHandler()->ProcessEvent(e);
}

TEST(FindDlgWindow, MailSearchWithPlacesFilterAndHistory) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Fixture f;
  f.settings.m_strKeyword = L"請求書";
  f.settings.m_strKeywordList[0] = L"請求書";
  f.settings.m_strKeywordList[1] = L"会議";
  ASSERT_TRUE(WaitUntilShown(f.owner.get()));
  // Room above the owner: a window manager puts a new window where it
  // likes, so the owner is moved there once it shows.
  f.owner->Move(500, 400);
  // The X server and the toolkit (whose notice the placing reads) both.
  ASSERT_TRUE(RunWxLoopUntil([&] {
    return OuterFrameOf(f.owner.get()).GetPosition() == wxPoint(500, 400) &&
           GetScreenRectOf(f.owner.get()).left == 500 && GetScreenRectOf(f.owner.get()).top == 400;
  }));

  std::vector<Request> requests;
  CFindDlg* slot = nullptr;
  auto* dlg = new CFindDlg(f.owner.get(), &slot);
  ASSERT_TRUE(dlg->Show(
      L"Mail", L"メールの検索", L"タイトル", L"本文", L"送信者名/アドレス",
      [&](const CString& t, UINT flags, wxWindow*) { requests.push_back({false, t.GetString(), flags, TRUE}); },
      [&](const CString& t, UINT flags, wxWindow*, BOOL on) {
        requests.push_back({true, t.GetString(), flags, on});
        slot->SetFilterCheck(on != FALSE);  // the owner shows its filter's new state
      },
      false, &f.context));
  dlg->Show();
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(slot, dlg);
  EXPECT_EQ(dlg->GetTitle().ToStdWstring(), L"メールの検索");
  EXPECT_EQ(LabelOf(dlg, 1143), L"タイトル");
  EXPECT_EQ(LabelOf(dlg, 1144), L"本文");
  EXPECT_EQ(LabelOf(dlg, 1145), L"送信者名/アドレス");
  EXPECT_EQ(LabelOf(dlg, CFindDlg::kIdExceptAlpha), L"英単語を検索するとき前後がアルファベットなら対象外");
  EXPECT_EQ(LabelOf(dlg, CFindDlg::kIdNext), L"次を検索");
  ASSERT_NE(dlg->GetFilterToolBar(), nullptr);
  EXPECT_TRUE(dlg->GetFilterToolBar()->GetWindow()->IsShown());
  EXPECT_EQ(dlg->GetCombo()->GetWindowText(), CString(L"請求書"));
  EXPECT_TRUE(dlg->FindWindow(CFindDlg::kIdNext)->IsEnabled());
  // First opening: above its owner, its frame's bottom on the owner's
  // frame's top (placed once more when a window manager tells the frame).
  RunWxLoopUntil([&] { return OuterFrameOf(dlg).GetBottom() <= OuterFrameOf(f.owner.get()).GetTop() + 1; });
  EXPECT_LE(OuterFrameOf(dlg).GetBottom(), OuterFrameOf(f.owner.get()).GetTop() + 1)
      << OuterFrameOf(dlg).GetBottom() << " " << OuterFrameOf(f.owner.get()).GetTop();
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "find-dlg-mail").empty());

  // The same text twice: 0x10 only the first time.
  ClickButton(dlg->FindWindow(CFindDlg::kIdNext));
  ClickButton(dlg->FindWindow(CFindDlg::kIdPrev));
  dlg->GetCombo()->GetEdit()->SelectAll();
  dlg->GetCombo()->GetEdit()->ReplaceSel(L"見積");
  ClickButton(dlg->FindWindow(CFindDlg::kIdNext));
  // Shift+F3 in the search box: previous, before the edit sees the key.
  dlg->GetCombo()->GetEdit()->SetFocus();
  wxKeyEvent f3(wxEVT_CHAR_HOOK);
  f3.m_keyCode = WXK_F3;
  f3.m_shiftDown = true;
  f3.SetEventObject(dlg->GetCombo()->GetEdit());
  dlg->GetEventHandler()->ProcessEvent(f3);
  EXPECT_EQ(requests, (std::vector<Request>{{false, L"請求書", 0x701, TRUE},
                                            {false, L"請求書", 0x702, TRUE},
                                            {false, L"見積", 0x711, TRUE},
                                            {false, L"見積", 0x702, TRUE}}));

  // No place checked: the find buttons are off until one is checked.
  auto* places = dynamic_cast<wxCheckBox*>(dlg->FindWindow(1143));
  for (int id : {1143, 1144, 1145}) Check(dynamic_cast<wxCheckBox*>(dlg->FindWindow(id)), false);
  EXPECT_FALSE(dlg->FindWindow(CFindDlg::kIdNext)->IsEnabled());
  EXPECT_FALSE(dlg->FindWindow(CFindDlg::kIdPrev)->IsEnabled());
  Check(places, true);
  EXPECT_TRUE(dlg->FindWindow(CFindDlg::kIdNext)->IsEnabled());

  // The filter button switches the owner's filter, which then follows
  // the typing.
  requests.clear();
  dlg->GetFilterToolBar()->Click(0);
  EXPECT_TRUE(dlg->GetFilterToolBar()->IsButtonChecked(kCmdFindFilter));
  dlg->GetCombo()->GetEdit()->ReplaceSel(L"書");
  EXPECT_EQ(requests, (std::vector<Request>{{true, L"見積", 0x100, TRUE}, {true, L"見積書", 0x110, TRUE}}));

  // Closing keeps the texts, the places and the position.
  const wxPoint at = dlg->GetScreenPosition();
  dlg->Close();
  ASSERT_TRUE(RunWxLoopUntil([&] { return slot == nullptr; }));
  EXPECT_EQ(f.settings.m_strKeyword, CString(L"見積書"));
  // The searched texts are in the history; the filter's typing is not.
  EXPECT_EQ(f.settings.m_strKeywordList[0], CString(L"見積"));
  EXPECT_EQ(f.settings.m_strKeywordList[1], CString(L"請求書"));
  EXPECT_EQ(f.settings.m_strKeywordList[2], CString(L"会議"));
  EXPECT_EQ(f.settings.m_strKeywordList[3], CString());
  EXPECT_EQ(f.settings.m_nFlag, 0x100);
  EXPECT_NE(f.settings.m_nPosX, -1);
  EXPECT_NEAR(f.settings.m_nPosY, at.y, 40);
  EXPECT_TRUE(f.saveReserved);
  // The edit hands its selections to the X primary selection, which wx
  // keeps until someone else takes it: nobody does in a test process.
  wxTheClipboard->UsePrimarySelection(true);
  wxTheClipboard->Clear();
  wxTheClipboard->UsePrimarySelection(false);
}

TEST(FindDlgWindow, TheSpamKindHasNoFilterButtonAndAnEmptyTitle) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Fixture f;
  CFindDlg* slot = nullptr;
  auto* dlg = new CFindDlg(f.owner.get(), &slot);
  ASSERT_TRUE(dlg->Show(L"Spam", L"", L"アドレス", L"パターン", L"コメント",
                        [](const CString&, UINT, wxWindow*) {}, nullptr, false, &f.context));
  dlg->Show();
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(dlg->GetTitle().ToStdWstring(), L"");
  EXPECT_EQ(dlg->GetFilterToolBar(), nullptr);
  EXPECT_EQ(LabelOf(dlg, 1144), L"パターン");
  // Nothing typed yet: nothing to find.
  EXPECT_FALSE(dlg->FindWindow(CFindDlg::kIdNext)->IsEnabled());
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "find-dlg-spam").empty());
  dlg->Close();
  ASSERT_TRUE(RunWxLoopUntil([&] { return slot == nullptr; }));
  // Nothing changed: no save.
  EXPECT_FALSE(f.saveReserved);

  // A name that is not a kind makes no dialog.
  CFindDlg* none = nullptr;
  auto* bad = new CFindDlg(f.owner.get(), &none);
  EXPECT_FALSE(bad->Show(L"Other", L"", L"", L"", L"", nullptr, nullptr, false, &f.context));
  delete bad;
  EXPECT_EQ(none, nullptr);
}

}  // namespace
