// CDropDownToolBarLogic: the rules of the one-button toolbar whose button
// opens a palette of further icon buttons (drop_down_tool_bar_ctrl_window.h):
// the buttons' table, the palette's rows and where it hangs, and what a
// choice does. Button 0 is the main button; buttons 1 onwards are the
// palette's. GUI thread.
#pragma once

#include <vector>

#include "core/window_placement.h"
#include "platform/types.h"

// Commands the toolbar takes (as the whole wParam): a palette button was
// chosen (lParam: its command), and "close the palette" (the owner sends
// it when the user clicks outside).
constexpr UINT kCmdPaletteChosen = 145;
constexpr UINT kCmdPaletteClose = 146;

struct CPaletteButton {
  UINT iconId = 0;
  UINT command = 0;
  UINT tipId = 0;  // string id of its tooltip
};

struct CPaletteLayout {
  int columns = 0;
  int rows = 0;
  PlacementRect client;                  // the rows' rectangle: the palette's client area
  std::vector<PlacementRect> buttons;    // palette buttons 1.. in the client area
};

class CDropDownToolBarLogic {
 public:
  // buttons: the main button first. split: the main button shows its arrow
  // part, and a choice becomes its command.
  CDropDownToolBarLogic(std::vector<CPaletteButton> buttons, int rows, bool split);

  // The palette's rows of buttonWidth x buttonHeight buttons: as many
  // columns as the asked rows need, then as few rows as those columns
  // need (a request that cannot be met gets the next larger count).
  CPaletteLayout Layout(int buttonWidth, int buttonHeight) const;
  // Where the palette's window goes: it hangs under the main button, its
  // left edge one pixel left of the button's (mainButton in screen
  // coordinates); frameX, frameY: the window's size beyond its client.
  static PlacementRect PlaceUnder(const PlacementRect& mainButton, const CPaletteLayout& layout, int frameX,
                                 int frameY);

  // Whether the command is one of the palette's.
  bool IsPaletteCommand(UINT command) const;
  // A click on the main button's command opens the palette (an arrow part
  // opens it in any case).
  bool OpensPalette(UINT command) const { return command == m_nMainCmd; }
  // A palette button was chosen: the command to send to the owner; with
  // split, the main button now shows that button and sends its command.
  UINT Choose(UINT command);

  const std::vector<CPaletteButton>& GetButtons() const { return m_buttons; }
  int GetRows() const { return m_nRows; }
  bool IsSplit() const { return m_bSplit; }
  // What the main button shows and sends now.
  const CPaletteButton& GetMainButton() const { return m_main; }

 private:
  std::vector<CPaletteButton> m_buttons;
  int m_nRows = 1;
  bool m_bSplit = false;
  UINT m_nMainCmd = 0;
  CPaletteButton m_main;
};
