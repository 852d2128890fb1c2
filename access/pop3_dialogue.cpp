#include "access/pop3_dialogue.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "access/access_log.h"
#include "access/mail_security.h"
#include "core/md5.h"
#include "mailmodel/mail_info.h"
#include "platform/text_scan.h"

namespace {

// What a negative reply ("-ERR ...") does in a state.
enum class OnNegative {
  kShutDown,  // the login is not complete: record, shut down, no QUIT
  kQuit,      // a transaction command: record, then QUIT
  kAsReply,   // handled like a positive reply (QUIT, the NOOP recovery)
};

// One POP3 step: the state, the command it sent, whether the answer runs
// to a "." line, what a refusal does, and the failure code of the step.
struct Pop3StepRow {
  Pop3State state;
  const char* command;
  bool multiLine;
  OnNegative onNegative;
  UINT failureCode;
};

constexpr Pop3StepRow kSteps[] = {
    {Pop3State::kInit, "", false, OnNegative::kShutDown, 0},
    {Pop3State::kConn, "(greeting)", false, OnNegative::kShutDown, kPop3ErrorConnect},
    {Pop3State::kAuthQuery, "AUTH", true, OnNegative::kShutDown, kPop3ErrorAuth},
    {Pop3State::kAuthCom, "AUTH <mechanism>", false, OnNegative::kShutDown, kPop3ErrorAuth},
    {Pop3State::kAuthReq, "<SASL answer>", false, OnNegative::kShutDown, kPop3ErrorAuth},
    {Pop3State::kAuthRes, "<SSPI token>", false, OnNegative::kShutDown, kPop3ErrorAuth},
    {Pop3State::kApop, "APOP <name> <digest>", false, OnNegative::kShutDown, kPop3ErrorApop},
    {Pop3State::kUser, "USER <name>", false, OnNegative::kShutDown, kPop3ErrorUser},
    {Pop3State::kPass, "PASS <password>", false, OnNegative::kShutDown, kPop3ErrorPass},
    {Pop3State::kStat, "STAT", false, OnNegative::kQuit, kPop3ErrorStat},
    {Pop3State::kList, "LIST", true, OnNegative::kQuit, kPop3ErrorList},
    {Pop3State::kUidl, "UIDL", true, OnNegative::kQuit, kPop3ErrorUidl},
    {Pop3State::kTop, "TOP n 999999999 / RETR n", true, OnNegative::kQuit, kPop3ErrorTop},
    {Pop3State::kTopRecover, "NOOP", true, OnNegative::kAsReply, kPop3ErrorTop},
    {Pop3State::kRetr, "TOP n 999999999 / RETR n", true, OnNegative::kQuit, kPop3ErrorRetr},
    {Pop3State::kDele, "DELE n", false, OnNegative::kQuit, kPop3ErrorDele},
    {Pop3State::kQuit, "QUIT", false, OnNegative::kAsReply, kPop3ErrorQuit},
    {Pop3State::kClose, "(close)", false, OnNegative::kShutDown, kPop3ErrorClose},
};

const Pop3StepRow* FindStep(Pop3State state) {
  for (const Pop3StepRow& row : kSteps) {
    if (row.state == state) return &row;
  }
  return nullptr;
}

const char* StateName(Pop3State state) { return CMailAccessThread::GetStateName(state); }

CStringA Narrow(const CString& s) { return CStringA(s); }

// White space as the server's lines may hold it.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal digits at pos; false when there is none or the value
// exceeds limit. pos ends after the digits.
bool ReadDecimal(const CStringA& s, int& pos, uint64_t limit, uint64_t& value) {
  const int start = pos;
  value = 0;
  bool fits = true;
  while (pos < s.GetLength() && IsDigit(s[pos])) {
    if (fits) {
      value = value * 10 + static_cast<uint64_t>(s[pos] - '0');
      if (value > limit) fits = false;
    }
    ++pos;
  }
  return pos > start && fits;
}

int SkipBlanks(const CStringA& s, int pos) {
  while (pos < s.GetLength() && IsBlank(s[pos], BlankRule::kCSpace)) ++pos;
  return pos;
}

CStringA ToLowerAscii(CStringA s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    if (s[i] >= 'A' && s[i] <= 'Z') s.SetAt(i, static_cast<char>(s[i] + 32));
  }
  return s;
}

