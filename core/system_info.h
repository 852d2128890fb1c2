// The version and hardware figures that start-up writes to the logs and the
// about box shows: the program's product version (kept in one constant),
// the operating system's version, the processor count and frequency, and
// the memory report. Figures come from uname(2), /etc/os-release, /proc and
// sysfs; what this system does not have reads as 0 or "". The parsers of
// the /proc texts are public so that their quirks can be tested.
//
// No state is kept; every function may be called from any thread.
// (ParseHex, the "%x" reader of the text routines, is in core/unicode_text.h.)
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// The program's product version; its first two numbers give the data
// version stored in the data files and the spam lists ((4 << 8) | 87).
constexpr const wchar_t* kProductVersion = L"4.87";

// --- product version ------------------------------------------------------------

// A value of the program's version information ("ProductVersion",
// "FileVersion", "ProductName"); "" for any other name.
CString GetVersionInfoString(const CString& valueName);
CString GetProductVersionString();
// The first two dot-separated decimal numbers of the version as
// (major << 8) | minor; a missing number reads as 0.
DWORD GetProductVersionNumber(const CString& productVersion);
DWORD GetProductVersionNumber();
// That number as "%X".
CString GetProductVersionHex(DWORD versionNumber);
CString GetProductVersionHex();

// --- operating system -------------------------------------------------------------

// The only platform family this program knows (the value the system's
// version query gives for it).
constexpr DWORD kOsPlatformId = 2;

// (major << 16) + minor of the kernel release ("6.1.0-13-amd64" gives
// 0x60001).
DWORD GetOsVersion();
DWORD GetOsPlatformId();
// The Windows version number of a (major, minor, build) triple: 6.1 gives
// 7, 6.2 8, 6.3 8.1, 10.0 10 below build 22000 and 11 from it, anything
// else major + minor / 10.
double MapWindowsVersion(DWORD major, DWORD minor, DWORD build);
// There is no Windows version here: version 0 and build 0. is64Bit tells
// whether the machine is 64-bit while this process is 32-bit (IsWow64).
void GetWindowsVersion(double& version, DWORD& build, BOOL& is64Bit);
BOOL IsWow64();
// The distribution's PRETTY_NAME from os-release text ("" when missing;
// quotes and backslash escapes removed).
CString ParseOsReleasePrettyName(std::string_view osRelease);
// "<PRETTY_NAME> (<sysname> <release> <machine>)" for the start-up log.
CString GetOsVersionString();

// --- processors ----------------------------------------------------------------------

// Processors online (at least 1).
int GetProcessorCount();
// The mean of the "cpu MHz" lines of /proc/cpuinfo text, 0 when none.
double ParseCpuInfoMegahertz(std::string_view cpuinfo);
// The processor frequency in GHz: /proc/cpuinfo, else the sysfs maximum
// frequency of cpu0; 0 when neither tells.
double GetProcessorFrequency();

// --- memory ------------------------------------------------------------------------------

// The figures of the memory report, in bytes (load in percent).
struct MemoryStatus {
  // The machine.
  DWORD memoryLoad = 0;
  ULONGLONG totalPhys = 0;
  ULONGLONG availPhys = 0;
  ULONGLONG totalPageFile = 0;  // physical memory plus swap: what can be committed
  ULONGLONG availPageFile = 0;
  ULONGLONG totalVirtual = 0;  // the process's address space
  ULONGLONG availVirtual = 0;
  // The process.
  ULONGLONG pageFaultCount = 0;
  ULONGLONG peakWorkingSet = 0;
  ULONGLONG workingSet = 0;
  ULONGLONG peakPagedPool = 0;  // no such pools here: 0
  ULONGLONG pagedPool = 0;
  ULONGLONG peakNonPagedPool = 0;
  ULONGLONG nonPagedPool = 0;
  ULONGLONG pagefileUsage = 0;  // private data and stack
  ULONGLONG peakPagefileUsage = 0;
};

// Fill the machine figures from /proc/meminfo text and the process
// figures from /proc/self/status and /proc/self/stat texts. Missing lines
// leave their fields at 0.
void ParseMemInfo(std::string_view meminfo, MemoryStatus& status);
void ParseProcessStatus(std::string_view selfStatus, std::string_view selfStat, MemoryStatus& status);
MemoryStatus GetMemoryStatus();
// The lines of the memory report, numbers right-aligned in 7 places.
std::vector<CStringA> FormatMemoryStatus(const MemoryStatus& status);
// Writes the memory report to the system log and the user log (each when
// its switch is on).
void LogMemoryStatus();
// bytes / 1024 / 1024.
float BytesToMegabytes(ULONGLONG bytes);
