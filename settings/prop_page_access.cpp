/*
 * Holds the access page's working copy of the timing and connection settings and the rules between
 * its values. Load fills the copy, the page's clicks and edits change only the copy, and Save
 * compares it with the settings and writes what differs. Panel 0 stands for automatic connection
 * and panel 1 for connection sense throughout, in the mode commands as in the stored fields. The
 * enable rules are worked out from the copy at each call, so they have to be asked again after a
 * change.
 */
#include "settings/prop_page_access.h"

#include <algorithm>

#include "app/save_scheduler.h"

CString AccessPageTipText(UINT id) {
  switch (id) {
    case kIdsAccessTipModeFrequency: return L"標準モード";
    case kIdsAccessTipModeInterval: return L"分単位モード";
    case kIdsAccessTipModeSchedule: return L"タイムスケジュール モード";
    case kIdsAccessTipAutoConnect: return L"メールチェックの時刻になると、自分で接続してアクセスします";
    case kIdsAccessTipSenseConnect: return L"接続中であることを感知したときにアクセスします";
    case kIdsAccessTipRandom: return L"接続感知からアクセス開始までの時間を、2つの値の間でランダムに決めます";
    case kIdsAccessTipStart1: return L"接続を感知してからアクセスを始めるまでの時間";
    case kIdsAccessTipStart2: return L"ランダムに決める時間の上限";
    case kIdsAccessTipUseDialup: return L"自動接続にダイヤルアップを使います";
    case kIdsAccessTipUseLan: return L"自動接続に LAN を使います";
    case kIdsAccessTipFrequency: return L"アクセスする頻度";
    case kIdsAccessTipInterval: return L"アクセスする間隔 (時間と分)";
    case kIdsAccessTipScheduleList: return L"アクセスする予定時刻を設定します";
    default: return CString();
  }
}

const CAccessPageTexts& AccessPageTexts() {
  static constexpr CAccessPageTexts kAccessTexts = {
      L"アクセス",
  };
  return kAccessTexts;
}

// The position is the stored value, so reordering or inserting a text would change the meaning of
// saved settings.
const std::vector<CString>& AccessFrequencyTexts() {
  static const std::vector<CString> texts = {
      L"24時間おき", L"18時間おき", L"12時間おき", L"6時間おき", L"3時間おき",   L"1時間おき",
      L"30分おき",   L"10分おき",   L"5分おき",    L"1日に1回",  L"午前・午後に各1回", L"6時間に1回",
      L"3時間に1回", L"1時間に1回", L"30分に1回",  L"10分に1回",
  };
  return texts;
}

const std::vector<int>& AccessDelayValues() {
  static const std::vector<int> values = {1, 3, 5, 10, 15, 20, 25, 30, 45, 60, 120, 180, 240, 300, 600, 900};
  return values;
}

// Any panel but 1 counts as panel 0, and the mode is clamped: panel 1 with mode 2 gives 165 + 2 =
// 167, and so does mode 7.
UINT AccessModeCommand(int panel, int mode) {
  return (panel == 1 ? kCmdAccessModeSense : kCmdAccessModeAuto) + static_cast<UINT>(std::clamp(mode, 0, 2));
}

// Command 166 fails panel 0's range 162..164 and matches panel 1's from 165, giving mode 1. On
// false, the two outputs are left unset.
bool AccessCommandToPanelMode(UINT command, int* panel, int* mode) {
  for (int p = 0; p < kAccessPanelCount; ++p) {
    const UINT first = AccessModeCommand(p, 0);
    if (command >= first && command < first + kAccessModeCount) {
      *panel = p;
      *mode = static_cast<int>(command - first);
      return true;
    }
  }
  return false;
}

void CPropPageAccessModel::Load(CAppSettings& settings) {
  const CTimingSettings& t = settings.timing;
  const CAutoConnectSettings& a = settings.autoConnect;
  m_bAutoConnect = a.m_bAutoConnect ? TRUE : FALSE;
  m_bSenseConnect = a.m_bSenseConnect ? TRUE : FALSE;
  m_bUseDialup = a.m_bUseDialup ? TRUE : FALSE;
  m_bUseLan = a.m_bUseLan ? TRUE : FALSE;
  m_bRandom = t.m_bRandom ? TRUE : FALSE;
  m_nStart1 = t.m_nStart1;
  m_nStart2 = t.m_nStart2;
  // The stored fields ending in Auto belong to panel 0, the plain ones to panel 1.
  SetPanelMode(0, t.m_nModeAuto);
  SetPanelMode(1, t.m_nMode);
  m_panels[0].frequency = t.m_nFrequencyAuto;
  m_panels[1].frequency = t.m_nFrequency;
  // An interval of 0 or less is lifted to 1 minute. Save then finds 1 against the stored 0 and
  // reports a change, although the user edited nothing.
  m_panels[0].minutes = std::max(t.m_nMinuteAuto, 1);
  m_panels[1].minutes = std::max(t.m_nMinute, 1);
  m_bInitialised = true;
}

