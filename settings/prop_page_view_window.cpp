/*
 * Builds the view page from its form, fills its controls from the display settings and turns edits
 * into calls on the model. CreatePage makes the controls and binds their events, and Init then
 * loads the model and fills them. From there the font, scale, colour and date handlers pass
 * changes on as they happen. m_bFilling mutes the font and date handlers while Init writes to the
 * controls, and m_nColorChoosing ties preview commands to the colour whose dialog is running. Save
 * hands the date text and its history to the model and reserves a write of the settings only if
 * the model reports success.
 */
#include "settings/prop_page_view_window.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "app/app_settings.h"
#include "app/save_scheduler.h"
#include "controls/color_picker.h"
#include "controls/color_picker_window.h"
#include "controls/ex_edit_window.h"
#include "controls/history_combo_box_window.h"
#include "controls/icon_ids.h"
#include "controls/spin_edit.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/app_services.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr int kDateTimerId = 1;
// Indexed by pane, like kSizeEditNames and the id arrays kIdcViewFontCombo and kIdcViewFontSize:
// entry i must name the same pane in each of them, or a control would change another pane's font.
constexpr const char* kFontComboNames[kViewPaneCount] = {"IDC_FONT_TREE",          "IDC_FONT_INFO",
                                                         "IDC_FONT_BODY",          "IDC_FONT_CONTENTS_INFO",
                                                         "IDC_FONT_CONTENTS",      "IDC_FONT_SPAM",
                                                         "IDC_FONT_TEXT_EDIT"};
constexpr const char* kSizeEditNames[kViewPaneCount] = {"IDC_SIZE_TREE",          "IDC_SIZE_INFO",
                                                        "IDC_SIZE_BODY",          "IDC_SIZE_CONTENTS_INFO",
                                                        "IDC_SIZE_CONTENTS",      "IDC_SIZE_SPAM",
                                                        "IDC_SIZE_TEXT_EDIT"};
constexpr const char* kColorNames[kViewColorCount] = {"IDC_COLOR_TITLE", "IDC_COLOR_ACCOUNT",
                                                      "IDC_COLOR_TITLE_DELETED", "IDC_COLOR_ACCOUNT_DELETED"};

// The list is built once, by the initializer of the static, and shared by later calls. It gives
// each form name the numeric id by which CreatePage later finds the control or binds its command.
const std::vector<CXrcControlId>& ViewIds() {
  static const std::vector<CXrcControlId> ids = [] {
    std::vector<CXrcControlId> v;
    for (int i = 0; i < kViewPaneCount; ++i) {
      v.push_back({kFontComboNames[i], kIdcViewFontCombo[i]});
      v.push_back({kSizeEditNames[i], kIdcViewFontSize[i]});
    }
    // The colour buttons have consecutive ids, so index 2 (IDC_COLOR_TITLE_DELETED) gets
    // kCmdViewColorFirst + 2. CreatePage looks the buttons up by the same sum.
    for (int i = 0; i < kViewColorCount; ++i) v.push_back({kColorNames[i], kCmdViewColorFirst + i});
    v.push_back({"IDC_HTML_SCALE", kIdcViewHtmlScale});
    v.push_back({"IDC_TOOLBAR_SCALE", kIdcViewToolbarScale});
    v.push_back({"IDC_DATE_FORMAT", kIdcViewDateFormat});
    v.push_back({"IDC_HTML_SETTINGS", kCmdViewHtmlSettings});
    return v;
  }();
  return ids;
}

