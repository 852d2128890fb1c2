// Loading the arrived-mail data file at start-up: a file of 50,000 mails
// (one account, records with the usual header and body lines) read and
// handed over to the configured account, beside reading the same bytes and
// checksumming them, the floor any loader stands on. The load should stay
// within three times the floor.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "bench/stored_mail_file.h"
#include "platform/cold_store.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

namespace {

constexpr int kMails = kStoredMailFileMails;

using DataFile = StoredMailDataFile;

DataFile& File() { return SharedStoredMailFile(); }

// range(0): 1 when the lines and texts go to a cold store in the data
// folder, as the program keeps them (one store for every round, as one
// process loads its files). Between rounds the heap gives its free pages
// back, so that each round writes fresh pages as a program's first load
// does, whether they are the heap's or the store's.
void BM_LoadDataFile(benchmark::State& state) {
  DataFile& f = File();
  std::string error;
  CColdStore* store = state.range(0) ? CColdStore::Open(f.dir, error) : nullptr;
  if (state.range(0) && !store) state.SkipWithError(error.c_str());
  CColdStoreScope cold(store);
  for (auto _ : state) {
    CMailAccountArray accounts;
    auto* a = new CMailAccount;
    accounts.Add(a);
    CDataFiles files(accounts, CString(f.ifo.c_str()), CString((f.dir + "/Qulon.del").c_str()));
    if (!files.LoadDataFile(kDataFileArrival, CString(f.ifo.c_str()))) state.SkipWithError("load failed");
    if (a->GetMailInfoList(kMailListReceived)->GetCount() != kMails) state.SkipWithError("mails missing");
    state.PauseTiming();
    accounts.DeleteAll();  // freeing the records is not part of the load
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMails);
}

void BM_ReadAndChecksumSameBytes(benchmark::State& state) {
  DataFile& f = File();
  for (auto _ : state) {
    std::ifstream in(f.ifo, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // FNV-1a over every byte.
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    benchmark::DoNotOptimize(h);
    state.counters["bytes"] = static_cast<double>(bytes.size());
  }
  state.SetItemsProcessed(state.iterations() * kMails);
}

}  // namespace

BENCHMARK(BM_LoadDataFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndChecksumSameBytes)->Unit(benchmark::kMillisecond);
