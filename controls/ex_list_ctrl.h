// CExListModel: the rules of the list whose cells are edited in place
// (the window is CExListCtrl, ex_list_ctrl_window.h): its rows and cells,
// the editor kind of every column, the current cell and the editor that
// is open on it, selection, the row move that carries an owner's array
// along, the new-row rule, the editor column that Tab and the arrow keys
// go to, the drop-down item a cell's text picks, the cell tips and the
// zoom editor's help. The window asks it what to do and shows the answer.
// GUI thread.
//
// The pattern list of the spam entry dialog is its user: column 0 holds
// the icon and has no editor, column 2 is the pattern text. Two rules are
// tied to that layout for every list: editor navigation never reaches
// column 0, and a new row is added only when the current row's column 2
// is not empty.
#pragma once

#include <functional>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

enum class EListEditor { None = 0, Text = 1, DropDown = 2 };

struct CExListRow {
  std::vector<CString> texts;  // one per column
  int image = 0;
  int overlay = 0;             // 0: none, else 1..15
  DWORD_PTR data = 0;
  bool selected = false;
  bool focused = false;
};

// What the end of an edit tells the owner.
constexpr UINT kExListRowChangedCommand = 514;  // a click changed the current row
constexpr UINT kExListEndEditCode = 0x8001;     // an editor was closed
// The column whose text decides the new-row rule.
constexpr int kExListPatternColumn = 2;
// A row move carries this many columns at most.
constexpr int kExListMaxMoveColumns = 10;
// A press on the text editor this soon after it was shown opens the zoom
// editor: with the zero-delay click handling this turns a double click on
// a text cell into the zoom editor.
constexpr ULONGLONG kExListZoomShortcutMs = 200;

// The row-change command's lParam: the previous row in the low word, the
// new one in the high word, each as 16 bits.
LPARAM MakeRowChangeParam(int prevRow, int newRow);

// The item of a drop-down list that a cell's text selects, -1 for none.
// An item equal to the text wins (case first as written, then ignoring
// case), so "A" picks "A" even where "AB" comes first; else the first item
// that begins with the text, ignoring case, searching from the second
// item and wrapping to the first, as the list box's own search does.
int FindDropDownItem(const std::vector<CString>& items, const CString& text);

// The wildcard help text the zoom editor shows, CR LF after every line.
CString GetPatternWildcardHelp();

// Where a cell's text is drawn inside its rectangle: the pattern column
// is indented less, so that long patterns show more.
struct CCellInset {
  int left;
  int top;
};
CCellInset GetCellTextInset(int column);

// The cell background, as RGB: light blue for a selected row.
constexpr DWORD kExListSelectedRgb = 0xCCE8FF;
constexpr DWORD kExListNormalRgb = 0xFFFFFF;

class CExListModel {
 public:
  // The owner's tip text for a cell; an empty result leaves the column's
  // hint.
  using TipTextProvider = std::function<CString(int row, int column)>;

  // Columns and their editors.
  void SetColumnCount(int n);
  int GetColumnCount() const { return static_cast<int>(m_kinds.size()); }
  // Raises the column count to column + 1 where it is smaller.
  void AddColumn(int column);
  void SetColumnEdit(int column);
  // Also turns mouse and Enter activation of the editors on.
  void SetColumnComboBox(int column, const std::vector<CString>& items);
  EListEditor GetColumnKind(int column) const;
  const std::vector<CString>& GetColumnItems(int column) const;
  bool EditorsEnabled() const { return m_bEditorsEnabled; }
  // The first text-editor column, -1 when there is none.
  int GetFirstTextColumn() const;

  void AddHint(const CString& hint) { m_arrHints.push_back(hint); }
  void SetTipTextProvider(TipTextProvider fn) { m_fnTipText = std::move(fn); }
  // The tip of a cell: the owner's text where it gives one, else the
  // column's hint; false for a column without a hint (no tip).
  bool GetCellTip(int row, int column, CString& tip) const;

