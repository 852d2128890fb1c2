// The extended edit in a real window: typed into with the control's own
// key and character events, undone and redone, copied with its tag and
// pasted, its context menu built; F3 through the find box's text.
#include "controls/ex_edit_window.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/icon_menu.h"
#include "controls/ex_edit_find_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/xrc_form.h"
#include "controls/wx_text.h"
#include "tests/support/wx_test.h"

namespace {

// A key pressed on the edit as the toolkit delivers it: the key down, and
// its character when nothing took the key down.
void Press(CExEdit& edit, int keyCode, wxChar ch = 0, bool ctrl = false, bool shift = false) {
  wxKeyEvent down(wxEVT_KEY_DOWN);
  down.m_keyCode = keyCode;
  down.m_uniChar = ch;
  down.SetControlDown(ctrl);
  down.SetShiftDown(shift);
  down.SetEventObject(&edit);
  if (edit.ProcessWindowEvent(down) || ch == 0) return;
  wxKeyEvent chr(wxEVT_CHAR);
  chr.m_keyCode = ch < 128 ? static_cast<int>(ch) : static_cast<int>(WXK_NONE);
  chr.m_uniChar = ch;
  chr.SetControlDown(ctrl);
  chr.SetEventObject(&edit);
  edit.ProcessWindowEvent(chr);
}

void TypeText(CExEdit& edit, const std::wstring& text) {
  for (wchar_t c : text) Press(edit, c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, c);
}

// An input method's result: its characters arrive with no key of their own.
void Compose(CExEdit& edit, const std::wstring& text) {
  for (wchar_t c : text) {
    wxKeyEvent chr(wxEVT_CHAR);
    chr.m_keyCode = WXK_NONE;
    chr.m_uniChar = c;
    chr.SetEventObject(&edit);
    edit.ProcessWindowEvent(chr);
  }
}

// The loop turn that ends the action (as after a real key).
void Settle() { wxTheApp->ProcessPendingEvents(); }

std::vector<std::wstring> Labels(const wxMenu& menu) {
  std::vector<std::wstring> labels;
  for (const wxMenuItem* item : menu.GetMenuItems())
    labels.push_back(item->IsSeparator() ? L"-" : item->GetItemLabelText().ToStdWstring());
  return labels;
}

struct CEditFrame {
  CEditFrame() {
    frame = new wxFrame(nullptr, wxID_ANY, "CExEdit", wxDefaultPosition, wxSize(420, 260));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    edit = new CExEdit(frame, wxID_ANY, kExEditMultiLine);
    other = new CExEdit(frame, wxID_ANY, kExEditMultiLine);
    sizer->Add(edit, 1, wxEXPAND | wxALL, 4);
    sizer->Add(other, 1, wxEXPAND | wxALL, 4);
    frame->SetSizer(sizer);
    frame->Show();
  }
  ~CEditFrame() {
    frame->Destroy();
    // The control hands every selection to the X primary selection; wx
    // keeps that text until someone else takes it, which in a test
    // process nobody does.
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
  }
  wxFrame* frame;
  CExEdit* edit;
  CExEdit* other;
};

TEST(ExEditWindow, TypedUndoneCopiedPastedAndItsMenuBuilt) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CEditFrame f;
  CExEdit& edit = *f.edit;
  ASSERT_TRUE(WaitUntilShown(f.frame));
  edit.SetFocus();

  std::vector<std::wstring> texts{L""};
  auto step = [&](auto&& change) {
    change();
    Settle();
    texts.push_back(edit.GetWindowText().str());
  };
  step([&] { TypeText(edit, L"ab"); });
  step([&] { Press(edit, WXK_RETURN, '\r'); });
  step([&] { Press(edit, WXK_TAB, '\t'); });
  step([&] { TypeText(edit, L"c"); });
  step([&] {
    edit.SetSel(0, 1);  // "a"
    Compose(edit, L"日本語");
  });
  step([&] { Press(edit, WXK_BACK); });
  ASSERT_EQ(texts.back(), L"日本b\r\n\tc");
  // Each letter typed is an entry of its own; the composed text is one.
  EXPECT_EQ(edit.Model().UndoList().GetUndoCount(), 7u);

  for (int i = 0; i < 7; ++i) Press(edit, 'Z', 0, true);
  EXPECT_EQ(edit.GetWindowText(), L"");
  for (int i = 0; i < 7; ++i) Press(edit, 'Y', 0, true);
  EXPECT_EQ(edit.GetWindowText().str(), texts.back());
  Press(edit, 'Z', 0, true);
  EXPECT_EQ(edit.GetWindowText().str(), texts[texts.size() - 2]);
  Press(edit, 'Y', 0, true);

