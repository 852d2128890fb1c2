// Bulk registration of addresses and the effects of the spam options'
// OK, without their dialogs. wx-free; GUI thread.
#pragma once

#include "app/help_pages.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CSpamMailArray;
struct CAppSettings;

inline constexpr const wchar_t* kBulkRegistTitle = L"メールアドレスの一括登録";
// The status text of the caller: count and "ブラックリスト" / "ホワイトリスト".
inline constexpr const wchar_t* kBulkRegistDoneFormat = L"%d件の%sを追加しました";

struct CBulkRegistResult {
  CStringArray addresses;  // new, lower-cased, in input order
  CStringArray refused;    // as typed: they would catch every mail
};

// The text cut into items at CR LF, a lone CR, a lone LF, ',' and ';';
// each trimmed and lower-cased. An item goes in once, and not when the
// list holds a plain entry of that type with that address (entries with
// patterns or wildcards do not count). An item that alone would match
// every mail ("%", "*", "%@%" and the like) is refused and named.
void SplitBulkAddresses(const CString& text, int type, const CSpamMailArray& list, CBulkRegistResult& out);
// The warning that names the refused items; empty when none was.
CString FormatBulkRefusedMessage(const CStringArray& refused);

// --- the bulk registration dialog --------------------------------------------------

constexpr int kIdcBulkType = 1345;
constexpr int kIdcBulkAddress = 1324;
constexpr unsigned kIconBulkRegist = 503;
// The type combo's rows (0 black, 1 white): text, icon and tooltip.
struct CBulkTypeRow {
  const wchar_t* text;
  unsigned icon;
  const wchar_t* tip;
};
inline constexpr CBulkTypeRow kBulkTypeRows[] = {
    {L"ブラックリスト", 277, L"ブラックリストに登録します"},
    {L"ホワイトリスト", 481, L"ホワイトリストに登録します"},
};
inline constexpr const wchar_t* kBulkAddressTip =
    L"一括登録するメールアドレスを入力します\r\n（1行に1つずつ，あるいはカンマ，セミコロン区切りで）";
// The chosen type for a combo row: 1 for the white list, else 0.
inline int BulkTypeFromRow(int row) { return row == 1 ? 1 : 0; }

// --- the spam options --------------------------------------------------------------

// The steps of the two spin edits: the clean-up period in days and the
// pattern match limit in seconds.
inline constexpr int kCleanPeriodSteps[] = {1, 2, 3, 7, 10, 15, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 365, 730};
constexpr int kCleanPeriodMax = 1825;
inline constexpr int kMatchLimitSteps[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60};
constexpr int kMatchLimitMax = 60;

struct CSpamOptionValues {
  bool logging = true;
  bool commentUpdateSubject = true;
  bool clean = true;
  int cleanPeriod = 180;
  bool verify = true;
  bool autoOpen = false;
  bool insertTop = true;
  bool autoClose = true;
  bool matchStopInAttach = true;
  int patternMatchLimitTime = 10;
};

constexpr unsigned kIconSpamOption = 214;
inline constexpr const wchar_t* kSpamOptionHelpPage = kHelpPageSpamOption;
inline constexpr const wchar_t* kCleanPeriodUnit = L"日";
inline constexpr const wchar_t* kMatchLimitUnit = L"秒";
constexpr int kIdcSpamOptionClean = 1231;
constexpr int kIdcSpamOptionCleanPeriod = 1232;
constexpr int kIdcSpamOptionMatchLimit = 1235;

// The check boxes of the options and the values they edit; the period
// edit is enabled exactly when "clean" is on.
struct CSpamOptionCheck {
  int id;
  const char* name;  // in the form
  bool CSpamOptionValues::*value;
};
inline constexpr CSpamOptionCheck kSpamOptionChecks[] = {
    {1217, "IDC_SPAM_OPT_LOGGING", &CSpamOptionValues::logging},
    {1218, "IDC_SPAM_OPT_COMMENT_SUBJECT", &CSpamOptionValues::commentUpdateSubject},
    {kIdcSpamOptionClean, "IDC_SPAM_OPT_CLEAN", &CSpamOptionValues::clean},
    {1223, "IDC_SPAM_OPT_VERIFY", &CSpamOptionValues::verify},
    {1221, "IDC_SPAM_OPT_AUTO_OPEN", &CSpamOptionValues::autoOpen},
    {1224, "IDC_SPAM_OPT_INSERT_TOP", &CSpamOptionValues::insertTop},
    {1222, "IDC_SPAM_OPT_AUTO_CLOSE", &CSpamOptionValues::autoClose},
    {1225, "IDC_SPAM_OPT_STOP_IN_ATTACH", &CSpamOptionValues::matchStopInAttach},
};
inline bool CleanPeriodEnabled(bool cleanOn) { return cleanOn; }

// The values in the settings ([Spam] and [Data] SpamLogging) and back.
CSpamOptionValues ReadSpamOptions(const CAppSettings& settings);
void WriteSpamOptions(const CSpamOptionValues& values, CAppSettings& settings);

// Where the options reach the main window.
class ISpamOptionHost {
 public:
  virtual ~ISpamOptionHost() = default;
  virtual CSpamOptionValues GetSpamOptions() = 0;
  // Stores the values in the settings and reserves their save.
  virtual void StoreSpamOptions(const CSpamOptionValues& values) = 0;
  // The main window's re-match (a worker of its own that reports and
  // reserves its own save, the spam list's bit 0x10 among it).
  virtual void StartSpamUpdateThread() = 0;
};

struct CSpamOptionEffects {
  bool released = false;  // held patterns were released
  bool rejudged = false;  // the stored mail is judged again
};

// After OK stored the new values: a longer limit releases every held
// pattern of the list, so that they are tried again (a shorter one does
// not); a change of how the body is read has every entry with a body
// pattern judged again, once, on the re-match thread - never inline.
CSpamOptionEffects ApplySpamOptionEffects(const CSpamOptionValues& before, const CSpamOptionValues& after,
                                          CSpamMailArray& list, ISpamOptionHost& host);

// The options' OK: stores the values, then their effects on the list.
CSpamOptionEffects ApplySpamOptions(const CSpamOptionValues& after, CSpamMailArray& list, ISpamOptionHost& host);
