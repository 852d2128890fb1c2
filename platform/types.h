// Basic Windows-style types and constants that the program's code is written
// against. Sizes follow the Windows LLP64 model where the stored formats
// depend on them (DWORD and LONG are 32 bits, long long is 64 bits).
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Text: wide strings hold UTF-16 code units in wchar_t (32 bits here), so
// lengths, positions and surrogate pairs are exactly those of the Windows
// program; narrow strings hold bytes (protocol lines, logs, code page 932).
using TCHAR = wchar_t;
using WCHAR = wchar_t;
using CHAR = char;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;

#ifndef _T
#define _T(x) L##x
#endif

// Code page identifiers of the Windows code pages the program names.
constexpr UINT CP_ACP = 0;        // the "ANSI" code page: 932 throughout
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_UTF16LE = 1200;
constexpr UINT kAnsiCodePage = 932;

// Window messages and command ids used across layers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD STILL_ACTIVE = 259;

inline WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
