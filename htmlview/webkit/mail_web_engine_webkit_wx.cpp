// The mail HTML view's web engine on wxWebView and WebKit2GTK, built as the
// module kMailWebEngineModule (mail_web_engine_wx.h): the only code of the
// program that calls WebKit. It sees that header only, and links nothing
// of the program's own: what it reports goes to the view through the sink.
//
// The engine's defences: the page is loaded from memory under an empty
// private origin of its own (never a file), the page's scripts stay off
// unless the view enables them, every navigation but the view's own load
// and every new window is refused, and no cookies, storage, cache,
// prefetch, media, hyperlink auditing or developer tools exist for it.
// The view's script runs in an isolated world the page cannot see.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <string>
#include <type_traits>

#include "htmlview/mail_web_engine_wx.h"

namespace {

// The page's address: a scheme of our own whose every request is refused,
// so the page has an origin of its own that owns nothing and reaches
// nothing (never a file).
constexpr const char* kScheme = "quillon-mail";
constexpr const char* kPageUri = "quillon-mail://view/";
// The world the view's script runs in, apart from any script of the page,
// and the channel it posts to.
constexpr const char* kWorld = "quillonview";
constexpr const char* kChannel = "quillonview";

int g_refusedSchemeRequests = 0;

// Once per process: the scheme of our origin (every request to it fails),
// no cache and no cookies for the web context the views share.
void PrepareContext(WebKitWebContext* context) {
  static bool done = false;
  if (done) return;
  done = true;
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context, kScheme,
      [](WebKitURISchemeRequest* request, gpointer) {
        ++g_refusedSchemeRequests;
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      },
      nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_no_access(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
}

class CWebKitEngine final : public IMailWebEngine {
 public:
  CWebKitEngine(wxWindow* parent, IMailWebEngineSink& sink, const char* viewScript) : m_sink(sink) {
    m_pWeb = wxWebView::New(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxWebViewBackendWebKit);
    if (!m_pWeb) return;
    m_pNative = static_cast<WebKitWebView*>(m_pWeb->GetNativeBackend());
    Defend(viewScript);
    m_pWeb->Bind(wxEVT_WEBVIEW_NAVIGATING, &CWebKitEngine::OnNavigating, this);
    m_pWeb->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CWebKitEngine::OnNewWindow, this);
    m_pWeb->Bind(wxEVT_WEBVIEW_LOADED, &CWebKitEngine::OnLoaded, this);
    m_pWeb->Bind(wxEVT_WEBVIEW_ERROR, &CWebKitEngine::OnError, this);
  }

  ~CWebKitEngine() override {
    if (m_pNative) {
      g_signal_handlers_disconnect_by_data(m_pNative, this);
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_pNative);
      if (content) g_signal_handlers_disconnect_by_data(content, this);
    }
    if (m_pWeb) {
      m_pWeb->Unbind(wxEVT_WEBVIEW_NAVIGATING, &CWebKitEngine::OnNavigating, this);
      m_pWeb->Unbind(wxEVT_WEBVIEW_NEWWINDOW, &CWebKitEngine::OnNewWindow, this);
      m_pWeb->Unbind(wxEVT_WEBVIEW_LOADED, &CWebKitEngine::OnLoaded, this);
      m_pWeb->Unbind(wxEVT_WEBVIEW_ERROR, &CWebKitEngine::OnError, this);
    }
  }

  bool IsMade() const { return m_pWeb && m_pNative; }

  wxWindow* Window() override { return m_pWeb; }

