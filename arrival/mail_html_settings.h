// The HTML view's settings taken from the program's: the treatment's
// switches of section HtmlMail, the text font and the zoom of section
// Display. wx-free; GUI thread.
#pragma once

#include "app/app_settings.h"
#include "htmlview/mail_html_view_host.h"

CMailHtmlViewSettings MakeMailHtmlViewSettings(const CAppSettings& settings, int dpi);
