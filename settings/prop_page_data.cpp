/*
 * Keeps a working copy of the page's values and decides what the folder text means, without a
 * window. Load fills the copy and the default folder that later comparisons use,
 * OnFolderTextChanged follows the edit, and the button states are worked out afresh from the text
 * on each query. Save stores the plain values first and only then deals with the folder, so a
 * refused or failed move does not hold them back. Questions and messages go out through the
 * functions given to SetBoxes.
 */
#include "settings/prop_page_data.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/process_runner.h"
#include "app/save_scheduler.h"
#include "controls/ex_property_sheet.h"
#include "settings/settings_page_context.h"

namespace {

// The strings are matched to the members of CDataPageTexts by position alone, and all have the
// same type, so the compiler would not notice two that were swapped.
constexpr CDataPageTexts kDataTexts = {
    L"データ",
    L"データ保存フォルダの選択",
    L"システムログの表示",
    L"データ保存先変更",
    L"データ保存先変更の確認",
    L"データの移動",
    L"ログの表示",
    L"メールアクセス",
    L"迷惑メール削除",
    L"のログはまだありません．\r\n記録する設定にしてあれば，最初の記録のときに作られます．\r\n\r\n",
    L"データ保存先には / で始まるフォルダを指定してください．\r\n",
    L"データ保存先を変更し，そこにファイルを移動させてよろしいですか？\r\n\r\n",
    L"現在の場所：",
    L"\r\n　　↓\r\n",
    L"新しい場所：",
    L"データ保存先変更はキャンセルされました．",
    L"データ保存先変更とフィル移動が完了しました．",
    L"ログファイル保存場所をファイルマネージャで開く",
    L"データ保存用フォルダの選択",
    L"デフォルト値に戻す",
    L"デフォルト値に戻すをキャンセルする",
};
// The tips of the page's controls other than the toolbars'.
constexpr CTip kDataTips[] = {
    {kIdcDataKeepTime, L"削除したメールを一覧に残しておく期間"},
    {kIdcDataKeepCount, L"削除したメールを一覧に残しておく件数"},
    {kIdcDataMailLogging, L"メールサーバとのやり取りをログファイルに記録します"},
    {kIdcDataShowMailLog, L"メールアクセスのログを表示します (右クリックでシステムログ)"},
    {kIdcDataSpamLogging, L"サーバから削除した迷惑メールをログファイルに記録します"},
    {kIdcDataShowSpamLog, L"迷惑メール削除のログを表示します"},
    // GTK breaks a tip on LF alone.
    {kIdcDataFolder, L"受信/削除メール，迷惑メールリスト，除外アドレス/URLリスト，ログファイル\nなどを保存するフォルダの設定"},
};

constexpr const wchar_t* kMoveCaption = kDataTexts.moveCaption;
constexpr const wchar_t* kConfirmCaption = kDataTexts.confirmCaption;
constexpr const wchar_t* kMoveProblemCaption = kDataTexts.moveProblemCaption;

// Turns "/data" into "/data/" and leaves "/data/" alone; an empty folder becomes "/".
CString WithSeparator(const CString& folder) {
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'/') return folder;
  return folder + L"/";
}

}  // namespace

std::span<const CTip> DataPageTips() { return kDataTips; }

// The steps end at 730, below kDataKeepTimeLimit at 1825, so they do not span the whole range. The
// vector is made on the first call and the reference stays valid.
const std::vector<int>& DataKeepTimeValues() {
  static const std::vector<int> values = {0,   1,   2,   3,   7,   10,  15,  30,  60,  90,
                                          120, 150, 180, 210, 240, 270, 300, 330, 365, 730};
  return values;
}

const std::vector<int>& DataKeepCountValues() {
  static const std::vector<int> values = {100, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000};
  return values;
}

const CDataPageTexts& DataPageTexts() { return kDataTexts; }

// Takes off all trailing separators: "/a/b//" gives "/a/b". The length test stops at one
// character, which keeps "/" and also lets an empty text through.
CString DataFolderWithoutSeparator(const CString& folder) {
  CString text = folder;
  while (text.GetLength() > 1 && text[text.GetLength() - 1] == L'/') text = text.Left(text.GetLength() - 1);
  return text;
}

CPropPageDataModel::CPropPageDataModel(ISettingsPageContext& context, IDataFolderFileSystem& fs,
                                       IProcessRunner& runner)
    : m_context(context), m_fs(fs), m_runner(runner) {}

void CPropPageDataModel::Load(CDataSettings& settings) {
  const CDataSettings& d = settings;
  m_nKeepTime = d.m_nDeletedMailKeepTime;
  m_nKeepCount = d.m_nDeletedMailKeepCount;
  m_bMailLogging = d.m_bMailLogging != FALSE;
  m_bSpamLogging = d.m_bSpamLogging != FALSE;
  m_strDefaultFolder = DataFolderWithoutSeparator(m_context.Paths().m_strDefaultDataDir);
  m_strRememberedFolder.Empty();
  m_strFolderText = DataFolderWithoutSeparator(m_context.Paths().m_strQuillonDataDir);
  m_bInitialised = true;
}

// With "/q" as the default, typing "/data" remembers "/data"; putting "/q" back then leaves that
// alone, and 637 can bring it back.
void CPropPageDataModel::OnFolderTextChanged(const CString& text) {
  m_strFolderText = text;
  // Whatever else was last typed or chosen is what 637 brings back after
  // 636 put the default in.
  if (DataFolderWithoutSeparator(text) != m_strDefaultFolder) m_strRememberedFolder = text;
}

bool CPropPageDataModel::IsDefaultButtonEnabled() const { return !IsFolderTextGrey(); }

