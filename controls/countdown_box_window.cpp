#include "controls/countdown_box_window.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "controls/wx_text.h"
#include "platform/clock.h"

CCountdownDlg::CCountdownDlg(wxWindow* parent, const CCountdownBoxContent& content, IClock* clock)
    : wxDialog(parent, wxID_ANY, ToWxBoxText(content.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxMINIMIZE_BOX),
      m_box(content),
      m_clock(clock ? *clock : GetSystemClock()),
      m_timer(this) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  const wxArtID art = content.warningIcon ? wxART_WARNING : wxART_INFORMATION;
  top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX)), 0,
           wxALL, 10);
  auto* text = new wxBoxSizer(wxVERTICAL);
  text->Add(new wxStaticText(this, wxID_ANY, ToWxBoxText(content.text)), 0, wxBOTTOM, 10);
  m_pLine = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  text->Add(m_pLine, 0, wxEXPAND);
  top->Add(text, 1, wxALL, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* first = new wxButton(this, kCountdownFirstId, ToWxBoxText(content.firstButton));
  auto* second = new wxButton(this, kCountdownSecondId, ToWxBoxText(content.secondButton));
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
  Render(m_box.Start(m_clock.NowMs()));
  SetSizerAndFit(all);
  CentreOnScreen();
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
}

void CCountdownDlg::Render(const CCountdownBox::Step& step) {
  if (step.draw) {
    m_pLine->SetLabel(ToWxBoxText(step.line));
    if (!step.title.IsEmpty()) SetTitle(ToWxBoxText(step.title));
    // Asked of a shown window only: GTK has nothing to mark before that.
    if (IsShown()) RequestUserAttention(wxUSER_ATTENTION_INFO);
  }
  if (step.endWith && IsModal()) {
    m_timer.Stop();
    EndModal(step.endWith == 2 ? kCountdownSecondId : kCountdownFirstId);
  }
}

void CCountdownDlg::Tick() { Render(m_box.Tick(m_clock.NowMs())); }

int CCountdownDlg::Run() {
  if (m_box.IsCounting()) m_timer.Start(kCountdownTickMs);
  if (m_box.GetContent().startMinimised) CallAfter([this] { Iconize(true); });
  const int result = ShowModal();
  m_timer.Stop();
  return result == kCountdownFirstId ? 1 : CCountdownBox::kCloseButton;
}
