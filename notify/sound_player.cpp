/*
 * Plays sound files, each on a thread of its own that is driven by messages. CSoundPlayer only
 * posts requests; CSoundThread handles them one by one in the order posted and owns the device.
 * Both sides hold the Shared block, where the current thread's state, id and handle are kept under
 * a lock. Open raises a generation number there, so a replaced thread can finish in its own time
 * without its state reaching the player. The new thread waits for the old one to end before it
 * opens its device. LoadLibrary has to succeed before the other requests are accepted.
 */
#include "notify/sound_player.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/app_services.h"
#include "core/log_file.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/window.h"

// The first %s takes the path and the second the reason, so a changed text must keep both in this
// order.
const wchar_t* const kSoundOpenFailText = L"サウンドファイルがオープンできません : %s\r\n%s";
const wchar_t* const kSoundPlayFailText = L"サウンドファイルが再生できません : %s\r\n%s";
const char* const kSoundLibNotLoaded = "Sound Lib not loaded!";

namespace {

// A trace line of the thread: to the extended log, with its source line.
template <typename... A>
void SoundTrace(int line, const char* fmt, const A&... args) {
  // The log is asked first, so no line is formatted while it is off.
  if (App().IsSysLogOn()) LogPrintfTagged(ExLog(), line, fmt, args...);
}

CStringA Utf8(const CString& s) { return ToUtf8(s); }

// Reads four bytes, lowest first: 06 00 00 00 gives 6. The casts to unsigned char keep a byte such
// as 0x80 from being sign-extended over the higher ones. The caller must make sure that at + 4
// lies within the string.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

}  // namespace

// Judges by the extension alone, in any letter case, without looking into the file.
int GetSoundFileKind(const CString& path) {
  const int dot = path.ReverseFind(L'.');
  const int slash = path.ReverseFind(L'/');
  // A dot before the last slash belongs to a directory: /a.mp3/song has no extension of its own.
  if (dot < 0 || dot < slash) return kSoundKindOther;
  const CString ext = path.Mid(dot);
  if (ext.CompareNoCase(L".mp3") == 0) return kSoundKindMp3;
  if (ext.CompareNoCase(L".wav") == 0 || ext.CompareNoCase(L".wave") == 0) return kSoundKindWave;
  if (ext.CompareNoCase(L".mid") == 0 || ext.CompareNoCase(L".midi") == 0 || ext.CompareNoCase(L".rmi") == 0)
    return kSoundKindMidi;
  return kSoundKindOther;
}

// Has three outcomes: TRUE with isRiff false for a file that is not RIFF, where smf is left alone;
// TRUE with smf filled from the data chunk; FALSE with a reason for a RIFF file that cannot be
// used.
BOOL UnwrapRmid(const std::string& bytes, std::string& smf, bool& isRiff, CStringA& reason) {
  isRiff = bytes.size() >= 4 && bytes.compare(0, 4, "RIFF") == 0;
  if (!isRiff) return TRUE;
  if (bytes.size() < 12 || bytes.compare(8, 4, "RMID") != 0) {
    reason = "RIFF file without the RMID form";
    return FALSE;
  }
  // The form's own size bounds the chunks, as far as the file goes.
  const size_t end = std::min<size_t>(bytes.size(), static_cast<size_t>(Le32(bytes, 4)) + 8);
  size_t at = 12;
  while (at + 8 <= end) {
    const uint32_t size = Le32(bytes, at + 4);
    // Compared by subtraction, which cannot go below zero because the loop has checked at + 8 <=
    // end. With at 12 and end 108, a chunk may hold up to 88 bytes.
    if (size > end - at - 8) {
      reason = "RMID chunk runs past the end of the file";
      return FALSE;
    }
    if (bytes.compare(at, 4, "data") == 0) {
      smf = bytes.substr(at + 8, size);
      if (smf.size() < 4 || smf.compare(0, 4, "MThd") != 0) {
        reason = "RMID data chunk holds no standard MIDI file";
        return FALSE;
      }
      return TRUE;
    }
    // A chunk of 5 bytes takes 8 + 5 + 1 = 14 in the file.
    at += 8 + size + (size & 1);  // chunks are padded to even sizes
  }
  reason = "RMID file without a data chunk";
  return FALSE;
}

// --- what the player and its threads share ------------------------------------------------------

