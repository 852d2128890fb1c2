/*
 * Turns the kernel's TCP socket tables into a yes-or-no answer on whether watched connections are
 * active. The table source reads the files, the parser makes rows with MIB-II states, and
 * SenseConnection sorts the rows, passes them through IsSensed and compares them with the records
 * of the step before. LoadSnmpLibrary has to succeed first, since InitSnmp gives up without it,
 * and every sense step runs InitSnmp again so that a lost network stops the sensing. The refresh
 * flag links the two: InitSnmp sets it, and the next step that reads a table builds the records
 * anew.
 */
#include "access/net_sense.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app_services.h"
#include "mailmodel/mail_model_log.h"

const wchar_t* const CNetSense::kNoNetworkText =
    L"LANにアクセスできません。次のような原因が考えられます。\r\n\r\n\tネットワーク接続が無効になっている\r\n\tLANケーブルが接続されていない\r\n\r\nしばらく待ってからアクセスするか、マシン環境を確認してみてください。";
const wchar_t* const CNetSense::kInitFailedText =
    L"LAN関係の初期化に失敗しました。\r\n次のシステムファイルに異常があるか、機能がサポートされてない可能性があります。\r\n\r\n\tinetmib1.dll    snmpapi.dll\r\n\r\nこのまま続けるとシステムが不安定になる恐れがあります。もし、LAN関係の機能を必要としなければ、次の起動オプションで無効にすることができます。\r\n\r\n\tQuillon /NOLAN";

namespace {

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

// The kernel's TCP states (include/net/tcp_states.h) as tcpConnState.
int TranslateLinuxState(unsigned linuxState) {
  // The two numberings run in different orders: established is 1 in the kernel and 5 in MIB-II.
  // SenseConnection and IsTrafficTransition compare states with < and >, so they depend on the
  // MIB-II order.
  switch (linuxState) {
    case 1: return kTcpEstablished;
    case 2: return kTcpSynSent;
    case 3: return kTcpSynReceived;
    case 4: return kTcpFinWait1;
    case 5: return kTcpFinWait2;
    case 6: return kTcpTimeWait;
    case 7: return kTcpClosed;
    case 8: return kTcpCloseWait;
    case 9: return kTcpLastAck;
    case 10: return kTcpListen;
    case 11: return kTcpClosing;
    case 12: return kTcpSynReceived;  // a request socket not yet accepted
    default: return kTcpUnknown;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHex(std::string_view text, unsigned long long& value) {
  // Sixteen hex digits fill the 64 bits of value exactly, so the loop cannot overflow. Empty text
  // is refused rather than read as 0.
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    const int v = HexValue(c);
    if (v < 0) return false;
    value = value * 16 + static_cast<unsigned>(v);
  }
  return true;
}

// "0100007F:0035": the address words as the kernel prints them (each
// 32-bit word of the network-order address printed as a host number), a
// colon, the port.
bool ParseEndpoint(std::string_view text, bool ipv6, CIpAddressBytes& address, int& port) {
  // Each 32-bit word takes 8 hex digits, and the colon with four port digits makes the other 5
  // characters: 13 in all for IPv4, 37 for IPv6. The fixed length also keeps the port within 0 to
  // 65535.
  const size_t addressChars = ipv6 ? 32 : 8;
  if (text.size() != addressChars + 5 || text[addressChars] != ':') return false;
  BYTE raw[16] = {};
  for (size_t w = 0; w < addressChars / 8; ++w) {
    unsigned long long word = 0;
    if (!ParseHex(text.substr(w * 8, 8), word)) return false;
    const uint32_t host = static_cast<uint32_t>(word);
    // Copying the host number back byte for byte undoes the kernel's printing and restores network
    // order. On a little-endian machine 0100007F becomes the bytes 7F 00 00 01, which is
    // 127.0.0.1.
    std::memcpy(raw + w * 4, &host, 4);
  }
  unsigned long long p = 0;
  if (!ParseHex(text.substr(addressChars + 1), p)) return false;
  port = static_cast<int>(p);
  address.fill(0);
  if (ipv6) {
    std::memcpy(address.data(), raw, 16);
  } else {
    // With the mapped prefix an IPv4 peer has the same 16 bytes whichever of the two tables lists
    // it, so rows can be sorted and compared without asking for their family.
    address[10] = 0xFF;
    address[11] = 0xFF;
    std::memcpy(address.data() + 12, raw, 4);
  }
  return true;
}

// The tokens are views into line, which must outlive them. A run of blanks counts as one
// separator, and the columns after the first maxTokens are not looked at.
std::vector<std::string_view> SplitBlanks(std::string_view line, size_t maxTokens) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size() && tokens.size() < maxTokens) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// A false return can leave row partly filled, so the caller has to discard it.
bool ParseRow(std::string_view line, bool ipv6, CTcpTableRow& row) {
  const auto tokens = SplitBlanks(line, 4);
  if (tokens.size() < 4) return false;
  // "12:" - the slot number.
  std::string_view slot = tokens[0];
  if (slot.size() < 2 || slot.back() != ':') return false;
  for (size_t i = 0; i + 1 < slot.size(); ++i) {
    if (slot[i] < '0' || slot[i] > '9') return false;
  }
  if (!ParseEndpoint(tokens[1], ipv6, row.localAddress, row.localPort)) return false;
  if (!ParseEndpoint(tokens[2], ipv6, row.remoteAddress, row.remotePort)) return false;
  unsigned long long state = 0;
  if (tokens[3].size() != 2 || !ParseHex(tokens[3], state)) return false;
  row.state = TranslateLinuxState(static_cast<unsigned>(state));
  return true;
}

bool IsInLoopbackV4(DWORD address) { return (address >> 24) == 127; }

// The flag belongs to the caller. ReadOne keeps one for each table and clears it after a clean
// read, so that later damage is logged again.
void LogOnce(bool& reported, const CStringA& text) {
  if (reported) return;
  reported = true;
  MailModelLog(text);
}

}  // namespace

