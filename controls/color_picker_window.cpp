/*
 * Drives the colour dialog around a CColorPicker, which holds the colour being chosen. A button,
 * swatch, spin field or screen sample changes the picker first; then the dialog updates what it
 * shows, and SendPreview passes a changed colour to the owner. A screen pick holds the mouse
 * capture and runs a timer from BeginPick to EndPick, and OK and Cancel end a running pick before
 * they close the dialog.
 */
#include "controls/color_picker_window.h"

#include <gdk/gdk.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "controls/controls_host.h"
#include "controls/ex_color_static_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "controls/wx_window_routines.h"

namespace {

constexpr CXrcControlId kColorPickerIds[] = {
    {"IDC_COLOR_PICK", kIdColorPick},
    {"IDC_COLOR_DEFAULT", kIdColorDefault},
    {"IDC_COLOR_ORIGINAL", kIdColorOriginal},
};
constexpr int kPaletteSwatch = 20;
constexpr int kHistorySwatch = 18;

// Points into the host's own settings, so a colour added on OK lands there directly. Without a
// host it is null, and the constructor falls back to the dialog's own list.
CColorSettings* ProgramHistory() {
  IControlsHost* host = GetControlsHost();
  return host ? &host->Settings().color : nullptr;
}

}  // namespace

CColorPickerDlg::CColorPickerDlg(const CString& title, COLORREF* color, COLORREF defaultColor, DWORD,
                                 wxWindow* previewWnd, BOOL, const wxIcon* smallIcon, CColorSettings* history)
    : m_picker(color, defaultColor),
      m_pHistory(history ? history : ProgramHistory()),
      m_pPreviewWnd(previewWnd),
      m_pickTimer(this) {
  if (!m_pHistory) m_pHistory = &m_ownHistory;
  m_bLoaded = CXrcForm::LoadDialog(this, previewWnd, "controls/color_picker_dlg.xrc", "IDD_COLOR_PICKER",
                                   kColorPickerIds);
  // Without the form there are no controls to find or bind, and no preview goes out.
  if (!m_bLoaded) return;
  ApplyDialogFont(this);
  if (!title.IsEmpty()) SetTitle(ToWx(title));
  if (smallIcon && smallIcon->IsOk()) SetIcon(*smallIcon);
  if (auto* pick = FindWindow(kIdColorPick)) {
    const wxBitmap icon = GetIconBitmap(kIconColorPick, 16);
    if (icon.IsOk()) static_cast<wxButton*>(pick)->SetBitmap(icon);
  }
  m_pRgb[0] = CXrcForm::Find<wxSpinCtrl>(this, "IDC_COLOR_RED");
  m_pRgb[1] = CXrcForm::Find<wxSpinCtrl>(this, "IDC_COLOR_GREEN");
  m_pRgb[2] = CXrcForm::Find<wxSpinCtrl>(this, "IDC_COLOR_BLUE");
  BuildSwatches();
  // Sized after BuildSwatches, because the swatches decide how much room their panels need.
  GetSizer()->SetSizeHints(this);
  Fit();
  CentreInWorkArea(this, GetParent());

  Bind(wxEVT_BUTTON, &CColorPickerDlg::OnSwatch, this, kIdColorHistoryFirst,
       kIdColorHistoryFirst + kColorHistoryCount - 1);
  // The last id of the range is included, hence the -1: the 48 palette swatches take 10100 to
  // 10147.
  Bind(wxEVT_BUTTON, &CColorPickerDlg::OnSwatch, this, kIdPaletteFirst,
       kIdPaletteFirst + static_cast<int>(m_palette.size()) - 1);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BeginPick(); }, kIdColorPick);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_picker.ToOriginal();
    ShowColor();
    SendPreview();
  }, kIdColorOriginal);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_picker.ToDefault();
    ShowColor();
    SendPreview();
  }, kIdColorDefault);
  Bind(wxEVT_BUTTON, &CColorPickerDlg::OnOk, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CColorPickerDlg::OnCancel, this, wxID_CANCEL);
  for (wxSpinCtrl* spin : m_pRgb)
    if (spin) spin->Bind(wxEVT_SPINCTRL, &CColorPickerDlg::OnRgb, this);
  Bind(wxEVT_CHAR_HOOK, &CColorPickerDlg::OnCharHook, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PickAt(wxGetMousePosition()); }, m_pickTimer.GetId());
  // The capture makes the position relative to the dialog, so it is turned into a screen point.
  // The clicked pixel is sampled again before accepting, as the pointer may have moved since the
  // last timer sample.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (!m_picker.IsPicking()) return e.Skip();
    PickAt(ClientToScreen(e.GetPosition()));
    EndPick(true);
  });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    if (m_picker.IsPicking()) EndPick(false);
  });

  ShowColor();
  // The owner hears at once what is being chosen.
  SendPreview();
}

