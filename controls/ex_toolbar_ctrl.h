// The rules of the icon toolbar of dialogs, pages and mail windows
// (CExToolBarCtrl, controls/ex_toolbar_ctrl_window.h): its icon and button
// sizes from the view metrics, and its table of buttons (command ids,
// state bits, saved states, image indexes, item rectangles). The window
// keeps one CExToolBarButtons, asks it, and draws what it says. No
// toolkit here. GUI thread.
#pragma once

#include <vector>

#include "app/window_metrics.h"
#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// A button's state bits.
constexpr BYTE kTbStateChecked = 0x01;
constexpr BYTE kTbStatePressed = 0x02;
constexpr BYTE kTbStateEnabled = 0x04;
constexpr BYTE kTbStateHidden = 0x08;
// A button's style bits.
constexpr BYTE kTbStyleButton = 0x00;
constexpr BYTE kTbStyleSep = 0x01;
constexpr BYTE kTbStyleCheck = 0x02;
// The toolbar's own style bits (Create's addStyle): flat buttons, and
// labels to the right of the icons.
constexpr long kTbStyleFlat = 0x0800;
constexpr long kTbStyleList = 0x1000;

// The hidden twin of a button carries its command with this bit.
constexpr UINT kTwinCommandBit = 0x40000000;

// Anchor bits of CExToolBarCtrl::Create: which edge x and y name; neither
// bit of a pair: the centre.
constexpr UINT kTbAnchorLeft = 1;
constexpr UINT kTbAnchorTop = 2;
constexpr UINT kTbAnchorRight = 4;
constexpr UINT kTbAnchorBottom = 8;

// Default scale bounds (percent): the buttons stop growing at 130 %.
constexpr int kTbDefaultMinScale = 0;
constexpr int kTbDefaultMaxScale = 130;

// Whether the point lies in the rectangle (its right and bottom edges
// outside).
inline bool RectContains(const PlacementRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// How a toolbar follows the view metrics.
struct CToolBarSizeMode {
  BOOL scaled = TRUE;  // FALSE: the plain DPI sizes plus the extra margin
  int minScale = kTbDefaultMinScale;  // 0 or less: none
  int maxScale = kTbDefaultMaxScale;  // 0 or less: none
  BOOL narrow = FALSE;  // a third-width icon on a narrow button
};

struct CToolBarSizes {
  CMetricSize icon;
  CMetricSize button;
  bool operator==(const CToolBarSizes&) const = default;
};

// The toolbar's icon and button size for the metrics (their view metrics
// already computed for the toolbar scale) and the mode.
CToolBarSizes CalcButtonSize(const CWindowMetrics& metrics, const CToolBarSizeMode& mode);

// The application's scaled button (narrow form for a narrow toolbar): a
// toolbar in scaled mode re-applies its sizes after a display change when
// its buttons differ from this.
CMetricSize ScaledButtonSize(const CWindowMetrics& metrics, BOOL narrow);

// The window rectangle of a toolbar of `buttons` buttons placed at (x, y)
// by the anchor bits (parent client coordinates).
PlacementRect CalcToolBarRect(int x, int y, UINT anchor, int buttons, CMetricSize button);

// Where a toolbar that replaces a dialog push button goes: the button's
// rectangle and the toolbar's largest size (its buttons with labels).
PlacementRect CalcReplacedButtonRect(const PlacementRect& pushButton, CMetricSize maxSize);

// The view metrics the windows draw with: the application object's while
// it exists, else those of 96 dpi at the default toolbar scale (130 %).
const CWindowMetrics& CurrentWindowMetrics();

class CExToolBarButtons {
 public:
  struct Button {
    UINT command = 0;  // 0 for a separator
    BYTE style = 0;
    BYTE state = 0;
    int image = -1;  // index in the toolbar's image lists; -1: none
    int savedState = -1;  // kept while the toolbar is disabled
    int width = 0;  // 0: the toolbar's button width (a separator's own)
    CString label;
    CString tip;
  };

  // Every add returns the new button's index, which is also its image
  // index (a separator holds a blank image so that later indexes stay
  // equal to button indexes); -1 for a text button: no image.
  int AddButton(UINT command, BYTE style, BYTE state, bool hasIcon);
  int AddSeparator();
  int AddTextButton(UINT command, BYTE style, BYTE state);
  // Removes entry i (nothing when i is out of range).
  void DeleteButton(int i);
  void RemoveAll() { m_buttons.clear(); }

  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  int GetVisibleCount() const;
  const Button& At(int i) const { return m_buttons[static_cast<size_t>(i)]; }
  Button& At(int i) { return m_buttons[static_cast<size_t>(i)]; }

  // The first button with the command, -1 when none.
  int CommandToIndex(UINT command) const;
  bool HasCommand(UINT command) const { return CommandToIndex(command) >= 0; }

  // Each returns false when no button has the command.
  bool SetState(UINT command, BYTE state);
  bool PressButton(UINT command, bool on);
  bool TogglePressButton(UINT command);
  bool IsButtonChecked(UINT command) const;
  bool EnableButton(UINT command, bool on);
  bool HideButton(UINT command, bool hide);
  bool IsButtonEnabled(UINT command) const;

  // After the toolbar reported a command: a checked button shows pressed,
  // and a pressed one that is not checked no longer does. A check button's
  // click itself toggles its CHECKED bit first (ClickButton).
  void NormalizeCheckedStates();
  // The user clicked button i: a check button toggles, then the states are
  // normalised. The command to report, 0 when the button is not enabled.
  UINT ClickButton(int i);

  // Disables the whole toolbar keeping each checked button's state, or
  // enables it again restoring them.
  void SaveRestoreStates(bool enable);

  // The image the button of command shows; false when none has it.
  bool SetButtonImage(int index, int image);
  // The button of command shows its own image (normal) or its twin's.
  bool ShowAlternateImage(UINT command, bool normal);
  // Gives button index the command; when another button already has it,
  // button index first takes that button's image.
  bool SetCommandId(int index, UINT command);

  // Item rectangles from the left edge (hidden buttons have none, an empty
  // rectangle): each button is the button size, or its own width when set.
  std::vector<PlacementRect> Layout(CMetricSize button, int separatorWidth) const;
  // The button under the point, -1 when none (separators are none).
  static int HitTest(const std::vector<PlacementRect>& rects, const CExToolBarButtons& buttons, int x, int y);

 private:
  std::vector<Button> m_buttons;
};