CStringA ToUpperAscii(CStringA s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') s.SetAt(i, static_cast<char>(s[i] - 32));
  }
  return s;
}

bool HasLineBreakOrNul(const CStringA& s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    if (s[i] == '\r' || s[i] == '\n' || s[i] == '\0') return true;
  }
  return false;
}

}  // namespace

CPop3Dialogue::CPop3Dialogue(IPop3MailSide* mailSide) : m_pMailSide(mailSide) {}

CPop3LineQueue& CPop3Dialogue::Lines(CMailAccessThread& thread) { return thread.GetSocket()->m_ReceiveLines; }

// --- the access ----------------------------------------------------------------------

void CPop3Dialogue::OnAccessStart(CMailAccessThread& thread) {
  m_strGreeting.Empty();
  m_strMechanism.Empty();
  m_bListCompared = FALSE;
  m_bExistNewMail = FALSE;
  m_bExistDeleteMail = FALSE;
  m_bUidlUnsupported = FALSE;
  m_bWaitMultiLine = FALSE;
  m_nMailNumber = 0;
  m_nStatCount = 0;
  m_nAuthSteps = 0;
  m_AuthMechanisms.clear();
  m_FetchOrder.clear();
  m_Listing.messages.clear();
  m_nFetchNext = 0;
  m_strFetchAhead.Empty();
  m_nFetchAhead = 0;
  m_EndFailure = nullptr;
  CMailAccount& account = *thread.GetAccount();
  if (m_pMailSide) {
    m_pMailSide->MarkMailsChecked();
  } else if (!account.m_MailInfoListTmp.IsEmpty()) {
    // An earlier access left a result that was never merged: its records
    // would shadow this access's by their message numbers.
    ResetAccessResult(account);
  }
}

void CPop3Dialogue::OnAccessFailed(CMailAccessThread& thread) {
  m_Listing.messages.clear();
  if (m_pMailSide) {
    m_pMailSide->ResetMailsChecked();
  } else {
    ResetAccessResult(*thread.GetAccount());
  }
}

CMailInfo* CPop3Listing::MakeRecord(CPop3ListedMessage& listed, CMailAccount& account) {
  auto* mail = new CMailInfo;
  mail->m_pMailAccount = &account;
  mail->m_nNumber = listed.number;
  mail->m_nSize = listed.size;
  mail->m_strUIDL = std::move(listed.uidl);
  return mail;
}

void CPop3Listing::MoveIntoResult(CMailAccount& account) {
  for (CPop3ListedMessage& listed : messages) account.m_MailInfoListTmp.AddTail(MakeRecord(listed, account));
  messages.clear();
}

void CPop3Dialogue::ResetAccessResult(CMailAccount& account) {
  std::unordered_set<const CObject*> known;
  if (CMailInfoList* received = account.GetMailInfoList(kMailListReceived)) {
    for (CObject* p : *received) {
      static_cast<CMailInfo*>(p)->m_nPlan = kPlanKeep;
      known.insert(p);
    }
  }
  if (CMailInfoList* deleted = account.GetMailInfoList(kMailListDeleted)) {
    for (CObject* p : *deleted) known.insert(p);
  }
  while (!account.m_MailInfoListTmp.IsEmpty()) {
    CMailInfo* mail = account.m_MailInfoListTmp.RemoveHead();
    if (!known.count(mail)) delete mail;
  }
}

// --- receiving -------------------------------------------------------------------------

UINT CPop3Dialogue::GetPOP3Error(const CMailAccessThread& thread) {
  const CStringA reply = ToUpperAscii(thread.m_strLastRecv);
  if (reply.Find("TIMEOUT") >= 0 || reply.Find("TIME OUT") >= 0) return kPop3ErrorTimeout;
  if (reply.Find("-ERR [SYS/TEMP]") >= 0) return kPop3ErrorSysTemp;
  const Pop3StepRow* row = FindStep(thread.m_eState);
  return row ? row->failureCode : 0;
}

CStringA CPop3Dialogue::MaskLoginReply(const CStringA& line) {
  // "+OK", a blank, a run of white space whose last character is a blank,
  // then the rest: the run is what gets masked.
  if (line.Left(4) != "+OK ") return line;
  int end = 4;
  while (end < line.GetLength() && IsBlank(line[end], BlankRule::kCSpace)) ++end;
  for (int j = end - 1; j >= 5; --j) {
    if (line[j] == ' ') return "+OK ******** " + line.Mid(j + 1);
  }
  return line;
}

