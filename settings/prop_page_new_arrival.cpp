/*
 * Holds the state of the new-arrival page without its window: the check boxes, the focus choice
 * and three file rows for sound, mail program and application. Load copies them from
 * CActionSettings, the edits change the copies, and Save writes them back. Each file text is kept
 * twice, as typed for saving and without leading blanks for the existence check and Test. A test
 * sound goes out through IArrivalSoundTest, and its end comes back through a small notice window
 * to OnSoundFinished. The tables at the top translate control ids and commands into row numbers.
 */
#include "settings/prop_page_new_arrival.h"

#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/process_runner.h"
#include "app/save_scheduler.h"
#include "controls/ex_property_sheet.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "platform/window.h"

namespace {

// The position in this table is the row number, so the order must agree with the kArrivalRow
// constants and with the order in which Load fills m_strEdit.
const CNewArrivalRowInfo kRows[kArrivalRowCount] = {
    {kIdcArrivalSoundFile, 102, 103, 545, L"サウンドの選択", L"サウンドの再生テスト", L"サウンドの設定",
     L"サウンドの設定", true},
    {kIdcArrivalMailerFile, 104, 105, 543, L"メールソフトの選択", L"メールソフトの起動テスト",
     L"メールソフトの設定", L"メールソフトの設定", false},
    {kIdcArrivalAppFile, 106, 107, 544, L"アプリケーションの選択", L"アプリケーションの起動テスト",
     L"アプリケーションの設定", L"アプリケーションの設定", false},
};

const std::array<CNewArrivalTip, 13> kTips = {{
    {kIdcArrivalMonitor, L"新着メールが届いた時に、モニターの電源を入れます"},
    {kIdcArrivalBalloon, L"新着メールが届いた時に、通知領域にバルーンを表示します"},
    {kIdcArrivalMessage, L"新着メールが届いた時に、画面にメッセージを表示します"},
    {kIdcArrivalDisp, L"新着メールが届いた時に、メール一覧を表示します"},
    {kIdcArrivalSound, L"新着メールが届いた時に、サウンドを鳴らします"},
    {kIdcArrivalMailer, L"新着メールが届いた時に、メールソフトを起動します"},
    {kIdcArrivalApp, L"新着メールが届いた時に、アプリケーションを起動します"},
    {kIdcArrivalBalloonSetting, L"バルーンの表示方法を設定します"},
    {kIdcArrivalMessageSetting, L"メッセージの内容と表示方法を設定します"},
    {kIdcArrivalStealFocus, L"メール一覧を表示する時に、ウィンドウをアクティブにするかどうかを選びます"},
    {kIdcArrivalAppFile, L"起動するアプリケーションのファイル"},
    {kIdcArrivalSoundFile, L"鳴らすサウンドのファイル"},
    {kIdcArrivalMailerFile, L"起動するメールソフトのファイル"},
}};

// The stored files hold the paths as typed; a path is tested without the
// blanks a user may have put before it.
CString TrimLeftBlanks(const CString& text) {
  // Skips spaces, tabs and the full-width space U+3000. A full-width space and a plain one before
  // "a.wav" give i = 2 and the result "a.wav"; text made of blanks alone becomes empty. Blanks at
  // the end stay.
  int i = 0;
  while (i < text.GetLength() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\x3000')) ++i;
  return text.Mid(i);
}

}  // namespace

const CNewArrivalPageTexts& NewArrivalPageTexts() {
  static constexpr CNewArrivalPageTexts kNewArrivalTexts = {
      L"新着動作",
      L"新着メールが届いた時の動作",
      {
          L"ウィンドウをアクティブにしない",
          L"ウィンドウをアクティブにする(入力フォーカスを完全に奪う)",
          L"ウィンドウをアクティブにする(フォーカス一を瞬奪うが戻す)",
      },
      L"サウンド, MIDI, 動画(*.oga; *.ogg; *.wav; *.mp3; *.mid; *.avi)|*.oga;*.ogg;*.wav;*.mp3;*.mid;*.avi|"
      L"すべてのファイル (*.*)|*||",
      L"すべてのファイル (*.*)|*||",
      L"バルーン表示の設定",
      L"グラフィックスメッセージ表示の設定",
      L"サウンドの再生テスト",
  };
  return kNewArrivalTexts;
}

// An index out of range gives an empty text rather than null, so the result can be used as a
// string without a test.
const wchar_t* StealFocusItemText(int index) {
  return index >= 0 && index < kStealFocusItemCount ? NewArrivalPageTexts().stealFocusItems[index] : L"";
}

// The row is not checked: it must be from 0 to kArrivalRowCount - 1, so the -1 of the two lookups
// below must not be passed on.
const CNewArrivalRowInfo& NewArrivalRowInfo(int row) { return kRows[row]; }

// The browse, test and settings commands of a row all lead to that row; 102 gives row 0 and 105
// gives row 1, for instance. A command of no row gives -1.
int NewArrivalRowOfCommand(UINT command) {
  for (int r = 0; r < kArrivalRowCount; ++r) {
    const CNewArrivalRowInfo& i = kRows[r];
    if (command == i.browseCommand || command == i.testCommand || command == i.settingsCommand) return r;
  }
  return -1;
}

int NewArrivalRowOfEdit(int id) {
  for (int r = 0; r < kArrivalRowCount; ++r)
    if (kRows[r].editId == id) return r;
  return -1;
}

const std::array<CNewArrivalTip, 13>& NewArrivalTips() { return kTips; }

// The default sound is used for the sound row alone; the program rows keep the preview verb and
// default value the structure starts with.
CNewArrivalBrowse NewArrivalBrowseOf(int row, const CString& defaultSound) {
  CNewArrivalBrowse b;
  b.title = kRows[row].browseTip;
  // Programs here have no extension of their own, so the program rows
  // list every file; a pattern "*.*" would hide names without a dot.
  switch (row) {
    case kArrivalRowSound:
      b.startFolder = kArrivalSoundFolder;
      b.filter = NewArrivalPageTexts().soundFilter;
      b.previewVerb = L"play";
      b.defaultValue = defaultSound;
      break;
    default:
      b.startFolder = kArrivalProgramFolder;
      b.filter = NewArrivalPageTexts().programFilter;
      break;
  }
  return b;
}

// Reset does not touch the edit field: it asks for the dialog to be opened again with the default
// name, and the text changes when that dialog ends with Ok. Any other end returns the step as
// constructed.
CArrivalBrowseStep AfterArrivalBrowse(EArrivalBrowseEnd end, const CString& chosen, const CString& defaultValue) {
  CArrivalBrowseStep step;
  if (end == EArrivalBrowseEnd::Ok) {
    step.setText = true;
    step.text = chosen;
  } else if (end == EArrivalBrowseEnd::Reset) {
    step.reopen = true;
    step.reopenName = defaultValue;
  }
  return step;
}

bool CMainWndArrivalSound::CanPlay() { return m_wnd.HasSoundPlayer(); }
bool CMainWndArrivalSound::IsSoundPlaying() { return m_wnd.IsSoundPlaying() != FALSE; }
void CMainWndArrivalSound::StopSound() { m_wnd.SoundStop(FALSE); }
// The owner is the window handle to be told when the sound ends; GetSoundOwner supplies it and may
// give null.
void CMainWndArrivalSound::PlayFile(const CString& path, HWND owner) {
  m_wnd.NewMailActions().SoundPlayFile(path, owner);
}

// The window the sound player tells when a test sound ends: the player
// knows windows by handle only, and a notice after the page went is
// dropped with the handle.
class CPropPageNewArrivalModel::CSoundNotice : public CWnd {
 public:
  explicit CSoundNotice(CPropPageNewArrivalModel& model) : m_model(model) {}
  ~CSoundNotice() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    // FALSE leaves other commands unhandled; TRUE marks the sound's end as dealt with.
    if (wParam != kCmdSoundEnded) return FALSE;
    m_model.OnSoundFinished();
    return TRUE;
  }

