// Stand-ins for the pages whose own window files have not joined the
// program yet: each is a page with its tab title and nothing on it, so the
// sheet shows all eight tabs in their order. The real page's window file
// defines its factory, and its stand-in goes from here then.
#include "controls/ex_property_sheet_window.h"
#include "settings/settings_pages_wx.h"

namespace {

CExPropertyPage* MakePlaceholder(const wchar_t* title) { return new CExPropertyPage(CString(title)); }

}  // namespace

CExPropertyPage* MakeAccessPage(CSettingsSheetContext&) { return MakePlaceholder(L"アクセス"); }
CExPropertyPage* MakeDialupPage(CSettingsSheetContext&) { return MakePlaceholder(L"ダイヤル"); }
CExPropertyPage* MakeLanPage(CSettingsSheetContext&) { return MakePlaceholder(L"LAN"); }
CExPropertyPage* MakeNewArrivalPage(CSettingsSheetContext&) { return MakePlaceholder(L"新着動作"); }
CExPropertyPage* MakeViewPage(CSettingsSheetContext&) { return MakePlaceholder(L"表示"); }
CExPropertyPage* MakeDataPage(CSettingsSheetContext&) { return MakePlaceholder(L"データ"); }
