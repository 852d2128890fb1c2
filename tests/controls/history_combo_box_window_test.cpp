// The history combo box on the screen: a right click on its dropped-down
// list opens the list operations, and entries are deleted and restored
// one after another on the popup list, as a user does it.
#include "controls/history_combo_box_window.h"

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

#include "app/command_ids.h"
#include "app/icon_menu.h"
#include "controls/ex_edit_window.h"
#include "tests/support/wx_test.h"

namespace {

std::vector<std::wstring> Lines(wxListBox* list) {
  std::vector<std::wstring> lines;
  for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetString(i).ToStdWstring());
  return lines;
}

std::vector<std::wstring> History(const CHistoryComboBox& combo) {
  std::vector<std::wstring> h;
  for (const CString& t : combo.Logic().GetEntries()) h.push_back(t.GetString());
  return h;
}

// A button released over the list at the entry, as the mouse sends it.
void ClickEntry(wxListBox* list, int entry, wxEventType type) {
  wxPoint at(5, 0);
  for (int y = 0; y < list->GetClientSize().y; ++y) {
    if (list->HitTest(wxPoint(5, y)) == entry) {
      at.y = y + 2;
      break;
    }
  }
  wxMouseEvent up(type);
  up.SetPosition(at);
  up.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(up);
}

TEST(HistoryComboBoxWindow, DeleteAndRestoreOnThePopupList) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // Destroyed as the program destroys its windows: after their pending events.
  std::unique_ptr<wxFrame, void (*)(wxFrame*)> frame(new wxFrame(nullptr, wxID_ANY, L"履歴", wxPoint(200, 200), wxSize(360, 320)),
                                                  [](wxFrame* w) { w->Destroy(); });
  auto* panel = new wxPanel(frame.get());
  auto* combo = new CHistoryComboBox(panel, 1390, wxPoint(10, 10), wxSize(300, -1));
  combo->SetSize(wxSize(300, combo->GetMinSize().y));
  const std::vector<CString> texts = {L"Alpha", L"", L"alpha", L"Beta", L"Alpha", L"Gamma"};
  combo->InitHistory(L"Beta", texts, 20);
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame.get()));
  // Empty texts and repeats left out, case-distinct texts kept, the
  // current text first.
  EXPECT_EQ(History(*combo), (std::vector<std::wstring>{L"Beta", L"Alpha", L"alpha", L"Gamma"}));
  EXPECT_EQ(combo->GetWindowText(), CString(L"Beta"));

  combo->ShowDropDown(true);
  ASSERT_TRUE(RunWxLoopUntil([&] { return combo->GetDropDownList() != nullptr; }));
  wxListBox* dropped = combo->GetDropDownList();
  ASSERT_TRUE(WaitUntilShown(dropped));
  EXPECT_EQ(Lines(dropped), (std::vector<std::wstring>{L"Beta", L"Alpha", L"alpha", L"Gamma"}));

  // The user's choices, menu after menu: delete Beta (the text in the
  // edit), delete the line that moved up into its place (now the text),
  // restore, then dismiss.
  const std::vector<UINT> choices = {kCmdDeleteSelectedItems, kCmdDeleteSelectedItems, kCmdRestoreDeletedItems, 0};
  size_t asked = 0;
  std::vector<std::pair<bool, bool>> enabled;
  std::vector<std::vector<std::wstring>> shown;
  CListBoxWindow* popup = combo->GetHistoryListWindow();
  popup->SetMenuTracker([&](const CIconPopupMenu& menu, const wxPoint&) -> UINT {
    enabled.emplace_back(menu.FindItem(kCmdDeleteSelectedItems)->m_bEnabled,
                         menu.FindItem(kCmdRestoreDeletedItems)->m_bEnabled);
    shown.push_back(Lines(popup->GetList()));
    if (asked == 0) {
      EXPECT_FALSE(SaveWindowScreenshot(popup, "history-combo-list").empty());
    }
    return asked < choices.size() ? choices[asked++] : 0;
  });
  ClickEntry(dropped, 0, wxEVT_RIGHT_UP);
  ASSERT_TRUE(RunWxLoopUntil([&] { return asked == choices.size() && !popup->IsShown(); }));

  EXPECT_EQ(shown, (std::vector<std::vector<std::wstring>>{{L"Beta", L"Alpha", L"alpha", L"Gamma"},
                                                            {L"Alpha", L"alpha", L"Gamma"},
                                                            {L"alpha", L"Gamma"},
                                                            {L"Alpha", L"alpha", L"Gamma"}}));
  EXPECT_EQ(enabled, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {true, true}, {true, true}}));
  // The later-deleted text came back first, at the line selected; the
  // edit's text, deleted, became the first entry each time.
  EXPECT_EQ(History(*combo), (std::vector<std::wstring>{L"Alpha", L"alpha", L"Gamma"}));
  EXPECT_TRUE(combo->GetWindowText() == CString(L"alpha")) << combo->GetWindowText().GetString();
  ASSERT_EQ(combo->Logic().GetDeleted().size(), 1u);
  EXPECT_TRUE(combo->Logic().GetDeleted().front() == CString(L"Beta"));

  // Enter (the list closed) adds the typed text to the top.
  combo->ShowDropDown(false);
  combo->GetEdit()->SelectAll();
  combo->GetEdit()->ReplaceSel(L"Delta");
  combo->GetEdit()->SetFocus();
  wxKeyEvent enter(wxEVT_KEY_DOWN);
  enter.m_keyCode = WXK_RETURN;
  combo->GetEdit()->GetEventHandler()->ProcessEvent(enter);
  std::vector<CString> slots(4);
  CString current;
  EXPECT_TRUE(combo->GetHistory(current, slots));
  EXPECT_TRUE(current == CString(L"Delta"));
  EXPECT_TRUE(slots == (std::vector<CString>{L"Delta", L"Alpha", L"alpha", L"Gamma"}));

  // A click on an entry of the dropped-down list puts it into the edit and
  // tells the owner.
  int chosen = -1;
  panel->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent& e) { chosen = e.GetInt(); }, 1390);
  combo->ShowDropDown(true);
  ASSERT_TRUE(RunWxLoopUntil([&] { return combo->GetDropDownList() != nullptr; }));
  ASSERT_TRUE(WaitUntilShown(combo->GetDropDownList()));
  ClickEntry(combo->GetDropDownList(), 2, wxEVT_LEFT_UP);
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(combo->GetWindowText() == CString(L"alpha"));
  EXPECT_FALSE(combo->IsDroppedDown());
  // The edit hands its selections to the X primary selection, which wx
  // keeps until someone else takes it: nobody does in a test process.
  wxTheClipboard->UsePrimarySelection(true);
  wxTheClipboard->Clear();
  wxTheClipboard->UsePrimarySelection(false);
}

}  // namespace
