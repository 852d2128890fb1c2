// Judging stored mail against the spam list on all cores, as the full
// re-judgement does: 1,000 mails against lists of 100 and of 10,000
// entries (exact and wildcard addresses, and "%" entries with text
// patterns of every kind), reported as mails per second. The re-judgement
// goes through an index of the list (built inside the timed loop); the
// walk of every entry, which the judgement of a single new mail uses, is
// shown beside it.
//
// Then the judgement of a new mail as the fetch makes it, on one thread:
// the mails of the mail road's corpus, parsed as they arrive (untimed),
// judged one after another through the index the access keeps, against
// the fetch benchmark's list of 100 entries (arg 0) and against the list
// of 100 above (arg 1). The corpus is $QUILLON_MAIL_CORPUS, else
// mail-road-cache/corpus-2000 in the working folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/fetch_spam_list.h"
#include "bench/mail_road.h"
#include "core/system_info.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/quiet_mail_model_host.h"
#include "mailmodel/spam_entry_index.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_task_pool.h"

namespace {

constexpr int kMails = 1000;

const wchar_t* const kWords[] = {L"hello", L"meeting", L"offer", L"invoice", L"buy", L"now", L"free",
                                 L"シンプル", L"お知らせ", L"会議", L"ご請求", L"セール", L"today", L"report"};

std::wstring Words(std::mt19937& rng, int n) {
  std::wstring s;
  for (int i = 0; i < n; ++i) {
    if (i) s += L' ';
    s += kWords[rng() % std::size(kWords)];
  }
  return s;
}

void AddPattern(CSpamMail& entry, int target, int method, const std::wstring& text, int caseFold = 0, int space = 0) {
  auto p = std::make_unique<CSpamPattern>();
  p->m_nTarget = target;
  p->m_nMethod = method;
  p->m_nCase = caseFold;
  p->m_nSpace = space;
  p->SetText(CString(text.c_str()));
  entry.EnsurePatterns().Add(p.release());
  entry.m_bUsePatterns = TRUE;
}

void BuildList(CSpamMailArray& list, int count) {
  std::mt19937 rng(11);
  for (int i = 0; i < count; ++i) {
    auto entry = std::make_unique<CSpamMail>();
    const int kind = i % 20;
    entry->m_nType = kind == 19 ? kSpamTypeWhite : kSpamTypeBlack;
    if (kind < 14) {
      entry->SetAddress(CString((L"user" + std::to_wstring(i) + L"@sender" + std::to_wstring(i % 97) + L".example").c_str()));
    } else if (kind < 17) {
      entry->SetAddress(CString((L"%@bulk" + std::to_wstring(i) + L".example").c_str()));
    } else if (kind < 18) {
      entry->SetAddress(CString((L"*.promo@%.shop" + std::to_wstring(i % 50) + L".example").c_str()));
    } else {
      // Text patterns that judge every mail. These are every twentieth
      // entry, so the kind comes from i / 20: i % 5 would always be 3 here.
      entry->SetAddress(L"%");
      switch ((i / 20) % 5) {
        case 0:
          AddPattern(*entry, kSpamTargetSubject, kSpamMethodContains, L"offer" + std::to_wstring(i), 1);
          break;
        case 1:
          AddPattern(*entry, kSpamTargetBody, kSpamMethodContains, L"buy*now" + std::to_wstring(i));
          break;
        case 2:
          AddPattern(*entry, kSpamTargetBody, kSpamMethodContains, L"free \\d\\d" + std::to_wstring(i % 10), 0, 1);
          AddPattern(*entry, kSpamTargetSubject, kSpamMethodStartsWith, L"Re:");
          break;
        case 3:
          AddPattern(*entry, kSpamTargetAttachment, kSpamMethodEquals, L"*.scr");
          AddPattern(*entry, kSpamTargetHeader, kSpamMethodContains, L"X-Mailer: bulk" + std::to_wstring(i));
          break;
        default:
          AddPattern(*entry, kSpamTargetSubject, kSpamMethodContains, L"セール" + std::to_wstring(i), 0, 3);
          break;
      }
      entry->GetPatterns()->CountTargets();
    }
    (void)rng;
    list.AddEntry(entry.release(), false);
  }
}

std::vector<std::unique_ptr<CMailInfo>> BuildMails() {
  std::mt19937 rng(5);
  std::vector<std::unique_ptr<CMailInfo>> mails;
  for (int i = 0; i < kMails; ++i) {
    auto mail = std::make_unique<CMailInfo>();
    const int who = static_cast<int>(rng() % 10000);
    mail->m_strFrom = CString((L"Someone <user" + std::to_wstring(who) + L"@sender" + std::to_wstring(who % 97) +
                               L".example>").c_str());
    mail->ExtractFromAddress();
    mail->m_strSubject = CString(Words(rng, 6).c_str());
    const int lines = 20 + static_cast<int>(rng() % 60);
    for (int l = 0; l < lines; ++l) mail->m_strBodyLines.Add(CString(Words(rng, 12).c_str()));
    mail->m_strHeaderLines.Add(L"From: someone");
    mail->m_strHeaderLines.Add(L"X-Mailer: client");
    if (i % 7 == 0) mail->EditExtras().m_strAttachmentFileNames.Add(L"report.pdf");
    mails.push_back(std::move(mail));
  }
  return mails;
}

void JudgeStoredMail(benchmark::State& state, bool indexed) {
  CSpamMailArray list;
  BuildList(list, static_cast<int>(state.range(0)));
  auto mails = BuildMails();
  int spam = 0;
  for (auto _ : state) {
    std::unique_ptr<CSpamEntryIndex> index;
    if (indexed) index = std::make_unique<CSpamEntryIndex>(list);
    CSpamTaskPool pool;
    pool.Init(kMails);
    for (auto& mail : mails) {
      CMailInfo* m = mail.get();
      if (indexed) {
        pool.AddTask([m, &index] { CSpamJudge::MatchSpamList(*m, *index); });
      } else {
        pool.AddTask([m, &list] { CSpamJudge::MatchSpamList(*m, list); });
      }
    }
    pool.WaitForPending(INFINITE);
  }
  for (auto& mail : mails) spam += mail->IsSpam() ? 1 : 0;
  state.counters["mails_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMails, benchmark::Counter::kIsRate);
  state.counters["spam"] = spam;
  state.counters["threads"] = GetProcessorCount();
}

void BM_JudgeStoredMail(benchmark::State& state) { JudgeStoredMail(state, true); }
void BM_JudgeStoredMailEveryEntry(benchmark::State& state) { JudgeStoredMail(state, false); }

// The CPU time is the whole process's, the pool's workers included: on a
// CPU set smaller than the machine the wall clock mostly shows the workers
// (one per processor of the machine) waiting for a core.
BENCHMARK(BM_JudgeStoredMail)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_JudgeStoredMailEveryEntry)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

class JudgeHost final : public CQuietMailModelHost {
 public:
  explicit JudgeHost(bool fetchList) {
    if (fetchList) {
      FillFetchSpamList(m_list);
    } else {
      BuildList(m_list, 100);
    }
    m_previous = SetMailModelHost(this);
  }
  ~JudgeHost() override { SetMailModelHost(m_previous); }
  JudgeHost(const JudgeHost&) = delete;
  JudgeHost& operator=(const JudgeHost&) = delete;