 private:
  CPropPageNewArrivalModel& m_model;
};

CPropPageNewArrivalModel::CPropPageNewArrivalModel(IArrivalSoundTest& sound, IProcessRunner& runner,
                                                   ExistsFunction exists)
    : m_sound(sound), m_runner(runner), m_exists(std::move(exists)) {
  // An empty function means the real file system; a caller can pass its own check instead.
  if (!m_exists) m_exists = [](const CString& path) { return CUtil::Exists(path) != FALSE; };
  for (int r = 0; r < kArrivalRowCount; ++r) {
    m_rows[r].m_nIndex = r;
    m_rows[r].m_bCheckStyle = kRows[r].checkStyle;
  }
}

// Defined here because CSoundNotice is a complete type in this place, which deleting it through
// the owning pointer requires.
CPropPageNewArrivalModel::~CPropPageNewArrivalModel() = default;

// The result is also the index into m_checks, so kArrivalCheckIds and the lists in Load and Save
// must keep one order.
int CPropPageNewArrivalModel::CheckIndex(int id) {
  for (size_t i = 0; i < kArrivalCheckIds.size(); ++i)
    if (kArrivalCheckIds[i] == id) return static_cast<int>(i);
  return -1;
}

void CPropPageNewArrivalModel::Load(CActionSettings& settings) {
  // The pointer is kept because Test reads the program arguments through it later; the settings
  // must outlive that use.
  m_pSettings = &settings;
  const CActionSettings& a = settings;
  m_checks = {a.m_bMonitor, a.m_bBalloon, a.m_bMessage, a.m_bDisp, a.m_bSound, a.m_bMailer, a.m_bApp};
  m_nStealFocus = a.m_bDispStealFocus;
  m_strEdit = {a.m_strSoundFile, a.m_strMailerFile, a.m_strAppFile};
  for (int r = 0; r < kArrivalRowCount; ++r) {
    m_rows[r].m_strFileText = TrimLeftBlanks(m_strEdit[r]);
    UpdateRow(r);
  }
  // A repeated Load keeps the notice window it already has.
  if (!m_pNotice) {
    auto notice = std::make_unique<CSoundNotice>(*this);
    // Without a message loop on this thread (a test) the end of a test
    // sound is not told; the page works on without it.
    if (notice->Create(L"QuillonNewArrivalSound", L"")) m_pNotice = std::move(notice);
  }
  // Set last: until then OnEditChange stores the text without checking the file, and Save returns
  // 0 without writing.
  m_bInitialised = true;
}

