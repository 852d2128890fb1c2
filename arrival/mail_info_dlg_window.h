// CMailInfoDlg: the modeless window that shows one mail in full: a row of
// tabs (body, header and, for a mail with an HTML part, HTML) with the
// toolbars of the current tab, the header pane with its summary, the text
// panes or the HTML view, and the status bar. Its rules are
// mail_info_dlg.h; this window lays them out and forwards commands.
// CHeaderFieldEdit is the header tab's pane, which explains each field
// name in a tip. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "arrival/attachment_asker_window.h"
#include "arrival/header_field_table.h"
#include "arrival/mail_info_dlg.h"
#include "arrival/mail_info_status_bar_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/owner_draw_edit_window.h"

class CExTabCtrl;
class CInfoEditCtrl;
class CMailHeaderPaneDlg;
class CMailInfo;
class CMailTextViews;

// The header tab's pane: a field name explains itself in a tip.
class CHeaderFieldEdit : public COwnerDrawEdit {
 public:
  CHeaderFieldEdit(wxWindow* parent, wxWindowID id, bool wrap);
  void SetText(const CString& text);
  // The tip over a client point (what a mouse move there shows).
  CHeaderFieldTip TipAtPoint(const wxPoint& clientPoint) const;

 private:
  void OnMotionTip(wxMouseEvent& event);
  wxPoint m_lastPoint{-1, -1};
  int m_nLineHeight = -1;
};

// The pane of the HTML tab: the mail's HTML shown as a page.
class IMailHtmlPane {
 public:
  virtual ~IMailHtmlPane() = default;
  virtual wxWindow* GetWindow() = 0;
  // Starts showing the mail's HTML; keepOverrides: the per-mail switches
  // of the page stay.
  virtual void StartDisplay(CMailInfo& mail, bool keepOverrides) = 0;
  virtual const CMailInfo* GetDisplayedMail() const = 0;
  virtual CHtmlFindings GetFindings() const = 0;
  virtual void SetHideImages(bool hide) = 0;
  // A click on one of the page's icons in the status bar.
  virtual void OnInfoBarClick(int /*part*/, UINT /*item*/, bool /*alternate*/) {}
  // Remembers where the page stands, for the next display.
  virtual void SaveScrollPosition() {}
};
using MailHtmlPaneMaker = std::function<std::unique_ptr<IMailHtmlPane>(wxWindow* parent)>;

class CMailInfoDlg;
// What the window reaches of the HTML mail settings sheet and the HTML
// information dialog; while toggleSettings is empty buttons 551 and 115
// stay disabled.
struct CMailHtmlDialogs {
  // Opens the sheet over the window in mode with page first (-1: the
  // stored one), or closes it when it is open.
  std::function<void(CMailInfoDlg& dlg, int mode, int page)> toggleSettings;
  std::function<bool()> isSettingsOpen;
  // open: an open dialog goes and a new one reports the window's mail;
  // otherwise the open one closes.
  std::function<void(CMailInfoDlg& dlg, bool open)> showInfo;
  std::function<bool()> isInfoOpen;
  // The window shows another mail: the open dialog reports it.
  std::function<void(CMailInfoDlg& dlg)> refreshInfo;
};

class CMailInfoDlg : public wxDialog, public IMailInfoStatusOwner {
 public:
  // htmlPane: makes the HTML tab's pane (null: a pane that says the page
  // cannot be shown). onDestroyed: called once as the window goes.
  // dialogs: the HTML mail settings and information it opens.
  CMailInfoDlg(wxWindow* owner, MailHtmlPaneMaker htmlPane, std::function<void()> onDestroyed,
               CMailHtmlDialogs dialogs = {});
  ~CMailInfoDlg() override;

  // The mail to show with its icon and the header pane's summary; the
  // preview is the body's first characters for a long body, or empty.
  // views: the caller's views of this mail (the summary and the preview
  // were made from them), kept so that their texts are joined once; null:
  // new ones.
  void SetMailInfo(CMailInfo& mail, UINT icon, const CString& summary, const CString& preview,
                   std::unique_ptr<CMailTextViews> views = nullptr);
  void ShowMail();
  // The list's selection settled: the HTML tab's next page disables the
  // window until the page ends or the pointer moves over the window.
  void SetDisableWhileLoading();
  // The page ended (or the pointer came): the window enabled again when
  // the flag was set or it is disabled, the flag cleared.
  void EndDisableWhileLoading();
  bool IsDisableWhileLoadingSet() const { return m_loadingLock.IsSet(); }
  // The window's big icon: the mail's own, as its list draws it.
  void SetMailIcon(const wxBitmap& icon);
  // The tab selected, or -1 when it was current already and not forced.
  int SelectTab(int tab, bool force);
  void ReloadHtmlView(bool keepOverrides);
  void UpdateTitleHiddenButtons();
  // The page is complete: whether it has hidden elements or images, for
  // the buttons' tips.
  void SetShowHiddenButton(bool hasHidden);
  void SetShowImagesButton(bool hasImages);
  void ApplyFont(int kind, bool relayout);
  // The view metrics changed: the toolbars and the tab icons take their
  // new sizes, and the window is widened to the least width they need.
  void UpdateControlSizes();
  // The least width: the tabs, the HTML tab's toolbars, the frame, a margin.
  int MinWidth() const;
  void RecalcLayout(bool repaint);
  // A command of a toolbar, as a click sends it.
  void RunCommand(UINT command);
  // A click on a toolbar button: a check button on a shown toolbar turns
  // over first, then its command runs.
  void ClickButton(UINT command);
  // The HTML toolbar's 551 and 115 show their window open or closed.
  void CheckHtmlSettingsButton(bool pressed);
  void CheckHtmlInfoButton(bool pressed);
  const CMailHtmlDialogs& HtmlDialogs() const { return m_dialogs; }
  bool HasHtmlDialogs() const { return static_cast<bool>(m_dialogs.toggleSettings); }
  // The texts of the mail shown (null without one).
  CMailTextViews* GetViews() const { return m_pViews.get(); }

