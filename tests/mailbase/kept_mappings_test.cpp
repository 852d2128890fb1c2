#include "mailbase/kept_mappings.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>

namespace {

constexpr size_t kHalf = size_t{256} << 10;

// Each case runs on a thread of its own, whose kept set starts empty.
template <typename F>
void OnFreshThread(F body) {
  std::thread thread(body);
  thread.join();
}

// A mapping of its own, of two halves that the system may hold apart.
char* MapTwoHalves(bool apart) {
  void* p = mmap(nullptr, 2 * kHalf, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* base = static_cast<char*>(p);
  // Other flags on the second half make it a mapping of its own.
  if (apart && madvise(base + kHalf, kHalf, MADV_DONTFORK) != 0) {
    munmap(base, 2 * kHalf);
    return nullptr;
  }
  std::memset(base, 'x', 2 * kHalf);
  return base;
}

}  // namespace

// A trimmed buffer's slack and the buffer, given back one after the other,
// serve a buffer of their joint size without fresh pages.
TEST(KeptMappingsTest, PiecesOfOneMappingServeAsOne) {
  for (const bool slackFirst : {true, false}) {
    OnFreshThread([slackFirst] {
      char* base = MapTwoHalves(false);
      ASSERT_NE(base, nullptr);
      if (slackFirst) {
        GiveKeptMapping(base + kHalf, kHalf);
        GiveKeptMapping(base, kHalf);
      } else {
        GiveKeptMapping(base, kHalf);
        GiveKeptMapping(base + kHalf, kHalf);
      }
      size_t length = 0;
      void* taken = TakeKeptMapping(2 * kHalf, kMaxKeptMappingBytes, &length);
      ASSERT_NE(taken, MAP_FAILED);
      EXPECT_EQ(taken, base) << slackFirst;
      ASSERT_GE(length, 2 * kHalf);
      // One mapping: it grows and moves as a whole.
      void* grown = mremap(taken, length, 2 * length, MREMAP_MAYMOVE);
      ASSERT_NE(grown, MAP_FAILED);
      EXPECT_EQ(static_cast<char*>(grown)[2 * kHalf - 1], 'x');
      GiveKeptMapping(grown, 2 * length);
    });
  }
}

// Pieces that only sit side by side stay apart: what is taken is always
// one mapping that can be remapped.
TEST(KeptMappingsTest, NeighbouringMappingsAreNotJoined) {
  OnFreshThread([] {
    char* base = MapTwoHalves(true);
    ASSERT_NE(base, nullptr);
    GiveKeptMapping(base + kHalf, kHalf);
    GiveKeptMapping(base, kHalf);
    size_t length = 0;
    void* taken = TakeKeptMapping(2 * kHalf, kMaxKeptMappingBytes, &length);
    ASSERT_NE(taken, MAP_FAILED);
    ASSERT_GE(length, 2 * kHalf);
    std::memset(taken, 'y', length);
    void* grown = mremap(taken, length, 2 * length, MREMAP_MAYMOVE);
    ASSERT_NE(grown, MAP_FAILED);
    EXPECT_EQ(static_cast<char*>(grown)[length - 1], 'y');
    GiveKeptMapping(grown, 2 * length);
  });
}
