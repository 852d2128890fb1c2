/*
 * Reads and writes a little-endian binary stream over a CFile, through one buffer that serves one
 * direction per archive. When storing, m_nCur is the end of the pending bytes, which reach the
 * file when room runs out or on Flush; when loading, the unread bytes lie from m_nCur to m_nMax
 * and Ensure refills them. Escaped counts, strings and times are built on fixed-size integers, and
 * object graphs on top of those. A class or object is stored in full once and named by its index
 * afterwards, so the loader has to make the same calls in the same order as the writer. Bad data
 * and wrong use are reported by exceptions.
 */
#include "platform/archive.h"

#include <climits>
#include <cstring>
#include <type_traits>

#include "platform/codepage.h"

// A float is copied through a DWORD and a double through a ULONGLONG, so another size would
// overrun the copy or leave bits unset.
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "the stored format has IEEE float and double");

namespace {

constexpr WORD kNullTag = 0;
// Announces a class described in full right after the tag. Its top bit is set, so it passes
// ReadClass's test for a class as the indexed form does.
constexpr WORD kNewClassTag = 0xFFFF;
// Marks a 16-bit tag as a class index: class 5 is stored as 0x8005, while plain 5 means object 5.
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000u;
// Escape for an index that does not fit the short form: a DWORD with the index follows. Short
// indexes therefore end at 0x7FFE.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kTimeMarker = 0x8000000Au;
// Ensure cannot deliver more bytes than the buffer holds, so this floor also keeps room for the
// widest integer, 8 bytes.
constexpr size_t kMinBuffer = 128;
// Chunks in which string bodies are read, so that a lying length costs no
// more memory than the data that is really there.
constexpr size_t kStringChunk = 4096;

}  // namespace

CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested) {
  return ar.ReadObject(pClassRefRequested);
}

// Only the limit is set here; the buffer is allocated at first use. A size of 0 or less gives
// 4096, and 50 would be raised to 128.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*) : m_pFile(pFile), m_nMode(nMode) {
  if (!pFile) AfxThrowInvalidArgException();
  m_strFileName = pFile->GetFilePath();
  size_t size = nBufSize > 0 ? static_cast<size_t>(nBufSize) : 4096;
  if (size < kMinBuffer) size = kMinBuffer;
  m_nBufLimit = size;
  // Index 0 is taken by the null entry, so a stored tag of 0 resolves to a null pointer and real
  // entries start at 1.
  m_loadArray.push_back({EntryKind::Null, nullptr});
}

// Close may throw while writing the last bytes, and a destructor must not let that out. A caller
// who needs to know of a failed write calls Close itself first.
CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (...) {
      m_pFile = nullptr;
    }
  }
}

