// CMailHtmlViewWindow: the mail HTML view's window, the web engine's view
// (mail_web_engine_wx.h: wxWebView on WebKit2GTK, a module opened with the
// first view) that only displays the page CMailHtmlView has treated,
// defended in layers: the page is loaded from memory under an empty
// private origin of its own (never a file), the page's scripts stay off
// unless the mail enables them, a Content-Security-Policy of the mail's
// switches stands first in its head, every navigation but our own load and
// every new window is refused, and no cookies, storage, cache, prefetch,
// media, hyperlink auditing or developer tools exist for it. Hover,
// selection and scroll come from our own script in an isolated world.
// Without the engine the window says so and every load fails at once.
//
// Made by CreateMailHtmlView in the host's window; the host's window owns
// it (it goes with its parent). GUI thread only.
#pragma once

#include <wx/panel.h>

#include <memory>
#include <string>

class CMailHtmlView;
class IMailHtmlViewHost;
class IHtmlTreatmentLog;

class CMailHtmlViewWindow : public wxPanel {
 public:
  // The rules of the view (owned by the window).
  virtual CMailHtmlView& View() = 0;
  // The number of requests the page's web process has asked the network
  // for since the last load (tests and the log: always 0 while it holds).
  virtual int GetRefusedRequestCount() const = 0;
  // Runs a script of ours (UTF-8) in the page's isolated world, as the
  // view's own script runs (the program's test hooks click through it).
  virtual void RunViewScript(const std::string& script) = 0;

 protected:
  using wxPanel::wxPanel;
};

// The view's control id in the host's tables. The toolkit takes window ids
// below 32767 only, so the window itself has an id of the toolkit's.
constexpr int kIdMailHtmlView = 0xE900;

// Makes the view as a visible child of parent with an empty rectangle;
// the host sizes it. host and log outlive it.
CMailHtmlViewWindow* CreateMailHtmlView(wxWindow* parent, IMailHtmlViewHost& host, IHtmlTreatmentLog* log = nullptr);
