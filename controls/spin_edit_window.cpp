/*
 * Joins a text field and a spin button in one panel and turns clicks, arrow keys, typing and focus
 * loss into value changes. A click or an Up or Down key goes through Step to the family's
 * ApplyStep, which normally reads the field, has the rules compute the next value and writes it
 * with WriteSpinText. That write raises a text event, so stepped and typed changes meet in OnText,
 * where m_report picks the reaction.
 */
#include "controls/spin_edit_window.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "controls/wx_text.h"

namespace {

// The button never reaches an end of its own range: it is put back to the
// middle after each step, since the steps come from the rules.
constexpr int kSpinRange = 100000;

}  // namespace

CSpinEditFrame::CSpinEditFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER), m_delay(this) {
  // The panel is always created with wxID_ANY and the field gets the caller's id, so the two ids
  // differ. Only when the caller passes wxID_ANY does the field share the panel's id.
  m_pText = new wxTextCtrl(this, id == wxID_ANY ? GetId() : id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_PROCESS_ENTER);
  m_pSpin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_HORIZONTAL | wxSP_ARROW_KEYS);
  m_pSpin->SetRange(-kSpinRange, kSpinRange);
  m_pSpin->SetValue(0);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(m_pText, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(m_pSpin, 0, wxEXPAND);
  SetSizer(row);
  if (size == wxDefaultSize) SetInitialSize(row->GetMinSize());
  Layout();

  m_pText->Bind(wxEVT_TEXT, &CSpinEditFrame::OnText, this);
  m_pText->Bind(wxEVT_KEY_DOWN, &CSpinEditFrame::OnKey, this);
  m_pText->Bind(wxEVT_KILL_FOCUS, &CSpinEditFrame::OnKillFocus, this);
  m_pSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Step(true); });
  m_pSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Step(false); });
  m_pSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent&) { m_pSpin->SetValue(0); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnDelayEnd(); }, m_delay.GetId());
}

bool CSpinEditFrame::Enable(bool enable) {
  const bool changed = wxPanel::Enable(enable);
  m_pText->Enable(enable);
  m_pSpin->Enable(enable);
  return changed;
}

CString CSpinEditFrame::GetText() const { return FromWx(m_pText->GetValue()); }

// SetValue, unlike ChangeValue, sends wxEVT_TEXT, so OnText runs inside this call.
void CSpinEditFrame::WriteText(const CString& text) { m_pText->SetValue(ToWx(text)); }

void CSpinEditFrame::WriteSpinText(const CString& text) {
  // The flag must be up while the write's text event is handled, since OnText hands it to m_report
  // to tell a step from other changes.
  m_bSpinning = true;
  WriteText(text);
  m_bSpinning = false;
  if (m_report.OnStep() == SpinReport::kRestartTimer) RestartDelay();
}

void CSpinEditFrame::Step(bool up) {
  ApplyStep(up);
  AfterStep();
}

// StartOnce on a running timer starts it over, so each restart pushes the end back by the full
// delay.
void CSpinEditFrame::RestartDelay() { m_delay.StartOnce(m_report.GetDelay()); }

void CSpinEditFrame::OnDelayEnd() {
  // A direct call may come while the timer still runs; without the stop it would fire once more.
  m_delay.Stop();
  const wxMouseState mouse = wxGetMouseState();
  const bool held = mouse.LeftIsDown() && m_pSpin->GetScreenRect().Contains(mouse.GetPosition());
  switch (m_report.OnTimer(held, HasNotify())) {
    case SpinReport::kRestartTimer:
      RestartDelay();
      break;
    case SpinReport::kNotifyNow:
      Notify();
      break;
    default:
      break;
  }
}

// Only kPassOn skips the event; in the other cases it ends here and does not travel on to the
// owner's handlers.
void CSpinEditFrame::OnText(wxCommandEvent& event) {
  const bool focused = wxWindow::FindFocus() == m_pText;
  switch (m_report.OnTextChanged(m_bSpinning, focused, HasNotify())) {
    case SpinReport::kNotifyNow:
      Notify();
      break;
    case SpinReport::kRestartTimer:
      RestartDelay();
      break;
    case SpinReport::kPassOn:
      event.Skip();
      break;
    case SpinReport::kNone:
      break;
  }
}

// Up and Down are consumed here, while every other key must be skipped or the field would take no
// typing.
void CSpinEditFrame::OnKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
      Step(true);
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      Step(false);
      break;
    default:
      event.Skip();
  }
}

void CSpinEditFrame::OnKillFocus(wxFocusEvent& event) {
  event.Skip();
  // After the toolkit's own handling: the typed value clamped, the unit
  // back in place.
  CallAfter([this] { Rewrite(); });
}

CIntSpinEditBase::CIntSpinEditBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   std::unique_ptr<CIntSpinRules> rules)
    : CSpinEditFrame(parent, id, pos, size), m_pRules(std::move(rules)) {}

void CIntSpinEditBase::CreateSpin(const std::vector<int>& values, int upperLimit, int mode) {
  m_pRules->SetValues(values, upperLimit, mode);
}

void CIntSpinEditBase::ApplyStep(bool up) {
  // The owner's handler replaces the whole step: nothing is written to the field here, yet Step
  // still calls AfterStep.
  if (m_pfnDeltaHandler) {
    m_pfnDeltaHandler(GetSpinButton(), this, up ? -1 : 1, m_pNotifyData);
    return;
  }
  const int v = m_pRules->StepValue(GetValue(), up);
  WriteSpinText(m_pRules->FormatValue(v));
}

CRealSpinEditBase::CRealSpinEditBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CSpinEditFrame(parent, id, pos, size) {}

void CRealSpinEditBase::CreateSpin(const std::vector<double>& values, int upperLimit, int) {
  m_rules.SetValues(values, upperLimit);
}

void CRealSpinEditBase::ApplyStep(bool up) {
  WriteSpinText(m_rules.FormatValue(m_rules.StepValue(GetValue(), up)));
}
