/*
 * Checks how CNetSense decides from successive TCP tables whether there is network traffic, and
 * how the /proc/net tables are parsed into rows. A sense object is bound with LoadSnmpLibrary,
 * initialised with InitSnmp, and then stepped with SenseConnection; its first step, and the first
 * after RequestRefresh, only records a baseline. Later steps compare each row with its record,
 * after the filters, the port switches and the loopback rule have chosen which peers count. Most
 * of this runs on FakeTableSource, whose fields the tests change between steps. The parser tests
 * read fixture files, and the last test uses a real loopback connection and the system's own
 * table.
 */
#include "access/net_sense.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "tests/support/recording_app_services.h"

namespace {

// Puts the first octet in the highest byte, so Ip(192, 168, 1, 2) is 0xC0A80102. Each part must
// lie in 0..255, or it would spill into its neighbour.
constexpr DWORD Ip(int a, int b, int c, int d) {
  return (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(c) << 8) |
         static_cast<DWORD>(d);
}

const DWORD kLocal = Ip(192, 168, 1, 2);
const DWORD kWeb = Ip(93, 184, 216, 34);

// Rows built with the same arguments stand for the same connection in different steps, whatever
// their state. A different local port, such as 50001, makes a second connection to the same peer.
CTcpTableRow Row(DWORD remote, int remotePort, int state, int localPort = 50000, DWORD local = kLocal) {
  CTcpTableRow r;
  r.localAddress = MakeIPv4Address(local);
  r.localPort = localPort;
  r.remoteAddress = MakeIPv4Address(remote);
  r.remotePort = remotePort;
  r.state = state;
  return r;
}

CIpAddressBytes V6(std::initializer_list<int> bytes) {
  CIpAddressBytes b{};
  size_t i = 0;
  // There is no bounds check, so a list may have at most as many values as an address has bytes. A
  // shorter list would leave zeros at the end.
  for (int v : bytes) b[i++] = static_cast<BYTE>(v);
  return b;
}

// Hands out one table per step (the last one stays).
class FakeTableSource : public ITcpTableSource {
 public:
  bool IsAvailable() override { return available; }
  bool ReadTcpTable(std::vector<CTcpTableRow>& rows) override {
    // Failed reads are counted as well, so the counter shows whether the table was asked for at
    // all.
    ++reads;
    if (failReads) return false;
    if (tables.empty()) return true;
    // Rows are appended and the caller's are kept, as the interface fills a vector it is handed.
    // With no tables set the read still succeeds and adds nothing.
    rows.insert(rows.end(), tables.front().begin(), tables.front().end());
    if (tables.size() > 1) tables.pop_front();
    return true;
  }
  bool HasNetworkAddress() override { return network; }
  void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>& out) override { out = networks; }

  bool available = true;
  bool network = true;
  bool failReads = false;
  int reads = 0;
  std::deque<std::vector<CTcpTableRow>> tables;
  std::vector<std::pair<DWORD, DWORD>> networks;
};

class NetSenseTest : public ::testing::Test {
 protected:
  NetSenseTest() : sense(&filters, &source) {}

  // A sense object ready to sense: bound and initialised.
  void Ready() {
    ASSERT_TRUE(sense.LoadSnmpLibrary());
    ASSERT_TRUE(sense.InitSnmp(FALSE));
  }
  // Runs one step per table; the answers in order.
  std::vector<BOOL> Steps(std::initializer_list<std::vector<CTcpTableRow>> tables) {
    std::vector<BOOL> out;
    for (const auto& t : tables) {
      // A queue of one table is never popped, so the step sees this table however often it reads,
      // and a read made earlier by InitSnmp cannot shift the sequence.
      source.tables = {t};
      out.push_back(sense.SenseConnection());
    }
    return out;
  }

  RecordingAppServices app;
  FakeTableSource source;
  CNetworkAddressArray filters;
  // Declared last because it is given pointers to filters and source: it is built after them and
  // destroyed before them.
  CNetSense sense;
};

using Answers = std::vector<BOOL>;

}  // namespace

