/*
 * Builds a two-button box and runs it modally against a one-second timer. The constructor lays out
 * the controls and shows the starting count; Run starts the timer and blocks in ShowModal, while
 * OnTimer lowers the count and ends the loop at zero. A click and a run-out both leave through
 * EndModal with one of two ids, which Run turns into 1 or 2.
 */
#include "program/countdown_dlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

wxString BoxTextOf(const CString& s) {
  wxString t(s.GetString());
  t.Replace("\r\n", "\n");
  return t;
}

}  // namespace

CCountdownDlg::CCountdownDlg(wxWindow* parent, const CCountdownBoxContent& content)
    : wxDialog(parent, wxID_ANY, BoxTextOf(content.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxMINIMIZE_BOX),
      m_content(content),
      m_nSeconds(content.seconds),
      m_timer(this) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  const wxArtID art = content.warningIcon ? wxART_WARNING : wxART_INFORMATION;
  top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX)), 0,
           wxALL, 10);
  auto* text = new wxBoxSizer(wxVERTICAL);
  text->Add(new wxStaticText(this, wxID_ANY, BoxTextOf(content.text)), 0, wxBOTTOM, 10);
  // The line keeps its size when its label changes, so a tick does not shift the layout.
  m_pLine = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  text->Add(m_pLine, 0, wxEXPAND);
  top->Add(text, 1, wxALL, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* first = new wxButton(this, kCountdownFirstId, BoxTextOf(content.firstButton));
  auto* second = new wxButton(this, kCountdownSecondId, BoxTextOf(content.secondButton));
  buttons->Add(first, 0, wxALL, 6);
  buttons->Add(second, 0, wxALL, 6);
  wxButton* def = content.defaultButton == 2 ? second : first;
  def->SetDefault();
  def->SetFocus();
  SetEscapeId(kCountdownSecondId);
  first->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCountdownFirstId); });
  second->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCountdownSecondId); });

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(top, 1, wxEXPAND);
  all->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL | wxBOTTOM, 6);
  // The first count is set before the fit, so the sizer measures the box with real text in the
  // line.
  ShowCountdown();
  SetSizerAndFit(all);
  CentreOnScreen();
  Bind(wxEVT_TIMER, &CCountdownDlg::OnTimer, this, m_timer.GetId());
}

void CCountdownDlg::ShowCountdown() {
  m_pLine->SetLabel(BoxTextOf(FormatCountdownLine(m_content.countdownFormat, m_nSeconds)));
  if (!m_content.titleFormat.IsEmpty()) SetTitle(BoxTextOf(FormatCountdownTitle(m_content.titleFormat, m_nSeconds)));
  RequestUserAttention(wxUSER_ATTENTION_INFO);
}

void CCountdownDlg::OnTimer(wxTimerEvent&) {
  // From 3 the ticks show 2, 1 and 0, and the third one ends the box.
  --m_nSeconds;
  ShowCountdown();
  if (m_nSeconds > 0) return;
  m_timer.Stop();
  EndModal(m_content.defaultButton == 2 ? kCountdownSecondId : kCountdownFirstId);
}

int CCountdownDlg::Run() {
  // With zero seconds or fewer no timer starts, and the box waits for a click.
  if (m_nSeconds > 0) m_timer.Start(1000);
  // Queued, because the window is not shown until ShowModal runs its loop.
  if (m_content.startMinimised) CallAfter([this] { Iconize(true); });
  const int result = ShowModal();
  m_timer.Stop();
  return result == kCountdownFirstId ? 1 : 2;
}
