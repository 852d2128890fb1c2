// New-mail detection in a mailbox whose every message is already known:
// the dialogue takes the STAT, LIST and UIDL replies, the mail side
// compares the listing with the received list, and with nothing new and
// nothing to delete the dialogue quits. Timed from the STAT reply to the
// QUIT, with 500 to 5,000 messages; the fitted complexity must stay within
// n log n (a lookup by walking the list for every message would be
// quadratic).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "access/mail_access_thread.h"
#include "access/pop3_dialogue.h"
#include "access/pop3_mail_side.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"

namespace {

// Sends nothing; remembers the last command.
class SilentSocket : public CASocket {
 public:
  using CASocket::CASocket;
  int Send(const CStringA& line, LineSecrecy) override {
    last = line;
    return line.GetLength() + 2;
  }
  BOOL ShutDown(int) override { return TRUE; }
  CStringA last;
};

struct Session {
  explicit Session(int n) : thread(&account), side(account), dialogue(&side) {
    account.m_strMailAddress = L"alice@example.com";
    account.m_strAccount = L"alice";
    account.m_strPassword = L"secret";
    // Known in the reverse of the server's order, so that no lookup is
    // helped by the two lists running side by side.
    for (int i = n; i >= 1; --i) {
      auto* mail = new CMailInfo;
      mail->m_pMailAccount = &account;
      mail->m_strUIDL.Format(L"%08X%08X", 0x5f00a000 + i, i);
      mail->m_bParsed = TRUE;
      account.GetMailInfoList(kMailListReceived)->AddTail(mail);
    }
    auto s = std::make_unique<SilentSocket>(&account);
    socket = s.get();
    thread.m_pSocket = std::move(s);
    thread.m_eState = Pop3State::kConn;
    side.Bind(&thread, &dialogue);
    dialogue.OnAccessStart(thread);
    for (const char* reply : {"+OK ready", "+OK", "+OK"}) Pass({reply});
  }
  void Pass(const std::vector<CStringA>& lines) {
    for (const CStringA& l : lines) socket->m_ReceiveLines.push_back(l);
    dialogue.OnReceiveLines(thread);
  }

  CMailAccount account;
  CMailAccessThread thread;
  CPop3MailSide side;
  CPop3Dialogue dialogue;
  SilentSocket* socket = nullptr;
};

void BM_DetectNewMailByUidl(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CStringA> stat{CStringA(("+OK " + std::to_string(n) + " " + std::to_string(n * 1000)).c_str())};
  std::vector<CStringA> list{"+OK"};
  std::vector<CStringA> uidl{"+OK"};
  for (int i = 1; i <= n; ++i) {
    CStringA line;
    line.Format("%d 1000", i);
    list.push_back(line);
    line.Format("%d %08X%08X", i, 0x5f00a000 + i, i);
    uidl.push_back(line);
  }
  list.push_back(".");
  uidl.push_back(".");

  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Session>(n);
    state.ResumeTiming();
    session->Pass(stat);
    session->Pass(list);
    session->Pass(uidl);
    state.PauseTiming();
    if (session->socket->last != "QUIT" || session->account.m_nNewMailFound != 0) {
      state.SkipWithError("the known mailbox was not detected as known");
    }
    session.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

BENCHMARK(BM_DetectNewMailByUidl)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
