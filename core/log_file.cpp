#include "core/log_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/shift_jis.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_loop.h"
#include "platform/thread.h"

namespace {

long long ProcessClockMs() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class LockScope {
 public:
  explicit LockScope(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~LockScope() { m_cs.Unlock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  CCriticalSection& m_cs;
};

// Digits of value in base 10 or 16 (upper case), right-aligned in width
// (a wider value takes the room it needs), as printf's %*lu, %*X, %*d, at
// `at`; returns the end. The prefix is built in a small array and appended
// once: a fetch formats one for every received line.
char* PutField(char* at, unsigned long long value, bool negative, unsigned base, size_t width) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  if (negative) digits[n++] = '-';
  for (; width > n; --width) *at++ = ' ';
  while (n > 0) *at++ = digits[--n];
  return at;
}

// Where "[PASS " first stands in record. Every record of a fetch is
// searched, nearly all in vain: the scan goes from '[' to '[' rather than
// trying the marker at every byte.
size_t FindPassMarker(std::string_view record) {
  constexpr std::string_view kMarker = "[PASS ";
  for (size_t at = 0; at < record.size();) {
    const void* bracket = std::memchr(record.data() + at, '[', record.size() - at);
    if (!bracket) break;
    at = static_cast<size_t>(static_cast<const char*>(bracket) - record.data());
    if (record.substr(at, kMarker.size()) == kMarker) return at;
    ++at;
  }
  return std::string_view::npos;
}

// Logs are UTF-8 text. The program formats wide text into its records as
// UTF-8, and the literals are UTF-8, but narrow text that other code made
// with the ANSI conversions (exception texts, lines formatted for a log
// elsewhere) is code page 932: what is not UTF-8 is read as 932, a
// character at a time so that a Shift_JIS pair is never split, and written
// as UTF-8. ASCII, the usual record, is copied as it stands.
void AppendAsUtf8(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  for (;;) {
    const size_t from = i;
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    out.append(text.data() + from, i - from);
    if (i == n) return;
    char32_t cp = 0;
    if (const size_t len = DecodeUtf8Sequence(text, i, &cp)) {
      out.append(text.data() + i, len);
      i += len;
      continue;
    }
    wchar_t wide;
    if (IsShiftJisLeadByte(p[i]) && i + 1 < n && IsShiftJisTrailByte(p[i + 1])) {
      wide = ShiftJisPairToWide(p[i], p[i + 1]);
      i += 2;
    } else if (p[i] >= 0xA1 && p[i] <= 0xDF) {
      wide = static_cast<wchar_t>(0xFF61 + (p[i] - 0xA1));  // half-width katakana
      ++i;
    } else {
      wide = 0xFFFD;
      ++i;
    }
    AppendUtf8(out, static_cast<char32_t>(wide));
  }
}

// A text's bytes, NULs included.
std::string_view ViewOf(std::string_view text) { return text; }
std::string_view ViewOf(const CStringA& text) { return text.view(); }

// The first 19 characters of a line compared as text with the cut-off.
bool IsNotOlderThan(const CStringA& line, const CStringA& cutOff) {
  return line.Left(19).Compare(cutOff) >= 0;
}

}  // namespace

CLogFile::CLogFile() : m_self(std::make_shared<CLogFile*>(this)) {
  m_bLogFlag = TRUE;
  m_nOpenFlags = CFile::modeWrite | CFile::typeText;
  m_strSeparator = CString(L'\x25A0', 40);
}

CLogFile::~CLogFile() {
  LockScope lock(m_cs);
  m_self.reset();
  // Records still waiting get their last try now.
  if (!m_deferred.empty()) {
    m_nRetryTries = 3;
    RetryDeferred();
  }
  if (IsStreamOpen()) Abort();
}

bool CLogFile::CanDefer() const {
  return IsFileRetryWaitRefused() && OpensWithCrLf() && m_self && !IsReportingError();
}

template <typename WriteStep>
void CLogFile::Defer(WriteStep write) {
  m_bCapture = true;
  struct Done {
    bool& capture;
    ~Done() { capture = false; }
  } done{m_bCapture};
  write();
}

void CLogFile::ScheduleRetry(RetryKind kind, DWORD ms) {
  m_retryKind = kind;
  ++m_nRetryTries;
  if (m_bRetryArmed) return;
  CMessageLoop* loop = CMessageLoop::GetCurrent();
  if (!loop) return;
  m_bRetryArmed = true;
  loop->CallAfter(ms, [self = std::weak_ptr<CLogFile*>(m_self)] {
    if (auto log = self.lock()) (*log)->OnRetryTimer();
  });
}

void CLogFile::OnRetryTimer() {
  LockScope lock(m_cs);
  m_bRetryArmed = false;
  if (!m_deferred.empty()) RetryDeferred();
}

void CLogFile::RetryDeferred() {
  // Three tries in all for a sharing conflict, as OpenRetry makes them
  // (this is the one after the tries counted); one more on a fresh handle
  // for a failed write.
  const bool again = CanDefer() && m_retryKind == RetryKind::Open && m_nRetryTries < 2;
  std::string bytes;
  bytes.swap(m_deferred);
  auto done = [this] {
    m_nRetryTries = 0;
    m_retryKind = RetryKind::Open;
  };
  try {
    m_bRetryLater = again;
    const bool opened = OpenAtEnd();
    m_bRetryLater = false;
    if (!opened) {
      if (again && WasRetryRefused()) {
        bytes.swap(m_deferred);
        ScheduleRetry(RetryKind::Open, 200);
        return;
      }
      done();  // reported by the open: the records are lost
      return;
    }
    CFile::Write(bytes.data(), static_cast<UINT>(bytes.size()));
    if (m_nHolds == 0) Close();
  } catch (CException& e) {
    m_bRetryLater = false;
    Abort();
    ReportError("! CDataFile::AppendA1() - CException: " + GetExceptionMessage(e, m_strPath));
  }
  done();
}

CStringA CLogFile::GetTimeText(int days) {
  std::time_t now = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return CStringA(buf);
}

void CLogFile::MaskPassword(CStringA& record) { MaskPassword(record.str(), 0); }

void CLogFile::MaskPassword(std::string& out, size_t from) {
  const std::string_view record = std::string_view(out).substr(from);
  const size_t marker = FindPassMarker(record);
  if (marker == std::string_view::npos) return;
  const size_t first = marker + 6;
  size_t last = record.rfind(']');
  if (last == std::string_view::npos || last < first) last = record.size();
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(from + first), out.begin() + static_cast<std::ptrdiff_t>(from + last),
            '*');
}

