// CExListCtrl: the list whose cells are edited in place, on a wxGrid. Its
// rules (cells, editors per column, current cell, selection, row moves,
// the new-row rule, Tab and the arrow keys, the drop-down match) are
// CExListModel's (ex_list_ctrl.h); this window draws the cells (column 0
// the icon with its overlay), lays an editor over the current cell, and
// forwards clicks and keys. A cell change is written into the list at
// once; the owner hears of it through three events (below). GUI thread.
//
// Clicks are evaluated after the grid's own handling of the press, on the
// next turn of the event loop, as the list box they replace did with its
// zero-delay timers: a press on a cell opens that column's editor, a
// second press on a text editor that soon after opens the zoom editor.
#pragma once

#include <wx/combobox.h>
#include <wx/grid.h>

#include <functional>
#include <vector>

#include "controls/ex_edit_window.h"
#include "controls/ex_list_ctrl.h"
#include "controls/ex_tooltip_window.h"

class CExListCtrl;
class IClock;

// A click changed the current row: id kExListRowChangedCommand, the int
// MakeRowChangeParam(previous, new). Posted.
wxDECLARE_EVENT(EVT_EXLIST_ROW_CHANGED, wxCommandEvent);
// An editor was closed: the list's id, the int the current row. Sent.
wxDECLARE_EVENT(EVT_EXLIST_END_EDIT, wxCommandEvent);
// A cell was written with the rewrite flag (the owner's item-changed
// notice): the list's id, the int the row. Sent.
wxDECLARE_EVENT(EVT_EXLIST_ITEM_CHANGED, wxCommandEvent);

// The text editor of a column: a one-line extended edit whose context
// menu offers "編集" (the zoom editor).
class CExListCtrlEdit : public CExEdit {
 public:
  explicit CExListCtrlEdit(CExListCtrl* list);
  CExListCtrl* m_pList;

 protected:
  // A double click zooms; the edit's own double-click command stays away.
  void OnLeftDClick(wxMouseEvent& event) override;
};

// The drop-down list of a column.
class CExListCtrlComboBox : public wxComboBox {
 public:
  CExListCtrlComboBox(CExListCtrl* list, const std::vector<CString>& items);
  CExListCtrl* m_pList;
  bool m_bDroppedDown = false;
};

class CExListCtrl : public wxGrid {
 public:
  // The zoom editor: edits a cell's text (line breaks as "\n") on a modal
  // window of its own over parent; wxID_OK keeps the result. The default
  // is the text edit dialog of the "PatternZoom" kind.
  using ZoomEditor = std::function<int(wxWindow* parent, CString& cellText)>;

  CExListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  ~CExListCtrl() override;

  // Set-up: hints and the tip provider, the icons, Init, the column count,
  // then the columns with their editors.
  void AddHintString(const CString& hint) { m_model.AddHint(hint); }
  void SetTipTextProvider(CExListModel::TipTextProvider fn) { m_model.SetTipTextProvider(std::move(fn)); }
  void AddIcon(UINT iconId, int cx, int cy);
  // After every ordinary icon.
  void AddOverlayIcon(UINT iconId, int cx, int cy);
  // notify: the window the three events go to. Inserts column 0, untitled.
  void Init(wxWindow* notify);
  int InsertColumn(int column, const CString& title, int width);
  void SetColumnCount(int n);
  void SetColumnEdit(int column);
  void SetColumnComboBox(int column, const std::vector<CString>& items);

  // Rows and cells.
  int InsertItem(int index, const CString& text, int image = 0);
  void DeleteItem(int row);
  int GetItemCount() const { return m_model.GetRowCount(); }
  CString GetCellText(int row, int column) const { return m_model.GetCellText(row, column); }
  // row or column -1: the current one. rewrite: the owner hears of the
  // row as changed.
  bool SetCellText(int row, int column, const CString& text, bool rewrite);
  // The text of a column's text editor; false when it has none.
  bool SetEditorText(int column, const CString& text);
  void SetItemImage(int row, int image);
  void SetItemIcon(int row, UINT iconId);
  void SetItemOverlay(int row, UINT iconId, bool on);
  int GetItemOverlay(int row) const { return m_model.GetItemOverlay(row); }
  void AddNewRow(int column);
  void MoveItem(int from, int to, CObArray* array);

