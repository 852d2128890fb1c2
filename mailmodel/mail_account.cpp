/*
 * Keeps one mail account: its settings, the stored form of its password, its received and deleted
 * mail lists, and the problem state shown to the user. Settings travel through a settings-file
 * row, while the lists travel through an archive that carries one list per file. After an access,
 * UpdateMailInfoList merges the result list into the two lasting lists by each record's plan, and
 * queues copies of mail for ProcessActionCommand to run. Records share pointers between lists, so
 * one that leaves a list goes to the garbage list first, and CleanGarbageMailInfoList destroys it
 * later, once no window uses it.
 */
#include "mailmodel/mail_account.h"

#include <sys/random.h>

#include <cstdlib>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "core/app_services.h"
#include "core/data_file.h"
#include "core/ini_file.h"
#include "core/password_cipher.h"
#include "core/start_failure.h"
#include "core/util.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/mail_model_host.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text_scan.h"

namespace {

// String resources of the account's texts.
const wchar_t* const kResDeletedSpamMail = L"削除した迷惑メール: ";  // 199
const wchar_t* const kResDeletedMail = L"削除したメール: ";          // 200
const wchar_t* const kResSentMessage = L"送信メッセージ";             // 222
const wchar_t* const kResReceivedMessage = L"受信メッセージ";         // 223
const wchar_t* const kResMailCount = L"%s に届いているメール:\r\n新着%d / 計%d 通";  // 224
const wchar_t* const kResNoMail = L"%s に届いているメールはありません";               // 225
const wchar_t* const kResPasswordHeldBack =
    L"パスフレーズを読み出せないため、入力したパスワードは保存されません。\r\n"
    L"このパスワードは終了するまで使われます。パスフレーズを読み出せるようになってから、もう一度入力して下さい。";

// One row per problem bit, with its name for the log and its text for the user. GetStatusText adds
// the texts in this order, so moving a row changes what the user reads first. A row with an empty
// text adds nothing there but is still named in the log by ReportProbrem.
const MailProblemRow kProblemTable[] = {
    {PROB_CONFIG, "PROB_CONFIG", 211,
     L"メールアカウントの設定を行なって下さい\r\n"
     L"\tPOP3サーバー : pop.example.com\r\n"
     L"\tメールアドレス : taro@example.com\r\n"
     L"\tアカウント名 : taro\r\n"
     L"\tパスワード : ********\r\n"},
    {PROB_NETWORK_CONNECT, "PROB_NETWORK_CONNECT", 212, L"ネットワークの接続に失敗しました。\r\n"},
    {PROB_NETWORK_DATA_TRANSFER, "PROB_NETWORK_DATA_TRANSFER", 213,
     L"ネットワークの異常により処理が中止されました。\r\n"},
    {PROB_NETWORK_HOSTNOTFOUND, "PROB_NETWORK_HOSTNOTFOUND", 0, L""},
    {PROB_NETWORK_ACCESS, "PROB_NETWORK_ACCESS", 460,
     L"ネットワークアクセスが拒否されました。\r\nファイアウォールでQuillonの通信が許可されていない可能性があります。\r\n"},
    {PROB_NETWORK_TIMEOUT, "PROB_NETWORK_TIMEOUT", 201,
     L"メールサーバーへの接続にタイムアウトしました。\r\nネットワーク接続の支障、サーバーの障害、あるいはメールサーバの設定でポート設定"
     L"などに誤りがある可能性があります。\r\n"},
    {PROB_TIMEOUT, "PROB_TIMEOUT", 214,
     L"タイムアウトにより処理が中止されました。\r\n時間をおいて再度アクセスしてみてください。"},
    {PROB_POP3_ERR_SYS_TEMP, "PROB_POP3_ERR_SYS_TEMP", 353,
     L"メールサーバーでエラーが発生しました。\r\nメールサーバ側のトラブルか一時的な支障かもしれません。\r\n"},
    {PROB_CONNECT, "PROB_CONNECT", 215,
     L"メールサーバーに接続できませんでした。\r\nPOP3サーバーの設定、もしくはサーバー側に問題があるかもしれません。\r\nサーバーに"
     L"よってはSSL/TLSを有効にする必要などがあります。"},
    {PROB_AUTHENTICATION, "PROB_AUTHENTICATION", 216,
     L"IMAP4認証（AUTHコマンド）に失敗しました。\r\nメールサーバーの認証機能が無効か、アカウント名とパスワードの設定に問題があるかもし"
     L"れません。\r\n"},
    {PROB_AUTHENTICATION_APOP, "PROB_AUTHENTICATION_APOP", 217,
     L"セキュリティ認証に失敗しました。\r\nメールサーバーがAPOPに対応してないか、アカウント名とパスワードの設定に問題があるかもしれ"
     L"ません。\r\n"},
    {PROB_AUTHORIZATION, "PROB_AUTHORIZATION", 218,
     L"メールサーバーへのログインに失敗しました。\r\nアカウント名とパスワードの設定に誤りがあるかもしれません。\r\n"},
    {PROB_TRANSACTION, "PROB_TRANSACTION", 219, L"メールサーバーのアクセス中に異常がありました。\r\n"},
    {PROB_FORCE_TERM, "PROB_FORCE_TERM", 220, L"強制終了しました。\r\n"},
    {PROB_UNKNOWN, "PROB_UNKNOWN", 221, L"このマシンまたはメールサーバーに原因不明の異常がありました。\r\n"},
};

CStringA Narrow(const CString& s) { return CStringA(s); }

// An empty key text becomes a null pointer, the same value HoldBackPassword passes when it
// deciphers without a phrase, so both ways of having no phrase reach the cipher alike.
LPCTSTR KeyTextOrNull(const CString& keyText) { return keyText.IsEmpty() ? nullptr : keyText.GetString(); }

// One argument quoted as the Windows command line reads it: backslashes
// before a quote (and at the end) doubled, quotes escaped. Only for the
// log line; the values reach the program as separate arguments.
CString QuoteWindowsArgument(const CString& value) {
  CString out = L"\"";
  // Backslashes seen but not yet written: how many must be written depends on the character that
  // follows them.
  int backslashes = 0;
  for (int i = 0; i < value.GetLength(); ++i) {
    wchar_t c = value[i];
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // One backslash before a quote gives 1 * 2 + 1 = 3 backslashes and then the quote: two stand
      // for the backslash, the third escapes the quote.
      out += CString(L'\\', backslashes * 2 + 1);
      out += L'"';
    } else {
      out += CString(L'\\', backslashes);
      out += c;
    }
    backslashes = 0;
  }
  out += CString(L'\\', backslashes * 2);
  out += L'"';
  return out;
}