// A COLORREF keeps red in its lowest byte, then green, then blue: 0xDCA078 gives red 0x78, green
// 0xA0, blue 0xDC.
wxColour ColourOf(int colorref) {
  return wxColour(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

}  // namespace

std::vector<CString> ListViewPageFaces() {
  std::vector<CString> faces;
  for (const wxString& name : wxFontEnumerator::GetFacenames()) {
    // The empty test has to come first, since name[0] needs a character to read.
    if (name.empty() || name[0] == '@') continue;
    faces.push_back(FromWx(name));
  }
  // Sorting puts equal names next to each other, which std::unique needs to drop every duplicate.
  std::sort(faces.begin(), faces.end(),
            [](const CString& a, const CString& b) { return std::wcscmp(a.GetString(), b.GetString()) < 0; });
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

CString MatchInstalledFace(const CString& name) {
  if (name.IsEmpty()) return CString();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return CString();
  // The buffer may point into the string: keep the string for as long.
  const wxString wide = ToWx(name);
  const wxScopedCharBuffer utf8 = wide.utf8_str();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.data()));
  // Both substitutions must come before FcFontMatch: they add the configured aliases and the
  // default values that the match relies on.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  CString face;
  FcChar8* family = nullptr;
  // family points into match and is not ours to free, so its text is copied into face before match
  // is destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
    face = FromWx(wxString::FromUTF8(reinterpret_cast<const char*>(family)));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return face;
}

// A null windows is replaced by NoViewPageWindows(), so the model gets an object to call in either
// case. The timer names this page as its owner, which brings its ticks to OnDateTimer.
CPropPageView::CPropPageView(ISettingsPageContext& context, IViewPageWindows* windows,
                             std::function<void(wxWindow* page)> htmlSettings)
    : CExPropertyPage(CString(ViewPageTexts().title)),
      m_context(context),
      m_model(windows ? *windows : NoViewPageWindows()),
      m_htmlSettings(std::move(htmlSettings)),
      m_dateTimer(this, kDateTimerId) {}

// A date edit may have left the one-shot timer running; stopping it keeps a tick from reaching a
// page that is going away.
CPropPageView::~CPropPageView() { m_dateTimer.Stop(); }

// If the form cannot be loaded, the base class makes the page and the control pointers stay null.
// Init and the handlers therefore test each pointer before using it.
bool CPropPageView::CreatePage(wxWindow* book) {
  if (!CXrcForm::LoadPanel(this, book, "settings/view.xrc", "IDD_PROP_VIEW", ViewIds()))
    return CExPropertyPage::CreatePage(book);
  SetFont(GetDialogFont());
  wxXmlResource& xrc = *wxXmlResource::Get();
  for (int i = 0; i < kViewPaneCount; ++i) {
    m_pFontCombo[i] = dynamic_cast<wxComboBox*>(FindWindow(kIdcViewFontCombo[i]));
    // The form holds only a named placeholder for this control. AttachUnknownControl puts the edit
    // in that place, and the page, as its parent window, owns it.
    m_pSizeEdit[i] = new CRealSpinEdit(this, kIdcViewFontSize[i]);
    xrc.AttachUnknownControl(kSizeEditNames[i], m_pSizeEdit[i], this);
    if (m_pFontCombo[i]) {
      // This event comes from picking a list entry, not from typing. A typed name is read the next
      // time ApplyFont runs for the pane, for instance when its size changes.
      m_pFontCombo[i]->Bind(wxEVT_COMBOBOX, [this, i](wxCommandEvent&) { ApplyFont(i); });
    }
  }
  m_pHtmlScale = new CIntSpinEdit(this, kIdcViewHtmlScale);
  m_pToolbarScale = new CIntSpinEdit(this, kIdcViewToolbarScale);
  m_pDateCombo = new CHistoryComboBox(this, kIdcViewDateFormat);
  xrc.AttachUnknownControl("IDC_HTML_SCALE", m_pHtmlScale, this);
  xrc.AttachUnknownControl("IDC_TOOLBAR_SCALE", m_pToolbarScale, this);
  xrc.AttachUnknownControl("IDC_DATE_FORMAT", m_pDateCombo, this);
  for (int i = 0; i < kViewColorCount; ++i) {
    m_pColorButton[i] = dynamic_cast<wxButton*>(FindWindow(kCmdViewColorFirst + i));
    if (m_pColorButton[i]) m_pColorButton[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { ChooseColor(i); });
  }
  // The HTML mail settings button: the settings sheet's icon with its
  // label, in the button's place in the layout. Without the HTML mail
  // settings' window it stays disabled and says so.
  if (auto* html = dynamic_cast<wxButton*>(FindWindow(kCmdViewHtmlSettings))) {
    // The sizer is fetched before the button is replaced, because it is needed afterwards to give
    // the button's slot to the bar.
    wxSizer* sizer = html->GetContainingSizer();
    if (m_htmlBar.ReplaceDlgButton(kIconSettings, html, html->GetParent()) && sizer) {
      wxWindow* bar = m_htmlBar.GetWindow();
      // The sizer lays the bar out by its minimum size, so the present size is fixed as the
      // minimum to keep it from being squeezed.
      bar->SetMinSize(bar->GetSize());
      sizer->Replace(html, bar);
      if (m_htmlSettings) {
        m_htmlBar.SetButtonTip(kCmdViewHtmlSettings, ViewPageTexts().htmlSettingsTip);
      } else {
        m_htmlBar.SetButtonTip(kCmdViewHtmlSettings, ViewPageTexts().htmlSettingsNotYetTip);
        m_htmlBar.EnableButton(kCmdViewHtmlSettings, false);
      }
    }
  }
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        // Calling an empty std::function throws, so a page made without an opener ignores the
        // command.
        if (m_htmlSettings) m_htmlSettings(this);
      },
      kCmdViewHtmlSettings);
  // The colour dialog's previews arrive as command 515.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    // Other menu commands are skipped so that their own handlers still get them.
    if (e.GetId() != static_cast<int>(kCmdColorPreview)) {
      e.Skip();
      return;
    }
    // No colour dialog is running, so the preview belongs to no colour and is dropped.
    if (m_nColorChoosing < 0) return;
    m_model.TryColor(m_nColorChoosing, static_cast<int>(e.GetExtraLong()));
    ShowColors();
  });
  Bind(wxEVT_TIMER, &CPropPageView::OnDateTimer, this, kDateTimerId);
  Layout();
  return true;
}

