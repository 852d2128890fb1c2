// CCountdownDlg: the modal window of a countdown box (countdown_box.h).
// It shows what CCountdownBox's steps say, asks it on a timer of the GUI
// thread, and ends when a step says so or a button is pressed. GUI
// thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "controls/countdown_box.h"

class IClock;
class wxStaticText;

class CCountdownDlg : public wxDialog {
 public:
  // clock: what the countdown is read from (the system clock by default);
  // it must outlive the box.
  CCountdownDlg(wxWindow* parent, const CCountdownBoxContent& content, IClock* clock = nullptr);
  // Shows the box modally; 1 or 2: the button the box ended with.
  int Run();
  // Reads the clock and shows the box's next step (its timer calls this).
  void Tick();
  int GetSecondsLeft() const { return m_box.GetSecondsLeft(); }

 private:
  void Render(const CCountdownBox::Step& step);

  CCountdownBox m_box;
  IClock& m_clock;
  wxStaticText* m_pLine = nullptr;
  wxTimer m_timer;
};

// The wx ids the box ends with for its first and second button.
constexpr int kCountdownFirstId = wxID_OK;
constexpr int kCountdownSecondId = wxID_CANCEL;
// How often the box reads the clock; the seconds shown come from the clock.
constexpr int kCountdownTickMs = 250;
