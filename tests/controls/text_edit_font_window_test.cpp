// The text editor's font on the screen: it opens in the font of its
// settings, is the open editor the view page reaches while it runs, and
// takes a changed font there on both of its edits (the hidden one too),
// keeping its own when the new size cannot be made.
#include <gtest/gtest.h>

#include "controls/owner_draw_edit_window.h"
#include "controls/text_edit_dlg_window.h"
#include "tests/support/wx_test.h"

namespace {

void ExpectEditsIn(CTextEditDlg& dialog, const char* face, double points) {
  // The edits draw with their default style's font.
  for (bool wrap : {false, true}) {
    COwnerDrawEdit* edit = dialog.GetEdit(wrap);
    EXPECT_EQ(edit->StyleGetFaceName(wxSTC_STYLE_DEFAULT), face) << wrap;
    EXPECT_DOUBLE_EQ(edit->StyleGetSizeFractional(wxSTC_STYLE_DEFAULT) / 100.0, points) << wrap;
  }
}

TEST(TextEditFontWindow, OpensInItsFontAndTakesAChangedOneWhileOpen) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAppSettings settings;
  for (CTextEditorPlace& p : settings.textEditor.m_place) p = {-1, -1, -1, -1};
  settings.display.m_strFontNameTextEdit = L"DejaVu Serif";
  settings.display.m_nFontSizeTextEdit = 120;
  EXPECT_EQ(CTextEditDlg::GetOpenEditor(), nullptr);
  CTextEditDlg dialog(nullptr, kTextEditPatternZoom, nullptr, 0, L"パターンの編集", &settings);
  dialog.SetTextEscaped(L"*未承諾広告*\\n*special offer*", true, true);
  const int result = DriveModal(dialog, [&] { return dialog.DoModalWithCallback(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    ExpectEditsIn(dialog, "DejaVu Serif", 12.0);
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, "text_edit_font_opened").empty());

    // The view page's pane 6 reaches this editor while it is up.
    ASSERT_EQ(CTextEditDlg::GetOpenEditor(), &dialog);
    settings.display.m_strFontNameTextEdit = L"IPAGothic";
    settings.display.m_nFontSizeTextEdit = 85;
    CTextEditDlg::GetOpenEditor()->SetEditFonts(true);
    ExpectEditsIn(dialog, "IPAGothic", 8.5);
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, "text_edit_font_applied").empty());

    settings.display.m_nFontSizeTextEdit = 5000;
    dialog.SetEditFonts(true);
    ExpectEditsIn(dialog, "IPAGothic", 8.5);
    dialog.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
