// CCountdownBox: the rules of a box that counts seconds down to its
// default button: its texts and buttons, the remaining time under the
// text and, where asked, in its title, and the end with the default
// button when the time is up. The window (countdown_box_window.h) asks
// Tick(now) on a timer and only shows the Step it gets back. The redial
// and auto-disconnect boxes of the dial-up link are made here. GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

struct CCountdownBoxContent {
  CString title;
  CString text;
  // The line under the text: one %s, the remaining time.
  CString countdownFormat;
  // The title while it counts ("%2d:%02d", minutes and seconds); empty:
  // the title stays.
  CString titleFormat;
  int seconds = 0;  // 0 or less: no countdown
  CString firstButton;
  CString secondButton;
  // The button the countdown ends with (1 or 2); closing the box is the
  // second button.
  int defaultButton = 1;
  bool warningIcon = false;  // else the information icon
  bool startMinimised = false;
};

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
    int endWith = 0;    // 1 or 2: the box ends now with that button
  };
  // The box opens at nowMs: what it shows first. A box without a
  // countdown never ends by itself.
  Step Start(ULONGLONG nowMs);
  // Later, on the window's timer: the seconds left are counted from the
  // start by the clock, so a late or missed tick neither stretches nor
  // shortens the time. The end comes once.
  Step Tick(ULONGLONG nowMs);

  // The button of a box closed by the user (its close box or Escape).
  static constexpr int kCloseButton = 2;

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
