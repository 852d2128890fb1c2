// The exception family of the Windows class library. Exceptions are thrown
// by value and caught by reference:
//     try { file.Write(p, n); } catch (CFileException& e) { ... e.m_cause ... }
// Delete() is kept for call sites written for heap-allocated exceptions and
// does nothing. GetErrorMessage gives a short English text naming the cause
// and the file; the program's own (Japanese) texts are built from m_cause
// elsewhere. Exception objects are plain values, safe to copy across
// threads.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)

 public:
  CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  ~CException() override = default;

  // Copies the message (cut to max - 1 characters, always terminated) into
  // buf; FALSE (and an empty buf) when the exception has no message. When
  // given, *help receives 0.
  virtual BOOL GetErrorMessage(LPTSTR buf, UINT max, UINT* help = nullptr) const;
  CString GetErrorMessage() const;

  // Hands the message to the reporter set with AfxSetExceptionReporter (by
  // default it goes to standard error); returns the reporter's answer.
  virtual int ReportError(UINT type = 0, UINT messageId = 0) const;

  void Delete() {}

 protected:
  // The full message; empty when there is none.
  virtual CString MessageText() const { return CString(); }
};

// Where ReportError sends messages: the program shows a message box, tests
// record them. Setting an empty function restores the default.
using ExceptionReporter = std::function<int(const CString& message, UINT type)>;
void AfxSetExceptionReporter(ExceptionReporter reporter);

class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)

 protected:
  CString MessageText() const override;
};

class CNotSupportedException : public CSimpleException {
  DECLARE_DYNAMIC(CNotSupportedException)

 protected:
  CString MessageText() const override;
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)

 protected:
  CString MessageText() const override;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)

 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

  // The cause for an errno value (0 gives none, an unknown value
  // genericException).
  static int OsErrorToException(int errnoValue);
  static int ErrnoToException(int errnoValue) { return OsErrorToException(errnoValue); }
  // Throw the exception for errno value (with it as m_lOsError).
  [[noreturn]] static void ThrowOsError(int errnoValue, LPCTSTR lpszFileName = nullptr);
  [[noreturn]] static void ThrowErrno(int errnoValue, LPCTSTR lpszFileName = nullptr) {
    ThrowOsError(errnoValue, lpszFileName);
  }

  int m_cause;
  LONG m_lOsError;  // the errno value, -1 when none is known
  CString m_strFileName;

 protected:
  CString MessageText() const override;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)

 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
  };

  explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr)
      : m_cause(cause), m_strFileName(lpszArchiveName) {}

  int m_cause;
  CString m_strFileName;

 protected:
  CString MessageText() const override;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
