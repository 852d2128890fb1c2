// CArchive: the Windows class library's binary serialisation stream over a
// CFile, byte for byte, so that existing data files load and files written
// here load there. Everything is little-endian:
//   counts     WORD; 0xFFFF + DWORD; 0xFFFF + 0xFFFFFFFF + 64-bit
//   strings    wide: BYTE 0xFF + WORD 0xFFFE marker, then the length, then
//              UTF-16LE units; narrow: the length, then the bytes. Lengths:
//              BYTE (< 255); 0xFF + WORD (< 0xFFFE); 0xFF + 0xFFFF + DWORD;
//              0xFF + 0xFFFF + 0xFFFFFFFF + 64-bit
//   CTime      DWORD 0x8000000A + 64-bit seconds (an old file may hold a
//              plain 32-bit time, sign-extended on reading)
//   CTimeSpan  32-bit signed seconds
//   bool       one byte; int, BOOL, LONG, DWORD four bytes
//   objects    WORD 0 for null; 0xFFFF + class record (WORD schema, WORD
//              name length, ASCII name) + the object's Serialize for the
//              first object of a class; 0x8000 | class index for the next
//              ones; the index alone for an object already written. Classes
//              and objects share one index counter starting at 1; from
//              0x7FFF on, WORD 0x7FFF + DWORD (0x80000000 | class index, or
//              the object index) is written.
//
// Loading never trusts the stream: running out of data throws
// CArchiveException(endOfFile), an index that names nothing (or the wrong
// kind of entry) badIndex, an unknown or over-long class name or an object
// of an unexpected class badClass, a schema the class does not accept
// badSchema. Nothing is allocated for a length before the data is there.
// An object whose Serialize throws is deleted by ReadObject (or handed,
// partly read, to the caller of ReadOwnedObject that asks for it) and
// cannot be referred to afterwards. Objects returned by ReadObject belong
// to the caller; ReadOwnedObject is the form for a container that takes
// the object over, and refuses a reference to an object read before.
//
// One archive belongs to one thread. The archive does not own the CFile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  // Closes (flushing a storing archive) unless bNoFlushOnDelete was given
  // or the archive was closed or aborted; errors are swallowed here, so
  // call Close to see them.
  ~CArchive();

  BOOL IsLoading() const { return (m_nMode & load) ? TRUE : FALSE; }
  BOOL IsStoring() const { return (m_nMode & load) ? FALSE : TRUE; }
  // Loading: TRUE when no byte is left to read (buffered or in the file).
  BOOL IsBufferEmpty();
  CFile* GetFile() const { return m_pFile; }

  // The schema stored with the class of the object being loaded (for
  // VERSIONABLE_SCHEMA classes), once per Serialize; (UINT)-1 afterwards.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Storing: writes the buffer to the file. Loading: gives the bytes read
  // ahead back to the file (seeks back).
  void Flush();
  void Close();
  // Detaches from the file without writing anything more.
  void Abort();

  // Raw bytes. Read returns fewer bytes only at the end of the data.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);

  // Lines of UTF-16 text: ReadString reads units up to LF (a CR before it,
  // or a lone CR, ends the line too and is dropped); FALSE when nothing is
  // left. WriteString writes the units as they are, adding nothing.
  BOOL ReadString(CString& rString);
  void WriteString(LPCTSTR lpsz);

  // Reads a string as operator>>(CString&) does, but hands its UTF-16
  // units to sink a run at a time (a narrow string converted from the ANSI
  // code page first), so a reader that keeps the text in another form
  // builds no whole wide text. On an exception sink may have had part of
  // the string.
  void ReadStringUnits(const std::function<void(std::wstring_view)>& sink);
  void WriteCount(DWORD_PTR dwCount);
  DWORD_PTR ReadCount();
  // ReadCount for a container each of whose elements takes at least
  // nMinElementBytes of the stream: a count that the bytes left cannot hold
  // is refused at once with CArchiveException(endOfFile), before any
  // element is read, so that a damaged count never makes a reader fill
  // memory with elements made of whatever bytes follow (a run of zero
  // bytes is a run of empty strings).
  DWORD_PTR ReadElementCount(UINT nMinElementBytes);
  // Loading: the bytes left to read, buffered and in the file; ULLONG_MAX
  // when the file cannot tell (it has no length or position).
  ULONGLONG GetBytesLeft();

  void WriteObject(const CObject* pOb);
  // pClassRefRequested (optional): the loaded object must be of that class
  // or a class derived from it.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  // ReadObject for a slot that will own what it gets: a reference to an
  // object already read (or still being read) is a damaged stream,
  // CArchiveException(badIndex), because that object has an owner already
  // and a second one would delete it twice. A null object is nullptr.
  // ppPartial (optional): when the object's Serialize throws, the object is
  // not deleted but left there for the caller, who owns it from then on and
  // decides whether what it read before the failure is worth keeping; it
  // cannot be referred to by what follows, and the exception goes on.
  CObject* ReadOwnedObject(const CRuntimeClass* pClassRefRequested, CObject** ppPartial = nullptr);
  void WriteClass(const CRuntimeClass* pClassRef);
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  void SerializeClass(const CRuntimeClass* pClassRef);
  // Enters an object into the index table as if it had been written/read.
  void MapObject(const CObject* pOb);

  CArchive& operator<<(BYTE v);
  CArchive& operator<<(char v) { return *this << static_cast<BYTE>(v); }
  CArchive& operator<<(signed char v) { return *this << static_cast<BYTE>(v); }
  CArchive& operator<<(bool v) { return *this << static_cast<BYTE>(v ? 1 : 0); }
  CArchive& operator<<(WORD v);
  CArchive& operator<<(short v) { return *this << static_cast<WORD>(v); }
  CArchive& operator<<(wchar_t v) { return *this << static_cast<WORD>(v); }
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(LONG v) { return *this << static_cast<DWORD>(v); }
  CArchive& operator<<(ULONGLONG v);
  CArchive& operator<<(LONGLONG v) { return *this << static_cast<ULONGLONG>(v); }
  CArchive& operator<<(unsigned long long v) { return *this << static_cast<ULONGLONG>(v); }
  CArchive& operator<<(long long v) { return *this << static_cast<ULONGLONG>(v); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const CString& s);
  CArchive& operator<<(const CStringA& s);
  CArchive& operator<<(const wchar_t* s) { return *this << CString(s); }
  CArchive& operator<<(const char* s) { return *this << CStringA(s); }
  CArchive& operator<<(CTime t);
  // Throws CArchiveException(genericException) for a span beyond 32 bits.
  CArchive& operator<<(CTimeSpan s);
  CArchive& operator<<(const CObject* pOb) {
    WriteObject(pOb);
    return *this;
  }

  CArchive& operator>>(BYTE& v);
  CArchive& operator>>(char& v);
  CArchive& operator>>(signed char& v);
  CArchive& operator>>(bool& v);
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(short& v);
  CArchive& operator>>(wchar_t& v);
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(LONG& v);
  CArchive& operator>>(ULONGLONG& v);
  CArchive& operator>>(LONGLONG& v);
  CArchive& operator>>(unsigned long long& v);
  CArchive& operator>>(long long& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(CString& s);
  CArchive& operator>>(CStringA& s);
  CArchive& operator>>(CTime& t);
  CArchive& operator>>(CTimeSpan& s);
  CArchive& operator>>(CObject*& pOb) {
    pOb = ReadObject(nullptr);
    return *this;
  }
  CArchive& operator>>(const CObject*& pOb) {
    pOb = ReadObject(nullptr);
    return *this;
  }

  // The file's path, used in exception texts.
  CString m_strFileName;

  // Deepest nesting of objects inside objects that loading accepts; real
  // data nests a handful, a hostile stream could nest until the stack ends.
  static constexpr int kMaxObjectNesting = 256;
  // The index table's limit (as in the stored format's own reader).
  static constexpr DWORD kMaxMapCount = 0x3FFFFFFE;

 private:
  enum class EntryKind : BYTE { Null, Class, Object, Dead };
  struct LoadEntry {
    EntryKind kind;
    void* pointer;
  };

  CObject* ReadObjectTagged(const CRuntimeClass* pClassRefRequested, bool owned, CObject** ppPartial);
  void CheckLoading() const;
  void CheckStoring() const;
  void CheckCount() const;
  [[noreturn]] void Throw(int cause) const;
  // Makes at least n bytes available in the buffer; false at the end.
  bool Ensure(size_t n);
  void ReadExact(void* p, size_t n);
  template <typename T>
  T ReadLittle();
  template <typename T>
  void WriteLittle(T v);
  void FlushStoreBuffer();
  // Makes the buffer at least `size` bytes (within the limit, doubling),
  // keeping the bytes from m_nCur (loading) or before it (storing).
  void GrowBuffer(size_t size);
  void WriteStringLength(ULONGLONG nLength, bool unicode);
  ULONGLONG ReadStringLength(int& nCharSize);
  std::wstring ReadWideChars(ULONGLONG n);
  std::string ReadNarrowChars(ULONGLONG n);

  CFile* m_pFile;
  UINT m_nMode;
  // The buffer is made on first use and not filled with zeros: a load
  // takes no more than the bytes the file has left (a record in memory is
  // a few hundred), a store starts small; either doubles each time it
  // runs full, up to the size the archive was made with, in blocks of
  // which a long file is then read and written.
  std::unique_ptr<BYTE[]> m_buffer;
  size_t m_nBufSize = 0;   // bytes m_buffer holds
  size_t m_nBufLimit = 0;  // the size it may grow to
  size_t m_nCur = 0;  // loading: next byte; storing: bytes held
  size_t m_nMax = 0;  // loading: end of the valid bytes
  bool m_bEndOfFile = false;
  UINT m_nObjectSchema = static_cast<UINT>(-1);
  DWORD m_nMapCount = 1;
  int m_nDepth = 0;
  std::unordered_map<const void*, DWORD> m_storeMap;
  std::vector<LoadEntry> m_loadArray;
  std::unordered_map<const CRuntimeClass*, UINT> m_schemaMap;
};