struct CSoundPlayer::Shared {
  // The player and each of its threads hold this block through a shared_ptr, so it stays valid for
  // a thread that outlives the player.
  SoundDeviceFactory factory;
  // Replaceable through SetSleepFunction, so that the busy retries need not really wait.
  std::function<void(DWORD)> sleep = [](DWORD ms) { ::Sleep(ms); };

  // Guards state, generation, threadId and thread; the owner is atomic and is read without it.
  mutable std::mutex lock;
  int state = kSoundStateIdle;  // of the current thread
  unsigned generation = 0;      // the current thread's
  DWORD threadId = 0;
  CThreadHandle thread;
  std::atomic<HWND> owner{nullptr};

  int GetState() const {
    std::lock_guard<std::mutex> g(lock);
    return state;
  }
  bool IsCurrent(unsigned gen) const {
    std::lock_guard<std::mutex> g(lock);
    return gen == generation;
  }
  // A thread's state reaches the player (and the main window) only while
  // it is the current one: an old thread closing late changes nothing.
  void SetStateFrom(unsigned gen, int s) {
    {
      std::lock_guard<std::mutex> g(lock);
      // Tested under the same lock as the write, so an Open cannot raise the generation in
      // between.
      if (gen != generation) return;
      state = s;
    }
    // Posted after the lock is released, so no other code runs while it is held.
    App().PostMainWndMessage(WM_COMMAND, kCmdSoundState, s);
  }
  void NotifyOwner() const {
    const HWND h = owner.load();
    // The owner window may have been destroyed since it was set, so it is checked before the post.
    if (h && ::IsWindow(h)) ::PostMessage(h, WM_COMMAND, kCmdSoundEnded, 0);
  }
};

// --- the sound thread ---------------------------------------------------------------------------

namespace {

// The thread behind one opened file. Its state goes from opening to opened and playing, then to
// closed, and becomes idle in ExitInstance. The device and the error text are touched by its
// handlers only, and as these run one after another they need no lock.
class CSoundThread : public CWinThread {
 public:
  CSoundThread(std::shared_ptr<CSoundPlayer::Shared> shared, unsigned generation, CString path, int retrySeconds,
               CThreadHandle previous)
      : m_shared(std::move(shared)),
        m_nGeneration(generation),
        m_strPath(std::move(path)),
        m_nOpenRetrySeconds(retrySeconds),
        m_hPrevious(std::move(previous)) {}

  // TRUE lets the thread go on to its message loop.
  BOOL InitInstance() override { return TRUE; }

  BOOL OnThreadMessage(MSG* msg) override {
    switch (msg->message) {
      case kMsgSoundOpen:
        OnSoundOpen();
        return TRUE;
      case kMsgSoundPlay:
        OnSoundPlay(static_cast<int>(msg->wParam), static_cast<int>(msg->lParam));
        return TRUE;
      case kMsgSoundStop:
        OnSoundStop();
        return TRUE;
      case kMsgSoundClose:
        OnSoundClose();
        return TRUE;
      case kMsgSoundVolume:
        OnSoundVolume(static_cast<int>(msg->wParam), msg->lParam != 0);
        return TRUE;
      default:
        return FALSE;
    }
  }

  int ExitInstance() override {
    // Catches a device that is still open when the thread ends by another way than OnSoundClose.
    if (m_pDevice) m_pDevice->Close();
    m_pDevice.reset();
    // Also removes the file left by an open that failed after Unwrap had written it.
    RemoveUnwrapped();
    // Idle is reported last, so the player counts as open until the device and the temporary file
    // are gone.
    m_shared->SetStateFrom(m_nGeneration, kSoundStateIdle);
    return CWinThread::ExitInstance();
  }

 private:
  void SetState(int s) {
    // The thread's own state changes even after it has been replaced, so it still works through
    // its close; only the shared copy is protected by the generation.
    m_nState = s;
    m_shared->SetStateFrom(m_nGeneration, s);
  }

  // Tries the step again while the device is busy, each kSoundBusyRetryMs,
  // within the retry seconds.
  CSoundOutcome Retrying(int retrySeconds, const std::function<CSoundOutcome()>& step) {
    // Counts the pauses, not the time the step itself takes. The step runs at least once, and 0
    // seconds means a single try. With a pause of 300 ms, 1 second would allow five tries: the
    // budget goes 1000, 700, 400, 100, -200.
    long long budgetMs = static_cast<long long>(retrySeconds) * 1000;
    for (;;) {
      CSoundOutcome o = step();
      if (o.result != SoundResult::Busy || budgetMs <= 0) return o;
      budgetMs -= kSoundBusyRetryMs;
      m_shared->sleep(kSoundBusyRetryMs);
    }
  }

