/*
 * Builds the ordered table of rows that CSettingsSchema::Bind walks to register the keys and list
 * sections of both settings files, and works out the defaults that depend on screen or font
 * measurements. A builder holds the current file and section, and the helper functions append rows
 * that point straight into the caller's settings object. Row order is the order of registration,
 * so the rows of one section have to stay together. The rows only describe: Bind creates the keys,
 * applies the defaults and sets the ranges. Many defaults come from the mail and access layers'
 * own structures, which Bind's callers later fill back from the same members.
 */
#include "app/settings_table.h"

#include <climits>

#include "access/access_settings.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/access_planner.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_model_settings.h"

// The rule decides what nDefault means: the default itself, or a factor for one of the
// measurements. Bind calls this for writable integer rows only; text rows use strDefault, and
// read-only rows are registered without a default.
int CSettingsKeyRow::ComputeDefault(const CSettingsMetrics& metrics) const {
  switch (rule) {
    case ESettingsDefault::Literal:
      return nDefault;
    // The factor is a percentage of the DPI value. Multiplying before dividing keeps the fraction:
    // at 144 DPI a factor of 450 gives 64800 / 100 = 648, while 450 / 100 taken first would give 4
    // and then 576. The product is formed in long long, so it cannot overflow an int.
    case ESettingsDefault::DpiPercent:
      // In integers: trunc(DPI x 0.01 x n) without the rounding of a
      // binary 0.01 (96 x 0.01 x 450 must be 432, not 431).
      return static_cast<int>(static_cast<long long>(metrics.nDpi) * nDefault / 100);
    // The factor is a number of digits. With a digit 7 pixels wide, a factor of 21 gives 147
    // pixels. An unmeasured width of 0 makes the default 0.
    case ESettingsDefault::DigitPixels:
      return nDefault * metrics.nSpamDigitWidthPixels;
    // The same count in twips, for list columns: a digit of 105 twips and a factor of 13 give
    // 1365. Pixels and twips are measured separately, so no conversion or rounding happens here.
    case ESettingsDefault::DigitTwips:
      return nDefault * metrics.nSpamDigitWidthTwips;
  }
  // Reached only for a rule value without a case above; the number then counts as a literal.
  return nDefault;
}

namespace {

using G = ESettingsGroup;

// The layers' own defaults, so that no default is written twice.
const CMailModelSettings kMailModelDefaults{};
// Taken from the structure that FillAccessSettings later fills, so changing an initializer there
// also changes the default of the key bound here.
const CAccessSettings kAccessDefaults{};

using R = CSettingsRange;
// Asks for the key's default when a stored value is out of range. Ranges that leave out the third
// member take whatever CSettingsRange initializes it to.
constexpr EIniOutOfRange kToDefault = EIniOutOfRange::Default;

// --- the ranges ---------------------------------------------------------------------
// Where a settings window offers a range, the key takes that range; the
// others take what the value's reader can use and keep their defaults.

constexpr R kFlag{0, 1};
constexpr R kColor{0, 0xFFFFFF};  // COLORREF: 0x00BBGGRR
// A window's corner on the screen (the display's coordinates are 16-bit);
// -1 is "not stored", and so is a value outside.
constexpr R kPosition{-32768, 32767, kToDefault};
// A window's or pane's width or height in pixels; -1 "not stored".
constexpr R kExtent{-1, 32767, kToDefault};
// A list column's width in twips (15 to the pixel at 96 DPI); -1 flexible.
constexpr R kColumnTwips{-1, 32767 * 15, kToDefault};
// Times are 32-bit seconds since 1970 and counts of mails; -1 is none.
constexpr R kTime{-1, INT_MAX};
constexpr R kCount{-1, INT_MAX};
// The low 32 bits of a file's time, only ever compared with the file's.
constexpr R kStamp{INT_MIN, INT_MAX};
// An older version's action switch: -1 when the file had none.
constexpr R kOldSwitch{-1, 1};

// [Settings]: the body is cut after this many line entries (a line and its
// break each), and one decoded attachment gets at most this many bytes.
constexpr R kLimitBodyLines{2, 1000000};
// 1 MiB to 1 GiB. The upper bound has to stay below 1 << 31, because the member is a signed int
// that FillMailModelSettings casts to DWORD; a negative value would turn into a huge limit.
constexpr R kDecodeWorkMemory{1 << 20, 1 << 30};
// A zero-based page index, so the last valid value is one less than the count. The range follows
// when a page is added.
constexpr R kConfigPage{0, kConfigPageCount - 1};
constexpr R kContentsView{0, 2};  // the mail window's three tabs
// [HtmlMail]: the pages of the HTML mail settings sheet; the image-hiding
// run length and the too-small font size as their spin edits step.
constexpr R kMailHtmlPage{0, 3};
constexpr R kFnameLen{0, 100};
constexpr R kTooSmallFontSize{1, 5};
// [Timing]: the three planning modes, the frequency table's rows, the
// interval editor's 1 minute to 240:59, the sense delay's spin values.
constexpr R kPlanningMode{0, 2};
// The files store the row's position in the frequency table, not its interval. Inserting a row
// therefore changes the meaning of stored values, which is why MigrateSettingsByVersion shifts
// indexes from 8 upwards for files before 0x308.
constexpr R kFrequencyRow{0, kFrequencyRowCount - 1};
// The maximum is the longest time the two parts can express, in minutes: 240 x 60 + 59 = 14459.
constexpr R kIntervalMinutes{1, kIntervalHourMax * 60 + kIntervalMinuteMax};
constexpr R kSenseDelaySeconds{1, 900};
constexpr R kPort{0, 65535};
// [Action]: the sound's repeat count (-1 endless) and volume.
constexpr R kSoundLoop{-1, 10};
constexpr R kPercent{0, 100};
// [Display]: sizes in tenths of a point as the view page takes them; the
// header pane's rows; the zooms the view page offers.
constexpr R kFontSize{70, 120};
constexpr R kCompactLines{1, 6};
constexpr R kHtmlScale{30, 300};
constexpr R kToolbarScale{100, 150};
// [Message]: the message window's sizes, alignment (0 centre, 1 left,
// 4 right), blink period and transparency as its sliders set them.
constexpr R kMessagePoint{10, 200};
constexpr R kMessageAlign{0, 4};
constexpr R kBlinkMilliseconds{200, 1800};
constexpr R kAlphaPercent{10, 90};
// [Balloon]: the turning times, the width limit (-1 the default width),
// the icon (-1 the user's image).
constexpr R kTurningSeconds{1, 60};
constexpr R kTurningScrollMilliseconds{1, 100};
constexpr R kBalloonWidth{-1, 1000};
constexpr R kBalloonIcon{-1, 7};
// A number of used entries, not an index, so the full array size is a valid value.
constexpr R kHistoryCountRange{0, kColorHistoryCount};
// [Option] and [Data]: the time-outs as the option page offers them; the
// deleted mail kept as the data page offers it; the logs' generations,
// sizes in KB and days.
constexpr R kTimeoutSeconds{5, 180};
constexpr R kDisconnectWaitSeconds{5, 3600};
constexpr R kKeepDays{0, 1825};
constexpr R kKeepCount{100, 5000};
constexpr R kLogGenerations{0, 99};
// The upper bound of 1 << 20 KB is 1 GiB, and still fits an int when multiplied by 1024.
constexpr R kLogSizeKB{1, 1 << 20};
constexpr R kLogDays{0, 3650};
// [Spam] and [SpamProp]: the sort column, the pattern time limit and the
// clean-up period as the spam options offer them, the editors' two modes.
constexpr R kSortColumn{0, kSpamColumnCount};
constexpr R kPatternLimitSeconds{1, 60};
constexpr R kCleanPeriodDays{1, 1825};
constexpr R kEditMode{0, 1};
// [Find]: the search places (0x100, 0x200, 0x400) with the direction bits.
constexpr R kFindFlags{0, 0x7FF};

// Collects rows while remembering the file, section and section flags that apply to the next key.
// The methods that add a key return a reference into the vector; it is good only until another row
// is added, since growth may move the rows.
class CTableBuilder {
 public:
  explicit CTableBuilder(std::vector<CSettingsKeyRow>& rows) : m_rows(rows) {}

