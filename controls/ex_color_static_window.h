// CExColorStatic: a colour swatch bound to a colour variable. It is framed
// in the hot-light colour while the pointer is over it, tells its parent
// of a click as a button does (wxEVT_BUTTON with its id), and opens the
// colour picker when the owner asks (ChooseColor). How it is drawn comes
// from GetSwatchLook (color_picker.h). GUI thread.
#pragma once

#include <wx/window.h>

#include "controls/color_picker.h"

class CExColorStatic : public wxWindow {
 public:
  CExColorStatic(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(24, 24));

  // The variable shown (it must outlive the swatch), the setting's default
  // colour for the picker, and the drawing form. (Named apart from wx's
  // event Bind.)
  void BindColor(COLORREF* color, COLORREF defaultColor, BOOL round);
  // Runs the colour picker on the variable, its previews going to this
  // swatch's parent. OK: the variable takes the chosen colour, TRUE.
  // Otherwise the variable is as before, FALSE. history: the used colours
  // (null: the program's settings).
  BOOL ChooseColor(const CString& title, CColorSettings* history = nullptr);

  COLORREF GetColor() const { return m_pColor ? *m_pColor : 0; }
  bool IsHot() const { return m_bHot; }
  bool IsChoosing() const { return m_bChoosing; }

 private:
  void OnPaint(wxPaintEvent& event);
  void SetHot(bool hot);

  bool m_bChoosing = false;
  COLORREF* m_pColor = nullptr;
  COLORREF m_crDefault = 0;
  BOOL m_bRound = FALSE;
  bool m_bHot = false;
};

// The colour as wx has it.
wxColour ToWxColour(COLORREF c);
COLORREF FromWxColour(const wxColour& c);
