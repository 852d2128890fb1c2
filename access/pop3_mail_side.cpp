#include "access/pop3_mail_side.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "access/access_log.h"
#include "access/mail_access_thread.h"
#include "core/ex_critical_section.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_pattern.h"
#include "mailmodel/mail_model_host.h"
#include "platform/exceptions.h"
#include "platform/folders.h"
#include "platform/sync.h"

namespace {

CStringA Narrow(const CString& s) { return CStringA(s); }

const wchar_t* const kSpamLogRule = L"**********************************************************************";

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes every line and CR LF; false when a write failed.
bool WriteLinesToFd(int fd, const std::vector<CStringA>& lines) {
  std::string data;
  for (const CStringA& line : lines) {
    data += line.str();
    data += "\r\n";
  }
  return WriteAll(fd, data);
}

// Writes lines kept each followed by LF with CR LF instead; false when a
// write failed.
bool WriteSourceToFd(int fd, std::string_view source) {
  std::string data;
  data.reserve(source.size() + source.size() / 32 + 2);
  for (const char c : source) {
    if (c == '\n') data += '\r';
    data += c;
  }
  return WriteAll(fd, data);
}

// What a caught exception says, for the logs.
CStringA DescribeCurrentException() {
  try {
    throw;
  } catch (CException& e) {
    return "CException: " + Narrow(e.GetErrorMessage());
  } catch (const std::exception& e) {
    return CStringA("exception: ") + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The dialogue with its mail side, owned together by the access thread.
class CPop3MailDialogue final : public IMailAccessDialogue {
 public:
  CPop3MailDialogue(CMailAccount& account, const CPop3MailSideOptions& options)
      : m_side(account, options), m_dialogue(&m_side) {}

  void OnAccessStart(CMailAccessThread& thread) override {
    m_side.Bind(&thread, &m_dialogue);
    m_dialogue.OnAccessStart(thread);
  }
  void OnReceiveLines(CMailAccessThread& thread) override { m_dialogue.OnReceiveLines(thread); }
  void OnAccessFailed(CMailAccessThread& thread) override {
    m_side.Bind(&thread, &m_dialogue);
    m_dialogue.OnAccessFailed(thread);
  }

 private:
  CPop3MailSide m_side;  // first: the dialogue points to it
  CPop3Dialogue m_dialogue;
};

}  // namespace

std::unique_ptr<IMailAccessDialogue> MakePop3MailDialogue(CMailAccount& account,
                                                          const CPop3MailSideOptions& options) {
  return std::make_unique<CPop3MailDialogue>(account, options);
}

CPop3MailSide::CPop3MailSide(CMailAccount& account, const CPop3MailSideOptions& options)
    : m_account(account), m_options(options) {}

CPop3MailSide::~CPop3MailSide() = default;

// --- logging --------------------------------------------------------------------------

void CPop3MailSide::ExLine(int tag, const CStringA& text) {
  if (App().IsSysLogOn()) ExLog().AppendRecordToArray(m_ExLogLines, text, tag);
}

void CPop3MailSide::WriteExLog() {
  if (App().IsSysLogOn()) ExLog().WriteAndClearLines(m_ExLogLines);
}

void CPop3MailSide::DropExLog() {
  if (App().IsSysLogOn()) {
    ExLog().ClearLines(m_ExLogLines);
  } else {
    m_ExLogLines.clear();
  }
}

void CPop3MailSide::PostProgress() {
  // One report a mail read flooded the main window's queue on a large box
  // (50,000 reports, each redrawing the tray's tip).
  if (m_account.m_bProgressPosted.exchange(true)) return;
  if (!App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, kMailAccessProgress))
    m_account.m_bProgressPosted.store(false);
}

// --- the access result ------------------------------------------------------------------

CMailInfo* CPop3MailSide::FindByNumber(int n) {
  CMailInfoList& result = m_account.m_MailInfoListTmp;
  if (m_bIndexDirty || m_nIndexedCount != result.GetCount()) {
    // A mailbox of thousands is asked about every number while fetching
    // and deleting: one index instead of a walk of the list each time.
    m_byNumber.clear();
    m_byNumber.reserve(static_cast<size_t>(result.GetCount()));
    for (CObject* p : result) {
      auto* mail = static_cast<CMailInfo*>(p);
      if (mail->m_nNumber > 0) m_byNumber.emplace(mail->m_nNumber, mail);
    }
    m_nIndexedCount = result.GetCount();
    m_bIndexDirty = false;
  }
  if (n <= 0) return nullptr;
  auto it = m_byNumber.find(n);
  return it == m_byNumber.end() ? nullptr : it->second;
}

BOOL CPop3MailSide::IsNewMail(int n) {
  const CMailInfo* mail = FindByNumber(n);
  return (mail && mail->m_bNewLastAccess) ? TRUE : FALSE;
}

BOOL CPop3MailSide::IsDeleteRequested(int n) {
  const CMailInfo* mail = FindByNumber(n);
  return (mail && mail->m_bDeleteOnServer) ? TRUE : FALSE;
}

BOOL CPop3MailSide::IsSpamMail(int n) {
  const CMailInfo* mail = FindByNumber(n);
  return (mail && mail->IsSpam()) ? TRUE : FALSE;
}

template <typename Keep>
int CPop3MailSide::ClearAccessResult(Keep keep) {
  std::unordered_set<const CObject*> listed;
  for (int kind : {kMailListReceived, kMailListDeleted}) {
    if (CMailInfoList* list = m_account.GetMailInfoList(kind)) {
      for (CObject* p : *list) listed.insert(p);
    }
  }
  int kept = 0;
  CMailInfoList& result = m_account.m_MailInfoListTmp;
  POSITION pos = result.GetHeadPosition();
  while (pos) {
    const POSITION current = pos;
    CMailInfo* mail = result.GetNext(pos);
    if (keep(*mail)) {
      ++kept;
      continue;
    }
    result.RemoveAt(current);
    // A record of the account's lists only leaves the result; one that
    // this access made has no other owner.
    if (!listed.count(mail)) delete mail;
  }
  m_bIndexDirty = true;
  return kept;
}

void CPop3MailSide::AbandonMessage() {
  // A fetch the access did not finish: its record may go with the access
  // result, and a later fetch of the same number starts afresh.
  if (m_nMessage == 0) return;
  m_nMessage = 0;
  m_pMessage = nullptr;
  m_pParser.reset();
  ReleaseSource();
  DropExLog();
}

const std::string& CPop3MailSide::GetSource() const {
  static const std::string none;
  return m_pSource ? *m_pSource : none;
}

void CPop3MailSide::ReleaseSource() {
  if (!m_pSource) return;
  if (m_pSource.use_count() > 1) {
    // The record shares it (only a finished parse leaves it so). It gives
    // back the room it did not use while it is still this thread's alone:
    // the record is handed over with the access result, after the access.
    const size_t size = m_pSource->size();
    if (m_pSource->capacity() > size + size / 8 + 4096) m_pSource->shrink_to_fit();
    m_pSource.reset();
  } else if (m_pSource->capacity() > kKeptSourceCapacity) {
    m_pSource.reset();
  } else {
    m_pSource->clear();
  }
}

void CPop3MailSide::MarkMailsChecked() {
  AbandonMessage();
  // What an earlier access left unmerged: only its confirmed deletions
  // (kNoMessageNumber, planned for the deleted list) still say something
  // true; the rest would shadow this access's records by their numbers.
  m_DeletedOnServer.clear();
  m_CutShort.clear();
  m_nCutShortNumber = 0;
  ClearAccessResult([this](CMailInfo& mail) {
    if (mail.m_nPlan != kPlanToMoveDeleteList || mail.m_nNumber != kNoMessageNumber) return false;
    m_DeletedOnServer.insert(&mail);
    return true;
  });
  if (CMailInfoList* received = m_account.GetMailInfoList(kMailListReceived)) {
    for (CObject* p : *received) {
      auto* mail = static_cast<CMailInfo*>(p);
      mail->m_nPlan = m_DeletedOnServer.count(mail) ? kPlanToMoveDeleteList : kPlanNoOnTheServer;
    }
  }
}

bool CPop3MailSide::DeletionsCommitted() const {
  // A POP3 server removes the messages marked by DELE only when it enters
  // its update state, which its answer to QUIT confirms; a session that
  // ends otherwise removes nothing.
  return m_pThread && m_pThread->m_eState == Pop3State::kClose && m_pThread->m_strLastRecv.Left(3) == "+OK";
}

void CPop3MailSide::ResetMailsChecked() {
  AbandonMessage();
  const CStringA address = Narrow(m_account.m_strMailAddress);
  if (!m_DeletedOnServer.empty() && !DeletionsCommitted()) {
    AccessLog("CMailAccessThread::ResetMailsChecked(%s) - %d DELE not confirmed by QUIT: the server keeps them",
              address, static_cast<int>(m_DeletedOnServer.size()));
    for (CMailInfo* mail : m_DeletedOnServer) {
      mail->m_nPlan = kPlanKeep;
      mail->m_bFromDeletedFile = FALSE;
    }
    m_DeletedOnServer.clear();
  }
  const int kept = ClearAccessResult([this](CMailInfo& mail) {
    if (!m_DeletedOnServer.count(&mail)) return false;
    mail.m_nPlan = kPlanToMoveDeleteList;
    mail.m_nNumber = kNoMessageNumber;
    return true;
  });
  if (CMailInfoList* received = m_account.GetMailInfoList(kMailListReceived)) {
    for (CObject* p : *received) {
      auto* mail = static_cast<CMailInfo*>(p);
      mail->m_nPlan = m_DeletedOnServer.count(mail) ? kPlanToMoveDeleteList : kPlanKeep;
    }
  }
  if (kept > 0) {
    // Gone from the server all the same: the closing update moves exactly
    // these to the deleted list and changes nothing else.
    m_account.m_bShouldUpdateMailList = TRUE;
    AccessLog("CMailAccessThread::ResetMailsChecked(%s) - %d deleted on the server stay recorded, "
              "ShouldUpdateMailList=TRUE",
              address, kept);
  }
}

namespace {

// A listed message this access keeps no record of; a known id given a
// second time is logged.
void PlanNotRecorded(CMailInfo& mail, bool givenTwice, const CMailAccount& account) {
  if (givenTwice) {
    AccessLog("CMailAccessThread::ProcessCompareNewMail(%s) - ◆the id of message %d is given twice [%s]",
              Narrow(account.m_strMailAddress), mail.m_nNumber, Narrow(mail.m_strUIDL));
  }
  mail.m_nPlan = kPlanKeep;
  mail.m_bNewLastAccess = FALSE;
}

// A new message: to be added to the received mail, and counted.
void PlanNewMail(CMailInfo& mail, CMailAccount& account) {
  mail.m_nPlan = kPlanToAppend;
  mail.m_bNewLastAccess = TRUE;
  mail.m_bNewMark = TRUE;
  ++account.m_nNewMailFound;
  ++account.m_nArrivedMail;
}

}  // namespace

BOOL CPop3MailSide::ProcessCompareNewMail() {
  CMailInfoList& result = m_account.m_MailInfoListTmp;
  // The known mail by unique id (the first of each, as FindByUidl finds
  // it): one pass over each list, however large the mailbox.
  std::unordered_map<CString, CMailInfo*> known;
  std::unordered_set<const CMailInfo*> taken;
  if (CMailInfoList* received = m_account.GetMailInfoList(kMailListReceived)) {
    known.reserve(static_cast<size_t>(received->GetCount()));
    for (CObject* p : *received) {
      auto* mail = static_cast<CMailInfo*>(p);
      known.emplace(mail->m_strUIDL, mail);
    }
  }
  BOOL found = FALSE;
  int total = 0;
  int newMail = 0;
  for (POSITION pos = result.GetHeadPosition(); pos;) {
    const POSITION current = pos;
    CMailInfo* p = result.GetNext(pos);
    if (p->m_nNumber == kNoMessageNumber) continue;  // a deletion carried over, not on the server
    ++total;
    auto it = known.find(p->m_strUIDL);
    CMailInfo* q = it == known.end() ? nullptr : it->second;
    if (q && q != p && !m_DeletedOnServer.count(q) && taken.insert(q).second) {
      q->m_nPlan = kPlanKeep;
      q->m_nNumber = p->m_nNumber;
      q->m_bNewLastAccess = FALSE;
      result.SetAt(current, q);
      m_CutShort.erase(p);
      delete p;
      continue;
    }
    if (q || m_CutShort.count(p)) {
      // A second message with a known id (a server repeating ids), the id
      // of a mail already deleted, or a message whose text did not arrive
      // whole: not recorded by this access.
      PlanNotRecorded(*p, q && taken.count(q), m_account);
      continue;
    }
    PlanNewMail(*p, m_account);
    found = TRUE;
    ++newMail;
  }
  m_bIndexDirty = true;
  AccessLog("CMailAccessThread::ProcessCompareNewMail(%s) - Total=%d, NewMail=%d", Narrow(m_account.m_strMailAddress),
            total, newMail);
  return found;
}

BOOL CPop3MailSide::ProcessCompareListing(CPop3Listing& listing, CMailAccount& account) {
  CMailInfoList& result = account.m_MailInfoListTmp;
  // A known message costs a look-up by its id in the stored form the
  // records keep it in, and a record only when the access keeps one of its
  // own; what follows is ProcessCompareNewMail's rule, listed message by
  // listed message.
  std::unordered_map<std::string_view, CMailInfo*> known;
  std::unordered_set<const CMailInfo*> taken;
  if (CMailInfoList* received = account.GetMailInfoList(kMailListReceived)) {
    known.reserve(static_cast<size_t>(received->GetCount()));
    for (CObject* p : *received) {
      auto* mail = static_cast<CMailInfo*>(p);
      known.emplace(mail->m_strUIDL.GetUtf8(), mail);
    }
  }
  taken.reserve(listing.messages.size());
  BOOL found = FALSE;
  int total = 0;
  int newMail = 0;
  for (CPop3ListedMessage& listed : listing.messages) {
    if (listed.number == kNoMessageNumber) {
      // Not on the server as a message: kept as it came, compared with nothing.
      result.AddTail(CPop3Listing::MakeRecord(listed, account));
      continue;
    }
    ++total;
    auto it = known.find(listed.uidl.GetUtf8());
    CMailInfo* q = it == known.end() ? nullptr : it->second;
    if (q && !m_DeletedOnServer.count(q) && taken.insert(q).second) {
      q->m_nPlan = kPlanKeep;
      q->m_nNumber = listed.number;
      q->m_bNewLastAccess = FALSE;
      result.AddTail(q);
      continue;
    }
    CMailInfo* p = CPop3Listing::MakeRecord(listed, account);
    result.AddTail(p);
    if (q) {
      // A second message with a known id (a server repeating ids) or the id
      // of a mail already deleted: not recorded by this access.
      PlanNotRecorded(*p, taken.count(q) != 0, m_account);
      continue;
    }
    PlanNewMail(*p, m_account);
    found = TRUE;
    ++newMail;
  }
  listing.messages.clear();
  m_bIndexDirty = true;
  AccessLog("CMailAccessThread::ProcessCompareNewMail(%s) - Total=%d, NewMail=%d", Narrow(m_account.m_strMailAddress),
            total, newMail);
  return found;
}

void CPop3MailSide::ClearDeletedNewFlags() {
  if (CMailInfoList* deleted = m_account.GetMailInfoList(kMailListDeleted)) {
    for (CObject* p : *deleted) static_cast<CMailInfo*>(p)->m_bNewLastAccess = FALSE;
  }
}

// --- deletion ------------------------------------------------------------------------------

BOOL CPop3MailSide::HasMailToDelete() {
  CMailInfoList& result = m_account.m_MailInfoListTmp;
  for (POSITION pos = result.GetTailPosition(); pos;) {
    const CMailInfo* mail = result.GetPrev(pos);
    if (mail->m_nNumber <= 0) continue;
    if (mail->m_bDeleteOnServer || mail->IsSpam()) {
      return TRUE;
    }
  }
  return FALSE;
}

int CPop3MailSide::ChooseMailToDelete(int number) {
  const BOOL spamDelete = m_account.IsSpamDeleteEnabled();
  for (int n = number; n > 0; --n) {
    if (IsDeleteRequested(n)) {
      ++m_account.m_nMarkedMailDeleted;
      return n;
    }
    if (spamDelete && IsSpamMail(n)) {
      ++m_account.m_nSpamMailDeleted;
      PostProgress();
      return n;
    }
  }
  return 0;
}

void CPop3MailSide::LogSpamDeletion(int number) {
  if (number <= 0) return;
  CMailInfoList& result = m_account.m_MailInfoListTmp;
  for (CObject* p : result) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (mail->m_nNumber != number) continue;
    if (!mail->m_bNewLastAccess) CSpamJudge::SortMatchedSpamEntries(*mail);
    if (CSpamMail* entry = mail->GetMatchedSpamEntry()) {
      ++m_account.m_nSpamMailFound;
      if (mail->m_bNewLastAccess) {
        --m_account.m_nNewMailFound;
        --m_account.m_nNewMailRead;
        PostProgress();
        --m_account.m_nArrivedMail;
      }
      MailModelHost().GetSpamList().RecordHitLocked(entry, MailModelHost().GetLastAccess(), mail);
      if (m_options.bSpamLogging) WriteSpamLogBlock(*mail, *entry);
    }
    mail->m_nPlan = kPlanToMoveDeleteList;
    mail->m_bFromDeletedFile = TRUE;
    m_DeletedOnServer.insert(mail);
  }
}