void CLogFile::AppendRecordPrefix(std::string& out, const char* time, unsigned long elapsed, unsigned thread, int tag) {
  // Each field takes at most 20 digits and a sign.
  char prefix[3 * 24 + 8];
  char* at = prefix;
  *at++ = ',';
  at = PutField(at, elapsed, false, 10, 6);
  *at++ = ',';
  at = PutField(at, thread, false, 16, 5);
  *at++ = ',';
  if (tag != -1) {
    const long long t = tag;
    at = PutField(at, static_cast<unsigned long long>(t < 0 ? -t : t), t < 0, 10, 5);
    *at++ = ',';
  }
  *at++ = ' ';
  out.append(time);
  out.append(prefix, static_cast<size_t>(at - prefix));
}

void CLogFile::AppendRawRecord(std::string& out, std::string_view text, int tag) {
  AppendRawRecord(out, std::initializer_list<std::string_view>{text}, tag);
}

void CLogFile::AppendRawRecord(std::string& out, std::initializer_list<std::string_view> parts, int tag) {
  // The local time text changes once a second, and the rest of the prefix
  // seldom between the records of a receive pass (0 ms apart, one thread):
  // a fetch logs thousands of records a second, each of which would
  // convert and format it anew.
  struct PrefixCache {
    std::time_t second = -1;
    char time[32] = {};
    unsigned long elapsed = 0;
    unsigned thread = 0;
    int tag = 0;
    std::string text;
  };
  thread_local PrefixCache cache;
  const std::time_t second = std::time(nullptr);
  long long now = ProcessClockMs();
  if (m_nRecordCount.load() == 0) m_nPrevClock.store(now);
  long long prev = m_nPrevClock.exchange(now);
  unsigned long elapsed = static_cast<unsigned long>(now >= prev ? now - prev : 0);
  m_nRecordCount.fetch_add(1);
  const auto thread = static_cast<unsigned>(AfxGetThreadId());
  if (second != cache.second) {
    std::tm tm{};
    localtime_r(&second, &tm);
    std::strftime(cache.time, sizeof cache.time, "%Y/%m/%d %H:%M:%S", &tm);
    cache.second = second;
    cache.text.clear();
  }
  if (cache.text.empty() || elapsed != cache.elapsed || thread != cache.thread || tag != cache.tag) {
    cache.text.clear();
    AppendRecordPrefix(cache.text, cache.time, elapsed, thread, tag);
    cache.elapsed = elapsed;
    cache.thread = thread;
    cache.tag = tag;
  }
  const size_t from = out.size();
  out.append(cache.text);
  for (const std::string_view part : parts) AppendAsUtf8(out, part);
  MaskPassword(out, from);
  out += '\n';
}

