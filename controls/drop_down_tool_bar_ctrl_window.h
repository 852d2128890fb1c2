// CDropDownToolBarCtrl: a one-button icon toolbar whose button opens a
// palette, CDropDownToolWnd, of further icon buttons in rows; its rules
// are CDropDownToolBarLogic (drop_down_tool_bar_ctrl.h). Choosing a
// palette button sends its command to the notify window (a wxEVT_BUTTON
// whose id is the command, queued) and, with the arrow part, makes it the
// main button's command and picture. The settings of the new-mail message
// window insert placeholders into a history combo box with it.
//
// The palette does not close when it loses the focus: the owner sends
// kCmdPaletteClose (OnCommand) when the user clicks outside it. Each
// opening makes a fresh palette and closes the one before. GUI thread.
#pragma once

#include <wx/popupwin.h>

#include <memory>
#include <optional>
#include <vector>

#include "controls/drop_down_tool_bar_ctrl.h"
#include "controls/ex_toolbar_ctrl_window.h"

class CHistoryComboBox;
class CDropDownToolBarCtrl;
class wxStyledTextCtrl;

// The command of the arrow part beside a split main button.
constexpr UINT kCmdPaletteArrow = 0x7E00;

class CDropDownToolWnd : public wxPopupWindow {
 public:
  // Makes the palette under the owner's main button and shows it (not
  // activated). Owned by its wx parent, the owner's window.
  CDropDownToolWnd(CDropDownToolBarCtrl* owner);
  ~CDropDownToolWnd() override;

  // The palette's buttons, one toolbar per row.
  const std::vector<std::unique_ptr<CExToolBarCtrl>>& Rows() const { return m_rows; }
  // Clicks palette button k (0-based among the palette's), as the mouse
  // does; the command, 0 when none.
  UINT ClickButton(int k);
  const CPaletteLayout& Layout() const { return m_layout; }

 private:
  CDropDownToolBarCtrl* m_pOwner;
  std::vector<std::unique_ptr<CExToolBarCtrl>> m_rows;
  CPaletteLayout m_layout;
};

class CDropDownToolBarCtrl : public CExToolBarCtrl {
 public:
  CDropDownToolBarCtrl() = default;
  ~CDropDownToolBarCtrl() override;

  // buttons: the main button first (icon ids, commands, tooltip string
  // ids); rows: the palette's; arrow: the main button shows an arrow part
  // and takes the chosen command. notify: gets the chosen commands. False
  // when the window or a button cannot be made.
  bool CreateDropDown(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons, wxWindow* notify,
                      int rows, bool arrow);
  // The same, restoring the edit's or the combo's selection once the
  // palette is shown (it may take the focus from them).
  virtual bool CreateForEdit(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons,
                             wxWindow* notify, int rows, bool arrow, wxStyledTextCtrl* edit);
  virtual bool CreateForCombo(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons,
                              wxWindow* notify, int rows, bool arrow, CHistoryComboBox* combo);

  // kCmdPaletteChosen (param: the command) and kCmdPaletteClose; true
  // when taken.
  bool OnCommand(UINT command, UINT param);
  void OpenPalette();
  void ClosePalette();

  CDropDownToolWnd* GetPalette() const { return m_pPalette; }
  const CDropDownToolBarLogic* Logic() const { return m_pLogic.get(); }

 private:
  friend class CDropDownToolWnd;
  void OnPaletteDestroyed(CDropDownToolWnd* palette);

  std::unique_ptr<CDropDownToolBarLogic> m_pLogic;
  CDropDownToolWnd* m_pPalette = nullptr;
  wxWindow* m_pNotifyWnd = nullptr;
  CHistoryComboBox* m_pKeepCombo = nullptr;
  wxStyledTextCtrl* m_pKeepEdit = nullptr;
};
