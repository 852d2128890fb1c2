// CAccessCycle: one access cycle of the main window from its start to its
// closing: BeginAccess marks it started; the reports of the access threads
// and the dial-up code (WM_COMMAND 576) arrive in OnAccessReport; the
// closing (ExitAllAccess) runs once when every thread has ended: the
// clean-ups, the mail-list update under the main window's lock, the daily
// counters, the new-mail actions, the error box rule, the redial rule after
// a failed automatic dial-up, the auto-disconnect countdown and the save
// reservation. The connectivity probe runs on a worker of its own and
// reports back by a posted message. The closing's two questions (redial,
// auto-disconnect) do not hold it: it asks, returns, and resumes when the
// answer arrives as a posted command; until then the cycle counts as still
// closing (IsAwaitingAnswer) and no access starts.
//
// GUI thread only, except the probe and action-command workers, which
// touch nothing but what they are given.
#pragma once

#include <thread>

#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

class CMainWnd;
struct CAccessState;
class IArrivalListPort;
class IBalloonPort;
class IBoxesPort;

// The problem bits that select an error box, in the order they are tested.
constexpr int kErrorBoxBits[] = {0x100, 0x80, 0x200, 0x8000, 0x2000, 0x4000};
// The connectivity probe's time limit.
constexpr DWORD kProbeTimeoutMs = 5000;
constexpr int kProbePort = 80;
// The auto-disconnect countdown when the setting holds no time.
constexpr int kAutoDisconnectDefaultSeconds = 30;

// The first error-box bit set in both closings' codes (a problem shown
// only when it was seen twice in a row), or 0.
int SelectErrorBoxBit(int code, int lastCode);
// The box text of that bit; with webMailHint the 0x8000 text carries the
// application-password hint.
CString ErrorBoxText(int bit, bool webMailHint);

class CAccessCycle {
 public:
  // The ports: not owned, outlive the object.
  // state: the main window's access state, beside the window.
  CAccessCycle(CMainWnd& wnd, CAccessState& state, IArrivalListPort& arrival, IBalloonPort& balloon, IBoxesPort& boxes)
      : m_wnd(wnd), m_state(state), m_arrival(arrival), m_balloon(balloon), m_boxes(boxes) {}
  ~CAccessCycle();
  CAccessCycle(const CAccessCycle&) = delete;
  CAccessCycle& operator=(const CAccessCycle&) = delete;

  void BeginAccess(BOOL autoConnect);
  void OnAccessReport(LPARAM code);
  void OnMailAccessThreadEnd();
  void OnMailAccessProgress();
  void ExitAllAccess();
  // The answers to the closing's questions (kCmdAnswerRedial,
  // kCmdAnswerAutoDisconnect); an answer nobody waits for is dropped.
  void OnRedialAnswer(bool redial);
  void OnAutoDisconnectAnswer(bool keep);
  // The closing waits for the user's answer to one of its questions.
  bool IsAwaitingAnswer() const { return m_awaiting != Awaiting::None; }

  // A connection to the probe host on TCP port 80 within timeoutMs: 0 when
  // it was reached, else the socket error. Any thread; blocks.
  static int TestInternetConnect(const CString& host, DWORD timeoutMs);
  // The probe's answer (posted back to the main window).
  void OnProbeDone(int error);

  // Hangs up a dial-up link the program opened itself (at exit).
  void HangUpOwnLink();
  // Waits for the probe and action-command workers (the main window's
  // destructor).
  void WaitForWorkers();

 private:
  // Steps of the closing after the probe, if one ran.
  void ApplyErrorBoxRule(int code, int probeError);
  void HangUpDialer(CString& connectedTime);
  void StartActionCommandThread();
  // The closing's last steps: the save reserved, the trees refreshed.
  void FinishClosing(DWORD saveFlags, int newMail);
  void ResumePlanning();

  enum class Awaiting { None, Redial, AutoDisconnect };

  CMainWnd& m_wnd;
  CAccessState& m_state;
  IArrivalListPort& m_arrival;
  IBalloonPort& m_balloon;
  IBoxesPort& m_boxes;
  Awaiting m_awaiting = Awaiting::None;
  // What the closing keeps for its end while a question is open.
  DWORD m_nClosingSaveFlags = 0;
  int m_nClosingNewMail = 0;
  std::thread m_probeThread;
  int m_nProbeCode = 0;  // the closing's code while its probe runs
  CThreadHandle m_hActionThread;
};
