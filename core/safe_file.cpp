#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "platform/archive.h"
#include "platform/codepage.h"

// --- the text stream -----------------------------------------------------------

// The stream that a text-mode CSafeFile reads and writes through, on the
// file's own descriptor. Writes go straight to the descriptor, so the call
// that fails is the one that sees the failure; reads are buffered.
class CSafeTextStream {
 public:
  CSafeTextStream(int fd, bool unicode, bool text, const CString& path)
      : m_fd(fd), m_bUnicode(unicode), m_bText(text), m_strPath(path) {}

  void SkipByteOrderMark();
  void Write(const CString& text);
  // FALSE at the end of the file; throws on a read error.
  BOOL ReadLine(CString& line);

 private:
  static constexpr size_t kReadAhead = 4096;

  void WriteBytes(const std::string& bytes);
  bool Fill();
  int NextByte();
  long NextUnit();

  int m_fd;
  bool m_bUnicode;
  bool m_bText;
  CString m_strPath;
  // Whether the last character written was a CR, so that a CR LF split
  // over two writes is not doubled.
  bool m_bLastWasCR = false;
  std::string m_buffer;
  size_t m_nPos = 0;
};

void CSafeTextStream::SkipByteOrderMark() {
  int b0 = NextByte();
  int b1 = b0 < 0 ? -1 : NextByte();
  if (b0 == 0xFF && b1 == 0xFE) return;
  // Not a mark: the first line starts at byte 0.
  m_nPos = 0;
}

void CSafeTextStream::Write(const CString& text) {
  std::wstring units;
  units.reserve(static_cast<size_t>(text.GetLength()) + 8);
  for (int i = 0; i < text.GetLength(); ++i) {
    wchar_t c = text[i];
    if (m_bText && c == L'\n' && !m_bLastWasCR) units += L'\r';
    units += c;
    m_bLastWasCR = c == L'\r';
  }
  std::string bytes;
  if (m_bUnicode) {
    bytes.reserve(units.size() * 2);
    for (wchar_t c : units) {
      auto u = static_cast<unsigned>(c) & 0xFFFF;
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
  } else {
    bytes = WideToMultiByteString(kAnsiCodePage, units);
  }
  WriteBytes(bytes);
}

void CSafeTextStream::WriteBytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw CFileException(CFileException::diskFull, n < 0 ? errno : ENOSPC, m_strPath);
    done += static_cast<size_t>(n);
  }
}

