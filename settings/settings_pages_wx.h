// The factories of the settings sheet's eight pages, one per page window
// file (settings/prop_page_<name>_window.cpp). Each returns a new page, not
// yet on a sheet; the sheet it is added to owns it. The context (the
// application and the main window) outlives the page. GUI thread.
#pragma once

#include <functional>

#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class CExPropertyPage;
class wxWindow;

CExPropertyPage* MakeAccessPage(ISettingsPageContext& context);
CExPropertyPage* MakeDialupPage(ISettingsPageContext& context);
CExPropertyPage* MakeLanPage(ISettingsPageContext& context);
CExPropertyPage* MakeMailPage(ISettingsPageContext& context);
// dialogs, windows, htmlSettings: the other families' windows the page
// reaches (CSheetLinks); empty ones are not built yet.
CExPropertyPage* MakeNewArrivalPage(ISettingsPageContext& context, const CNewArrivalDialogs& dialogs = {});
CExPropertyPage* MakeViewPage(ISettingsPageContext& context, IViewPageWindows* windows = nullptr,
                              std::function<void(wxWindow* page)> htmlSettings = {});
CExPropertyPage* MakeOptionPage(ISettingsPageContext& context);
CExPropertyPage* MakeDataPage(ISettingsPageContext& context);
