// The rules of the view page "表示" apart from its window. Unlike the other
// pages it applies each change at once: the setting changes and the open
// window that shows it is told (IViewPageWindows), so the user sees the
// result while the sheet is open. The page's first activation takes a
// snapshot; closing the sheet without OK puts it back
// (StoreDisplaySettings) and tells only the windows whose values differed.
// The window (prop_page_view_window.h) shows the values and forwards input.
// wx-free; GUI thread.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "controls/property_page.h"
#include "platform/cstring.h"

// The page's controls and commands (the system's ids).
constexpr int kViewPaneCount = 7;
constexpr int kViewColorCount = 4;
constexpr int kIdcViewHtmlScale = 1393;
constexpr int kIdcViewToolbarScale = 1394;
constexpr int kIdcViewDateFormat = 1443;
constexpr int kIdcViewColorBar = 1422;
constexpr int kCmdViewColorFirst = 584;  // 584..587
constexpr int kCmdViewHtmlSettings = 551;
// The font combo and size edit of each pane.
extern const int kIdcViewFontCombo[kViewPaneCount];
extern const int kIdcViewFontSize[kViewPaneCount];

// The size edits' steps (points) and the sizes a pane takes (inclusive).
const std::vector<double>& ViewFontSizeValues();
constexpr double kViewMinFontSize = 7.0;
constexpr double kViewMaxFontSize = 12.0;
// The scale edits' steps (percent); a toolbar scale below 100 is taken as 100.
const std::vector<int>& ViewHtmlScaleValues();
const std::vector<int>& ViewToolbarScaleValues();
constexpr int kViewMinToolbarScale = 100;
// The change reports of the spin edits come this long after the last step.
constexpr int kViewSpinDelayMs = 100;

// The colour buttons' labels and the colour dialog's titles, per colour.
// The page's texts, in one place.
struct CViewPageTexts {
  const wchar_t* title;
  const wchar_t* colorLabels[kViewColorCount];
  const wchar_t* colorTitles[kViewColorCount];  // the colour picker's
  // Tooltips: panes 0-3 share the text of their kind, as do 4-6.
  const wchar_t* paneTips[kViewPaneCount];
  const wchar_t* colorTips[kViewColorCount];
  const wchar_t* htmlSettingsTip;
  const wchar_t* htmlSettingsNotYetTip;  // while the dialog is not there
  const wchar_t* htmlScaleTip;
  const wchar_t* toolbarScaleTip;
  const wchar_t* dateFormatTip;
  const wchar_t* scaleSuffix;
  const wchar_t* fontNotInstalled;  // after the stored name
  const wchar_t* fontStandInBefore;  // the stand-in's name between these
  const wchar_t* fontStandInAfter;
};
const CViewPageTexts& ViewPageTexts();

// The open windows that show the page's settings. Each call reaches the
// window only when it is open; the default answers that none is.
class IViewPageWindows {
 public:
  virtual ~IViewPageWindows() = default;
  virtual bool IsArrivalListOpen() { return false; }
  // The pane's window shows its font setting anew (panes 0-2 the arrived-
  // mail list, 3-4 the mail-information window, 5 the spam list, 6 the
  // text editor).
  virtual void ApplyFont(int /*pane*/) {}
  // The arrived-mail list rebuilds its rows' texts (the date format).
  virtual void RefreshMailItemTexts() {}
  // The list repaints its titles and accounts in the colour settings.
  virtual void RepaintMailColors() {}
  // The mail-information window's HTML view takes the zoom (percent).
  virtual void SetHtmlZoom(int /*percent*/) {}
  // Every window recomputes its view metrics (the toolbar scale).
  virtual void ApplyViewMetrics() {}
};
IViewPageWindows& NoViewPageWindows();

