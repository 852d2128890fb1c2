// CColorPickerDlg: the program's colour dialog (the toolkit's own chooser
// cannot carry the program's buttons). A palette of standard colours, red,
// green and blue fields, the new and the original colour side by side, a
// button that picks a colour from the screen, buttons back to the original
// and to the setting's default colour, and the row of recently used
// colours ("使用した色:"). The owner is told of every change (command 515,
// a wxEVT_MENU event with the colour as its extra long, sent in order) so
// it can show the colour at once. The rules are CColorPicker's
// (color_picker.h); the layout is the form controls/color_picker_dlg.xrc.
// GUI thread: the screen is sampled on a timer of the dialog, never on a
// worker.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <optional>

#include "controls/color_picker.h"

class CExColorStatic;
class wxIcon;
class wxPanel;
class wxSpinCtrl;
class wxSpinEvent;

class CColorPickerDlg : public wxDialog {
 public:
  // color: the bound variable; it follows every preview (it must outlive
  // the dialog). previewWnd gets the previews (may be null). flags and
  // unused are kept for the callers' sake. history: the used colours,
  // changed on OK (null: the program's settings, or none without a
  // program).
  CColorPickerDlg(const CString& title, COLORREF* color, COLORREF defaultColor, DWORD flags, wxWindow* previewWnd,
                  BOOL unused = FALSE, const wxIcon* smallIcon = nullptr, CColorSettings* history = nullptr);
  ~CColorPickerDlg() override;
  // wxID_OK or wxID_CANCEL; a dialog whose form did not load is cancelled
  // at once.
  int ShowModal() override;

  // The colour chosen.
  COLORREF GetColor() const { return m_picker.GetColor(); }
  // Makes c the colour being chosen, as a click on a swatch does.
  void SelectColor(COLORREF c);
  int GetHistorySwatchCount() const { return m_nHistory; }
  bool IsPicking() const { return m_picker.IsPicking(); }
  // One sample of the screen at a point (the pick timer's step).
  void PickAt(const wxPoint& screenPoint);
  // The colour on the screen at a point; none when the screen cannot be
  // read there.
  static std::optional<COLORREF> SampleScreen(const wxPoint& screenPoint);

  // The id of the palette's swatch i.
  static constexpr int kIdPaletteFirst = 10100;

 private:
  void BuildSwatches();
  void ShowColor();
  // Tells the owner of a changed colour.
  void SendPreview();
  void TellOwner(COLORREF c);
  void BeginPick();
  void EndPick(bool accept);
  void OnSwatch(wxCommandEvent& event);
  void OnRgb(wxSpinEvent& event);
  void OnOk(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);

  CColorPicker m_picker;
  CColorSettings m_ownHistory;
  CColorSettings* m_pHistory;
  wxWindow* m_pPreviewWnd;
  int m_nHistory = 0;
  std::array<COLORREF, kPaletteColumns * kPaletteRows> m_palette{};
  std::array<COLORREF, kColorHistoryCount> m_history{};
  COLORREF m_crShownNew = 0;
  COLORREF m_crShownOriginal = 0;
  CExColorStatic* m_pNew = nullptr;
  CExColorStatic* m_pOriginal = nullptr;
  wxSpinCtrl* m_pRgb[3] = {};
  wxTimer m_pickTimer;
  bool m_bLoaded = false;
};

// How often the screen is sampled while picking.
constexpr int kColorPickSampleMs = 20;
