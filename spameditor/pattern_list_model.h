// The pattern list of the entry property dialog as a model: the rows are
// the edited entry's patterns (row i shows pattern i), with the selection,
// the in-place edits, new, delete, up, down, cut, copy and paste through
// the list view's clipboard, the copy from a mail, the patterns offered by
// the add-to-spam dialog, the undo history and its replay, and the enable
// states of the pattern toolbar and menu. The window shows the rows it
// gives and forwards the list's input. wx-free; GUI thread.
//
// Every change is recorded in the history, except the removal of rows
// whose text is empty and the replacement of all patterns by the data
// text editor. The first is recorded too here when it leaves something to
// undo (a new row left empty cancels its own insert), and the second
// clears the history, so that a later undo or redo never works on rows
// that have moved since.
#pragma once

#include <memory>
#include <vector>

#include "mailmodel/spam_pattern.h"
#include "platform/cstring.h"
#include "spameditor/edit_history.h"
#include "spameditor/pattern_clipboard.h"

class CSpamSourceInfo;
struct CPatternMailSample;

// Commands of the pattern toolbar and its menu.
constexpr UINT kCmdPatternUp = 199;
constexpr UINT kCmdPatternDown = 200;
constexpr UINT kCmdPatternCopyFromMail = 201;
constexpr UINT kCmdPatternDataEdit = 208;
constexpr UINT kCmdPatternNew = 32829;
constexpr UINT kCmdPatternDelete = 32830;
constexpr UINT kCmdPatternEdit = 32834;
constexpr UINT kCmdPatternNewFromMenu = 32866;
constexpr UINT kCmdPatternCut = 32867;
constexpr UINT kCmdPatternCopy = 32868;
constexpr UINT kCmdPatternPaste = 32871;

// The tooltip of column 0 of a held pattern's row.
inline constexpr const wchar_t* kHeldPatternRowTip = L"保留パターン\r\n（パターンマッチ処理の制限時間を超過）";

// The icons of a row's state: 267 plain, 269 searching, 310 empty, 578
// held; the overlay 265 (the test matched) or 0.
int PatternRowIconId(const CSpamPatternRowState& state);
int PatternRowOverlayId(const CSpamPatternRowState& state);

// What a change of the list asks of the rest of the dialog.
class IPatternListListener {
 public:
  virtual ~IPatternListListener() = default;
  // The test pane tests this target again.
  virtual void RequestRetest(int target) = 0;
  // A hold went (an edited or deleted pattern): anyHeld tells whether a
  // held pattern is left, for the entry's own hold.
  virtual void OnHoldsChanged(bool /*anyHeld*/) {}
};

// Which commands are enabled: the toolbar's and the context menu's.
struct CPatternCommandStates {
  bool toolbarEdit = false, toolbarNew = false, toolbarDelete = false, toolbarCut = false, toolbarCopy = false;
  bool toolbarPaste = false, toolbarCopyFromMail = false, toolbarUp = false, toolbarDown = false;
  bool toolbarDataEdit = false;
  bool menuEdit = false, menuNew = false, menuDelete = false, menuCut = false, menuCopy = false, menuPaste = false;
  bool menuCopyFromMail = false;
};

class CIconPopupMenu;
// The list's right-click menu ("PatternListMenu"): 編集, 新規挿入, 削除,
// 切り取り, コピー, 貼り付け and メール一覧からコピー, each enabled as the
// states' menu fields say.
void EnablePatternListMenu(CIconPopupMenu& menu, const CPatternCommandStates& states);

// What the copy from a mail gives the window to do.
struct CPatternMailCopy {
  bool noMail = false;  // message 518
  bool zoom = false;    // open the pattern zoom editor on the text (else set the cell)
  int row = -1;
  CString text;         // escaped
};

