/*
 * Reads and writes lines and blocks over CFile, as ANSI bytes or as UTF-16 with the low byte
 * first, and converts between CR LF in the file and LF in memory in text mode. Reads are served
 * from a read-ahead buffer that Fill loads, so the descriptor's offset may run ahead of the
 * position callers see. Writing, seeking and changing the length therefore call DropReadAhead
 * first. Writes are not buffered: strings are encoded in full and go to CFile::Write at once.
 */
#include "platform/stdio_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/codepage.h"

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

// Writes the low 16 bits only, low byte first: 0x0041 gives 41 00. Larger values must be split
// into a pair beforehand.
void AppendUnit(std::string& out, unsigned unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Bytes read ahead from an earlier file must not be served as the new one's.
  ResetBuffer();
  if (!CFile::Open(lpszFileName, nOpenFlags, pError)) return FALSE;
  m_bText = !(nOpenFlags & typeBinary);
  m_bUnicode = (nOpenFlags & typeUnicode) != 0;
  m_bAtStart = true;
  return TRUE;
}

// Forgets unread bytes without moving the file offset. Where the file stays in use, DropReadAhead
// is the one to call.
void CStdioFile::ResetBuffer() {
  m_nBufPos = 0;
  m_nBufEnd = 0;
}

// True when at least one unread byte is in the buffer, false at the end of the file. The file is
// read only once the buffer is used up, so no unread byte is overwritten.
bool CStdioFile::Fill() {
  if (m_nBufPos < m_nBufEnd) return true;
  CheckOpen();
  if (m_buffer.size() < kReadAhead) m_buffer.resize(kReadAhead);
  ssize_t n;
  do {
    n = ::read(m_hFile, m_buffer.data(), m_buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int err = errno;
    ResetBuffer();
    ThrowErrno(err);
  }
  m_nBufPos = 0;
  m_nBufEnd = static_cast<size_t>(n);
  return n > 0;
}

int CStdioFile::NextByte() {
  if (!Fill()) return -1;
  return m_buffer[m_nBufPos++];
}

// May refill the buffer, so a CR that ends one block is still seen together with the LF that opens
// the next.
int CStdioFile::PeekByte() {
  if (!Fill()) return -1;
  return m_buffer[m_nBufPos];
}

// Moves the offset back over the bytes read but not consumed. After reading 4096 bytes and using
// 100, it seeks back 3996. The count has to be taken before ResetBuffer clears it.
void CStdioFile::DropReadAhead() {
  size_t ahead = m_nBufEnd - m_nBufPos;
  ResetBuffer();
  if (ahead > 0 && m_hFile != hFileNull) {
    if (lseek(m_hFile, -static_cast<off_t>(ahead), SEEK_CUR) < 0) ThrowErrno(errno);
  }
}

void CStdioFile::SkipByteOrderMark() {
  if (!m_bAtStart) return;
  // Cleared before the tests, so the mark is looked for once per open or seek to 0; the same bytes
  // further on are data.
  m_bAtStart = false;
  if (!m_bUnicode || GetPosition() != 0) return;
  if (PeekByte() != 0xFF) return;
  // Two bytes: both are in the buffer after a fill at position 0, unless
  // the file is one byte long.
  if (m_nBufEnd - m_nBufPos >= 2 && m_buffer[m_nBufPos + 1] == 0xFE) m_nBufPos += 2;
}

long CStdioFile::NextUnit() {
  int lo = NextByte();
  if (lo < 0) return -1;
  int hi = NextByte();
  if (hi < 0) return 0xFFFD;  // a cut unit is not silently dropped
  return static_cast<long>(lo | (hi << 8));
}

bool CStdioFile::ReadNarrowLine(std::string& line) {
  line.clear();
  m_bAtStart = false;
  bool any = false;
  for (;;) {
    int c = NextByte();
    if (c < 0) break;
    any = true;
    if (c == '\n') break;
    // The CR is dropped only when an LF follows, which the next round then reads as the line end.
    // "a\r\r\n" gives "a\r".
    if (c == '\r' && m_bText && PeekByte() == '\n') continue;
    line += static_cast<char>(c);
  }
  // False only when the end was met before any byte: an empty line, or a last line without LF,
  // still returns true.
  return any;
}

bool CStdioFile::ReadWideLine(std::wstring& line) {
  line.clear();
  SkipByteOrderMark();
  bool any = false;
  bool endedByLf = false;
  for (;;) {
    long u = NextUnit();
    if (u < 0) break;
    any = true;
    if (u == L'\n') {
      endedByLf = true;
      break;
    }
    // Surrogate halves stay separate characters; EncodeWide writes them back unchanged.
    line += static_cast<wchar_t>(u);
  }
  // Only a CR right before the LF belongs to the line end.
  if (m_bText && endedByLf && !line.empty() && line.back() == L'\r') line.pop_back();
  return any;
}

BOOL CStdioFile::ReadString(CString& rString) {
  if (m_bUnicode) {
    std::wstring line;
    bool any = ReadWideLine(line);
    // rString is replaced even when FALSE is returned, so the previous line does not survive the
    // end of the file.
    rString = CString(std::move(line));
    return any ? TRUE : FALSE;
  }
  std::string line;
  bool any = ReadNarrowLine(line);
  rString = CString(MultiByteToWideString(kAnsiCodePage, line));
  return any ? TRUE : FALSE;
}

BOOL CStdioFile::ReadString(CStringA& rString) {
  if (m_bUnicode) {
    std::wstring line;
    bool any = ReadWideLine(line);
    rString = CStringA(WideToMultiByteString(kAnsiCodePage, line));
    return any ? TRUE : FALSE;
  }
  std::string line;
  bool any = ReadNarrowLine(line);
  // A narrow file's bytes are passed on without any code page conversion.
  rString = CStringA(std::move(line));
  return any ? TRUE : FALSE;
}

// EncodeWide and EncodeNarrow hand over to each other, but each does so only in the mode the other
// handles itself, so there is at most one hop.
std::string CStdioFile::EncodeWide(std::wstring_view wide) const {
  if (!m_bUnicode) return EncodeNarrow(WideToMultiByteString(kAnsiCodePage, wide));
  std::string out;
  out.reserve(wide.size() * 2 + 8);
  for (wchar_t w : wide) {
    unsigned u = static_cast<unsigned>(w);
    if (u == '\n' && m_bText) {
      AppendUnit(out, '\r');
      AppendUnit(out, '\n');
    } else if (u > 0xFFFF && u <= 0x10FFFF) {
      // A code point that did not come as UTF-16 units: write its pair.
      u -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200
      // give 0xDE00.
      AppendUnit(out, 0xD800 + (u >> 10));
      AppendUnit(out, 0xDC00 + (u & 0x3FF));
    } else if (u > 0x10FFFF) {
      // Beyond the Unicode range no pair exists, so the replacement character is written.
      AppendUnit(out, 0xFFFD);
    } else {
      AppendUnit(out, u);
    }
  }
  return out;
}

std::string CStdioFile::EncodeNarrow(std::string_view narrow) const {
  if (m_bUnicode) return EncodeWide(MultiByteToWideString(kAnsiCodePage, narrow));
  if (!m_bText) return std::string(narrow);
  std::string out;
  out.reserve(narrow.size() + 16);
  for (char c : narrow) {
    // Each LF gets a CR, whatever precedes it; text that already holds CR LF ends up with CR CR
    // LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Turns a CFileException into false and keeps its system error in m_nLastErrno, from which
// WriteString builds its own exception.
bool CStdioFile::WriteRaw(const std::string& bytes) {
  try {
    m_bAtStart = false;
    DropReadAhead();
    CFile::Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return true;
  } catch (CFileException& e) {
    m_nLastErrno = e.m_lOsError;
    return false;
  }
}

bool CStdioFile::PutString(std::string_view narrow) {
  if (m_hFile == hFileNull) {
    m_nLastErrno = EBADF;
    return false;
  }
  return WriteRaw(EncodeNarrow(narrow));
}

bool CStdioFile::PutStringW(std::wstring_view wide) {
  if (m_hFile == hFileNull) {
    m_nLastErrno = EBADF;
    return false;
  }
  return WriteRaw(EncodeWide(wide));
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (!lpsz) AfxThrowInvalidArgException();
  if (!PutStringW(std::wstring_view(lpsz))) AfxThrowFileException(CFileException::diskFull, m_nLastErrno, m_strFileName);
}

void CStdioFile::WriteString(LPCSTR lpsz) {
  if (!lpsz) AfxThrowInvalidArgException();
  if (!PutString(std::string_view(lpsz))) AfxThrowFileException(CFileException::diskFull, m_nLastErrno, m_strFileName);
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  CheckOpen();
  if (nCount == 0) return 0;
  if (!lpBuf) AfxThrowInvalidArgException();
  m_bAtStart = false;
  BYTE* out = static_cast<BYTE*>(lpBuf);
  // In a Unicode file the caller gets the raw bytes, line ends included.
  bool translate = m_bText && !m_bUnicode;
  UINT done = 0;
  while (done < nCount) {
    if (!Fill()) break;
    if (!translate) {
      size_t n = std::min<size_t>(m_nBufEnd - m_nBufPos, nCount - done);
      std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nBufPos),
                m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nBufPos + n), out + done);
      m_nBufPos += n;
      done += static_cast<UINT>(n);
      continue;
    }
    int c = NextByte();
    // The dropped CR does not count towards nCount, so the result is the number of bytes after
    // translation.
    if (c == '\r' && PeekByte() == '\n') continue;
    out[done++] = static_cast<BYTE>(c);
  }
  return done;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  CheckOpen();
  if (nCount == 0) return;
  if (!lpBuf) AfxThrowInvalidArgException();
  m_bAtStart = false;
  DropReadAhead();
  if (m_bText && !m_bUnicode) {
    // The file may grow by more than nCount: "a\n" is two bytes here and three in the file.
    std::string bytes = EncodeNarrow(std::string_view(static_cast<const char*>(lpBuf), nCount));
    CFile::Write(bytes.data(), static_cast<UINT>(bytes.size()));
  } else {
    CFile::Write(lpBuf, nCount);
  }
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  CheckOpen();
  if (nFrom == current) {
    // Relative to the position the caller sees, not the descriptor's offset. With the offset at
    // 4096 and 3996 bytes unread, that position is 100, and a move of 10 goes to 110.
    LONGLONG target = static_cast<LONGLONG>(GetPosition()) + lOff;
    DropReadAhead();
    ULONGLONG pos = CFile::Seek(target, begin);
    // Back at the start, a wide read has to skip the byte order mark again.
    m_bAtStart = pos == 0;
    return pos;
  }
  DropReadAhead();
  ULONGLONG pos = CFile::Seek(lOff, nFrom);
  m_bAtStart = pos == 0;
  return pos;
}

ULONGLONG CStdioFile::GetPosition() const {
  ULONGLONG raw = CFile::GetPosition();
  size_t ahead = m_nBufEnd - m_nBufPos;
  // Both values are unsigned; the test keeps the difference from wrapping.
  return raw >= ahead ? raw - ahead : 0;
}

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
  // Bytes read ahead may lie beyond the new end and must not be served afterwards.
  DropReadAhead();
  CFile::SetLength(dwNewLen);
}

void CStdioFile::Flush() {
  if (m_hFile == hFileNull) return;
  // No written data waits in this class; flushing only brings the descriptor's offset back to the
  // caller's position.
  DropReadAhead();
}

void CStdioFile::Close() {
  // No seek back is needed, as the offset is given up together with the descriptor.
  ResetBuffer();
  CFile::Close();
}

void CStdioFile::Abort() {
  ResetBuffer();
  CFile::Abort();
}