// Keeps a mail subject with line breaks from splitting the log entry. Each character is replaced
// on its own, so a CR LF pair leaves two blanks.
CString OneLine(CString text) {
  text.Replace(L'\r', L' ');
  text.Replace(L'\n', L' ');
  return text;
}

}  // namespace

// The table is static, so the pointer stays valid and is not to be freed. A caller that does not
// need the row count may pass null.
const MailProblemRow* GetMailProblemTable(int* count) {
  if (count) *count = static_cast<int>(std::size(kProblemTable));
  return kProblemTable;
}

// Returns 36 characters in the 8-4-4-4-12 grouping, in upper case and without braces.
CString CreateGuidString() {
  unsigned char b[16] = {};
  ssize_t got = getrandom(b, sizeof b, 0);
  CString text;
  // A short read counts as failure too: the bytes are used only when all 16 arrived.
  if (got == static_cast<ssize_t>(sizeof b)) {
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    unsigned long data1 = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    text.Format(L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, (b[4] << 8) | b[5], (b[6] << 8) | b[7],
                b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
  }
  // Without the system's random source: the runtime's generator, seeded
  // with the time, in the form the program has always used for this case.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  auto r = [] { return static_cast<unsigned>(std::rand()); };
  text.Format(L"%04lX%04lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", r() & 0xFFFF, r() & 0xFFFF, r() & 0xFFFF,
              r() & 0xFFFF, r() & 0xFF, r() & 0xFF, r() & 0xFF, r() & 0xFF, r() & 0xFF, r() & 0xFF, r() & 0xFF,
              r() & 0xFF);
  return text;
}

// --- life -------------------------------------------------------------------

IMPLEMENT_SERIAL(CMailAccount, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// Counts up atomically, so accounts made on different threads at once get different ids. The first
// id is 1, which leaves 0 free.
UINT_PTR NextAccountId() {
  static std::atomic<UINT_PTR> last{0};
  return ++last;
}

}  // namespace

// Init deletes whatever the two list pointers hold before it makes new lists, so they must already
// be null when this body runs.
CMailAccount::CMailAccount() : m_nAccountId(NextAccountId()) { Init(); }

CMailAccount::~CMailAccount() {
  // The result list shares the received records; only those it alone
  // holds (new mail of an access that never merged) are destroyed with it.
  std::unordered_set<const CObject*> owned;
  const CMailInfoList* lists[] = {m_pMailInfoList[0], m_pMailInfoList[1], &m_MailInfoListGarbage,
                                  &m_MailInfoListAction};
  for (const CMailInfoList* list : lists) {
    // A list pointer is null after DetachMailInfoLists. The addresses are gathered before the two
    // lists are deleted below, since afterwards there would be nothing left to compare with.
    if (!list) continue;
    for (CObject* p : *list) owned.insert(p);
  }
  while (!m_MailInfoListTmp.IsEmpty()) {
    CMailInfo* mail = m_MailInfoListTmp.RemoveHead();
    // A record that another list of this account also holds is left to that list; deleting it here
    // as well would free it twice.
    if (!owned.count(mail)) delete mail;
  }
  delete m_pMailInfoList[0];
  delete m_pMailInfoList[1];
}

// Returns the account to its unset state. PROB_CONFIG stays set until UpdateEnabledState finds the
// settings complete, so IsAccessible answers FALSE until then.
void CMailAccount::Init() {
  m_strServer.Empty();
  m_strMailAddress.Empty();
  m_strAccount.Empty();
  m_strPassword.Empty();
  m_strPasswordCipher.Empty();
  m_bPasswordUnreadable = FALSE;
  m_bPasswordHeldBack = FALSE;
  m_strKey.Empty();
  m_bSSL = FALSE;
  m_nPort = kDefaultPop3Port;
  m_nNewMailFound = 0;
  m_nNewMailRead = 0;
  m_nSpamMailDeleted = 0;
  m_nMarkedMailDeleted = 0;
  m_nArrivedMail = 0;
  m_nSpamMailFound = 0;
  m_hThread = nullptr;
  m_nThreadID = 0;
  m_bEnabled = TRUE;
  m_uProblem = PROB_CONFIG;
  m_uProblemTemp = PROB_CONFIG;
  m_bSpamDelete = TRUE;
  m_nAuthMethod = 0;
  // Done before the lists below are replaced, because the result list can point at the same
  // records they hold.
  m_MailInfoListTmp.DetachAll();
  for (int kind = 0; kind < 2; ++kind) {
    // Both lists are replaced by new empty ones, so a pointer got earlier from GetMailInfoList
    // must not be used after this.
    delete m_pMailInfoList[kind];
    m_pMailInfoList[kind] = new CMailInfoList;
    m_pMailInfoList[kind]->SetKind(kind);
  }
}

// Copies the settings, password state, running flag and problem state, but neither the mail lists
// nor the account id. The lists are handed over separately by AttachMailInfoLists.
void CMailAccount::CopySettingsFrom(const CMailAccount& src) {
  m_bEnabled = src.m_bEnabled;
  m_bAccessRunning = src.m_bAccessRunning.load();
  m_strMailAddress = src.m_strMailAddress;
  m_strServer = src.m_strServer;
  m_bSSL = src.m_bSSL;
  m_nPort = src.m_nPort;
  m_strAccount = src.m_strAccount;
  m_strPassword = src.m_strPassword;
  m_strPasswordCipher = src.m_strPasswordCipher;
  m_bPasswordUnreadable = src.m_bPasswordUnreadable;
  m_bPasswordHeldBack = src.m_bPasswordHeldBack;
  m_strKey = src.m_strKey;
  m_nAuthMethod = src.m_nAuthMethod;
  m_bSpamDelete = src.m_bSpamDelete;
  m_bKeepInList = src.m_bKeepInList;
  // Read once, so that both fields start with the same value even if an access changes the
  // source's code meanwhile. The source's m_uProblem is not taken.
  UINT problem = src.m_uProblemTemp.load();
  m_uProblem = problem;
  m_uProblemTemp = problem;
  // The texts of the last exchange belong to the source's access; left in place, GetStatusText
  // would show them under this account's problem.
  m_strLastCommand.Empty();
  m_strLastReply.Empty();
  m_strCommand.Empty();
  m_strRecv.Empty();
}

// Makes this account use the source's lists without copying them. Both accounts then point at the
// same two lists and both destructors would delete them, so one of the two must call
// DetachMailInfoLists before it is destroyed.
void CMailAccount::AttachMailInfoLists(const CMailAccount& src) {
  if (&src == this) return;
  for (int kind = 0; kind < 2; ++kind) {
    // When the lists are already shared, deleting would destroy the source's list just before its
    // pointer is taken again.
    if (m_pMailInfoList[kind] != src.m_pMailInfoList[kind]) delete m_pMailInfoList[kind];
    m_pMailInfoList[kind] = src.m_pMailInfoList[kind];
  }
}

// Gives up the lists without deleting them; another account must still own them, or they are lost.
// From here GetMailInfoList returns null, which the counting, removing and cleaning methods answer
// with 0.
void CMailAccount::DetachMailInfoLists() {
  m_pMailInfoList[0] = nullptr;
  m_pMailInfoList[1] = nullptr;
}

// Points each record of both lists back at this account. Serialize needs it after loading the
// oldest schemas.
void CMailAccount::SetMailInfoOwner() {
  for (CMailInfoList* list : m_pMailInfoList) {
    if (!list) continue;
    for (CObject* p : *list) static_cast<CMailInfo*>(p)->m_pMailAccount = this;
  }
}

// The kind doubles as the array index, so any other value is turned away here. Callers must also
// expect null for a valid kind, when the lists are detached.
CMailInfoList* CMailAccount::GetMailInfoList(int kind) const {
  return (kind == kMailListReceived || kind == kMailListDeleted) ? m_pMailInfoList[kind] : nullptr;
}

// --- password ---------------------------------------------------------------

void CMailAccount::EncryptPassword() {
  // The stored form is replaced only when a new one was really made. An empty password clears it,
  // except when it could not be deciphered; an unreadable phrase or a failing cipher leaves it as
  // it was.
  if (m_strPassword.IsEmpty()) {
    // A stored password that did not decipher stays as it was stored: it
    // may decipher with the right key text, and nothing typed replaced it.
    if (!m_bPasswordUnreadable) m_strPasswordCipher.Empty();
    m_bPasswordHeldBack = FALSE;
    return;
  }
  const CMailModelSettings settings = MailModelHost().GetSettings();
  // Tested before anything is enciphered: while the phrase cannot be read, the key text in the
  // settings cannot be relied on, and a stored form made with it might not decipher later.
  if (settings.bCipherKeyUnreadable) {
    HoldBackPassword();
    return;
  }
  const CString& keyText = settings.strCipherKeyText;
  CString cipher = CPasswordCipher().Encrypt(m_strPassword, KeyTextOrNull(keyText));
  if (cipher.IsEmpty()) {
    // Keep the last stored form rather than lose the password on the next
    // save.
    MailModelLogF("CMailAccount::EncryptPassword(%s) - the cipher failed; the stored password is kept",
                  Narrow(m_strMailAddress));
    return;
  }
  m_strPasswordCipher = cipher;
  m_bPasswordUnreadable = FALSE;
  m_bPasswordHeldBack = FALSE;
}

void CMailAccount::HoldBackPassword() {
  // WriteIniRow comes through here on each save, so the flag keeps the log line and the message to
  // one per held-back password. EncryptPassword and DecryptPassword clear it.
  if (m_bPasswordHeldBack) return;
  // A stored form that deciphered at start without the phrase (one made
  // before a phrase was set) already holds the password: nothing was typed.
  if (!m_bPasswordUnreadable && !m_strPasswordCipher.IsEmpty()) {
    // The stored form is tried with no key. If it is well formed and gives the very password in
    // use, saving loses nothing, and the user is not bothered.
    BOOL wellFormed = FALSE;
    const CString stored = CPasswordCipher().Decrypt(m_strPasswordCipher, nullptr, &wellFormed);
    if (wellFormed && stored == m_strPassword) return;
  }
  m_bPasswordHeldBack = TRUE;
  MailModelLogF("CMailAccount::EncryptPassword(%s) - the pass phrase cannot be read now: the typed password is used "
                "until the program ends and is not stored; the stored form is kept",
                Narrow(m_strMailAddress));
  App().PostErrorMessage(kResPasswordHeldBack, FALSE, TRUE);
}

void CMailAccount::DecryptPassword() {
  // Both flags describe an earlier stored form, so they are reset first. An account with no stored
  // form ends up with an empty password but is not marked unreadable.
  m_bPasswordUnreadable = FALSE;
  m_bPasswordHeldBack = FALSE;
  if (m_strPasswordCipher.IsEmpty()) {
    m_strPassword.Empty();
    return;
  }
  CString keyText = MailModelHost().GetSettings().strCipherKeyText;
  BOOL wellFormed = FALSE;
  m_strPassword = CPasswordCipher().Decrypt(m_strPasswordCipher, KeyTextOrNull(keyText), &wellFormed);
  if (!wellFormed) {
    // What came out is not the password: it is neither used to log in nor
    // ever enciphered back over the stored form. The account wants its
    // password until the key text that deciphers it is back, or a new
    // password is typed.
    m_strPassword.Empty();
    // This flag is what stops EncryptPassword from clearing the stored form on the next save, when
    // it finds the password empty.
    m_bPasswordUnreadable = TRUE;
    MailModelLogF("CMailAccount::DecryptPassword(%s) - the stored password does not decrypt with the key text; "
                  "it is kept as stored",
                  Narrow(m_strMailAddress));
  }
}

// --- settings-file row -------------------------------------------------------

BOOL CMailAccount::ReadIniRow(CIniRowReader& row) {
  // The fields are read in the order WriteIniRow writes them, and a change to one needs the same
  // change in the other. The account is filled in even when the row is then refused with FALSE, so
  // the caller must look at the result.
  m_strMailAddress = row.ReadField();
  m_strServer = row.ReadField();
  m_strAccount = row.ReadField();
  m_strPasswordCipher = row.ReadField();
  m_bEnabled = row.ReadIntField();
  m_nAuthMethod = row.ReadIntField();
  m_bSpamDelete = row.ReadIntField();
  // Rows of older versions end here, or after the port.
  if (!row.IsAtEnd()) {
    m_nPort = row.ReadIntField();
    if (!row.IsAtEnd()) m_bSSL = row.ReadIntField();
  }
  m_strKey = row.ReadField();
  CString keep = row.ReadField();
  // With no value of its own, the setting follows the server name: it is on when the name ends
  // with the web mail domain, in any case. For the domain example.com, n is 11 and the last 11
  // characters of pop.example.com match. The test n > 0 matters because an empty domain would
  // match each server.
  if (keep.IsEmpty()) {
    CString domain = MailModelHost().GetSettings().strWebMailDomain;
    int n = domain.GetLength();
    m_bKeepInList = (n > 0 && m_strServer.GetLength() >= n && m_strServer.Right(n).CompareNoCase(domain) == 0) ? TRUE
                                                                                                            : FALSE;
  } else {
    m_bKeepInList = ReadLeadingInt(keep.view(), BlankRule::kSpaceTab);
  }
  // Must come before UpdateEnabledState, which counts an empty password as an incomplete setting.
  DecryptPassword();
  UpdateEnabledState();

  // The checks come last because only now is it known how many fields the row had and whether it
  // ended where it should.
  const int fields = row.GetFieldsRead();
  if (!row.IsTextWhole() || !row.AreNumbersWhole() || !row.IsAtEnd()) return FALSE;
  if (fields < kOldestAccountRowFieldCount || fields > kAccountRowFieldCount) return FALSE;
  // This field was read as text to tell a missing value from 0, so its form as a number has to be
  // checked here.
  if (!keep.IsEmpty() && !IsIniDecimalText(keep)) return FALSE;
  // The shorter forms are whole rows of older versions, but at the end of
  // a file without its last line break they are what a cut left.
  if (row.IsCutShort() && fields < kAccountRowFieldCount) return FALSE;
  return TRUE;
}

void CMailAccount::WriteIniRow(CIniRowWriter& row) {
  // Brings the stored form up to date with the password in use, since only the stored form is
  // written to the row.
  EncryptPassword();
  row.AddQuotedField(m_strMailAddress);
  row.AddQuotedField(m_strServer);
  row.AddQuotedField(m_strAccount);
  row.AddQuotedField(m_strPasswordCipher);
  row.AddIntField(m_bEnabled);
  row.AddIntField(m_nAuthMethod);
  row.AddIntField(m_bSpamDelete);
  row.AddIntField(m_nPort);
  row.AddIntField(m_bSSL);
  row.AddQuotedField(m_strKey);
  row.AddIntField(m_bKeepInList);
}

// --- tests ------------------------------------------------------------------

BOOL CMailAccount::IsSettingComplete() {
  // The texts are trimmed in the account itself, not in copies, so this test changes the settings:
  // a text of blanks becomes empty and counts as missing.
  m_strMailAddress.Trim();
  m_strServer.Trim();
  m_strAccount.Trim();
  m_strPassword.Trim();
  return (!m_strMailAddress.IsEmpty() && !m_strServer.IsEmpty() && !m_strAccount.IsEmpty() &&
          !m_strPassword.IsEmpty())
             ? TRUE
             : FALSE;
}

// Overwrites both problem fields, so a problem left by an earlier access is forgotten along with
// the old settings check.
void CMailAccount::UpdateEnabledState() {
  UINT code = IsSettingComplete() ? 0 : PROB_CONFIG;
  m_uProblem = code;
  m_uProblemTemp = code;
}

// Only PROB_CONFIG bars an account. After a network or login problem it stays accessible, so the
// next access can try again.
BOOL CMailAccount::IsAccessible() const { return (m_bEnabled && !(m_uProblem.load() & PROB_CONFIG)) ? TRUE : FALSE; }

// With no account selected, each enabled account is a target; with one selected, only that one is,
// provided it is enabled.
BOOL CMailAccount::IsAccessTarget() const {
  CMailAccount* selected = MailModelHost().GetSelectedAccount();
  return (m_bEnabled && (!selected || selected == this)) ? TRUE : FALSE;
}

BOOL CMailAccount::IsSpamDeleteEnabled() const {
  return (m_bSpamDelete && MailModelHost().GetSettings().bDeleteSpamMail) ? TRUE : FALSE;
}

// --- texts ------------------------------------------------------------------

CStringA CMailAccount::GetServerText() const {
  CStringA text;
  text.Format("(%s:%d - %s)", Narrow(m_strServer), m_nPort, Narrow(m_strMailAddress));
  return text;
}

CString CMailAccount::GetAccessLogText() const {
  CString text;
  for (const CString& line : m_strAccessLog) {
    text += line;
    text += L"\r\n";
  }
  return text;
}

// Builds either the problem texts with the last command and reply, or the mail counts when no
// problem gave a text. The access log follows in both cases.
CString CMailAccount::GetStatusText() const {
  CString text;
  UINT problem = m_uProblem.load();
  for (const MailProblemRow& row : kProblemTable) {
    // Several bits may be set at once, and each matching row adds its text on a new line.
    if (!(problem & row.bit) || !row.statusText[0]) continue;
    if (!text.IsEmpty()) text += L"\r\n";
    text += row.statusText;
  }
  if (!text.IsEmpty()) {
    text += L"\r\n";
    if (!m_strLastCommand.IsEmpty()) {
      text += kResSentMessage;
      text += L" [" + m_strLastCommand + L"]\r\n";
    }
    if (!m_strLastReply.IsEmpty()) {
      text += kResReceivedMessage;
      text += L" [" + m_strLastReply + L"]\r\n";
    }
  } else {
    const CMailInfoList* received = GetMailInfoList(kMailListReceived);
    if (!received || received->IsEmpty()) {
      text.Format(kResNoMail, m_strMailAddress);
    } else {
      text.Format(kResMailCount, m_strMailAddress, received->GetNewMarkCount(), static_cast<int>(received->GetCount()));
    }
  }
  if (!m_strAccessLog.IsEmpty()) {
    text += L"\r\n";
    text += GetAccessLogText();
  }
  return text;
}

// --- lists ------------------------------------------------------------------

int CMailAccount::CountCheckedMail(int kind) const {
  const CMailInfoList* list = GetMailInfoList(kind);
  if (!list) return 0;
  int n = 0;
  for (CObject* p : *list) {
    if (static_cast<CMailInfo*>(p)->m_bChecked) ++n;
  }
  return n;
}

// Takes the record out of the list and removes its tree item, but does not destroy it, since a
// window may still show it. False means the list did not hold the record and nothing was changed.
bool CMailAccount::MoveToGarbage(CMailInfoList& list, CMailInfo* mail) {
  if (!list.RemoveMail(mail)) return false;
  m_MailInfoListGarbage.AddTail(mail);
  CArrivalMailItemMap& map = MailModelHost().GetMailItemMap();
  if (CArrivalMailTreeItem* item = map.Lookup(mail)) map.DeleteMailItem(item);
  return true;
}

bool CMailAccount::RemoveMailInfo(CMailInfo* mail) {
  for (CMailInfoList* list : m_pMailInfoList) {
    if (list && MoveToGarbage(*list, mail)) return true;
  }
  return false;
}

int CMailAccount::RemoveAllMailInfo(int kind) {
  CMailInfoList* list = GetMailInfoList(kind);
  if (!list) return 0;
  int n = 0;
  // The loop ends because the head is always a member of the list, so each turn removes one
  // record.
  while (!list->IsEmpty()) {
    if (MoveToGarbage(*list, list->GetHead())) ++n;
  }
  return n;
}

int CMailAccount::RemoveCheckedMailInfo(int kind) {
  CMailInfoList* list = GetMailInfoList(kind);
  if (!list) return 0;
  // The checked records are gathered first, because moving them while walking the list would
  // remove entries under the loop.
  std::vector<CMailInfo*> checked;
  for (CObject* p : *list) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (mail->m_bChecked) checked.push_back(mail);
  }
  int n = 0;
  for (CMailInfo* mail : checked) {
    if (MoveToGarbage(*list, mail)) ++n;
  }
  return n;
}