void CArchive::Throw(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

// The file pointer is null after Close or Abort, so any later read ends here with an exception
// instead of a null call.
void CArchive::CheckLoading() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (!IsLoading()) Throw(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (!IsStoring()) Throw(CArchiveException::readOnly);
}

// Classes and objects share one count, so this is checked before either gets an index.
void CArchive::CheckCount() const {
  if (m_nMapCount >= kMaxMapCount) Throw(CArchiveException::badIndex);
}

// Hands out the schema once: the stored value is reset, so a second call for the same object
// returns -1. Serialize should keep the result if it needs it twice.
UINT CArchive::GetObjectSchema() {
  UINT result = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return result;
}

// ---- buffer -------------------------------------------------------------

void CArchive::GrowBuffer(size_t size) {
  size = std::min(size, m_nBufLimit);
  if (size <= m_nBufSize) return;
  // Doubles from the present size: a first request for 300 goes 128, 256, 512, then is cut to the
  // limit if that is lower.
  size_t grown = m_nBufSize ? m_nBufSize : kMinBuffer;
  while (grown < size) grown *= 2;
  grown = std::min(grown, m_nBufLimit);
  // Allocated before any member changes, so a failed allocation leaves the archive as it was.
  auto buffer = std::make_unique_for_overwrite<BYTE[]>(grown);
  // Loading keeps just the unread part and moves it to the front; storing keeps everything pending
  // from offset 0.
  const size_t from = IsLoading() ? m_nCur : 0;
  const size_t to = IsLoading() ? m_nMax : m_nCur;
  if (to > from) std::memcpy(buffer.get(), m_buffer.get() + from, to - from);
  if (IsLoading()) {
    m_nMax -= m_nCur;
    m_nCur = 0;
  }
  m_buffer = std::move(buffer);
  m_nBufSize = grown;
}

// Makes n unread bytes lie in one piece at m_nCur, which may move them and change m_nCur. False
// means the data ended first; what is left stays readable. n must not exceed m_nBufLimit.
bool CArchive::Ensure(size_t n) {
  if (m_nMax - m_nCur >= n) return true;
  if (m_bEndOfFile) return false;
  if (!m_buffer) {
    // As large as what is left, when the file can say.
    size_t size = m_nBufLimit;
    try {
      const ULONGLONG length = m_pFile->GetLength();
      const ULONGLONG position = m_pFile->GetPosition();
      if (position <= length && length - position < size) size = static_cast<size_t>(length - position);
    } catch (CException&) {
      // a stream without a length is read in blocks of the full size
    }
    // The file may report nothing left and still deliver data, so the request itself is also a
    // lower bound.
    GrowBuffer(std::max(size, n));
  } else if (m_nBufSize < m_nBufLimit) {
    // Read to its end and more to come.
    GrowBuffer(std::max(m_nBufSize * 2, n));
  }
  // Moves the unread bytes to the front so that the free space behind them can take the rest of
  // the request.
  if (m_nCur > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_nCur, m_nMax - m_nCur);
    m_nMax -= m_nCur;
    m_nCur = 0;
  }
  // A file may return less than was asked for, so reading goes on until n bytes are there. It asks
  // for all the free space, to spare later reads.
  while (m_nMax < n) {
    UINT got = m_pFile->Read(m_buffer.get() + m_nMax, static_cast<UINT>(m_nBufSize - m_nMax));
    if (got == 0) {
      m_bEndOfFile = true;
      return false;
    }
    m_nMax += got;
  }
  return true;
}

// When loading this may read from the file, so TRUE means that no data is left, not just that the
// buffer has run dry.
BOOL CArchive::IsBufferEmpty() {
  if (IsStoring()) return m_nCur == 0 ? TRUE : FALSE;
  if (!m_pFile) return TRUE;
  return Ensure(1) ? FALSE : TRUE;
}

// Returns a short count at the end of the data instead of throwing; ReadExact is the variant that
// throws.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
  CheckLoading();
  if (nMax == 0) return 0;
  if (!lpBuf) AfxThrowInvalidArgException();
  BYTE* out = static_cast<BYTE*>(lpBuf);
  size_t done = 0;
  while (done < nMax) {
    size_t have = m_nMax - m_nCur;
    if (have > 0) {
      size_t n = std::min<size_t>(have, nMax - done);
      std::memcpy(out + done, m_buffer.get() + m_nCur, n);
      m_nCur += n;
      done += n;
      continue;
    }
    if (m_bEndOfFile) break;
    size_t want = nMax - done;
    // Reached only with the buffer drained, so bypassing it cannot put bytes out of order.
    // kMinBuffer stands in while no buffer exists.
    if (want >= std::max(m_nBufSize, kMinBuffer)) {
      // Large reads go straight to the caller's memory.
      UINT got = m_pFile->Read(out + done, static_cast<UINT>(want));
      if (got == 0) {
        m_bEndOfFile = true;
        break;
      }
      done += got;
    } else if (!Ensure(1)) {
      break;
    }
  }
  return static_cast<UINT>(done);
}

// The bytes before the end have already been consumed when this throws.
void CArchive::ReadExact(void* p, size_t n) {
  if (Read(p, static_cast<UINT>(n)) != n) Throw(CArchiveException::endOfFile);
}

