// CMailAccountDlgModel: what the mail-account dialog (CMailAccountDlg,
// mail_account_dlg_window.h) shows and decides, without a window, as an
// IDialogModel of the account: the copy of the values it takes from one
// account, or the shared values of several, which
// controls are enabled, the title, the port that follows the SSL/TLS box,
// the two login checks that exclude each other, the keep-in-list box that
// follows a typed server name, the question OK asks of a connection
// without TLS, and the write-back that tells whether anything changed.
// wx-free; GUI thread.
#pragma once

#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccount;

// Which fields may be edited. With several accounts a field stays enabled
// only where all of them share its value; the password never is then.
struct CMailAccountEnables {
  BOOL server = TRUE;
  BOOL address = TRUE;
  BOOL account = TRUE;
  BOOL password = TRUE;
  BOOL auth = TRUE;
  BOOL spam = TRUE;
  BOOL port = TRUE;
  BOOL ssl = TRUE;
  BOOL keep = TRUE;
};

// What OK asks before it closes.
enum class MailAccountOkQuestion {
  None,
  WebMailNeedsTls,  // the web-mail provider's server without TLS
  PlainConnection,  // any other server without TLS
};

// The dialog's texts, in one place.
struct CMailAccountDlgTexts {
  const wchar_t* caption;  // the dialog without its form
  const wchar_t* cancel;
  const wchar_t* multiEditTitle;
  const wchar_t* newAccountTitle;
  const wchar_t* accountTitle;  // %s: the address
  const wchar_t* webMailNeedsTls;
  const wchar_t* plainConnection;
  const wchar_t* okQuestionCaption;
};
const CMailAccountDlgTexts& MailAccountDlgTexts();

// The usual ports of a POP3 server without and with TLS.
constexpr int kPop3TlsPort = 995;

class CMailAccountDlgModel : public IDialogModel<CMailAccount> {
 public:
  // account: the account the dialog opens on (a working copy or a scratch
  // account of the page), its values copied; not owned, it must outlive
  // the model (its status and title are read from it). webMailDomain: the
  // provider's domain without the leading dot ("gmail.com"), empty: none.
  CMailAccountDlgModel(const CMailAccount& account, const CString& webMailDomain);

  // Several accounts are edited at once (the scratch account holds their
  // shared values); the password is always disabled then.
  void SetMultiEdit(const CMailAccountEnables& enables);
  BOOL IsMultiEdit() const { return m_bMultiEdit; }
  const CMailAccountEnables& GetEnables() const { return m_enables; }

  // The status pane shows below the form only for one account whose
  // settings still have a problem; its text.
  bool HasStatusPane() const;
  CString GetStatusText() const;
  // "複数メールアカウントの設定", "新規メールアカウントの設定" or "%s の設定".
  CString GetTitle() const;

  // The values shown and typed (taken from the account on construction).
  // A check box of several accounts that differ holds -1 (shown mixed).
  CString m_strServer;
  CString m_strMailAddress;
  CString m_strAccount;
  CString m_strPassword;
  CString m_strPort;  // the edit's text; "" when several ports differ
  int m_nAuthMethod = 0;
  int m_bSSL = FALSE;
  int m_bSpamDelete = TRUE;
  int m_bKeepInList = FALSE;

  // The SSL/TLS box changed to tls: a port text (trimmed) that is empty,
  // "110" or "995" becomes the usual port of the new state; any other
  // stays as typed.
  static CString PortAfterTlsChange(const CString& portText, bool tls);
  // The port the text stands for: digits 1..65535, else the usual port of
  // the TLS state (an empty edit is not a port to store).
  static int PortFromText(const CString& portText, bool tls);
  // One of the two login checks was clicked; the other is cleared when
  // this one is now checked. The new mode (0, kAuthMethodAuth or
  // kAuthMethodApop).
  int OnApopClicked(bool checked);
  int OnAuthClicked(bool checked);
  // The server text was typed (the edit has the focus): true when it now
  // ends with the provider's domain, so the keep-in-list box is checked.
  // Never a reason to uncheck it.
  bool ServerTypedChecksKeepInList(const CString& server) const;

  // What OK asks first, from the current values.
  MailAccountOkQuestion GetOkQuestion() const;
  static CString GetOkQuestionText(MailAccountOkQuestion question);
  static CString GetOkQuestionCaption();

  // OK: writes the values into account (the one the dialog opened on);
  // whether any differed (text compared case-sensitively). With several
  // accounts, only the enabled fields count and are written.
  bool Save(CMailAccount& account) override;
  bool IsChanged() const { return m_bChanged; }

 private:
  bool IsWebMailServer() const;

  const CMailAccount& m_account;
  CString m_strWebMailDomain;
  CMailAccountEnables m_enables;
  BOOL m_bMultiEdit = FALSE;
  bool m_bChanged = false;
};