CStringA CLogFile::FormatRecord(const CStringA& text, int tag) {
  CStringA record;
  std::string& out = record.str();
  out.reserve(64 + static_cast<size_t>(text.GetLength()));
  AppendRawRecord(out, text.view(), tag);
  return record;
}

bool CLogFile::OpensWithCrLf() const {
  // As CStdioFile reads the flags at its open (the UTF-8 bit is ours).
  return !(m_nOpenFlags & CFile::typeBinary) && !(m_nOpenFlags & CFile::typeUnicode);
}

void CLogFile::AppendRecord(CRecordBatch& batch, std::initializer_list<std::string_view> parts, int tag) {
  std::string& out = batch.m_bytes;
  if (out.empty()) batch.m_bCrLf = OpensWithCrLf();
  const size_t from = out.size();
  AppendRawRecord(out, parts, tag);
  if (!batch.m_bCrLf) return;
  // The text mode's LF to CR LF: the record's own LF, and the rare one
  // inside its text.
  if (std::memchr(out.data() + from, '\n', out.size() - from - 1) == nullptr) {
    out.back() = '\r';
    out += '\n';
    return;
  }
  const std::string raw = out.substr(from);
  out.resize(from);
  for (const char c : raw) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

void CLogFile::WriteBatch(CRecordBatch& batch) {
  {
    LockScope lock(m_cs);
    WriteBatchLocked(batch);
  }
  batch.m_bytes.clear();
  if (batch.m_bytes.capacity() > kKeptBatchBytes) std::string().swap(batch.m_bytes);
}

void CLogFile::WriteBatchLocked(CRecordBatch& batch) {
  if (batch.m_bytes.empty()) return;
  AppendThroughHold([&] {
    // The open flags are set before a log is first used, so the batch was
    // made for the mode the file is open in.
    if (batch.m_bCrLf) {
      WriteFileBytes(batch.m_bytes);
    } else {
      WriteEncoded(std::initializer_list<std::string_view>{batch.m_bytes});
    }
  });
}

void CLogFile::AppendRecords(const std::vector<CStringA>& records) {
  if (records.empty()) return;
  // One write for the batch: a record per write made the received lines of
  // a fetch cost a system call each.
  AppendTexts(records);
}

template <typename Texts>
void CLogFile::WriteEncoded(const Texts& texts) {
  if (IsUnicodeMode()) {
    // The records are UTF-8 (AppendAsUtf8); the stream wants wide text.
    for (const auto& text : texts) WriteString(FromUtf8(CStringA(std::string(ViewOf(text)))));
    return;
  }
  if (!IsTextMode()) {
    for (const auto& text : texts) WriteStringA(CStringA(std::string(ViewOf(text))));
    return;
  }
  // The text mode's LF to CR LF, a run at a time rather than a byte at a
  // time: the log carries every received line of a fetch.
  m_strEncoded.clear();
  for (const auto& item : texts) {
    std::string_view text = ViewOf(item);
    for (;;) {
      const size_t lf = text.find('\n');
      if (lf == std::string_view::npos) {
        m_strEncoded.append(text);
        break;
      }
      m_strEncoded.append(text.substr(0, lf));
      m_strEncoded += "\r\n";
      text.remove_prefix(lf + 1);
    }
  }
  if (m_strEncoded.empty()) return;
  WriteFileBytes(m_strEncoded);
  if (m_strEncoded.capacity() > (1u << 20)) std::string().swap(m_strEncoded);
}

void CLogFile::WriteFileBytes(std::string_view bytes) {
  if (m_bCapture) {
    m_deferred.append(bytes);
    return;
  }
  auto write = [&] {
    try {
      CFile::Write(bytes.data(), static_cast<UINT>(bytes.size()));
      return true;
    } catch (CFileException&) {
      return false;
    }
  };
  // As WriteStringA: a failed write may succeed on a fresh handle.
  bool written = write();
  if (!written && CanDefer()) {
    // The GUI thread does not wait the second out: the bytes wait for a
    // call of its loop, which tries them on a fresh handle.
    Abort();
    m_deferred.append(bytes);
    ScheduleRetry(RetryKind::Write, 1000);
    return;
  }
  if (!written) {
    (void)WaitBeforeFileRetry(1000);
    Abort();
    written = OpenAtEnd() && write();
  }
  if (!written) AfxThrowFileException(CFileException::diskFull, -1, m_strPath);
}

template <typename WriteStep>
void CLogFile::AppendThroughHold(WriteStep write) {
  if (m_strPath.IsEmpty()) return;
  if (!m_deferred.empty()) {
    // A retry is under way: these records go behind the ones that wait. A
    // worker thread, which may wait, writes them all now.
    Defer(write);
    if (!IsFileRetryWaitRefused()) {
      m_nRetryTries = 3;
      RetryDeferred();
    }
    return;
  }
  try {
    const bool defer = CanDefer();
    m_bRetryLater = defer;
    const bool opened = OpenAtEnd();
    m_bRetryLater = false;
    if (!opened) {
      if (defer && WasRetryRefused()) {
        Defer(write);
        ScheduleRetry(RetryKind::Open, 200);
      }
      return;
    }
    write();
    CleanUpIfOverSlack();
    if (m_nHolds == 0 && IsStreamOpen()) Close();
  } catch (CException& e) {
    m_bRetryLater = false;
    Abort();
    ReportError("! CDataFile::AppendA1() - CException: " + GetExceptionMessage(e, m_strPath));
  }
}

bool CLogFile::OpenAtEnd() {
  // Held open from an earlier write: only the rotation size is checked (a
  // rotation closes the file). The handle appends by itself, so a record
  // that something else added meanwhile is kept, as the seek to the end
  // kept it, without a seek for every record of a fetch.
  if (IsStreamOpen() && m_hFile == m_nAppendHandle) {
    Rotate();
    if (IsStreamOpen()) return true;
  }
  if (!OpenForAppend(FALSE)) return false;
  // Only O_APPEND can be changed by F_SETFL here: the log opens with no
  // other status flag. Without it every write still follows a seek.
  if (m_hFile != m_nAppendHandle && ::fcntl(m_hFile, F_SETFL, O_APPEND) == 0) m_nAppendHandle = m_hFile;
  return true;
}

void CLogFile::Close() {
  m_nAppendHandle = -1;
  CDataFile::Close();
}

void CLogFile::Abort() {
  m_nAppendHandle = -1;
  CDataFile::Abort();
}

void CLogFile::AppendTexts(std::initializer_list<std::string_view> texts) {
  AppendThroughHold([&] { WriteEncoded(texts); });
}

void CLogFile::AppendTexts(const std::vector<CStringA>& texts) {
  AppendThroughHold([&] { WriteEncoded(texts); });
}

void CLogFile::Hold() {
  LockScope lock(m_cs);
  ++m_nHolds;
}

void CLogFile::Release() {
  LockScope lock(m_cs);
  if (m_nHolds > 0) --m_nHolds;
  if (m_nHolds > 0 || !IsStreamOpen()) return;
  try {
    Close();
  } catch (CException& e) {
    Abort();
    ReportError("! CDataFile::CloseFile() - CException: " + GetExceptionMessage(e, m_strPath));
  }
}

void CLogFile::WriteLine(const CStringA& text) {
  LockScope lock(m_cs);
  if (m_strPath.IsEmpty()) {
    // The start-up lines wait for the file name; the cap keeps a log that
    // never gets one from growing without end.
    if (m_arrPending.size() < 10000) m_arrPending.push_back(FormatRecord(text, -1));
    return;
  }
  WriteSingle(text.view(), -1);
}

void CLogFile::WriteSingle(std::string_view text, int tag) {
  // A failure met while opening the file (a rotation step) is logged from
  // inside this call, possibly to this log: that record must not take the
  // buffer of the one under way.
  if (m_bSingleBusy) {
    CRecordBatch own;
    AppendRecord(own, {text}, tag);
    WriteBatchLocked(own);
    return;
  }
  // Straight into the file's bytes, in a buffer kept for the next record.
  m_bSingleBusy = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{m_bSingleBusy};
  m_single.m_bytes.clear();
  AppendRecord(m_single, {text}, tag);
  WriteBatchLocked(m_single);
  if (m_single.m_bytes.capacity() > (1u << 16)) std::string().swap(m_single.m_bytes);
}

void CLogFile::BufferLine(const CStringA& text) {
  CStringA record = FormatRecord(text, -1);
  LockScope lock(m_cs);
  if (m_arrPending.size() < 10000) m_arrPending.push_back(record);
}

void CLogFile::FlushBuffer() {
  LockScope lock(m_cs);
  if (m_arrPending.empty() || m_strPath.IsEmpty()) return;
  AppendRecords(m_arrPending);
  m_arrPending.clear();
}

void CLogFile::WriteLines(std::vector<CStringA>& lines) {
  for (auto& line : lines) line = FormatRecord(line, -1);
  LockScope lock(m_cs);
  if (m_strPath.IsEmpty()) {
    // As WriteLine keeps them, line by line, up to the same cap.
    for (auto& line : lines) {
      if (m_arrPending.size() >= 10000) break;
      m_arrPending.push_back(std::move(line));
    }
  } else {
    AppendRecords(lines);
  }
  lines.clear();
}

void CLogFile::WriteTagged(const CStringA& text, int tag) {
  LockScope lock(m_cs);
  if (m_strPath.IsEmpty()) return;
  WriteSingle(text.view(), tag);
}

void CLogFile::WriteBlock(const CStringA& title, const std::vector<CStringA>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line.str();
    text += '\n';
  }
  WriteBlockText(title, text);
}