// Destroys the garbage records that no window uses and returns how many. Spared records stay in
// the garbage list for a later call.
int CMailAccount::CleanGarbageMailInfoList() {
  CArrivalMailItemMap& map = MailModelHost().GetMailItemMap();
  const bool listOpen = map.IsWindowOpen();
  // The mail-information window may be open without the arrived-mail
  // list (opened from a notification): its record is spared either way.
  const CMailInfo* shown = MailModelHost().GetInfoWindowMail();
  int destroyed = 0;
  POSITION pos = m_MailInfoListGarbage.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on before the entry is removed, so removing the current one leaves pos
    // valid.
    POSITION current = pos;
    CMailInfo* mail = m_MailInfoListGarbage.GetNext(pos);
    if (mail == shown) continue;
    // While the arrived-mail window is open, a record it still maps may be in use by a row there,
    // so it waits.
    if (listOpen && map.Contains(mail)) continue;
    m_MailInfoListGarbage.RemoveAt(current);
    // An entry left for a destroyed record would match a later record
    // made at the same address.
    if (CArrivalMailTreeItem* item = map.Lookup(mail)) {
      map.DeleteMailItem(item);
    }
    map.Remove(mail);
    delete mail;
    ++destroyed;
  }
  return destroyed;
}

// Does nothing for an enabled account. The result counts the records taken from the two lists, not
// those destroyed, as some may be spared.
int CMailAccount::DeleteAllMailInfoIfDisabled() {
  if (m_bEnabled) return 0;
  int n = RemoveAllMailInfo(kMailListReceived) + RemoveAllMailInfo(kMailListDeleted);
  CleanGarbageMailInfoList();
  return n;
}

