// CMailAccount: one POP3 mailbox: its settings (a row of the settings
// file's "MailAccount" section, the password kept there only as cipher
// text), its received and deleted mail lists, the state of its current
// access, and the operations that merge an access's result into the lists,
// clean up old deleted mail, run the action-list commands of new mail and
// describe the account's state. Only the key and one mail list are stored
// in the data files (Serialize).
//
// Threads: settings and lists change on the GUI thread (the lists under
// the main window's lock); while an access runs its thread alone fills the
// result list and writes the access counters, the running problem code and
// the running command and reply; ProcessActionCommand runs on the
// action-command thread and touches only the action list. The fields that
// the access thread writes while the GUI thread reads are atomics.
#pragma once

#include <atomic>

#include "mailmodel/mail_info_list.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CIniRowReader;
class CIniRowWriter;

// Problem bits of an access (the running code and the last result).
constexpr UINT PROB_CONFIG = 0x1;
constexpr UINT PROB_NETWORK_CONNECT = 0x10;
constexpr UINT PROB_NETWORK_DATA_TRANSFER = 0x20;
constexpr UINT PROB_NETWORK_REFUSED = 0x40;
constexpr UINT PROB_NETWORK_HOSTNOTFOUND = 0x80;
constexpr UINT PROB_NETWORK_ACCESS = 0x100;
constexpr UINT PROB_NETWORK_TIMEOUT = 0x200;
constexpr UINT PROB_NETWORK_ABORT = 0x400;
constexpr UINT PROB_CONNECT = 0x1000;
constexpr UINT PROB_AUTHENTICATION = 0x2000;
constexpr UINT PROB_AUTHENTICATION_APOP = 0x4000;
constexpr UINT PROB_AUTHORIZATION = 0x8000;
constexpr UINT PROB_TRANSACTION = 0x10000;
constexpr UINT PROB_TIMEOUT = 0x100000;
constexpr UINT PROB_POP3_ERR_SYS_TEMP = 0x200000;
constexpr UINT PROB_FORCE_TERM = 0x1000000;
constexpr UINT PROB_UNKNOWN = 0x10000000;

// Change flags of UpdateMailInfoList.
constexpr DWORD kMailListChangedReceived = 4;
constexpr DWORD kMailListChangedDeleted = 8;
constexpr DWORD kSpamDeletedOnServer = 0x10;

// Login methods (m_nAuthMethod); other values mean USER and PASS.
constexpr int kAuthMethodAuth = 1;
constexpr int kAuthMethodApop = 2;

constexpr int kDefaultPop3Port = 110;
// The fields of a "MailAccount" row as written now, and of the oldest form
// (without port, TLS flag, key and keep-in-list flag).
constexpr int kAccountRowFieldCount = 11;
constexpr int kOldestAccountRowFieldCount = 7;
constexpr int kDefaultSecurityLevel = 3;

// How long an action command may run before the next one starts.
constexpr DWORD kActionCommandWaitMs = 60000;
// The shell's exit codes for a command it found but cannot run, and for
// one it did not find.
constexpr int kShellCannotRun = 126;
constexpr int kShellNotFound = 127;

// One row of the problem table: bit, name of the report log, string
// resource and status text (empty for bits without a text).
struct MailProblemRow {
  UINT bit;
  const char* name;
  UINT resourceId;
  const wchar_t* statusText;
};
// The table in the order it is scanned.
const MailProblemRow* GetMailProblemTable(int* count);

// A new key text from a new random GUID,
// "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
CString CreateGuidString();

class CMailAccount : public CObject {
  DECLARE_SERIAL(CMailAccount)

 public:
  CMailAccount();
  CMailAccount(const CMailAccount&) = delete;
  CMailAccount& operator=(const CMailAccount&) = delete;
  ~CMailAccount() override;

  // All settings to their defaults, both problem codes PROB_CONFIG, fresh
  // received and deleted lists (the old ones are destroyed).
  void Init();
  void CopySettingsFrom(const CMailAccount& src);
  // Destroys this account's two lists and shares src's; the caller then
  // calls src.DetachMailInfoLists().
  void AttachMailInfoLists(const CMailAccount& src);
  void DetachMailInfoLists();
  void SetMailInfoOwner();

  // The stored form from the plain password and back, with the user's key
  // text when one is set. An empty value stays empty. A stored form that
  // does not decipher with the key text leaves the password empty and is
  // kept as it is by every later EncryptPassword until a password is set.
  // While the key text cannot be read (bCipherKeyUnreadable) a password
  // the stored form does not already hold is held back: the stored form
  // stays as it was, the password serves this session only, and the user
  // is told once (m_bPasswordHeldBack).
  void EncryptPassword();
  void DecryptPassword();

  // --- the settings-file row ---
  // Reads one "MailAccount" row (older, shorter rows included), then
  // decrypts the password and sets the problem codes. TRUE when the row
  // read whole: its characters and quoting are whole (CIniRowReader), it
  // has 7 to 11 fields and nothing after them, its number fields are
  // numbers (the keep-in-list field may be empty), and when it is the cut
  // last line of its file it has all eleven. The account is filled from
  // what was read either way.
  BOOL ReadIniRow(CIniRowReader& row);
  // Writes the row's eleven fields (the password as cipher text only).
  void WriteIniRow(CIniRowWriter& row);

  // --- tests ---
  // Trims address, server, login name and password (stored back); TRUE
  // when none is empty.
  BOOL IsSettingComplete();
  void UpdateEnabledState();
  BOOL IsAccessible() const;
  BOOL IsAccessTarget() const;
  BOOL IsSpamDeleteEnabled() const;