PageChanges CPropPageAccessModel::Save(CAppSettings& settings) {
  // Before Load the copy holds only defaults, which would overwrite the user's settings.
  if (!m_bInitialised) return 0;
  CTimingSettings& t = settings.timing;
  CAutoConnectSettings& a = settings.autoConnect;
  bool changed = false;
  // Stores a value only where it differs, so that an OK without edits asks for no write of the
  // settings file.
  auto set = [&changed](auto& stored, auto value) {
    if (stored == value) return;
    stored = value;
    changed = true;
  };
  set(a.m_bAutoConnect, m_bAutoConnect);
  set(a.m_bSenseConnect, m_bSenseConnect);
  set(t.m_nModeAuto, m_panels[0].mode);
  set(t.m_nMode, m_panels[1].mode);
  set(t.m_nFrequencyAuto, m_panels[0].frequency);
  set(t.m_nFrequency, m_panels[1].frequency);
  set(t.m_nMinuteAuto, std::max(m_panels[0].minutes, 1));
  set(t.m_nMinute, std::max(m_panels[1].minutes, 1));
  set(a.m_bUseLan, m_bUseLan);
  // Dial-up only where LAN is not chosen: the planning takes LAN first.
  set(a.m_bUseDialup, (m_bUseDialup && !m_bUseLan) ? TRUE : FALSE);
  set(t.m_bRandom, m_bRandom);
  set(t.m_nStart1, m_nStart1);
  set(t.m_nStart2, m_nStart2);
  return changed ? kNeedSaveIni : 0;
}

void CPropPageAccessModel::SetPanelMode(int panel, int mode) {
  // Falls back to the frequency mode instead of clamping: mode 7 becomes 0 here, but 2 in
  // AccessModeCommand.
  if (mode < 0 || mode >= kAccessModeCount) mode = kAccessModeFrequency;
  m_panels[Index(panel)].mode = mode;
}

void CPropPageAccessModel::OnStart1Changed(int seconds) {
  m_nStart1 = seconds;
  // The bound just edited wins: with 30 as the second delay, a first delay of 60 makes both 60.
  if (m_nStart2 < m_nStart1) m_nStart2 = m_nStart1;
}

void CPropPageAccessModel::OnStart2Changed(int seconds) {
  m_nStart2 = seconds;
  if (m_nStart1 > m_nStart2) m_nStart1 = m_nStart2;
}

// Sets both flags, because Save stores dial-up only while LAN is off.
void CPropPageAccessModel::OnUseLanClicked() {
  m_bUseLan = TRUE;
  m_bUseDialup = FALSE;
}

void CPropPageAccessModel::OnUseDialupClicked() {
  m_bUseDialup = TRUE;
  m_bUseLan = FALSE;
}

bool CPropPageAccessModel::IsPanelEnabled(int panel) const {
  return (panel == 1 ? m_bSenseConnect : m_bAutoConnect) != FALSE;
}

// Lists the current state of the controls that depend on others, the two panels included.
CPageEnables CPropPageAccessModel::Enables() const {
  CPageEnables enables;
  for (int id : {kIdcAccessStart1, kIdcAccessStart1After, kIdcAccessRandom, kIdcAccessFrom, kIdcAccessStart2,
                 kIdcAccessStart2After, kIdcAccessBetween, kIdcAccessUseDialup, kIdcAccessUseLan})
    enables.push_back({id, IsEnabled(id)});
  enables.push_back({kIdcAccessAutoPanel, IsPanelEnabled(0)});
  enables.push_back({kIdcAccessSensePanel, IsPanelEnabled(1)});
  return enables;
}

bool CPropPageAccessModel::IsEnabled(int id) const {
  const bool sense = m_bSenseConnect != FALSE;
  switch (id) {
    case kIdcAccessStart1:
    case kIdcAccessStart1After:
    case kIdcAccessRandom:
      return sense;
    case kIdcAccessFrom:
    case kIdcAccessStart2:
    case kIdcAccessStart2After:
    case kIdcAccessBetween:
      // The second delay and its labels need both boxes: without the random choice only the first
      // delay counts.
      return sense && m_bRandom;
    case kIdcAccessUseDialup:
      // The two radios follow the services alone, not the automatic-connection box.
      return m_bRasAvailable != FALSE;
    case kIdcAccessUseLan:
      return m_bLanAvailable != FALSE;
    default:
      return true;
  }
}