CStringA CPop3Dialogue::MakeApopDigest(const CStringA& greeting, const CString& password) {
  const int open = greeting.Find('<');
  if (open < 0) return CStringA();
  const int close = greeting.Find('>', open + 1);
  if (close < 0 || close == open + 1) return CStringA();
  const CStringA stamp = greeting.Mid(open, close - open + 1);
  for (int i = 0; i < stamp.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(stamp[i]);
    if (c < 0x21 || c == 0x7F) return CStringA();
  }
  const CStringA text = stamp + Narrow(password);
  return MD5HexDigest(std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

void CPop3Dialogue::OnReceiveLines(CMailAccessThread& thread) {
  thread.ResetActivityTime();
  CPop3LineQueue& lines = Lines(thread);
  if (thread.m_bShutdown) {
    lines.clear();
    return;
  }
  if (!m_bWaitMultiLine) {
    if (!thread.TakeLine(thread.m_strLastRecv)) return;
    const CStringA& reply = thread.m_strLastRecv;
    const bool positive = !reply.IsEmpty() && reply[0] == '+';
    const CStringA address = Narrow(thread.GetAccount()->m_strMailAddress);
    const Pop3State state = thread.m_eState;
    AccessSysLog("%s [%s] (%s)", StateName(state),
                 (state == Pop3State::kApop || state == Pop3State::kPass) ? MaskLoginReply(reply) : reply, address);

    const Pop3StepRow* row = FindStep(state);
    const OnNegative onNegative = row ? row->onNegative : OnNegative::kShutDown;
    if (!positive && onNegative != OnNegative::kAsReply) {
      if (state == Pop3State::kUidl) {
        const CStringA lower = ToLowerAscii(reply);
        if (lower.Find("unknown") >= 0 || lower.Find("not supported") >= 0) {
          AccessLog("%s ◆Unsupported UIDL (%s)", StateName(state), address);
          m_bUidlUnsupported = TRUE;
        }
      }
      if (onNegative == OnNegative::kShutDown) {
        FailAndShutDown(thread, GetPOP3Error(thread));
        return;
      }
      if (!(state == Pop3State::kUidl && m_bUidlUnsupported)) {
        thread.SetMailAccessError(GetPOP3Error(thread));
        thread.m_eState = Pop3State::kQuit;
        SendNextCommand(thread);
        return;
      }
    }
  }
  OnReply(thread);
  if (!m_bWaitMultiLine && !thread.m_bShutdown && thread.m_eState != Pop3State::kClose) SendNextCommand(thread);
  if (m_EndFailure) std::rethrow_exception(std::exchange(m_EndFailure, nullptr));
}

bool CPop3Dialogue::MultiLineComplete(CMailAccessThread& thread) {
  const CPop3LineQueue& lines = Lines(thread);
  if (lines.empty() || lines.back() != ".") {
    m_bWaitMultiLine = TRUE;
    return false;
  }
  m_bWaitMultiLine = FALSE;
  return true;
}

bool CPop3Dialogue::TakeFetchedLines(CMailAccessThread& thread, bool ahead) {
  CPop3LineQueue& lines = Lines(thread);
  bool end = false;
  if (m_pMailSide && m_pMailSide->EndsMailApart()) {
    // Once the message's "." line has arrived, nothing its parse or its
    // end work does can turn the dialogue from the next fetch (the order is
    // fixed, and the command follows at once after that work), so that
    // command goes out first: the server readies the next message while
    // this one is parsed, judged and recorded.
    if (ahead && m_nFetchAhead == 0 && HasEndLine(lines)) SendFetchAhead(thread);
    bool taken = false;
    try {
      end = taken = m_pMailSide->TakeMailLines(m_nMailNumber, lines);
      if (end) m_pMailSide->EndMail(m_nMailNumber);
    } catch (...) {
      if (m_nFetchAhead == 0) throw;
      // With the next command on the wire the dialogue must go on to it,
      // or its reply would be read as more of this message: the message
      // ends here, and the failure is passed on once that send is done.
      if (!taken) {
        while (!lines.empty() && lines.FrontView() != ".") lines.pop_front();
        if (!lines.empty()) lines.pop_front();
      }
      end = true;
      m_EndFailure = std::current_exception();
    }
  } else if (m_pMailSide) {
    end = m_pMailSide->TakeMailLines(m_nMailNumber, lines);
  } else {
    while (!lines.empty() && !end) {
      end = lines.front() == ".";
      lines.pop_front();
    }
  }
  m_bWaitMultiLine = end ? FALSE : TRUE;
  return end;
}

bool CPop3Dialogue::HasEndLine(const CPop3LineQueue& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.View(i) == ".") return true;
  }
  return false;
}