// --- addresses -------------------------------------------------------------------

CIpAddressBytes MakeIPv4Address(DWORD address) {
  CIpAddressBytes bytes{};
  bytes[10] = 0xFF;
  bytes[11] = 0xFF;
  bytes[12] = static_cast<BYTE>(address >> 24);
  bytes[13] = static_cast<BYTE>(address >> 16);
  bytes[14] = static_cast<BYTE>(address >> 8);
  bytes[15] = static_cast<BYTE>(address);
  return bytes;
}

// Ten zero bytes and then FF FF are required, so :: and ::1 are not IPv4 here and the two tests
// below handle them apart. address may be null when just the answer is wanted, and it is left
// untouched on false.
bool GetIPv4Address(const CIpAddressBytes& bytes, DWORD* address) {
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return false;
  }
  if (bytes[10] != 0xFF || bytes[11] != 0xFF) return false;
  if (address) {
    *address = (static_cast<DWORD>(bytes[12]) << 24) | (static_cast<DWORD>(bytes[13]) << 16) |
               (static_cast<DWORD>(bytes[14]) << 8) | bytes[15];
  }
  return true;
}

bool IsLoopbackAddress(const CIpAddressBytes& bytes) {
  DWORD v4 = 0;
  if (GetIPv4Address(bytes, &v4)) return IsInLoopbackV4(v4);
  for (int i = 0; i < 15; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[15] == 1;
}

bool IsUnspecifiedAddress(const CIpAddressBytes& bytes) {
  DWORD v4 = 0;
  if (GetIPv4Address(bytes, &v4)) return v4 == 0;
  return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// --- the table ---------------------------------------------------------------------

BOOL ParseProcNetTcp(std::string_view text, bool ipv6, std::vector<CTcpTableRow>& rows, int* badRows) {
  if (badRows) *badRows = 0;
  size_t pos = 0;
  bool header = false;
  std::vector<CTcpTableRow> parsed;
  int bad = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // The first line that is not blank must carry the column title; otherwise the text is refused
    // before any row is parsed.
    if (!header) {
      if (line.find("local_address") == std::string_view::npos) return FALSE;
      header = true;
      continue;
    }
    CTcpTableRow row;
    // The limit is tested first, so rows past it count as bad without being parsed.
    if (parsed.size() >= kMaxTcpTableRows || !ParseRow(line, ipv6, row)) {
      ++bad;
      continue;
    }
    parsed.push_back(row);
  }
  if (!header) return FALSE;
  // Appended, not assigned: ReadTcpTable collects the IPv4 and the IPv6 table in the same vector.
  rows.insert(rows.end(), parsed.begin(), parsed.end());
  if (badRows) *badRows = bad;
  return TRUE;
}

CSystemTcpTableSource::CSystemTcpTableSource(CStringA tcpPath, CStringA tcp6Path)
    : m_strTcpPath(std::move(tcpPath)), m_strTcp6Path(std::move(tcp6Path)) {}

bool CSystemTcpTableSource::IsAvailable() {
  // One readable table is enough, as it is for ReadTcpTable.
  return access(m_strTcpPath.GetString(), R_OK) == 0 || access(m_strTcp6Path.GetString(), R_OK) == 0;
}

bool CSystemTcpTableSource::ReadOne(const CStringA& path, bool ipv6, std::vector<CTcpTableRow>& rows,
                                    bool& reported) {
  FILE* f = std::fopen(path.GetString(), "rb");
  if (!f) return false;
  std::string text;
  char buf[65536];
  bool truncated = false;
  // Files under /proc report no useful size, so the text is read piece by piece until fread
  // delivers nothing more.
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    if (text.size() + n > kMaxTcpTableBytes) {
      // The last piece is cut so that the text ends exactly at the limit. The rows before the cut
      // are still used.
      text.append(buf, kMaxTcpTableBytes - text.size());
      truncated = true;
      break;
    }
    text.append(buf, n);
  }
  // The error state has to be fetched before fclose, after which f may no longer be used.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  int bad = 0;
  if (!ParseProcNetTcp(text, ipv6, rows, &bad)) {
    CStringA line;
    line.Format("CNetSense: %s is not a readable TCP table; skipped", path);
    LogOnce(reported, line);
    return false;
  }
  // Damage of this kind does not fail the read: the rows that parsed are already appended, and the
  // result is still true.
  if (truncated || readError || bad > 0) {
    CStringA line;
    line.Format("CNetSense: %d unreadable rows of %s skipped%s", bad, path,
                truncated ? " (the table is cut at its size limit)" : "");
    LogOnce(reported, line);
  } else {
    reported = false;
  }
  return true;
}

