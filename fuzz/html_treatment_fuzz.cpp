// libFuzzer target for the HTML treatment: the input is a mail's HTML
// (UTF-8), treated whole with the default settings, then again with the
// images shown and all hidden content revealed, as the per-mail actions
// do; the page the view would get is built each time.
// Seeds: tests/fixtures/html/*.html.
//
// Not built by CMake. Build the libraries with clang and coverage, then
// link this file against them:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BENCH=OFF \
//     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
//   ninja -C build-fuzz htmlview
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. fuzz/html_treatment_fuzz.cpp \
//     build-fuzz/htmlview/libhtmlview.a build-fuzz/mailmodel/libmailmodel.a build-fuzz/core/libcore.a \
//     build-fuzz/platform/libplatform.a -lgumbo -larchive -lpcre2-8 -lpcre2-16 -lpcre2-32 -lcrypto -lpthread \
//     -o html_treatment_fuzz
//   ./html_treatment_fuzz -max_len=65536 corpus/ tests/fixtures/html/
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmlview/html_treatment.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring html = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  static const CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  (void)t.TreatMail(html, size % 2 == 0);
  t.m_bShowImages = true;
  t.m_bRevealAll = true;
  (void)t.TreatMail(html, false);
  return 0;
}
