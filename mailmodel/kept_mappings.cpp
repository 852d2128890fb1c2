#include "mailmodel/kept_mappings.h"

#include <sys/mman.h>

namespace {

void* MapFresh(size_t length) {
  return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// Set when the thread's kept mappings are gone (its thread-local objects
// are being destroyed): a buffer freed after that, by a static record at
// the end of the program, unmaps its pages itself. Trivially destructible,
// so it can still be read then.
thread_local bool t_keptMappingsGone = false;

class KeptMappings {
 public:
  KeptMappings() = default;
  KeptMappings(const KeptMappings&) = delete;
  KeptMappings& operator=(const KeptMappings&) = delete;
  ~KeptMappings() {
    t_keptMappingsGone = true;
    for (Mapping& m : m_kept) {
      if (m.data) munmap(m.data, m.length);
    }
  }

  // The smallest kept mapping that holds length, else the largest (grown):
  // a small request leaves the large mappings to the large buffers, whose
  // pages would otherwise be made fresh again.
  void* Take(size_t length, size_t maxLength, size_t* pLength) {
    Mapping* best = nullptr;
    for (Mapping& m : m_kept) {
      if (!m.data || m.length > maxLength) continue;
      if (!best) {
        best = &m;
      } else if (best->length >= length) {
        if (m.length >= length && m.length < best->length) best = &m;
      } else if (m.length > best->length) {
        best = &m;
      }
    }
    *pLength = length;
    if (!best) return MapFresh(length);
    const Mapping m = *best;
    *best = Mapping{};
    if (m.length >= length) {
      *pLength = m.length;
      return m.data;
    }
    void* grown = mremap(m.data, m.length, length, MREMAP_MAYMOVE);
    if (grown != MAP_FAILED) return grown;
    munmap(m.data, m.length);
    return MapFresh(length);
  }

  void Give(void* data, size_t length) noexcept {
    if (length <= kMaxKeptMappingBytes) {
      // A full set gives up its smallest mapping for a larger one.
      Mapping* slot = nullptr;
      for (Mapping& m : m_kept) {
        if (!m.data) {
          slot = &m;
          break;
        }
        if (m.length < length && (!slot || m.length < slot->length)) slot = &m;
      }
      if (slot) {
        if (slot->data) munmap(slot->data, slot->length);
        *slot = Mapping{data, length};
        return;
      }
    }
    munmap(data, length);
  }

 private:
  struct Mapping {
    void* data = nullptr;
    size_t length = 0;
  };
  Mapping m_kept[kKeptMappings];
};

thread_local KeptMappings t_keptMappings;

}  // namespace

void* TakeKeptMapping(size_t length, size_t maxLength, size_t* pLength) {
  *pLength = length;
  if (t_keptMappingsGone) return MapFresh(length);
  return t_keptMappings.Take(length, maxLength, pLength);
}

void GiveKeptMapping(void* data, size_t length) noexcept {
  if (t_keptMappingsGone) {
    munmap(data, length);
  } else {
    t_keptMappings.Give(data, length);
  }
}
