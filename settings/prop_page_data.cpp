#include "settings/prop_page_data.h"

#include "app/app_log.h"
#include "app/process_runner.h"
#include "app/quillon_app.h"
#include "controls/ex_property_sheet.h"

namespace {

constexpr const wchar_t* kMoveCaption = L"データ保存先変更";
constexpr const wchar_t* kConfirmCaption = L"データ保存先変更の確認";
constexpr const wchar_t* kMoveProblemCaption = L"データの移動";

CString WithSeparator(const CString& folder) {
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'/') return folder;
  return folder + L"/";
}

}  // namespace

const std::vector<int>& DataKeepTimeValues() {
  static const std::vector<int> values = {0,   1,   2,   3,   7,   10,  15,  30,  60,  90,
                                          120, 150, 180, 210, 240, 270, 300, 330, 365, 730};
  return values;
}

const std::vector<int>& DataKeepCountValues() {
  static const std::vector<int> values = {100, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000};
  return values;
}

CString DataFolderWithoutSeparator(const CString& folder) {
  CString text = folder;
  while (text.GetLength() > 1 && text[text.GetLength() - 1] == L'/') text = text.Left(text.GetLength() - 1);
  return text;
}

CDataPageModel::CDataPageModel(CQuillonApp& app, IDataFolderFileSystem& fs, IProcessRunner& runner)
    : m_app(app), m_fs(fs), m_runner(runner) {}

void CDataPageModel::Init() {
  const CDataSettings& d = m_app.Settings().data;
  m_nKeepTime = d.m_nDeletedMailKeepTime;
  m_nKeepCount = d.m_nDeletedMailKeepCount;
  m_bMailLogging = d.m_bMailLogging != FALSE;
  m_bSpamLogging = d.m_bSpamLogging != FALSE;
  m_strDefaultFolder = DataFolderWithoutSeparator(m_app.Paths().m_strDefaultDataDir);
  m_strRememberedFolder.Empty();
  m_strFolderText = DataFolderWithoutSeparator(m_app.Paths().m_strQuillonDataDir);
  m_bInitialised = true;
}

void CDataPageModel::OnFolderTextChanged(const CString& text) {
  m_strFolderText = text;
  // Whatever else was last typed or chosen is what 637 brings back after
  // 636 put the default in.
  if (DataFolderWithoutSeparator(text) != m_strDefaultFolder) m_strRememberedFolder = text;
}

bool CDataPageModel::IsDefaultButtonEnabled() const { return !IsFolderTextGrey(); }

bool CDataPageModel::IsRememberedButtonEnabled() const {
  return IsFolderTextGrey() && !m_strRememberedFolder.IsEmpty();
}

bool CDataPageModel::IsFolderTextGrey() const {
  return DataFolderWithoutSeparator(m_strFolderText) == m_strDefaultFolder;
}

// A viewer started on a missing file would only complain on stderr, or
// make an empty file the program then takes for its log.
bool CDataPageModel::ShowLog(const CString& path, const wchar_t* what,
                             const std::function<void(const CDataPageBox&)>& show) {
  if (path.IsEmpty() || !m_fs.Exists(path)) {
    CDataPageBox box;
    box.caption = L"ログの表示";
    box.text = CString(what) + L"のログはまだありません．\r\n記録する設定にしてあれば，最初の記録のときに作られます．\r\n\r\n" + path;
    box.kind = CDataPageBox::Kind::Information;
    if (show) show(box);
    return true;
  }
  return m_runner.Open(path);
}

bool CDataPageModel::ShowMailLog(const std::function<void(const CDataPageBox&)>& show) {
  return ShowLog(m_app.Paths().m_strLogFileName, L"メールアクセス", show);
}
bool CDataPageModel::ShowSpamLog(const std::function<void(const CDataPageBox&)>& show) {
  return ShowLog(m_app.Paths().m_strSpamLogFileName, L"迷惑メール削除", show);
}
bool CDataPageModel::OpenDataFolder() { return m_runner.Open(m_app.Paths().m_strQuillonDataDir); }

CString CDataPageModel::TargetFolder() const {
  CString text = m_strFolderText;
  text.Trim();
  // An emptied edit means what an empty setting means: the default folder.
  if (text.IsEmpty()) return WithSeparator(m_strDefaultFolder);
  if (text[0] != L'/') return CString();
  return WithSeparator(text);
}

bool CDataPageModel::Save(const std::function<bool(const CDataPageBox&)>& confirm,
                          const std::function<void(const CDataPageBox&)>& show) {
  if (!m_bInitialised) return false;
  CDataSettings& d = m_app.Settings().data;
  bool changed = false;
  changed |= UpdateValue(&d.m_nDeletedMailKeepTime, m_nKeepTime);
  changed |= UpdateValue(&d.m_nDeletedMailKeepCount, m_nKeepCount);
  changed |= UpdateValue(&d.m_bMailLogging, m_bMailLogging ? TRUE : FALSE);
  changed |= UpdateValue(&d.m_bSpamLogging, m_bSpamLogging ? TRUE : FALSE);
  // Switching the user log on takes effect now; switching it off, at the
  // next start (the log is open and its session header written).
  if (m_bMailLogging) m_app.m_bLog = TRUE;

  const CString current = m_app.Paths().m_strQuillonDataDir;
  const CString target = TargetFolder();
  if (target.IsEmpty()) {
    show({L"データ保存先には / で始まるフォルダを指定してください．\r\n" + m_strFolderText, kMoveProblemCaption,
          CDataPageBox::Kind::Warning});
    return changed;
  }
  if (target == current) return changed;

  const CDataPageBox question{CString(L"データ保存先を変更し，そこにファイルを移動させてよろしいですか？\r\n\r\n") +
                                  L"現在の場所：" + current + L"\r\n　　↓\r\n" + L"新しい場所：" + target,
                              kConfirmCaption, CDataPageBox::Kind::Information};
  if (!confirm(question)) return changed;

  AppLogLine("CPropPageData::Save() - moving the data folder to %s", CStringA(target));
  const CDataFolderMoveResult result = m_app.MoveDataFolder(target, m_fs);
  m_strMoveErrorText = result.errorText;
  if (!result.Succeeded()) {
    if (!result.message.IsEmpty()) show({result.message, kMoveProblemCaption, CDataPageBox::Kind::Warning});
    show({L"データ保存先変更はキャンセルされました．", kMoveCaption, CDataPageBox::Kind::Information});
    return changed;
  }
  // The mover wrote the settings file with the new folder already.
  show({L"データ保存先変更とフィル移動が完了しました．", kMoveCaption, CDataPageBox::Kind::Information});
  return true;
}
