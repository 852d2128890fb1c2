// What the arrived-mail list does with its mails besides showing them:
// clearing mail information from the lists, the server-deletion marks,
// and adding mails' senders, URLs and patterns to the spam or white list
// or removing their entries - what is asked, confirmed and handed to the
// spam list or its window. The list window supplies the host (its boxes,
// its add-to-spam dialog, the main window's services). GUI thread.
#pragma once

#include <vector>

#include "mailmodel/spam_mail.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccount;
class CMailAccountArray;
class CMailInfo;
class CSpamMailArray;

// The boxes the actions ask, and their answers.
enum class CArrivalBox {
  Information,  // OK only (MB_ICONINFORMATION)
  OkCancelQuestion,  // MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2
  OkCancelWarning,   // MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2
  OkCancelInformation,  // MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2
  YesNoInformation,     // MB_YESNO | MB_ICONINFORMATION
};
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// The add-to-spam dialog's results ("追加", "追加して編集", cancel) and the
// answer of a removal that asks nothing.
constexpr int kAppendAdd = 217;
constexpr int kAppendAddAndEdit = 3;
constexpr int kAppendCancel = 2;
constexpr int kSpamChangeGoOn = 179;

// The add kinds (the commands that open the dialog).
constexpr int kSpamAddAddress = 209;
constexpr int kSpamAddUrls = 210;
constexpr int kSpamAddPattern = 216;
constexpr int kSpamAddWhite = 536;
constexpr int kSpamAddString = 557;
constexpr int kSpamAddSenderName = 659;
constexpr int kSpamAddSubject = 663;

// The spam-list window's commands that carry a record, an entry or the
// list's tab.
constexpr WPARAM kSpamWndShowEntry = 176;
constexpr WPARAM kSpamWndAdd = 178;
constexpr WPARAM kSpamWndRemove = 179;
constexpr WPARAM kSpamWndAddChecked = 192;
constexpr WPARAM kSpamWndRemoveChecked = 193;
constexpr WPARAM kSpamWndAddCheckedWhite = 194;
constexpr WPARAM kSpamWndAddAndEdit = 198;
constexpr WPARAM kSpamWndShowDuplicate = 540;

// What the add-to-spam dialog is opened with and gives back.
struct CSpamAppendRequest {
  int kind = kSpamAddAddress;
  CString message;
  CString text;  // what the dialog shows of the mail
  CString address;
  int mode = 1;
  int target = 1;
  CStringArray strings;  // the URLs (210) or the texts; the dialog's output too
};

class IArrivalActionHost {
 public:
  virtual ~IArrivalActionHost() = default;
  virtual int Ask(CArrivalBox box, const CString& text) = 0;
  virtual int RunAppendDialog(CSpamAppendRequest& request) = 0;
  virtual CMailAccountArray& Accounts() = 0;
  virtual CSpamMailArray& SpamList() = 0;
  virtual bool IsAccessBusy() = 0;
  virtual bool IsSpamWndOpen() = 0;
  // The spam-list window's side (the main window's PostSpamWndCommandEx
  // and PostSpamWndCommandWith): false when the window is closed and
  // cannot be opened now (an access runs), the request not delivered.
  virtual bool PostSpamWndRecord(WPARAM command, const CSpamSourceInfo& info) = 0;
  virtual bool PostSpamWndEntry(WPARAM command, UINT_PTR entryId) = 0;
  virtual bool PostSpamWndWith(WPARAM command, int tab) = 0;
  virtual void StartSpamUpdateThread() = 0;
  virtual void DelayPlanning(int seconds) = 0;
  virtual void ReserveSave(DWORD flags) = 0;
  // After clearing: the new mail recounted and published, nothing
  // selected, the toolbar set anew.
  virtual void AfterClearing() = 0;
  // The spam options: Verify, AutoOpen, CommentUpdateSubject.
  virtual bool VerifySpamChange() = 0;
  virtual bool AutoOpenSpamWnd() = 0;
  virtual bool CommentUpdateSubject() = 0;
  // The mail's URLs as the add-by-URL dialog offers them.
  virtual void GetMailUrls(CMailInfo& mail, CStringArray& out) = 0;
};

// Kinds of clearing.
constexpr int kFlushAllAccounts = 0;
constexpr int kFlushAccount = 1;
constexpr int kFlushMail = 2;

struct CSpamChangeRequest {
  bool add = true;
  int kind = kSpamAddAddress;
  CMailInfo* mail = nullptr;
  CSpamMail* entry = nullptr;  // the entry to remove; null: the mail's own
  bool white = false;
  bool bulk = false;
  bool pattern = false;  // open the new entry for editing
};

struct CSpamChangeResult {
  CSpamMail* added = nullptr;  // a direct single add
  bool removed = false;        // a direct single removal
};

class CArrivalActions {
 public:
  explicit CArrivalActions(IArrivalActionHost& host) : m_host(host) {}

  // tab: the current tab. True when something was cleared.
  bool FlushMailInfoList(int kind, int tab, CMailAccount* account, CMailInfo* mail, bool checkedOnly);
  // mail null: every checked mail of the received lists of the enabled
  // accounts. Setting asks first; false when not confirmed.
  bool SetServerDeletionMark(bool mark, CMailInfo* mail);

  CSpamChangeResult ChangeSpamList(const CSpamChangeRequest& request, int tab);
  int ConfirmSpamChange(bool add, CMailInfo* mail, bool white, CSpamChangeRequest* request, CSpamSourceInfo* info);
  // The text-edit and view menus' add (kind 209, 557, 659, 663, 210 with
  // mode: 0 subject, 1 body, 2 host, 3 attachment names, 4 header, 5
  // archive names, 6 HTML, 7 sender name). The entry added directly, or
  // null.
  CSpamMail* AddToSpamList(int kind, int mode, CMailInfo* mail, const CString& text);

  // The number of checked mails of the tab in the enabled accounts.
  int CountCheckedMails(int tab) const;

  // The spam-list window shows the mail's spam (or white) entry, the exact
  // one first, else the wildcard one, with its property dialog. False when
  // the mail matched none.
  bool EditEntryOfMail(const CMailInfo& mail, bool white);

 private:
  bool ChangeForCheckedMails(const CSpamChangeRequest& request, int tab);
  CSpamChangeResult ChangeForMail(CSpamChangeRequest request);
  void FillSource(CSpamSourceInfo& info, const CMailInfo& mail, int kind, bool white);
  template <typename F>
  void ForEachCheckedMail(int tab, F f) const;

  IArrivalActionHost& m_host;
  int m_nTab = 0;  // the tab of the request under way
};
