// The program's notice boxes apart from their windows: what a box holds
// (CCountdownBoxContent, plain data that any thread may fill), where its
// parts go (LayoutCountdownBox: the box grows or shrinks to its text, an
// empty button text hides the button and moves its neighbour, a long one
// widens it), how notices cascade, and CCountdownBox, the rules of a box
// that counts seconds down to its default button: the remaining time under
// the text and, where asked, in its title, and the end with the default
// button when the time is up. The window (countdown_box_window.h) asks
// Tick(now) on a timer and only shows the Step it gets back. The redial
// and auto-disconnect boxes of the dial-up link are made here.
// CCountdownBox and the layout: GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The box's buttons by the system's ids; a box ends with one of them.
constexpr int kBoxButtonOk = 1;
constexpr int kBoxButtonCancel = 2;
constexpr int kBoxButtonHelp = 9;

struct CCountdownBoxContent {
  CString title;
  CString text;
  // The line under the text: one %s, the remaining time; empty: no line.
  CString countdownFormat;
  // The title while it counts ("%2d:%02d", minutes and seconds); empty:
  // the title stays.
  CString titleFormat;
  int seconds = 0;  // 0 or less: no countdown
  CString firstButton;   // OK's place; empty: no such button
  CString secondButton;  // Cancel's place
  CString helpButton;    // Help's place
  // The button the box starts on and the countdown ends with
  // (kBoxButtonOk, kBoxButtonCancel or kBoxButtonHelp); closing the box
  // is Cancel.
  int defaultButton = kBoxButtonOk;
  bool warningIcon = false;  // without an icon id: else the information icon
  int iconId = 0;            // an icon of the icon table; 0: as warningIcon says
  int iconPx = -1;           // -1: the wide icon size
  UINT beep = 0;             // 0 silent, else the bell as the box opens
  bool startMinimised = false;
  bool showInTaskbar = false;
  // A screen point to place the box at (its corner by placementFlags);
  // without one the box is centred and cascades.
  bool hasPosition = false;
  int x = 0;
  int y = 0;
  UINT placementFlags = 0;
  // OK calls this first; false keeps the box open. Cancel calls onCancel
  // before the box ends; Help calls onHelp and the box stays. All on the
  // GUI thread.
  std::function<bool()> onOk;
  std::function<void()> onCancel;
  std::function<void()> onHelp;
};

// A general notice as the program's error display shows it: caption
// "Quillon －エラー", the warning look and one OK button.
CCountdownBoxContent MakeErrorNoticeContent(const CString& text);

// --- layout ------------------------------------------------------------------------

// The dialog units of a box's font: a quarter of its average character's
// width and an eighth of its height, in pixels.
struct CDialogUnits {
  int baseX = 8;
  int baseY = 16;
  int X(int du) const { return du * baseX / 4; }
  int Y(int du) const { return du * baseY / 8; }
  // A rectangle of the form: its corner and its size in dialog units.
  PlacementRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(x) + X(w), Y(y) + Y(h)}; }
};

struct CCountdownBoxLayout {
  PlacementRect icon, text, line, ok, cancel, help;
  bool showOk = true;
  bool showCancel = true;
  bool showHelp = true;
  bool showLine = false;
  int clientWidth = 0;
  int clientHeight = 0;
};

// The width the box's text is wrapped at.
int CountdownBoxTextWidth(const CDialogUnits& du);
// Where the parts go: textHeight is the height of the text's lines at
// that width, iconPx the icon's size.
CCountdownBoxLayout LayoutCountdownBox(const CCountdownBoxContent& c, const CDialogUnits& du, int textHeight,
                                       int iconPx);

// The offset of a centred box from the centre, in both directions: the
// listed boxes step down and right in five steps, index being the box's
// place in the list (or the number listed, for a box that is not).
int CascadeOffset(int index, int iconWidth);

// The text in lines no wider than width, as measure gives a line's width:
// the box's own line breaks first, then at the width (at a blank when
// atBlanks finds one on the line, else at any character: Japanese text and
// addresses have no blanks to break at).
// A text longer than this many lines (a server's long answer in an error)
// is cut, its last line ending in "…", so the box stays on the screen.
constexpr int kMaxBoxTextLines = 30;
std::vector<CString> WrapBoxText(const CString& text, int width, const std::function<int(const CString&)>& measure,
                                 bool atBlanks);

// "1分 15秒" from 75, "15秒" from 15.
CString FormatRemainingTime(int seconds);
CString FormatCountdownLine(const CString& format, int seconds);
CString FormatCountdownTitle(const CString& format, int seconds);

// The redial box after a failed dial-up: the first button redials now and
// is taken when the time is up.
CCountdownBoxContent MakeRedialBoxContent(const CString& title, const CString& text, const CString& countdownLine,
                                          int seconds);
// The auto-disconnect box after a cycle with new mail: the first button
// keeps the link, the second (taken when the time is up) hangs up.
CCountdownBoxContent MakeAutoDisconnectBoxContent(int seconds, bool minimised);

class CCountdownBox {
 public:
  explicit CCountdownBox(const CCountdownBoxContent& content);

  struct Step {
    bool draw = false;  // line and title changed: show them
    CString line;
    CString title;      // empty: the title stays as it is
    int endWith = 0;    // the box ends now with that button (its default)
  };
  // The box opens at nowMs: what it shows first. A box without a
  // countdown never ends by itself.
  Step Start(ULONGLONG nowMs);
  // Later, on the window's timer: the seconds left are counted from the
  // start by the clock, so a late or missed tick neither stretches nor
  // shortens the time. The end comes once.
  Step Tick(ULONGLONG nowMs);

  // The button of a box closed by the user (its close box or Escape).
  static constexpr int kCloseButton = kBoxButtonCancel;

  const CCountdownBoxContent& GetContent() const { return m_content; }
  bool IsCounting() const { return m_bCounting; }
  int GetSecondsLeft() const { return m_nSecondsLeft; }

 private:
  Step Show() const;

  CCountdownBoxContent m_content;
  ULONGLONG m_startMs = 0;
  int m_nSecondsLeft = 0;
  bool m_bCounting = false;
};