  // Makes sure a failure has some text to show, even if the backend gave none.
  void Fail(const CSoundOutcome& o) { m_strError = o.error.IsEmpty() ? CStringA("unknown error") : o.error; }

  // Goes from the cheap checks to the device and keeps the device only once it has opened. On
  // failure m_pDevice stays null, so later handlers find nothing to play or close.
  bool Open1() {
    if (m_pDevice) return false;
    if (!CUtil::Exists(m_strPath)) {
      m_strError = "the file does not exist";
      return false;
    }
    const int kind = GetSoundFileKind(m_strPath);
    // The path given to the device; m_strPath stays the user's file for logs and messages.
    CString playPath = m_strPath;
    if (kind == kSoundKindMidi && !Unwrap(playPath)) return false;
    std::unique_ptr<ISoundDevice> device = m_shared->factory ? m_shared->factory() : nullptr;
    if (!device) {
      m_strError = "no sound backend";
      return false;
    }
    const CSoundOutcome o = Retrying(m_nOpenRetrySeconds, [&] { return device->Open(playPath, kind); });
    if (!o.Ok()) {
      device->Close();
      Fail(o);
      return false;
    }
    m_pDevice = std::move(device);
    m_nKind = kind;
    return true;
  }

  // An .rmi file's MIDI data goes to a file of its own, which the device
  // plays instead.
  bool Unwrap(CString& playPath) {
    std::ifstream in(Utf8(m_strPath).GetString(), std::ios::binary);
    if (!in) {
      m_strError = "the file cannot be read";
      return false;
    }
    std::string bytes;
    // One byte more than allowed is asked for: if it arrives the file is too large, while a file
    // of exactly the limit passes.
    bytes.resize(kMaxRmidBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxRmidBytes) {
      m_strError = "the MIDI file is too large";
      return false;
    }
    std::string smf;
    bool isRiff = false;
    CStringA reason;
    if (!UnwrapRmid(bytes, smf, isRiff, reason)) {
      m_strError = reason;
      return false;
    }
    // An ordinary MIDI file is played from its own path.
    if (!isRiff) return true;
    // The generation in the name keeps this file apart from one that the previous thread may not
    // have removed yet, for example _Sound3.mid beside _Sound2.mid.
    m_strUnwrapped = App().GetTempFilePrefix() + CString(FormatW(L"_Sound%u.mid", m_nGeneration));
    std::ofstream out(Utf8(m_strUnwrapped).GetString(), std::ios::binary | std::ios::trunc);
    out.write(smf.data(), static_cast<std::streamsize>(smf.size()));
    out.close();
    // Checked after close, because buffered data may fail to be written only then.
    if (!out) {
      m_strError = "the MIDI data cannot be written to " + Utf8(m_strUnwrapped);
      RemoveUnwrapped();
      return false;
    }
    playPath = m_strUnwrapped;
    return true;
  }

  void RemoveUnwrapped() {
    if (m_strUnwrapped.IsEmpty()) return;
    CUtil::RemoveIfExists(m_strUnwrapped);
    // Emptied so that a second call does nothing.
    m_strUnwrapped.Empty();
  }

  bool Play1(int retrySeconds) {
    if (!m_pDevice) return false;
    // The callback takes copies of these instead of this: it may run on a backend thread after the
    // CSoundThread object has gone.
    std::shared_ptr<CSoundPlayer::Shared> shared = m_shared;
    const unsigned gen = m_nGeneration;
    const CSoundOutcome o = Retrying(retrySeconds, [&] {
      return m_pDevice->Play([shared, gen] {
        // A play of a thread that has since been replaced ends unheard.
        if (shared->IsCurrent(gen) && shared->GetState() == kSoundStatePlaying)
          App().PostMainWndMessage(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, gen);
      });
    });
    if (!o.Ok()) Fail(o);
    return o.Ok();
  }

  bool SetVolume1(int volume) {
    // The stream's own volume: nothing else's loudness changes.
    if (!m_pDevice || m_nKind == kSoundKindOther) return true;
    // Held to 0..100: -5 becomes 0 and 130 becomes 100.
    const CSoundOutcome o = m_pDevice->SetVolume(volume < 0 ? 0 : (volume > 100 ? 100 : volume));
    if (!o.Ok()) Fail(o);
    return o.Ok();
  }

