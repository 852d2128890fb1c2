// What the fuzz targets share: application services that keep quiet (no
// box, no stderr line per input: a damaged input is the normal case here)
// and point every file the code makes into a scratch folder, and that
// folder, emptied before every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// Installs the quiet services (once per process) and empties the scratch
// folder. Every target calls it first.
void BeginFuzzInput();

// Drops what the input left in the logs, so that an input ends with no
// more allocations than it began with: libFuzzer runs an input a second
// time, scanning for leaks, after every run that allocated more than it
// freed. The libFuzzer entry calls it after each input.
void EndFuzzInput();

// The scratch folder (ends with '/'), made on first use and removed when
// the process ends.
const std::string& FuzzScratchDir();
CString FuzzScratchPath(const char* name);

// Writes the bytes as the whole file; aborts when it cannot (the run
// would test nothing).
void WriteFuzzFile(const CString& path, const uint8_t* data, size_t size);

// Aborts with the reason on stderr: a promise of the code under test was
// broken by this input.
[[noreturn]] void FuzzPromiseBroken(const char* what);
