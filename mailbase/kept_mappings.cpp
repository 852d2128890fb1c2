#include "mailbase/kept_mappings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

void* MapFresh(size_t length) {
  return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// Set when the thread's kept mappings are gone (its thread-local objects
// are being destroyed): a buffer freed after that, by a static record at
// the end of the program, unmaps its pages itself. Trivially destructible,
// so it can still be read then.
thread_local bool t_keptMappingsGone = false;

// Whether [data, data + length) lies within one mapping of the system's. A
// remapping may not span mappings, and an attempt to grow the range where
// it stands is refused for that reason (EFAULT) before any other: growth
// that succeeds, or fails for want of room, shows one mapping. A page the
// attempt added is then part of it, and length grows to include it.
bool IsOneMapping(void* data, size_t& length) noexcept {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int saved = errno;  // a buffer given back in a destructor leaves errno alone
  bool one = true;
  if (mremap(data, length, length + page, 0) != MAP_FAILED) {
    length += page;
  } else {
    one = errno == ENOMEM;
  }
  errno = saved;
  return one;
}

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
    // A trimmed block's slack and then the block itself come back as two
    // pieces of one mapping: kept apart, they would take two places and
    // push out a mapping for every large mail. Pieces that meet are joined
    // again, but only where the system holds them as one mapping, since a
    // later remapping of the whole would otherwise fail.
    for (bool joined = true; joined && length < kMaxKeptMappingBytes;) {
      joined = false;
      for (Mapping& m : m_kept) {
        if (!m.data) continue;
        char* const given = static_cast<char*>(data);
        char* const kept = static_cast<char*>(m.data);
        char* start = nullptr;
        if (given + length == kept) {
          start = given;
        } else if (kept + m.length == given) {
          start = kept;
        } else {
          continue;
        }
        size_t joint = length + m.length;
        if (joint > kMaxKeptMappingBytes || !IsOneMapping(start, joint)) continue;
        m = Mapping{};
        data = start;
        length = joint;
        joined = true;
        break;
      }
    }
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

void AdviseLargePages(void* data, size_t length) noexcept {
  // Whole small pages, so that a mapping of our own is advised as one: a
  // mapping split in parts of different kinds could no longer be remapped.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kLargePage = size_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(data);
  if (length < kLargePage || start > UINTPTR_MAX - length - page) return;
  const uintptr_t from = start & ~(page - 1);
  const uintptr_t to = (start + length + page - 1) & ~(page - 1);
  (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