void CLogFile::WriteBlockText(const CStringA& title, std::string_view lines) {
  LockScope lock(m_cs);
  if (m_strPath.IsEmpty()) return;
  const CStringA head = ToUtf8(m_strSeparator) + "\n" + FormatRecord(title, -1);
  AppendTexts({head.view(), lines, std::string_view("\n")});
}

void CLogFile::AppendRecordToArray(std::vector<CStringA>& records, const CStringA& text, int tag) {
  LockScope lock(m_cs);
  records.push_back(FormatRecord(text, tag));
}

void CLogFile::WriteAndClearLines(std::vector<CStringA>& records) {
  LockScope lock(m_cs);
  AppendRecords(records);
  records.clear();
}

void CLogFile::ClearLines(std::vector<CStringA>& records) {
  LockScope lock(m_cs);
  records.clear();
}

void CLogFile::SetRotation(int generations, int sizeKB) {
  m_bRotation = TRUE;
  m_nGenerations = generations;
  m_nRotationSize = static_cast<int>(static_cast<long long>(sizeKB) * 1024);
}

void CLogFile::SetCleanUp(int keepDays, int sizeKB) {
  m_nKeepDays = keepDays;
  m_nCleanUpSize = static_cast<int>(static_cast<long long>(sizeKB) * 1024);
}