  // Rows and cells.
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // Inserts at index (clamped to the end); the row's index.
  int InsertRow(int index, const CString& text, int image = 0);
  void DeleteRow(int row);
  void DeleteAllRows();
  bool IsRow(int row) const { return row >= 0 && row < GetRowCount(); }
  const CExListRow& GetRow(int row) const { return m_rows.at(row); }
  CString GetCellText(int row, int column) const;
  // row or column -1: the current one; nothing (false) when that is none
  // either or the cell does not exist.
  bool SetCellText(int row, int column, const CString& text);
  void SetItemImage(int row, int image);
  void SetItemOverlay(int row, int overlay, bool on);
  int GetItemOverlay(int row) const;
  void SetItemData(int row, DWORD_PTR data);

  // Moves row from to row to, the rows between shifting by one towards
  // from; array (may be null) is moved alike. Every column's text, the
  // image, the data and the selection travel with the row.
  void MoveItem(int from, int to, CObArray* array);

  // Selection.
  void SelectOnly(int row);
  void SetItemSelected(int row, bool on);
  void DeselectAll();
  bool IsItemSelected(int row) const;
  int GetFirstSelectedItem() const;

  // The current cell; -1 = none.
  int GetCurRow() const { return m_nCurRow; }
  int GetCurCol() const { return m_nCurCol; }
  void SetCurCell(int row, int column) {
    m_nCurRow = row;
    m_nCurCol = column;
  }
  int GetPrevRow() const { return m_nPrevRow; }
  void RememberPrevRow() { m_nPrevRow = m_nCurRow; }

  // The editor column Tab, Enter or an arrow key on a drop-down goes to:
  // current + delta, wrapping past the last column to 1 and below 1 to the
  // last, so that column 0 is never edited; -1 without a current column.
  int MoveEditorColumn(int delta) const;

  // The new-row rule of a double click below the last row.
  struct NewRowPlan {
    bool append = false;  // else the current row is edited again
    int row = -1;
    int column = -1;
  };
  // column: the column under the click. Appends the empty row itself
  // when the plan says so.
  NewRowPlan AddNewRow(int column);

  // The open editor: which column's, on which row, and the text the cell
  // had when it opened (Escape in a text editor brings it back).
  EListEditor GetActiveKind() const { return m_activeKind; }
  int GetActiveColumn() const { return m_nActiveCol; }
  bool HasActiveEditor() const { return m_activeKind != EListEditor::None; }
  const CString& GetOriginalText() const { return m_strOriginal; }

  // What showing the editor on the current cell means.
  struct EditorPlan {
    EListEditor kind = EListEditor::None;  // None: no editor is shown
    bool endFirst = false;  // another editor (or another row's) is closed first
    CString text;           // the cell's text
    int select = -1;        // drop-down: the item to select, -1 none
  };
  EditorPlan PlanShowEditor() const;
  // The editor of the plan is up on the current cell.
  void EditorShown(const EditorPlan& plan);
  // The open editor was closed.
  void EditorClosed();
  int GetEditorRow() const { return m_nEditorRow; }

  // Whether a press on the text editor opens the zoom editor: the first
  // press after it was shown, within kExListZoomShortcutMs.
  void TextEditorShownAt(ULONGLONG nowMs) {
    m_nShownMs = nowMs;
    m_bJustShown = true;
  }
  bool PressOnTextEditor(ULONGLONG nowMs);

 private:
  bool ResolveCell(int& row, int& column) const;

  std::vector<EListEditor> m_kinds;
  std::vector<std::vector<CString>> m_items;
  std::vector<CExListRow> m_rows;
  std::vector<CString> m_arrHints;
  TipTextProvider m_fnTipText;
  bool m_bEditorsEnabled = false;
  int m_nCurRow = -1;
  int m_nCurCol = -1;
  int m_nPrevRow = -1;
  int m_nEditorRow = -1;
  EListEditor m_activeKind = EListEditor::None;
  int m_nActiveCol = -1;
  int m_nActiveRow = -1;
  CString m_strOriginal;
  ULONGLONG m_nShownMs = 0;
  bool m_bJustShown = false;
};
