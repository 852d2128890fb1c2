// CLogFile: a text log built on CDataFile. Each line becomes a timestamped
// record "YYYY/MM/DD hh:mm:ss,<ms since the previous record>,<thread>, text"
// (with a tag column for the extended log), passwords after "[PASS " are
// masked, records wait in a pending buffer until the file name is set,
// titled blocks of raw text can be written (mail log), the file rotates
// into numbered generations by size, and it can be rewritten keeping only
// recent lines or blocks.
//
// The files are UTF-8 text (the spam log's wide lines included). Narrow
// text given to a log is UTF-8, or the program's ANSI text (code page 932),
// which the record turns into UTF-8; a mail log block's raw lines are
// written as they came.
//
// A write that meets a sharing conflict or a failed write is tried again
// later; on the GUI thread (a thread that runs a message loop) the retry
// is a call of that loop after the wait instead of a sleep, and records
// written meanwhile wait behind the first, so the order holds. A write
// whose last try fails is reported as before and its records are lost.
//
// Any thread may log; each object serialises its file with its own lock,
// so records never interleave within a line. The free LogPrintf calls are
// the ordinary way to log; each caller tests the application's switch first.
#pragma once

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_file.h"
#include "platform/cstring.h"

class CLogFile : public CDataFile {
 public:
  CLogFile();
  ~CLogFile() override;

  // Formats text as a record (no tag); appends it, or keeps it in the
  // pending buffer while the object has no file name.
  void WriteLine(const CStringA& text);
  void BufferLine(const CStringA& text);
  void FlushBuffer();
  // Replaces each element by its record, appends all in one open-write-close
  // and empties the array: the same bytes as WriteLine for each element
  // (pending buffer included), with one open of the file.
  void WriteLines(std::vector<CStringA>& lines);
  // One block: separator line, a record of the title, the raw lines, an
  // empty line. Nothing is written when the open fails.
  void WriteBlock(const CStringA& title, const std::vector<CStringA>& lines);
  // The same block with its lines as one text, each line followed by LF.
  void WriteBlockText(const CStringA& title, std::string_view lines);
  // Records formatted straight into the bytes the file gets, for a thread
  // that logs many lines and writes them together (the received lines of
  // a receive pass): no string of its own per record, and no second copy
  // for the line ends when they are written.
  class CRecordBatch {
   public:
    bool IsEmpty() const { return m_bytes.empty(); }

   private:
    friend class CLogFile;
    std::string m_bytes;
    bool m_bCrLf = false;  // the bytes carry the text mode's CR LF
  };
  // The record of text (no tag) at the end of the batch: the bytes
  // WriteLine(text) would write.
  void AppendRecord(CRecordBatch& batch, std::string_view text) { AppendRecord(batch, {text}, -1); }
  // The same for the text made of parts, one after another, so that a
  // caller that frames a text need not build it first.
  void AppendRecord(CRecordBatch& batch, std::initializer_list<std::string_view> parts) {
    AppendRecord(batch, parts, -1);
  }
  // Appends the batch in one write, as WriteAndClearLines does (nothing
  // when the log has no name), and empties it.
  void WriteBatch(CRecordBatch& batch);
  // A batch keeps at most this much capacity once written: one large pass
  // must not hold its size for the rest of the access.
  static constexpr size_t kKeptBatchBytes = 4u << 20;

  // Per-access record arrays of the access threads.
  void AppendRecordToArray(std::vector<CStringA>& records, const CStringA& text, int tag);
  void WriteAndClearLines(std::vector<CStringA>& records);
  void ClearLines(std::vector<CStringA>& records);
  // Appends one tagged record at once (never through the pending buffer).
  void WriteTagged(const CStringA& text, int tag);

  // The record line for text, with a tag column unless tag is -1, masked
  // and ending in LF.
  CStringA FormatRecord(const CStringA& text, int tag);
  // Appends a record's prefix: "time,%6lu,%5X, " or, with a tag other than
  // -1, "time,%6lu,%5X,%5d, " (elapsed ms, thread id, tag). Written by hand:
  // every record of a fetch's log would go through printf.
  static void AppendRecordPrefix(std::string& out, const char* time, unsigned long elapsedMs, unsigned thread,
                                 int tag);
  // Local time now plus days as "%Y/%m/%d %H:%M:%S".
  static CStringA GetTimeText(int days);
  // Replaces what follows "[PASS " up to the last "]" (or the end) by '*'.
  static void MaskPassword(CStringA& record);
  // The same on the record that starts at `from` and runs to the end of out.
  static void MaskPassword(std::string& out, size_t from);

  void SetRotation(int generations, int sizeKB);
  void SetCleanUp(int keepDays, int sizeKB);
  void Rotate() override;
  void RotateAlways();
  // Generation k of this log: the number goes before the extension.
  CString GetGenerationPath(int k) const;

  void CleanUpLine();
  void CleanUpBlock();
  // Keeps the file near its clean-up size while it is written: once a write
  // leaves it longer than kCleanUpSlack times that size, the clean-up of
  // the kind given runs at once, so a long access (a large box fetched for
  // an hour) does not grow the log until the next hourly clean-up. Each
  // clean-up reads what was written since the last one and about the kept
  // part once, so the cost per byte logged stays the same however long the
  // access. Off (None) by default; set with SetCleanUp, before the log is
  // shared with other threads.
  enum class CleanUpKind { None, Lines, Blocks };
  void SetCleanUpWhileWriting(CleanUpKind kind) { m_eCleanUpWhileWriting = kind; }
  static constexpr int kCleanUpSlack = 2;

