// The header pane's rules: how many lines a drag shows, which row icons
// show for the visible lines, the expand icon, the row codes, and the
// information pane around it.
#include "controls/mail_header_pane.h"

#include <gtest/gtest.h>

#include "controls/info_pane.h"

namespace {

CHeaderPaneMetrics Metrics() {
  CHeaderPaneMetrics m;
  m.lineHeight = 18;
  m.iconWidth = 16;
  m.iconHeight = 16;
  m.expandIconSize = 9;
  return m;
}

TEST(MailHeaderPane, ADragShowsOneToSixLines) {
  const struct {
    int y;
    int rows;
  } rows[] = {
      {-40, 1}, {0, 1}, {17, 1}, {18, 1}, {36, 2}, {60, 3}, {108, 6}, {500, 6},
  };
  for (const auto& r : rows) EXPECT_EQ(RowsFromDrag(r.y, 18), r.rows) << r.y;
  EXPECT_EQ(RowsFromDrag(50, 0), 1);  // no font measured yet
}

// Icons of lines 13 pixels apart (the usual font here) are 12 pixels,
// so a pixel stands between one row's and the next; never under 8.
TEST(MailHeaderPane, RowIconsLeaveAPixelBetweenRows) {
  const int expected[][2] = {{30, 16}, {17, 16}, {16, 15}, {13, 12}, {9, 8}, {4, 8}, {0, 8}};
  for (const auto& [lineHeight, px] : expected) EXPECT_EQ(HeaderRowIconPx(lineHeight), px) << lineHeight;
}

TEST(MailHeaderPane, DraggingCollapsesAndStoresTheSetting) {
  int setting = 3;
  CMailHeaderPane pane(true, &setting);
  pane.SetLineCount(6);
  pane.ToggleExpanded();
  ASSERT_TRUE(pane.IsExpanded());
  CHeaderPaneLayout layout = pane.Layout({0, 0, 400, 0}, Metrics());
  ASSERT_EQ(layout.height, 6 * 18 + 6);
  // Only the bottom rows start a drag.
  EXPECT_FALSE(pane.BeginDrag(100, layout.height - 8));
  ASSERT_TRUE(pane.BeginDrag(100, layout.height - 3));
  EXPECT_TRUE(pane.DragTo(40, 18));
  EXPECT_FALSE(pane.IsExpanded());
  EXPECT_EQ(pane.GetRows(), 2);
  EXPECT_EQ(setting, 2);
  EXPECT_FALSE(pane.DragTo(41, 18));  // same number: nothing to do
  EXPECT_TRUE(pane.EndDrag());        // changed: the settings are saved

  // A drag that comes back to where it began saves nothing.
  layout = pane.Layout({0, 0, 400, 0}, Metrics());
  ASSERT_TRUE(pane.BeginDrag(1, layout.height - 1));
  pane.DragTo(90, 18);
  pane.DragTo(36, 18);
  EXPECT_FALSE(pane.EndDrag());
  EXPECT_EQ(setting, 2);

  // While the setting for it is off, no drag starts.
  pane.SetDragAllowed(false);
  EXPECT_FALSE(pane.BeginDrag(1, layout.height - 1));
}

// Icon i shows when first visible line <= i < first + rows, a line height
// apart from the first visible line's.
TEST(MailHeaderPane, VisibleIconsFollowTheVisibleLines) {
  const struct {
    int rows;
    int firstLine;
    const char* visible;  // one letter per row icon
  } rows[] = {
      {3, 0, "yyynnn"}, {3, 2, "nnyyyn"}, {6, 0, "yyyyyy"}, {1, 5, "nnnnny"}, {2, 5, "nnnnny"}, {0, 0, "nnnnnn"},
  };
  for (const auto& r : rows) {
    int setting = r.rows;
    CMailHeaderPane pane(true, &setting);
    pane.SetLineCount(6);
    pane.SetFirstLine(r.firstLine);
    const CHeaderPaneLayout layout = pane.Layout({0, 0, 300, 0}, Metrics());
    for (int i = 0; i < kHeaderRowCount; ++i) {
      EXPECT_EQ(layout.iconVisible[i], r.visible[i] == 'y') << r.rows << "/" << r.firstLine << " icon " << i;
      EXPECT_EQ(layout.icons[i].top, 3 + (i - r.firstLine) * 18) << i;
      // Centred in the 22-pixel column after the 16-pixel indent.
      EXPECT_EQ(layout.icons[i].left, 16 + 3) << i;
    }
  }
}

TEST(MailHeaderPane, LayoutOfTheTextExpandIconAndEdges) {
  int setting = 3;
  CMailHeaderPane pane(true, &setting);
  pane.SetLineCount(3);
  CHeaderPaneMetrics m = Metrics();
  m.meiryoOffset = 1;
  CHeaderPaneLayout layout = pane.Layout({10, 20, 410, 999}, m);
  EXPECT_EQ(layout.height, 3 * 18 + 6);
  EXPECT_TRUE(layout.changed);
  EXPECT_EQ(layout.text, (PlacementRect{16 + 22, 2, 400, 60 - 4}));
  EXPECT_EQ(layout.icons[0].top, 2 + 1 + 1);
  // Fewer than 6 lines: the expand icon offers all of them.
  EXPECT_TRUE(layout.expandVisible);
  EXPECT_EQ(layout.expandIcon, kHeaderCollapsedIcon);
  EXPECT_EQ(layout.expand, (PlacementRect{3, 2 + 5 + 1, 12, 17}));
  EXPECT_EQ(layout.separator, (PlacementRect{0, 59, 400, 60}));
  EXPECT_EQ(layout.grip, (PlacementRect{0, 53, 400, 60}));
  EXPECT_FALSE(pane.Layout({10, 20, 410, 999}, m).changed);

  // Expanded: every line, the other icon; collapsing again goes back to
  // the setting, which the click never changes.
  EXPECT_EQ(pane.ToggleExpanded(), 3);
  layout = pane.Layout({10, 20, 410, 999}, m);
  EXPECT_TRUE(layout.expandVisible);
  EXPECT_EQ(layout.expandIcon, kHeaderExpandedIcon);
  pane.SetLineCount(6);
  EXPECT_EQ(pane.ToggleExpanded(), 3);
  EXPECT_EQ(pane.ToggleExpanded(), 6);
  EXPECT_EQ(setting, 3);
  layout = pane.Layout({10, 20, 410, 999}, m);
  EXPECT_TRUE(layout.changed);
  EXPECT_TRUE(layout.expandVisible);  // expanded
  pane.ToggleExpanded();
  pane.SetVisibleRows(6, true);
  EXPECT_FALSE(pane.Layout({10, 20, 410, 999}, m).expandVisible);  // 6 shown, collapsed

  // A pane that cannot expand indents by 4 and has no expand icon.
  CMailHeaderPane fixed(false, nullptr);
  layout = fixed.Layout({0, 0, 200, 0}, m);
  EXPECT_EQ(layout.text.left, 4 + 22);
  EXPECT_FALSE(layout.expandVisible);
  EXPECT_EQ(fixed.GetRows(), 3);
}

TEST(MailHeaderPane, RowCodes) {
  const int codes[] = {-1, 0, -2, -3, 2, 3};
  for (int line = 0; line < kHeaderRowCount; ++line) EXPECT_EQ(LookupHeaderRowOrder(line), codes[line]) << line;
  EXPECT_EQ(LookupHeaderRowOrder(-1), -9);
  EXPECT_EQ(LookupHeaderRowOrder(6), -9);
}

TEST(InfoPane, TheViewTakesWhatTheHeaderLeaves) {
  const PlacementRect frame{0, 0, 500, 300};
  CInfoPaneLayout layout = LayoutInfoPane(frame, true, 60);
  EXPECT_TRUE(layout.headerShown);
  EXPECT_EQ(layout.header, (PlacementRect{0, 0, 500, 60}));
  EXPECT_EQ(layout.view, (PlacementRect{0, 60, 500, 300}));
  EXPECT_EQ(layout.viewTarget, kInfoViewTargetMail);

  layout = LayoutInfoPane(frame, false, 60);
  EXPECT_FALSE(layout.headerShown);
  EXPECT_EQ(layout.view, frame);
  EXPECT_EQ(layout.viewTarget, kInfoViewTargetNone);

  EXPECT_EQ(LayoutInfoPane(frame, true, 900).view.top, 300);  // a tall header leaves no view, never a negative one
}

}  // namespace