void CArchive::FlushStoreBuffer() {
  if (m_nCur == 0) return;
  size_t n = m_nCur;
  // Reset before the write, so that after a failed write the destructor's Close does not send the
  // same bytes again.
  m_nCur = 0;
  m_pFile->Write(m_buffer.get(), static_cast<UINT>(n));
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  CheckStoring();
  if (nMax == 0) return;
  if (!lpBuf) AfxThrowInvalidArgException();
  const BYTE* in = static_cast<const BYTE*>(lpBuf);
  // Growing is preferred to flushing while the sum fits the limit. With a limit of 4096, 4000
  // bytes pending and 200 more, it does not fit: the 4000 are written out and the 200 start the
  // buffer anew.
  if (m_nBufSize - m_nCur < nMax && m_nCur + nMax <= m_nBufLimit) GrowBuffer(m_nCur + nMax);
  if (m_nBufSize - m_nCur >= nMax) {
    std::memcpy(m_buffer.get() + m_nCur, in, nMax);
    m_nCur += nMax;
    return;
  }
  FlushStoreBuffer();
  // The pending bytes went out just before, so writing a large block directly keeps the order.
  if (nMax >= m_nBufSize) {
    m_pFile->Write(in, nMax);
    return;
  }
  std::memcpy(m_buffer.get(), in, nMax);
  m_nCur = nMax;
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsStoring()) {
    FlushStoreBuffer();
    return;
  }
  // The file stands past what the caller has consumed. With 128 bytes buffered and 28 used, it is
  // moved back by 100, so that others can go on reading from the file at the archive's position.
  size_t ahead = m_nMax - m_nCur;
  m_nCur = m_nMax = 0;
  m_bEndOfFile = false;
  if (ahead > 0) m_pFile->Seek(-static_cast<LONGLONG>(ahead), CFile::current);
}

// Lets go of the CFile without closing it. The pointer is dropped even when Flush fails, so the
// destructor does not try again; a second call does nothing.
void CArchive::Close() {
  if (!m_pFile) return;
  try {
    Flush();
  } catch (...) {
    m_pFile = nullptr;
    throw;
  }
  m_pFile = nullptr;
}

// Drops pending bytes unwritten and does not move the file back over what was read ahead.
void CArchive::Abort() {
  m_pFile = nullptr;
  m_nCur = m_nMax = 0;
}

// Builds the value lowest byte first, whatever the machine's own order: bytes 34 12 give 0x1234.
// If too few bytes are left it throws without consuming them. WriteLittle is the mirror.
template <typename T>
T CArchive::ReadLittle() {
  CheckLoading();
  if (!Ensure(sizeof(T))) Throw(CArchiveException::endOfFile);
  std::make_unsigned_t<T> v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(m_buffer[m_nCur + i]) << (8 * i);
  m_nCur += sizeof(T);
  return static_cast<T>(v);
}

template <typename T>
void CArchive::WriteLittle(T v) {
  CheckStoring();
  BYTE bytes[sizeof(T)];
  auto u = static_cast<std::make_unsigned_t<T>>(v);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<BYTE>(u >> (8 * i));
  Write(bytes, sizeof(T));
}

// ---- primitives ---------------------------------------------------------

CArchive& CArchive::operator<<(BYTE v) {
  WriteLittle<BYTE>(v);
  return *this;
}
CArchive& CArchive::operator<<(WORD v) {
  WriteLittle<WORD>(v);
  return *this;
}
CArchive& CArchive::operator<<(DWORD v) {
  WriteLittle<DWORD>(v);
  return *this;
}
CArchive& CArchive::operator<<(ULONGLONG v) {
  WriteLittle<ULONGLONG>(v);
  return *this;
}
CArchive& CArchive::operator<<(float v) {
  DWORD bits;
  std::memcpy(&bits, &v, sizeof bits);
  return *this << bits;
}
CArchive& CArchive::operator<<(double v) {
  ULONGLONG bits;
  std::memcpy(&bits, &v, sizeof bits);
  return *this << bits;
}

