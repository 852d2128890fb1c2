// Fuzz target for the POP3 receive path without a network: the bytes are
// everything the server sends in one access. A socket whose transport is
// the input hands them over in pieces of changing size, one piece per
// receive pass and never more than one line, through the socket's own receive pass and line framing to
// the access thread (never started: its loop is this function), the POP3
// dialogue and its mail side (the comparison with two known mails, the
// fetch, the MIME parse, the spam judgement, the deletions); the thread's
// end and the closing merge of the lists follow. An input of odd length
// stalls after its last byte instead of closing, so that the response
// time-out and the NOOP recovery of a stalled fetch run too. The login
// method follows the input's length.
// Also: framing the stream in pieces gives the lines of framing it whole,
// and no command sent holds a line break.
// Seeds: fuzz/corpus/pop3_receive.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include "access/mail_access_thread.h"
#include "access/mail_security.h"
#include "access/pop3_dialogue.h"
#include "access/pop3_mail_side.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "platform/clock.h"

namespace {

constexpr size_t kPieceSizes[] = {1, 5, 64, 2, 700, 13, 16384, 3};
constexpr int kTimeoutSeconds = 60;

// A connected socket that reads the input and sends nowhere.
class CInputSocket : public CASocket {
 public:
  CInputSocket(CMailAccount* owner, std::string_view stream, bool stallAtEnd)
      : CASocket(owner), m_stream(stream), m_bStallAtEnd(stallAtEnd) {
    // A real descriptor, so that the socket counts as open; nothing is
    // read from it or written to it.
    m_hSocket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_bConnected = TRUE;
    AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
  }

  int Send(const CStringA& line, LineSecrecy) override {
    if (line.Find('\r') >= 0 || line.Find('\n') >= 0) FuzzPromiseBroken("pop3: a command holds a line break");
    // QUILLON_FUZZ_TRACE shows the dialogue a seed gets to.
    static const bool trace = std::getenv("QUILLON_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "C: %s\n", line.GetString());
    return line.GetLength() + 2;
  }
  BOOL ShutDown(int) override { return TRUE; }

  // One receive pass: the next piece, if any.
  void Pass() {
    m_bPieceGiven = false;
    DispatchEvents(POLLIN);
  }
  bool AllGiven() const { return m_nPos >= m_stream.size(); }

 protected:
  IoResult RawRead(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (m_bPieceGiven) return IoResult::kWouldBlock;
    if (m_nPos >= m_stream.size()) return m_bStallAtEnd ? IoResult::kWouldBlock : IoResult::kEnd;
    // A server answers what it was asked: no piece reaches past the end
    // of the next line, so that a reply does not arrive before the
    // command it answers. A line may still come in several pieces.
    size_t lineEnd = m_stream.find('\n', m_nPos);
    lineEnd = lineEnd == std::string_view::npos ? m_stream.size() : lineEnd + 1;
    const size_t piece = std::min({size, kPieceSizes[m_nPiece++ % std::size(kPieceSizes)], lineEnd - m_nPos});
    std::memcpy(buffer, m_stream.data() + m_nPos, piece);
    m_nPos += piece;
    got = piece;
    m_bPieceGiven = true;
    return IoResult::kData;
  }

 private:
  std::string_view m_stream;
  bool m_bStallAtEnd;
  size_t m_nPos = 0;
  size_t m_nPiece = 0;
  bool m_bPieceGiven = false;
};

// The thread owns its dialogue; this one lends it the target's, which the
// target starts itself.
class CLentDialogue : public IMailAccessDialogue {
 public:
  explicit CLentDialogue(CPop3Dialogue& dialogue) : m_dialogue(dialogue) {}
  void OnAccessStart(CMailAccessThread& thread) override { m_dialogue.OnAccessStart(thread); }
  void OnReceiveLines(CMailAccessThread& thread) override { m_dialogue.OnReceiveLines(thread); }
  void OnAccessFailed(CMailAccessThread& thread) override { m_dialogue.OnAccessFailed(thread); }