  bool Stop1() {
    if (!m_pDevice) return true;
    const CSoundOutcome o = m_pDevice->Stop();
    if (!o.Ok()) Fail(o);
    return o.Ok();
  }

  bool Close1() {
    if (!m_pDevice) return true;
    // The result is not used; the outcome of Close below decides what is reported.
    m_pDevice->Stop();
    const CSoundOutcome o = m_pDevice->Close();
    // Released even if Close failed, and before the temporary file is removed, since the device
    // may still have it open.
    m_pDevice.reset();
    RemoveUnwrapped();
    if (!o.Ok()) Fail(o);
    return o.Ok();
  }

  void OnSoundOpen() {
    // Accepts one open only: afterwards the state is opened or closed.
    if (m_nState != kSoundStateOpening) return;
    m_strError.Empty();
    // The thread before this one was told to close; its device must be
    // gone before this one opens.
    if (m_hPrevious && m_hPrevious.Wait(kSoundThreadWaitMs) != WAIT_OBJECT_0) {
      m_strError = "the previous sound did not end";
      OpenFailed();
      return;
    }
    m_hPrevious.Close();
    SoundTrace(__LINE__, "CSoundThread::OnSoundOpen() : Open1(%s)...", Utf8(m_strPath).GetString());
    const bool ok = Open1();
    SoundTrace(__LINE__, "CSoundThread::OnSoundOpen() : Open1()... return %d %s", ok ? 1 : 0,
               m_strError.GetString());
    if (!ok) {
      OpenFailed();
      return;
    }
    SetState(kSoundStateOpened);
  }

  void OpenFailed() {
    SysAndUserLog("CSoundThread::OnSoundOpen : Open1(%s) : Error: %s", Utf8(m_strPath).GetString(),
                  m_strError.GetString());
    PostErrorMessageF(FALSE, kSoundOpenFailText, m_strPath.GetString(), FromUtf8(m_strError).GetString());
    // The owner gets its end message after a failed open too, so it does not wait for a sound that
    // never started.
    m_shared->NotifyOwner();
    SetState(kSoundStateClosed);
    ::PostQuitMessage(kSoundThreadExitCode);
  }

  void OnSoundPlay(int volume, int retrySeconds) {
    // Only an opened or playing device plays: a play that comes after a
    // close (or a failed open) is dropped.
    if (m_nState != kSoundStateOpened && m_nState != kSoundStatePlaying) {
      SoundTrace(__LINE__, "CSoundThread::OnSoundPlay() : state %d - dropped", m_nState);
      return;
    }
    m_strError.Empty();
    // -1 means that the stream's volume is left as it is. A volume that cannot be set is only
    // logged, and the sound still plays.
    if (volume != -1) {
      SoundTrace(__LINE__, "CSoundThread::OnSoundPlay() : SetVolume1(%d)...", volume);
      const bool ok = SetVolume1(volume);
      SoundTrace(__LINE__, "CSoundThread::OnSoundPlay() : SetVolume1()... return %d %s", ok ? 1 : 0,
                 m_strError.GetString());
      if (!ok) SysAndUserLog("CSoundThread::OnSoundPlay() : SetVolume1(%d) : Error: %s", volume, m_strError.GetString());
    }
    // Cleared again so that a volume error is not reported as the reason of a failed play.
    m_strError.Empty();
    SoundTrace(__LINE__, "CSoundThread::OnSoundPlay() : Play1()...");
    // The state is playing before the device starts: an end that comes
    // at once is heard.
    const int before = m_nState;
    SetState(kSoundStatePlaying);
    const bool ok = Play1(retrySeconds);
    SoundTrace(__LINE__, "CSoundThread::OnSoundPlay() : Play1()... return %d %s", ok ? 1 : 0, m_strError.GetString());
    if (!ok) {
      SetState(before);
      SysAndUserLog("CSoundThread::OnSoundPlay() : Play1() : Error: %s", m_strError.GetString());
      PostErrorMessageF(FALSE, kSoundPlayFailText, m_strPath.GetString(), FromUtf8(m_strError).GetString());
      PostThreadMessage(kMsgSoundClose, 0, 0);
    }
  }

