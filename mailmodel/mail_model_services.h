// What the mail records and accounts need of the main window: a few of its
// settings, the access cycle's time, the cipher's key text, the selected
// account, the window pointers and its map of mail records to arrived-list
// items. The main window installs its implementation at start-up with
// SetMailModelServices(); until then (and in tests that install none) a
// default stands in with the settings' defaults, no open windows and a map
// of its own.
//
// MailModel() may be called from any thread; the state behind it (window
// pointers, the map) is the GUI thread's, read under the main window's lock.
#pragma once

#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CArrivalMailItemMap;
class CMailAccount;
class CMailInfo;

// Defaults of the settings read here.
constexpr int kDefaultDeletedMailKeepTime = 180;  // days
constexpr BOOL kDefaultDeleteSpamMail = TRUE;
inline constexpr const wchar_t* kDefaultMailDateFormat = L"%Y/%m/%d %H:%M:%S";

class IMailModelServices {
 public:
  virtual ~IMailModelServices() = default;

  // --- settings ---------------------------------------------------------------
  // "DeletedMailKeepTime" (section Data): days a deleted mail is kept.
  virtual int GetDeletedMailKeepTime() const = 0;
  // "DeleteSpamMail" (section Spam): the switch for deleting spam on the
  // server.
  virtual BOOL IsDeleteSpamMail() const = 0;
  // "LastAccess" of the last-access file: the start of the current access
  // cycle, recorded as the deletion time and the time of entry hits.
  virtual CTime GetLastAccess() const = 0;
  // The pattern (CTime::Format) in which mail dates are shown.
  virtual CString GetMailDateFormat() const = 0;
  // The user's key text for the password cipher; empty when none is set
  // (the cipher then uses its fallback key text).
  virtual CString GetCipherKeyText() const = 0;
  // The web-mail domain that decides the keep-in-list flag of account rows
  // written before that column existed; empty means none.
  virtual CString GetWebMailDomain() const = 0;
  // Now, for the age of deleted mail.
  virtual CTime GetCurrentTime() const = 0;

  // --- main window state ------------------------------------------------------
  // The account selected for the current cycle; nullptr for all accounts.
  virtual CMailAccount* GetSelectedAccount() const = 0;
  // The mail record the open mail-information window shows; nullptr when
  // that window is closed.
  virtual const CMailInfo* GetInfoWindowMail() const = 0;
  // The map of mail records to arrived-list items (with its window).
  virtual CArrivalMailItemMap& GetMailItemMap() = 0;
};

// The installed services (the default until one is installed).
IMailModelServices& MailModel();
// Installs services (nullptr restores the default); returns the previous
// ones.
IMailModelServices* SetMailModelServices(IMailModelServices* services);
