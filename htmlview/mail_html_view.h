// CMailHtmlView: the rules of the mail HTML view, without a toolkit. It
// treats the host's current mail on our own document tree (text phase,
// image pass, analysis, marks) and hands the finished page to its window,
// which only displays it; it decides every navigation the page asks for
// (only our own load passes), keeps the per-mail overrides, the zoom, the
// hover descriptions, the menus of the page and of the status bar, and the
// source view.
//
// The window (IMailHtmlViewWindow) is the view's wx side: it reports the
// page's events here and does what the rules return. Tests drive the view
// with a fake window and fire its timers themselves.
//
// GUI thread only. The host outlives the view; the window is attached for
// the window's life and detached before it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "htmlview/element_tooltip.h"
#include "htmlview/html_treatment.h"
#include "htmlview/mail_html_view_host.h"
#include "platform/types.h"

class CIconPopupMenu;

// Timers of the view.
constexpr int kTimerDisplay = 1;        // runs the display after the current event
constexpr int kTimerCancelNote = 123;   // the cancelled-access note
constexpr int kTimerWheelHover = 201;   // hover again after a wheel turn
constexpr int kTimerSourceRetry = 202;  // the source view's next try
constexpr int kSourceRetryMs = 200;
constexpr int kSourceRetries = 5;
constexpr int kCancelNoteDelayMs = 10;
constexpr int kLoadingDelayMs = 200;    // the indicator waits this long for a later mail

// Commands the view takes from its host and its loading indicator.
constexpr UINT kCmdLoadTimeout = 590;
constexpr UINT kCmdLoadingOpacity = 614;

// Status-bar item ids of the view's notes (their icon ids too).
constexpr int kItemHidden = 532;
constexpr int kItemFakeLinks = 576;
constexpr int kItemMenuHtmlInfo = 156;
constexpr int kItemMenuSettings = 157;

// The attribute each element of the displayed page carries with its index
// in our tree; the page's script reports it for hover, clicks and menus.
// A mail's own attribute of this name is removed before the treatment.
constexpr const char* kIndexAttribute = "quillonindex";

extern const wchar_t* const kCancelledAccessNote;  // "安全のためクリックによるアクセスをキャンセルしました"
extern const wchar_t* const kTimedOutSuffix;       // "(タイムアウトしました)"

// Where a navigation the page asks for comes from.
enum class ENavigation {
  OurLoad,    // the page the view handed to its window
  Link,       // a link followed (by a click or the keyboard)
  Form,       // a form submitted
  Reload,     // a refresh, a reload or a script's change of location
  Other,      // anything else (frames, redirects, history)
};

// The view's wx side.
class IMailHtmlViewWindow {
 public:
  virtual ~IMailHtmlViewWindow() = default;
  // Loads the page from memory under the view's private origin. scripts:
  // whether the page's own scripts may run (this mail enables them).
  virtual void LoadPage(const std::wstring& page, bool scripts) = 0;
  virtual void StopLoading() = 0;
  // percent of the page's natural size.
  virtual void SetZoomPercent(int percent) = 0;
  virtual void SetTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void ShowWindow(bool show) = 0;
  virtual void SelectAll() = 0;
  virtual void Copy() = 0;
  virtual void ShowFind() = 0;
  // The page's selection as the page's script last reported it.
  virtual std::wstring GetSelectionText(bool plain) = 0;
  // The page's vertical scroll offset as last reported; set it.
  virtual int GetScrollTop() = 0;
  virtual void SetScrollTop(int top) = 0;
  // Tracks the menu at the cursor moved down by dy; the command chosen, 0
  // for none.
  virtual UINT TrackMenu(const CIconPopupMenu& menu, int dy) = 0;
  // The image dialog for the sender (hidden images will show too); true
  // for OK, with the address to exempt from image hiding (empty: none).
  virtual bool RunShowImagesDialog(const std::wstring& sender, std::wstring& exclude) = 0;
  // The cursor, in screen coordinates.
  virtual void GetCursorPos(int& x, int& y) = 0;
  virtual IElementToolTip& ToolTip() = 0;
  // Opens the file with the desktop's text/plain handler, the path one
  // argument of its own; false with the system's error text when not.
  virtual bool OpenInTextViewer(const std::string& path, std::wstring& error) = 0;
  // The desktop's small-icon size at the current DPI.
  virtual int SmallIconSize() = 0;
};

struct CMailHtmlViewSettingsHolder {
  CMailHtmlViewSettings m_viewSettings;
};

class CMailHtmlView : private CMailHtmlViewSettingsHolder, public CHtmlTreatment {
 public:
  explicit CMailHtmlView(IMailHtmlViewHost& host, IHtmlTreatmentLog* log = nullptr);
  ~CMailHtmlView() override;

  void AttachWindow(IMailHtmlViewWindow* window) { m_pWindow = window; }
  IMailHtmlViewWindow* GetWindow() const { return m_pWindow; }

  // --- called by the host ---------------------------------------------------
  // Starts a display of the host's current mail after the current event;
  // keepOverrides keeps the per-mail switches (the view's own menus).
  void StartDisplay(bool keepOverrides);
  void SaveScrollPosition();
  void ShowView(bool show);
  // A click on one of the view's items in the host's status bar.
  void OnInfoBarClick(int part, int id, bool alternate);
  // "すべて選択", "コピー", "検索" (57642, 57634, 57636) and the loading
  // indicator's 590 and 614; false for a command of another kind.
  bool OnCommand(UINT id, LPARAM param = 0);

