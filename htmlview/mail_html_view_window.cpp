#include "htmlview/mail_html_view_window.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <map>
#include <memory>
#include <string>

#include "app/icon_menu.h"
#include "controls/find_dlg_window.h"
#include "controls/icon_menu_wx.h"
#include "htmlview/element_tooltip_window.h"
#include "htmlview/mail_html_view.h"
#include "platform/codepage.h"

namespace {

// The page's address: a scheme of our own whose every request is refused,
// so the page has an origin of its own that owns nothing and reaches
// nothing (never a file).
constexpr const char* kScheme = "quillon-mail";
constexpr const char* kPageUri = "quillon-mail://view/";
// The world our own script runs in, apart from any script of the page.
constexpr const char* kWorld = "quillonview";
constexpr const char* kChannel = "quillonview";

// Hover, clicks, menus, the selection and the scroll position, reported
// from the isolated world. The page's script (when a mail enables it)
// sees none of this and cannot post to the channel.
constexpr const char* kViewScript = R"JS(
(function() {
  if (window.__quillonView) return;
  window.__quillonView = true;
  function post(s) { try { window.webkit.messageHandlers.quillonview.postMessage(s); } catch (e) {} }
  function indexOf(t) {
    for (var e = t; e; e = e.parentNode) {
      if (e.nodeType === 1 && e.hasAttribute('quillonindex')) return e.getAttribute('quillonindex');
    }
    return '-1';
  }
  document.addEventListener('click', function(ev) {
    ev.preventDefault(); ev.stopPropagation(); post('click\u0001' + indexOf(ev.target));
  }, true);
  document.addEventListener('auxclick', function(ev) { ev.preventDefault(); ev.stopPropagation(); }, true);
  document.addEventListener('submit', function(ev) { ev.preventDefault(); ev.stopPropagation(); }, true);
  document.addEventListener('contextmenu', function(ev) {
    ev.preventDefault(); post('menu\u0001' + indexOf(ev.target));
  }, true);
  document.addEventListener('mousemove', function(ev) { post('move\u0001' + indexOf(ev.target)); }, true);
  document.addEventListener('mouseout', function(ev) {
    post('out\u0001' + (ev.relatedTarget ? '1' : '0'));
  }, true);
  document.addEventListener('wheel', function() { post('wheel'); }, {capture: true, passive: true});
  document.addEventListener('selectionchange', function() {
    var s = window.getSelection(); var plain = s ? s.toString() : ''; var html = '';
    if (s && s.rangeCount > 0 && !s.isCollapsed) {
      var d = document.createElement('div');
      for (var i = 0; i < s.rangeCount; ++i) d.appendChild(s.getRangeAt(i).cloneContents());
      html = d.innerHTML;
    }
    post('sel\u0001' + plain + '\u0001' + html);
  });
  window.addEventListener('scroll', function() {
    var t = document.documentElement.scrollTop || (document.body ? document.body.scrollTop : 0);
    post('scroll\u0001' + t);
  }, {passive: true});
})();
)JS";

// Once per process: the scheme of our origin (every request to it fails),
// no cache and no cookies for the web context the views share.
void PrepareContext(WebKitWebContext* context, int* refused) {
  static bool done = false;
  if (done) return;
  done = true;
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context, kScheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        ++*static_cast<int*>(data);
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      },
      refused, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_no_access(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
}

int g_refusedSchemeRequests = 0;

