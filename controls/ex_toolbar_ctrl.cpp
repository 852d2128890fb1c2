/*
 * Computes toolbar sizes and positions from the view metrics and keeps the button table. Commands
 * are looked up by a linear search, and the methods that take one act on the first match. HitTest
 * finds a button in the rectangles from Layout; ClickButton then toggles and normalises the states
 * and returns the command to report. Image numbers start out equal to button indexes, which
 * ShowAlternateImage relies on.
 */
#include "controls/ex_toolbar_ctrl.h"

#include "controls/controls_host.h"

CToolBarSizes CalcButtonSize(const CWindowMetrics& m, const CToolBarSizeMode& mode) {
  CToolBarSizes out;
  if (!mode.scaled) {
    out.icon = mode.narrow ? m.m_sizeNormalThirdIcon : m.m_sizeIcon[0];
    const CMetricSize b = mode.narrow ? m.m_sizeNormalHalfIcon : m.m_sizeItem[0];
    // The extra margin goes on the button only: 24 x 22 with an extra of 4 becomes 28 x 26 around
    // the same icon. The scale bounds play no part here.
    out.button = {b.cx + m.m_nScaleExtra, b.cy + m.m_nScaleExtra};
    return out;
  }
  out.icon = mode.narrow ? m.m_sizeToolbarThirdIcon : m.m_sizeToolbarIcon;
  if (mode.narrow)
    // A narrow toolbar follows the application's narrow button, bounds or
    // not.
    out.button = m.m_sizeToolbarHalfIcon;
  else if (mode.minScale == 0 && mode.maxScale == 0)
    out.button = m.m_sizeToolbarButton;
  else
    out.button = m.GetScaledItemSize(mode.minScale, mode.maxScale);
  return out;
}

CMetricSize ScaledButtonSize(const CWindowMetrics& m, BOOL narrow) {
  return narrow ? m.m_sizeToolbarHalfIcon : m.m_sizeToolbarButton;
}

PlacementRect CalcToolBarRect(int x, int y, UINT anchor, int buttons, CMetricSize button) {
  // Four buttons 30 wide anchored right at x = 500 run from 380 to 500; with neither bit they are
  // centred, 440 to 560. Left and top win when both bits of a pair are set.
  const int w = buttons * button.cx;
  const int h = button.cy;
  PlacementRect r;
  if (anchor & kTbAnchorLeft)
    r.left = x;
  else if (anchor & kTbAnchorRight)
    r.left = x - w;
  else
    r.left = x - w / 2;
  if (anchor & kTbAnchorTop)
    r.top = y;
  else if (anchor & kTbAnchorBottom)
    r.top = y - h;
  else
    r.top = y - h / 2;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

PlacementRect CalcReplacedButtonRect(const PlacementRect& b, CMetricSize maxSize) {
  PlacementRect r;
  r.left = b.left;
  // Centred on the push button, then 2 pixels down: top 100, height 24 and a toolbar 30 high give
  // 100 + 2 + (12 - 15) = 99, and a bottom of 131.
  r.top = b.top + 2 + (b.Height() / 2 - maxSize.cy / 2);
  r.right = r.left + maxSize.cx + 2;
  r.bottom = r.top + maxSize.cy + 2;
  return r;
}

const CWindowMetrics& CurrentWindowMetrics() {
  // Asked on each call, so a host that appears later replaces the fallback, which is built once on
  // first need.
  if (IControlsHost* host = GetControlsHost()) return host->Metrics();
  static const CWindowMetrics fallback = [] {
    CWindowMetrics m;
    m.SetDpiMetrics(96);
    m.UpdateViewMetrics(130);
    return m;
  }();
  return fallback;
}

int CExToolBarButtons::AddButton(UINT command, BYTE style, BYTE state, bool hasIcon) {
  Button b;
  b.command = command;
  b.style = style;
  // A button without an icon has nothing to show and stays disabled.
  b.state = hasIcon ? static_cast<BYTE>(state | kTbStateEnabled) : 0;
  b.image = GetCount();
  m_buttons.push_back(b);
  return GetCount() - 1;
}

int CExToolBarButtons::AddSeparator() {
  Button b;
  b.style = kTbStyleSep;
  b.image = GetCount();
  m_buttons.push_back(b);
  return GetCount() - 1;
}

int CExToolBarButtons::AddTextButton(UINT command, BYTE style, BYTE state) {
  Button b;
  b.command = command;
  b.style = style;
  b.state = static_cast<BYTE>(state | kTbStateEnabled);
  b.image = -1;
  m_buttons.push_back(b);
  return GetCount() - 1;
}

void CExToolBarButtons::DeleteButton(int i) {
  if (i < 0 || i >= GetCount()) return;
  m_buttons.erase(m_buttons.begin() + i);
}

// Separators count too, unless hidden.
int CExToolBarButtons::GetVisibleCount() const {
  int n = 0;
  for (const Button& b : m_buttons)
    if (!(b.state & kTbStateHidden)) ++n;
  return n;
}

// Separators carry command 0, so looking up 0 finds the first of them.
int CExToolBarButtons::CommandToIndex(UINT command) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_buttons[static_cast<size_t>(i)].command == command) return i;
  return -1;
}

bool CExToolBarButtons::SetState(UINT command, BYTE state) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  // Replaces all the bits: a state without ENABLED disables the button, and HIDDEN is lost unless
  // passed.
  At(i).state = state;
  return true;
}

bool CExToolBarButtons::PressButton(UINT command, bool on) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  constexpr BYTE bits = kTbStateChecked | kTbStatePressed;
  At(i).state = static_cast<BYTE>(on ? (At(i).state | bits) : (At(i).state & ~bits));
  return true;
}

