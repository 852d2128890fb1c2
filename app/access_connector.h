// CAccessConnector: the connection step of every access, whether the user,
// a schedule or a sensed connection asks for it: the entry points (manual,
// common, redial) and their deferrals while a save is reserved or a link
// still connects; the dial-up route (an existing link, a link still
// connecting, a new automatic dial-up with its boxes); the LAN route; and
// the tick's steps that sense existing connections and start automatic
// connections. It hands over to the account list, which starts the threads.
//
// GUI thread only; owned by the main window.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CMainWnd;
struct CAccessState;
class CMailAccount;
class IBoxesPort;

// The dial-up boxes' texts.
extern const wchar_t* const kTextNoRasEntryName;     // 247
extern const wchar_t* const kTextRasEntryNotFound;   // 248
extern const wchar_t* const kTextRasErrorTitle;      // 261
extern const wchar_t* const kTextRedialCountdown;    // 262
extern const wchar_t* const kTextAccessCancelled;    // 265
// Redials allowed after one failed automatic dial-up.
constexpr int kMaxRedialCount = 2;
constexpr int kRedialCountdownSeconds = 10;

class CAccessConnector {
 public:
  // boxes: the dial-up's boxes and questions; not owned.
  CAccessConnector(CMainWnd& wnd, CAccessState& state, IBoxesPort& boxes)
      : m_wnd(wnd), m_state(state), m_boxes(boxes) {}
  CAccessConnector(const CAccessConnector&) = delete;
  CAccessConnector& operator=(const CAccessConnector&) = delete;

  // account: null for all accounts.
  void AccessNowManual(CMailAccount* account);
  void AccessNow(BOOL autoConnect, CMailAccount* account);
  void RetryAccessNow();
  void WaitingAccessNow(BOOL autoConnect, CMailAccount* account);
  void RasWaitingAccessNow(BOOL autoConnect, CMailAccount* account);
  // Timer 3: the deferred access runs once it can, waits on while the
  // program is busy, and is cancelled with a log line when it never can.
  void OnTimeWaitingAccess();

  void RasAutoConnect(CMailAccount* account);
  // The answer to "set the dial-up entry now?" (kCmdAnswerNoDialupEntry).
  void OnNoDialupEntryAnswer(bool setNow);
  void OnRasConnected(BOOL autoConnect, CMailAccount* account);
  void OnRasError();
  void OnTimeRasWait();
  // The redial box; its answer comes as kCmdAnswerRedial.
  void AskRedial(const CString& errorText);
  // The final box after the last failed dial-up; it does not wait.
  void ShowRasFinalBox(const CString& errorText);

  void LanAutoConnect(CMailAccount* account);
  void OnLanConnected(BOOL autoConnect, CMailAccount* account);

  // Tick steps: TRUE when the tick must end.
  BOOL OnTimeRasConnectionSence();
  BOOL OnTimeLanConnectionSence();
  void OnTimeRasAutoConnect();
  void OnTimeLanAutoConnect();

 private:
  void Defer(BOOL autoConnect, CMailAccount* account, UINT ms);
  // The account list starts the cycle's threads (waitForDialUp: they wait
  // for the link).
  // Takes the save gate for a cycle; false (the access deferred) while a
  // save is in.
  bool BeginCycleOrDefer(BOOL autoConnect, CMailAccount* account);
  void BeginThreads(BOOL waitForDialUp, CMailAccount* account);
  void OpenArrivalSound();

  CMainWnd& m_wnd;
  CAccessState& m_state;
  IBoxesPort& m_boxes;
  UINT m_nWaitingMs = 0;
};