class CPatternListModel {
 public:
  // patterns: the edited entry's set; history, clipboard and listener
  // outlive the model.
  CPatternListModel(CSpamPatternArray& patterns, CEditHistory& history, CPatternClipboard& clipboard,
                    IPatternListListener& listener);

  int GetRowCount() const { return static_cast<int>(m_patterns.GetSize()); }
  const CSpamPattern& GetPattern(int row) const { return *m_patterns.GetAt(row); }
  // The row as the list shows it, with the test pane's mark.
  CSpamPatternRow GetRow(int row) const;
  // Column 0's tooltip: kHeldPatternRowTip for a held pattern, else empty.
  CString GetRowTip(int row, int column) const;

  // The list is enabled ("パターンマッチを使う"); multi mode disables the
  // data text editor.
  void SetListEnabled(bool enabled) { m_bListEnabled = enabled; }
  bool IsListEnabled() const { return m_bListEnabled; }
  void SetMultiMode(bool multi) { m_bMulti = multi; }

  // --- selection ---
  void Select(int row, bool selected);
  void SelectOnly(int row);
  void DeselectAll();
  bool IsSelected(int row) const;
  std::vector<int> GetSelectedRows() const;
  int GetCurrentRow() const { return m_nCurrent; }
  // The list got the focus: patterns offered later go before the selection
  // again.
  void NoteListFocused() { m_nLastAddedRow = -1; }

  // --- the test pane's marks ---
  void SetMatched(int row, bool matched);
  void ClearMatched();
  bool IsMatched(int row) const;
  // The test ran out of its time budget on the row's pattern.
  void SetHeld(int row);

  // --- operations (each one group of the history) ---
  // A new row: the current row when its text is empty, else a default
  // pattern (contains, exact, the last target) appended, selected and
  // recorded. Returns the row whose text the window then edits.
  int NewRow();
  // An in-place edit of one cell: the row's texts with column's text
  // replaced, parsed back; the hold goes; recorded as an edit.
  void EditCell(int row, int column, const CString& text);
  void DeleteSelected();
  // -1 up, +1 down; nothing when a selected row would leave the list.
  void MoveSelected(int direction);
  void CopySelected();
  void CutSelected();
  void Paste();
  // The selected row's text from the mail (null: no mail selected).
  CPatternMailCopy CopyFromMail(const CPatternMailSample* mail) const;
  // The patterns of the add-to-spam record that the set does not hold yet
  // (same text and kind), inserted after the last ones it offered (until
  // the list has the focus), else before the selection, else at the end.
  // Returns how many went in.
  int AddPatternsFromEntry(const CSpamSourceInfo& source);

  // Rows with an empty text go (command 514 for the row left, the checks
  // on OK and Apply, the window's end); see the file comment.
  bool DeleteRowIfEmpty(int row);
  int RemoveEmptyRows();
  // All patterns replaced (the data text editor); the history is cleared.
  void ReplaceAll(const CSpamPatternArray& patterns);

  // Undo and redo: the history's group replayed; false when there was
  // nothing to do.
  bool Undo();
  bool Redo();

  CPatternCommandStates GetCommandStates() const;
  int GetLastTarget() const { return m_nLastTarget; }

 private:
  void Replay(const CEditActionGroup* group, bool undo);
  void InsertPattern(int row, std::unique_ptr<CSpamPattern> pattern);
  std::unique_ptr<CSpamPattern> TakePattern(int row);
  void MoveRow(int from, int to);
  void RetestIfText(const CSpamPattern& pattern);
  void NoteHolds();

  CSpamPatternArray& m_patterns;
  CEditHistory& m_history;
  CPatternClipboard& m_clipboard;
  IPatternListListener& m_listener;
  std::vector<char> m_selected;  // parallel to the rows
  std::vector<char> m_matched;
  int m_nCurrent = -1;
  int m_nLastTarget = kSpamTargetBody;
  int m_nLastAddedRow = -1;
  bool m_bListEnabled = true;
  bool m_bMulti = false;
};
