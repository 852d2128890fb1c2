// What command 301 (open the settings sheet) asks of the sheet: a hint
// passed on to it (bit 0x1000 set), or a page to activate by its 1-based
// place in the tab order; anything else only opens or activates the sheet.
#pragma once

#include "core/main_wnd_messages.h"
#include "platform/types.h"

// The sheet's pages in tab order (kConfigPageCount of them).
enum class EConfigPage { Access = 1, DialUp, Lan, Mail, NewArrival, View, Option, Data };
constexpr LPARAM kConfigHintBit = 0x1000;
// The sheet's own command that takes the hint.
constexpr WPARAM kCommandConfigHint = 1124;
// The Data page's keep-count edit, focused when that page is asked for.
constexpr int kIdcDeletedMailKeepCount = 1296;

struct CConfigRequest {
  LPARAM hint = 0;        // non-zero: post kCommandConfigHint with it
  int pageTabIndex = -1;  // 0-based tab to activate, -1 none
  bool focusKeepCount = false;
};
CConfigRequest DecideConfigRequest(LPARAM lParam, int pageCount = kConfigPageCount);
