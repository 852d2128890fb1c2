// The text edit dialog on the screen: Escape asks before closing only
// after a real change, the removal of invisible characters and the wrap
// switch keep the text and the caret; an exclusion list opens under its
// title at its form's size and is written only when it changed, with its
// characters as they were; the find box takes the keys inside the modal
// editor.
#include "controls/text_edit_dlg_window.h"

#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "app/shell/window_registry.h"
#include "app/url_lists.h"
#include "controls/ex_edit_find_window.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/xrc_form.h"
#include "tests/support/temp_dir.h"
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

// The editor RunTextEditDlg opened, once its loop runs.
CTextEditDlg* OpenEditor() {
  for (wxWindow* w : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<CTextEditDlg*>(w);
    if (dialog && dialog->IsModal()) return dialog;
  }
  return nullptr;
}

// Runs the list editor on list and fileName; drive() acts in it. An
// editor that drive() left open is ended, so that a failed check cannot
// hang the test.
bool RunListEditor(CAppSettings& settings, CStringArray& list, const CString& fileName,
                   const std::function<void(CTextEditDlg&)>& drive) {
  wxTheApp->CallAfter([drive] {
    CTextEditDlg* dialog = nullptr;
    if (!RunWxLoopUntil([&] { return (dialog = OpenEditor()) != nullptr; })) {
      ADD_FAILURE() << "the editor did not open";
      return;
    }
    drive(*dialog);
    if (dialog->IsModal()) dialog->EndModal(wxID_ABORT);
  });
  CTextEditListForm form;
  form.settings = &settings;
  return RunTextEditDlg(nullptr, kTextEditHtmlImgHideUrlExclude, TextEditListTitle(kTextEditHtmlImgHideUrlExclude), list,
                        fileName, form);
}

// While it is open the editor is a registered window: its help is its
// page, and exit's closing ends it as Cancel does, the list untouched.
TEST(TextEditDlgWindow, TheOpenEditorIsRegisteredAndExitClosesItAsCancel) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings = FreshSettings();
  TempDir dir;
  const CString file = dir.wfile("ImgHideUrlExc.txt");
  CStringArray list;
  list.Add(L"http://a.example/");
  CWindowRegistry registry;
  SetTextEditorRegistry(&registry);
  bool sawIt = false;
  const bool changed = RunListEditor(settings, list, file, [&](CTextEditDlg& dialog) {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    dialog.GetActiveEdit()->AddText("\r\nhttp://b.example/");
    ASSERT_EQ(registry.InExitOrder().size(), 1u);
    const CWindowRegistry::Entry entry = registry.InExitOrder()[0];
    EXPECT_EQ(entry.exitRank, kExitRankTextEditor);
    EXPECT_TRUE(entry.window->IsOpen());
    CString page;
    EXPECT_TRUE(entry.window->Help(page));
    EXPECT_FALSE(page.IsEmpty());
    sawIt = true;
    EXPECT_TRUE(entry.window->CloseForExit());
  });
  SetTextEditorRegistry(nullptr);
  EXPECT_TRUE(sawIt);
  EXPECT_FALSE(changed);
  EXPECT_EQ(list.GetSize(), 1);
  EXPECT_TRUE(registry.InExitOrder().empty());
}

