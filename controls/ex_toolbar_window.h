// CExToolBar: the toolbar of a frame (the spam-list editor's): icon
// buttons added one by one with greyed copies for disabled buttons, sized
// by the application's toolbar metrics (rules: controls/ex_toolbar.h), a
// control of another window embedded over a separator, and the frame's
// status bar showing a button's prompt while the pointer is on it and its
// idle text afterwards. It spans the frame's width at the top; the frame
// places its other children below GetBarHeight(). Clicks report as for
// CExToolBarCtrl. GUI thread.
#pragma once

#include <map>
#include <vector>

#include "controls/ex_toolbar.h"
#include "controls/ex_toolbar_ctrl_window.h"

class CExToolBar : public CExToolBarCtrl {
 public:
  // On the frame's client top, its id kFrameToolBarId.
  bool CreateBar(wxWindow* frame, long extraStyles = 0, long extendedStyle = 0);
  int GetBarHeight() const { return m_sizeButton.cy; }

  // The icon at the bar's icon size (the larger from 130 % on).
  bool AddIconButton(UINT iconId, UINT command, BYTE style = 0, BYTE state = 0);
  // Puts host's child controlId over the separator of command; host
  // becomes a child of the bar and is destroyed with it. A bar may host
  // several, each over its own separator.
  bool EmbedControl(UINT separatorCommand, wxWindow* host, int controlId);
  // The i-th host embedded, null past the last.
  wxWindow* GetEmbeddedHost(size_t i = 0) const { return i < m_embeddedHosts.size() ? m_embeddedHosts[i] : nullptr; }
  // The button's index, -1 when no button has oldCommand.
  int SetButtonId(UINT oldCommand, UINT newCommand);
  bool SetButtonImage(UINT command, int image);

  // The text the frame's status bar shows while the pointer is on the
  // button of command.
  void SetCommandPrompt(UINT command, const CString& prompt);

 protected:
  void OnHotButtonChanged(int index) override;

 private:
  // Each with the separator it sits over, placed anew when a layout
  // moves the separators.
  std::vector<wxWindow*> m_embeddedHosts;
  std::map<UINT, CString> m_prompts;
  bool m_bPromptShown = false;
};