CArchive& CArchive::operator>>(BYTE& v) {
  v = ReadLittle<BYTE>();
  return *this;
}
CArchive& CArchive::operator>>(char& v) {
  v = static_cast<char>(ReadLittle<BYTE>());
  return *this;
}
CArchive& CArchive::operator>>(signed char& v) {
  v = static_cast<signed char>(ReadLittle<BYTE>());
  return *this;
}
// Any byte other than 0 reads as true.
CArchive& CArchive::operator>>(bool& v) {
  v = ReadLittle<BYTE>() != 0;
  return *this;
}
CArchive& CArchive::operator>>(WORD& v) {
  v = ReadLittle<WORD>();
  return *this;
}
CArchive& CArchive::operator>>(short& v) {
  v = static_cast<short>(ReadLittle<WORD>());
  return *this;
}
// Takes one 16-bit unit even where wchar_t is wider, so a surrogate pair needs two reads.
CArchive& CArchive::operator>>(wchar_t& v) {
  v = static_cast<wchar_t>(ReadLittle<WORD>());
  return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
  v = ReadLittle<DWORD>();
  return *this;
}
CArchive& CArchive::operator>>(LONG& v) {
  v = static_cast<LONG>(ReadLittle<DWORD>());
  return *this;
}
CArchive& CArchive::operator>>(ULONGLONG& v) {
  v = ReadLittle<ULONGLONG>();
  return *this;
}
CArchive& CArchive::operator>>(LONGLONG& v) {
  v = static_cast<LONGLONG>(ReadLittle<ULONGLONG>());
  return *this;
}
CArchive& CArchive::operator>>(unsigned long long& v) {
  v = ReadLittle<ULONGLONG>();
  return *this;
}
CArchive& CArchive::operator>>(long long& v) {
  v = static_cast<long long>(ReadLittle<ULONGLONG>());
  return *this;
}
CArchive& CArchive::operator>>(float& v) {
  DWORD bits = ReadLittle<DWORD>();
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  ULONGLONG bits = ReadLittle<ULONGLONG>();
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}

// ---- counts -------------------------------------------------------------

