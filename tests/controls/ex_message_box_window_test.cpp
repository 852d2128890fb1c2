// The link opener's box on the screen: a long address wraps at the edge
// and the box grows to it; OK-only shows no Cancel, even without a text.
#include "controls/ex_message_box_window.h"

#include <wx/artprov.h>
#include <wx/stattext.h>

#include "tests/support/wx_test.h"

namespace {

TEST(ExMessageBoxWindow, ALongLinkWrapsAndOkOnlyHasNoCancel) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  const CString url = L"https://www.example.co.jp/campaign/2026/winter/index.html?utm_source=mail&utm_medium=news"
                      L"&id=0123456789abcdef0123456789abcdef";
  CExMessageBox ask(nullptr, L"このリンクをブラウザで開きます．よろしいですか？\r\n\r\n" + url, L"Quillon",
                    kExBoxOkCancel, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX));
  const int asked = DriveModal(ask, [&] { return ask.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&ask));
    EXPECT_TRUE(ask.FindWindow(wxID_CANCEL)->IsShown());
    // Every line of the text inside the box, above the buttons.
    for (wxWindow* child : ask.GetChildren())
      if (auto* text = dynamic_cast<wxStaticText*>(child)) {
        EXPECT_LE(text->GetRect().GetBottom(), ask.FindWindow(wxID_OK)->GetRect().GetTop());
        EXPECT_GE(text->GetLabel().Freq('\n'), 3);  // the address took more than one line
      }
    EXPECT_FALSE(SaveWindowScreenshot(&ask, "ex-message-box").empty());
    ClickButton(ask.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(asked, wxID_CANCEL);

  CExMessageBox empty(nullptr, L"", L"Quillon", kExBoxOkOnly);
  const int told = DriveModal(empty, [&] { return empty.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&empty));
    EXPECT_FALSE(empty.FindWindow(wxID_CANCEL)->IsShown());
    ClickButton(empty.FindWindow(wxID_OK));
  });
  EXPECT_EQ(told, wxID_OK);
}

}  // namespace
