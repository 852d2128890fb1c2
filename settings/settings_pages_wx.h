// The factories of the settings sheet's eight pages, one per page window
// file (settings/prop_page_<name>_window.cpp). Each returns a new page, not
// yet on a sheet; the sheet it is added to owns it. The context (the
// application and the main window) outlives the page. GUI thread.
#pragma once

#include "settings/settings_page_context.h"

class CExPropertyPage;

CExPropertyPage* MakeAccessPage(ISettingsPageContext& context);
CExPropertyPage* MakeDialupPage(ISettingsPageContext& context);
CExPropertyPage* MakeLanPage(ISettingsPageContext& context);
CExPropertyPage* MakeMailPage(ISettingsPageContext& context);
CExPropertyPage* MakeNewArrivalPage(ISettingsPageContext& context);
CExPropertyPage* MakeViewPage(ISettingsPageContext& context);
CExPropertyPage* MakeOptionPage(ISettingsPageContext& context);
CExPropertyPage* MakeDataPage(ISettingsPageContext& context);
