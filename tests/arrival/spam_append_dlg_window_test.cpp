// The add-to-spam dialog on the screen, one case per layout: the mode's
// section alone shows, and its buttons hand the edited address and list
// back, or nothing on cancel.
#include "arrival/spam_append_dlg_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <string>
#include <vector>

#include "controls/xrc_form.h"
#include "tests/support/wx_test.h"

namespace {

// One row of input, action and expected outcome for RunCase. The result is what DoModal returns
// for the button: in this file 3 for IDC_SPAM_APPEND_ADD_EDIT, 217 for IDC_SPAM_APPEND_ADD and 2
// for wxID_CANCEL.
struct Case {
  const char* shot;
  int mode;
  std::vector<const wchar_t*> strings;  // the dialog's input
  const char* edit;                     // the control edited, null: none
  // Read only when edit is set, so a row without an edit leaves both null.
  const wchar_t* typed;
  const char* button;
  int result;
  const wchar_t* address;                    // handed back
  std::vector<const wchar_t*> backStrings;  // handed back
};

// Fills the dialog before it opens, then works it from inside the modal loop through DriveModal's
// second callback. The button click there ends the loop, and the values handed back are compared
// after DoModal has returned.
void RunCase(const Case& c) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CStringArray excludes;
  excludes.Add(L"tracker.example");
  CSpamAppendDlg dialog(nullptr, c.mode, false);
  // Only the two address modes start from a real address. The others carry %, which their cases
  // expect back unchanged.
  dialog.SetAddress(c.mode == 209 || c.mode == 536 ? L"sale@shop.example.jp" : L"%");
  CStringArray strings;
  for (const wchar_t* s : c.strings) strings.Add(s);
  dialog.SetStrings(strings);
  if (c.mode == 663) dialog.SetTarget(0);  // as the opener sets it
  dialog.SetUrlExcludes(&excludes);
  // Starts true, so the check for false below can pass only if the callback ran.
  bool cutTold = true;
  dialog.SetCutUrlDomain(true, [&](bool cut) { cutTold = cut; });
  const int result = DriveModal(dialog, [&] { return dialog.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    WaitUntilPainted(&dialog);
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, c.shot).empty());
    // Three strings went in. The exclusion drops the one on ads.tracker.example, and cutting takes
    // a/b.html off the shop's URL; the mail line has no path to lose and stays whole.
    if (c.mode == 210) {
      auto* urls = CXrcForm::Find<wxTextCtrl>(&dialog, "IDC_SPAM_APPEND_URLS");
      ASSERT_TRUE(urls);
      // CutUrlDomain is on: the sites, the excluded one hidden and counted.
      EXPECT_EQ(urls->GetValue(), "http://www.shop.example.jp/\nmail@shop.example.jp");
      EXPECT_EQ(LabelOf(&dialog, wxXmlResource::GetXRCID("IDC_SPAM_APPEND_COUNT")), L"除外URLにより1件が除外済み");
      // The full list brings the cut box off, and it is told.
      auto* cut = CXrcForm::Find<wxCheckBox>(&dialog, "IDC_SPAM_APPEND_CUT_DOMAIN");
      // SetValue changes the box without sending an event, so the click is built and processed by
      // hand; without it the dialog would not rebuild the list.
      cut->SetValue(false);
      wxCommandEvent click(wxEVT_CHECKBOX, cut->GetId());
      click.SetEventObject(cut);
      cut->GetEventHandler()->ProcessEvent(click);
      EXPECT_FALSE(cutTold);
      EXPECT_EQ(urls->GetValue(), "http://www.shop.example.jp/a/b.html\nmail@shop.example.jp");
    }
    if (c.edit) {
      auto* edit = CXrcForm::Find<wxTextCtrl>(&dialog, c.edit);
      ASSERT_TRUE(edit);
      // SetValue sends a text event, as typing does, where ChangeValue would not.
      edit->SetValue(c.typed);
    }
    ClickButton(CXrcForm::Find(&dialog, c.button));
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(std::wstring(dialog.GetAddress().view()), std::wstring(c.address));
  // Copied into std::wstring, because comparing wchar_t pointers would compare addresses and not
  // text.
  std::vector<std::wstring> back;
  for (const CString& s : dialog.GetStrings()) back.emplace_back(s.view());
  EXPECT_EQ(back, std::vector<std::wstring>(c.backStrings.begin(), c.backStrings.end()));
}

