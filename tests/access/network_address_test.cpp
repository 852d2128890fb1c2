/*
 * Pins down how CNetworkAddress parses and prints its text, compares, matches a remote address and
 * port, and is stored in settings rows and binary archives. Most tests walk a table of rows, each
 * naming an input and the exact result. The storage tests write entries, read them back and
 * compare; the archive ones replay captured bytes under a CMailDataFormatScope, which selects the
 * layout that Serialize expects.
 */
#include "access/network_address.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "mailmodel/mail_info.h"
#include "platform/mem_file.h"
#include "tests/support/recording_app_services.h"

namespace {

// Packs the first part into the highest byte, so Ip(192, 168, 1, 10) is 0xC0A8010A. Parts must be
// 0 to 255: nothing masks them, and a larger one would spill into its neighbour.
constexpr DWORD Ip(int a, int b, int c, int d) {
  return (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(c) << 8) |
         static_cast<DWORD>(d);
}

// Runs the callback on a storing archive and returns the bytes it produced. The archive buffers
// its output, so it is closed before the file's data is read.
std::vector<BYTE> StoreRaw(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  return file.Data();
}

}  // namespace

TEST(NetworkAddress, DottedTextParsing) {
  struct Row {
    const wchar_t* text;
    DWORD expected;
  } rows[] = {
      {L"192.168.1.10", Ip(192, 168, 1, 10)},
      {L"192.168.1", Ip(192, 168, 1, 0)},  // missing bytes are 0
      {L"10 0 0 1", Ip(10, 0, 0, 1)},      // blanks split too
      {L" 10. 1 .2.3 ", Ip(10, 1, 2, 3)},
      {L"1234.5.6.7", Ip(5, 6, 7, 0)},      // a long piece is skipped
      {L"1.2.3.4.5", Ip(1, 2, 3, 4)},       // only four pieces count
      {L"1.2.3456.4.5", Ip(1, 2, 4, 0)},    // a skipped piece still counts
      {L"300.1.1.1", Ip(0, 1, 1, 1)},       // no byte above 255
      {L"-1.2.3.4", Ip(0, 2, 3, 4)},
      {L"a.b.c.d", 0},
      {L"", 0},
      {L"255.255.255.255", 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.text)).GetString());
    EXPECT_EQ(CNetworkAddress::ParseDottedText(r.text), r.expected);
  }
}

TEST(NetworkAddress, TextsOfAddressMaskAndPort) {
  // One object serves all rows, so each setter must replace what the row before left. The "http"
  // row follows TELNET and still expects port 0, not 23.
  CNetworkAddress a;
  struct Row {
    const wchar_t* address;
    const wchar_t* mask;
    const wchar_t* port;
    const wchar_t* addressText;
    int portNumber;
    const wchar_t* list;
  } rows[] = {
      {L"ALL", L"0.0.0.0", L"HTTP", L"ALL", 80, L"ALL : HTTP"},
      {L"all", L"0.0.0.0", L"443", L"ALL", 443, L"ALL : 443"},
      {L"aLl", L"0.0.0.0", L"ALL", L"ALL", 0, L"ALL : ALL"},
      {L"192.168.0.0", L"255.255.0.0", L"FTP", L"192.168.0.0", 21, L"192.168.0.0 / 255.255.0.0 : FTP"},
      {L"10.1.2.3", L"255.255.255.255", L"TELNET", L"10.1.2.3", 23, L"10.1.2.3 / 255.255.255.255 : TELNET"},
      {L"10.1.2.3", L"255.0.0.0", L"http", L"10.1.2.3", 0, L"10.1.2.3 / 255.0.0.0 : ALL"},  // names are exact
      {L"10.1.2.3", L"255.0.0.0", L"8080", L"10.1.2.3", 8080, L"10.1.2.3 / 255.0.0.0 : 8080"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.list)).GetString());
    a.SetAddressText(r.address);
    a.SetMaskText(r.mask);
    a.SetPortText(r.port);
    EXPECT_EQ(a.GetAddressText(), r.addressText);
    EXPECT_EQ(a.m_nPort, r.portNumber);
    EXPECT_EQ(a.FormatIPv4(), r.list);
  }
  // A caller's format receives the four bytes from highest to lowest, for the mask and the address
  // alike.
  CNetworkAddress b(Ip(1, 2, 3, 4), Ip(255, 255, 0, 0), FALSE, 0, 1);
  EXPECT_EQ(b.GetMaskText(L"%03d-%03d-%03d-%03d"), L"255-255-000-000");
  EXPECT_EQ(b.GetAddressText(L"%d/%d/%d/%d"), L"1/2/3/4");
}

