// The spam list window on the screen: its frame over a list of entries
// with domains, the white list and the trash, a filter on, similar hosts
// coloured, an entry moved to the trash, and the commands other windows
// post over a window opened at its stored state, also right as the port
// opens it, and the property dialog of the selected entry, which the
// window's close closes first. Each case saves a screenshot.
#include "spameditor/mail_address_editor_frm_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "controls/find_dlg_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/history_combo_box_window.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_editor_frame_model.h"
#include "spameditor/mail_address_list_view_model.h"
#include "spameditor/spam_editor_port_wx.h"
#include "spameditor/spam_prop_dlg_window.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/wx_test.h"

namespace {

void Fill(FakeEditorHost& host, int count) {
  const wchar_t* domains[] = {L"spam.example.com", L"mail.example.jp", L"ad.example.net", L"example.co.jp",
                              L"bulk.example.org"};
  for (int i = 0; i < count; ++i) {
    auto* entry = new CSpamMail;
    CString address;
    address.Format(L"user%03d@%s", i, domains[i % 5]);
    entry->SetAddress(address);
    entry->m_nType = i % 17 == 0 ? kSpamTypeWhite : i % 23 == 0 ? kSpamTypeAction : kSpamTypeBlack;
    entry->m_nHitCount = (i * 7) % 40;
    // Recent hits, and every ninth one past the clean-up period (red).
    entry->m_tUpdate = CTime::GetCurrentTime() - CTimeSpan(i % 9 == 0 ? 400LL * 86400 : i * 3600LL);
    CString received;
    received.Format(L"mx%d.%s (mx%d.%s [203.0.113.%d])", i % 3, domains[i % 5], i % 3, domains[i % 5], i % 250);
    entry->m_Host.Parse(received);
    entry->m_strComment.Format(L"件名 %d の迷惑メール", i);
    if (i % 11 == 0) entry->AddPattern(kSpamTargetSubject, kSpamMethodContains, L"未承諾広告");
    host.spam.AddEntry(entry, false);
  }
  auto* old = new CSpamMail;
  old->SetAddress(L"old@trash.example");
  old->m_tUpdate = CTime(2019, 5, 1, 0, 0, 0);
  host.removed.AddEntry(old, false);
}

class SpamEditorWindowTest : public ::testing::Test {
 protected:
  void Open(const CSpamWindowState* state = nullptr) {
    Fill(host, 200);
    CMailAddressEditorEnv env;
    if (state) env.state = *state;
    env.linkMail = [this](UINT_PTR id) { linked.push_back(id); };
    env.storeState = [this](const CSpamWindowState& s) { stored.push_back(s); };
    env.host = hostKeep;
    env.envPath = app.dir.wfile("SpmTree.env");
    env.spamLogPath = app.dir.wfile("SpmLog.txt");
    env.closed = [this] { frame = nullptr; };
    env.destroyed = [this] { ++destroyed; };
    env.setRemoval = [this](bool on) { removal.push_back(on); };
    env.reserveSave = reserveSave;
    frame = new CMailAddressEditorFrm(std::move(env));
    alive = frame;
    frame->Load();
    ASSERT_TRUE(WaitUntilShown(frame));
  }
  void TearDown() override {
    // Waits for wx to delete the frame, not only to close it: its last
    // call comes from its destructor.
    if (frame) frame->Close(true);
    RunWxLoopUntil([&] { return frame == nullptr && !alive; }, 2000);
  }

  RecordingAppServices app;
  std::shared_ptr<FakeEditorHost> hostKeep = std::make_shared<FakeEditorHost>();
  FakeEditorHost& host = *hostKeep;
  CMailAddressEditorFrm* frame = nullptr;
  wxWeakRef<wxFrame> alive;
  std::vector<UINT_PTR> linked;
  std::vector<CSpamWindowState> stored;
  int destroyed = 0;
  std::vector<bool> removal;
  std::function<void(DWORD)> reserveSave;
};

TEST_F(SpamEditorWindowTest, OpensOverTheListWithItsPanes) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  EXPECT_EQ(frame->GetTitle(), wxString(L"Quillon - 迷惑メールリスト"));
  EXPECT_EQ(frame->List().GetRowCount(), 200);
  // Nothing to undo or redo yet.
  EXPECT_FALSE(frame->IsMainButtonEnabled(32794));
  EXPECT_FALSE(frame->IsMainButtonEnabled(32795));
  frame->List().SelectRow(3, true);  // similar hosts coloured against it
  EXPECT_NE(frame->List().Similarity().GetReference(), nullptr);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_open").empty());