// Marks deleted mail that has outlived the keep time and returns how many were found. With
// removeNow false the records stay in the list with their plan set, for UpdateMailInfoList or
// CleanUpDeletedMailByCountLimit to move.
int CMailAccount::CleanUpDeletedMailByTimeOver(bool removeNow) {
  CMailInfoList* deleted = GetMailInfoList(kMailListDeleted);
  if (!deleted) return 0;
  // Days become seconds, widened before multiplying so that a large setting cannot overflow an
  // int: 30 days give 2,592,000.
  const LONGLONG keepSeconds = static_cast<LONGLONG>(MailModelHost().GetSettings().nDeletedMailKeepTime) * 86400;
  const CTime now = MailModelNow();
  CArrivalMailItemMap& map = MailModelHost().GetMailItemMap();
  int found = 0;
  POSITION pos = deleted->GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = deleted->GetNext(pos);
    // A mail whose age equals the limit is still kept; it goes one second later.
    if ((now - mail->m_tDeleted).GetTimeSpan() <= keepSeconds) continue;
    mail->m_nPlan = kPlanToClean;
    ++found;
    if (removeNow) {
      deleted->RemoveAt(current);
      m_MailInfoListGarbage.AddTail(mail);
      map.Register(mail);
    }
  }
  if (found > 0) {
    CStringA address = Narrow(m_strMailAddress);
    MailModelLogF("CMailAccount::CleanUpDeletedMailByTimeOver(%s) - PlanToClean=%d", address, found);
    MailModelLogF("CMailAccount::CleanUpDeletedMailByTimeOver(%s) - Cleaned=%d", address, found);
  }
  return found;
}

