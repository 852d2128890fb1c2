/*
 * Keeps the fixed labels and a working copy of one target's options. The constructor copies the
 * three settings into public fields, the dialog edits those fields, and Ok writes them back, so
 * the settings stay untouched until then.
 */
#include "notify/new_arrival_exec_setting_dlg.h"

const CNewArrivalExecTexts& NewArrivalExecTexts() {
  static const CNewArrivalExecTexts texts = {
      L"メール一覧ウィンドウにツールバーボタンを表示",
      L"メール一覧ウィンドウのボタンクリックとともにウィンドウを閉じる ",
      L"起動時のオプション ",
  };
  return texts;
}

// A target other than kExecTargetApp counts as the mailer, so 0 or 7 edits the mailer's settings.
CNewArrivalExecSettingModel::CNewArrivalExecSettingModel(CActionSettings& settings, int target)
    : m_s(settings), m_nTarget(target == kExecTargetApp ? kExecTargetApp : kExecTargetMailer) {
  dispToolBar = DispToolBar() != FALSE;
  closeByButton = CloseByButton() != FALSE;
  args = Args();
}

BOOL& CNewArrivalExecSettingModel::DispToolBar() {
  return m_nTarget == kExecTargetApp ? m_s.m_bAppDispToolBar : m_s.m_bMailerDispToolBar;
}
BOOL& CNewArrivalExecSettingModel::CloseByButton() {
  return m_nTarget == kExecTargetApp ? m_s.m_bAppCloseByButton : m_s.m_bMailerCloseByButton;
}
CString& CNewArrivalExecSettingModel::Args() { return m_nTarget == kExecTargetApp ? m_s.m_strAppArg : m_s.m_strMailerArg; }

int CNewArrivalExecSettingModel::Ok() {
  // Compared before the store below, which would make both sides equal.
  const int changed = (DispToolBar() != FALSE) != dispToolBar ? 1 : 0;
  DispToolBar() = dispToolBar ? TRUE : FALSE;
  CloseByButton() = closeByButton ? TRUE : FALSE;
  Args() = args;
  return changed;
}
