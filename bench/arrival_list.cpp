// The arrived-mail list's trees over 50,000 stored mails: the full
// rebuild when the list opens (rows made for every mail, texts and icons
// left to the rows in view), and the update in place after a cycle that
// brought 10 new mails; the process's resident memory before the list
// opened and with it open. Aims: under 1 s, under 50 ms, under 30 MB more.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "access/mail_account_array.h"
#include "app/arrival_mail_tree.h"
#include "app/arrival_tree_model.h"
#include "bench/stored_mails.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

namespace {

constexpr int kMails = 50000;

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

struct Fixture {
  Fixture() {
    AddAccountWithStoredMails(accounts, L"bench-key", kMails);
    accounts.GetAt(0)->m_strMailAddress = L"bench@example.com";
  }
  std::unique_ptr<CArrivalTreeModel> MakeModel() {
    CArrivalTreeModel::Context context;
    context.accounts = &accounts;
    context.map = &map;
    context.buildGroups = [this] { return BuildArrivalTreeGroups(accounts, kArrivalKindReceived, true, map); };
    return std::make_unique<CArrivalTreeModel>(kArrivalKindReceived, context);
  }
  CMailAccountArray accounts;
  CArrivalMailItemMap map;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_ArrivalListOpen(benchmark::State& state) {
  Fixture& f = Shared();
  const long before = ResidentKb();
  long open = 0;
  for (auto _ : state) {
    auto model = f.MakeModel();
    model->Refresh(CArrivalTreeSwitches());
    benchmark::DoNotOptimize(model->GetRowCount());
    open = ResidentKb();
    state.PauseTiming();
    model->Clear();
    state.ResumeTiming();
  }
  state.counters["rows"] = kMails;
  state.counters["rss_before_kb"] = static_cast<double>(before);
  state.counters["rss_open_kb"] = static_cast<double>(open);
  state.counters["rss_more_kb"] = static_cast<double>(open - before);
}
BENCHMARK(BM_ArrivalListOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ArrivalListCycleUpdate(benchmark::State& state) {
  Fixture& f = Shared();
  CMailAccount* account = f.accounts.GetAt(0);
  auto model = f.MakeModel();
  model->Refresh(CArrivalTreeSwitches());
  int serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The cycle's result: 10 new mails after the stored ones.
    for (int i = 0; i < 10; ++i) {
      auto* m = new CMailInfo;
      m->m_pMailAccount = account;
      m->m_strSubject.Format(L"new mail %d", serial++);
      m->m_tDate = CTime(1718000000 + serial * 60);
      m->m_nPlan = kPlanToAppend;
      account->m_MailInfoListTmp.AddTail(m);
    }
    account->m_bShouldUpdateMailList = TRUE;
    state.ResumeTiming();
    benchmark::DoNotOptimize(model->RefreshAddDelMove(CArrivalTreeSwitches()));
    state.PauseTiming();
    // The merge: the new mails join the list and keep their rows.
    for (CObject* p : account->m_MailInfoListTmp) {
      auto* m = static_cast<CMailInfo*>(p);
      m->m_nPlan = kPlanKeep;
      account->GetMailInfoList(kMailListReceived)->AddHead(m);
    }
    account->m_MailInfoListTmp.DetachAll();
    account->m_bShouldUpdateMailList = FALSE;
    state.ResumeTiming();
  }
  state.counters["rows"] = model->GetRowCount();
  model->Clear();
}
BENCHMARK(BM_ArrivalListCycleUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