bool CSystemTcpTableSource::ReadTcpTable(std::vector<CTcpTableRow>& rows) {
  const bool v4 = ReadOne(m_strTcpPath, false, rows, m_bReported4);
  // Without IPv6 the second table is simply not there.
  const bool v6 = access(m_strTcp6Path.GetString(), F_OK) == 0 && ReadOne(m_strTcp6Path, true, rows, m_bReported6);
  return v4 || v6;
}

bool CSystemTcpTableSource::HasNetworkAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so this must be tested before the
    // family is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      const DWORD v4 = ntohl(sin->sin_addr.s_addr);
      found = v4 != 0 && !IsInLoopbackV4(v4);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      const in6_addr& ad = sin6->sin6_addr;
      // Every interface that is up has a link-local address; it says
      // nothing about a network being there.
      found = !IN6_IS_ADDR_LOOPBACK(&ad) && !IN6_IS_ADDR_UNSPECIFIED(&ad) && !IN6_IS_ADDR_LINKLOCAL(&ad);
    }
  }
  // The loop stops through found instead of returning, so that the list is freed on this path too.
  freeifaddrs(list);
  return found;
}

void CSystemTcpTableSource::GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>& networks) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    const DWORD address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    if (address == 0 || IsInLoopbackV4(address)) continue;
    DWORD mask = 0;
    if (a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET) {
      mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    }
    networks.emplace_back(address, mask);
  }
  freeifaddrs(list);
}

