/*
 * Checks the line socket in three layers: cutting raw bytes into lines, masking secrets in log
 * text, and conversations over loopback. The framing tests feed bytes straight into an unconnected
 * socket and look at its queue and its carry, the bytes still waiting for a line end. A typical
 * live test sets its handlers, connects to a scripted peer, pumps until the recorder has seen the
 * end, and then compares lines, events and the log caught by the recording app services.
 */
#include "access/a_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "access/winsock_errors.h"
#include "mailmodel/mail_account.h"
#include "tests/access/socket_harness.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/recording_app_services.h"

namespace {

using namespace std::chrono_literals;
using Peer = FakePop3Peer;

std::vector<std::string> QueuedLines(CASocket& socket) {
  std::vector<std::string> lines;
  // The length is passed along, since a string built from the pointer alone would stop at the
  // first NUL inside a line.
  for (const CStringA& l : socket.m_ReceiveLines) lines.emplace_back(l.GetString(), static_cast<size_t>(l.GetLength()));
  return lines;
}

// ---------------------------------------------------------------- framing

struct FramingCase {
  // Also becomes part of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  std::string input;
  std::vector<std::string> lines;
  // What must be left after the last LF, once the whole input has been fed.
  std::string carry;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, WholeAndInPiecesGiveTheSameLines) {
  const FramingCase& c = GetParam();
  RecordingAppServices app;
  // The input whole, byte by byte, and in random pieces: TCP may cut it
  // anywhere.
  std::mt19937 random(42);
  // Pass 0 feeds everything in one call, pass 1 single bytes, pass 2 pieces of 1 to 5 bytes. The
  // generator's seed is fixed, so a failing cut comes back in the next run.
  for (int split = 0; split < 3; ++split) {
    SCOPED_TRACE(split == 0 ? "whole" : split == 1 ? "byte by byte" : "random pieces");
    CASocket socket(nullptr);
    size_t pos = 0;
    int queued = 0;
    while (pos < c.input.size()) {
      size_t n = split == 0 ? c.input.size() : split == 1 ? 1 : 1 + random() % 5;
      n = std::min(n, c.input.size() - pos);
      // The return value counts the lines this call completed: "+OK\n.\n" gives 2 when fed whole,
      // and 1 at each LF when fed by bytes. The sum has to match either way.
      queued += socket.FrameReceivedBytes(c.input.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(QueuedLines(socket), c.lines);
    EXPECT_EQ(queued, static_cast<int>(c.lines.size()));
    EXPECT_EQ(socket.GetCarry(), c.carry);
  }
}

// A CR is dropped only in front of the LF; elsewhere it is data. The NUL case states its length of
// 10, because the literal alone would end at the first NUL: it holds lines of 3 and 1 bytes and
// leaves 2 bytes in the carry.
INSTANTIATE_TEST_SUITE_P(
    Lines, FramingTest,
    ::testing::Values(FramingCase{"crlf", "+OK ready\r\n", {"+OK ready"}, ""},
                      FramingCase{"bare_lf", "+OK\n.\n", {"+OK", "."}, ""},
                      FramingCase{"two_crs_before_lf", "+OK\r\r\n", {"+OK"}, ""},
                      FramingCase{"empty_line", "\r\n\r\n", {"", ""}, ""},
                      FramingCase{"cr_inside_a_line_stays", "a\rb\r\n", {"a\rb"}, ""},
                      FramingCase{"unfinished_line_waits", "+OK 2 3", {}, "+OK 2 3"},
                      FramingCase{"rest_after_the_last_lf_waits", "one\r\ntwo\r\nthr", {"one", "two"}, "thr"},
                      FramingCase{"nul_bytes_are_kept", std::string("a\0b\r\n\0\r\nc\0", 10),
                                  {std::string("a\0b", 3), std::string("\0", 1)}, std::string("c\0", 2)},
                      FramingCase{"eight_bit_bytes_untouched", "\x82\xa0\x1b$B\r\n", {"\x82\xa0\x1b$B"}, ""}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(FramingLimitTest, LinesAtAndPastTheLimit) {
  RecordingAppServices app;
  const size_t limit = CASocket::kMaxLineBytes;
  struct Case {
    const char* name;
    size_t length;
    std::vector<size_t> pieces;
  };
  // A line over the limit is delivered in pieces of the limit's size and a rest: 3 * limit + 5
  // gives three full pieces and one of 5 bytes. A line of exactly the limit stays one piece, with
  // no empty one after it.
  const Case cases[] = {
      {"one below", limit - 1, {limit - 1}},
      {"at the limit", limit, {limit}},
      {"one past", limit + 1, {limit, 1}},
      {"three and a bit", 3 * limit + 5, {limit, limit, limit, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once in blocks of 16384 bytes and once in a single call, the 2 being the CR LF. Where the
    // pieces are cut must not depend on how the bytes came in.
    for (size_t chunk : {size_t{16384}, c.length + 2}) {
      CASocket socket(nullptr);
      std::string input(c.length, 'A');
      input += "\r\n";
      for (size_t pos = 0; pos < input.size(); pos += chunk) {
        socket.FrameReceivedBytes(input.data() + pos, std::min(chunk, input.size() - pos));
      }
      std::vector<size_t> sizes;
      for (const CStringA& l : socket.m_ReceiveLines) sizes.push_back(static_cast<size_t>(l.GetLength()));
      EXPECT_EQ(sizes, c.pieces) << "chunk " << chunk;
      EXPECT_EQ(socket.GetCarry(), "");
    }
  }
}

TEST(FramingLimitTest, AnEndlessLineNeverGrowsTheCarryPastTheLimit) {
  RecordingAppServices app;
  CASocket socket(nullptr);
  const std::string chunk(CASocket::kReceiveChunkBytes, 'A');
  size_t largestCarry = 0;
  size_t queuedBytes = 0;
  for (int i = 0; i < 1024; ++i) {  // 16 MiB without a line end
    socket.FrameReceivedBytes(chunk.data(), chunk.size());
    largestCarry = std::max(largestCarry, socket.GetCarry().size());
    // The queue is drained in every round, so the pieces are counted as they come and the test
    // does not itself hold the whole stream.
    while (!socket.m_ReceiveLines.empty()) {
      EXPECT_LE(static_cast<size_t>(socket.m_ReceiveLines.front().GetLength()), CASocket::kMaxLineBytes);
      queuedBytes += static_cast<size_t>(socket.m_ReceiveLines.front().GetLength());
      socket.m_ReceiveLines.pop_front();
    }
  }
  EXPECT_LE(largestCarry, CASocket::kMaxLineBytes + 1);
  // Nothing is lost: the pieces and the carry hold every byte.
  EXPECT_EQ(queuedBytes + socket.GetCarry().size(), 1024 * chunk.size());
}

// CR and LF arrive in separate calls after a full piece, so the framing has to remember that they
// end the line already delivered. The last call's 6 bytes are that LF and a complete "+OK" line;
// an extra empty line would make the queue three long.
TEST(FramingLimitTest, ALineEndRightAfterTheLimitAddsNoEmptyLine) {
  RecordingAppServices app;
  CASocket socket(nullptr);
  std::string line(CASocket::kMaxLineBytes, 'B');
  socket.FrameReceivedBytes(line.data(), line.size());
  socket.FrameReceivedBytes("\r", 1);
  socket.FrameReceivedBytes("\n+OK\r\n", 6);
  ASSERT_EQ(socket.m_ReceiveLines.size(), 2u);
  EXPECT_EQ(static_cast<size_t>(socket.m_ReceiveLines[0].GetLength()), CASocket::kMaxLineBytes);
  EXPECT_EQ(socket.m_ReceiveLines[1], "+OK");
}

// ---------------------------------------------------------------- masking

TEST(MaskLineForLogTest, EachSecrecyMasksItsPart) {
  struct Case {
    const char* line;
    LineSecrecy secrecy;
    const char* logged;
  };
  // A mask is as long as what it hides: "two words" becomes nine stars, its space included. With
  // kLastArgument the user name stays readable and only the 32 characters of the digest go. A
  // command without an argument has nothing to mask and is left as it is.
  const Case cases[] = {
      {"USER alice", LineSecrecy::kNone, "USER alice"},
      {"PASS secret", LineSecrecy::kArgument, "PASS ******"},
      {"PASS two words", LineSecrecy::kArgument, "PASS *********"},
      {"APOP alice c4c9334bac560ecc979e58001b3e22fb", LineSecrecy::kLastArgument,
       "APOP alice ********************************"},
      {"dGltIGI5MTNh", LineSecrecy::kWhole, "************"},
      {"PASS", LineSecrecy::kArgument, "PASS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskLineForLog(c.line, c.secrecy), c.logged) << c.line;
  }
}

// ---------------------------------------------------------------- live

class SocketLiveTest : public ::testing::Test {
 protected:
  SocketLiveTest() : socket(&account), recorder(socket) {
    account.m_strMailAddress = L"alice@example.com";
  }

  // A failed assertion in here leaves this helper but not the test that called it; the test's own
  // wait for the end then has to fail.
  void ConnectTo(uint16_t port, const wchar_t* host = L"127.0.0.1") {
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect(host, port));
  }

  // The order of these members matters: the socket is given the account's address and the recorder
  // the socket, so each is built after what it refers to and destroyed before it.
  RecordingAppServices app;
  CMailAccount account;
  CASocket socket;
  SocketRecorder recorder;
};

TEST_F(SocketLiveTest, ExchangesLinesAndClosesAfterTheLastData) {
  // The peer works through its steps in order and holds back the second "+OK" until USER has
  // arrived. The three lines sent as one block must come out separately.
  Peer peer({Peer::Send("+OK fake ready"), Peer::Expect("USER alice"), Peer::Send("+OK"),
             Peer::SendBytes("+OK 2 lines\r\none\r\n.\r\n"), Peer::Close()});
  recorder.onConnected = [&] { socket.Send("USER alice"); };
  ConnectTo(peer.Port());
  ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"+OK fake ready", "+OK", "+OK 2 lines", "one", "."}));
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.front(), "connected");
  // With "closed" as the last event, the lines sent just before the close were delivered first and
  // not dropped with the connection.
  EXPECT_EQ(recorder.events.back(), "closed") << recorder.EventText();
  EXPECT_EQ(socket.m_nLastError, 0);
  ASSERT_TRUE(peer.WaitUntilDone(10s));
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"USER alice"});
  // The received lines are in the user log.
  EXPECT_NE(app.LogBytes(AppLog::User).find("R [+OK fake ready]"), std::string::npos);
}

TEST_F(SocketLiveTest, HowTheConnectionEndsDecidesTheReport) {
  struct Case {
    const char* name;
    Peer::Script script;
    std::vector<std::string> lines;
    std::string lastEvent;
  };
  // An unfinished line at the close turns an orderly end into WSAEDISCON, and its text is not
  // delivered as a line. The 100 ms before the reset give the socket time to read "+OK hi",
  // because a reset may discard data that is still waiting to be read.
  const Case cases[] = {
      {"orderly close", {Peer::Send("+OK hi"), Peer::Close()}, {"+OK hi"}, "closed"},
      {"close inside a line", Peer::PartialLineThenClose("+OK 2 3"), {},
       "error " + std::to_string(wsa::WSAEDISCON)},
      {"reset after a line", {Peer::Send("+OK hi"), Peer::Stall(100ms), Peer::Reset()}, {"+OK hi"},
       "error " + std::to_string(wsa::WSAECONNRESET)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMailAccount owner;
    CASocket s(&owner);
    SocketRecorder r(s);
    Peer peer(c.script);
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect(L"127.0.0.1", peer.Port()));
    ASSERT_TRUE(r.PumpUntilEnded()) << r.EventText();
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.events.back(), c.lastEvent) << r.EventText();
    // The lines come before the end, never after it.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), c.lastEvent), 1);
  }
}