TEST_F(NetSenseTest, BaselineStepNeverReports) {
  Ready();
  EXPECT_TRUE(sense.IsRefreshRequested());
  // An established HTTPS connection from before the baseline counts at the
  // next step, and at every step while it stays established.
  const auto table = std::vector<CTcpTableRow>{Row(kWeb, 443, kTcpEstablished)};
  EXPECT_EQ(Steps({table, table, table}), (Answers{FALSE, TRUE, TRUE}));

  // A refresh turns the next step into a baseline again, so a connection that was reported a
  // moment ago gives FALSE once and then TRUE.
  sense.RequestRefresh();
  EXPECT_EQ(Steps({table, table}), (Answers{FALSE, TRUE}));
}

// The first step records one state and the second presents another for the same connection.
// Staying established counts, and so do certain forward moves such as synSent to synReceived or
// finWait1 to finWait2; going back from finWait2 to finWait1, or straight from established to
// timeWait, does not.
TEST_F(NetSenseTest, StateTransitionsThatCountAsTraffic) {
  struct Case {
    int recorded;
    int current;
    BOOL traffic;
  } cases[] = {
      {kTcpSynSent, kTcpSynSent, FALSE},         {kTcpSynSent, kTcpSynReceived, TRUE},
      {kTcpSynSent, kTcpEstablished, TRUE},      {kTcpEstablished, kTcpEstablished, TRUE},
      {kTcpEstablished, kTcpFinWait1, TRUE},     {kTcpEstablished, kTcpTimeWait, FALSE},
      {kTcpFinWait1, kTcpFinWait1, FALSE},       {kTcpFinWait1, kTcpFinWait2, TRUE},
      {kTcpFinWait2, kTcpTimeWait, TRUE},        {kTcpFinWait2, kTcpFinWait1, FALSE},
      {kTcpCloseWait, kTcpLastAck, TRUE},        {kTcpCloseWait, kTcpClosing, FALSE},
      {kTcpSynReceived, kTcpEstablished, FALSE}, {kTcpLastAck, kTcpTimeWait, FALSE},
      {kTcpTimeWait, kTcpTimeWait, FALSE},
      // A row outside synSent..timeWait is skipped: its record vanishes.
      {kTcpEstablished, kTcpClosed, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recorded << " -> " << c.current);
    // The sense object is shared by all the cases, so each must start with a new baseline;
    // otherwise the first step would be compared with the record of the case before.
    sense.RequestRefresh();
    Ready();
    const Answers got = Steps({{Row(kWeb, 443, c.recorded)}, {Row(kWeb, 443, c.current)}});
    EXPECT_EQ(got, (Answers{FALSE, c.traffic}));
    if (c.current == kTcpClosed) {
      EXPECT_EQ(sense.GetRecordCount(), 0);
    }
  }
}

TEST_F(NetSenseTest, NewConnectionCountsUntilTheNextBaselineAndGoneOnesAreDropped) {
  Ready();
  const auto base = std::vector<CTcpTableRow>{Row(kWeb, 443, kTcpTimeWait)};
  auto later = base;
  // Same peer and port but another local port, so this is a connection without a record. It counts
  // although synSent staying synSent would not, and it counts again at the next step because
  // reporting it did not record it.
  later.push_back(Row(kWeb, 443, kTcpSynSent, 50001));
  EXPECT_EQ(Steps({base, later, later}), (Answers{FALSE, TRUE, TRUE}));
  // The walk stopped at the new row, so no record is left behind it.
  EXPECT_LE(sense.GetRecordCount(), 1);
  // One step with an empty table: nothing is reported, and records whose connection is gone are
  // removed.
  EXPECT_EQ(Steps({{}}), (Answers{FALSE}));
  EXPECT_EQ(sense.GetRecordCount(), 0);

  sense.RequestRefresh();
  // The same two rows that gave TRUE before are now both recorded by the baseline. Neither
  // timeWait nor an unchanged synSent counts, so the second step stays FALSE.
  EXPECT_EQ(Steps({later, later}), (Answers{FALSE, FALSE}));
  EXPECT_EQ(sense.GetRecordCount(), 2);
}

