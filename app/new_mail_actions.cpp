/*
 * Turns the end of a mail access cycle into notices to the user: monitor on, balloon, list,
 * message window, programs and sound. OnCycleClosed refills the balloon items on the GUI thread
 * and, for new mail, starts a worker that lets PlanNewArrival fix the order of steps and
 * RunNewArrival carry them out. The worker posts commands to the main window, and the command
 * methods here then do the visible work on the GUI thread. Atomic flags, tokens and generation
 * numbers are the state shared with the workers, so a worker that ends late can't undo what a
 * newer one has set. Workers hold a plain pointer to the object, which is why they are listed and
 * waited for before it goes away.
 */
#include "app/new_mail_actions.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "access/mail_account_array.h"
#include "app/process_runner.h"
#include "app/shell/balloon_port.h"
#include "app/shell/message_window_port.h"
#include "app/sound_player.h"
#include "core/main_wnd_messages.h"
#include "core/screen_saver.h"
#include "core/start_failure.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "platform/display_power.h"
#include "platform/sync.h"

namespace {

// The sample texts of the balloon and of a template shown without mail.
const wchar_t* const kSampleSenderName = L"サンプル送信者名";
const wchar_t* const kSampleSubject = L"サンプルタイトル";
const wchar_t* const kSampleSenderAddress = L"sender@example.com";
const wchar_t* const kSampleMailbox = L"mailbox@example.com";
const wchar_t* const kNoSubject = L"(無題)";
// Paired by index with the senders below. The sample loop runs over the size of this array, so a
// subject added here needs a sender at the same place.
const wchar_t* const kSampleBalloonSubjects[] = {
    L"[サンプル] Amazon_Fire_TVへようこそ",
    L"[サンプル] 注文番号 12334-5 出荷完了いたしました",
    L"[サンプル] 「楽天トラベル」予約完了メール",
};
// The three forms a From text can take: a plain name, a quoted name and a bare address, so the
// sample passes through each path of SplitSender.
const wchar_t* const kSampleBalloonSenders[] = {
    L"サンプル送信者1 <sender1@example.com>",
    L"\"サンプル送信者2\" <sender2@example.com>",
    L"sender3@example.com",
};
// %L before any access was recorded.
const wchar_t* const kNoTime = L"---";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The attachment names decide first: a mail without them gives 0 even if HasMacro would be true.
int AttachmentKind(const CMailInfo& mail) {
  if (!mail.HasAttachmentNames()) return 0;
  return (mail.HasRiskyName() || mail.HasMacro()) ? 2 : 1;
}

// The leading :: in each method is needed: without it the call would find the member of the same
// name and recurse without end.
class CSystemArrivalScreenSaver : public IArrivalScreenSaver {
 public:
  BOOL IsScreenSaverRunning() override { return ::IsScreenSaverRunning(); }
  BOOL IsScreenSaverWindowAlive() override { return ::IsScreenSaverWindowAlive(); }
  void StartScreenSaver() override { ::StartScreenSaver(); }
};

// Starts a self-deleting worker suspended, so its handle is known before it
// runs; an empty handle when it cannot be started.
CThreadHandle BeginWorker(AFX_THREADPROC proc, LPVOID param) {
  auto* thread = new CWinThread(proc, param);
  if (!thread->CreateThread(CREATE_SUSPENDED)) {
    // The object deletes itself only at the end of a thread that ran, so after a failed creation
    // it has to be deleted here.
    delete thread;
    return CThreadHandle();
  }
  thread->SetThreadPriority(THREAD_PRIORITY_NORMAL);
  CThreadHandle handle = thread->m_hThread;
  thread->ResumeThread();  // the object may be gone from here on
  return handle;
}

}  // namespace

// --- the new-arrival sequence ---------------------------------------------------------

std::vector<CNewArrivalAction> PlanNewArrival(const CNewArrivalInput& in) {
  // For example, with balloon and message on, the other switches off and no screen saver, the plan
  // is SetRunning, SetBalloonByArrival, Post balloon, Sleep, SetMessageByArrival, Post message
  // window, ClearRunning, Post actions ended.
  std::vector<CNewArrivalAction> out;
  auto post = [&out](WPARAM command, LPARAM lParam) { out.push_back({NewArrivalStep::Post, command, lParam, 0}); };
  auto step = [&out](NewArrivalStep s) { out.push_back({s, 0, 0, 0}); };

  step(NewArrivalStep::SetRunning);
  // Posted only when the monitor was last reported off; a monitor that is already on is left
  // alone.
  if (in.monitor && !in.monitorPowerOn) post(kCmdArrivalMonitorOn, 0);
  const UINT messageFlags = (in.screenSaverOn && in.message && (in.dispOnlyScreenSaver || in.controlScreenSaver))
                                ? kNotifyWndArrivalOverScreenSaver
                                : kNotifyWndArrival;
  if (in.balloon) {
    // Each ByArrival flag is set before its command is posted, because the GUI thread may handle
    // the command before this worker takes its next step.
    step(NewArrivalStep::SetBalloonByArrival);
    // While a screen saver covers the desktop only the balloon's timers are started; otherwise 0
    // asks for a full rebuild.
    post(kCmdTrayBalloon, in.screenSaverOn ? kBalloonTimersOnly : 0);
  }
  if (in.disp) {
    step(NewArrivalStep::SetListByArrival);
    post(kCmdArrivalMailDlg, kArrivalMailDlgByArrival);
  }
  if (in.mailer) post(kCmdExecNewArrivalMailer, 0);
  if (in.app && in.appFileSet) post(kCmdExecArrivalApp, 0);
  // The pause is planned even when no message window follows, so the running state lasts at least
  // this long for every arrival.
  out.push_back({NewArrivalStep::Sleep, 0, 0, kNewArrivalMessageDelayMs});
  if (in.message) {
    // The window is posted now unless it is meant for a screen saver only and none is running. In
    // that one case a watch is left behind to post it later.
    if (!in.dispOnlyScreenSaver || in.screenSaverOn) {
      step(NewArrivalStep::SetMessageByArrival);
      post(kCmdNotifyWnd, static_cast<LPARAM>(messageFlags));
    } else {
      step(NewArrivalStep::StartScreenSaverWatch);
    }
  }
  // Cleared before the last post, so that the handler of kCmdActionsEnded no longer finds this
  // arrival running.
  step(NewArrivalStep::ClearRunning);
  post(kCmdActionsEnded, kArrivalEndByArrival);
  return out;
}

