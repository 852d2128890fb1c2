// The rules of the balloon settings dialog "バルーンの設定"
// (CNotifyBalloonPropDlg, notify_balloon_prop_dlg_window.h): its texts and
// control ids, the width list with its "既定値", which changes tell a
// visible balloon what, the turning controls' enable state, and what OK
// and Cancel put back and ask for. The dialog edits the balloon settings
// live through the host; Cancel restores those it found. wx-free; GUI
// thread.
#pragma once

#include <vector>

#include "app/app_settings.h"
#include "app/help_pages.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Control ids.
constexpr int kIdcBalloonCloseByClick = 1342;
constexpr int kIdcBalloonDispByClick = 1343;
constexpr int kIdcBalloonMailerByClick = 1346;
constexpr int kIdcBalloonCloseByMove = 1082;
constexpr int kIdcBalloonWheel = 1344;
constexpr int kIdcBalloonTurning = 1083;
constexpr int kIdcBalloonFirstSec = 1355;
constexpr int kIdcBalloonSec = 1356;
constexpr int kIdcBalloonScrollMSec = 1364;
constexpr int kIdcBalloonFirstSecLabel = 1359;
constexpr int kIdcBalloonSecLabel = 1360;
constexpr int kIdcBalloonScrollMSecLabel = 1361;
constexpr int kIdcBalloonWidth = 1365;
constexpr int kIdcBalloonHideMsg = 1345;
constexpr int kIdcBalloonTitleColor = 1423;
constexpr int kIdcBalloonTextColor = 1085;
constexpr int kIdcBalloonBackColor = 1425;
constexpr int kIdcBalloonBorderColor = 1426;
constexpr int kIdcBalloonIcon = 1429;
constexpr int kIdcBalloonImage = 1366;
constexpr int kIdcBalloonImageBrowse = 594;
constexpr int kIdcBalloonStyle = 1433;
constexpr int kIdcBalloonStyleSave = 604;
constexpr int kIdcBalloonStyleDelete = 603;
constexpr int kIdcBalloonReshow = 1096;
constexpr int kIdcBalloonHelp = 9;

// The bits of 522 the dialog sends.
constexpr UINT kBalloonFlagApply = 4;
constexpr UINT kBalloonFlagTitleColor = 8;
constexpr UINT kBalloonFlagTextColor = 16;
constexpr UINT kBalloonFlagBackColor = 32;
constexpr UINT kBalloonFlagBorderColor = 64;
constexpr UINT kBalloonFlagLines = 128;
constexpr UINT kBalloonFlagsLook = 248;
constexpr UINT kBalloonFlagsRestored = 224;

// The width list: 100, 200 ... 1000 and kBalloonWidthDefault ("既定値"),
// which stands for no limit (-1).
constexpr int kBalloonWidthDefault = 9999;
std::vector<int> BalloonWidthValues();
// The list's value for the setting and back.
int BalloonWidthToList(int widthLimit);
int BalloonWidthFromList(int value);
// The text of a width entry: "300 px", "既定値".
CString BalloonWidthText(int value);
// The icon list: entries 0-7 the icon sets, 8 the user image (-1).
int BalloonIconToList(int icon);
int BalloonIconFromList(int entry);

// The lParam posted for a change's bits: with any look bit, bit 4 too.
UINT BalloonNotifyFlags(UINT flags);
// The turning times are kept within these.
int ClampTurningSec(int value);
int ClampTurningScrollMSec(int value);

