// Fuzz target for the HTML treatment: the input is a mail's HTML
// (UTF-8), treated whole with the default settings, then again with the
// images shown and all hidden content revealed, as the per-mail actions
// do; the page the view would get is built each time.
// Seeds: tests/fixtures/html.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_targets.h"
#include "htmlview/html_treatment.h"
#include "platform/codepage.h"

int FuzzHtmlTreatment(const uint8_t* data, size_t size) {
  const std::wstring html = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  static const CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  (void)t.TreatMail(html, size % 2 == 0);
  t.m_bShowImages = true;
  t.m_bRevealAll = true;
  (void)t.TreatMail(html, false);
  return 0;
}
