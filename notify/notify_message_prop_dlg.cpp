/*
 * Holds the settings dialog's tables, scale conversions and editing rules, without touching a
 * control. The model writes edits straight into the caller's settings and then asks for a new
 * preview through the notify callback, which stays quiet for edits until Open has run. Open takes
 * the copy that Ok compares with and Cancel restores. Close comes last, after either of them, and
 * silences the edits again.
 */
#include "notify/notify_message_prop_dlg.h"

#include <algorithm>

#include "controls/icon_ids.h"
#include "notify/notify_message_wnd.h"

const std::array<CMsgInsertButton, 10>& MessageInsertButtons() {
  static const std::array<CMsgInsertButton, 10> buttons = {{
      {113, kIconNewArrival, L"新着メール数", L"%N"},
      {138, kIconMsgAllMail, L"全メール数", L"%T"},
      {109, kIconMsgMailbox, L"新着メールボックスアドレス", L"%B"},
      {112, kIconMsgSubject, L"新着メールタイトル", L"%S"},
      {111, kIconMsgSenderName, L"新着メール送信者名", L"%H"},
      {147, kIconMsgSenderAddress, L"新着メール送信者アドレス", L"%A"},
      {148, kIconMsgLastAccess, L"最終アクセス時間", L"%L"},
      {149, kIconMsgNextAuto, L"次回自動接続アクセス時間", L"%J"},
      {150, kIconMsgNextSense, L"次回接続感知アクセス時間", L"%K"},
      {151, kIconMsgLineBreak, L"改行", L"\\n"},
  }};
  return buttons;
}

const std::array<CMsgFormatButton, 4>& MessageFormatButtons() {
  static const std::array<CMsgFormatButton, 4> buttons = {{
      {kCmdMsgBold, kIconMsgBold, L"太字"},
      {kCmdMsgAlignLeft, kIconMsgAlignLeft, L"左寄せ"},
      {kCmdMsgAlignCenter, kIconMsgAlignCenter, L"中央寄せ"},
      {kCmdMsgAlignRight, kIconMsgAlignRight, L"右寄せ"},
  }};
  return buttons;
}

const CNotifyMessagePropTexts& NotifyMessagePropTexts() {
  static const CNotifyMessagePropTexts texts = {
      L"グラフィックスメッセージの設定",
      L"書式文字列をカーソル位置に挿入します",
      L"元に戻す",
      L"やり直す",
      L"文字の色",
      L"影の色",
      L"Quillon - アシスタント",
      L"画面上メッセージのマウス操作\r\n\r\nマウス移動 \t …メッセージを画面から消す\r\nドラッグ\t …表示位置を移動させる",
  };
  return texts;
}

// The position is clamped before scaling, so the period stays within 200 to 1800 ms: position 3
// gives 1400, and 0 counts as 1 and gives 1800.
int BlinkMsOfSlider(int position) { return 2000 - std::clamp(position, kMsgSliderMin, kMsgSliderMax) * 200; }
// Integer division makes this inexact for periods that are not multiples of 200: 1500 gives 10 - 7
// = 3, and position 3 means 1400. The stored period changes only when the slider is moved.
int BlinkSliderOfMs(int ms) { return std::clamp(10 - ms / 200, kMsgSliderMin, kMsgSliderMax); }
int AlphaPercentOfSlider(int position) { return 100 - std::clamp(position, kMsgSliderMin, kMsgSliderMax) * 10; }
// Rounds in the same way: 75 percent gives 25 / 10 = 2, which stands for 80 percent.
int AlphaSliderOfPercent(int percent) { return std::clamp((100 - percent) / 10, kMsgSliderMin, kMsgSliderMax); }

std::vector<int> MessageSizeSteps() {
  std::vector<int> steps;
  for (int v = 10; v <= 200; v += 5) steps.push_back(v);
  return steps;
}

// A command that is not centre or right, bold included, comes out as left.
int AlignOfCommand(UINT command) {
  switch (command) {
    case kCmdMsgAlignCenter:
      return kMsgAlignCenter;
    case kCmdMsgAlignRight:
      return kMsgAlignRight;
    default:
      return kMsgAlignLeft;
  }
}

UINT CommandOfAlign(int align) {
  switch (align) {
    case kMsgAlignCenter:
      return kCmdMsgAlignCenter;
    case kMsgAlignRight:
      return kCmdMsgAlignRight;
    default:
      return kCmdMsgAlignLeft;
  }
}

