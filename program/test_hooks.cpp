#include "program/test_hooks.h"

#include <wx/app.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app_log.h"
#include "app/data_files.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "arrival/arrival_mail_dlg_window.h"
#include "arrival/arrival_tree_ctrl_window.h"
#include "arrival/info_edit_ctrl_window.h"
#include "arrival/mail_info_dlg_window.h"
#include "htmlview/mail_html_view.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/mail_model_host.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "program/app_controls_host.h"
#include "platform/message_loop.h"
#include "controls/countdown_box_window.h"
#include "controls/ex_edit_window.h"
#include "controls/ex_list_ctrl_window.h"
#include "controls/ex_tab_ctrl_window.h"
#include "controls/wx_window_routines.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/mail_header_pane_window.h"
#include "controls/ex_property_sheet_window.h"
#include "htmlview/mail_html_prop_sheet_window.h"
#include "htmlview/mail_html_view_window.h"
#include "controls/find_dlg.h"
#include "controls/find_dlg_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/res_folder.h"
#include "controls/spin_edit_window.h"
#include "program/ex_edit_host.h"
#include "program/libsecret_store.h"
#include "program/loop_glue.h"
#include "program/screenshot.h"
#include "program/single_instance.h"
#include "program/shell_parts.h"
#include "spameditor/mail_address_editor_frm_wx.h"
#include "spameditor/spam_prop_dlg_window.h"
#include "settings/prop_sheet_main_window.h"
namespace {

// How long a test hook keeps its window up before the screenshot.
constexpr int kHookShowMs = 800;

// The mail of a message file (CR LF lines) parsed as a fetch parses it;
// null when the file cannot be read.
std::unique_ptr<CMailInfo> ReadHookMail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (!in || text.empty()) return nullptr;
  auto mail = std::make_unique<CMailInfo>();
  CStringListA lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    lines.AddTail(CStringA(line.c_str()));
    at = end + 1;
  }
  lines.AddTail(CStringA("."));
  CMailParser(mail.get(), nullptr).ParseMail(lines);
  return mail;
}

// The window, or the first of its descendants, of that class.
template <class T>
T* FindChildOf(wxWindow* window) {
  if (auto* t = dynamic_cast<T*>(window)) return t;
  for (wxWindow* child : window->GetChildren())
    if (T* t = FindChildOf<T>(child)) return t;
  return nullptr;
}

// What a control shows, for the "text" hook.
std::string HookControlText(wxWindow* top, const std::string& name) {
  wxString shown;
  if (name == "TITLE") {
    shown = top->GetLabel();
  } else if (name == "STATUS") {
    wxStatusBar* bar = FindChildOf<wxStatusBar>(top);
    if (!bar) return "(no status bar)";
    shown = bar->GetStatusText(0);
  } else {
    const int id = name.rfind('#', 0) == 0 ? std::atoi(name.c_str() + 1) : wxXmlResource::GetXRCID(name.c_str(), wxID_NONE);
    wxWindow* control = id == wxID_NONE ? nullptr : top->FindWindow(id);
    if (!control) return "(no such control)";
    if (auto* list = FindChildOf<CExListCtrl>(control)) {
      // A list with in-place editors: its rows as "cell|cell|..." each,
      // "; " between them (column 0, the icons', left out).
      std::string rows;
      for (int row = 0; row < list->GetItemCount(); ++row) {
        if (row) rows += "; ";
        for (int column = 1; column < list->GetNumberCols(); ++column) {
          if (column > 1) rows += "|";
          rows += WideToUtf8(list->GetCellText(row, column).view());
        }
      }
      return rows;
    }
    if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
      shown = text->GetValue();
    } else if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
      shown = check->GetValue() ? "1" : "0";
    } else if (auto* items = dynamic_cast<wxItemContainerImmutable*>(control)) {
      shown = items->GetStringSelection();
    } else if (auto* edit = FindChildOf<wxStyledTextCtrl>(control)) {
      shown = edit->GetText();
    } else {
      shown = control->GetLabel();
    }
  }
  std::string out = std::string(shown.utf8_str());
  std::string flat;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r') continue;
    if (out[i] == '\n') flat += "\\n";
    else flat += out[i];
  }
  return flat;
}

// Whether the user's input could not reach top now: a modal dialog is up
// that top is not (nor one of its windows), or a modal dialog's loop is
// still unwinding after its close. A hook that acts waits then, as the
// user's click would have to: handled inside that loop it would pull a
// window away under the handler that is still returning from the dialog.
bool UnderModalLoop(wxWindow* top) {
  const wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (!active || active == wxTheApp->GetMainLoop()) return false;
  wxDialog* innermost = nullptr;
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend() && !innermost; ++it)
    if (auto* d = dynamic_cast<wxDialog*>(*it); d && d->IsModal()) innermost = d;
  if (!innermost) return true;
  for (wxWindow* w = top; w; w = w->GetParent())
    if (w == innermost) return false;
  return true;
}

}  // namespace

CTestHooks::~CTestHooks() = default;

bool CTestHooks::Enabled() {
  const char* hooks = std::getenv("QUILLON_TEST_HOOKS");
  return hooks && std::string(hooks) == "1";
}

void CTestHooks::Run(const std::string& line) {
  if (!Enabled()) return;
  const size_t blank = line.find(' ');
  RunTestHook(line.substr(0, blank), blank == std::string::npos ? std::string() : line.substr(blank + 1));
}

