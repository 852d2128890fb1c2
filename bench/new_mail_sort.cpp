// The ordering of the new mails after a cycle (newest first, the balloon
// and message window's order) at 10,000, 100,000 and 1,000,000 new mails:
// dates ascending as a box lists them (oldest first, one mail in four
// sharing its date with the one before) and dates in random order with
// many equal ones. Aim: n log n, under 1 s at 1,000,000.
#include <benchmark/benchmark.h>

#include <random>

#include "app/new_mail_actions.h"

namespace {

enum Dates { kAscending, kRandom };

CBalloonMailInfoArray MakeItems(int n, Dates dates) {
  CBalloonMailInfoArray items(static_cast<size_t>(n));
  std::mt19937 random(42);
  for (int i = 0; i < n; ++i) {
    CBalloonToolTipMailInfo& item = items[static_cast<size_t>(i)];
    item.m_nMailEntryId = static_cast<UINT_PTR>(i + 1);
    item.m_strFrom.Format(L"Sender %d <sender%d@example.com>", i % 977, i % 977);
    item.m_strSubject.Format(L"お知らせ: the weekly report number %d", i);
    item.m_strAccount = L"bench@example.com";
    const LONGLONG t = dates == kAscending ? 1700000000LL + (i - i / 4) * 60LL
                                           : 1700000000LL + static_cast<LONGLONG>(random() % (n / 4 + 1)) * 60LL;
    item.m_tDate = CTime(t);
  }
  return items;
}

void BM_SortNewMail(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const CBalloonMailInfoArray input = MakeItems(n, static_cast<Dates>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    CBalloonMailInfoArray items = input;
    state.ResumeTiming();
    SortNewestFirst(items);
    benchmark::DoNotOptimize(items.data());
    state.PauseTiming();
    items = {};
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_SortNewMail)
    ->ArgNames({"mails", "random"})
    ->ArgsProduct({{10000, 100000, 1000000}, {kAscending, kRandom}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
