// The factories of the data and view pages. They sit in a file of their
// own while the sheet's stand-ins still define the same names: the linker
// takes this file only once those are gone, and the page windows link into
// their tests either way.
#include "settings/prop_page_data_window.h"
#include "settings/prop_page_view_window.h"
#include "settings/settings_pages_wx.h"

CExPropertyPage* MakeDataPage(CSettingsSheetContext& context) { return new CPropPageData(context); }
CExPropertyPage* MakeViewPage(CSettingsSheetContext& context) { return new CPropPageView(context); }
