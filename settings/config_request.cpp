/*
 * Turns the command's parameter into a request, testing the hint bit first so that a hint selects
 * no page.
 */
#include "settings/config_request.h"

CConfigRequest DecideConfigRequest(LPARAM lParam, int pageCount) {
  CConfigRequest r;
  if (lParam & kConfigHintBit) {
    r.hint = lParam;
    return r;
  }
  // Page 8 (Data) gives tab 7 with the keep count focused; 0 or a number beyond pageCount leaves
  // the tab at -1.
  if (lParam >= 1 && lParam <= pageCount) {
    r.pageTabIndex = static_cast<int>(lParam) - 1;
    r.focusKeepCount = lParam == static_cast<LPARAM>(EConfigPage::Data);
  }
  return r;
}