void CPop3MailSide::WriteSpamLogBlock(CMailInfo& mail, CSpamMail& entry) {
  CString block;
  block.Format(L"\n\n%s\n%s\n%s\n\n", kSpamLogRule, entry.GetTitle(), kSpamLogRule);
  block.AppendFormat(L"Mail Box : %s\n", m_account.m_strMailAddress);
  block.AppendFormat(L"Spam Mail: %s\n", mail.m_strFromAddress);
  if (entry.IsWildcard()) block.AppendFormat(L"Wildcard : %s\n", entry.GetAddress());
  if (entry.UsesPatterns() && entry.GetPatterns()) {
    CSpamPattern* matched[kSpamTargetCount] = {};
    {
      // The editor may change the entry's patterns meanwhile.
      CExLockGuard guard(MailModelHost().GetSpamList().GetLock());
      entry.GetPatterns()->MatchMail(&entry, mail, matched);
      for (CSpamPattern* pattern : matched) {
        if (pattern) block.AppendFormat(L"Pattern  : %s\n", pattern->Describe());
      }
    }
  }
  block += L"\n\n";
  CString detail;
  CMailTextViews(mail).GetDetailText(detail, TRUE);
  block += detail;
  block += L"\n";
  for (INT_PTR i = 0; i < mail.m_strBodyLines.GetSize(); ++i) {
    block += mail.m_strBodyLines.GetAt(i);
    block += L"\n";
  }
  block += L"\n";
  SpamLog().Append(block, TRUE, TRUE);
}

