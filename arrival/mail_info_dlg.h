// The rules of the mail window (CMailInfoDlg, mail_info_dlg_window.h):
// its ids and texts, which toolbars each tab shows, the look of its text
// panes, its title, where it opens, its least width, the lazy loading of
// its tabs and the state of its buttons. The window only shows what these
// say. GUI thread.
#pragma once

#include <vector>

#include "app/help_pages.h"
#include "arrival/mail_info_status.h"
#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Controls.
constexpr int kIdcMailInfoTab = 1325;
constexpr int kIdcMailInfoSeparator = 1334;
constexpr int kIdcMailInfoHtmlView = 0xE900;
constexpr int kIdcMailInfoLoading = 1405;
// The six text panes: per tab, the one that does not wrap, then the one
// that does.
constexpr int kMailPaneIds[3][2] = {{1324, 1227}, {1228, 1326}, {1327, 1328}};

// Commands of the toolbars and of the windows around.
constexpr UINT kCmdMailLineBreak = 516;
constexpr UINT kCmdMailCtrlChar = 517;
constexpr UINT kCmdMailMultipart = 579;
constexpr UINT kCmdMailHtmlText = 554;
constexpr UINT kCmdMailShowHidden = 562;
constexpr UINT kCmdMailTitleHidden = 649;
constexpr UINT kCmdMailShowImages = 550;
constexpr UINT kCmdMailHtmlSettings = 551;
constexpr UINT kCmdMailHtmlInfo = 115;
constexpr UINT kCmdMailReloadHtml = 578;
constexpr UINT kCmdMailTitleMarks = 654;
constexpr UINT kCmdMailSaveAttachments = 32904;
constexpr UINT kCmdMailOpenAttachment = 32905;

// Icons of the window.
constexpr UINT kIconMailWindow = 341;
constexpr UINT kMailTabIcons[3] = {342, 343, 510};


// The nine toolbars, in the order the window holds them.
enum EMailToolbar {
  kTbTextBody, kTbTextHeader, kTbTextHtml,
  kTbTitleBody, kTbTitleHeader, kTbTitleHtml,
  kTbMultipart, kTbHtml, kTbHtmlView,
  kMailToolbarCount
};

struct CMailButton {
  UINT command;
  UINT icon;
  bool check;
};
// The buttons of a toolbar, left to right.
std::vector<CMailButton> MailToolbarButtons(EMailToolbar bar);

struct CMailInfoTexts {
  const wchar_t* windowTitle;  // "%s - メール内容"
  const wchar_t* untitled;     // "(無題)"
  const wchar_t* tabBody;      // "本文" with its thin blanks
  const wchar_t* tabHeader;
  const wchar_t* tabHtml;
  const wchar_t* loading;      // the loading window's text
};
const CMailInfoTexts& MailInfoTexts();

// The tip of a button; body: the body tab's text toolbar (551 there opens
// the browser pages only). htmlDialogs: the program has the HTML mail
// settings and the HTML information dialog (without them 551 and 115 say
// they do not act).
CString MailButtonTip(UINT command, bool body, bool htmlDialogs = true);
// 562 and 550 by what the page holds.
CString ShowHiddenTip(bool hasHidden);
CString ShowImagesTip(bool hasImages);

// The title: the subject without invisible characters, or "(無題)".
CString MailWindowTitle(const CString& cleanSubject);

// What decides the row of toolbars.
struct CMailToolbarFacts {
  bool multipart = false;
  bool htmlTextView = false;
  bool titleHasInvisible = false;  // the header pane's summary holds some
};
// The toolbars of a tab, the right-most first.
std::vector<EMailToolbar> ToolbarsForTab(int tab, const CMailToolbarFacts& facts);

// The look of a tab's pane.
struct CMailPaneLook {
  int controlId;
  unsigned back;  // 0xRRGGBB
  unsigned text;
};
struct CMailPaneFacts {
  bool wrap = true;             // ContentsLineBreak
  bool multipart = false;
  bool wholeMultipart = false;  // ContentsMultipart
  bool hasHtmlPart = false;
  bool hasTextPart = false;
};
CMailPaneLook MailPaneLook(int tab, const CMailPaneFacts& facts);

// The tabs a mail has: 3 with an HTML part, else 2; a tab asked for that
// the mail does not have is the body tab.
int MailTabCount(bool hasHtmlPart);
int ResolveMailTab(int tab, bool hasHtmlPart);

// Where the window opens.
struct CMailPlacementFacts {
  int posX = -1, posY = -1, width = 0, height = 0;  // the settings
  int defaultHeight = 576;      // ContentsPosHeight's default at this DPI
  int listDefaultHeight = 480;  // MailPosHeight's default at this DPI
  int templateWidth = 528, templateHeight = 576;
  int minWidth = 0;
  PlacementRect workArea;
};
PlacementRect PlaceMailWindow(const CMailPlacementFacts& facts);
// The least width: the tabs, the two HTML toolbars, the frame and a
// margin by DPI.
int MailWindowMinWidth(int tabsWidth, int htmlToolbarWidth, int htmlViewToolbarWidth, int frameWidth, int dpi);

