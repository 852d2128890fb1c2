// CMailHtmlPropSheet: the modeless sheet "HTMLメールの設定" (every page) or
// "ブラウザの設定" (the browser and link pages only) and its four pages,
// on the program's property sheet. The rules are mail_html_prop_pages.h's;
// what it needs of the program comes through IMailHtmlSheetContext. At
// most one is open; it tells the context when it is gone. GUI thread.
#pragma once

#include "controls/ex_property_sheet_window.h"
#include "htmlview/mail_html_prop_pages.h"
#include "htmlview/mail_html_sheet_context.h"

class CMailHtmlPropSheet : public CExPropertySheet {
 public:
  CMailHtmlPropSheet(wxWindow* parent, IMailHtmlSheetContext& context, int mode);

  int GetMode() const { return m_nMode; }
  IMailHtmlSheetContext& Context() { return m_context; }
  // Every way the sheet goes ends here: the position and page are kept,
  // the save reserved and the mail window reloaded as the close asks.
  bool Destroy() override;

 protected:
  void OnInitDialog() override;

 private:
  IMailHtmlSheetContext& m_context;
  int m_nMode;
  int m_nStoredPage = 0;
  wxPoint m_placed;
  bool m_bClosing = false;
};

// Opens the sheet in mode (kMailHtmlSheetAll or kMailHtmlSheetBrowserOnly)
// and shows it; null when it could not be made. The page shown first is
// the stored one in mode 1.
CMailHtmlPropSheet* OpenMailHtmlPropSheet(wxWindow* parent, IMailHtmlSheetContext& context, int mode);
