// CStdioFile: a CFile for line-wise text.
//
// Text mode (typeText, or neither typeText nor typeBinary) writes every LF
// as CR LF and reads CR LF as LF; a CR that is not followed by LF stays.
// typeUnicode makes the stream UTF-16LE: wide text is written as it stands
// (no byte-order mark is added here), and reading skips a U+FEFF at the
// very start of the file. Without typeUnicode the stream is 8-bit: wide text
// is converted to code page 932 when written and from it when read; narrow
// text is written and read as it stands.
//
// Writes go straight to the file (so a failing write is seen by the call
// that made it); reads are buffered, and Seek, GetPosition, GetLength and
// writes account for the bytes read ahead. One object belongs to one
// thread at a time.
#pragma once

#include <string_view>
#include <vector>

#include "platform/file.h"

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)

 public:
  CStdioFile() = default;
  CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

  // Writes the text without adding a line end; throws CFileException
  // (diskFull) when the write fails.
  virtual void WriteString(LPCTSTR lpsz);
  void WriteString(LPCSTR lpsz);
  // One line without its LF (and the CR before it in text mode). FALSE at
  // the end of the file, when nothing was left to read; a last line without
  // LF is still returned. An empty line gives TRUE and an empty string.
  virtual BOOL ReadString(CString& rString);
  virtual BOOL ReadString(CStringA& rString);

  // fputs / fputws of this stream: the mode's translation, false on a write
  // error; never throw.
  [[nodiscard]] bool PutString(std::string_view narrow);
  [[nodiscard]] bool PutStringW(std::wstring_view wide);

  // Read and Write apply the 8-bit text translation (CR LF <-> LF) in
  // narrow text mode; in Unicode or binary mode they move raw bytes.
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  // Gives back the bytes read ahead; data is never held back on writing.
  void Flush() override;
  void Close() override;
  void Abort() override;

  BOOL IsTextMode() const { return m_bText ? TRUE : FALSE; }
  BOOL IsUnicodeMode() const { return m_bUnicode ? TRUE : FALSE; }

 private:
  static constexpr size_t kReadAhead = 4096;

  // Bytes of the text as they go to the file in this mode.
  std::string EncodeWide(std::wstring_view wide) const;
  std::string EncodeNarrow(std::string_view narrow) const;
  bool WriteRaw(const std::string& bytes);

  // Read-ahead buffer: false at the end of the file.
  bool Fill();
  int NextByte();  // -1 at the end
  int PeekByte();  // -1 at the end
  void DropReadAhead();
  void ResetBuffer();
  void SkipByteOrderMark();
  // One UTF-16 unit, or -1 at the end (an odd last byte gives U+FFFD).
  long NextUnit();
  // The raw bytes of one line and whether anything at all was read.
  bool ReadNarrowLine(std::string& line);
  bool ReadWideLine(std::wstring& line);

  bool m_bText = true;
  bool m_bUnicode = false;
  bool m_bAtStart = false;
  int m_nLastErrno = 0;
  std::vector<BYTE> m_buffer;
  size_t m_nBufPos = 0;
  size_t m_nBufEnd = 0;
};