// The user log's record of every received line, after its time, elapsed
// and thread columns: NULs shown as '?', a long line cut with its size, a
// password after "[PASS " masked as in every other record.
TEST_F(SocketLiveTest, TheUserLogShowsEachReceivedLineAsItsRecord) {
  const std::string longLine(5000, 'L');
  // The explicit 24 bytes are three lines of 14, 4 and 0 bytes, each with its CR LF; without the
  // count the string would end at the first NUL.
  Peer peer({Peer::SendBytes(std::string("+OK [PASS x] y\r\na\0b\0\r\n\r\n", 24) + longLine + "\r\nPASS word]\r\n"),
             Peer::Close()});
  ConnectTo(peer.Port());
  ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
  std::vector<std::string> texts;
  const std::string log = app.LogBytes(AppLog::User);
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a record without CR LF";
    const std::string record = log.substr(at, end - at);
    at = end + 2;
    size_t column = 0;
    // Steps to the third comma, the end of the fixed columns. The text starts two characters after
    // it, and commas inside a received line play no part.
    for (int commas = 0; commas < 3 && column != std::string::npos; ++commas) column = record.find(',', column + 1);
    ASSERT_NE(column, std::string::npos) << record;
    if (record.compare(column + 2, 3, "R [") == 0) texts.push_back(record.substr(column + 2));
  }
  // The mask runs from the character after "PASS " to the end of the line, past any bracket: "x]
  // y" gives four stars and "word]" five. The closing bracket seen here belongs to the record, not
  // to the line.
  EXPECT_EQ(texts, (std::vector<std::string>{"R [+OK [PASS ****]", "R [a?b?]", "R []",
                                             "R [" + std::string(CASocket::kMaxLogLineBytes, 'L') + "...(5000 bytes)]",
                                             "R [PASS *****]"}));
}

