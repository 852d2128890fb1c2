// CExDialog: the base of the small modal settings dialogs. When it first
// shows it moves next to what the user clicked to open it (an anchor
// window, a toolbar button, or a rectangle of the parent) and stays inside
// the work area of that display; later moves by the user are left alone.
// The rules are ex_dialog.h. A derived dialog loads its form (CXrcForm) or
// makes its controls in its constructor, on this default-made wxDialog.
// GUI thread.
#pragma once

#include <wx/dialog.h>

#include "controls/ex_dialog.h"

class IToolButtonRects;

class CExDialog : public wxDialog {
 public:
  // Beside an anchor window (null: no anchor); the centred control is
  // wxID_CANCEL, the "キャンセル" button.
  CExDialog(wxWindow* parent, wxWindow* anchor);
  // Below (or above) a rectangle of the parent's client area; all zero:
  // no anchor. Needs a parent.
  CExDialog(wxWindow* parent, const PlacementRect& anchorRect);

  // A toolbar button as the anchor, set before the dialog shows. The
  // toolbar window must implement IToolButtonRects.
  void SetAnchorToolbar(wxWindow* toolbar, UINT command);
  // The control laid over the anchor's centre.
  void SetCentredControl(int id) { m_nCentredId = id; }

  bool Show(bool show = true) override;
  int ShowModal() override;

  // Places the dialog for its anchor now (done once, on the first show).
  // What was done, for the log and the tests.
  CExDialogPlacement PlaceBesideAnchor();
  ExDialogAnchor GetAnchorKind() const;

 private:
  void PlaceOnce();

  wxWindow* m_pParentWnd = nullptr;
  wxWindow* m_pAnchorWnd = nullptr;
  PlacementRect m_rcAnchor;
  wxWindow* m_pAnchorToolbar = nullptr;
  UINT m_nAnchorButton = 0;
  int m_nCentredId = wxID_CANCEL;
  bool m_bPlaced = false;
};
