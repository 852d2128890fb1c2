// CSafeFile: the file with which every file that is rewritten as a whole is
// written. The new content goes to P".$$_"; once the writer says it is
// complete (Close(TRUE)) it is made durable (fsync), renamed to P".$$$" and
// swapped in for P, so that at any moment either the old or the new file
// stands at P. A save that was cut short leaves recognisable siblings:
//
//   P".$$_"   the new content while it is being written
//   P".$$$"   the new content, complete, waiting to be swapped in
//   P".$_K"   the old file during a step-by-step swap
//   P".$fail" an incomplete new content kept aside for inspection
//
// Every Open in safe mode (read or write) first resolves what an earlier
// save left: P".$$_" is moved to P".$fail" (message 1), P".$$$" is swapped
// in (message 2), and a P".$_K" that is the only copy left is put back. So a
// read never sees older data than the last complete save, and the next save
// cannot overwrite a newer complete save with older data. A leftover that
// another object still holds open (it is locked) is left alone.
//
// The swap: the system's atomic rename(2) stands in for the transacted move
// (CFileTransaction); with transactions switched off the old file is moved
// aside to P".$_K" first and removed afterwards, one step at a time.
//
// With typeText the file is read and written through a text stream: UTF-16LE
// with typeUnicode (a leading U+FEFF is skipped on reading), code page 932
// without; a LF written alone becomes CR LF (CR LF stays as it is), and CR LF
// reads as LF.
//
// One object belongs to one thread at a time; it takes no lock. Two objects
// must not save the same path at the same time. The statics may be called
// from any thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/types.h"

class CArchive;
class CSafeTextStream;

// The transaction of one swap. Here the transacted move is rename(2), which
// replaces its target in one step; Commit makes the renames durable (fsync of
// the folders touched). Rollback has nothing to undo: a rename that failed
// changed nothing. Not thread-safe; one swap at a time per object.
class CFileTransaction {
 public:
  CFileTransaction() = default;
  CFileTransaction(const CFileTransaction&) = delete;
  CFileTransaction& operator=(const CFileTransaction&) = delete;

  // A new transaction, or nullptr when transactions are switched off (the
  // caller then runs the same steps without one).
  static std::unique_ptr<CFileTransaction> Create();
  // Process-wide switch; on by default. Off stands for a system without
  // transactions, where the swap goes step by step.
  static void SetAvailable(bool available);
  static bool IsAvailable();

  // Remembers a folder whose entries this transaction changed.
  void Touch(const CString& path);
  // FALSE when a folder could not be made durable.
  BOOL Commit();
  void Rollback();

 private:
  std::vector<CString> m_arrFolders;
};

class CSafeFile : public CFile {
 public:
  CSafeFile();
  explicit CSafeFile(const CString& path);
  CSafeFile(const CSafeFile&) = delete;
  CSafeFile& operator=(const CSafeFile&) = delete;
  // A safe write still open is closed as incomplete (the old file stays).
  ~CSafeFile() override;

  void SetPath(const CString& path) { m_strPath = path; }
  const CString& GetPath() const { return m_strPath; }
  // Safe mode is on after construction; off, the file is written in place.
  void SetSafeMode(BOOL on) { m_bSafeMode = on; }
  BOOL GetSafeMode() const { return m_bSafeMode; }
  UINT GetOpenFlags() const { return m_nFlags; }
  // P".$$_" while a safe write is open, empty otherwise.
  const CString& GetTempPath() const { return m_strTempPath; }
  const CString& GetSwapPath() const { return m_strSwapPath; }
  BOOL IsOpen() const { return m_hFile != CFile::hFileNull ? TRUE : FALSE; }

  // Opens the object's path. Safe writing happens when safe mode is on and
  // the flags hold modeCreate or modeWrite: the content then goes to a fresh
  // P".$$_". Leftovers of an earlier save are resolved first (see above).
  // FALSE when the file cannot be opened; the cause is in pError.
  BOOL Open(UINT nOpenFlags, CFileException* pError = nullptr);
  // Closes the file. complete is TRUE only when everything was written: a
  // safe write is then swapped in, and the result says whether P now holds
  // the new content (FALSE: the swap failed, it is logged, and P".$$$" waits
  // for the next Open). With FALSE the old file stays and the new content is
  // left as P".$$_". A failed flush throws CFileException(diskFull) without
  // swapping; the file is closed all the same, and a later Close(FALSE) only
  // logs. Reads and in-place writes return TRUE.
  BOOL Close(BOOL complete);

  // One line from the text stream without its LF; FALSE at the end of the
  // file. A read error throws CFileException(genericException) with the
  // path. Needs a file opened with typeText (else CNotSupportedException).
  BOOL ReadString(CString& line);
  // Writes the text to the text stream (no line end is added); a failed
  // write throws CFileException(diskFull) with the path. Without a text
  // stream the text goes to the file as UTF-16LE (typeUnicode) or code page
  // 932 bytes, untranslated.
  void WriteString(LPCTSTR text);
  // The same for text of any content: all of its characters are written,
  // a NUL among them too.
  void WriteString(const CString& text);

  // Remove a file when it exists / move source to target when the source
  // exists and the target does not. With a transaction the move is the
  // atomic rename(2) and may replace the target. Up to 3 attempts, the
  // retry delay apart; the last failure is logged and thrown on.
  static void Remove(const CString& path, CFileTransaction* pTransaction = nullptr);
  static void Rename(const CString& source, const CString& target, CFileTransaction* pTransaction = nullptr);
  // The file's status is readable.
  static BOOL Exists(const CString& path, CFileTransaction* pTransaction = nullptr);
  // The part of the path after its last '/' (or '\'), as narrow text for
  // log lines.
  static CStringA FileNameForLogA(const CString& path);
  // One line from an archive; when that throws, the exception's own report
  // is shown and FALSE returned.
  static BOOL ReadArchiveLine(CArchive& ar, CString& line);

  // The wait between attempts of Remove and Rename (1000 ms by default).
  static void SetRetryDelay(DWORD milliseconds);

  // A hook called with a step number at each point of a safe write where a
  // crash would leave a different set of files (tests kill the process
  // there). nullptr (the default) for none.
  using StepHook = void (*)(int step);
  static void SetStepHook(StepHook hook);

 private:
  // The file's own Open (of a path given at the call) and Close (that
  // cannot say whether the content is complete) are not for this class:
  // named here, out of reach, they are neither hidden by mistake nor
  // called through it.
  using CFile::Close;
  using CFile::Open;

  BOOL IsSafeWrite(UINT flags) const;
  void ResolveLeftovers();
  void ReportLeftover(const CStringA& message);
  // Swaps P".$$$" in for P; FALSE (logged as a failure of Open or of
  // Close) when it failed.
  BOOL SwapIn(bool duringOpen);
  void CloseHandleQuietly();

  std::unique_ptr<CSafeTextStream> m_pStream;
  CString m_strPath;
  UINT m_nFlags = 0;
  BOOL m_bSafeMode = TRUE;
  CString m_strTempPath;
  CString m_strSwapPath;
};
