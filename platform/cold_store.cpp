#include "platform/cold_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<CColdStore*> g_processStore{nullptr};

// Every store made, for as long as the process runs: what was placed in
// one may be read until the end.
void KeepForTheProcess(CColdStore* store) {
  static std::mutex mutex;
  static auto* const stores = new std::vector<CColdStore*>;
  std::lock_guard<std::mutex> lock(mutex);
  stores->push_back(store);
}

std::mutex g_processMutex;
thread_local CColdStore* t_scopeStore = nullptr;

size_t PageBytes() {
  static const size_t page = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return page;
}

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// An unnamed file of folder that only this process reaches: O_TMPFILE
// where the file system has it (O_EXCL: it can never be given a name),
// else a file made and unlinked at once.
int OpenUnnamedFile(const std::string& folder, std::string& error) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const int tmpfileError = errno;
  if (tmpfileError != EOPNOTSUPP && tmpfileError != EISDIR && tmpfileError != EINVAL) {
    error = ErrnoText("cannot make a file in the folder", tmpfileError);
    return -1;
  }
  std::string name = folder + "/.quillon-store-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText("cannot make a file in the folder", errno);
    return -1;
  }
  if (unlink(name.c_str()) != 0) {
    error = ErrnoText("cannot unname the file", errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CColdStore* CColdStore::Open(const std::string& folder, std::string& error, unsigned long long keepFree) {
  if (folder.empty()) {
    error = "no folder";
    return nullptr;
  }
  const int fd = OpenUnnamedFile(folder, error);
  if (fd < 0) return nullptr;
  auto* store = new CColdStore(fd, keepFree);
  // The first chunk tells at once whether the disk takes the store (no
  // other thread knows the store yet).
  if (!store->AddChunk()) {
    error = "no room for the store could be reserved on the disk";
    // Nothing points into it yet: it may go.
    close(fd);
    delete store;
    return nullptr;
  }
  KeepForTheProcess(store);
  return store;
}

CColdStore* CColdStore::Process() { return g_processStore.load(std::memory_order_acquire); }

bool CColdStore::OpenForProcess(const std::string& folder, std::string& error) {
  std::lock_guard<std::mutex> lock(g_processMutex);
  if (Process()) return true;
  CColdStore* store = Open(folder, error);
  if (!store) return false;
  g_processStore.store(store, std::memory_order_release);
  return true;
}

bool CColdStore::AddChunk() {
  if (m_full) return false;
  // The data files are saved beside the store: it never takes the room
  // their saving may need.
  struct statvfs disk {};
  if (fstatvfs(m_fd, &disk) != 0 ||
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < m_keepFree + kChunkBytes) {
    m_full = true;
    return false;
  }
  const off_t offset = static_cast<off_t>(m_fileBytes);
  // Reserved first: a write to a mapped page the disk has no room for
  // would end the process.
  if (posix_fallocate(m_fd, offset, static_cast<off_t>(kChunkBytes)) != 0) {
    m_full = true;
    return false;
  }
  void* base = mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, offset);
  if (base == MAP_FAILED) {
    m_full = true;
    return false;
  }
  m_chunks.push_back(Chunk{static_cast<char*>(base), 0});
  m_fileBytes += kChunkBytes;
  return true;
}

void* CColdStore::Allocate(size_t bytes) {
  bytes = (bytes + 7) & ~size_t{7};
  if (bytes == 0 || bytes > kChunkBytes / 8) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_chunks.empty() || kChunkBytes - m_chunks.back().used < bytes) {
    if (!AddChunk()) return nullptr;
  }
  Chunk& c = m_chunks.back();
  char* p = c.base + c.used;
  c.used += bytes;
  m_used += bytes;
  return p;
}

void CColdStore::ReleaseResident() {
  const size_t page = PageBytes();
  std::lock_guard<std::mutex> lock(m_mutex);
  // A shared mapping of a file keeps its content in the file's pages: only
  // the process's hold on them goes, whoever reads or writes them now.
  for (const Chunk& c : m_chunks) {
    const size_t length = (c.used + page - 1) / page * page;
    if (length) madvise(c.base, length, MADV_DONTNEED);
  }
}

bool CColdStore::Contains(const void* p) const {
  const char* q = static_cast<const char*>(p);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Chunk& c : m_chunks) {
    if (q >= c.base && q < c.base + kChunkBytes) return true;
  }
  return false;
}

size_t CColdStore::GetUsedBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_used;
}

CColdStoreScope::CColdStoreScope(CColdStore* store) : m_previous(t_scopeStore) { t_scopeStore = store; }

CColdStoreScope::~CColdStoreScope() { t_scopeStore = m_previous; }

CColdStore* CColdStoreScope::Current() { return t_scopeStore; }

void ReleaseColdStore() {
  if (CColdStore* store = CColdStore::Process()) store->ReleaseResident();
}