void CPop3Dialogue::AfterMultiLine(CMailAccessThread& thread) {
  // Whatever followed the "." line answers no command.
  CStringA line;
  while (thread.TakeLine(line)) thread.m_strLastRecv = line;
}

void CPop3Dialogue::FailAndShutDown(CMailAccessThread& thread, UINT uError) {
  thread.SetMailAccessError(uError);
  Lines(thread).clear();
  thread.ShutDownSending();
}

void CPop3Dialogue::OnReply(CMailAccessThread& thread) {
  CMailAccount& account = *thread.GetAccount();
  if (account.m_bForceTerminating && thread.m_eState < Pop3State::kQuit) thread.m_eState = Pop3State::kQuit;

  switch (thread.m_eState) {
    case Pop3State::kConn:
      m_strGreeting = thread.m_strLastRecv;
      if (account.m_nAuthMethod == kAuthMethodAuth) {
        thread.m_eState = Pop3State::kAuthQuery;
      } else if (account.m_nAuthMethod == kAuthMethodApop) {
        thread.m_eState = Pop3State::kApop;
      } else {
        thread.m_eState = Pop3State::kUser;
      }
      break;

    case Pop3State::kAuthQuery: {
      if (!MultiLineComplete(thread)) return;
      ReadAuthMechanisms(thread);
      AfterMultiLine(thread);
      CMailSecurity* security = thread.GetSecurity();
      if (!security || !security->SelectMechanism(m_AuthMechanisms)) {
        FailAndShutDown(thread, GetPOP3Error(thread));
        return;
      }
      m_strMechanism = security->GetMechanism();
      thread.m_eState = Pop3State::kAuthCom;
      break;
    }

    case Pop3State::kAuthCom:
      thread.m_eState = Pop3State::kAuthReq;
      break;

    case Pop3State::kAuthReq:
      if (m_nAuthSteps > 0) break;
      thread.m_eState = (m_strMechanism == L"CRAM-MD5" || m_strMechanism == L"LOGIN") ? Pop3State::kStat : Pop3State::kAuthRes;
      break;

    case Pop3State::kAuthRes:
      if (thread.GetSecurity() && thread.GetSecurity()->IsComplete()) thread.m_eState = Pop3State::kStat;
      break;

    case Pop3State::kApop:
    case Pop3State::kPass:
      thread.m_eState = Pop3State::kStat;
      break;

    case Pop3State::kUser:
      thread.m_eState = Pop3State::kPass;
      break;

    case Pop3State::kStat:
      if (!ParseSTAT(thread)) {
        thread.SetMailAccessError(GetPOP3Error(thread));
        thread.m_eState = Pop3State::kQuit;
        break;
      }
      account.m_bShouldUpdateMailList = TRUE;
      if (m_nStatCount > 0) {
        thread.m_eState = Pop3State::kList;
      } else {
        m_bListCompared = TRUE;  // an empty mailbox: nothing to compare
        thread.m_eState = Pop3State::kQuit;
      }
      break;

    case Pop3State::kList: {
      if (!MultiLineComplete(thread)) return;
      const BOOL ok = ParseLIST(thread);
      AfterMultiLine(thread);
      if (!ok) {
        // Nothing is compared: what was listed stays in the result as it came.
        m_Listing.MoveIntoResult(*thread.GetAccount());
        thread.SetMailAccessError(GetPOP3Error(thread));
        thread.m_eState = Pop3State::kQuit;
        break;
      }
      thread.m_eState = Pop3State::kUidl;
      break;
    }

    case Pop3State::kUidl: {
      if (m_bUidlUnsupported) {
        // Each message is fetched and compared afterwards: each needs its record.
        m_Listing.MoveIntoResult(*thread.GetAccount());
        m_nMailNumber = m_nStatCount;
        thread.m_eState = Pop3State::kTop;
        break;
      }
      if (!MultiLineComplete(thread)) return;
      const BOOL ok = ParseUIDL(thread);
      AfterMultiLine(thread);
      if (!ok) {
        m_Listing.MoveIntoResult(*thread.GetAccount());
        thread.SetMailAccessError(GetPOP3Error(thread));
        thread.m_eState = Pop3State::kQuit;
        break;
      }
      if (m_pMailSide) {
        m_bExistNewMail = m_pMailSide->ProcessCompareListing(m_Listing, *thread.GetAccount());
      } else {
        m_Listing.MoveIntoResult(*thread.GetAccount());
        m_bExistNewMail = FALSE;
      }
      if (m_pMailSide) m_pMailSide->ClearDeletedNewFlags();
      m_bListCompared = TRUE;
      m_nMailNumber = m_nStatCount;
      if (m_bExistNewMail) {
        BuildFetchOrder(thread);
        thread.m_eState = Pop3State::kRetr;
      } else if (m_pMailSide && m_pMailSide->HasMailToDelete()) {
        m_bExistDeleteMail = TRUE;
        thread.m_eState = Pop3State::kDele;
      } else {
        thread.m_eState = Pop3State::kQuit;
      }
      break;
    }

    case Pop3State::kTopRecover:
      if (Lines(thread).empty()) {
        m_bWaitMultiLine = TRUE;
        return;
      }
      if (!CompleteRecovery(thread) && m_pMailSide) m_pMailSide->OnMailCutShort(m_nMailNumber);
      [[fallthrough]];
    case Pop3State::kTop:
    case Pop3State::kRetr: {
      // After a stall the server's pace is in doubt: the next command then
      // waits for the end work, as it did before the stall.
      if (!TakeFetchedLines(thread, thread.m_eState != Pop3State::kTopRecover)) return;
      const Pop3State fetchState = thread.m_eState == Pop3State::kTopRecover ? Pop3State::kTop : thread.m_eState;
      AfterMultiLine(thread);
      --m_nMailNumber;
      if (m_nMailNumber > 0) {
        thread.m_eState = fetchState;
      } else {
        AfterLastFetch(thread);
      }
      break;
    }

    case Pop3State::kDele:
      if (m_pMailSide) m_pMailSide->LogSpamDeletion(m_nMailNumber);
      --m_nMailNumber;
      thread.m_eState = m_nMailNumber > 0 ? Pop3State::kDele : Pop3State::kQuit;
      break;

    case Pop3State::kQuit:
      thread.ShutDownSending();
      thread.m_eState = Pop3State::kClose;
      break;

    default:
      break;
  }
}