void CTestHooks::RunTestHook(const std::string& what, const std::string& png) {
  if (what == "menu" && m_parts.Tray().GetTrayView() && m_parts.Tray().HasTray()) {
    wxMenu* menu = m_parts.Tray().GetTrayView()->MakeMenu();
    wxTimer* t = new wxTimer;
    t->Bind(wxEVT_TIMER, [menu, png, t](wxTimerEvent&) {
      AppLogLine("CQuillonWxApp - tray menu shown: %d items", static_cast<int>(menu->GetMenuItemCount()));
      if (!png.empty()) SaveScreenshot(png);
      gtk_menu_popdown(GTK_MENU(menu->m_menu));
      t->Stop();
    });
    t->StartOnce(kHookShowMs);
    // Returns once the menu has closed.
    m_parts.Tray().GetTrayView()->PopupMenu(menu);
    delete menu;
    wxTheApp->CallAfter([t] { delete t; });
  } else if (what == "fallback" && m_parts.Tray().GetFallbackFrame() && m_parts.Tray().GetTrayView()) {
    // The small window's menu, and the item of that command chosen in it.
    const UINT command = static_cast<UINT>(std::atoi(png.c_str()));
    CTrayFallbackFrame* frame = m_parts.Tray().GetFallbackFrame();
    wxMenu* menu = m_parts.Tray().GetTrayView()->MakeMenu();
    wxTimer* t = new wxTimer;
    t->Bind(wxEVT_TIMER, [menu, command, t](wxTimerEvent&) {
      t->Stop();
      AppLogLine("CQuillonWxApp - the small window's menu shown: %d items",
                 static_cast<int>(menu->GetMenuItemCount()));
      wxMenuItem* item = menu->FindItem(WxMenuIdFor(command));
      if (item && item->IsEnabled())
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->m_menu), item->GetMenuItem(), TRUE);
      else
        gtk_menu_popdown(GTK_MENU(menu->m_menu));
    });
    t->StartOnce(kHookShowMs);
    frame->PopupMenu(menu);
    delete menu;
    wxTheApp->CallAfter([t] { delete t; });
  } else if (what == "rect") {
    // "rect <window> <control>": where the control lies in the window's
    // client area, "x,y,w,h"; CLIENT: the client area's own size.
    std::istringstream in(png);
    std::string windowName, controlName;
    in >> windowName >> controlName;
    const std::string line = "rect " + png;
    wxTopLevelWindow* top = FindHookWindow(windowName);
    const int id = controlName == "OK"       ? wxID_OK
                   : controlName == "CANCEL" ? wxID_CANCEL
                                             : wxXmlResource::GetXRCID(controlName.c_str(), wxID_NONE);
    wxWindow* control = !top ? nullptr : controlName == "CLIENT" ? top : top->FindWindow(id);
    if (!control) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": no such control", line.c_str());
    } else {
      const wxRect r = control == top ? wxRect(wxPoint(0, 0), top->GetClientSize())
                                      : wxRect(top->ScreenToClient(control->GetScreenPosition()), control->GetSize());
      AppLogLine("CQuillonWxApp - test hook \"%s\": ok, %d,%d,%d,%d", line.c_str(), r.x, r.y, r.width, r.height);
    }
  } else if (what == "frame") {
    // "frame <window>": where the window's whole frame lies on the screen
    // and the work area of its display, "x,y,w,h in x,y,w,h".
    const std::string line = "frame " + png;
    wxTopLevelWindow* top = FindHookWindow(png);
    const std::vector<CDisplayArea> displays = GetDisplayAreas();
    if (!top || displays.empty()) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": no such window", line.c_str());
    } else {
      const PlacementRect r = GetScreenRectOf(top);
      const int d = std::max(FindDisplayForPoint(displays, r.CenterPoint()), 0);
      const PlacementRect& a = displays[static_cast<size_t>(d)].workArea;
      AppLogLine("CQuillonWxApp - test hook \"%s\": ok, %d,%d,%d,%d in %d,%d,%d,%d", line.c_str(), int(r.left),
                 int(r.top), int(r.Width()), int(r.Height()), int(a.left), int(a.top), int(a.Width()), int(a.Height()));
    }
  } else if (what == "ping") {
    // Answers as soon as the main loop reads it: how long the loop was
    // away, for the benchmarks.
    AppLogLine("CQuillonWxApp - test hook \"ping %s\": ok", png.c_str());
  } else if (what == "close-tray-notice") {
    if (!m_parts.Tray().CloseTrayNotice()) AppLogLine("CQuillonWxApp - no no-tray box to close");
  } else if (what == "command") {
    // A tray menu item chosen, by its command id.
    m_tray.OnTrayCommand(std::atoi(png.c_str()));
  } else if (what == "spamcommand") {
    // A command of the spam list window's menus and toolbars, run as a
    // click on it does (after this returns: it may open a dialog).
    if (!m_parts.SpamEditor().Frame()) {
      AppLogLine("CQuillonWxApp - test hook \"spamcommand %s\": no such window", png.c_str());
      return;
    }
    m_parts.SpamEditor().PostSpamWndCommand(static_cast<WPARAM>(std::atoi(png.c_str())));
    AppLogLine("CQuillonWxApp - test hook \"spamcommand %s\": ok", png.c_str());
  } else if (what == "spamnode" || what == "spamrow" || what == "spamkey") {
    // The spam list window worked as the user does: "spamnode <name>" a
    // click on the tree's item of that name (the label before its count:
    // a special node's name or a domain's label, of an item in view);
    // "spamrow <n> [ctrl]" a click on the entry list's nth row, with Ctrl
    // held to add it to the selection; "spamkey <key>" a key (Delete,
    // Insert, Return) pressed in the entry list.
    const std::string line = what + " " + png;
    auto answer = [&line](const char* result) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": %s", line.c_str(), result);
    };
    CMailAddressEditorFrm* frame = m_parts.SpamEditor().Frame();
    if (!frame) return answer("no such window");
    if (UnderModalLoop(frame)) return answer("waiting for a modal dialog");
    auto press = [](wxWindow* to, wxEventType type, wxPoint at, bool ctrl) {
      wxMouseEvent e(type);
      e.SetPosition(at);
      e.SetControlDown(ctrl);
      e.SetEventObject(to);
      to->GetEventHandler()->ProcessEvent(e);
    };
    if (what == "spamnode") {
      auto* tree = dynamic_cast<wxTreeCtrl*>(frame->TreeWindow());
      const wxString prefix = wxString::FromUTF8(png) + L"  (";
      std::function<wxTreeItemId(wxTreeItemId)> find = [&](wxTreeItemId parent) -> wxTreeItemId {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
          if (tree->GetItemText(c).StartsWith(prefix)) return c;
          if (wxTreeItemId below = find(c); below.IsOk()) return below;
        }
        return wxTreeItemId();
      };
      const wxTreeItemId item = tree ? find(tree->GetRootItem()) : wxTreeItemId();
      wxRect rect;
      if (!item.IsOk() || !tree->GetBoundingRect(item, rect, true)) return answer("no such item shown");
      answer("ok");
      const wxPoint at(rect.x + rect.width / 2, rect.y + rect.height / 2);
      press(tree, wxEVT_LEFT_DOWN, at, false);
      press(tree, wxEVT_LEFT_UP, at, false);
    } else if (what == "spamrow") {
      std::istringstream in(png);
      int row = -1;
      std::string modifier;
      in >> row >> modifier;
      const wxPoint at = frame->ListRowPoint(row);
      if (at == wxDefaultPosition) return answer("no such row shown");
      answer("ok");
      press(frame->ListWindow(), wxEVT_LEFT_DOWN, at, modifier == "ctrl");
      press(frame->ListWindow(), wxEVT_LEFT_UP, at, modifier == "ctrl");
    } else {
      const int code = png == "Delete" ? WXK_DELETE : png == "Insert" ? WXK_INSERT : png == "Return" ? WXK_RETURN : 0;
      if (!code) return answer("no such key");
      answer("ok");
      wxWindow* list = frame->ListWindow();
      list->SetFocus();
      wxKeyEvent key(wxEVT_KEY_DOWN);
      key.m_keyCode = code;
      key.SetEventObject(list);
      list->GetEventHandler()->ProcessEvent(key);
    }
  } else if (what == "mailwindow") {
    // The mail window on the newest received mail (the arrived-mail list
    // opens it once the list is in the program); with a name, its
    // screenshot a moment later.
    std::vector<CMailInfo*> mails;
    MailModelHost().GetStoredMail(kMailListReceived, mails);
    if (mails.empty()) {
      AppLogLine("CQuillonWxApp - test hook \"mailwindow\": no mail");
      return;
    }
    m_parts.MailWindow().ShowMailWindow(*mails.back());
    AppLogLine("CQuillonWxApp - test hook \"mailwindow\": ok, %d mails", static_cast<int>(mails.size()));
    if (!png.empty()) {
      wxTimer* t = new wxTimer;
      t->Bind(wxEVT_TIMER, [png, t](wxTimerEvent&) {
        SaveScreenshot(png);
        t->Stop();
        wxTheApp->CallAfter([t] { delete t; });
      });
      t->StartOnce(kHookShowMs);
    }
  } else if (what == "mailfile") {
    // "mailfile <path>": the mail of a message file (CR LF lines) parsed as
    // a fetch parses it and shown on the HTML tab in a new mail window (the
    // benchmark's road). Another mail reaches the open window through the
    // arrived-mail list's selection, as the user picks it.
    std::unique_ptr<CMailInfo> mail = ReadHookMail(png);
    if (!mail) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": cannot read %s", what.c_str(), png.c_str());
      return;
    }
    // The window shows the mail kept here: a new one only once it has gone.
    if (!m_parts.MailWindow().CloseForExit()) {
      AppLogLine("CQuillonWxApp - test hook \"mailfile\": the mail window is still closing");
      return;
    }
    m_hookMails.clear();
    m_hookMails.push_back(std::move(mail));
    AppLogLine("CQuillonWxApp - test hook \"%s\": ok, opening", what.c_str());
    m_parts.MailWindow().ShowMailWindow(*m_hookMails.back());
    if (CMailInfoDlg* dlg = m_parts.MailWindow().GetWindow()) dlg->SelectTab(2, false);
  } else if (what == "mailcommand") {
    // "mailcommand <n>": a command of the open mail window run as its menu
    // runs it (after this returns: it may ask).
    CMailInfoDlg* dlg = m_parts.MailWindow().GetWindow();
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"mailcommand %s\": no mail window", png.c_str());
      return;
    }
    const UINT command = static_cast<UINT>(std::atoi(png.c_str()));
    wxWeakRef<CMailInfoDlg> window(dlg);
    dlg->CallAfter([window, command] {
      if (window) window->RunCommand(command);
    });
    AppLogLine("CQuillonWxApp - test hook \"mailcommand %s\": ok", png.c_str());
  } else if (what == "mailclose") {
    // Its mails stay while the window still stands (a question over it).
    if (m_parts.MailWindow().CloseForExit()) m_hookMails.clear();
    AppLogLine("CQuillonWxApp - test hook \"mailclose\": ok");
  } else if (what == "mailclick") {
    // "mailclick <n>": the nth link of the page on the HTML tab clicked;
    // the click reaches the view's own listener in the page as a mouse
    // click does.
    CMailInfoDlg* dlg = m_parts.MailWindow().GetWindow();
    CMailHtmlViewWindow* web = dlg ? FindChildOf<CMailHtmlViewWindow>(dlg) : nullptr;
    if (!web || dlg->GetCurrentTab() != 2) {
      AppLogLine("CQuillonWxApp - test hook \"mailclick %s\": no page shown", png.c_str());
      return;
    }
    const std::string script = "(function(){var a=document.querySelectorAll('a[href]')[" +
                               std::to_string(std::atoi(png.c_str())) + "];if(a)a.click();})();";
    web->RunViewScript(script);
    AppLogLine("CQuillonWxApp - test hook \"mailclick %s\": ok", png.c_str());
  } else if (what == "mailtab") {
    // "mailtab <tab> [<png>]": a tab of the open mail window, as a click
    // on it picks it.
    CMailInfoDlg* dlg = m_parts.MailWindow().GetWindow();
    std::istringstream in(png);
    int tab = 0;
    std::string shot;
    in >> tab >> shot;
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"mailtab\": no mail window");
      return;
    }
    dlg->SelectTab(tab, false);
    AppLogLine("CQuillonWxApp - test hook \"mailtab\": ok, tab %d", dlg->GetCurrentTab());
    if (!shot.empty()) {
      wxTimer* t = new wxTimer;
      t->Bind(wxEVT_TIMER, [shot, t](wxTimerEvent&) {
        SaveScreenshot(shot);
        t->Stop();
        wxTheApp->CallAfter([t] { delete t; });
      });
      t->StartOnce(kHookShowMs * 3);
    }
  } else if (what == "shot" && !png.empty()) {
    SaveScreenshot(png);
  } else if (what == "click" || what == "set" || what == "close" || what == "probe" || what == "escape" ||
             what == "page" || what == "tab" || what == "text" || what == "cell" || what == "state") {
    RunWindowHook(what, png);
  } else if (what == "list-menu" && m_parts.ArrivalList().GetDlg()) {
    // The context menu of the list's first mail, shown, photographed and
    // closed.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    CArrivalTreeItem* first = nullptr;
    for (const auto& g : dlg->Rows(dlg->GetTab()).GetGroups())
      if (!first && !g.rows.empty()) first = g.rows.front();
    dlg->Tree(dlg->GetTab()).SelectItem(first);
    dlg->UpdateDetail();
    wxMenu* menu = dlg->MakeContextMenu();
    if (!menu) return;
    wxTimer* t = new wxTimer;
    t->Bind(wxEVT_TIMER, [menu, png, t](wxTimerEvent&) {
      AppLogLine("CQuillonWxApp - list menu shown: %d items", static_cast<int>(menu->GetMenuItemCount()));
      if (!png.empty()) SaveScreenshot(png);
      gtk_menu_popdown(GTK_MENU(menu->m_menu));
      t->Stop();
    });
    t->StartOnce(kHookShowMs);
    dlg->PopupMenu(menu, dlg->Tree(dlg->GetTab()).GetPosition() + wxPoint(60, 40));
    delete menu;
    AppLogLine("CQuillonWxApp - list menu closed");
    wxTheApp->CallAfter([t] { delete t; });
  } else if (what == "list-font") {
    // The fonts of the list as its controls have them: both trees', then
    // the detail pane's header and text fonts.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": no such window", what.c_str());
      return;
    }
    auto shown = [](const wxFont& f) {
      if (!f.IsOk()) return std::string("none");
      char size[32];
      std::snprintf(size, sizeof size, " %.1f", f.GetFractionalPointSize());
      return std::string(f.GetFaceName().utf8_str().data()) + size;
    };
    AppLogLine("CQuillonWxApp - list font: tree0=[%s] tree1=[%s] info=[%s] body=[%s]",
               shown(dlg->Tree(0).GetFont()).c_str(), shown(dlg->Tree(1).GetFont()).c_str(),
               shown(dlg->GetListFont(1)).c_str(), shown(dlg->GetListFont(2)).c_str());
  } else if (what == "list-state" || what == "list-tip") {
    // The list's title and status parts ("icon:text" each, icon 0 for
    // none) as they are shown; or the pointer rested on the first mail's
    // icon, and the attachments' tip it shows.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"%s\": no such window", what.c_str());
      return;
    }
    if (what == "list-state") {
      std::string parts;
      for (const CArrivalStatusShown& p : dlg->GetStatusShown())
        parts += " " + std::to_string(p.icon) + ":" + WideToUtf8(p.text.view());
      AppLogLine("CQuillonWxApp - list state: title=[%s] parts=[%s]", dlg->GetTitle().utf8_str().data(), parts.c_str());
    } else {
      CArrivalMailTreeCtrl& tree = dlg->Tree(dlg->GetTab());
      CArrivalTreeItem* first = nullptr;
      for (const auto& g : dlg->Rows(dlg->GetTab()).GetGroups())
        if (!first && !g.rows.empty()) first = g.rows.front();
      if (first) {
        const wxRect r = tree.GetItemRect(CArrivalTreeDataModel::Wrap(first), tree.GetColumn(0));
        tree.UpdateAttachmentTip(wxPoint(r.x + 8, r.y + r.height / 2));
      }
      const CAttachmentTip& tip = tree.GetAttachmentTip().GetShown();
      AppLogLine("CQuillonWxApp - list tip: shown=%d title=[%s] text=[%s]", tree.GetAttachmentTip().IsShown() ? 1 : 0,
                 WideToUtf8(tip.title.view()).c_str(), WideToUtf8(tip.text.view()).c_str());
    }
  } else if (what == "list-rowrect") {
    // "list-rowrect <n>": where the nth row of the current tree's view
    // (heads counted) is on the screen, for a real click on it.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"list-rowrect\": no such window");
      return;
    }
    CArrivalMailTreeCtrl& tree = dlg->Tree(dlg->GetTab());
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree.GtkGetTreeView()));
    const int wanted = std::atoi(png.c_str());
    int index = 0;
    wxDataViewItem found;
    std::function<void(GtkTreeIter*)> walk = [&](GtkTreeIter* parent) {
      GtkTreeIter it;
      for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok && !found.IsOk();
           ok = gtk_tree_model_iter_next(model, &it)) {
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        if (index++ == wanted) found = tree.GTKPathToItem(path);
        gtk_tree_path_free(path);
        walk(&it);
      }
    };
    if (model) walk(nullptr);
    wxRect r = found.IsOk() ? tree.GetItemRect(found, tree.GetColumn(0)) : wxRect();
    if (r.IsEmpty()) {
      AppLogLine("CQuillonWxApp - list row %d: none", wanted);
      return;
    }
    r.SetPosition(tree.GetMainWindow()->ClientToScreen(r.GetPosition()));
    AppLogLine("CQuillonWxApp - list row %d: x=%d y=%d w=%d h=%d", wanted, r.x, r.y, r.width, r.height);
  } else if (what == "list-rows") {
    // The rows the current tree's view holds, top to bottom, as its
    // toolkit model gives them (not the list's own data): an account's
    // row as "[address]", a mail's as its subject, "|" between them.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"list-rows\": no such window");
      return;
    }
    CArrivalMailTreeCtrl& tree = dlg->Tree(dlg->GetTab());
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree.GtkGetTreeView()));
    std::string rows;
    std::function<void(GtkTreeIter*)> walk = [&](GtkTreeIter* parent) {
      GtkTreeIter it;
      for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        CArrivalTreeItem* row = CArrivalTreeDataModel::ItemOf(tree.GTKPathToItem(path));
        gtk_tree_path_free(path);
        if (!rows.empty()) rows += "|";
        if (!row) rows += "?";
        else if (row->IsAccountItem()) rows += "[" + WideToUtf8(row->m_pAccount->m_strMailAddress.view()) + "]";
        else if (row->m_pMailInfo) rows += WideToUtf8(CString(row->m_pMailInfo->m_strSubject).view());
        walk(&it);
      }
    };
    if (model) walk(nullptr);
    AppLogLine("CQuillonWxApp - list rows: %s", rows.c_str());
  } else if (what == "list-tab" || what == "list-run" || what == "list-dblclick" || what == "list-filter" ||
             what == "list-tool" || what == "list-check" || what == "list-select") {
    // The arrived-mail list: a tab selected, a mail command run on the
    // first mail of the current tab (after this returns: it may ask), that
    // mail double-clicked, or the search filter by subject set to a text
    // ("-": off), a button of its bar pressed, the first mail's icon
    // clicked, or that mail selected.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    const int value = std::atoi(png.c_str());
    if (!dlg) {
      AppLogLine("CQuillonWxApp - test hook \"%s %s\": no such window", what.c_str(), png.c_str());
      return;
    }
    if (what == "list-tab") {
      dlg->SelectTab(value);
    } else if (what == "list-tool") {
      wxToolBar* bar = dlg->GetBar();
      if (!bar->FindById(value)) {
        AppLogLine("CQuillonWxApp - test hook \"%s %s\": no such tool", what.c_str(), png.c_str());
        return;
      }
      // A check button changes its state as a click does.
      if (bar->FindById(value)->CanBeToggled()) bar->ToggleTool(value, !bar->GetToolState(value));
      wxCommandEvent click(wxEVT_TOOL, value);
      click.SetEventObject(bar);
      dlg->CallAfter([bar, click] { bar->GetEventHandler()->ProcessEvent(const_cast<wxCommandEvent&>(click)); });
    } else if (what == "list-filter") {
      const bool on = png != "-";
      dlg->SetFindFilter(on ? CString(Utf8ToWide(png)) : CString(), kFindPlaceBits[0], on);
    } else {
      CArrivalTreeItem* first = nullptr;
      for (const auto& g : dlg->Rows(dlg->GetTab()).GetGroups())
        if (!first && !g.rows.empty()) first = g.rows.front();
      CArrivalMailTreeCtrl& tree = dlg->Tree(dlg->GetTab());
      tree.SelectItem(first);
      dlg->UpdateDetail();
      if (what == "list-select") {
        // Picked as a click picks it: the list hears of its selection.
        wxDataViewEvent picked(wxEVT_DATAVIEW_SELECTION_CHANGED, &tree, CArrivalTreeDataModel::Wrap(first));
        tree.ProcessWindowEvent(picked);
      } else if (what == "list-check")
        dlg->CallAfter([dlg, first] { dlg->OnRowIconClick(first, false); });
      else if (what == "list-dblclick")
        dlg->CallAfter([dlg, first] { dlg->OnRowDoubleClick(first); });
      else
        dlg->CallAfter([dlg, value, first] { dlg->RunMailCommand(static_cast<UINT>(value), first); });
    }
    AppLogLine("CQuillonWxApp - test hook \"%s %s\": ok", what.c_str(), png.c_str());
  } else if (what == "list-pick") {
    // "list-pick <subject> [open]": the mail of the current tab whose
    // subject is that text selected, as a click picks it, and what the
    // list's detail pane then shows logged (every text view of the list,
    // whichever kind shows the detail); with "open", the mail then
    // double-clicked into the mail window.
    CArrivalMailDlg* dlg = m_parts.ArrivalList().GetDlg();
    std::string subject = png;
    const bool open = subject.size() > 5 && subject.compare(subject.size() - 5, 5, " open") == 0;
    if (open) subject.resize(subject.size() - 5);
    CArrivalTreeItem* row = nullptr;
    if (dlg)
      for (const auto& g : dlg->Rows(dlg->GetTab()).GetGroups())
        for (CArrivalTreeItem* r : g.rows)
          if (!row && r->m_pMailInfo && WideToUtf8(r->m_pMailInfo->m_strSubject.ToString().view()) == subject) row = r;
    if (!row) {
      AppLogLine("CQuillonWxApp - test hook \"list-pick %s\": no such mail", png.c_str());
      return;
    }
    CArrivalMailTreeCtrl& tree = dlg->Tree(dlg->GetTab());
    tree.SelectItem(row);
    wxDataViewEvent picked(wxEVT_DATAVIEW_SELECTION_CHANGED, &tree, CArrivalTreeDataModel::Wrap(row));
    tree.ProcessWindowEvent(picked);
    dlg->UpdateDetail();
    std::string detail;
    std::function<void(wxWindow*)> collect = [&](wxWindow* w) {
      wxString text;
      bool shown = false;
      if (auto* edit = dynamic_cast<wxStyledTextCtrl*>(w)) {
        text = edit->GetText();
        shown = true;
      } else if (auto* box = dynamic_cast<wxTextCtrl*>(w); box && box->IsMultiLine()) {
        text = box->GetValue();
        shown = true;
      }
      if (shown && w->IsShown()) {
        for (const char c : std::string(text.utf8_str())) {
          if (c == '\r') continue;
          detail += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        detail += "|";
      }
      for (wxWindow* child : w->GetChildren())
        if (!dynamic_cast<wxTopLevelWindow*>(child)) collect(child);
    };
    collect(dlg);
    AppLogLine("CQuillonWxApp - list detail: [%s]", detail.c_str());
    if (open) dlg->CallAfter([dlg, row] { dlg->OnRowDoubleClick(row); });
    AppLogLine("CQuillonWxApp - test hook \"list-pick %s\": ok", png.c_str());
  } else if (what == "mailwindow-state") {
    // What the mail window shows of its mail: its tabs, the body tab's text
    // (the pane of the line-break setting), the header pane's summary, the
    // attachment bar's buttons, the status bar's summary and icons, and on
    // the HTML tab the mail's HTML the view was given and whether it was
    // displayed ("pending" while the status bar still waits to be drawn).
    CMailInfoDlg* dlg = m_parts.MailWindow().GetWindow();
    if (!dlg || !dlg->GetMail()) {
      AppLogLine("CQuillonWxApp - test hook \"mailwindow-state\": no mail window");
      return;
    }
    auto flat = [](const wxString& text) {
      std::string out;
      for (const char c : std::string(text.utf8_str())) {
        if (c == '\r') continue;
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
      }
      return out;
    };
    const bool wrap = GetQuillonApp()->Settings().general.m_bContentsLineBreak != FALSE;
    COwnerDrawEdit* body = dlg->GetPane(0, wrap);
    std::string state = "tabs=" + std::to_string(dlg->TabCtrl().GetItemCount());
    state += " body=[" + (body ? flat(body->GetText()) : std::string("(none)")) + "]";
    state += " header=[" + (dlg->GetInfoEdit() ? flat(dlg->GetInfoEdit()->GetText()) : std::string()) + "]";
    state += " attachments=[";
    const CExToolBarButtons& buttons = dlg->HeaderPane().GetAttachmentBar().Buttons();
    for (int i = 0; i < buttons.GetCount(); ++i)
      if (buttons.At(i).command)
        state += WideToUtf8(buttons.At(i).label.view()) + "/" + WideToUtf8(buttons.At(i).tip.view()) + ";";
    CMailInfoStatusBar& bar = dlg->StatusBar();
    state += "] status=[";
    for (int i = 0; i < bar.GetFieldsCount(); ++i) state += (i ? "|" : "") + flat(bar.GetStatusText(i));
    state += "] icons=[";
    for (const CStatusSlot& slot : bar.Slots())
      if (slot.icon) state += std::to_string(slot.icon) + (slot.alternate ? "a " : " ");
    state += "]";
    if (bar.IsRequestPending()) state += " pending";
    if (CMailHtmlViewWindow* web = FindChildOf<CMailHtmlViewWindow>(dlg))
      state += " html=[" + flat(wxString(web->View().m_strHtml)) + "] displayed=" +
               std::to_string(web->View().m_bDisplayed ? 1 : 0);
    AppLogLine("CQuillonWxApp - mail window state: %s", state.c_str());
    AppLogLine("CQuillonWxApp - test hook \"mailwindow-state\": ok");
  } else if (what == "tray-state") {
    // The tray icon's tooltip and icon as the tray host was given them.
    CTrayIconView* view = m_parts.Tray().GetTrayView();
    if (!view) {
      AppLogLine("CQuillonWxApp - test hook \"tray-state\": no tray icon");
      return;
    }
    AppLogLine("CQuillonWxApp - tray state: icon=%u tip=[%s]", view->GetIconId(), view->GetTip().utf8_str().data());
    AppLogLine("CQuillonWxApp - test hook \"tray-state\": ok");
  }
}