// Never on together with 636, as one needs the default in the edit and the other needs something
// else there.
bool CPropPageDataModel::IsRememberedButtonEnabled() const {
  return IsFolderTextGrey() && !m_strRememberedFolder.IsEmpty();
}

// Trailing separators do not count, so "/q/" matches "/q"; spaces do, since only TargetFolder
// trims.
bool CPropPageDataModel::IsFolderTextGrey() const {
  return DataFolderWithoutSeparator(m_strFolderText) == m_strDefaultFolder;
}

// A viewer started on a missing file would only complain on stderr, or
// make an empty file the program then takes for its log.
bool CPropPageDataModel::ShowLog(const CString& path, const wchar_t* what,
                             const std::function<void(const CDataPageBox&)>& show) {
  if (path.IsEmpty() || !m_fs.Exists(path)) {
    CDataPageBox box;
    box.caption = kDataTexts.logCaption;
    box.text = CString(what) + kDataTexts.logMissing + path;
    box.kind = CDataPageBox::Kind::Information;
    if (show) show(box);
    return true;
  }
  return m_runner.Open(path);
}

bool CPropPageDataModel::ShowMailLog(const std::function<void(const CDataPageBox&)>& show) {
  return ShowLog(m_context.Paths().m_strLogFileName, kDataTexts.mailLogName, show);
}
bool CPropPageDataModel::ShowSpamLog(const std::function<void(const CDataPageBox&)>& show) {
  return ShowLog(m_context.Paths().m_strSpamLogFileName, kDataTexts.spamLogName, show);
}
bool CPropPageDataModel::OpenDataFolder() { return m_runner.Open(m_context.Paths().m_strQuillonDataDir); }

// " /data/q " gives "/data/q/", while "data/q" and "~/q" give an empty string, which SaveValues
// takes as unusable. An emptied edit does not end up there, because it becomes the default folder.
CString CPropPageDataModel::TargetFolder() const {
  CString text = m_strFolderText;
  text.Trim();
  // An emptied edit means what an empty setting means: the default folder.
  if (text.IsEmpty()) return WithSeparator(m_strDefaultFolder);
  if (text[0] != L'/') return CString();
  return WithSeparator(text);
}

CPageEnables CPropPageDataModel::Enables() const {
  return {{kCmdDataDefaultFolder, IsDefaultButtonEnabled()}, {kCmdDataRememberedFolder, IsRememberedButtonEnabled()}};
}

void CPropPageDataModel::SetBoxes(std::function<bool(const CDataPageBox&)> confirm,
                                  std::function<void(const CDataPageBox&)> show) {
  m_confirm = std::move(confirm);
  m_show = std::move(show);
}

PageChanges CPropPageDataModel::Save(CDataSettings& settings) {
  // Before Load the copy still holds zeros, which must not reach the settings.
  if (!m_bInitialised) return 0;
  const bool changed = SaveValues(settings);
  return changed ? kNeedSaveIni : 0;
}

bool CPropPageDataModel::SaveValues(CDataSettings& settings) {
  // Without a confirm function the answer is no, so no move can start unasked.
  auto confirm = [this](const CDataPageBox& box) { return m_confirm && m_confirm(box); };
  auto show = [this](const CDataPageBox& box) {
    if (m_show) m_show(box);
  };
  CDataSettings& d = settings;
  bool changed = false;
  // |= does not short-circuit, so each value is stored even after an earlier one has changed.
  changed |= UpdateValue(&d.m_nDeletedMailKeepTime, m_nKeepTime);
  changed |= UpdateValue(&d.m_nDeletedMailKeepCount, m_nKeepCount);
  changed |= UpdateValue(&d.m_bMailLogging, m_bMailLogging ? TRUE : FALSE);
  changed |= UpdateValue(&d.m_bSpamLogging, m_bSpamLogging ? TRUE : FALSE);
  // Switching the user log on takes effect now; switching it off, at the
  // next start (the log is open and its session header written).
  if (m_bMailLogging) m_context.StartUserLog();

  const CString current = m_context.Paths().m_strQuillonDataDir;
  const CString target = TargetFolder();
  if (target.IsEmpty()) {
    show({kDataTexts.folderNotAbsolute + m_strFolderText, kMoveProblemCaption,
          CDataPageBox::Kind::Warning});
    return changed;
  }
  // A plain text comparison: target ends in '/', so the current folder has to end in one too for
  // an unchanged text to be seen as such.
  if (target == current) return changed;

  const CDataPageBox question{CString(kDataTexts.confirmMove) + kDataTexts.currentPlace + current + kDataTexts.placeArrow +
                                  kDataTexts.newPlace + target,
                              kConfirmCaption, CDataPageBox::Kind::Information};
  if (!confirm(question)) return changed;

  AppLogLine("CPropPageData::Save() - moving the data folder to %s", CStringA(target));
  const CDataFolderMoveResult result = m_context.MoveDataFolder(target, m_fs);
  m_strMoveErrorText = result.errorText;
  if (!result.Succeeded()) {
    // A failure with a message shows two boxes, the reason and then the cancellation; one without
    // shows only the second.
    if (!result.message.IsEmpty()) show({result.message, kMoveProblemCaption, CDataPageBox::Kind::Warning});
    show({kDataTexts.moveCancelled, kMoveCaption, CDataPageBox::Kind::Information});
    return changed;
  }
  // The mover wrote the settings file with the new folder already.
  show({kDataTexts.moveDone, kMoveCaption, CDataPageBox::Kind::Information});
  // True even if none of the four values changed, so Save reports kNeedSaveIni after each
  // completed move.
  return true;
}