CString CLogFile::GetGenerationPath(int k) const {
  int dot = m_strPath.ReverseFind(L'.');
  int slash = std::max(m_strPath.ReverseFind(L'/'), m_strPath.ReverseFind(L'\\'));
  CString base = m_strPath;
  CString ext;
  // A dot in a folder name is no extension.
  if (dot > slash) {
    base = m_strPath.Left(dot);
    ext = m_strPath.Mid(dot);
  }
  CString path;
  path.Format(L"%s%d%s", base, k, ext);
  return path;
}

void CLogFile::Rotate() {
  // A failure reported while rotating writes to this log again; that write
  // must not try to rotate a second time.
  if (!m_bRotation || m_bRotating) return;
  m_bRotating = true;
  try {
    if (IsStreamOpen()) {
      auto length = static_cast<int32_t>(static_cast<uint32_t>(GetLength() & 0xFFFFFFFFu));
      if (length > m_nRotationSize) {
        Close();
        RotateAlways();
      }
    } else if (GetFileSizeByName(m_strPath) > m_nRotationSize) {
      RotateAlways();
    }
  } catch (CException& e) {
    CStringA line = "! CLogFile::Rotate() - CException: " + GetExceptionMessage(e, m_strPath);
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", line);
    if (App().IsUserLogOn()) LogPrintf(UserLog(), "%s", line);
  }
  m_bRotating = false;
}

void CLogFile::RotateAlways() {
  // A held file would go on receiving records under its new name.
  CloseFile(FALSE);
  int n = m_nGenerations;
  if (n <= 0) return;
  for (int k = n; k >= 1; --k) {
    CString source = (k == 1) ? m_strPath : GetGenerationPath(k - 1);
    CString target = GetGenerationPath(k);
    if (k == n) Remove(target);
    Rename(source, target);
  }
  // A failure of a step above is logged, to this log too, which opens the
  // file again: held, it would take the next records under its new name.
  CloseFile(FALSE);
}

