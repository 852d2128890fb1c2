// The HTML view's settings taken from the program's: the treatment's
// switches of section HtmlMail, the text font and the zoom of section
// Display, and the exclusion lists of the HTML protections; and the one
// list the view adds to, the senders whose images are never always
// hidden. wx-free; GUI thread.
#pragma once

#include <string>

#include "app/app_settings.h"
#include "app/url_lists.h"
#include "htmlview/mail_html_view_host.h"
#include "platform/collections.h"
#include "platform/cstring.h"

// The exclusion lists as the program keeps them (the main window's lists,
// each saved to its own file).
class IMailHtmlExclusionLists {
 public:
  virtual ~IMailHtmlExclusionLists() = default;
  // Null when the program has no such list now.
  virtual CStringArray* ListOf(UrlList list) = 0;
  virtual CString FileOf(UrlList list) const = 0;
};

// lists: the exclusion lists copied into the treatment's settings (null:
// none, every list empty).
CMailHtmlViewSettings MakeMailHtmlViewSettings(const CAppSettings& settings, int dpi,
                                               IMailHtmlExclusionLists* lists = nullptr);

// Adds the sender to the list "ImgHideAddrExc.txt" and saves the list as
// its editor in the HTML mail settings does; false (with a log line) when
// it is refused: empty once trimmed, a control character in it, or an
// entry equal to it ignoring case already there, or no list.
bool AddImageSenderException(IMailHtmlExclusionLists& lists, const std::wstring& sender);
