/*
 * Changes the display settings while the view page is open and can take the changes back. Load
 * keeps a pointer to the live settings and a snapshot of them; the font, scale, colour and date
 * methods then write through the pointer and tell the windows to show the result. Both ways of
 * closing compare the live values with the snapshot: Save to report whether the ini needs writing,
 * StoreDisplaySettings to put the old values back and tell the affected windows. A date format
 * waits as pending text until the preview timer or Save finds it valid.
 */
#include "settings/prop_page_view.h"

#include <cmath>

#include "app/save_scheduler.h"
#include "core/unicode_text.h"

// The index is the pane number. The order must match the size ids below and the tables in
// ViewPaneFontName and ViewPaneFontSize, or a control would change another pane's font.
const int kIdcViewFontCombo[kViewPaneCount] = {1322, 1323, 1324, 1331, 1330, 1334, 1336};
const int kIdcViewFontSize[kViewPaneCount] = {1385, 1387, 1386, 1390, 1389, 1391, 1392};

const CViewPageTexts& ViewPageTexts() {
  static constexpr CViewPageTexts kViewTexts = {
      L"表示",
      {L"  タイトル  ", L" アカウント ", L"タイトル(削除)", L"アカウント(削除)"},
      {L"メールタイトルのフォントカラー", L"メールアカウントのフォントカラー",
       L"メールタイトル（削除済み）のフォントカラー", L"メールアカウント（削除済み）のフォントカラー"},
      {L"メール一覧ウィンドウの一覧のフォントとサイズ", L"メール一覧ウィンドウの情報のフォントとサイズ",
       L"メール一覧ウィンドウの本文のフォントとサイズ", L"メール内容ウィンドウの情報のフォントとサイズ",
       L"メール内容ウィンドウの本文のフォントとサイズ", L"迷惑メールリストウィンドウのフォントとサイズ",
       L"テキストエディタのフォントとサイズ"},
      {L"メールタイトルの色変更", L"メールアカウントの色変更", L"削除した一覧でのメールタイトルの色変更",
       L"削除した一覧でのメールアカウントの色変更"},
      L"HTMLメールの設定",
      L"HTMLメールの設定 (この版ではまだ使えません)",
      L"HTMLメールを表示する倍率",
      L"ツールバーのボタンを表示する倍率",
      L"メール一覧に表示する日付の書式 (strftime の書式)",
      L"%",
      L" (未インストール)",
      L" (",
      L" で表示)",
  };
  return kViewTexts;
}

const std::vector<double>& ViewFontSizeValues() {
  static const std::vector<double> values = {7, 7.5, 8, 8.5, 9, 9.5, 10, 10.5, 11, 11.5, 12};
  return values;
}

const std::vector<int>& ViewHtmlScaleValues() {
  // Built once, on the first call: 30, 40 and so on up to and including 300, which makes 28 steps.
  static const std::vector<int> values = [] {
    std::vector<int> v;
    for (int p = 30; p <= 300; p += 10) v.push_back(p);
    return v;
  }();
  return values;
}

const std::vector<int>& ViewToolbarScaleValues() {
  static const std::vector<int> values = {100, 105, 110, 115, 120, 125, 130, 135, 140, 145, 150};
  return values;
}

IViewPageWindows& NoViewPageWindows() {
  // Each method of the interface has a default body that does nothing or answers false, so a plain
  // instance of it serves when there are no windows to tell.
  static IViewPageWindows none;
  return none;
}

// Gives a reference into s, so the same lookup serves for reading and writing. The pane is not
// checked here: it must lie in 0 to 6.
CString& ViewPaneFontName(CDisplaySettings& s, int pane) {
  CString* names[kViewPaneCount] = {&s.m_strFontNameTree,         &s.m_strFontNameInfo,
                                    &s.m_strFontNameBody,         &s.m_strFontNameMailContentsInfo,
                                    &s.m_strFontNameMailContents, &s.m_strFontNameSpam,
                                    &s.m_strFontNameTextEdit};
  return *names[pane];
}

