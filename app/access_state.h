// CAccessState: the access flags and the bookkeeping of the hidden main
// window's access cycles (whether access is allowed, what runs, the
// dial-up link, the deferred access, the planned times, the published
// totals). The main window owns one and hands it by reference to its
// collaborators in app/ (the planner, the connector, the cycle, the
// hosts); the windows see none of it, only the main window's queries.
//
// GUI thread only.
#pragma once

#include <memory>

#include "access/ras_dialer.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailAccount;

struct CAccessState {
  BOOL m_bAccessibleAccount = FALSE;
  BOOL m_bReady = FALSE;  // start-up finished: the tray takes clicks

  BOOL m_bEnableAccess = TRUE;
  BOOL m_bNoModalDialog = TRUE;
  BOOL m_bMailAccessing = FALSE;
  BOOL m_bUpdating = FALSE;
  BOOL m_bRasConnecting = FALSE;
  BOOL m_bRasWaiting = FALSE;
  BOOL m_bExistAccount = FALSE;
  BOOL m_bAccessPending = FALSE;
  BOOL m_bAccessClosed = FALSE;
  BOOL m_bAutoConnectAccess = FALSE;
  BOOL m_bRasAvailable = FALSE;
  BOOL m_bLanSenseAvailable = FALSE;
  BOOL m_bAppExiting = FALSE;
  CMailAccount* m_pAccessTarget = nullptr;
  int m_nRedialCount = 0;
  BOOL m_bPlanningDelayed = FALSE;
  std::unique_ptr<CRasDialer> m_pRasDialer;
  int m_nLastProblemCode = 0;
  CMailAccount* m_pWaitingAccount = nullptr;
  BOOL m_bWaitingAutoConnect = FALSE;
  BOOL m_bWaitingPending = FALSE;  // timer 3 holds a deferred access
  CTime m_timeNextSense;
  CTime m_timeNextAuto;
  CTime m_timeLogCleanUp;
  CTime m_timeDayStamp;
  int m_nProbeError = 0;
  BOOL m_bBalloonHiddenByDisplay = FALSE;
  int m_nProgressCount = 0;
  LPARAM m_nSpamUpdateStage = 0;  // the last stage of command 593
  BOOL m_bNewMail = FALSE;
  BOOL m_bStartupDone = FALSE;
  // Totals published by the account list (received, marked new).
  int m_nTotalMail = 0;
  int m_nNewMarkMail = 0;
  // The connectivity probe's web host (TCP port 80) after failed cycles;
  // empty: no probe, no third-party host is contacted.
  CString m_strProbeHost;
  // The web-mail domain whose login failures get the application-password
  // hint.
  CString m_strWebMailDomain = L"gmail.com";
};
