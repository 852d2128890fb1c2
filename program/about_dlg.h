// CAboutDlg: the version and copyright with the program's icon turning
// through the tray's fetch frames once a second. Modal; placed with its
// OK button under the mouse, inside the work area. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* owner);
  // The button the box is placed by.
  wxWindow* GetOkButton() const { return m_pOk; }
  // Whether the "ホームページへ" button closed the box (as by Cancel).
  bool HomePageAsked() const { return m_bHomePage; }

 private:
  void OnTimer(wxTimerEvent&);
  void OnHomePage(wxCommandEvent&);
  void PlaceAtMouse();

  wxStaticBitmap* m_pIcon = nullptr;
  wxWindow* m_pOk = nullptr;
  wxTimer m_timer;
  size_t m_nFrame = 0;
  bool m_bHomePage = false;
};

constexpr int kAboutFrameMs = 200;