struct CBalloonPropTexts {
  const wchar_t* caption = L"バルーンの設定";
  const wchar_t* onClick = L"クリックしたとき";
  const wchar_t* closeByClick = L"バルーン表示を消す";
  const wchar_t* dispByClick = L"メール一覧ウィンドウを表示";
  const wchar_t* mailerByClick = L"メールソフトを起動";
  const wchar_t* onMove = L"マウスカーソルが横切るとき";
  const wchar_t* closeByMove = L"バルーン表示を消す";
  const wchar_t* onWheel = L"マウスホイールを回したとき";
  const wchar_t* wheel = L"他の新着メールを表示";
  const wchar_t* turning = L"複数新着メールは順番に自動スクロール表示";
  const wchar_t* firstSec = L"最新メール表示時間";
  const wchar_t* sec = L"残りのメール表示時間";
  const wchar_t* scrollMSec = L"スクロール時間（1px あたり）";
  const wchar_t* secUnit = L"秒";
  const wchar_t* msUnit = L"ms";
  const wchar_t* width = L"バルーン最大幅";
  const wchar_t* hideMsg = L"バルーンを消すときグラフィックスメッセージも消す";
  const wchar_t* look = L"バルーンの外観";
  const wchar_t* title = L"タイトル";
  const wchar_t* text = L"テキスト";
  const wchar_t* back = L"背景";
  const wchar_t* border = L"枠線";
  const wchar_t* icon = L"アイコン";
  const wchar_t* image = L"画像";
  const wchar_t* style = L"スタイル";
  const wchar_t* reshow = L"再表示";
  const wchar_t* help = L"ヘルプ";
  const wchar_t* titleColorPicker = L"バルーンのタイトルカラー";
  const wchar_t* textColorPicker = L"バルーンのテキストカラー";
  const wchar_t* backColorPicker = L"バルーンの背景カラー";
  const wchar_t* borderColorPicker = L"バルーンの枠線カラー";
  const wchar_t* browseTip = L"アイコン用の画像選択";
  const wchar_t* styleTip = L"スタイルの選択\r\n新たなスタイル名を入力し，保存ボタンでスタイル追加もできます";
  const wchar_t* saveTip = L"スタイルの保存";
  const wchar_t* deleteTip = L"スタイルの削除";
  const wchar_t* switchQuestion = L"スタイル 「%s」 に対する変更を保存せずにスタイルを切り替えますか？";
  const wchar_t* pictureTitle = L"アイコン画像の選択";
  const wchar_t* pictureExt = L".png";
  const wchar_t* pictureFilter =
      L"PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|すべてのファイル|*.*||";
  const wchar_t* helpPage = kHelpPageNewArrivalBalloon;
};
const CBalloonPropTexts& BalloonPropTexts();

// The icon sets' names for the icon list (entries 0-8).
const std::vector<CString>& BalloonIconNames();

// What the dialog reaches of the program.
class IBalloonPropHost {
 public:
  virtual ~IBalloonPropHost() = default;
  virtual CBalloonSettings GetBalloonSettings() = 0;
  // Writes the balloon settings into the main window's (under its lock).
  virtual void StoreBalloonSettings(const CBalloonSettings& s) = 0;
  virtual bool IsBalloonVisible() = 0;
  virtual int NewMailCount() = 0;
  // 522 with the lParam.
  virtual void PostBalloon(UINT flags) = 0;
  // 547: the sample balloon.
  virtual void PostSampleBalloon() = 0;
  // The sample closed as by the user and its mails dropped; rebuild: the
  // new mails collected again and the balloon shown with them.
  virtual void EndSample(bool rebuild) = 0;
};

class CNotifyBalloonPropModel {
 public:
  explicit CNotifyBalloonPropModel(IBalloonPropHost& host);

  // Remembers the settings, decides the sample mode, asks for the preview
  // when due; changes are stored and told from now.
  void Open();
  bool IsSampleMode() const { return m_bSample; }
  bool IsReady() const { return m_bReady; }
  void SetReady(bool ready) { m_bReady = ready; }

  // The values the controls show and edit (stored by Changed).
  CBalloonSettings& Values() { return m_values; }
  // A control changed its value in Values(): stores and tells the balloon
  // what changed (nothing while not ready).
  void Changed(int controlId);
  // Tells a visible balloon (BalloonNotifyFlags).
  void Notify(UINT flags);
  // "再表示".
  void Reshow();
  // The turning controls are enabled.
  bool TurningEnabled() const { return m_values.m_bTurning != FALSE; }

  void OnOK();
  // Puts the remembered values back; true when any was changed.
  bool OnCancel();

 private:
  IBalloonPropHost& m_host;
  CBalloonSettings m_values;
  CBalloonSettings m_remembered;
  bool m_bSample = false;
  bool m_bVisibleAtOpen = false;
  bool m_bReady = false;
};

// The balloon settings differ.
bool BalloonSettingsDiffer(const CBalloonSettings& a, const CBalloonSettings& b);