int& ViewPaneFontSize(CDisplaySettings& s, int pane) {
  int* sizes[kViewPaneCount] = {&s.m_nFontSizeTree,         &s.m_nFontSizeInfo,         &s.m_nFontSizeBody,
                                &s.m_nFontSizeMailContentsInfo, &s.m_nFontSizeMailContents, &s.m_nFontSizeSpam,
                                &s.m_nFontSizeTextEdit};
  return *sizes[pane];
}

// The colour must lie in 0 to 3, in the order title, account, deleted title, deleted account.
int& ViewColor(CDisplaySettings& s, int color) {
  int* colors[kViewColorCount] = {&s.m_nFontColorTitle, &s.m_nFontColorAccount, &s.m_nFontColorTitleDeleted,
                                  &s.m_nFontColorAccountDeleted};
  return *colors[color];
}

// 7.5 points give 75 and 10.25 give 102, since 102.5 is cut down; 12.5 is out of range and gives
// -1.
int ViewFontSizeToStored(double points) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(points >= kViewMinFontSize && points <= kViewMaxFontSize)) return -1;
  // The edit's one decimal is exact in tenths; the nudge keeps 8.3 from
  // truncating to 82 through its binary form.
  return static_cast<int>(std::floor(points * 10 + 1e-6));
}

CPropPageViewModel::CPropPageViewModel(IViewPageWindows& windows) : m_windows(windows) {}

void CPropPageViewModel::Load(CDisplaySettings& settings) {
  m_pSettings = &settings;
  // A full copy taken before any live change. Loading again would replace it with the values of
  // that moment, and the earlier ones could no longer be put back.
  m_snapshot = (*m_pSettings);
  m_strPendingDateFormat = (*m_pSettings).m_strDateFormat;
  m_bLiveChange = false;
  m_bInitialised = true;
}

bool CPropPageViewModel::ApplyFont(int pane, const CString& name, double points) {
  if (pane < 0 || pane >= kViewPaneCount) return false;
  bool changed = false;
  CString& storedName = ViewPaneFontName((*m_pSettings), pane);
  // An empty name leaves the stored face alone, but the size below is still looked at.
  if (!name.IsEmpty() && storedName != name) {
    storedName = name;
    changed = true;
  }
  const int size = ViewFontSizeToStored(points);
  int& storedSize = ViewPaneFontSize((*m_pSettings), pane);
  // A size outside the range leaves the stored one as it is; a new name given in the same call
  // still counts.
  if (size != -1 && storedSize != size) {
    storedSize = size;
    changed = true;
  }
  if (!changed) return false;
  // Name and size are both stored by now, so one call shows the two changes together.
  m_windows.ApplyFont(pane);
  m_bLiveChange = true;
  return true;
}

bool CPropPageViewModel::OnHtmlScale(int percent) {
  if (percent <= 0 || percent == (*m_pSettings).m_nHtmlScale) return false;
  (*m_pSettings).m_nHtmlScale = percent;
  m_windows.SetHtmlZoom(percent);
  m_bLiveChange = true;
  return true;
}

bool CPropPageViewModel::OnToolbarScale(int percent) {
  // Raised before the comparison: with 100 stored, a report of 80 becomes 100 and counts as no
  // change.
  if (percent < kViewMinToolbarScale) percent = kViewMinToolbarScale;
  if (percent == (*m_pSettings).m_nToolbarScale) return false;
  (*m_pSettings).m_nToolbarScale = percent;
  // The call carries no value, so the setting has to be written before it.
  m_windows.ApplyViewMetrics();
  m_bLiveChange = true;
  return true;
}

int CPropPageViewModel::OnDateFormatEdited(const CString& text) {
  // Only the pending text changes here. The setting keeps its old format until the timer or Save
  // accepts the new one.
  m_strPendingDateFormat = text;
  m_bLiveChange = true;
  return kViewSpinDelayMs;
}

int CPropPageViewModel::OnDateFormatSelected(const CString& text) {
  // Taken even when -1 is returned below, so a timer still running from earlier typing finds this
  // text and not the older one.
  m_strPendingDateFormat = text;
  if (text == (*m_pSettings).m_strDateFormat) return -1;
  m_bLiveChange = true;
  // A chosen entry is complete, so the preview need not wait for more typing.
  return 0;
}

