// CReorderList: the rows of the reorderable check list (the dial-up, LAN
// and mail pages' lists and the access schedules): per row the texts of
// its columns, an icon, an overlay, item data, its check mark and its
// selection and focus. The owner moves the selected rows up and down and
// its object array moves alike, so the list's order is the order saved. A
// press and a release on the same row's check mark toggle it. The window
// (reorder_list_window.h) draws these rows and forwards the mouse. No
// toolkit here; GUI thread.
#pragma once

#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The colours of a row (0xBBGGRR, as the settings store colours).
struct CReorderRowColours {
  DWORD background;
  DWORD text;
  bool grayText;  // the system's grey text colour in place of text
};

class CReorderList {
 public:
  // A move carries this many columns of text at most.
  static constexpr int kMaxColumns = 10;
  // The check marks are the first two state icons.
  static constexpr int kStateChecked = 1;
  static constexpr int kStateUnchecked = 2;

  struct Row {
    CString texts[kMaxColumns];
    int image = -1;   // -1: no icon
    int overlay = 0;  // 0: none, else 1..15
    DWORD_PTR data = 0;
    int state = 0;    // 0 none, kStateChecked, kStateUnchecked
    bool selected = false;
    bool focused = false;
  };

  void SetToggleOnClick(bool toggle) { m_bToggleOnClick = toggle; }
  bool GetToggleOnClick() const { return m_bToggleOnClick; }
  // The icons the window holds: with none, rows carry no image.
  void SetIconCount(int icons) { m_nIcons = icons; }
  void InsertColumn(int column) {
    if (m_nColumns < column + 1) m_nColumns = column + 1;
  }
  int GetColumnCount() const { return m_nColumns; }

  // The index the row got (appended when index is past the end).
  int InsertItem(int index, const CString& text, int image);
  void DeleteItem(int item);
  void DeleteAllItems() { m_rows.clear(); }
  int GetItemCount() const { return static_cast<int>(m_rows.size()); }
  const Row& GetRow(int item) const { return m_rows[Checked(item)]; }

  CString GetCellText(int item, int column) const;
  void SetItemTextEx(int item, int column, const CString& text);
  BOOL GetCheck(int item) const { return GetRow(item).state == kStateChecked; }
  void SetCheck(int item, BOOL check) { m_rows[Checked(item)].state = check ? kStateChecked : kStateUnchecked; }
  DWORD_PTR GetItemData(int item) const { return GetRow(item).data; }
  void SetItemData(int item, DWORD_PTR data) { m_rows[Checked(item)].data = data; }
  int GetItemOverlay(int item) const { return GetRow(item).overlay; }
  // Sets the overlay to the number (on) or clears it when the row's
  // overlay is that number.
  void SetItemOverlayIndex(int item, int overlay, BOOL on);

  BOOL IsItemSelected(int item) const { return GetRow(item).selected; }
  BOOL IsItemFocused(int item) const { return GetRow(item).focused; }
  int GetFirstSelectedItem() const;
  int GetFocusedItem() const;
  int GetSelectedCount() const;
  void SetItemSelected(int item, BOOL select) { m_rows[Checked(item)].selected = select != FALSE; }
  void SetFocusItem(int item);
  void SelectOnly(int item);

  // Moves the selected rows one place up (-1) or down (+1), with the
  // owner's array (null: no array) alike; when the selected row nearest
  // that end is already there, nothing more moves. Whether anything
  // moved; *lastMoved (when given) is the row that moved last, for the
  // window to scroll into view.
  BOOL MoveSelectedItems(int direction, CObArray* array, int* lastMoved = nullptr);

  // A left button press on item (-1: none); onStateIcon: on its check mark.
  void OnButtonDown(int item, bool onStateIcon);
  // The release; true when it toggled the row's check mark (the press and
  // the release on the same row's mark, toggling on).
  bool OnButtonUp(int item, bool onStateIcon);

  // What a row is drawn in.
  static CReorderRowColours RowColours(bool selected, bool enabled);

 private:
  size_t Checked(int item) const;
  void MoveRow(int from, int to, CObArray* array);

  std::vector<Row> m_rows;
  bool m_bToggleOnClick = false;
  bool m_bDownOnStateIcon = false;
  int m_nDownItem = -1;
  int m_nIcons = 0;
  int m_nColumns = 1;
};