// Loads the model first, then fills the controls from the same settings with m_bFilling set, and
// adds the tooltips last. Controls that CreatePage could not make are passed over.
void CPropPageView::Init() {
  SysAndUserLog("> CPropPageView::Init()...");
  CDisplaySettings& s = m_context.Settings().display;
  m_model.Load(s);
  // Writing to a control can raise its change notification. While this is set, ApplyFont and the
  // date edit's handler return at once, so filling the page is not taken for an edit by the user.
  m_bFilling = true;
  for (int i = 0; i < kViewPaneCount; ++i) {
    if (!m_pSizeEdit[i]) continue;
    m_pSizeEdit[i]->CreateSpin(ViewFontSizeValues());
    m_pSizeEdit[i]->SetUpdateDelay(kViewSpinDelayMs);
    // The setting is in tenths of the number shown: 105 appears as 10.5.
    m_pSizeEdit[i]->SetValue(ViewPaneFontSize(s, i) / 10.0);
    // The callback has no capture and is told only which edit changed, so the page travels as the
    // data pointer and the pane is found by comparing pointers.
    m_pSizeEdit[i]->SetNotify(
        [](CRealSpinEditBase* edit, void* data) {
          auto* page = static_cast<CPropPageView*>(data);
          for (int p = 0; p < kViewPaneCount; ++p)
            if (page->m_pSizeEdit[p] == edit) page->ApplyFont(p);
        },
        this);
  }
  if (m_pHtmlScale) {
    m_pHtmlScale->CreateSpin(ViewHtmlScaleValues());
    m_pHtmlScale->SetUpdateDelay(kViewSpinDelayMs);
    m_pHtmlScale->SetSuffix(ViewPageTexts().scaleSuffix);
    m_pHtmlScale->SetValue(s.m_nHtmlScale);
    m_pHtmlScale->SetNotify(
        [](CIntSpinEditBase* edit, void* data) { static_cast<CPropPageView*>(data)->m_model.OnHtmlScale(edit->GetValue()); },
        this);
  }
  if (m_pToolbarScale) {
    m_pToolbarScale->CreateSpin(ViewToolbarScaleValues());
    m_pToolbarScale->SetUpdateDelay(kViewSpinDelayMs);
    m_pToolbarScale->SetSuffix(ViewPageTexts().scaleSuffix);
    m_pToolbarScale->SetValue(s.m_nToolbarScale);
    m_pToolbarScale->SetNotify(
        [](CIntSpinEditBase* edit, void* data) {
          static_cast<CPropPageView*>(data)->m_model.OnToolbarScale(edit->GetValue());
        },
        this);
  }
  if (m_pDateCombo) {
    m_pDateCombo->InitHistory(s.m_strDateFormat, s.m_strDateFormatList, kSettingsListKeyCount);
    if (CExEdit* edit = m_pDateCombo->GetEdit())
      edit->Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& e) {
        e.Skip();
        if (m_bFilling || !m_pDateCombo) return;
        // Each edit starts the one-shot timer afresh, so the model takes up the format only once
        // typing has paused for the delay. The lower bound of 1 keeps the interval positive when
        // the model answers 0.
        const int delay = m_model.OnDateFormatEdited(m_pDateCombo->GetWindowText());
        m_dateTimer.StartOnce(std::max(1, delay));
      });
  }
  m_faces = ListViewPageFaces();
  wxArrayString faces;
  for (const CString& f : m_faces) faces.Add(ToWx(f));
  for (int i = 0; i < kViewPaneCount; ++i) {
    wxComboBox* combo = m_pFontCombo[i];
    if (!combo) continue;
    // Frozen while the whole face list goes in, so the combo is redrawn once at the Thaw.
    combo->Freeze();
    combo->Set(faces);
    m_shown[i] = DescribeViewFont(ViewPaneFontName(s, i), m_faces, MatchInstalledFace);
    // FindString ignores case by default, so a stored name that differs from a listed one only in
    // case still selects it.
    const int at = m_shown[i].installed ? combo->FindString(ToWx(m_shown[i].stored)) : wxNOT_FOUND;
    if (at != wxNOT_FOUND) {
      combo->SetSelection(at);
    } else {
      // A face not installed here stays the setting, for a desktop that
      // has it; the combo names the face the windows show instead.
      combo->ChangeValue(ToWx(m_shown[i].text));
    }
    combo->Thaw();
  }
  ShowColors();
  m_bFilling = false;
  if (CExPropertySheet* sheet = GetSheet()) {
    CExToolTipCtrl& tips = sheet->GetExToolTip();
    for (int i = 0; i < kViewPaneCount; ++i) {
      if (m_pFontCombo[i]) tips.AddToolText(m_pFontCombo[i], ViewPageTexts().paneTips[i]);
      if (m_pSizeEdit[i]) tips.AddToolText(m_pSizeEdit[i], ViewPageTexts().paneTips[i]);
    }
    for (int i = 0; i < kViewColorCount; ++i)
      if (m_pColorButton[i]) tips.AddToolText(m_pColorButton[i], ViewPageTexts().colorTips[i]);
    if (m_pHtmlScale) tips.AddToolText(m_pHtmlScale, ViewPageTexts().htmlScaleTip);
    if (m_pToolbarScale) tips.AddToolText(m_pToolbarScale, ViewPageTexts().toolbarScaleTip);
    if (m_pDateCombo) tips.AddToolText(m_pDateCombo, ViewPageTexts().dateFormatTip);
  }
  SysAndUserLog("< CPropPageView::Init()...return");
}