// --- texts -------------------------------------------------------------------------------

CString MakeDisplaySubject(const CString& subject) {
  if (subject.IsEmpty()) return kNoSubject;
  int start = 0;
  while (start < subject.GetLength() && subject[start] == L'\n') ++start;
  if (start == subject.GetLength()) return L" ";
  CString text = subject.Mid(start);
  // A subject of 99 characters stays whole; one of 100 becomes 96 characters plus three dots, 99
  // again. If the 96th is the first half of a surrogate pair, 95 are kept and the result has 98.
  if (text.GetLength() > kSubjectMaxLength) {
    int cut = kSubjectCutLength;
    // Never leave half of a surrogate pair before the dots.
    if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    text = text.Left(cut) + L"...";
  }
  return text;
}

// Walks the text once with two states, inside quotes and before the address. "Shop <x>" <a@b>
// gives the name Shop <x> and the address a@b: the quotes are dropped, and the brackets inside
// them count as part of the name. The from text must not be the same object as name or address,
// since both are emptied before it is read.
void SplitSender(CString& name, CString& address, const CString& from) {
  name.Empty();
  address.Empty();
  int i = 0;
  const int n = from.GetLength();
  while (i < n && IsBlank(from[i])) ++i;
  bool quoted = false;
  bool inName = true;
  for (; i < n; ++i) {
    const wchar_t c = from[i];
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L'<' && !quoted) {
      inName = false;
    } else if (inName) {
      name += c;
    } else if (c != L'>' && !IsBlank(c)) {
      address += c;
    }
  }
  // Removes the blank that stands between the name and the opening bracket, which the loop has
  // added to the name.
  name.Trim();
}

// The function's static object is built on first use, which C++ makes safe across threads, and is
// shared by every caller that passes no screen saver of its own.
IArrivalScreenSaver& GetSystemArrivalScreenSaver() {
  static CSystemArrivalScreenSaver screenSaver;
  return screenSaver;
}

// --- CNewMailActions -------------------------------------------------------------------

struct CNewMailActions::ArrivalArgs {
  CNewMailActions* self;
  // Copied by value on the starting thread, so the worker never reads the settings while the GUI
  // thread changes them.
  CNewArrivalInput input;
  DWORD token;
};

// Used by two kinds of worker: the watch fills in the generation and leaves flags 0, the
// screen-saver start does the reverse.
struct CNewMailActions::WatchArgs {
  CNewMailActions* self;
  unsigned generation;
  UINT flags;  // for the screen-saver start: what to show afterwards
};

CNewMailActions::CNewMailActions(INewMailActionsHost& host, IBalloonPort& balloon, IMessageWindowPort& message,
                                 ISoundPlayer* sound, IProcessRunner* runner, IDisplayPowerPort* display,
                                 IArrivalScreenSaver* screenSaver)
    : m_host(host),
      m_balloon(balloon),
      m_message(message),
      m_pSound(sound),
      m_runner(runner ? *runner : GetSystemProcessRunner()),
      m_display(display ? *display : GetDisplayPowerPort()),
      m_screenSaver(screenSaver ? *screenSaver : GetSystemArrivalScreenSaver()),
      m_sleep([](DWORD ms) { Sleep(ms); }) {}

// The wait runs in the destructor's body, before the members are destroyed, because a worker may
// still use the mutexes, atomics and host reference.
CNewMailActions::~CNewMailActions() { WaitForWorkers(); }

void CNewMailActions::WaitForWorkers() {
  StopScreenSaverWatch();
  // The workers use this object until they end; each has a bounded job.
  // The arrival may start a watch while it ends, so look again after.
  for (;;) {
    std::vector<CThreadHandle> workers;
    {
      // The list is taken over under the lock but waited for outside it. An arrival thread that
      // starts a watch needs this mutex in AddWorker, so waiting with it held would deadlock.
      std::lock_guard<std::mutex> lock(m_workerMutex);
      workers.swap(m_workers);
    }
    if (workers.empty()) break;
    for (const CThreadHandle& h : workers) h.Wait(INFINITE);
    // A watch started by an arrival during the wait has a newer generation than the first stop
    // could end. Without this second stop the next round could wait for it until some screen saver
    // starts.
    StopScreenSaverWatch();
  }
}

