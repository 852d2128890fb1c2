// Fuzz target for the HTML treatment: the input is a mail's HTML
// (UTF-8), treated whole with the default settings, then again with the
// images shown and all hidden content revealed, as the per-mail actions
// do; the page the view would get is built each time. With the defaults
// the page, read again, must keep nothing that runs or loads (images
// aside, which wait behind their placeholders), and a page treated once
// must come out of a second treatment as it went in.
// Seeds: tests/fixtures/html.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/treated_page_check.h"
#include "htmlview/html_treatment.h"
#include "platform/codepage.h"

namespace {

// The treatment without its marking and image rewriting, which by design
// write into the page what a second run reads differently.
const CHtmlTreatmentSettings& RemovalOnly() {
  static const CHtmlTreatmentSettings settings = [] {
    CHtmlTreatmentSettings s;
    s.detectHide = false;
    s.detectFake = false;
    return s;
  }();
  return settings;
}

}  // namespace

int FuzzHtmlTreatment(const uint8_t* data, size_t size) {
  const std::wstring html = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  static const CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  const std::wstring page = t.TreatMail(html, size % 2 == 0);
  const std::string live = treated_page_check::FindLiveContent(page);
  if (!live.empty()) FuzzPromiseBroken(("the treated page keeps " + live).c_str());

  CHtmlTreatment removal(RemovalOnly());
  removal.m_bShowImages = true;
  std::wstring once = removal.TreatMail(html, false);
  std::wstring twice = removal.TreatMail(once, false);
  // A page in quirks mode may be put in standards mode by the second run
  // (the normalisation reads the page's length), which builds another
  // tree: then the third run must change nothing.
  if (!once.starts_with(L"<!DOCTYPE") && twice.starts_with(L"<!DOCTYPE")) {
    once = std::move(twice);
    twice = removal.TreatMail(once, false);
  }
  // The image rewriting reads a source address up to its first blank,
  // which a second run then finds inside the value: image attributes are
  // left out of this comparison.
  using treated_page_check::WithoutImageAttributes;
  if (WithoutImageAttributes(treated_page_check::WithoutDocType(once)) !=
      WithoutImageAttributes(treated_page_check::WithoutDocType(twice))) {
    FuzzPromiseBroken("a treated page changed when it was treated again");
  }

  t.m_bShowImages = true;
  t.m_bRevealAll = true;
  (void)t.TreatMail(html, false);
  return 0;
}