bool CPop3Dialogue::CompleteRecovery(CMailAccessThread& thread) {
  // The "+OK" that answers the NOOP stands in for the missing end of the
  // message; it may come glued to the last, unfinished line.
  CPop3LineQueue& lines = Lines(thread);
  bool whole = false;
  for (size_t i = 0; i < lines.size() && !whole; ++i) whole = lines[i] == ".";
  const CStringA last = lines.back();
  if (last.GetLength() >= 3 && last.Right(3) == "+OK") {
    lines.pop_back();
    const CStringA rest = last.Left(last.GetLength() - 3);
    if (!rest.IsEmpty()) lines.push_back(rest);
  }
  lines.push_back(".");
  return whole;
}

void CPop3Dialogue::AfterLastFetch(CMailAccessThread& thread) {
  if (m_bUidlUnsupported) {
    m_bExistNewMail = m_pMailSide ? m_pMailSide->ProcessCompareNewMail() : FALSE;
    m_bListCompared = TRUE;
  }
  m_nMailNumber = m_nStatCount;
  if (m_pMailSide && m_pMailSide->HasMailToDelete()) {
    m_bExistDeleteMail = TRUE;
    thread.m_eState = Pop3State::kDele;
  } else {
    thread.m_eState = Pop3State::kQuit;
  }
}

// --- sending ----------------------------------------------------------------------------

