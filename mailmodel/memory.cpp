/*
 * Keeps appended bytes in an anonymous block or in a temporary file behind one set of pointers and
 * counters. Every append ends in AppendRaw, which copies behind m_pWrite, lets Grow enlarge the
 * mapping, and at the ceiling has SpillToFile move everything to disk, where WriteToFile carries
 * on. GetData maps that file only when asked, and the next write drops the view. Blocks come from
 * TakeKeptMapping and go back through GiveKeptMapping, so their pages can serve a later buffer.
 */
#include "mailmodel/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/app_services.h"
#include "core/util.h"
#include "mailbase/kept_mappings.h"
#include "mailmodel/mail_model_log.h"
#include "platform/file.h"

namespace {

// Shared by all buffers and read only when AllocateMemory makes a new block; lowering it does not
// touch blocks already held, which Alloc may still rewind.
std::atomic<ULONGLONG> g_commitLimit{std::numeric_limits<ULONGLONG>::max()};


// The system's text for an errno value.
CStringA ErrorText(int err) {
  // GetLastErrorTextA takes no argument, so the value travels through errno. Callers save errno
  // first, before another call can overwrite it.
  errno = err;
  return GetLastErrorTextA();
}

}  // namespace

void CMemory::SetCommitLimit(ULONGLONG bytes) { g_commitLimit.store(bytes); }
ULONGLONG CMemory::GetCommitLimit() { return g_commitLimit.load(); }

CMemory::CMemory() = default;

CMemory::~CMemory() { Release(false); }

BOOL CMemory::Alloc(DWORD size) {
  // m_uCapacity is the ceiling, not the mapped length, so a block that has grown is rewound at its
  // present length. A buffer in file mode does not pass this test: its file is removed and memory
  // is tried again.
  if (m_mode == Mode::MEMORY && m_uCapacity >= size) {
    m_pWrite = m_pBase;
    m_nSize = 0;
    m_bFailed = false;
    m_strMessage.Empty();
    return TRUE;
  }
  Free();
  m_bFailed = false;
  if (AllocateMemory(size)) {
    m_mode = Mode::MEMORY;
    CStringA line;
    line.Format("CMemory::Alloc() : succeeded: Mode::MEMORY (%d)", m_uCapacity);
    MailModelLog(line);
    m_strMessage += "; ";
    m_strMessage += line;
  } else if (CreateFile()) {
    m_mode = Mode::FILE;
    CStringA line("CMemory::Alloc() : retry alloc, succeeded: Mode::FILE");
    MailModelLog(line);
    m_strMessage += "; ";
    m_strMessage += line;
  } else {
    m_mode = Mode::NONE;
    CStringA line("CMemory::Alloc() : file mode also failed.");
    MailModelLog(line);
    m_strMessage += "; ";
    m_strMessage += line;
  }
  return m_mode != Mode::NONE ? TRUE : FALSE;
}

BOOL CMemory::AllocateMemory(DWORD size) {
  if (m_mode != Mode::NONE) Release(false);
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  ULONGLONG capacity = m_uCapacity;
  if (size != 0) {
    ULONGLONG p = static_cast<ULONGLONG>(page);
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 = 2 pages,
    // 8192 bytes. The 64-bit arithmetic keeps sizes near 4 GB from wrapping to a small number.
    capacity = (static_cast<ULONGLONG>(size) + p - 1) / p * p;
  }
  int err = 0;
  void* block = MAP_FAILED;
  ULONGLONG first = 0;
  // m_uCapacity is 32 bits wide, so a size that rounds up past 0xFFFFFFFF is refused here instead
  // of being cut off by the cast below.
  if (capacity == 0 || capacity > 0xFFFFFFFFull || capacity > g_commitLimit.load()) {
    err = ENOMEM;
  } else {
    // The work size is a ceiling, not what most mails need: the mapping
    // starts small and grows as the data does (Grow).
    // The pages of the block a previous mail gave back are taken first.
    first = std::min<ULONGLONG>(capacity, kFirstCommitBytes);
    size_t mapped = 0;
    block = TakeKeptMapping(static_cast<size_t>(first), static_cast<size_t>(capacity), &mapped);
    if (block == MAP_FAILED) err = errno;
    // The mapping's real length replaces the length asked for; m_pEnd, and later Grow and
    // GiveKeptMapping, depend on it.
    first = mapped;
  }
  if (block == MAP_FAILED) {
    m_strMessage.Format("CMemory::AllocateMemory() : alloc failed: (%d) %s", static_cast<DWORD>(capacity),
                        ErrorText(err));
    MailModelLog(m_strMessage);
    return FALSE;
  }
  m_mode = Mode::MEMORY;
  m_uCapacity = static_cast<DWORD>(capacity);
  m_pBase = static_cast<BYTE*>(block);
  m_pEnd = m_pBase + first;
  m_pWrite = m_pBase;
  m_nSize = 0;
  m_strMessage.Format("CMemory::AllocateMemory(%d) : succeeded.", m_uCapacity);
  return TRUE;
}