void CArchive::WriteCount(DWORD_PTR dwCount) {
  // Each width uses its all-ones value as the escape to the next: 65534 takes 2 bytes, 65535 takes
  // 2+4, and 0xFFFFFFFF or more takes 2+4+8.
  if (dwCount < 0xFFFF) {
    *this << static_cast<WORD>(dwCount);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (dwCount < 0xFFFFFFFFu) {
    *this << static_cast<DWORD>(dwCount);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFFu);
  *this << static_cast<ULONGLONG>(dwCount);
}

// The result is whatever the stream says. Use ReadElementCount before reserving memory by it.
DWORD_PTR CArchive::ReadCount() {
  WORD w = ReadLittle<WORD>();
  if (w != 0xFFFF) return w;
  DWORD d = ReadLittle<DWORD>();
  if (d != 0xFFFFFFFFu) return d;
  return static_cast<DWORD_PTR>(ReadLittle<ULONGLONG>());
}

// Refuses a count that the remaining data cannot hold: 1000 elements of at least 4 bytes with 100
// bytes left gives 1000 > 25 and throws. Dividing avoids the overflow that a product could have.
DWORD_PTR CArchive::ReadElementCount(UINT nMinElementBytes) {
  const DWORD_PTR count = ReadCount();
  // Bytes already buffered often settle it without asking the file. A minimum of 0 turns the check
  // off.
  if (nMinElementBytes == 0 || count <= (m_nMax - m_nCur) / nMinElementBytes) return count;
  const ULONGLONG left = GetBytesLeft();
  // ULLONG_MAX means the length is unknown; the count then passes unchecked.
  if (left != ULLONG_MAX && count > left / nMinElementBytes) Throw(CArchiveException::endOfFile);
  return count;
}

ULONGLONG CArchive::GetBytesLeft() {
  CheckLoading();
  // The file position lies behind the buffered bytes, so both parts are added: length 500,
  // position 128 and 28 bytes used give 100 + 372 = 472.
  const ULONGLONG buffered = m_nMax - m_nCur;
  if (m_bEndOfFile) return buffered;
  try {
    const ULONGLONG length = m_pFile->GetLength();
    const ULONGLONG position = m_pFile->GetPosition();
    return position <= length ? buffered + (length - position) : buffered;
  } catch (CException&) {
    return ULLONG_MAX;
  }
}

// ---- strings ------------------------------------------------------------

void CArchive::WriteStringLength(ULONGLONG nLength, bool unicode) {
  // The wide marker comes before the length proper: 300 wide units are stored as FF FE FF, then FF
  // 2C 01. The 16-bit form stops below 0xFFFE because that value is the marker.
  if (unicode) {
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(0xFFFE);
  }
  if (nLength < 255) {
    *this << static_cast<BYTE>(nLength);
  } else if (nLength < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(nLength);
  } else if (nLength < 0xFFFFFFFFu) {
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(0xFFFF);
    *this << static_cast<DWORD>(nLength);
  } else {
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(0xFFFF);
    *this << static_cast<DWORD>(0xFFFFFFFFu);
    *this << static_cast<ULONGLONG>(nLength);
  }
}

// Returns the length in units, not bytes; nCharSize tells whether a unit has 1 or 2 bytes.
ULONGLONG CArchive::ReadStringLength(int& nCharSize) {
  nCharSize = 1;
  BYTE b = ReadLittle<BYTE>();
  if (b < 0xFF) return b;
  WORD w = ReadLittle<WORD>();
  // The marker is looked for once. After it, a word of 0xFFFE counts as an ordinary length of
  // 65534.
  if (w == 0xFFFE) {
    nCharSize = 2;
    b = ReadLittle<BYTE>();
    if (b < 0xFF) return b;
    w = ReadLittle<WORD>();
  }
  if (w < 0xFFFF) return w;
  DWORD d = ReadLittle<DWORD>();
  if (d < 0xFFFFFFFFu) return d;
  return ReadLittle<ULONGLONG>();
}

std::wstring CArchive::ReadWideChars(ULONGLONG n) {
  // A CString cannot hold more; no honest file has it.
  if (n > static_cast<ULONGLONG>(INT_MAX)) Throw(CArchiveException::badIndex);
  std::wstring out;
  BYTE chunk[kStringChunk * 2];
  while (n > 0) {
    size_t units = static_cast<size_t>(std::min<ULONGLONG>(n, kStringChunk));
    ReadExact(chunk, units * 2);
    for (size_t i = 0; i < units; ++i) out += static_cast<wchar_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
    n -= units;
  }
  return out;
}

// Hands over wide text in pieces of up to 4096 units, so a long string need not be in memory
// whole. An empty wide string makes no call to the sink, and a cut one throws after earlier pieces
// were delivered.
void CArchive::ReadStringUnits(const std::function<void(std::wstring_view)>& sink) {
  int charSize = 1;
  ULONGLONG n = ReadStringLength(charSize);
  if (charSize != 2) {
    // Narrow text is converted in one piece, as a cut between chunks could split a multi-byte
    // character.
    sink(MultiByteToWideString(kAnsiCodePage, ReadNarrowChars(n)));
    return;
  }
  if (n > static_cast<ULONGLONG>(INT_MAX)) Throw(CArchiveException::badIndex);
  BYTE chunk[kStringChunk * 2];
  wchar_t units[kStringChunk];
  while (n > 0) {
    const size_t count = static_cast<size_t>(std::min<ULONGLONG>(n, kStringChunk));
    ReadExact(chunk, count * 2);
    for (size_t i = 0; i < count; ++i) units[i] = static_cast<wchar_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
    // The view points into the array that the next round overwrites, so the sink must copy what it
    // keeps. A surrogate pair may be split between two calls.
    sink(std::wstring_view(units, count));
    n -= count;
  }
}

std::string CArchive::ReadNarrowChars(ULONGLONG n) {
  if (n > static_cast<ULONGLONG>(INT_MAX)) Throw(CArchiveException::badIndex);
  std::string out;
  char chunk[kStringChunk];
  while (n > 0) {
    size_t bytes = static_cast<size_t>(std::min<ULONGLONG>(n, kStringChunk));
    ReadExact(chunk, bytes);
    out.append(chunk, bytes);
    n -= bytes;
  }
  return out;
}

CArchive& CArchive::operator<<(const CString& s) {
  CheckStoring();
  // wchar_t holds UTF-16 units; a code point that slipped in whole is
  // written as its surrogate pair so the stored text stays UTF-16.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(s.GetLength()) * 2);
  // Counted separately because a split code point adds two units, so the total can exceed
  // GetLength.
  size_t units = 0;
  for (wchar_t w : s.str()) {
    unsigned u = static_cast<unsigned>(w);
    auto put = [&](unsigned x) {
      bytes += static_cast<char>(x & 0xFF);
      bytes += static_cast<char>((x >> 8) & 0xFF);
      ++units;
    };
    // U+1F600 less 0x10000 is 0xF600, which gives the pair D83D DE00.
    if (u > 0xFFFF && u <= 0x10FFFF) {
      u -= 0x10000;
      put(0xD800 + (u >> 10));
      put(0xDC00 + (u & 0x3FF));
    } else {
      // Values beyond Unicode become U+FFFD; a lone surrogate is stored unchanged.
      put(u > 0xFFFF ? 0xFFFD : u);
    }
  }
  WriteStringLength(units, true);
  Write(bytes.data(), static_cast<UINT>(bytes.size()));
  return *this;
}

// Stores the bytes as they are, with no note of their code page; reading them into a CString
// assumes kAnsiCodePage.
CArchive& CArchive::operator<<(const CStringA& s) {
  CheckStoring();
  WriteStringLength(static_cast<ULONGLONG>(s.GetLength()), false);
  Write(s.GetString(), static_cast<UINT>(s.GetLength()));
  return *this;
}

CArchive& CArchive::operator>>(CString& s) {
  int charSize = 1;
  ULONGLONG n = ReadStringLength(charSize);
  if (charSize == 2)
    s = CString(ReadWideChars(n));
  else
    s = CString(MultiByteToWideString(kAnsiCodePage, ReadNarrowChars(n)));
  return *this;
}

// Accepts either stored form. Wide text is converted to the ANSI code page, which can lose
// characters it does not have.
CArchive& CArchive::operator>>(CStringA& s) {
  int charSize = 1;
  ULONGLONG n = ReadStringLength(charSize);
  if (charSize == 2)
    s = CStringA(WideToMultiByteString(kAnsiCodePage, ReadWideChars(n)));
  else
    s = CStringA(ReadNarrowChars(n));
  return *this;
}

// Reads unprefixed UTF-16 up to LF, CR, CR LF or the end of the data, and drops the line end. An
// empty line is TRUE with an empty string; FALSE means nothing was left to read.
BOOL CArchive::ReadString(CString& rString) {
  CheckLoading();
  std::wstring line;
  bool any = false;
  for (;;) {
    if (!Ensure(2)) {
      if (Ensure(1)) {
        // An odd byte at the very end: a cut unit, shown rather than lost.
        ++m_nCur;
        line += static_cast<wchar_t>(0xFFFD);
        any = true;
      }
      break;
    }
    wchar_t u = static_cast<wchar_t>(m_buffer[m_nCur] | (m_buffer[m_nCur + 1] << 8));
    m_nCur += 2;
    any = true;
    if (u == L'\n') break;
    if (u == L'\r') {
      // Ensure may shift the buffer, so the indexes are taken from m_nCur after it. A CR with
      // anything else behind it ends the line alone, and that unit stays for the next call.
      if (Ensure(2) && m_buffer[m_nCur] == '\n' && m_buffer[m_nCur + 1] == 0) m_nCur += 2;
      break;
    }
    line += u;
  }
  rString = CString(std::move(line));
  return any ? TRUE : FALSE;
}

// Adds neither length nor line end, so text meant for ReadString must bring its own newline. Null
// writes nothing.
void CArchive::WriteString(LPCTSTR lpsz) {
  CheckStoring();
  if (!lpsz) return;
  std::string bytes;
  for (const wchar_t* p = lpsz; *p; ++p) {
    unsigned u = static_cast<unsigned>(*p);
    if (u > 0xFFFF && u <= 0x10FFFF) {
      u -= 0x10000;
      unsigned hi = 0xD800 + (u >> 10);
      unsigned lo = 0xDC00 + (u & 0x3FF);
      bytes += static_cast<char>(hi & 0xFF);
      bytes += static_cast<char>(hi >> 8);
      bytes += static_cast<char>(lo & 0xFF);
      bytes += static_cast<char>(lo >> 8);
      continue;
    }
    if (u > 0xFFFF) u = 0xFFFD;
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// ---- times --------------------------------------------------------------

CArchive& CArchive::operator<<(CTime t) {
  *this << kTimeMarker;
  return *this << static_cast<ULONGLONG>(t.GetTime());
}

// Accepts two forms, told apart by the first DWORD: the marker followed by 64 bits, or the 32-bit
// time itself.
CArchive& CArchive::operator>>(CTime& t) {
  DWORD first = ReadLittle<DWORD>();
  if (first == kTimeMarker) {
    t = CTime(static_cast<LONGLONG>(ReadLittle<ULONGLONG>()));
  } else {
    // Going through LONG keeps the sign, so 0xFFFFFFFF is -1, one second before 1970, and not a
    // date in 2106.
    t = CTime(static_cast<LONGLONG>(static_cast<LONG>(first)));
  }
  return *this;
}

CArchive& CArchive::operator<<(CTimeSpan s) {
  LONGLONG v = s.GetTimeSpan();
  // Spans are stored in 32 bits, about 68 years either way. A longer one throws before anything is
  // written.
  if (v < INT32_MIN || v > INT32_MAX) Throw(CArchiveException::genericException);
  return *this << static_cast<LONG>(v);
}

CArchive& CArchive::operator>>(CTimeSpan& s) {
  s = CTimeSpan(static_cast<LONGLONG>(static_cast<LONG>(ReadLittle<DWORD>())));
  return *this;
}

// ---- objects ------------------------------------------------------------

void CArchive::MapObject(const CObject* pOb) {
  // Gives an object the next index without storing its contents. The loader has to map its
  // counterpart at the same point, or later indexes no longer match.
  if (!pOb) return;
  CheckCount();
  if (IsStoring()) {
    if (m_storeMap.emplace(pOb, m_nMapCount).second) ++m_nMapCount;
  } else {
    m_loadArray.push_back({EntryKind::Object, const_cast<CObject*>(pOb)});
    ++m_nMapCount;
  }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  if (!IsStoring()) Throw(CArchiveException::genericException);
  CheckStoring();
  if (!pClassRef) AfxThrowInvalidArgException();
  // A class without a schema cannot be stored.
  if (pClassRef->m_wSchema == kNoSchema) AfxThrowNotSupportedException();
  auto it = m_storeMap.find(pClassRef);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    // Index 5 is written as 0x8005; index 40000 as 0x7FFF followed by the DWORD 0x80009C40.
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(kClassTag | index);
    } else {
      *this << kBigObjectTag;
      *this << static_cast<DWORD>(kBigClassTag | index);
    }
    return;
  }
  *this << kNewClassTag;
  pClassRef->Store(*this);
  // The index is given after the description is stored, just as ReadClass enters the class after
  // loading it.
  CheckCount();
  m_storeMap.emplace(pClassRef, m_nMapCount++);
}

void CArchive::WriteObject(const CObject* pOb) {
  CheckStoring();
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  // Objects are recognised by address, so each must stay alive until storing ends; a new one at a
  // reused address would be written as a reference to the old.
  auto it = m_storeMap.find(pOb);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(index);
    } else {
      *this << kBigObjectTag;
      *this << index;
    }
    return;
  }
  WriteClass(pOb->GetRuntimeClass());
  CheckCount();
  // Entered before Serialize, so a cycle back to this object becomes a reference instead of
  // endless recursion. Class first, then object, is the order in which the loader counts too.
  m_storeMap.emplace(pOb, m_nMapCount++);
  const_cast<CObject*>(pOb)->Serialize(*this);
}

