/*
 * Lays out a notice box from its content, shows it modally or modelessly, and ends it along one
 * path. The buttons, the close box and the countdown's end go to PressButton, which runs the
 * caller's callback and, except for help, goes on to End. End marks the box as ended before it
 * tells the derived class and the owner. The counting box adds a timer: a tick hands the clock's
 * time to m_box, and Render applies the step that comes back.
 */
#include "controls/countdown_box_window.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "platform/clock.h"

namespace {

// The program's icon when the caller names none.
// The wide icon size at 96 dpi, and the cascade's step.
constexpr int kWideIconPx = 22;
constexpr int kCascadeStepPx = 16;

// The caller's icon comes first, then the warning picture if asked for, then the program's icon.
// An icon id that yields no bitmap falls through to the next choice, so a wrong id still leaves a
// picture.
wxBitmap BoxIcon(const CCountdownBoxContent& c, int px) {
  if (c.iconId) {
    wxBitmap b = GetIconBitmap(static_cast<UINT>(c.iconId), px);
    if (b.IsOk()) return b;
  }
  if (c.warningIcon) return wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX, wxSize(px, px));
  wxBitmap b = GetIconBitmap(kIconProgram, px);
  return b.IsOk() ? b : wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(px, px));
}

wxString JoinLines(const std::vector<CString>& lines) {
  wxString out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += ToWx(lines[i]);
  }
  return out;
}

