/*
 * Gathers facts about the program, the operating system, the processors and memory, mostly from
 * uname and the text files under /proc and /etc. Reading and parsing are kept apart: the Parse
 * functions take text, and the Get functions feed them the real files. A file that cannot be read
 * becomes empty text, which the parsers turn into zeros or empty strings, so no caller sees an
 * error. For the memory report, data runs from GetMemoryStatus through FormatMemoryStatus to the
 * logs in LogMemoryStatus.
 */
#include "core/system_info.h"

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app_services.h"
#include "core/log_file.h"

namespace {

std::string ReadTextFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream text;
  // Reads to the end of the stream instead of asking for a size first, because files under /proc
  // report a size of 0.
  text << in.rdbuf();
  return text.str();
}

// The lines of a "Name: value" text, calling f(name, value).
template <typename F>
void ForEachField(std::string_view text, F f) {
  while (!text.empty()) {
    // Without a final newline, end is npos and substr takes the rest, so the last line is still
    // handled.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only the first colon splits the line. The value keeps its leading blanks, which the number
    // readers skip.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // /proc/cpuinfo pads names with tabs before the colon; untrimmed, they would not equal names
    // such as "cpu MHz".
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    f(name, line.substr(colon + 1));
  }
}

// The leading decimal number of text after blanks (0 when none); a "kB"
// after it makes it kilobytes.
ULONGLONG KilobytesValue(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  ULONGLONG n = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') n = n * 10 + static_cast<ULONGLONG>(value[i++] - '0');
  // The result is in bytes: "  2048 kB" gives 2048 * 1024 = 2097152.
  return value.find("kB") != std::string_view::npos ? n * 1024 : n;
}

// Returns -1 when there is no digit at all, so callers can tell missing text from a real 0. For
// "2400.25" the whole part is 2400, and the fraction adds 2 * 0.1 and 5 * 0.01.
double LeadingDouble(std::string_view value) {
  std::string text(value);
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  // strtod honours the locale's decimal point; /proc always writes '.'.
  double whole = 0, fraction = 0, scale = 1;
  bool any = false;
  while (*p >= '0' && *p <= '9') {
    whole = whole * 10 + (*p++ - '0');
    any = true;
  }
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      scale /= 10;
      fraction += (*p++ - '0') * scale;
      any = true;
    }
  }
  return any ? whole + fraction : -1;
}

// Moves the caller's pointer to the first character that is not a digit, so the caller can test
// for a separator there.
DWORD LeadingNumber(const char*& p) {
  DWORD n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<DWORD>(*p++ - '0');
  return n;
}

}  // namespace

// --- product version ---------------------------------------------------------------

CString GetVersionInfoString(const CString& valueName) {
  if (valueName == L"ProductVersion" || valueName == L"FileVersion") return CString(kProductVersion);
  if (valueName == L"ProductName") return CString(L"Quillon");
  return CString();
}

CString GetProductVersionString() { return GetVersionInfoString(L"ProductVersion"); }

// Packs the first two dotted parts as major * 256 + minor; later parts are ignored. "2.53" gives
// 0x235, and "3" gives 0x300 because a missing part stays 0. The minor part has to stay below 256
// to keep to its own byte.
DWORD GetProductVersionNumber(const CString& productVersion) {
  DWORD parts[2] = {0, 0};
  int start = 0;
  for (DWORD& part : parts) {
    if (start > productVersion.GetLength()) break;
    int dot = productVersion.Find(L'.', start);
    CString piece = dot < 0 ? productVersion.Mid(start) : productVersion.Mid(start, dot - start);
    piece.Trim();
    // Stops at the first character that is not a digit, so "5b" counts as 5.
    for (int i = 0; i < piece.GetLength() && piece[i] >= L'0' && piece[i] <= L'9'; ++i)
      part = part * 10 + static_cast<DWORD>(piece[i] - L'0');
    if (dot < 0) break;
    start = dot + 1;
  }
  return (parts[0] << 8) | parts[1];
}

