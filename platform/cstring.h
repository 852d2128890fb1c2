// CString (wide: UTF-16 code units) and CStringA (narrow: bytes) with the
// members and semantics of the Windows class library that our code uses:
// Find returns -1 when nothing is found, Mid/Left/Right clamp their
// arguments, Format follows the Windows printf conventions (see format.h).
// Converting between the two goes through code page 932, the "ANSI" code
// page of a Japanese system. Value types; not shared between threads
// unless the caller locks.
#pragma once

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/format.h"
#include "platform/text_scan.h"
#include "platform/types.h"

namespace cstring_detail {
template <typename Ch> inline size_t Len(const Ch* s) {
  if (!s) return 0;
  return std::char_traits<Ch>::length(s);
}
template <typename Ch> inline Ch FoldLower(Ch c) {
  if (c >= 'A' && c <= 'Z') return static_cast<Ch>(c + 32);
  if constexpr (sizeof(Ch) > 1) {
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<Ch>(c + 32);          // full-width A-Z
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<Ch>(c + 32);  // Latin-1
  }
  return c;
}
template <typename Ch> inline Ch FoldUpper(Ch c) {
  if (c >= 'a' && c <= 'z') return static_cast<Ch>(c - 32);
  if constexpr (sizeof(Ch) > 1) {
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<Ch>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<Ch>(c - 32);
  }
  return c;
}
}  // namespace cstring_detail