void CPop3Dialogue::Send(CMailAccessThread& thread, const CStringA& line, LineSecrecy secrecy) {
  if (HasLineBreakOrNul(line)) {
    thread.m_strCommand = line;
    thread.m_eCommandSecrecy = line.Left(5) == "PASS " ? LineSecrecy::kArgument : secrecy;
    AccessLog("◆◆◆ POP3 COMMAND REFUSED (%s) - a line break in the command of %s",
              Narrow(thread.GetAccount()->m_strMailAddress), StateName(thread.m_eState));
    FailAndShutDown(thread, GetPOP3Error(thread));
    return;
  }
  thread.SendCommand(line, secrecy);
}

void CPop3Dialogue::Quit(CMailAccessThread& thread) {
  thread.m_eState = Pop3State::kQuit;
  Send(thread, "QUIT");
}

void CPop3Dialogue::BuildFetchOrder(CMailAccessThread& thread) {
  m_FetchOrder.clear();
  m_nFetchNext = 0;
  for (CObject* p : thread.GetAccount()->m_MailInfoListTmp) {
    const CMailInfo* mail = static_cast<CMailInfo*>(p);
    if (mail->m_nNumber > 0 && mail->m_bNewLastAccess) m_FetchOrder.push_back(mail->m_nNumber);
  }
  std::sort(m_FetchOrder.begin(), m_FetchOrder.end(), std::greater<int>());
}

CStringA CPop3Dialogue::FetchCommand(const CMailAccount& account, int number) {
  CStringA line;
  if (account.m_bKeepInList) {
    line.Format("TOP %d %I64d", number, kTopWholeMessageLines);
  } else {
    line.Format("RETR %d", number);
  }
  return line;
}

int CPop3Dialogue::PeekNextFetch() const {
  const int below = m_nMailNumber - 1;
  if (below <= 0) return 0;
  if (m_bUidlUnsupported) return below;
  size_t next = m_nFetchNext;
  while (next < m_FetchOrder.size() && m_FetchOrder[next] > below) ++next;
  return next < m_FetchOrder.size() ? m_FetchOrder[next] : 0;
}

void CPop3Dialogue::SendFetchAhead(CMailAccessThread& thread) {
  const int next = PeekNextFetch();
  // The last message: what follows (DELE, QUIT) depends on the end work.
  if (next <= 0) return;
  m_strFetchAhead = FetchCommand(*thread.GetAccount(), next);
  m_nFetchAhead = next;
  thread.SendCommandAhead(m_strFetchAhead);
}

void CPop3Dialogue::ChooseNextFetch() {
  if (m_bUidlUnsupported) return;  // every number in turn
  // The highest new number at or below the current one. A number without a
  // record is never fetched, and one the server gave above its STAT count
  // is passed over as the count is where the fetch starts.
  while (m_nFetchNext < m_FetchOrder.size() && m_FetchOrder[m_nFetchNext] > m_nMailNumber) ++m_nFetchNext;
  m_nMailNumber = m_nFetchNext < m_FetchOrder.size() ? m_FetchOrder[m_nFetchNext] : 0;
}

void CPop3Dialogue::SendAuthAnswer(CMailAccessThread& thread) {
  CMailSecurity* security = thread.GetSecurity();
  CMailAccount& account = *thread.GetAccount();
  if (!security) {
    FailAndShutDown(thread, GetPOP3Error(thread));
    return;
  }
  const CStringA challenge = CMailSecurity::GetChallengeText(thread.m_strLastRecv);
  CStringA answer;
  BOOL ok = FALSE;
  if (m_strMechanism == L"CRAM-MD5") {
    security->BeginAuth(CString(), CString());
    ok = security->CramMd5Response(answer, challenge, &account);
  } else if (m_strMechanism == L"LOGIN") {
    security->BeginAuth(CString(), CString());
    ok = security->LoginResponse(answer, challenge, &account);
  } else {
    security->BeginAuth(account.m_strAccount, account.m_strPassword);
    ok = security->FirstToken(answer);
  }
  if (!ok) {
    FailAndShutDown(thread, GetPOP3Error(thread));
    return;
  }
  --m_nAuthSteps;
  // Every answer is masked: LOGIN's answer to the password challenge is the
  // password in Base64 (and which answer that is, the server decides); the
  // others are derived from it.
  Send(thread, answer, LineSecrecy::kWhole);
}

