// What the stored mail costs in memory once loaded: the arrived-mail data
// file of 50,000 mails (the start-up benchmark's records) read into an
// account, then the heap in use measured against the heap before the load.
// A resident mail checker keeps these records for as long as it runs, so
// the bytes a mail holds are its idle memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "bench/stored_mail_file.h"
#include "platform/cold_store.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/multi_part_info.h"

namespace {

constexpr int kMails = kStoredMailFileMails;

using DataFile = StoredMailDataFile;

DataFile& File() { return SharedStoredMailFile(); }

size_t HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// range(0): 1 when the lines go to a cold store in the data folder, as
// the program keeps them.
// The data file's load with the lines going to store (or to the heap):
// the bench's scope stands for the program's store.
bool LoadInto(CDataFiles& files, CColdStore* store, DataFile& f) {
  CColdStoreScope cold(store);
  return files.LoadDataFile(kDataFileArrival, CString(f.ifo.c_str())) != FALSE;
}

void BM_StoredMailHeap(benchmark::State& state) {
  DataFile& f = File();
  std::string error;
  CColdStore* store = state.range(0) ? CColdStore::Open(f.dir, error) : nullptr;
  if (state.range(0) && !store) state.SkipWithError(error.c_str());
  double perMail = 0;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CMailAccountArray accounts;
    auto* a = new CMailAccount;
    a->m_strKey = DataFile::kKey;
    accounts.Add(a);
    const size_t before = HeapInUse();
    state.ResumeTiming();
    CDataFiles files(accounts, CString(f.ifo.c_str()), CString((f.dir + "/Qulon.del").c_str()));
    if (!LoadInto(files, store, f)) state.SkipWithError("load failed");
    state.PauseTiming();
    if (a->GetMailInfoList(kMailListReceived)->GetCount() != kMails) state.SkipWithError("mails missing");
    const size_t after = HeapInUse();
    total = static_cast<double>(after - before);
    perMail = total / kMails;
    accounts.DeleteAll();
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = total / 1e6;
  state.counters["heap_bytes_per_mail"] = perMail;
  state.counters["file_bytes_per_mail"] = f.fileBytes / kMails;
  state.counters["sizeof_record"] = static_cast<double>(sizeof(CMailInfo));
  state.counters["sizeof_part"] = static_cast<double>(sizeof(CMultiPartInfo));
}

}  // namespace

BENCHMARK(BM_StoredMailHeap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