// The limit itself is not worked out here: this only moves records already marked kPlanToClean to
// the garbage list.
int CMailAccount::CleanUpDeletedMailByCountLimit() {
  CMailInfoList* deleted = GetMailInfoList(kMailListDeleted);
  if (!deleted) return 0;
  CArrivalMailItemMap& map = MailModelHost().GetMailItemMap();
  int moved = 0;
  POSITION pos = deleted->GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = deleted->GetNext(pos);
    if (mail->m_nPlan != kPlanToClean) continue;
    deleted->RemoveAt(current);
    m_MailInfoListGarbage.AddTail(mail);
    map.Register(mail);
    ++moved;
  }
  if (moved > 0) {
    MailModelLogF("CMailAccount::CleanUpDeletedMailByCountLimit(%s) - Cleaned=%d", Narrow(m_strMailAddress), moved);
  }
  return moved;
}

// --- access -----------------------------------------------------------------

DWORD CMailAccount::UpdateMailInfoList() {
  CMailInfoList* received = GetMailInfoList(kMailListReceived);
  CMailInfoList* deleted = GetMailInfoList(kMailListDeleted);
  // With a list detached there is nowhere to merge to, so the result list is left untouched and no
  // change is reported.
  if (!received || !deleted) return 0;
  CMailInfoList& tmp = m_MailInfoListTmp;
  CArrivalMailItemMap& map = MailModelHost().GetMailItemMap();
  const CTime cycleTime = MailModelHost().GetLastAccess();
  const CStringA address = Narrow(m_strMailAddress);

  const int receivedBefore = static_cast<int>(received->GetCount());
  const int deletedBefore = static_cast<int>(deleted->GetCount());
  const int tmpBefore = static_cast<int>(tmp.GetCount());
  std::vector<CString> spamLines;
  std::vector<CString> markedLines;
  DWORD flags = 0;
  int appended = 0, goneFromServer = 0, movedToDeleted = 0, leftReceived = 0, cleaned = 0;

  // The lists' records, to tell a shared record from one that only the
  // result list holds, so that no record gets two owners or none.
  std::unordered_set<const CMailInfo*> inReceived;
  std::unordered_set<const CMailInfo*> inDeleted;
  // The deleted list's set is filled at once, while the received set is filled during step 2, so
  // that it leaves out records that step sends to the garbage list.
  for (CObject* p : *deleted) inDeleted.insert(static_cast<CMailInfo*>(p));

  // 2. Mail the server no longer lists.
  POSITION pos = received->GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = received->GetNext(pos);
    if (mail->m_nPlan == kPlanNoOnTheServer) {
      received->RemoveAt(current);
      m_MailInfoListGarbage.AddTail(mail);
      map.Register(mail);
      ++goneFromServer;
    } else {
      inReceived.insert(mail);
    }
  }

  // 3. The access result.
  pos = tmp.GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = tmp.GetNext(pos);
    // New mail that could not be parsed is dropped before any list or filter entry takes note of
    // it.
    if (mail->m_nPlan == kPlanToAppend && !mail->m_bParsed) {
      MailModelLogF("CMailAccount::UpdateMailInfoList(%s) - Parse fail [%s]", address, Narrow(mail->m_strSubject));
      if (CArrivalMailTreeItem* item = map.Lookup(mail)) item->DeleteFromTree();
      tmp.RemoveAt(current);
      // If the received list holds the record too, it must leave there as well; otherwise the list
      // would keep a pointer to a record the garbage list later destroys.
      if (inReceived.erase(mail)) received->RemoveMail(mail);
      m_MailInfoListGarbage.AddTail(mail);
      map.Register(mail);
      continue;
    }
    if (CSpamMail* white = mail->GetMatchedWhiteEntry()) white->RecordHit(cycleTime, mail);
    // Only new mail starts an action, and m_bActionQueued keeps a mail seen again in a later
    // access from starting it twice.
    if (mail->m_bNewMark && mail->IsActionMatched() && !mail->m_bActionQueued) {
      CSpamMail* action = mail->GetMatchedActionEntry();
      if (action && action->GetType() == kSpamTypeAction && !action->GetActionCommand().IsEmpty()) {
        // The command runs later, in ProcessActionCommand, when the original may have been moved
        // or destroyed. The action list therefore gets its own copy, with the command text as it
        // stands now.
        auto* copy = new CMailInfo;
        copy->Copy(*mail);
        copy->m_strActionCommand = action->GetActionCommand();
        m_MailInfoListAction.AddTail(copy);
        mail->m_bActionQueued = TRUE;
        action->RecordHit(cycleTime, mail);
      }
    }
    switch (mail->m_nPlan) {
      case kPlanToAppend:
        tmp.RemoveAt(current);
        // The insert succeeds only for a record the received list does not hold yet, so none is
        // added twice.
        if (inReceived.insert(mail).second) {
          received->AddTail(mail);
          ++appended;
          map.Register(mail);
        }
        break;
      case kPlanToMoveDeleteList: {
        tmp.RemoveAt(current);
        // A record already in the deleted list just leaves the result list: its deletion time,
        // flags and log line are not made again.
        if (!inDeleted.insert(mail).second) break;
        deleted->AddTail(mail);
        ++movedToDeleted;
        mail->m_bChecked = FALSE;
        // CleanUpDeletedMailByTimeOver measures the keep time from here. The time of the access is
        // used, so mail deleted in one access ages together.
        mail->m_tDeleted = cycleTime;
        CString line;
        line.Format(L"  %s : %s", mail->m_strFromAddress, mail->m_strSubject);
        // Spam is tested first, so a mail that is both spam and marked by the user is listed once,
        // as spam, and only spam sets kSpamDeletedOnServer.
        if (mail->IsSpam()) {
          spamLines.push_back(line);
          flags |= kSpamDeletedOnServer;
        } else if (mail->m_bDeleteOnServer) {
          markedLines.push_back(line);
        }
        map.Register(mail);
        break;
      }
      case kPlanKeep:
        tmp.RemoveAt(current);
        if (!inReceived.count(mail) && !inDeleted.count(mail)) {
          // Only the result list held it: nothing else would ever free it.
          m_MailInfoListGarbage.AddTail(mail);
        }
        break;
      // A record with any other plan is reported and stays in the result list, where the count
      // after the merge shows it.
      default: {
        CStringA text;
        text.Format("Illegal state in TMP: %s", mail->GetPlanName());
        if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
        App().PostErrorMessage(CString(text), FALSE, TRUE);
        break;
      }
    }
  }

  // 4. Mail deleted from the server leaves the received list.
  pos = received->GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = received->GetNext(pos);
    // Step 3 has already put such a record into the deleted list if the result held it; here it
    // only has to leave the received list.
    if (mail->m_nPlan == kPlanToMoveDeleteList) {
      received->RemoveAt(current);
      map.Register(mail);
      ++leftReceived;
      // True only for a record step 3 did not see, so the deletion time set there is not
      // overwritten.
      if (inDeleted.insert(mail).second) {
        // Deleted on the server but missing from the result: it still
        // belongs in the deleted list.
        deleted->AddTail(mail);
        ++movedToDeleted;
        mail->m_bChecked = FALSE;
        mail->m_tDeleted = cycleTime;
      }
    } else {
      // Clears the plan of this access, so that the next one starts from kPlanKeep and an old
      // kPlanToAppend cannot be acted on again.
      mail->m_nPlan = kPlanKeep;
    }
  }

  // 5. Deleted mail planned to be cleaned.
  pos = deleted->GetHeadPosition();
  while (pos) {
    POSITION current = pos;
    CMailInfo* mail = deleted->GetNext(pos);
    // A mail with a queued action is not cleaned here; it falls back to kPlanKeep and has to be
    // marked again to be cleaned.
    if (mail->m_nPlan == kPlanToClean && !mail->m_bActionQueued) {
      deleted->RemoveAt(current);
      m_MailInfoListGarbage.AddTail(mail);
      map.Register(mail);
      ++cleaned;
    } else {
      mail->m_nPlan = kPlanKeep;
    }
  }

  // 6. The access log lists what was deleted from the server.
  auto addLines = [&](const wchar_t* title, const std::vector<CString>& lines) {
    if (lines.empty()) return;
    CString head;
    head.Format(L"%s (%s)", title, m_strMailAddress);
    m_strAccessLog.AddTail(head);
    for (const CString& line : lines) m_strAccessLog.AddTail(line);
  };
  addLines(kResDeletedSpamMail, spamLines);
  addLines(kResDeletedMail, markedLines);

  // 7. What changed.
  const int receivedAfter = static_cast<int>(received->GetCount());
  const int deletedAfter = static_cast<int>(deleted->GetCount());
  const int tmpAfter = static_cast<int>(tmp.GetCount());
  m_nDiffReceived = receivedAfter - receivedBefore;
  m_nDiffDeleted = deletedAfter - deletedBefore;
  m_nDiffTmp = tmpAfter - tmpBefore;
  // Decided by the counters and not by the difference in size: from 10 received mails, 3 appended,
  // 1 gone and 2 deleted leave 10 again, a difference of 0, yet the list has changed.
  const bool receivedChanged = appended || goneFromServer || leftReceived;
  const bool deletedChanged = movedToDeleted || cleaned;
  if (receivedChanged) {
    MailModelLogF(
        "CMailAccount::UpdateMailInfoList(ifo, %s) - Count=%d->%d (%+d) (PlanAppend=%s, NoOnTheServer=%s, "
        "PlanMoveToDeleteList=%s)",
        address, receivedBefore, receivedAfter, m_nDiffReceived, FormatSignedNumber(appended),
        FormatSignedNumber(-goneFromServer), FormatSignedNumber(-leftReceived));
    flags |= kMailListChangedReceived;
  }
  if (deletedChanged) {
    MailModelLogF("CMailAccount::UpdateMailInfoList(del, %s) - Count=%d->%d (%+d) (PlanMoveToDeleteList=%s, PlanToClean=%s)",
                  address, deletedBefore, deletedAfter, m_nDiffDeleted, FormatSignedNumber(movedToDeleted),
                  FormatSignedNumber(-cleaned));
    flags |= kMailListChangedDeleted;
  }
  if (tmpAfter > 0) {
    MailModelLogF("CMailAccount::UpdateMailInfoList(tmp, %s) - %d->(%+d)", address, tmpBefore, tmpAfter);
  }
  return flags;
}