CNotifyMessagePropModel::CNotifyMessagePropModel(CMessageSettings& settings, std::function<void(UINT)> notify)
    : m_s(settings), m_saved(settings), m_notify(std::move(notify)) {}

// The copy is taken again here, so changes made to the settings since construction are not undone
// by Cancel. The show flag goes directly to the callback.
bool CNotifyMessagePropModel::Open() {
  m_saved = m_s;
  m_bReady = true;
  m_notify(kMsgDlgShow);
  return m_s.m_bFirstSetting != FALSE;
}

// Before Open and after Close an edit still changes the settings but sends nothing.
void CNotifyMessagePropModel::Rebuild(UINT flags) {
  if (m_bReady) m_notify(flags);
}

void CNotifyMessagePropModel::SetTemplate(const CString& text) {
  // The dialog may report the same text twice, once from the text event and once from the button
  // that caused it; the second report stops here and costs no rebuild.
  if (text == m_s.m_strMessage) return;
  m_s.m_strMessage = text;
  Rebuild();
}

void CNotifyMessagePropModel::SetFont(const CString& face) {
  m_s.m_strFont = face;
  Rebuild();
}

void CNotifyMessagePropModel::SetPoint(int point) {
  m_s.m_nPoint = point;
  Rebuild();
}

void CNotifyMessagePropModel::SetBold(bool on) {
  m_s.m_bBold = on ? TRUE : FALSE;
  Rebuild();
}

void CNotifyMessagePropModel::SetAlign(int align) {
  m_s.m_nAlign = align;
  Rebuild();
}

namespace {
// Maps a check box to its settings member, so SetCheck and GetCheck share one list. An id outside
// the list gives null, which SetCheck ignores and GetCheck reads as off.
BOOL* CheckMember(CMessageSettings& s, int id) {
  switch (id) {
    case kIdcMsgShadow:
      return &s.m_bShadow;
    case kIdcMsgBlink:
      return &s.m_bBlink;
    case kIdcMsgAlpha:
      return &s.m_bAlpha;
    case kIdcMsgCloseByMouse:
      return &s.m_bCloseByMouseMove;
    case kIdcMsgCloseByKey:
      return &s.m_bCloseByKeyDown;
    case kIdcMsgControlSaver:
      return &s.m_bControlScreenSaver;
    case kIdcMsgOnlySaver:
      return &s.m_bDispOnlyScreenSaver;
    default:
      return nullptr;
  }
}
}  // namespace

void CNotifyMessagePropModel::SetCheck(int id, bool on) {
  BOOL* m = CheckMember(m_s, id);
  if (!m) return;
  *m = on ? TRUE : FALSE;
  Rebuild();
}

bool CNotifyMessagePropModel::GetCheck(int id) const {
  // The cast only lets the shared lookup be used; nothing is written through the pointer.
  BOOL* m = CheckMember(const_cast<CMessageSettings&>(m_s), id);
  return m && *m;
}

void CNotifyMessagePropModel::SetBlinkSlider(int position, bool notify) {
  m_s.m_nBlinkMiliSec = BlinkMsOfSlider(position);
  if (notify) Rebuild(kMsgDlgBlinkAlpha);
}

void CNotifyMessagePropModel::SetAlphaSlider(int position, bool notify) {
  m_s.m_nAlphaPercent = AlphaPercentOfSlider(position);
  if (notify) Rebuild(kMsgDlgBlinkAlpha);
}

void CNotifyMessagePropModel::ColorsChanged() { Rebuild(kMsgDlgColors); }
void CNotifyMessagePropModel::Redisplay() { Rebuild(kMsgDlgRebuild); }
void CNotifyMessagePropModel::ResetPosition() { Rebuild(kMsgDlgRebuildReset); }

void CNotifyMessagePropModel::BeforeColorPick() {
  // The flags must be stashed before they are cleared below. Calls have to come in pairs with
  // AfterColorPick, since a second one in a row would stash the cleared values.
  m_still = {m_s.m_bBlink, m_s.m_bCloseByMouseMove, m_s.m_bCloseByKeyDown, m_s.m_bControlScreenSaver,
             m_s.m_bDispOnlyScreenSaver};
  m_s.m_bBlink = m_s.m_bCloseByMouseMove = m_s.m_bCloseByKeyDown = FALSE;
  m_s.m_bControlScreenSaver = m_s.m_bDispOnlyScreenSaver = FALSE;
  Rebuild();
}

