// CShellParts: the composition root of the visible side. It owns the wx
// part of every window family the program has, and the registry they
// register their windows with, and hands their ports to the application
// (Ports). A family whose windows the program does not have yet gets no
// part: its null port stands in. GUI thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/shell_ports.h"
#include "arrival/arrival_list_port_wx.h"
#include "htmlview/html_settings_part_wx.h"
#include "notify/notify_balloon_window.h"
#include "notify/notify_message_port_wx.h"
#include "notify/sound_player.h"
#include "arrival/mail_window_port_wx.h"
#include "program/boxes_port_wx.h"
#include "program/tray_port_wx.h"
#include "settings/settings_sheet_port_wx.h"
#include "spameditor/spam_editor_port_wx.h"

class CQuillonApp;
class ITrayHost;
class CBalloonParts;
class CHtmlReportParts;

class CShellParts {
 public:
  // host: the tray's clicks and commands; socketPath: the single-instance
  // socket of the running copy.
  CShellParts(ITrayHost& host, std::string socketPath);
  ~CShellParts();
  CShellParts(const CShellParts&) = delete;
  CShellParts& operator=(const CShellParts&) = delete;

  // The application the windows work on (not owned), once it is made;
  // null before it goes.
  void AttachApp(CQuillonApp* app);

  // The ports, valid while this object lives.
  CShellPorts Ports();

  CTrayPortWx& Tray() { return *m_pTray; }
  CBoxesPortWx& Boxes() { return *m_pBoxes; }
  CSettingsSheetPortWx& SettingsSheet() { return *m_pSettings; }
  CArrivalListPortWx& ArrivalList() { return *m_pArrival; }
  CSpamEditorPortWx& SpamEditor() { return *m_pSpamEditor; }
  CWindowRegistry& Windows() { return m_windows; }
  CHtmlSettingsPartWx& HtmlSettings() { return *m_pHtmlSettings; }
  CNotifyBalloon& Balloon();
  CNotifyMessagePortWx& Message() { return *m_pMessage; }
  CSoundPlayer& Sound() { return *m_pSound; }
  CMailWindowPortWx& MailWindow() { return *m_pMailWindow; }
  // The mail window's HTML information dialog while it is open.
  wxTopLevelWindow* HtmlReportWindow();

 private:
  // First made, last gone: the parts take their windows out as they go.
  CWindowRegistry m_windows;
  std::unique_ptr<CTrayPortWx> m_pTray;
  std::unique_ptr<CBoxesPortWx> m_pBoxes;
  std::unique_ptr<CSettingsSheetPortWx> m_pSettings;
  std::unique_ptr<CHtmlSettingsPartWx> m_pHtmlSettings;
  // The new-mail balloon and its settings dialog's link.
  std::unique_ptr<CBalloonParts> m_pBalloon;
  std::unique_ptr<CNotifyMessagePortWx> m_pMessage;
  std::unique_ptr<CSoundPlayer> m_pSound;
  std::unique_ptr<CSpamEditorPortWx> m_pSpamEditor;
  // The exclusion lists of the HTML protections as the mail HTML view
  // reads them and adds to them: the main window's, while attached.
  class HtmlExclusionLists;
  std::unique_ptr<HtmlExclusionLists> m_pHtmlLists;
  // The view page's pane 5 handed on to the spam editor's port.
  class SpamViewWindows;
  std::unique_ptr<SpamViewWindows> m_pSpamViewWindows;
  std::unique_ptr<CArrivalListPortWx> m_pArrival;
  // The view page's panes 0-2, date format and colours handed on to the
  // open arrived-mail list, and its pane 6 to the open text editor.
  class ArrivalViewWindows;
  std::unique_ptr<ArrivalViewWindows> m_pArrivalViewWindows;
  class TextEditorViewWindows;
  std::unique_ptr<TextEditorViewWindows> m_pTextEditorViewWindows;
  std::unique_ptr<CMailWindowPortWx> m_pMailWindow;
  std::unique_ptr<CHtmlReportParts> m_pHtmlReport;
  // The program's model while it is attached: the mail HTML view opens
  // links and asks about them through its main window.
  CQuillonApp* m_pApp = nullptr;
};
