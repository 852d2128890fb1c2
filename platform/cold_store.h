// CColdStore: the home of what the loaded mail records keep for as long as
// the program runs: their header and body lines and their longer texts.
// A resident checker keeps every stored mail, and the user looks at few of
// them: held in the heap they were most of the idle program's memory. Here
// they are pages of an unnamed file of the data folder (made for this
// process alone, mode 0600, never given a name, gone when the process
// ends), mapped shared: once written, ReleaseResident lets the pages go
// from the process, the system keeps them in its cache or writes them to
// that file, and what is read again is paged back in by the kernel.
// Nothing in the store changes once written and nothing in it is ever
// freed, so what it holds may be read by any thread at any time, even
// while the pages are let go; a holder that changes its value takes heap
// memory for the new one.
//
// The room of a chunk is reserved on the disk before it is mapped, so a
// full disk refuses the store (what would go there stays in the heap)
// instead of failing a write to the mapping later; and no chunk is taken
// that would leave the disk less free room than the data files' saving
// may need (kKeepFreeBytes).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class CColdStore {
 public:
  // The room one mapping of the file gives, taken as the store grows.
  static constexpr size_t kChunkBytes = size_t{8} << 20;
  // The free room on the disk a chunk must leave.
  static constexpr unsigned long long kKeepFreeBytes = 512ull << 20;

  // A store in folder, or null with the reason when the folder cannot take
  // one. A store lives until the process ends (records point into it).
  // keepFree: the disk's free room every chunk must leave.
  static CColdStore* Open(const std::string& folder, std::string& error,
                          unsigned long long keepFree = kKeepFreeBytes);

  // The store of the program's data folder (OpenForProcess), or null.
  static CColdStore* Process();
  // Opens the process's store once; a second call keeps the first store.
  static bool OpenForProcess(const std::string& folder, std::string& error);

  CColdStore(const CColdStore&) = delete;
  CColdStore& operator=(const CColdStore&) = delete;

  // Room for bytes, 8-aligned and written by the caller before anyone else
  // reads it; null when the store cannot give it (too large a piece, or
  // the disk has no room for another chunk), and the caller keeps the heap.
  void* Allocate(size_t bytes);
  // Lets the pages written or read so far go from the process's resident
  // memory; their content stays. Any thread, any time.
  void ReleaseResident();
  // Whether p lies in the store's pages.
  bool Contains(const void* p) const;
  // Bytes given out so far.
  size_t GetUsedBytes() const;

 private:
  CColdStore(int fd, unsigned long long keepFree) : m_fd(fd), m_keepFree(keepFree) {}
  struct Chunk {
    char* base;
    size_t used;
  };
  bool AddChunk();

  const int m_fd;
  const unsigned long long m_keepFree;
  mutable std::mutex m_mutex;
  std::vector<Chunk> m_chunks;
  size_t m_fileBytes = 0;
  size_t m_used = 0;
  bool m_full = false;  // the disk refused a chunk: no more are tried
};

// While one stands on a thread, the lines and texts loaded from a data file
// there settle into the store (CMailLines::Serialize, CCompactText's >>).
class CColdStoreScope {
 public:
  explicit CColdStoreScope(CColdStore* store);
  ~CColdStoreScope();
  CColdStoreScope(const CColdStoreScope&) = delete;
  CColdStoreScope& operator=(const CColdStoreScope&) = delete;
  // The store of the innermost scope on this thread, or null.
  static CColdStore* Current();

 private:
  CColdStore* m_previous;
};

// Lets the process store's pages go from resident memory (nothing without
// a store): after a load, a judgement or a save has read all of it.
void ReleaseColdStore();
