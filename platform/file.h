// CFile: an unbuffered binary file on a POSIX descriptor, with the open
// flags, sharing modes and failure causes of the Windows class library.
//
// Paths are wide (UTF-16) and go to the system as UTF-8; '/' separates
// folders. Open never throws: it fills the caller's CFileException and
// returns FALSE. Every other failing call throws CFileException with the
// cause of the errno value (CFileException::OsErrorToException).
//
// Sharing modes are emulated with flock(2) when the file is opened:
// shareExclusive, and shareCompat when writing, take an exclusive lock; the
// other modes take a shared one. A conflict fails the open with
// sharingViolation, between processes and between two CFile objects of one
// process alike. Descriptors are never inherited by started programs (a
// child holding the descriptor would hold the lock too).
//
// One object belongs to one thread at a time; the statics may be called
// from any thread.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

struct CFileStatus {
  CTime m_ctime;  // creation (birth time where the file system keeps one)
  CTime m_mtime;  // last write
  CTime m_atime;  // last access
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;  // CFile::readOnly, CFile::directory
  BYTE m_padding = 0;
  CString m_szFullName;  // absolute path
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)

 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    typeUnicode = 0x0400,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFile() = default;
  // Takes over an open descriptor (closed by Close and the destructor).
  explicit CFile(int hFile);
  // Opens or throws the CFileException that Open would have filled.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes the file; errors are not reported (call Close to see them).
  ~CFile() override;

  // Opens path with the flags above. modeCreate without modeNoTruncate
  // empties an existing file (only after the sharing check passed); new
  // files are created with mode 0644. Directories are refused with
  // accessDenied. A file that is already open is closed first. On failure
  // pError (when given) receives m_cause, m_lOsError (errno) and
  // m_strFileName; returns FALSE.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

  // Reads up to nCount bytes; fewer only at the end of the file.
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all nCount bytes or throws (diskFull when the disk is full).
  virtual void Write(const void* lpBuf, UINT nCount);
  // Returns the new position; a position before the start is badSeek.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  // Makes the written data durable (fsync).
  virtual void Flush();
  // Closes the file; throws when the system reports an error (the file is
  // closed all the same).
  virtual void Close();
  // Closes the file without ever throwing.
  virtual void Abort();

  virtual CString GetFilePath() const { return m_strFileName; }
  virtual void SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }
  // The part of the path after its last '/'.
  virtual CString GetFileName() const;
  // The file name without its extension.
  virtual CString GetFileTitle() const;

  virtual BOOL GetStatus(CFileStatus& rStatus) const;
  // FALSE when the path's status cannot be read (missing file...).
  static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  // Moves a file or folder. As on Windows, an existing target is not
  // replaced: that fails with accessDenied (m_lOsError EEXIST).
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  // Deletes a file (a folder is refused with accessDenied).
  static void Remove(LPCTSTR lpszFileName);

  int m_hFile = hFileNull;

 protected:
  // Throws the exception for errno with this file's path.
  [[noreturn]] void ThrowErrno(int errnoValue) const;
  void CheckOpen() const;

  BOOL m_bCloseOnDelete = FALSE;
  CString m_strFileName;
  UINT m_nOpenFlags = 0;
};

// The wide path as the system's UTF-8 bytes.
std::string AfxPathToNative(LPCTSTR lpszPath);
