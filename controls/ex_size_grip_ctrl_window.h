// CExSizeGripCtrl: a lone size grip in a resizable dialog's bottom-right
// corner (rules: controls/ex_size_grip_ctrl.h). Dragging it resizes the
// dialog. It never follows the parent's size by itself: the owner calls
// Reposition after every size change. The parent destroys it. GUI thread.
#pragma once

#include <wx/window.h>

// Resizes the top-level window of `window` as the pointer drags a grip.
class CGripDrag {
 public:
  void Begin(wxWindow* window, const wxPoint& screen);
  // True while a drag runs.
  bool Move(const wxPoint& screen);
  void End(wxWindow* window);
  bool IsDragging() const { return m_pTop != nullptr; }

 private:
  wxWindow* m_pTop = nullptr;
  wxPoint m_start;
  wxSize m_size;
};

class CExSizeGripCtrl : public wxWindow {
 public:
  CExSizeGripCtrl() = default;
  // A side x side square (side from the DPI) in the parent's client
  // bottom-right corner. dpi 0: the application's.
  bool Create(wxWindow* parent, int dpi = 0);
  void Reposition();

 protected:
  // Keeps its square: a layout that sizes it to anything else (a dialog
  // stretches a lone child over its client area) puts it back in the
  // corner instead.
  void DoSetSize(int x, int y, int width, int height, int flags) override;

 private:
  void OnPaint(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);
  void OnMotion(wxMouseEvent&);
  void OnLeftUp(wxMouseEvent&);

  wxWindow* m_pParent = nullptr;
  int m_nSide = 0;
  CGripDrag m_drag;
};

// The grip's diagonal ridges, drawn into the rectangle's bottom-right
// corner (the tabbed status bar draws its own grip with it).
void DrawSizeGrip(wxDC& dc, const wxRect& rect);