void CNewMailActions::AddWorker(const CThreadHandle& handle) {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  // A wait of 0 ms only asks whether the thread has ended. Dropping the ended ones at each start
  // keeps the list from growing with every arrival.
  std::erase_if(m_workers, [](const CThreadHandle& h) { return h.Wait(0) == WAIT_OBJECT_0; });
  m_workers.push_back(handle);
}

// Also removes the handles of ended workers. A watch that the arrival thread is just starting is
// covered before it is listed, since the arrival's own handle is still there.
BOOL CNewMailActions::HasRunningWorkers() {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  std::erase_if(m_workers, [](const CThreadHandle& h) { return h.Wait(0) == WAIT_OBJECT_0; });
  return m_workers.empty() ? FALSE : TRUE;
}

// Leaves screenSaverOn at FALSE; NewArrivalThread fills it in on the worker.
CNewArrivalInput CNewMailActions::MakeNewArrivalInput() {
  const CAppSettings& s = m_host.GetSettings();
  CNewArrivalInput in;
  in.monitor = s.action.m_bMonitor;
  in.balloon = s.action.m_bBalloon;
  in.message = s.action.m_bMessage;
  in.disp = s.action.m_bDisp;
  in.mailer = s.action.m_bMailer;
  in.app = s.action.m_bApp;
  in.appFileSet = s.action.m_strAppFile.IsEmpty() ? FALSE : TRUE;
  in.dispOnlyScreenSaver = s.message.m_bDispOnlyScreenSaver;
  in.controlScreenSaver = s.message.m_bControlScreenSaver;
  in.monitorPowerOn = m_bMonitorPowerOn.load();
  return in;
}

void CNewMailActions::OnCycleClosed(BOOL newMail) {
  // Done without new mail too, so that mails which have lost their new mark leave the balloon
  // items.
  CollectNewMailInfo();
  BuildBalloonMailInfo();
  if (!newMail) {
    SoundStop(TRUE);
    return;
  }
  StartNewArrivalThread();
  if (m_host.GetSettings().action.m_bSound) SoundPlay(nullptr);
}

BOOL CNewMailActions::StartNewArrivalThread() {
  // The settings are taken here, on the GUI thread; the worker adds the
  // screen state, which may take a while to ask.
  DWORD token = m_nNextToken.fetch_add(1) + 1;
  // 0 stands for no thread, so it is skipped when the counter wraps: from 0xFFFFFFFF the first sum
  // is 0 and the second 1.
  if (token == 0) token = m_nNextToken.fetch_add(1) + 1;
  auto* args = new ArrivalArgs{this, MakeNewArrivalInput(), token};
  // Stored before the worker starts. A quick worker could otherwise finish before its token is in
  // place, fail to clear it, and leave HasNewArrivalThread TRUE with no thread left.
  m_nNewArrivalThread.store(token);
  m_bNewArrivalRunning.store(TRUE);  // from now on, as the save reservation sees it
  CThreadHandle handle = BeginWorker(&CNewMailActions::NewArrivalThread, args);
  if (!handle.IsValid()) {
    // The worker takes ownership of args as its first act; it never ran here, so the starter still
    // owns them.
    delete args;
    DWORD expected = token;
    m_nNewArrivalThread.compare_exchange_strong(expected, 0);
    m_bNewArrivalRunning.store(FALSE);
    return FALSE;
  }
  m_hNewArrivalThread = handle;
  AddWorker(handle);
  return TRUE;
}

UINT CNewMailActions::NewArrivalThread(LPVOID param) {
  std::unique_ptr<ArrivalArgs> args(static_cast<ArrivalArgs*>(param));
  CNewMailActions& self = *args->self;
  CNewArrivalInput input = args->input;
  // Two checks, because the screen saver may be the system's or one whose window this program
  // knows of; either counts as on.
  input.screenSaverOn =
      (self.m_screenSaver.IsScreenSaverRunning() || self.m_screenSaver.IsScreenSaverWindowAlive()) ? TRUE : FALSE;
  self.RunNewArrival(PlanNewArrival(input), args->token);
  return kNewArrivalThreadExitCode;
}