// --- CNetSense ---------------------------------------------------------------------

CNetSense::CNetSense(CNetworkAddressArray* filters, ITcpTableSource* source) : m_pFilters(filters), m_pSource(source) {
  if (!m_pSource) {
    m_pOwnSource = new CSystemTcpTableSource;
    m_pSource = m_pOwnSource;
  }
}

CNetSense::~CNetSense() {
  m_bInitialized = FALSE;
  m_arrRecords.clear();
  // Null when the caller supplied the source, which then stays the caller's to free.
  delete m_pOwnSource;
}

BOOL CNetSense::LoadSnmpLibrary() {
  m_bLoaded = Source().IsAvailable() ? TRUE : FALSE;
  return m_bLoaded;
}

BOOL CNetSense::InitSnmp(BOOL showMessages) {
  if (!m_bLoaded) return FALSE;
  bool network = false;
  // The socket is closed at once and sends nothing; it just shows whether IPv4 sockets can be
  // created. If not, the addresses are not asked for and the network counts as missing.
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    network = Source().HasNetworkAddress();
    // The start value -1 and a former 1 both let the line through, while 0 means the previous
    // check already found no network.
    if (!network && m_nLastNetworkCheck != 0) {
      MailModelLog("CNetSense::InitSnmp(): no network address other than loopback");
    }
  }
  m_nLastNetworkCheck = network ? 1 : 0;
  if (!network) {
    if (showMessages) App().PostErrorMessage(kNoNetworkText, TRUE, TRUE);
    // Forgetting the initialization makes the first check after the network returns read the table
    // again and ask for a new baseline.
    m_bInitialized = FALSE;
    return FALSE;
  }
  if (m_bInitialized) return TRUE;
  std::vector<CTcpTableRow> rows;
  // Just the success of this read matters; the rows are dropped, and SenseConnection reads its
  // own.
  if (Source().ReadTcpTable(rows)) {
    m_bInitialized = TRUE;
    m_bRefresh = TRUE;
    return TRUE;
  }
  if (showMessages) App().PostErrorMessage(kInitFailedText, TRUE, TRUE);
  m_bInitialized = FALSE;
  return FALSE;
}

BOOL CNetSense::IsSensed(const CIpAddressBytes& remoteAddress, int remotePort) const {
  // This comes before the filters, so even a filter that senses every address cannot bring these
  // peers in.
  if (IsUnspecifiedAddress(remoteAddress) || IsLoopbackAddress(remoteAddress)) return FALSE;
  DWORD v4 = 0;
  const bool isV4 = GetIPv4Address(remoteAddress, &v4);
  if (m_pFilters) {
    for (const CNetworkAddress* f : *m_pFilters) {
      // Port 0 in a filter stands for every port.
      if (f->m_nPort != 0 && f->m_nPort != remotePort) continue;
      // A filter for one network cannot name an IPv6 peer; only the
      // filters for every address apply to those.
      if (f->m_dwAddress != 0 && !(isV4 && (v4 & f->m_dwMask) == f->m_dwAddress)) continue;
      // The first filter that fits decides either way: one that does not sense ends the search
      // with FALSE, and the switches below are not asked.
      return f->m_nFlag == kNetworkSense ? TRUE : FALSE;
    }
  }
  if (m_bSenseALL) return TRUE;
  if (m_bSenseHTTP && remotePort == kHttpPort) return TRUE;
  if (m_bSenseHTTPS && remotePort == kHttpsPort) return TRUE;
  if (m_bSenseOtherPort && remotePort == m_nSenseOtherPortNumber) return TRUE;
  return FALSE;
}