// IsSensed is asked directly, without steps. A loopback or zero address is refused before anything
// else can allow it; then the first filter that matches decides, and the switches are used only
// when no filter matches.
TEST_F(NetSenseTest, FirstMatchingFilterBeatsTheSwitches) {
  struct Case {
    const char* what;
    std::vector<CNetworkAddress> filters;
    // The four switches, then the number that belongs to the "other" one. That number has no
    // effect while its switch is 0, as the two cases for port 8080 show.
    int all, http, https, other, otherPort;
    CIpAddressBytes remote;
    int port;
    BOOL sensed;
  } cases[] = {
      {"HTTPS switch", {}, 0, 1, 1, 0, 8080, MakeIPv4Address(kWeb), 443, TRUE},
      {"HTTP switch", {}, 0, 1, 0, 0, 8080, MakeIPv4Address(kWeb), 80, TRUE},
      {"no switch for port 22", {}, 0, 1, 1, 0, 8080, MakeIPv4Address(kWeb), 22, FALSE},
      {"other port", {}, 0, 0, 0, 1, 8080, MakeIPv4Address(kWeb), 8080, TRUE},
      {"other port off", {}, 0, 0, 0, 0, 8080, MakeIPv4Address(kWeb), 8080, FALSE},
      {"all ports", {}, 1, 0, 0, 0, 8080, MakeIPv4Address(kWeb), 12345, TRUE},
      {"a do-not-sense filter for port 80 wins over SenseHTTP",
       {CNetworkAddress(0, 0, FALSE, 80, -1)}, 1, 1, 1, 0, 8080, MakeIPv4Address(kWeb), 80, FALSE},
      {"a filter sensing one address senses any port of it",
       {CNetworkAddress(Ip(203, 0, 113, 5), 0xFFFFFFFF, FALSE, 0, 1)}, 0, 0, 0, 0, 8080,
       MakeIPv4Address(Ip(203, 0, 113, 5)), 22, TRUE},
      {"the first match decides",
       {CNetworkAddress(Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 0, -1), CNetworkAddress(0, 0, FALSE, 0, 1)}, 0,
       0, 0, 0, 8080, MakeIPv4Address(Ip(10, 9, 8, 7)), 443, FALSE},
      {"later filter when the first does not match",
       {CNetworkAddress(Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 0, -1), CNetworkAddress(0, 0, FALSE, 0, 1)}, 0,
       0, 0, 0, 8080, MakeIPv4Address(Ip(11, 9, 8, 7)), 443, TRUE},
      {"127.0.0.1 never", {CNetworkAddress(0, 0, FALSE, 0, 1)}, 1, 1, 1, 1, 443, MakeIPv4Address(Ip(127, 0, 0, 1)),
       443, FALSE},
      {"the whole loopback range never", {CNetworkAddress(Ip(127, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 0, 1)}, 1, 1, 1,
       1, 443, MakeIPv4Address(Ip(127, 1, 2, 3)), 443, FALSE},
      {"::1 never", {CNetworkAddress(0, 0, FALSE, 0, 1)}, 1, 1, 1, 1, 443, V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
       443, FALSE},
      {"address 0 is no peer", {}, 1, 1, 1, 1, 443, MakeIPv4Address(0), 443, FALSE},
      {"IPv6 peer by switch", {}, 0, 0, 1, 0, 8080, V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
       443, TRUE},
      {"IPv6 peer: a network filter cannot name it",
       {CNetworkAddress(Ip(32, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 0, -1)}, 0, 0, 1, 0, 8080,
       V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}), 443, TRUE},
      {"IPv6 peer: a filter for every address applies",
       {CNetworkAddress(0, 0, FALSE, 443, -1)}, 0, 0, 1, 0, 8080,
       V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}), 443, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filters of the previous case must go first, since an old one ahead of the new ones would be
    // the first to match.
    filters.DeleteAll();
    for (const CNetworkAddress& f : c.filters) filters.Add(new CNetworkAddress(f));
    sense.m_bSenseALL = c.all;
    sense.m_bSenseHTTP = c.http;
    sense.m_bSenseHTTPS = c.https;
    sense.m_bSenseOtherPort = c.other;
    sense.m_nSenseOtherPortNumber = c.otherPort;
    EXPECT_EQ(sense.IsSensed(c.remote, c.port), c.sensed);
  }
}

