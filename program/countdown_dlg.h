// CCountdownDlg: a modal box that counts seconds down under its text (and,
// where asked, in its title) and ends with its default button when the
// time is up, on a one-second timer of the GUI thread. Closing the box is
// its second button.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "app/countdown_box.h"

class wxStaticText;

class CCountdownDlg : public wxDialog {
 public:
  CCountdownDlg(wxWindow* parent, const CCountdownBoxContent& content);
  // 1 or 2: the button the box ended with.
  int Run();
  int GetSecondsLeft() const { return m_nSeconds; }

 private:
  void ShowCountdown();
  void OnTimer(wxTimerEvent&);

  CCountdownBoxContent m_content;
  int m_nSeconds;
  wxStaticText* m_pLine = nullptr;
  wxTimer m_timer;
};

// The wx ids the box ends with for its first and second button.
constexpr int kCountdownFirstId = wxID_OK;
constexpr int kCountdownSecondId = wxID_CANCEL;
