// The commands the main window posts to itself with the user's answer to a
// question it asked (lParam 1: OK, yes, keep; 0: Cancel, no, the default).
// They are the main window's own: nothing outside the program sends them.
#pragma once

#include "platform/types.h"

constexpr WPARAM kCmdAnswerNoDialupEntry = 650;   // set the dial-up entry now?
constexpr WPARAM kCmdAnswerRedial = 651;          // redial after a failed dial-up?
constexpr WPARAM kCmdAnswerAutoDisconnect = 652;  // keep the link after the cycle?