DWORD GetProductVersionNumber() { return GetProductVersionNumber(GetProductVersionString()); }

CString GetProductVersionHex(DWORD versionNumber) {
  CString text;
  text.Format(L"%X", versionNumber);
  return text;
}

CString GetProductVersionHex() { return GetProductVersionHex(GetProductVersionNumber()); }

// --- operating system -----------------------------------------------------------------

DWORD GetOsVersion() {
  utsname u{};
  if (uname(&u) != 0) return 0;
  const char* p = u.release;
  DWORD major = LeadingNumber(p);
  DWORD minor = 0;
  if (*p == '.') {
    ++p;
    minor = LeadingNumber(p);
  }
  // Major in the high word, minor in the low: release "6.8.0" gives 0x60008. A failed uname gives
  // 0.
  return (major << 16) + minor;
}

DWORD GetOsPlatformId() { return kOsPlatformId; }

double MapWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  if (major == 6 && minor == 1) return 7;
  if (major == 6 && minor == 2) return 8;
  if (major == 6 && minor == 3) return 8.1;
  // Windows 11 still reports itself as 10.0; only the build number, from 22000 up, tells it apart.
  if (major == 10 && minor == 0) return build >= 22000 ? 11 : 10;
  return major + minor / 10.0;
}

void GetWindowsVersion(double& version, DWORD& build, BOOL& is64Bit) {
  version = 0;
  build = 0;
  is64Bit = IsWow64();
}

BOOL IsWow64() {
  // A 64-bit build answers at once; only a 32-bit process has to ask the kernel which machine it
  // runs on.
  if (sizeof(void*) == 8) return FALSE;
  utsname u{};
  if (uname(&u) != 0) return FALSE;
  std::string machine = u.machine;
  return (machine == "x86_64" || machine == "aarch64") ? TRUE : FALSE;
}

// The first PRETTY_NAME line decides, even when its value is empty. A quoted value ends at the
// matching quote, an unquoted one at the end of the line.
CString ParseOsReleasePrettyName(std::string_view osRelease) {
  while (!osRelease.empty()) {
    size_t end = osRelease.find('\n');
    std::string_view line = osRelease.substr(0, end);
    osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
    if (line.substr(0, 12) != "PRETTY_NAME=") continue;
    std::string_view value = line.substr(12);
    std::string text;
    char quote = 0;
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
      quote = value[0];
      value.remove_prefix(1);
    }
    for (size_t i = 0; i < value.size(); ++i) {
      char c = value[i];
      if (quote && c == quote) break;
      // As in a shell, a backslash escapes the next character only inside double quotes, so \"
      // there adds a quote instead of ending the value.
      if (c == '\\' && quote == '"' && i + 1 < value.size()) c = value[++i];
      text += c;
    }
    return FromUtf8(CStringA(text));
  }
  return CString();
}

CString GetOsVersionString() {
  CString name = ParseOsReleasePrettyName(ReadTextFile("/etc/os-release"));
  // The second path is the standard fallback location of os-release, tried when the first gives no
  // name.
  if (name.IsEmpty()) name = ParseOsReleasePrettyName(ReadTextFile("/usr/lib/os-release"));
  utsname u{};
  if (uname(&u) != 0) return name;
  CString kernel = FromUtf8(CStringA(std::string(u.sysname) + " " + u.release + " " + u.machine));
  return name.IsEmpty() ? kernel : name + L" (" + kernel + L")";
}

// --- processors ---------------------------------------------------------------------------

int GetProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; the count is never below 1.
  return n > 0 ? static_cast<int>(n) : 1;
}