TEST(TextEditDlgWindow, AListIsWrittenOnlyWhenItChangedWithItsCharactersAsTheyWere) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings = FreshSettings();
  TempDir dir;
  const CString file = dir.wfile("ImgHideUrlExc.txt");
  CStringArray list;
  list.Add(L"http://a.example/");
  list.Add(L"a\u200Bb");
  list.Add(L"\\u200B");  // an escape written out is an entry of its own
  ASSERT_TRUE(SaveUrlFile(file, list));
  const std::string before = ReadFileBytes(dir.file("ImgHideUrlExc.txt"));
  ASSERT_NE(before.find(std::string("a\0\x0b\x20" "b\0", 6)), std::string::npos);
  const auto stamp = std::filesystem::last_write_time(dir.file("ImgHideUrlExc.txt"));

  // OK on the text as shown: nothing is written.
  std::string shot;
  const bool changed = RunListEditor(settings, list, file, [&](CTextEditDlg& dialog) {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    EXPECT_EQ(dialog.GetTitle().ToStdWstring(), L"常時非表示から除外するURLリスト");
    EXPECT_EQ(dialog.GetSize(), dialog.FromDIP(wxSize(kTextEditFormWidth, kTextEditFormHeight)));
    EXPECT_EQ(dialog.GetActiveEdit()->GetEditText(), L"http://a.example/\r\na\\u200Bb\r\n\\u200B");
    shot = SaveWindowScreenshot(&dialog, "text-edit-dialog-list");
    ClickButton(dialog.FindWindow(wxID_OK));
  });
  EXPECT_FALSE(changed);
  EXPECT_FALSE(shot.empty());
  EXPECT_EQ(ReadFileBytes(dir.file("ImgHideUrlExc.txt")), before);
  EXPECT_EQ(std::filesystem::last_write_time(dir.file("ImgHideUrlExc.txt")), stamp);

  // A line added: the list is written, the shown escapes back into the
  // characters they stand for, the untouched lines byte for byte.
  const bool added = RunListEditor(settings, list, file, [&](CTextEditDlg& dialog) {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    COwnerDrawEdit* edit = dialog.GetActiveEdit();
    edit->SetFocus();
    edit->GotoPos(edit->GetLength());
    edit->AddText("\r\nc\\u200Dd");
    ClickButton(dialog.FindWindow(wxID_OK));
  });
  EXPECT_TRUE(added);
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list[1], L"a\u200Bb");
  EXPECT_EQ(list[2], L"\\u200B");
  EXPECT_EQ(list[3], L"c\u200Dd");
  const std::string after = ReadFileBytes(dir.file("ImgHideUrlExc.txt"));
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.substr(before.size()), std::string("c\0\x0d\x20" "d\0\r\0\n\0", 10));
}

// Ctrl+F in the modal editor: the keys typed then go into the find box,
// not into the list behind it, and its "キャンセル" closes it. Real key
// presses and clicks through the X server, as the modal grab sees them.
TEST(TextEditDlgWindow, TheFindBoxOfTheModalEditorTakesTheKeysAndItsCancelClosesIt) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings = FreshSettings();
  CTextEditDlg dialog(nullptr, kTextEditBodyUrlExclude, nullptr, 0, TextEditListTitle(kTextEditBodyUrlExclude), &settings);
  dialog.SetTextEscaped(L"http://a.example/\r\nhttp://b.example/", false, true);
  std::string shot;
  DriveModal(dialog, [&] { return dialog.DoModalWithCallback(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    COwnerDrawEdit* edit = dialog.GetActiveEdit();
    dialog.Raise();
    edit->SetFocus();
    edit->GotoPos(0);
    ASSERT_TRUE(RunWxLoopUntil([&] { return edit->HasFocus(); }));
    wxUIActionSimulator user;
    user.Char('f', wxMOD_CONTROL);
    ASSERT_TRUE(RunWxLoopUntil([&] { return edit->IsFindDialogOpen(); }));
    CExEditFindDlg* box = edit->GetFindDialog();
    ASSERT_TRUE(WaitUntilShown(box));
    auto* text = CXrcForm::Find<wxTextCtrl>(box, "IDC_FIND_TEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(RunWxLoopUntil([&] { return text->HasFocus(); }));
    user.Text("google");
    EXPECT_TRUE(RunWxLoopUntil([&] { return text->GetValue() == "google"; }));
    EXPECT_EQ(edit->GetEditText(), L"http://a.example/\r\nhttp://b.example/");
    shot = SaveWindowScreenshot(box, "text-edit-dialog-find-box");

    wxWindow* cancel = box->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ClickAt(user, cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2));
    EXPECT_TRUE(RunWxLoopUntil([&] { return !edit->IsFindDialogOpen(); }));
    EXPECT_TRUE(dialog.IsModal());

    // Opened again, it closes by the window manager's close (Alt+F4 under
    // a desktop), or by Escape where none takes that; the editor stays.
    ASSERT_TRUE(RunWxLoopUntil([&] { return edit->HasFocus(); }));
    user.Char('f', wxMOD_CONTROL);
    ASSERT_TRUE(RunWxLoopUntil([&] { return edit->IsFindDialogOpen(); }));
    ASSERT_TRUE(WaitUntilShown(edit->GetFindDialog()));
    user.Char(WXK_F4, wxMOD_ALT);
    if (!RunWxLoopUntil([&] { return !edit->IsFindDialogOpen(); }, 1000)) user.Char(WXK_ESCAPE);
    EXPECT_TRUE(RunWxLoopUntil([&] { return !edit->IsFindDialogOpen(); }));
    EXPECT_TRUE(dialog.IsModal());
    ClickButton(dialog.FindWindow(wxID_OK));
  });
  EXPECT_FALSE(shot.empty());
  CString text;
  dialog.GetText(text, false);
  EXPECT_EQ(text, L"http://a.example/\r\nhttp://b.example/");
}

}  // namespace
