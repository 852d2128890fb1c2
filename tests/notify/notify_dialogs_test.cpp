/*
 * Checks the logic behind the notification's message, sound and program dialogs through their
 * models and conversion functions, with no window opened. The message and sound models write edits
 * straight into the caller's settings and report some of them through a callback, which the tests
 * record; Cancel puts the earlier values back. The program model works the other way round: edits
 * stay in its own fields until Ok writes them.
 */
#include <gtest/gtest.h>

#include "notify/new_arrival_exec_setting_dlg.h"
#include "notify/new_arrival_sound_setting_dlg.h"
#include "notify/notify_message_prop_dlg.h"

// Both scales run backwards from 10: position 9 gives (10 - 9) * 200 = 200 ms and 10 percent,
// position 1 gives 1800 ms and 90 percent. Each pair is checked in both directions, so a change to
// one function needs the same in its inverse.
TEST(MessagePropDlg, SliderScales) {
  const struct {
    int position;
    int blinkMs;
    int alphaPercent;
  } cases[] = {{9, 200, 10}, {1, 1800, 90}, {5, 1000, 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(BlinkMsOfSlider(c.position), c.blinkMs);
    EXPECT_EQ(AlphaPercentOfSlider(c.position), c.alphaPercent);
    EXPECT_EQ(BlinkSliderOfMs(c.blinkMs), c.position);
    EXPECT_EQ(AlphaSliderOfPercent(c.alphaPercent), c.position);
  }
  // Stored values off the scale start the slider at its end.
  EXPECT_EQ(BlinkSliderOfMs(50), 9);
  // 100 percent would be position 0, which the slider does not have, so it stops at 1.
  EXPECT_EQ(AlphaSliderOfPercent(100), 1);
  const std::vector<int> sizes = MessageSizeSteps();
  EXPECT_EQ(sizes.front(), 10);
  EXPECT_EQ(sizes.back(), 200);
  EXPECT_EQ(sizes[1] - sizes[0], 5);
  // From 10 to 200 in steps of 5: 190 / 5 + 1 = 39 sizes.
  EXPECT_EQ(sizes.size(), 39u);
}

TEST(MessagePropDlg, InsertButtonsAndAlignment) {
  std::vector<CString> inserted;
  for (const CMsgInsertButton& b : MessageInsertButtons()) inserted.push_back(b.text);
  // The order is that of the buttons. The last text is a backslash and an n, two characters for
  // the template, not a line break.
  EXPECT_EQ(inserted, (std::vector<CString>{L"%N", L"%T", L"%B", L"%S", L"%H", L"%A", L"%L", L"%J", L"%K", L"\\n"}));
  for (int align : {0, 1, 4}) EXPECT_EQ(AlignOfCommand(CommandOfAlign(align)), align);
}

namespace {
// The settings come before the model, which works on them by reference. They are filled after the
// model is built, so the values Cancel returns to cannot have been taken at construction.
struct PropFixture {
  CMessageSettings s;
  std::vector<UINT> sent;
  CNotifyMessagePropModel model{s, [this](UINT f) { sent.push_back(f); }};
  PropFixture() {
    s.m_strMessage = L"You have mail !";
    s.m_bFirstSetting = TRUE;
    s.m_bBlink = TRUE;
    s.m_nBlinkMiliSec = 1000;
    s.m_bCloseByMouseMove = TRUE;
  }
};
}  // namespace

// Edits go to the settings at once and rebuild the preview, but only once
// the dialog has opened; Cancel restores; the first-use notice is shown
// until the dialog has been closed once.
TEST(MessagePropDlg, LiveEditsCancelAndFirstUse) {
  PropFixture f;
  f.model.SetPoint(40);  // filling the controls: no rebuild yet
  EXPECT_TRUE(f.sent.empty());
  f.s.m_nPoint = 80;
  // Open returns true as long as the first-use flag is set, which tells the dialog to show the
  // notice.
  EXPECT_TRUE(f.model.Open());
  EXPECT_EQ(f.sent, std::vector<UINT>{kMsgDlgShow});
  f.model.SetTemplate(L"New %N mail %L");
  f.model.SetCheck(kIdcMsgShadow, true);
  f.model.SetBlinkSlider(9, true);
  // With false as the second argument the value is stored, 90 percent here, but nothing is sent.
  // Six edits therefore leave five messages after the first one.
  f.model.SetAlphaSlider(1, false);
  f.model.ColorsChanged();
  f.model.ResetPosition();
  EXPECT_EQ(f.sent, (std::vector<UINT>{kMsgDlgShow, kMsgDlgRebuild, kMsgDlgRebuild, kMsgDlgBlinkAlpha, kMsgDlgColors,
                                       kMsgDlgRebuildReset}));
  EXPECT_EQ(f.s.m_strMessage, L"New %N mail %L");
  EXPECT_EQ(f.s.m_nBlinkMiliSec, 200);
  EXPECT_EQ(f.s.m_nAlphaPercent, 90);
  f.model.Cancel(true);
  EXPECT_EQ(f.s.m_strMessage, L"You have mail !");
  EXPECT_EQ(f.s.m_nBlinkMiliSec, 1000);
  EXPECT_FALSE(f.s.m_bShadow);
  EXPECT_EQ(f.sent.back(), kMsgDlgRebuild);
  // Without new mail the preview is closed and Close returns true. It also clears the first-use
  // flag, which the second model below depends on.
  EXPECT_TRUE(f.model.Close(false));
  EXPECT_EQ(f.sent.back(), kMsgDlgClose);
  EXPECT_FALSE(f.s.m_bFirstSetting);
  // The second time: no notice, and with new mail the preview stays.
  CNotifyMessagePropModel again(f.s, [&](UINT fl) { f.sent.push_back(fl); });
  EXPECT_FALSE(again.Open());
  const size_t before = f.sent.size();
  EXPECT_FALSE(again.Close(true));
  EXPECT_EQ(f.sent.size(), before);
}

TEST(MessagePropDlg, ColourPickKeepsThePreviewStillAndEnables) {
  PropFixture f;
  f.s.m_bDispOnlyScreenSaver = TRUE;
  f.model.Open();
  EXPECT_FALSE(f.model.IsEnabled(kIdcMsgControlSaver));
  // The blink slider follows the blink flag, which the fixture sets; the alpha slider stays
  // disabled and the shadow colour hidden because their options are not on.
  EXPECT_TRUE(f.model.IsEnabled(kIdcMsgBlinkSlider));
  EXPECT_FALSE(f.model.IsEnabled(kIdcMsgAlphaSlider));
  EXPECT_FALSE(f.model.IsShown(kIdcMsgShadowColor));
  // A blinking preview, or one that vanishes under the mouse or waits for the screen saver, could
  // not be judged while a colour is picked. The three flags go off for that time and come back
  // afterwards.
  f.model.BeforeColorPick();
  EXPECT_FALSE(f.s.m_bBlink);
  EXPECT_FALSE(f.s.m_bCloseByMouseMove);
  EXPECT_FALSE(f.s.m_bDispOnlyScreenSaver);
  f.model.AfterColorPick();
  EXPECT_TRUE(f.s.m_bBlink);
  EXPECT_TRUE(f.s.m_bCloseByMouseMove);
  EXPECT_TRUE(f.s.m_bDispOnlyScreenSaver);
}

TEST(MessagePropDlg, OkStoresTheHistory) {
  PropFixture f;
  f.model.Open();
  // The message is the one already stored and the history is empty, so Ok reports no change.
  EXPECT_FALSE(f.model.Ok(L"You have mail !", {}));
  EXPECT_TRUE(f.model.Ok(L"New %N mail %L", {L"New %N mail %L", L"You have mail !"}));
  EXPECT_EQ(f.s.m_strMessageList[0], L"New %N mail %L");
  EXPECT_EQ(f.s.m_strMessageList[1], L"You have mail !");
  EXPECT_EQ(f.s.m_strMessageList[2], L"");
}

TEST(SoundSettingDlg, LoopSpinAndVolume) {
  // The spin box has no place for -1, so endless playing is shown as 9999 and turned back when
  // stored. A stored 0 is shown as 1.
  const struct {
    int stored;
    int spin;
    const wchar_t* text;
  } cases[] = {{-1, 9999, L"永久に"}, {0, 1, L"1 回"}, {3, 3, L"3 回"}, {10, 10, L"10 回"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SoundLoopSpinValue(c.stored), c.spin);
    EXPECT_EQ(SoundLoopText(c.spin), c.text);
  }
  EXPECT_EQ(SoundLoopOfSpin(9999), -1);
  EXPECT_EQ(SoundLoopOfSpin(4), 4);

  CActionSettings a;
  a.m_bSoundLoop = 1;
  a.m_nSoundVolume = 100;
  std::vector<int> posted;
  CNewArrivalSoundSettingModel m(a, [&](int v) { posted.push_back(v); });
  m.SetLoopSpin(9999);
  EXPECT_EQ(a.m_bSoundLoop, -1);
  m.SetVolume(40);
  EXPECT_EQ(a.m_nSoundVolume, 40);
  // Only the volume is posted, for a sound that may be playing; the new loop count went into the
  // settings without a post.
  EXPECT_EQ(posted, std::vector<int>{40});
  EXPECT_EQ(m.VolumeText(), L"40");
  m.Cancel();
  EXPECT_EQ(a.m_bSoundLoop, 1);
  EXPECT_EQ(a.m_nSoundVolume, 100);
}

TEST(ExecSettingDlg, TargetsAndToolbarChangedFlag) {
  CActionSettings a;
  a.m_bMailerDispToolBar = TRUE;
  a.m_bAppDispToolBar = FALSE;
  a.m_strAppArg = L"--x";
  {
    CNewArrivalExecSettingModel m(a, kExecTargetMailer);
    EXPECT_TRUE(m.dispToolBar);
    // Ok returns whether the toolbar choice differs from the stored one, 0 here and 1 below.
    EXPECT_EQ(m.Ok(), 0);  // OK without changes: the flag stays off
  }
  CNewArrivalExecSettingModel m(a, kExecTargetApp);
  EXPECT_FALSE(m.dispToolBar);
  EXPECT_EQ(m.args, L"--x");
  m.dispToolBar = true;
  m.args = L"a b";
  // Only now do the edits reach the settings, and only in the fields of the chosen target: the
  // mail program's toolbar flag keeps its value.
  EXPECT_EQ(m.Ok(), 1);
  EXPECT_TRUE(a.m_bAppDispToolBar);
  EXPECT_EQ(a.m_strAppArg, L"a b");
  EXPECT_TRUE(a.m_bMailerDispToolBar);
}