// Returns a class, or null with the index in *pObTag when the stream holds an object reference or
// null. Without pObTag just a class is acceptable.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  if (!IsLoading()) Throw(CArchiveException::genericException);
  CheckLoading();

  DWORD obTag;
  WORD wTag = ReadLittle<WORD>();
  // Both widths end up as one DWORD with the class flag in bit 31: 0x8005 becomes 0x80000005, and
  // 0x0005 stays 5.
  if (wTag == kBigObjectTag)
    obTag = ReadLittle<DWORD>();
  else
    obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFF);

  if (!(obTag & kBigClassTag)) {
    if (!pObTag) Throw(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }

  CRuntimeClass* pClassRef = nullptr;
  UINT nSchema = 0;
  // The raw tag is tested, because 0xFFFF unfolds to 0x80007FFF, which is also what a long
  // reference to class 0x7FFF looks like.
  if (wTag == kNewClassTag) {
    pClassRef = CRuntimeClass::Load(*this, &nSchema);
    if (!pClassRef) Throw(CArchiveException::badClass);
    // A stored schema that differs is accepted only for a versionable class; it is remembered so
    // that the class can read its older or newer layout.
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema) {
      if (!(pClassRef->m_wSchema & VERSIONABLE_SCHEMA)) Throw(CArchiveException::badSchema);
      m_schemaMap[pClassRef] = nSchema;
    }
    CheckCount();
    m_loadArray.push_back({EntryKind::Class, pClassRef});
    ++m_nMapCount;
  } else {
    DWORD index = obTag & ~kBigClassTag;
    // The kind is checked before the cast, so an index that names an object, the null entry or a
    // dead entry is refused.
    if (index == 0 || index >= m_loadArray.size() || m_loadArray[index].kind != EntryKind::Class)
      Throw(CArchiveException::badIndex);
    pClassRef = static_cast<CRuntimeClass*>(m_loadArray[index].pointer);
    // Only differing schemas are in the map, so a class not found there was stored with its
    // present one.
    auto it = m_schemaMap.find(pClassRef);
    nSchema = it != m_schemaMap.end() ? it->second : (pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA);
  }

  if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested)) Throw(CArchiveException::badClass);

  if (pSchema)
    *pSchema = nSchema;
  else
    m_nObjectSchema = nSchema;
  if (pObTag) *pObTag = obTag;
  return pClassRef;
}

