// The owner-drawn control on the screen: marks in the mark colour, a link
// under the pointer with its warning tip, a double click that takes a
// whole escape.
#include "controls/owner_draw_edit_window.h"

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "tests/support/wx_test.h"

namespace {

struct EditFrame {
  wxFrame* frame;
  COwnerDrawEdit* edit;
  EditFrame() {
    frame = new wxFrame(nullptr, wxID_ANY, "COwnerDrawEdit", wxPoint(40, 40), wxSize(560, 220));
    edit = new COwnerDrawEdit(frame, wxID_ANY, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(edit, 1, wxEXPAND);
    frame->SetSizer(sizer);
  }
  ~EditFrame() {
    frame->Destroy();
    // The control hands a selection to the X primary selection, which wx
    // keeps until another program takes it: none does in a test.
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
  }
};

// The character index of the first occurrence of part.
int IndexOf(COwnerDrawEdit* edit, const wchar_t* part) { return edit->GetEditText().Find(part); }

TEST(OwnerDrawEditWindow, MarksAndALinkUnderThePointerAreShown) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  EditFrame f;
  COwnerDrawEdit* edit = f.edit;
  edit->AddMarkTable(kSpamPatternMarks);
  edit->ShowMarks(true, true, true);
  edit->SetLinkTracking(true);
  CString checked;
  edit->SetLinkWarning([&](const CString& link) {
    checked = link;
    return link.Find(L"xn--") >= 0 ? CString(L"国際化ドメイン名が使われています") : CString();
  });
  int changes = 0;
  edit->SetOnUserChange([&] { ++changes; });
  edit->SetEditText(L"件名*セール\\u{E0041}\t本文\\u200B\\x1F\r\n"
                    L"詳細は https://xn--example.com/a. まで\r\n"
                    L"\"http://b.example/(c)\"の後");
  EXPECT_EQ(changes, 0);  // setting the text is not the user's change
  f.frame->Show();
  ASSERT_TRUE(WaitUntilShown(f.frame));
  edit->RefreshMarks();

  const std::vector<CTextRange> marks = edit->GetDrawnMarks();
  const int brace = IndexOf(edit, L"\\u{E0041}");
  const std::vector<CTextRange> expected = {{2, 3}, {brace, brace + 9}, {IndexOf(edit, L"\\u200B"), IndexOf(edit, L"\\u200B") + 6},
                                            {IndexOf(edit, L"\\x1F"), IndexOf(edit, L"\\x1F") + 4}};
  EXPECT_EQ(marks, expected);
  // The control colours each character of a mark, and only those.
  const int link = IndexOf(edit, L"https");
  EXPECT_EQ(edit->GetDrawnLinks().front(), (CTextRange{link, link + 25}));
  const int bracePos = edit->PositionRelative(0, brace);
  EXPECT_NE(edit->IndicatorValueAt(COwnerDrawEdit::kMarkIndicator, bracePos + 8), 0);
  EXPECT_EQ(edit->IndicatorValueAt(COwnerDrawEdit::kMarkIndicator, bracePos + 9), 0);
  EXPECT_EQ(edit->GetStyleAt(edit->PositionRelative(0, link + 3)), COwnerDrawEdit::kLinkStyle);

  // The pointer over the link: the link ends before the period, and its
  // warning tip comes up.
  wxUIActionSimulator pointer;
  const wxPoint at = edit->PointFromPosition(edit->PositionRelative(0, link + 5));
  pointer.MouseMove(edit->ClientToScreen(at + wxPoint(2, 4)));
  ASSERT_TRUE(RunWxLoopUntil([&] { return !edit->GetLinkText().IsEmpty(); }));
  EXPECT_EQ(edit->GetLinkText(), L"https://xn--example.com/a");
  EXPECT_EQ(checked, L"https://xn--example.com/a");
  EXPECT_EQ(edit->GetLinkTip(), L"国際化ドメイン名が使われています\r\nhttps://xn--example.com/a");
  ASSERT_NE(edit->GetToolTip(), nullptr);
  EXPECT_EQ(edit->GetToolTipText().ToStdWstring(), L"国際化ドメイン名が使われています\nhttps://xn--example.com/a");
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "owner-draw-edit").empty());

  // A quoted address ends at its closing quote; no warning, no tip.
  edit->TrackLinkAt(IndexOf(edit, L"b.example"));
  EXPECT_EQ(edit->GetLinkText(), L"http://b.example/(c)");
  EXPECT_EQ(edit->GetToolTip(), nullptr);

  // A double click on the hex digits of a brace escape takes the escape.
  edit->SelectWordAt(brace + 5);
  int start = 0, end = 0;
  edit->GetSel(start, end);
  EXPECT_EQ(start, brace);
  EXPECT_EQ(end, brace + 9);
}

}  // namespace
