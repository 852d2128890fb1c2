// CCompactText: text a record keeps for a long time, held in one machine
// word. wchar_t is four bytes here, so a CString of ASCII costs four times
// its characters plus 32 bytes of its own; this type keeps the text in
// UTF-8 (each UTF-16 unit encoded on its own, as the mail lines store it:
// a lone surrogate survives the round trip) and makes a CString only when
// a caller asks for one.
//
// Layout: an empty text is a zero word; up to seven bytes sit in the word
// itself (the low bit set, the byte and unit counts in the rest of the
// first byte, the bytes after it); anything longer points to one heap
// block holding the byte count, the unit count and the bytes. A text loaded
// from a data file under a CColdStoreScope has its block in the cold store
// instead (platform/cold_store.h): never freed, shared by copies.
//
// A value type with no lock: its owner says who may touch it.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CCompactText {
 public:
  CCompactText() = default;
  CCompactText(const CString& text) { Assign(text.view()); }
  CCompactText(const wchar_t* text) { Assign(std::wstring_view(text ? text : L"")); }
  explicit CCompactText(std::wstring_view text) { Assign(text); }
  CCompactText(const CCompactText& other);
  CCompactText(CCompactText&& other) noexcept : m_word(other.m_word) { other.m_word = 0; }
  CCompactText& operator=(const CCompactText& other);
  CCompactText& operator=(CCompactText&& other) noexcept;
  ~CCompactText() { Release(); }

  CCompactText& operator=(const CString& text) {
    Assign(text.view());
    return *this;
  }
  CCompactText& operator=(const wchar_t* text) {
    Assign(std::wstring_view(text ? text : L""));
    return *this;
  }
  CCompactText& operator+=(const CString& text) {
    Append(text.view());
    return *this;
  }
  CCompactText& operator+=(const wchar_t* text) {
    Append(std::wstring_view(text ? text : L""));
    return *this;
  }
  CCompactText& operator+=(wchar_t c) {
    Append(std::wstring_view(&c, 1));
    return *this;
  }

  void Assign(std::wstring_view text);
  void Append(std::wstring_view text);
  // Takes bytes already in the stored form (UTF-8 of text without
  // surrogates or code points past U+FFFF, or units encoded as Assign
  // writes them), units UTF-16 units long.
  void AssignStoredForm(std::string_view bytes, size_t units);
  // Makes the text bytes long and units long and returns where its bytes
  // go: the caller writes exactly that many in the stored form.
  char* GetBufferForStoredForm(size_t bytes, size_t units) {
    if (bytes == 0) {
      Release();
      return nullptr;
    }
    return Reset(bytes, units);
  }
  // The same for bytes the caller knows to be ASCII.
  void AssignAscii(std::string_view bytes) { AssignStoredForm(bytes, bytes.size()); }
  void Empty() { Release(); }

  template <typename... A>
  void Format(const wchar_t* fmt, const A&... args) {
    CString text;
    text.Format(fmt, args...);
    Assign(text.view());
  }

  bool IsEmpty() const { return m_word == 0; }
  // The length in UTF-16 units (what the CString's GetLength gives).
  int GetLength() const;
  // The stored bytes; valid until the text changes or goes.
  std::string_view GetUtf8() const;

  CString ToString() const;
  operator CString() const { return ToString(); }
  // The wide text as a new string (not a reference, as CString's is).
  std::wstring str() const { return ToString().str(); }
  // Appends the wide text to out (no CString in between).
  void AppendTo(std::wstring& out) const;

  // Unit by unit, without building the wide text.
  bool Equals(std::wstring_view text) const;
  // -1, 0 or 1 as CString::Compare / CompareNoCase give them.
  int Compare(std::wstring_view text) const;
  int CompareNoCase(std::wstring_view text) const;
  int CompareNoCase(const wchar_t* text) const { return CompareNoCase(std::wstring_view(text ? text : L"")); }

  // Bytes on the heap beyond the word itself, for the memory figures.
  size_t GetHeldBytes() const;
  // Whether the block stands in the cold store.
  bool IsInColdStore() const { return !IsInline() && (m_word & kCold) != 0; }

  // Reads a CString from the archive into the stored form (into the cold
  // store under a CColdStoreScope).
  friend CArchive& operator>>(CArchive& ar, CCompactText& text);

  friend CString operator+(const CCompactText& a, const CString& b) { return a.ToString() + b; }
  friend CString operator+(const CCompactText& a, const wchar_t* b) { return a.ToString() + b; }
  friend CString operator+(const CString& a, const CCompactText& b) { return a + b.ToString(); }
  friend CString operator+(const wchar_t* a, const CCompactText& b) { return a + b.ToString(); }

  friend bool operator==(const CCompactText& a, const CCompactText& b) { return a.GetUtf8() == b.GetUtf8(); }
  friend bool operator==(const CCompactText& a, const CString& b) { return a.Equals(b.view()); }
  friend bool operator==(const CString& a, const CCompactText& b) { return b.Equals(a.view()); }
  friend bool operator==(const CCompactText& a, const wchar_t* b) { return a.Equals(b ? b : L""); }
  friend bool operator==(const wchar_t* a, const CCompactText& b) { return b.Equals(a ? a : L""); }
  friend bool operator!=(const CCompactText& a, const CCompactText& b) { return !(a == b); }
  friend bool operator!=(const CCompactText& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const CCompactText& b) { return !(a == b); }
  friend bool operator!=(const CCompactText& a, const wchar_t* b) { return !(a == b); }
  friend bool operator!=(const wchar_t* a, const CCompactText& b) { return !(a == b); }

 private:
  // The heap block: two 32-bit counts, then the bytes.
  static constexpr size_t kHeader = 2 * sizeof(uint32_t);
  static constexpr uintptr_t kInline = 1;
  // A block's word: set when the block is in the cold store.
  static constexpr uintptr_t kCold = 2;
  static constexpr size_t kInlineBytes = sizeof(uintptr_t) - 1;
  static_assert(std::endian::native == std::endian::little, "the inline bytes follow the length byte");

  bool IsInline() const { return (m_word & kInline) != 0; }
  const char* Block() const { return reinterpret_cast<const char*>(m_word & ~kCold); }
  void Release() noexcept;
  // Makes room for the bytes of a text of that many units (the old text
  // is gone); returns where to write them.
  char* Reset(size_t bytes, size_t units);

  uintptr_t m_word = 0;
};

inline FmtArg::FmtArg(const CCompactText& v) : kind(Kind::Stored), st{v.GetUtf8().data(), v.GetUtf8().size()} {}

// Stored in the data files exactly as a CString of the same text.
CArchive& operator<<(CArchive& ar, const CCompactText& text);
CArchive& operator>>(CArchive& ar, CCompactText& text);
