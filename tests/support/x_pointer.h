// The pointer moved and its button pressed as a user's hand does it, for
// the program tests that reach the program's windows through the X server
// (xdotool on the test's display): one step at a time, each step waited on
// by what it causes where something shows (the pointer's place, a window
// following a drag), by the program's coming round where nothing does (a
// press; a hand's moment where the test has no program to ask). Never
// one xdotool chain of press, moves and release: a program that is busy
// when they come finds them all at once, and the toolkit then takes the
// press and the release without the moves between. Header only; the
// test's thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace x_pointer {

// The output of a command line of the test's own (fixed words and numbers
// only).
inline std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// NAME's number in xdotool's --shell output ("X=200\n..."); fallback when
// it has none.
inline long ShellValue(const std::string& shell, const std::string& name, long fallback = -1) {
  const std::string key = name + "=";
  for (size_t at = shell.find(key); at != std::string::npos; at = shell.find(key, at + 1))
    if (at == 0 || shell[at - 1] == '\n') return std::strtol(shell.c_str() + at + key.size(), nullptr, 10);
  return fallback;
}

// Polls done() until it holds or ms pass; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The moment a hand takes between two steps that show nothing of
// themselves (a press before the move that follows it).
inline void HandsMoment() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

struct Pointer {
  long x = -1, y = -1;
  long window = -1;  // what xdotool names under it (see PointOver)
};

inline Pointer Where() {
  const std::string shell = Run("xdotool getmouselocation --shell 2>/dev/null");
  return {ShellValue(shell, "X"), ShellValue(shell, "Y"), ShellValue(shell, "WINDOW")};
}

inline long RootWindow() {
  return std::strtol(Run("xwininfo -root | awk '/Window id:/{print $4}'").c_str(), nullptr, 16);
}

// The place of the first window whose name matches the pattern (an
// extended regular expression, as xdotool search takes it); found false
// while there is none.
struct Place {
  bool found = false;
  long x = 0, y = 0, width = 0, height = 0;
};

inline Place PlaceOf(const std::string& namePattern) {
  const std::string shell =
      Run("xdotool search --name '" + namePattern + "' getwindowgeometry --shell 2>/dev/null | head -n 6");
  Place p;
  p.x = ShellValue(shell, "X");
  p.y = ShellValue(shell, "Y");
  p.width = ShellValue(shell, "WIDTH");
  p.height = ShellValue(shell, "HEIGHT");
  p.found = p.width > 0 && p.height > 0;
  return p;
}

// Moves the pointer to x, y and waits until the X server has it there.
inline bool MoveTo(long x, long y) {
  Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
  return WaitUntil([&] {
    const Pointer p = Where();
    return p.x == x && p.y == y;
  });
}

// The first point of the rows y0, y0 + step, ... y1 and the columns x0,
// x0 + step, ... x1 at which the pointer is over the named window (over
// its shape, for a shaped window: its letters), found false when none is;
// the pointer is left there. Over a window of no window manager's xdotool
// names no window, and over the root the root: a point inside the
// window's place that is not over the root is over the window.
struct Found {
  bool found = false;
  long x = 0, y = 0;
};

inline Found PointOver(const std::string& namePattern, long x0, long x1, long y0, long y1, long step) {
  const Place place = PlaceOf(namePattern);
  if (!place.found) return {};
  const long root = RootWindow();
  for (long y = y0; y <= y1; y += step)
    for (long x = x0; x <= x1; x += step) {
      if (x < place.x || y < place.y || x >= place.x + place.width || y >= place.y + place.height) continue;
      if (MoveTo(x, y) && Where().window != root) return {true, x, y};
    }
  return {};
}

inline void Press(int button = 1) { Run("xdotool mousedown " + std::to_string(button)); }
inline void Release(int button = 1) { Run("xdotool mouseup " + std::to_string(button)); }

// What tells that the program has taken the input given so far (its loop
// has come round to a request sent after it: ProgramTest::CaughtUp), for a
// step that shows nothing of itself; false when it did not come. Without
// one, a hand's moment stands in for it.
using CaughtUp = std::function<bool()>;

inline bool Settle(const CaughtUp& caughtUp) {
  if (caughtUp) return caughtUp();
  HandsMoment();
  return true;
}

// A click at x, y: the pointer moved there and waited for, then the
// button pressed and let go once the program has taken the press. False
// when the pointer did not get there or the program did not come round.
inline bool ClickAt(long x, long y, const CaughtUp& caughtUp = nullptr, int button = 1) {
  if (!MoveTo(x, y) || !Settle(caughtUp)) return false;
  Press(button);
  const bool taken = Settle(caughtUp);
  Release(button);
  return taken;
}

// Drags the window named by the pattern by dx, dy from the point x, y over
// it: the button pressed there and, once the program has taken the press,
// the pointer moved in steps, each step waited on until the window has
// followed the pointer (it keeps the pointer's offset), then let go. A
// move that comes together with the press is lost in the toolkit (it takes
// the press, not the move): hence the wait between them. False with what
// went wrong in why; the button is let go in every case.
inline bool DragWindow(const std::string& namePattern, long x, long y, long dx, long dy, int steps,
                       std::string* why, const CaughtUp& caughtUp = nullptr) {
  auto fail = [&](const std::string& what) {
    Release();
    if (why) *why = what;
    return false;
  };
  const Place start = PlaceOf(namePattern);
  if (!start.found) return fail("no window named " + namePattern);
  if (!MoveTo(x, y)) return fail("the pointer did not get to " + std::to_string(x) + "," + std::to_string(y));
  if (!Settle(caughtUp)) return fail("the program did not take the pointer's move");
  Press();
  if (!Settle(caughtUp)) return fail("the program did not take the press");
  for (int i = 1; i <= steps; ++i) {
    const long tx = x + dx * i / steps, ty = y + dy * i / steps;
    if (!MoveTo(tx, ty)) return fail("the pointer did not get to " + std::to_string(tx) + "," + std::to_string(ty));
    const long wx = start.x + (tx - x), wy = start.y + (ty - y);
    Place now;
    if (!WaitUntil([&] {
          now = PlaceOf(namePattern);
          return now.found && now.x == wx && now.y == wy;
        }))
      return fail("step " + std::to_string(i) + ": the window is at " + std::to_string(now.x) + "," +
                  std::to_string(now.y) + ", not at " + std::to_string(wx) + "," + std::to_string(wy));
  }
  Release();
  return true;
}

}  // namespace x_pointer