BOOL CMemory::CreateFile() {
  CString dir = App().GetDataDir();
  int fd = -1;
  int err = 0;
  if (dir.IsEmpty()) {
    // Without a data folder the file would land in the working folder.
    err = ENOENT;
  } else {
    if (dir[dir.GetLength() - 1] != L'/') dir += L'/';
    // mkostemps overwrites the six X in place, so the real name is read back from path afterwards.
    // The 4 passed to it is the length of ".tmp", the part behind the X that must stay.
    std::string path = AfxPathToNative(dir + L"_T_XXXXXX.tmp");
    // mkostemps creates the file with mode 0600 under a name no other
    // process holds.
    fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) {
      err = errno;
    } else {
      m_strFilePath = FromUtf8(CStringA(path.c_str()));
    }
  }
  // Up to this point a failure has changed nothing but m_strMessage. SpillToFile relies on that to
  // keep its block and size.
  if (fd < 0) {
    m_strMessage.Format("CMemory::CreateFile() : create tmpfile failed : % s", ErrorText(err));
    MailModelLog(m_strMessage);
    return FALSE;
  }
  if (m_mode == Mode::MEMORY && m_pBase) GiveKeptMapping(m_pBase, static_cast<size_t>(m_pEnd - m_pBase));
  m_mode = Mode::FILE;
  m_pBase = nullptr;
  m_pEnd = nullptr;
  m_pWrite = nullptr;
  m_nMapped = 0;
  m_hFile = fd;
  m_nSize = 0;
  m_strMessage.Empty();
  return TRUE;
}

BOOL CMemory::CreateMapFile() {
  struct stat st {};
  if (m_hFile < 0 || fstat(m_hFile, &st) != 0 || st.st_size <= 0) {
    // A view of an empty file cannot be made (nor can one without a file).
    int err = (m_hFile < 0) ? EBADF : (st.st_size <= 0 ? EINVAL : errno);
    CloseFile();
    m_strMessage.Format("CMemory::CreateMapFile() : create mapfile failed: %s", ErrorText(err));
    MailModelLog(m_strMessage);
    return FALSE;
  }
  size_t length = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_hFile, 0);
  if (view == MAP_FAILED) {
    int err = errno;
    m_strMessage.Format("CMemory::CreateMapFile() : map failed: %s", ErrorText(err));
    MailModelLog(m_strMessage);
    CloseFile();
    return FALSE;
  }
  m_pBase = static_cast<BYTE*>(view);
  // The view covers the file's length at this moment. It cannot fall behind the data, because
  // WriteToFile unmaps before it writes and the next GetData maps again.
  m_nMapped = length;
  m_strMessage.Empty();
  return TRUE;
}

BOOL CMemory::Append(const char* text) {
  if (!text) text = "";
  return AppendRaw(text, std::strlen(text), 1);
}

BOOL CMemory::Append(const CStringA& bytes) {
  return AppendRaw(bytes.GetString(), static_cast<size_t>(bytes.GetLength()), 0);
}

BOOL CMemory::AppendBytes(std::string_view bytes) { return AppendRaw(bytes.data(), bytes.size(), 0); }