class CViewWindow final : public CMailHtmlViewWindow, private IMailHtmlViewWindow {
 public:
  CViewWindow(wxWindow* parent, IMailHtmlViewHost& host, IHtmlTreatmentLog* log)
      : CMailHtmlViewWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0)), m_view(host, log) {
    m_pWeb = wxWebView::New(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxWebViewBackendWebKit);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pWeb, 1, wxEXPAND);
    SetSizer(sizer);
    m_pNative = static_cast<WebKitWebView*>(m_pWeb->GetNativeBackend());
    Defend();
    m_view.AttachWindow(this);
    m_tip.Attach(m_pWeb);
    // The toolkit's first look at a key, before WebKit's.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      const int code = e.GetKeyCode();
      if (code >= WXK_F1 && code <= WXK_F24 && m_view.OnKeyDown(code - WXK_F1 + 1)) return;
      e.Skip();
    });
    m_pWeb->Bind(wxEVT_WEBVIEW_NAVIGATING, &CViewWindow::OnNavigating, this);
    m_pWeb->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CViewWindow::OnNewWindow, this);
    // Only the ends of our own page count (not the toolkit's first blank
    // page, nor a frame's).
    m_pWeb->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
      if (e.GetURL().ToStdString() == kPageUri) LoadEnded(false);
    });
    m_pWeb->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& e) {
      if (e.GetURL().ToStdString() == kPageUri || e.GetURL().empty()) LoadEnded(true);
    });
  }

  ~CViewWindow() override {
    for (auto& [id, timer] : m_timers) timer->Stop();
    if (m_pNative) {
      g_signal_handlers_disconnect_by_data(m_pNative, this);
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_pNative);
      if (content) g_signal_handlers_disconnect_by_data(content, this);
    }
    m_view.AttachWindow(nullptr);
    if (m_pFind) m_pFind->Destroy();
  }

  CMailHtmlView& View() override { return m_view; }
  int GetRefusedRequestCount() const override { return g_refusedSchemeRequests; }

 private:
  // --- the defences --------------------------------------------------------------
  void Defend() {
    if (!m_pNative) return;
    PrepareContext(webkit_web_view_get_context(m_pNative), &g_refusedSchemeRequests);
    WebKitSettings* s = webkit_web_view_get_settings(m_pNative);
    // Our own script runs through the API; the page's only when the mail
    // enables it (LoadPage).
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_enable_javascript_markup(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // Hyperlink auditing has no switch in this engine any longer: the
    // treatment drops every ping attribute and the policy's connect-src
    // 'none' stops a ping the treatment missed. DNS prefetching is set by
    // name (its setter is deprecated).
    g_object_set(G_OBJECT(s), "enable-dns-prefetching", FALSE, nullptr);
    webkit_settings_set_enable_page_cache(s, FALSE);
    webkit_settings_set_enable_html5_local_storage(s, FALSE);
    webkit_settings_set_enable_html5_database(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_media(s, FALSE);
    webkit_settings_set_enable_media_stream(s, FALSE);
    webkit_settings_set_enable_mediasource(s, FALSE);
    webkit_settings_set_enable_encrypted_media(s, FALSE);
    webkit_settings_set_enable_webaudio(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(s, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(m_pNative);
    if (data) {
      WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
      if (cookies) webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_pNative);
    webkit_user_content_manager_register_script_message_handler_in_world(content, kChannel, kWorld);
    g_signal_connect(content, "script-message-received::quillonview", G_CALLBACK(&CViewWindow::OnScriptMessage),
                     this);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(kViewScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(m_pNative, "decide-policy", G_CALLBACK(&CViewWindow::OnDecidePolicy), this);
    g_signal_connect(m_pNative, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                               WebKitHitTestResult*, gpointer) -> gboolean {
                       return TRUE;  // our menu comes from the page's report
                     }),
                     this);
    g_signal_connect(m_pNative, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer data) -> GtkWidget* {
                       static_cast<CViewWindow*>(data)->m_view.OnNewWindowRequest(L"");
                       return nullptr;
                     }),
                     this);
    g_signal_connect(m_pNative, "key-press-event", G_CALLBACK(&CViewWindow::OnKeyPress), this);
    g_signal_connect(m_pNative, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                       webkit_permission_request_deny(request);
                       return TRUE;
                     }),
                     this);
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<CViewWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : "";
    const std::wstring wuri = Utf8ToWide(uri ? uri : "");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      self->m_view.OnNewWindowRequest(wuri);
      return TRUE;
    }
    ENavigation kind = ENavigation::Other;
    switch (webkit_navigation_action_get_navigation_type(action)) {
      case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: kind = ENavigation::Link; break;
      case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: kind = ENavigation::Form; break;
      case WEBKIT_NAVIGATION_TYPE_RELOAD: kind = ENavigation::Reload; break;
      default: break;
    }
    if (kind == ENavigation::Other && self->m_bOurLoadPending && uri && std::string(uri) == kPageUri &&
        !webkit_navigation_action_is_user_gesture(action)) {
      kind = ENavigation::OurLoad;
    }
    if (kind == ENavigation::OurLoad) self->m_bOurLoadPending = false;
    if (self->m_view.OnNavigationRequest(kind, wuri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // The toolkit's own notice of a navigation: a second wall, for anything
  // that did not come through the decision above.
  void OnNavigating(wxWebViewEvent& event) {
    if (event.GetURL().ToStdString() != kPageUri) event.Veto();
  }

  void OnNewWindow(wxWebViewEvent& event) { m_view.OnNewWindowRequest(event.GetURL().ToStdWstring()); }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<CViewWindow*>(data);
    int f = 0;
    if (key->keyval >= GDK_KEY_F1 && key->keyval <= GDK_KEY_F24) f = static_cast<int>(key->keyval - GDK_KEY_F1) + 1;
    if (f == 0) return FALSE;
    return self->m_view.OnKeyDown(f) ? TRUE : FALSE;
  }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<CViewWindow*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    self->OnMessage(message);
  }

  void OnMessage(const std::string& message) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
      const size_t end = message.find('\x01', pos);
      parts.push_back(message.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    const std::string& kind = parts[0];
    auto number = [&](size_t i) {
      if (i >= parts.size()) return -1;
      try {
        return std::stoi(parts[i]);
      } catch (...) {
        return -1;
      }
    };
    const wxPoint cursor = wxGetMousePosition();
    if (kind == "click") {
      m_view.OnDocClick(number(1));
    } else if (kind == "menu") {
      // After the page's event: the menu is modal.
      const int index = number(1);
      CallAfter([this, index] { m_view.OnDocContextMenu(index); });
    } else if (kind == "move") {
      m_view.OnDocMouseMove(number(1), cursor.x, cursor.y);
    } else if (kind == "out") {
      const wxPoint client = m_pWeb->ScreenToClient(cursor);
      const wxSize size = m_pWeb->GetClientSize();
      const bool inside = client.x >= 0 && client.y >= 0 && client.x < size.x && client.y < size.y;
      m_view.OnDocMouseOut(inside && parts.size() > 1 && parts[1] == "1");
    } else if (kind == "wheel") {
      m_view.OnDocMouseWheel();
    } else if (kind == "sel") {
      m_strSelPlain = parts.size() > 1 ? Utf8ToWide(parts[1]) : std::wstring();
      m_strSelHtml = parts.size() > 2 ? Utf8ToWide(parts[2]) : std::wstring();
    } else if (kind == "scroll") {
      m_nScrollTop = std::max(0, number(1));
    }
  }

  void LoadEnded(bool failed) { m_view.OnLoadFinished(failed); }

  // --- IMailHtmlViewWindow ------------------------------------------------------------
  void LoadPage(const std::wstring& page, bool scripts) override {
    if (!m_pNative) return;
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(m_pNative), scripts ? TRUE : FALSE);
    m_strSelPlain.clear();
    m_strSelHtml.clear();
    m_nScrollTop = 0;
    m_bOurLoadPending = true;
    const std::string utf8 = WideToUtf8(page);
    webkit_web_view_load_html(m_pNative, utf8.c_str(), kPageUri);
  }

  void StopLoading() override {
    if (m_pNative) webkit_web_view_stop_loading(m_pNative);
  }

  void SetZoomPercent(int percent) override {
    if (!m_pNative) return;
    // GTK scales the page by its own factor already.
    const int factor = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_pNative)));
    webkit_web_view_set_zoom_level(m_pNative, percent / 100.0 / factor);
  }

  void SetTimer(int id, int ms) override {
    auto& timer = m_timers[id];
    if (!timer) {
      timer = std::make_unique<wxTimer>();
      timer->Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { m_view.OnTimer(id); });
    }
    timer->StartOnce(std::max(ms, 1));
  }

  void KillTimer(int id) override {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->Stop();
  }

  void ShowWindow(bool show) override { Show(show); }

  void SelectAll() override {
    if (m_pNative) webkit_web_view_execute_editing_command(m_pNative, WEBKIT_EDITING_COMMAND_SELECT_ALL);
  }

  void Copy() override {
    if (m_pNative) webkit_web_view_execute_editing_command(m_pNative, WEBKIT_EDITING_COMMAND_COPY);
  }

  void ShowFind() override {
    if (m_pFind) {
      m_pFind->Raise();
      return;
    }
    auto* dlg = new CFindDlg(this, &m_pFind);
    const bool made = dlg->Show(
        L"Mail", L"検索", CString(), CString(), CString(),
        [this](const CString& text, UINT flags, wxWindow*) { Find(text, flags); }, CFindDlg::FilterFn(), false);
    if (!made) {
      dlg->Destroy();
      return;
    }
    dlg->Show();
  }

  void Find(const CString& text, UINT flags) {
    if (!m_pNative) return;
    WebKitFindController* find = webkit_web_view_get_find_controller(m_pNative);
    const std::string utf8 = WideToUtf8(text.view());
    const char* current = webkit_find_controller_get_search_text(find);
    if ((flags & kFindNewText) || !current || utf8 != current) {
      guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
      if (flags & kFindPrev) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
      webkit_find_controller_search(find, utf8.c_str(), options, G_MAXUINT);
      return;
    }
    if (flags & kFindPrev) {
      webkit_find_controller_search_previous(find);
    } else {
      webkit_find_controller_search_next(find);
    }
  }

  std::wstring GetSelectionText(bool plain) override { return plain ? m_strSelPlain : m_strSelHtml; }
  int GetScrollTop() override { return m_nScrollTop; }

  void SetScrollTop(int top) override {
    if (!m_pNative) return;
    const std::string script = "(document.scrollingElement || document.documentElement).scrollTop = " +
                               std::to_string(top) + ";";
    webkit_web_view_evaluate_javascript(m_pNative, script.c_str(), -1, kWorld, nullptr, nullptr, nullptr, nullptr);
  }

  UINT TrackMenu(const CIconPopupMenu& menu, int dy) override {
    const int px = SmallIconSize();
    std::unique_ptr<wxMenu> shown(BuildWxMenu(menu, px));
    UINT command = 0;
    shown->Bind(wxEVT_MENU, [&command](wxCommandEvent& e) { command = CommandFromWxMenuId(e.GetId()); });
    const wxPoint at = ScreenToClient(wxGetMousePosition()) + wxPoint(0, dy);
    PopupMenu(shown.get(), at);
    return command;
  }

  bool RunShowImagesDialog(const std::wstring& sender, std::wstring& exclude) override;

  void GetCursorPos(int& x, int& y) override {
    const wxPoint p = wxGetMousePosition();
    x = p.x;
    y = p.y;
  }

  IElementToolTip& ToolTip() override { return m_tip; }

  int SmallIconSize() override {
    const int px = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X, this);
    return px > 0 ? px : 16;
  }

  bool OpenInTextViewer(const std::string& path, std::wstring& error) override {
    // The text/plain handler, not the one of the file's type: a ".html"
    // file would open in a browser.
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!app) {
      error = L"no program for text/plain";
      return false;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GList files{file, nullptr, nullptr};
    GError* failure = nullptr;
    const gboolean ok = g_app_info_launch(app, &files, nullptr, &failure);
    if (!ok) error = Utf8ToWide(failure ? failure->message : "launch failed");
    if (failure) g_error_free(failure);
    g_object_unref(file);
    g_object_unref(app);
    return ok != FALSE;
  }

  CMailHtmlView m_view;
  wxWebView* m_pWeb = nullptr;
  WebKitWebView* m_pNative = nullptr;
  CElementToolTipCtrl m_tip;
  CFindDlg* m_pFind = nullptr;
  std::map<int, std::unique_ptr<wxTimer>> m_timers;
  std::wstring m_strSelPlain, m_strSelHtml;
  int m_nScrollTop = 0;
  bool m_bOurLoadPending = false;
};

}  // namespace

#include "htmlview/mail_html_show_img_dlg_window.h"

bool CViewWindow::RunShowImagesDialog(const std::wstring& sender, std::wstring& exclude) {
  CMailHtmlShowImgDlg dlg(this, sender);
  if (dlg.ShowModal() != wxID_OK) return false;
  exclude = dlg.Logic().AddressToAdd();
  return true;
}

CMailHtmlViewWindow* CreateMailHtmlView(wxWindow* parent, IMailHtmlViewHost& host, IHtmlTreatmentLog* log) {
  return new CViewWindow(parent, host, log);
}
