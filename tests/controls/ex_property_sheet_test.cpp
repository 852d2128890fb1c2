// The property sheet's rules: when each page's Init runs, what the tabs
// show as pages come and go, the start page, and what OK saves.
#include "controls/ex_property_sheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sheet of four pages on its tabs, shown on page 0 as a new window shows
// its first page; it records each Init and tab change as the window would.
struct Sheet {
  explicit Sheet(int pages = 4, bool lastOnSheet = true) {
    for (int i = 0; i < pages; ++i) model.AddPage(100 + i, i < pages - 1 || lastOnSheet);
    for (int i = 0; i < pages; ++i) model.SetTitle(i, CString(L"Page") + CString(static_cast<wchar_t>(L'A' + i)));
    model.SetupTabIcons();
    Show(0);
  }
  void Show(int page) {
    if (page == active) return;
    if (active >= 0)
      if (auto look = model.Deactivate(active)) looks.push_back(*look);
    const CExPropertySheetModel::Activation a = model.Activate(page);
    if (a.look) looks.push_back(*a.look);
    if (a.runInit) {
      inits.push_back(page);
      model.MarkInitialised(page);
    }
    active = page;
  }
  void Request(const std::vector<int>& pages) {
    for (int p : pages) Show(p);
  }
  CExPropertySheetModel model;
  int active = -1;
  std::vector<int> inits;
  std::vector<CExTabLook> looks;
};

TEST(ExPropertySheet, EachPageIsInitialisedOnceAtItsFirstActivation) {
  const struct {
    const char* name;
    std::vector<int> requests;  // by index; -1 - n: by page n
    std::vector<int> inits;
    int startPage;
  } rows[] = {
      // The first request by index visits the last page on its way.
      {"index 0", {0}, {0, 3}, 0},
      {"index 2", {2}, {0, 3, 2}, 2},
      {"index 3", {3}, {0, 3}, 3},
      {"index, then another", {1, 2}, {0, 3, 1, 2}, 1},
      {"by page: no detour", {-1 - 2}, {0, 2}, 2},
      {"by page, then by index", {-1 - 1, 2}, {0, 1, 2}, 1},
      {"back and forth", {2, 0, 2, 3, 0}, {0, 3, 2}, 2},
      {"out of range", {7, -1}, {0}, -1},
  };
  for (const auto& r : rows) {
    Sheet s;
    for (int q : r.requests) s.Request(q >= -1 ? s.model.RequestIndex(q) : s.model.RequestPage(-1 - q));
    EXPECT_EQ(s.inits, r.inits) << r.name;
    EXPECT_EQ(s.model.GetStartPage(), r.startPage) << r.name;
    EXPECT_EQ(s.model.GetCurrentPage(), s.active) << r.name;
  }
}

TEST(ExPropertySheet, TabsShowTheirFullIconWhileActiveAndOnlyTheLastChangesItsText) {
  Sheet s;
  EXPECT_EQ(s.looks, (std::vector<CExTabLook>{{0, 4, false, L""}}));
  s.looks.clear();
  s.Show(3);
  s.Show(1);
  s.Show(3);
  const std::vector<CExTabLook> expected = {
      {0, 0, false, L""},  {3, 7, true, L"PageD"},  // page 0 fades, the last lights up
      {3, 3, true, L"PageD "}, {1, 5, false, L""},  // leaving the last: the blank
      {1, 1, false, L""},  {3, 7, true, L"PageD"},
  };
  EXPECT_EQ(s.looks, expected);

  // A page added without its icon keeps its tab as it is, yet is still
  // initialised on its first activation.
  Sheet plain(3, false);
  plain.looks.clear();
  plain.Show(2);
  plain.Show(0);
  EXPECT_EQ(plain.looks, (std::vector<CExTabLook>{{0, 0, false, L""}, {0, 3, false, L""}}));
  EXPECT_EQ(plain.inits, (std::vector<int>{0, 2}));
  EXPECT_TRUE(plain.model.GetPage(2).activated);
}

TEST(ExPropertySheet, OkSavesTheInitialisedPagesAndOnlyTheyChangeTheSheet) {
  Sheet s;
  s.Request(s.model.RequestPage(2));
  EXPECT_EQ(s.model.PagesToSave(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(s.model.IsChanged());
  s.model.NoteSaved(0, false);
  s.model.NoteSaved(2, false);
  EXPECT_FALSE(s.model.IsChanged());
  s.model.NoteSaved(2, true);
  EXPECT_TRUE(s.model.IsChanged());
  EXPECT_FALSE(s.model.GetPage(1).initialised);
  EXPECT_FALSE(s.model.GetPage(1).activated);
}

TEST(ExPropertySheet, APageMadeWhenShownGetsItsWindowOnceBeforeItsFirstInit) {
  for (const bool whenShown : {false, true}) {
    CExPropertySheetModel model;
    model.SetMakeWindowsWhenShown(whenShown);
    for (int i = 0; i < 3; ++i) model.AddPage(100 + i, true);
    // The window side makes with the sheet what is not made when shown.
    if (!whenShown)
      for (int i = 0; i < 3; ++i) model.MarkWindowMade(i);
    std::vector<int> made;
    for (int page : {0, 2, 0, 2}) {
      const CExPropertySheetModel::Activation a = model.Activate(page);
      if (a.makeWindow) {
        EXPECT_TRUE(a.runInit) << page;
        made.push_back(page);
        model.MarkWindowMade(page);
      }
      if (a.runInit) model.MarkInitialised(page);
    }
    const std::vector<int> expected = whenShown ? std::vector<int>{0, 2} : std::vector<int>{};
    EXPECT_EQ(made, expected) << whenShown;
    EXPECT_EQ(whenShown, !model.GetPage(1).windowMade);
    EXPECT_EQ(model.PagesToSave(), (std::vector<int>{0, 2})) << whenShown;
  }
}

TEST(ExPropertySheet, ThePageAreaGrowsToTheLargestPageInEachDirection) {
  const struct {
    int cx, cy;
    bool grows;
    int areaCx, areaCy;
  } pages[] = {
      {300, 200, false, 400, 300},  // smaller
      {400, 300, false, 400, 300},  // the same
      {450, 250, true, 450, 300},   // wider only
      {420, 320, true, 450, 320},   // taller only
      {500, 400, true, 500, 400},
  };
  CExPageArea area{400, 300};
  for (const auto& p : pages) {
    EXPECT_EQ(p.grows, area.Take(p.cx, p.cy)) << p.cx << "x" << p.cy;
    EXPECT_EQ(p.areaCx, area.cx) << p.cx << "x" << p.cy;
    EXPECT_EQ(p.areaCy, area.cy) << p.cx << "x" << p.cy;
  }
}

TEST(ExPropertySheet, UpdateValueAndStringTellWhetherTheStoredValueChanged) {
  int n = 5;
  EXPECT_FALSE(UpdateValue(&n, 5));
  EXPECT_TRUE(UpdateValue(&n, -1));
  EXPECT_EQ(n, -1);
  CString t = L"abc";
  EXPECT_FALSE(UpdateString(&t, L"abc"));
  EXPECT_TRUE(UpdateString(&t, L"ABC"));  // case counts
  EXPECT_EQ(t, CString(L"ABC"));
}

}  // namespace
