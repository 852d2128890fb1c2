#include "program/about_dlg.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/tray_icon_logic.h"
#include "controls/icon_images_wx.h"
#include "core/system_info.h"
#include "core/window_placement.h"

namespace {
constexpr int kAboutIconPx = 48;
const wchar_t* const kCopyright = L"Copyright (C) Brindle Software Studio";
}  // namespace

CAboutDlg::CAboutDlg(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, L"バージョン情報", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_timer(this) {
  m_pIcon = new wxStaticBitmap(this, 1019, GetIconBitmap(kTrayFramesNormal[0], kAboutIconPx));
  auto* version =
      new wxStaticText(this, 1220, wxString(L"Quillon Version ") + wxString(GetProductVersionString().GetString()));
  auto* copyright = new wxStaticText(this, 1303, kCopyright);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  m_pOk = ok;
  auto* text = new wxBoxSizer(wxVERTICAL);
  text->Add(version, 0, wxBOTTOM, 6);
  text->Add(copyright, 0);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(m_pIcon, 0, wxALL, 12);
  top->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(top, 0, wxEXPAND);
  all->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(all);
  ok->SetDefault();
  PlaceAtMouse();
  Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this);
  m_timer.Start(kAboutFrameMs);
}

void CAboutDlg::PlaceAtMouse() {
  const wxPoint mouse = wxGetMousePosition();
  int d = wxDisplay::GetFromPoint(mouse);
  if (d == wxNOT_FOUND) d = 0;
  const wxRect work = wxDisplay(static_cast<unsigned>(d)).GetClientArea();
  const wxRect r = GetRect();
  const wxRect okRect = m_pOk->GetRect();
  // The anchor is the OK button's centre (the frame's edge not counted:
  // the box is not shown yet, so its decoration is not known).
  const wxPoint ok = m_pOk->GetPosition();
  PlacementRect win{r.x, r.y, r.x + r.width, r.y + r.height};
  PlacementPoint anchor{r.x + ok.x + okRect.width / 2, r.y + ok.y + okRect.height / 2};
  const PlacementPoint target{mouse.x, mouse.y};
  const PlacementRect area{work.x, work.y, work.x + work.width, work.y + work.height};
  const PlacementResult placed = ComputeWindowPlacement(win, anchor, &target, nullptr, 0, area);
  Move(placed.rect.left, placed.rect.top);
}

void CAboutDlg::OnTimer(wxTimerEvent&) {
  m_pIcon->SetBitmap(GetIconBitmap(kTrayFramesNormal[m_nFrame], kAboutIconPx));
  m_nFrame = (m_nFrame + 1) % kTrayFramesNormal.size();
}
