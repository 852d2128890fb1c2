// The drawing surface's rules: when its window is made anew or only moved,
// and what a drawing call draws.
#include "controls/d2d_renderer.h"

#include <gtest/gtest.h>

namespace {

TEST(D2DSurface, ASecondCreateMovesTheSurfaceAndAReleaseMakesItAnew) {
  CD2DSurfaceRules s;
  EXPECT_FALSE(s.CreateBitmap(4, 4));  // not ready yet
  EXPECT_FALSE(s.Draw(0, 0, 4, 4, false));
  EXPECT_EQ(s.Create(40, 20), CD2DSurfaceRules::SurfaceStep::Make);
  EXPECT_EQ(s.Create(60, 30), CD2DSurfaceRules::SurfaceStep::Move);
  EXPECT_EQ(s.GetTarget(), (CD2DRectF{0, 0, 60, 30}));
  EXPECT_EQ(s.GetTargetHalf(), (CD2DRectF{0, -0.5f, 60, 29.5f}));
  EXPECT_EQ(s.GetAreaHeight(), 30);
  // Before there is a bitmap nothing is drawn.
  EXPECT_FALSE(s.Draw(0, 0, 4, 4, false));
  ASSERT_TRUE(s.CreateBitmap(32, 64));
  EXPECT_TRUE(s.CreateBackBitmap(8, 8));
  EXPECT_EQ(s.Draw(0, 16, 32, 16, false), (CD2DDraw{{0, 16, 32, 32}, {0, 0, 60, 30}, false}));
  EXPECT_EQ(s.Draw(0, 16, 32, 16, true), (CD2DDraw{{0, 16, 32, 32}, {0, -0.5f, 60, 29.5f}, true}));

  // Kept: the bitmaps stay, but the surface is made anew.
  s.Release(true);
  EXPECT_FALSE(s.Draw(0, 0, 1, 1, false));
  EXPECT_TRUE(s.HasBitmap());
  EXPECT_EQ(s.Create(60, 30), CD2DSurfaceRules::SurfaceStep::Make);
  EXPECT_TRUE(s.Draw(0, 0, 1, 1, false));
  s.Release(false);
  EXPECT_FALSE(s.HasBitmap());
  EXPECT_FALSE(s.HasBackBitmap());
  EXPECT_EQ(s.Create(60, 30), CD2DSurfaceRules::SurfaceStep::Make);
  EXPECT_FALSE(s.Draw(0, 0, 1, 1, false));
}

}  // namespace