void PlaceRect(wxWindow* w, const PlacementRect& r) { w->SetSize(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// --- CCountdownMsgBox --------------------------------------------------------------

CCountdownMsgBox::CCountdownMsgBox(wxWindow* parent, const CCountdownBoxContent& content, int cascadeIndex)
    : m_content(content), m_nCascadeIndex(cascadeIndex) {
  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxSTAY_ON_TOP;
  if (!content.showInTaskbar) style |= wxFRAME_NO_TASKBAR;
  wxDialog::Create(parent, wxID_ANY, ToWxBoxText(content.title), wxDefaultPosition, wxDefaultSize, style);
  SetFont(GetDialogFont());

  // By definition 4 by 8 dialog units are one base unit of the font, so this yields the pixel
  // sizes the layout scales with. It has to follow SetFont, since the result depends on the
  // dialog's font.
  const wxSize base = ConvertDialogToPixels(wxSize(4, 8));
  const CDialogUnits du{base.x, base.y};
  const int iconPx = FromDIP(content.iconPx > 0 ? content.iconPx : kWideIconPx);
  // The lines are measured in this window's own font and joined again with line breaks below.
  // Their number times the character height is the text height that the layout builds on.
  const std::vector<CString> lines = WrapBoxText(
      content.text, CountdownBoxTextWidth(du), [this](const CString& s) { return GetTextExtent(ToWx(s)).x; }, true);
  const int lineHeight = GetCharHeight();
  const CCountdownBoxLayout l = LayoutCountdownBox(content, du, static_cast<int>(lines.size()) * lineHeight, iconPx);

  PlaceRect(new wxStaticBitmap(this, wxID_ANY, BoxIcon(content, iconPx)), l.icon);
  // The text is shown as it stands: an "&" in a server's answer is no
  // mnemonic.
  PlaceRect(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(JoinLines(lines)), wxDefaultPosition,
                             wxDefaultSize, wxST_NO_AUTORESIZE),
            l.text);
  // The line is created even when the layout hides it, because Render sets its label through
  // GetLine without a check for null.
  m_pLine = new wxStaticText(this, wxID_ANY,
                             wxControl::EscapeMnemonics(ToWxBoxText(FormatCountdownLine(content.countdownFormat, content.seconds))),
                             wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  PlaceRect(m_pLine, l.line);
  m_pLine->Show(l.showLine);

  const struct {
    int id;
    int button;
    const CString& text;
    const PlacementRect& rect;
    bool shown;
  } buttons[] = {{kCountdownFirstId, kBoxButtonOk, content.firstButton, l.ok, l.showOk},
                 {kCountdownSecondId, kBoxButtonCancel, content.secondButton, l.cancel, l.showCancel},
                 {kCountdownHelpId, kBoxButtonHelp, content.helpButton, l.help, l.showHelp}};
  // The client width grows with the buttons but never shrinks below the layout's own.
  int right = l.clientWidth;
  for (const auto& b : buttons) {
    auto* button = new wxButton(this, b.id, ToWxBoxText(b.text));
    // The toolkit's buttons pad their labels more than the form allows
    // for: one that would clip its text grows the way the long texts do
    // (OK to the left, the others to the right).
    PlacementRect r = b.rect;
    // With a best width of 90 and a planned width of 75, need is 15: OK starts 15 pixels further
    // left, another button ends 15 further right.
    const int need = button->GetBestSize().x - r.Width();
    if (need > 0) {
      if (b.button == kBoxButtonOk)
        r.left -= need;
      else
        r.right += need;
    }
    // The gap right of the help button serves as the margin. With a client width of 300 and help
    // ending at 290 it is 10, so a shown button that now ends at 305 widens the client area to
    // 315.
    if (b.shown) right = std::max(right, r.right + (l.clientWidth - l.help.right));
    PlaceRect(button, r);
    button->Show(b.shown);
    // The handler outlives the local buttons array, so it takes a copy of the number and not a
    // reference to b.
    const int which = b.button;
    button->Bind(wxEVT_BUTTON, [this, which](wxCommandEvent&) { PressButton(which); });
    if (which == content.defaultButton && b.shown) {
      button->SetDefault();
      button->SetFocus();
    }
  }
  // The close box and Escape are Cancel.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { PressButton(kBoxButtonCancel); });
  SetClientSize(right, l.clientHeight);
}

// Serves a box destroyed without passing through End, as with its parent. After End has run,
// m_onGone is empty and nothing is called twice.
CCountdownMsgBox::~CCountdownMsgBox() { NotifyGone(); }

void CCountdownMsgBox::Place() {
  if (m_content.hasPosition) {
    PlaceWindowAtPoint(this, PlacementPoint{m_content.x, m_content.y}, m_content.placementFlags);
    return;
  }
  // The box is centred first and then moved down and right by its cascade offset, so that notices
  // open together do not hide each other. The last call brings a shifted box back into the work
  // area.
  CentreInWorkArea(this, nullptr);
  const int offset = CascadeOffset(m_nCascadeIndex, FromDIP(kCascadeStepPx));
  const wxPoint p = GetPosition() + wxPoint(offset, offset);
  MoveIntoWorkArea(this, {p.x, p.y});
}

void CCountdownMsgBox::ShownNow() {
  OnBoxShown();
  // Put off until the event loop runs: DoModal calls this before ShowModal, when the box is not on
  // the screen yet.
  if (m_content.startMinimised) CallAfter([this] { Iconize(true); });
  if (m_content.beep) wxBell();
}

int CCountdownMsgBox::DoModal() {
  Place();
  ShownNow();
  return ShowModal() == wxID_OK ? kBoxButtonOk : kBoxButtonCancel;
}

void CCountdownMsgBox::CreateModeless(std::function<void()> onGone) {
  // Set before the box is shown, because End acts on a box that is not modal only when this flag
  // is set.
  m_bModeless = true;
  m_onGone = std::move(onGone);
  Place();
  Show();
  Raise();
  ShownNow();
}

void CCountdownMsgBox::PressButton(int button) {
  // Presses that arrive after the end, for instance from a callback that End triggers, are dropped
  // here, so the callbacks do not run again.
  if (m_bEnded) return;
  switch (button) {
    case kBoxButtonOk:
      // An onOk that returns false keeps the box open; onCancel has no such say.
      if (m_content.onOk && !m_content.onOk()) return;
      End(kBoxButtonOk);
      return;
    case kBoxButtonCancel:
      if (m_content.onCancel) m_content.onCancel();
      End(kBoxButtonCancel);
      return;
    case kBoxButtonHelp:
      if (m_content.onHelp) m_content.onHelp();
      return;
    default:
      return;
  }
}

void CCountdownMsgBox::End(int button) {
  if (IsModal()) {
    m_bEnded = true;
    OnBoxEnding();
    EndModal(button == kBoxButtonOk ? wxID_OK : wxID_CANCEL);
  } else if (m_bModeless) {
    // The order matters: the flag stops a nested press, the derived class stops its work, the
    // owner hears of the end while the box still exists, and only then is it destroyed.
    m_bEnded = true;
    OnBoxEnding();
    NotifyGone();
    Destroy();
  }
}

void CCountdownMsgBox::NotifyGone() {
  if (!m_onGone) return;
  // The function is moved out and the member cleared before the call, so a callback that leads
  // back here finds nothing to run.
  std::function<void()> gone = std::move(m_onGone);
  m_onGone = nullptr;
  gone();
}

// --- CAccessCountdownMsgBox --------------------------------------------------------

CAccessCountdownMsgBox::CAccessCountdownMsgBox(wxWindow* parent, const CCountdownBoxContent& content, IClock* clock,
                                               int cascadeIndex)
    : CCountdownMsgBox(parent, content, cascadeIndex),
      m_box(content),
      m_clock(clock ? *clock : GetSystemClock()),
      m_timer(this) {
  Render(m_box.Start(m_clock.NowMs()));
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
}

// A box destroyed without End never gets OnBoxEnding, so the timer is stopped here too.
CAccessCountdownMsgBox::~CAccessCountdownMsgBox() { m_timer.Stop(); }

void CAccessCountdownMsgBox::OnBoxShown() {
  if (m_box.IsCounting()) m_timer.Start(kCountdownTickMs);
}

void CAccessCountdownMsgBox::OnBoxEnding() { m_timer.Stop(); }

void CAccessCountdownMsgBox::Render(const CCountdownBox::Step& step) {
  if (step.draw) {
    GetLine()->SetLabel(wxControl::EscapeMnemonics(ToWxBoxText(step.line)));
    if (!step.title.IsEmpty()) SetTitle(ToWxBoxText(step.title));
    // Asked of a shown window only (GTK has nothing to mark before that),
    // and inside a running loop, which the toolkit's call needs. The mark
    // stays until the box is activated: the toolkit's timed mark (the
    // INFO kind) runs on a timer that the window's end does not stop, and
    // a box ended within its seconds leaves it to reach the freed window.
    if (IsShown() && wxEventLoopBase::GetActive()) RequestUserAttention(wxUSER_ATTENTION_ERROR);
  }
  if (step.endWith) {
    // Stopped before the press, since a callback that runs its own event loop would otherwise let
    // further ticks in.
    m_timer.Stop();
    PressButton(step.endWith);
  }
}

// The time is read anew at each tick and not counted up, so late ticks do not slow the countdown.
void CAccessCountdownMsgBox::Tick() { Render(m_box.Tick(m_clock.NowMs())); }

int CAccessCountdownMsgBox::Run() { return DoModal(); }
