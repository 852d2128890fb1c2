// The frame base's rules: the view gets what the bars leave, a hidden bar
// takes no room, a client too low for both bars gives the view nothing;
// and a toolbar prompt stands in for the frame's own text only while shown.
#include "controls/toolbar_frame.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolbarFrame, LayoutOfBarsAndView) {
  const struct Case {
    CToolbarFrameBars bars;
    int width, height;
    PlacementRect toolbar, view, status;
  } cases[] = {
      {{30, 22, true, true}, 600, 400, {0, 0, 600, 30}, {0, 30, 600, 378}, {0, 378, 600, 400}},
      {{30, 22, false, true}, 600, 400, {}, {0, 0, 600, 378}, {0, 378, 600, 400}},
      {{30, 22, true, false}, 600, 400, {0, 0, 600, 30}, {0, 30, 600, 400}, {}},
      {{0, 22, true, true}, 600, 400, {}, {0, 0, 600, 378}, {0, 378, 600, 400}},
      // Lower than both bars: the status bar stays at the bottom, the view
      // is empty where the toolbar ends.
      {{30, 22, true, true}, 600, 40, {0, 0, 600, 30}, {0, 30, 600, 30}, {0, 18, 600, 40}},
      {{30, 22, true, true}, 600, 10, {0, 0, 600, 30}, {0, 10, 600, 10}, {0, -12, 600, 10}},
      // A frame not yet sized.
      {{30, 22, true, true}, -1, -1, {0, 0, 0, 30}, {0, 0, 0, 0}, {0, -22, 0, 0}},
  };
  for (const Case& c : cases) {
    const CToolbarFrameLayout l = LayoutToolbarFrame(c.bars, c.width, c.height);
    const auto at = testing::Message() << c.width << "x" << c.height << " bars " << c.bars.toolbarShown
                                       << c.bars.statusShown << " " << c.bars.toolbarHeight;
    EXPECT_EQ(l.toolbar, c.toolbar) << at;
    EXPECT_EQ(l.view, c.view) << at;
    EXPECT_EQ(l.status, c.status) << at;
    EXPECT_GE(l.view.Height(), 0) << at;
  }
}

TEST(ToolbarFrame, PromptStandsInForTheFrameText) {
  CFramePromptText t;
  t.SetFrameText(L"レディ");
  t.ShowPrompt(L"受信します");
  EXPECT_EQ(t.Text(), CString(L"受信します"));
  // The frame's own text changes under the prompt and comes back after it.
  t.SetFrameText(L"3 通");
  EXPECT_EQ(t.Text(), CString(L"受信します"));
  t.EndPrompt();
  EXPECT_EQ(t.Text(), CString(L"3 通"));
  EXPECT_FALSE(t.IsPromptShown());
}

}  // namespace