 private:
  IMailModelHost* m_previous = nullptr;
};

// The corpus mails parsed as the access thread parses a RETR reply, with
// the record's display data prepared, as the fetch has them when it judges.
const std::vector<std::unique_ptr<CMailInfo>>* CorpusMails() {
  static const auto* mails = [] {
    auto* out = new std::vector<std::unique_ptr<CMailInfo>>;
    const char* env = std::getenv("QUILLON_MAIL_CORPUS");
    const std::string dir = env && *env ? env : "mail-road-cache/corpus-2000";
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& file : MailFilePaths(dir)) {
      const std::string bytes = ReadWholeFile(file);
      // The RETR reply: dots stuffed, ".\r\n" last.
      std::string reply;
      reply.reserve(bytes.size() + bytes.size() / 64 + 8);
      for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        if (bytes[at] == '.') reply += '.';
        reply.append(bytes, at, end - at);
        at = end;
      }
      if (!reply.empty() && reply.back() != '\n') reply += "\r\n";
      reply += ".\r\n";
      auto mail = std::make_unique<CMailInfo>();
      CMailParser parser(mail.get(), nullptr);
      parser.Feed(reply);
      parser.Finish();
      CMailTextViews(*mail).PrepareRecordDisplayData();
      out->push_back(std::move(mail));
    }
    return out;
  }();
  return mails;
}

void BM_JudgeCorpusMail(benchmark::State& state) {
  const JudgeHost host(state.range(0) == 0);
  const auto& mails = *CorpusMails();
  if (mails.empty()) {
    state.SkipWithError("no mail corpus (run scripts/bench-mail-road once, or set QUILLON_MAIL_CORPUS)");
    return;
  }
  CSpamEntryIndexCache cache;
  for (auto _ : state) {
    for (const auto& mail : mails) CSpamJudge::JudgeSpam(*mail, cache);
  }
  int spam = 0;
  for (const auto& mail : mails) spam += mail->IsSpam() ? 1 : 0;
  const auto count = static_cast<double>(mails.size());
  state.counters["mails/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["spam"] = spam;
}

BENCHMARK(BM_JudgeCorpusMail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
