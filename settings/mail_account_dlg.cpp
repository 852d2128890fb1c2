/*
 * Holds a mail account's settings while they are edited and decides what OK asks and writes. The
 * constructor copies the account into editable fields, the window changes those, and Save writes
 * them to an account, touching just the fields that differ. SetMultiEdit switches to editing
 * several accounts at once, where a set of enables limits what Save may write. Port handling and
 * the questions before closing both depend on the TLS choice, so that field has to be current
 * before they are asked.
 */
#include "settings/mail_account_dlg.h"

#include "mailmodel/mail_account.h"

namespace {

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

CString PortText(int port) {
  // Zero or less means no port and shows as an empty field, which PortFromText later reads as the
  // default port.
  if (port <= 0) return CString();
  CString text;
  text.Format(L"%d", port);
  return text;
}

}  // namespace

const CMailAccountDlgTexts& MailAccountDlgTexts() {
  static constexpr CMailAccountDlgTexts kMailAccountTexts = {
      L"メールアカウントの設定",
      L"キャンセル",
      L"複数メールアカウントの設定",
      L"新規メールアカウントの設定",
      L"%s の設定",
      L"gmail の場合は 「SSL」 を使用する必要があります．\r\nこのまま閉じますか？",
      L"「SSL/TLSを使用する」 がオフです．パスワードとメールが暗号化されずに送られます．\r\nこのまま閉じますか？",
      L"メールアカウントの設定確認",
  };
  return kMailAccountTexts;
}

CMailAccountDlgModel::CMailAccountDlgModel(const CMailAccount& account, const CString& webMailDomain)
    : m_account(account), m_strWebMailDomain(webMailDomain) {
  m_strServer = account.m_strServer;
  m_strMailAddress = account.m_strMailAddress;
  m_strAccount = account.m_strAccount;
  m_strPassword = account.m_strPassword;
  m_strPort = PortText(account.m_nPort);
  m_nAuthMethod = account.m_nAuthMethod;
  m_bSSL = account.m_bSSL;
  m_bSpamDelete = account.m_bSpamDelete;
  m_bKeepInList = account.m_bKeepInList;
}

void CMailAccountDlgModel::SetMultiEdit(const CMailAccountEnables& enables) {
  m_enables = enables;
  // The password is switched off whatever the caller passed, so one password cannot be spread over
  // several accounts.
  m_enables.password = FALSE;
  m_bMultiEdit = TRUE;
}

bool CMailAccountDlgModel::HasStatusPane() const { return !m_bMultiEdit && m_account.m_uProblem.load() != 0; }

CString CMailAccountDlgModel::GetStatusText() const { return m_account.GetStatusText(); }

CString CMailAccountDlgModel::GetTitle() const {
  const CMailAccountDlgTexts& t = MailAccountDlgTexts();
  if (m_bMultiEdit) return CString(t.multiEditTitle);
  // An account counts as new when all four of its texts are empty. The test uses the copy taken at
  // opening, so typing does not alter the title.
  if (m_account.m_strServer.IsEmpty() && m_account.m_strAccount.IsEmpty() && m_account.m_strMailAddress.IsEmpty() &&
      m_account.m_strPassword.IsEmpty())
    return CString(t.newAccountTitle);
  CString title;
  title.Format(t.accountTitle, static_cast<LPCTSTR>(m_account.m_strMailAddress));
  return title;
}

CString CMailAccountDlgModel::PortAfterTlsChange(const CString& portText, bool tls) {
  CString port = portText;
  port.Trim();
  // An empty field or one of the two usual ports follows the TLS switch. A port such as 2110 was
  // picked by the user and is handed back exactly as typed.
  if (port.IsEmpty() || port == L"110" || port == L"995") return PortText(tls ? kPop3TlsPort : kDefaultPop3Port);
  return portText;
}

int CMailAccountDlgModel::PortFromText(const CString& portText, bool tls) {
  CString text = portText;
  text.Trim();
  long value = 0;
  // Five digits at most keep the value below 100000, so it cannot overflow before the range check.
  // Empty text, 12a, 0 and 70000 all end at the default port for the TLS state.
  bool digits = !text.IsEmpty() && text.GetLength() <= 5;
  for (int i = 0; digits && i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c < L'0' || c > L'9') {
      digits = false;
      break;
    }
    value = value * 10 + (c - L'0');
  }
  if (!digits || value < 1 || value > 65535) return tls ? kPop3TlsPort : kDefaultPop3Port;
  return static_cast<int>(value);
}

int CMailAccountDlgModel::OnApopClicked(bool checked) {
  // Both check boxes write this one field, so choosing one method replaces the other and clearing
  // either leaves 0. The returned method tells the caller which box should now be checked.
  m_nAuthMethod = checked ? kAuthMethodApop : 0;
  return m_nAuthMethod;
}

