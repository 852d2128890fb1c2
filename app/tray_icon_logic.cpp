/*
 * Decides what the tray shows: icon, tip text, menu item states and animation frames. All of it is
 * worked out from the state passed in, except in CTrayAnimation, which remembers its frame between
 * ticks. GetSeason turns the date into the season that picks the idle icon, the frame list and the
 * greeting. The -1 that GetStatusText returns for the idle state is the code at which MakeTrayTip
 * lets a greeting replace the text. An animation goes through Start, repeated Tick calls and Stop,
 * and is over only when Tick reports it finished.
 */
#include "app/tray_icon_logic.h"

#include "app/icon_menu.h"
#include "platform/format.h"
#include "platform/time.h"

const std::vector<UINT> kTrayStateIcons = {333, 334, 326, 328, 327, 332, 329, 331, 330, 641, 585};
// Frames play in list order, not by number; index 0 is both the first picture and the one an
// animation ends on.
const std::vector<UINT> kTrayFramesNormal = {325, 324, 323, 322, 321};
const std::vector<UINT> kTrayFramesHalloween = {642, 643, 644, 645, 646};
const std::vector<UINT> kTrayFramesXmas = {586, 588, 589, 590, 591};

namespace {

const wchar_t* const kTextAccessing = L"メールサーバーアクセス中...";
const wchar_t* const kTextUpdating = L"データ整理中...";
const wchar_t* const kTextRasConnecting = L"ダイヤルアップ接続中...";
const wchar_t* const kTextRasWaiting = L"ダイヤルアップ接続待ち...";
// The % marks in the two templates are for the expand callback of GetStatusText, not for FormatW.
const wchar_t* const kTemplatePaused = L"新着%N / 計%T 通 (休止中)";
const wchar_t* const kTextProblem = L"メールアクセスに問題あり";
const wchar_t* const kTextConfigOpen = L"設定画面が開かれています";
const wchar_t* const kTemplateIdle = L"新着%N / 計%T 通 (次回%J / %K)";

}  // namespace

// Both ends of each range count: October 29 to 31 and December 23 to 25.
ESeason GetSeason(int month, int day) {
  if (month == 10 && day >= 29 && day <= 31) return ESeason::Halloween;
  if (month == 12 && day >= 23 && day <= 25) return ESeason::Christmas;
  return ESeason::Ordinary;
}

ESeason GetSeason(const CTime& localNow) { return GetSeason(localNow.GetMonth(), localNow.GetDay()); }

UINT GetIdleIconId(ESeason season) {
  switch (season) {
    case ESeason::Halloween:
      return kIconIdleHalloween;
    case ESeason::Christmas:
      return kIconIdleXmas;
    case ESeason::Ordinary:
      break;
  }
  return kIconIdle;
}

const std::vector<UINT>& GetAnimationFrames(ESeason season) {
  switch (season) {
    case ESeason::Halloween:
      return kTrayFramesHalloween;
    case ESeason::Christmas:
      return kTrayFramesXmas;
    case ESeason::Ordinary:
      break;
  }
  return kTrayFramesNormal;
}

// An open settings window or disabled access outranks everything else. Otherwise the three flags
// form an index of 1, 2 and 4: pause with new mail is 5 and gives 329. Slot 0 is never returned,
// as the season's idle icon takes its place.
UINT ChooseTrayIconId(const CTrayIconState& state, ESeason season) {
  if (state.configWindowOpen || !state.enableAccess) return kIconSettingsOpen;
  static const UINT kByState[8] = {0, 326, 328, 327, 332, 329, 331, 330};
  const int s = (state.pause ? 1 : 0) + (state.problem ? 2 : 0) + (state.newMail ? 4 : 0);
  return s == 0 ? GetIdleIconId(season) : kByState[s];
}