// Performs the plan strictly in order. A post that fails is not retried and doesn't stop the loop,
// so ClearRunning is still reached.
void CNewMailActions::RunNewArrival(const std::vector<CNewArrivalAction>& actions, DWORD token) {
  for (const CNewArrivalAction& a : actions) {
    switch (a.step) {
      case NewArrivalStep::SetRunning:
        // Already TRUE when StartNewArrivalThread began the sequence; the step matters for a
        // caller that runs a plan directly.
        m_bNewArrivalRunning.store(TRUE);
        break;
      case NewArrivalStep::Post:
        m_host.PostCommand(a.command, a.lParam);
        break;
      case NewArrivalStep::SetBalloonByArrival:
        m_bBalloonByArrival.store(TRUE);
        break;
      case NewArrivalStep::SetListByArrival:
        m_bListByArrival.store(TRUE);
        break;
      case NewArrivalStep::SetMessageByArrival:
        m_bMessageByArrival.store(TRUE);
        break;
      case NewArrivalStep::Sleep:
        m_sleep(a.ms);
        break;
      case NewArrivalStep::StartScreenSaverWatch:
        StartScreenSaverWatch();
        break;
      case NewArrivalStep::ClearRunning: {
        // Only the current thread's end clears the state: a newer arrival
        // that started meanwhile keeps it.
        DWORD expected = token;
        // If thread 7 ends after thread 8 was started, the word holds 8, the exchange fails, and
        // the running state stays for 8.
        if (m_nNewArrivalThread.compare_exchange_strong(expected, 0)) m_bNewArrivalRunning.store(FALSE);
        break;
      }
    }
  }
}

// --- commands ------------------------------------------------------------------------------

void CNewMailActions::ArrivalMonitorOn() { m_display.ForceMonitorOn(); }

void CNewMailActions::StartProgram(const CString& file, const CString& arguments) {
  if (file.IsEmpty()) return;
  // The arguments go only to an executable file. Any other file, such as a document, is opened
  // through Open and its arguments are not used.
  if (m_runner.IsExecutableFile(file)) {
    if (!m_runner.Start(BuildProgramArgv(file, arguments)))
      ReportProgramStartFailure("CNewMailActions", file, L"プログラムを実行できません");
  } else if (!m_runner.Open(file)) {
    ReportProgramStartFailure("CNewMailActions", file, L"このファイルを開くプログラムが見つかりません");
  }
}

void CNewMailActions::ExecNewArrivalMailer() {
  const CActionSettings& a = m_host.GetSettings().action;
  StartProgram(a.m_strMailerFile, a.m_strMailerArg);
}

// Passes the configured arguments and never waits, unlike ExecArrivalApp, which starts the same
// file without arguments and may hold back a screen saver.
void CNewMailActions::ExecNewArrivalApp() {
  const CActionSettings& a = m_host.GetSettings().action;
  StartProgram(a.m_strAppFile, a.m_strAppArg);
}

void CNewMailActions::ExecArrivalApp() {
  const CString& file = m_host.GetSettings().action.m_strAppFile;
  if (file.IsEmpty()) return;
  // The last four characters in upper case, so that .scr and .Scr match as well.
  CString ext = file.Right(4);
  ext.MakeUpper();
  if (ext == L".SCR" && HasNewArrivalThread()) {
    // A screen saver started now would come before the watch that waits for
    // it: give the new-arrival thread up to five seconds to finish first.
    m_nArrivalAppWaits = 0;
    m_host.SetTimer(kTimerArrivalAppWait, kTimerArrivalAppWaitMs);
    return;
  }
  StartArrivalAppNow();
}

// Reads the setting again at the moment of the start: after a wait the file may have been changed,
// and StartProgram does nothing for an empty one.
void CNewMailActions::StartArrivalAppNow() { StartProgram(m_host.GetSettings().action.m_strAppFile, CString()); }

BOOL CNewMailActions::OnTimer(UINT_PTR id) {
  if (id != kTimerArrivalAppWait) return FALSE;
  // A WM_TIMER already queued can still arrive after KillTimer. With no program waiting it must
  // not start one a second time.
  if (m_nArrivalAppWaits < 0) {
    m_host.KillTimer(id);
    return TRUE;
  }
  ++m_nArrivalAppWaits;
  // Checked once a second, so the program starts on the first tick after the sequence has ended,
  // or on the fifth at the latest.
  if (!HasNewArrivalThread() || m_nArrivalAppWaits >= kArrivalAppWaitTries) {
    m_host.KillTimer(id);
    // Reset before the program is started, so that a tick delivered meanwhile takes the branch
    // above.
    m_nArrivalAppWaits = -1;
    StartArrivalAppNow();
  }
  return TRUE;
}

// TRUE means that a worker will post the window command, so the caller must stop. FALSE means that
// no worker could be started and the caller shows the window without a screen saver. The flags of
// a request made during a running start are dropped.
bool CNewMailActions::StartScreenSaverThen(UINT flags) {
  if (m_bScreenSaverStarting.exchange(TRUE)) return true;  // one start at a time; its end shows the window
  auto* args = new WatchArgs{this, 0, flags};
  CThreadHandle handle = BeginWorker(&CNewMailActions::ScreenSaverStartThreadProc, args);
  if (!handle.IsValid()) {
    delete args;
    m_bScreenSaverStarting.store(FALSE);
    return false;
  }
  AddWorker(handle);
  return true;
}

UINT CNewMailActions::ScreenSaverStartThreadProc(LPVOID param) {
  std::unique_ptr<WatchArgs> args(static_cast<WatchArgs*>(param));
  CNewMailActions& self = *args->self;
  self.m_screenSaver.StartScreenSaver();
  // These flags no longer hold kNotifyWndStartScreenSaver, so NotifyWnd doesn't start another
  // worker even if no screen-saver window came up. Without that the two could call each other
  // endlessly.
  self.m_host.PostCommand(kCmdNotifyWnd, static_cast<LPARAM>(args->flags));
  self.m_bScreenSaverStarting.store(FALSE);
  return 0;
}