void CPop3Dialogue::SendNextCommand(CMailAccessThread& thread) {
  if (thread.m_bShutdown) return;
  CMailAccount& account = *thread.GetAccount();
  CStringA line;
  switch (thread.m_eState) {
    case Pop3State::kAuthQuery:
      Send(thread, "AUTH");
      return;

    case Pop3State::kAuthCom:
      m_nAuthSteps = m_strMechanism == L"LOGIN" ? 2 : 1;
      Send(thread, "AUTH " + Narrow(m_strMechanism));
      return;

    case Pop3State::kAuthReq:
      SendAuthAnswer(thread);
      return;

    case Pop3State::kAuthRes: {
      CMailSecurity* security = thread.GetSecurity();
      CStringA token;
      if (!security || !security->NextToken(token, CMailSecurity::GetChallengeText(thread.m_strLastRecv))) {
        FailAndShutDown(thread, GetPOP3Error(thread));
        return;
      }
      if (token.IsEmpty()) {
        // An empty answer is still an answer the server waits for.
        thread.SendEmptyAnswer();
      } else {
        Send(thread, token, LineSecrecy::kWhole);
      }
      return;
    }

    case Pop3State::kApop: {
      const CStringA digest = MakeApopDigest(m_strGreeting, account.m_strPassword);
      if (digest.IsEmpty()) {
        AccessLog("◆◆◆ APOP REFUSED (%s) - the greeting has no timestamp <...>: the password is not sent",
                  Narrow(account.m_strMailAddress));
        thread.m_strCommand = "APOP " + Narrow(account.m_strAccount);
        thread.m_eCommandSecrecy = LineSecrecy::kNone;
        FailAndShutDown(thread, kPop3ErrorApop);
        return;
      }
      Send(thread, "APOP " + Narrow(account.m_strAccount) + " " + digest, LineSecrecy::kLastArgument);
      return;
    }

    case Pop3State::kUser:
      Send(thread, "USER " + Narrow(account.m_strAccount));
      return;

    case Pop3State::kPass:
      Send(thread, "PASS " + Narrow(account.m_strPassword), LineSecrecy::kArgument);
      return;

    case Pop3State::kStat:
      Send(thread, "STAT");
      return;
    case Pop3State::kList:
      Send(thread, "LIST");
      return;
    case Pop3State::kUidl:
      Send(thread, "UIDL");
      return;

    case Pop3State::kTop:
    case Pop3State::kRetr:
      ChooseNextFetch();
      if (m_nMailNumber > 0) {
        // The line already on the wire, as it went (the settings may have
        // changed during the end work); this send only logs it.
        line = m_nFetchAhead == m_nMailNumber ? m_strFetchAhead : FetchCommand(account, m_nMailNumber);
        m_strFetchAhead.Empty();
        m_nFetchAhead = 0;
        Send(thread, line);
        return;
      }
      m_nMailNumber = m_nStatCount;
      if (m_pMailSide && m_pMailSide->HasMailToDelete()) {
        m_bExistDeleteMail = TRUE;
        thread.m_eState = Pop3State::kDele;
        SendNextCommand(thread);
        return;
      }
      Quit(thread);
      return;

    case Pop3State::kDele: {
      const int chosen =
          (m_bExistDeleteMail && m_pMailSide) ? m_pMailSide->ChooseMailToDelete(m_nMailNumber) : 0;
      if (chosen > 0) {
        m_nMailNumber = chosen;
        line.Format("DELE %d", chosen);
        Send(thread, line);
        return;
      }
      Quit(thread);
      return;
    }

    case Pop3State::kQuit:
      Send(thread, "QUIT");
      return;

    default:
      return;
  }
}

// --- parsers -------------------------------------------------------------------------------

BOOL CPop3Dialogue::ParseSTAT(CMailAccessThread& thread) {
  const CStringA address = Narrow(thread.GetAccount()->m_strMailAddress);
  const CStringA& reply = thread.m_strLastRecv;
  int pos = 4;
  uint64_t count = 0;
  if (reply.Left(4) == "+OK " && ReadDecimal(reply, pos, INT_MAX, count)) {
    m_nStatCount = static_cast<int>(count);
    AccessLog("CMailAccessThread::ParseSTAT(%s) - StatCount=%d", address, m_nStatCount);
    return TRUE;
  }
  AccessLog("CMailAccessThread::ParseSTAT(%s) - ◆Unparseable format [%s]", address, reply);
  return FALSE;
}

