// The rows of the settings schema: one per key or list section, in
// registration order, built over one CAppSettings. CSettingsSchema::Bind
// registers them; the tests read them to see what is bound where.
#pragma once

#include <vector>

#include "app/app_settings.h"
#include "app/settings_schema.h"
#include "platform/cstring.h"

enum class ESettingsFile { Settings, LastAccess };

// How a key's default is found: the literal, or trunc(DPI x 0.01 x factor),
// or factor x the width of the spam list font's digit in pixels / twips.
enum class ESettingsDefault { Literal, DpiPercent, DigitPixels, DigitTwips };

// The values a number key takes from the file: min to max, both included,
// and what a value outside them (or a text that is no number) becomes.
struct CSettingsRange {
  int nMin = 0;
  int nMax = 0;
  EIniOutOfRange outside = EIniOutOfRange::Clamp;
};

constexpr int kSettingsRowReadOnly = 0x1;  // read when present, never written; default -1
constexpr int kSettingsRowNoSave = 0x2;    // its section is read but never written
constexpr int kSettingsRowList = 0x4;      // a list section: records, no key

struct CSettingsKeyRow {
  ESettingsFile file = ESettingsFile::Settings;
  CString section;
  CString key;             // empty for a list section
  int* pInt = nullptr;     // exactly one of pInt, pText, records is set
  CString* pText = nullptr;
  IIniRecordArray* records = nullptr;
  ESettingsDefault rule = ESettingsDefault::Literal;
  int nDefault = 0;        // the literal, or the factor of the rule
  CString strDefault;
  int flags = 0;
  int group = -1;          // ESettingsGroup, -1 none
  int group2 = -1;
  CSettingsRange range;    // number keys only

  // The default as it is at these metrics.
  int ComputeDefault(const CSettingsMetrics& metrics) const;
};

// accountRows: the adapter the MailAccount section is bound to.
std::vector<CSettingsKeyRow> BuildSettingsKeyTable(CAppSettings& settings, const CSettingsRecordArrays& records,
                                                   IIniRecordArray& accountRows);
