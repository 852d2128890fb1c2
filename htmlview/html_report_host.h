// What the HTML information dialog needs of the window that opened it and
// of the program: the [HtmlMail] settings that keep its place, the save,
// the opener's button that shows it open, links opened from its panes,
// and the notice that it is gone. GUI thread.
#pragma once

#include <functional>

#include "app/app_settings.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IHtmlReportHost {
 public:
  virtual ~IHtmlReportHost() = default;
  virtual const CHtmlMailSettings& HtmlSettings() const = 0;
  virtual void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) = 0;
  virtual void ReserveNeedSave(DWORD bits) = 0;
  // The opener's information button shows the dialog open or closed.
  virtual void SetInfoButtonPressed(bool pressed) = 0;
  // A link clicked in a pane; the program's opener.
  virtual void OpenLink(const CString& url) = 0;
  // The dialog is gone (every way it closes).
  virtual void OnReportClosed() = 0;
};
