// CExComboBoxLogic: the entries of the image combo box
// (ex_combo_box_window.h): each entry's text, picture and tooltip. An
// entry carries its own picture, so an entry without one shifts no other
// entry's picture; the tip shown is the one of the row under the mouse,
// wherever the list is scrolled. GUI thread.
#pragma once

#include <vector>

#include "controls/icon_ids.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Where a caller gives an icon resource of 0, the entry's picture is
// kIconBlank (controls/icon_ids.h).

class CExComboBoxLogic {
 public:
  struct Entry {
    CString text;
    UINT iconId = 0;  // 0: no picture
    CString tip;      // empty: no tooltip
  };

  // Inserts at index (-1 or the count: at the end); the index it took, -1
  // when index is past the end.
  int InsertItem(int index, const CString& text, UINT iconId, const CString& tip);
  // An icon resource of 0 is the blank picture, so every entry has one.
  int InsertItemIconRes(int index, const CString& text, UINT iconId, const CString& tip) {
    return InsertItem(index, text, iconId ? iconId : kIconBlank, tip);
  }
  // Deletes the entry; false when there is no such entry.
  bool DeleteItem(int index);

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const Entry* GetEntry(int index) const;
  // The tooltip of the row under the mouse; empty for none.
  CString TipAt(int row) const;
  // The row at y pixels from the list's top when the first row shown is
  // firstRow and each row is rowHeight high; -1 outside the rows.
  int RowAt(int y, int firstRow, int rowHeight) const;

 private:
  std::vector<Entry> m_entries;
};