// A pane's stored face as the page shows it. A stored face that is not
// installed (the defaults "Meiryo UI" and "メイリオ" on most Linux
// desktops) keeps its name in the settings, but the page also names the
// face the windows show in its stead: fontconfig's match for the name.
// match: the face that stands in for a name (fontconfig's best match;
// empty when there is none, for the tests a fake).
using ViewFontMatcher = std::function<CString(const CString& name)>;
struct CViewFontShown {
  CString stored;         // the setting, kept as it is
  bool installed = true;  // among the installed faces (an empty name: the system's font)
  CString standIn;        // the face shown instead; empty when installed or unknown
  CString text;           // what the font combo shows
};
// text: the stored name when installed; else "Meiryo UI (IPAGothic で表示)",
// or without a stand-in "Meiryo UI (未インストール)".
CViewFontShown DescribeViewFont(const CString& stored, const std::vector<CString>& installedFaces,
                                const ViewFontMatcher& match);
// The face a font combo's text stands for: the stored name when the text is
// the description of a missing face (the user left it), else the text.
CString ViewFontNameFromCombo(const CString& comboText, const CViewFontShown& shown);

// The pane's font name and size (tenths of a point) in the settings.
CString& ViewPaneFontName(CDisplaySettings& s, int pane);
int& ViewPaneFontSize(CDisplaySettings& s, int pane);
int& ViewColor(CDisplaySettings& s, int color);

// A size edit's value as stored: tenths of a point, truncated; -1 when it
// lies outside 7 to 12 points.
int ViewFontSizeToStored(double points);

class CPropPageViewModel : public IPropertyPageModel<CDisplaySettings> {
 public:
  // windows outlives the model.
  explicit CPropPageViewModel(IViewPageWindows& windows = NoViewPageWindows());

  // The first activation: settings (the main window's display settings,
  // changed live from now on; they outlive the model) and the snapshot.
  void Load(CDisplaySettings& settings) override;
  bool IsLoaded() const override { return m_bInitialised; }
  // Every control of the page stays enabled.
  CPageEnables Enables() const override { return {}; }

  // A pane's font combo or size edit changed: name (the selection, or the
  // typed text) and the size edit's value. A size outside the range is
  // ignored. true when a setting changed.
  bool ApplyFont(int pane, const CString& name, double points);
  // The scale edits reported a change.
  bool OnHtmlScale(int percent);
  bool OnToolbarScale(int percent);

  // The date combo's text was typed: the preview timer is (re)started
  // with the delay returned.
  int OnDateFormatEdited(const CString& text);
  // An entry of its list was chosen: the delay to start the preview timer
  // with, -1 when nothing is to be previewed.
  int OnDateFormatSelected(const CString& text);
  // The preview timer: with the arrived-mail list open and a valid format
  // the setting takes it and the list shows it. true when applied.
  bool OnDateFormatTimer();

  // The colour dialog of colour n: opened (the value is remembered), a
  // colour tried (the setting takes it and the list repaints), closed.
  void BeginColor(int color);
  void TryColor(int color, int colorref);
  void EndColor(int color, bool ok);

  // The date combo's text and history as the window shows them.
  CString m_strDateFormatText;
  std::vector<CString> m_arrDateFormatHistory;
  // OK: the date combo's text and history are stored (a text that fails
  // the format test keeps the last valid format). The settings bit when a
  // setting changed during the page's life (settings: the loaded ones).
  PageChanges Save(CDisplaySettings& settings) override;
  // The sheet closes without OK: the snapshot is put back and only the
  // windows whose values differed are told. Returns whether anything
  // differed.
  bool StoreDisplaySettings();

  bool IsLiveChanged() const { return m_bLiveChange; }
  const CDisplaySettings& GetSnapshot() const { return m_snapshot; }
  const CString& GetPendingDateFormat() const { return m_strPendingDateFormat; }

 private:
  CDisplaySettings m_unloaded;  // what a page never loaded changes
  CDisplaySettings* m_pSettings = &m_unloaded;
  IViewPageWindows& m_windows;
  CDisplaySettings m_snapshot;
  CString m_strPendingDateFormat;
  int m_nColorBefore[kViewColorCount] = {};
  bool m_bLiveChange = false;
  bool m_bInitialised = false;
};
