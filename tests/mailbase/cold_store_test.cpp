#include "platform/cold_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mailbase/mail_lines.h"
#include "platform/compact_text.h"
#include "platform/archive.h"
#include "tests/mailmodel/archive_bytes.h"

namespace cold_store_test {
namespace {

// A folder of the test's own; what a store leaves in it is looked at.
// (The stores of these tests keep no free room on the disk: 0.)
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/cold-lines-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  int Entries() const {
    int n = 0;
    if (FILE* p = popen(("ls -A '" + path + "' | wc -l").c_str(), "r")) {
      if (fscanf(p, "%d", &n) != 1) n = -1;
      pclose(p);
    }
    return n;
  }
};

std::string Stored(CMailLines& lines) {
  return StoreToBytes([&](CArchive& ar) { lines.Serialize(ar); });
}

CMailLines Loaded(const std::string& bytes) {
  CMailLines lines;
  LoadFromBytes(bytes, [&](CArchive& ar) { lines.Serialize(ar); });
  return lines;
}

// The resident kilobytes of the mapping that holds p (/proc/self/smaps).
long ResidentKbOfMapping(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long start = 0, end = 0;
    // A mapping's first line is its range; its fields follow.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
      inside = at >= start && at < end;
      continue;
    }
    if (inside && line.rfind("Rss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return -1;
}

const std::wstring kTexts[] = {
    L"From: Taro <taro@example.jp>",
    L"\u672C\u6587\u306E\u4E00\u884C\u3067\u3059\u3002",
    std::wstring{static_cast<wchar_t>(0xDC00), L'x', static_cast<wchar_t>(0xD800)},
    L"",
};

std::string SampleBytes(int copies) {
  CMailLines lines;
  for (int k = 0; k < copies; ++k)
    for (const std::wstring& t : kTexts) lines.Add(t);
  return Stored(lines);
}

TEST(ColdStoreTest, LoadedLinesLiveInTheStoreAndReadAsTheyWereWritten) {
  Folder folder;
  std::string error;
  CColdStore* store = CColdStore::Open(folder.path, error, 0);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(folder.Entries(), 0);  // the file has no name

  const std::string bytes = SampleBytes(3);
  CMailLines heap = Loaded(bytes);
  EXPECT_FALSE(heap.IsInColdStore());  // no scope: the heap
  CMailLines cold;
  {
    CColdStoreScope scope(store);
    cold = Loaded(bytes);
  }
  ASSERT_TRUE(cold.IsInColdStore());
  EXPECT_EQ(Stored(cold), bytes);
  EXPECT_EQ(cold.GetSize(), heap.GetSize());
  for (INT_PTR i = 0; i < cold.GetSize(); ++i) EXPECT_EQ(cold.GetAt(i), heap.GetAt(i)) << i;
  EXPECT_TRUE(store->Contains(cold.GetUtf8(1).data()));
  EXPECT_GE(store->GetUsedBytes(), bytes.size() / 2);

  // A copy shares the lines; a change takes the changed one out of the
  // store and leaves the other as it was.
  CMailLines copy = cold;
  EXPECT_TRUE(copy.IsInColdStore());
  EXPECT_EQ(copy.GetUtf8(0).data(), cold.GetUtf8(0).data());
  copy.SetAt(0, L"Subject: changed");
  copy.Add(L"added");
  copy.FreeExtra();
  EXPECT_FALSE(copy.IsInColdStore());
  EXPECT_EQ(copy.GetAt(0), CString(L"Subject: changed"));
  EXPECT_EQ(copy.GetSize(), cold.GetSize() + 1);
  EXPECT_EQ(Stored(cold), bytes);
  cold.RemoveAll();
  EXPECT_EQ(copy.GetAt(1), heap.GetAt(1));
}

// A loaded text longer than a word holds has its block in the store; a
// short one stays in the word; copies share the block, and a change gives
// the changed text a heap block of its own.
TEST(ColdStoreTest, LoadedTextsLiveInTheStoreAndChangeIntoTheHeap) {
  Folder folder;
  std::string error;
  CColdStore* store = CColdStore::Open(folder.path, error, 0);
  ASSERT_NE(store, nullptr) << error;
  const CString kLong(L"\u304A\u77E5\u3089\u305B: the weekly report");
  const std::wstring loneSurrogate{static_cast<wchar_t>(0xD800), L'a', L'b', L'c', L'd', L'e', L'f', L'g'};
  const std::string bytes =
      StoreToBytes([&](CArchive& ar) { ar << kLong << CString(L"short") << CString(loneSurrogate.c_str()); });
  CCompactText longText, shortText, surrogate;
  {
    CColdStoreScope scope(store);
    LoadFromBytes(bytes, [&](CArchive& ar) { ar >> longText >> shortText >> surrogate; });
  }
  EXPECT_TRUE(longText.IsInColdStore());
  EXPECT_TRUE(store->Contains(longText.GetUtf8().data()));
  EXPECT_EQ(longText, kLong);
  EXPECT_EQ(longText.GetLength(), kLong.GetLength());
  EXPECT_EQ(longText.GetHeldBytes(), 0u);
  EXPECT_FALSE(shortText.IsInColdStore());
  EXPECT_EQ(shortText, L"short");
  EXPECT_TRUE(surrogate.IsInColdStore());
  EXPECT_EQ(surrogate.GetLength(), 8);

  CCompactText copy = longText;
  EXPECT_EQ(copy.GetUtf8().data(), longText.GetUtf8().data());
  copy += L" (2)";
  EXPECT_FALSE(copy.IsInColdStore());
  EXPECT_EQ(copy, kLong + L" (2)");
  EXPECT_EQ(longText, kLong);
  CCompactText moved = std::move(longText);
  moved = L"another subject line";
  EXPECT_FALSE(moved.IsInColdStore());
  EXPECT_EQ(moved, L"another subject line");
}

TEST(ColdStoreTest, ReleasedPagesLeaveTheProcessAndComeBackWhenRead) {
  Folder folder;
  std::string error;
  CColdStore* store = CColdStore::Open(folder.path, error, 0);
  ASSERT_NE(store, nullptr) << error;
  const std::string bytes = SampleBytes(2000);  // about 100 KB of lines
  std::vector<CMailLines> all;
  {
    CColdStoreScope scope(store);
    for (int i = 0; i < 20; ++i) all.push_back(Loaded(bytes));
  }
  const void* inStore = all[0].GetUtf8(0).data();
  ASSERT_TRUE(store->Contains(inStore));
  EXPECT_GT(ResidentKbOfMapping(inStore), 1000);

  store->ReleaseResident();
  EXPECT_EQ(ResidentKbOfMapping(inStore), 0);
  for (CMailLines& lines : all) EXPECT_EQ(Stored(lines), bytes);
  EXPECT_GT(ResidentKbOfMapping(inStore), 1000);

  // Readers on other threads while the pages go, again and again.
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        const CMailLines& lines = all[static_cast<size_t>(t)];
        for (INT_PTR i = 0; i < lines.GetSize(); i += 97) {
          if (lines.GetAt(i) != CString(kTexts[i % std::size(kTexts)].c_str())) ++wrong;
        }
      }
    });
  }
  for (int k = 0; k < 200; ++k) store->ReleaseResident();
  stop = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ColdStoreTest, AFolderThatCannotTakeAStoreLeavesTheLinesInTheHeap) {
  std::string error;
  EXPECT_EQ(CColdStore::Open("/nonexistent/folder", error), nullptr);
  EXPECT_NE(error.find("cannot make a file"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(CColdStore::Open("", error), nullptr);
  EXPECT_FALSE(error.empty());

  // A disk that would keep less free room than asked takes no store.
  Folder small;
  error.clear();
  EXPECT_EQ(CColdStore::Open(small.path, error, ~0ull >> 2), nullptr);
  EXPECT_NE(error.find("no room"), std::string::npos) << error;
  EXPECT_EQ(small.Entries(), 0);

  // A scope without a store, and lines too long for a settled block.
  CColdStoreScope none(nullptr);
  EXPECT_FALSE(Loaded(SampleBytes(1)).IsInColdStore());
  Folder folder;
  CColdStore* store = CColdStore::Open(folder.path, error, 0);
  ASSERT_NE(store, nullptr) << error;
  CColdStoreScope scope(store);
  const std::string large = SampleBytes(8000);  // past the mapped-block size
  CMailLines lines = Loaded(large);
  EXPECT_FALSE(lines.IsInColdStore());
  EXPECT_EQ(Stored(lines), large);
}

}  // namespace
}  // namespace cold_store_test
