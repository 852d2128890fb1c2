// CNotifyMessageWnd: the large text on the screen that announces new mail.
// A borderless, topmost frame shaped by its letters (and their shadow), so
// that nothing but the letters shows; translucent where the desktop can
// blend windows (opaque without a compositor); it blinks, stops blinking
// while the pointer rests on the letters, can be dragged, and closes when
// the pointer leaves it or Esc is pressed, as the settings say. Its rules
// are notify_message_wnd.h; this file draws and forwards input. The
// window never closes itself: it asks the main window (command 121 with
// 2), which closes it through its port. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/timer.h>

#include <functional>

#include "app/app_settings.h"
#include "notify/notify_message_wnd.h"

class CNotifyMessageWnd : public wxFrame {
 public:
  // What the window reaches of the program.
  struct Host {
    // WM_COMMAND to the main window (posted).
    std::function<void(WPARAM command, LPARAM lParam)> postCommand;
    // A settings save is due (the position changed).
    std::function<void()> reserveSave;
    // The program's own blank screen covers the desktop: the window keeps
    // above it.
    std::function<bool()> isScreenCovered;
    // The window has gone (its destructor).
    std::function<void()> destroyed;
  };

  // settings: the main window's Message settings (they outlive the
  // window; the position is written back into them).
  CNotifyMessageWnd(CMessageSettings& settings, Host host);
  ~CNotifyMessageWnd() override;

  // Lays the text out, makes and shows the window. False when the font
  // or the window cannot be made (the caller then destroys it).
  bool CreateMessage(const CString& text, bool resetPosition, wxWindow* parent);
  // Saves the position and destroys the window.
  void CloseMessage();

  void SetColors(int textColor, int shadowColor);
  void SetBlinkPeriod(int ms);
  void SetAlpha(int percent);
  void Redraw();

  const CNotifyMessageLayout& GetLayout() const { return m_layout; }
  bool IsLettersVisible() const { return m_bVisible; }
  int GetAlpha() const { return m_nAlpha; }
  // The point (client coordinates) is on a drawn letter (or its shadow).
  bool IsOnLetters(const wxPoint& client) const { return m_letters.Contains(client) == wxInRegion; }
  // The pointer watch's step, as timer 3 runs it (tests give the point).
  void WatchPointer(const wxPoint& client);
  void SavePosition();

 private:
  void Render();
  void Draw(bool visible);
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnTimer(wxTimerEvent& event);
  void StopBlink();
  void StartTimer(wxTimer& timer, int ms, bool once);

  CMessageSettings& m_s;
  Host m_host;
  CNotifyMessageLayout m_layout;
  wxFont m_font;
  int m_nTextColor = 0;
  int m_nShadowColor = 0;
  bool m_bShadow = false;
  bool m_bBlink = false;
  CBlinkTimes m_blink;
  int m_nAlpha = kMsgOpaqueAlpha;
  wxBitmap m_image;
  wxRegion m_letters;  // letters (and shadow) in client coordinates
  bool m_bVisible = false;
  bool m_bButtonDown = false;
  bool m_bDragging = false;
  bool m_bMenuOpen = false;
  wxPoint m_dragStart;     // the pointer, screen coordinates
  wxPoint m_windowStart;
  CMessagePointerWatch m_watch;
  wxTimer m_timerShow;
  wxTimer m_timerHide;
  wxTimer m_timerPointer;
  wxTimer m_timerMenu;
  wxTimer m_timerSaver;
};
