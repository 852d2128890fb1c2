/*
 * Shows the report model in a modeless window: one label and pane a slot, laid out by hand, with
 * the host told when it opens and closes. The constructor builds the controls, places the window
 * and then binds the move and size events. SetReport and ClearLists change the model, pass its
 * texts to the controls through ShowView and lay out again, because the number of slots may have
 * changed. The OK button and the close event both lead to Destroy, which stores the placement and
 * notifies the host.
 */
#include "htmlview/html_report_dlg_window.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/app_log.h"
#include "app/save_scheduler.h"
#include "controls/icon_images_wx.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"

namespace {

constexpr int kIdcReportOk = wxID_OK;
constexpr UINT kReportIcon = 156;
// The form's numbers, in pixels at 96 DPI.
constexpr int kGap = 7;
constexpr int kPaneMinHeight = 44;
constexpr int kRadioGap = 8;
constexpr int kFirstWidth = 720;
constexpr int kFirstHeight = 560;

// PlacementRect holds the right and bottom edges where wxRect holds width and height; these two
// convert between them.
PlacementRect RectOf(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
wxRect ToWxRect(const PlacementRect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

CHtmlReportDlg::CHtmlReportDlg(wxWindow* parent, IHtmlReportHost& host, wxWindow* anchor)
    : wxDialog(parent, wxID_ANY, ToWx(HtmlReportTexts().title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_host(host) {
  // Build comes first because Place hands m_pOk on. The host is kept by reference and used until
  // Destroy, so it must outlive the dialog.
  Build();
  Place(anchor);
  m_bInitialised = true;
  m_host.SetInfoButtonPressed(true);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    m_bMoved = true;
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    if (m_bInitialised) m_bMoved = true;
    // Resizing does not change the number of slots, so the minimum size stays as it is.
    RecalcLayout(false);
    e.Skip();
  });
}

// Creates the label and pane pairs for all kinds at once; RecalcLayout later shows only those in
// use. A mail with more lists therefore needs no new controls. The dialog is their parent and
// deletes them.
void CHtmlReportDlg::Build() {
  ApplyDialogFont(this);
  if (wxBitmap icon = GetIconBitmap(kReportIcon, 32); icon.IsOk()) {
    wxIcon i;
    i.CopyFromBitmap(icon);
    SetIcon(i);
  }
  const CHtmlReportTexts& t = HtmlReportTexts();
  for (int i = 0; i < kReportKindCount; ++i) {
    m_labels[i] = new wxStaticText(this, kIdcReportLabels[i], wxEmptyString);
    m_panes[i] = new COwnerDrawEdit(this, kIdcReportPanes[i], false);
    m_panes[i]->SetReadOnly(true);
    m_panes[i]->SetBackColor(0xFFFFFF);
    m_panes[i]->SetLinkTracking(true);
    m_panes[i]->SetLinkOpener([this](const CString& url) { m_host.OpenLink(url); });
  }
  for (int v = 0; v < kReportViewCount; ++v) {
    // Only the first button starts a group, which makes all the views exclude one another.
    m_radios[v] = new wxRadioButton(this, kIdcReportViews[v], ToWx(t.views[v]), wxDefaultPosition, wxDefaultSize,
                                    v == 0 ? wxRB_GROUP : 0);
    m_radios[v]->Bind(wxEVT_RADIOBUTTON, [this, v](wxCommandEvent&) { ShowView(v); });
  }
  m_radios[0]->SetValue(true);
  m_pOk = new wxButton(this, kIdcReportOk, ToWx(t.ok));
  // The event is not skipped, so wxDialog's own handling of the OK id, which would only hide a
  // modeless dialog, does not run.
  m_pOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
  // A dialog does not manage a status bar as a frame does, so RecalcLayout positions it like the
  // other controls.
  m_pStatus = new wxStatusBar(this, wxID_ANY, 0);
  m_pStatus->SetFieldsCount(1);
  // Escape acts as a press of OK and so takes the same way out.
  SetEscapeId(kIdcReportOk);
  SetClientSize(FromDIP(wxSize(kFirstWidth, kFirstHeight)));
  RecalcLayout(true);
}

// Read anew for each layout. Best sizes are in pixels already, so only the constants go through
// FromDIP.
CHtmlReportMetrics CHtmlReportDlg::Measure() const {
  CHtmlReportMetrics m;
  m.gap = FromDIP(kGap);
  m.labelHeight = m_labels[0]->GetBestSize().y;
  m.labelLeft = m.gap;
  m.paneLeft = m.gap;
  // At 96 DPI a label 15 pixels high gives a row of 15 + 44 + 7 = 66.
  m.rowHeight = m.labelHeight + FromDIP(kPaneMinHeight) + m.gap;
  const wxSize ok = m_pOk->GetBestSize();
  m.ok = {ok.x, ok.y};
  m.okRight = m.gap;
  m.okBottom = FromDIP(4);
  m.radioLeft = m.gap;
  m.radioGap = FromDIP(kRadioGap);
  for (int v = 0; v < kReportViewCount; ++v) {
    const wxSize r = m_radios[v]->GetBestSize();
    m.radioWidths[v] = r.x;
    m.radioHeight = std::max(m.radioHeight, r.y);
  }
  m.statusHeight = m_pStatus->GetBestSize().y;
  // The minimum is set on the client area, so the frame adds nothing here.
  m.nonClient = {0, 0};
  return m;
}

void CHtmlReportDlg::RecalcLayout(bool newMinimum) {
  // SetClientSize below can raise a size event that calls this again; the flag ends that inner
  // call, and the outer one finishes the layout with the new size.
  if (m_bLayingOut || !m_pOk) return;
  m_bLayingOut = true;
  const int slots = m_model.GetSlotCount();
  for (int i = 0; i < kReportKindCount; ++i) {
    m_labels[i]->Show(i < slots);
    m_panes[i]->Show(i < slots);
  }
  const CHtmlReportMetrics m = Measure();
  if (newMinimum) {
    const CReportSize min = HtmlReportMinSize(m, slots);
    SetMinClientSize(wxSize(min.cx, min.cy));
    const wxSize now = GetClientSize();
    // Only grows, each direction by itself: a client area of 720 x 560 with a minimum of 600 x 620
    // becomes 720 x 620.
    if (now.x < min.cx || now.y < min.cy) SetClientSize(wxSize(std::max(now.x, min.cx), std::max(now.y, min.cy)));
  }
  // Read again, as the lines above may have enlarged the window.
  const wxSize client = GetClientSize();
  const CHtmlReportLayout l = LayoutHtmlReport(m, {client.x, client.y}, slots);
  m_pOk->SetSize(ToWxRect(l.ok));
  for (int v = 0; v < kReportViewCount; ++v) m_radios[v]->SetSize(ToWxRect(l.radios[v]));
  for (int i = 0; i < slots; ++i) {
    m_labels[i]->SetSize(ToWxRect(l.labels[i]));
    m_panes[i]->SetSize(ToWxRect(l.panes[i]));
  }
  m_pStatus->SetSize(ToWxRect(l.status));
  m_bLayingOut = false;
}

void CHtmlReportDlg::Place(wxWindow* anchor) {
  const CHtmlMailSettings& s = m_host.HtmlSettings();
  // An X of -1 means that no place is stored.
  if (s.m_nHtmlInfoPosX == -1) {
    if (anchor) {
      const PlacementRect target = RectOf(anchor->GetScreenRect());
      PlaceWindowOverWindow(this, m_pOk, nullptr, &target, kPlaceTop, false);
    } else {
      CentreInWorkArea(this, GetParent());
    }
  } else {
    // Without a usable stored size only the position is restored, and the size set by Build
    // remains.
    if (s.m_nHtmlInfoPosWidth > 0 && s.m_nHtmlInfoPosHeight > 0)
      SetSize(s.m_nHtmlInfoPosX, s.m_nHtmlInfoPosY, s.m_nHtmlInfoPosWidth, s.m_nHtmlInfoPosHeight);
    else
      Move(s.m_nHtmlInfoPosX, s.m_nHtmlInfoPosY);
    MoveIntoWorkArea(this, {s.m_nHtmlInfoPosX, s.m_nHtmlInfoPosY});
  }
  // Its own placement counts as a move: the place is kept at the close.
  m_bMoved = true;
}

// With rebuild false the model and the layout change, but the controls keep their old texts until
// the next ShowView.
void CHtmlReportDlg::SetReport(const CHtmlLinkReport& report, const CString& htmlText, CHtmlTreatment& treatment,
                               bool rebuild) {
  wxBusyCursor wait;
  m_model.SetReport(report, htmlText, treatment);
  if (rebuild) ShowView(-1);
  RecalcLayout(true);
  if (rebuild) Refresh();
}

void CHtmlReportDlg::ClearLists(bool rebuild) {
  m_model.ClearLists();
  if (rebuild) ShowView(-1);
  RecalcLayout(true);
}

void CHtmlReportDlg::ShowView(int view) {
  m_model.SetView(view);
  for (int i = 0; i < m_model.GetSlotCount(); ++i) {
    m_labels[i]->SetLabel(ToWx(m_model.GetLabel(i)));
    // Writing is allowed only while the new text goes in; the user can select and follow links but
    // not edit.
    m_panes[i]->SetReadOnly(false);
    m_panes[i]->SetEditText(m_model.GetPaneText(i));
    m_panes[i]->SetReadOnly(true);
  }
  m_pStatus->SetStatusText(ToWx(m_model.GetStatusText()));
}

// The closing work runs once: m_bClosing sends a repeated call straight to the base class, so the
// host gets a single notice. wxWidgets deletes a top-level window later, from its pending list, so
// the members are still valid throughout this call.
bool CHtmlReportDlg::Destroy() {
  if (m_bClosing) return wxDialog::Destroy();
  m_bClosing = true;
  m_host.SetInfoButtonPressed(false);
  if (m_bMoved) {
    // For a top-level window this is the outer frame in screen coordinates, the same measure that
    // Place gives back to SetSize.
    const wxRect r = GetRect();
    const CHtmlMailSettings& s = m_host.HtmlSettings();
    // An unchanged placement neither edits the settings nor asks for a save.
    if (r.x != s.m_nHtmlInfoPosX || r.y != s.m_nHtmlInfoPosY || r.width != s.m_nHtmlInfoPosWidth ||
        r.height != s.m_nHtmlInfoPosHeight) {
      m_host.EditHtmlSettings([&](CHtmlMailSettings& w) {
        w.m_nHtmlInfoPosX = r.x;
        w.m_nHtmlInfoPosY = r.y;
        w.m_nHtmlInfoPosWidth = r.width;
        w.m_nHtmlInfoPosHeight = r.height;
      });
      m_host.ReserveNeedSave(kNeedSaveIni);
    }
  }
  AppLogLine("CHtmlReportDlg - closed");
  m_host.OnReportClosed();
  return wxDialog::Destroy();
}

// The caller does not own the result: the dialog destroys itself when closed, so the pointer must
// be dropped at OnReportClosed.
CHtmlReportDlg* OpenHtmlReportDlg(wxWindow* parent, IHtmlReportHost& host, wxWindow* anchor) {
  auto* dlg = new CHtmlReportDlg(parent, host, anchor);
  dlg->Show();
  return dlg;
}
