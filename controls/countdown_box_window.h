// CCountdownMsgBox: the program's notice box (countdown_box.h holds what
// it shows and where): an icon, a text the box fits itself to, up to three
// buttons with the caller's texts, modal or modeless. CAccessCountdownMsgBox
// also counts seconds down and presses its default button when the time
// is up; it reads the seconds from a clock on a timer of the GUI thread.
//
// A modeless box deletes itself when it ends (by a button, its close box,
// Escape, or Close from its owner); whoever keeps it keeps a wxWeakRef,
// which turns null then. GUI thread only: worker threads list notices in
// CCountdownMsgBoxList and never touch a box.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

#include "controls/countdown_box.h"

class IClock;
class wxStaticText;

class CCountdownMsgBox : public wxDialog {
 public:
  // parent: may be null. cascadeIndex: the box's place among the listed
  // notices (or their number), for a box placed without a point.
  CCountdownMsgBox(wxWindow* parent, const CCountdownBoxContent& content, int cascadeIndex = 0);
  ~CCountdownMsgBox() override;

  // Modal: the button it ended with, kBoxButtonOk or kBoxButtonCancel.
  int DoModal();
  // Modeless: shows the box and returns. onGone runs once as the box ends
  // (before it deletes itself), or when it is destroyed with its parent.
  void CreateModeless(std::function<void()> onGone = {});
  // It is up as a modeless box.
  bool IsWindowCreated() const { return m_bModeless && !m_bEnded; }
  // Its owner goes first: onGone is not to be called any more.
  void ForgetOwner() { m_onGone = nullptr; }
  // A button as the user presses it (kBoxButtonOk, kBoxButtonCancel,
  // kBoxButtonHelp).
  void PressButton(int button);
  const CCountdownBoxContent& GetContent() const { return m_content; }

 protected:
  // The box is on the screen (modal or modeless).
  virtual void OnBoxShown() {}
  // The box ends (before its modal loop returns or it deletes itself).
  virtual void OnBoxEnding() {}
  wxStaticText* GetLine() const { return m_pLine; }

 private:
  void Place();
  void ShownNow();
  void End(int button);
  void NotifyGone();

  CCountdownBoxContent m_content;
  int m_nCascadeIndex;
  wxStaticText* m_pLine = nullptr;
  bool m_bModeless = false;
  bool m_bEnded = false;
  std::function<void()> m_onGone;
};

class CAccessCountdownMsgBox : public CCountdownMsgBox {
 public:
  // clock: what the countdown is read from (the system clock by default);
  // it must outlive the box.
  CAccessCountdownMsgBox(wxWindow* parent, const CCountdownBoxContent& content, IClock* clock = nullptr,
                         int cascadeIndex = 0);
  ~CAccessCountdownMsgBox() override;
  // Shows the box modally; 1 or 2: the button the box ended with.
  int Run();
  // Reads the clock and shows the box's next step (its timer calls this);
  // at the end it presses the default button, once.
  void Tick();
  int GetSecondsLeft() const { return m_box.GetSecondsLeft(); }

 protected:
  void OnBoxShown() override;
  void OnBoxEnding() override;

 private:
  void Render(const CCountdownBox::Step& step);

  CCountdownBox m_box;
  IClock& m_clock;
  wxTimer m_timer;
};

// The modal countdown of the dial-up questions.
using CCountdownDlg = CAccessCountdownMsgBox;

// The wx ids of the box's buttons.
constexpr int kCountdownFirstId = wxID_OK;
constexpr int kCountdownSecondId = wxID_CANCEL;
constexpr int kCountdownHelpId = wxID_HELP;
// How often the box reads the clock; the seconds shown come from the clock.
constexpr int kCountdownTickMs = 250;