  void OnSoundStop() {
    if (m_nState != kSoundStateOpened) return;
    m_strError.Empty();
    SoundTrace(__LINE__, "CSoundThread::OnSoundStop() : Stop1()...");
    const bool ok = Stop1();
    SoundTrace(__LINE__, "CSoundThread::OnSoundStop() : Stop1()... return %d %s", ok ? 1 : 0, m_strError.GetString());
    if (!ok) SysAndUserLog("CSoundThread::OnSoundStop() : Stop1() : Error: %s", m_strError.GetString());
  }

  void OnSoundClose() {
    // A second close is dropped here, because the first has already set the state to closed.
    if (m_nState != kSoundStateOpened && m_nState != kSoundStatePlaying) return;
    m_strError.Empty();
    SoundTrace(__LINE__, "CSoundThread::OnSoundClose() : Close1()...");
    const bool ok = Close1();
    SoundTrace(__LINE__, "CSoundThread::OnSoundClose() : Close1()... return %d %s", ok ? 1 : 0,
               m_strError.GetString());
    if (!ok) SysAndUserLog("CSoundThread::OnSoundClose() : Close1() : Error: %s", m_strError.GetString());
    // Told after the device is closed, so the owner may start another sound at once.
    m_shared->NotifyOwner();
    SetState(kSoundStateClosed);
    ::PostQuitMessage(kSoundThreadExitCode);
  }

  void OnSoundVolume(int volume, bool save) {
    if (m_nState != kSoundStateOpened && m_nState != kSoundStatePlaying) return;
    (void)save;  // later plays take the volume their request carries
    m_strError.Empty();
    SoundTrace(__LINE__, "CSoundThread::OnSoundVolume() : SetVolume1(%d)...", volume);
    const bool ok = SetVolume1(volume);
    SoundTrace(__LINE__, "CSoundThread::OnSoundVolume() : SetVolume1()... return %d %s", ok ? 1 : 0,
               m_strError.GetString());
    if (!ok) SysAndUserLog("CSoundThread::OnSoundVolume() : SetVolume1(%d) : Error: %s", volume, m_strError.GetString());
  }

  std::shared_ptr<CSoundPlayer::Shared> m_shared;
  const unsigned m_nGeneration;
  const CString m_strPath;
  const int m_nOpenRetrySeconds;
  CThreadHandle m_hPrevious;
  // Matches the state Open writes into the shared block before the thread exists.
  int m_nState = kSoundStateOpening;
  int m_nKind = kSoundKindOther;
  std::unique_ptr<ISoundDevice> m_pDevice;
  // Empty unless an .rmi file was unpacked; then the temporary file this thread must remove.
  CString m_strUnwrapped;
  CStringA m_strError;
};

}  // namespace

// --- the player ---------------------------------------------------------------------------------------

CSoundPlayer::CSoundPlayer(SoundDeviceFactory factory) : m_shared(std::make_shared<Shared>()) {
  m_shared->factory = std::move(factory);
}

CSoundPlayer::~CSoundPlayer() {
  if (IsOpen()) Close(TRUE);
  const CThreadHandle thread = GetThreadHandle();
  // The wait is limited. A thread that takes longer can still finish, since it holds its own
  // reference to the shared block.
  if (thread) thread.Wait(kSoundThreadWaitMs);
}

BOOL CSoundPlayer::LoadLibrary() {
  // Only checks that a factory was given; whether a device can really be made shows when a file is
  // opened.
  m_bLoaded = m_shared->factory != nullptr;
  return m_bLoaded ? TRUE : FALSE;
}

// Written without the lock, so it has to be set before a thread is running.
void CSoundPlayer::SetSleepFunction(std::function<void(DWORD)> sleep) { m_shared->sleep = std::move(sleep); }

CThreadHandle CSoundPlayer::GetThreadHandle() const {
  std::lock_guard<std::mutex> g(m_shared->lock);
  return m_shared->thread;
}