TEST_F(NetSenseTest, FilterSuppressesSensingOverWholeSteps) {
  filters.Add(new CNetworkAddress(0, 0, FALSE, 80, -1));
  sense.m_bSenseHTTP = 1;
  sense.m_bSenseHTTPS = 1;
  Ready();
  const auto table = std::vector<CTcpTableRow>{Row(kWeb, 80, kTcpEstablished)};
  auto withNew = table;
  withNew.push_back(Row(kWeb, 80, kTcpSynSent, 50001));
  withNew.push_back(Row(Ip(127, 0, 0, 1), 443, kTcpSynSent, 50002));
  withNew.push_back(Row(Ip(127, 53, 0, 1), 443, kTcpEstablished, 50003));
  // The last two tables add a new port-80 row, which the filter stops, and two loopback rows on
  // port 443, which HTTPS sensing would otherwise report.
  EXPECT_EQ(Steps({table, table, withNew, withNew}), (Answers{FALSE, FALSE, FALSE, FALSE}));
  // Without the filter the same port-80 connection is sensed: it was never
  // recorded, so it counts as new.
  filters.DeleteAll();
  // No refresh comes in between, so this is an ordinary comparing step and not a baseline, which
  // would have returned FALSE.
  EXPECT_EQ(Steps({table}), (Answers{TRUE}));
}

// Walks one object through the failures in order: not bound, source unavailable, no network,
// unreadable table, and finally success. An error message appears only when InitSnmp is called
// with TRUE, and even then not while the object is unbound.
TEST_F(NetSenseTest, InitialisationReportsOnlyWhenAsked) {
  // Not bound: nothing runs.
  EXPECT_FALSE(sense.InitSnmp(TRUE));
  EXPECT_TRUE(app.Errors().empty());
  source.available = false;
  EXPECT_FALSE(sense.LoadSnmpLibrary());
  source.available = true;
  ASSERT_TRUE(sense.LoadSnmpLibrary());

  source.network = false;
  EXPECT_FALSE(sense.InitSnmp(FALSE));
  // An object that could not be initialised can still be stepped; it answers FALSE without an
  // error message.
  EXPECT_FALSE(sense.SenseConnection());
  EXPECT_TRUE(app.Errors().empty());
  EXPECT_FALSE(sense.InitSnmp(TRUE));
  ASSERT_EQ(app.Errors().size(), 1u);
  EXPECT_EQ(app.Errors()[0].text, CNetSense::kNoNetworkText);
  EXPECT_TRUE(app.Errors()[0].show);
  EXPECT_TRUE(app.Errors()[0].log);
  // The missing network was logged once, not at every step.
  const std::string log = app.LogBytes(AppLog::System);
  const std::string line = "no network address other than loopback";
  ASSERT_NE(log.find(line), std::string::npos);
  // The first and the last occurrence are at the same place, so the line is there exactly once
  // although three calls met the missing network.
  EXPECT_EQ(log.find(line), log.rfind(line));

  source.network = true;
  source.failReads = true;
  // The network is back, but initialising also tries one read of the table, and its failure has a
  // message of its own.
  EXPECT_FALSE(sense.InitSnmp(TRUE));
  ASSERT_EQ(app.Errors().size(), 2u);
  EXPECT_EQ(app.Errors()[1].text, CNetSense::kInitFailedText);
  EXPECT_FALSE(sense.IsInitialized());

  source.failReads = false;
  EXPECT_TRUE(sense.InitSnmp(FALSE));
  EXPECT_TRUE(sense.IsInitialized());
  EXPECT_TRUE(sense.IsRefreshRequested());
  // Initialised once, it does not read the table again to check.
  const int reads = source.reads;
  EXPECT_TRUE(sense.InitSnmp(FALSE));
  EXPECT_EQ(source.reads, reads);
}

// A step without a network discards the right to compare: the established connection would count
// at once against its old record, but the first step after the return gives FALSE and only the
// second TRUE.
TEST_F(NetSenseTest, NetworkComingBackStartsWithABaseline) {
  Ready();
  const auto table = std::vector<CTcpTableRow>{Row(kWeb, 443, kTcpEstablished)};
  EXPECT_EQ(Steps({table, table}), (Answers{FALSE, TRUE}));
  source.network = false;
  EXPECT_EQ(Steps({table}), (Answers{FALSE}));
  source.network = true;
  EXPECT_EQ(Steps({table, table}), (Answers{FALSE, TRUE}));
}

TEST_F(NetSenseTest, UnreadableTableEndsTheStepAndKeepsTheRecords) {
  Ready();
  const auto table = std::vector<CTcpTableRow>{Row(kWeb, 443, kTcpEstablished)};
  EXPECT_EQ(Steps({table}), (Answers{FALSE}));
  source.failReads = true;
  // A failed read must not be taken for an empty table, which would drop the record. Unlike a lost
  // network it does not ask for a new baseline either, so the next good step compares and reports
  // at once.
  EXPECT_FALSE(sense.SenseConnection());
  source.failReads = false;
  EXPECT_EQ(sense.GetRecordCount(), 1);
  EXPECT_EQ(Steps({table}), (Answers{TRUE}));
}