bool CExToolBarButtons::TogglePressButton(UINT command) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  return PressButton(command, !(At(i).state & kTbStateChecked));
}

bool CExToolBarButtons::IsButtonChecked(UINT command) const {
  const int i = CommandToIndex(command);
  return i >= 0 && (At(i).state & kTbStateChecked);
}

bool CExToolBarButtons::EnableButton(UINT command, bool on) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  At(i).state = static_cast<BYTE>(on ? (At(i).state | kTbStateEnabled) : (At(i).state & ~kTbStateEnabled));
  return true;
}

bool CExToolBarButtons::HideButton(UINT command, bool hide) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  At(i).state = static_cast<BYTE>(hide ? (At(i).state | kTbStateHidden) : (At(i).state & ~kTbStateHidden));
  return true;
}

bool CExToolBarButtons::IsButtonEnabled(UINT command) const {
  const int i = CommandToIndex(command);
  return i >= 0 && (At(i).state & kTbStateEnabled);
}

void CExToolBarButtons::NormalizeCheckedStates() {
  // CHECKED leads and PRESSED follows: 0x05 becomes 0x07, and 0x06 becomes 0x04.
  for (Button& b : m_buttons) {
    const bool checked = b.state & kTbStateChecked;
    const bool pressed = b.state & kTbStatePressed;
    if (checked && !pressed) b.state |= kTbStatePressed;
    if (pressed && !checked) b.state = static_cast<BYTE>(b.state & ~kTbStatePressed);
  }
}

UINT CExToolBarButtons::ClickButton(int i) {
  if (i < 0 || i >= GetCount()) return 0;
  Button& b = At(i);
  if ((b.style & kTbStyleSep) || !(b.state & kTbStateEnabled) || (b.state & kTbStateHidden)) return 0;
  // A check button at 0x04 goes to 0x05 here, then to 0x07 once normalised.
  if (b.style & kTbStyleCheck) b.state ^= kTbStateChecked;
  const UINT command = b.command;
  NormalizeCheckedStates();
  return command;
}

// A button at 0x07 is saved and set to 0 on disabling; a second disabling finds 0 and leaves the
// saved state alone. Enabling brings 0x07 back. Buttons without all three bits lose only ENABLED,
// and enabling sets that bit on every entry, even one disabled by itself before.
void CExToolBarButtons::SaveRestoreStates(bool enable) {
  constexpr BYTE kept = kTbStateChecked | kTbStatePressed | kTbStateEnabled;
  for (Button& b : m_buttons) {
    if (enable) {
      if (b.state & kTbStateEnabled) {
        // Enabled by another call in the meantime: its current state counts, not the saved one.
        b.savedState = -1;
      } else if (b.savedState != -1) {
        b.state = static_cast<BYTE>(b.savedState);
        // Used once: a button unchecked later and disabled again without
        // being saved must not come back checked from this old state.
        b.savedState = -1;
      }
    } else if ((b.state & kept) == kept) {
      b.savedState = b.state;
      b.state = 0;
    }
    b.state = static_cast<BYTE>(enable ? (b.state | kTbStateEnabled) : (b.state & ~kTbStateEnabled));
  }
}

bool CExToolBarButtons::SetButtonImage(int index, int image) {
  if (index < 0 || index >= GetCount()) return false;
  At(index).image = image;
  return true;
}

bool CExToolBarButtons::ShowAlternateImage(UINT command, bool normal) {
  const int i = CommandToIndex(command);
  if (i < 0) return false;
  // The twin of command 100 is looked up as 100 with kTwinCommandBit set; without a twin the image
  // stays as it is.
  const int source = normal ? i : CommandToIndex(command | kTwinCommandBit);
  if (source < 0) return false;
  // The images were appended one per button: the source's own image is
  // its index.
  return SetButtonImage(i, source);
}

bool CExToolBarButtons::SetCommandId(int index, UINT command) {
  if (index < 0 || index >= GetCount()) return false;
  const int other = CommandToIndex(command);
  // The image is copied, and both entries then carry the command; CommandToIndex finds the lower
  // index.
  if (other >= 0 && other != index) At(index).image = At(other).image;
  At(index).command = command;
  return true;
}

std::vector<PlacementRect> CExToolBarButtons::Layout(CMetricSize button, int separatorWidth) const {
  std::vector<PlacementRect> rects;
  rects.reserve(m_buttons.size());
  int x = 0;
  for (const Button& b : m_buttons) {
    if (b.state & kTbStateHidden) {
      // Keeps one rectangle per button, so indexes still match; with no width, RectContains cannot
      // hit it.
      rects.push_back({x, 0, x, 0});
      continue;
    }
    // With 24-pixel buttons and a separator of 8, a button, a separator and a button take 0 to 24,
    // 24 to 32 and 32 to 56.
    int w = b.width > 0 ? b.width : ((b.style & kTbStyleSep) ? separatorWidth : button.cx);
    rects.push_back({x, 0, x + w, button.cy});
    x += w;
  }
  return rects;
}

int CExToolBarButtons::HitTest(const std::vector<PlacementRect>& rects, const CExToolBarButtons& buttons, int x, int y) {
  // Both bounds matter when the rectangles were computed before buttons were added or removed.
  for (int i = 0; i < static_cast<int>(rects.size()) && i < buttons.GetCount(); ++i) {
    if (buttons.At(i).style & kTbStyleSep) continue;
    if (RectContains(rects[static_cast<size_t>(i)], x, y)) return i;
  }
  return -1;
}