  // --- texts ---
  CStringA GetServerText() const;
  CString GetAccessLogText() const;
  CString GetStatusText() const;

  // --- lists ---
  // The list of that kind (kMailListReceived / kMailListDeleted); null
  // only between DetachMailInfoLists and the next Init.
  CMailInfoList* GetMailInfoList(int kind) const;
  int CountCheckedMail(int kind) const;
  // Moves the record to the garbage list and drops its arrived-list item;
  // true when it was in either list.
  bool RemoveMailInfo(CMailInfo* mail);
  int RemoveAllMailInfo(int kind);
  int RemoveCheckedMailInfo(int kind);
  // Destroys the garbage records that no open window may still show; the
  // number destroyed.
  int CleanGarbageMailInfoList();
  // With the account disabled, every record of both lists leaves them and
  // is destroyed unless a window still shows it (then at the next garbage
  // clean-up); the number taken out.
  int DeleteAllMailInfoIfDisabled();
  int CleanUpDeletedMailByTimeOver(bool removeNow);
  int CleanUpDeletedMailByCountLimit();

  // --- access ---
  // Merges the access result into the lists; the change flags.
  DWORD UpdateMailInfoList();
  void ProcessActionCommand();
  UINT ReportProbrem();
  void GetAccessCounts(int& arrived, int& spamFound) const;
  void ClearAccessCounts();

  void Serialize(CArchive& ar) override;
  // The last load read everything before the mail list whole (the key, or
  // in the old layouts what stands in its place), so the account is known;
  // when it then failed inside the list, the list holds exactly the records
  // read whole before the failure.
  BOOL WasListReachedOnLoad() const { return m_bListReachedOnLoad; }

  // A number no other account of this process has had, never 0: the key a
  // message posted to the main window carries for this account, which the
  // GUI thread resolves against its accounts (the account may be gone by
  // then). Neither stored nor copied. Any thread.
  UINT_PTR GetAccountId() const { return m_nAccountId; }

  // --- settings ---
  CString m_strServer;
  CString m_strMailAddress;
  CString m_strAccount;
  CString m_strPassword;        // plain, in memory only
  CString m_strPasswordCipher;  // stored form: lower-case hex cipher text
  // The stored form did not decipher with the key text (m_strPassword is
  // then empty and the stored form is written back unchanged).
  BOOL m_bPasswordUnreadable = FALSE;
  // m_strPassword was typed while the key text could not be read and is not
  // in the stored form: it is lost at exit unless typed again.
  BOOL m_bPasswordHeldBack = FALSE;
  int m_nAuthMethod = 0;
  BOOL m_bSpamDelete = TRUE;
  BOOL m_bSSL = FALSE;
  int m_nPort = kDefaultPop3Port;
  CString m_strKey;
  BOOL m_bKeepInList = FALSE;
  std::atomic<int> m_nSecurityLevel{kDefaultSecurityLevel};  // never stored
  BOOL m_bEnabled = TRUE;

  // --- mail lists ---
  CMailInfoList* m_pMailInfoList[2] = {nullptr, nullptr};  // received, deleted; owned
  CMailInfoList m_MailInfoListTmp;      // access result (shares received records)
  CMailInfoList m_MailInfoListGarbage;  // records waiting to be destroyed
  CMailInfoList m_MailInfoListAction;   // copies waiting for their action command

  // --- access state ---
  std::atomic<int> m_nNewMailFound{0};
  std::atomic<int> m_nNewMailRead{0};
  std::atomic<int> m_nSpamMailDeleted{0};
  std::atomic<int> m_nMarkedMailDeleted{0};
  std::atomic<int> m_nArrivedMail{0};   // until ClearAccessCounts
  std::atomic<int> m_nSpamMailFound{0};  // until ClearAccessCounts
  // A progress report of this account waits for the main window, which
  // reads the counters above (CMailAccountArray::SumThreadCounters clears
  // it): the counters say where the access is, so one report in the queue
  // is enough however many mails are read meanwhile.
  std::atomic<bool> m_bProgressPosted{false};
  void* m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  std::atomic<BOOL> m_bAccessRunning{FALSE};
  BOOL m_bReported = TRUE;
  std::atomic<BOOL> m_bForceTerminating{FALSE};
  std::atomic<BOOL> m_bWaitForDialup{FALSE};  // set by the GUI thread, cleared by either
  int m_nStartDelay = 0;
  std::atomic<UINT> m_uProblem{PROB_CONFIG};  // last result
  CString m_strLastCommand;
  CString m_strLastReply;
  CStringList m_strAccessLog;
  BOOL m_bShouldUpdateMailList = FALSE;
  int m_nFailureCount = 0;
  std::atomic<UINT> m_uProblemTemp{PROB_CONFIG};  // running access
  CString m_strCommand;  // last command sent, while running
  CString m_strRecv;     // last reply received, while running
  BOOL m_bProblemIgnored = FALSE;
  int m_nRetriesLeft = 0;
  int m_nDiffReceived = 0;
  int m_nDiffDeleted = 0;
  int m_nDiffTmp = 0;

 private:
  void HoldBackPassword();
  void LoadOldSettingsBlock(CArchive& ar);
  void SerializeList(CArchive& ar, CMailInfoList& list);
  bool MoveToGarbage(CMailInfoList& list, CMailInfo* mail);

  const UINT_PTR m_nAccountId;
  BOOL m_bListReachedOnLoad = FALSE;
};
