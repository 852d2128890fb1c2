// The shared window routines on real windows: a window pulled back into
// the work area, the child dialog found and closed, the clipboard, a
// frame that ends before the watch for its extents, and the greyed,
// faded and combined icons with the icon list by id.
#include "controls/wx_window_routines.h"

#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include "app/tray_icon_logic.h"
#include "controls/icon_image_list_wx.h"
#include "tests/support/wx_test.h"

namespace {

// A picture of w x h pixels of one colour and alpha.
wxBitmap Solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  wxImage image(w, h);
  image.SetRGB(wxRect(0, 0, w, h), r, g, b);
  image.InitAlpha();
  memset(image.GetAlpha(), a, static_cast<size_t>(w) * h);
  return wxBitmap(image);
}

TEST(WindowRoutines, PlacingAndTheChildDialog) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  ASSERT_FALSE(displays.empty());
  const PlacementRect work = displays[0].workArea;
  auto* frame = new wxFrame(nullptr, wxID_ANY, L"設定", wxDefaultPosition, wxSize(400, 300));
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame));
  // Half out of the work area on the right. A window manager puts a new
  // window where it likes: it is moved there once it shows.
  const wxPoint out(work.right - 200, work.top + 100);
  MoveFrameTo(frame, {out.x, out.y});
  // Both the X server and the toolkit (whose configure notice the placing
  // reads) must have it there.
  ASSERT_TRUE(RunWxLoopUntil([&] {
    return OuterFrameOf(frame).GetPosition() == out && GetScreenRectOf(frame).left == out.x && GetScreenRectOf(frame).top == out.y;
  }));
  // Flags 3 without a rectangle: it stays, only pulled back inside, its
  // whole frame (a window manager's border too) by the work area's edge.
  EXPECT_EQ(PlaceWindowOverRect(frame, nullptr, kPlaceLeft | kPlaceTop), kPlaceRight);
  EXPECT_TRUE(RunWxLoopUntil([&] { return OuterFrameOf(frame).GetRight() + 1 == work.right; }))
      << OuterFrameOf(frame).GetRight() + 1 << " " << work.right;
  EXPECT_EQ(OuterFrameOf(frame).GetTop(), out.y);
  EXPECT_EQ(PlaceWindowOverRect(frame, nullptr, kPlaceLeft | kPlaceTop), 0u) << "inside: unchanged";

  EXPECT_EQ(FindChildDialog(frame), nullptr);
  EXPECT_FALSE(CloseChildDialog(frame));
  // The window's child dialog: owned by the window itself or by a control
  // deep inside it (a picker opened from a page of a sheet).
  auto* page = new wxPanel(new wxPanel(frame), wxID_ANY);
  for (wxWindow* owner : {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(page)}) {
    SCOPED_TRACE(owner == frame ? "owned by the window" : "owned by a page inside it");
    auto* dialog = new wxDialog(owner, wxID_ANY, L"アカウント");
    dialog->Show();
    ASSERT_TRUE(WaitUntilShown(dialog));
    EXPECT_EQ(FindChildDialog(frame), dialog);
    // A dialog of that dialog is the dialog's own, not the window's.
    auto* inner = new wxDialog(dialog, wxID_ANY, L"参照");
    inner->Show();
    ASSERT_TRUE(WaitUntilShown(inner));
    EXPECT_EQ(FindChildDialog(dialog), inner);
    EXPECT_EQ(FindChildDialog(frame), dialog);
    inner->Destroy();
    EXPECT_TRUE(CloseChildDialog(frame));
    EXPECT_TRUE(dialog->IsShown()) << "the close is posted";
    EXPECT_TRUE(RunWxLoopUntil([&] { return !dialog->IsShown(); }));
    EXPECT_EQ(FindChildDialog(frame), nullptr);
  }

  EXPECT_TRUE(SetWindowAlpha(frame, 128) || !frame->CanSetTransparent());
  EXPECT_TRUE(SetWindowAlpha(frame, 0) || !frame->CanSetTransparent());
  const wxSize h = GetCharExtent(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  EXPECT_GT(h.x, 0);
  EXPECT_GT(h.y, 0);

  ASSERT_TRUE(CopyTextToClipboard(L"件名: 会議"));
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject text;
  EXPECT_TRUE(wxTheClipboard->GetData(text));
  wxTheClipboard->Close();
  EXPECT_EQ(text.GetText().ToStdWstring(), L"件名: 会議");

  // The watch for the frame's extents polls on a toolkit timer for seconds
  // (no window manager under Xvfb tells them). The frame ends while
  // someone still holds its widget, which keeps the watch: the timer must
  // not reach the window again.
  int placed = 0;
  ReplaceWhenFrameExtentsArrive(frame, [&] { ++placed; });
  auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
  g_object_ref(widget);
  delete frame;
  int turns = 0;
  RunWxLoopUntil([&] { return ++turns > 30; });
  EXPECT_EQ(placed, 0);
  g_object_unref(widget);
}