bool CNetSense::IsTrafficTransition(int recorded, int current) {
  switch (recorded) {
    case kTcpSynSent:
      // Any later state counts, such as SYN received (4) or established (5); still being at SYN
      // sent (3) does not.
      return current > kTcpSynSent;
    case kTcpEstablished:
      return current != kTcpTimeWait;
    case kTcpFinWait1:
    case kTcpFinWait2:
      // FIN wait 1 (6) to FIN wait 2 (7) or to time wait (11) counts, an unchanged state does not.
      return current > recorded;
    case kTcpCloseWait:
      return current == kTcpLastAck;
    default:
      return false;
  }
}

BOOL CNetSense::SenseConnection() {
  if (!InitSnmp(FALSE)) return FALSE;
  std::vector<CTcpTableRow> rows;
  // A table that cannot be read ends the step; the records stand.
  if (!Source().ReadTcpTable(rows)) return FALSE;
  // The order of the connection table's index: local address and port,
  // then remote address and port.
  std::sort(rows.begin(), rows.end(), [](const CTcpTableRow& a, const CTcpTableRow& b) {
    if (a.localAddress != b.localAddress) return a.localAddress < b.localAddress;
    if (a.localPort != b.localPort) return a.localPort < b.localPort;
    if (a.remoteAddress != b.remoteAddress) return a.remoteAddress < b.remoteAddress;
    return a.remotePort < b.remotePort;
  });

  const bool baseline = m_bRefresh != FALSE;
  if (baseline) {
    m_arrRecords.clear();
  } else {
    for (Record& r : m_arrRecords) r.mark = 0;
  }
  bool traffic = false;
  for (const CTcpTableRow& row : rows) {
    if (!IsSensed(row.remoteAddress, row.remotePort)) continue;
    // Leaves out unknown, closed and listening sockets (0 to 2) and anything above time wait (11).
    if (row.state < kTcpSynSent || row.state > kTcpTimeWait) continue;
    if (baseline) {
      m_arrRecords.push_back(Record{row.remoteAddress, row.localPort, row.remotePort, row.state, 2});
      continue;
    }
    auto it = std::find_if(m_arrRecords.begin(), m_arrRecords.end(), [&](const Record& r) {
      // Records hold no local address, so two rows can fit the same one. Taking just records still
      // at 0 gives each row its own, and the sorted order keeps the pairing steady from step to
      // step.
      return r.mark == 0 && r.localPort == row.localPort && r.remoteAddress == row.remoteAddress &&
             r.remotePort == row.remotePort;
    });
    // No record is left for this row, so the connection is new since the last step. One finding
    // settles the answer and the loop ends.
    if (it == m_arrRecords.end()) {
      traffic = true;
      break;
    }
    const bool moved = IsTrafficTransition(it->state, row.state);
    it->state = row.state;
    it->mark = moved ? 3 : 1;
    if (moved) {
      traffic = true;
      break;
    }
  }
  // A record still at 0 was matched by no row before the loop ended. A baseline step has nothing
  // to drop, as its records carry mark 2.
  if (!baseline) {
    m_arrRecords.erase(
        std::remove_if(m_arrRecords.begin(), m_arrRecords.end(), [](const Record& r) { return r.mark == 0; }),
        m_arrRecords.end());
  }
  m_bRefresh = FALSE;
  return traffic ? TRUE : FALSE;
}

void CNetSense::LoadLocalAddresses() {
  if (!m_bLoaded || !m_pFilters) return;
  std::vector<std::pair<DWORD, DWORD>> networks;
  Source().GetLocalNetworks(networks);
  for (const auto& [address, mask] : networks) {
    if (IsInLoopbackV4(address)) continue;
    CNetworkAddress filter(address, mask, TRUE, 0, kNetworkNoSense);
    // The test for an equal row keeps repeated calls from piling up duplicates.
    if (!m_pFilters->ContainsEqual(filter)) m_pFilters->Add(new CNetworkAddress(filter));
  }
}
