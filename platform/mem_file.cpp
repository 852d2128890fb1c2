/*
 * Implements the CFile operations on a byte vector, with one position that Read, Write and Seek
 * share. Write and SetLength get their room through Reserve before they resize, so a run of small
 * writes doesn't reallocate each time. Write, Seek and SetLength check against kMaxMemFileSize and
 * throw before they change anything.
 */
#include "platform/mem_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

// Far beyond anything the program keeps in memory; a seek there is a fault
// in the caller, not a request to allocate it.
constexpr ULONGLONG kMaxMemFileSize = 0x7FFFFFFFu;

}  // namespace

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024) {}

CMemFile::CMemFile(const BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024) {
  Attach(lpBuffer, nBufferSize);
}

BOOL CMemFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException*) {
  m_strFileName = lpszFileName;
  m_nOpenFlags = nOpenFlags;
  // Without modeCreate, or with modeNoTruncate, the bytes stay and only the position goes back to
  // the start.
  if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate)) m_data.clear();
  m_nPosition = 0;
  return TRUE;
}

// The bytes must not lie in this object's own buffer (GetBuffer), since vector::assign may not
// read from the vector it fills.
void CMemFile::Attach(const BYTE* lpBuffer, UINT nBufferSize) {
  if (lpBuffer && nBufferSize)
    m_data.assign(lpBuffer, lpBuffer + nBufferSize);
  else
    m_data.clear();
  m_nPosition = 0;
}

std::vector<BYTE> CMemFile::Detach() {
  std::vector<BYTE> out;
  out.swap(m_data);
  m_nPosition = 0;
  return out;
}

// Grows by at least half the capacity: at 4096 with a grow size of 1024, a need of 4097 reserves
// 6144.
void CMemFile::Reserve(size_t needed) {
  if (needed <= m_data.capacity()) return;
  size_t grow = std::max<size_t>(m_nGrowBytes, m_data.capacity() / 2);
  m_data.reserve(std::max(needed, m_data.capacity() + grow));
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // At or past the end this returns 0 before lpBuf is looked at; it also keeps the subtraction
  // below from wrapping.
  if (nCount == 0 || m_nPosition >= m_data.size()) return 0;
  if (!lpBuf) AfxThrowInvalidArgException();
  size_t n = std::min<size_t>(nCount, m_data.size() - m_nPosition);
  std::memcpy(lpBuf, m_data.data() + m_nPosition, n);
  m_nPosition += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (!lpBuf) AfxThrowInvalidArgException();
  size_t endPos = m_nPosition + nCount;
  if (endPos > kMaxMemFileSize) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
  // After a seek past the end, resize fills the gap with zeros. A zero count has returned by now,
  // so it never lengthens the file.
  if (endPos > m_data.size()) {
    Reserve(endPos);
    m_data.resize(endPos);
  }
  std::memcpy(m_data.data() + m_nPosition, lpBuf, nCount);
  m_nPosition = endPos;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  // An unknown nFrom gives -1, which no real base can be.
  LONGLONG base = nFrom == begin ? 0 : nFrom == current ? static_cast<LONGLONG>(m_nPosition)
                                   : nFrom == end       ? static_cast<LONGLONG>(m_data.size())
                                                        : -1;
  if (base < 0) AfxThrowInvalidArgException();
  LONGLONG target = base + lOff;
  if (target < 0 || static_cast<ULONGLONG>(target) > kMaxMemFileSize)
    AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  m_nPosition = static_cast<size_t>(target);
  return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  if (dwNewLen > kMaxMemFileSize) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
  Reserve(static_cast<size_t>(dwNewLen));
  m_data.resize(static_cast<size_t>(dwNewLen));
  // Shrinking pulls the position back to the new end (position 100, length 40: now 40); growing
  // leaves it.
  if (m_nPosition > m_data.size()) m_nPosition = m_data.size();
}

BOOL CMemFile::GetStatus(CFileStatus& rStatus) const {
  rStatus = CFileStatus();
  rStatus.m_size = m_data.size();
  rStatus.m_szFullName = m_strFileName;
  return TRUE;
}
