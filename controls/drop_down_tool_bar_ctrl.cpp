/*
 * Holds the buttons of a drop-down tool bar as plain data: the first is the main button, the rest
 * form the palette. Layout arranges the palette in a grid, PlaceUnder turns that grid into a
 * window rectangle, and Choose takes the picked command.
 */
#include "controls/drop_down_tool_bar_ctrl.h"

#include <algorithm>
#include <utility>

CDropDownToolBarLogic::CDropDownToolBarLogic(std::vector<CPaletteButton> buttons, int rows, bool split)
    : m_buttons(std::move(buttons)), m_nRows(std::max(rows, 1)), m_bSplit(split) {
  if (!m_buttons.empty()) {
    m_main = m_buttons.front();
    m_nMainCmd = m_main.command;
  }
}

CPaletteLayout CDropDownToolBarLogic::Layout(int buttonWidth, int buttonHeight) const {
  CPaletteLayout layout;
  // The main button is not counted; an empty list gives -1 and so an empty layout.
  const int count = static_cast<int>(m_buttons.size()) - 1;
  if (count <= 0) return layout;
  const int rows = std::min(m_nRows, count);
  // Both divisions round up. Five buttons in at most four rows need two columns, and two columns
  // fill only three rows, so the row count is worked out again.
  layout.columns = (count + rows - 1) / rows;
  layout.rows = (count + layout.columns - 1) / layout.columns;
  layout.client = {0, 0, layout.columns * buttonWidth, layout.rows * buttonHeight};
  for (int k = 0; k < count; ++k) {
    const int x = (k % layout.columns) * buttonWidth;
    const int y = (k / layout.columns) * buttonHeight;
    layout.buttons.push_back({x, y, x + buttonWidth, y + buttonHeight});
  }
  return layout;
}

PlacementRect CDropDownToolBarLogic::PlaceUnder(const PlacementRect& mainButton, const CPaletteLayout& layout,
                                               int frameX, int frameY) {
  const int left = mainButton.left - 1;
  const int top = mainButton.bottom;
  return {left, top, left + layout.client.Width() + frameX, top + layout.client.Height() + frameY};
}

bool CDropDownToolBarLogic::IsPaletteCommand(UINT command) const {
  for (size_t i = 1; i < m_buttons.size(); ++i)
    if (m_buttons[i].command == command) return true;
  return false;
}

UINT CDropDownToolBarLogic::Choose(UINT command) {
  if (m_bSplit) {
    // A split bar takes the chosen button as its main one; m_nMainCmd and the order of the palette
    // stay as they were.
    for (size_t i = 1; i < m_buttons.size(); ++i)
      if (m_buttons[i].command == command) m_main = m_buttons[i];
  }
  return command;
}
