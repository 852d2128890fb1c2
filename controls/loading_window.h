// CLoadingWindow: a small animated busy square in the middle of a window
// that loads slow content. A child window of the owner, drawn with a wx
// graphics context on a 50 ms timer of the GUI thread (no worker); after
// 15 s it stops and sends the owner one menu command 590 with extra long
// 1, and the owner hides it. Create, Show, Hide and destroy on the GUI
// thread; the owner destroys it with itself.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include "controls/loading_animation.h"

class CLoadingWindow : public wxWindow {
 public:
  // scale: 1.0 for the spam list, 0.75 over a mail's HTML view.
  CLoadingWindow(wxWindow* parent, double scale);
  ~CLoadingWindow() override;

  void Show(int delayMs);
  void Hide();
  bool IsRunning() const { return m_anim.IsRunning(); }
  void CenterInParent();

 private:
  void OnPaint(wxPaintEvent&);
  void OnTimer(wxTimerEvent&);

  CLoadingAnimation m_anim;
  wxTimer m_timer;
  int m_nSize;
  int m_nFrame = 0;
  bool m_bBackgroundOnly = true;
};