TEST_F(SocketLiveTest, ARefusedConnectionIsReportedThroughTheConnectNotification) {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is still 0, so the system picks a free one, which getsockname then reads back.
  // Closing the socket leaves a port number that was valid a moment ago and has no listener.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(probe);  // nobody listens there now

  ConnectTo(ntohs(addr.sin_port));
  ASSERT_TRUE(recorder.PumpUntilEnded());
  // ConnectTo has already required Connect itself to succeed, so the refusal can come only later,
  // as an event, and it must be the sole one: no "connected" before it.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error 10061"});
  EXPECT_EQ(socket.m_nLastError, wsa::WSAECONNREFUSED);
  EXPECT_NE(app.LogBytes(AppLog::System).find("◆◆◆ SOCKET ERROR : WSAECONNREFUSED (10061) : CASocket::OnConnect"),
            std::string::npos);
}

TEST_F(SocketLiveTest, AnUnknownHostFailsTheConnectAtOnce) {
  ASSERT_TRUE(socket.Create());
  // The top-level name "invalid" is reserved and does not resolve. Nothing is pumped in this test,
  // so the error event must have been raised inside Connect.
  EXPECT_FALSE(socket.Connect(L"no-such-host.invalid", 110));
  EXPECT_EQ(socket.m_nLastError, wsa::WSAHOST_NOT_FOUND);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error 11001"});
}

