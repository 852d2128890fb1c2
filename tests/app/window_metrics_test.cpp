// The DPI and view metrics at the three DPI rows and the scales where the
// icon set changes.
#include <gtest/gtest.h>

#include "app/window_metrics.h"

namespace {

TEST(WindowMetrics, DpiRowsGiveTheIconItemAndMarginSizes) {
  struct Row {
    int dpi, icon, largeIcon, item, largeItem, cap;
    CMetricSize wideIcon, statusTab, wideListIcon;
  };
  // 119 must give the same sizes as 96 and 120 the next ones, so a row holds from its own DPI up
  // to just below the next.
  const Row rows[] = {
      {96, 16, 20, 24, 26, 4, {22, 16}, {30, 20}, {20, 16}},
      {119, 16, 20, 24, 26, 4, {22, 16}, {30, 20}, {20, 16}},
      {120, 20, 24, 28, 34, 6, {28, 20}, {36, 25}, {25, 20}},
      {144, 24, 28, 32, 40, 8, {32, 24}, {42, 30}, {30, 24}},
      {0, 16, 20, 24, 26, 4, {22, 16}, {30, 20}, {20, 16}},  // no answer counts as 96
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dpi);
    CWindowMetrics m;
    m.SetDpiMetrics(r.dpi);
    m.UpdateViewMetrics(200);  // a large scale so the margin reaches its cap
    EXPECT_EQ(m.m_sizeIcon[0], (CMetricSize{r.icon, r.icon}));
    EXPECT_EQ(m.m_sizeIcon[1], (CMetricSize{r.largeIcon, r.largeIcon}));
    EXPECT_EQ(m.m_sizeItem[0], (CMetricSize{r.item, r.item}));
    EXPECT_EQ(m.m_sizeItem[1], (CMetricSize{r.largeItem, r.largeItem}));
    EXPECT_EQ(m.m_sizeWideIcon, r.wideIcon);
    EXPECT_EQ(m.m_sizeStatusTab, r.statusTab);
    EXPECT_EQ(m.m_sizeWideListIcon, r.wideListIcon);
    EXPECT_EQ(m.m_sizeBalloonIcon, (CMetricSize{r.largeItem, r.largeItem}));
    EXPECT_EQ(m.GetScaledMargin(0, 0), r.cap);
  }
}

TEST(WindowMetrics, ToolbarScaleChoosesTheSetAndGrowsTheButtons) {
  struct Row {
    int dpi, scale, set;
    CMetricSize button, icon, halfIcon;
    int extra;
    BOOL changed;  // from the 100 % start
  };
  // The button is the item size of set 0 at the given scale, cut to whole pixels, even when set 1
  // is chosen: 24 x 1.29 = 30.96 gives 30, and 32 x 1.3 = 41.6 gives 41. The set changes between
  // 129 and 130 % and decides the icon size. changed speaks of the set, not of the sizes, so 80 %
  // gives FALSE.
  const Row rows[] = {
      {96, 100, 0, {24, 24}, {16, 16}, {11, 24}, 0, FALSE},
      {96, 129, 0, {30, 30}, {16, 16}, {17, 30}, 2, FALSE},
      {96, 130, 1, {31, 31}, {20, 20}, {18, 31}, 2, TRUE},
      {96, 80, 0, {19, 19}, {16, 16}, {6, 19}, -1, FALSE},
      {120, 150, 1, {42, 42}, {24, 24}, {23, 42}, 5, TRUE},
      {144, 130, 1, {41, 41}, {28, 28}, {18, 41}, 6, TRUE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dpi << " dpi, " << r.scale << " %");
    CWindowMetrics m;
    m.SetDpiMetrics(r.dpi);
    // This first call fixes the starting set; the return value of the next one is measured against
    // it.
    m.UpdateViewMetrics(100);
    EXPECT_EQ(m.UpdateViewMetrics(r.scale), r.changed);
    EXPECT_EQ(m.m_nViewSet, r.set);
    EXPECT_EQ(m.m_sizeToolbarButton, r.button);
    EXPECT_EQ(m.m_sizeToolbarIcon, r.icon);
    EXPECT_EQ(m.m_sizeToolbarHalfIcon, r.halfIcon);
    EXPECT_EQ(m.m_nScaleExtra, r.extra);
    EXPECT_EQ(m.GetScaledItemSize(0, 0), r.button);
  }
}

TEST(WindowMetrics, ScaleBoundsOfTheMarginAndItemSize) {
  CWindowMetrics m;
  m.SetDpiMetrics(96);
  m.UpdateViewMetrics(100);
  EXPECT_EQ(m.GetScaledMargin(0, 0), 4);
  // The first argument is the least scale, the second the greatest, and 0 sets no bound: 24 x 1.5
  // = 36, though the view stands at 100 %.
  EXPECT_EQ(m.GetScaledItemSize(150, 0), (CMetricSize{36, 36}));  // raised to 150 %
  // The cap of 4 limits the margin only upward; an item smaller than its icon gives a negative
  // one.
  EXPECT_EQ(m.GetScaledMargin(0, 50), -2);  // lowered to 50 %: (12 - 16) x 0.5
  m.UpdateViewMetrics(200);
  EXPECT_EQ(m.GetScaledItemSize(0, 120), (CMetricSize{28, 28}));  // set 1 item 26, trunc(24*120/100)=28
}

}  // namespace