  // --- reported by the window --------------------------------------------------
  void OnTimer(int id);
  // Whether the page may go there; every other road is vetoed here and
  // the cancelled-access note follows.
  bool OnNavigationRequest(ENavigation kind, const std::wstring& uri);
  // A new window is never made.
  void OnNewWindowRequest(const std::wstring& uri);
  // Our load ended (failed: it did not finish).
  void OnLoadFinished(bool failed);
  // index: the element's kIndexAttribute, -1 when none.
  void OnDocClick(int index);
  void OnDocContextMenu(int index);
  void OnDocMouseMove(int index, int screenX, int screenY);
  // insideView: the cursor is still over the view's client area.
  void OnDocMouseOut(bool insideView);
  void OnDocMouseWheel();
  // F1 asks the host's help; F1, F5 and F12 never reach the page. key: a
  // WXK_F* number or a character. True when the key is consumed here.
  bool OnKeyDown(int functionKey);

  // --- rules, for the window and the tests -----------------------------------------
  // The page for the window, with the mail's switches (the whole document
  // phase done); the display's results are set.
  std::wstring BuildPage(const CMailHtmlViewMail& mail);
  // The Content-Security-Policy of this mail's switches.
  std::wstring BuildContentSecurityPolicy() const;
  // Whether the page's own scripts run (this mail enables them).
  bool ScriptsEnabled() const;
  int GetZoomPercent() const;
  // The context menu for the element (index) as shown now: the "Html"
  // popup with this showing's texts and states; null without it.
  CIconPopupMenu* PrepareContextMenu(int index);
  // The status-bar item's menu; its items in a popup the view owns.
  CIconPopupMenu* PrepareInfoBarMenu(int id);
  // Runs a command of either menu.
  void RunMenuCommand(UINT id);
  // The hover of the element at index; what it shows is in the tooltip.
  void HoverElement(int index, int screenX, int screenY);
  void ResetHover();
  void ViewSource();

  // The selection as the spam entry takes it: leading blanks off, CR gone,
  // blanks before a line feed gone.
  static std::wstring SpamTextFromSelection(const std::wstring& selection);
  // The file name of the source view from a subject (the characters a
  // file name cannot hold replaced), at most 255 bytes with ".html" and
  // the counter; counter 0: none.
  static std::string SourceViewFileName(const std::wstring& subject, int counter);
  static int ZoomPercent(int htmlScale, int dpi);
  // What the view shows in place of the page when it has no web engine
  // (its module cannot be opened), with the reason (the log has it too).
  static std::wstring NoEngineText(const std::wstring& reason);
  // The text of a protection item: neutralised kinds offer "…を有効化する".
  static std::wstring ProtectionKindText(int id);

  // --- the display's results, for the status bar and the dialogs ------------------
  bool m_bStyleSplit = false;
  int m_nImagesShown = 0;
  bool m_bNoteHidden = false, m_bNoteMarked = false, m_bNoteExempt = false, m_bNoteFake = false;
  bool m_bDisplayed = false;
  bool m_bMenuBusy = false;  // the host's status-bar menu is open
  bool m_bTimedOut = false;  // the last load was stopped for taking too long
  bool m_bLoading = false;
  const void* m_pDisplayedMail = nullptr;
  std::wstring m_strHtml;    // the mail's HTML as the record gave it
  std::wstring m_strSender;
  bool m_bClickPending = false;
  bool m_bNavigated = false;
  // The source files written by ViewSource, removed with the view.
  const std::vector<std::string>& GetSourceFiles() const { return m_sourceFiles; }
  // The folder of the source views (0700, made on first use); tests set
  // their own.
  void SetSourceFolder(const std::string& folder) { m_sourceFolder = folder; }

 protected:
  void OnDocumentBuilt(CHtmlDocument& document) override;
  void OnDocumentAnalyzed(CHtmlDocument& document) override;

 private:
  bool KindLetThrough(int kind) const;
  void DisplayMail();
  void NumberElements();
  CHtmlNode* NodeAt(int index);
  void ShowContextMenu(int index);
  void ShowProtectionMenu(int id);
  void MakeAllVisible();
  void ShowAllImages();
  void ArmCancelNote();
  void Track(CIconPopupMenu& menu, int dy);

  IMailHtmlViewHost& m_host;
  IMailHtmlViewWindow* m_pWindow = nullptr;
  CMailHtmlViewMail m_mail;
  bool m_bHasMail = false;
  std::vector<CHtmlNode*> m_nodes;  // by index
  int m_nSavedScroll = 0;
  // The context menu's element and link of this showing.
  int m_nMenuIndex = -1;
  std::wstring m_strMenuLink, m_strMenuImage, m_strMenuSelection, m_strMenuPlainSelection;
  int m_nSettingsPage = 2;
  bool m_bShowOneImage = false;
  int m_nHoverIndex = -1;
  std::unique_ptr<CIconPopupMenu> m_infoMenu;
  // Hover.
  std::wstring m_strLastLink, m_strLastImage;
  DWORD m_dwLastHidden = 0;
  int m_nLastX = 0, m_nLastY = 0;
  bool m_bHoverEmpty = true;
  std::string m_sourceFolder;
  std::string m_retryPath;
  int m_nRetriesLeft = 0;
  std::vector<std::string> m_sourceFiles;
};
