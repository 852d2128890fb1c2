// CMemFile: a CFile over a growable byte buffer in memory, for archives
// built or read without touching the disk. Reading past the end returns
// fewer bytes; seeking past the end is allowed and a later write fills the
// gap with zeros. One object belongs to one thread at a time.
#pragma once

#include <vector>

#include "platform/file.h"

class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)

 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  // A file holding a copy of the nBufferSize bytes at lpBuffer.
  CMemFile(const BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);

  // The buffer is always open; Open only resets it.
  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  ULONGLONG GetLength() const override { return m_data.size(); }
  void SetLength(ULONGLONG dwNewLen) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  BOOL GetStatus(CFileStatus& rStatus) const override;

  // The file's bytes (a copy), for callers and tests.
  std::vector<BYTE> Data() const { return m_data; }
  const BYTE* GetBuffer() const { return m_data.data(); }
  // Hands the bytes over and leaves the file empty.
  std::vector<BYTE> Detach();
  // Replaces the contents with a copy of the bytes and rewinds.
  void Attach(const BYTE* lpBuffer, UINT nBufferSize);

 private:
  void Reserve(size_t needed);

  std::vector<BYTE> m_data;
  size_t m_nPosition = 0;
  UINT m_nGrowBytes;
};