 private:
  CPop3Dialogue& m_dialogue;
};

void CheckFraming(CMailAccount& account, std::string_view stream) {
  CASocket whole(&account);
  CASocket pieces(&account);
  whole.FrameReceivedBytes(stream.data(), stream.size());
  size_t pos = 0;
  for (size_t i = 0; pos < stream.size(); ++i) {
    const size_t n = std::min(kPieceSizes[i % std::size(kPieceSizes)], stream.size() - pos);
    pieces.FrameReceivedBytes(stream.data() + pos, n);
    pos += n;
  }
  if (whole.m_ReceiveLines != pieces.m_ReceiveLines || whole.GetCarry() != pieces.GetCarry())
    FuzzPromiseBroken("pop3: framing in pieces differs from framing whole");
}

void AddKnown(CMailAccount& account, const wchar_t* uidl) {
  auto* mail = new CMailInfo;
  mail->m_pMailAccount = &account;
  mail->m_strUIDL = uidl;
  mail->m_strSubject = L"known";
  mail->m_bParsed = TRUE;
  account.GetMailInfoList(kMailListReceived)->AddTail(mail);
}

}  // namespace

int FuzzPop3Receive(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const std::string_view stream(reinterpret_cast<const char*>(data), size);

  CMailAccount account;
  account.m_strMailAddress = L"alice@example.com";
  account.m_strServer = L"127.0.0.1";
  account.m_strAccount = L"alice";
  account.m_strPassword = L"secret";
  const int logins[] = {0, kAuthMethodApop, kAuthMethodAuth};
  account.m_nAuthMethod = logins[(size / 2) % 3];
  account.m_bKeepInList = ((size / 6) % 2) ? TRUE : FALSE;
  AddKnown(account, L"uid-1");
  AddKnown(account, L"uid-2");
  CheckFraming(account, stream);

  CVirtualClock clock;
  CMailAccessOptions options;
  options.nTimeoutSeconds = kTimeoutSeconds;
  options.pClock = &clock;
  CPop3MailSide side(account);
  CPop3Dialogue dialogue(&side);
  {
    CMailAccessThread thread(&account, options, std::make_unique<CLentDialogue>(dialogue));
    side.Bind(&thread, &dialogue);
    auto socket = std::make_unique<CInputSocket>(&account, stream, (size % 2) == 1);
    CInputSocket* input = socket.get();
    socket->m_pThread = &thread;
    thread.m_pSocket = std::move(socket);
    // As the thread's start leaves it once connected.
    account.m_uProblemTemp = 0;
    account.m_nNewMailFound = 0;
    account.m_nNewMailRead = 0;
    account.m_bShouldUpdateMailList = FALSE;
    if (account.m_nAuthMethod == kAuthMethodAuth) thread.m_pSecurity = std::make_unique<CMailSecurity>();
    thread.m_eState = Pop3State::kConn;
    dialogue.OnAccessStart(thread);
    thread.ResetActivityTime();
    thread.OnConnected();

    // Every piece, then the end (or the stall and its ticks).
    while (!thread.m_bClosed && thread.GetSocket() && !input->AllGiven()) input->Pass();
    if (!thread.m_bClosed && thread.GetSocket()) input->Pass();
    for (int tick = 0; tick < 8 && !thread.m_bClosed && thread.GetSocket(); ++tick) {
      clock.Advance(static_cast<ULONGLONG>(kTimeoutSeconds) * 1000);
      thread.OnTellTimerEvent();
      if (thread.GetSocket()) input->Pass();
    }
    thread.ExitInstance();
    side.Bind(nullptr, nullptr);
  }
  if (account.m_bShouldUpdateMailList) account.UpdateMailInfoList();
  for (int kind : {kMailListReceived, kMailListDeleted})
    for (CObject* p : *account.GetMailInfoList(kind))
      if (static_cast<CMailInfo*>(p)->m_pMailAccount != &account) FuzzPromiseBroken("pop3: a record of another account");
  return 0;
}