TEST_F(NetSenseTest, LocalNetworksBecomeDoNotSenseFilters) {
  source.networks = {{Ip(192, 168, 1, 20), Ip(255, 255, 255, 0)},
                     {Ip(10, 0, 0, 5), Ip(255, 0, 0, 0)},
                     {Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)},
                     {Ip(192, 168, 1, 21), Ip(255, 255, 255, 0)}};
  sense.LoadLocalAddresses();  // not bound yet: nothing
  EXPECT_EQ(filters.GetSize(), 0);
  ASSERT_TRUE(sense.LoadSnmpLibrary());
  sense.LoadLocalAddresses();
  ASSERT_EQ(filters.GetSize(), 2);
  EXPECT_TRUE(*filters.GetAt(0) == CNetworkAddress(Ip(192, 168, 1, 0), Ip(255, 255, 255, 0), FALSE, 0, -1));
  // A network that sorts before the loopback address is one of ours too.
  EXPECT_TRUE(*filters.GetAt(1) == CNetworkAddress(Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), FALSE, 0, -1));
  // Loading again finds both networks already in the list, so repeated calls do not make it grow.
  sense.LoadLocalAddresses();
  EXPECT_EQ(filters.GetSize(), 2);
  // Even with every port switched on, a peer in one of the local networks stays out, because
  // filters are asked before the switches.
  sense.m_bSenseALL = 1;
  EXPECT_FALSE(sense.IsSensed(MakeIPv4Address(Ip(10, 1, 1, 1)), 443));
  EXPECT_TRUE(sense.IsSensed(MakeIPv4Address(kWeb), 443));
}

// --- the table files -----------------------------------------------------------------

namespace {

std::string Fixture(const char* name) { return ReadFileBytes(std::string(QUILLON_FIXTURES) + "/access/" + name); }

}  // namespace

TEST(ProcNetTcp, RowsOfTheIPv4Table) {
  std::vector<CTcpTableRow> rows;
  // Starts at -1 so that the 0 checked below must have been written by the parser.
  int bad = -1;
  ASSERT_TRUE(ParseProcNetTcp(Fixture("proc-net-tcp.txt"), false, rows, &bad));
  EXPECT_EQ(bad, 0);
  ASSERT_EQ(rows.size(), 5u);
  DWORD v4 = 0;
  EXPECT_EQ(rows[0].state, kTcpListen);
  ASSERT_TRUE(GetIPv4Address(rows[1].localAddress, &v4));
  EXPECT_EQ(v4, kLocal);
  EXPECT_EQ(rows[1].localPort, 50000);
  ASSERT_TRUE(GetIPv4Address(rows[1].remoteAddress, &v4));
  EXPECT_EQ(v4, kWeb);
  EXPECT_EQ(rows[1].remotePort, 443);
  EXPECT_EQ(rows[1].state, kTcpEstablished);
  EXPECT_TRUE(IsLoopbackAddress(rows[2].remoteAddress));
  EXPECT_EQ(rows[3].state, kTcpTimeWait);
  EXPECT_EQ(rows[4].state, kTcpSynSent);
  ASSERT_TRUE(GetIPv4Address(rows[4].remoteAddress, &v4));
  EXPECT_EQ(v4, Ip(192, 168, 1, 5));
  EXPECT_EQ(rows[4].remotePort, 8080);
}