  void LoadPage(const std::string& page, bool scripts) override {
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(m_pNative), scripts ? TRUE : FALSE);
    m_bOurLoadPending = true;
    webkit_web_view_load_html(m_pNative, page.c_str(), kPageUri);
  }

  void StopLoading() override { webkit_web_view_stop_loading(m_pNative); }

  void SetZoomPercent(int percent) override {
    // GTK scales the page by its own factor already.
    const int factor = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_pNative)));
    webkit_web_view_set_zoom_level(m_pNative, percent / 100.0 / factor);
  }

  void SelectAll() override { webkit_web_view_execute_editing_command(m_pNative, WEBKIT_EDITING_COMMAND_SELECT_ALL); }
  void Copy() override { webkit_web_view_execute_editing_command(m_pNative, WEBKIT_EDITING_COMMAND_COPY); }

  void Find(const std::string& text, bool newText, bool backwards) override {
    WebKitFindController* find = webkit_web_view_get_find_controller(m_pNative);
    const char* current = webkit_find_controller_get_search_text(find);
    if (newText || !current || text != current) {
      guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
      if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
      webkit_find_controller_search(find, text.c_str(), options, G_MAXUINT);
    } else if (backwards) {
      webkit_find_controller_search_previous(find);
    } else {
      webkit_find_controller_search_next(find);
    }
  }

  void RunScript(const std::string& script) override {
    webkit_web_view_evaluate_javascript(m_pNative, script.c_str(), -1, kWorld, nullptr, nullptr, nullptr, nullptr);
  }

  int GetRefusedRequestCount() const override { return g_refusedSchemeRequests; }

 private:
  void Defend(const char* viewScript) {
    PrepareContext(webkit_web_view_get_context(m_pNative));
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
    g_signal_connect(content, "script-message-received::quillonview", G_CALLBACK(&CWebKitEngine::OnScriptMessage),
                     this);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(viewScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(m_pNative, "decide-policy", G_CALLBACK(&CWebKitEngine::OnDecidePolicy), this);
    g_signal_connect(m_pNative, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                               WebKitHitTestResult*, gpointer) -> gboolean {
                       return TRUE;  // the view's menu comes from the page's report
                     }),
                     this);
    g_signal_connect(m_pNative, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer data) -> GtkWidget* {
                       static_cast<CWebKitEngine*>(data)->m_sink.OnNewWindow(std::string());
                       return nullptr;
                     }),
                     this);
    g_signal_connect(m_pNative, "key-press-event", G_CALLBACK(&CWebKitEngine::OnKeyPress), this);
    g_signal_connect(m_pNative, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                       webkit_permission_request_deny(request);
                       return TRUE;
                     }),
                     this);
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<CWebKitEngine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      self->m_sink.OnNewWindow(target);
      return TRUE;
    }
    EWebNavigation kind = EWebNavigation::Other;
    switch (webkit_navigation_action_get_navigation_type(action)) {
      case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: kind = EWebNavigation::Link; break;
      case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: kind = EWebNavigation::Form; break;
      case WEBKIT_NAVIGATION_TYPE_RELOAD: kind = EWebNavigation::Reload; break;
      default: break;
    }
    if (kind == EWebNavigation::Other && self->m_bOurLoadPending && target == kPageUri &&
        !webkit_navigation_action_is_user_gesture(action)) {
      kind = EWebNavigation::OurLoad;
    }
    if (kind == EWebNavigation::OurLoad) self->m_bOurLoadPending = false;
    if (self->m_sink.OnNavigation(kind, target)) {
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

  void OnNewWindow(wxWebViewEvent& event) { m_sink.OnNewWindow(event.GetURL().utf8_string()); }

  // Only the ends of our own page count (not the toolkit's first blank
  // page, nor a frame's).
  void OnLoaded(wxWebViewEvent& event) {
    if (event.GetURL().ToStdString() == kPageUri) m_sink.OnLoadEnded(false);
  }

  void OnError(wxWebViewEvent& event) {
    if (event.GetURL().ToStdString() == kPageUri || event.GetURL().empty()) m_sink.OnLoadEnded(true);
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<CWebKitEngine*>(data);
    if (key->keyval < GDK_KEY_F1 || key->keyval > GDK_KEY_F24) return FALSE;
    return self->m_sink.OnFunctionKey(static_cast<int>(key->keyval - GDK_KEY_F1) + 1) ? TRUE : FALSE;
  }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<CWebKitEngine*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const std::string message = text ? text : "";
    g_free(text);
    self->m_sink.OnScriptMessage(message);
  }

  IMailWebEngineSink& m_sink;
  wxWebView* m_pWeb = nullptr;
  WebKitWebView* m_pNative = nullptr;
  bool m_bOurLoadPending = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMailWebEngine* QuillonMakeMailWebEngine(
    int interfaceVersion, wxWindow* parent, IMailWebEngineSink& sink, const char* viewScript) {
  if (interfaceVersion != kMailWebEngineInterface || !parent || !viewScript) return nullptr;
  auto* engine = new CWebKitEngine(parent, sink, viewScript);
  if (engine->IsMade()) return engine;
  // A web view without its native view is of no use: it goes with the
  // engine, and the view says it has none.
  wxWindow* window = engine->Window();
  delete engine;
  if (window) window->Destroy();
  return nullptr;
}
static_assert(std::is_same_v<decltype(&QuillonMakeMailWebEngine), MailWebEngineFactory>,
              "the module's entry is of the type its loader calls");
