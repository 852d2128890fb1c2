// Opening the spam list window's document over a large list: 20,000
// entries across a few hundred domains, the tree of domains built, the
// view state file read (none here), and the list filled with every entry
// of "すべてのドメイン". The time is what the user waits for after
// choosing the window; the heap the tree and the rows add is what the
// window costs while it stays open (the entries themselves belong to the
// main window and are measured before the open).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_list_view_model.h"

namespace {

constexpr int kEntries = 20000;

class BenchHost : public IMailAddressEditorHost {
 public:
  CSpamMailArray& GetSpamList() override { return spam; }
  CSpamMailArray& GetRemovedList() override { return removed; }
  void StartSpamUpdateThread() override {}
  void ResetArrivalMailDlgLinkedMail(CSpamMail*) override {}
  CSpamMailArray spam;
  CSpamMailArray removed;
};

void Fill(BenchHost& host) {
  const wchar_t* tlds[] = {L"com", L"jp", L"net", L"org", L"co.jp", L"ne.jp", L"info", L"biz"};
  for (int i = 0; i < kEntries; ++i) {
    auto* entry = new CSpamMail;
    CString address;
    address.Format(L"user%05d@host%d.site%03d.%s", i, i % 7, i % 400, tlds[i % 8]);
    entry->SetAddress(address);
    entry->m_nHitCount = i % 50;
    entry->m_tUpdate = CTime(2026, 1 + i % 12, 1 + i % 28, 10, 0, 0);
    CString received;
    received.Format(L"mx.site%03d.%s (mx.site%03d.%s [198.51.%d.%d])", i % 400, tlds[i % 8], i % 400, tlds[i % 8],
                    i % 200, i % 250);
    entry->m_Host.Parse(received);
    entry->m_strComment.Format(L"件名 %d", i);
    host.spam.AddEntry(entry, false);
  }
}

size_t HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void BM_SpamEditorOpen(benchmark::State& state) {
  BenchHost host;
  Fill(host);
  const CString noEnv(L"/nonexistent/SpmTree.env");
  double heap = 0, resident = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t heapBefore = HeapInUse();
    const size_t rssBefore = ResidentBytes();
    state.ResumeTiming();
    auto doc = std::make_unique<CMailAddressEditorDoc>(host);
    auto list = std::make_unique<CMailAddressListViewModel>(*doc);
    doc->Tree().InitSpecialNodes();
    doc->LoadView(noEnv);
    state.PauseTiming();
    rows = list->GetRowCount();
    heap = static_cast<double>(HeapInUse() - heapBefore);
    resident = static_cast<double>(ResidentBytes()) - static_cast<double>(rssBefore);
    list.reset();
    doc.reset();
    state.ResumeTiming();
  }
  if (rows < kEntries) state.SkipWithError("the list lacks entries");
  state.counters["rows"] = rows;
  state.counters["heap_MB"] = heap / 1e6;
  state.counters["heap_bytes_per_entry"] = heap / kEntries;
  state.counters["resident_MB_added"] = resident / 1e6;
}

}  // namespace

BENCHMARK(BM_SpamEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
