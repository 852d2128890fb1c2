// The window tests' side of the wx test main (wx_test_main.cpp): a wx
// application runs inside the test program when a display is there, and
// a test makes one window, drives it and reads it back. Without a display
// the window tests skip themselves. GUI thread (the test's own).
#pragma once

#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>
#include <string>

class wxWindow;

// Whether the wx application is up.
bool WxTestHasDisplay();

#define QUILLON_SKIP_WITHOUT_WX_DISPLAY()                                                   \
  do {                                                                                     \
    if (!WxTestHasDisplay()) GTEST_SKIP() << "no display: scripts/test starts Xvfb for this test"; \
  } while (0)

// Runs the wx event loop (the one running, or one of its own) until done()
// holds or limitMs of real time pass; true when done() held. For what only
// the X server can tell (a window mapped and painted), never for time the
// code under test counts: that comes from a virtual clock.
bool RunWxLoopUntil(const std::function<bool()>& done, int limitMs = 3000);

// Waits until the window is on the screen and painted.
bool WaitUntilShown(wxWindow* window);

// Draws the window again and waits until it and each of its children that
// shows on the screen have drawn (a child's first paint may come turns
// after its parent's), or the wait ends. For a window already shown whose
// contents changed, before its picture is read.
void WaitUntilPainted(wxWindow* window);

// Saves what the window shows (its client area and children) as
// <build>/screenshots/<name>.png, once every child has drawn
// (WaitUntilPainted); the path, empty when it failed or the window did not
// reach the screen within the wait.
std::string SaveWindowScreenshot(wxWindow* window, const std::string& name);

// What the screen shows in the rectangle (screen coordinates) as it is
// now: a shaped window's capture of its own rectangle holds undefined
// pixels outside its shape, while this is what the user sees there (the
// desktop between its letters). Saved as <build>/screenshots/<name>.png
// (its path in *path, for SaveScreen); the image, empty when it failed.
wxImage SaveScreenRegion(const wxRect& rect, const std::string& name, std::string* path = nullptr);

// The whole screen as it is now (the window manager's frames too), saved
// as name.png beside a window's screenshot (its path, as
// SaveWindowScreenshot returns it). False when beside is empty or the
// save failed.
bool SaveScreen(const std::string& name, const std::string& beside);

// Whether a tooltip window is on the screen (GTK shows a widget's tip in
// a popup of its own once the pointer rests over it).
bool IsTooltipShown();

class wxMenu;
// A popup menu that its window shows (from inside the menu's loop):
// whether it is on the screen; its item of that wx id chosen as a click
// chooses it; the menu closed as Esc closes it.
bool IsMenuShown(wxMenu& menu);
// Runs the loop until the shown menu has drawn itself (for its screenshot);
// false when it did not within ms.
bool WaitUntilMenuDrawn(wxMenu& menu, int ms = 3000);
bool ChooseMenuItem(wxMenu& menu, int wxId);
class wxMenuBar;
// The middle of the bar's menu item (its index) on the screen, where a
// click opens it; wxDefaultPosition when it is not shown.
wxPoint MenuBarItemOnScreen(wxMenuBar& bar, size_t index);
void CloseMenu(wxMenu& menu);

// A top-level window's frame on the screen as the X server has it now:
// under a window manager its border and title bar too, without one the
// window itself. An empty rectangle before the window is realized.
wxRect OuterFrameOf(wxWindow* window);

// Presses a button the way a click does (a wxEVT_BUTTON from the button).
void ClickButton(wxWindow* button);

// The label of the child with this id, "" when there is none.
std::wstring LabelOf(wxWindow* parent, int id);

class wxDialog;

// Runs a modal dialog with run() (its ShowModal or the like) and, once the
// dialog's loop runs, calls drive() inside it. A dialog that drive() left
// open is ended with wxID_ABORT, so that a failed check cannot hang the
// test. What run() returned.
int DriveModal(wxDialog& dialog, const std::function<int()>& run, const std::function<void()>& drive);

class wxUIActionSimulator;

// Input through the X server (the simulator's) as a hand gives it, one
// step at a time, each step waited on by what it causes where something
// shows, and a hand's moment of the running loop where nothing does (a
// press). A press and the move after it that reach the toolkit together
// lose the move, so a drag never gives them back to back.

// Moves the pointer to a point of the screen and runs the loop until the
// pointer is there; false when it did not get there.
bool MovePointerTo(wxUIActionSimulator& hand, const wxPoint& screen);

// The pointer moved to the point and waited for, then the button pressed
// and let go, the loop run a moment after each; false when the pointer did
// not get there.
bool ClickAt(wxUIActionSimulator& hand, const wxPoint& screen);

// Pressed at from, the pointer moved to `to` in steps, each waited on
// until followed(the step's point) holds, then let go. False when the
// pointer did not get to a step or a step was not followed (the button is
// let go then too).
bool DragTo(wxUIActionSimulator& hand, const wxPoint& from, const wxPoint& to, int steps,
            const std::function<bool(const wxPoint&)>& followed);
