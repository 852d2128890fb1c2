// The factories of the data and view pages.
#include "settings/prop_page_data_window.h"
#include "settings/prop_page_view_window.h"
#include "settings/settings_pages_wx.h"

CExPropertyPage* MakeDataPage(CSettingsSheetContext& context) { return new CPropPageData(context); }
// CPropPageView takes the sheet's context as an ISettingsPageContext reference; the opener, a
// by-value parameter, is moved on to avoid another copy.
CExPropertyPage* MakeViewPage(CSettingsSheetContext& context, IViewPageWindows* windows,
                              std::function<void(wxWindow* page)> htmlSettings) {
  return new CPropPageView(context, windows, std::move(htmlSettings));
}