// Works through the flags in a fixed order: screen saver, changes to the open window, close,
// create. One call can therefore replace a window by carrying both the close and the create flag.
void CNewMailActions::NotifyWnd(UINT flags) {
  CAppSettings& s = m_host.GetSettings();
  if ((flags & kNotifyWndStartScreenSaver) && !m_screenSaver.IsScreenSaverWindowAlive()) {
    if (m_balloon.NotifyBalloonIsVisible()) m_balloon.NotifyBalloonClose(FALSE, FALSE);
    // Starting waits for the screen saver to show: a worker does it and
    // posts the rest of the flags back once it is up.
    if (StartScreenSaverThen(flags & ~kNotifyWndStartScreenSaver)) return;
  }
  if (m_bNotifyWndOpen) {
    if (flags & kNotifyWndColors) {
      m_message.NotifyMessageWndSetColors(s.message.m_nTextColor, s.message.m_nShadowColor);
      m_message.NotifyMessageWndRedraw();
    }
    if (flags & kNotifyWndBlinkAlpha) {
      m_message.NotifyMessageWndSetBlinkPeriod(s.message.m_nBlinkMiliSec);
      m_message.NotifyMessageWndSetAlpha(s.message.m_nAlphaPercent);
      m_message.NotifyMessageWndRedraw();
    }
    // Must come before the close below, because CloseNotifyWnd reads this mark and clears it.
    if (flags & kNotifyWndKeepSound) m_bKeepSoundOnClose = TRUE;
    if (flags & kNotifyWndClose) {
      CloseNotifyWnd();
      // Closed for good, not replaced: the arrival's window is gone.
      if (!(flags & kNotifyWndCreate)) m_bMessageByArrival.store(FALSE);
    }
  }
  if (flags & kNotifyWndCreate) {
    BOOL resetPosition = FALSE;
    if (flags & kNotifyWndResetPosition) {
      s.message.m_nPosXLeft = 0;
      s.message.m_nPosXCenter = 0;
      s.message.m_nPosXRight = 0;
      s.message.m_nPosY = 0;
      // The zeroed positions are settings, so they are reserved for saving (bit 2).
      m_host.ReserveNeedSave(2);
      resetPosition = TRUE;
    }
    // Reached with an open window only when the create flag came without the close flag; there is
    // never more than one window.
    if (m_bNotifyWndOpen) CloseNotifyWnd();
    const BOOL sample = (flags & kNotifyWndSample) ? TRUE : FALSE;
    CString text;
    // Index 0 is the newest mail, since the collected items are sorted newest first.
    ExpandMessageTemplate(text, s.message.m_strMessage, sample, 0);
    m_bKeepSoundOnClose = FALSE;
    // Each window gets a new id, and 0 is skipped on wrap. A late report that an earlier window
    // was destroyed then doesn't match and is ignored.
    if (++m_nNotifyWndId == 0) ++m_nNotifyWndId;
    m_bNotifyWndOpen = m_message.NotifyMessageWndCreate(m_nNotifyWndId, text, resetPosition, sample) ? TRUE : FALSE;
  }
}

// Leaves m_bMessageByArrival alone, because only NotifyWnd knows whether another window follows.
// OnNotifyWndDestroyed, where none follows, clears it.
void CNewMailActions::CloseNotifyWnd() {
  m_message.NotifyMessageWndClose();
  m_bNotifyWndOpen = FALSE;
  const BOOL keepSound = m_bKeepSoundOnClose;
  m_bKeepSoundOnClose = FALSE;
  EndNotifyWndSound(keepSound);
}

void CNewMailActions::EndNotifyWndSound(BOOL keepSound) {
  // The sound also goes on while an access or an arrival sequence is running, as it may belong to
  // that newer mail.
  if (!keepSound && !m_host.IsAccessBusy() && !IsNewArrivalRunning()) SoundStop(FALSE);
}

void CNewMailActions::NotifyWndPosChange() { m_message.NotifyMessagePropDlgPosChange(); }

void CNewMailActions::OnNotifyWndDestroyed(UINT id) {
  if (id != m_nNotifyWndId || !m_bNotifyWndOpen) return;
  const BOOL keepSound = m_bKeepSoundOnClose;
  m_bNotifyWndOpen = FALSE;
  m_bKeepSoundOnClose = FALSE;
  m_bMessageByArrival.store(FALSE);
  EndNotifyWndSound(keepSound);
}

void CNewMailActions::OnBalloonClosedByUser() {
  if (m_host.GetSettings().balloon.m_bHideMsgOnClose) m_host.PostCommand(kCmdNotifyWnd, kNotifyWndClose);
  // The exchange reads and clears the flag in one step. Only a balloon that came from an arrival
  // ends the watch; closing a sample leaves it polling.
  if (m_bBalloonByArrival.exchange(FALSE)) StopScreenSaverWatch();
  if (!m_host.IsAccessBusy() && !IsNewArrivalRunning()) SoundStop(FALSE);
}