wxTopLevelWindow* CTestHooks::FindHookWindow(const std::string& name) {
  if (name == "sheet") return m_parts.SettingsSheet().GetSheet();
  if (name == "htmlsettings") return m_parts.HtmlSettings().GetSheet();
  if (name == "notice") return m_parts.Tray().GetTrayNotice();
  if (name == "fallback") return m_parts.Tray().GetFallbackFrame();
  if (name == "noticebox") return m_parts.Boxes().GetKeptNoticeBox();
  if (name == "spam") return m_parts.SpamEditor().Frame();
  if (name == "spamprop") {
    CMailAddressEditorFrm* frame = m_parts.SpamEditor().Frame();
    return frame ? frame->PropDlg() : nullptr;
  }
  if (name == "list") return m_parts.ArrivalList().GetDlg();
  if (name == "mailwindow") return m_parts.MailWindow().GetWindow();
  if (name == "htmlinfo") return m_parts.HtmlReportWindow();
  if (name == "find") {
    CArrivalMailDlg* list = m_parts.ArrivalList().GetDlg();
    return list ? list->GetFindDlg() : nullptr;
  }
  if (name == "box") {
    // The notice box shown last (a listed box of the boxes port).
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
      if (auto* b = dynamic_cast<CCountdownMsgBox*>(*it); b && b->IsShown()) return b;
    return nullptr;
  }
  if (name == "modal") {
    // The innermost modal dialog: the last one made of those up.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
      if (auto* d = dynamic_cast<wxDialog*>(*it); d && d->IsModal()) return d;
  }
  return nullptr;
}

