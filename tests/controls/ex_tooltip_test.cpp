// The tools of the dialogs' tooltip: how a tool is recorded, which text
// shows where, and a toolbar button's tool registered again.
#include "controls/ex_tooltip.h"

#include <gtest/gtest.h>

namespace {

constexpr ToolWindowKey kEdit = 0x1000;
constexpr ToolWindowKey kBar = 0x2000;
constexpr ToolWindowKey kChild = 0x3000;

TEST(ExToolTip, ToolRecordFlagsIdAndRectangle) {
  const PlacementRect area{10, 0, 34, 22};
  const struct {
    const char* name;
    const PlacementRect* rect;
    UINT_PTR id;
    UINT extra;
    UINT flags;
    UINT_PTR expectId;
  } rows[] = {
      {"id 0: the whole window, its key as the id", nullptr, 0, 0, TTF_SUBCLASS | TTF_IDISHWND, kEdit},
      {"a rectangle and id 0: the key as a plain id", &area, 0, 0, TTF_SUBCLASS, kEdit},
      {"a rectangle under its own id", &area, 7, 0, TTF_SUBCLASS, 7},
      {"extra flags come last", &area, 7, TTF_CENTERTIP, TTF_SUBCLASS | TTF_CENTERTIP, 7},
      {"an own id without a rectangle", nullptr, 9, 0, TTF_SUBCLASS, 9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const CToolInfo t = MakeToolTextInfo(kEdit, L"説明", r.rect, r.id, r.extra);
    EXPECT_EQ(t.flags, r.flags);
    EXPECT_EQ(t.window, kEdit);
    EXPECT_EQ(t.id, r.expectId);
    EXPECT_EQ(t.rect, r.rect ? *r.rect : PlacementRect{});
    EXPECT_EQ(t.text, CString(L"説明"));
  }
  const CToolInfo child = MakeWindowToolInfo(kBar, L"子", kChild);
  EXPECT_EQ(child.flags, TTF_IDISHWND | TTF_SUBCLASS);
  EXPECT_EQ(CExToolTipTools::ShownWindow(child), kChild);
}

TEST(ExToolTip, TheTextAtAPointOfAWindow) {
  CExToolTipTools tools;
  tools.Add(MakeToolTextInfo(kBar, L"全体", nullptr, 0, 0));
  const PlacementRect first{0, 0, 24, 22};
  const PlacementRect second{24, 0, 48, 22};
  tools.Add(MakeToolTextInfo(kBar, L"受信", &first, 101, 0));
  tools.Add(MakeToolTextInfo(kBar, L"削除", &second, 102, 0));
  tools.Add(MakeWindowToolInfo(kBar, L"子", kChild));

  const struct {
    ToolWindowKey window;
    PlacementPoint at;
    const wchar_t* text;  // null: no tip
  } rows[] = {
      {kBar, {5, 5}, L"受信"},     {kBar, {24, 21}, L"削除"}, {kBar, {48, 5}, L"全体"},
      {kBar, {-1, -1}, L"全体"},   {kChild, {1, 1}, L"子"},   {kEdit, {1, 1}, nullptr},
  };
  for (const auto& r : rows) {
    const CToolInfo* t = tools.HitTest(r.window, r.at);
    if (!r.text) {
      EXPECT_EQ(t, nullptr) << r.at.x;
      continue;
    }
    ASSERT_NE(t, nullptr) << r.at.x;
    EXPECT_EQ(t->text, CString(r.text)) << r.at.x;
  }

  // The same window and id is one tool: a second add replaces the text.
  tools.Add(MakeToolTextInfo(kBar, L"受信する", &first, 101, 0));
  EXPECT_EQ(tools.HitTest(kBar, {5, 5})->text, CString(L"受信する"));
  EXPECT_EQ(tools.GetTools().size(), 4u);
  EXPECT_TRUE(tools.UpdateText(kBar, kBar, L"バー"));
  EXPECT_FALSE(tools.UpdateText(kEdit, kEdit, L"ない"));
  EXPECT_EQ(tools.HitTest(kBar, {60, 5})->text, CString(L"バー"));

  // A destroyed window takes its tools along, those that show it too.
  tools.RemoveWindow(kChild);
  EXPECT_EQ(tools.HitTest(kChild, {1, 1}), nullptr);
  tools.RemoveWindow(kBar);
  EXPECT_TRUE(tools.GetTools().empty());
}

TEST(ExToolTip, AToolbarButtonsToolIsRegisteredAgain) {
  CExToolTipTools tools;
  const PlacementRect before{0, 0, 24, 22};
  const PlacementRect moved{30, 0, 54, 22};
  // Never added before: it is added all the same.
  EXPECT_TRUE(tools.ReplaceButtonTool(kBar, L"受信", 101, &before));
  EXPECT_EQ(tools.HitTest(kBar, {5, 5})->text, CString(L"受信"));
  // After the toolbar changed the tool follows the button, once.
  EXPECT_TRUE(tools.ReplaceButtonTool(kBar, L"受信 (F5)", 101, &moved));
  EXPECT_EQ(tools.HitTest(kBar, {5, 5}), nullptr);
  EXPECT_EQ(tools.HitTest(kBar, {35, 5})->text, CString(L"受信 (F5)"));
  EXPECT_EQ(tools.GetTools().size(), 1u);
  // A button that is gone leaves no tool behind.
  EXPECT_FALSE(tools.ReplaceButtonTool(kBar, L"受信", 101, nullptr));
  EXPECT_TRUE(tools.GetTools().empty());
}

}  // namespace
