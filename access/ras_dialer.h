// CRasDialer: dials one phonebook entry through the installed dial-up port
// and reports the outcome to the main window as WM_COMMAND 576 with lParam
// 48 (connected) or 64 (dialling failed, or the link dropped). The main
// window creates one per automatic dial, reads the result fields after a
// report has arrived, hangs up when the cycle closes, and deletes it.
// Deleting a dialer does not hang up.
//
// Dial, HangUp and the accessors run on the GUI thread. The port's
// notifications arrive on its own thread and go only to the dialer that is
// dialling now; a process-wide lock keeps a notification from reaching a
// dialer that is being deleted.
#pragma once

#include <atomic>
#include <functional>

#include "access/dialup_port.h"
#include "core/main_wnd_messages.h"
#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CRasDialer : public CObject {
 public:
  // clock: where the connect and hang-up times come from; sleep: how
  // HangUp waits between its status polls (tests move a virtual clock).
  // port: nullptr uses the installed port. None is owned.
  explicit CRasDialer(const CString& entryName, IClock* clock = nullptr, std::function<void(DWORD ms)> sleep = {},
                      IDialupPort* port = nullptr);
  CRasDialer(const CRasDialer&) = delete;
  CRasDialer& operator=(const CRasDialer&) = delete;
  ~CRasDialer() override;

  // Starts dialling; the handle, or null when dialling could not start
  // (then report 64 has been posted before this returns).
  HRASCONN Dial();
  // Hangs up and waits (up to kHangUpWaitMs) until the connection is gone;
  // the handle is dropped in any case.
  void HangUp();
  // The connected time as "%M:%S" once a connection was made; else empty.
  CString GetConnectedTimeText() const;
  // The port's text for the error, else the explanation that belongs to
  // the state in which dialling stopped (empty for error 621).
  CString GetRasErrorText(DWORD error) const;
  // The string id of that explanation (386..391).
  UINT GetStateText() const;
  // Logs the error of the last state and posts report 64.
  void LogState();

  const CString& GetEntryName() const { return m_strEntryName; }
  HRASCONN GetConnectionHandle() const { return m_hRasConn; }
  DWORD GetLastError() const { return m_dwLastError.load(); }
  RASCONNSTATE GetLastState() const { return m_nLastState.load(); }
  BOOL IsConnected() const { return m_bConnected.load() ? TRUE : FALSE; }

  // The string-table texts of the dialling states.
  static CString LoadStateText(UINT id);

  static constexpr DWORD kHangUpPollMs = 50;
  static constexpr DWORD kHangUpWaitMs = 10000;

 private:
  // The port's notification: passed on to the dialer that is current.
  static void RasDialFunc(HRASCONN connection, RASCONNSTATE state, DWORD error);
  IDialupPort& Port() const { return m_pPort ? *m_pPort : DialupPort(); }
  void LogLine(const CString& text) const;

  CString m_strEntryName;
  HRASCONN m_hRasConn = nullptr;
  std::atomic<DWORD> m_dwLastError{0};
  std::atomic<RASCONNSTATE> m_nLastState{0};
  CTime m_timeHangUp;
  std::atomic<long long> m_timeConnect{0};
  std::atomic<bool> m_bConnected{false};

  IClock& m_clock;
  std::function<void(DWORD)> m_sleep;
  IDialupPort* m_pPort;
};