// Restores just the five stashed flags, so a colour written to the settings in the meantime is
// kept.
void CNotifyMessagePropModel::AfterColorPick() {
  m_s.m_bBlink = m_still.blink;
  m_s.m_bCloseByMouseMove = m_still.closeByMouse;
  m_s.m_bCloseByKeyDown = m_still.closeByKey;
  m_s.m_bControlScreenSaver = m_still.control;
  m_s.m_bDispOnlyScreenSaver = m_still.only;
  Rebuild();
}

bool CNotifyMessagePropModel::IsEnabled(int id) const {
  switch (id) {
    case kIdcMsgBlinkSlider:
    case kIdcMsgBlinkSlow:
    case kIdcMsgBlinkFast:
      return m_s.m_bBlink != FALSE;
    case kIdcMsgAlphaSlider:
    case kIdcMsgAlphaDark:
    case kIdcMsgAlphaLight:
      return m_s.m_bAlpha != FALSE;
    case kIdcMsgControlSaver:
      // Showing only on the screen saver rules out the separate choice of controlling it, so that
      // box is greyed while the other is ticked.
      return m_s.m_bDispOnlyScreenSaver == FALSE;
    default:
      return true;
  }
}

bool CNotifyMessagePropModel::IsShown(int id) const {
  if (id == kIdcMsgShadowColor || id == kIdcMsgShadowColorLabel) return m_s.m_bShadow != FALSE;
  return true;
}

// Slots beyond the end of the history are emptied, so no older entries remain. With three texts,
// slots 0 to 2 are filled and the rest become empty strings.
bool CNotifyMessagePropModel::Ok(const CString& text, const std::vector<CString>& history) {
  m_s.m_strMessage = text;
  for (int i = 0; i < kSettingsListKeyCount; ++i)
    m_s.m_strMessageList[i] = i < static_cast<int>(history.size()) ? history[static_cast<size_t>(i)] : CString();
  bool changed = false;
  const CMessageSettings& a = m_s;
  const CMessageSettings& b = m_saved;
  // The position members are compared although no edit method here writes them. The first-use flag
  // is left out because Close reports it separately.
  changed = a.m_strMessage != b.m_strMessage || a.m_strFont != b.m_strFont || a.m_nPoint != b.m_nPoint ||
            a.m_bBold != b.m_bBold || a.m_nAlign != b.m_nAlign || a.m_nTextColor != b.m_nTextColor ||
            a.m_nShadowColor != b.m_nShadowColor || a.m_bShadow != b.m_bShadow || a.m_bBlink != b.m_bBlink ||
            a.m_nBlinkMiliSec != b.m_nBlinkMiliSec || a.m_bAlpha != b.m_bAlpha ||
            a.m_nAlphaPercent != b.m_nAlphaPercent || a.m_bCloseByMouseMove != b.m_bCloseByMouseMove ||
            a.m_bCloseByKeyDown != b.m_bCloseByKeyDown || a.m_bControlScreenSaver != b.m_bControlScreenSaver ||
            a.m_bDispOnlyScreenSaver != b.m_bDispOnlyScreenSaver || a.m_nPosXLeft != b.m_nPosXLeft ||
            a.m_nPosXCenter != b.m_nPosXCenter || a.m_nPosXRight != b.m_nPosXRight || a.m_nPosY != b.m_nPosY;
  for (int i = 0; i < kSettingsListKeyCount && !changed; ++i) changed = a.m_strMessageList[i] != b.m_strMessageList[i];
  return changed;
}

void CNotifyMessagePropModel::Cancel(bool previewOpen) {
  // The whole structure is put back, including colours that the swatches wrote without going
  // through the model.
  m_s = m_saved;
  if (previewOpen) m_notify(kMsgDlgRebuild);
}

// Must follow Cancel, which would otherwise bring the first-use flag back from the copy. With new
// mail present the message window is left open.
bool CNotifyMessagePropModel::Close(bool hasNewMail) {
  const bool wasFirst = m_s.m_bFirstSetting != FALSE;
  m_s.m_bFirstSetting = FALSE;
  m_bReady = false;
  if (!hasNewMail) m_notify(kMsgDlgClose);
  return wasFirst;
}
