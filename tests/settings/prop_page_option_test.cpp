/*
 * Checks the option page's model without a window: the tray switch, which controls are enabled,
 * saving, and the steps of the duration edits. The page tests load the same stored values into a
 * model, act on it, then read back the settings. Load has to come before Save, which otherwise
 * returns false.
 */
#include "settings/prop_page_option.h"

#include <gtest/gtest.h>

#include "controls/spin_edit.h"

namespace {

// Keeps the preference in memory and counts writes, so a test can tell a skipped write from one
// that repeats the same value.
class CFakeTrayPreference : public ITrayShowPreference {
 public:
  explicit CFakeTrayPreference(int state) : m_state(state) {}
  int Read() override { return m_state; }
  bool Write(bool shown) override {
    m_state = shown ? 1 : 0;
    ++writes;
    return true;
  }
  int m_state;
  int writes = 0;
};

COptionSettings Stored() {
  COptionSettings s;
  s.m_bAlwaysNotifyIconShow = TRUE;
  s.m_bAutoDisconnectWait = TRUE;
  s.m_nAutoDisconnectWaitTime = 30;
  s.m_nTimeout = 60;
  return s;
}

TEST(PropPageOption, WithoutADesktopPreferenceTheTraySwitchIsOffDisabledAndTheSettingKept) {
  COptionSettings s = Stored();
  CPropPageOptionModel m;
  m.Load(s);
  EXPECT_FALSE(m.IsEnabled(kIdcOptionAlwaysTray));
  EXPECT_FALSE(m.m_bAlwaysTrayCheck);
  // Neither the click nor the undo may touch the stored TRUE, and Save must not take the unticked
  // box for a change.
  m.OnAlwaysTrayClicked(true, s);
  m.RevertTrayIconSetting(s);
  EXPECT_TRUE(s.m_bAlwaysNotifyIconShow);
  EXPECT_FALSE(m.Save(s));
}

TEST(PropPageOption, APreferenceIsFollowedAtOnceAndUndoneByCancel) {
  CFakeTrayPreference tray(0);
  COptionSettings s = Stored();  // stored 1, the desktop says 0
  CPropPageOptionModel m(tray);
  m.Load(s);
  EXPECT_EQ(FALSE, s.m_bAlwaysNotifyIconShow);  // the setting follows the desktop
  EXPECT_TRUE(m.IsEnabled(kIdcOptionAlwaysTray));
  m.OnAlwaysTrayClicked(true, s);
  EXPECT_EQ(1, tray.m_state);
  EXPECT_EQ(TRUE, s.m_bAlwaysNotifyIconShow);
  // The undo returns to the 0 that Load found on the desktop, not to the 1 stored before it.
  m.RevertTrayIconSetting(s);
  EXPECT_EQ(0, tray.m_state);
  EXPECT_EQ(FALSE, s.m_bAlwaysNotifyIconShow);
  EXPECT_EQ(2, tray.writes);
  // Nothing to undo twice.
  m.RevertTrayIconSetting(s);
  EXPECT_EQ(2, tray.writes);
}

TEST(PropPageOption, CountdownRuleAndSave) {
  COptionSettings s = Stored();
  CPropPageOptionModel m;
  EXPECT_FALSE(m.Save(s));  // not initialised: nothing
  m.Load(s);
  EXPECT_TRUE(m.IsEnabled(kIdcOptionDisconnectTime));
  EXPECT_TRUE(m.IsEnabled(kIdcOptionDisconnectIcon));
  // IsEnabled reads the current m_values, so setting the field directly is enough.
  m.m_values.m_bAutoDisconnectWait = FALSE;
  EXPECT_FALSE(m.IsEnabled(kIdcOptionDisconnectTime));
  EXPECT_FALSE(m.IsEnabled(kIdcOptionDisconnectIcon));
  EXPECT_TRUE(m.IsEnabled(kIdcOptionTimeout));

  // Still holds 60 and TRUE, so the first Save has two values to change.
  COptionSettings out = Stored();
  m.m_values.m_nTimeout = 120;
  EXPECT_TRUE(m.Save(out));
  EXPECT_EQ(120, out.m_nTimeout);
  EXPECT_EQ(FALSE, out.m_bAutoDisconnectWait);
  EXPECT_FALSE(m.Save(out));  // the same values again change nothing
}

TEST(PropPageOption, DurationSteps) {
  // The countdown steps by a minute past three minutes up to an hour; the
  // time-out stops at three minutes.
  CDurationRules countdown;
  countdown.SetValues(OptionDurationValues(), kOptionDisconnectTimeLimit, 0);
  CDurationRules timeout;
  timeout.SetValues(OptionDurationValues(), kOptionTimeoutLimit, 0);
  EXPECT_EQ(240, countdown.StepValue(180, true));
  // At its limit a step up returns the value unchanged.
  EXPECT_EQ(3600, countdown.StepValue(3600, true));
  EXPECT_EQ(180, timeout.StepValue(180, true));
  EXPECT_EQ(120, timeout.StepValue(180, false));
}

}  // namespace
