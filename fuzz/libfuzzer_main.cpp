// The libFuzzer entry of one target: compiled once per target executable
// with QUILLON_FUZZ_ENTRY naming the target's function.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QUILLON_FUZZ_ENTRY(data, size); }
