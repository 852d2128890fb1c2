// CHistoryComboBox: the drop-down combo box in which the user types a
// search text or a similar value and picks it again from a history of
// earlier entries; its rules are CHistoryComboBoxLogic
// (history_combo_box.h). The edit part is a one-line CExEdit (the
// program's undo, clipboard tags and context menu, whose "リストの操作"
// opens the list operations); the drop-down list is a list of our own, so
// a right click on an entry opens the "ListBox" menu there, and
// CListBoxWindow, a popup copy of that list, stays open while entries
// are deleted and restored one after another.
//
// It reports to its parent as a wx combo box does, with its own id:
// wxEVT_TEXT when the text is edited, wxEVT_COMBOBOX when a history entry
// is chosen (the entry is then in the edit). GUI thread.
#pragma once

#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <functional>
#include <span>
#include <vector>

#include "controls/history_combo_box.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CExEdit;
class CHistoryComboBox;
class CIconPopupMenu;
class wxButton;
class wxListBox;

// The popup list on which history entries are deleted and restored. It is
// laid over the drop-down list's place and owned by its combo.
class CListBoxWindow : public wxPopupWindow {
 public:
  explicit CListBoxWindow(CHistoryComboBox* combo);

  // Opens the list operations' menu for the entry (centred: in the middle
  // of the list) and carries out the choice. The menu is shown through
  // the menu tracker.
  void ShowMenu(int entry, bool centred);
  void Hide();
  wxListBox* GetList() const { return m_pList; }

  // Shows the menu at a screen point and returns the chosen command (0:
  // dismissed). The default shows the real menu; tests give their own.
  using MenuTracker = std::function<UINT(const CIconPopupMenu& menu, const wxPoint& screenPoint)>;
  void SetMenuTracker(MenuTracker tracker) { m_fnTrackMenu = std::move(tracker); }

 private:
  void ShowOverList(int entry);
  void Fill();
  void OnTimer(wxTimerEvent& event);
  void OnRightUp(wxMouseEvent& event);

  CHistoryComboBox* m_pCombo;
  wxListBox* m_pList = nullptr;
  wxPoint m_ptMenu;
  wxTimer m_timer;
  CHistoryComboBoxLogic::EAfterMenu m_after = CHistoryComboBoxLogic::EAfterMenu::Hide;
  MenuTracker m_fnTrackMenu;
};

class CHistoryComboBox : public wxPanel {
 public:
  CHistoryComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
  ~CHistoryComboBox() override;

  // Called once the owner has made the box, from its settings: the
  // current text and the history texts (empty texts and repeats left
  // out); slots: how many texts GetHistory hands back.
  void InitHistory(const CString& current, std::span<const CString> texts, int slots);
  // The settings back: the current text and slot i := history entry i (or
  // ""); true when anything changed.
  bool GetHistory(CString& current, std::span<CString> slots) const;
  // The text goes (or moves) to the top and its entry is selected.
  void AddHistory(const CString& text);
  void AddCurrentText();
  int FindHistory(const CString& text) const { return m_logic.FindHistory(text); }
  // The selected list entry's text; false when none is selected.
  bool GetCurSelText(CString& text) const;
  int GetCurSel() const { return m_nCurSel; }

  CString GetWindowText() const;
  void SetWindowText(const CString& text);
  // Replaces the remembered selection of the edit part by text, as typed
  // text (so it can be undone); owners insert placeholders with it.
  void ReplaceSel(const CString& text);
  // Sets the remembered edit selection again (after a palette opened).
  void RestoreEditSel();
  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();

  void ShowDropDown(bool show);
  bool IsDroppedDown() const;
  // The edit menu's "リストの操作": the list dropped down and the menu
  // opened for its middle entry.
  void ShowListOperations();

  CExEdit* GetEdit() const { return m_pEdit; }
  CListBoxWindow* GetHistoryListWindow() const { return m_pHistoryList; }
  const CHistoryComboBoxLogic& Logic() const { return m_logic; }
  CHistoryComboBoxLogic& Logic() { return m_logic; }
  // The entries the drop-down list shows.
  std::vector<CString> GetListEntries() const { return m_logic.ListEntries(); }
  // Where the drop-down list shows (screen coordinates).
  wxRect GetDropDownRect() const;
  // The drop-down list while it is shown, else null.
  wxListBox* GetDropDownList() const;

  // The list operations, as CListBoxWindow carries them out.
  void SelectEntry(int entry);
  void RefreshList();

 private:
  class CDropDown;
  friend class CListBoxWindow;

  void OnEditChanged();
  void OnEditKeyDown(wxKeyEvent& event);
  void RememberEditSel();
  void ChooseEntry(int entry);
  void EmitCommand(wxEventType type);

  CHistoryComboBoxLogic m_logic;
  CExEdit* m_pEdit = nullptr;
  wxButton* m_pButton = nullptr;
  CDropDown* m_pDropDown = nullptr;
  CListBoxWindow* m_pHistoryList = nullptr;
  int m_nCurSel = -1;
  int m_nEditSelStart = 0;
  int m_nEditSelEnd = 0;
  bool m_bClickFocus = false;
  bool m_bSettingText = false;
  CString m_strReportedText;  // the text the last wxEVT_TEXT told of
};