bool CPropPageNewArrivalModel::GetCheck(int id) const {
  const int i = CheckIndex(id);
  return i >= 0 && m_checks[i] != FALSE;
}

void CPropPageNewArrivalModel::SetCheck(int id, bool on) {
  const int i = CheckIndex(id);
  if (i >= 0) m_checks[i] = on ? TRUE : FALSE;
}

CPageEnables CPropPageNewArrivalModel::Enables() const {
  CPageEnables enables;
  for (int id : {kIdcArrivalBalloonSetting, kIdcArrivalMessageSetting, kIdcArrivalStealFocus})
    enables.push_back({id, IsEnabled(id)});
  return enables;
}

// The two settings buttons and the focus choice follow their own check box; an id not listed
// counts as enabled.
bool CPropPageNewArrivalModel::IsEnabled(int id) const {
  switch (id) {
    case kIdcArrivalBalloonSetting:
      return GetCheck(kIdcArrivalBalloon);
    case kIdcArrivalMessageSetting:
      return GetCheck(kIdcArrivalMessage);
    case kIdcArrivalStealFocus:
      return GetCheck(kIdcArrivalDisp);
    default:
      return true;
  }
}

void CPropPageNewArrivalModel::UpdateRow(int row) {
  CNewArrivalFileItem& item = m_rows[row];
  // An empty path counts as not existing and is not handed to the check.
  item.m_bFileExists = !item.m_strFileText.IsEmpty() && m_exists(item.m_strFileText);
}