// Averages the entries with a positive clock: 2000 and 3000 give 2500. Returns 0 when no entry has
// one, which sends GetProcessorFrequency to its fallback.
double ParseCpuInfoMegahertz(std::string_view cpuinfo) {
  double sum = 0;
  int count = 0;
  ForEachField(cpuinfo, [&](std::string_view name, std::string_view value) {
    if (name != "cpu MHz") return;
    double mhz = LeadingDouble(value);
    if (mhz > 0) {
      sum += mhz;
      ++count;
    }
  });
  return count ? sum / count : 0;
}

double GetProcessorFrequency() {
  double mhz = ParseCpuInfoMegahertz(ReadTextFile("/proc/cpuinfo"));
  if (mhz <= 0) {
    // Some machines, many ARM ones among them, have no "cpu MHz" line. This file holds kHz:
    // 3600000 becomes 3600 MHz and is returned as 3.6 GHz.
    double khz = LeadingDouble(ReadTextFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (khz > 0) mhz = khz / 1000;
  }
  return mhz > 0 ? mhz * 0.001 : 0;
}

// --- memory ----------------------------------------------------------------------------------

void ParseMemInfo(std::string_view meminfo, MemoryStatus& s) {
  ULONGLONG total = 0, available = 0, memFree = 0, swapTotal = 0, swapFree = 0;
  bool haveAvailable = false;
  ForEachField(meminfo, [&](std::string_view name, std::string_view value) {
    if (name == "MemTotal") total = KilobytesValue(value);
    else if (name == "MemAvailable") {
      available = KilobytesValue(value);
      haveAvailable = true;
    } else if (name == "MemFree") memFree = KilobytesValue(value);
    else if (name == "SwapTotal") swapTotal = KilobytesValue(value);
    else if (name == "SwapFree") swapFree = KilobytesValue(value);
  });
  // Kernels before 3.14 have no MemAvailable: free memory is the nearest.
  if (!haveAvailable) available = memFree;
  // The values are unsigned, so without this cap total - available below could wrap to a huge
  // number.
  if (available > total) available = total;
  s.totalPhys = total;
  s.availPhys = available;
  // Percent in use, rounded down: 8000 total with 2000 available gives 75. A total of 0 skips the
  // division.
  s.memoryLoad = total ? static_cast<DWORD>((total - available) * 100 / total) : 0;
  s.totalPageFile = total + swapTotal;
  s.availPageFile = available + swapFree;
}

// A field absent from selfStatus leaves the value that s came with. availVirtual first holds
// VmSize and is turned into the remaining address space further down, so that order matters.
void ParseProcessStatus(std::string_view selfStatus, std::string_view selfStat, MemoryStatus& s) {
  ULONGLONG data = 0, stack = 0;
  ForEachField(selfStatus, [&](std::string_view name, std::string_view value) {
    if (name == "VmHWM") s.peakWorkingSet = KilobytesValue(value);
    else if (name == "VmRSS") s.workingSet = KilobytesValue(value);
    else if (name == "VmData") data = KilobytesValue(value);
    else if (name == "VmStk") stack = KilobytesValue(value);
    else if (name == "VmPeak") s.peakPagefileUsage = KilobytesValue(value);
    else if (name == "VmSize") s.availVirtual = KilobytesValue(value);  // used below
  });
  s.pagefileUsage = data + stack;
  // VmPeak may be absent or smaller than data plus stack; the peak is raised so that it is never
  // below the current usage.
  if (s.peakPagefileUsage < s.pagefileUsage) s.peakPagefileUsage = s.pagefileUsage;

  // The address space: the limit when one is set, else the user half of
  // the machine's (47 bits on 64-bit, 3 GB for a 32-bit process).
  ULONGLONG space = sizeof(void*) == 8 ? (1ULL << 47) : (3ULL << 30);
  rlimit limit{};
  // A limit lowers the figure only when it is below the built-in address space.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < space)
    space = limit.rlim_cur;
  ULONGLONG used = s.availVirtual;
  s.totalVirtual = space;
  s.availVirtual = used < space ? space - used : 0;

  // The command name in parentheses may hold blanks and parentheses: the
  // fields are counted from the last ')'.
  size_t close = selfStat.rfind(')');
  if (close != std::string_view::npos) {
    std::istringstream fields{std::string(selfStat.substr(close + 1))};
    std::string field;
    ULONGLONG minor = 0, major = 0;
    // Counting from the state letter as 0, field 7 holds the minor faults and field 9 the major
    // ones; field 8, the minor faults of waited-for children, is skipped.
    for (int i = 0; i < 10 && (fields >> field); ++i) {
      if (i == 7) minor = std::strtoull(field.c_str(), nullptr, 10);
      if (i == 9) major = std::strtoull(field.c_str(), nullptr, 10);
    }
    s.pageFaultCount = minor + major;
  }
}

MemoryStatus GetMemoryStatus() {
  MemoryStatus s;
  ParseMemInfo(ReadTextFile("/proc/meminfo"), s);
  ParseProcessStatus(ReadTextFile("/proc/self/status"), ReadTextFile("/proc/self/stat"), s);
  return s;
}

float BytesToMegabytes(ULONGLONG bytes) { return static_cast<float>(static_cast<double>(bytes) / 1024 / 1024); }

std::vector<CStringA> FormatMemoryStatus(const MemoryStatus& s) {
  // Labels are padded to one width and numbers to seven places, so the columns line up in a
  // fixed-width log.
  const CStringA dashes(std::string(39, '-'));
  auto mb = [](const char* label, ULONGLONG bytes) {
    CStringA line;
    line.Format("%s%7.1f MB", label, static_cast<double>(BytesToMegabytes(bytes)));
    return line;
  };
  std::vector<CStringA> lines;
  lines.push_back(dashes);
  CStringA load;
  load.Format("Memory(use):            %7ld %%", static_cast<long>(s.memoryLoad));
  lines.push_back(load);
  lines.push_back(mb("Physical memory(total): ", s.totalPhys));
  lines.push_back(mb("Physical memory(free):  ", s.availPhys));
  lines.push_back(mb("Paging file(total):     ", s.totalPageFile));
  lines.push_back(mb("Paging file(free):      ", s.availPageFile));
  lines.push_back(mb("Virtual memory(total):  ", s.totalVirtual));
  lines.push_back(mb("Virtual memory(free):   ", s.availVirtual));
  lines.push_back(dashes);
  CStringA faults;
  faults.Format("Page fault count:       %7lld", static_cast<long long>(s.pageFaultCount));
  lines.push_back(faults);
  lines.push_back(mb("Working set(max):       ", s.peakWorkingSet));
  lines.push_back(mb("Working set:            ", s.workingSet));
  lines.push_back(mb("Paged pool(max):        ", s.peakPagedPool));
  lines.push_back(mb("Paged pool(usage):      ", s.pagedPool));
  lines.push_back(mb("Non paged pool(max):    ", s.peakNonPagedPool));
  lines.push_back(mb("Non paged pool(usage):  ", s.nonPagedPool));
  lines.push_back(mb("Page file(usage):       ", s.pagefileUsage));
  lines.push_back(mb("Page file(max usage):   ", s.peakPagefileUsage));
  lines.push_back(dashes);
  return lines;
}

void LogMemoryStatus() {
  const bool sys = App().IsSysLogOn();
  const bool user = App().IsUserLogOn();
  // Leaves before any /proc file is read when neither log would take the lines.
  if (!sys && !user) return;
  // One open of each log for the whole status.
  std::vector<CStringA> lines = FormatMemoryStatus(GetMemoryStatus());
  if (sys && user) {
    // The system log gets a copy, so the user log below starts from the lines as they were
    // formatted.
    std::vector<CStringA> copy = lines;
    SysLog().WriteLines(copy);
  } else if (sys) {
    SysLog().WriteLines(lines);
  }
  if (user) UserLog().WriteLines(lines);
}
