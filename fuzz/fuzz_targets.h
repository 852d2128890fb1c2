// The entry points of the fuzz targets, one per reader of outside data.
// Each takes one input, never throws, and returns 0; a fault it finds is a
// crash or a sanitizer report, and a broken promise (a round trip that
// loses data) is an abort. libFuzzer calls them through
// fuzz/libfuzzer_main.cpp; the replay test of the ordinary suite calls the
// same functions on every stored input, so a fixed fault stays fixed in a
// build without clang.
//
// Threads: one call at a time (the targets share a scratch folder).
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzMailDecoder(const uint8_t* data, size_t size);
int FuzzMailParser(const uint8_t* data, size_t size);
int FuzzSpamList(const uint8_t* data, size_t size);
int FuzzSettingsFile(const uint8_t* data, size_t size);
int FuzzDataFileArrived(const uint8_t* data, size_t size);
int FuzzDataFileDeleted(const uint8_t* data, size_t size);
int FuzzDataFileAdd(const uint8_t* data, size_t size);
int FuzzArchiveListing(const uint8_t* data, size_t size);
int FuzzPop3Receive(const uint8_t* data, size_t size);
int FuzzHtmlToText(const uint8_t* data, size_t size);
int FuzzHtmlTreatment(const uint8_t* data, size_t size);
