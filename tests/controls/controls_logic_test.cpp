#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "app/context_menus.h"
#include "app/tray_icon_logic.h"
#include "controls/icon_ids.h"
#include "controls/icon_table.h"
#include "controls/icon_variant_index.h"
#include "controls/loading_animation.h"

namespace {

// Every icon id the program's tables name, and the fixed ones the windows
// use: each must have a readable scalable image.
TEST(IconTable, EveryIdUsedHasAnImage) {
  std::set<UINT> used = {kIconProgram, 141, kIconNewArrival, 206, 233, 242,
                         // the windows' named ids that have a picture
                         kIconDialup, kIconLan, kIconMailPage, kIconViewPage, kIconOptionPage, kIconDataFolder,
                         kIconSettings, kIconAccessModeFrequency, kIconAccessModeInterval, kIconAccessModeSchedule,
                         kIconBrowse, kIconDefaultValue, kIconRememberedValue, kIconSoundTest, kIconFind, kIconFilter,
                         kIconColorPick, kIconFileManager, kIconProgramFile, kIconPlainFile, kIconDropDownArrow};
  for (const auto* list : {&kTrayStateIcons, &kTrayFramesNormal, &kTrayFramesHalloween, &kTrayFramesXmas})
    used.insert(list->begin(), list->end());
  for (const CMenuIconRow& row : MenuIconTable())
    if (row.icon) used.insert(row.icon);
  for (UINT id : used) {
    const std::string file = ResolveIconFile(id);
    ASSERT_FALSE(file.empty()) << "no image for icon " << id;
    std::ifstream in(file);
    std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(head.find("<svg"), std::string::npos) << id << ": " << file;
  }
  EXPECT_TRUE(ResolveIconFile(1).empty());
}

TEST(IconVariantIndex, CombinationIndices) {
  // Three bases: two overlays, none, three.
  const CIconVariantIndex idx({2, 0, 3});
  struct Row {
    int base;
    unsigned mask;
    int index;
  };
  const Row rows[] = {
      {0, 0, 0}, {1, 0, 1}, {2, 0, 2},  // the bases themselves
      {0, 1, 3}, {0, 2, 4}, {0, 3, 5},  // base 0: three combinations
      {2, 1, 6}, {2, 3, 8}, {2, 7, 12},  // base 1 takes none; base 2 follows at once
  };
  for (const Row& r : rows) EXPECT_EQ(idx.GetIconIndex(r.base, r.mask), r.index) << r.base << "/" << r.mask;
  EXPECT_EQ(idx.GetImageCount(), 13);
  EXPECT_EQ(CIconVariantIndex({9}).GetImageCount(), 1 + 511);
}

TEST(LoadingAnimation, SizeFramesDelayAndTimeOut) {
  EXPECT_EQ(GetLoadingWindowSize(1.0, 1.0), 85);
  EXPECT_EQ(GetLoadingWindowSize(1.0, 0.75), 64);
  EXPECT_EQ(GetLoadingWindowSize(1.5, 1.0), 128);
  EXPECT_EQ(GetLoadingWindowSize(1.5, 0.75), 96);
  EXPECT_EQ(CenterLoadingWindow(301, 64), 118);

  CLoadingAnimation a;
  ASSERT_TRUE(a.Show(200, 10000));
  EXPECT_TRUE(a.First().backgroundOnly);
  EXPECT_TRUE(a.IsGreyBackground());
  EXPECT_FALSE(a.Show(0, 10000));             // ignored while it runs
  EXPECT_FALSE(a.Tick(10150).draw);           // still in the delay
  CLoadingAnimation::Step s = a.Tick(10200);  // frames begin with frame 0
  EXPECT_TRUE(s.draw);
  EXPECT_EQ(s.frame, 0);
  int timeouts = 0;
  int last = 0;
  for (ULONGLONG t = 10250; t < 40000; t += 50) {
    s = a.Tick(t);
    timeouts += s.timedOut;
    if (s.draw) last = s.frame;
    if (s.timedOut) {
      EXPECT_EQ(t / 1000, 26u);  // sixteen whole seconds after the start
    }
  }
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(last, (26000 - 10200) / 50 % kLoadingFrameCount);  // it stopped turning there
  a.Hide();
  EXPECT_FALSE(a.IsRunning());
  ASSERT_TRUE(a.Show(0, 50000));
  EXPECT_FALSE(a.IsGreyBackground());  // white from the second showing on
  EXPECT_FALSE(a.First().backgroundOnly);
  EXPECT_EQ(a.Tick(50000).frame, 0);
}

}  // namespace
