// The rules of the new-arrival page "新着動作" apart from its window: the
// working copy of [Action] it edits, the enable rules of its settings
// buttons and list, its three file rows (the sound, the mail program and
// the other program) with what their pickers open on and when their test
// and settings buttons show, what a test does, and Save's write-back with
// the program-changed flags the sheet reads. The window
// (prop_page_new_arrival_window.h) shows the copy and forwards input.
// Pure rules; GUI thread.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/app_settings.h"
#include "app/help_pages.h"
#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

class CMainWnd;
class IProcessRunner;

// The page's controls (the system's ids).
constexpr int kIdcArrivalMonitor = 1350;
constexpr int kIdcArrivalBalloon = 1055;
constexpr int kIdcArrivalBalloonSetting = 1085;
constexpr int kIdcArrivalMessage = 1054;
constexpr int kIdcArrivalMessageSetting = 1084;
constexpr int kIdcArrivalDisp = 1036;
constexpr int kIdcArrivalStealFocus = 1433;
constexpr int kIdcArrivalSound = 1034;
constexpr int kIdcArrivalSoundFile = 1038;
constexpr int kIdcArrivalMailer = 1037;
constexpr int kIdcArrivalMailerFile = 1041;
constexpr int kIdcArrivalApp = 1048;
constexpr int kIdcArrivalAppFile = 1049;
constexpr int kIdcArrivalFileEnd = 1439;  // hidden: where the file rows' buttons end

inline constexpr const wchar_t* kNewArrivalHelpPage = kHelpPageConfigNewArrival;
// The items of list 1433, by Action/DispStealFocus.
constexpr int kStealFocusItemCount = 3;
const wchar_t* StealFocusItemText(int index);

// The page's texts, in one place (its file rows' texts: NewArrivalRowInfo;
// its tips: NewArrivalTips).
struct CNewArrivalPageTexts {
  const wchar_t* title;
  const wchar_t* groupText;
  const wchar_t* stealFocusItems[kStealFocusItemCount];
  const wchar_t* soundFilter;     // the sound row's file picker
  const wchar_t* programFilter;   // the program rows'
  const wchar_t* balloonSettingName;  // what the page says is not available
  const wchar_t* messageSettingName;
  const wchar_t* soundTestName;
};
const CNewArrivalPageTexts& NewArrivalPageTexts();

// The page's check boxes, in the order Init and Save take them.
constexpr std::array<int, 7> kArrivalCheckIds = {kIdcArrivalMonitor, kIdcArrivalBalloon, kIdcArrivalMessage,
                                                 kIdcArrivalDisp,    kIdcArrivalSound,   kIdcArrivalMailer,
                                                 kIdcArrivalApp};

// The three file rows.
constexpr int kArrivalRowSound = 0;
constexpr int kArrivalRowMailer = 1;
constexpr int kArrivalRowApp = 2;
constexpr int kArrivalRowCount = 3;

struct CNewArrivalRowInfo {
  int editId;
  UINT browseCommand;
  UINT testCommand;
  UINT settingsCommand;
  const wchar_t* browseTip;
  const wchar_t* testTip;
  const wchar_t* settingsTip;
  const wchar_t* settingsCaption;  // the row's settings dialog's title
  bool checkStyle;                 // the test button stays pressed while it plays
};
const CNewArrivalRowInfo& NewArrivalRowInfo(int row);
// The row whose browse, test or settings command this is, or whose edit
// this id is; -1 for none.
int NewArrivalRowOfCommand(UINT command);
int NewArrivalRowOfEdit(int id);

// The tooltips the sheet gives the page's controls: id and text.
struct CNewArrivalTip {
  int id;
  const wchar_t* text;
};
const std::array<CNewArrivalTip, 13>& NewArrivalTips();

// What a row's file picker opens with.
struct CNewArrivalBrowse {
  CString title;
  CString filter;
  CString startFolder;  // with a final '/'
  CString defaultExt;
  CString previewVerb;   // empty: no preview button
  CString defaultValue;  // empty: no reset button
};
// defaultSound: Action/SoundFile's default on this machine (the sound
// theme's file a first start chooses).
CNewArrivalBrowse NewArrivalBrowseOf(int row, const CString& defaultSound);
// The system's sound folder and the programs' folder, where the pickers
// open when the field is empty.
inline constexpr const wchar_t* kArrivalSoundFolder = L"/usr/share/sounds/";
inline constexpr const wchar_t* kArrivalProgramFolder = L"/usr/bin/";

// How a picker ended, and what follows.
enum class EArrivalBrowseEnd { Ok, Reset, Cancel };
struct CArrivalBrowseStep {
  bool setText = false;  // the field takes text
  CString text;
  bool reopen = false;   // the picker opens again on reopenName
  CString reopenName;
};
CArrivalBrowseStep AfterArrivalBrowse(EArrivalBrowseEnd end, const CString& chosen, const CString& defaultValue);

