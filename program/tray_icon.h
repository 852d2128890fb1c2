// The tray icon on wxTaskBarIcon: shows the icon and tip it is given, opens
// the tray menu (the model's "TrayMenu" prepared with the host's state of
// the moment) on a right click, and hands clicks and chosen commands to
// the host. Where the desktop has no tray, CTrayFallbackFrame is a small
// window with the same menu. GUI thread.
#pragma once

#include <wx/frame.h>
#include <wx/taskbar.h>

#include "app/tray_icon_logic.h"

class CIconPopupMenu;

class ITrayHost {
 public:
  virtual ~ITrayHost() = default;
  virtual CTrayMenuState GetTrayMenuState() = 0;
  virtual void OnTrayCommand(int id) = 0;
  // kWmLButtonDown and the like.
  virtual void OnTrayMouse(UINT message) = 0;
};

class CTrayIconView : public wxTaskBarIcon {
 public:
  CTrayIconView(ITrayHost& host, CIconPopupMenu& menu);
  bool ShowState(UINT iconId, const wxString& tip);
  UINT GetIconId() const { return m_nIconId; }
  const wxString& GetTip() const { return m_strTip; }
  // The menu as a right click opens it (the caller owns it).
  wxMenu* MakeMenu();

 protected:
  wxMenu* CreatePopupMenu() override { return MakeMenu(); }

 private:
  ITrayHost& m_host;
  CIconPopupMenu& m_menu;
  UINT m_nIconId = 0;
  wxString m_strTip;
};

class CTrayFallbackFrame : public wxFrame {
 public:
  CTrayFallbackFrame(ITrayHost& host, CTrayIconView& view);
  void ShowState(UINT iconId, const wxString& tip);

 private:
  ITrayHost& m_host;
  CTrayIconView& m_view;
};

// The size the tray's icon is drawn at.
constexpr int kTrayIconPx = 22;
// The size of menu images.
constexpr int kMenuIconPx = 16;