// --- fetching -------------------------------------------------------------------------------

void CPop3MailSide::OnMailCutShort(int number) { m_nCutShortNumber = number; }

void CPop3MailSide::ForgetCutShortMail(CMailInfo& mail) {
  m_CutShort.insert(&mail);
  AccessLog("◆◆◆ CMailAccessThread::ParseTOP(%s) - message %d was cut short: not recorded, fetched again next time",
            Narrow(m_account.m_strMailAddress), mail.m_nNumber);
  if (!mail.m_bNewLastAccess) return;
  // It was counted new by the comparison; the next access finds it new
  // again and counts it then.
  mail.m_bNewLastAccess = FALSE;
  mail.m_bNewMark = FALSE;
  mail.m_nPlan = kPlanKeep;
  --m_account.m_nNewMailFound;
  --m_account.m_nArrivedMail;
  PostProgress();
}

bool CPop3MailSide::TakeMailLines(int number, CPop3LineQueue& lines) {
  if (m_nMessage != number) BeginMessage(number);
  // The message's lines through its "." line leave the queue; what
  // follows answers no command and stays for the dialogue to drain.
  // The parse takes the pass's lines in one piece: the same bytes as line
  // by line, with one hand-over instead of one for every line.
  const size_t from = GetSource().size();
  bool end = false;
  while (!lines.empty() && !end) {
    const std::string_view line = lines.FrontView();
    end = line == ".";
    KeepMessageLine(line);
    lines.pop_front();
  }
  ParseKeptLines(from);
  return end;
}

