// CBlankWindow: the small black topmost window shown for a moment while
// the screen saver is started; it closes itself after 2 s, or 200 ms
// after the starter shortens its life. At most one exists. GUI thread.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class CBlankWindow : public wxFrame {
 public:
  CBlankWindow();
  // Sets its closing timer again (ms from now).
  void CloseAfter(int ms);

 private:
  void OnTimer(wxTimerEvent&);
  void OnDestroyWindow(wxWindowDestroyEvent&);
  wxTimer m_timer;
};

constexpr int kBlankWindowLifeMs = 2000;
constexpr int kBlankWindowShortLifeMs = 200;

// A new blank window, closing any that exists first.
bool CreateBlankWindow();
void DestroyBlankWindow();
// The current one, null when none is shown.
CBlankWindow* GetBlankWindow();
