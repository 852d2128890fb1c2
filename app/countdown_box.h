// What a box that counts seconds down to its default button shows: its
// texts and buttons, the remaining time under the text and, where asked,
// in its title. The wx shell shows it as a modal dialog; the redial and
// auto-disconnect boxes of the dial-up link are made here. GUI thread.
#pragma once

#include "platform/cstring.h"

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