  // Copy: the text and the tag in the private format.
  edit.SetClipboardTag(L"Pat");
  edit.SetSel(0, 3);  // "日本b"
  Press(edit, 'C', 0, true);
  {
    wxClipboardLocker lock;
    ASSERT_TRUE(!!lock);
    EXPECT_TRUE(wxTheClipboard->IsSupported(wxDF_UNICODETEXT));
    const wxDataFormat tagFormat{wxString(kExEditClipFormatName)};
    ASSERT_TRUE(wxTheClipboard->IsSupported(tagFormat));
    wxCustomDataObject tag(tagFormat);
    ASSERT_TRUE(wxTheClipboard->GetData(tag));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(tag.GetData())), u"Pat");
    wxTextDataObject text;
    ASSERT_TRUE(wxTheClipboard->GetData(text));
    EXPECT_EQ(text.GetText().ToStdWstring(), L"日本b");
  }

  // Pasted where the tag is known as it is, escaped where it is not.
  CExEdit& other = *f.other;
  other.SetPasteDefault(kPasteEscaped);
  other.SetFocus();
  edit.SetSel(3, 6);  // "\r\n\t"
  edit.CopyToClipboard(false);
  Press(other, 'V', 0, true);
  EXPECT_EQ(other.GetWindowText(), L"\\n\t");
  other.SetPasteMode(L"Pat", kPasteAsIs);
  Press(other, 'V', 0, true);
  EXPECT_EQ(other.GetWindowText(), L"\\n\t\r\n\t");
  Press(other, 'Z', 0, true);
  EXPECT_EQ(other.GetWindowText(), L"\\n\t");

  // The context menu for this edit: a selection, something to undo.
  edit.SetSel(0, 2);
  CIconPopupMenu* popup = edit.PrepareContextMenu();
  ASSERT_NE(popup, nullptr);
  std::unique_ptr<wxMenu> menu(BuildWxMenu(*popup, 16));
  const std::vector<std::wstring> labels{L"元に戻す", L"やり直す", L"-", L"切り取り", L"コピー", L"貼り付け", L"-",
                                         L"すべて選択", L"1行選択", L"検索"};
  EXPECT_EQ(Labels(*menu), labels);
  EXPECT_TRUE(menu->IsEnabled(WxMenuIdFor(kCmdEditCopy)));
  EXPECT_TRUE(menu->IsEnabled(WxMenuIdFor(kCmdEditUndo)));
  EXPECT_FALSE(menu->IsEnabled(WxMenuIdFor(kCmdEditRedo)));
  edit.RunMenuCommand(kCmdEditSelectAll, wxPoint());
  EXPECT_EQ(edit.GetSelText(), edit.GetWindowText());

  // A replacement from outside, through the toolkit's own call.
  const CString typed = edit.GetWindowText();
  edit.ChangeValue(wxString(L"外から"));
  Settle();
  EXPECT_EQ(edit.GetWindowText(), L"外から");
  Press(edit, 'Z', 0, true);
  EXPECT_EQ(edit.GetWindowText(), typed);

  // Read-only-ex refuses the menu's undo as it does the key.
  edit.SetReadOnlyEx(true);
  const CString before = edit.GetWindowText();
  edit.RunMenuCommand(kCmdEditUndo, wxPoint());
  Press(edit, 'Z', 0, true);
  EXPECT_EQ(edit.GetWindowText(), before);

  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "ex-edit").empty());
}

TEST(ExEditWindow, F3FindsTheNextMatchThroughTheFindBox) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CEditFrame f;
  CExEdit& edit = *f.edit;
  ASSERT_TRUE(WaitUntilShown(f.frame));
  edit.SetTextUnrecorded(L"一行目 needle\r\n二行目 NEEDLE と needle\r\n");
  edit.SetSel(0, 0);
  edit.Model().SetFindText(L"needle");  // kept from an earlier search
  Press(edit, 'F', 0, true);
  CExEditFindDlg* box = edit.GetFindDialog();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(WaitUntilShown(box));
  EXPECT_EQ(CXrcForm::Find<wxTextCtrl>(box, "IDC_FIND_TEXT")->GetValue(), "needle");
  ASSERT_TRUE(box->FindWindow(wxID_OK)->IsEnabled());
  EXPECT_FALSE(SaveWindowScreenshot(box, "ex-edit-find-box").empty());
  ClickButton(box->FindWindow(wxID_OK));
  EXPECT_EQ(edit.GetSelStart(), 4);

  Press(edit, WXK_F3);
  EXPECT_EQ(edit.GetSelStart(), 16);  // "NEEDLE": case does not count
  EXPECT_EQ(edit.GetSelText(), L"NEEDLE");
  Press(edit, WXK_F3);
  EXPECT_EQ(edit.GetSelStart(), 25);
  Press(edit, WXK_F3);
  EXPECT_EQ(edit.GetSelStart(), 4);  // wrapped to the start
  Press(edit, WXK_F3, 0, false, true);
  EXPECT_EQ(edit.GetSelStart(), 25);  // Shift+F3 back, wrapped to the end

  Press(edit, WXK_ESCAPE);
  EXPECT_FALSE(edit.IsFindDialogOpen());

  // A mark over "NEEDLE", found again by character index past the
  // multi-byte characters before it; tabs and line ends drawn.
  edit.IndicatorSetStyle(8, wxSTC_INDIC_STRAIGHTBOX);
  edit.FillIndicator(8, 16, 22);
  int start = 0;
  int end = 0;
  ASSERT_TRUE(edit.GetIndicatorRange(8, 18, start, end));
  EXPECT_EQ(start, 16);
  EXPECT_EQ(end, 22);
  EXPECT_FALSE(edit.GetIndicatorRange(8, 23, start, end));
  edit.ShowSpecialChars(true);
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "ex-edit-found").empty());
}

}  // namespace
