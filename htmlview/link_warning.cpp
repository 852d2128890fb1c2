/*
 * Reduces a link to its warning bits, hands the caller all of them, and words just those inside
 * kFakeMask through one shared treatment.
 */
#include "htmlview/link_warning.h"

#include "htmlview/html_treatment.h"

std::wstring GetLinkWarningReasons(const std::wstring& link, DWORD* flags) {
  const DWORD bits = CHtmlTreatment::GetUrlWarningFlags(link);
  if (flags) *flags = bits;
  if ((bits & kFakeMask) == 0) return {};
  static const CHtmlTreatmentSettings settings;
  static const CHtmlTreatment treatment(settings);
  std::wstring text, kind;
  treatment.GetHiddenReasonText(nullptr, bits & kFakeMask, text, kind);
  return text;
}
