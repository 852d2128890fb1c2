// CReorderListCtrl: the reorderable check list on wx. One column as wide
// as the list; each row shows its check mark (the list's two state icons),
// its icon with an overlay, and its text, drawn by the list itself so the
// rows look alike whatever the theme. The rows, their marks and the moves
// are CReorderList's (reorder_list.h); this window draws them and forwards
// the mouse and the selection. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/vlbox.h>

#include <vector>

#include "controls/ex_tooltip_window.h"
#include "controls/reorder_list.h"

class CReorderListCtrl : public wxVListBox {
 public:
  CReorderListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

  // owner: kept only; exStyle: the list's extended style (the rows are
  // always selected whole). Makes the list's tooltip, the list its one
  // tool with no text until an owner gives it one.
  void Init(wxWindow* owner, DWORD exStyle = 0);
  void AddIcon(UINT iconId, int cx, int cy);
  // Overlay number n is the n-th overlay icon added.
  void AddOverlayIcon(UINT iconId, int cx, int cy);
  void AddStateIcon(UINT iconId, int cx, int cy);
  // The check marks: a click on one toggles it when toggle is set.
  void SetCheckIcons(int cx, int cy, BOOL toggle, UINT checkedId, UINT uncheckedId);
  int InsertColumn(int column, const CString& title = CString(), int format = 0, int width = -1);

  int InsertItem(int index, const CString& text, int image = -1);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const { return m_rows.GetItemCount(); }
  CString GetCellText(int item, int column) const { return m_rows.GetCellText(item, column); }
  void SetItemTextEx(int item, int column, const CString& text);
  BOOL GetCheck(int item) const { return m_rows.GetCheck(item); }
  void SetCheck(int item, BOOL check);
  DWORD_PTR GetItemData(int item) const { return m_rows.GetItemData(item); }
  void SetItemData(int item, DWORD_PTR data) { m_rows.SetItemData(item, data); }
  int GetItemOverlay(int item) const { return m_rows.GetItemOverlay(item); }
  void SetItemOverlayIndex(int item, int overlay, BOOL on);

  BOOL IsItemSelected(int item) const { return m_rows.IsItemSelected(item); }
  BOOL IsItemFocused(int item) const { return m_rows.IsItemFocused(item); }
  int GetFirstSelectedItem() const { return m_rows.GetFirstSelectedItem(); }
  int GetFocusedItem() const { return m_rows.GetFocusedItem(); }
  int GetSelectedCount() const { return m_rows.GetSelectedCount(); }
  void SetItemSelected(int item, BOOL select);
  void SetFocusItem(int item);
  void SelectOnly(int item);

  // Moves the selected rows up (-1) or down (+1) with the owner's array
  // (may be null); whether anything moved.
  BOOL MoveSelectedItems(int direction, CObArray* array);

  // The row and whether the point (client coordinates) is on its mark.
  int HitTest(const wxPoint& pt, bool* onStateIcon) const;
  // The part of the row (client coordinates) its text is drawn in: right
  // of its mark and icon, to the row's right edge. Empty when the row is
  // not in view.
  wxRect GetTextRect(int item) const;
  const CReorderList& GetRows() const { return m_rows; }
  CExToolTipCtrl& GetToolTip() { return m_tip; }

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
  wxCoord OnMeasureItem(size_t n) const override;

 private:
  void Resync();
  void PullSelection();
  void PushSelection();
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  int StateWidth() const;
  // Where a row's text begins, from the row's left edge.
  int TextIndent() const;

  CReorderList m_rows;
  wxWindow* m_pOwnerWnd = nullptr;
  std::vector<wxBitmap> m_icons;
  std::vector<wxBitmap> m_overlays;
  std::vector<wxBitmap> m_stateIcons;
  wxSize m_iconSize{16, 16};
  wxSize m_stateSize{0, 0};
  CExToolTipCtrl m_tip;
};