TEST_F(SocketLiveTest, AMissingLanIsNotedWithTheError) {
  // The same failing lookup as in the test before, now with the app services reporting no
  // connection flags at all.
  app.internetFlags = 0;
  ASSERT_TRUE(socket.Create());
  EXPECT_FALSE(socket.Connect(L"no-such-host.invalid", 110));
  EXPECT_TRUE(socket.m_bNoLanAtError);
}

TEST_F(SocketLiveTest, SendMasksTheSecretInTheUserLogOnly) {
  // The peer expects the clear text, so completing its script proves that masking touched the log
  // and not the bytes sent.
  Peer peer({Peer::Send("+OK"), Peer::Expect("PASS s3cret-pw"), Peer::Expect("dGhlIGFuc3dlcg=="), Peer::Close()});
  recorder.onConnected = [&] {
    // Were an empty line sent after all, the peer would receive it in place of the expected PASS.
    EXPECT_EQ(socket.Send(""), 0);  // nothing, and no error
    socket.Send("PASS s3cret-pw", LineSecrecy::kArgument);
    socket.Send("dGhlIGFuc3dlcg==", LineSecrecy::kWhole);
  };
  ConnectTo(peer.Port());
  ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
  ASSERT_TRUE(peer.WaitUntilDone(10s));
  EXPECT_TRUE(peer.Completed()) << peer.EventText();
  std::string log = app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("S [PASS *********]"), std::string::npos) << log;
  EXPECT_NE(log.find("S [****************]"), std::string::npos) << log;
  // Searching for the beginning of each secret also finds a record that masked just a part of it.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("dGhlIGFuc3dlcg"), std::string::npos);
}

