// CMainWnd: the hidden main window as far as the start-up needs it: the
// target of posted commands and timers (a non-visual window on the message
// loop), the account list with its record arrays, the two spam lists, the
// seven exclusion lists, the lock of the access cycle and the save
// reservation. The command table, the timers' work and the windows it opens
// come with the main window itself; until then OnCommand handles only the
// error display.
//
// Created, called and destroyed on the GUI thread; the save bits and the
// error queue may be touched from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/browser_info.h"
#include "app/url_lists.h"
#include "mailmodel/spam_mail_array.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/window.h"

class IStartupShell;

// The hidden main window's class name and title (another running copy is
// found by them).
extern const wchar_t* const kMainWndClassName;
extern const wchar_t* const kMainWndTitle;

// The first timer of a start: the main window's periodic work begins.
constexpr UINT_PTR kTimerStartup = 101;
constexpr UINT kTimerStartupMs = 5000;
// Posted to itself when error texts wait for their notice boxes.
constexpr UINT kMsgShowErrorMessages = WM_USER + 608;

class CMainWnd : public CWnd {
 public:
  CMainWnd();
  ~CMainWnd() override;

  // shell: not owned; null shows no notices.
  void SetShell(IStartupShell* shell) { m_pShell = shell; }

  // Adds save bits (those of the save reservation: 1 last-access file, 2
  // settings, 4 arrived, 8 deleted, 0x10 spam list, 0x20 removed entries).
  // Any thread.
  void ReserveNeedSave(DWORD bits) { m_dwNeedSave.fetch_or(bits); }
  DWORD GetNeedSave() const { return m_dwNeedSave.load(); }
  void ClearNeedSave() { m_dwNeedSave.store(0); }

  // Queues the text for a notice box, shown by the GUI thread. Any thread.
  void QueueErrorMessage(const CString& text);

  CStringArray& GetUrlList(UrlList list) { return m_arrUrlList[static_cast<int>(list)]; }

  CMailAccountArray m_MailAccountArray;
  CScheduleArray m_arrTimeScheduleAuto;
  CScheduleArray m_arrTimeSchedule;
  CNetworkAddressArray m_NetworkAddressArray;
  CRasEntryArray m_RasEntryArray;
  CSpamMailArray m_SpamMailArray;
  CSpamMailArray m_SpamGarbageArray;
  CStringArray m_arrUrlList[kUrlListCount];
  CBrowserInfoArray m_BrowserInfoArray;
  // Held by the GUI thread for a whole access cycle and by the save thread
  // for a whole save.
  CCriticalSection m_csAccess;

  CString m_strSavePassword;  // the user's pass phrase (Info\SavePassword)
  BOOL m_bAccessibleAccount = FALSE;
  BOOL m_bRasLoaded = FALSE;
  BOOL m_bLanLoaded = FALSE;
  BOOL m_bReady = FALSE;  // start-up finished: the tray takes clicks
  CTime m_timeDailyReference;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowQueuedErrorMessages();

  IStartupShell* m_pShell = nullptr;
  std::atomic<DWORD> m_dwNeedSave{0};
  std::mutex m_errorMutex;
  std::vector<CString> m_arrErrors;
};