BOOL CPop3Dialogue::ParseLIST(CMailAccessThread& thread) {
  CMailAccount& account = *thread.GetAccount();
  const CStringA address = Narrow(account.m_strMailAddress);
  CMailInfoList& result = account.m_MailInfoListTmp;
  BOOL ok = TRUE;
  int taken = 0;
  CStringA line;
  while (thread.TakeLine(line)) {
    if (line == ".") break;
    int pos = 0;
    uint64_t number = 0;
    uint64_t size = 0;
    bool matched = ReadDecimal(line, pos, INT_MAX, number);
    if (matched) {
      const int next = SkipBlanks(line, pos);
      matched = next > pos;
      pos = next;
    }
    matched = matched && ReadDecimal(line, pos, UINT32_MAX, size);
    if (!matched) {
      AccessLog("CMailAccessThread::ParseLIST(%s) - ◆Unparseable format [%s]", address, line);
      ok = FALSE;
      continue;
    }
    if (taken >= m_nStatCount) {
      // The mailbox has only as many messages as STAT counted; a server
      // that lists without end would fill the memory with records.
      AccessLog("CMailAccessThread::ParseLIST(%s) - ◆More entries than StatCount=%d [%s]", address, m_nStatCount,
                line);
      ok = FALSE;
      continue;
    }
    // A record only for what the comparison finds new (or must keep).
    m_Listing.messages.push_back({static_cast<int>(number), static_cast<DWORD>(size), {}});
    ++taken;
  }
  // The access result holds what an earlier access carried over.
  if (ok)
    AccessLog("CMailAccessThread::ParseLIST(%s) - ListCount=%d", address,
              static_cast<int>(result.GetCount() + static_cast<INT_PTR>(m_Listing.messages.size())));
  return ok;
}

BOOL CPop3Dialogue::ParseUIDL(CMailAccessThread& thread) {
  CMailAccount& account = *thread.GetAccount();
  const CStringA address = Narrow(account.m_strMailAddress);
  BOOL ok = TRUE;
  int stored = 0;
  // By number, the first of each (as FindByNumber would find it), so that
  // a large mailbox is matched in one pass: the records the access result
  // carries over come before the listing.
  std::unordered_map<int, CMailInfo*> carried;
  for (CObject* p : account.m_MailInfoListTmp) {
    auto* mail = static_cast<CMailInfo*>(p);
    carried.emplace(mail->m_nNumber, mail);
  }
  std::unordered_map<int, CPop3ListedMessage*> byNumber;
  byNumber.reserve(m_Listing.messages.size());
  for (CPop3ListedMessage& listed : m_Listing.messages) byNumber.emplace(listed.number, &listed);
  CStringA line;
  while (thread.TakeLine(line)) {
    if (line == ".") break;
    int pos = 0;
    uint64_t number = 0;
    bool matched = ReadDecimal(line, pos, INT_MAX, number);
    CStringA id;
    if (matched) {
      const int idStart = SkipBlanks(line, pos);
      if (idStart == pos) {
        matched = false;
      } else if (idStart < line.GetLength()) {
        id = line.Mid(idStart);
      } else if (idStart - pos >= 2) {
        id = line.Mid(idStart - 1);  // only blanks follow: the last one is the id
      } else {
        matched = false;
      }
    }
    if (!matched) {
      AccessLog("CMailAccessThread::ParseUIDL(%s) - ◆Unparseable format [%s]", address, line);
      ok = FALSE;
      continue;
    }
    if (auto it = carried.find(static_cast<int>(number)); it != carried.end()) {
      it->second->m_strUIDL = CString(id);
      ++stored;
      continue;
    }
    auto it = byNumber.find(static_cast<int>(number));
    if (it == byNumber.end()) continue;
    it->second->uidl = CString(id);
    ++stored;
  }
  if (ok) AccessLog("CMailAccessThread::ParseUIDL(%s) - UidCount=%d", address, stored);
  return ok;
}

void CPop3Dialogue::ReadAuthMechanisms(CMailAccessThread& thread) {
  CStringA line;
  while (thread.TakeLine(line)) {
    if (line == ".") break;
    line.TrimRight();
    m_AuthMechanisms.push_back(line);
  }
}