void CTestHooks::RunWindowHook(const std::string& what, const std::string& rest) {
  // "<what> <window> [<control> [<value>]]": the window is sheet,
  // htmlsettings, noticebox (the main window's notice box), spam (the
  // spam list window), spamprop (its entry
  // property dialog), mailwindow (the mail
  // window), htmlinfo (its HTML information), find (the list's find
  // dialog), modal (the innermost modal dialog), box (the notice box
  // shown last), notice (the no-tray box)
  // or fallback (the small window); the
  // control an XRC name, OK or CANCEL ("page <window> <n>" chooses a
  // sheet's tab). Each answers in the
  // system log, "ok" once done or, for a click, once the button is found
  // (a click that opens a modal dialog returns when it closes). "tab
  // <window> <n>" picks the window's nth tab as a click on it does. "set"
  // types into a text, an edit or a spin edit, checks a box or picks a list's item by
  // its text or index; "text" answers with what the control shows (TITLE:
  // the window's title); "state" whether it is shown, enabled, the
  // default; "cell" edits a list's cell in place.
  const std::string line = what + " " + rest;
  auto answer = [&line](const char* result) {
    AppLogLine("CQuillonWxApp - test hook \"%s\": %s", line.c_str(), result);
  };
  std::istringstream in(rest);
  std::string windowName, controlName, value;
  in >> windowName >> controlName;
  std::getline(in >> std::ws, value);
  wxTopLevelWindow* top = FindHookWindow(windowName);
  if (!top) return answer("no such window");
  if (what == "probe") return answer("ok");
  // The desktop's close box still reaches a window under a modal dialog;
  // the user's clicks and keys do not.
  if (what != "text" && what != "state" && what != "close" && UnderModalLoop(top))
    return answer("waiting for a modal dialog");
  if (what == "page") {
    // A sheet's tab chosen, by its index.
    auto* sheet = dynamic_cast<CExPropertySheet*>(top);
    if (!sheet) return answer("not a sheet");
    sheet->SetActivePageIndex(std::atoi(controlName.c_str()));
    return answer("ok");
  }
  if (what == "text") {
    // "text <window> <control>": what the control shows, in the log on
    // one line (line ends as \n); STATUS names the window's status bar.
    const std::string shown = HookControlText(top, controlName);
    return answer(("ok, " + shown).c_str());
  }
  if (what == "close") {
    // As the desktop's close box asks it.
    answer("ok");
    top->Close();
    return;
  }
  if (what == "escape") {
    // As the key reaches a dialog first.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(top);
    answer("ok");
    top->GetEventHandler()->SafelyProcessEvent(key);
    return;
  }
  if (what == "tab") {
    wxNotebook* book = nullptr;
    for (wxWindow* child : top->GetChildren())
      if ((book = dynamic_cast<wxNotebook*>(child))) break;
    const int tab = std::atoi(controlName.c_str());
    if (!book || tab < 0 || tab >= static_cast<int>(book->GetPageCount())) return answer("no such tab");
    answer("ok");
    book->SetSelection(static_cast<size_t>(tab));
    return;
  }
  // "click mailwindow #n": a toolbar button of the mail window, by its
  // command.
  if (auto* mailWindow = dynamic_cast<CMailInfoDlg*>(top);
      mailWindow && what == "click" && controlName.rfind('#', 0) == 0) {
    answer("ok");
    mailWindow->ClickButton(static_cast<UINT>(std::atoi(controlName.c_str() + 1)));
    return;
  }
  // "click spamprop #n": a toolbar button of the entry property dialog
  // or its test pane, by its command, clicked after the answer (it may
  // open a box or an editor).
  if (auto* prop = dynamic_cast<CSpamPropDlg*>(top); prop && what == "click" && controlName.rfind('#', 0) == 0) {
    const UINT command = static_cast<UINT>(std::atoi(controlName.c_str() + 1));
    CExToolBarCtrl* bar = prop->FindShownBar(command);
    if (!bar) return answer("no such button shown");
    if (!bar->IsButtonEnabled(command)) return answer("disabled");
    answer("ok");
    prop->CallAfter([this, windowName, command] {
      auto* again = dynamic_cast<CSpamPropDlg*>(FindHookWindow(windowName));
      if (CExToolBarCtrl* b = again ? again->FindShownBar(command) : nullptr) b->Click(b->CommandToIndex(command));
    });
    return;
  }
  if (what == "state") {
    // "state <window> <control>": whether it is shown, enabled and the
    // window's default button.
    const int stateId = controlName.rfind('#', 0) == 0 ? std::atoi(controlName.c_str() + 1)
                                                       : wxXmlResource::GetXRCID(controlName.c_str(), wxID_NONE);
    wxWindow* control = stateId == wxID_NONE ? nullptr : top->FindWindow(stateId);
    if (!control) return answer("no such control");
    const std::string state = "ok, shown=" + std::to_string(control->IsShown() ? 1 : 0) +
                              " enabled=" + std::to_string(control->IsEnabled() ? 1 : 0) +
                              " default=" + std::to_string(top->GetDefaultItem() == control ? 1 : 0);
    return answer(state.c_str());
  }
  if (what == "cell") {
    // "cell <window> <row> <column> <text>": a cell of the window's list
    // edited in place as the user does it. A click on the cell opens its
    // editor (after this turn of the loop, as the grid's own click does);
    // the text is typed into it, or a drop-down's item picked by its
    // text; Enter closes a text editor, Esc a drop-down (whose Enter goes
    // on to the next column). The answer, once it closed, is the row as
    // the list then shows it.
    CExListCtrl* list = FindChildOf<CExListCtrl>(top);
    if (!list) return answer("no list");
    std::istringstream cellIn(value);
    int column = -1;
    std::string typed;
    cellIn >> column;
    std::getline(cellIn >> std::ws, typed);
    const int row = std::atoi(controlName.c_str());
    const wxRect cell = list->GetCellRect(row, column);
    if (cell.IsEmpty() || column < 1) return answer("no such cell");
    wxWindow* grid = list->GetGridWindow();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2));
    down.SetEventObject(grid);
    grid->GetEventHandler()->ProcessEvent(down);
    list->CallAfter([this, windowName, line, row, column, typed] {
      auto reply = [&line](const std::string& result) {
        AppLogLine("CQuillonWxApp - test hook \"%s\": %s", line.c_str(), result.c_str());
      };
      wxTopLevelWindow* again = FindHookWindow(windowName);
      CExListCtrl* l = again ? FindChildOf<CExListCtrl>(again) : nullptr;
      if (!l) return reply("no such window");
      auto key = [](wxWindow* to, int code) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = code;
        press.SetEventObject(to);
        to->GetEventHandler()->ProcessEvent(press);
      };
      CExListCtrlEdit* edit = l->GetColumnEdit(column);
      CExListCtrlComboBox* combo = l->GetColumnCombo(column);
      if (edit && l->GetActiveEditor() == edit) {
        edit->SelectAll();
        edit->ReplaceSel(CString(Utf8ToWide(typed).c_str()));
        key(edit, WXK_RETURN);
      } else if (combo && l->GetActiveEditor() == combo) {
        const int index = combo->FindString(wxString::FromUTF8(typed), true);
        if (index == wxNOT_FOUND) return reply("no such item");
        combo->SetSelection(index);
        wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
        picked.SetEventObject(combo);
        picked.SetInt(index);
        picked.SetString(combo->GetString(static_cast<unsigned>(index)));
        combo->GetEventHandler()->ProcessEvent(picked);
        key(combo, WXK_ESCAPE);
      } else {
        return reply("no editor opened");
      }
      if (l->GetActiveEditor()) return reply("the editor stayed open");
      std::string shown;
      for (int c = 1; c < l->GetNumberCols(); ++c)
        shown += (c > 1 ? "|" : "") + WideToUtf8(l->GetCellText(row, c).view());
      reply("ok, " + shown);
    });
    return;
  }
  // "#n": a control by its number (the boxes' buttons have no name).
  const int id = controlName == "OK"        ? wxID_OK
                 : controlName == "CANCEL"  ? wxID_CANCEL
                 : controlName.rfind('#', 0) == 0 ? std::atoi(controlName.c_str() + 1)
                                            : wxXmlResource::GetXRCID(controlName.c_str(), wxID_NONE);
  wxWindow* control = id == wxID_NONE ? nullptr : top->FindWindow(id);
  if (!control) return answer("no such control");
  if (what == "click") {
    answer("ok");
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->GetEventHandler()->SafelyProcessEvent(click);
    return;
  }
  if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
    text->SetValue(wxString::FromUTF8(value));
  } else if (CExEdit* edit = FindChildOf<CExEdit>(control)) {
    // Typed over the whole text, \n as a line end; only into an edit
    // that is shown, as a user types.
    if (!edit->IsShownOnScreen()) return answer("not shown");
    std::string typed = value;
    for (size_t at = typed.find("\\n"); at != std::string::npos; at = typed.find("\\n", at + 1))
      typed.replace(at, 2, "\r\n");
    edit->SelectAll();
    edit->ReplaceSel(CString(Utf8ToWide(typed).c_str()));
  } else if (auto* combo = dynamic_cast<wxComboBox*>(control); combo || dynamic_cast<wxChoice*>(control)) {
    // An item chosen by its text, else by its index, as a pick sends it.
    auto* items = dynamic_cast<wxItemContainer*>(control);
    int index = items->FindString(wxString::FromUTF8(value), true);
    if (index == wxNOT_FOUND && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
      index = std::atoi(value.c_str());
    if (index < 0 || index >= static_cast<int>(items->GetCount())) return answer("no such item");
    items->SetSelection(index);
    wxCommandEvent picked(combo ? wxEVT_COMBOBOX : wxEVT_CHOICE, control->GetId());
    picked.SetEventObject(control);
    picked.SetInt(index);
    picked.SetString(items->GetString(static_cast<unsigned>(index)));
    control->GetEventHandler()->SafelyProcessEvent(picked);
  } else if (auto* spin = dynamic_cast<CSpinEditFrame*>(control)) {
    // Typed into its text as a user types: it takes the focus first, and
    // reports the change once its delay after the last key has passed.
    wxTextCtrl* text = spin->GetTextCtrl();
    text->SetFocus();
    text->CallAfter([text, typed = wxString::FromUTF8(value)] {
      text->SetFocus();
      text->SetValue(typed);
    });
  } else if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
    check->SetValue(value == "1");
    wxCommandEvent changed(wxEVT_CHECKBOX, check->GetId());
    changed.SetEventObject(check);
    changed.SetInt(check->GetValue() ? 1 : 0);
    check->GetEventHandler()->SafelyProcessEvent(changed);
  } else {
    return answer("not a text, a check box or a list");
  }
  answer("ok");
}