// Runs the queued commands one after another, waiting for each, so the calling thread is held up
// meanwhile. The copy taken from the queue belongs to this loop and is deleted on each way out.
void CMailAccount::ProcessActionCommand() {
  while (!m_MailInfoListAction.IsEmpty()) {
    CMailInfo* copy = m_MailInfoListAction.RemoveHead();
    CDataFile file;
    CString tempPath;
    try {
      if (!file.OpenTempFile(CFile::typeText | CFile::typeUnicode, FALSE)) {
        delete copy;
        continue;
      }
      tempPath = file.GetPath();
      for (const CString& line : copy->m_strBodyLines) file.WriteString(line + L"\n");
      // The file is closed before the command starts, so that the command finds the whole body in
      // it.
      file.Close();

      // The command runs as it is written: a script names its interpreter
      // in its first line.
      CString command = copy->m_strActionCommand;
      // The parameters are appended to this text for the shell. A line break left at its end would
      // cut them off from the command and make them a command line of their own.
      command.Trim();
      // This quoted form is only for the log. In the real call the shell takes sh as $0, the file
      // path as $1, the sender as $2 and the subject as $3.
      CString shown = command + L" " + QuoteWindowsArgument(tempPath) + L" " +
                      QuoteWindowsArgument(copy->m_strFromAddress) + L" " + QuoteWindowsArgument(copy->m_strSubject);
      MailModelLog("Action: " + Narrow(OneLine(shown)));

      // The user's command goes through the shell; the mail's sender and
      // subject reach it as separate arguments, never as shell text.
      std::vector<CString> argv = {L"/bin/sh", L"-c", command + L" \"$1\" \"$2\" \"$3\"", L"sh",
                                   tempPath, copy->m_strFromAddress, copy->m_strSubject};
      pid_t pid = 0;
      if (!StartProcess(argv, CString(), &pid)) {
        ReportProgramStartFailure("CMailAccount::ProcessActionCommand()", command, L"シェルを起動できません");
      } else {
        int exitCode = 0;
        // Waits in slices of one second up to the limit. When the limit is reached the loop just
        // stops waiting; nothing here ends the process.
        for (DWORD waited = 0; waited < kActionCommandWaitMs; waited += 1000) {
          if (!WaitForProcess(pid, 1000, &exitCode)) continue;
          // The shell's own answers for a command it could not run.
          if (exitCode == kShellCannotRun || exitCode == kShellNotFound)
            ReportProgramStartFailure("CMailAccount::ProcessActionCommand()", command,
                                      exitCode == kShellNotFound ? L"コマンドが見つかりません"
                                                                 : L"ファイルを実行できません");
          break;
        }
      }
    } catch (CException& e) {
      file.Abort();
      CStringA text = "! CMailAccount::ProcessActionCommand() - CException: " + GetExceptionMessage(e, tempPath);
      if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
      PostErrorMessageFA(TRUE, "%s", text);
    }
    // Reached after success and after an exception alike. The path is empty only when the failure
    // came before the temporary file was open.
    if (!tempPath.IsEmpty()) CUtil::RemoveIfExists(tempPath);
    delete copy;
  }
}