// The fetch command that goes out while the previous mail is still being
// judged: the server has it at once, the log shows it only where the
// dialogue sends it.
TEST_F(SocketLiveTest, ALineSentAheadIsOnTheWireAtOnceAndLoggedAtItsSend) {
  // The peer answers "+OK 2 follows" only after RETR 2 has reached it. That this answer arrives
  // before Send is called is the proof that the line went out early.
  Peer peer({Peer::Send("+OK"), Peer::Expect("RETR 2"), Peer::Send("+OK 2 follows"), Peer::Expect("QUIT"),
             Peer::Close()});
  // Starts as true, so the test also fails when the handler below never gets to its check.
  bool logged = true;
  recorder.onConnected = [&] { socket.SendAhead("RETR 2"); };
  recorder.onLine = [&](const std::string& line) {
    if (line != "+OK 2 follows") return;
    logged = app.LogBytes(AppLog::User).find("S [RETR 2]") != std::string::npos;
    // This send matches the line held from SendAhead, so it writes the record and reports success
    // without transmitting again: the peer sees RETR 2 once.
    EXPECT_GT(socket.Send("RETR 2"), 0);
    socket.Send("QUIT");
  };
  ConnectTo(peer.Port());
  ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
  ASSERT_TRUE(peer.WaitUntilDone(10s));
  EXPECT_TRUE(peer.Completed()) << peer.EventText();
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"RETR 2", "QUIT"}));
  EXPECT_FALSE(logged) << "the record was written before the dialogue's send";
  const std::string log = app.LogBytes(AppLog::User);
  const size_t record = log.find("S [RETR 2]");
  ASSERT_NE(record, std::string::npos) << log;
  EXPECT_EQ(log.find("S [RETR 2]", record + 1), std::string::npos) << "logged twice";
  EXPECT_LT(log.find("R [+OK 2 follows]"), record);
  EXPECT_LT(record, log.find("S [QUIT]"));
}

// A transmission ahead that fails is reported when its send comes, after
// its record, as a failed send would have been; another line sent first
// releases the held one, so the log shows everything that was tried.
TEST_F(SocketLiveTest, AFailedLineAheadIsReportedAtItsSend) {
  // No socket has been created, so transmission fails with 10038, "not a socket". SendAhead
  // returns the failure but raises no event; the matching Send raises it.
  EXPECT_EQ(socket.SendAhead("RETR 2"), -1);
  EXPECT_TRUE(recorder.events.empty()) << recorder.EventText();
  EXPECT_EQ(socket.Send("RETR 2"), -1);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error 10038"});

  socket.SendAhead("RETR 1");
  // QUIT is not the held line, so RETR 1 is released first with its own record and error, and then
  // QUIT fails too. With the error from the first half that makes three.
  EXPECT_EQ(socket.Send("QUIT"), -1);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"error 10038", "error 10038", "error 10038"}));
  EXPECT_FALSE(socket.HasLineAhead());
  std::vector<std::string> order;
  const std::string log = app.LogBytes(AppLog::User);
  for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string record = log.substr(at, end - at);
    const size_t sent = record.find("S [");
    if (sent != std::string::npos) order.push_back(record.substr(sent));
    // Send records and errors go into one list, which shows each error directly behind the line it
    // belongs to; other records are passed over.
    if (record.find("SOCKET ERROR") != std::string::npos) order.push_back("error");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"S [RETR 2]", "error", "S [RETR 1]", "error", "S [QUIT]", "error"}));
}