  // Changes the file only. The section name and flags stay as they were, so a Section call has to
  // follow before the next key is added.
  CTableBuilder& File(ESettingsFile file) {
    m_file = file;
    return *this;
  }
  // Adds no row by itself: a section without keys never reaches Bind. The flags are replaced, not
  // merged, so leaving them out ends the no-save state of the section before. Bind starts a new
  // CIniSection whenever the name changes, so going back to an earlier section would register it a
  // second time.
  CTableBuilder& Section(const wchar_t* name, int flags = 0) {
    m_strSection = name;
    m_nSectionFlags = flags;
    return *this;
  }

  // Keeps the address of the member, which becomes the key's storage in Bind; the settings object
  // must therefore stay in place as long as the files use it. The member itself is not touched
  // here.
  CSettingsKeyRow& Int(const CString& key, int& member, int def, const R& range, G group, int group2 = -1) {
    CSettingsKeyRow& row = Add(key, group, group2);
    row.pInt = &member;
    row.nDefault = def;
    row.range = range;
    return row;
  }
  // A switch is an ordinary integer key limited to 0 and 1. Members with more states, such as the
  // sound's repeat count, have to go through Int.
  CSettingsKeyRow& Flag(const CString& key, int& member, int def, G group, int group2 = -1) {
    return Int(key, member, def, kFlag, group, group2);
  }
  CSettingsKeyRow& Color(const CString& key, int& member, int def, G group) {
    return Int(key, member, def, kColor, group);
  }
  // Setting pText is what makes Bind take the row for a text key. The range stays unused, because
  // Bind sets ranges on integer keys only.
  CSettingsKeyRow& Text(const CString& key, CString& member, const CString& def, G group, int group2 = -1) {
    CSettingsKeyRow& row = Add(key, group, group2);
    row.pText = &member;
    row.strDefault = def;
    return row;
  }
  // Passes the factor through nDefault and then sets the rule that tells ComputeDefault how to use
  // it. The range applies to the computed result, not to the factor.
  CSettingsKeyRow& Computed(const CString& key, int& member, ESettingsDefault rule, int factor, const R& range,
                            G group) {
    CSettingsKeyRow& row = Int(key, member, factor, range, group);
    row.rule = rule;
    return row;
  }
  // An older place of a value: -1 unless the file has it, never written.
  CSettingsKeyRow& ReadOnly(const CString& key, int& member, const R& range, int group) {
    // The group passed here is only a placeholder: Add wants a G, while this method's int may also
    // be kGroupNone, so the next line overwrites it.
    CSettingsKeyRow& row = Add(key, G::Program, -1);
    row.group = group;
    row.pInt = &member;
    // The migration functions read -1 as "the file had no such key". Any range given to a
    // read-only row therefore has to admit -1, as kTime, kCount, kStamp and kOldSwitch do.
    row.nDefault = -1;
    row.range = range;
    // Added to the flags taken over from the section, so a key in a no-save section keeps both.
    // Bind looks at the no-save flag when it creates the section and at this one when it creates
    // the key.
    row.flags |= kSettingsRowReadOnly;
    return row;
  }
  // One row stands for a whole list section, whose content the record array reads and writes
  // itself. It has no key, member or group, and it bypasses Add, so the current section stays
  // unchanged. Only the array's address is kept; the array must outlive the settings file's use of
  // it.
  void List(const wchar_t* name, IIniRecordArray& records) {
    CSettingsKeyRow row;
    row.file = m_file;
    row.section = name;
    row.records = &records;
    row.flags = kSettingsRowList;
    m_rows.push_back(row);
  }

 private:
  // Every key row starts here, so file, section and flags are stamped in one place. A group2 of -1
  // means no second group; Bind turns negative group numbers into null pointers.
  CSettingsKeyRow& Add(const CString& key, G group, int group2) {
    CSettingsKeyRow row;
    row.file = m_file;
    row.section = m_strSection;
    row.key = key;
    row.flags = m_nSectionFlags;
    row.group = static_cast<int>(group);
    row.group2 = group2;
    m_rows.push_back(row);
    return m_rows.back();
  }

