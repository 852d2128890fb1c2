#include "controls/icon_variant_image_list_wx.h"

#include <gtest/gtest.h>

namespace {

// A square of one colour over the whole image, or over its left half.
wxImage Solid(unsigned char r, unsigned char g, unsigned char b, bool leftHalf = false) {
  // The list's default image size, 16 x 16.
  wxImage img(16, 16);
  img.InitAlpha();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      img.SetRGB(x, y, r, g, b);
      img.SetAlpha(x, y, (!leftHalf || x < 8) ? 255 : 0);
    }
  return img;
}

TEST(IconVariantImageList, OverlaysAreDrawnLowestBitFirst) {
  CIconVariantImageList list;
  list.AddIcon(Solid(0, 0, 255));                   // base 0: blue
  list.AddIcon(Solid(0, 255, 0));                   // base 1: green, no overlays
  list.AddVariantIcon(0, Solid(255, 0, 0, true));   // overlay 0: red, left half
  list.AddVariantIcon(0, Solid(255, 255, 0, true)); // overlay 1: yellow, left half
  list.BuildVariants();
  EXPECT_EQ(list.GetIconIndex(0, 0), 0);
  EXPECT_EQ(list.GetIconIndex(1, 0), 1);
  EXPECT_EQ(list.GetIconIndex(0, 3), 4);

  struct Row {
    unsigned mask;
    unsigned char left[3];
  };
  const Row rows[] = {{0, {0, 0, 255}}, {1, {255, 0, 0}}, {2, {255, 255, 0}}, {3, {255, 255, 0}}};
  for (const Row& r : rows) {
    const wxImage img = list.Compose(0, r.mask);
    EXPECT_EQ(img.GetRed(0, 0), r.left[0]) << r.mask;
    EXPECT_EQ(img.GetGreen(0, 0), r.left[1]) << r.mask;
    EXPECT_EQ(img.GetBlue(0, 0), r.left[2]) << r.mask;
    EXPECT_EQ(img.GetBlue(15, 0), 255) << r.mask;  // the base shows beside the overlays
    EXPECT_EQ(img.GetRed(15, 0), 0) << r.mask;
    EXPECT_EQ(img.GetAlpha(15, 15), 255) << r.mask;
  }
}

}  // namespace
