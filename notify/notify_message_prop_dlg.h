// The rules of the message window's settings dialog
// (CNotifyMessagePropDlg, "グラフィックスメッセージの設定"): its controls and
// texts, the insert buttons of the template, the sliders' scales, the
// size steps, the enables, and the edits of the Message settings, which
// are written at once so that the preview follows; Cancel puts back what
// the dialog started with. The preview is rebuilt through the main
// window's command 121 (the notify callback). Pure; GUI thread.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "app/help_pages.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Controls (the system's ids).
constexpr int kIdcMsgTemplate = 1083;
constexpr int kIdcMsgFont = 1078;
constexpr int kIdcMsgSize = 1387;
constexpr int kIdcMsgTextColor = 1085;
constexpr int kIdcMsgShadowColor = 1087;
constexpr int kIdcMsgShadowColorLabel = 1428;
constexpr int kIdcMsgShadow = 1075;
constexpr int kIdcMsgBlink = 1081;
constexpr int kIdcMsgBlinkSlider = 1080;
constexpr int kIdcMsgBlinkSlow = 1088;
constexpr int kIdcMsgBlinkFast = 1089;
constexpr int kIdcMsgAlpha = 1095;
constexpr int kIdcMsgAlphaSlider = 1096;
constexpr int kIdcMsgAlphaDark = 1097;
constexpr int kIdcMsgAlphaLight = 1098;
constexpr int kIdcMsgCloseByMouse = 1082;
constexpr int kIdcMsgCloseByKey = 1084;
constexpr int kIdcMsgControlSaver = 1086;
constexpr int kIdcMsgOnlySaver = 1090;
constexpr int kIdcMsgRedisplay = 1093;
constexpr int kIdcMsgResetPosition = 1091;
// Toolbar commands.
constexpr UINT kCmdMsgUndo = 153;
constexpr UINT kCmdMsgRedo = 513;
constexpr UINT kCmdMsgBold = 140;
constexpr UINT kCmdMsgAlignLeft = 141;
constexpr UINT kCmdMsgAlignCenter = 142;
constexpr UINT kCmdMsgAlignRight = 143;

// The flags of command 121 the dialog sends.
constexpr UINT kMsgDlgRebuild = 3;
constexpr UINT kMsgDlgRebuildReset = 7;
constexpr UINT kMsgDlgColors = 8;
constexpr UINT kMsgDlgBlinkAlpha = 16;
constexpr UINT kMsgDlgShow = 1;
constexpr UINT kMsgDlgClose = 2;

inline constexpr const wchar_t* kNotifyMessageHelpPage = kHelpPageNewArrivalMessage;

struct CMsgInsertButton {
  UINT command;
  UINT icon;
  const wchar_t* tip;
  const wchar_t* text;  // inserted at the caret
};
const std::array<CMsgInsertButton, 10>& MessageInsertButtons();

struct CMsgFormatButton {
  UINT command;
  UINT icon;
  const wchar_t* tip;
};
// Bold, then the three alignments.
const std::array<CMsgFormatButton, 4>& MessageFormatButtons();

struct CNotifyMessagePropTexts {
  const wchar_t* title;
  const wchar_t* insertTip;
  const wchar_t* undo;
  const wchar_t* redo;
  const wchar_t* textColorTitle;
  const wchar_t* shadowColorTitle;
  const wchar_t* noticeTitle;
  const wchar_t* noticeText;
};
const CNotifyMessagePropTexts& NotifyMessagePropTexts();

// The sliders: blink 1..9 (period 2000 - 200 x), alpha 1..9 (opacity
// 100 - 10 x percent).
constexpr int kMsgSliderMin = 1;
constexpr int kMsgSliderMax = 9;
int BlinkMsOfSlider(int position);
int BlinkSliderOfMs(int ms);
int AlphaPercentOfSlider(int position);
int AlphaSliderOfPercent(int percent);
// The size's values: 10 to 200 in steps of 5.
std::vector<int> MessageSizeSteps();
// The alignment a command stands for, and the command of an alignment.
int AlignOfCommand(UINT command);
UINT CommandOfAlign(int align);

class CNotifyMessagePropModel {
 public:
  // settings: the main window's, edited live (they outlive the model).
  // notify: command 121 with the flags, sent at once (the caller adds the
  // preview flag when there is no new mail).
  CNotifyMessagePropModel(CMessageSettings& settings, std::function<void(UINT flags)> notify);

  // The dialog opened: the values are remembered for Cancel, the preview
  // shows (1); true when the first-use notice is to be shown.
  bool Open();
  const CMessageSettings& Settings() const { return m_s; }
  const CMessageSettings& Remembered() const { return m_saved; }

  // --- edits; each rebuilds the preview once the dialog is open ---
  void SetTemplate(const CString& text);
  void SetFont(const CString& face);
  void SetPoint(int point);
  void SetBold(bool on);
  void SetAlign(int align);
  void SetCheck(int id, bool on);
  bool GetCheck(int id) const;
  void SetBlinkSlider(int position, bool notify);
  void SetAlphaSlider(int position, bool notify);
  // A colour swatch changed its colour (they are bound to the settings).
  void ColorsChanged();
  void Redisplay();
  void ResetPosition();

  // The colour picker opens: the preview stands still (no blink, no
  // closing); it closes: the values come back.
  void BeforeColorPick();
  void AfterColorPick();

  // Enables and shown states of the dependent controls.
  bool IsEnabled(int id) const;
  bool IsShown(int id) const;

  // OK: the template and its history are stored; true when anything
  // changed (a settings save is due).
  bool Ok(const CString& text, const std::vector<CString>& history);
  // Cancel: the remembered values back, the preview rebuilt when open.
  void Cancel(bool previewOpen);
  // After OK or Cancel: FirstSetting cleared (true when it was set: a
  // save is due); without new mail the preview closes.
  bool Close(bool hasNewMail);

 private:
  void Rebuild(UINT flags = kMsgDlgRebuild);

  CMessageSettings& m_s;
  CMessageSettings m_saved;
  std::function<void(UINT)> m_notify;
  bool m_bReady = false;
  struct Still {
    BOOL blink, closeByMouse, closeByKey, control, only;
  } m_still{};
};