  // While held, the file stays open between writes; every record still
  // reaches the file when it is written, so a crash loses nothing. A
  // thread that logs many single lines in a short while (a receive pass,
  // one fetched mail) holds its logs so that it opens each once. Holds
  // nest and may come from several threads; the last release closes.
  void Hold();
  void Release();
  class CHold {
   public:
    explicit CHold(CLogFile& log) : m_log(log) { m_log.Hold(); }
    ~CHold() { m_log.Release(); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

   private:
    CLogFile& m_log;
  };

  size_t GetPendingCount() const { return m_arrPending.size(); }
  // Bytes waiting for a retry on the GUI thread's loop.
  size_t GetDeferredBytes() const { return m_deferred.size(); }
  const CString& GetSeparator() const { return m_strSeparator; }

  // Every close forgets that the handle appends by itself.
  void Close() override;
  void Abort() override;

 private:
  // Rotates and opens for appending, or finds the file still open from an
  // earlier write; then every write lands at the file's end. Call with the
  // lock held.
  bool OpenAtEnd();
  void AppendRecords(const std::vector<CStringA>& records);
  // Appends the texts, one after another, with the file's own line ends;
  // opens the file unless a hold keeps it open, and closes it unless held.
  // Call with the lock held.
  void AppendTexts(std::initializer_list<std::string_view> texts);
  void AppendTexts(const std::vector<CStringA>& texts);
  // Opens the file unless a hold keeps it open, runs write (which throws
  // CFileException on failure), closes unless held. Call with the lock held.
  template <typename WriteStep>
  void AppendThroughHold(WriteStep write);
  template <typename Texts>
  void WriteEncoded(const Texts& texts);
  // Writes bytes that are already in the file's form; a failed write is
  // tried once more on a fresh handle, then throws.
  void WriteFileBytes(std::string_view bytes);
  // The record of text as FormatRecord makes it (masked, LF last) at the
  // end of out.
  void AppendRawRecord(std::string& out, std::string_view text, int tag);
  void AppendRawRecord(std::string& out, std::initializer_list<std::string_view> parts, int tag);
  void AppendRecord(CRecordBatch& batch, std::initializer_list<std::string_view> parts, int tag);
  // One record written at once; call with the lock held and a name set.
  void WriteSingle(std::string_view text, int tag);
  // Writes the batch; call with the lock held.
  void WriteBatchLocked(CRecordBatch& batch);
  // Whether a file opened with the open flags translates LF to CR LF.
  bool OpensWithCrLf() const;
  // The retries of the GUI thread. A write may be put off where this
  // thread may not wait and the bytes take the one write path that can
  // hold them (8-bit text).
  bool CanDefer() const;
  enum class RetryKind { Open, Write };
  // Keeps what write produces, in the file's form, behind what waits.
  template <typename WriteStep>
  void Defer(WriteStep write);
  // Arms the loop's call for the next try unless one is armed.
  void ScheduleRetry(RetryKind kind, DWORD ms);
  void OnRetryTimer();
  // Writes what waits; on the GUI thread a failed try with tries left is
  // put off again, the last is reported. Call with the lock held.
  void RetryDeferred();

  std::atomic<int> m_nRecordCount{0};
  std::atomic<long long> m_nPrevClock{0};
  BOOL m_bRotation = FALSE;
  int m_nGenerations = 5;
  int m_nRotationSize = 2097152;
  int m_nKeepDays = 1;
  int m_nCleanUpSize = 1048576;
  CString m_strSeparator;
  std::vector<CStringA> m_arrPending;
  bool m_bRotating = false;
  CleanUpKind m_eCleanUpWhileWriting = CleanUpKind::None;
  bool m_bCleaningUp = false;
  // After a write: the clean-up once the file has passed its slack.
  void CleanUpIfOverSlack();
  int m_nHolds = 0;
  // The open handle whose writes the system puts at the end (O_APPEND), so
  // that a held file needs no seek before each record; -1 when none.
  int m_nAppendHandle = -1;
  std::string m_strEncoded;  // the bytes of one write, kept for the next
  CRecordBatch m_single;     // the record of one WriteLine or WriteTagged
  bool m_bSingleBusy = false;
  // Bytes in the file's form that wait for a retry, the kind of the retry,
  // the tries made and whether the loop's call is armed.
  std::string m_deferred;
  RetryKind m_retryKind = RetryKind::Open;
  int m_nRetryTries = 0;
  bool m_bRetryArmed = false;
  bool m_bCapture = false;  // WriteFileBytes keeps the bytes instead
  // What the loop's call finds this object by; gone with the object.
  std::shared_ptr<CLogFile*> m_self;
};

// The free logging calls. Wide text goes into the record as UTF-8.
template <typename... A>
void LogPrintf(CLogFile& log, const char* fmt, const A&... args) {
  log.WriteLine(CStringA(FormatUtf8(fmt, args...)));
}
template <typename... A>
void LogPrintfW(CLogFile& log, const wchar_t* fmt, const A&... args) {
  log.WriteLine(ToUtf8(CString(FormatW(fmt, args...))));
}
template <typename... A>
void LogPrintfTagged(CLogFile& log, int tag, const char* fmt, const A&... args) {
  log.WriteTagged(CStringA(FormatUtf8(fmt, args...)), tag);
}
template <typename... A>
void LogPrintfToBuffer(CLogFile& log, const wchar_t* fmt, const A&... args) {
  log.BufferLine(ToUtf8(CString(FormatW(fmt, args...))));
}
inline void LogFlush(CLogFile& log) { log.FlushBuffer(); }
inline void LogWriteLines(CLogFile& log, std::vector<CStringA>& lines) { log.WriteLines(lines); }
inline void LogWriteBlock(CLogFile& log, const CStringA& title, const std::vector<CStringA>& lines) {
  log.WriteBlock(title, lines);
}
