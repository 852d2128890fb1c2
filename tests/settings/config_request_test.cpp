// What command 301 asks of the settings sheet: a hint, or a page by its
// place in the tab order.
#include "settings/config_request.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigRequest, PagesAndHints) {
  struct Row {
    LPARAM lParam;
    LPARAM hint;
    int tab;
    bool focus;
  };
  const Row rows[] = {{0, 0, -1, false},      {1, 0, 0, false},      {7, 0, 6, false},
                      {8, 0, 7, true},        {9, 0, -1, false},     {0x1001, 0x1001, -1, false},
                      {0x100F, 0x100F, -1, false}, {-1, -1, -1, false}};
  for (const Row& r : rows) {
    const CConfigRequest c = DecideConfigRequest(r.lParam);
    EXPECT_EQ(c.hint, r.hint) << r.lParam;
    EXPECT_EQ(c.pageTabIndex, r.tab) << r.lParam;
    EXPECT_EQ(c.focusKeepCount, r.focus) << r.lParam;
  }
}

}  // namespace
