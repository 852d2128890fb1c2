// The text edit dialog on the screen: Escape asks before closing only
// after a real change, the removal of invisible characters and the wrap
// switch keep the text and the caret.
#include "controls/text_edit_dlg_window.h"

#include <wx/tglbtn.h>

#include "controls/owner_draw_edit_window.h"
#include "controls/xrc_form.h"
#include "tests/support/wx_test.h"

namespace {

CAppSettings FreshSettings() {
  CAppSettings s;
  for (CTextEditorPlace& p : s.textEditor.m_place) p = {-1, -1, -1, -1};
  s.spamProp.m_bPatternEditLineBreak = TRUE;
  return s;
}

void PressEscape(wxWindow* dialog) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(key);
}

TEST(TextEditDlgWindow, EscapeAsksBeforeClosingOnlyAfterARealChange) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings = FreshSettings();
  CTextEditDlg dialog(nullptr, kTextEditPatternZoom, nullptr, 0, L"パターンの編集", &settings);
  dialog.SetConfirmClose(true);
  dialog.EnableInvisibleRemoval();
  dialog.AddMarkTable(kSpamPatternMarks);
  dialog.ShowMarks(true, true, true);
  dialog.SetHelpText(L"1行に1パターンを書きます。\r\n* は任意の文字列です。");
  dialog.SetExtraButton(0, L"文字編集", [](wxWindow*, CTextEditDlg&) { return true; });
  dialog.SetExtraButton(1, L"データ編集", [](wxWindow*, CTextEditDlg&) { return false; });
  dialog.SetTextEscaped(L"*セール\u200B*\\n\\\\n限定", true, true);
  int asked = 0;
  dialog.SetDiscardQuestion([&] {
    ++asked;
    return false;  // keep editing
  });
  const int result = DriveModal(dialog, [&] { return dialog.DoModalWithCallback(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    COwnerDrawEdit* edit = dialog.GetActiveEdit();
    EXPECT_EQ(edit, dialog.GetEdit(true));  // the kind's switch says wrap
    EXPECT_EQ(edit->GetEditText(), L"*セール\\u200B*\r\n\\\\n限定");
    EXPECT_TRUE(dialog.IsRemovalBarShown());
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, "text-edit-dialog").empty());

    // The second mode's owner refuses: the first mode stays.
    auto* second = CXrcForm::Find<wxRadioButton>(&dialog, "IDC_TEXTEDIT_MODE2");
    ASSERT_NE(second, nullptr);
    second->SetValue(true);
    dialog.OnModeButton(1);
    EXPECT_EQ(dialog.GetEditMode(), 0);
    EXPECT_TRUE(CXrcForm::Find<wxRadioButton>(&dialog, "IDC_TEXTEDIT_MODE1")->GetValue());

    // A typed character is a change: Escape asks, and the answer keeps
    // the editor open.
    edit->SetFocus();
    edit->GotoPos(edit->GetLength());
    dialog.m_bModified = false;
    edit->AddText("x");
    EXPECT_TRUE(dialog.m_bModified);
    PressEscape(&dialog);
    ASSERT_TRUE(RunWxLoopUntil([&] { return asked == 1; }));
    EXPECT_TRUE(dialog.IsModal());

    // Removal and restore of invisible characters count as no change.
    auto* removal = CXrcForm::Find<wxToggleButton>(&dialog, "IDC_TEXTEDIT_REMOVE_BAR");
    removal->SetValue(true);
    dialog.ToggleRemoval(true);
    EXPECT_EQ(edit->GetEditText(), L"*セール*\r\n\\\\n限定x");
    dialog.ToggleRemoval(false);
    EXPECT_EQ(edit->GetEditText(), L"*セール\\u200B*\r\n\\\\n限定x");

    // The wrap switch: the other edit, the same text and caret.
    edit->SetSel(3, 3);
    dialog.SwitchWrap(false);
    EXPECT_EQ(dialog.GetActiveEdit(), dialog.GetEdit(false));
    int start = 0, end = 0;
    dialog.GetActiveEdit()->GetSel(start, end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(dialog.GetCaretStatus(), L" 1, 4");
    EXPECT_EQ(settings.spamProp.m_bPatternEditLineBreak, FALSE);

    PressEscape(&dialog);
    RunWxLoopUntil([&] { return !dialog.IsModal(); }, 1000);
    EXPECT_EQ(asked, 1);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  CString text;
  dialog.GetText(text, true);
  EXPECT_EQ(text, L"*セール\\u200B*\\n\\\\n限定x");
  // The place is kept for the next time.
  EXPECT_GT(settings.textEditor.m_place[kTextEditPatternZoom].m_nWidth, 0);
}

TEST(TextEditDlgWindow, OkGivesTheLinesAfterTheOwnersValidation) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings = FreshSettings();
  CTextEditDlg dialog(nullptr, kTextEditHtmlImgHideUrlExclude, nullptr, 0, TextEditListTitle(kTextEditHtmlImgHideUrlExclude),
                      &settings);
  dialog.SetTextEscaped(L"http://a.example/\r\nhttp://b.example/\r\n", false, true);
  int validations = 0;
  const int result = DriveModal(dialog, [&] {
    return dialog.DoModalWithCallback([&](wxWindow*, CTextEditDlg&) { return ++validations > 1; });
  }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    EXPECT_EQ(dialog.GetTitle().ToStdWstring(), L"常時非表示から除外するURLリスト");
    ClickButton(dialog.FindWindow(wxID_OK));
    EXPECT_TRUE(dialog.IsModal());  // the first validation refused
    ClickButton(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  ASSERT_EQ(dialog.m_arrLines.GetSize(), 2);
  EXPECT_EQ(dialog.m_arrLines[1], L"http://b.example/");
}

}  // namespace