  // A keyword filter: the list shrinks and pane 1 blinks.
  frame->RunCommand(32870);  // empty keyword: stays off
  EXPECT_FALSE(frame->List().Filters().keyword);
  frame->List().MutableFilters().keyword = true;
  frame->List().MutableFilters().keywordText = L"example.jp";
  frame->List().RefreshKeepSelection();
  EXPECT_EQ(frame->List().GetRowCount(), 40);
  RunWxLoopUntil([this] { return !frame->GetStatusBar()->GetStatusText(1).empty(); }, 3000);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), wxString(L" フィルタリング状態です "));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_filtered").empty());
}

TEST_F(SpamEditorWindowTest, TrashAndRestore) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  frame->List().SelectRow(0, true);
  frame->RunCommand(32889);
  EXPECT_EQ(host.removed.GetSize(), 2);
  frame->Doc().Tree().SelectTreeNode(&frame->Doc().Tree().Trash());
  EXPECT_EQ(frame->List().GetRowCount(), 2);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_trash").empty());
  frame->List().SelectRow(0, true);
  frame->RunCommand(32882);
  EXPECT_EQ(host.removed.GetSize(), 1);

  // The removal switch: "OFF" reaches the main window once, the idle text
  // says so; the main window's own change is shown without a call back.
  frame->RunCommand(32799);
  frame->RunCommand(32799);
  EXPECT_EQ(removal, std::vector<bool>{false});
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 迷惑メール除去機能は現在無効です"));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_removal_off").empty());
  frame->SetSpamRemovalState(true);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 迷惑メール除去機能は現在有効です"));
  EXPECT_EQ(removal.size(), 1u);

  frame->Close(true);
  RunWxLoopUntil([&] { return frame == nullptr && !alive; }, 2000);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(destroyed, 1) << "the main window hears of it once the frame is gone";
}

// A click on "ゴミ箱" and back on the root: the menu bar's "編集(&E)"
// carries the one delete command of the node shown; the closing reserves
// the save of both lists after a move to the trash.
TEST_F(SpamEditorWindowTest, TheEditMenuCarriesTheDeleteCommandOfTheNodeShown) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::vector<DWORD> reserved;
  reserveSave = [&reserved](DWORD bits) { reserved.push_back(bits); };
  Open();
  auto* tree = dynamic_cast<wxTreeCtrl*>(frame->TreeWindow());
  ASSERT_NE(tree, nullptr);
  auto click = [tree](CMailAddressTreeNode& node) {
    tree->SelectItem(wxTreeItemId(reinterpret_cast<void*>(node.m_hItem)));
  };
  wxMenuBar* bar = frame->GetMenuBar();
  const struct {
    bool trash;
    bool toTrash, complete;
  } steps[] = {{false, true, false}, {true, false, true}, {false, true, false}};
  for (const auto& step : steps) {
    click(step.trash ? frame->Doc().Tree().Trash() : frame->Doc().Tree().Root());
    EXPECT_EQ(bar->FindItem(WxMenuIdFor(32889)) != nullptr, step.toTrash) << step.trash;
    EXPECT_EQ(bar->FindItem(WxMenuIdFor(32811)) != nullptr, step.complete) << step.trash;
  }
  wxMenu* edit = nullptr;
  ASSERT_NE(bar->FindItem(WxMenuIdFor(32810), &edit), nullptr);
  EXPECT_EQ(edit->GetMenuItemCount(), 12u);  // of its thirteen, all but the other delete
  // The menu opened by a click on "編集(E)", on the trash.
  const std::string before = SaveWindowScreenshot(frame, "spam_editor_before_edit_menu");
  click(frame->Doc().Tree().Trash());
  size_t editIndex = 0;
  while (editIndex < bar->GetMenuCount() && bar->GetMenu(editIndex) != edit) ++editIndex;
  const wxPoint at = MenuBarItemOnScreen(*bar, editIndex);
  EXPECT_NE(at, wxDefaultPosition);
  if (at != wxDefaultPosition && std::system("xdotool version >/dev/null 2>&1") == 0) {
    const std::string line = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
    ASSERT_EQ(std::system(line.c_str()), 0);
    EXPECT_TRUE(RunWxLoopUntil([edit] { return IsMenuShown(*edit); }, 5000));
    EXPECT_TRUE(WaitUntilMenuDrawn(*edit));
    EXPECT_TRUE(SaveScreen("spam_editor_edit_menu_trash", before));
    CloseMenu(*edit);
    RunWxLoopUntil([edit] { return !IsMenuShown(*edit); }, 2000);
  }
  click(frame->Doc().Tree().Root());
  frame->List().SelectRow(0, true);
  frame->RunCommand(32889);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_moved_to_trash").empty());
  frame->Close(true);
  RunWxLoopUntil([&] { return frame == nullptr && !alive; }, 2000);
  EXPECT_EQ(reserved, std::vector<DWORD>{0x30});
}

