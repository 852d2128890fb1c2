// A window's own box on the screen: the question's text whole above its
// buttons, Cancel the default, Escape answering Cancel.
#include "controls/window_box_wx.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <memory>

#include "tests/support/wx_test.h"

namespace {

TEST(WindowBoxWindow, QuestionWithCancelDefault) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::unique_ptr<wxDialog> box(MakeWindowBox(nullptr,
                                              L"データ保存先を変更し，そこにファイルを移動させてよろしいですか？\r\n\r\n"
                                              L"/home/user/.config/quillon/data",
                                              L"データ保存先変更の確認", MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION));
  wxButton* ok = nullptr;
  wxButton* cancel = nullptr;
  wxStaticText* text = nullptr;
  for (wxWindow* child : box->GetChildren()) {
    if (auto* b = dynamic_cast<wxButton*>(child)) (b->GetLabel() == "OK" ? ok : cancel) = b;
    if (auto* t = dynamic_cast<wxStaticText*>(child)) text = t;
  }
  ASSERT_TRUE(ok && cancel && text);
  EXPECT_EQ(cancel->GetLabel(), wxString(L"キャンセル"));
  const int answer = DriveModal(*box, [&] { return box->ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(box.get()));
    // The text's lines fit: nothing cut at the right, and the buttons below.
    EXPECT_GE(text->GetSize().x, text->GetBestSize().x);
    EXPECT_LE(text->GetRect().GetBottom(), ok->GetRect().GetTop());
    EXPECT_LE(ok->GetRect().GetRight(), cancel->GetRect().GetLeft());
    EXPECT_EQ(box->GetDefaultItem(), cancel);
    EXPECT_FALSE(SaveWindowScreenshot(box.get(), "window-box").empty());
    // Escape is Cancel, whatever has the focus.
    wxCommandEvent escape(wxEVT_BUTTON, box->GetEscapeId());
    box->ProcessWindowEvent(escape);
    if (box->IsModal()) box->EndModal(-1);
  });
  EXPECT_EQ(answer, IDCANCEL);
}

}  // namespace
