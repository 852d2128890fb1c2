// CMemory: the buffer that receives decoded mail data (one attachment at a
// time, or a part's text when joining its lines as a string failed). It
// holds one block of memory of up to the configured work size, mapped
// small at first and grown as the data needs, and reuses it for every
// attachment of a mail; when the block cannot be had, or the data outgrows
// the work size, the data goes to a temporary file in the data folder
// ("_T_" prefix, mode 0600), which GetData maps into memory after the last
// append.
//
// The buffer never hands out shortened data: an append that it cannot hold
// (no storage, a failed file write, more than kMaxDataBytes) is refused,
// recorded in m_strMessage and the logs, and leaves HasFailed() true until
// the next Alloc or Clear, so no later append can leave a hole. A caller
// that sees Append return FALSE, or HasFailed() after its appends, treats
// the data as unusable.
//
// Calling order: Alloc, Append (and Clear) any number of times, GetData with
// GetSize, Free. The destructor frees what Free would (without logging).
// One object is used by one thread at a time; no locking.
#pragma once

#include <string_view>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CMemory : public CObject {
 public:
  enum class Mode : int { NONE = 0, MEMORY = 1, FILE = 2 };

  // The work size a fresh buffer commits for Alloc(0) ("DecodeWorkMemory").
  static constexpr DWORD kDefaultCapacity = 52428800;
  // The most data one run of appends may hold.
  static constexpr DWORD kMaxDataBytes = 0x7FFFFFFF;

  CMemory();
  CMemory(const CMemory&) = delete;
  CMemory& operator=(const CMemory&) = delete;
  ~CMemory() override;

  // Ready for a new run of appends: rewinds a committed block that is large
  // enough, else commits a new one (size rounded up to whole pages; 0 keeps
  // the current capacity), else creates the temporary file. FALSE only when
  // both failed; m_strMessage then tells why (callers log it when it is not
  // empty).
  BOOL Alloc(DWORD size);
  BOOL AllocateMemory(DWORD size);
  BOOL CreateFile();
  BOOL CreateMapFile();

  // Appends a zero-terminated narrow string (in memory its zero byte is
  // kept after the data, not counted), bytes that may hold zeros, or a
  // zero-terminated wide string as two bytes per character (its zero
  // character kept after the data in memory). FALSE when the data was not
  // taken (see above).
  [[nodiscard]] BOOL Append(const char* text);
  [[nodiscard]] BOOL Append(const CStringA& bytes);
  [[nodiscard]] BOOL Append(const wchar_t* text);
  [[nodiscard]] BOOL Append(const CString& text) { return Append(text.GetString()); }
  [[nodiscard]] BOOL AppendBytes(std::string_view bytes);
  // Room for up to n more bytes written in place, for a decoder that knows
  // only a bound of its output: null when the data is not held in memory,
  // would pass kMaxDataBytes or cannot grow there (the caller then appends
  // its bytes instead, which takes every other way). CommitRoom(k) keeps
  // the first k bytes written, k at most n. Valid until the next call.
  BYTE* Room(size_t n);
  void CommitRoom(size_t k);

  // Drops the data and starts again at the beginning of the same storage
  // (a new temporary file in file mode). Nothing happens when it is empty.
  void Clear();

  // The data (GetSize() bytes; no terminator is promised in file mode).
  // Maps the file on the first call in file mode. Null without storage or
  // when the mapping failed. Valid until the next Append, Clear, Alloc or
  // Free.
  BYTE* GetData();
  UINT GetSize() const { return m_nSize; }

  void Free();

  Mode GetMode() const { return m_mode; }
  DWORD GetCapacity() const { return m_uCapacity; }
  BOOL HasFailed() const { return m_bFailed ? TRUE : FALSE; }
  // The temporary file in file mode, else empty.
  const CString& GetFilePath() const { return m_strFilePath; }

  // The largest block AllocateMemory may commit; a larger one fails as if
  // the system had refused it. Unlimited by default. Lets a host cap the
  // memory of its parsers, and tests reach the file fall-back.
  static void SetCommitLimit(ULONGLONG bytes);
  static ULONGLONG GetCommitLimit();

  // Text of the last status or failure; empty after an operation that
  // succeeded quietly.
  CStringA m_strMessage;

 private:
  // The block's first mapping; it doubles from there up to the work size.
  static constexpr size_t kFirstCommitBytes = size_t{1} << 20;

  BOOL AppendRaw(const void* data, size_t n, size_t terminatorBytes);
  // Maps more of the block so that need more bytes fit, up to the work
  // size; false when they cannot (the caller moves to the file).
  bool Grow(size_t need);
  BOOL WriteToFile(const void* data, size_t n);
  BOOL SpillToFile();
  void Unmap();
  void CloseFile();
  void Release(bool report);
  void Fail(const CStringA& message);

  Mode m_mode = Mode::NONE;
  DWORD m_uCapacity = kDefaultCapacity;
  UINT m_nSize = 0;
  bool m_bFailed = false;
  CString m_strFilePath;
  int m_hFile = -1;
  size_t m_nMapped = 0;   // length of the file's view, 0 when not mapped
  BYTE* m_pBase = nullptr;
  BYTE* m_pEnd = nullptr;
  BYTE* m_pWrite = nullptr;
};
