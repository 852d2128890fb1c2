/*
 * Checks the decisions behind the tray icon: which icon, status text, tip and menu state follow
 * from the program's state, and how the animation runs. The season found from a date is an input
 * to the icon, the tip and the animation. The codes GetStatusText returns are the ones MakeTrayTip
 * takes, with -1 for the ordinary text. The menu is one object prepared again before each showing,
 * so a preparation has to undo what the last one set. The animation moves by ticks: Start gives
 * the first icon, Stop asks for an end, and a later Tick reports it.
 */
#include "app/tray_icon_logic.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include "app/context_menus.h"
#include "app/icon_menu.h"

namespace {

TEST(TrayIcon, IconByState) {
  struct Row {
    CTrayIconState state;
    ESeason season;
    UINT icon;
  };
  // {} is not the all-false state: at Christmas {} gives 585 and all false gives 334, so a default
  // state has access switched on. The season changes only the resting icon; under Halloween with
  // the other flags set the icon is still 330.
  const Row rows[] = {
      {{}, ESeason::Ordinary, 333},
      {{}, ESeason::Halloween, 641},
      {{}, ESeason::Christmas, 585},
      {{false, true, true, false, false}, ESeason::Ordinary, 326},
      {{false, true, false, true, false}, ESeason::Ordinary, 328},
      {{false, true, true, true, false}, ESeason::Ordinary, 327},
      {{false, true, false, false, true}, ESeason::Ordinary, 332},
      {{false, true, true, false, true}, ESeason::Ordinary, 329},
      {{false, true, false, true, true}, ESeason::Ordinary, 331},
      {{false, true, true, true, true}, ESeason::Halloween, 330},
      // A settings window open or access switched off wins over every state.
      {{true, true, true, true, true}, ESeason::Ordinary, 334},
      {{false, false, false, false, false}, ESeason::Christmas, 334},
  };
  for (const Row& r : rows) EXPECT_EQ(ChooseTrayIconId(r.state, r.season), r.icon) << int(r.season);
}

TEST(TrayIcon, SeasonBoundaries) {
  struct Row {
    int month, day;
    ESeason season;
  };
  // Both ends of a season belong to it: 29 to 31 October and 23 to 25 December, with the days just
  // outside ordinary.
  const Row rows[] = {{10, 28, ESeason::Ordinary}, {10, 29, ESeason::Halloween}, {10, 31, ESeason::Halloween},
                      {11, 1, ESeason::Ordinary},  {12, 22, ESeason::Ordinary},  {12, 23, ESeason::Christmas},
                      {12, 25, ESeason::Christmas}, {12, 26, ESeason::Ordinary}, {1, 1, ESeason::Ordinary}};
  for (const Row& r : rows) EXPECT_EQ(GetSeason(r.month, r.day), r.season) << r.month << "/" << r.day;
  EXPECT_EQ(GetSeason(CTime(2026, 10, 31, 23, 59, 0)), ESeason::Halloween);
}

TEST(TrayIcon, StatusTextAndTip) {
  // The brackets mark the texts that went through the expander: only the paused and the ordinary
  // one, which hold the % fields.
  auto expand = [](const CString& t) { return L"[" + t + L"]"; };
  struct Row {
    CTrayStatus st;
    int code;
    const wchar_t* text;
  };
  CTrayStatus accessing;
  accessing.mailAccessing = true;
  CTrayStatus both = accessing;
  // Three found, one read and two deleted become 1/3 (削除 2). found is copied from this, so the
  // counts must be set before the copy.
  both.found = 3, both.read = 1, both.deleted = 2;
  CTrayStatus found = both;
  found.deleted = 0;
  CTrayStatus deleted = accessing;
  deleted.deleted = 2;
  CTrayStatus dialling;
  dialling.rasConnecting = true;
  dialling.rasEntryName = L"ISP";
  CTrayStatus paused;
  // Pause and problem together give the pause text, and a problem with the settings window open
  // gives the problem text, so pause comes before problem and problem before settings.
  paused.pause = true, paused.problem = true;
  CTrayStatus problem;
  problem.problem = true, problem.configWindowOpen = true;
  CTrayStatus config;
  config.configWindowOpen = true;
  const Row rows[] = {
      {accessing, 1, L"メールサーバーアクセス中..."},
      {both, 2, L"メールサーバーアクセス中... 新着 1/3 (削除 2)"},
      {found, 3, L"メールサーバーアクセス中... 新着 1/3"},
      {deleted, 4, L"メールサーバーアクセス中... 新着 0 (削除 2)"},
      {dialling, 6, L"ダイヤルアップ接続中... (ISP)"},
      {paused, 8, L"[新着%N / 計%T 通 (休止中)]"},
      {problem, 9, L"メールアクセスに問題あり"},
      {config, 10, L"設定画面が開かれています"},
      {CTrayStatus{}, -1, L"[新着%N / 計%T 通 (次回%J / %K)]"},
  };
  for (const Row& r : rows) {
    CString text;
    EXPECT_EQ(GetStatusText(r.st, text, expand), r.code);
    EXPECT_EQ(text, CString(r.text));
  }
  // The greeting replaces only the ordinary text; the tip never overflows.
  EXPECT_EQ(MakeTrayTip(-1, L"x", ESeason::Halloween), CString(L"Happy Halloween! \U0001F480"));
  EXPECT_EQ(MakeTrayTip(-1, L"x", ESeason::Christmas), CString(L"Merry Xmas \U0001F384"));
  EXPECT_EQ(MakeTrayTip(9, L"x", ESeason::Christmas), CString(L"x"));
  CString longText(L'あ', 300);
  EXPECT_EQ(MakeTrayTip(1, longText, ESeason::Ordinary).GetLength(), 127);

  EXPECT_EQ(GetNewMailCountText(3, 1), CString(L" - 新着 3 (削除 1)"));
  EXPECT_EQ(GetNewMailCountText(3, 0), CString(L" - 新着 3"));
  EXPECT_EQ(GetNewMailCountText(0, 0), CString());
  EXPECT_EQ(GetMailStateIconId(true, true), 200u);
  EXPECT_EQ(GetMailStateIconId(false, true), 206u);
  EXPECT_EQ(GetMailStateIconId(false, false), 141u);
}

TEST(TrayIcon, MenuEnableRules) {
  auto menus = LoadContextMenus();
  CIconPopupMenu& tray = *menus->GetSubMenu(L"TrayMenu");
  struct Row {
    CTrayMenuState st;
    bool config, spam, access, paused;
  };
  const Row rows[] = {
      {{false, true, false, false, false, 141}, true, true, true, false},
      {{true, true, true, false, false, 141}, false, false, true, true},
      {{false, false, false, false, false, 141}, true, true, false, false},
  };
  // One menu serves all rows without reloading: row two disables 301 and 32835, and row three must
  // find them enabled again.
  for (const Row& r : rows) {
    PrepareTrayMenu(tray, r.st);
    EXPECT_EQ(tray.FindItem(301)->m_bEnabled, r.config);
    EXPECT_EQ(tray.FindItem(32835)->m_bEnabled, r.spam);
    EXPECT_EQ(tray.FindItem(606)->m_bEnabled, r.access);
    EXPECT_EQ(tray.FindItem(300)->m_bChecked, r.paused);
    EXPECT_TRUE(tray.FindItem(57665)->m_bEnabled);
  }
  CTrayMenuState modal;
  modal.modalOpen = true;
  modal.deleteSpam = true;
  modal.mailStateIcon = 200;
  PrepareTrayMenu(tray, modal);
  // An open modal box turns off even 57665, which stayed enabled in the rows above.
  for (UINT id : {300u, 606u, 304u, 302u, 57664u, 57665u}) EXPECT_FALSE(tray.FindItem(id)->m_bEnabled) << id;
  EXPECT_EQ(tray.FindItem(302)->m_nIconId, 200u);
  EXPECT_EQ(tray.FindItem(32835)->m_nIconId, 233u);
  // The next showing after the box closed has everything back.
  PrepareTrayMenu(tray, CTrayMenuState{});
  EXPECT_TRUE(tray.FindItem(57664)->m_bEnabled);
  EXPECT_EQ(tray.FindItem(32835)->m_nIconId, 242u);
}

TEST(TrayIcon, AnimationEndsOnFrameZero) {
  CTrayAnimation anim;
  UINT first = 0;
  ASSERT_TRUE(anim.Start(ESeason::Ordinary, first));
  EXPECT_EQ(first, 325u);
  EXPECT_FALSE(anim.Start(ESeason::Ordinary, first));  // a second start does nothing
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(anim.Tick().finished);
  ASSERT_EQ(anim.GetFrame(), 3);
  // Stop only records the wish; the Tick that comes back to frame 0 ends the animation, and
  // passing false here is what makes refresh true there.
  anim.Stop(false);
  // Stopped on frame 3: frames 4 and 0 still show, then it ends.
  CTrayAnimation::Step s = anim.Tick();
  EXPECT_EQ(s.icon, 321u);
  EXPECT_FALSE(s.finished);
  s = anim.Tick();
  EXPECT_EQ(s.icon, 325u);
  EXPECT_TRUE(s.finished);
  EXPECT_TRUE(s.refresh);
  EXPECT_FALSE(anim.IsRunning());

  // Stopped at exit: no refresh, and a later stop does not bring it back.
  ASSERT_TRUE(anim.Start(ESeason::Christmas, first));
  EXPECT_EQ(first, 586u);
  anim.Stop(true);
  anim.Stop(false);
  // Stopped on frame 0 before any tick, it still runs a full round: four ticks pass through frames
  // 1 to 4, and the fifth returns to 0 and ends it.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(anim.Tick().finished);
  s = anim.Tick();
  EXPECT_TRUE(s.finished);
  EXPECT_FALSE(s.refresh);
}

}  // namespace