// A dialog centred on an owner at the bottom right of the screen, taller
// than the owner, comes out whole inside the work area (its frame too,
// under a window manager); one at a remembered place keeps it while it is
// inside and is pulled in when it is not; one taller than the work area is
// made to fit it as far as its minimum size allows.
TEST(WindowRoutines, DialogsCentredOnTheirOwnerOrAtTheirPlaceStayInsideTheWorkArea) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  ASSERT_FALSE(displays.empty());
  const PlacementRect work = displays[0].workArea;
  const wxRect area(work.left, work.top, work.Width(), work.Height());
  auto* owner = new wxFrame(nullptr, wxID_ANY, L"設定", wxDefaultPosition, wxSize(500, 260));
  owner->Show();
  ASSERT_TRUE(WaitUntilShown(owner));
  const wxRect ownerFrame = OuterFrameOf(owner);
  const wxPoint corner(work.right - ownerFrame.width, work.bottom - ownerFrame.height);
  MoveFrameTo(owner, {corner.x, corner.y});
  ASSERT_TRUE(RunWxLoopUntil([&] { return OuterFrameOf(owner).GetPosition() == corner; }));

  const auto makeDialog = [&](int height) {
    auto* dialog = new wxDialog(owner, wxID_ANY, L"バルーンの設定");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxSize(420, height));
    new wxStaticText(body, wxID_ANY, L"クリックしたとき", wxPoint(10, 10));
    sizer->Add(body, 1, wxEXPAND);
    dialog->SetSizer(sizer);
    dialog->Fit();
    // It may be made smaller than its content, as a scrolled form is.
    dialog->SetMinSize(wxSize(200, 100));
    return dialog;
  };
  struct Case {
    const char* what;
    int height;
    bool centred;
    wxPoint at;  // the remembered place
    bool kept;   // it stays exactly there
  };
  const Case cases[] = {
      {"taller than its owner, centred on it", 560, true, {}, false},
      {"taller than the work area, centred on it", work.Height() + 200, true, {}, false},
      {"at a place inside", 300, false, {work.left + 40, work.top + 30}, true},
      {"at a place off the bottom right", 300, false, {work.right - 100, work.bottom - 50}, false},
      {"at a place above the top left", 300, false, {work.left - 300, work.top - 200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wxDialog* dialog = makeDialog(c.height);
    if (c.centred)
      CentreInWorkArea(dialog, owner);
    else
      MoveIntoWorkArea(dialog, {c.at.x, c.at.y});
    dialog->Show();
    ASSERT_TRUE(WaitUntilShown(dialog));
    // A window manager frames the dialog after it maps: it is placed again
    // by that frame.
    EXPECT_TRUE(RunWxLoopUntil([&] { return area.Contains(OuterFrameOf(dialog)); }))
        << OuterFrameOf(dialog).x << "," << OuterFrameOf(dialog).y << " " << OuterFrameOf(dialog).width << "x"
        << OuterFrameOf(dialog).height << " in " << area.width << "x" << area.height;
    if (c.kept) {
      EXPECT_EQ(OuterFrameOf(dialog).GetPosition(), c.at);
    }
    if (c.centred && c.height < work.Height() - 100) {
      // Centred across the owner as far as the area lets it.
      const wxRect d = OuterFrameOf(dialog);
      EXPECT_NEAR(d.x + d.width / 2, OuterFrameOf(owner).x + OuterFrameOf(owner).width / 2, 2);
      EXPECT_EQ(d.GetBottom(), area.GetBottom());
      EXPECT_TRUE(SaveScreen("window_routines_dialog_over_owner_screen",
                             SaveWindowScreenshot(dialog, "window_routines_dialog_over_owner")));
    }
    dialog->Destroy();
    RunWxLoopUntil([&] { return false; }, 50);
  }
  owner->Destroy();
}

TEST(WindowRoutines, GreyFadedAndCombinedIcons) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  wxImage source(2, 1);
  source.SetRGB(0, 0, 0, 0, 0);        // transparent black
  source.SetRGB(1, 0, 255, 255, 255);  // opaque white
  source.InitAlpha();
  source.SetAlpha(0, 0, 0);
  source.SetAlpha(1, 0, 200);
  const wxBitmap icon(source);

  const wxImage plain = CreateGrayIcon(icon, false).ConvertToImage();
  EXPECT_EQ(plain.GetAlpha(0, 0), 0) << "transparent stays transparent";
  EXPECT_EQ(plain.GetRed(1, 0), 254);
  EXPECT_EQ(plain.GetAlpha(1, 0), 200) << "alpha kept";
  EXPECT_EQ(CreateGrayIcon(icon, true).ConvertToImage().GetGreen(1, 0), 240);
  const wxImage faded = CreateFadedIcon(icon, 0.5, false).ConvertToImage();
  EXPECT_EQ(faded.GetAlpha(1, 0), 100);
  EXPECT_EQ(faded.GetRed(1, 0), 255);
  EXPECT_FALSE(CreateGrayIcon(wxBitmap(), false).IsOk());

  // An overlay that covers only its lower right quarter.
  wxImage mark(16, 16);
  mark.SetRGB(wxRect(0, 0, 16, 16), 0, 0, 255);
  mark.InitAlpha();
  memset(mark.GetAlpha(), 0, 256);
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) mark.SetAlpha(x, y, 255);
  const wxImage both = OverlayIcons(Solid(16, 16, 255, 0, 0, 255), wxBitmap(mark), 32, 32).ConvertToImage();
  ASSERT_EQ(both.GetWidth(), 32);
  EXPECT_EQ(both.GetRed(4, 4), 255) << "the base where the overlay is clear";
  EXPECT_EQ(both.GetBlue(28, 28), 255) << "the overlay over it";
  EXPECT_EQ(both.GetRed(28, 28), 0);
  EXPECT_EQ(both.GetAlpha(28, 28), 255);

  CIconImageList list;
  list.Create(16, 16);
  EXPECT_EQ(list.AddIcon(kTrayFramesNormal[0]), 0);
  EXPECT_EQ(list.AddIcon(0xFFFF), 1) << "an id without a picture keeps its place";
  EXPECT_EQ(list.AddIcon(kTrayFramesNormal[0], 32, 32), 2);
  EXPECT_EQ(list.GetImageList()->GetImageCount(), 3);
  EXPECT_EQ(list.FindIcon(kTrayFramesNormal[0]), 0);
  EXPECT_EQ(list.FindIcon(0xFFFF), 1);
  EXPECT_EQ(list.FindIcon(1), -1);
}

}  // namespace
