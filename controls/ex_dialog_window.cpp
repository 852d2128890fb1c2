/*
 * Positions a dialog beside its anchor the first time it is shown. Show and ShowModal both go
 * through PlaceOnce, which measures the dialog, its centred control and the anchor in screen
 * coordinates, lets ComputeExDialogPlacement decide, and moves the window. The anchor therefore
 * has to be set before the first showing.
 */
#include "controls/ex_dialog_window.h"

#include "controls/ex_tooltip.h"
#include "controls/wx_window_routines.h"

CExDialog::CExDialog(wxWindow* parent, wxWindow* anchor) : m_pParentWnd(parent), m_pAnchorWnd(anchor) {}

CExDialog::CExDialog(wxWindow* parent, const PlacementRect& anchorRect)
    : m_pParentWnd(parent), m_rcAnchor(anchorRect) {}

void CExDialog::SetAnchorToolbar(wxWindow* toolbar, UINT command) {
  m_pAnchorToolbar = toolbar;
  m_nAnchorButton = command;
}

ExDialogAnchor CExDialog::GetAnchorKind() const {
  // A rectangle is in the parent's coordinates: without a parent it is none.
  const PlacementRect rect = m_pParentWnd ? m_rcAnchor : PlacementRect{};
  return ChooseExDialogAnchor(m_pAnchorWnd != nullptr, m_pAnchorToolbar != nullptr, rect);
}

CExDialogPlacement CExDialog::PlaceBesideAnchor() {
  const ExDialogAnchor kind = GetAnchorKind();
  CExDialogGeometry g;
  g.dialog = GetScreenRectOf(this);
  // FindWindow also matches the dialog's own id, and that result is ignored. Without a centred
  // control the dialog's own centre is used.
  if (wxWindow* centred = FindWindow(m_nCentredId); centred && centred != this)
    g.centredControl = GetScreenRectOf(centred);
  switch (kind) {
    case ExDialogAnchor::Window:
      g.anchor = GetScreenRectOf(m_pAnchorWnd);
      break;
    case ExDialogAnchor::ToolbarButton: {
      PlacementRect button;
      auto* rects = dynamic_cast<IToolButtonRects*>(m_pAnchorToolbar);
      // A toolbar that cannot report the button's rectangle leaves the dialog where it is, with
      // moved false.
      if (!rects || !rects->GetToolButtonRect(m_nAnchorButton, &button)) return {false, g.dialog, 0, false};
      const wxPoint a = m_pAnchorToolbar->ClientToScreen(wxPoint(button.left, button.top));
      const wxPoint b = m_pAnchorToolbar->ClientToScreen(wxPoint(button.right, button.bottom));
      g.anchor = RectFromCorners({a.x, a.y}, {b.x, b.y});
      break;
    }
    case ExDialogAnchor::Rect: {
      const wxPoint a = m_pParentWnd->ClientToScreen(wxPoint(m_rcAnchor.left, m_rcAnchor.top));
      const wxPoint b = m_pParentWnd->ClientToScreen(wxPoint(m_rcAnchor.right, m_rcAnchor.bottom));
      g.anchor = RectFromCorners({a.x, a.y}, {b.x, b.y});
      break;
    }
    case ExDialogAnchor::None:
      break;
  }
  const CExDialogPlacement placed = ComputeExDialogPlacement(kind, g, GetDisplayAreas());
  if (placed.moved && !(placed.rect == g.dialog)) Move(placed.rect.left, placed.rect.top);
  return placed;
}

void CExDialog::PlaceOnce() {
  // ShowModal places the dialog and then wx shows it through Show, so this flag stops a second
  // placement. It also keeps a position the user chose when the dialog is hidden and shown again.
  if (m_bPlaced) return;
  m_bPlaced = true;
  PlaceBesideAnchor();
  // Placed before the window manager told the frame: once more by it.
  ReplaceWhenFrameExtentsArrive(this, [this] { PlaceBesideAnchor(); });
}

bool CExDialog::Show(bool show) {
  if (show) PlaceOnce();
  return wxDialog::Show(show);
}

int CExDialog::ShowModal() {
  // Done before the modal loop starts, because the base call returns only after the dialog has
  // closed.
  PlaceOnce();
  return wxDialog::ShowModal();
}
