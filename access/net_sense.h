// CNetSense: LAN sensing. Polls the local TCP connection table and reports
// traffic when a connection to a sensed remote address and port is new
// since the baseline or moves on (see SenseConnection). What is sensed is
// decided by the network filters (CNetworkAddressArray, first match wins)
// and, when no filter matches, by the port switches "SenseALL",
// "SenseHTTP", "SenseHTTPS", "SenseOtherPort" and "SenseOtherPortNumber".
// A connection into the loopback range (127.0.0.0/8, ::1) is never sensed.
//
// The table comes from /proc/net/tcp and /proc/net/tcp6 and the computer's
// own addresses from getifaddrs (CSystemTcpTableSource); tests hand in
// tables of their own. A damaged or truncated table is skipped with a log
// line, never trusted.
//
// The main window owns one object and calls it on the GUI thread only.
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "access/network_address.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

// The states of a TCP connection as MIB-II's tcpConnState numbers them.
enum TcpConnState : int {
  kTcpUnknown = 0,
  kTcpClosed = 1,
  kTcpListen = 2,
  kTcpSynSent = 3,
  kTcpSynReceived = 4,
  kTcpEstablished = 5,
  kTcpFinWait1 = 6,
  kTcpFinWait2 = 7,
  kTcpCloseWait = 8,
  kTcpLastAck = 9,
  kTcpClosing = 10,
  kTcpTimeWait = 11,
  kTcpDeleteTcb = 12,
};

// An address as 16 bytes in network order; IPv4 is held IPv4-mapped
// (::ffff:a.b.c.d).
using CIpAddressBytes = std::array<BYTE, 16>;

CIpAddressBytes MakeIPv4Address(DWORD address);
// The address is IPv4 (mapped); *address gets it as a.b.c.d = a x 2^24 ...
bool GetIPv4Address(const CIpAddressBytes& bytes, DWORD* address);
bool IsLoopbackAddress(const CIpAddressBytes& bytes);
bool IsUnspecifiedAddress(const CIpAddressBytes& bytes);

// One row of the connection table.
struct CTcpTableRow {
  CIpAddressBytes localAddress{};
  int localPort = 0;
  CIpAddressBytes remoteAddress{};
  int remotePort = 0;
  int state = kTcpUnknown;  // TcpConnState
};

// Rows the reader accepts from one table file, and bytes it reads of it.
constexpr size_t kMaxTcpTableRows = 200000;
constexpr size_t kMaxTcpTableBytes = 32u << 20;

// Parses the text of /proc/net/tcp (ipv6 false) or /proc/net/tcp6 and
// appends its rows with their states translated. Rows that do not parse
// are skipped and counted in *badRows. FALSE when the text is not such a
// table at all (no header line); nothing is appended then.
BOOL ParseProcNetTcp(std::string_view text, bool ipv6, std::vector<CTcpTableRow>& rows, int* badRows);

// Where the sensing reads the system.
class ITcpTableSource {
 public:
  virtual ~ITcpTableSource() = default;
  // The table can be read at all (stands for the libraries being bound).
  virtual bool IsAvailable() = 0;
  // Appends the current connections; false when no table could be read.
  virtual bool ReadTcpTable(std::vector<CTcpTableRow>& rows) = 0;
  // The computer has an address outside the loopback range.
  virtual bool HasNetworkAddress() = 0;
  // The computer's own IPv4 networks (address, mask), loopback left out.
  virtual void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>& networks) = 0;
};

// The system: /proc/net/tcp and /proc/net/tcp6 (or the files named), and
// getifaddrs. Damage is logged once per kind until the table reads well
// again.
class CSystemTcpTableSource : public ITcpTableSource {
 public:
  explicit CSystemTcpTableSource(CStringA tcpPath = "/proc/net/tcp", CStringA tcp6Path = "/proc/net/tcp6");
  bool IsAvailable() override;
  bool ReadTcpTable(std::vector<CTcpTableRow>& rows) override;
  bool HasNetworkAddress() override;
  void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>& networks) override;

 private:
  // Reads one file: false when it cannot be read or is no table.
  bool ReadOne(const CStringA& path, bool ipv6, std::vector<CTcpTableRow>& rows, bool& reported);

  CStringA m_strTcpPath;
  CStringA m_strTcp6Path;
  bool m_bReported4 = false;
  bool m_bReported6 = false;
};

class CNetSense : public CObject {
 public:
  // filters: the main window's "NetworkFilter" list (not owned). source:
  // where the table comes from (not owned); nullptr reads the system.
  explicit CNetSense(CNetworkAddressArray* filters, ITcpTableSource* source = nullptr);
  CNetSense(const CNetSense&) = delete;
  CNetSense& operator=(const CNetSense&) = delete;
  ~CNetSense() override;

  // Binds the table source: TRUE when it can be read. The application
  // calls it at start-up unless /NOLAN was given and keeps the answer as
  // the main window's SNMP-available flag.
  BOOL LoadSnmpLibrary();
  // Checks the network and prepares sensing once. With showMessages a
  // missing network (string 266) or an unreadable table (string 267) is
  // logged and shown. FALSE when sensing cannot run now.
  BOOL InitSnmp(BOOL showMessages);
  // One sense step; TRUE means traffic. The step after InitSnmp succeeded
  // for the first time, or after RequestRefresh, records a baseline and
  // never reports.
  BOOL SenseConnection();
  // The next step records a new baseline.
  void RequestRefresh() { m_bRefresh = TRUE; }
  // Adds the computer's own networks to the filter list as rows that do
  // not sense (port 0, flag -1), skipping rows already there.
  void LoadLocalAddresses();

  // The row is sensed by the filters or, when none matches, the switches.
  BOOL IsSensed(const CIpAddressBytes& remoteAddress, int remotePort) const;

  BOOL IsInitialized() const { return m_bInitialized; }
  BOOL IsRefreshRequested() const { return m_bRefresh; }
  int GetRecordCount() const { return static_cast<int>(m_arrRecords.size()); }

  // The settings, bound by the main window's settings schema
  // ([AutoConnect], defaults 0, 1, 1, 0, 8080).
  int m_bSenseALL = 0;
  int m_bSenseHTTP = 1;
  int m_bSenseHTTPS = 1;
  int m_bSenseOtherPort = 0;
  int m_nSenseOtherPortNumber = 8080;

  static const wchar_t* const kNoNetworkText;    // string 266
  static const wchar_t* const kInitFailedText;   // string 267

 private:
  // A connection seen by an earlier step.
  struct Record {
    CIpAddressBytes remoteAddress{};
    int localPort = 0;
    int remotePort = 0;
    int state = kTcpUnknown;
    int mark = 0;  // 0 not seen in this step, 1 seen, 2 baseline, 3 traffic
  };

  ITcpTableSource& Source() const { return *m_pSource; }
  // The recorded state moved on to the current one in a way that counts.
  static bool IsTrafficTransition(int recorded, int current);

  BOOL m_bRefresh = FALSE;
  CNetworkAddressArray* m_pFilters;
  std::vector<Record> m_arrRecords;
  BOOL m_bInitialized = FALSE;
  BOOL m_bLoaded = FALSE;
  // The last outcome of the network check, so that a missing network is
  // logged when it goes missing, not at every step.
  int m_nLastNetworkCheck = -1;
  ITcpTableSource* m_pSource;
  CSystemTcpTableSource* m_pOwnSource = nullptr;
};