TEST(NetworkAddress, ConstructionCopyAndEquality) {
  CNetworkAddress none;
  EXPECT_EQ(none.m_dwAddress, 0u);
  EXPECT_EQ(none.m_dwMask, 0u);
  EXPECT_EQ(none.m_nPort, 0);
  EXPECT_EQ(none.m_nFlag, kNetworkNoSense);

  CNetworkAddress masked(Ip(192, 168, 1, 20), Ip(255, 255, 255, 0), TRUE, 0, kNetworkNoSense);
  EXPECT_EQ(masked.m_dwAddress, Ip(192, 168, 1, 0));
  CNetworkAddress raw(Ip(192, 168, 1, 20), Ip(255, 255, 255, 0), FALSE, 0, kNetworkNoSense);
  EXPECT_EQ(raw.m_dwAddress, Ip(192, 168, 1, 20));
  // Equality compares the stored values, not the network they describe, so the same host and mask
  // differ until both are masked.
  EXPECT_FALSE(raw == masked);
  raw.ApplyMask();
  EXPECT_TRUE(raw == masked);

  CNetworkAddress copy;
  copy = masked;
  EXPECT_TRUE(copy == masked);
  copy.m_nFlag = kNetworkSense;
  EXPECT_FALSE(copy == masked);
}

TEST(NetworkAddress, MatchingByNetworkAndPort) {
  struct Row {
    CNetworkAddress filter;
    DWORD remote;
    int port;
    BOOL matches;
  } rows[] = {
      {{0, 0, FALSE, 0, 1}, Ip(8, 8, 8, 8), 53, TRUE},
      {{0, 0, FALSE, 80, 1}, Ip(8, 8, 8, 8), 80, TRUE},
      {{0, 0, FALSE, 80, 1}, Ip(8, 8, 8, 8), 443, FALSE},
      {{Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), FALSE, 0, -1}, Ip(192, 168, 7, 9), 443, TRUE},
      {{Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), FALSE, 0, -1}, Ip(192, 169, 7, 9), 443, FALSE},
      {{Ip(203, 0, 113, 5), Ip(255, 255, 255, 255), FALSE, 0, 1}, Ip(203, 0, 113, 5), 22, TRUE},
      {{Ip(203, 0, 113, 5), Ip(255, 255, 255, 255), FALSE, 25, 1}, Ip(203, 0, 113, 5), 22, FALSE},
      // An address that is not its own network never matches.
      {{Ip(10, 0, 0, 5), Ip(255, 0, 0, 0), FALSE, 0, 1}, Ip(10, 0, 0, 5), 80, FALSE},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].filter.Matches(rows[i].remote, rows[i].port), rows[i].matches);
  }
  // Port 80 fits both entries and the earlier one is returned, so order decides; port 81 fails the
  // first and falls through to the second.
  CNetworkAddressArray list;
  list.Add(new CNetworkAddress(0, 0, FALSE, 80, -1));
  list.Add(new CNetworkAddress(0, 0, FALSE, 0, 1));
  EXPECT_EQ(list.FindMatch(Ip(1, 1, 1, 1), 80), list.GetAt(0));
  EXPECT_EQ(list.FindMatch(Ip(1, 1, 1, 1), 81), list.GetAt(1));
}

TEST(NetworkAddress, SettingsRowsRoundTrip) {
  RecordingAppServices app;
  const CString path = app.dir.wfile("Qulon.ini");
  CNetworkAddressArray saved;
  saved.Add(new CNetworkAddress(Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), FALSE, 0, -1));
  saved.Add(new CNetworkAddress(0, 0, FALSE, 80, 1));
  {
    CIniFile ini(path);
    ini.AddSection(new CIniSection(L"NetworkFilter", &saved));
    ASSERT_TRUE(ini.Save1());
  }
  CNetworkAddressArray loaded;
  {
    // A fresh CIniFile on the same path makes the entries come from the saved file; the section
    // fills the array it points to.
    CIniFile ini(path);
    ini.AddSection(new CIniSection(L"NetworkFilter", &loaded));
    ASSERT_TRUE(ini.Load1());
  }
  ASSERT_EQ(loaded.GetSize(), 2);
  EXPECT_TRUE(*loaded.GetAt(0) == *saved.GetAt(0));
  EXPECT_TRUE(*loaded.GetAt(1) == *saved.GetAt(1));

  // The row: address, mask, sense flag, port.
  CIniRowWriter row;
  // The index is zero-based, so this writes the port 80 entry. The row puts the flag before the
  // port, the reverse of the constructor's order.
  saved.WriteIniRecord(1, row);
  EXPECT_EQ(row.GetRow(), L"ALL\t0.0.0.0\t1\t80\r\n");
  CNetworkAddressArray read;
  CIniRowReader reader(L"10.0.0.0\t255.0.0.0\t-1\t8080");
  read.AddIniRecord(reader);
  EXPECT_TRUE(*read.GetAt(0) == CNetworkAddress(Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 8080, -1));
}

