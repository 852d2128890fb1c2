// The settings schema: binds every member of CAppSettings (app/app_settings.h)
// to its section and key of "Qulon.ini" or "Time.ini", with its type, its
// default (a literal, or computed from the screen and font metrics), its
// read-only or no-save flag and its change-test groups, and binds the list
// sections to the record arrays. The registration order is the order in
// which the files are written. Beside the binding: the start-up steps that
// move, migrate and complete values after the files were read, and the
// copies handed to the lower layers.
//
// Everything here runs on the GUI thread during start-up (the fills also
// whenever the settings change); nothing takes a lock.
#pragma once

#include <functional>
#include <memory>

#include "app/app_settings.h"
#include "core/ini_file.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CScheduleArray;
class CNetworkAddressArray;
class CRasEntryArray;
class CMailAccountArray;
struct CMailModelSettings;
struct CAccessSettings;

// The change-test groups. A window or settings page asks its group whether
// any of its values changed since the file was last loaded or saved.
enum class ESettingsGroup : int {
  LastAccess,   // every key of "Time.ini"
  Program,      // [Settings] Version, AttachmentSaveDir, LimitBodyLines, DecodeWorkMemory
  ConfigSheet,  // [Settings] Config*, Sleeping
  ArrivalList,  // [Settings] Mail*, CutUrlDomain; [Display] tree keys, Information
  MailContents, // [Settings] Contents*; every key of [HtmlMail]
  Timing,       // [Timing]; [AutoConnect] AutoConnect, SenseConnect, UseDialup, UseLan
  LanSense,     // [AutoConnect] Sense*
  RasEntry,     // [AutoConnect] RasEntryName
  Action,       // [Action]
  Option,       // [Option]
  Data,         // [Data]
  Display,      // [Display] fonts, colours, formats; [DateFormatList]
  Message,      // [Message], [MessageList]
  Balloon,      // [Balloon]
  Color,        // [Color]
  SpamList,     // [Spam] the spam list window's keys; [SpamFilterKeywordList]
  SpamOptions,  // [Spam] options, and [Data] SpamLogging as well
  SpamProp,     // [SpamProp]
  TextEditor,   // [TextEditor]
  FindMail,     // [Find] Mail*; [MailFindKeywordList]
  FindSpam,     // [Find] Spam*; [SpamFindKeywordList]
};
constexpr int kSettingsGroupCount = 21;

// The font whose digit width some defaults of [Spam] are multiples of: the
// defaults of [Display] FontNameSpam and FontSizeSpam (tenths of a point),
// which is what those keys hold when the schema binds.
inline constexpr const wchar_t* kSpamListFontName = L"Yu Gothic UI";
constexpr int kSpamListFontSize = 90;

// What the computed defaults are computed from; measured by the caller.
struct CSettingsMetrics {
  int nDpi = 96;                   // the primary monitor's
  int nSpamDigitWidthPixels = 0;   // width of "9" in the spam list font, pixels
  int nSpamDigitWidthTwips = 0;    // the same in twips
  double dProcessorGHz = 0.0;      // for ApplyPatternMatchLimitTime; 0 when unknown
};

// The record arrays of the list sections (not owned; they must outlive the
// settings file's use of them). Load appends to them: bind empty arrays.
struct CSettingsRecordArrays {
  CScheduleArray& scheduleAuto;    // [TimeScheduleAuto]
  CScheduleArray& schedule;        // [TimeSchedule]
  CNetworkAddressArray& networkFilters;  // [NetworkFilter]
  CRasEntryArray& rasEntries;      // [RasEntry]
  CMailAccountArray& accounts;     // [MailAccount]
};

// The text [Settings] Version and [Action] MailerFile / SoundFile hold
// until start-up decides them.
inline constexpr const wchar_t* kSettingsNullText = L"NULL";

class CSettingsSchema {
 public:
  CSettingsSchema();
  ~CSettingsSchema();
  CSettingsSchema(const CSettingsSchema&) = delete;
  CSettingsSchema& operator=(const CSettingsSchema&) = delete;

  // Registers every section and key of both files (each CIniFile empty,
  // owned by the caller, with its path set or set later), sets every member
  // of settings to its default and fills the groups. Call once; settings,
  // the arrays and this object must outlive the files.
  void Bind(CIniFile& settingsFile, CIniFile& lastAccessFile, CAppSettings& settings,
            const CSettingsRecordArrays& records, const CSettingsMetrics& metrics);

  CIniKeyGroup& Group(ESettingsGroup group) { return m_groups[static_cast<int>(group)]; }
  const CIniKeyGroup& Group(ESettingsGroup group) const { return m_groups[static_cast<int>(group)]; }

 private:
  CIniKeyGroup m_groups[kSettingsGroupCount];
  // The account array reads and writes its rows through this.
  std::unique_ptr<IIniRecordArray> m_pAccountRows;
};

// -1 is absent in all three. A present old value replaces newValue; with
// both absent a fallback other than -1 does; otherwise nothing changes.
void MigrateOldValue(int oldValue, int& newValue, int fallback);

// After "Time.ini" was read: the values the settings file still holds in
// their older places move to "Time.ini" ([Timing] LastAccess, the two
// [Counter] counters, [Spam] SaveTimeSpam and SaveTimeDelete), with now
// minus one day or 0 where neither file had one.
void MigrateOldLocations(CAppSettings& settings, CTime now);

// The settings of older program versions (storedVersion: the program data
// version of the last start, 0 when none): the frequency rows shifted
// before 0x308, the action switches of before 0x404 taken from their old
// keys where the file had them.
void MigrateSettingsByVersion(CAppSettings& settings, int storedVersion);

// [Spam] PatternMatchLimitTime for a processor of ghz: when the file did
// not hold the key and the processor runs at 1 GHz or more,
// min(current, max(3, trunc(10 / ghz))); else current.
int PatternMatchLimitTimeFor(int current, BOOL absentFromFile, double ghz);
// The same on the bound member (absent: its key was not loaded).
void ApplyPatternMatchLimitTime(CAppSettings& settings, const CIniFile& settingsFile, double ghz);

// Empty [Spam] ImportFile / ExportFile become documentsFolder (with its
// trailing separator) + "SpmList.txt".
void SetSpamFileDefaults(CAppSettings& settings, const CString& documentsFolder);

// What SetStartupDefaults asks of the system; an empty function does
// nothing or finds nothing.
struct CStartupDefaultsProbe {
  // An existing sound file for new mail, or empty.
  std::function<CString()> findDefaultSound;
  // The mail program to start, or empty.
  std::function<CString()> findMailProgram;
  // The dial-up entries refreshed from the system (only when its library loaded).
  std::function<void()> refreshDialupEntries;
  // The LAN sense's local addresses filled (only when it loaded and has none).
  std::function<void()> loadLocalAddresses;
};
// [Action] SoundFile and MailerFile still "NULL" are decided (the sound
// switch goes on with a sound found), the dial-up entries are refreshed,
// and an empty [AutoConnect] RasEntryName takes the first entry's name.
void SetStartupDefaults(CAppSettings& settings, const CRasEntryArray& rasEntries,
                        const CStartupDefaultsProbe& probe);

// The lower layers' copies: every field bound to a key is set; the others
// (given by the caller: the cipher key text, ...) stay as they are.
void FillMailModelSettings(const CAppSettings& settings, CMailModelSettings& out);
void FillAccessSettings(const CAppSettings& settings, CAccessSettings& out);