bool CPropPageViewModel::OnDateFormatTimer() {
  // Without the list there is nothing to preview on; OK stores the text.
  if (!m_windows.IsArrivalListOpen()) return false;
  // A half-typed format stays pending while the setting and the list keep the last valid one.
  if (!IsValidTimeFormat(m_strPendingDateFormat)) return false;
  (*m_pSettings).m_strDateFormat = m_strPendingDateFormat;
  m_windows.RefreshMailItemTexts();
  return true;
}

// Must come before EndColor for the same colour: a cancel puts back what is remembered here, and
// without this call that would be the initial 0. Each colour has its own slot.
void CPropPageViewModel::BeginColor(int color) { m_nColorBefore[color] = ViewColor((*m_pSettings), color); }

void CPropPageViewModel::TryColor(int color, int colorref) {
  ViewColor((*m_pSettings), color) = colorref;
  m_windows.RepaintMailColors();
  m_bLiveChange = true;
}

void CPropPageViewModel::EndColor(int color, bool ok) {
  // TryColor has already written the tried colour to the setting, so OK has nothing left to store
  // and only a cancel needs work.
  if (!ok) ViewColor((*m_pSettings), color) = m_nColorBefore[color];
  m_windows.RepaintMailColors();
}

PageChanges CPropPageViewModel::Save(CDisplaySettings& settings) {
  // Compares addresses, not values: the live changes sit in the object given to Load, so any other
  // object is turned away.
  if (!m_bInitialised || &settings != m_pSettings) return 0;
  const CString& dateFormat = m_strDateFormatText;
  const std::vector<CString>& history = m_arrDateFormatHistory;
  // Takes the combo's final text even when the preview timer did not apply it, for instance
  // because the arrived-mail list was closed.
  if (IsValidTimeFormat(dateFormat)) (*m_pSettings).m_strDateFormat = dateFormat;
  // Fills each slot of the fixed-size list. Entries beyond it are dropped, and a shorter history
  // empties the remaining slots so that no old entry stays behind.
  for (int i = 0; i < kSettingsListKeyCount; ++i)
    (*m_pSettings).m_strDateFormatList[i] = i < static_cast<int>(history.size()) ? history[static_cast<size_t>(i)]
                                                                             : CString();
  const CDisplaySettings& s = m_snapshot;
  CDisplaySettings& c = (*m_pSettings);
  // The live values already hold the changes, so only the snapshot can show them. A size moved
  // from 90 to 100 and back to 90 counts as unchanged.
  bool changed = s.m_nHtmlScale != c.m_nHtmlScale || s.m_nToolbarScale != c.m_nToolbarScale ||
                 s.m_strDateFormat != c.m_strDateFormat;
  // The accessors take a non-const reference, so the snapshot is passed as the member and not
  // through the const s.
  for (int i = 0; i < kViewPaneCount; ++i)
    changed |= ViewPaneFontName(m_snapshot, i) != ViewPaneFontName(c, i) ||
               ViewPaneFontSize(m_snapshot, i) != ViewPaneFontSize(c, i);
  for (int i = 0; i < kViewColorCount; ++i) changed |= ViewColor(m_snapshot, i) != ViewColor(c, i);
  for (int i = 0; i < kSettingsListKeyCount; ++i) changed |= s.m_strDateFormatList[i] != c.m_strDateFormatList[i];
  return changed ? kNeedSaveIni : 0;
}