TEST(ProcNetTcp, RowsOfTheIPv6Table) {
  std::vector<CTcpTableRow> rows;
  int bad = -1;
  ASSERT_TRUE(ParseProcNetTcp(Fixture("proc-net-tcp6.txt"), true, rows, &bad));
  EXPECT_EQ(bad, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(IsLoopbackAddress(rows[0].remoteAddress));
  DWORD v4 = 0;
  ASSERT_TRUE(GetIPv4Address(rows[1].remoteAddress, &v4));  // IPv4-mapped
  EXPECT_EQ(v4, Ip(192, 0, 2, 9));
  // The output pointer may be null when only the question "is this IPv4?" matters. A true IPv6
  // address answers no, while the mapped one above yields its inner IPv4 address.
  EXPECT_FALSE(GetIPv4Address(rows[2].remoteAddress, nullptr));
  EXPECT_EQ(rows[2].remoteAddress, V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
  EXPECT_TRUE(IsUnspecifiedAddress(rows[3].remoteAddress));
}

TEST(ProcNetTcp, DamagedRowsAreSkippedAndCounted) {
  std::vector<CTcpTableRow> rows;
  int bad = 0;
  ASSERT_TRUE(ParseProcNetTcp(Fixture("proc-net-tcp-damaged.txt"), false, rows, &bad));
  EXPECT_EQ(bad, 6);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].state, kTcpCloseWait);

  rows.clear();
  // Without its header the text is rejected as a whole and adds no rows, whereas damaged rows
  // under a good header are only counted.
  EXPECT_FALSE(ParseProcNetTcp(Fixture("proc-net-tcp-no-header.txt"), false, rows, &bad));
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(ParseProcNetTcp("", false, rows, &bad));
  // The wrong table kind: every row is damaged.
  ASSERT_TRUE(ParseProcNetTcp(Fixture("proc-net-tcp6.txt"), false, rows, &bad));
  // The call succeeds though no row was usable, and the count is for this call alone: 4, not 6 + 4
  // = 10.
  EXPECT_EQ(bad, 4);
}

TEST(ProcNetTcp, EveryCutOfATableParsesSafely) {
  for (const char* name : {"proc-net-tcp.txt", "proc-net-tcp6.txt"}) {
    const std::string text = Fixture(name);
    const bool v6 = std::string(name).find("tcp6") != std::string::npos;
    // Runs up to and including the full length, so the undamaged text is tried as well. The
    // parser's result is ignored because a cut inside the header may rightly fail.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      std::vector<CTcpTableRow> rows;
      int bad = 0;
      ParseProcNetTcp(std::string_view(text).substr(0, cut), v6, rows, &bad);
      EXPECT_LE(rows.size(), 5u);
      // A cut can fall inside one row only, so at most that last row is damaged.
      EXPECT_LE(bad, 1) << name << " cut at " << cut;
    }
  }
}

TEST(ProcNetTcp, SystemSourceLogsDamageOnce) {
  RecordingAppServices app;
  const std::string dir = std::string(QUILLON_FIXTURES) + "/access/";
  // The second path, for the IPv6 table, names a file that does not exist. The reads below still
  // succeed, so a machine without that table can be sensed from the first one alone.
  CSystemTcpTableSource source(CStringA((dir + "proc-net-tcp-damaged.txt").c_str()),
                               CStringA((dir + "no-such-table").c_str()));
  ASSERT_TRUE(source.IsAvailable());
  for (int i = 0; i < 3; ++i) {
    std::vector<CTcpTableRow> rows;
    ASSERT_TRUE(source.ReadTcpTable(rows));
    EXPECT_EQ(rows.size(), 2u);
  }
  const std::string log = app.LogBytes(AppLog::System);
  const std::string line = "6 unreadable rows of";
  ASSERT_NE(log.find(line), std::string::npos);
  // Three reads met the same damage, but the log has a single line about it, so regular polling
  // does not fill the log.
  EXPECT_EQ(log.find(line), log.rfind(line));

  CSystemTcpTableSource broken(CStringA((dir + "proc-net-tcp-no-header.txt").c_str()),
                               CStringA((dir + "no-such-table").c_str()));
  std::vector<CTcpTableRow> rows;
  EXPECT_FALSE(broken.ReadTcpTable(rows));
  EXPECT_NE(app.LogBytes(AppLog::System).find("is not a readable TCP table"), std::string::npos);
}

namespace {

// The machine's real table, narrowed to the rows of our own ports so that
// other traffic on the machine cannot change the answer; optionally with
// the peer moved off the loopback range, as a control.
class OwnRowsSource : public ITcpTableSource {
 public:
  OwnRowsSource(int portA, int portB) : m_a(portA), m_b(portB) {}
  bool IsAvailable() override { return m_real.IsAvailable(); }
  bool ReadTcpTable(std::vector<CTcpTableRow>& rows) override {
    std::vector<CTcpTableRow> all;
    if (!m_real.ReadTcpTable(all)) return false;
    lastRows = 0;
    for (CTcpTableRow r : all) {
      // Both ends of a loopback connection are in the same table, each with the ports the other
      // way round, so both orders are accepted.
      const bool ours = (r.localPort == m_a && r.remotePort == m_b) || (r.localPort == m_b && r.remotePort == m_a);
      if (!ours) continue;
      // Changes only this copy of the row; state and ports stay real, so the peer address is the
      // one difference from the loopback run.
      if (moveOffLoopback) r.remoteAddress = MakeIPv4Address(Ip(192, 0, 2, 7));
      rows.push_back(r);
      ++lastRows;
    }
    return true;
  }
  // Reports a network even on a machine that has only loopback, so the test does not depend on the
  // machine's configuration.
  bool HasNetworkAddress() override { return true; }
  void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>&) override {}