// The lazy loading of the tabs: a mail set makes every tab dirty and no
// pane loaded; showing a tab loads what it lacks.
class CMailLoadState {
 public:
  void MailSet();
  bool IsDirty(int tab) const { return m_bDirty[tab]; }
  void SetDirty(int tab) { m_bDirty[tab] = true; }
  void ClearDirty(int tab) { m_bDirty[tab] = false; }
  bool IsLoaded(int tab, bool wrap) const { return m_bLoaded[tab][wrap ? 1 : 0]; }
  void SetLoaded(int tab, bool wrap) { m_bLoaded[tab][wrap ? 1 : 0] = true; }
  bool IsFirstDisplay() const { return m_bFirstDisplay; }
  void EndFirstDisplay() { m_bFirstDisplay = false; }
  // The body's preview is shown and its rest follows on the next turn of
  // the loop (the first display ends with it).
  void PreviewShown() {
    m_bRestPending = true;
    m_bFirstDisplay = false;
  }
  bool IsRestPending() const { return m_bRestPending; }
  // Whether the rest of the body is still to come; true once only, so a
  // body loaded in full meanwhile, or another mail set, leaves nothing for
  // the turn that follows.
  bool TakeRestPending() {
    const bool pending = m_bRestPending;
    m_bRestPending = false;
    return pending;
  }

 private:
  bool m_bDirty[3] = {true, true, true};
  bool m_bLoaded[3][2] = {};
  bool m_bFirstDisplay = true;
  bool m_bRestPending = false;
};

// The body's preview: the first characters shown at once for a long body.
constexpr int kMailPreviewChars = 5000;
// A body this long shows the loading text while it is set.
constexpr int kMailLongBodyChars = 49999;
CString MakeMailPreview(const CString& body);
// How the body tab is filled: the text at once; the text at once with the
// status bar's loading text up while it is set (the first display of a
// long body); the preview at once and the rest on the next turn of the
// loop (the first display of a body that has a preview); or, for a body
// first shown after another tab ended the first display, the preview
// painted while the whole text is fetched. loaded: the pane shown holds
// the whole text already.
enum class EMailBodyLoad { Full, FullWithLoadingText, PreviewThenRest, PreviewWhileLoading };
EMailBodyLoad PlanMailBodyLoad(bool firstDisplay, bool hasPreview, bool loaded, int textLength);

// What a close of the window does: an open HTML information dialog is
// closed first; while one of the attachment commands' questions is on
// screen it is ended (its answer dropped) and the close is asked again
// once the question has gone, for the window must outlive the question
// shown over it. Only then does the window go.
struct CMailWindowCloseStep {
  bool closeInfo = false;
  bool endQuestion = false;
  bool destroy = false;
};
CMailWindowCloseStep MailWindowCloseStep(bool infoOpen, bool questionOpen);

// The disable-while-loading flag. The list sets it as its selection
// settles, before it hands the window the mail; when the HTML tab then
// starts a page the window is disabled, so that the keys the user goes on
// typing stay with the list. The page's end, or the pointer moved over
// the window, enables it again and clears the flag; so a page that never
// ends leaves the window disabled only until the user points at it. Only
// a window disabled for its page is enabled so: one that something else
// disabled (a question shown over the program) stays as that left it.
class CMailLoadingLock {
 public:
  void Set() { m_bFlag = true; }
  bool IsSet() const { return m_bFlag; }
  bool IsDisabledForPage() const { return m_bDisabled; }
  // The HTML tab starts a page in an enabled window: whether the window
  // is to be disabled now (the flag is set).
  bool DisablesPage() {
    if (m_bFlag) m_bDisabled = true;
    return m_bFlag;
  }
  // The page ended or the pointer came: whether the window is to be
  // enabled (it was disabled for its page); the flag cleared.
  bool Release() {
    const bool enable = m_bDisabled;
    m_bFlag = m_bDisabled = false;
    return enable;
  }
  // Whether the pointer is to be watched: while the flag is set or the
  // window is disabled for its page.
  bool Watches() const { return m_bFlag || m_bDisabled; }
  // The pointer at (x, y), the window at rect (screen): true when it
  // moved since it was last seen and is now over the window. The first
  // point seen after the watch starts is only remembered.
  bool PointerReleases(int x, int y, const PlacementRect& window);
  // The watch stopped: the next point seen is the first again.
  void ForgetPointer() { m_bSeen = false; }

 private:
  bool m_bFlag = false;
  bool m_bDisabled = false;
  bool m_bSeen = false;
  int m_nLastX = 0, m_nLastY = 0;
};

// The button states. pressedSetting: the setting a check button shows, or
// for 551 and 115 whether their window is open. Without the HTML dialogs
// (htmlDialogs false) 551 and 115 stay disabled.
struct CMailButtonState {
  bool enabled = true;
  bool pressed = false;
};
CMailButtonState MailButtonState(UINT command, bool htmlTextView, bool pressedSetting, bool htmlDialogs = true);
// The mode of the HTML mail settings 551 opens: on the body tab the
// browser pages only (0), elsewhere all pages (1).
int HtmlSettingsModeForTab(int tab);
