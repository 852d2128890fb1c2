#include "app/settings_schema.h"

#include <algorithm>
#include <vector>

#include "access/access_settings.h"
#include "access/mail_account_array.h"
#include "access/ras_entry.h"
#include "app/settings_table.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_model_settings.h"

namespace {

// The accounts keep their rows' code (password cipher, problem codes) on
// CMailAccount; the array itself is no record array of the settings file.
// A row that does not read whole makes no account: half an account (no
// server, a cut address) would be taken for the user's own and saved so.
class CMailAccountIniRows : public IIniRecordArray {
 public:
  explicit CMailAccountIniRows(CMailAccountArray& accounts) : m_accounts(accounts) {}

  void RemoveAllIniRecords() override { m_accounts.DeleteAll(); }
  void AddIniRecord(CIniRowReader& row) override {
    auto account = std::make_unique<CMailAccount>();
    if (!account->ReadIniRow(row)) {
      row.Reject();
      return;
    }
    m_accounts.Add(account.release());
  }
  int GetIniRecordCount() const override { return static_cast<int>(m_accounts.GetSize()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override { m_accounts.GetAt(index)->WriteIniRow(row); }

 private:
  CMailAccountArray& m_accounts;
};

constexpr int kOneDaySeconds = 24 * 60 * 60;

}  // namespace

CSettingsSchema::CSettingsSchema() = default;
CSettingsSchema::~CSettingsSchema() = default;

void CSettingsSchema::Bind(CIniFile& settingsFile, CIniFile& lastAccessFile, CAppSettings& settings,
                           const CSettingsRecordArrays& records, const CSettingsMetrics& metrics) {
  m_pAccountRows = std::make_unique<CMailAccountIniRows>(records.accounts);
  const std::vector<CSettingsKeyRow> rows = BuildSettingsKeyTable(settings, records, *m_pAccountRows);
  CIniSection* current[2] = {nullptr, nullptr};
  for (const CSettingsKeyRow& row : rows) {
    const bool last = row.file == ESettingsFile::LastAccess;
    CIniFile& file = last ? lastAccessFile : settingsFile;
    CIniSection*& section = current[last ? 1 : 0];
    if (row.flags & kSettingsRowList) {
      file.AddSection(new CIniSection(row.section, row.records));
      section = nullptr;
      continue;
    }
    if (!section || section->GetName() != row.section) {
      const BOOL noSave = (row.flags & kSettingsRowNoSave) ? TRUE : FALSE;
      section = file.AddSection(new CIniSection(row.section, noSave));
    }
    CIniKeyGroup* group = row.group >= 0 ? &m_groups[row.group] : nullptr;
    CIniKeyGroup* group2 = row.group2 >= 0 ? &m_groups[row.group2] : nullptr;
    CIniKey* key = nullptr;
    if (row.flags & kSettingsRowReadOnly)
      key = section->AddHiddenIntKey(group, row.key, *row.pInt);
    else if (row.pText)
      section->AddStringKey(group, row.key, *row.pText, row.strDefault, group2);
    else
      key = section->AddIntKey(group, row.key, *row.pInt, row.ComputeDefault(metrics), group2);
    // Every number is brought into its range as it is loaded, so that no
    // reader of the settings ever sees one outside it.
    if (key) key->SetRange(row.range.nMin, row.range.nMax, row.range.outside);
  }
  // A text key compares against empty text until it is loaded: its
  // default is the baseline of the change tests, as an integer's is.
  settingsFile.RememberAll();
  lastAccessFile.RememberAll();
}

void MigrateOldValue(int oldValue, int& newValue, int fallback) {
  if (oldValue != -1)
    newValue = oldValue;
  else if (newValue == -1 && fallback != -1)
    newValue = fallback;
}

void MigrateOldLocations(CAppSettings& settings, CTime now) {
  // Times in the files are 32-bit.
  const int yesterday = static_cast<int>(now.GetTime() - kOneDaySeconds);
  CLastAccessSettings& last = settings.lastAccess;
  MigrateOldValue(settings.timing.m_nLastAccessOld, last.m_nLastAccess, yesterday);
  MigrateOldValue(settings.counter.m_nArrivalMailTodayOld, last.m_nArrivalMailToday, 0);
  MigrateOldValue(settings.counter.m_nDeletedSpamMailTodayOld, last.m_nDeletedSpamMailToday, 0);
  MigrateOldValue(settings.spam.m_nSaveTimeSpamOld, last.m_nSaveTimeSpam, yesterday);
  MigrateOldValue(settings.spam.m_nSaveTimeDeleteOld, last.m_nSaveTimeDelete, yesterday);
  // [Option] DeletedMailKeepTime, DeletedMailKeepCount and Logging are
  // bound to the members of their [Data] twins: nothing to move.
}

void MigrateSettingsByVersion(CAppSettings& settings, int storedVersion) {
  if (storedVersion != 0 && storedVersion < 0x308) {
    // A frequency row was inserted at index 8.
    if (settings.timing.m_nFrequency >= 8) ++settings.timing.m_nFrequency;
    if (settings.timing.m_nFrequencyAuto >= 8) ++settings.timing.m_nFrequencyAuto;
  }
  if (storedVersion >= 0x404) return;
  CActionSettings& a = settings.action;
  const struct {
    BOOL& on;
    int old;
  } moves[] = {{a.m_bMessage, a.m_nMessageAuto},
               {a.m_bDisp, a.m_nDispAuto},
               {a.m_bSound, a.m_nSoundAuto},
               {a.m_bMailer, a.m_nMailerAuto},
               {a.m_bApp, a.m_nAppAuto}};
  for (const auto& move : moves) {
    // An old key the file did not have holds -1; taking that would switch
    // the action on at every first start.
    if (move.on == 0 && move.old != -1) move.on = move.old;
  }
}

int PatternMatchLimitTimeFor(int current, BOOL absentFromFile, double ghz) {
  if (!absentFromFile || !(ghz >= 1.0)) return current;
  const int forSpeed = std::max(3, static_cast<int>(10.0 / ghz));
  return std::min(current, forSpeed);
}

void ApplyPatternMatchLimitTime(CAppSettings& settings, const CIniFile& settingsFile, double ghz) {
  int& limit = settings.spam.m_nPatternMatchLimitTime;
  const CIniKey* key = settingsFile.FindKey(&limit);
  limit = PatternMatchLimitTimeFor(limit, key ? key->IsNotLoaded() : TRUE, ghz);
}

void SetSpamFileDefaults(CAppSettings& settings, const CString& documentsFolder) {
  CString folder = documentsFolder;
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'/') folder += L'/';
  if (settings.spam.m_strImportFile.IsEmpty()) settings.spam.m_strImportFile = folder + L"SpmList.txt";
  if (settings.spam.m_strExportFile.IsEmpty()) settings.spam.m_strExportFile = folder + L"SpmList.txt";
}

void SetStartupDefaults(CAppSettings& settings, const CRasEntryArray& rasEntries,
                        const CStartupDefaultsProbe& probe) {
  CActionSettings& a = settings.action;
  if (a.m_strSoundFile == kSettingsNullText) {
    const CString sound = probe.findDefaultSound ? probe.findDefaultSound() : CString();
    a.m_strSoundFile = sound;
    if (!sound.IsEmpty()) a.m_bSound = TRUE;
  }
  if (a.m_strMailerFile == kSettingsNullText)
    a.m_strMailerFile = probe.findMailProgram ? probe.findMailProgram() : CString();
  if (probe.refreshDialupEntries) probe.refreshDialupEntries();
  if (probe.loadLocalAddresses) probe.loadLocalAddresses();
  CString& rasName = settings.autoConnect.m_strRasEntryName;
  if (rasName.IsEmpty() && rasEntries.GetSize() > 0 && rasEntries.GetAt(0))
    rasName = rasEntries.GetAt(0)->m_strEntryName;
}

void FillMailModelSettings(const CAppSettings& settings, CMailModelSettings& out) {
  out.nDeletedMailKeepTime = settings.data.m_nDeletedMailKeepTime;
  out.strAttachmentSaveDir = settings.general.m_strAttachmentSaveDir;
  out.nLimitBodyLines = settings.general.m_nLimitBodyLines;
  out.dwDecodeWorkMemory = static_cast<DWORD>(settings.general.m_nDecodeWorkMemory);
  out.bContentsMultipart = settings.general.m_bContentsMultipart;
  out.bPrioritizeInfoHtmlText = settings.option.m_bPrioritizeInfoHtmlText;
  out.bHtmlDetectFakeByTrickChar = settings.htmlMail.m_bHtmlDetectFakeByTrickChar;
  out.bHtmlDetectFakeByUrlRedirect = settings.htmlMail.m_bHtmlDetectFakeByUrlRedirect;
  const CSpamSettings& spam = settings.spam;
  out.bDeleteSpamMail = spam.m_bDeleteSpamMail;
  out.nPatternMatchLimitTime = spam.m_nPatternMatchLimitTime;
  out.bMatchStopInAttach = spam.m_bMatchStopInAttach;
  out.bCommentUpdateSubject = spam.m_bCommentUpdateSubject;
  out.bSpamClean = spam.m_bClean;
  out.nSpamCleanPeriod = spam.m_nCleanPeriod;
}

void FillAccessSettings(const CAppSettings& settings, CAccessSettings& out) {
  out.nTimeoutSeconds = settings.option.m_nTimeout;
  out.bUseLan = settings.autoConnect.m_bUseLan;
  out.bSpamLogging = settings.data.m_bSpamLogging;
  out.nDeletedMailKeepCount = settings.data.m_nDeletedMailKeepCount;
}