// TRUE means that the thread was started, not that the file opened: a failure there is reported
// later by message. With a first sound as generation 1 and this one as 2, whatever state the first
// still reports is ignored.
BOOL CSoundPlayer::Open(const CString& path, BOOL keepOpen, int busyRetrySeconds) {
  if (!m_bLoaded) {
    PostErrorMessageFA(TRUE, "%s", kSoundLibNotLoaded);
    return FALSE;
  }
  // The thread before is told to end; the new one waits for it on its own
  // side, so nothing here waits.
  CThreadHandle previous;
  DWORD previousId = 0;
  unsigned gen = 0;
  {
    std::lock_guard<std::mutex> g(m_shared->lock);
    previous = m_shared->thread;
    previousId = m_shared->threadId;
    gen = ++m_shared->generation;
    m_shared->state = kSoundStateOpening;
    m_shared->thread = CThreadHandle();
    m_shared->threadId = 0;
  }
  // Waiting 0 ms only asks whether the old thread has already ended; one that has gets no message.
  if (previous && previous.Wait(0) != WAIT_OBJECT_0) ::PostThreadMessage(previousId, kMsgSoundClose, 0, 0);
  m_bKeepOpen = keepOpen;

  auto* thread = new CSoundThread(m_shared, gen, path, busyRetrySeconds, previous);
  // Created suspended so that its id and handle can be stored and the open posted before it runs.
  if (!thread->CreateThread(CREATE_SUSPENDED)) {
    delete thread;
    std::lock_guard<std::mutex> g(m_shared->lock);
    // Left alone if a later Open has taken over in the meantime.
    if (m_shared->generation == gen) m_shared->state = kSoundStateIdle;
    return FALSE;
  }
  // Copied while the thread is still suspended; once resumed, the object is not touched from here
  // again.
  const CThreadHandle handle = thread->m_hThread;
  const DWORD id = thread->m_nThreadID;
  {
    std::lock_guard<std::mutex> g(m_shared->lock);
    m_shared->thread = handle;
    m_shared->threadId = id;
  }
  // Posted before the thread runs: the open is its first message.
  ::PostThreadMessage(id, kMsgSoundOpen, 0, 0);
  handle.Resume();
  return TRUE;
}

BOOL CSoundPlayer::PostToThread(UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD id = 0;
  {
    std::lock_guard<std::mutex> g(m_shared->lock);
    // In the opening state requests are accepted and queue up behind the open, so Play may
    // directly follow Open.
    if (m_shared->state == kSoundStateIdle) return FALSE;
    id = m_shared->threadId;
  }
  // The id is 0 while Open has not yet stored the new thread's, and the request is then refused.
  return id != 0 ? ::PostThreadMessage(id, message, wParam, lParam) : FALSE;
}

BOOL CSoundPlayer::Play(int busyRetrySeconds) {
  if (!m_bLoaded) {
    PostErrorMessageFA(TRUE, "%s", kSoundLibNotLoaded);
    return FALSE;
  }
  // From now on an unforced Close is obeyed; keepOpen holds only until the first play.
  m_bKeepOpen = FALSE;
  // A volume of -1 survives the cast to WPARAM and back to int in the thread.
  return PostToThread(kMsgSoundPlay, static_cast<WPARAM>(m_nVolume), busyRetrySeconds);
}

// Does not wait: TRUE means that nothing was open or that the close was requested. FALSE after
// loading means that the sound is to be kept open and force was not given.
BOOL CSoundPlayer::Close(BOOL force) {
  if (!m_bLoaded) {
    PostErrorMessageFA(TRUE, "%s", kSoundLibNotLoaded);
    return FALSE;
  }
  if (GetState() == kSoundStateIdle) return TRUE;
  if (m_bKeepOpen && !force) return FALSE;
  PostToThread(kMsgSoundClose, 0, 0);
  return TRUE;
}

BOOL CSoundPlayer::PostVolume(int volume, BOOL save) {
  if (!m_bLoaded) {
    PostErrorMessageFA(TRUE, "%s", kSoundLibNotLoaded);
    return FALSE;
  }
  // Kept even if no thread takes the message, so the next Play uses it.
  if (save) m_nVolume = volume;
  return PostToThread(kMsgSoundVolume, static_cast<WPARAM>(volume), save ? 1 : 0);
}

// The closed state still counts as open, until the thread has ended and reported idle.
BOOL CSoundPlayer::IsOpen() const { return GetState() != kSoundStateIdle ? TRUE : FALSE; }
BOOL CSoundPlayer::IsPlaying() const { return GetState() == kSoundStatePlaying ? TRUE : FALSE; }
int CSoundPlayer::GetState() const { return m_shared->GetState(); }
void CSoundPlayer::NotifyOwner() { m_shared->NotifyOwner(); }
// Atomic, because a sound thread may read the owner at the same moment.
void CSoundPlayer::SetOwner(HWND owner) { m_shared->owner.store(owner); }
