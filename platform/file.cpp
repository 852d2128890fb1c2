/*
 * Implements file access on Linux system calls and turns errno values into CFileException causes.
 * Open works in a fixed order (path, access mode, open, folder test, lock, truncation) and stores
 * the descriptor last, so a failed Open leaves the object closed. Reading, writing and positioning
 * go through CheckOpen first and throw with the stored path when the system reports an error.
 * Close and Abort give up the descriptor and with it the lock. The static calls work on paths
 * alone and share the cause and status helpers with the members.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/codepage.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

std::string Native(LPCTSTR path) { return WideToUtf8(std::wstring_view(path ? path : L"")); }

// ENOENT for a file whose folder is missing is a bad path, as on Windows.
int OpenErrorCause(int err, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.find_last_of('/');
    // A bare name, or one directly under the root, skips the parent test and stays fileNotFound.
    // For /data/in/x.txt the folder /data/in is tested.
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      std::string parent = path.substr(0, slash);
      if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return CFileException::badPath;
    }
  }
  return CFileException::OsErrorToException(err);
}

void Fill(CFileException* pError, int cause, int err, LPCTSTR path) {
  if (!pError) return;
  pError->m_cause = cause;
  pError->m_lOsError = err;
  pError->m_strFileName = path;
}

CString AbsolutePath(LPCTSTR path) {
  CString p(path);
  // A relative path is joined to the current folder without resolving . or .. parts; if that
  // folder cannot be read, the path comes back unchanged.
  if (p.IsEmpty() || p[0] == L'/') return p;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return p;
  CString cwd(Utf8ToWide(buffer));
  if (cwd.IsEmpty() || cwd[cwd.GetLength() - 1] != L'/') cwd += L'/';
  return cwd + p;
}

CTime BirthTime(const std::string& path, int fd, const struct stat& st) {
#ifdef STATX_BTIME
  struct statx sx {};
  // An open file is queried through its descriptor with an empty path. The mask test below is
  // needed because statx can succeed without supplying a birth time.
  int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) : statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx);
  if (rc == 0 && (sx.stx_mask & STATX_BTIME)) return CTime(static_cast<LONGLONG>(sx.stx_btime.tv_sec));
#else
  (void)path;
  (void)fd;
#endif
  // No birth time: the older of the change and modification times.
  return CTime(static_cast<LONGLONG>(st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime));
}

void FillStatus(CFileStatus& s, const struct stat& st, const CString& fullName, const std::string& path, int fd) {
  s.m_mtime = CTime(static_cast<LONGLONG>(st.st_mtime));
  s.m_atime = CTime(static_cast<LONGLONG>(st.st_atime));
  s.m_ctime = BirthTime(path, fd, st);
  s.m_size = static_cast<ULONGLONG>(st.st_size);
  s.m_attribute = 0;
  // Read-only means that nobody has a write bit: mode 0444 sets the flag, 0644 does not, whatever
  // the current user may do.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) s.m_attribute |= CFile::readOnly;
  if (S_ISDIR(st.st_mode)) s.m_attribute |= CFile::directory;
  s.m_szFullName = fullName;
}

}  // namespace

std::string AfxPathToNative(LPCTSTR lpszPath) { return Native(lpszPath); }

CFile::CFile(int hFile) : m_hFile(hFile), m_bCloseOnDelete(hFile != hFileNull) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CFile::~CFile() {
  // A descriptor that is not owned stays open. Overrides of Abort in derived classes do not run
  // here, as their part of the object is already destroyed.
  if (m_hFile != hFileNull && m_bCloseOnDelete) CFile::Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Dropping the old descriptor first also drops its lock, so reopening the same file does not
  // conflict with this object itself.
  if (m_hFile != hFileNull) Abort();
  if (pError) Fill(pError, CFileException::none, -1, lpszFileName);
  m_strFileName = lpszFileName;
  m_nOpenFlags = nOpenFlags;
  std::string path = Native(lpszFileName);
  if (path.empty()) {
    Fill(pError, CFileException::badPath, ENOENT, lpszFileName);
    return FALSE;
  }

  int access = O_RDONLY;
  bool writing = false;
  switch (nOpenFlags & 3) {
    case modeWrite:
      access = O_WRONLY;
      writing = true;
      break;
    case modeReadWrite:
      access = O_RDWR;
      writing = true;
      break;
    case modeRead:
      break;
    default:
      Fill(pError, CFileException::genericException, EINVAL, lpszFileName);
      return FALSE;
  }
  // Truncation waits for the sharing check: a file that another holder
  // keeps exclusively must not be emptied by an open that then fails.
  int flags = access | O_CLOEXEC;
  bool truncate = false;
  if (nOpenFlags & modeCreate) {
    flags |= O_CREAT;
    truncate = !(nOpenFlags & modeNoTruncate);
  }

  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Save errno now, since the stat call in OpenErrorCause can overwrite it.
    int err = errno;
    Fill(pError, OpenErrorCause(err, path), err, lpszFileName);
    return FALSE;
  }

  struct stat st {};
  // Opening a folder for reading succeeds on Linux, so it has to be refused here; opening one for
  // writing already failed above with EISDIR.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fill(pError, CFileException::accessDenied, EISDIR, lpszFileName);
    return FALSE;
  }

  // Share modes guard files; a device such as /dev/full or /dev/null is one
  // node for every process on the machine, and locking it would make
  // unrelated programs conflict.
  UINT share = nOpenFlags & 0x70;
  // modeWrite alone (share 0) locks exclusively, while modeWrite with shareDenyNone (share 0x40)
  // takes a shared lock.
  bool exclusive = share == shareExclusive || (share == shareCompat && writing);
  int rc = 0;
  // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting. rc stays 0 when the
  // node is not a regular file.
  while (S_ISREG(st.st_mode) && (rc = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    Fill(pError, err == EWOULDBLOCK ? CFileException::sharingViolation : CFileException::lockViolation, err,
         lpszFileName);
    return FALSE;
  }

  if (truncate && S_ISREG(st.st_mode) && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    Fill(pError, CFileException::OsErrorToException(err), err, lpszFileName);
    return FALSE;
  }

  m_hFile = fd;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

void CFile::ThrowErrno(int errnoValue) const { CFileException::ThrowOsError(errnoValue, m_strFileName); }

void CFile::CheckOpen() const {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
}

// Loops because read may deliver less than asked before the end. With 7 bytes left, a request for
// 10 gets 7, then 0, and returns 7. An error partway throws, although the position has already
// moved past the bytes read.
UINT CFile::Read(void* lpBuf, UINT nCount) {
  CheckOpen();
  if (nCount == 0) return 0;
  if (!lpBuf) AfxThrowInvalidArgException();
  BYTE* p = static_cast<BYTE*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::read(m_hFile, p + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

// Continues after partial writes. When it throws, the parts written before the error stay in the
// file.
void CFile::Write(const void* lpBuf, UINT nCount) {
  CheckOpen();
  if (nCount == 0) return;
  if (!lpBuf) AfxThrowInvalidArgException();
  const BYTE* p = static_cast<const BYTE*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::write(m_hFile, p + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // A write that makes no progress is a full disk.
    if (n == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  CheckOpen();
  int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
  if (whence < 0) AfxThrowInvalidArgException();
  off_t pos = lseek(m_hFile, static_cast<off_t>(lOff), whence);
  if (pos < 0) {
    int err = errno;
    // OsErrorToException would make EINVAL a genericException. As whence was checked above, EINVAL
    // here means an impossible position, such as one before the start.
    AfxThrowFileException(err == EINVAL ? CFileException::badSeek : CFileException::OsErrorToException(err), err,
                          m_strFileName);
  }
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const {
  CheckOpen();
  off_t pos = lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
  CheckOpen();
  struct stat st {};
  if (fstat(m_hFile, &st) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  CheckOpen();
  // A larger value would turn negative in the signed off_t.
  if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX)) AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  int rc;
  do {
    rc = ftruncate(m_hFile, static_cast<off_t>(dwNewLen));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  // fsync gives EINVAL for objects that cannot be synced, such as pipes, so that is not treated as
  // a failure.
  if (fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  int fd = m_hFile;
  // Forget the descriptor before closing it: if ThrowErrno follows, the destructor must not close
  // the same number again, which may by then belong to another file.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  // close(2) must not be retried after EINTR on Linux: the descriptor is
  // gone either way.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  ::close(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const {
  int slash = m_strFileName.ReverseFind(L'/');
  return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  // A dot in first place belongs to the name: .profile stays whole, while a.tar.gz becomes a.tar.
  return dot <= 0 ? name : name.Left(dot);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  if (m_hFile == hFileNull) return FALSE;
  struct stat st {};
  if (fstat(m_hFile, &st) != 0) return FALSE;
  FillStatus(rStatus, st, AbsolutePath(m_strFileName), std::string(), m_hFile);
  return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  std::string path = Native(lpszFileName);
  if (path.empty()) return FALSE;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FALSE;
  FillStatus(rStatus, st, AbsolutePath(lpszFileName), path, -1);
  return TRUE;
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  std::string from = Native(lpszOldName);
  std::string to = Native(lpszNewName);
  int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // The file system cannot refuse to replace by itself: look first.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
      // rc still holds the failure of renameat2, so setting errno is enough to have the existing
      // target reported as accessDenied below.
      errno = EEXIST;
    } else {
      rc = ::rename(from.c_str(), to.c_str());
    }
  }
  if (rc != 0) {
    int err = errno;
    int cause = CFileException::OsErrorToException(err);
    if (err == ENOENT) {
      // Either the source is missing or the target's folder is.
      struct stat st {};
      cause = lstat(from.c_str(), &st) != 0 ? OpenErrorCause(err, from) : CFileException::badPath;
    }
    throw CFileException(cause, err, lpszOldName);
  }
}

void CFile::Remove(LPCTSTR lpszFileName) {
  std::string path = Native(lpszFileName);
  if (::unlink(path.c_str()) != 0) {
    int err = errno;
    // On Linux unlink refuses a folder with EISDIR, which maps to accessDenied.
    throw CFileException(OpenErrorCause(err, path), err, lpszFileName);
  }
}
