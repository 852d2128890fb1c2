/*
 * Holds the option page's settings in a working copy apart from its controls. Load reads the
 * desktop's tray preference and fills the copy, the enable rules are answered from what Load left,
 * and Save writes the copy back field by field and reports whether anything differed. The tray
 * switch takes another path: a click goes straight to the live setting and the desktop, and
 * RevertTrayIconSetting returns both to the state Load remembered. Load has to come first; before
 * it, Save and the revert do nothing.
 */
#include "settings/prop_page_option.h"

#include "app/save_scheduler.h"
#include "controls/update_value.h"

namespace {

constexpr CTip kOptionTips[] = {
    {kIdcOptionAlwaysTray, L"通知領域にアイコンを常に表示します (このデスクトップでは設定できません)"},
    {kIdcOptionAccessError, L"ログインの失敗など、重要なエラーをメッセージで知らせます"},
    {kIdcOptionTimeout, L"メールサーバからの応答をこの時間まで待ちます"},
    {kIdcOptionScreenSaver, L"スクリーンセーバが動いている間は自動アクセスをしません"},
    {kIdcOptionDisconnectWait, L"新着のときはダイヤルアップを切断する前にカウントダウンを表示します"},
    {kIdcOptionDisconnectTime, L"切断までのカウントダウンの時間"},
    {kIdcOptionDisconnectIcon, L"切断のカウントダウンを最小化して表示します"},
    {kIdcOptionRemoveSpaceLines, L"情報ウィンドウで本文の空行を表示しません"},
    {kIdcOptionPreferHtml, L"HTMLとテキストの両方があるメールはHTMLのテキストを表示します"},
};

}  // namespace

const COptionPageTexts& OptionPageTexts() {
  static constexpr COptionPageTexts kOptionTexts = {
      L"オプション",
  };
  return kOptionTexts;
}

std::span<const CTip> OptionPageTips() { return kOptionTips; }

namespace {

class CNoTrayShowPreference : public ITrayShowPreference {
 public:
  int Read() override { return -1; }
  bool Write(bool) override { return false; }
};

}  // namespace

ITrayShowPreference& NoTrayShowPreference() {
  static CNoTrayShowPreference none;
  return none;
}

const std::vector<int>& OptionDurationValues() {
  static const std::vector<int> values = {5, 10, 15, 20, 25, 30, 45, 60, 120, 180};
  return values;
}

void CPropPageOptionModel::Load(COptionSettings& settings) {
  m_nInitialTrayState = m_tray.Read();
  // The desktop's state is the truth: the setting follows it at once, and
  // the sheet saves it when it closes (its group changed).
  if (m_nInitialTrayState != -1) settings.m_bAlwaysNotifyIconShow = m_nInitialTrayState ? TRUE : FALSE;
  // Copied after the tray correction above, so the copy starts with the corrected value as well.
  m_values = settings;
  // Both 0 and -1 leave the box unchecked, so without a preference it shows off even when the
  // stored setting is on.
  m_bAlwaysTrayCheck = m_nInitialTrayState == 1;
  m_bInitialised = true;
}

bool CPropPageOptionModel::IsEnabled(int id) const {
  switch (id) {
    case kIdcOptionAlwaysTray:
      return m_nInitialTrayState != -1;
    case kIdcOptionDisconnectTime:
    case kIdcOptionDisconnectIcon:
      // Follows the working copy, not the stored setting, so the countdown fields react to their
      // check box before anything is saved.
      return m_values.m_bAutoDisconnectWait != FALSE;
    default:
      return true;
  }
}

CPageEnables CPropPageOptionModel::Enables() const {
  CPageEnables enables;
  for (int id : {kIdcOptionAlwaysTray, kIdcOptionDisconnectTime, kIdcOptionDisconnectIcon})
    enables.push_back({id, IsEnabled(id)});
  return enables;
}

void CPropPageOptionModel::OnAlwaysTrayClicked(bool checked, COptionSettings& settings) {
  m_bAlwaysTrayCheck = checked;
  if (m_nInitialTrayState == -1) return;
  // A BOOL may hold any non-zero value, so it is reduced to bool before comparing. A click that
  // matches the setting writes nothing.
  if ((settings.m_bAlwaysNotifyIconShow != FALSE) == checked) return;
  settings.m_bAlwaysNotifyIconShow = checked ? TRUE : FALSE;
  m_tray.Write(checked);
}

void CPropPageOptionModel::RevertTrayIconSetting(COptionSettings& settings) {
  if (!m_bInitialised || m_nInitialTrayState == -1) return;
  // The live setting tells whether there is something to undo. Loaded as 1 and clicked off, it is
  // FALSE here and goes back to TRUE; clicked off and on again, it matches and the desktop is not
  // written.
  if ((settings.m_bAlwaysNotifyIconShow != FALSE) == (m_nInitialTrayState == 1)) return;
  settings.m_bAlwaysNotifyIconShow = m_nInitialTrayState ? TRUE : FALSE;
  m_tray.Write(m_nInitialTrayState == 1);
}

PageChanges CPropPageOptionModel::Save(COptionSettings& settings) {
  // A page that was not activated has nothing loaded in its copy, and writing that out would
  // overwrite the real settings.
  if (!m_bInitialised) return 0;
  // The tray switch was applied when it was clicked.
  const COptionSettings& v = m_values;
  bool changed = false;
  // The |= form runs each UpdateValue call; a short-circuiting || would stop copying at the first
  // field that changed.
  changed |= UpdateValue(&settings.m_bDispMailAccessError, v.m_bDispMailAccessError);
  changed |= UpdateValue(&settings.m_bAutoDisconnectWait, v.m_bAutoDisconnectWait);
  changed |= UpdateValue(&settings.m_bAutoDisconnectWaitShowIcon, v.m_bAutoDisconnectWaitShowIcon);
  changed |= UpdateValue(&settings.m_nTimeout, v.m_nTimeout);
  changed |= UpdateValue(&settings.m_nAutoDisconnectWaitTime, v.m_nAutoDisconnectWaitTime);
  changed |= UpdateValue(&settings.m_bDisableAccessOnScreenSaver, v.m_bDisableAccessOnScreenSaver);
  changed |= UpdateValue(&settings.m_bRemoveInfoSpaceLines, v.m_bRemoveInfoSpaceLines);
  changed |= UpdateValue(&settings.m_bPrioritizeInfoHtmlText, v.m_bPrioritizeInfoHtmlText);
  return changed ? kNeedSaveIni : 0;
}
