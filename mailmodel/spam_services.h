// What the spam engine needs of the application and the main window: the
// spam settings, the two spam lists the main window owns with their file
// paths, the stored mail to re-judge, the arrived-mail list's view of it,
// the spam-update thread's request state, the tray tip and the time-limit
// notice box.
//
// The main window installs its implementation with SetSpamServices(); until
// then (and in tests that install none) a default stands in: the settings'
// defaults, two lists of its own, paths in the application's data folder,
// no stored mail, no arrived-mail list, and notices shown through the
// application's error display.
//
// SpamServices() may be called from any thread. The calls that the
// re-judgement makes on the spam-update thread (GetStoredMail,
// GetArrivalSnapshot, IsSpamUpdateRequested) must not take the main
// window's lock: the GUI thread holds it for a whole access cycle and may
// then wait for the spam list's lock.
#pragma once

#include <unordered_set>
#include <vector>

#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;
class CSpamMail;
class CSpamMailArray;

// Defaults of the settings of section Spam.
constexpr int kDefaultPatternMatchLimitTime = 10;  // seconds
constexpr BOOL kDefaultMatchStopInAttach = TRUE;
constexpr BOOL kDefaultCommentUpdateSubject = TRUE;
constexpr BOOL kDefaultSpamClean = TRUE;
constexpr int kDefaultSpamCleanPeriod = 180;  // days

// Commands posted to the main window (WM_COMMAND, the command in wParam).
constexpr UINT kCmdShowCountdownBox = 608;
constexpr UINT kCmdSpamHeldEntry = 609;  // to the spam list window's frame
constexpr UINT kCmdRefreshArrivalMail = 589;
constexpr UINT kCmdSpamUpdateStage = 593;
constexpr UINT kCmdArrivalMailNotify = 234;
constexpr UINT kCmdOpenSpamEntryProperties = 176;

// What the arrived-mail list shows, for the order of the incremental
// re-judgement.
struct CSpamArrivalSnapshot {
  bool open = false;                             // the window is open
  int shownKind = 0;                             // kMailListReceived or kMailListDeleted
  const CMailInfo* currentMail = nullptr;        // the mail of its current item
  std::unordered_set<const CMailInfo*> shown;    // the mails whose items are shown
};

// The time-limit notice of a pattern, as the countdown message box shows
// it.
struct CSpamTimeLimitNotice {
  CString caption;
  CString text;
  CString okText;      // empty: no OK button
  CString cancelText;
  CString helpText;
  CString helpPage;
  UINT style = 0x30;   // the warning look
  int iconId = 578;
  CSpamMail* entry = nullptr;  // the entry of the held pattern, or null
  int patternIndex = -1;
};

class ISpamServices {
 public:
  virtual ~ISpamServices() = default;

  // --- settings (section Spam) ---
  virtual int GetPatternMatchLimitTime() const = 0;  // seconds
  virtual BOOL IsMatchStopInAttach() const = 0;
  virtual BOOL IsCommentUpdateSubject() const = 0;
  virtual BOOL IsSpamCleanEnabled() const = 0;       // "Clean"
  virtual int GetSpamCleanPeriod() const = 0;        // "CleanPeriod", days
  // Now (the clean-up's limit, a new black entry's time, a damaged time).
  virtual CTime GetCurrentTime() const = 0;

  // --- the main window's lists ---
  // The spam list and the removed-entries list; they live as long as the
  // services object.
  virtual CSpamMailArray& GetSpamList() = 0;
  virtual CSpamMailArray& GetRemovedSpamList() = 0;
  // Paths of "SpmList.txt" (removed false) and "SpmGarb.txt" (true).
  virtual CString GetSpamListPath(bool removed) const = 0;
  // Stores the saved list file's time stamp as "SaveTimeSpam".
  virtual void SetSaveTimeSpam(CTime stamp) = 0;
  // Asks for the spam-update thread (CMainWnd::StartSpamUpdateThread).
  virtual void StartSpamUpdateThread() = 0;
  // A new update request is waiting (the incremental re-judgement then
  // stops its added phase).
  virtual bool IsSpamUpdateRequested() const = 0;
  virtual void SetTrayTip(const CString& text) = 0;

  // --- stored mail ---
  // Appends every account's stored mail of one kind (kMailListReceived or
  // kMailListDeleted), accounts in display order. Every record that can
  // point to spam entries must be reachable here.
  virtual void GetStoredMail(int kind, std::vector<CMailInfo*>& out) = 0;
  virtual void GetArrivalSnapshot(CSpamArrivalSnapshot& out) = 0;

  // --- notices ---
  // An open countdown box shows this text already.
  virtual bool IsCountdownTextShown(const CString& text) = 0;
  // Creates the box, adds it to the list of open boxes and posts
  // WM_COMMAND 608 with it. Any thread.
  virtual void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) = 0;
};

// The installed services (the default until one is installed).
ISpamServices& SpamServices();
// Installs services (nullptr restores the default); returns the previous
// ones.
ISpamServices* SetSpamServices(ISpamServices* services);