  bool moveOffLoopback = false;
  // Our rows in the last read.
  int lastRows = 0;

 private:
  CSystemTcpTableSource m_real;
  int m_a;
  int m_b;
};

// The system's table is read in pieces while other sockets come and go, so
// on a busy machine one read can miss a row of ours: wait for what the test
// needs, reading again, rather than trusting a single read.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Closes the socket when the scope ends, also when an ASSERT returns early. The value -1 marks a
// socket that was not opened. Do not copy it, since both copies would close the same descriptor.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

TEST(NetSenseRealTable, OwnLoopbackConnectionIsSeenButNeverSensed) {
  RecordingAppServices app;
  Fd listener, client, server;
  listener.fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener.fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back, so parallel runs
  // do not collide.
  addr.sin_port = 0;
  ASSERT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener.fd, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int listenPort = ntohs(addr.sin_port);
  client.fd = socket(AF_INET, SOCK_STREAM, 0);
  // This can run before accept in the same thread, because the kernel completes the handshake for
  // a listening socket and queues the connection.
  ASSERT_EQ(connect(client.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  server.fd = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(server.fd, 0);
  sockaddr_in mine{};
  len = sizeof mine;
  ASSERT_EQ(getsockname(client.fd, reinterpret_cast<sockaddr*>(&mine), &len), 0);
  const int clientPort = ntohs(mine.sin_port);

  // The real table holds both ends of the connection, established.
  CSystemTcpTableSource real;
  CTcpTableRow row;
  int found = 0;
  ASSERT_TRUE(Eventually([&] {
    std::vector<CTcpTableRow> all;
    if (!real.ReadTcpTable(all)) return false;
    // Reset for every try, so that rows from an earlier read are not added up. Only the client's
    // end matches this order of ports, hence exactly one row is expected.
    found = 0;
    for (const CTcpTableRow& r : all) {
      if (r.localPort == clientPort && r.remotePort == listenPort) {
        ++found;
        row = r;
      }
    }
    return found == 1;
  })) << found << " rows of the connection";
  EXPECT_EQ(row.state, kTcpEstablished);
  EXPECT_TRUE(IsLoopbackAddress(row.remoteAddress));

  // With every port sensed, the loopback connection is still not traffic.
  OwnRowsSource source(clientPort, listenPort);
  CNetworkAddressArray filters;
  // Matches every address and port with the verdict to sense, so both the filter and the switch
  // below would allow the connection; only the loopback rule is left to refuse it.
  filters.Add(new CNetworkAddress(0, 0, FALSE, 0, kNetworkSense));
  CNetSense sense(&filters, &source);
  sense.m_bSenseALL = 1;
  ASSERT_TRUE(sense.LoadSnmpLibrary());
  ASSERT_TRUE(sense.InitSnmp(FALSE));
  // The first step takes the baseline; the later ones must see both ends
  // of the connection and still not call it traffic.
  int steps = 0;
  ASSERT_TRUE(Eventually([&] {
    EXPECT_FALSE(sense.SenseConnection());
    // Two conditions: at least three steps, so that real comparisons follow the baseline, and both
    // rows present in the last read, so that the FALSE answers do not come from a table that
    // lacked them.
    return ++steps >= 3 && source.lastRows == 2;
  }));

  // The same rows with a peer outside the loopback range are traffic.
  source.moveOffLoopback = true;
  // Changing the peer makes the rows look like new connections, so a fresh baseline is taken
  // first; what is then reported is the established state itself.
  sense.RequestRefresh();
  EXPECT_FALSE(sense.SenseConnection()) << "the baseline";
  EXPECT_TRUE(Eventually([&] { return sense.SenseConnection() != FALSE; }));
}
