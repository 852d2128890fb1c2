#include "access/ras_dialer.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/app_services.h"
#include "mailmodel/mail_model_log.h"

namespace {

// The dialer that is dialling now, and the lock that keeps a notification
// and the dialer's deletion apart. Recursive, because a port may notify on
// the thread that is inside Dial.
std::recursive_mutex g_dialerLock;
CRasDialer* g_pCurrentDialer = nullptr;

struct StateText {
  UINT id;
  const wchar_t* text;
};
constexpr StateText kStateTexts[] = {
    {386, L"ポートがオープンできません。"},
    {387, L"ポートまたは装着されているデバイスでハードウェア障害が発生しました。"},
    {388, L"ユーザー名かパスワードが無効なため、このドメインにはアクセスできません。"},
    {389, L"パスワードの有効期限が切れています。"},
    {390, L"リモート コンピュータによってデータ リンクが切断されました。"},
    {391, L"ダイヤルアップ接続に失敗しました。"},
};

}  // namespace

CRasDialer::CRasDialer(const CString& entryName, IClock* clock, std::function<void(DWORD ms)> sleep, IDialupPort* port)
    : m_strEntryName(entryName),
      m_clock(clock ? *clock : GetSystemClock()),
      m_sleep(std::move(sleep)),
      m_pPort(port) {
  if (!m_sleep) m_sleep = [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CRasDialer::~CRasDialer() {
  std::lock_guard<std::recursive_mutex> lock(g_dialerLock);
  if (g_pCurrentDialer == this) g_pCurrentDialer = nullptr;
}

void CRasDialer::LogLine(const CString& text) const {
  // Entry names are the user's, but a line break in one must not forge a
  // log record.
  CString line = text;
  line.Replace(L'\r', L' ');
  line.Replace(L'\n', L' ');
  MailModelLog(CStringA(line));
}

HRASCONN CRasDialer::Dial() {
  m_bConnected.store(false);
  m_hRasConn = nullptr;
  m_dwLastError.store(kRasSuccess);
  {
    std::lock_guard<std::recursive_mutex> lock(g_dialerLock);
    g_pCurrentDialer = nullptr;
  }

  RasDialParams params;
  params.entryName = m_strEntryName;
  params.domain = L"*";
  DWORD error = Port().GetEntryDialParams(params);
  LogLine(L"RAS AUTO DIALING... (" + m_strEntryName + L")");
  m_nLastState.store(RASCS_OpenPort);
  if (error == kRasSuccess) {
    // The dialer is current before the port starts, so a notification that
    // comes before Dial returns is not lost; it waits for the lock until
    // the handle is stored.
    std::lock_guard<std::recursive_mutex> lock(g_dialerLock);
    g_pCurrentDialer = this;
    HRASCONN handle = nullptr;
    error = Port().Dial(params, &CRasDialer::RasDialFunc, &handle);
    if (error == kRasSuccess && handle) {
      m_hRasConn = handle;
    } else {
      if (error == kRasSuccess) error = kRasErrorInvalidHandle;
      g_pCurrentDialer = nullptr;
    }
  }
  if (error != kRasSuccess) m_dwLastError.store(error);
  if (!m_hRasConn) LogState();
  return m_hRasConn;
}

void CRasDialer::RasDialFunc(HRASCONN connection, RASCONNSTATE state, DWORD error) {
  std::lock_guard<std::recursive_mutex> lock(g_dialerLock);
  CRasDialer* dialer = g_pCurrentDialer;
  if (!dialer) return;
  dialer->m_dwLastError.store(error);
  dialer->m_nLastState.store(state);
  if (error != kRasSuccess || state == RASCS_Disconnected) {
    dialer->Port().HangUp(connection);
    dialer->LogState();
    // The link is over: later notifications are no reports of this dial.
    g_pCurrentDialer = nullptr;
    return;
  }
  if (state == RASCS_Connected) {
    dialer->m_bConnected.store(true);
    dialer->m_timeConnect.store(dialer->m_clock.NowSeconds());
    dialer->LogLine(L"RAS AUTO CONNECTED... (" + dialer->m_strEntryName + L")");
    App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, kReportRasConnected);
  }
}

void CRasDialer::LogState() {
  LogLine(L"◆◆◆ RAS ERROR : (" + m_strEntryName + L") " + GetRasErrorText(m_dwLastError.load()));
  App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, kReportRasFailed);
}

void CRasDialer::HangUp() {
  if (!m_hRasConn) return;
  {
    // Our own hang-up ends the dial: what the port says about it afterwards
    // is no report for the main window.
    std::lock_guard<std::recursive_mutex> lock(g_dialerLock);
    if (g_pCurrentDialer == this) g_pCurrentDialer = nullptr;
  }
  RASCONNSTATE state = RASCS_Disconnected;
  if (Port().GetConnectStatus(m_hRasConn, &state) == kRasErrorInvalidHandle) {
    // Gone already (the link dropped): the connected time ends now.
    m_timeHangUp = CTime(m_clock.NowSeconds());
  } else {
    Port().HangUp(m_hRasConn);
    m_timeHangUp = CTime(m_clock.NowSeconds());
    LogLine(L"RAS HANG UP... (" + m_strEntryName + L")");
    const ULONGLONG start = m_clock.NowMs();
    for (;;) {
      m_sleep(kHangUpPollMs);
      if (Port().GetConnectStatus(m_hRasConn, &state) == kRasErrorInvalidHandle) break;
      if (m_clock.NowMs() - start > kHangUpWaitMs) break;
    }
  }
  m_hRasConn = nullptr;
}

CString CRasDialer::GetConnectedTimeText() const {
  if (!m_bConnected.load()) return CString();
  const CTime connect(m_timeConnect.load());
  // Without a hang-up yet, the connection has lasted until now.
  const CTime end = m_timeHangUp >= connect ? m_timeHangUp : CTime(m_clock.NowSeconds());
  return (end - connect).Format(L"%M:%S");
}

UINT CRasDialer::GetStateText() const {
  switch (m_nLastState.load()) {
    case RASCS_OpenPort:
      return 386;
    case RASCS_ConnectDevice:
      return 387;
    case RASCS_AuthNotify:
      return 388;
    case RASCS_PasswordExpired:
      return 389;
    case RASCS_Disconnected:
      return 390;
    default:
      return 391;
  }
}

CString CRasDialer::LoadStateText(UINT id) {
  for (const StateText& s : kStateTexts) {
    if (s.id == id) return CString(s.text);
  }
  return CString();
}

CString CRasDialer::GetRasErrorText(DWORD error) const {
  CString text;
  if (Port().GetErrorString(error, text) == kRasSuccess) return text;
  if (error == kRasErrorCannotOpenPhonebook) return CString();
  return LoadStateText(GetStateText());
}
