// The sheet's factory of the new-arrival page, on the main window's sound
// player, the system's program runner, this machine's default sound and
// the notification windows' setting dialogs.
#include "app/main_wnd.h"
#include "app/process_runner.h"
#include "app/startup_defaults.h"
#include "core/main_wnd_messages.h"
#include "settings/prop_page_new_arrival_window.h"
#include "settings/prop_sheet_main.h"
#include "settings/settings_pages_wx.h"

CExPropertyPage* MakeNewArrivalPage(CSettingsSheetContext& context, const CNewArrivalDialogs& dialogs) {
  CMainWnd& wnd = context.mainWnd;
  auto sound = std::make_unique<CMainWndArrivalSound>(wnd);
  CNewArrivalPageDeps deps{wnd.Settings().action,
                           *sound,
                           GetSystemProcessRunner(),
                           [] { return FindDefaultSoundFile(); },
                           [&wnd] { wnd.PostMessage(WM_COMMAND, kCommandConfig, kHintFront); },
                           dialogs,
                           nullptr};
  return new CPropPageNewArrival(deps, std::move(sound));
}
