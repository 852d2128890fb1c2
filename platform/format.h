// printf-style formatting with the Windows library's meaning of the
// conversions, independent of the process locale.
//
// Arguments are captured by type (FmtArg), so a mismatch between a
// conversion and its argument prints something harmless instead of reading
// the stack: a string given to %d prints 0, a number given to %s prints
// nothing. Strings are converted to the format's character type whatever
// the conversion letter says (%s, %S, %hs, %ls); narrow text is code page
// 932 as on a Japanese Windows system. Integer lengths follow LLP64: no
// modifier and "l" are 32 bits, "ll", "I64", "j", "z" are 64 bits.
// "%n" is ignored. Thread-safe; no shared state.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/types.h"

template <typename Ch> class CStringT;

class CCompactText;

// The wide text of a CCompactText's stored bytes (platform/compact_text.h).
std::wstring StoredTextToWide(std::string_view bytes);

struct FmtArg {
  enum class Kind { Int, UInt, Double, Narrow, Wide, Pointer, Stored };
  struct StoredText {
    const char* data;
    size_t size;
  };
  Kind kind;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char* s;
    const wchar_t* ws;
    const void* p;
    StoredText st;  // a CCompactText's bytes, alive while the call runs
  };

  FmtArg(bool v) : kind(Kind::Int), i(v) {}
  FmtArg(char v) : kind(Kind::Int), i(static_cast<unsigned char>(v)) {}
  FmtArg(signed char v) : kind(Kind::Int), i(v) {}
  FmtArg(unsigned char v) : kind(Kind::UInt), u(v) {}
  FmtArg(wchar_t v) : kind(Kind::UInt), u(static_cast<unsigned long long>(v)) {}
  FmtArg(char16_t v) : kind(Kind::UInt), u(v) {}
  FmtArg(char32_t v) : kind(Kind::UInt), u(v) {}
  FmtArg(short v) : kind(Kind::Int), i(v) {}
  FmtArg(unsigned short v) : kind(Kind::UInt), u(v) {}
  FmtArg(int v) : kind(Kind::Int), i(v) {}
  FmtArg(unsigned v) : kind(Kind::UInt), u(v) {}
  FmtArg(long v) : kind(Kind::Int), i(v) {}
  FmtArg(unsigned long v) : kind(Kind::UInt), u(v) {}
  FmtArg(long long v) : kind(Kind::Int), i(v) {}
  FmtArg(unsigned long long v) : kind(Kind::UInt), u(v) {}
  FmtArg(float v) : kind(Kind::Double), d(v) {}
  FmtArg(double v) : kind(Kind::Double), d(v) {}
  FmtArg(const char* v) : kind(Kind::Narrow), s(v) {}
  FmtArg(const wchar_t* v) : kind(Kind::Wide), ws(v) {}
  FmtArg(const std::string& v) : kind(Kind::Narrow), s(v.c_str()) {}
  FmtArg(const std::wstring& v) : kind(Kind::Wide), ws(v.c_str()) {}
  FmtArg(const CStringT<char>& v);
  FmtArg(const CStringT<wchar_t>& v);
  FmtArg(const CCompactText& v);
  FmtArg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
  template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  FmtArg(E v) : FmtArg(static_cast<std::underlying_type_t<E>>(v)) {}
  template <typename T,
            std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char> &&
                                 !std::is_same_v<std::remove_cv_t<T>, wchar_t>,
                             int> = 0>
  FmtArg(T* v) : kind(Kind::Pointer), p(v) {}
};

// Formats fmt with args. Never throws on a bad format; an unknown
// conversion is copied as it stands. A narrow format puts wide arguments
// in narrowCodePage.
std::string FormatArgs(std::string_view fmt, std::span<const FmtArg> args, UINT narrowCodePage = kAnsiCodePage);
std::wstring FormatArgs(std::wstring_view fmt, std::span<const FmtArg> args);

template <typename... A>
std::string FormatA(const char* fmt, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
  return FormatArgs(std::string_view(fmt ? fmt : ""), std::span<const FmtArg>(list, sizeof...(A)));
}

// FormatA with wide arguments put in UTF-8: the form of the log files'
// text, which editors on this system read as UTF-8. Narrow arguments and
// the format's own bytes go as they are.
template <typename... A>
std::string FormatUtf8(const char* fmt, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
  return FormatArgs(std::string_view(fmt ? fmt : ""), std::span<const FmtArg>(list, sizeof...(A)), CP_UTF8);
}

template <typename... A>
std::wstring FormatW(const wchar_t* fmt, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
  return FormatArgs(std::wstring_view(fmt ? fmt : L""), std::span<const FmtArg>(list, sizeof...(A)));
}
