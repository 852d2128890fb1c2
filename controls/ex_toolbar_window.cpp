/*
 * Builds a frame's toolbar on top of CExToolBarCtrl, seats controls of other windows over
 * separators, and passes button prompts to the frame's status bar. CreateBar comes first, since
 * EmbedControl refuses to work without a window. Buttons are looked up by command and handled by
 * index from there on; a separator's width is set in its button record and takes effect through
 * Relayout.
 */
#include "controls/ex_toolbar_window.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <algorithm>

#include "controls/wx_text.h"

bool CExToolBar::CreateBar(wxWindow* frame, long extraStyles, long) {
  if (!frame) return false;
  // The application's toolbar sizes as they stand: no bounds of its own.
  m_mode = {TRUE, 0, 0, FALSE};
  CalcButtonSize();
  // The bar is as high as a button, so the button size has to be worked out first.
  const wxRect rect(0, 0, frame->GetClientSize().x, m_sizeButton.cy);
  if (!CreateToolBar(0, frame, kTbStyleFlat | extraStyles, 0, false, &rect)) return false;
  GetWindow()->SetId(kFrameToolBarId);
  m_embeddedHosts.clear();
  // Docked at its row (the top unless the frame moved it below another
  // bar): it follows the frame's width, as long as it lives.
  wxWeakRef<wxWindow> bar(GetWindow());
  // The handler stays bound to the frame after the bar is gone, so it tests the weak reference
  // first; Skip lets the frame's other size handlers run too.
  frame->Bind(wxEVT_SIZE, [bar, frame](wxSizeEvent& e) {
    if (bar) bar->SetSize(0, bar->GetPosition().y, frame->GetClientSize().x, bar->GetSize().y);
    e.Skip();
  });
  return true;
}

bool CExToolBar::AddIconButton(UINT iconId, UINT command, BYTE style, BYTE state) {
  return AddButton(LoadIcon(iconId, FrameToolBarIconSize(Metrics())), command, style, state);
}

bool CExToolBar::EmbedControl(UINT separatorCommand, wxWindow* host, int controlId) {
  if (!GetWindow() || !host) return false;
  const int index = CommandToIndex(separatorCommand);
  if (index < 0 || !(m_buttons.At(index).style & kTbStyleSep)) return false;
  if (std::find(m_embeddedHosts.begin(), m_embeddedHosts.end(), host) == m_embeddedHosts.end()) {
    m_embeddedHosts.push_back(host);
  }
  wxWindow* control = host->FindWindow(controlId);
  const wxSize cs = control ? control->GetSize() : host->GetClientSize();
  m_buttons.At(index).width = cs.x;
  // Laid out twice: first with the control's own width, to learn the separator's left edge for the
  // placement, then with the width the placement asks for.
  Relayout();
  const CEmbedPlacement p = CalcEmbedPlacement(m_rects[static_cast<size_t>(index)].left, m_sizeButton.cy, cs.x, cs.y);
  m_buttons.At(index).width = p.separatorWidth;
  Relayout();
  if (host->GetParent() != GetWindow()) host->Reparent(GetWindow());
  host->SetSize(p.host.left, p.host.top, p.host.Width(), p.host.Height());
  if (control) control->SetSize(p.control.left, p.control.top, host->GetClientSize().x, cs.y);
  host->Show();
  return true;
}

int CExToolBar::SetButtonId(UINT oldCommand, UINT newCommand) {
  const int index = CommandToIndex(oldCommand);
  if (index < 0) return -1;
  // Prompts are stored by command, so one set for oldCommand does not follow the button to
  // newCommand.
  m_buttons.At(index).command = newCommand;
  return index;
}

bool CExToolBar::SetButtonImage(UINT command, int image) {
  const int index = CommandToIndex(command);
  return index >= 0 && CExToolBarCtrl::SetButtonImage(index, image);
}

void CExToolBar::SetCommandPrompt(UINT command, const CString& prompt) { m_prompts[command] = prompt; }

void CExToolBar::OnHotButtonChanged(int index) {
  auto* frame = GetWindow() ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(GetWindow())) : nullptr;
  if (!frame) return;
  if (index >= 0) {
    const auto it = m_prompts.find(m_buttons.At(index).command);
    if (it != m_prompts.end()) {
      frame->DoGiveHelp(ToWx(it->second), true);
      m_bPromptShown = true;
      return;
    }
  }
  // Reached for a negative index and for a button without a prompt; text is taken back only if
  // this bar put one up.
  if (m_bPromptShown) {
    // The frame puts back the text it showed before the prompt.
    frame->DoGiveHelp(wxString(), false);
    m_bPromptShown = false;
  }
}