// The mouse over the tree's items: "com" and "jp" next to the root, "co"
// under jp say what they are; beside an item, and over a deeper domain,
// there is no tip.
TEST_F(SpamEditorWindowTest, TheTreesTopLevelDomainsHaveTheirTips) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  auto* tree = dynamic_cast<wxTreeCtrl*>(frame->TreeWindow());
  ASSERT_NE(tree, nullptr);
  CMailAddressTreeNode& root = frame->Doc().Tree().Root();
  CMailAddressTreeNode* jp = root.FindDomainNode(CString(L"jp"), false);
  ASSERT_NE(jp, nullptr);
  tree->Expand(wxTreeItemId(reinterpret_cast<void*>(jp->m_hItem)));
  auto moveTo = [tree](const wxPoint& at) {
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(at);
    move.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(move);
    return tree->GetToolTip() ? tree->GetToolTipText() : wxString();
  };
  auto overLabel = [&](const wchar_t* domain) {
    CMailAddressTreeNode* node = root.FindDomainNode(CString(domain), false);
    wxRect r;
    if (!node || !tree->GetBoundingRect(wxTreeItemId(reinterpret_cast<void*>(node->m_hItem)), r, true))
      return wxString(L"(not shown)");
    return moveTo(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  };
  EXPECT_EQ(overLabel(L"com"), wxString(L"商用"));
  EXPECT_EQ(overLabel(L"jp"), wxString(L"日本"));
  EXPECT_EQ(overLabel(L"co.jp"), wxString(L"企業"));
  EXPECT_EQ(overLabel(L"example.jp"), wxString());
  EXPECT_EQ(overLabel(L"net"), wxString(L"ネットワーク組織"));
  EXPECT_EQ(moveTo(wxPoint(tree->GetClientSize().x - 2, tree->GetClientSize().y - 2)), wxString());
  const std::string shot = SaveWindowScreenshot(frame, "spam_editor_tree_jp");
  EXPECT_FALSE(shot.empty());
  // The pointer itself rests on "co" under jp: the tip comes up.
  if (std::system("xdotool version >/dev/null 2>&1") != 0) return;
  CMailAddressTreeNode* co = root.FindDomainNode(CString(L"co.jp"), false);
  wxRect r;
  ASSERT_TRUE(tree->GetBoundingRect(wxTreeItemId(reinterpret_cast<void*>(co->m_hItem)), r, true));
  const wxPoint at = tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  const std::string move = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y);
  ASSERT_EQ(std::system((move + " && xdotool mousemove_relative 1 0").c_str()), 0);
  ASSERT_TRUE(RunWxLoopUntil([] { return IsTooltipShown(); }, 5000));
  EXPECT_EQ(tree->GetToolTipText(), wxString(L"企業"));
  EXPECT_TRUE(SaveScreen("spam_editor_tree_tip", shot));
}