// Logs the name of each problem bit set by the access and returns the code unchanged. It reads
// m_uProblemTemp, not the settled m_uProblem.
UINT CMailAccount::ReportProbrem() {
  UINT code = m_uProblemTemp.load();
  CStringA address = Narrow(m_strMailAddress);
  for (const MailProblemRow& row : kProblemTable) {
    if (code & row.bit) MailModelLogF("CMailAccount::ReportProbrem(%s) - PROBLEM CODE=%s", address, row.name);
  }
  return code;
}

void CMailAccount::GetAccessCounts(int& arrived, int& spamFound) const {
  arrived = m_nArrivedMail.load();
  spamFound = m_nSpamMailFound.load();
}

void CMailAccount::ClearAccessCounts() {
  m_nArrivedMail = 0;
  m_nSpamMailFound = 0;
}

// --- serialisation ------------------------------------------------------------

void CMailAccount::LoadOldSettingsBlock(CArchive& ar) {
  // The block's length is the sum of the code's four bytes, in whole
  // words. How old versions scrambled it is not known here: the block is
  // skipped and the four texts stay as they are.
  DWORD code = 0;
  ar >> code;
  // For the code 0x01020304 the sum is 4 + 3 + 2 + 1 = 10, which the next line rounds up to 12.
  // The largest sum is 4 * 255 = 1020, so the length always fits the 1024-byte block.
  UINT length = (code & 0xFF) + ((code >> 8) & 0xFF) + ((code >> 16) & 0xFF) + ((code >> 24) & 0xFF);
  length = (length + 3) & ~3u;
  BYTE block[1024];
  // The block must be skipped whole, or the fields after it would be read from the wrong place; a
  // shorter read means the file ended.
  if (ar.Read(block, length) != length) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  MailModelLog("CMailAccount::Serialize() - account settings of an old version skipped");
}