// The order of the tests is the priority, and it differs from ChooseTrayIconId: here an open
// settings window comes after pause and problem. While accessing, read 2, found 5 and deleted 1
// give " 新着 2/5 (削除 1)" behind the access text, and code 2. With an empty expand the templates are
// returned with their marks unfilled.
int GetStatusText(const CTrayStatus& st, CString& text, const std::function<CString(const CString&)>& expand) {
  const CString accessing(kTextAccessing);
  if (st.mailAccessing) {
    if (st.found > 0 && st.deleted > 0) {
      text = accessing + CString(FormatW(L" 新着 %d/%d (削除 %d)", st.read, st.found, st.deleted));
      return 2;
    }
    if (st.found > 0) {
      text = accessing + CString(FormatW(L" 新着 %d/%d", st.read, st.found));
      return 3;
    }
    if (st.deleted > 0) {
      text = accessing + CString(FormatW(L" 新着 %d (削除 %d)", st.found, st.deleted));
      return 4;
    }
    text = accessing;
    return 1;
  }
  if (st.updating) {
    text = kTextUpdating;
    return 5;
  }
  if (st.rasConnecting) {
    text = CString(kTextRasConnecting) + L" (" + st.rasEntryName + L")";
    return 6;
  }
  if (st.rasWaiting) {
    text = kTextRasWaiting;
    return 7;
  }
  if (st.pause) {
    text = expand ? expand(kTemplatePaused) : CString(kTemplatePaused);
    return 8;
  }
  if (st.problem) {
    text = kTextProblem;
    return 9;
  }
  if (st.configWindowOpen) {
    text = kTextConfigOpen;
    return 10;
  }
  text = expand ? expand(kTemplateIdle) : CString(kTemplateIdle);
  return -1;
}

// Cuts after the greeting has been put in, so the length limit holds for either text.
CString MakeTrayTip(int statusCode, const CString& statusText, ESeason season) {
  CString tip = statusText;
  if (statusCode == -1 && season == ESeason::Halloween) tip = L"Happy Halloween! \U0001F480";
  if (statusCode == -1 && season == ESeason::Christmas) tip = L"Merry Xmas \U0001F384";
  if (tip.GetLength() > static_cast<int>(kTrayTipMaxChars)) tip = tip.Left(kTrayTipMaxChars);
  return tip;
}

// Tests deleted first, so that 0 found and 3 deleted still gives a text; with neither above zero
// it is empty.
CString GetNewMailCountText(int found, int deleted) {
  if (deleted > 0) return CString(FormatW(L" - 新着 %d (削除 %d)", found, deleted));
  if (found > 0) return CString(FormatW(L" - 新着 %d", found));
  return CString();
}

UINT GetMailStateIconId(bool anyNewMail, bool receivedListsEmpty) {
  if (anyNewMail) return 200;
  return receivedListsEmpty ? 206 : 141;
}

void PrepareTrayMenu(CIconPopupMenu& menu, const CTrayMenuState& state) {
  menu.ResetItems();
  menu.EnableItem(301, !state.accessBusy);
  menu.EnableItem(32835, !state.accessBusy);
  menu.EnableItem(606, state.enableToAccess);
  menu.SetItemIcon(302, state.mailStateIcon);
  menu.SetItemIcon(32835, state.deleteSpam ? 233 : 242);
  menu.CheckItem(300, state.pause);
  // Item 0 is only ever disabled here, so having it enabled again at the next call rests on
  // ResetItems.
  if (state.modalOpen) menu.EnableItem(0, false);
  menu.RemoveExtraSeparators();
}

// Returns false and leaves firstIcon alone while an animation runs, which includes the time after
// Stop until Tick has finished the round.
bool CTrayAnimation::Start(ESeason season, UINT& firstIcon) {
  if (m_bRunning) return false;
  m_pFrames = &GetAnimationFrames(season);
  m_bRunning = true;
  m_bAnimating = true;
  m_nFrame = 0;
  firstIcon = (*m_pFrames)[0];
  return true;
}

// Only asks for the end: m_bRunning stays set until Tick is back at frame 0.
void CTrayAnimation::Stop(bool noRefresh) {
  // Once asked for at exit, no later stop brings the refresh back.
  if (noRefresh) m_bNoRefresh = true;
  m_bAnimating = false;
}

CTrayAnimation::Step CTrayAnimation::Tick() {
  Step step;
  if (!m_bRunning || !m_pFrames || m_pFrames->empty()) {
    step.finished = true;
    return step;
  }
  m_nFrame = (m_nFrame + 1) % static_cast<int>(m_pFrames->size());
  step.icon = (*m_pFrames)[m_nFrame];
  // Ends only on frame 0, so the round is completed: with five frames and a Stop at frame 2, the
  // ticks give 3, 4 and then 0 with finished set.
  if (!m_bAnimating && m_nFrame == 0) {
    step.finished = true;
    step.refresh = !m_bNoRefresh;
    m_bRunning = false;
  }
  return step;
}