bool CSafeTextStream::Fill() {
  if (m_nPos > 0) {
    m_buffer.erase(0, m_nPos);
    m_nPos = 0;
  }
  char chunk[kReadAhead];
  for (;;) {
    ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CFileException(CFileException::genericException, errno, m_strPath);
    if (n == 0) return false;
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

int CSafeTextStream::NextByte() {
  if (m_nPos >= m_buffer.size() && !Fill()) return -1;
  return static_cast<unsigned char>(m_buffer[m_nPos++]);
}

long CSafeTextStream::NextUnit() {
  int lo = NextByte();
  if (lo < 0) return -1;
  int hi = NextByte();
  if (hi < 0) return 0xFFFD;
  return lo | (hi << 8);
}

BOOL CSafeTextStream::ReadLine(CString& line) {
  line.Empty();
  bool any = false;
  if (m_bUnicode) {
    std::wstring units;
    for (;;) {
      long u = NextUnit();
      if (u < 0) break;
      any = true;
      if (u == L'\n') break;
      units += static_cast<wchar_t>(u);
    }
    if (m_bText && !units.empty() && units.back() == L'\r') units.pop_back();
    line = CString(std::move(units));
  } else {
    std::string bytes;
    for (;;) {
      int b = NextByte();
      if (b < 0) break;
      any = true;
      if (b == '\n') break;
      bytes += static_cast<char>(b);
    }
    if (m_bText && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = CString(MultiByteToWideString(kAnsiCodePage, bytes));
  }
  return any ? TRUE : FALSE;
}

// --- helpers ---------------------------------------------------------------------

namespace {

std::atomic<bool> g_bTransactions{true};
std::atomic<DWORD> g_nRetryDelay{1000};
std::atomic<CSafeFile::StepHook> g_pStepHook{nullptr};

constexpr int kAttempts = 3;

void Step(int step) {
  if (auto hook = g_pStepHook.load()) hook(step);
}

CString FolderOf(const CString& path) {
  int slash = path.ReverseFind(L'/');
  if (slash < 0) return CString(L".");
  if (slash == 0) return CString(L"/");
  return path.Left(slash);
}

// Makes the entries of a folder durable; false when the system refused.
bool SyncFolder(const CString& folder) {
  std::string native = AfxPathToNative(folder);
  int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
}

// Someone else still has the file open for its own save: the lock that
// every CFile open takes conflicts with an exclusive one.
bool IsHeldOpen(const CString& path) {
  CFile probe;
  CFileException e;
  if (probe.Open(path, CFile::modeRead | CFile::shareExclusive, &e)) {
    probe.Abort();
    return false;
  }
  return e.m_cause == CFileException::sharingViolation;
}

CString NameOf(const CString& path) {
  int cut = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
  return cut < 0 ? path : path.Mid(cut + 1);
}

// Moves source to target, replacing a target that exists (rename(2)).
void ReplaceByRename(const CString& source, const CString& target) {
  std::string from = AfxPathToNative(source);
  std::string to = AfxPathToNative(target);
  if (::rename(from.c_str(), to.c_str()) != 0) CFileException::ThrowOsError(errno, source);
}

void SleepBeforeRetry() {
  DWORD ms = g_nRetryDelay.load();
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// --- CFileTransaction ----------------------------------------------------------

std::unique_ptr<CFileTransaction> CFileTransaction::Create() {
  if (!g_bTransactions.load()) return nullptr;
  return std::make_unique<CFileTransaction>();
}

void CFileTransaction::SetAvailable(bool available) { g_bTransactions.store(available); }
bool CFileTransaction::IsAvailable() { return g_bTransactions.load(); }

void CFileTransaction::Touch(const CString& path) {
  CString folder = FolderOf(path);
  for (const CString& f : m_arrFolders)
    if (f == folder) return;
  m_arrFolders.push_back(folder);
}

BOOL CFileTransaction::Commit() {
  bool ok = true;
  for (const CString& f : m_arrFolders) ok = SyncFolder(f) && ok;
  m_arrFolders.clear();
  return ok ? TRUE : FALSE;
}

void CFileTransaction::Rollback() { m_arrFolders.clear(); }

// --- CSafeFile --------------------------------------------------------------------

CSafeFile::CSafeFile() = default;

CSafeFile::CSafeFile(const CString& path) : m_strPath(path) {}

CSafeFile::~CSafeFile() {
  if (IsOpen() || !m_strTempPath.IsEmpty()) {
    try {
      Close(FALSE);
    } catch (...) {
    }
  }
}

void CSafeFile::SetRetryDelay(DWORD milliseconds) { g_nRetryDelay.store(milliseconds); }

void CSafeFile::SetStepHook(StepHook hook) { g_pStepHook.store(hook); }

BOOL CSafeFile::IsSafeWrite(UINT flags) const {
  return (m_bSafeMode && (flags & (CFile::modeCreate | CFile::modeWrite))) ? TRUE : FALSE;
}

CStringA CSafeFile::FileNameForLogA(const CString& path) { return CStringA(NameOf(path)); }

BOOL CSafeFile::Exists(const CString& path, CFileTransaction* /*pTransaction*/) {
  CFileStatus status;
  return CFile::GetStatus(path, status);
}

void CSafeFile::Remove(const CString& path, CFileTransaction* pTransaction) {
  for (int attempt = 1;; ++attempt) {
    try {
      if (!Exists(path)) return;
      CFile::Remove(path);
      if (pTransaction) pTransaction->Touch(path);
      return;
    } catch (CFileException& e) {
      if (attempt < kAttempts) {
        SleepBeforeRetry();
        continue;
      }
      if (App().IsSysLogOn()) {
        CStringA text = GetExceptionMessage(e, NameOf(path));
        LogPrintf(SysLog(), "%s%s", "! CSafeFile::Remove() - CException: ", text);
      }
      throw;
    }
  }
}

void CSafeFile::Rename(const CString& source, const CString& target, CFileTransaction* pTransaction) {
  for (int attempt = 1;; ++attempt) {
    try {
      if (!Exists(source)) return;
      if (pTransaction) {
        // The transacted move: one rename(2) that replaces the target.
        ReplaceByRename(source, target);
        pTransaction->Touch(source);
        pTransaction->Touch(target);
      } else {
        if (Exists(target)) return;
        CFile::Rename(source, target);
        SyncFolder(FolderOf(target));
      }
      return;
    } catch (CFileException& e) {
      if (attempt < kAttempts) {
        SleepBeforeRetry();
        continue;
      }
      if (App().IsSysLogOn()) {
        CString names = NameOf(source) + L" -> " + NameOf(target);
        CStringA text = GetExceptionMessage(e, names);
        LogPrintf(SysLog(), "%s%s", "! CSafeFile::Rename() - CException: ", text);
      }
      throw;
    }
  }
}

void CSafeFile::ReportLeftover(const CStringA& message) {
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "CSafeFile::Open() : %s", message);
  if (App().IsUserLogOn()) LogPrintf(UserLog(), "CSafeFile::Open() : %s", message);
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", message);
  PostErrorMessageFA(FALSE, "%s", message);
}

BOOL CSafeFile::SwapIn(bool duringOpen) {
  const CString kept = m_strPath + L".$_K";
  std::unique_ptr<CFileTransaction> tx = CFileTransaction::Create();
  try {
    if (tx) {
      Remove(kept, tx.get());
      Step(4);
      Rename(m_strSwapPath, m_strPath, tx.get());
      Step(6);
      if (!tx->Commit() && App().IsSysLogOn())
        LogPrintf(SysLog(), "! CSafeFile : the folder of %s could not be synchronised", FileNameForLogA(m_strPath));
    } else {
      Remove(kept);
      Step(4);
      Rename(m_strPath, kept);
      Step(5);
      Rename(m_strSwapPath, m_strPath);
      Step(6);
    }
    // A move that was skipped (its target still there) is no swap.
    if (Exists(m_strSwapPath) || !Exists(m_strPath))
      throw CFileException(CFileException::accessDenied, EEXIST, m_strSwapPath);
  } catch (CException&) {
    if (tx) tx->Rollback();
    if (App().IsSysLogOn()) {
      if (duringOpen)
        LogPrintf(SysLog(), "! CSafeFile::Open() : Failed(2), Transaction rollbacked. : Rename %s -> %s",
                  FileNameForLogA(m_strSwapPath), FileNameForLogA(m_strPath));
      else
        LogPrintf(SysLog(), "! CSafeFile::Close() : Failed, Transaction rollbacked. : %s", FileNameForLogA(m_strPath));
    }
    return FALSE;
  }
  if (!tx) {
    // The new file is in place; an old copy that cannot be removed now is
    // removed by the next swap.
    try {
      Remove(kept);
    } catch (CException&) {
    }
    Step(7);
  }
  return TRUE;
}

void CSafeFile::ResolveLeftovers() {
  const CString writing = m_strPath + L".$$_";
  const CString failed = m_strPath + L".$fail";
  const CString kept = m_strPath + L".$_K";

  // A save that never completed: set its content aside for inspection.
  if (Exists(writing) && !IsHeldOpen(writing)) {
    std::unique_ptr<CFileTransaction> tx = CFileTransaction::Create();
    CString shown = failed;
    try {
      if (tx) {
        Rename(writing, failed, tx.get());
        tx->Commit();
      } else {
        Remove(failed);
        Rename(writing, failed);
      }
      if (Exists(writing)) throw CFileException(CFileException::accessDenied, EEXIST, writing);
    } catch (CException&) {
      if (tx) tx->Rollback();
      if (App().IsSysLogOn())
        LogPrintf(SysLog(), "! CSafeFile::Open() : Failed(1), Transaction rollbacked. : Rename %s -> %s",
                  FileNameForLogA(writing), FileNameForLogA(failed));
      shown = writing;
    }
    CString text;
    text.Format(L"前回データ保存中にQuillonが強制終了されたため最終状態が保存されていません．"
                L"未完全な内容のファイル%sを残しておきます．",
                shown);
    ReportLeftover(CStringA(text));
  }

  // A complete save whose swap was cut short: apply it now, before anyone
  // reads the older file.
  if (Exists(m_strSwapPath) && !IsHeldOpen(m_strSwapPath)) {
    SwapIn(true);
    CString text;
    text.Format(L"前回データ保存中にQuillonが強制終了されたため最終状態が保存されていません．"
                L"以前の状態のファイル%sの内容を適用します．",
                NameOf(m_strSwapPath));
    ReportLeftover(CStringA(text));
  }

  // The old file moved aside with nothing to replace it: it is the only
  // copy, so it goes back.
  if (!Exists(m_strPath) && !Exists(m_strSwapPath) && Exists(kept) && !IsHeldOpen(kept)) {
    try {
      Rename(kept, m_strPath);
      if (App().IsSysLogOn())
        LogPrintf(SysLog(), "CSafeFile::Open() - Restored %s -> %s", FileNameForLogA(kept), FileNameForLogA(m_strPath));
    } catch (CException&) {
      // Rename has logged it; the file stays where it is for the next try.
    }
  }
}

BOOL CSafeFile::Open(UINT nOpenFlags, CFileException* pError) {
  if (IsOpen() || !m_strTempPath.IsEmpty()) Close(FALSE);
  m_pStream.reset();
  m_nFlags = nOpenFlags;
  m_strTempPath.Empty();
  m_strSwapPath = m_strPath + L".$$$";

  if (m_bSafeMode) ResolveLeftovers();

  CString target = m_strPath;
  UINT fileFlags = nOpenFlags & ~static_cast<UINT>(CFile::typeText | CFile::typeUnicode | CFile::typeBinary);
  if (IsSafeWrite(nOpenFlags)) {
    m_strTempPath = m_strPath + L".$$_";
    target = m_strTempPath;
    // The new content always starts from an empty file.
    fileFlags = (fileFlags & ~static_cast<UINT>(CFile::modeNoTruncate)) | CFile::modeCreate;
    if ((fileFlags & 3) == CFile::modeRead) fileFlags |= CFile::modeWrite;
  }

  CFileException local;
  CFileException* e = pError ? pError : &local;
  if (!CFile::Open(target, fileFlags, e)) {
    m_strTempPath.Empty();
    return FALSE;
  }
  if (nOpenFlags & CFile::typeText) {
    m_pStream = std::make_unique<CSafeTextStream>(m_hFile, (nOpenFlags & CFile::typeUnicode) != 0, true, target);
    bool reading = (nOpenFlags & (CFile::modeCreate | CFile::modeWrite)) == 0;
    if (reading && (nOpenFlags & CFile::typeUnicode)) {
      try {
        m_pStream->SkipByteOrderMark();
      } catch (CFileException& err) {
        *e = err;
        m_pStream.reset();
        CFile::Abort();
        return FALSE;
      }
    }
  }
  if (!m_strTempPath.IsEmpty()) Step(1);
  return TRUE;
}

void CSafeFile::CloseHandleQuietly() {
  m_pStream.reset();
  CFile::Abort();
}

BOOL CSafeFile::Close(BOOL complete) {
  const bool wasOpen = IsOpen() != FALSE;
  const bool writing = (m_nFlags & (CFile::modeCreate | CFile::modeWrite)) != 0;
  const bool safeWrite = !m_strTempPath.IsEmpty() && m_bSafeMode && writing;

  if (!complete) {
    CloseHandleQuietly();
    if (wasOpen || !m_strTempPath.IsEmpty()) {
      CStringA name = FileNameForLogA(m_strTempPath.IsEmpty() ? m_strPath : m_strTempPath);
      const char* what = writing ? "save" : "load";
      if (App().IsSysLogOn()) LogPrintf(SysLog(), "CSafeFile::Close - File %s is incomplete: %s", what, name);
      if (App().IsUserLogOn()) LogPrintf(UserLog(), "CSafeFile::Close - File %s is incomplete: %s", what, name);
    }
    m_strTempPath.Empty();
    return TRUE;
  }

  if (!wasOpen) return safeWrite ? FALSE : TRUE;

  if (!safeWrite) {
    m_pStream.reset();
    if (!writing) {
      CFile::Abort();
      return TRUE;
    }
    try {
      CFile::Close();
    } catch (CFileException& e) {
      throw CFileException(CFileException::diskFull, e.m_lOsError, m_strPath);
    }
    return TRUE;
  }

  // The new content must be on the disk before its name says it is
  // complete.
  try {
    CFile::Flush();
  } catch (CFileException& e) {
    CloseHandleQuietly();
    throw CFileException(CFileException::diskFull, e.m_lOsError, m_strTempPath);
  }
  Step(2);

  // The descriptor stays open (and locked) until the swap is over, so that
  // no other object takes the sibling for a leftover meanwhile.
  BOOL ok = FALSE;
  try {
    // Outside the transaction: from here a failure leaves a complete
    // P".$$$" that the next Open swaps in. An older P".$$$" still there
    // could not be applied by Open and is superseded by this content.
    ReplaceByRename(m_strTempPath, m_strSwapPath);
    SyncFolder(FolderOf(m_strSwapPath));
    Step(3);
    ok = SwapIn(false);
  } catch (CException&) {
    if (App().IsSysLogOn())
      LogPrintf(SysLog(), "! CSafeFile::Close() : Failed, Transaction rollbacked. : %s", FileNameForLogA(m_strPath));
    ok = FALSE;
  }
  // On failure what is left for the next Open is a complete P".$$$" (or,
  // when even the first move failed, P".$$_", which it sets aside).
  m_strTempPath.Empty();
  CloseHandleQuietly();
  return ok;
}

BOOL CSafeFile::ReadString(CString& line) {
  if (!m_pStream) AfxThrowNotSupportedException();
  try {
    return m_pStream->ReadLine(line);
  } catch (CFileException& e) {
    throw CFileException(CFileException::genericException, e.m_lOsError, m_strPath);
  }
}

void CSafeFile::WriteString(LPCTSTR text) { WriteString(CString(text)); }

void CSafeFile::WriteString(const CString& text) {
  if (m_pStream) {
    m_pStream->Write(text);
    return;
  }
  CheckOpen();
  CSafeTextStream raw(m_hFile, (m_nFlags & CFile::typeUnicode) != 0, false,
                      m_strTempPath.IsEmpty() ? m_strPath : m_strTempPath);
  raw.Write(text);
}

BOOL CSafeFile::ReadArchiveLine(CArchive& ar, CString& line) {
  try {
    return ar.ReadString(line);
  } catch (CException& e) {
    e.ReportError();
    return FALSE;
  }
}