// The first two values are compared as a whole and the rest are tested as bits, so
// kBalloonMonitorBack and kBalloonUserClose can't be combined with other flags.
void CNewMailActions::TrayBalloonTooltip(UINT flags) {
  if (flags == kBalloonMonitorBack) {
    m_balloon.NotifyBalloonClose(FALSE, TRUE);
    m_host.SetTimer(kTimerBalloonAgain, kTimerBalloonAgainMs);
    return;
  }
  if (flags == kBalloonUserClose) {
    m_balloon.NotifyBalloonClose(TRUE, TRUE);
    return;
  }
  // Comes before the settings are applied, so that a caller passing both bits has the items
  // rebuilt first.
  if (flags & kBalloonRebuildItems) BuildBalloonMailInfo();
  if (flags & kBalloonApplySettings) {
    m_balloon.NotifyBalloonApplySettings(flags);
    return;
  }
  if (m_arrNewMailInfo.empty()) return;
  if (flags & kBalloonTimersOnly) {
    m_balloon.NotifyBalloonStartTimers();
    return;
  }
  RebuildBalloon();
}

void CNewMailActions::RebuildBalloon() {
  if (m_arrNewMailInfo.empty()) return;
  // Set by CollectNewMailInfo and cleared by BuildBalloonMailInfo, so the texts are made and
  // measured again only after a new collection.
  if (m_bNewMailInfoChanged) BuildBalloonMailInfo();
  m_balloon.NotifyBalloonRebuild(m_arrBalloonMailInfo);
}

void CNewMailActions::TrayBalloonTooltipSample() {
  // The samples take the place of the collected mails, and stay until CollectNewMailInfo runs
  // again.
  m_arrNewMailInfo.clear();
  for (size_t i = 0; i < std::size(kSampleBalloonSubjects); ++i) {
    CBalloonToolTipMailInfo item;
    item.m_strSubject = kSampleBalloonSubjects[i];
    item.m_strFrom = kSampleBalloonSenders[i];
    m_arrNewMailInfo.push_back(item);
  }
  BuildBalloonMailInfo();
  m_balloon.NotifyBalloonRebuild(m_arrBalloonMailInfo);
  m_host.SetNewMailFlag(TRUE);
  m_host.UpdateTrayIcon();
  m_host.PostCommand(kCmdTrayBalloon, 0);
}

// --- balloon items -----------------------------------------------------------------------

void CNewMailActions::CollectNewMailInfo() {
  m_arrNewMailInfo.clear();
  CMailAccountArray& accounts = m_host.GetMailAccountArray();
  for (INT_PTR i = 0; i < accounts.GetSize(); ++i) {
    const CMailAccount* account = accounts.GetAt(i);
    if (!account || !account->m_bEnabled) continue;
    const CMailInfoList* list = account->GetMailInfoList(kMailListReceived);
    if (!list) continue;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      const CMailInfo* mail = list->GetNext(pos);
      // Takes only mails that still carry the new mark and whose plan is kPlanKeep or
      // kPlanToAppend; a mail with another plan is not announced.
      if (!mail || !mail->m_bNewMark || (mail->m_nPlan != kPlanKeep && mail->m_nPlan != kPlanToAppend)) continue;
      CBalloonToolTipMailInfo item;
      item.m_pMailInfo = mail;
      item.m_nMailEntryId = mail->GetEntryId();
      item.m_strFrom = mail->m_strFrom;
      item.m_strSubject = mail->m_strSubject;
      item.m_strAccount = account->m_strMailAddress;
      item.m_tDate = mail->m_tDate;
      item.m_nAttachment = AttachmentKind(*mail);
      m_arrNewMailInfo.push_back(item);
    }
  }
  SortNewMailInfo();
  // Set even when nothing was found, so that old display copies are not taken for current ones.
  m_bNewMailInfoChanged = TRUE;
}

void SortNewestFirst(CBalloonMailInfoArray& items) {
  // A box of many new mails lists them oldest first: an exchange sort
  // swapped nearly every pair of those (a minute at 50,000), and moved
  // mails of one date about as newer ones passed them. The keys are
  // sorted, each with its place, and the items moved once: an item is
  // large, its move costs more than the key's comparison.
  struct Key {
    LONGLONG date;
    size_t place;
  };
  std::vector<Key> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.push_back({items[i].m_tDate.GetTime(), i});
  // std::sort doesn't keep the order of equal keys, so the place breaks ties. Dates 5, 9, 5 at
  // places 0, 1, 2 come out as places 1, 0, 2.
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.date != b.date ? a.date > b.date : a.place < b.place; });
  CBalloonMailInfoArray sorted;
  sorted.reserve(items.size());
  for (const Key& key : keys) sorted.push_back(std::move(items[key.place]));
  items = std::move(sorted);
}

void CNewMailActions::SortNewMailInfo() { SortNewestFirst(m_arrNewMailInfo); }