void CPop3MailSide::EndMail(int number) {
  const bool cutShort = m_nCutShortNumber == number;
  m_nCutShortNumber = 0;
  EndMessage();
  CMailInfo* mail = FindByNumber(number);
  if (mail && cutShort) {
    ForgetCutShortMail(*mail);
  } else if (mail && mail->m_bNewLastAccess) {
    ++m_account.m_nNewMailRead;
    PostProgress();
  }
}

void CPop3MailSide::ParseTOP(int n, CStringListA& lines) {
  BeginMessage(n);
  while (!lines.IsEmpty()) TakeMessageLine(lines.RemoveHead().view());
  EndMessage();
}

bool CPop3MailSide::ParsesWholeMessage() {
  IAppServices& app = App();
  return (app.IsRawLogOn() && app.IsSysLogOn()) || app.IsMailTmpOn();
}

void CPop3MailSide::BeginMessage(int n) {
  m_nMessage = n;
  m_pParser.reset();
  m_bTextSeen = false;
  m_bParseFailed = false;
  m_strParseFailure.Empty();
  ReleaseSource();
  ExLine(__LINE__, "> CMailAccessThread::ParseTOP()...");
  m_pMessage = FindByNumber(n);
  if (!m_pMessage) return;
  m_bWholeMessage = ParsesWholeMessage();
  if (!m_pSource) m_pSource = std::make_shared<std::string>();
  // Room for the whole message at once (its lines lose their CR here, so
  // the listed size is enough): the source never moves while it grows, and
  // the record that shares it keeps no slack.
  if (m_pMessage->m_nSize > 0) {
    try {
      m_pSource->reserve(std::min(static_cast<size_t>(m_pMessage->m_nSize), kMaxReservedSource));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  try {
    const CStringA address = Narrow(m_account.m_strMailAddress);
    AccessLog("> CMailAccessThread::ParseTOP1(MailAccount=%s, nNumber=%d)...", address, n);
    ExLine(__LINE__, CStringA(FormatA("> CMailAccessThread::ParseTOP1(MailAccount=%s, nNumber=%d)...", address, n)));
    m_pMessage->m_bCheckMessageId = (m_pDialogue && m_pDialogue->m_bUidlUnsupported) ? TRUE : FALSE;
    m_pParser = std::make_unique<CMailParser>(m_pMessage, &m_ExLogLines);
    if (!m_bWholeMessage) m_pParser->SetSource(m_pSource);
  } catch (...) {
    m_bParseFailed = true;
    m_strParseFailure = DescribeCurrentException();
  }
}

void CPop3MailSide::TakeMessageLine(std::string_view line) {
  const size_t from = GetSource().size();
  KeepMessageLine(line);
  ParseKeptLines(from);
}

void CPop3MailSide::KeepMessageLine(std::string_view line) {
  if (!m_pMessage) return;
  // Empty lines before the message's first text belong to no part of it.
  if (!m_bTextSeen && line.empty()) return;
  m_bTextSeen = true;
  std::string& source = *m_pSource;
  source += line;
  source += '\n';
}

void CPop3MailSide::ParseKeptLines(size_t from) {
  if (!m_pMessage || m_bWholeMessage || m_bParseFailed || from >= GetSource().size()) return;
  try {
    ParseLines(std::string_view(*m_pSource).substr(from));
  } catch (...) {
    // The rest still arrives and is kept for the dump; the failure is
    // handled once the message is complete, as for a message parsed whole.
    m_bParseFailed = true;
    m_strParseFailure = DescribeCurrentException();
  }
}

void CPop3MailSide::ParseLines(std::string_view lines) { m_pParser->Feed(lines); }

void CPop3MailSide::EndMessage() {
  CMailInfo* mail = m_pMessage;
  m_nMessage = 0;
  m_pMessage = nullptr;
  if (!mail) {
    ReleaseSource();
    DropExLog();
    return;
  }
  bool writeAtEnd = false;
  bool done = false;
  bool failed = m_bParseFailed;
  CStringA what = m_strParseFailure;
  if (!failed) {
    try {
      if (!m_bTextSeen) throw CInvalidArgException();
      FinishParse(*mail);
      ExLine(__LINE__, "CMailAccessThread::ParseTOP: UpdateMailInfo()");
      CMailTextViews(*mail).PrepareRecordDisplayData();
      done = true;
      ExLine(__LINE__, "CMailAccessThread::ParseTOP: JudgeSpamMail()");
      CSpamJudge::JudgeSpam(*mail, m_SpamIndex);
      if (App().IsLogExOn()) {
        WriteExLog();
        writeAtEnd = true;
      }
    } catch (...) {
      failed = true;
      what = DescribeCurrentException();
    }
  }
  m_pParser.reset();
  if (failed) {
    CString text;
    text.Format(L"◆◆◆ メール構造に問題がある可能性があります．\r\n[%s]", mail->m_strSubject);
    App().ReportSehException(Narrow(text), 0, TRUE);
    ExLine(__LINE__, Narrow(CString(L"◆◆◆ メール構造に問題がある可能性があります")));
    ExLine(__LINE__, CStringA(FormatA("◆◆◆ CMailAccessThread::ParseTOP - SEH Exception Code = %X\n", 0u)));
    ExLine(__LINE__, "◆◆◆ CMailAccessThread::ParseTOP - " + what);
    WriteExLog();
    writeAtEnd = true;
    DumpMail();
  }
  if (failed && !done) {
    // Whatever the parse filled in is kept and shown; a record that never
    // became parsed would be dropped by the closing update.
    try {
      ExLine(__LINE__, "CMailAccessThread::ParseTOP: UpdateMailInfo():2");
      CMailTextViews(*mail).PrepareRecordDisplayData();
      mail->m_bParsed = TRUE;
    } catch (...) {
      DescribeCurrentException();
      ExLine(__LINE__, CStringA(FormatA("◆◆◆ CMailAccessThread::ParseTOP:2 - SEH Exception Code = %X\n", 0u)));
    }
    WriteExLog();
    writeAtEnd = true;
  }
  ReleaseSource();
  ExLine(__LINE__, "< CMailAccessThread::ParseTOP()...return");
  if (writeAtEnd) WriteExLog();
  DropExLog();
}

void CPop3MailSide::FinishParse(CMailInfo& mail) {
  IAppServices& app = App();
  const CStringA address = Narrow(m_account.m_strMailAddress);
  std::string tempPath;
  if (m_bWholeMessage) {
    CStringListA lines;
    for (std::string_view rest = GetSource(); !rest.empty();) {
      const size_t lf = rest.find('\n');
      lines.AddTail(CStringA(std::string(rest.substr(0, lf))));
      rest.remove_prefix(lf + 1);
    }
    m_pParser->ParseHeader(lines);
    if (app.IsMailTmpOn()) {
      std::string pattern = ToNativePath(app.GetTempFilePrefix() + L"_M_XXXXXX");
      const int fd = ::mkstemp(pattern.data());
      if (fd >= 0) {
        WriteSourceToFd(fd, GetSource());
        ::close(fd);
        tempPath = pattern;
      }
    }
    if (app.IsRawLogOn() && app.IsSysLogOn()) {
      LogPrintf(SysLog(), "%s", "==============================================");
      LogPrintf(SysLog(), "Mail Body - %s[%d] \"%s\"", address, mail.m_nNumber, Narrow(mail.m_strSubject));
      LogPrintf(SysLog(), "%s", "==============================================");
    }
    if (app.IsMailLogOn()) MailLog().WriteBlockText(Narrow(mail.m_strSubject), GetSource());
    if (mail.m_bMultiPart) {
      m_pParser->ParseBodyMultiPart(lines);
    } else {
      m_pParser->ParseBodySinglePart(lines);
    }
  } else {
    m_pParser->Finish();
    if (app.IsMailLogOn()) MailLog().WriteBlockText(Narrow(mail.m_strSubject), GetSource());
  }
  mail.m_bParsed = TRUE;
  if (!tempPath.empty()) {
    ExLine(__LINE__, "CMailAccessThread::ParseTOP1: DeleteMailSource()");
    ::unlink(tempPath.c_str());
  }
  AccessLog("< CMailAccessThread::ParseTOP1()...return");
  ExLine(__LINE__, "< CMailAccessThread::ParseTOP1()...return");
}

// --- files --------------------------------------------------------------------------------

void CPop3MailSide::WriteSourceFile(const CString& path, const std::vector<CStringA>& lines) {
  // The bytes as received: a mail in UTF-8 or with bytes outside the ANSI
  // code page would not survive a round trip through it.
  const int fd = ::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteLinesToFd(fd, lines);
  ::close(fd);
}

CString CPop3MailSide::DumpMail() {
  IAppServices& app = App();
  CSingleLock hold(&app.GetDumpLock(), TRUE);
  const CString prefix = app.GetTempFilePrefix();
  for (int i = 1; i <= kMaxDumpNumber; ++i) {
    CString path;
    path.Format(L"%s_MailEx%04d.txt", prefix, i);
    // Created only when it did not exist: a dump never replaces another.
    const int fd = ::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    WriteSourceToFd(fd, GetSource());
    ::close(fd);
    return path;
  }
  AccessLog("◆◆◆ CMailAccessThread::DumpMail() - no dump file could be made (%s)", Narrow(prefix));
  return CString();
}
