/*
 * Checks the pixel arithmetic behind greyed and faded icons. Greying averages the three colours
 * and takes the level from a ramp, leaving alpha alone, while fading scales alpha and can grey in
 * the same pass. Results are whole numbers with the fraction dropped.
 */
#include "core/icon_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

IconPixel Px(BYTE b, BYTE g, BYTE r, BYTE a) { return IconPixel{b, g, r, a}; }

void ExpectPixel(const IconPixel& p, BYTE grey, BYTE alpha) {
  EXPECT_EQ(p.blue, grey);
  EXPECT_EQ(p.green, grey);
  EXPECT_EQ(p.red, grey);
  EXPECT_EQ(p.alpha, alpha);
}

}  // namespace

// The plain ramp is 255 minus the index. The light one holds that value between 180 and 240: index
// 16 gives 239, and index 76 would give 179 but stays at 180.
TEST(IconPixels, Ramps) {
  const auto& plain = GetIconGrayRamp(false);
  const auto& light = GetIconGrayRamp(true);
  EXPECT_EQ(plain[0], 255);
  EXPECT_EQ(plain[1], 254);
  EXPECT_EQ(plain[255], 0);
  EXPECT_EQ(light[1], 240) << "capped";
  EXPECT_EQ(light[15], 240);
  EXPECT_EQ(light[16], 239);
  EXPECT_EQ(light[75], 180);
  EXPECT_EQ(light[76], 180);
  EXPECT_EQ(light[255], 180);
}

TEST(IconPixels, GrayCopies) {
  struct Row {
    const char* name;
    IconPixel in;
    bool light;
    BYTE grey;  // expected level of all three colours
    BYTE alpha;
  };
  // The mean of 10, 20 and 30 is 20, which the light ramp lifts to 180. White comes out as 254 on
  // the plain ramp, not 255.
  const Row rows[] = {
      {"white opaque, plain", Px(255, 255, 255, 255), false, 254, 255},
      {"white opaque, light", Px(255, 255, 255, 255), true, 240, 255},
      {"dark, light", Px(10, 20, 30, 255), true, 180, 255},
      {"dark, plain", Px(10, 20, 30, 255), false, 20, 255},
      {"half transparent mid grey keeps alpha", Px(128, 128, 128, 77), false, 128, 77},
      {"transparent but coloured is greyed", Px(0, 0, 90, 0), false, 30, 0},
      {"integer mean", Px(1, 1, 0, 255), false, 0, 255},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<IconPixel> px{r.in};
    GrayIconPixels(px, r.light);
    ExpectPixel(px[0], r.grey, r.alpha);
  }
  // A fully empty pixel stays zero instead of taking the light ramp's 180.
  std::vector<IconPixel> clear{Px(0, 0, 0, 0)};
  GrayIconPixels(clear, true);
  ExpectPixel(clear[0], 0, 0);
}

TEST(IconPixels, FadedCopies) {
  std::vector<IconPixel> px{Px(10, 20, 30, 255), Px(0, 0, 0, 0), Px(200, 100, 50, 101), Px(1, 1, 1, 0),
                            Px(1, 1, 0, 0)};
  FadeIconPixels(px, 0.5, false);
  // Half of 255 is 127.5, cut to 127; likewise 101 gives 50.
  EXPECT_EQ(px[0].alpha, 127);
  EXPECT_EQ(px[0].red, 30) << "colour kept without the grey flag";
  EXPECT_EQ(px[1].alpha, 0);
  EXPECT_EQ(px[2].alpha, 50);
  EXPECT_EQ(px[3].alpha, 0);

  std::vector<IconPixel> grey{Px(255, 255, 255, 200), Px(0, 0, 0, 0)};
  FadeIconPixels(grey, 0.5, true);
  ExpectPixel(grey[0], 254, 100);
  ExpectPixel(grey[1], 0, 0);

  std::vector<IconPixel> brighter{Px(5, 5, 5, 200)};
  FadeIconPixels(brighter, 3.0, false);
  // 200 times 3 is 600, which is more than a byte holds.
  EXPECT_EQ(brighter[0].alpha, 255) << "capped";
}