void CMailAccount::SerializeList(CArchive& ar, CMailInfoList& list) {
  // Only adds a log line that tells a file cut off inside the list from other failures. The
  // exception goes on to Serialize, which logs it as well and passes it to the caller.
  try {
    list.Serialize(ar);
  } catch (CArchiveException& e) {
    if (list.GetEndOfFileCause() == CArchiveException::endOfFile) {
      // The file ended inside the list: its records are not complete.
      MailModelLog(
          "! CMailAccount::Serialize() - CArchiveException: MailInfoList loading was terminated because of EOF: " +
          Narrow(ar.m_strFileName));
      throw;
    }
    MailModelLog("! CMailAccount::Serialize() - CArchiveException: " + ArchiveExceptionText(e, ar));
    throw;
  } catch (CException& e) {
    MailModelLog("CMailInfo::Serialize() - CException : " + ArchiveExceptionText(e, ar));
    throw;
  }
}

void CMailAccount::Serialize(CArchive& ar) {
  const CMailDataFormat& format = CurrentMailDataFormat();
  // One archive holds one list, and the current file format says which. Any kind other than the
  // deleted one is treated as received.
  const int kind = format.fileKind == kMailListDeleted ? kMailListDeleted : kMailListReceived;
  try {
    if (!m_pMailInfoList[kind]) {
      m_pMailInfoList[kind] = new CMailInfoList;
      m_pMailInfoList[kind]->SetKind(kind);
    }
    CMailInfoList& list = *m_pMailInfoList[kind];
    // Storing writes just the key and the list. The other settings are kept in the settings-file
    // row, and only old files still carry them here.
    if (ar.IsStoring()) {
      ar << m_strKey;
      list.Serialize(ar);
      return;
    }
    // Stays FALSE until all that comes before the list has been read, so that after an exception
    // the caller can tell whether the failure came before the list or in it.
    m_bListReachedOnLoad = FALSE;
    const DWORD schema = format.fileSchema;
    const DWORD version = format.dataVersion;
    if (kind == kMailListDeleted) {
      // Files of the deleted kind carry the key from schema 10 on; in older ones the list follows
      // at once, and reading a key would eat into it.
      if (schema >= 10) {
        ar >> m_strKey;
      } else {
        m_strKey.Empty();
      }
      m_bListReachedOnLoad = TRUE;
      SerializeList(ar, list);
      return;
    }
    DWORD dw = 0;
    if (schema == 0) {
      // These two versions hold the four texts readable, so the password arrives directly in
      // m_strPassword, and EncryptPassword below makes its stored form.
      if (version == 256 || version == 257) {
        ar >> m_strMailAddress >> m_strServer >> m_strAccount >> m_strPassword;
        ar >> dw;
        m_bEnabled = dw ? TRUE : FALSE;
        ar >> dw;
        m_nAuthMethod = static_cast<int>(dw);
        UpdateEnabledState();
      } else if (version > App().GetProgramDataVersion()) {
        CString text;
        text.Format(L"Version:%X  Object:CMailAccount", version);
        AfxThrowArchiveException(CArchiveException::badSchema, text);
      } else {
        LoadOldSettingsBlock(ar);
        ar >> dw;
        m_bEnabled = dw ? TRUE : FALSE;
        ar >> dw;
        m_nAuthMethod = static_cast<int>(dw);
        UpdateEnabledState();
        // Within schema 0 the spam setting exists only from version 608 on; for an earlier one the
        // account keeps the value it had.
        if (version >= 608) {
          ar >> dw;
          m_bSpamDelete = dw ? TRUE : FALSE;
        }
      }
    } else if (schema <= 5) {
      LoadOldSettingsBlock(ar);
      ar >> dw;
      m_bEnabled = dw ? TRUE : FALSE;
      ar >> dw;
      m_nAuthMethod = static_cast<int>(dw);
      UpdateEnabledState();
      ar >> dw;
      m_bSpamDelete = dw ? TRUE : FALSE;
    } else if (schema <= 9) {
      m_strKey.Empty();
    } else {
      ar >> m_strKey;
    }
    // Done before the list is read, so the stored form is up to date even if reading the list then
    // fails.
    EncryptPassword();
    m_bListReachedOnLoad = TRUE;
    SerializeList(ar, list);
    // Has to follow the list, as it goes through the loaded records.
    if (schema <= 5) SetMailInfoOwner();
  } catch (CException& e) {
    MailModelLog("! CMailAccount::Serialize() - CException: " + ArchiveExceptionText(e, ar));
    throw;
  }
}