CColorPickerDlg::~CColorPickerDlg() {
  m_pickTimer.Stop();
  // wxWidgets does not allow a window to be destroyed while it holds the mouse capture, as it
  // would in mid-pick.
  if (HasCapture()) ReleaseMouse();
}

int CColorPickerDlg::ShowModal() {
  // A missing form was logged when it failed to load: the colour stays.
  if (!m_bLoaded) return wxID_CANCEL;
  return wxDialog::ShowModal();
}

// A panel the form lacks is left out. The swatches are bound to the addresses of colours inside
// the dialog, so those members must stay in place while the swatches exist.
void CColorPickerDlg::BuildSwatches() {
  if (auto* palette = CXrcForm::Find<wxPanel>(this, "IDC_COLOR_PALETTE")) {
    auto* grid = new wxGridSizer(kPaletteRows, kPaletteColumns, 3, 3);
    for (size_t i = 0; i < m_palette.size(); ++i) {
      m_palette[i] = kPaletteColors[i];
      auto* sw = new CExColorStatic(palette, kIdPaletteFirst + static_cast<int>(i), wxDefaultPosition,
                                    wxSize(kPaletteSwatch, kPaletteSwatch));
      sw->BindColor(&m_palette[i], 0, FALSE);
      grid->Add(sw);
    }
    palette->SetSizerAndFit(grid);
  }
  if (auto* row = CXrcForm::Find<wxPanel>(this, "IDC_COLOR_HISTORY")) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Clamped to kColorHistoryCount, the size of m_history, so the loop stays inside the array.
    m_nHistory = ColorHistoryCount(*m_pHistory);
    for (int i = 0; i < m_nHistory; ++i) {
      m_history[i] = static_cast<COLORREF>(m_pHistory->m_nColorHistory[i]) & 0xFFFFFF;
      auto* sw = new CExColorStatic(row, kIdColorHistoryFirst + i, wxDefaultPosition,
                                    wxSize(kHistorySwatch, kHistorySwatch));
      sw->BindColor(&m_history[i], 0, TRUE);
      sizer->Add(sw, 0, wxRIGHT, kHistorySwatch / 5);
    }
    // An empty row keeps its height, so the dialog does not change shape.
    sizer->SetMinSize(wxSize(kHistorySwatch, kHistorySwatch));
    row->SetSizerAndFit(sizer);
  }
  const struct {
    const char* name;
    COLORREF* value;
    CExColorStatic** swatch;
  } shown[] = {{"IDC_COLOR_NEW", &m_crShownNew, &m_pNew}, {"IDC_COLOR_OLD", &m_crShownOriginal, &m_pOriginal}};
  m_crShownOriginal = m_picker.GetOriginal();
  for (const auto& s : shown) {
    auto* panel = CXrcForm::Find<wxPanel>(this, s.name);
    // A missing panel leaves its swatch pointer null, which is why m_pNew and m_pOriginal are
    // tested before use.
    if (!panel) continue;
    *s.swatch = new CExColorStatic(panel, wxID_ANY, wxDefaultPosition, panel->GetMinSize());
    (*s.swatch)->BindColor(s.value, 0, FALSE);
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(*s.swatch, 1, wxEXPAND);
    panel->SetSizer(fill);
  }
  // The original colour back with a click on it, as with its button.
  if (m_pOriginal)
    m_pOriginal->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      m_picker.ToOriginal();
      ShowColor();
      SendPreview();
    });
}

// Splits the picker's colour into the three fields: 0x0080FF gives red 255, green 128 and blue 0.
// m_crShownNew is set before the refresh because the swatch is bound to it.
void CColorPickerDlg::ShowColor() {
  const COLORREF c = m_picker.GetColor();
  m_crShownNew = c;
  const BYTE parts[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  for (int i = 0; i < 3; ++i)
    if (m_pRgb[i] && m_pRgb[i]->GetValue() != parts[i]) m_pRgb[i]->SetValue(parts[i]);
  if (m_pNew) m_pNew->Refresh();
}

// TakePreview gives nothing when the colour equals the one sent last, so this can follow any
// action without sending the owner duplicates.
void CColorPickerDlg::SendPreview() {
  const std::optional<COLORREF> c = m_picker.TakePreview();
  if (c) TellOwner(*c);
}

void CColorPickerDlg::TellOwner(COLORREF c) {
  if (!m_pPreviewWnd) return;
  // Sent, not posted: every preview is made on the GUI thread, and a
  // posted one could reach the owner after the original that Cancel puts
  // back.
  wxCommandEvent preview(wxEVT_MENU, kCmdColorPreview);
  preview.SetExtraLong(static_cast<long>(c));
  m_pPreviewWnd->GetEventHandler()->SafelyProcessEvent(preview);
}

void CColorPickerDlg::SelectColor(COLORREF c) {
  m_picker.SetColor(c);
  ShowColor();
  SendPreview();
}

// Turns a swatch's id back into the index BuildSwatches gave it: 10105 is palette colour 5. The
// history ids are tested first and must stay below kIdPaletteFirst, which leaves room for 100 of
// them.
void CColorPickerDlg::OnSwatch(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id >= kIdColorHistoryFirst && id < kIdColorHistoryFirst + kColorHistoryCount) {
    if (!m_picker.ToHistory(*m_pHistory, id - kIdColorHistoryFirst)) return;
  } else if (id >= kIdPaletteFirst && id < kIdPaletteFirst + static_cast<int>(m_palette.size())) {
    m_picker.SetColor(m_palette[id - kIdPaletteFirst]);
  } else {
    return;
  }
  ShowColor();
  SendPreview();
}

