/*
 * Turns clicks on the tray icon, or on the small window used in its place, into calls on the host,
 * and draws the icon and tip it is handed. Both windows get their menu from MakeMenu, which builds
 * it afresh from the host's current state. A chosen item comes back as a menu event, whose wx id
 * is mapped to the host's command id.
 */
#include "program/tray_icon.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "controls/icon_images_wx.h"
#include "controls/icon_menu_wx.h"

CTrayIconView::CTrayIconView(ITrayHost& host, CIconPopupMenu& menu) : m_host(host), m_menu(menu) {
  Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { m_host.OnTrayMouse(kWmLButtonDown); });
  Bind(wxEVT_TASKBAR_MOVE, [this](wxTaskBarIconEvent&) { m_host.OnTrayMouse(kWmMouseMove); });
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_host.OnTrayCommand(static_cast<int>(CommandFromWxMenuId(e.GetId()))); });
}

bool CTrayIconView::ShowState(UINT iconId, const wxString& tip) {
  m_nIconId = iconId;
  m_strTip = tip;
  // No tray is not a failure: the id and tip stay stored for the getters, and nothing is drawn.
  if (!IsAvailable()) return true;
  const wxBitmapBundle icon = GetIconBundle(iconId);
  return icon.IsOk() && SetIcon(icon, tip);
}

wxMenu* CTrayIconView::MakeMenu() {
  // The host hears of the press first, so what it changes then already counts in the state read
  // next.
  m_host.OnTrayMouse(kWmRButtonDown);
  PrepareTrayMenu(m_menu, m_host.GetTrayMenuState());
  return BuildWxMenu(m_menu, kMenuIconPx);
}

CTrayFallbackFrame::CTrayFallbackFrame(ITrayHost& host, CTrayIconView& view)
    : wxFrame(nullptr, wxID_ANY, "Quillon", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxMINIMIZE_BOX | wxSYSTEM_MENU),
      m_host(host),
      m_view(view) {
  auto* list = new wxButton(this, wxID_ANY, L"メール一覧");
  auto* menu = new wxButton(this, wxID_ANY, L"メニュー");
  list->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_host.OnTrayMouse(kWmLButtonDown); });
  menu->Bind(wxEVT_BUTTON, [this, menu](wxCommandEvent&) {
    wxMenu* m = m_view.MakeMenu();
    // Returns once the menu has closed, so the delete can follow. A button at y 6, 30 high, opens
    // it at y 36.
    PopupMenu(m, menu->GetPosition() + wxPoint(0, menu->GetSize().y));
    delete m;
  });
  // The menu popped up here sends its choices to this frame, not to the view.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_host.OnTrayCommand(static_cast<int>(CommandFromWxMenuId(e.GetId()))); });
  // It stands in for the tray, which no closing takes away: the desktop's
  // close (a window menu, Alt+F4) only minimises it. The program ends by
  // its exit command.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // A close that cannot be refused goes on to the default handler, which destroys the frame.
    if (!e.CanVeto()) {
      e.Skip();
      return;
    }
    e.Veto();
    Iconize(true);
  });
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(list, 0, wxALL, 6);
  sizer->Add(menu, 0, wxALL, 6);
  SetSizerAndFit(sizer);
}

void CTrayFallbackFrame::ShowState(UINT iconId, const wxString& tip) {
  SetIcon(GetIconIcon(iconId, 32));
  SetTitle(tip);
}