bool CPropPageViewModel::StoreDisplaySettings() {
  if (!m_bInitialised) return false;
  CDisplaySettings& c = (*m_pSettings);
  const CDisplaySettings& s = m_snapshot;
  // The differences are noted before anything is put back; afterwards both sides are equal and
  // nothing would tell which windows to update.
  bool paneDiffers[kViewPaneCount] = {};
  bool any = false;
  for (int i = 0; i < kViewPaneCount; ++i) {
    paneDiffers[i] = ViewPaneFontName(m_snapshot, i) != ViewPaneFontName(c, i) ||
                     ViewPaneFontSize(m_snapshot, i) != ViewPaneFontSize(c, i);
    any |= paneDiffers[i];
  }
  const bool htmlDiffers = s.m_nHtmlScale != c.m_nHtmlScale;
  const bool toolbarDiffers = s.m_nToolbarScale != c.m_nToolbarScale;
  bool colorDiffers = false;
  for (int i = 0; i < kViewColorCount; ++i) colorDiffers |= ViewColor(m_snapshot, i) != ViewColor(c, i);
  bool dateDiffers = s.m_strDateFormat != c.m_strDateFormat;
  for (int i = 0; i < kSettingsListKeyCount; ++i) dateDiffers |= s.m_strDateFormatList[i] != c.m_strDateFormatList[i];
  any |= htmlDiffers || toolbarDiffers || colorDiffers || dateDiffers;
  if (!any) return false;

  // The page's own fields are put back one by one, all of them before the first window is told, so
  // no window sees a mix of old and new values.
  for (int i = 0; i < kViewPaneCount; ++i) {
    ViewPaneFontName(c, i) = ViewPaneFontName(m_snapshot, i);
    ViewPaneFontSize(c, i) = ViewPaneFontSize(m_snapshot, i);
  }
  c.m_nHtmlScale = s.m_nHtmlScale;
  c.m_nToolbarScale = s.m_nToolbarScale;
  for (int i = 0; i < kViewColorCount; ++i) ViewColor(c, i) = ViewColor(m_snapshot, i);
  c.m_strDateFormat = s.m_strDateFormat;
  for (int i = 0; i < kSettingsListKeyCount; ++i) c.m_strDateFormatList[i] = s.m_strDateFormatList[i];

  // Windows saw only what the page itself applied.
  if (!m_bLiveChange) return true;
  // Only panes whose name or size differed are told, so the other windows are not made to rebuild
  // their fonts.
  for (int i = 0; i < kViewPaneCount; ++i)
    if (paneDiffers[i]) m_windows.ApplyFont(i);
  if (dateDiffers) m_windows.RefreshMailItemTexts();
  if (colorDiffers) m_windows.RepaintMailColors();
  if (htmlDiffers) m_windows.SetHtmlZoom(s.m_nHtmlScale);
  if (toolbarDiffers) m_windows.ApplyViewMetrics();
  return true;
}

CViewFontShown DescribeViewFont(const CString& stored, const std::vector<CString>& installedFaces,
                                const ViewFontMatcher& match) {
  CViewFontShown shown;
  shown.stored = stored;
  shown.text = stored;
  // An empty name means the system's font: it keeps installed true and an empty text, and the
  // matcher is not asked.
  if (stored.IsEmpty()) return shown;
  // Face names compare as fontconfig compares families: case aside.
  for (const CString& face : installedFaces)
    if (face.CompareNoCase(stored) == 0) return shown;
  shown.installed = false;
  // Calling an empty std::function throws, so a missing matcher is treated as one that found no
  // face.
  const CString standIn = match ? match(stored) : CString();
  // A match that only repeats the stored name, case aside, says nothing about a replacement, so
  // the text falls back to the not-installed form.
  if (!standIn.IsEmpty() && standIn.CompareNoCase(stored) != 0) shown.standIn = standIn;
  const CViewPageTexts& t = ViewPageTexts();
  shown.text = stored + (shown.standIn.IsEmpty() ? CString(t.fontNotInstalled)
                                                 : CString(t.fontStandInBefore) + shown.standIn + t.fontStandInAfter);
  return shown;
}

CString ViewFontNameFromCombo(const CString& comboText, const CViewFontShown& shown) {
  // The combo still showing "Meiryo UI (IPAGothic で表示)" gives back "Meiryo UI"; otherwise the
  // whole description would be stored as a face name. shown must be the description the combo was
  // filled from, as any other text is taken as typed.
  if (!shown.installed && comboText == shown.text) return shown.stored;
  return comboText;
}