// The typed pattern comes back as the address, and the string list stays empty.
TEST(SpamAppendDlgWindow, AddressAddedAsEdited) {
  RunCase({"spam-append-address", 209, {}, "IDC_SPAM_APPEND_ADDRESS", L"%@shop.example.jp", "IDC_SPAM_APPEND_ADD_EDIT", 3,
       L"%@shop.example.jp", {}});
}

// The edit is made before Cancel, so getting the first address back shows that the typed one was
// dropped.
TEST(SpamAppendDlgWindow, CancelHandsNothingBack) {
  RunCase({"spam-append-white", 536, {}, "IDC_SPAM_APPEND_ADDRESS", L"other@example.com", "wxID_CANCEL", 2,
       L"sale@shop.example.jp", {}});
}

// The blank line and the trailing line break give no items: four pieces of text come back as two
// strings.
TEST(SpamAppendDlgWindow, UrlListAddedAsEdited) {
  RunCase({"spam-append-urls",
       210,
       {L"http://www.shop.example.jp/a/b.html", L"http://ads.tracker.example/x", L"mail@shop.example.jp"},
       "IDC_SPAM_APPEND_URLS",
       L"http://www.shop.example.jp/a/\n\nmail@shop.example.jp\n",
       "IDC_SPAM_APPEND_ADD_EDIT",
       3,
       L"%",
       {L"http://www.shop.example.jp/a/", L"mail@shop.example.jp"}});
}

// A line break inside the string does not split it, unlike in the URL list; the control's \n comes
// back as \r\n within the one item.
TEST(SpamAppendDlgWindow, StringAddedAsOneItem) {
  RunCase({"spam-append-subject", 663, {L"激安セール開催中"}, "IDC_SPAM_APPEND_STRING", L"激安セール\n開催中",
       "IDC_SPAM_APPEND_ADD_EDIT", 3, L"%", {L"激安セール\r\n開催中"}});
}

// With no edit control named, the editing step is skipped and the dialog closes with its starting
// values.
TEST(SpamAppendDlgWindow, PatternSourceShowsOnlyItsNotes) {
  RunCase({"spam-append-pattern", 216, {}, nullptr, nullptr, "IDC_SPAM_APPEND_ADD_EDIT", 3, L"%", {}});
}