void CLogFile::CleanUpIfOverSlack() {
  if (m_eCleanUpWhileWriting == CleanUpKind::None || m_bCleaningUp || !IsStreamOpen()) return;
  const auto limit = static_cast<unsigned long long>(static_cast<unsigned>(m_nCleanUpSize));
  if (GetLength() <= limit * kCleanUpSlack) return;
  // A failure reported while cleaning up is logged, to this log too: that
  // write must not start a second clean-up.
  m_bCleaningUp = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{m_bCleaningUp};
  if (m_eCleanUpWhileWriting == CleanUpKind::Lines) {
    CleanUpLine();
  } else {
    CleanUpBlock();
  }
}

void CLogFile::CleanUpLine() {
  LockScope lock(m_cs);
  CloseFile(FALSE);
  try {
    CStringA cutOff = GetTimeText(-m_nKeepDays);
    if (!OpenRetry(CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) return;
    CDataFile temp;
    if (!temp.OpenTempFile(CFile::modeWrite | CFile::typeText, FALSE)) {
      Abort();
      return;
    }
    unsigned long long remaining = GetLength();
    CStringA line;
    while (CStdioFile::ReadString(line)) {
      if (IsNotOlderThan(line, cutOff) && remaining <= static_cast<unsigned long long>(static_cast<unsigned>(m_nCleanUpSize))) {
        temp.WriteStringA(line + "\n");
      }
      remaining -= std::min<unsigned long long>(remaining, static_cast<unsigned long long>(line.GetLength()) + 1);
    }
    temp.Close();
    Close();
    CDataFile::Remove(m_strPath);
    Rename(temp.GetPath(), m_strPath);
  } catch (CException& e) {
    Abort();
    ReportError("! CLogFile::CleanUpLine() - CException: " + GetExceptionMessage(e, m_strPath));
  }
}

void CLogFile::CleanUpBlock() {
  LockScope lock(m_cs);
  CloseFile(FALSE);
  CDataFile temp;
  try {
    CStringA cutOff = GetTimeText(-m_nKeepDays);
    // Blocks are parted by the separator in UTF-8; a log written before the
    // logs were UTF-8 has it in code page 932. Either parts the blocks, and
    // a kept block keeps the separator it had, so old lines stay byte for
    // byte as they were.
    const CStringA separator = ToUtf8(m_strSeparator);
    const CStringA oldSeparator(m_strSeparator);
    auto isSeparator = [&](const CStringA& line) { return line == separator || line == oldSeparator; };
    CStringA blockSeparator = separator;
    if (!temp.OpenTempFile(CFile::modeWrite | CFile::typeText, FALSE)) return;
    if (!OpenRetry(CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) {
      // Nothing could be read: keep the log as it is rather than replace it
      // by the empty temporary file.
      temp.Abort();
      CDataFile::Remove(temp.GetPath());
      return;
    }
    unsigned long long remaining = GetLength();
    const auto limit = static_cast<unsigned long long>(static_cast<unsigned>(m_nCleanUpSize));
    int p = -1;
    bool keep = false;
    CStringA line;
    while (CStdioFile::ReadString(line)) {
      if (p == -1 || p >= 2) {
        if (isSeparator(line)) {
          p = -1;
          blockSeparator = line;
        } else if (p >= 2 && keep) {
          temp.WriteStringA(line + "\n");
        }
      } else if (p == 0) {
        keep = IsNotOlderThan(line, cutOff) && remaining <= limit;
        if (keep) {
          temp.WriteStringA(blockSeparator + "\n");
          temp.WriteStringA(line + "\n");
        }
      } else if (p == 1) {
        if (keep) temp.WriteStringA(line + "\n");
      }
      ++p;
      remaining -= std::min<unsigned long long>(remaining, static_cast<unsigned long long>(line.GetLength()) + 1);
    }
    Close();
    temp.Close();
    CDataFile::Remove(m_strPath);
    Rename(temp.GetPath(), m_strPath);
  } catch (CException&) {
    // The log stays as it was; the half-written copy goes.
    Abort();
    temp.Abort();
    if (!temp.GetPath().IsEmpty()) CDataFile::Remove(temp.GetPath());
  }
}