TEST(NetworkAddress, SerializeLayoutsByDataVersion) {
  RecordingAppServices app;
  CNetworkAddress original(Ip(172, 16, 0, 0), Ip(255, 240, 0, 0), FALSE, 443, 1);
  const std::vector<BYTE> full = StoreRaw([&](CArchive& ar) { original.Serialize(ar); });
  // Four fields of four bytes each.
  ASSERT_EQ(full.size(), 16u);

  struct Row {
    DWORD version;
    DWORD schema;
    int port;
    int flag;
  } rows[] = {
      {0x457, 16, 443, 1},   // any later schema reads all four
      {592, 0, 443, 1},      // from 592 on, all four
      {591, 0, 0, -1},       // before it, address and mask only
      {0x500, 3, 443, 1},    // the version is tested only in schema 0
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    CMailDataFormatScope format(r.version, r.schema, kMailListReceived);
    CMemFile file(full.data(), static_cast<UINT>(full.size()));
    CArchive ar(&file, CArchive::load);
    // Starts from values that no row expects, so a field Serialize leaves untouched shows up. For
    // version 591 the port 0 and flag -1 must be set by the load itself.
    CNetworkAddress a(1, 1, FALSE, 7, 7);
    a.Serialize(ar);
    EXPECT_EQ(a.m_dwAddress, original.m_dwAddress);
    EXPECT_EQ(a.m_dwMask, original.m_dwMask);
    EXPECT_EQ(a.m_nPort, r.port);
    EXPECT_EQ(a.m_nFlag, r.flag);
  }

  // The same version loads in the table above under schema 3; with schema 0 it is tested and
  // refused. The message prints it in hexadecimal, hence "Version:500".
  CMailDataFormatScope format(0x500, 0, kMailListReceived);
  CMemFile file(full.data(), static_cast<UINT>(full.size()));
  CArchive ar(&file, CArchive::load);
  CNetworkAddress a;
  try {
    a.Serialize(ar);
    FAIL() << "a newer layout must not load";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_strFileName, L"Version:500  Object:CNetworkAddress");
  }
  // The failure must be logged as well as thrown on to the caller.
  EXPECT_NE(app.LogBytes(AppLog::System).find("CNetworkAddress::Serialize() - CException : "), std::string::npos);
}

TEST(NetworkAddress, ArrayArchiveRoundTripAndCutShortStream) {
  RecordingAppServices app;
  CNetworkAddressArray list;
  list.Add(new CNetworkAddress(Ip(192, 168, 0, 0), Ip(255, 255, 0, 0), FALSE, 0, -1));
  list.Add(new CNetworkAddress(0, 0, FALSE, 443, 1));
  const std::vector<BYTE> bytes = StoreRaw([&](CArchive& ar) { list.Serialize(ar); });
  // Stays in force for the full load and for every cut below.
  CMailDataFormatScope format(0x457, 16, kMailListReceived);
  {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CNetworkAddressArray loaded;
    loaded.Add(new CNetworkAddress);  // replaced, not kept
    loaded.Serialize(ar);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_TRUE(*loaded.GetAt(1) == *list.GetAt(1));
  }
  // Every cut of the stream fails cleanly; no record is half-made.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    CMemFile file(bytes.data(), static_cast<UINT>(cut));
    CArchive ar(&file, CArchive::load);
    CNetworkAddressArray loaded;
    EXPECT_THROW(loaded.Serialize(ar), CArchiveException) << cut;
    // Each cut lacks at least the last byte, so the second record can never be complete and at
    // most the first may have been added.
    EXPECT_LE(loaded.GetSize(), 1);
  }
}