  // The caller's vector, not owned; it must outlive the builder.
  std::vector<CSettingsKeyRow>& m_rows;
  ESettingsFile m_file = ESettingsFile::Settings;
  CString m_strSection;
  int m_nSectionFlags = 0;
};

// Makes the key name for an index. The pattern sets the padding: "Keyword%02d" with 7 gives
// Keyword07, "ColumnWidth%d" gives ColumnWidth7. The names are what a stored file is matched by,
// so a pattern cannot change without losing the stored values.
CString Numbered(const wchar_t* pattern, int n) {
  CString name;
  name.Format(pattern, n);
  return name;
}

// The first part becomes a CString because two plain character pointers cannot be added. An empty
// second part leaves the name as it is.
CString Joined(const wchar_t* a, const wchar_t* b) { return CString(a) + b; }

// The numbered text keys Keyword00.. of a list section; the first
// defaults given, the rest empty.
void AddNumberedTexts(CTableBuilder& t, const wchar_t* pattern, CString (&members)[kSettingsListKeyCount],
                      std::initializer_list<const wchar_t*> defaults, G group) {
  // Defaults are handed out in order, one to a key, until the list runs out. An empty list makes
  // every key default to empty text, and defaults beyond the number of keys would be ignored.
  auto it = defaults.begin();
  for (int i = 0; i < kSettingsListKeyCount; ++i) {
    CString def = it != defaults.end() ? CString(*it++) : CString();
    t.Text(Numbered(pattern, i), members[i], def, group);
  }
}

// For keys that no window or page watches for changes.
constexpr int kGroupNone = -1;
// An int rather than a G, because the second group parameter is an int in which -1 means none.
constexpr int kGroupSpamOptions = static_cast<int>(G::SpamOptions);

// The section names here also occur in the settings file; Bind tracks the current section of each
// file separately, so they do not mix. The defaults of -1 let MigrateOldLocations tell a value
// that was never stored from a real one.
void AddLastAccessFile(CTableBuilder& t, CLastAccessSettings& s) {
  t.File(ESettingsFile::LastAccess);
  t.Section(L"Timing");
  t.Int(L"LastAccess", s.m_nLastAccess, -1, kTime, G::LastAccess);
  t.Section(L"Counter");
  t.Int(L"LastExistNewMail", s.m_nLastExistNewMail, -1, kCount, G::LastAccess);
  t.Int(L"LastDeletedSpamMail", s.m_nLastDeletedSpamMail, -1, kCount, G::LastAccess);
  t.Int(L"ArrivalMailToday", s.m_nArrivalMailToday, -1, kCount, G::LastAccess);
  t.Int(L"DeletedSpamMailToday", s.m_nDeletedSpamMailToday, -1, kCount, G::LastAccess);
  t.Section(L"Spam");
  t.Int(L"SaveTimeSpam", s.m_nSaveTimeSpam, -1, kStamp, G::LastAccess);
  t.Int(L"SaveTimeArrival", s.m_nSaveTimeArrival, -1, kStamp, G::LastAccess);
  t.Int(L"SaveTimeDelete", s.m_nSaveTimeDelete, -1, kStamp, G::LastAccess);
}

// Corners default to -1, for "not stored", while most sizes scale with the screen: at 96 DPI the
// mail window gets 450 x 96 / 100 = 432 by 480 pixels, and at 192 DPI twice that.
void AddGeneral(CTableBuilder& t, CGeneralSettings& s) {
  using D = ESettingsDefault;
  t.Section(L"Settings");
  t.Text(L"Version", s.m_strVersion, kSettingsNullText, G::Program);
  t.Text(L"AttachmentSaveDir", s.m_strAttachmentSaveDir, kMailModelDefaults.strAttachmentSaveDir, G::Program);
  t.Int(L"LimitBodyLines", s.m_nLimitBodyLines, kMailModelDefaults.nLimitBodyLines, kLimitBodyLines, G::Program);
  t.Int(L"DecodeWorkMemory", s.m_nDecodeWorkMemory, static_cast<int>(kMailModelDefaults.dwDecodeWorkMemory),
        kDecodeWorkMemory, G::Program);
  t.Int(L"ConfigPosX", s.m_nConfigPosX, -1, kPosition, G::ConfigSheet);
  t.Int(L"ConfigPosY", s.m_nConfigPosY, -1, kPosition, G::ConfigSheet);
  t.Int(L"ConfigPage", s.m_nConfigPage, 0, kConfigPage, G::ConfigSheet);
  t.Flag(L"Sleeping", s.m_bSleeping, 0, G::ConfigSheet);
  t.Int(L"MailPosX", s.m_nMailPosX, -1, kPosition, G::ArrivalList);
  t.Int(L"MailPosY", s.m_nMailPosY, -1, kPosition, G::ArrivalList);
  t.Computed(L"MailPosWidth", s.m_nMailPosWidth, D::DpiPercent, 450, kExtent, G::ArrivalList);
  t.Computed(L"MailPosHeight", s.m_nMailPosHeight, D::DpiPercent, 500, kExtent, G::ArrivalList);
  t.Computed(L"MailInfoHeight", s.m_nMailInfoHeight, D::DpiPercent, 150, kExtent, G::ArrivalList);
  t.Flag(L"CutUrlDomain", s.m_bCutUrlDomain, 1, G::ArrivalList);
  t.Int(L"ContentsPosX", s.m_nContentsPosX, -1, kPosition, G::MailContents);
  t.Int(L"ContentsPosY", s.m_nContentsPosY, -1, kPosition, G::MailContents);
  t.Computed(L"ContentsPosWidth", s.m_nContentsPosWidth, D::DpiPercent, 550, kExtent, G::MailContents);
  t.Computed(L"ContentsPosHeight", s.m_nContentsPosHeight, D::DpiPercent, 600, kExtent, G::MailContents);
  t.Flag(L"ContentsCtrlChar", s.m_bContentsCtrlChar, 1, G::MailContents);
  t.Flag(L"ContentsLineBreak", s.m_bContentsLineBreak, 1, G::MailContents);
  t.Flag(L"ContentsMultipart", s.m_bContentsMultipart, kMailModelDefaults.bContentsMultipart, G::MailContents);
  t.Int(L"ContentsPreferentialView", s.m_nContentsPreferentialView, 0, kContentsView, G::MailContents);
}

void AddHtmlMail(CTableBuilder& t, CHtmlMailSettings& s) {
  const G g = G::MailContents;
  t.Section(L"HtmlMail");
  t.Int(L"HtmlInfoPosX", s.m_nHtmlInfoPosX, -1, kPosition, g);
  t.Int(L"HtmlInfoPosY", s.m_nHtmlInfoPosY, -1, kPosition, g);
  t.Int(L"HtmlInfoPosWidth", s.m_nHtmlInfoPosWidth, -1, kExtent, g);
  t.Int(L"HtmlInfoPosHeight", s.m_nHtmlInfoPosHeight, -1, kExtent, g);
  t.Int(L"MailHtmlPosX", s.m_nMailHtmlPosX, -1, kPosition, g);
  t.Int(L"MailHtmlPosY", s.m_nMailHtmlPosY, -1, kPosition, g);
  t.Int(L"MailHtmlPage", s.m_nMailHtmlPage, 0, kMailHtmlPage, g);
  t.Flag(L"BrowseSameSettings", s.m_bBrowseSameSettings, 0, g);
  // The first browser set uses the plain names, such as Browser, and the second adds a 1, as in
  // Browser1. Raising kBrowserSetCount needs a suffix for each new set: array elements left out
  // would be null pointers and would be passed to Joined.
  const wchar_t* browserSuffix[kBrowserSetCount] = {L"", L"1"};
  const int browseConfirm[kBrowserSetCount] = {1, 0};
  for (int i = 0; i < kBrowserSetCount; ++i) {
    t.Flag(Joined(L"BrowseConfirm", browserSuffix[i]), s.m_bBrowseConfirm[i], browseConfirm[i], g);
    t.Flag(Joined(L"BrowsePrivate", browserSuffix[i]), s.m_bBrowsePrivate[i], 0, g);
    t.Text(Joined(L"Browser", browserSuffix[i]), s.m_strBrowser[i], CString(), g);
    t.Text(Joined(L"BrowserPath", browserSuffix[i]), s.m_strBrowserPath[i], CString(), g);
  }
  t.Flag(L"HtmlTextView", s.m_bHtmlTextView, 0, g);
  t.Flag(L"HtmlImgHideOnOpen", s.m_bHtmlImgHideOnOpen, 1, g);
  t.Flag(L"HtmlImgHideCondOnePixel", s.m_bHtmlImgHideCondOnePixel, 1, g);
  t.Flag(L"HtmlMakeVisible", s.m_bHtmlMakeVisible, 0, g);
  t.Flag(L"HtmlApplyCSS", s.m_bHtmlApplyCSS, 1, g);
  struct CondDefaults {
    int cond, hex, alpha, numeric, chr, fnameLen;
  };
  // One row for each numbered condition set. The first starts with hexadecimal names and a length
  // of 16, the second with letters and digits and a length of 10.
  const CondDefaults cond[kImgHideCondSetCount] = {{1, 1, 0, 0, 1, 16}, {1, 0, 1, 1, 1, 10}};
  for (int i = 0; i < kImgHideCondSetCount; ++i) {
    CString n;
    // The keys count from 1 while the arrays count from 0, so index 0 is stored as
    // HtmlImgHideCond1.
    n.Format(L"%d", i + 1);
    t.Flag(L"HtmlImgHideCond" + n, s.m_bHtmlImgHideCond[i], cond[i].cond, g);
    t.Flag(L"HtmlImgHideCondHex" + n, s.m_bHtmlImgHideCondHex[i], cond[i].hex, g);
    t.Flag(L"HtmlImgHideCondAlpha" + n, s.m_bHtmlImgHideCondAlpha[i], cond[i].alpha, g);
    t.Flag(L"HtmlImgHideCondNumeric" + n, s.m_bHtmlImgHideCondNumeric[i], cond[i].numeric, g);
    t.Flag(L"HtmlImgHideCondChar" + n, s.m_bHtmlImgHideCondChar[i], cond[i].chr, g);
    t.Text(L"HtmlImgHideCondChars" + n, s.m_strHtmlImgHideCondChars[i], L"-_.%@$", g);
    t.Int(L"HtmlImgHideCondFnameLen" + n, s.m_nHtmlImgHideCondFnameLen[i], cond[i].fnameLen, kFnameLen, g);
  }
  t.Flag(L"HtmlDetectFake", s.m_bHtmlDetectFake, 1, g);
  t.Flag(L"HtmlDetectHide", s.m_bHtmlDetectHide, 1, g);
  t.Flag(L"HtmlDetectFakePart", s.m_bHtmlDetectFakePart, 0, g);
  t.Flag(L"HtmlDetectFakeByTrickChar", s.m_bHtmlDetectFakeByTrickChar, kMailModelDefaults.bHtmlDetectFakeByTrickChar,
         g);
  t.Flag(L"HtmlDetectFakeByUrlRedirect", s.m_bHtmlDetectFakeByUrlRedirect,
        kMailModelDefaults.bHtmlDetectFakeByUrlRedirect, g);
  t.Flag(L"HtmlIgnoreHidePreviewText", s.m_bHtmlIgnoreHidePreviewText, 1, g);
  t.Flag(L"HtmlIgnoreHideSignedCard", s.m_bHtmlIgnoreHideSignedCard, 1, g);
  t.Int(L"HtmlDetectHideTooSmallFontSize", s.m_nHtmlDetectHideTooSmallFontSize, 4, kTooSmallFontSize, g);
  // The comma is part of the name files have always held.
  t.Flag(L"HtmlDetectHideInvisibleChar,", s.m_bHtmlDetectHideInvisibleChar, 1, g);
  t.Flag(L"HtmlDetectScript", s.m_bHtmlDetectScript, 1, g);
  t.Flag(L"HtmlDetectExternalCSS", s.m_bHtmlDetectExternalCSS, 1, g);
  t.Flag(L"HtmlDetectExternalResource", s.m_bHtmlDetectExternalResource, 1, g);
  t.Flag(L"HtmlDetectExternalFont", s.m_bHtmlDetectExternalFont, 1, g);
  t.Flag(L"HtmlDetectExternalBackground", s.m_bHtmlDetectExternalBackground, 1, g);
  t.Flag(L"HtmlDisableScript", s.m_bHtmlDisableScript, 1, g);
  t.Flag(L"HtmlDisableExternalCSS", s.m_bHtmlDisableExternalCSS, 1, g);
  t.Flag(L"HtmlDisableExternalResource", s.m_bHtmlDisableExternalResource, 1, g);
  t.Flag(L"HtmlDisableExternalFont", s.m_bHtmlDisableExternalFont, 1, g);
  t.Flag(L"HtmlDisableExternalBackground", s.m_bHtmlDisableExternalBackground, 1, g);
}

// Takes all the settings because its sections reach into three of their parts.
void AddTimingAndConnect(CTableBuilder& t, CAppSettings& all) {
  CTimingSettings& s = all.timing;
  t.Section(L"Timing");
  t.Int(L"Mode", s.m_nMode, 0, kPlanningMode, G::Timing);
  t.Int(L"ModeAuto", s.m_nModeAuto, 0, kPlanningMode, G::Timing);
  t.Int(L"Frequency", s.m_nFrequency, 7, kFrequencyRow, G::Timing);
  t.Int(L"FrequencyAuto", s.m_nFrequencyAuto, 2, kFrequencyRow, G::Timing);
  t.Int(L"Minute", s.m_nMinute, 10, kIntervalMinutes, G::Timing);
  t.Int(L"MinuteAuto", s.m_nMinuteAuto, 1440, kIntervalMinutes, G::Timing);
  t.Flag(L"AccessOnTime", s.m_bAccessOnTime, 0, G::Timing);
  t.Flag(L"AccessOnTimeAuto", s.m_bAccessOnTimeAuto, 0, G::Timing);
  t.Flag(L"Random", s.m_bRandom, 0, G::Timing);
  t.Int(L"Start1", s.m_nStart1, 10, kSenseDelaySeconds, G::Timing);
  t.Int(L"Start2", s.m_nStart2, 30, kSenseDelaySeconds, G::Timing);
  // The live value is the key of the same name in "Time.ini". This one is only read, so that
  // MigrateOldLocations can move what an older settings file still holds.
  t.ReadOnly(L"LastAccess", s.m_nLastAccessOld, kTime, static_cast<int>(G::Timing));

  // Both keys here are older places of values now kept in "Time.ini", so the whole section is
  // marked as not saved.
  t.Section(L"Counter", kSettingsRowNoSave);
  t.ReadOnly(L"ArrivalMailToday", all.counter.m_nArrivalMailTodayOld, kCount, kGroupNone);
  t.ReadOnly(L"DeletedSpamMailToday", all.counter.m_nDeletedSpamMailTodayOld, kCount, kGroupNone);

  CAutoConnectSettings& a = all.autoConnect;
  t.Section(L"AutoConnect");
  // Sections and change-test groups are independent: the keys of this one section are spread over
  // Timing, LanSense and RasEntry, so that each page is told only of its own changes.
  t.Flag(L"AutoConnect", a.m_bAutoConnect, 0, G::Timing);
  t.Flag(L"SenseConnect", a.m_bSenseConnect, 1, G::Timing);
  t.Flag(L"UseDialup", a.m_bUseDialup, 0, G::Timing);
  t.Flag(L"UseLan", a.m_bUseLan, kAccessDefaults.bUseLan, G::Timing);
  t.Flag(L"SenseALL", a.m_bSenseALL, 0, G::LanSense);
  t.Flag(L"SenseHTTP", a.m_bSenseHTTP, 1, G::LanSense);
  t.Flag(L"SenseHTTPS", a.m_bSenseHTTPS, 1, G::LanSense);
  t.Flag(L"SenseOtherPort", a.m_bSenseOtherPort, 0, G::LanSense);
  t.Int(L"SenseOtherPortNumber", a.m_nSenseOtherPortNumber, 8080, kPort, G::LanSense);
  // The empty default has a meaning: SetStartupDefaults replaces an empty name with that of the
  // first dial-up entry, if there is one.
  t.Text(L"RasEntryName", a.m_strRasEntryName, CString(), G::RasEntry);
}

void AddAction(CTableBuilder& t, CActionSettings& s) {
  const G g = G::Action;
  t.Section(L"Action");
  t.Flag(L"Monitor", s.m_bMonitor, 1, g);
  t.Flag(L"Balloon", s.m_bBalloon, 1, g);
  t.Flag(L"Message", s.m_bMessage, 1, g);
  t.Flag(L"Disp", s.m_bDisp, 0, g);
  t.Flag(L"Sound", s.m_bSound, 1, g);
  t.Flag(L"Mailer", s.m_bMailer, 0, g);
  t.Flag(L"App", s.m_bApp, 0, g);
  t.Flag(L"DispStealFocus", s.m_bDispStealFocus, 1, g);
  // Both decided by the first start (SetStartupDefaults) from what this
  // machine has installed.
  t.Text(L"SoundFile", s.m_strSoundFile, kSettingsNullText, g);
  t.Text(L"MailerFile", s.m_strMailerFile, kSettingsNullText, g);
  t.Text(L"AppFile", s.m_strAppFile, CString(), g);
  // A repeat count in spite of the member's prefix, so it is registered with Int; the range of a
  // switch would not admit -1 or counts above 1.
  t.Int(L"SoundLoop", s.m_bSoundLoop, 1, kSoundLoop, g);
  t.Int(L"SoundVolume", s.m_nSoundVolume, 100, kPercent, g);
  t.Flag(L"MailerDispToolBar", s.m_bMailerDispToolBar, 1, g);
  t.Flag(L"AppDispToolBar", s.m_bAppDispToolBar, 1, g);
  t.Flag(L"MailerCloseByButton", s.m_bMailerCloseByButton, 1, g);
  t.Flag(L"AppCloseByButton", s.m_bAppCloseByButton, 1, g);
  t.Text(L"MailerArg", s.m_strMailerArg, CString(), g);
  t.Text(L"AppArg", s.m_strAppArg, CString(), g);
  // MigrateSettingsByVersion copies each of these into its current switch when the stored version
  // is before 0x404, the current switch is off and the old value is not -1.
  t.ReadOnly(L"MessageAuto", s.m_nMessageAuto, kOldSwitch, static_cast<int>(g));
  t.ReadOnly(L"DispAuto", s.m_nDispAuto, kOldSwitch, static_cast<int>(g));
  t.ReadOnly(L"SoundAuto", s.m_nSoundAuto, kOldSwitch, static_cast<int>(g));
  t.ReadOnly(L"MailerAuto", s.m_nMailerAuto, kOldSwitch, static_cast<int>(g));
  t.ReadOnly(L"AppAuto", s.m_nAppAuto, kOldSwitch, static_cast<int>(g));
}

void AddDisplay(CTableBuilder& t, CDisplaySettings& s) {
  t.Section(L"Display");
  // The first tab keeps the plain key names and the second adds a 1: MailAccount and MailAccount1,
  // which start on and off. Both arrays must grow together with the tab count.
  const wchar_t* tabSuffix[kArrivalTreeTabCount] = {L"", L"1"};
  const int mailAccount[kArrivalTreeTabCount] = {1, 0};
  for (int i = 0; i < kArrivalTreeTabCount; ++i) {
    const G g = G::ArrivalList;
    t.Flag(Joined(L"Expand", tabSuffix[i]), s.m_bExpand[i], 1, g);
    t.Flag(Joined(L"MailAccount", tabSuffix[i]), s.m_bMailAccount[i], mailAccount[i], g);
    t.Flag(Joined(L"NewArrivalMail", tabSuffix[i]), s.m_bNewArrivalMail[i], 0, g);
    t.Flag(Joined(L"CheckMark", tabSuffix[i]), s.m_bCheckMark[i], 0, g);
    t.Flag(Joined(L"MailDate", tabSuffix[i]), s.m_bMailDate[i], 0, g);
    t.Flag(Joined(L"MailFrom", tabSuffix[i]), s.m_bMailFrom[i], 0, g);
    t.Flag(Joined(L"MailSubject", tabSuffix[i]), s.m_bMailSubject[i], 1, g);
  }
  t.Flag(L"Information", s.m_bInformation, 1, G::ArrivalList);
  const G g = G::Display;
  t.Text(L"FontNameTree", s.m_strFontNameTree, L"Meiryo UI", g);
  t.Int(L"FontSizeTree", s.m_nFontSizeTree, 90, kFontSize, g);
  t.Text(L"FontNameInfo", s.m_strFontNameInfo, L"Meiryo UI", g);
  t.Int(L"FontSizeInfo", s.m_nFontSizeInfo, 80, kFontSize, g);
  t.Text(L"FontNameBody", s.m_strFontNameBody, L"Meiryo UI", g);
  t.Int(L"FontSizeBody", s.m_nFontSizeBody, 90, kFontSize, g);
  t.Int(L"InfoCompactLines", s.m_nInfoCompactLines, 3, kCompactLines, g);
  t.Int(L"InfoCompactLinesMailContents", s.m_nInfoCompactLinesMailContents, 6, kCompactLines, g);
  t.Text(L"FontNameMailContents", s.m_strFontNameMailContents, L"メイリオ", g);
  t.Int(L"FontSizeMailContents", s.m_nFontSizeMailContents, 90, kFontSize, g);
  t.Text(L"FontNameMailContentsInfo", s.m_strFontNameMailContentsInfo, L"メイリオ", g);
  t.Int(L"FontSizeMailContentsInfo", s.m_nFontSizeMailContentsInfo, 80, kFontSize, g);
  // Name and size come from the constants that describe the font measured for the spam list's
  // computed defaults. Other literals here would leave those widths based on a different font.
  t.Text(L"FontNameSpam", s.m_strFontNameSpam, kSpamListFontName, g);
  t.Int(L"FontSizeSpam", s.m_nFontSizeSpam, kSpamListFontSize, kFontSize, g);
  t.Text(L"FontNameTextEdit", s.m_strFontNameTextEdit, L"Meiryo UI", g);
  t.Int(L"FontSizeTextEdit", s.m_nFontSizeTextEdit, 90, kFontSize, g);
  t.Color(L"FontColorTitle", s.m_nFontColorTitle, 0, g);
  // A COLORREF has blue in its high byte, so 0xDCA078 is red 0x78, green 0xA0 and blue 0xDC, not
  // the order of a web colour.
  t.Color(L"FontColorAccount", s.m_nFontColorAccount, 0xDCA078, g);
  t.Color(L"FontColorTitleDeleted", s.m_nFontColorTitleDeleted, 0x696969, g);
  t.Color(L"FontColorAccountDeleted", s.m_nFontColorAccountDeleted, 0x878787, g);
  t.Int(L"HtmlScale", s.m_nHtmlScale, 100, kHtmlScale, g);
  t.Int(L"ToolbarScale", s.m_nToolbarScale, 130, kToolbarScale, g);
  t.Text(L"DateFormat", s.m_strDateFormat, L"%m/%d(%a) :", g);

  t.Section(L"DateFormatList");
  // Eight ready formats take Format00 to Format07 and the remaining keys start empty. The third is
  // the same text as the DateFormat default above.
  AddNumberedTexts(t, L"Format%02d", s.m_strDateFormatList,
                   {L"%m/%d :", L"%m.%d -", L"%m/%d(%a) :", L"%m.%d[%a] -", L"%m/%d(%a) %H:%M -", L"%Y/%m/%d :",
                    L"%Y.%m.%d -", L"%Y/%m/%d(%a) %H:%M -"},
                   g);
}

void AddMessage(CTableBuilder& t, CMessageSettings& s) {
  const G g = G::Message;
  t.Section(L"Message");
  // kPosition falls back to the key's own default, and here that is a real place: a stored value
  // out of range returns to 100 for this key and PosY, and to 0 for the centre and right ones, not
  // to -1.
  t.Int(L"PosXLeft", s.m_nPosXLeft, 100, kPosition, g);
  t.Int(L"PosXCenter", s.m_nPosXCenter, 0, kPosition, g);
  t.Int(L"PosXRight", s.m_nPosXRight, 0, kPosition, g);
  t.Int(L"PosY", s.m_nPosY, 100, kPosition, g);
  t.Text(L"Font", s.m_strFont, L"Arial Black", g);
  t.Int(L"Point", s.m_nPoint, 80, kMessagePoint, g);
  t.Flag(L"Bold", s.m_bBold, 0, g);
  t.Int(L"Align", s.m_nAlign, 1, kMessageAlign, g);
  t.Color(L"TextColor", s.m_nTextColor, 0xE0FF40, g);
  t.Color(L"ShadowColor", s.m_nShadowColor, 0x808080, g);
  t.Flag(L"FirstSetting", s.m_bFirstSetting, 1, g);
  t.Flag(L"Shadow", s.m_bShadow, 1, g);
  t.Flag(L"Blink", s.m_bBlink, 1, g);
  t.Int(L"BlinkMiliSec", s.m_nBlinkMiliSec, 1000, kBlinkMilliseconds, g);
  t.Flag(L"Alpha", s.m_bAlpha, 1, g);
  t.Int(L"AlphaPercent", s.m_nAlphaPercent, 50, kAlphaPercent, g);
  t.Flag(L"CloseByMouseMove", s.m_bCloseByMouseMove, 1, g);
  t.Flag(L"CloseByKeyDown", s.m_bCloseByKeyDown, 0, g);
  t.Flag(L"ControlScreenSaver", s.m_bControlScreenSaver, 0, g);
  t.Flag(L"DispOnlyScreenSaver", s.m_bDispOnlyScreenSaver, 0, g);
  t.Text(L"Message", s.m_strMessage, L"You have mail !", g);

  // "\n" is kept as its two characters: the message window turns it into a
  // line break when it shows the text.
  t.Section(L"MessageList");
  AddNumberedTexts(t, L"Message%02d", s.m_strMessageList,
                   {L"You have mail !", L"You have mail in:\\n%B", L"New %N mail %L", L"New mail from:\\n%A",
                    L"『 %S 』\\ntotal %T mail", L"%S\\n%H"},
                   g);
}

void AddBalloonAndColor(CTableBuilder& t, CBalloonSettings& b, CColorSettings& c) {
  const G g = G::Balloon;
  t.Section(L"Balloon");
  t.Flag(L"CloseByMouseMove", b.m_bCloseByMouseMove, 1, g);
  t.Flag(L"CloseByMouseClick", b.m_bCloseByMouseClick, 1, g);
  t.Flag(L"DispByMouseClick", b.m_bDispByMouseClick, 1, g);
  t.Flag(L"MailerExecByMouseClick", b.m_bMailerExecByMouseClick, 0, g);
  t.Flag(L"ScrollByMouseWheel", b.m_bScrollByMouseWheel, 1, g);
  t.Flag(L"HideMsgOnClose", b.m_bHideMsgOnClose, 1, g);
  t.Flag(L"Turning", b.m_bTurning, 1, g);
  // The first turn has its own delay, in seconds like the one after it; the scroll step below is
  // in milliseconds and has its own range.
  t.Int(L"TurningFirstSec", b.m_nTurningFirstSec, 3, kTurningSeconds, g);
  t.Int(L"TurningSec", b.m_nTurningSec, 2, kTurningSeconds, g);
  t.Int(L"TurningScrollMSec", b.m_nTurningScrollMSec, 10, kTurningScrollMilliseconds, g);
  t.Int(L"WidthLimit", b.m_nWidthLimit, 700, kBalloonWidth, g);
  t.Color(L"TitleColor", b.m_nTitleColor, 0x505050, g);
  t.Color(L"TextColor", b.m_nTextColor, 0x505050, g);
  t.Color(L"BackColor", b.m_nBackColor, 0xFFFCFA, g);
  t.Color(L"BorderColor", b.m_nBorderColor, 0x7F7F7F, g);
  t.Int(L"Icon", b.m_nIcon, 0, kBalloonIcon, g);
  t.Text(L"UserIcon", b.m_strUserIcon, CString(), g);
  t.Text(L"Style", b.m_strStyle, L"モノクローム", g);

  t.Section(L"Color");
  t.Int(L"HistoryCount", c.m_nHistoryCount, 0, kHistoryCountRange, G::Color);
  // Every slot is registered whatever HistoryCount says, each white by default, so the set of keys
  // in the file does not depend on how many colours are in use.
  for (int i = 0; i < kColorHistoryCount; ++i)
    t.Color(Numbered(L"ColorHistory%02d", i), c.m_nColorHistory[i], 0xFFFFFF, G::Color);
}

void AddOptionAndData(CTableBuilder& t, COptionSettings& o, CDataSettings& d) {
  t.Section(L"Option");
  t.Flag(L"DispMailAccessError", o.m_bDispMailAccessError, 1, G::Option);
  t.Flag(L"AlwaysNotifyIconShow", o.m_bAlwaysNotifyIconShow, 1, G::Option);
  t.Int(L"Timeout", o.m_nTimeout, kAccessDefaults.nTimeoutSeconds, kTimeoutSeconds, G::Option);
  t.Flag(L"AutoDisconnectWait", o.m_bAutoDisconnectWait, 0, G::Option);
  t.Flag(L"AutoDisconnectWaitShowIcon", o.m_bAutoDisconnectWaitShowIcon, 0, G::Option);
  t.Int(L"AutoDisconnectWaitTime", o.m_nAutoDisconnectWaitTime, 30, kDisconnectWaitSeconds, G::Option);
  t.Flag(L"DisableAccessOnScreenSaver", o.m_bDisableAccessOnScreenSaver, 0, G::Option);
  t.Flag(L"RemoveInfoSpaceLines", o.m_bRemoveInfoSpaceLines, 0, G::Option);
  t.Flag(L"PrioritizeInfoHtmlText", o.m_bPrioritizeInfoHtmlText, kMailModelDefaults.bPrioritizeInfoHtmlText,
        G::Option);
  // Twins of [Data]: the same members under their older names, so that a
  // file of either age loads and both names are written.
  t.Int(L"DeletedMailKeepTime", d.m_nDeletedMailKeepTime, kMailModelDefaults.nDeletedMailKeepTime, kKeepDays,
        G::Option);
  t.Int(L"DeletedMailKeepCount", d.m_nDeletedMailKeepCount, kAccessDefaults.nDeletedMailKeepCount, kKeepCount,
        G::Option);
  // Shares its member with [Data] MailLogging under a different name. Both rows of such a pair
  // write their default into the same variable, so default and range have to be changed in both
  // places.
  t.Flag(L"Logging", d.m_bMailLogging, 0, G::Option);

  t.Section(L"Data");
  t.Int(L"DeletedMailKeepTime", d.m_nDeletedMailKeepTime, kMailModelDefaults.nDeletedMailKeepTime, kKeepDays, G::Data);
  t.Int(L"DeletedMailKeepCount", d.m_nDeletedMailKeepCount, kAccessDefaults.nDeletedMailKeepCount, kKeepCount, G::Data);
  t.Flag(L"MailLogging", d.m_bMailLogging, 0, G::Data);
  t.Text(L"QuillonDataDir", d.m_strQuillonDataDir, CString(), G::Data);
  t.Int(L"MailLogRotationTimes", d.m_nMailLogRotationTimes, 5, kLogGenerations, G::Data);
  t.Int(L"MailLogRotationSize", d.m_nMailLogRotationSize, 2048, kLogSizeKB, G::Data);
  t.Int(L"SysLogLimitDays", d.m_nSysLogLimitDays, 1, kLogDays, G::Data);
  t.Int(L"SysLogLimitSize", d.m_nSysLogLimitSize, 2048, kLogSizeKB, G::Data);
  // Belongs to two groups, so a change is noticed by the data page and by the spam options, which
  // both show this switch. The same member is bound once more as [Spam] Logging.
  t.Flag(L"SpamLogging", d.m_bSpamLogging, kAccessDefaults.bSpamLogging, G::Data, kGroupSpamOptions);
}

// Takes all the settings because [Spam] also holds a switch that lives in the data part, and
// [SpamProp] follows with its own structure.
void AddSpam(CTableBuilder& t, CAppSettings& all) {
  using D = ESettingsDefault;
  CSpamSettings& s = all.spam;
  const G g = G::SpamList;
  t.Section(L"Spam");
  t.Flag(L"DeleteSpamMail", s.m_bDeleteSpamMail, kMailModelDefaults.bDeleteSpamMail, g);
  t.Int(L"PosX", s.m_nPosX, -1, kPosition, g);
  t.Int(L"PosY", s.m_nPosY, -1, kPosition, g);
  t.Computed(L"PosWidth", s.m_nPosWidth, D::DpiPercent, 1100, kExtent, g);
  t.Computed(L"PosHeight", s.m_nPosHeight, D::DpiPercent, 700, kExtent, g);
  // Measured in digits of the list font instead of DPI, so the pane's width follows the text it
  // has to show. The -1 columns below are the flexible ones and need no measurement.
  t.Computed(L"PosTreeWidth", s.m_nPosTreeWidth, D::DigitPixels, 21, kExtent, g);
  t.Int(L"ColumnWidth0", s.m_nColumnWidth[0], -1, kColumnTwips, g);
  t.Computed(L"ColumnWidth1", s.m_nColumnWidth[1], D::DigitTwips, 7, kColumnTwips, g);
  t.Computed(L"ColumnWidth2", s.m_nColumnWidth[2], D::DigitTwips, 13, kColumnTwips, g);
  t.Int(L"ColumnWidth3", s.m_nColumnWidth[3], -1, kColumnTwips, g);
  t.Computed(L"ColumnWidth4", s.m_nColumnWidth[4], D::DigitTwips, 13, kColumnTwips, g);
  t.Computed(L"ColumnWidth5", s.m_nColumnWidth[5], D::DigitTwips, 13, kColumnTwips, g);
  t.Flag(L"SortSwitch", s.m_bSortSwitch, 1, g);
  t.Int(L"SortSubItem", s.m_nSortSubItem, 3, kSortColumn, g);
  t.Flag(L"VisibleSameness", s.m_bVisibleSameness, 1, g);
  t.Text(L"ImportFile", s.m_strImportFile, CString(), g);
  t.Text(L"ExportFile", s.m_strExportFile, CString(), g);
  t.Flag(L"MatchStopInAttach", s.m_bMatchStopInAttach, kMailModelDefaults.bMatchStopInAttach, g);
  // Only a starting value: ApplyPatternMatchLimitTime finds this key by the member's address and,
  // if the file did not hold it, may lower the limit for the processor. At 2 GHz the cap is max(3,
  // 10 / 2) = 5 seconds. A value read from the file is left alone.
  t.Int(L"PatternMatchLimitTime", s.m_nPatternMatchLimitTime, kMailModelDefaults.nPatternMatchLimitTime,
        kPatternLimitSeconds, g);

  const G o = G::SpamOptions;
  t.Flag(L"CommentUpdateSubject", s.m_bCommentUpdateSubject, kMailModelDefaults.bCommentUpdateSubject, o);
  t.Flag(L"Clean", s.m_bClean, kMailModelDefaults.bSpamClean, o);
  t.Int(L"CleanPeriod", s.m_nCleanPeriod, kMailModelDefaults.nSpamCleanPeriod, kCleanPeriodDays, o);
  t.Flag(L"Verify", s.m_bVerify, 1, o);
  t.Flag(L"AutoOpen", s.m_bAutoOpen, 0, o);
  t.Flag(L"AutoClose", s.m_bAutoClose, 1, o);
  t.Flag(L"InsertTop", s.m_bInsertTop, 1, o);
  t.Flag(L"Logging", all.data.m_bSpamLogging, kAccessDefaults.bSpamLogging, o);
  // Old places of the stamps, moved by MigrateOldLocations. Their range is the full int, since the
  // low 32 bits of a time may be negative when read as signed.
  t.ReadOnly(L"SaveTimeSpam", s.m_nSaveTimeSpamOld, kStamp, static_cast<int>(o));
  t.ReadOnly(L"SaveTimeDelete", s.m_nSaveTimeDeleteOld, kStamp, static_cast<int>(o));
  t.Text(L"SpamFilterKeyword", s.m_strSpamFilterKeyword, CString(), g);

  t.Section(L"SpamFilterKeywordList");
  AddNumberedTexts(t, L"Keyword%02d", s.m_strFilterKeywordList, {}, g);

  CSpamPropSettings& p = all.spamProp;
  const G pg = G::SpamProp;
  t.Section(L"SpamProp");
  // Fixed widths in twips, not scaled by the font measurement: 990 is 66 pixels at 96 DPI. The
  // second column is the flexible one.
  const int columns[kSpamColumnCount] = {850, -1, 990, 990, 990, 990};
  for (int i = 0; i < kSpamColumnCount; ++i)
    t.Int(Numbered(L"ColumnWidth%d", i), p.m_nColumnWidth[i], columns[i], kColumnTwips, pg);
  t.Int(L"PatternEditMode", p.m_nPatternEditMode, 1, kEditMode, pg);
  t.Int(L"PatternTestMode", p.m_nPatternTestMode, 0, kEditMode, pg);
  t.Flag(L"TestSync", p.m_bTestSync, 1, pg);
  t.Int(L"Height", p.m_nHeight, -1, kExtent, pg);
  t.Flag(L"PatternEditLineBreak", p.m_bPatternEditLineBreak, 1, pg);
  t.Flag(L"DataEditLineBreak", p.m_bDataEditLineBreak, 1, pg);
  t.Flag(L"TestEditLineBreak", p.m_bTestEditLineBreak, 1, pg);
}

void AddEditorsAndFind(CTableBuilder& t, CTextEditorSettings& e, CFindSettings& f) {
  t.Section(L"TextEditor");
  // Each editor's keys are its name followed by the part, so the order of kTextEditorNames has to
  // match that of m_place; otherwise places would be stored under another editor's name.
  for (int i = 0; i < kTextEditorCount; ++i) {
    CTextEditorPlace& place = e.m_place[i];
    t.Int(Joined(kTextEditorNames[i], L"PosX"), place.m_nPosX, -1, kPosition, G::TextEditor);
    t.Int(Joined(kTextEditorNames[i], L"PosY"), place.m_nPosY, -1, kPosition, G::TextEditor);
    t.Int(Joined(kTextEditorNames[i], L"Width"), place.m_nWidth, -1, kExtent, G::TextEditor);
    t.Int(Joined(kTextEditorNames[i], L"Height"), place.m_nHeight, -1, kExtent, G::TextEditor);
  }
  // Both kinds of search share the section [Find], but each has its own group, so a change in one
  // find window does not mark the other as changed.
  const G groups[kFindKindCount] = {G::FindMail, G::FindSpam};
  t.Section(L"Find");
  for (int i = 0; i < kFindKindCount; ++i) {
    CFindKindSettings& k = f.m_kind[i];
    const wchar_t* kind = kFindKindNames[i];
    t.Int(Joined(kind, L"PosX"), k.m_nPosX, -1, kPosition, groups[i]);
    t.Int(Joined(kind, L"PosY"), k.m_nPosY, -1, kPosition, groups[i]);
    t.Int(Joined(kind, L"Width"), k.m_nWidth, -1, kExtent, groups[i]);
    t.Int(Joined(kind, L"Height"), k.m_nHeight, -1, kExtent, groups[i]);
    t.Text(Joined(kind, L"Keyword"), k.m_strKeyword, CString(), groups[i]);
    // 0x700 is 0x100 + 0x200 + 0x400: every search place is on and no direction bit is set.
    t.Int(Joined(kind, L"Flag"), k.m_nFlag, 0x700, kFindFlags, groups[i]);
    t.Flag(Joined(kind, L"ExceptInAlpabetPhrase"), k.m_bExceptInAlpabetPhrase, 1, groups[i]);
  }
  // The lists get a loop of their own because they are separate sections. Added inside the loop
  // above, the first list would split [Find], and Bind would register that section twice.
  const wchar_t* lists[kFindKindCount] = {L"MailFindKeywordList", L"SpamFindKeywordList"};
  for (int i = 0; i < kFindKindCount; ++i) {
    t.Section(lists[i]);
    AddNumberedTexts(t, L"Keyword%02d", f.m_kind[i].m_strKeywordList, {}, groups[i]);
  }
}

}  // namespace