  CMailInfo* GetMail() const { return m_pMail; }
  int GetCurrentTab() const { return m_nTab; }
  CMailInfoStatusBar& StatusBar() { return *m_pStatus; }
  CExTabCtrl& TabCtrl() { return *m_pTab; }
  COwnerDrawEdit* GetPane(int tab, bool wrap) const { return m_panes[tab][wrap ? 1 : 0]; }
  COwnerDrawEdit* GetVisiblePane() const;
  CExToolBarCtrl& Toolbar(EMailToolbar bar) { return m_bars[bar]; }
  CInfoEditCtrl* GetInfoEdit() const { return m_pInfoEdit; }
  CMailHeaderPaneDlg& HeaderPane() { return *m_pHeader; }
  IMailHtmlPane* HtmlPane() const { return m_pHtml.get(); }
  // The attachment commands' questions, parented to this window. While
  // one is on screen a close ends it and waits for it to go.
  CMailAttachmentAskerWx& AttachmentAsker() { return m_asker; }
  bool IsAsking() const { return m_asker.IsAsking(); }
  // The body's rest is still to come after its preview.
  bool IsBodyRestPending() const { return m_load.IsRestPending(); }

  // IMailInfoStatusOwner
  bool HasMail() const override { return m_pMail != nullptr; }
  int CurrentTab() const override { return m_nTab < 0 ? 0 : m_nTab; }
  bool IsHtmlTextView() const override;
  CHtmlFindings GetHtmlFindings() const override;
  bool BodyHasFakeLink() const override;
  CLineCountFacts GetLineCountFacts(int tab) const override;
  bool GetCaret(int tab, int& line, int& column, bool& cut) const override;
  void OnStatusIconClick(int part, UINT item, bool alternate) override;

 private:
  void MakeTabs();
  // The tab icons at the application's tab icon size.
  void MakeTabIcons();
  // The least width as the window stands now, the window widened to it.
  void ApplyMinWidth();
  // The window has the size it shows (not yet under a window manager just
  // after it was shown).
  bool HasRealSize() const;
  // The body: its preview at once (true) when this is the first display
  // of a body that has one; else the whole text.
  bool ShowBodyPreview(bool wrap);
  void LoadBodyText(bool wrap);
  // A full update of the status bar, unless the body's rest is still to
  // come: the loading text stays until then.
  void RequestFullStatus();
  void CreateToolbars();
  void ApplyButtonStates();
  void UpdateToolBars();
  void LoadTab(int tab);
  void FillPane(int tab, bool wrap, const CString& text);
  CMailPaneFacts PaneFacts() const;
  void ApplyPaneLooks();
  void RestorePlacement();
  void StorePlacement();
  void OnClose(wxCloseEvent& event);

  CMailInfo* m_pMail = nullptr;
  std::unique_ptr<CMailTextViews> m_pViews;
  CString m_strPreview;
  int m_nTab = -1;
  bool m_bBodyCut = false;
  int m_nTextPartLines = 0;
  CMailLoadState m_load;
  CExTabCtrl* m_pTab = nullptr;
  wxWindow* m_pSeparator = nullptr;
  CMailHeaderPaneDlg* m_pHeader = nullptr;
  CInfoEditCtrl* m_pInfoEdit = nullptr;
  COwnerDrawEdit* m_panes[3][2] = {};
  std::unique_ptr<IMailHtmlPane> m_pHtml;
  CMailInfoStatusBar* m_pStatus = nullptr;
  CExToolBarCtrl m_bars[kMailToolbarCount];
  wxFont m_textFont;
  int m_nHeaderRows = 6;
  bool m_bInitialised = false;
  bool m_bMinWidthShown = false;  // the least width was applied as shown
  wxTimer m_bodyTimer;            // the body's rest after its preview
  CMailLoadingLock m_loadingLock;  // the disable-while-loading flag
  // The pointer watched while the flag is set or the window disabled: a
  // disabled window hears no pointer, nor events, of its own.
  class CPointerTimer : public wxTimer {
   public:
    explicit CPointerTimer(CMailInfoDlg& dlg) : m_dlg(dlg) {}
    void Notify() override { m_dlg.WatchPointer(); }

   private:
    CMailInfoDlg& m_dlg;
  };
  CPointerTimer m_pointerTimer{*this};
  void WatchPointer();
  bool m_bHtmlTabShown = false;
  std::function<void()> m_fnDestroyed;
  CMailHtmlDialogs m_dialogs;
  CMailAttachmentAskerWx m_asker{this};
};