// The sound test's player: the main window's (CMainWndArrivalSound) or a
// test's.
class IArrivalSoundTest {
 public:
  virtual ~IArrivalSoundTest() = default;
  virtual bool IsSoundPlaying() = 0;
  // Stops the sound (not forced).
  virtual void StopSound() = 0;
  // Stops a sound that is open, else plays the file and tells owner
  // (WM_COMMAND 629) when it ends.
  virtual void PlayFile(const CString& path, HWND owner) = 0;
  // Whether there is a player to play the test on at all; without one
  // the test button says so instead of playing nothing.
  virtual bool CanPlay() { return true; }
};
class CMainWndArrivalSound : public IArrivalSoundTest {
 public:
  explicit CMainWndArrivalSound(CMainWnd& wnd) : m_wnd(wnd) {}
  bool CanPlay() override;
  bool IsSoundPlaying() override;
  void StopSound() override;
  void PlayFile(const CString& path, HWND owner) override;

 private:
  CMainWnd& m_wnd;
};

// One file row: its text and whether its test and settings buttons show.
class CNewArrivalFileItem {
 public:
  int m_nIndex = 0;
  // The field's text without leading blanks (what tests and exists use).
  CString m_strFileText;
  // Set by the program settings dialog: its show-in-toolbar option changed.
  int m_nChanged = 0;
  bool m_bCheckStyle = false;
  // The file exists: the test and settings buttons show.
  bool m_bFileExists = false;
};

class CPropPageNewArrivalModel : public IPropertyPageModel<CActionSettings> {
 public:
  using ExistsFunction = std::function<bool(const CString& path)>;
  // sound and runner outlive the model. exists: CUtil::Exists when null.
  CPropPageNewArrivalModel(IArrivalSoundTest& sound, IProcessRunner& runner, ExistsFunction exists = nullptr);
  ~CPropPageNewArrivalModel();
  CPropPageNewArrivalModel(const CPropPageNewArrivalModel&) = delete;
  CPropPageNewArrivalModel& operator=(const CPropPageNewArrivalModel&) = delete;

  // The first activation: the copy from the settings (which outlive the
  // model: the tests read the programs' arguments), the rows from it.
  void Load(CActionSettings& settings) override;
  bool IsLoaded() const override { return m_bInitialised; }
  // Writes the copy back (nothing before Load); the settings bit when a
  // stored value changed. The program-changed flags are set here.
  PageChanges Save(CActionSettings& settings) override;
  CPageEnables Enables() const override;

  // --- the working copy the controls show and write ---
  bool GetCheck(int id) const;
  void SetCheck(int id, bool on);
  int m_nStealFocus = 0;  // -1: nothing selected
  // The fields' texts as shown (leading blanks kept).
  CString GetEditText(int row) const { return m_strEdit[row]; }
  bool IsEnabled(int id) const;

  // --- the rows ---
  const CNewArrivalFileItem& Row(int row) const { return m_rows[row]; }
  // A field changed (also by a picker): true when the row's buttons are to
  // be built again (always once initialised). Typing into the sound field
  // stops a sound that plays.
  bool OnEditChange(int row, const CString& text);
  // The program settings dialog closed with OK: its show-in-toolbar option
  // changed (1) or not (0).
  void SetRowChanged(int row, int changed) { m_rows[row].m_nChanged = changed; }

  // A test button: nothing for an empty field. The sound row plays (or
  // stops) with owner told of the end; a program row starts the program
  // with its arguments, or has the desktop open a file that is no
  // program. True when something was asked.
  bool Test(int row);
  // The sound test's end (WM_COMMAND 629 to the page's notice window, made
  // by Init on the GUI thread's message loop) calls this.
  void SetSoundFinishedHandler(std::function<void()> handler) { m_onSoundFinished = std::move(handler); }
  // The window the player tells; null without a message loop.
  HWND GetSoundOwner() const;
  void OnSoundFinished();
  // A settings button of the sound row stops the sound first.
  void BeforeSoundSettings();
  // The sheet goes: a test sound still playing stops.
  void StopTestSound();

  // Set by Save: the mail program or the other program changed (the
  // arrived-mail list's toolbar shows them).
  int m_bMailerChanged = 0;
  int m_bAppChanged = 0;
  bool IsProgramChanged() const { return m_bMailerChanged || m_bAppChanged; }

 private:
  static int CheckIndex(int id);
  void UpdateRow(int row);

  CActionSettings m_unloaded;
  CActionSettings* m_pSettings = &m_unloaded;
  IArrivalSoundTest& m_sound;
  IProcessRunner& m_runner;
  ExistsFunction m_exists;
  std::array<BOOL, 7> m_checks{};
  std::array<CString, kArrivalRowCount> m_strEdit;
  std::array<CNewArrivalFileItem, kArrivalRowCount> m_rows;
  bool m_bInitialised = false;
  bool m_bTestPlayed = false;  // a test of this page played a sound
  class CSoundNotice;
  std::unique_ptr<CSoundNotice> m_pNotice;
  std::function<void()> m_onSoundFinished;
};