TEST_F(SpamEditorWindowTest, OpensAtItsStoredStateAndTakesPostedCommands) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CSpamWindowState state = CMailAddressEditorEnv::DefaultState();
  state.posX = 40;
  state.posY = 30;
  state.width = 1000;
  state.height = 560;
  state.treeWidth = 200;
  state.columnTwips = {-1, 720, 1800, 1800, 1800, -1};
  state.sort.column = 1;
  state.sort.direction = false;
  state.visibleSameness = false;
  state.keyword = L"ABC";
  state.history = {CString(L"ABC"), CString(L"XYZ")};
  Open(&state);
  const CSpamWindowState now = frame->CurrentState();
  EXPECT_EQ(now.width, 1000);
  EXPECT_EQ(now.height, 560);
  EXPECT_EQ(now.treeWidth, 200);
  EXPECT_EQ(now.columnTwips[1], 720) << "a stored width stays";
  EXPECT_EQ(now.columnTwips[0], -1) << "a flexible column stays flexible";
  EXPECT_EQ(now.sort.column, 1);
  EXPECT_FALSE(now.sort.direction);
  EXPECT_FALSE(frame->List().IsColouring());
  EXPECT_EQ(now.history.size(), 2u);
  EXPECT_EQ(now.keyword, CString(L"ABC"));

  // 178: added, shown in the status bar, the arrived-mail list told.
  CSpamSourceInfo offer;
  offer.m_strAddress = L"new@offer.example";
  frame->OnOfferedCommand(178, 0, offer);
  ASSERT_EQ(host.spam.GetSize(), 201);
  CSpamMail* added = host.spam.FindDuplicate(L"new@offer.example", false, nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(linked, std::vector<UINT_PTR>{added->GetEntryId()});
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 1件追加しました"));
  frame->OnOfferedCommand(178, 0, offer);
  EXPECT_EQ(host.spam.GetSize(), 201) << "the same address is not added twice";

  // 192 over three senders, one listed already: two added, one undo.
  std::vector<CSpamSourceInfo> senders(3);
  senders[0].m_strAddress = L"a@bulk.example";
  senders[1].m_strAddress = L"user001@mail.example.jp";
  senders[2].m_strAddress = L"b@bulk.example";
  EXPECT_EQ(frame->AddCheckedSenders(senders, kSpamTypeBlack), 2);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 2件追加しました"));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_posted").empty());
  frame->RunCommand(32794);
  EXPECT_EQ(host.spam.GetSize(), 201);

  // 179 by key: removed, and the arrived-mail list's link to it dropped.
  frame->OnOfferedCommand(179, added->GetEntryId(), CSpamSourceInfo());
  EXPECT_EQ(host.spam.FindDuplicate(L"new@offer.example", false, nullptr), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 1件削除しました"));
  EXPECT_FALSE(host.linkResets.empty());

  // 32892: the entries a mail of the arrived-mail list matched, from the
  // root with the mail-list sync filter on.
  frame->Doc().Tree().SelectTreeNode(&frame->Doc().Tree().WhiteList());
  frame->ExtractEntriesOfMail({host.spam[5], host.spam[8]});
  EXPECT_EQ(frame->Doc().Tree().GetCurrent(), &frame->Doc().Tree().Root());
  EXPECT_EQ(frame->List().GetRowCount(), 2);
  EXPECT_TRUE(frame->List().Filters().mailSync);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_mail_sync").empty());
  frame->RunCommand(533);  // the filter's button: every entry again
  EXPECT_EQ(frame->List().GetRowCount(), 200);

  // The find box (620) searches the list and names the node it searches.
  frame->RunCommand(620);
  auto* find = dynamic_cast<CFindDlg*>(frame->FindBox());
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->GetTitle(), wxString(L"迷惑メールエントリの検索 : すべてのドメイン"));
  find->GetCombo()->SetWindowText(L"user150@");
  find->Search(kFindNext, false, TRUE);
  const int row = frame->List().GetFirstSelected();
  ASSERT_GE(row, 0);
  EXPECT_EQ(frame->List().GetRowNode(row)->m_pEntry->m_strAddress, CString(L"user150@spam.example.com"));
  ASSERT_TRUE(WaitUntilShown(find));
  WaitUntilPainted(find->GetCombo());
  EXPECT_FALSE(SaveWindowScreenshot(find, "spam_editor_find").empty());

  frame->Close(true);
  RunWxLoopUntil([this] { return frame == nullptr; }, 2000);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].treeWidth, 200);
}

TEST_F(SpamEditorWindowTest, PropertiesOfTheSelectedEntryAreWrittenBackAndCloseBeforeTheWindow) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  CMailAddressListViewModel& list = frame->List();
  ASSERT_GT(list.GetRowCount(), 3);
  list.SelectRow(2, true);
  CSpamMail* entry = list.GetRowNode(2)->m_pEntry;
  const CString address = entry->GetAddress();
  frame->RunCommand(kCmdSpamProperties);
  CSpamPropDlg* dlg = frame->PropDlg();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(dlg->GetTitle(), wxString(address.GetString()) + L" のプロパティ");
  EXPECT_FALSE(frame->IsEnabled());
  EXPECT_EQ(dlg->GetEditedEntryId(), entry->GetEntryId());
  // The window's close: an unchanged dialog closes, the window stays.
  frame->Close();
  ASSERT_TRUE(RunWxLoopUntil([&] { return frame->PropDlg() == nullptr; }));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsEnabled());
  // Again, with a comment typed and OK: the entry is replaced in one undo
  // step.
  const int records = frame->Doc().Undo().GetSize();
  list.SelectRow(list.FindNodeRow(frame->Doc().Tree().Root().FindEntryNode(entry, nullptr)), true);
  frame->RunCommand(kCmdSpamProperties);
  dlg = frame->PropDlg();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntilShown(dlg));
  auto* comment = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(1126));
  ASSERT_NE(comment, nullptr);
  comment->SetValue(L"プロパティで直したコメント");
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "spam_prop_dlg_entry").empty());
  dlg->OnOK();
  ASSERT_TRUE(RunWxLoopUntil([&] { return frame->PropDlg() == nullptr; }));
  EXPECT_EQ(frame->Doc().Undo().GetSize(), records + 1);
  const CSpamMail* stored = nullptr;
  for (const CSpamMail* e : host.spam)
    if (e->GetAddress() == address) stored = e;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->m_strComment, CString(L"プロパティで直したコメント"));
}