void CNewMailActions::BuildBalloonMailInfo() {
  // A full copy: fitting may shorten the display texts, while the collected items keep what the
  // mail says.
  m_arrBalloonMailInfo = m_arrNewMailInfo;
  const int n = static_cast<int>(m_arrBalloonMailInfo.size());
  const int widthLimit = m_host.GetSettings().balloon.m_nWidthLimit;
  for (int i = 0; i < n; ++i) {
    CBalloonToolTipMailInfo& item = m_arrBalloonMailInfo[static_cast<size_t>(i)];
    item.m_strDispSubject = MakeDisplaySubject(item.m_strSubject);
    // The index is looked up in m_arrNewMailInfo, not in the copy, so both arrays must hold the
    // same mails in the same order here.
    ExpandMessageTemplate(item.m_strDispSender, L"%H", FALSE, i);
    item.m_strPosition.Format(L"%d / %d 件", i + 1, n);
    if (i == 0) item.m_strCount.Format(L"%d 件", n);
    // A limit of exactly 100 already applies. With a limit of 400 and a right edge of 30 the text
    // gets 370. The display texts must be set before this call, which works on them.
    if (widthLimit >= kBalloonMinWidthLimit) {
      m_balloon.NotifyBalloonFitText(item, static_cast<int>(widthLimit - m_balloon.NotifyBalloonGetRightEdge()));
    }
  }
  m_bNewMailInfoChanged = FALSE;
}

const CBalloonToolTipMailInfo* CNewMailActions::ItemAt(int index) const {
  if (m_arrNewMailInfo.empty() || index < 0 || static_cast<size_t>(index) >= m_arrNewMailInfo.size()) return nullptr;
  return &m_arrNewMailInfo[static_cast<size_t>(index)];
}

// Copies the template and replaces each % with its following letter. Without an item the mail
// fields come out empty, or as sample texts when sample is set; the counts and times don't depend
// on the item.
void CNewMailActions::ExpandMessageTemplate(CString& out, const CString& templ, BOOL sample, int index) {
  out.Empty();
  const CBalloonToolTipMailInfo* item = ItemAt(index);
  const CAppSettings& s = m_host.GetSettings();
  auto withSample = [sample](const CString& value, const wchar_t* sampleText) {
    return (sample && value.IsEmpty()) ? CString(sampleText) : value;
  };
  auto hourMinute = [](const CTime& t) { return t.Format(L"%H:%M"); };
  const int n = templ.GetLength();
  for (int i = 0; i < n; ++i) {
    const wchar_t c = templ[i];
    // A percent sign at the very end has no letter after it and is kept as it is.
    if (c != L'%' || i + 1 >= n) {
      out += c;
      continue;
    }
    const wchar_t f = templ[++i];
    CString name, address;
    if (item && (f == L'A' || f == L'H')) SplitSender(name, address, item->m_strFrom);
    switch (f) {
      case L'%':
        out += L'%';
        break;
      case L'A': {
        // Falls back from address to name to the raw text. SplitSender puts a bare a@b into the
        // name, so %A still gives a@b.
        CString v = item ? (!address.IsEmpty() ? address : (!name.IsEmpty() ? name : item->m_strFrom)) : CString();
        out += withSample(v, kSampleSenderAddress);
        break;
      }
      case L'H': {
        // The reverse order of %A: for <a@b> the name is empty and %H gives the address.
        CString v = item ? (!name.IsEmpty() ? name : (!address.IsEmpty() ? address : item->m_strFrom)) : CString();
        out += withSample(v, kSampleSenderName);
        break;
      }
      case L'B':
        out += withSample(item ? item->m_strAccount : CString(), kSampleMailbox);
        break;
      case L'S':
        out += withSample(item ? item->m_strSubject : CString(), kSampleSubject);
        break;
      case L'N':
      case L'T': {
        int newMark = 0, total = 0;
        m_host.GetReceivedMailCounts(newMark, total);
        out.AppendFormat(L"%d", f == L'N' ? newMark : total);
        break;
      }
      case L'L':
        out += s.lastAccess.m_nLastAccess > 0 ? hourMinute(CTime(s.lastAccess.m_nLastAccess)) : CString(kNoTime);
        break;
      case L'J':
        out += s.autoConnect.m_bAutoConnect ? hourMinute(m_host.GetNextAutoTime()) : CString(kNoTime);
        break;
      case L'K':
        out += s.autoConnect.m_bSenseConnect ? hourMinute(m_host.GetNextSenseTime()) : CString(kNoTime);
        break;
      default:
        // Not a field: the percent sign goes, the character stays.
        out += f;
        break;
    }
  }
}

// --- the screen-saver watch ------------------------------------------------------------------

void CNewMailActions::StartScreenSaverWatch() {
  // Two arrivals may start watches at once: the generation and its mark
  // are set together, so the mark names the watch that goes on polling.
  std::unique_lock<std::mutex> lock(m_watchStartMutex);
  const unsigned generation = m_nWatchGeneration.fetch_add(1) + 1;
  m_nWatchRunning.store(generation);
  lock.unlock();
  auto* args = new WatchArgs{this, generation, 0};
  CThreadHandle handle = BeginWorker(&CNewMailActions::ScreenSaverWatchThreadProc, args);
  if (!handle.IsValid()) {
    delete args;
    unsigned expected = generation;
    // Takes back the mark only if it is still this watch's own; a newer watch may have set its
    // mark since.
    m_nWatchRunning.compare_exchange_strong(expected, 0);
    return;
  }
  // Called on the arrival thread, before that thread ends, so WaitForWorkers finds the watch in
  // the list once it has waited for the arrival.
  AddWorker(handle);
}

