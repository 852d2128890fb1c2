// The libFuzzer entry of one target: compiled once per target executable
// with QUILLON_FUZZ_ENTRY naming the target's function.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

// The address checker's settings for fuzzing, where ASAN_OPTIONS sets
// none (what it sets wins). Every check stays on; two costs are cut that
// otherwise take most of a short input's time:
// - the quarantine of freed memory, 256 MB by default, cycles through
//   fresh pages, and their faults cost more than the input's own work;
//   32 MB still holds every block an input frees (a few hundred KB at
//   most), so a use after free within an input is still caught;
// - each allocation records its call stack of up to 30 frames; 10 frames
//   name the code under test. To see a report's allocation with the full
//   stack, run the reproducer again with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32:malloc_context_size=10"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int result = QUILLON_FUZZ_ENTRY(data, size);
  EndFuzzInput();
  return result;
}
