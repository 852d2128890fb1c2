/*
 * Checks version numbers, processor figures and memory reports, mostly by feeding fixed text or
 * numbers to the parsing and formatting functions. Where a function asks the running machine, only
 * loose bounds are checked, since the answer differs from host to host. The memory tests follow
 * the figures from /proc text into MemoryStatus, from there into report lines, and finally into
 * the logs.
 */
#include "core/system_info.h"

#include <gtest/gtest.h>

#include "tests/support/recording_app_services.h"

TEST(SystemInfo, ProductVersionNumbers) {
  struct Row {
    const wchar_t* version;
    DWORD number;
    const wchar_t* hex;
  };
  // The major number goes above the low byte and the minor number is read as decimal: 5.31 gives 5
  // * 256 + 31 = 0x51F. Parts after the second are ignored, a missing minor counts as 0, and the
  // hex text has no padding.
  const Row rows[] = {
      {L"4.87", 0x457, L"457"}, {L"5.31", 0x51F, L"51F"}, {L"5.31.2.0", 0x51F, L"51F"},
      {L"3", 0x300, L"300"},    {L"", 0, L"0"},           {L"2.05", 0x205, L"205"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.version)).GetString());
    EXPECT_EQ(GetProductVersionNumber(r.version), r.number);
    EXPECT_EQ(GetProductVersionHex(GetProductVersionNumber(r.version)), CString(r.hex));
  }
  // The program's own: the data version of its files.
  EXPECT_EQ(GetProductVersionString(), CString(L"4.87"));
  // Follows from the version string above, as 87 is 0x57. A new product version changes these
  // three expectations together.
  EXPECT_EQ(GetProductVersionNumber(), 0x457u);
  EXPECT_EQ(GetProductVersionHex(), CString(L"457"));
  EXPECT_EQ(GetVersionInfoString(L"NoSuchValue"), CString());
}