template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using PCXSTR = const Ch*;
  using StdString = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;
  using OtherCh = std::conditional_t<std::is_same_v<Ch, char>, wchar_t, char>;

  CStringT() = default;
  CStringT(const Ch* s) : m_s(s ? s : EmptyLiteral()) {}
  CStringT(const Ch* s, int n) : m_s(s ? StdString(s, static_cast<size_t>(std::max(n, 0))) : StdString()) {}
  CStringT(Ch c, int repeat = 1) : m_s(static_cast<size_t>(std::max(repeat, 0)), c) {}
  CStringT(const StdString& s) : m_s(s) {}
  CStringT(StdString&& s) : m_s(std::move(s)) {}
  explicit CStringT(View v) : m_s(v) {}
  // Narrow <-> wide through code page 932, as the Windows classes do on a
  // Japanese system.
  CStringT(const OtherCh* s) : m_s(Convert(std::basic_string_view<OtherCh>(s ? s : OtherEmpty()))) {}
  CStringT(const CStringT<OtherCh>& s) : m_s(Convert(std::basic_string_view<OtherCh>(s.GetString(), s.GetLength()))) {}

  // Size and access
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  Ch GetAt(int i) const { return (i >= 0 && i < GetLength()) ? m_s[static_cast<size_t>(i)] : Ch(0); }
  void SetAt(int i, Ch c) {
    if (i >= 0 && i < GetLength()) m_s[static_cast<size_t>(i)] = c;
  }
  Ch operator[](int i) const { return GetAt(i); }
  const Ch* GetString() const { return m_s.c_str(); }
  operator const Ch*() const { return m_s.c_str(); }
  const StdString& str() const { return m_s; }
  StdString& str() { return m_s; }
  View view() const { return View(m_s); }

  // A writable buffer of at least n characters; ReleaseBuffer(-1) cuts at
  // the first NUL, ReleaseBuffer(n) keeps n characters.
  Ch* GetBuffer(int n = 0) {
    if (n > GetLength()) m_s.resize(static_cast<size_t>(n));
    return m_s.data();
  }
  Ch* GetBufferSetLength(int n) {
    m_s.resize(static_cast<size_t>(std::max(n, 0)));
    return m_s.data();
  }
  void ReleaseBuffer(int n = -1) {
    if (n < 0) n = static_cast<int>(cstring_detail::Len(m_s.c_str()));
    if (n < GetLength()) m_s.resize(static_cast<size_t>(n));
  }
  void Preallocate(int n) { m_s.reserve(static_cast<size_t>(std::max(n, 0))); }
  void Truncate(int n) {
    if (n >= 0 && n < GetLength()) m_s.resize(static_cast<size_t>(n));
  }

  // Building
  CStringT& operator=(const Ch* s) {
    m_s = s ? s : EmptyLiteral();
    return *this;
  }
  CStringT& operator=(Ch c) {
    m_s.assign(1, c);
    return *this;
  }
  CStringT& operator=(const OtherCh* s) {
    m_s = Convert(std::basic_string_view<OtherCh>(s ? s : OtherEmpty()));
    return *this;
  }
  CStringT& operator=(const CStringT<OtherCh>& s) {
    m_s = Convert(std::basic_string_view<OtherCh>(s.GetString(), s.GetLength()));
    return *this;
  }
  CStringT& operator+=(const CStringT& s) {
    m_s += s.m_s;
    return *this;
  }
  CStringT& operator+=(const Ch* s) {
    if (s) m_s += s;
    return *this;
  }
  CStringT& operator+=(Ch c) {
    m_s += c;
    return *this;
  }
  void Append(const Ch* s) {
    if (s) m_s += s;
  }
  void Append(const Ch* s, int n) {
    if (s && n > 0) m_s.append(s, static_cast<size_t>(n));
  }
  void Append(const CStringT& s) { m_s += s.m_s; }
  void AppendChar(Ch c) { m_s += c; }
  void SetString(const Ch* s, int n) { m_s.assign(s ? s : EmptyLiteral(), s ? static_cast<size_t>(std::max(n, 0)) : 0); }
  void SetString(const Ch* s) { m_s = s ? s : EmptyLiteral(); }

  template <typename... A>
  void Format(const Ch* fmt, const A&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    m_s = FormatArgs(View(fmt ? fmt : EmptyLiteral()), std::span<const FmtArg>(list, sizeof...(A)));
  }
  template <typename... A>
  void AppendFormat(const Ch* fmt, const A&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    m_s += FormatArgs(View(fmt ? fmt : EmptyLiteral()), std::span<const FmtArg>(list, sizeof...(A)));
  }
  void FormatV(const Ch* fmt, std::span<const FmtArg> args) { m_s = FormatArgs(View(fmt ? fmt : EmptyLiteral()), args); }

  // Comparison
  int Compare(const Ch* s) const {
    int r = View(m_s).compare(View(s ? s : EmptyLiteral()));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  int CompareNoCase(const Ch* s) const {
    const Ch* a = m_s.c_str();
    const Ch* b = s ? s : EmptyLiteral();
    for (;; ++a, ++b) {
      Ch ca = cstring_detail::FoldLower(*a);
      Ch cb = cstring_detail::FoldLower(*b);
      if (ca != cb) return ca < cb ? -1 : 1;
      if (ca == 0) return 0;
    }
  }
  int Collate(const Ch* s) const { return Compare(s); }

  // Searching
  int Find(Ch c, int start = 0) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t p = m_s.find(c, static_cast<size_t>(start));
    return p == StdString::npos ? -1 : static_cast<int>(p);
  }
  int Find(const Ch* s, int start = 0) const {
    if (!s || start < 0 || start > GetLength()) return -1;
    size_t p = m_s.find(s, static_cast<size_t>(start));
    return p == StdString::npos ? -1 : static_cast<int>(p);
  }
  int ReverseFind(Ch c) const {
    size_t p = m_s.rfind(c);
    return p == StdString::npos ? -1 : static_cast<int>(p);
  }
  int FindOneOf(const Ch* set) const {
    if (!set) return -1;
    size_t p = m_s.find_first_of(set);
    return p == StdString::npos ? -1 : static_cast<int>(p);
  }

  // Extraction
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > GetLength()) first = GetLength();
    if (count > GetLength() - first) count = GetLength() - first;
    return CStringT(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }
  CStringT Left(int n) const { return Mid(0, n); }
  CStringT Right(int n) const {
    if (n < 0) n = 0;
    if (n > GetLength()) n = GetLength();
    return CStringT(m_s.substr(static_cast<size_t>(GetLength() - n)));
  }
  CStringT SpanIncluding(const Ch* set) const {
    size_t p = set ? m_s.find_first_not_of(set) : 0;
    return Left(p == StdString::npos ? GetLength() : static_cast<int>(p));
  }
  CStringT SpanExcluding(const Ch* set) const {
    size_t p = set ? m_s.find_first_of(set) : StdString::npos;
    return Left(p == StdString::npos ? GetLength() : static_cast<int>(p));
  }
  // Returns the next token after start, skipping leading delimiters; at the
  // end returns an empty string and sets start to -1.
  CStringT Tokenize(const Ch* delimiters, int& start) const {
    if (start < 0) return CStringT();
    if (!delimiters || !*delimiters) {
      if (start < GetLength()) {
        CStringT r = Mid(start);
        start = GetLength() + 1;
        return r;
      }
      start = -1;
      return CStringT();
    }
    size_t b = m_s.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (b == StdString::npos || static_cast<int>(b) >= GetLength()) {
      start = -1;
      return CStringT();
    }
    size_t e = m_s.find_first_of(delimiters, b);
    if (e == StdString::npos) e = m_s.size();
    start = static_cast<int>(e) + 1;
    return CStringT(m_s.substr(b, e - b));
  }

  // Changing
  CStringT& MakeUpper() {
    for (auto& c : m_s) c = cstring_detail::FoldUpper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (auto& c : m_s) c = cstring_detail::FoldLower(c);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
  }
  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsBlank(m_s[i], BlankRule::kCSpace)) ++i;
    m_s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsBlank(m_s[n - 1], BlankRule::kCSpace)) --n;
    m_s.resize(n);
    return *this;
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& TrimLeft(Ch c) {
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == c) ++i;
    m_s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight(Ch c) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == c) --n;
    m_s.resize(n);
    return *this;
  }
  CStringT& Trim(Ch c) { return TrimRight(c).TrimLeft(c); }
  CStringT& TrimLeft(const Ch* set) {
    if (!set) return *this;
    size_t i = m_s.find_first_not_of(set);
    m_s.erase(0, i == StdString::npos ? m_s.size() : i);
    return *this;
  }
  CStringT& TrimRight(const Ch* set) {
    if (!set) return *this;
    size_t i = m_s.find_last_not_of(set);
    m_s.resize(i == StdString::npos ? 0 : i + 1);
    return *this;
  }
  CStringT& Trim(const Ch* set) { return TrimRight(set).TrimLeft(set); }

  int Replace(Ch from, Ch to) {
    int n = 0;
    for (auto& c : m_s) {
      if (c == from) {
        c = to;
        ++n;
      }
    }
    return n;
  }
  int Replace(const Ch* from, const Ch* to) {
    size_t fl = cstring_detail::Len(from);
    if (fl == 0) return 0;
    View tv(to ? to : EmptyLiteral());
    StdString out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
      size_t hit = m_s.find(from, pos, fl);
      if (hit == StdString::npos) break;
      out.append(m_s, pos, hit - pos);
      out.append(tv);
      pos = hit + fl;
      ++n;
    }
    if (n == 0) return 0;
    out.append(m_s, pos, StdString::npos);
    m_s.swap(out);
    return n;
  }
  int Remove(Ch c) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), c), m_s.end());
    return static_cast<int>(before - m_s.size());
  }
  int Insert(int i, Ch c) {
    i = std::clamp(i, 0, GetLength());
    m_s.insert(static_cast<size_t>(i), 1, c);
    return GetLength();
  }
  int Insert(int i, const Ch* s) {
    i = std::clamp(i, 0, GetLength());
    if (s) m_s.insert(static_cast<size_t>(i), s);
    return GetLength();
  }
  int Delete(int i, int count = 1) {
    if (i < 0) i = 0;
    if (count > 0 && i < GetLength()) m_s.erase(static_cast<size_t>(i), static_cast<size_t>(count));
    return GetLength();
  }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
  friend bool operator==(const Ch* a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.m_s != b.m_s; }
  friend bool operator!=(const CStringT& a, const Ch* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const Ch* a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_s < b.m_s; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.m_s > b.m_s; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.m_s <= b.m_s; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.m_s >= b.m_s; }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
  friend CStringT operator+(const CStringT& a, const Ch* b) { return CStringT(a.m_s + (b ? b : EmptyLiteral())); }
  friend CStringT operator+(const Ch* a, const CStringT& b) { return CStringT(StdString(a ? a : EmptyLiteral()) + b.m_s); }
  friend CStringT operator+(const CStringT& a, Ch b) { return CStringT(a.m_s + b); }
  friend CStringT operator+(Ch a, const CStringT& b) { return CStringT(StdString(1, a) + b.m_s); }

 private:
  static const Ch* EmptyLiteral() {
    static const Ch e[1] = {0};
    return e;
  }
  static const OtherCh* OtherEmpty() {
    static const OtherCh e[1] = {0};
    return e;
  }
  static StdString Convert(std::basic_string_view<OtherCh> s) {
    if constexpr (std::is_same_v<Ch, wchar_t>) {
      return MultiByteToWideString(kAnsiCodePage, s);
    } else {
      return WideToMultiByteString(kAnsiCodePage, s);
    }
  }

  StdString m_s;
};

using CString = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CStringW = CStringT<wchar_t>;

inline FmtArg::FmtArg(const CStringT<char>& v) : kind(Kind::Narrow), s(v.GetString()) {}
inline FmtArg::FmtArg(const CStringT<wchar_t>& v) : kind(Kind::Wide), ws(v.GetString()) {}

// Conversions with an explicit code page (the implicit ones use 932).
inline CString WideFromCodePage(UINT codePage, const CStringA& s) {
  return CString(MultiByteToWideString(codePage, std::string_view(s.GetString(), static_cast<size_t>(s.GetLength()))));
}
inline CStringA CodePageFromWide(UINT codePage, const CString& s) {
  return CStringA(WideToMultiByteString(codePage, std::wstring_view(s.GetString(), static_cast<size_t>(s.GetLength()))));
}
inline CStringA ToUtf8(const CString& s) { return CStringA(WideToUtf8(s.view())); }
inline CString FromUtf8(const CStringA& s) { return CString(Utf8ToWide(s.view())); }

template <typename Ch>
struct std::hash<CStringT<Ch>> {
  size_t operator()(const CStringT<Ch>& s) const noexcept { return std::hash<std::basic_string<Ch>>()(s.str()); }
};
