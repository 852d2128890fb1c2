/*
 * Hosts the mail view's rules in a wx window: page events come in from a web engine, and the
 * rules' decisions go back out as engine calls, timers, menus and dialogs. An injected script
 * posts small text messages, which are split here and passed to the rules object with the index of
 * the element concerned. Selection and scroll offset are cached from those messages, so the rules
 * can read them at once without asking the page. When no engine can be made, a text note takes the
 * page's place and every load is reported as failed, so the rules still see each load end.
 */
#include "htmlview/mail_html_view_window.h"

#include <gio/gio.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <map>
#include <memory>
#include <string>

#include "app/icon_menu.h"
#include "controls/find_dlg_window.h"
#include "controls/icon_menu_wx.h"
#include "htmlview/element_tooltip_window.h"
#include "htmlview/mail_html_view.h"
#include "htmlview/mail_web_engine_wx.h"
#include "platform/codepage.h"

namespace {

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

// Stands between three parties: the host sees a CMailHtmlViewWindow, m_view drives it as an
// IMailHtmlViewWindow, and the engine reports to it as an IMailWebEngineSink. The last two bases
// are private, so only this class can hand itself out in those roles.
class CViewWindow final : public CMailHtmlViewWindow, private IMailHtmlViewWindow, private IMailWebEngineSink {
 public:
  CViewWindow(wxWindow* parent, IMailHtmlViewHost& host, IHtmlTreatmentLog* log)
      : CMailHtmlViewWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0)), m_view(host, log) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    std::string error;
    // The engine gets this object both as its parent window and as its event sink. On failure
    // m_pEngine stays null for the window's whole life, which is why the later calls test it
    // first.
    m_pEngine = MakeMailWebEngine(this, *this, kViewScript, error);
    if (m_pEngine) {
      m_pWeb = m_pEngine->Window();
      sizer->Add(m_pWeb, 1, wxEXPAND);
    } else {
      // The view stands without its page: it says why, and every load
      // ends at once as a failed one.
      auto* note = new wxStaticText(this, wxID_ANY, CMailHtmlView::NoEngineText(Utf8ToWide(error)));
      sizer->Add(note, 1, wxEXPAND | wxALL, FromDIP(8));
    }
    SetSizer(sizer);
    m_view.AttachWindow(this);
    if (m_pWeb) m_tip.Attach(m_pWeb);
    // The toolkit's first look at a key, before the engine's.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      const int code = e.GetKeyCode();
      // The F keys have consecutive codes, so F5 gives 5. Returning without Skip consumes the key;
      // otherwise Skip lets it travel on to the engine.
      if (code >= WXK_F1 && code <= WXK_F24 && m_view.OnKeyDown(code - WXK_F1 + 1)) return;
      e.Skip();
    });
  }

  ~CViewWindow() override {
    // The timer handlers call into m_view, so they are stopped before anything is taken apart. The
    // view is detached only after the engine is gone, and from then on it holds no pointer to this
    // window.
    for (auto& [id, timer] : m_timers) timer->Stop();
    // Before the engine's window goes with this one.
    m_pEngine.reset();
    m_view.AttachWindow(nullptr);
    if (m_pFind) m_pFind->Destroy();
  }

  CMailHtmlView& View() override { return m_view; }
  int GetRefusedRequestCount() const override { return m_pEngine ? m_pEngine->GetRefusedRequestCount() : 0; }
  void RunViewScript(const std::string& script) override {
    if (m_pEngine) m_pEngine->RunScript(script);
  }

 private:
  // --- IMailWebEngineSink ---------------------------------------------------------
  bool OnNavigation(EWebNavigation kind, const std::string& uri) override {
    // A kind without a match of its own stays Other, the catch-all of the rules.
    ENavigation from = ENavigation::Other;
    switch (kind) {
      case EWebNavigation::OurLoad: from = ENavigation::OurLoad; break;
      case EWebNavigation::Link: from = ENavigation::Link; break;
      case EWebNavigation::Form: from = ENavigation::Form; break;
      case EWebNavigation::Reload: from = ENavigation::Reload; break;
      case EWebNavigation::Other: break;
    }
    return m_view.OnNavigationRequest(from, Utf8ToWide(uri));
  }

  void OnNewWindow(const std::string& uri) override { m_view.OnNewWindowRequest(Utf8ToWide(uri)); }
  void OnScriptMessage(const std::string& message) override { OnMessage(message); }
  void OnLoadEnded(bool failed) override { m_view.OnLoadFinished(failed); }
  bool OnFunctionKey(int number) override { return m_view.OnKeyDown(number); }

  void OnMessage(const std::string& message) {
    // Splits at character 1, keeping empty fields: a selection message gives kind, plain text and
    // HTML as parts 0, 1 and 2. Even an empty message gives one part, so parts[0] exists.
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
      const size_t end = message.find('\x01', pos);
      parts.push_back(message.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    const std::string& kind = parts[0];
    // A missing, non-numeric or out-of-range field gives -1, the same value as "no element". stoi
    // stops at the first character that is not a digit, so a fractional scroll offset of 812.5 is
    // read as 812.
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
      // The index is captured by value because the message and its parts are gone when the
      // deferred call runs.
      CallAfter([this, index] { m_view.OnDocContextMenu(index); });
    } else if (kind == "move") {
      m_view.OnDocMouseMove(number(1), cursor.x, cursor.y);
    } else if (kind == "out") {
      const wxPoint client = m_pWeb->ScreenToClient(cursor);
      const wxSize size = m_pWeb->GetClientSize();
      const bool inside = client.x >= 0 && client.y >= 0 && client.x < size.x && client.y < size.y;
      // Both tests must agree: the cursor lies within the client area, and the page named an
      // element the pointer moved to. The right and bottom edges are exclusive, so x equal to the
      // width counts as outside.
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

  // --- IMailHtmlViewWindow ------------------------------------------------------------
  void LoadPage(const std::wstring& page, bool scripts) override {
    // Drops what the previous page reported; otherwise its selection and offset would be returned
    // until the new page sends its own.
    m_strSelPlain.clear();
    m_strSelHtml.clear();
    m_nScrollTop = 0;
    if (!m_pEngine) {
      // No page can come: the load ends as a failed one, after this call
      // as a real load's end would.
      CallAfter([this] { m_view.OnLoadFinished(true); });
      return;
    }
    m_pEngine->LoadPage(WideToUtf8(page), scripts);
  }

  void StopLoading() override {
    if (m_pEngine) m_pEngine->StopLoading();
  }

  void SetZoomPercent(int percent) override {
    if (m_pEngine) m_pEngine->SetZoomPercent(percent);
  }

  void SetTimer(int id, int ms) override {
    // One timer per id, made on first use and then reused, so setting a running id again restarts
    // it. The floor turns a request of 0 into 1 ms and keeps out -1, which wxTimer takes as
    // "repeat the previous interval".
    auto& timer = m_timers[id];
    if (!timer) {
      timer = std::make_unique<wxTimer>();
      timer->Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { m_view.OnTimer(id); });
    }
    timer->StartOnce(std::max(ms, 1));
  }

  void KillTimer(int id) override {
    auto it = m_timers.find(id);
    // The timer is stopped but stays in the map, so a call from within its own handler does not
    // destroy it while it runs. An unknown id is ignored.
    if (it != m_timers.end()) it->second->Stop();
  }

  void ShowWindow(bool show) override { Show(show); }

  void SelectAll() override {
    if (m_pEngine) m_pEngine->SelectAll();
  }

  void Copy() override {
    if (m_pEngine) m_pEngine->Copy();
  }

  void ShowFind() override {
    if (m_pFind) {
      m_pFind->Raise();
      return;
    }
    // The dialog receives the address of m_pFind, which nothing in this class assigns after its
    // null start. While it is set, ShowFind raises the open dialog instead of making a second one.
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
    if (m_pEngine) m_pEngine->Find(WideToUtf8(text.view()), (flags & kFindNewText) != 0, (flags & kFindPrev) != 0);
  }

  std::wstring GetSelectionText(bool plain) override { return plain ? m_strSelPlain : m_strSelHtml; }
  int GetScrollTop() override { return m_nScrollTop; }

  void SetScrollTop(int top) override {
    // Leaves m_nScrollTop alone; the cached offset follows when the page's scroll event reports
    // back.
    RunViewScript("(document.scrollingElement || document.documentElement).scrollTop = " + std::to_string(top) + ";");
  }

  UINT TrackMenu(const CIconPopupMenu& menu, int dy) override {
    const int px = SmallIconSize();
    std::unique_ptr<wxMenu> shown(BuildWxMenu(menu, px));
    UINT command = 0;
    // PopupMenu returns only once the menu has closed, so the handler may write to the local
    // variable. If nothing is chosen, command stays 0.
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
    // GetMetric gives -1 where the desktop has no such value; 16 pixels then stand in.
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
    // A one-element list on the stack: the launch only reads it, so just the file and the app
    // references need releasing afterwards. Passing a GFile rather than a command line keeps a
    // path with spaces in one piece.
    GList files{file, nullptr, nullptr};
    GError* failure = nullptr;
    const gboolean ok = g_app_info_launch(app, &files, nullptr, &failure);
    if (!ok) error = Utf8ToWide(failure ? failure->message : "launch failed");
    if (failure) g_error_free(failure);
    g_object_unref(file);
    g_object_unref(app);
    return ok != FALSE;
  }

  // Declared first, so it is built before, and destroyed after, the engine, tooltip and timers
  // that work with it.
  CMailHtmlView m_view;
  std::unique_ptr<IMailWebEngine> m_pEngine;
  wxWindow* m_pWeb = nullptr;  // the engine's window
  CElementToolTipCtrl m_tip;
  CFindDlg* m_pFind = nullptr;
  std::map<int, std::unique_ptr<wxTimer>> m_timers;
  std::wstring m_strSelPlain, m_strSelHtml;
  int m_nScrollTop = 0;
};

}  // namespace

#include "htmlview/mail_html_show_img_dlg_window.h"

// exclude is written only on OK; after a cancel the caller's string is unchanged.
bool CViewWindow::RunShowImagesDialog(const std::wstring& sender, std::wstring& exclude) {
  CMailHtmlShowImgDlg dlg(this, sender);
  if (dlg.ShowModal() != wxID_OK) return false;
  exclude = dlg.Logic().AddressToAdd();
  return true;
}

// The result is a child window, so wx deletes it along with its parent. It starts at size 0 by 0
// and shows nothing until it is given a size.
CMailHtmlViewWindow* CreateMailHtmlView(wxWindow* parent, IMailHtmlViewHost& host, IHtmlTreatmentLog* log) {
  return new CViewWindow(parent, host, log);
}