// On loading, an object tag at this point throws badIndex, and the schema read is left for
// GetObjectSchema.
void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring())
    WriteClass(pClassRef);
  else
    ReadClass(pClassRef);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  return ReadObjectTagged(pClassRefRequested, false, nullptr);
}

// Refuses references to objects read earlier, so the result is null or an object created by this
// call, with no second holder. If its Serialize throws, the half-read object is left in *ppPartial
// for the caller to delete; without ppPartial it is deleted here.
CObject* CArchive::ReadOwnedObject(const CRuntimeClass* pClassRefRequested, CObject** ppPartial) {
  if (ppPartial) *ppPartial = nullptr;
  return ReadObjectTagged(pClassRefRequested, true, ppPartial);
}

CObject* CArchive::ReadObjectTagged(const CRuntimeClass* pClassRefRequested, bool owned, CObject** ppPartial) {
  CheckLoading();
  // Nested objects recurse through Serialize, so the depth is limited before the data can exhaust
  // the stack.
  if (m_nDepth >= kMaxObjectNesting) Throw(CArchiveException::genericException);

  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);

  if (!pClassRef) {
    if (obTag >= m_loadArray.size()) Throw(CArchiveException::badIndex);
    const LoadEntry& entry = m_loadArray[obTag];
    if (entry.kind == EntryKind::Null) return nullptr;
    if (entry.kind != EntryKind::Object || owned) Throw(CArchiveException::badIndex);
    CObject* pOb = static_cast<CObject*>(entry.pointer);
    // A reference brings no class with it, so the requested type is checked on the object itself.
    if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested)) Throw(CArchiveException::badClass);
    return pOb;
  }

  CObject* pOb = pClassRef->CreateObject();
  if (!pOb) AfxThrowMemoryException();

  // Entered before its Serialize runs, so that it may refer to itself.
  size_t myIndex = m_loadArray.size();
  // The object is not in the table yet and has no owner, so it is deleted here if there is no
  // index left.
  try {
    CheckCount();
  } catch (...) {
    delete pOb;
    throw;
  }
  m_loadArray.push_back({EntryKind::Object, pOb});
  ++m_nMapCount;

  // Serialize may read further objects, which set their own schema. Restoring this one lets the
  // outer object still ask for its schema afterwards.
  UINT savedSchema = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  ++m_nDepth;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    --m_nDepth;
    m_nObjectSchema = savedSchema;
    // Nothing read from here on (possibly owned by the object) can be
    // referred to any more; the object goes to the caller who asked for it,
    // or is deleted.
    for (size_t i = myIndex; i < m_loadArray.size(); ++i) m_loadArray[i] = {EntryKind::Dead, nullptr};
    if (ppPartial)
      *ppPartial = pOb;
    else
      delete pOb;
    throw;
  }
  --m_nDepth;
  m_nObjectSchema = savedSchema;
  return pOb;
}
