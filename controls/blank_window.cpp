/*
 * A weak reference holds the current window, so one that closes on its timer leaves null behind,
 * not a dangling pointer.
 */
#include "controls/blank_window.h"

#include <wx/weakref.h>

namespace {
wxWeakRef<CBlankWindow> g_blank;
}  // namespace

CBlankWindow::CBlankWindow()
    : wxFrame(nullptr, wxID_ANY, "QuillonBlankWindow", wxPoint(0, 0), wxSize(100, 100),
              wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxBORDER_NONE),
      m_timer(this) {
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_TIMER, &CBlankWindow::OnTimer, this);
  Bind(wxEVT_DESTROY, &CBlankWindow::OnDestroyWindow, this);
  m_timer.StartOnce(kBlankWindowLifeMs);
}

void CBlankWindow::CloseAfter(int ms) { m_timer.StartOnce(ms); }

void CBlankWindow::OnTimer(wxTimerEvent&) { Close(true); }

void CBlankWindow::OnDestroyWindow(wxWindowDestroyEvent& ev) {
  // A replaced window may be deleted after its successor is stored, so only the window still
  // referenced may clear the reference.
  if (ev.GetEventObject() == this && g_blank.get() == this) g_blank = nullptr;
  ev.Skip();
}

bool CreateBlankWindow() {
  DestroyBlankWindow();
  auto* w = new CBlankWindow;
  g_blank = w;
  w->Show();
  return true;
}

void DestroyBlankWindow() {
  CBlankWindow* w = g_blank.get();
  if (!w) return;
  // Cleared before Destroy, which can defer deletion, so GetBlankWindow returns null at once.
  g_blank = nullptr;
  w->Destroy();
}

CBlankWindow* GetBlankWindow() { return g_blank.get(); }