// The order of these calls fixes the order of the sections in each file. The account rows come as
// a separate argument because the account array in records is not a record array itself; the
// caller supplies the adapter and keeps it alive.
std::vector<CSettingsKeyRow> BuildSettingsKeyTable(CAppSettings& settings, const CSettingsRecordArrays& records,
                                                   IIniRecordArray& accountRows) {
  std::vector<CSettingsKeyRow> rows;
  // Only saves reallocations while the table grows; more rows than this are still accepted.
  rows.reserve(512);
  CTableBuilder t(rows);
  AddLastAccessFile(t, settings.lastAccess);
  // Leaves "Time.ini" for good. Without this the sections below would be registered there, because
  // the builder keeps its file until told otherwise.
  t.File(ESettingsFile::Settings);
  AddGeneral(t, settings.general);
  AddHtmlMail(t, settings.htmlMail);
  AddTimingAndConnect(t, settings);
  AddAction(t, settings.action);
  AddDisplay(t, settings.display);
  AddMessage(t, settings.message);
  AddBalloonAndColor(t, settings.balloon, settings.color);
  AddOptionAndData(t, settings.option, settings.data);
  AddSpam(t, settings);
  AddEditorsAndFind(t, settings.textEditor, settings.find);
  // The list sections come last and name themselves, so they do not depend on the section set
  // before. Bind forgets its current section after each, and a key row added after them would open
  // a new section.
  t.List(L"TimeScheduleAuto", records.scheduleAuto);
  t.List(L"TimeSchedule", records.schedule);
  t.List(L"NetworkFilter", records.networkFilters);
  t.List(L"RasEntry", records.rasEntries);
  t.List(L"MailAccount", accountRows);
  // The rows may be dropped once Bind is through; what has to live on is what they point to, the
  // settings members and the record arrays.
  return rows;
}