int CMailAccountDlgModel::OnAuthClicked(bool checked) {
  m_nAuthMethod = checked ? kAuthMethodAuth : 0;
  return m_nAuthMethod;
}

bool CMailAccountDlgModel::ServerTypedChecksKeepInList(const CString& server) const {
  if (m_strWebMailDomain.IsEmpty()) return false;
  // Host names know no case: "POP.GMAIL.COM" is the provider too.
  const CString text = Lower(server);
  const CString domain = Lower(m_strWebMailDomain);
  const int at = text.Find(domain);
  // The domain has to end the text. For gmail.com, pop.gmail.com matches at 4, and 4 + 9 equals
  // its length of 13; a name that goes on after the domain does not match there.
  return at >= 0 && at + domain.GetLength() == text.GetLength();
}

bool CMailAccountDlgModel::IsWebMailServer() const {
  if (m_strWebMailDomain.IsEmpty()) return false;
  // Here the domain must follow a dot but may stand anywhere, so pop.gmail.com matches and a bare
  // gmail.com does not.
  return Lower(m_strServer).Find(L"." + Lower(m_strWebMailDomain)) >= 0;
}

MailAccountOkQuestion CMailAccountDlgModel::GetOkQuestion() const {
  // When the TLS box is disabled for several accounts, Save leaves their TLS setting alone, so
  // there is nothing to ask.
  if (m_bMultiEdit && !m_enables.ssl) return MailAccountOkQuestion::None;
  // Comparing with FALSE also lets the undecided state, a negative value, pass without a question.
  if (m_bSSL != FALSE) return MailAccountOkQuestion::None;
  // Without a server nothing is sent anywhere yet; several accounts with
  // different servers all go out in the clear.
  const bool serversDiffer = m_bMultiEdit && !m_enables.server;
  CString server = m_strServer;
  server.Trim();
  if (server.IsEmpty() && !serversDiffer) return MailAccountOkQuestion::None;
  return IsWebMailServer() ? MailAccountOkQuestion::WebMailNeedsTls : MailAccountOkQuestion::PlainConnection;
}

CString CMailAccountDlgModel::GetOkQuestionText(MailAccountOkQuestion question) {
  // None falls through to the empty string at the end.
  switch (question) {
    case MailAccountOkQuestion::WebMailNeedsTls:
      return CString(MailAccountDlgTexts().webMailNeedsTls);
    case MailAccountOkQuestion::PlainConnection:
      return CString(MailAccountDlgTexts().plainConnection);
    case MailAccountOkQuestion::None:
      break;
  }
  return CString();
}

CString CMailAccountDlgModel::GetOkQuestionCaption() { return CString(MailAccountDlgTexts().okQuestionCaption); }

bool CMailAccountDlgModel::Save(CMailAccount& a) {
  const CMailAccountEnables all;
  // The enables restrict a multi edit only; a single account is saved with a default-made set.
  const CMailAccountEnables& on = m_bMultiEdit ? m_enables : all;
  // An undecided TLS state counts as off here, so an unreadable port then becomes the plain
  // default.
  const int port = PortFromText(m_strPort, m_bSSL == TRUE);
  bool changed = false;
  auto text = [&](BOOL enabled, CString& field, const CString& value) {
    // Equal values are skipped, so changed reports a real difference and not merely a press of OK.
    if (!enabled || field == value) return;
    field = value;
    changed = true;
  };
  // The field is taken as auto& because the numeric fields need not share one type; the comparison
  // is made as int.
  auto number = [&](BOOL enabled, auto& field, int value) {
    if (!enabled || static_cast<int>(field) == value) return;
    field = value;
    changed = true;
  };
  text(on.server, a.m_strServer, m_strServer);
  text(on.account, a.m_strAccount, m_strAccount);
  text(on.address, a.m_strMailAddress, m_strMailAddress);
  text(on.password && !m_bMultiEdit, a.m_strPassword, m_strPassword);
  number(on.auth, a.m_nAuthMethod, m_nAuthMethod);
  // A negative check value means undecided, as when several accounts disagree, and each account
  // then keeps its own setting. The same test guards the TLS and keep-in-list fields.
  number(on.spam && m_bSpamDelete >= 0, a.m_bSpamDelete, m_bSpamDelete);
  number(on.port, a.m_nPort, port);
  number(on.ssl && m_bSSL >= 0, a.m_bSSL, m_bSSL);
  number(on.keep && m_bKeepInList >= 0, a.m_bKeepInList, m_bKeepInList);
  // Each Save replaces the flag, so it describes the latest account written and not the sum of
  // several calls.
  m_bChanged = changed;
  return changed;
}
