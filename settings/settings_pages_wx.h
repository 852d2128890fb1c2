// The factories of the settings sheet's eight pages, one per page window
// file (settings/prop_page_<name>_window.cpp). Each returns a new page, not
// yet on a sheet; the sheet it is added to owns it. The context (the
// application and the main window) outlives the page. GUI thread.
#pragma once

#include <functional>

#include "settings/settings_context.h"
#include "settings/settings_page_links.h"

class CExPropertyPage;

CExPropertyPage* MakeAccessPage(CSettingsSheetContext& context);
CExPropertyPage* MakeDialupPage(CSettingsSheetContext& context);
CExPropertyPage* MakeLanPage(CSettingsSheetContext& context);
CExPropertyPage* MakeMailPage(CSettingsSheetContext& context);
// dialogs, windows, htmlSettings: the other families' windows the page
// reaches (CSheetLinks); empty ones are not built yet.
CExPropertyPage* MakeNewArrivalPage(CSettingsSheetContext& context, const CNewArrivalDialogs& dialogs = {});
CExPropertyPage* MakeViewPage(CSettingsSheetContext& context, IViewPageWindows* windows = nullptr,
                              std::function<void(wxWindow* page)> htmlSettings = {});
CExPropertyPage* MakeOptionPage(CSettingsSheetContext& context);
CExPropertyPage* MakeDataPage(CSettingsSheetContext& context);