// A server that does not read: lines that cannot go out at once wait and
// leave in the order they were sent.
TEST_F(SocketLiveTest, LinesThatMustWaitLeaveInOrder) {
  // A bare listener instead of the scripted peer, because here the test itself must decide when
  // reading starts.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The accepted connection takes over the listener's receive buffer size. A small one fills
  // quickly, and the sender soon finds no room.
  int small = 4096;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  ASSERT_EQ(::listen(listener, 1), 0);

  // Number, space, filler and CR LF come to 16,026,890 bytes over the 4000 lines, meant to exceed
  // what the socket buffers take while nobody reads.
  constexpr int kLines = 4000;
  const std::string filler(4000, 'x');
  // Atomic because the reader thread polls it while the main thread sets it. The received text
  // needs no lock: the main thread looks at it after the join.
  std::atomic<bool> readerGo{false};
  std::string received;
  std::thread reader([&] {
    int conn = ::accept(listener, nullptr, nullptr);
    while (!readerGo) std::this_thread::sleep_for(5ms);
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(conn, buf, sizeof buf, 0)) > 0) received.append(buf, static_cast<size_t>(n));
    ::close(conn);
  });

  bool sawPending = false;
  recorder.onConnected = [&] {
    for (int i = 0; i < kLines; ++i) {
      ASSERT_GE(socket.Send(CStringA(std::to_string(i).c_str()) + " " + CStringA(filler.c_str())), 0);
      sawPending = sawPending || socket.IsSendPending();
    }
    // Reading starts after the last Send, so the lines that had to wait are still queued at this
    // point.
    readerGo = true;
  };
  ConnectTo(ntohs(addr.sin_port));
  ASSERT_TRUE(recorder.PumpUntil([&] { return readerGo && !socket.IsSendPending(); }, 30s)) << recorder.EventText();
  // Ends the sending side, which makes the reader's recv return 0 once it has everything. Without
  // it the join below would wait forever.
  socket.ShutDown(1);
  reader.join();
  ::close(listener);
  EXPECT_TRUE(sawPending) << "the socket took everything at once; the test proved nothing";
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += std::to_string(i) + " " + filler + "\r\n";
  // The sizes are compared first and the texts inside EXPECT_TRUE, so that a mismatch does not
  // print megabytes of filler.
  ASSERT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST(WinsockErrorsTest, ErrnoAndResolverCodesMapOntoWinsockNumbers) {
  struct Case {
    int err;
    int code;
  };
  // Two codes can share a number: EPIPE is reported like a reset connection, 10054. ENOENT stands
  // for the codes without a counterpart, which give kBase.
  const Case cases[] = {
      {0, 0},
      {ECONNREFUSED, 10061},
      {ECONNRESET, 10054},
      {ETIMEDOUT, 10060},
      {EAGAIN, 10035},
      {EACCES, 10013},
      {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},
      {EPIPE, 10054},
      {ENOENT, wsa::kBase},
  };
  for (const Case& c : cases) EXPECT_EQ(WsaErrorFromErrno(c.err), c.code) << c.err;
  EXPECT_EQ(WsaErrorFromResolver(EAI_NONAME, 0), 11001);
  EXPECT_EQ(WsaErrorFromResolver(EAI_AGAIN, 0), 11002);
  // EAI_SYSTEM says that the real reason is in errno, so here the second argument decides the
  // result.
  EXPECT_EQ(WsaErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
}

}  // namespace