// The fields already hold the values being edited, so only the new-colour swatch is refreshed. The
// casts keep eight bits, so the fields have to range from 0 to 255.
void CColorPickerDlg::OnRgb(wxSpinEvent&) {
  if (!m_pRgb[0] || !m_pRgb[1] || !m_pRgb[2]) return;
  m_picker.SetColor(ColorFromRgb(static_cast<BYTE>(m_pRgb[0]->GetValue()), static_cast<BYTE>(m_pRgb[1]->GetValue()),
                                 static_cast<BYTE>(m_pRgb[2]->GetValue())));
  m_crShownNew = m_picker.GetColor();
  if (m_pNew) m_pNew->Refresh();
  SendPreview();
}

std::optional<COLORREF> CColorPickerDlg::SampleScreen(const wxPoint& p) {
  if (!wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(p)) return std::nullopt;
  // Read from the X server at each sample: the toolkit's screen device
  // keeps the screen as the process first read it, so a second pick in a
  // run would give the colours of the first.
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return std::nullopt;
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, p.x, p.y, 1, 1);
  if (!pixel) return std::nullopt;
  const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
  const COLORREF c = ColorFromRgb(rgb[0], rgb[1], rgb[2]);
  // rgb points into the pixbuf, so the colour is copied out before the reference, which the caller
  // owns, is given up.
  g_object_unref(pixel);
  return c;
}

void CColorPickerDlg::PickAt(const wxPoint& screenPoint) {
  if (!m_picker.IsPicking()) return;
  const std::optional<COLORREF> c = SampleScreen(screenPoint);
  // An unreadable point leaves the last good sample as the colour.
  if (!c) return;
  m_picker.Sample(*c);
  ShowColor();
  SendPreview();
}

void CColorPickerDlg::BeginPick() {
  if (m_picker.IsPicking()) return;
  m_picker.BeginPick();
  // Every click goes to the dialog until the pick ends, wherever it is.
  if (!HasCapture()) CaptureMouse();
  SetCursor(wxCursor(wxCURSOR_CROSS));
  m_pickTimer.Start(kColorPickSampleMs);
}

// Undoes BeginPick, stopping the timer first so that no further sample follows. When accept is
// false the earlier colour comes back, and the owner must be sent it again because the samples
// went out as previews.
void CColorPickerDlg::EndPick(bool accept) {
  m_pickTimer.Stop();
  if (HasCapture()) ReleaseMouse();
  SetCursor(wxNullCursor);
  m_picker.EndPick(accept);
  ShowColor();
  SendPreview();
}

// Escape during a pick ends the pick alone. Not skipping the event keeps it from wxDialog, which
// would otherwise take Escape as Cancel.
void CColorPickerDlg::OnCharHook(wxKeyEvent& event) {
  if (m_picker.IsPicking() && event.GetKeyCode() == WXK_ESCAPE) {
    EndPick(false);
    return;
  }
  event.Skip();
}

void CColorPickerDlg::OnOk(wxCommandEvent&) {
  // The last sample is accepted before OnOK, so that the history receives the final colour.
  if (m_picker.IsPicking()) EndPick(true);
  m_picker.OnOK(*m_pHistory);
  EndModal(wxID_OK);
}

// The pick ends first because EndPick may send a preview itself, and the original must be the last
// colour the owner hears of. The picker's OnCancel has already decided whether one is due, so it
// goes straight to TellOwner.
void CColorPickerDlg::OnCancel(wxCommandEvent&) {
  if (m_picker.IsPicking()) EndPick(false);
  if (const std::optional<COLORREF> original = m_picker.OnCancel()) TellOwner(*original);
  EndModal(wxID_CANCEL);
}