// Reads both the face and the size of the pane, whichever of the two changed, and passes them to
// the model together.
void CPropPageView::ApplyFont(int pane) {
  if (m_bFilling || pane < 0 || pane >= kViewPaneCount) return;
  wxComboBox* combo = m_pFontCombo[pane];
  CString name;
  if (combo) {
    const int sel = combo->GetSelection();
    name = sel != wxNOT_FOUND ? FromWx(combo->GetString(static_cast<unsigned>(sel)))
                              : ViewFontNameFromCombo(FromWx(combo->GetValue()), m_shown[pane]);
  }
  // The edit's own reading clamps to its list (13 would read as 12): the
  // typed number is taken as it stands, and the model refuses what lies
  // outside the range.
  static const CRealSpinRules unclamped;
  const double points = m_pSizeEdit[pane] ? unclamped.ParseValue(m_pSizeEdit[pane]->GetText()) : 0;
  m_model.ApplyFont(pane, name, points);
  // The colour buttons are drawn in pane 0's face, so they have to follow its change.
  if (pane == 0) ShowColors();
}

// Reads the face and the colours from the settings, not from the controls, so it has to run after
// the model has changed them.
void CPropPageView::ShowColors() {
  CDisplaySettings& s = m_context.Settings().display;
  // The title fonts: the list pane's face at 8 points, every other one bold.
  wxFont base = GetDialogFont();
  base.SetPointSize(8);
  const CString face = ViewPaneFontName(s, 0);
  if (!face.IsEmpty()) base.SetFaceName(ToWx(face));
  for (int i = 0; i < kViewColorCount; ++i) {
    wxButton* b = m_pColorButton[i];
    if (!b) continue;
    wxFont f = base;
    // Odd indexes, 1 and 3, are the two account colours.
    f.SetWeight(i % 2 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    b->SetFont(f);
    b->SetForegroundColour(ColourOf(ViewColor(s, i)));
    // The bold face is wider: each button takes its new size, unclipped.
    b->InvalidateBestSize();
    b->SetMinSize(b->GetBestSize());
    b->Refresh();
  }
  // Moves the neighbours to fit the new minimum sizes.
  Layout();
}

void CPropPageView::ChooseColor(int color) {
  if (color < 0 || color >= kViewColorCount) return;
  CDisplaySettings& s = m_context.Settings().display;
  m_model.BeginColor(color);
  COLORREF value = static_cast<COLORREF>(ViewColor(s, color));
  // By colour index, as COLORREF values: 0 is black, 14459000 is red 120, green 160, blue 220, and
  // the last two are greys of 105 and 135.
  const COLORREF defaults[kViewColorCount] = {0, 14459000, 6908265, 8882055};
  m_nColorChoosing = color;  // the previews are for this one
  CColorPickerDlg dlg(ViewPageTexts().colorTitles[color], &value, defaults[color], 0, this, FALSE, nullptr,
                      &m_context.Settings().color);
  // While the dialog runs its own event loop, its previews reach the handler bound in CreatePage,
  // which tries each colour and redraws the buttons.
  const bool ok = dlg.ShowModal() == wxID_OK;
  m_nColorChoosing = -1;
  // The dialog's final colour is applied here too, so the result does not depend on a preview
  // having arrived. EndColor follows on OK and on cancel alike, to close what BeginColor opened.
  if (ok) m_model.TryColor(color, static_cast<int>(dlg.GetColor()));
  m_model.EndColor(color, ok);
  ShowColors();
}

void CPropPageView::OnDateTimer(wxTimerEvent&) {
  m_dateTimer.Stop();
  m_model.OnDateFormatTimer();
}

// Does nothing for a page whose model was not loaded, so settings that were never shown are not
// overwritten.
void CPropPageView::Save() {
  if (!m_model.IsLoaded() || !m_pDateCombo) return;
  CString current;
  CString slots[kSettingsListKeyCount];
  m_pDateCombo->GetHistory(current, slots);
  // Read straight from the combo, so a format typed just before OK is saved even if the date timer
  // has not fired yet.
  m_model.m_strDateFormatText = m_pDateCombo->GetWindowText();
  m_model.m_arrDateFormatHistory.assign(std::begin(slots), std::end(slots));
  // On false neither the sheet's changed mark nor a write of the settings file is asked for.
  if (!m_model.Save(m_context.Settings().display)) return;
  SetChanged();
  m_context.ReserveSave(kNeedSaveIni);
}

void CPropPageView::StoreDisplaySettings() {
  if (!m_model.IsLoaded()) return;
  // Shows the wait cursor until the function returns, while the model does its work.
  wxBusyCursor wait;
  m_model.StoreDisplaySettings();
}

// Only constructs the page; its controls exist after CreatePage and hold values after Init.
CExPropertyPage* MakeViewPage(ISettingsPageContext& context, IViewPageWindows* windows,
                              std::function<void(wxWindow* page)> htmlSettings) {
  return new CPropPageView(context, windows, std::move(htmlSettings));
}