BOOL CMemory::Append(const wchar_t* text) {
  if (!text) text = L"";
  // Two bytes per character, as the stored format of wide text has it
  // (UTF-16LE code units).
  size_t chars = std::wcslen(text);
  std::string bytes;
  bytes.reserve(chars * 2);
  for (size_t i = 0; i < chars; ++i) {
    unsigned v = static_cast<unsigned>(text[i]);
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return AppendRaw(bytes.data(), bytes.size(), 2);
}

void CMemory::Fail(const CStringA& message) {
  m_bFailed = true;
  m_strMessage = message;
  MailModelLog(m_strMessage);
}

BOOL CMemory::AppendRaw(const void* data, size_t n, size_t terminatorBytes) {
  if (m_mode == Mode::NONE) {
    m_bFailed = true;
    return FALSE;
  }
  // Once an append has failed, later ones are refused too, even if they would fit, since they
  // would land behind a gap.
  if (m_bFailed) return FALSE;
  // Subtracting keeps the test from overflowing, as m_nSize never exceeds kMaxDataBytes. With
  // m_nSize at 0x7FFFFFF0, 15 more bytes are accepted and 16 are refused.
  if (n > kMaxDataBytes - m_nSize) {
    CStringA message;
    message.Format("CMemory::Append() : data beyond %u bytes refused (%u + %llu)", kMaxDataBytes, m_nSize,
                   static_cast<ULONGLONG>(n));
    Fail(message);
    return FALSE;
  }
  if (m_mode == Mode::MEMORY) {
    // In memory the data keeps a terminator (or at least one free byte)
    // behind it, for callers that read it as a string.
    size_t room = static_cast<size_t>(m_pEnd - m_pWrite);
    // "abc" needs 4 bytes as a narrow string, 8 as a wide one (6 plus a two-byte zero), and 4 as
    // raw bytes.
    size_t need = n + (terminatorBytes ? terminatorBytes : 1);
    // Grow may move the block, so the room is computed again from the new pointers.
    if (need > room && Grow(need)) room = static_cast<size_t>(m_pEnd - m_pWrite);
    if (need <= room) {
      if (n) std::memcpy(m_pWrite, data, n);
      // The free byte is zero as well: the block's pages may have served an
      // earlier buffer, and a reader of the data as a string must stop there.
      std::memset(m_pWrite + n, 0, terminatorBytes ? terminatorBytes : 1);
      // Moves past the data only, so the next append overwrites the terminator and no zero is left
      // between two pieces.
      m_pWrite += n;
      m_nSize += static_cast<UINT>(n);
      m_strMessage.Empty();
      return TRUE;
    }
    // The data outgrows the block: move what is there to a file and go on
    // there rather than drop anything.
    if (!SpillToFile()) return FALSE;
  }
  return WriteToFile(data, n);
}

BYTE* CMemory::Room(size_t n) {
  if (m_mode != Mode::MEMORY || m_bFailed || n > kMaxDataBytes - m_nSize) return nullptr;
  const size_t need = n + 1;  // the zero byte behind the data, as AppendRaw keeps it
  // A failed Grow leaves the block as it was and does not set m_bFailed, so the caller can still
  // append the bytes, which may spill to the file.
  if (need > static_cast<size_t>(m_pEnd - m_pWrite) && !Grow(need)) return nullptr;
  return m_pWrite;
}

// Must follow a successful Room. The zero written behind the data fits even when k equals n,
// because Room reserved n + 1 bytes.
void CMemory::CommitRoom(size_t k) {
  m_pWrite += k;
  m_nSize += static_cast<UINT>(k);
  *m_pWrite = 0;
  m_strMessage.Empty();
}

bool CMemory::Grow(size_t need) {
  const size_t mapped = static_cast<size_t>(m_pEnd - m_pBase);
  const size_t used = static_cast<size_t>(m_pWrite - m_pBase);
  const size_t capacity = m_uCapacity;
  if (need > capacity - used) return false;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  const size_t p = static_cast<size_t>(page);
  // At least doubles, so many small appends cause few remaps. With 1048576 bytes mapped, 1000000
  // used and 100001 needed, the rounded need is 1101824, so doubling to 2097152 wins; the ceiling
  // then limits the result.
  size_t want = std::max(mapped * 2, (used + need + p - 1) / p * p);
  want = std::min(want, capacity);
  // A failed mremap leaves the old mapping in place, so the pointers are changed only after
  // success. After a move, addresses taken earlier from GetData or Room are invalid.
  void* moved = mremap(m_pBase, mapped, want, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return false;
  m_pBase = static_cast<BYTE*>(moved);
  m_pWrite = m_pBase + used;
  m_pEnd = m_pBase + want;
  return true;
}

// Saves the block, its length and the size in locals first, because a successful CreateFile clears
// those members.
BOOL CMemory::SpillToFile() {
  BYTE* block = m_pBase;
  const size_t mapped = static_cast<size_t>(m_pEnd - m_pBase);
  DWORD capacity = m_uCapacity;
  UINT size = m_nSize;
  // CreateFile would release the block: detach it first, it is copied and
  // released below.
  m_mode = Mode::NONE;
  if (!CreateFile()) {
    // The block is still held and complete; restoring the mode lets Release give it back later.
    m_mode = Mode::MEMORY;
    m_bFailed = true;
    CStringA message;
    message.Format("CMemory::Append() : data beyond %u bytes could not move to a file: %s", capacity, m_strMessage);
    m_strMessage = message;
    MailModelLog(m_strMessage);
    return FALSE;
  }
  // CreateFile has set m_nSize to 0, so this write starts at offset 0 and brings the count back to
  // size.
  BOOL ok = WriteToFile(block, size);
  GiveKeptMapping(block, mapped);
  if (ok) {
    CStringA line;
    line.Format("CMemory::Append() : data beyond %u bytes, continued in Mode::FILE", capacity);
    MailModelLog(line);
  }
  return ok;
}

BOOL CMemory::WriteToFile(const void* data, size_t n) {
  Unmap();
  if (m_hFile < 0) {
    Fail(CStringA("CMemory::Append() : file write failed: ") + ErrorText(EBADF));
    return FALSE;
  }
  const BYTE* p = static_cast<const BYTE*>(data);
  size_t done = 0;
  while (done < n) {
    // Writes at an explicit offset taken from m_nSize, so the descriptor's own position plays no
    // part. A short write goes round again for the rest.
    ssize_t w = pwrite(m_hFile, p + done, n - done, static_cast<off_t>(m_nSize) + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = (w == 0) ? ENOSPC : errno;
      // Counts the bytes that did reach the file before the error, so m_nSize still matches what
      // was written.
      m_nSize += static_cast<UINT>(done);
      Fail(CStringA("CMemory::Append() : file write failed: ") + ErrorText(err));
      return FALSE;
    }
    done += static_cast<size_t>(w);
  }
  m_nSize += static_cast<UINT>(n);
  m_strMessage.Empty();
  return TRUE;
}

void CMemory::Clear() {
  m_bFailed = false;
  // An empty buffer keeps its storage as it is, which avoids replacing a temporary file that holds
  // nothing.
  if (m_nSize == 0) return;
  if (m_mode == Mode::FILE) {
    Unmap();
    CloseFile();
    if (!m_strFilePath.IsEmpty()) unlink(AfxPathToNative(m_strFilePath).c_str());
    m_strFilePath.Empty();
    if (!CreateFile()) {
      m_mode = Mode::NONE;
      m_nSize = 0;
      return;
    }
    m_strMessage = "CMemory::Clear() : file recreated.";
  } else if (m_mode == Mode::MEMORY) {
    m_strMessage = "CMemory::Clear() : pointer reset.";
  }
  // After a file was recreated both pointers are null; in memory this rewinds to the start of the
  // block, which stays mapped at its grown length.
  m_pWrite = m_pBase;
  m_nSize = 0;
}

BYTE* CMemory::GetData() {
  if (m_mode == Mode::FILE && m_nMapped == 0) {
    if (!CreateMapFile()) return nullptr;
  }
  return m_pBase;
}

void CMemory::Unmap() {
  // The mode matters here: in memory mode m_pBase points to the block, which must go back through
  // GiveKeptMapping.
  if (m_mode == Mode::FILE && m_nMapped != 0) {
    munmap(m_pBase, m_nMapped);
    m_pBase = nullptr;
    m_nMapped = 0;
  }
}

void CMemory::CloseFile() {
  if (m_hFile >= 0) {
    close(m_hFile);
    m_hFile = -1;
  }
}

void CMemory::Free() { Release(true); }

// Resets storage and size but leaves m_uCapacity, so Alloc(0) asks for the same ceiling again, and
// m_bFailed, which Alloc and Clear reset.
void CMemory::Release(bool report) {
  if (m_mode == Mode::MEMORY) {
    if (m_pBase) {
      GiveKeptMapping(m_pBase, static_cast<size_t>(m_pEnd - m_pBase));
      if (report) {
        m_strMessage = "CMemory::Free() : virtual mem is freed.";
        MailModelLog(m_strMessage);
      }
    }
  } else if (m_mode == Mode::FILE) {
    Unmap();
    CloseFile();
    if (!m_strFilePath.IsEmpty()) unlink(AfxPathToNative(m_strFilePath).c_str());
    if (report) {
      m_strMessage = "CMemory::Free() : mem map file is deleted.";
      MailModelLog(m_strMessage);
    }
  }
  m_mode = Mode::NONE;
  m_strFilePath.Empty();
  m_pBase = nullptr;
  m_pEnd = nullptr;
  m_pWrite = nullptr;
  m_nMapped = 0;
  m_nSize = 0;
}