// "迷惑メールリストを編集" of the arrived-mail list (176) shows the entry
// with its property dialog; an add-and-edit offered meanwhile (198) puts
// its patterns into that dialog and makes no entry of its own.
TEST_F(SpamEditorWindowTest, AShownEntryOpensItsPropertiesAndAnOfferMeanwhileGoesIntoThem) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  CMailAddressListViewModel& list = frame->List();
  ASSERT_GT(list.GetRowCount(), 3);
  CSpamMail* entry = list.GetRowNode(3)->m_pEntry;
  const int entries = host.spam.GetSize();
  frame->OnOfferedCommand(176, entry->GetEntryId(), CSpamSourceInfo());
  CSpamPropDlg* dlg = frame->PropDlg();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(dlg->GetEditedEntryId(), entry->GetEntryId());
  CSpamSourceInfo offer;
  offer.m_nCommand = 210;  // by the body's URLs
  offer.m_strAddress = L"%";
  offer.m_strBodyTexts.Add(L"http://offer.example/");
  frame->OnOfferedCommand(198, 0, offer);
  EXPECT_EQ(frame->PropDlg(), dlg);
  EXPECT_EQ(host.spam.GetSize(), entries);
  dlg->OnOK();
  ASSERT_TRUE(RunWxLoopUntil([&] { return frame->PropDlg() == nullptr; }));
  const CSpamMail* stored = nullptr;
  for (const CSpamMail* e : host.spam)
    if (e->GetAddress() == entry->GetAddress()) stored = e;
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->GetPatterns(), nullptr);
  bool found = false;
  for (const CSpamPattern* p : *stored->GetPatterns()) found |= p->GetText() == CString(L"http://offer.example/");
  EXPECT_TRUE(found);
  EXPECT_EQ(host.spam.GetSize(), entries);
}

// An add-and-edit from a mail (198) adds the entry and opens its dialog;
// Cancel takes the addition back, and "やり直す" cannot bring it again.
TEST_F(SpamEditorWindowTest, CancellingTheDialogOfAnEntryJustAddedTakesItBack) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Open();
  const int entries = host.spam.GetSize();
  CSpamSourceInfo offer;
  offer.m_nCommand = 209;
  offer.m_strAddress = L"just.added@example.net";
  frame->OnOfferedCommand(198, 0, offer);
  CSpamPropDlg* dlg = frame->PropDlg();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_EQ(host.spam.GetSize(), entries + 1);
  dlg->EndDialog(wxID_CANCEL);
  ASSERT_TRUE(RunWxLoopUntil([&] { return frame->PropDlg() == nullptr; }));
  EXPECT_EQ(host.spam.GetSize(), entries);
  EXPECT_EQ(host.spam.FindDuplicate(L"just.added@example.net", false, nullptr), nullptr);
  EXPECT_FALSE(frame->Doc().CanRedo());
}

// A request to the closed window as the main window makes it: the window
// opened, its first display (177), then the request. The port carries
// them out in that order, so the offered entry goes into the loaded
// window and is not dropped.
TEST(SpamEditorPortWindowTest, ARequestMadeAsTheWindowOpensIsCarriedOutOnceItHasLoaded) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices app;
  TestMailModelHost host;  // the lists the port's window edits
  CWindowRegistry windows;
  CSpamEditorPortWx port(windows);
  port.OpenSpamWnd();
  ASSERT_TRUE(port.IsSpamWndOpen());
  port.PostSpamWndCommand(177);
  CSpamSourceInfo offer;
  offer.m_strAddress = L"auto@open.example";
  port.PostSpamWndCommandEx(178, nullptr, 0, offer);
  RunWxLoopUntil([&] { return host.list.FindDuplicate(L"auto@open.example", false, nullptr) != nullptr; }, 3000);
  ASSERT_NE(host.list.FindDuplicate(L"auto@open.example", false, nullptr), nullptr);
  CMailAddressEditorFrm* frame = port.Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitUntilShown(frame));
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(L" 1件追加しました"));
  EXPECT_EQ(frame->List().GetRowCount(), 1);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_auto_open").empty());
  wxWeakRef<wxFrame> alive(frame);
  EXPECT_TRUE(port.CloseForExit());
  RunWxLoopUntil([&] { return !alive; }, 2000);
}

}  // namespace
