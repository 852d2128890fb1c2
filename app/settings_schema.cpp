#include "app/settings_schema.h"

#include "access/access_settings.h"
#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "mailmodel/mail_model_settings.h"

CSettingsSchema::CSettingsSchema() = default;
CSettingsSchema::~CSettingsSchema() = default;

void CSettingsSchema::Bind(CIniFile&, CIniFile&, CAppSettings&, const CSettingsRecordArrays&,
                           const CSettingsMetrics&) {}

void MigrateOldValue(int oldValue, int& newValue, int fallback) {
  if (oldValue != -1)
    newValue = oldValue;
  else if (newValue == -1 && fallback != -1)
    newValue = fallback;
}

void MigrateOldLocations(CAppSettings&, CTime) {}
void MigrateSettingsByVersion(CAppSettings&, int) {}
int PatternMatchLimitTimeFor(int current, BOOL, double) { return current; }
void ApplyPatternMatchLimitTime(CAppSettings&, const CIniFile&, double) {}
void SetSpamFileDefaults(CAppSettings&, const CString&) {}
void SetStartupDefaults(CAppSettings&, const CRasEntryArray&, const CStartupDefaultsProbe&) {}
void FillMailModelSettings(const CAppSettings&, CMailModelSettings&) {}
void FillAccessSettings(const CAppSettings&, CAccessSettings&) {}
