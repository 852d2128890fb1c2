// What the mail records, the accounts and the spam engine need of the
// application: its settings for this layer, the clock, the state of the
// current access cycle, the two spam lists it owns with their files, the
// stored mail to re-judge, and the reports and questions of this layer
// (a pattern put on hold, the attachment commands' questions). Everything
// is said in the mail model's terms:
// the application decides what window, if any, shows a report.
//
// The application installs its host with SetMailModelHost(); until then
// (and in tests that install none) a quiet default stands in: the
// settings' defaults, the system clock, two spam lists and an arrival map
// of its own, paths in the application's data folder, no stored mail,
// nothing shown, reports passed to the application's error display, and
// every question answered no.
//
// MailModelHost() may be called from any thread. The calls that the
// re-judgement makes on the spam-update thread (GetStoredMail,
// GetShownMail, IsSpamUpdateRequested) must not take the main window's
// lock: the GUI thread holds it for a whole access cycle and may then wait
// for the spam list's lock. The state behind GetSelectedAccount,
// GetInfoWindowMail and GetMailItemMap is the GUI thread's, read under the
// main window's lock.
#pragma once

#include <unordered_set>
#include <vector>

#include "mailmodel/mail_model_settings.h"
#include "platform/collections.h"
#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CArrivalMailItemMap;
class CArrivalMailTreeItem;
class CMailAccount;
class CMailInfo;
class CSpamMailArray;

// What the arrived-mail list shows, for the order of the incremental
// re-judgement: the mail the user sees first is judged first.
struct CShownMail {
  bool open = false;                           // the list is shown at all
  int shownKind = 0;                           // kMailListReceived or kMailListDeleted
  const CMailInfo* currentMail = nullptr;      // the mail of its current row
  std::unordered_set<const CMailInfo*> shown;  // the mails whose rows are shown
};

// The questions of the attachment commands, each answered yes (go on) or
// no (stop).
enum class AttachmentQuestion {
  // The attachment, or a name inside it, may run a program or carries
  // macros: open it anyway? (the careful answer is no)
  OpenRisky,
  // Files of the names exist in the chosen folder: save them under other
  // names or places? (no ends the saving of those files)
  ReplaceExisting,
};

// A pattern ran past its time limit and is on hold from now on.
struct CSpamPatternHeld {
  CString text;         // what happened, for the user
  UINT_PTR entryId = 0;  // the key of the held pattern's entry, or 0 (a pattern being tried out)
  int patternIndex = -1;
};

class IMailModelHost {
 public:
  virtual ~IMailModelHost() = default;

  // --- settings and time ----------------------------------------------------
  // A copy of this layer's settings as they stand now.
  virtual CMailModelSettings GetSettings() const = 0;
  // Now: the age of deleted mail, the spam clean-up's limit, a new black
  // entry's time. Lives as long as the host.
  virtual const IClock& GetClock() const = 0;
  // "LastAccess" of the last-access file: the start of the current access
  // cycle, recorded as the deletion time and the time of entry hits.
  virtual CTime GetLastAccess() const = 0;

  // --- the current cycle and what is on screen --------------------------------
  // The account selected for the current cycle; nullptr for all accounts.
  virtual CMailAccount* GetSelectedAccount() const = 0;
  // The mail record shown outside the arrived-mail list (the mail
  // information); nullptr when none is. Such a record is not destroyed.
  virtual const CMailInfo* GetInfoWindowMail() const = 0;
  // The map of mail records to arrived-list items.
  virtual CArrivalMailItemMap& GetMailItemMap() = 0;
  // What the arrived-mail list shows now.
  virtual void GetShownMail(CShownMail& out) = 0;
  // The arrived-mail list is open.
  virtual bool IsArrivalListOpen() const = 0;
  // The item leaves the open list: its row goes. False when the list is
  // closed. GUI thread.
  virtual bool DropArrivalRow(CArrivalMailTreeItem& item) = 0;

  // --- the spam lists -----------------------------------------------------------
  // The spam list and the removed-entries list; they live as long as the
  // host.
  virtual CSpamMailArray& GetSpamList() = 0;
  virtual CSpamMailArray& GetRemovedSpamList() = 0;
  // Paths of "SpmList.txt" (removed false) and "SpmGarb.txt" (true).
  virtual CString GetSpamListPath(bool removed) const = 0;
  // Stores the saved list file's time stamp as "SaveTimeSpam".
  virtual void SetSaveTimeSpam(CTime stamp) = 0;
  // Asks for a run of the spam-update thread (the stored mail brought up
  // to date with the list's pending changes).
  virtual void RequestSpamUpdate() = 0;
  // A new update request is waiting (the incremental re-judgement then
  // stops its added phase).
  virtual bool IsSpamUpdateRequested() const = 0;
  // Appends every account's stored mail of one kind (kMailListReceived or
  // kMailListDeleted), accounts in display order. Every record that can
  // point to spam entries must be reachable here.
  virtual void GetStoredMail(int kind, std::vector<CMailInfo*>& out) = 0;

  // --- reports ---------------------------------------------------------------------
  // A pattern was put on hold. Any thread (a matching thread as a rule);
  // the application shows it once while the same text is shown.
  virtual void ReportPatternHeld(const CSpamPatternHeld& report) = 0;

  // --- the attachment commands (GUI thread, while a mail is shown) -------------
  // (their questions go to the window that runs them: IAttachmentAsker,
  // mailmodel/attachment_parser.h)
  // Opens a written file with the desktop's default application.
  virtual bool OpenWithDefaultApplication(const CString& path) = 0;
  // Stores "AttachmentSaveDir" and reserves the settings for saving.
  virtual void SetAttachmentSaveDir(const CString& folder) = 0;
  // Where one attachment is written to be opened (DefaultAttachmentOpenFolder).
  virtual CString GetAttachmentOpenFolder() const = 0;
  // The save folder when the last one is gone (DefaultAttachmentSaveFolder).
  virtual CString GetAttachmentFallbackFolder() const = 0;
};

// The Downloads folder; the desktop (else the home folder).
CString DefaultAttachmentOpenFolder();
CString DefaultAttachmentSaveFolder();

// The installed host (the quiet default until one is installed).
IMailModelHost& MailModelHost();
// Installs a host (nullptr restores the default); returns the previous one.
IMailModelHost* SetMailModelHost(IMailModelHost* host);

// Now, from the host's clock.
CTime MailModelNow();
