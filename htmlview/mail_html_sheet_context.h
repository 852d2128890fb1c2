// What the HTML mail settings sheet needs of the program, apart from the
// toolkit: the [HtmlMail] settings (changed under the settings lock), the
// browsers, the exclusion lists and their files, and the effects of a
// save on the mail window. The program gives the real one; tests give
// their own. GUI thread.
#pragma once

#include <functional>

#include "app/app_settings.h"
#include "app/browser_info.h"
#include "app/url_lists.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IMailHtmlSheetContext {
 public:
  virtual ~IMailHtmlSheetContext() = default;

  // The settings as they stand, and a change made under their lock.
  virtual const CHtmlMailSettings& HtmlSettings() const = 0;
  virtual void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) = 0;
  // The browser list, enumerated again when the Browse page opens.
  virtual CBrowserInfoArray& Browsers() = 0;
  // An exclusion list and the file it is saved to.
  virtual CStringArray& UrlListOf(UrlList list) = 0;
  virtual CString UrlListFile(UrlList list) const = 0;

  virtual void ReserveNeedSave(DWORD bits) = 0;
  // Fake-link detection changed: every stored mail's HTML warning goes.
  virtual void ResetHtmlWarning() = 0;
  // A page saved a change: the open mail window reloads (its marks and
  // its HTML view, with the detection patterns built again).
  virtual void ReloadMailWindow() = 0;
  virtual bool IsMailWindowOpen() const = 0;
  // The opener's settings button shows the sheet open or closed.
  virtual void SetSettingsButtonPressed(bool pressed) = 0;
  // The sheet is gone (every way it closes).
  virtual void OnSheetClosed() = 0;
  virtual void OpenHelp(const CString& page) = 0;
};
