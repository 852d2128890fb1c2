/*
 * Picks which anchor applies and computes the dialog's rectangle from measured geometry, without
 * touching a window.
 */
#include "controls/ex_dialog.h"

ExDialogAnchor ChooseExDialogAnchor(bool hasWindow, bool hasToolbar, const PlacementRect& rect) {
  if (hasWindow) return ExDialogAnchor::Window;
  if (hasToolbar) return ExDialogAnchor::ToolbarButton;
  if (!(rect == PlacementRect{})) return ExDialogAnchor::Rect;
  return ExDialogAnchor::None;
}

CExDialogPlacement ComputeExDialogPlacement(ExDialogAnchor kind, const CExDialogGeometry& g,
                                            std::span<const CDisplayArea> displays) {
  CExDialogPlacement out;
  out.rect = g.dialog;
  if (kind == ExDialogAnchor::None) return out;
  out.moved = true;
  if (kind == ExDialogAnchor::Rect) {
    PlacementPoint anchor = g.dialog.CenterPoint();
    PlacementResult r = PlaceInDisplays(g.dialog, anchor, nullptr, &g.anchor, kPlaceTop, displays);
    // Being pushed back from the bottom edge means there was no room below the rectangle, so the
    // placement is redone from the original dialog rectangle on the other side.
    if (r.pushed & kPlaceBottom) {
      anchor = g.dialog.CenterPoint();
      r = PlaceInDisplays(g.dialog, anchor, nullptr, &g.anchor, kPlaceBottom, displays);
      out.above = true;
    }
    out.rect = r.rect;
    out.pushed = r.pushed;
    return out;
  }
  // This point of the dialog is laid on the anchor's centre, so centring on a button near the
  // dialog's bottom puts most of the dialog above the anchor.
  PlacementPoint anchor = g.centredControl ? g.centredControl->CenterPoint() : g.dialog.CenterPoint();
  const PlacementResult r = PlaceInDisplays(g.dialog, anchor, nullptr, &g.anchor, 0, displays);
  out.rect = r.rect;
  out.pushed = r.pushed;
  return out;
}
