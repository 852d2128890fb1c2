// The factories of the settings sheet's eight pages, one per page window
// file (settings/prop_page_<name>_window.cpp). Each returns a new page, not
// yet on a sheet; the sheet it is added to owns it. The context (the
// application and the main window) outlives the page. GUI thread.
#pragma once

#include "settings/settings_context.h"

class CExPropertyPage;

CExPropertyPage* MakeAccessPage(CSettingsSheetContext& context);
CExPropertyPage* MakeDialupPage(CSettingsSheetContext& context);
CExPropertyPage* MakeLanPage(CSettingsSheetContext& context);
CExPropertyPage* MakeMailPage(CSettingsSheetContext& context);
CExPropertyPage* MakeNewArrivalPage(CSettingsSheetContext& context);
CExPropertyPage* MakeViewPage(CSettingsSheetContext& context);
CExPropertyPage* MakeOptionPage(CSettingsSheetContext& context);
CExPropertyPage* MakeDataPage(CSettingsSheetContext& context);
