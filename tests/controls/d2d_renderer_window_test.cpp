// The drawing surface on the screen: a 4 x 2 bitmap of four coloured
// columns, its right half stretched over the area; a PNG that is not there
// leaves the caller's bitmap alone.
#include "controls/d2d_renderer_window.h"

#include <wx/frame.h>

#include <vector>

#include "tests/support/wx_test.h"

namespace {

TEST(D2DRendererWindow, DrawsAPartOfItsBitmapOverTheArea) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  auto* owner = new wxFrame(nullptr, wxID_ANY, "surface", wxDefaultPosition, wxSize(240, 140));
  owner->Show();
  ASSERT_TRUE(WaitUntilShown(owner));
  {
    CD2DRenderer r;
    ASSERT_TRUE(r.Create(owner, wxRect(10, 10, 200, 100)));
    wxWindow* first = r.GetSurface();
    ASSERT_TRUE(r.Create(owner, wxRect(20, 20, 200, 100)));
    EXPECT_EQ(r.GetSurface(), first);  // moved, not made again
    EXPECT_EQ(first->GetPosition(), wxPoint(20, 20));
    r.DrawBitmap(0, 0, 2, 2, false);   // no bitmap yet: nothing
    EXPECT_FALSE(r.GetLastDraw());

    ASSERT_TRUE(r.CreateBitmap(4, 2));
    // Blue, green, red, white columns (blue, green, red, alpha bytes).
    const std::uint8_t column[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 2; ++y)
      for (const auto& c : column) pixels.insert(pixels.end(), c, c + 4);
    r.CopyToBitmap(pixels.data());
    EXPECT_TRUE(r.ShowWindow(true));
    r.DrawBitmap(2, 0, 2, 2, false);
    ASSERT_TRUE(r.GetLastDraw());
    EXPECT_FALSE(SaveWindowScreenshot(owner, "d2d-surface").empty());
    const wxImage shown = r.GetBitmap().ConvertToImage();
    EXPECT_EQ(shown.GetRed(2, 0), 255);
    EXPECT_EQ(shown.GetBlue(2, 0), 0);

    wxBitmap untouched(3, 3);
    EXPECT_FALSE(CD2DRenderer::LoadPngResource("png/no-such-image.png", &untouched));
    EXPECT_FALSE(CD2DRenderer::LoadPngResource("../outside.png", &untouched));
    EXPECT_EQ(untouched.GetWidth(), 3);

    r.Release();
    EXPECT_EQ(r.GetSurface(), nullptr);
    EXPECT_FALSE(r.ShowWindow(true));
  }
  owner->Destroy();
}

}  // namespace