// Only moves the generation on. The watch sees this at its next check, after a poll pause at most,
// so IsScreenSaverWatchRunning may stay TRUE for a moment.
void CNewMailActions::StopScreenSaverWatch() { m_nWatchGeneration.fetch_add(1); }

UINT CNewMailActions::ScreenSaverWatchThreadProc(LPVOID param) {
  std::unique_ptr<WatchArgs> args(static_cast<WatchArgs*>(param));
  args->self->WatchLoop(args->generation);
  return 0;
}

void CNewMailActions::WatchLoop(unsigned generation) {
  while (m_nWatchGeneration.load() == generation) {
    if (m_screenSaver.IsScreenSaverRunning()) {
      // Set before the post, as in PlanNewArrival, so the flag is there when the window command is
      // handled.
      m_bMessageByArrival.store(TRUE);
      m_host.PostCommand(kCmdNotifyWnd, kNotifyWndArrivalOverScreenSaver);
      break;
    }
    m_sleep(kScreenSaverWatchPollMs);
  }
  // A newer watch keeps its own mark.
  unsigned expected = generation;
  // If watch 4 is replaced by watch 5, the mark already holds 5, and the exchange of watch 4
  // changes nothing.
  m_nWatchRunning.compare_exchange_strong(expected, 0);
}

// --- sound ---------------------------------------------------------------------------------------

BOOL CNewMailActions::SoundOpen(const CString& path, BOOL keepOpen) {
  // A play that waited for an earlier open does not carry over.
  m_bSoundPlayPending = FALSE;
  return m_pSound ? m_pSound->Open(path, keepOpen, kSoundBusyRetrySeconds) : FALSE;
}

BOOL CNewMailActions::SoundPlay(HWND owner) {
  if (!m_pSound || !m_pSound->IsOpen()) return FALSE;
  // The device can't play yet, so the request and its owner are remembered and OnSoundStateChanged
  // calls this method again. TRUE here means accepted, not playing.
  if (m_pSound->GetState() == kSoundStateOpening) {
    m_bSoundPlayPending = TRUE;
    m_hSoundPendingOwner = owner;
    return TRUE;
  }
  m_bSoundPlayPending = FALSE;
  const CActionSettings& a = m_host.GetSettings().action;
  m_pSound->SetRepeatCount(a.m_bSoundLoop);  // the key holds a repeat count
  m_pSound->SetVolume(a.m_nSoundVolume);
  m_pSound->SetOwner(owner);
  return m_pSound->Play(kSoundBusyRetrySeconds);
}

void CNewMailActions::SoundStop(BOOL force) {
  // The waiting play is dropped only when Close reports success; a refused close leaves it in
  // place.
  if (m_pSound && m_pSound->IsOpen() && m_pSound->Close(force)) m_bSoundPlayPending = FALSE;
}

void CNewMailActions::SoundPlayFile(const CString& path, HWND owner) {
  if (path.IsEmpty() || !m_pSound) return;
  if (m_pSound->IsOpen()) {
    // A second press of the sound test only stops the sound; the file given is not played in that
    // call.
    SoundStop(FALSE);
  } else if (SoundOpen(path, FALSE)) {
    // The owner hears of a failed open too (the player tells it).
    m_pSound->SetOwner(owner);
    // The device may still be opening at this point, in which case SoundPlay only notes the play
    // and the later state report starts it.
    SoundPlay(owner);
  }
}

void CNewMailActions::SoundClose() {
  if (!m_pSound) return;
  m_bSoundPlayPending = FALSE;
  // The owner is told before the close, while the player is still open.
  m_pSound->NotifyOwner();
  m_pSound->Close(TRUE);
}

void CNewMailActions::OnSoundStateChanged(int state) {
  if (!m_bSoundPlayPending || !m_pSound) return;
  // The report may be older than what the player is at now.
  const int now = m_pSound->GetState();
  // Both the report and the player's present state must say opened. If the player is opening
  // again, the play stays pending for the report of that newer open.
  if (state == kSoundStateOpened && now == kSoundStateOpened) {
    SoundPlay(m_hSoundPendingOwner);
  } else if (now != kSoundStateOpening) {
    m_bSoundPlayPending = FALSE;
  }
}

void CNewMailActions::OnMciNotify() {
  if (!m_pSound || !m_pSound->IsPlaying()) return;
  int count = m_pSound->GetRepeatCount();
  // -1 repeats without end. A count of 3 goes to 2 and 1 with a new play each time, then to 0 and
  // the close: three plays in all. A count of 0 or 1 plays once.
  if (count != -1) {
    m_pSound->SetRepeatCount(--count);
    if (count <= 0) {
      // Closed here without force; the counter has run out, so nothing is played again.
      m_pSound->Close(FALSE);
      return;
    }
  }
  m_pSound->Play(kSoundBusyRetrySeconds);
}

BOOL CNewMailActions::IsSoundPlaying() const { return (m_pSound && m_pSound->IsPlaying()) ? TRUE : FALSE; }
