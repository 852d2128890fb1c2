#include "program/about_dlg.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/tray_icon_logic.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/system_info.h"
#include "core/window_placement.h"

namespace {
constexpr int kAboutIconPx = 48;
// The form's names for the system's control ids.
constexpr CXrcControlId kAboutIds[] = {
    {"IDC_ABOUT_ICON", 1019}, {"IDC_ABOUT_VERSION", 1220}, {"IDC_ABOUT_COPYRIGHT", 1303},
    {"IDC_ABOUT_HOMEPAGE", 1092}};
}  // namespace

CAboutDlg::CAboutDlg(wxWindow* owner) : m_timer(this) {
  if (!CXrcForm::LoadDialog(this, owner, "program/about_dlg.xrc", "IDD_ABOUTBOX", kAboutIds)) {
    // Without its form the box still shows and closes.
    Create(owner, wxID_ANY, L"バージョン情報");
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 10);
    SetSizerAndFit(all);
  }
  m_pIcon = CXrcForm::Find<wxStaticBitmap>(this, "IDC_ABOUT_ICON");
  m_pOk = FindWindow(wxID_OK);
  if (auto* version = CXrcForm::Find<wxStaticText>(this, "IDC_ABOUT_VERSION"))
    version->SetLabel(wxString(L"Quillon Version ") + ToWx(GetProductVersionString()));
  if (m_pIcon) m_pIcon->SetBitmap(GetIconBitmap(kTrayFramesNormal[0], kAboutIconPx));
  GetSizer()->SetSizeHints(this);
  PlaceAtMouse();
  Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this);
  if (wxWindow* home = CXrcForm::Find<wxButton>(this, "IDC_ABOUT_HOMEPAGE"))
    home->Bind(wxEVT_BUTTON, &CAboutDlg::OnHomePage, this);
  if (m_pIcon) m_timer.Start(kAboutFrameMs);
}

// The page is opened by the main window once the box is gone (the box is
// topmost and would cover the browser).
void CAboutDlg::OnHomePage(wxCommandEvent&) {
  m_bHomePage = true;
  EndModal(wxID_CANCEL);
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
