/*
 * Builds the message texts of the exception classes, maps errno values to file causes and holds
 * the functions that throw. The text is composed on demand: both GetErrorMessage forms call the
 * virtual MessageText, which the file and archive classes answer from a cause table plus the
 * stored file name. ReportError passes that text to one process-wide reporter, guarded by a mutex,
 * or to standard error when none is set.
 */
#include "platform/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/codepage.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// A function-local static is built on first use, so a reporter can be set even while other globals
// are still being initialised.
std::mutex& ReporterLock() {
  static std::mutex lock;
  return lock;
}
ExceptionReporter& Reporter() {
  static ExceptionReporter reporter;
  return reporter;
}

// Indexed by the cause values of CFileException, so the order must follow that enum: cause 11,
// sharingViolation, picks "Sharing violation".
const wchar_t* const kFileCauseTexts[] = {
    L"No error",
    L"Unexpected file error",
    L"File not found",
    L"Invalid path",
    L"Too many open files",
    L"Access denied",
    L"Invalid file handle",
    L"Cannot remove the current folder",
    L"Folder is full",
    L"Seek failed",
    L"Hardware I/O error",
    L"Sharing violation",
    L"Lock violation",
    L"Disk full",
    L"Access past the end of the file",
};

const wchar_t* const kArchiveCauseTexts[] = {
    L"No error",
    L"Unexpected archive error",
    L"Write to an archive opened for loading",
    L"Unexpected end of archive",
    L"Read from an archive opened for storing",
    L"Bad archive format (invalid index)",
    L"Unexpected object in archive (bad class)",
    L"Incompatible archive version (bad schema)",
};

template <size_t N>
CString CauseText(const wchar_t* const (&table)[N], int cause, const CString& fileName) {
  CString text = (cause >= 0 && static_cast<size_t>(cause) < N) ? CString(table[cause])
                                                                 : CString(FormatW(L"Error %d", cause));
  if (!fileName.IsEmpty()) text += L" (" + fileName + L")";
  return text;
}

}  // namespace

BOOL CException::GetErrorMessage(LPTSTR buf, UINT max, UINT* help) const {
  if (help) *help = 0;
  CString text;
  try {
    // Building the text may itself throw, for instance when memory is short; the caller then gets
    // an empty message instead of a second exception.
    text = MessageText();
  } catch (...) {
    text.Empty();
  }
  // Testing max > 0 keeps max - 1 from wrapping round. With max 6, "Disk full" is cut to five
  // characters plus the terminator, and the result is still TRUE.
  if (buf && max > 0) {
    UINT n = static_cast<UINT>(text.GetLength());
    if (n > max - 1) n = max - 1;
    for (UINT i = 0; i < n; ++i) buf[i] = text.GetString()[i];
    buf[n] = 0;
  }
  return text.IsEmpty() ? FALSE : TRUE;
}

CString CException::GetErrorMessage() const {
  try {
    return MessageText();
  } catch (...) {
    return CString();
  }
}

void AfxSetExceptionReporter(ExceptionReporter reporter) {
  std::lock_guard<std::mutex> guard(ReporterLock());
  Reporter() = std::move(reporter);
}

int CException::ReportError(UINT type, UINT) const {
  CString message = GetErrorMessage();
  ExceptionReporter reporter;
  {
    // Copy the reporter under the lock but call it after the release: the mutex is not recursive,
    // so a reporter that called AfxSetExceptionReporter would otherwise deadlock.
    std::lock_guard<std::mutex> guard(ReporterLock());
    reporter = Reporter();
  }
  if (reporter) return reporter(message, type);
  std::string line = WideToUtf8(message.view());
  std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

CString CMemoryException::MessageText() const { return CString(L"Out of memory"); }
CString CNotSupportedException::MessageText() const { return CString(L"Operation not supported"); }
CString CInvalidArgException::MessageText() const { return CString(L"Invalid argument"); }
CString CFileException::MessageText() const { return CauseText(kFileCauseTexts, m_cause, m_strFileName); }
CString CArchiveException::MessageText() const { return CauseText(kArchiveCauseTexts, m_cause, m_strFileName); }

// Several errno values fold into one cause, so ThrowOsError also keeps the original: EROFS and
// EEXIST both become accessDenied but differ in m_lOsError.
int CFileException::OsErrorToException(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case EBUSY:
      return sharingViolation;
    case ESPIPE:
    case EOVERFLOW:
      return badSeek;
    case EIO:
    case ENXIO:
    case ENODEV:
      return hardIO;
    case EWOULDBLOCK:
      return sharingViolation;
    case ENOLCK:
    case EDEADLK:
      return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(int errnoValue, LPCTSTR lpszFileName) {
  throw CFileException(OsErrorToException(errnoValue), errnoValue, lpszFileName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) { throw CArchiveException(cause, lpszArchiveName); }

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowNotSupportedException() { throw CNotSupportedException(); }

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
