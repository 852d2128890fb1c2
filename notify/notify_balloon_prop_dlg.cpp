/*
 * Keeps the balloon settings under edit and decides what is stored and what a visible balloon is
 * told. Open takes one copy to edit and one to go back to. Changed then writes the edited copy
 * through the host at once, so OK has no settings left to store, while Cancel must write the old
 * copy back. The free functions translate between stored values and list entries and keep the
 * times in range.
 */
#include "notify/notify_balloon_prop_dlg.h"

#include <algorithm>

std::vector<int> BalloonWidthValues() {
  std::vector<int> v;
  for (int w = 100; w <= 1000; w += 100) v.push_back(w);
  v.push_back(kBalloonWidthDefault);
  return v;
}

// Negative limits all become 9999 and come back as -1; 300 passes both ways unchanged.
int BalloonWidthToList(int widthLimit) { return widthLimit < 0 ? kBalloonWidthDefault : widthLimit; }

int BalloonWidthFromList(int value) { return value == kBalloonWidthDefault ? -1 : value; }

CString BalloonWidthText(int value) {
  if (value == kBalloonWidthDefault) return L"既定値";
  CString t;
  t.Format(L"%d px", value);
  return t;
}

// A number past the last icon set falls on entry 7, so a stored 12 is shown, and read back, as 7.
int BalloonIconToList(int icon) { return icon < 0 ? 8 : std::min(icon, 7); }

int BalloonIconFromList(int entry) { return entry >= 8 ? -1 : std::max(entry, 0); }

// 128 goes out as 132, while 0 stays 0.
UINT BalloonNotifyFlags(UINT flags) { return (flags & 0xF8) ? (flags | kBalloonFlagApply) : flags; }

int ClampTurningSec(int value) { return std::clamp(value, 1, 60); }
int ClampTurningScrollMSec(int value) { return std::clamp(value, 1, 100); }

const CBalloonPropTexts& BalloonPropTexts() {
  static const CBalloonPropTexts texts;
  return texts;
}

const std::vector<CString>& BalloonIconNames() {
  static const std::vector<CString> names = {L"メール", L"新着", L"送受信", L"星",  L"ハート",
                                             L"音符",   L"情報", L"トレイ", L"画像"};
  return names;
}

// Compares field by field: a setting left out here would not count as changed, and Cancel would
// not put it back.
bool BalloonSettingsDiffer(const CBalloonSettings& a, const CBalloonSettings& b) {
  return a.m_bCloseByMouseMove != b.m_bCloseByMouseMove || a.m_bCloseByMouseClick != b.m_bCloseByMouseClick ||
         a.m_bDispByMouseClick != b.m_bDispByMouseClick || a.m_bMailerExecByMouseClick != b.m_bMailerExecByMouseClick ||
         a.m_bScrollByMouseWheel != b.m_bScrollByMouseWheel || a.m_bHideMsgOnClose != b.m_bHideMsgOnClose ||
         a.m_bTurning != b.m_bTurning || a.m_nTurningFirstSec != b.m_nTurningFirstSec ||
         a.m_nTurningSec != b.m_nTurningSec || a.m_nTurningScrollMSec != b.m_nTurningScrollMSec ||
         a.m_nWidthLimit != b.m_nWidthLimit || a.m_nTitleColor != b.m_nTitleColor || a.m_nTextColor != b.m_nTextColor ||
         a.m_nBackColor != b.m_nBackColor || a.m_nBorderColor != b.m_nBorderColor || a.m_nIcon != b.m_nIcon ||
         a.m_strUserIcon != b.m_strUserIcon || a.m_strStyle != b.m_strStyle;
}

CNotifyBalloonPropModel::CNotifyBalloonPropModel(IBalloonPropHost& host) : m_host(host) {}

void CNotifyBalloonPropModel::Open() {
  m_values = m_host.GetBalloonSettings();
  m_remembered = m_values;
  m_bSample = m_host.NewMailCount() < 2;
  // Read before Reshow, which may itself bring up a balloon; EndSample later needs the state from
  // before the preview.
  m_bVisibleAtOpen = m_host.IsBalloonVisible();
  if (m_bSample || !m_bVisibleAtOpen) Reshow();
}

void CNotifyBalloonPropModel::Reshow() {
  if (m_bSample)
    m_host.PostSampleBalloon();
  else
    m_host.PostBalloon(0);
}

void CNotifyBalloonPropModel::Notify(UINT flags) {
  if (m_host.IsBalloonVisible()) m_host.PostBalloon(BalloonNotifyFlags(flags));
}

void CNotifyBalloonPropModel::Changed(int id) {
  if (!m_bReady) return;
  CBalloonSettings& v = m_values;
  v.m_nTurningFirstSec = ClampTurningSec(v.m_nTurningFirstSec);
  v.m_nTurningSec = ClampTurningSec(v.m_nTurningSec);
  v.m_nTurningScrollMSec = ClampTurningScrollMSec(v.m_nTurningScrollMSec);
  m_host.StoreBalloonSettings(v);
  switch (id) {
    case kIdcBalloonFirstSec:
    case kIdcBalloonIcon:
    case kIdcBalloonImage: Notify(0); break;
    case kIdcBalloonWidth: Notify(kBalloonFlagLines); break;
    case kIdcBalloonTitleColor: Notify(kBalloonFlagTitleColor); break;
    case kIdcBalloonTextColor: Notify(kBalloonFlagTextColor); break;
    case kIdcBalloonBackColor: Notify(kBalloonFlagBackColor); break;
    case kIdcBalloonBorderColor: Notify(kBalloonFlagBorderColor); break;
    case kIdcBalloonStyle: Notify(kBalloonFlagsLook); break;
    // The other ids, and 0, are stored without a message to the balloon.
    default: break;
  }
}

void CNotifyBalloonPropModel::OnOK() {
  if (m_bSample) m_host.EndSample(m_bVisibleAtOpen);
}

bool CNotifyBalloonPropModel::OnCancel() {
  // Compares what the host holds now, not m_values, so edits that were never stored do not count.
  const bool restored = BalloonSettingsDiffer(m_host.GetBalloonSettings(), m_remembered);
  m_values = m_remembered;
  if (restored) m_host.StoreBalloonSettings(m_values);
  if (m_bSample) m_host.EndSample(m_bVisibleAtOpen);
  else if (restored)
    Notify(kBalloonFlagsRestored);
  return restored;
}