  // Selection and editing.
  void SelectOnly(int row);
  void SetItemSelected(int row, bool on);
  void DeselectAll();
  bool IsItemSelected(int row) const { return m_model.IsItemSelected(row); }
  int GetFirstSelectedItem() const { return m_model.GetFirstSelectedItem(); }
  // column -1 keeps the current one.
  void BeginEdit(int row, int column);
  void EndEdit();
  // row -1 keeps the current one; column -1 the first text column. initial:
  // the text to start with instead of the cell's. The dialog's result.
  int ZoomEditCell(int row, int column, const CString* initial = nullptr);
  bool LockNotify(bool lock);

  void SetZoomEditor(ZoomEditor editor) { m_fnZoom = std::move(editor); }
  // Rows whose text is drawn in grey (RGB 127, 127, 127), such as the
  // pattern rows without a text; null: none.
  void SetGreyRowProvider(std::function<bool(int row)> fn) { m_fnGreyRow = std::move(fn); }
  bool IsRowGrey(int row) const { return m_fnGreyRow && m_fnGreyRow(row); }
  // Where the zoom shortcut's time is read; the system clock by default.
  void SetClock(IClock* clock);

  const CExListModel& GetModel() const { return m_model; }
  const CExToolTipCtrl& GetCellTip() const { return m_tipCells; }
  wxWindow* GetActiveEditor() const { return m_pActiveEditor; }
  CExListCtrlEdit* GetColumnEdit(int column) const;
  CExListCtrlComboBox* GetColumnCombo(int column) const;
  // The cell's rectangle in the grid window's (scrolled) coordinates.
  wxRect GetCellRect(int row, int column) const;
  // Image index: the ordinary icons, then the overlays.
  const wxBitmap* GetImage(int index) const;
  int GetIconCount() const { return m_nIcons; }

  // Owner's state, read and written by the owner only.
  wxWindow* m_pZoomDlg = nullptr;  // the zoom editor while it runs
  bool m_bOwnerNotify = false;
  bool m_bDeselectOnKillFocus = true;
  int m_nOwnerRow = -1;

 private:
  friend class CExListCtrlEdit;
  friend class CExListCtrlComboBox;

  void SyncShape();
  void ShowEditor(const wxPoint* point);
  void SelectCell(const wxPoint& point, bool activate);
  void ClickAt(const wxPoint& point);
  void DoubleClickAt(const wxPoint& point);
  void CancelEdit();
  void QueueZoom();
  void MoveEditorColumn(int delta);
  void EditorGotFocus();
  void EditorLostFocus();
  void PostRowChanged(int prevRow, int newRow);
  void SendEndEdit();
  void RepaintRow(int row);
  bool IsOwnChild(wxWindow* window) const;

  void OnGridLeftDown(wxMouseEvent& event);
  void OnGridLeftDClick(wxMouseEvent& event);
  void OnGridMotion(wxMouseEvent& event);
  void OnGridKillFocus(wxFocusEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnTextKey(wxKeyEvent& event);
  void OnComboKey(wxKeyEvent& event);

  CExListModel m_model;
  wxWindow* m_pNotifyWnd = nullptr;
  CExToolTipCtrl m_tipCells;
  CExToolTipCtrl m_tipEditors;
  std::vector<CExListCtrlEdit*> m_ppColumnEdit;
  std::vector<CExListCtrlComboBox*> m_ppColumnCombo;
  std::vector<CString> m_titles;
  std::vector<wxBitmap> m_images;
  int m_nIcons = 0;
  int m_nOverlays = 0;
  std::vector<UINT> m_iconIds;
  wxWindow* m_pActiveEditor = nullptr;
  bool m_bBusy = false;
  bool m_bLoadingEditor = false;
  bool m_bPendingClick = false;
  bool m_bPendingDblClick = false;
  bool m_bZoomQueued = false;
  wxPoint m_ptPending;
  int m_nTipRow = -1;
  int m_nTipCol = -1;
  IClock* m_pClock;
  ZoomEditor m_fnZoom;
  std::function<bool(int row)> m_fnGreyRow;
  class CTable;
  CTable* m_pTable = nullptr;
};