TEST(SystemInfo, WindowsVersionNumbers) {
  struct Row {
    DWORD major, minor, build;
    double version;
  };
  // Within 10.0 the build decides: 21999 is still 10 and 22000 is 11. Versions 6.1 to 6.3 map to
  // their product numbers, while 6.0 and 5.1 stay major.minor.
  const Row rows[] = {
      {6, 1, 7601, 7},     {6, 2, 9200, 8},      {6, 3, 9600, 8.1},   {10, 0, 19045, 10},
      {10, 0, 21999, 10},  {10, 0, 22000, 11},   {10, 0, 22621, 11},  {6, 0, 6002, 6.0},
      {5, 1, 2600, 5.1},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(MapWindowsVersion(r.major, r.minor, r.build), r.version);
  // The starting values differ from the expected results, so an output left unwritten shows up; 2
  // is neither TRUE nor FALSE.
  double version = -1;
  DWORD build = 1;
  BOOL wow = 2;
  GetWindowsVersion(version, build, wow);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(build, 0u);
  EXPECT_EQ(wow, IsWow64());
}

TEST(SystemInfo, OsReleaseNames) {
  struct Row {
    const char* text;
    const wchar_t* name;
  };
  // Covers double, single and no quotes, escaped quotes, and a last line without a line feed. NAME
  // must not be taken for PRETTY_NAME.
  const Row rows[] = {
      {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", L"Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME=Plain\n", L"Plain"},
      {"PRETTY_NAME='Single quoted'\n", L"Single quoted"},
      {"PRETTY_NAME=\"Say \\\"x\\\"\"", L"Say \"x\""},
      {"NAME=none\n", L""},
      {"", L""},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseOsReleasePrettyName(r.text), CString(r.name));
  EXPECT_FALSE(GetOsVersionString().IsEmpty());
  EXPECT_GT(GetOsVersion(), 0u);
  EXPECT_EQ(GetOsPlatformId(), kOsPlatformId);
}

TEST(SystemInfo, ProcessorFigures) {
  EXPECT_GE(GetProcessorCount(), 1);
  // The result is the mean over the processors: (2000 + 3000.5) / 2. Without any "cpu MHz" line it
  // is 0, which is why the live check below accepts 0.
  EXPECT_DOUBLE_EQ(ParseCpuInfoMegahertz("processor\t: 0\ncpu MHz\t\t: 2000.000\nprocessor\t: 1\ncpu MHz\t\t: 3000.500\n"),
                   2500.25);
  EXPECT_DOUBLE_EQ(ParseCpuInfoMegahertz("processor : 0\nBogoMIPS : 48.00\n"), 0);
  EXPECT_GE(GetProcessorFrequency(), 0);
}

TEST(SystemInfo, MemoryFiguresFromProc) {
  MemoryStatus s;
  // Values in kB become bytes. The load is the share not available: 262144 of 1048576 kB is 25 %
  // free, so 75. The page file figures are memory plus swap, both for the total and for the
  // available part.
  ParseMemInfo("MemTotal:        1048576 kB\nMemFree:          100 kB\nMemAvailable:     262144 kB\n"
               "SwapTotal:        524288 kB\nSwapFree:         524288 kB\n",
               s);
  EXPECT_EQ(s.totalPhys, 1073741824ull);
  EXPECT_EQ(s.availPhys, 268435456ull);
  EXPECT_EQ(s.memoryLoad, 75u);
  EXPECT_EQ(s.totalPageFile, 1610612736ull);
  EXPECT_EQ(s.availPageFile, 805306368ull);

  MemoryStatus old;
  ParseMemInfo("MemTotal: 1000 kB\nMemFree: 250 kB\n", old);
  EXPECT_EQ(old.availPhys, 256000ull) << "without MemAvailable free memory stands in";

  MemoryStatus p;
  // Page file usage is VmData plus VmStk: 256 + 128 kB = 393216 bytes. The name itself holds
  // blanks and parentheses, so fields can only be counted after its last ")"; the faults are then
  // 70 + 9.
  ParseProcessStatus("VmPeak:\t 4096 kB\nVmSize:\t 2048 kB\nVmHWM:\t 1024 kB\nVmRSS:\t 512 kB\nVmData:\t 256 kB\n"
                     "VmStk:\t 128 kB\n",
                     "1234 (a (strange) name) R 1 2 3 4 5 6 70 8 9 10 11", p);
  EXPECT_EQ(p.peakWorkingSet, 1048576ull);
  EXPECT_EQ(p.workingSet, 524288ull);
  EXPECT_EQ(p.pagefileUsage, 393216ull);
  EXPECT_EQ(p.peakPagefileUsage, 4194304ull);
  EXPECT_EQ(p.pageFaultCount, 79ull) << "minor plus major faults, counted after the name";
  EXPECT_EQ(p.totalVirtual - p.availVirtual, 2097152ull);
}

TEST(SystemInfo, MemoryReportLines) {
  MemoryStatus s;
  s.memoryLoad = 42;
  // 8 << 30 bytes are 8192 MB and 3 << 29 are 1536 MB, at 1048576 bytes per MB. Fields not set
  // here are expected to print as zero.
  s.totalPhys = 8ull << 30;
  s.availPhys = 3ull << 29;
  s.pageFaultCount = 12345;
  s.workingSet = 52428800;
  std::vector<CStringA> lines = FormatMemoryStatus(s);
  ASSERT_EQ(lines.size(), 19u);
  const CStringA dashes("---------------------------------------");
  EXPECT_EQ(lines[0], dashes);
  EXPECT_EQ(lines[8], dashes);
  EXPECT_EQ(lines[18], dashes);
  EXPECT_EQ(lines[1], CStringA("Memory(use):                 42 %"));
  EXPECT_EQ(lines[2], CStringA("Physical memory(total):  8192.0 MB"));
  EXPECT_EQ(lines[3], CStringA("Physical memory(free):   1536.0 MB"));
  EXPECT_EQ(lines[9], CStringA("Page fault count:         12345"));
  EXPECT_EQ(lines[11], CStringA("Working set:               50.0 MB"));
  EXPECT_EQ(lines[17], CStringA("Page file(max usage):       0.0 MB"));
  EXPECT_FLOAT_EQ(BytesToMegabytes(1572864), 1.5f);
}

TEST(SystemInfo, MemoryReportGoesToTheEnabledLogs) {
  RecordingAppServices app;
  app.userLog = false;
  LogMemoryStatus();
  std::string sys = app.LogBytes(AppLog::System);
  EXPECT_NE(sys.find("Physical memory(total): "), std::string::npos);
  EXPECT_NE(sys.find("Page file(max usage):   "), std::string::npos);
  EXPECT_EQ(app.LogBytes(AppLog::User), "");
}