// The exclusion editor's change shows at once; a list edited by hand
// keeps the boxes away until it is the generated text again.
TEST(SpamAppendDlgWindow, UrlListFollowsTheExclusionsAndHandEdits) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // The dialog is given a pointer to this list and the editor callback below adds to the same one,
  // so it must outlive the dialog.
  CStringArray excludes;
  CSpamAppendDlg dialog(nullptr, 210, false);
  CStringArray strings;
  strings.Add(L"http://www.shop.example.jp/a/b.html");
  strings.Add(L"http://ads.tracker.example/x");
  dialog.SetStrings(strings);
  dialog.SetUrlExcludes(&excludes);
  // Cutting is off from the start, so the list opens with the full URLs.
  dialog.SetCutUrlDomain(false, {});
  dialog.SetPlaceRect({100, 40, 400, 60});  // the list's row: the dialog goes just below it
  dialog.SetExcludeEditor([&](wxWindow*) {
    excludes.Add(L"tracker.example");
    return true;
  });
  DriveModal(dialog, [&] { return dialog.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    auto* urls = CXrcForm::Find<wxTextCtrl>(&dialog, "IDC_SPAM_APPEND_URLS");
    auto* cut = CXrcForm::Find<wxCheckBox>(&dialog, "IDC_SPAM_APPEND_CUT_DOMAIN");
    auto* country = CXrcForm::Find<wxCheckBox>(&dialog, "IDC_SPAM_APPEND_COUNTRY");
    ASSERT_TRUE(urls && cut && country);
    // The row's bottom edge is at 60, so the dialog's top has to lie from 60 to 99.
    EXPECT_GE(dialog.GetScreenPosition().y, 60);
    EXPECT_LT(dialog.GetScreenPosition().y, 100);
    EXPECT_EQ(urls->GetValue().ToStdString(), "http://www.shop.example.jp/a/b.html\nhttp://ads.tracker.example/x");
    // The click runs the editor callback, which excludes tracker.example; the second URL leaves
    // the list and is counted.
    ClickButton(CXrcForm::Find(&dialog, "IDC_SPAM_APPEND_EXCLUDE"));
    EXPECT_EQ(urls->GetValue().ToStdString(), "http://www.shop.example.jp/a/b.html");
    EXPECT_EQ(LabelOf(&dialog, wxXmlResource::GetXRCID("IDC_SPAM_APPEND_COUNT")), L"除外URLにより1件が除外済み");
    // This text is neither the full list nor its cut form, which would end right after the host,
    // so both boxes are disabled.
    urls->SetValue("http://www.shop.example.jp/a/");
    EXPECT_FALSE(cut->IsEnabled());
    EXPECT_FALSE(country->IsEnabled());
    urls->SetValue("http://www.shop.example.jp/a/b.html");  // the full text again
    EXPECT_TRUE(cut->IsEnabled());
    // The text matched the full form, so the box comes back unchecked.
    EXPECT_FALSE(cut->GetValue());
    ClickButton(dialog.FindWindow(wxID_CANCEL));
  });
  // The strings set before opening are not handed back after Cancel.
  EXPECT_TRUE(dialog.GetStrings().IsEmpty());
}

// A string with an invisible character offers its removal, and the second
// press brings the text back as it was.
TEST(SpamAppendDlgWindow, InvisibleCharactersRemovedAndRestored) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CSpamAppendDlg dialog(nullptr, 557, false);
  CStringArray strings;
  // U+200B is a zero-width space: it takes no room on the screen, yet is part of the text.
  strings.Add(L"セール\u200B中");
  dialog.SetStrings(strings);
  dialog.SetTarget(6);
  const int result = DriveModal(dialog, [&] { return dialog.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    auto* edit = CXrcForm::Find<wxTextCtrl>(&dialog, "IDC_SPAM_APPEND_STRING");
    auto* removal = CXrcForm::Find<wxToggleButton>(&dialog, "IDC_SPAM_APPEND_INVISIBLE");
    auto* target = CXrcForm::Find<wxChoice>(&dialog, "IDC_SPAM_APPEND_TARGET");
    ASSERT_TRUE(edit && removal && target);
    EXPECT_EQ(target->GetStringSelection(), L"HTMLテキスト");
    ASSERT_TRUE(removal->IsShown());
    WaitUntilPainted(&dialog);
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, "spam-append-string-invisible").empty());
    // Like the check box, a toggle button sends no event from SetValue, so the press is sent by
    // hand.
    auto press = [&](bool on) {
      removal->SetValue(on);
      wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, removal->GetId());
      toggle.SetEventObject(removal);
      removal->GetEventHandler()->ProcessEvent(toggle);
    };
    press(true);
    EXPECT_EQ(edit->GetValue(), L"セール中");
    press(false);
    EXPECT_EQ(edit->GetValue(), L"セール\u200B中");
    target->SetSelection(6);  // 添付ファイル名: one name a line
    // For this target each line becomes an item of its own, so two strings come back.
    edit->SetValue(L"a.zip\nb.exe");
    ClickButton(CXrcForm::Find(&dialog, "IDC_SPAM_APPEND_ADD"));
  });
  EXPECT_EQ(result, 217);
  // Target numbers are not rows of the choice: target 6 showed HTMLテキスト above, while row 6 stands
  // for target 3.
  EXPECT_EQ(dialog.GetTarget(), 3);
  ASSERT_EQ(dialog.GetStrings().GetSize(), 2);
  EXPECT_EQ(std::wstring(dialog.GetStrings()[1].view()), L"b.exe");
}

}  // namespace