// The typed text is kept with its leading blanks for Save, while the row gets the trimmed form: "
// a.wav" is stored as typed but tested as "a.wav". Returns false before Load, when the row was not
// updated.
bool CPropPageNewArrivalModel::OnEditChange(int row, const CString& text) {
  m_strEdit[row] = text;
  if (!m_bInitialised) return false;
  m_rows[row].m_strFileText = TrimLeftBlanks(text);
  UpdateRow(row);
  // A sound still playing would no longer belong to the file named in the field, so it is stopped.
  if (row == kArrivalRowSound && m_sound.IsSoundPlaying()) m_sound.StopSound();
  return true;
}

// Null when the notice window could not be created; a test sound can still be requested, but its
// end is not reported.
HWND CPropPageNewArrivalModel::GetSoundOwner() const { return m_pNotice ? m_pNotice->GetSafeHwnd() : nullptr; }

// Needs Load first, for the settings pointer. An empty file gives false. For a sound, true means
// that playing was requested, not that it succeeded; for the programs the runner's own result is
// returned.
bool CPropPageNewArrivalModel::Test(int row) {
  const CString& file = m_rows[row].m_strFileText;
  if (file.IsEmpty()) return false;
  if (row == kArrivalRowSound) {
    m_sound.PlayFile(file, GetSoundOwner());
    m_bTestPlayed = true;
    return true;
  }
  // Read from the settings at the moment of the test, not from a copy made by Load, so arguments
  // changed there since then are used.
  const CString& args = row == kArrivalRowMailer ? m_pSettings->m_strMailerArg : m_pSettings->m_strAppArg;
  // As the arrival starts it: a program with its arguments as a vector of
  // their own, anything else handed to the desktop's opener.
  if (m_runner.IsExecutableFile(file)) return m_runner.Start(BuildProgramArgv(file, args));
  return m_runner.Open(file);
}

void CPropPageNewArrivalModel::OnSoundFinished() {
  if (m_onSoundFinished) m_onSoundFinished();
}

// Stops whatever sound is playing, while StopTestSound acts only if a test was started since its
// last call.
void CPropPageNewArrivalModel::BeforeSoundSettings() {
  if (m_sound.IsSoundPlaying()) m_sound.StopSound();
}

void CPropPageNewArrivalModel::StopTestSound() {
  if (m_bTestPlayed && m_sound.IsSoundPlaying()) m_sound.StopSound();
  m_bTestPlayed = false;
}

PageChanges CPropPageNewArrivalModel::Save(CActionSettings& settings) {
  if (!m_bInitialised) return 0;
  CActionSettings& a = settings;
  // Both comparisons must come before the UpdateString calls below, which overwrite the stored
  // paths; after those the texts would be equal and a new path would go unnoticed. The row's
  // m_nChanged also counts, even if the path stayed the same.
  if (m_strEdit[kArrivalRowMailer] != a.m_strMailerFile || m_rows[kArrivalRowMailer].m_nChanged)
    m_bMailerChanged = 1;
  if (m_strEdit[kArrivalRowApp] != a.m_strAppFile || m_rows[kArrivalRowApp].m_nChanged) m_bAppChanged = 1;
  bool changed = false;
  BOOL* stored[] = {&a.m_bMonitor, &a.m_bBalloon, &a.m_bMessage, &a.m_bDisp,
                    &a.m_bSound,   &a.m_bMailer,  &a.m_bApp};
  // The |= form calls UpdateValue for every entry. Written with ||, the loop would stop storing
  // values after the first one that changed.
  for (size_t i = 0; i < m_checks.size(); ++i) changed |= UpdateValue(stored[i], m_checks[i] ? TRUE : FALSE);
  changed |= UpdateValue(&a.m_bDispStealFocus, m_nStealFocus);
  changed |= UpdateString(&a.m_strSoundFile, m_strEdit[kArrivalRowSound]);
  changed |= UpdateString(&a.m_strMailerFile, m_strEdit[kArrivalRowMailer]);
  changed |= UpdateString(&a.m_strAppFile, m_strEdit[kArrivalRowApp]);
  return changed ? kNeedSaveIni : 0;
}
