// CHistoryComboBoxLogic: the rules of the history combo box
// (history_combo_box_window.h): the history of distinct texts, newest
// first, that the owner hands over from its settings and takes back when
// it saves; the entries its drop-down list shows; and the popup list on
// which entries are deleted from the history and restored again, newest
// deletion first. Texts are compared exactly (case counts). GUI thread;
// the window owns one of these.
#pragma once

#include <deque>
#include <span>
#include <vector>

#include "platform/cstring.h"

class CHistoryComboBoxLogic {
 public:
  // Empties the history and fills it from texts in their order, leaving
  // out empty texts and repeats; a current text that is not empty then
  // goes (or moves) first. slots: how many texts GetHistory hands back.
  void InitHistory(const CString& current, std::span<const CString> texts, int slots);

  // The owner's settings back: current := the window text, slot i := entry
  // i or "" past the end (surplus entries are not handed back). True when
  // any of them changed. Writes min(slots, GetSlots()) slots.
  bool GetHistory(const CString& windowText, CString& current, std::span<CString> slots) const;

  // The text goes (or moves) to the top; nothing for an empty text. True
  // when the history changed. The history is never trimmed here.
  bool AddHistory(const CString& text);
  int FindHistory(const CString& text) const;

  const std::vector<CString>& GetEntries() const { return m_arrHistory; }
  int GetSlots() const { return m_nHistoryMax; }
  // What the drop-down list shows: the history, or one empty entry when
  // there is none.
  std::vector<CString> ListEntries() const;
  bool IsHistoryEmpty() const { return m_arrHistory.empty(); }

  // A right click on the dropped-down list at entry (-1: on no entry):
  // whether the list operations' menu opens.
  bool OpensMenuOnRightClick(int entry) const { return (entry >= 0 && !IsHistoryEmpty()) || CanRestore(); }
  bool CanDelete() const { return !IsHistoryEmpty(); }
  bool CanRestore() const { return !m_listDeleted.empty(); }

  struct Deleted {
    bool done = false;
    CString windowText;  // what the combo's text becomes
    int line = -1;       // the popup list's line selected afterwards (-1: empty)
  };
  // Deletes entry from the history and keeps it for restoring. windowText:
  // the combo's text when the menu opened. When that was the deleted text
  // it becomes the new first entry; it empties with the last entry.
  Deleted DeleteEntry(int entry, const CString& windowText);

  // Restores the newest deleted text at line (the popup list's selected
  // line, or -1 for the line the menu was last shown for); the position
  // it took, -1 when nothing was kept.
  int RestoreEntry(int line);

  // The line the list operations' menu was last shown for (-1: none): a
  // dismissed menu forgets it.
  int GetMenuLine() const { return m_nItem; }
  void SetMenuLine(int line) { m_nItem = line; }

  // What follows a closed menu, a moment later (the popup list's one-shot
  // timer ids).
  enum class EAfterMenu { Hide = 1, MenuUnderCursor = 2, MenuAgain = 3 };
  static EAfterMenu AfterMenu(bool commandChosen, bool cursorInside) {
    if (commandChosen) return EAfterMenu::MenuAgain;
    return cursorInside ? EAfterMenu::MenuUnderCursor : EAfterMenu::Hide;
  }

  // Deleted texts, newest first.
  const std::deque<CString>& GetDeleted() const { return m_listDeleted; }

 private:
  std::vector<CString> m_arrHistory;
  int m_nHistoryMax = 0;
  std::deque<CString> m_listDeleted;
  int m_nItem = -1;
};
