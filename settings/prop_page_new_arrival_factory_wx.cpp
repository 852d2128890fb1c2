// The sheet's factory of the new-arrival page, on the main window's sound
// player, the system's program runner and this machine's default sound.
// A file of its own beside the page's window file, so that a program
// linking the page itself does not also take a second factory while a
// stand-in of the sheet's still defines one.
#include "app/main_wnd.h"
#include "app/process_runner.h"
#include "app/startup_defaults.h"
#include "core/main_wnd_messages.h"
#include "settings/prop_page_new_arrival_window.h"
#include "settings/prop_sheet_main.h"
#include "settings/settings_pages_wx.h"

CExPropertyPage* MakeNewArrivalPage(CSettingsSheetContext& context) {
  CMainWnd& wnd = context.mainWnd;
  auto sound = std::make_unique<CMainWndArrivalSound>(wnd);
  CNewArrivalPageDeps deps{wnd.Settings().action,
                           *sound,
                           GetSystemProcessRunner(),
                           [] { return FindDefaultSoundFile(); },
                           [&wnd] { wnd.PostMessage(WM_COMMAND, kCommandConfig, kHintFront); },
                           {},
                           nullptr};
  return new CPropPageNewArrival(deps, std::move(sound));
}
