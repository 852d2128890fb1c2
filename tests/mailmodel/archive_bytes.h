// Builds archive bytes by hand, independently of CArchive, so that the
// readers are checked against the stored layouts themselves; and runs
// objects through CArchive over a memory file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/mem_file.h"

class ByteWriter {
 public:
  ByteWriter& Byte(uint8_t v) {
    m_bytes.push_back(static_cast<char>(v));
    return *this;
  }
  ByteWriter& Word(uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
  ByteWriter& Dword(uint32_t v) { return Word(v & 0xFFFF).Word(v >> 16); }
  ByteWriter& Int(int32_t v) { return Dword(static_cast<uint32_t>(v)); }
  ByteWriter& Qword(uint64_t v) { return Dword(static_cast<uint32_t>(v)).Dword(static_cast<uint32_t>(v >> 32)); }
  ByteWriter& Count(uint32_t n) {
    if (n < 0xFFFF) return Word(static_cast<uint16_t>(n));
    return Word(0xFFFF).Dword(n);
  }
  // A wide string: the Unicode marker, the length, UTF-16LE units.
  ByteWriter& Wide(const std::wstring& s) {
    Byte(0xFF).Word(0xFFFE);
    Length(s.size());
    for (wchar_t c : s) Word(static_cast<uint16_t>(c));
    return *this;
  }
  // A narrow string: the length, the bytes.
  ByteWriter& Narrow(const std::string& s) {
    Length(s.size());
    m_bytes += s;
    return *this;
  }
  ByteWriter& Time(int64_t t) { return Dword(0x8000000Au).Qword(static_cast<uint64_t>(t)); }
  ByteWriter& OldTime(int32_t t) { return Int(t); }
  ByteWriter& Strings(const std::vector<std::wstring>& list) {
    Count(static_cast<uint32_t>(list.size()));
    for (const auto& s : list) Wide(s);
    return *this;
  }
  ByteWriter& Dwords(const std::vector<uint32_t>& list) {
    Count(static_cast<uint32_t>(list.size()));
    for (uint32_t v : list) Dword(v);
    return *this;
  }
  ByteWriter& Ints(const std::vector<int32_t>& list) {
    Count(static_cast<uint32_t>(list.size()));
    for (int32_t v : list) Int(v);
    return *this;
  }
  // The tag of the first object of a class: 0xFFFF, schema, name.
  ByteWriter& NewClass(const std::string& name, uint16_t schema = 0) {
    Word(0xFFFF).Word(schema).Word(static_cast<uint16_t>(name.size()));
    m_bytes += name;
    return *this;
  }
  // The tag of a later object of the class with that index.
  ByteWriter& ClassRef(uint16_t classIndex) { return Word(static_cast<uint16_t>(0x8000 | classIndex)); }
  ByteWriter& Raw(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
  }

  const std::string& str() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }

 private:
  void Length(size_t n) {
    if (n < 0xFF) {
      Byte(static_cast<uint8_t>(n));
    } else {
      Byte(0xFF);
      if (n < 0xFFFE) {
        Word(static_cast<uint16_t>(n));
      } else {
        Word(0xFFFF).Dword(static_cast<uint32_t>(n));
      }
    }
  }

  std::string m_bytes;
};

// Loads bytes through a loading archive.
inline void LoadFromBytes(const std::string& bytes, const std::function<void(CArchive&)>& load) {
  CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ar.m_strFileName = L"test.ifo";
  load(ar);
}

// The bytes a storing archive writes.
inline std::string StoreToBytes(const std::function<void(CArchive&)>& store) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    store(ar);
    ar.Close();
  }
  std::vector<BYTE> data = file.Data();
  return std::string(data.begin(), data.end());
}
