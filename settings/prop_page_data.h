// The rules of the data page "データ" apart from its window: the working
// copy of the deleted-mail limits and the two log switches, the data-folder
// edit with its default and remembered folders (which buttons are on, when
// the text is grey), the logs' viewer commands, and Save with its folder
// move. The move itself is the program's (ISettingsPageContext): the page
// only asks the user first and shows the outcome. The window
// (prop_page_data_window.h) shows the copy, asks the questions this hands
// it and forwards input. wx-free; GUI thread.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "app/app_settings.h"
#include "app/data_folder_move.h"
#include "controls/ex_tooltip.h"
#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IProcessRunner;
class ISettingsPageContext;

// The page's controls and commands (the system's ids).
constexpr int kIdcDataKeepTime = 1295;
constexpr int kIdcDataKeepCount = 1296;
constexpr int kIdcDataMailLogging = 1148;
constexpr int kIdcDataSpamLogging = 1149;
constexpr int kIdcDataShowMailLog = 1096;
constexpr int kIdcDataShowSpamLog = 1097;
constexpr int kIdcDataFolder = 1455;
constexpr int kCmdDataOpenFolder = 638;
constexpr int kCmdDataChooseFolder = 635;
constexpr int kCmdDataDefaultFolder = 636;
constexpr int kCmdDataRememberedFolder = 637;

// The spin edits' steps (days; mails) and the keep-time upper limit.
const std::vector<int>& DataKeepTimeValues();
const std::vector<int>& DataKeepCountValues();
constexpr int kDataKeepTimeLimit = 1825;

// The grey of the folder text while it names the default folder (0x00BBGGRR).
constexpr DWORD kDataDefaultFolderTextColor = 0x7F7F7F;

// The page's texts, in one place.
struct CDataPageTexts {
  const wchar_t* title;
  const wchar_t* chooseFolderTitle;  // the folder picker's
  const wchar_t* systemLogMenu;      // the mail log button's menu
  const wchar_t* moveCaption;
  const wchar_t* confirmCaption;
  const wchar_t* moveProblemCaption;
  const wchar_t* logCaption;
  const wchar_t* mailLogName;
  const wchar_t* spamLogName;
  const wchar_t* logMissing;      // after the log's name, before its path
  const wchar_t* folderNotAbsolute;
  const wchar_t* confirmMove;
  const wchar_t* currentPlace;
  const wchar_t* placeArrow;
  const wchar_t* newPlace;
  const wchar_t* moveCancelled;
  const wchar_t* moveDone;
  const wchar_t* openFolderTip;  // the toolbars' buttons
  const wchar_t* chooseFolderTip;
  const wchar_t* defaultFolderTip;
  const wchar_t* rememberedFolderTip;
};
const CDataPageTexts& DataPageTexts();
// The tips of the page's other controls.
std::span<const CTip> DataPageTips();

// A box the page shows: its text, caption and kind.
struct CDataPageBox {
  enum class Kind { Information, Warning };
  CString text;
  CString caption;
  Kind kind = Kind::Information;
};

class CPropPageDataModel : public IPropertyPageModel<CDataSettings> {
 public:
  // context: the paths, the mover and the user log; fs: what the mover
  // works on; runner: starts the viewer of the logs and the folder. All
  // outlive the model.
  CPropPageDataModel(ISettingsPageContext& context, IDataFolderFileSystem& fs, IProcessRunner& runner);

  // The first activation: the copy and the folder texts from the settings.
  void Load(CDataSettings& settings) override;
  bool IsLoaded() const override { return m_bInitialised; }
  CPageEnables Enables() const override;

  // --- the folder edit ---------------------------------------------------------------------
  // The edit's text changed (typed or set by a button).
  void OnFolderTextChanged(const CString& text);
  const CString& GetFolderText() const { return m_strFolderText; }
  const CString& GetDefaultFolder() const { return m_strDefaultFolder; }
  const CString& GetRememberedFolder() const { return m_strRememberedFolder; }
  // 636 and 637.
  bool IsDefaultButtonEnabled() const;
  bool IsRememberedButtonEnabled() const;
  // The text names the default folder: it is drawn grey.
  bool IsFolderTextGrey() const;
  // 636 and 637 pressed: the text the edit gets (the edit's change then
  // comes back through OnFolderTextChanged).
  CString DefaultFolderText() const { return m_strDefaultFolder; }
  CString RememberedFolderText() const { return m_strRememberedFolder; }

  // --- the logs and the folder -----------------------------------------------------------------
  // 1096, 1097 and 638: the user's viewer started on the file or folder.
  // false when it could not be started. A log that is not written yet
  // (its file is missing) is said in a box through show, and no viewer is
  // started: true then.
  bool ShowMailLog(const std::function<void(const CDataPageBox&)>& show);
  bool ShowSpamLog(const std::function<void(const CDataPageBox&)>& show);
  bool OpenDataFolder();

  // --- Save ------------------------------------------------------------------------------------
  // The boxes Save asks and tells through.
  void SetBoxes(std::function<bool(const CDataPageBox&)> confirm, std::function<void(const CDataPageBox&)> show);
  // The values are written back and, when the folder text names another
  // folder, confirm is asked (Cancel its default) and on true the files
  // are moved; every box of the outcome goes to show, in order. The
  // settings bit when a stored value changed (the settings file must be
  // saved). Without boxes nothing is moved.
  PageChanges Save(CDataSettings& settings) override;
  // The last move's copy failure as it was logged.
  const CString& GetMoveErrorText() const { return m_strMoveErrorText; }

  // The working copy the controls show and write.
  int m_nKeepTime = 0;
  int m_nKeepCount = 0;
  bool m_bMailLogging = false;
  bool m_bSpamLogging = false;

 private:
  // The folder the text names, ending with '/'; empty when the text names
  // none that can be used (a relative path).
  CString TargetFolder() const;
  bool SaveValues(CDataSettings& settings);
  bool ShowLog(const CString& path, const wchar_t* what, const std::function<void(const CDataPageBox&)>& show);

  ISettingsPageContext& m_context;
  IDataFolderFileSystem& m_fs;
  IProcessRunner& m_runner;
  CString m_strFolderText;
  CString m_strDefaultFolder;
  CString m_strRememberedFolder;
  CString m_strMoveErrorText;
  std::function<bool(const CDataPageBox&)> m_confirm;
  std::function<void(const CDataPageBox&)> m_show;
  bool m_bInitialised = false;
};

// The folder without its trailing '/' (the root stays "/").
CString DataFolderWithoutSeparator(const CString& folder);
