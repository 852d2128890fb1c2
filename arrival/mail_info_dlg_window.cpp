/*
 * Builds and runs the window that shows one mail: tabs and toolbars on top, a summary pane below
 * them, then the text panes or the HTML page, and a status bar. SetMailInfo takes the mail and
 * marks the tabs as not loaded; ShowMail then settles which tab is wanted, SelectTab lays out and
 * shows its pane, and LoadTab fills it. Toolbar commands arrive in RunCommand, which writes the
 * button's new state to the shared settings and has the panes read them again. A body timer brings
 * the rest of a long body after its preview, and a pointer timer serves the lock that disables the
 * window while a page loads. The window keeps a plain pointer to the mail, so the mail has to
 * outlive its display here.
 */
#include "arrival/mail_info_dlg_window.h"

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <algorithm>

#include "app/app_log.h"
#include "arrival/header_field_table.h"
#include "arrival/info_edit_ctrl_window.h"
#include "controls/controls_host.h"
#include "controls/ex_tab_ctrl_window.h"
#include "controls/icon_images_wx.h"
#include "controls/mail_header_pane_window.h"
#include "controls/wx_text.h"
#include "mailmodel/attachment_parser.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_text_views.h"

namespace {

// How often the pointer is looked at while the window waits for it.
constexpr int kMailPointerWatchMs = 100;

// With no host a single static object stands in, so callers can keep the reference and write
// through it; such changes last for the process but go to no host.
CAppSettings& Settings() {
  static CAppSettings fallback;
  IControlsHost* host = GetControlsHost();
  return host ? host->Settings() : fallback;
}

// 96 stands in without a host, so sizes worked out from it still come out usable.
int Dpi() {
  IControlsHost* host = GetControlsHost();
  return host ? host->Metrics().m_nDpi : 96;
}

// Sizes are held in tenths of a point: 105 gives 10.5 points, and anything below 60 is raised to 6
// points. A face that yields no valid font falls back to the system's GUI font.
wxFont PointFont(const CString& face, int tenths) {
  wxFont font(wxFontInfo(std::max(tenths, 60) / 10.0).FaceName(ToWx(face)));
  if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  return font;
}

// The HTML tab's pane while the program has no page view: it says so.
class CNoHtmlPane : public IMailHtmlPane {
 public:
  // The panel is a child of the parent window, which destroys it; this object only points to it.
  // It starts hidden, for SelectTab shows the pane of the tab that is picked.
  explicit CNoHtmlPane(wxWindow* parent) : m_pPanel(new wxPanel(parent, wxID_ANY)) {
    m_pPanel->SetBackgroundColour(*wxWHITE);
    new wxStaticText(m_pPanel, wxID_ANY, L"このHTMLはここでは表示できません。「HTMLテキスト」でHTMLのテキストを表示できます。",
                     wxPoint(12, 12));
    m_pPanel->Hide();
  }
  wxWindow* GetWindow() override { return m_pPanel; }
  // Nothing is rendered. Remembering the mail is enough for LoadTab to find it displayed and not
  // start it again.
  void StartDisplay(CMailInfo& mail, bool) override { m_pMail = &mail; }
  const CMailInfo* GetDisplayedMail() const override { return m_pMail; }
  CHtmlFindings GetFindings() const override { return CHtmlFindings(); }
  void SetHideImages(bool) override {}

 private:
  wxPanel* m_pPanel;
  const CMailInfo* m_pMail = nullptr;
};

}  // namespace

// --- CHeaderFieldEdit ------------------------------------------------------------------

CHeaderFieldEdit::CHeaderFieldEdit(wxWindow* parent, wxWindowID id, bool wrap) : COwnerDrawEdit(parent, id, wrap) {
  Bind(wxEVT_MOTION, &CHeaderFieldEdit::OnMotionTip, this);
}

void CHeaderFieldEdit::SetText(const CString& text) {
  SetEditText(text);
  // The height of a line is the distance between the tops of the first two: tops at 10 and 28 give
  // 18. A text of one line leaves -1, which switches off the check against the last line in
  // TipAtPoint.
  m_nLineHeight = GetLineCount() >= 2 ? PointFromPosition(PositionFromLine(1)).y - PointFromPosition(0).y : -1;
}

// Turns a point into a line and a column of the text and looks the tip up from the whole line. A
// point that hits no character gets an empty tip, whose show flag OnMotionTip tests.
CHeaderFieldTip CHeaderFieldEdit::TipAtPoint(const wxPoint& point) const {
  int line = -1, index = -1;
  if (!HitTestChar(point, line, index) || line < 0) return CHeaderFieldTip();
  auto* self = const_cast<CHeaderFieldEdit*>(this);
  if (m_nLineHeight > 0) {
    // A point under the last line gets no tip, whatever line the hit test named. With the last
    // line's top at 100 and a height of 18, y = 118 is already outside.
    const int last = self->GetLineCount() - 1;
    const int lastTop = self->PointFromPosition(self->PositionFromLine(last)).y;
    if (point.y >= lastTop + m_nLineHeight) return CHeaderFieldTip();
  }
  // The whole line, however long.
  wxString text = self->GetLine(line);
  while (!text.empty() && (text.Last() == '\n' || text.Last() == '\r')) text.RemoveLast();
  const CString lineText = FromWx(text);
  // index counts from the start of the text, so the index of the line's first character is taken
  // off: index 57 in a line that starts at 50 is column 7.
  const int column = index - IndexFromPos(self->PositionFromLine(line));
  return GetHeaderFieldTip(lineText.view(), column);
}

void CHeaderFieldEdit::OnMotionTip(wxMouseEvent& event) {
  // A motion event at the point seen last is dropped without Skip, so a pointer at rest causes no
  // new lookup.
  if (event.GetPosition() == m_lastPoint) return;
  m_lastPoint = event.GetPosition();
  event.Skip();
  const CHeaderFieldTip tip = TipAtPoint(event.GetPosition());
  if (!tip.show) {
    UnsetToolTip();
    return;
  }
  const CString shown = tip.text.IsEmpty() ? tip.title : tip.title + L"\n" + tip.text;
  // The tip is replaced only when its text differs, so moving within the same field does not reset
  // a tip already on the screen.
  if (!GetToolTip() || GetToolTip()->GetTip() != ToWx(shown)) SetToolTip(ToWx(shown));
}

// --- CMailInfoDlg ------------------------------------------------------------------------

CMailInfoDlg::CMailInfoDlg(wxWindow* owner, MailHtmlPaneMaker htmlPane, std::function<void()> onDestroyed,
                           CMailHtmlDialogs dialogs)
    : m_fnDestroyed(std::move(onDestroyed)), m_dialogs(std::move(dialogs)) {
  BuildHeaderFieldTable();
  CString title;
  title.Format(MailInfoTexts().windowTitle, L"Quillon");
  const int dpi = Dpi();
  // The size is scaled in whole numbers: at 96 DPI, 550 and 600 become 528 and 576.
  // RestorePlacement takes this size as the template size.
  wxDialog::Create(owner, wxID_ANY, ToWx(title), wxDefaultPosition, wxSize(550 * dpi / 100, 600 * dpi / 100),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX);
  SetName("CMailInfoDlg");
  const wxBitmap icon = GetIconBitmap(kIconMailWindow, 32);
  if (icon.IsOk()) {
    wxIcon big;
    big.CopyFromBitmap(icon);
    SetIcon(big);
  }
  CAppSettings& s = Settings();
  // RecalcLayout returns at once while there is no status bar, and the panes' caret handler uses
  // it too, so it is made before them.
  m_pStatus = new CMailInfoStatusBar(this, *this);

  MakeTabs();

  m_pSeparator = new wxWindow(this, kIdcMailInfoSeparator, wxDefaultPosition, wxSize(10, 1), wxBORDER_NONE);
  m_pSeparator->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));

  // A setting of zero or less means 6 rows. The pane is handed the address of the member, not its
  // value, so the member must live as long as the pane does.
  m_nHeaderRows = s.display.m_nInfoCompactLinesMailContents > 0 ? s.display.m_nInfoCompactLinesMailContents : 6;
  m_pHeader = new CMailHeaderPaneDlg;
  m_pHeader->Create(
      this, true, &m_nHeaderRows,
      [this](wxWindow* pane) {
        m_pInfoEdit = new CInfoEditCtrl(pane, kHeaderTextId);
        return m_pInfoEdit;
      },
      [](CExEdit& text, const CString& shown) {
        // The cast holds only because the callback above creates a CInfoEditCtrl for this pane;
        // the two must be changed together.
        auto& info = static_cast<CInfoEditCtrl&>(text);
        info.CheckInvisibleChars(shown);
        info.SetInfoText(shown);
      });
  m_pHeader->SetAttachmentCommand([this](UINT command, int) { RunCommand(command); });
  m_pHeader->Bind(QEVT_EXEDIT_NOTICE, [this](wxCommandEvent& event) {
    event.Skip();
    // RecalcLayout moves the header pane itself, so it is put off until the pane has finished with
    // its own notice.
    if (event.GetId() == kExEditNoticeRelayout) CallAfter([this] { RecalcLayout(false); });
  });

  // Index 0 of each pair is the pane that does not wrap, index 1 the one that does. Both header
  // panes are CHeaderFieldEdit, on which the cast in FillPane relies.
  for (int tab = 0; tab < 3; ++tab)
    for (int wrap = 0; wrap < 2; ++wrap) {
      const int id = kMailPaneIds[tab][wrap];
      COwnerDrawEdit* pane = tab == kMailTabHeader ? new CHeaderFieldEdit(this, id, wrap != 0)
                                                   : new COwnerDrawEdit(this, id, wrap != 0);
      pane->SetReadOnlyEx(true);
      pane->SetReadOnlyStyle(true);
      pane->SetTextMargins(4, 10);
      pane->SetClipboardTag(L"Mail");
      pane->SetOwnerWnd(this);
      pane->SetLinkTracking(tab != kMailTabHeader);
      pane->Hide();
      // A key or the left button coming up may have moved the caret. The event is skipped so that
      // the pane still handles it, and only the caret part of the status is asked for.
      auto caret = [this](wxEvent& event) {
        event.Skip();
        m_pStatus->SetNote(kStatusCaret);
      };
      pane->Bind(wxEVT_KEY_UP, caret);
      pane->Bind(wxEVT_LEFT_UP, caret);
      m_panes[tab][wrap] = pane;
    }
  // An empty maker gives the placeholder pane, so the rest of the window need not ask whether the
  // program has a page view.
  m_pHtml = htmlPane ? htmlPane(this) : std::make_unique<CNoHtmlPane>(this);
  m_pHtml->SetHideImages(s.htmlMail.m_bHtmlImgHideOnOpen != FALSE);
  m_pHtml->GetWindow()->Hide();

  CreateToolbars();
  if (m_pInfoEdit) {
    m_pInfoEdit->EnableMarks(s.htmlMail.m_bHtmlDetectHideInvisibleChar != FALSE);
    m_pInfoEdit->SetShowMarks(s.htmlMail.m_bHtmlMakeVisible != FALSE);
  }
  ApplyFont(3, false);
  ApplyFont(4, false);
  ApplyPaneLooks();
  // This has to follow the tabs and toolbars, for MinWidth measures both. The size handler is
  // bound only afterwards, so the SetSize in it starts no layout.
  RestorePlacement();

  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Size events that arrive before construction is done, or after OnClose has cleared the flag,
    // must not lay anything out.
    if (!m_bInitialised) return;
    RecalcLayout(false);
    // Under a window manager the window has its real size (and its frame)
    // only from its first size event on the screen.
    if (!m_bMinWidthShown && IsShown() && HasRealSize()) CallAfter([this] { ApplyMinWidth(); });
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { RunCommand(static_cast<UINT>(event.GetId())); });
  // The hook sees Escape before the focused pane does, so the key closes the window from any of
  // its controls. It goes through Close and thus through the steps of OnClose.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      Close();
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &CMailInfoDlg::OnClose, this);
  // The rest of a long body, on the turn after its preview was painted.
  // (Each timer has an id of its own, so that each handler hears only its
  // own timer.)
  m_bodyTimer.SetOwner(this, wxWindow::NewControlId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    m_bodyTimer.Stop();
    // The flag is taken before the mail is looked at, so it is used up either way. If LoadBodyText
    // has run since the preview, it has taken the flag already and this turn does nothing.
    if (!m_load.TakeRestPending() || !m_pMail) return;
    // Another tab was picked before the rest came: the body tab loads it
    // when it is shown again, not behind the tab on the screen.
    if (CurrentTab() != kMailTabBody) {
      m_load.SetDirty(kMailTabBody);
      return;
    }
    wxBusyCursor wait;
    LoadBodyText(Settings().general.m_bContentsLineBreak != FALSE);
  });
  // The frame's width is known once the window is on the screen: the least
  // width is taken again then (without a window manager no size event
  // may follow the show).
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || m_bMinWidthShown) return;
    CallAfter([this] {
      if (HasRealSize()) ApplyMinWidth();
    });
  });
  m_bInitialised = true;
  RecalcLayout(false);
}

// The window can also go without OnClose, for instance along with its owner, so the timers and an
// open question are ended here again. The callback comes last, when nothing more is started from
// here.
CMailInfoDlg::~CMailInfoDlg() {
  m_bodyTimer.Stop();
  m_pointerTimer.Stop();
  m_asker.Forget();
  if (m_fnDestroyed) m_fnDestroyed();
}

// Builds each bar from its table of buttons and leaves it hidden; RecalcLayout later shows the
// bars of the current tab. The tips of the body's text toolbar differ, hence the comparison with
// kTbTextBody.
void CMailInfoDlg::CreateToolbars() {
  for (int i = 0; i < kMailToolbarCount; ++i) {
    const EMailToolbar bar = static_cast<EMailToolbar>(i);
    const std::vector<CMailButton> buttons = MailToolbarButtons(bar);
    CExToolBarCtrl& tb = m_bars[i];
    tb.CreateToolBar(static_cast<int>(buttons.size()), this, kTbStyleFlat, 0, false);
    for (const CMailButton& b : buttons) {
      tb.AddIconButton(b.icon, b.command, b.check ? kTbStyleCheck : kTbStyleButton, kTbStateEnabled);
      tb.SetButtonTip(b.command, MailButtonTip(b.command, bar == kTbTextBody, HasHtmlDialogs()));
    }
    tb.ApplyButtonSizes();
    tb.FitToButtons();
    if (wxWindow* w = tb.GetWindow()) w->Hide();
  }
  ApplyButtonStates();
}

// Sets the buttons from the settings, the opposite way to RunCommand. One command may sit on
// several bars, so all bars are gone through; the pressed state is given to check buttons only.
void CMailInfoDlg::ApplyButtonStates() {
  const CAppSettings& s = Settings();
  const bool textView = s.htmlMail.m_bHtmlTextView != FALSE;
  auto setting = [&](UINT command) -> bool {
    switch (command) {
      case kCmdMailLineBreak: return s.general.m_bContentsLineBreak != FALSE;
      case kCmdMailCtrlChar: return s.general.m_bContentsCtrlChar != FALSE;
      case kCmdMailMultipart: return s.general.m_bContentsMultipart != FALSE;
      case kCmdMailHtmlText: return textView;
      case kCmdMailShowHidden:
      case kCmdMailTitleHidden: return s.htmlMail.m_bHtmlMakeVisible != FALSE;
      case kCmdMailShowImages: return false;  // images are hidden as the window opens
      case kCmdMailHtmlSettings: return m_dialogs.isSettingsOpen && m_dialogs.isSettingsOpen();
      case kCmdMailHtmlInfo: return m_dialogs.isInfoOpen && m_dialogs.isInfoOpen();
      default: return false;
    }
  };
  for (int i = 0; i < kMailToolbarCount; ++i)
    for (const CMailButton& b : MailToolbarButtons(static_cast<EMailToolbar>(i))) {
      const CMailButtonState state = MailButtonState(b.command, textView, setting(b.command), HasHtmlDialogs());
      m_bars[i].EnableButton(b.command, state.enabled);
      if (b.check) m_bars[i].PressButton(b.command, state.pressed);
    }
}

bool CMailInfoDlg::IsHtmlTextView() const { return Settings().htmlMail.m_bHtmlTextView != FALSE; }

// Without a mail the facts about its parts stay false, so looks can be worked out before the first
// mail is set.
CMailPaneFacts CMailInfoDlg::PaneFacts() const {
  const CAppSettings& s = Settings();
  CMailPaneFacts f;
  f.wrap = s.general.m_bContentsLineBreak != FALSE;
  f.wholeMultipart = s.general.m_bContentsMultipart != FALSE;
  if (m_pMail) {
    f.multipart = m_pMail->m_bMultiPart != FALSE;
    f.hasHtmlPart = m_pMail->m_bTextHtml != FALSE;
    f.hasTextPart = m_pMail->m_bTextPlain != FALSE;
  }
  return f;
}

void CMailInfoDlg::ApplyPaneLooks() {
  const CMailPaneFacts f = PaneFacts();
  const bool marks = Settings().general.m_bContentsCtrlChar != FALSE;
  for (int tab = 0; tab < 3; ++tab)
    for (int wrap = 0; wrap < 2; ++wrap) {
      CMailPaneFacts pf = f;
      // Each pane is given the look of its own mode rather than of the current setting, so the
      // hidden one of a pair is ready when wrapping is switched.
      pf.wrap = wrap != 0;
      const CMailPaneLook look = MailPaneLook(tab, pf);
      m_panes[tab][wrap]->SetBackColor(look.back);
      m_panes[tab][wrap]->SetTextColor(look.text);
      m_panes[tab][wrap]->ShowMarks(marks, marks, marks);
    }
}

// Kind 3 is the font of the header pane and kind 4 that of the six text panes. Any other kind
// returns before the layout, even with relayout set.
void CMailInfoDlg::ApplyFont(int kind, bool relayout) {
  const CAppSettings& s = Settings();
  if (kind == 3) {
    m_pHeader->SetFont(PointFont(s.display.m_strFontNameMailContentsInfo, s.display.m_nFontSizeMailContentsInfo),
                       relayout);
  } else if (kind == 4) {
    m_textFont = PointFont(s.display.m_strFontNameMailContents, s.display.m_nFontSizeMailContents);
    for (auto& pair : m_panes)
      for (COwnerDrawEdit* pane : pair) pane->SetFontAndRecalc(m_textFont);
    ApplyPaneLooks();
  } else {
    return;
  }
  if (relayout) RecalcLayout(true);
}

// The order matters: the toolbars and tabs get their new sizes first, ApplyMinWidth then measures
// them, and the layout at the end uses the width that results.
void CMailInfoDlg::UpdateControlSizes() {
  for (CExToolBarCtrl& tb : m_bars) {
    tb.CalcButtonSize();
    tb.ApplyButtonSizes();
    tb.FitToButtons();
  }
  // The tabs' icons at the tab icon size of now, the row padded again.
  MakeTabIcons();
  m_pTab->UpdatePadding();
  m_pHeader->UpdateLayout(false);
  ApplyMinWidth();
  RecalcLayout(true);
}

bool CMailInfoDlg::HasRealSize() const {
  // Before the window manager has placed it the window reports a few
  // pixels.
  const wxSize client = GetClientSize();
  return client.x > 10 && client.y > 10;
}

// The limit is set on each call, but m_bMinWidthShown only once the window is on the screen at a
// real size. Until then the size and show handlers keep asking for another try.
void CMailInfoDlg::ApplyMinWidth() {
  const int least = MinWidth();
  SetMinSize(wxSize(least, 200));
  if (!IsShown() || !HasRealSize()) return;
  m_bMinWidthShown = true;
  // Narrower than the toolbars of the HTML tab: widened, the left edge
  // and the height kept.
  if (GetSize().x < least) SetSize(least, wxDefaultCoord);
}

int CMailInfoDlg::MinWidth() const {
  auto width = [](const CExToolBarCtrl& tb) { return tb.GetWindow() ? tb.GetWindow()->GetSize().x : 0; };
  // The frame is the outer width less the inner one: 816 outside and 800 inside give 16. Before
  // the window has a real size it counts as 0, which is why the least width is taken again after
  // the show.
  const int frame = HasRealSize() ? std::max(GetSize().x - GetClientSize().x, 0) : 0;
  return MailWindowMinWidth(m_pTab->GetTabsExtent().cx, width(m_bars[kTbHtml]), width(m_bars[kTbHtmlView]), frame,
                            Dpi());
}

void CMailInfoDlg::RestorePlacement() {
  CAppSettings& s = Settings();
  const int dpi = Dpi();
  CMailPlacementFacts f;
  f.posX = s.general.m_nContentsPosX;
  f.posY = s.general.m_nContentsPosY;
  f.width = s.general.m_nContentsPosWidth;
  f.height = s.general.m_nContentsPosHeight;
  // These follow the DPI as the settings' defaults do: at 96 DPI they are 576 and 480, the values
  // CMailPlacementFacts starts with.
  f.defaultHeight = 600 * dpi / 100;
  f.listDefaultHeight = 500 * dpi / 100;
  f.templateWidth = GetSize().x;
  f.templateHeight = GetSize().y;
  f.minWidth = MinWidth();
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect wa = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
  // A PlacementRect holds edges, not a size: an area at x = 100 that is 800 wide has its right
  // edge at 900.
  f.workArea = {wa.x, wa.y, wa.x + wa.width, wa.y + wa.height};
  const PlacementRect r = PlaceMailWindow(f);
  SetSize(r.left, r.top, r.Width(), r.Height());
  SetMinSize(wxSize(f.minWidth, 200));
  // The placement actually used is written back, so StorePlacement later sees a change only if the
  // window was moved or sized after this.
  s.general.m_nContentsPosX = r.left;
  s.general.m_nContentsPosY = r.top;
  s.general.m_nContentsPosWidth = r.Width();
  s.general.m_nContentsPosHeight = r.Height();
}

// The settings take the present rectangle in any case. A save is asked for only when it differs
// from what they held or when something else in the group has changed; without a host the values
// stay in memory.
void CMailInfoDlg::StorePlacement() {
  CAppSettings& s = Settings();
  const wxRect r = GetRect();
  const bool changed = s.general.m_nContentsPosX != r.x || s.general.m_nContentsPosY != r.y ||
                       s.general.m_nContentsPosWidth != r.width || s.general.m_nContentsPosHeight != r.height;
  s.general.m_nContentsPosX = r.x;
  s.general.m_nContentsPosY = r.y;
  s.general.m_nContentsPosWidth = r.width;
  s.general.m_nContentsPosHeight = r.height;
  IControlsHost* host = GetControlsHost();
  if (host && (changed || host->IsSettingsGroupChanged(ESettingsGroup::MailContents))) host->ReserveSettingsSave();
}

// Closing may take several rounds. While a question is open the event is vetoed and Close is
// queued again; each round looks at the state afresh, and only the one that finds no question
// stores the placement and destroys the window.
void CMailInfoDlg::OnClose(wxCloseEvent& event) {
  const CMailWindowCloseStep step = MailWindowCloseStep(m_dialogs.isInfoOpen && m_dialogs.isInfoOpen(), IsAsking());
  // The information dialog reports on this window's mail: it goes first.
  if (step.closeInfo && m_dialogs.showInfo) m_dialogs.showInfo(*this, false);
  if (!step.destroy) {
    // A question of an attachment command waits in a loop of its own over
    // this window: it ends unanswered, and the window goes once that loop
    // has returned.
    AppLogLine("CMailInfoDlg - a question is open: it ends first, then the window closes");
    m_asker.Forget();
    if (event.CanVeto()) event.Veto();
    CallAfter([this] { Close(); });
    return;
  }
  m_asker.Forget();
  m_bodyTimer.Stop();
  // Destroy deletes a top-level window only later, from the event loop, so events can still
  // arrive. With the flag cleared, size events and ReloadHtmlView do nothing more.
  m_bInitialised = false;
  StorePlacement();
  AppLogLine("CMailInfoDlg - closed");
  Destroy();
}

// Lays the window out from the top: toolbars from the right edge inwards, tabs at the left,
// separator, header pane, content, and the status bar at the bottom. Which bars show depends on
// the tab, the mail and the summary, so a change in one of these needs a call here.
void CMailInfoDlg::RecalcLayout(bool repaint) {
  if (!m_pStatus) return;
  const wxSize client = GetClientSize();
  const int statusHeight = std::max(wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, this), m_pStatus->GetBestSize().y);
  CMailToolbarFacts facts;
  facts.multipart = m_pMail && m_pMail->m_bMultiPart;
  facts.htmlTextView = IsHtmlTextView();
  facts.titleHasInvisible = m_pInfoEdit && m_pInfoEdit->HasInvisibleChars();
  const std::vector<EMailToolbar> shown = ToolbarsForTab(CurrentTab(), facts);
  int right = client.x, bottom = 0;
  for (int i = 0; i < kMailToolbarCount; ++i) {
    wxWindow* w = m_bars[i].GetWindow();
    if (!w) continue;
    const bool on = std::find(shown.begin(), shown.end(), static_cast<EMailToolbar>(i)) != shown.end();
    w->Show(on);
  }
  // The list runs from the right-most bar, and each bar ends where the one before begins: in 800
  // pixels a first bar 100 wide starts at 700, and the next one ends there.
  for (EMailToolbar bar : shown) {
    const wxRect r = m_bars[bar].AlignRight(right, repaint);
    m_bars[bar].GetWindow()->Move(r.x, 2);
    right = r.x;
    bottom = std::max(bottom, 2 + r.height);
  }
  const CMetricSize tabs = m_pTab->GetTabsExtent();
  m_pTab->SetSize(0, 4, tabs.cx, tabs.cy);
  // The taller of bars and tabs sets the line: bars ending at 30 and tabs at 48 put the separator
  // at 49 and the header pane at 50.
  bottom = std::max(bottom, 4 + tabs.cy);
  m_pSeparator->SetSize(0, bottom + 1, client.x, 1);
  m_pHeader->MoveWindow(wxRect(0, bottom + 2, client.x, m_pHeader->GetSize().y), repaint);
  // GetBottom is the last row inside the rectangle, so adding 2 leaves one free row: a pane at 50
  // that is 100 high ends at 149, and the content starts at 151.
  const int top = m_pHeader->GetRect().GetBottom() + 2;
  const wxRect content(0, top, client.x, std::max(client.y - statusHeight - top, 0));
  // All panes and the page get the same rectangle, hidden ones too, so switching between them
  // needs no sizing of its own.
  for (auto& pair : m_panes)
    for (COwnerDrawEdit* pane : pair) pane->SetSize(content);
  m_pHtml->GetWindow()->SetSize(content);
  m_pStatus->SetSize(0, client.y - statusHeight, client.x, statusHeight);
  if (repaint) Refresh();
}

// Null means that no text pane is in front: no tab has been picked yet, or the HTML tab shows its
// page.
COwnerDrawEdit* CMailInfoDlg::GetVisiblePane() const {
  if (m_nTab < 0) return nullptr;
  if (m_nTab == kMailTabHtml && !IsHtmlTextView()) return nullptr;
  return m_panes[m_nTab][Settings().general.m_bContentsLineBreak ? 1 : 0];
}

void CMailInfoDlg::SetDisableWhileLoading() {
  m_loadingLock.Set();
  if (!m_pointerTimer.IsRunning()) {
    // The old point is forgotten and the present one read at once, so a pointer already resting on
    // the window does not release the lock; it has to move first. A watch that is already running
    // keeps its last point.
    m_loadingLock.ForgetPointer();
    WatchPointer();
    m_pointerTimer.Start(kMailPointerWatchMs);
  }
}

// Enables the window only if the lock says it was disabled for its page, then ends the watch,
// since Release has cleared both flags.
void CMailInfoDlg::EndDisableWhileLoading() {
  if (m_loadingLock.Release()) {
    AppLogLine("CMailInfoDlg - enabled again");
    Enable();
  }
  m_pointerTimer.Stop();
}

void CMailInfoDlg::WatchPointer() {
  if (!m_loadingLock.Watches()) {
    m_pointerTimer.Stop();
    return;
  }
  // While the window is hidden no point is remembered, so the first look after it is shown is the
  // one that later moves are compared with.
  if (!IsShown()) return;
  const wxPoint at = wxGetMousePosition();
  const wxRect r = GetScreenRect();
  if (m_loadingLock.PointerReleases(at.x, at.y, {r.x, r.y, r.x + r.width, r.y + r.height})) EndDisableWhileLoading();
}

void CMailInfoDlg::SetMailIcon(const wxBitmap& icon) {
  if (!icon.IsOk()) return;
  wxIcon big;
  big.CopyFromBitmap(icon);
  SetIcon(big);
}

void CMailInfoDlg::SetMailInfo(CMailInfo& mail, UINT icon, const CString& summary, const CString& preview,
                               std::unique_ptr<CMailTextViews> views) {
  // Questions about the mail shown before are answered for nothing.
  if (m_pMail != &mail) m_asker.Forget();
  // Views handed in are kept only if they were made for this very mail; otherwise new ones are
  // made, so the panes cannot show the text of another mail.
  m_pViews = views && &views->GetMail() == &mail ? std::move(views) : std::make_unique<CMailTextViews>(mail);
  m_pViews->BuildParts();
  m_nTextPartLines = GetTextPartLineCount(mail.m_MultiPartInfoArray);
  if (icon) SetMailIcon(GetIconBitmap(icon, 32));
  SetTitle(ToWx(MailWindowTitle(mail.GetSubjectWithoutInvisibleChars())));
  m_pMail = &mail;
  m_pHeader->SetInfoText(summary);
  // Paints the summary now instead of on a later turn of the loop, so that it is on the screen
  // before the tab's contents are loaded.
  m_pHeader->Update();
  m_strPreview = preview;
  // This only marks the tabs; no pane is filled until ShowMail or SelectTab runs. The preview is
  // stored before that, for loading the body reads it.
  m_load.MailSet();
  m_pHeader->ShowAttachmentBar(mail.HasAttachmentNames() ? &mail : nullptr, false);
  ApplyPaneLooks();
  m_pStatus->MailSet();
}

// The tab control with the body and header tabs (the HTML tab is added
// for an HTML mail).
void CMailInfoDlg::MakeTabs() {
  m_pTab = new CExTabCtrl;
  m_pTab->Create(this, wxRect(0, 4, 100, 24));
  m_pTab->SetId(kIdcMailInfoTab);
  MakeTabIcons();
  m_pTab->UpdatePadding();
  m_pTab->InsertTab(0, MailInfoTexts().tabBody);
  m_pTab->InsertTab(1, MailInfoTexts().tabHeader);
  m_pTab->Bind(kEvtExTabSelChange, [this](wxCommandEvent& event) {
    const int tab = event.GetInt();
    // SelectTab sets m_nTab before it moves the tab control, so a notice raised by that move gets
    // -1 here and the preferred tab is not overwritten. A tab the user picks is remembered.
    if (SelectTab(tab, false) >= 0) Settings().general.m_nContentsPreferentialView = tab;
  });
}

// A tab is at least 64 wide, or the icon plus 34: the fallback icon of 30 gives 64, one of 48
// gives 82.
void CMailInfoDlg::MakeTabIcons() {
  IControlsHost* host = GetControlsHost();
  const CMetricSize size = host ? host->Metrics().m_sizeStatusTab : CMetricSize{30, 20};
  m_pTab->CreateImageList(size.cx, size.cy, 3);
  for (int t = 0; t < 3; ++t) m_pTab->AddTabIcon(t, kMailTabIcons[t], 0.6, false);
  // The label goes under the icon: room for both.
  m_pTab->SetItemSize({std::max(64, size.cx + 34), size.cy + m_pTab->GetCharHeight() + 10});
}

// While only the preview is in the pane, a full status would replace the loading text and count
// the preview's lines. LoadBodyText asks for it once the whole text is in.
void CMailInfoDlg::RequestFullStatus() {
  if (CurrentTab() == kMailTabBody && m_load.IsRestPending()) return;
  m_pStatus->SetNote(kStatusFull);
}

// Matches the tabs to the mail, then brings up the preferred one. A preferred HTML tab falls back
// to the body for a mail without an HTML part, and the setting itself is left alone, so the next
// HTML mail opens there again.
void CMailInfoDlg::ShowMail() {
  if (!m_pMail) return;
  const bool html = m_pMail->m_bTextHtml != FALSE;
  const int preferred = ResolveMailTab(Settings().general.m_nContentsPreferentialView, html);
  if (!html && m_pTab->GetItemCount() > 2) {
    // The tab control has no removal: it is made anew with two tabs.
    if (m_pTab->GetCurSel() == kMailTabHtml) m_pTab->SelectTab(preferred);
    m_pTab->Destroy();
    MakeTabs();
    for (int wrap = 0; wrap < 2; ++wrap) m_panes[kMailTabHtml][wrap]->SetHtmlView(nullptr);
    // With no current tab, GetVisiblePane gives null instead of a pane of the tab that has gone,
    // until SelectTab picks the new one.
    if (m_nTab == kMailTabHtml) m_nTab = -1;
  } else if (html && m_pTab->GetItemCount() < 3) {
    m_pTab->InsertTab(2, MailInfoTexts().tabHtml);
  }
  // SelectTab would return at once for the tab already in front, so the new mail's contents are
  // loaded here directly.
  if (m_nTab == preferred) {
    if (m_load.IsDirty(m_nTab)) LoadTab(m_nTab);
    RequestFullStatus();
  } else {
    SelectTab(preferred, false);
  }
  m_pTab->Refresh();
  RecalcLayout(true);
}

// Returns the tab now shown, or -1 if it was in front already. force goes through all the steps
// again for the same tab, which RunCommand needs when a setting changes which pane shows or what
// it holds.
int CMailInfoDlg::SelectTab(int tab, bool force) {
  if (tab == m_nTab && !force) return -1;
  if (tab == kMailTabHtml && m_pTab->GetItemCount() < 3) tab = kMailTabBody;
  m_nTab = tab;
  if (m_pTab->GetCurSel() != tab) m_pTab->SelectTab(tab);
  const bool wrap = Settings().general.m_bContentsLineBreak != FALSE;
  for (auto& pair : m_panes)
    for (COwnerDrawEdit* pane : pair) pane->Hide();
  m_pHtml->GetWindow()->Hide();
  m_load.SetDirty(tab);
  wxWindow* visible = nullptr;
  if (tab == kMailTabHtml) {
    visible = IsHtmlTextView() ? static_cast<wxWindow*>(m_panes[kMailTabHtml][wrap ? 1 : 0]) : m_pHtml->GetWindow();
  } else {
    visible = m_panes[tab][wrap ? 1 : 0];
  }
  // The layout comes before Show, so the pane appears at its final place. Show comes before
  // LoadTab, for the preview is painted with Update, which has no effect on a hidden pane.
  RecalcLayout(false);
  visible->Show();
  LoadTab(tab);
  if (visible != m_pHtml->GetWindow()) visible->SetFocus();
  RequestFullStatus();
  return tab;
}

// Puts a whole text into one pane and marks it loaded; previews go round this method and so do not
// count. The wrapping header pane needs SetText, which also measures the line height for its tips.
void CMailInfoDlg::FillPane(int tab, bool wrap, const CString& text) {
  COwnerDrawEdit* pane = m_panes[tab][wrap ? 1 : 0];
  if (tab == kMailTabHeader && wrap)
    static_cast<CHeaderFieldEdit*>(pane)->SetText(text);
  else
    pane->SetEditText(text);
  m_load.SetLoaded(tab, wrap);
}

// A negative tab means the current one; if there is none either, the switch does nothing. The
// dirty flag is not asked here: the callers decide whether to load, and this clears the flag
// afterwards.
void CMailInfoDlg::LoadTab(int tab) {
  if (!m_pMail || !m_pViews) return;
  if (tab < 0) tab = m_nTab;
  const bool wrap = Settings().general.m_bContentsLineBreak != FALSE;
  switch (tab) {
    case kMailTabBody:
      ApplyPaneLooks();
      if (!ShowBodyPreview(wrap)) LoadBodyText(wrap);
      // The tab counts as clean even if only its preview is in: the rest is tracked by the pending
      // flag, and the body timer makes the tab dirty again if the user has left it by then.
      m_load.ClearDirty(tab);
      return;
    case kMailTabHeader: {
      const CString text = m_pViews->GetHeaderText();
      FillPane(kMailTabHeader, wrap, text);
      // The pane that does not wrap is filled as well, because GetLineCountFacts counts its lines
      // and GetCaret works out positions in it even while the wrapping pane is in front.
      if (wrap) FillPane(kMailTabHeader, false, text);
      m_load.EndFirstDisplay();
      break;
    }
    case kMailTabHtml:
      if (IsHtmlTextView()) {
        m_pViews->PrepareHtmlText();
        const CString text = m_pViews->GetHtmlTextCrLf();
        FillPane(kMailTabHtml, wrap, text);
        if (wrap) FillPane(kMailTabHtml, false, text);
      } else if (m_pHtml->GetDisplayedMail() != m_pMail) {
        if (m_loadingLock.DisablesPage() && IsEnabled()) {
          AppLogLine("CMailInfoDlg - disabled while the page loads");
          Disable();
        }
        m_pHtml->StartDisplay(*m_pMail, false);
      }
      break;
    default:
      return;
  }
  m_load.ClearDirty(tab);
  m_pStatus->SetNote(kStatusFull);
}

// True means that the preview stands and the timer brings the rest; false tells LoadTab to load
// the whole text now, possibly with the preview already painted meanwhile.
bool CMailInfoDlg::ShowBodyPreview(bool wrap) {
  const bool whole = Settings().general.m_bContentsMultipart && m_pMail->m_bMultiPart;
  // The preview is of the body text, not of the whole multipart source.
  const bool hasPreview = !whole && !m_strPreview.IsEmpty();
  // The text has not been fetched yet, so 0 is passed as its length; LoadBodyText plans again with
  // the real one.
  const EMailBodyLoad plan =
      PlanMailBodyLoad(m_load.IsFirstDisplay(), hasPreview, m_load.IsLoaded(kMailTabBody, wrap), 0);
  COwnerDrawEdit* shown = m_panes[kMailTabBody][wrap ? 1 : 0];
  if (plan == EMailBodyLoad::PreviewWhileLoading) {
    // Something to read at once while the whole text is fetched.
    shown->SetEditText(m_strPreview);
    shown->Update();
    return false;
  }
  if (plan != EMailBodyLoad::PreviewThenRest) return false;
  // The pane of each mode holds the preview (the status bar counts in the
  // one that does not wrap); neither counts as loaded.
  shown->SetEditText(m_strPreview);
  if (wrap) m_panes[kMailTabBody][0]->SetEditText(m_strPreview);
  // The pending flag has to be set before SelectTab goes on to RequestFullStatus, which would
  // otherwise replace the loading text set here.
  m_load.PreviewShown();
  m_pStatus->SetNoteNow(kStatusLoading | kStatusLayout, CString(), 0, kMailTabBody);
  shown->Update();
  // One millisecond is only meant to let control return to the event loop, so the preview can be
  // seen before the longer work begins.
  m_bodyTimer.StartOnce(1);
  return true;
}

// Fetches the body, either the whole multipart source or the body text as the setting says, and
// fills the panes. The cut flag comes from the mail in the first case and from the call in the
// second; GetCaret passes it on.
void CMailInfoDlg::LoadBodyText(bool wrap) {
  // A preview shown before has its rest now.
  m_load.TakeRestPending();
  CString text;
  if (Settings().general.m_bContentsMultipart && m_pMail->m_bMultiPart) {
    text = m_pViews->GetBodyTextAll();
    m_bBodyCut = m_pMail->m_bBodyCut != FALSE;
  } else {
    BOOL cut = FALSE;
    text = m_pViews->GetBodyText(&cut);
    m_bBodyCut = cut != FALSE;
  }
  // Only the length and the first display count here: a mail first shown with 60000 characters
  // gets the loading text. After a preview the first display is already over, and its loading text
  // is still up.
  if (PlanMailBodyLoad(m_load.IsFirstDisplay(), false, false, text.GetLength()) == EMailBodyLoad::FullWithLoadingText)
    m_pStatus->SetNoteNow(kStatusLoading | kStatusLayout, CString(), 0, kMailTabBody);
  wxBusyCursor wait;
  FillPane(kMailTabBody, wrap, text);
  if (wrap) FillPane(kMailTabBody, false, text);
  m_pViews->UpdateHtmlWarning();
  // Cleared only after the plan above has read it; done earlier, a long body would never get its
  // loading text.
  m_load.EndFirstDisplay();
  m_pStatus->SetNote(kStatusFull);
}

// Starts the page again even for the mail it already shows, which LoadTab would not do. The scroll
// position is saved first, while the old page is still there.
void CMailInfoDlg::ReloadHtmlView(bool keepOverrides) {
  if (!m_bInitialised || !m_pMail) return;
  AppLogLine("CMailInfoDlg - the HTML view shows the mail again");
  m_pHtml->SaveScrollPosition();
  m_pHtml->StartDisplay(*m_pMail, keepOverrides);
}

// Acts as a click on the first visible bar that has the command; a disabled button does nothing. A
// check button is toggled first, because RunCommand reads the new state from the button.
void CMailInfoDlg::ClickButton(UINT command) {
  for (CExToolBarCtrl& tb : m_bars)
    if (tb.HasCommand(command) && tb.GetWindow() && tb.GetWindow()->IsShown()) {
      if (!tb.IsButtonEnabled(command)) return;
      // The distance from the start of the array is the bar's number: the third bar gives 2, which
      // is kTbTextHtml.
      for (const CMailButton& b : MailToolbarButtons(static_cast<EMailToolbar>(&tb - m_bars)))
        if (b.command == command && b.check) tb.TogglePressButton(command);
      RunCommand(command);
      return;
    }
}

void CMailInfoDlg::CheckHtmlSettingsButton(bool pressed) { m_bars[kTbHtml].PressButton(kCmdMailHtmlSettings, pressed); }

void CMailInfoDlg::CheckHtmlInfoButton(bool pressed) { m_bars[kTbHtml].PressButton(kCmdMailHtmlInfo, pressed); }

// RecalcLayout asks the summary pane whether it holds invisible characters and picks the title
// toolbars by that, so a new layout is all it takes.
void CMailInfoDlg::UpdateTitleHiddenButtons() { RecalcLayout(true); }

void CMailInfoDlg::SetShowHiddenButton(bool hasHidden) {
  m_bars[kTbHtmlView].SetButtonTip(kCmdMailShowHidden, ShowHiddenTip(hasHidden));
}

void CMailInfoDlg::SetShowImagesButton(bool hasImages) {
  m_bars[kTbHtmlView].SetButtonTip(kCmdMailShowImages, ShowImagesTip(hasImages));
}

// Expects the button to have its new state already, copies that into the settings and then brings
// the panes into line. Cases that break end with a full status; those that return leave the status
// as it is.
void CMailInfoDlg::RunCommand(UINT command) {
  CAppSettings& s = Settings();
  auto pressed = [this, command](EMailToolbar bar) { return m_bars[bar].IsButtonChecked(command); };
  auto copyTo = [this](UINT cmd, bool on) {
    for (CExToolBarCtrl& tb : m_bars)
      if (tb.HasCommand(cmd)) tb.PressButton(cmd, on);
  };
  // Only a visible bar was clicked, so only its button is up to date; copyTo then brings the same
  // button on the other bars to the same state. With no such bar visible the answer is false.
  auto fromAny = [this, command]() {
    for (CExToolBarCtrl& tb : m_bars)
      if (tb.HasCommand(command) && tb.GetWindow() && tb.GetWindow()->IsShown()) return tb.IsButtonChecked(command);
    return false;
  };
  switch (command) {
    case kCmdMailLineBreak: {
      const bool on = fromAny();
      // Taken before the setting changes, because GetVisiblePane chooses by that setting and would
      // already give the other pane afterwards.
      COwnerDrawEdit* old = GetVisiblePane();
      s.general.m_bContentsLineBreak = on;
      copyTo(command, on);
      if (old && m_nTab >= 0) {
        int a = 0, b = 0;
        // Selections are character indices into the same text, so they can be carried from one
        // pane to the other however the lines break.
        old->GetSel(a, b);
        const int tab = m_nTab;
        SelectTab(tab, true);
        if (COwnerDrawEdit* now = GetVisiblePane()) now->SetSel(a, b);
      } else {
        SelectTab(CurrentTab(), true);
      }
      break;
    }
    case kCmdMailCtrlChar: {
      const bool on = fromAny();
      s.general.m_bContentsCtrlChar = on;
      copyTo(command, on);
      ApplyPaneLooks();
      break;
    }
    case kCmdMailMultipart:
      s.general.m_bContentsMultipart = pressed(kTbMultipart);
      m_load.SetDirty(kMailTabBody);
      SelectTab(CurrentTab(), true);
      break;
    case kCmdMailHtmlText: {
      s.htmlMail.m_bHtmlTextView = pressed(kTbHtml);
      // The text view decides which of the other buttons can be used, so all states are set again
      // before the tab is shown anew.
      ApplyButtonStates();
      SelectTab(CurrentTab(), true);
      break;
    }
    case kCmdMailShowHidden:
    case kCmdMailTitleHidden: {
      // The HTML view's button and the title's share one setting. The state is read from the bar
      // that was clicked and then put on both buttons, so they cannot drift apart.
      const bool on = command == kCmdMailShowHidden ? pressed(kTbHtmlView) : fromAny();
      s.htmlMail.m_bHtmlMakeVisible = on;
      copyTo(kCmdMailShowHidden, on);
      copyTo(kCmdMailTitleHidden, on);
      ReloadHtmlView(false);
      if (m_pInfoEdit) m_pInfoEdit->SetShowMarks(on);
      break;
    }
    case kCmdMailShowImages:
      // A pressed button means that images are shown, so the value is turned round. It goes to the
      // pane only, not to the settings, and the next window starts from its own setting again.
      m_pHtml->SetHideImages(!pressed(kTbHtmlView));
      ReloadHtmlView(false);
      break;
    case kCmdMailReloadHtml:
      ReloadHtmlView(false);
      break;
    case kCmdMailTitleMarks:
      // No button state is read here: the two settings are applied to the summary pane again after
      // they were changed elsewhere.
      if (m_pInfoEdit) {
        m_pInfoEdit->EnableMarks(s.htmlMail.m_bHtmlDetectHideInvisibleChar != FALSE);
        m_pInfoEdit->SetShowMarks(s.htmlMail.m_bHtmlMakeVisible != FALSE);
      }
      break;
    case kCmdMailHtmlSettings:
      // The button shows the sheet's state, which the sheet sets as it
      // opens and closes.
      CheckHtmlSettingsButton(m_dialogs.isSettingsOpen && m_dialogs.isSettingsOpen());
      if (m_dialogs.toggleSettings) m_dialogs.toggleSettings(*this, HtmlSettingsModeForTab(m_nTab), -1);
      return;
    case kCmdMailHtmlInfo:
      // The pressed state asks for the dialog to be shown or hidden; the button is then set by
      // whether it really is open, so a dialog that did not open leaves it up.
      if (m_dialogs.showInfo) m_dialogs.showInfo(*this, pressed(kTbHtml));
      CheckHtmlInfoButton(m_dialogs.isInfoOpen && m_dialogs.isInfoOpen());
      return;
    case kCmdMailOpenAttachment:
      // The command may wait on a question over this window. The asker is passed along so that
      // OnClose and SetMailInfo can end that question.
      if (m_pMail) OpenAttachment(*m_pMail, m_asker);
      return;
    case kCmdMailSaveAttachments:
      if (m_pMail) SaveAttachmentFiles(*m_pMail, m_asker);
      return;
    default:
      return;
  }
  m_pStatus->SetNote(kStatusFull);
}

CHtmlFindings CMailInfoDlg::GetHtmlFindings() const { return m_pHtml->GetFindings(); }

bool CMailInfoDlg::BodyHasFakeLink() const { return m_pMail && m_pMail->m_nHtmlWarning == 1; }

CLineCountFacts CMailInfoDlg::GetLineCountFacts(int tab) const {
  CLineCountFacts f;
  f.tab = tab;
  f.htmlTextView = IsHtmlTextView();
  const CMailPaneFacts p = PaneFacts();
  f.multipart = p.multipart;
  f.wholeMultipart = p.wholeMultipart;
  f.hasTextPart = p.hasTextPart;
  f.hasHtmlPart = p.hasHtmlPart;
  f.textPartLines = m_nTextPartLines;
  // A tab of -1, before one is picked, is read as the body pane, while f.tab keeps the number as
  // given.
  const int t = std::clamp(tab, 0, 2);
  COwnerDrawEdit* plain = m_panes[t][0];
  // Lines are counted where nothing wraps, so the window's width does not change the number. An
  // empty pane counts as 0, whatever its control reports.
  f.paneLines = plain->GetEditText().IsEmpty() ? 0 : plain->GetLineCount();
  return f;
}

// Gives line and column counted from 1, or false while the HTML tab shows its page, which has no
// caret here.
bool CMailInfoDlg::GetCaret(int tab, int& line, int& column, bool& cut) const {
  if (tab == kMailTabHtml && !IsHtmlTextView()) return false;
  const int t = std::clamp(tab, 0, 2);
  const bool wrap = Settings().general.m_bContentsLineBreak != FALSE;
  COwnerDrawEdit* visible = m_panes[t][wrap ? 1 : 0];
  COwnerDrawEdit* plain = m_panes[t][0];
  int start = 0, end = 0;
  visible->GetSel(start, end);
  // Lines and columns of the text as it is, not as it wraps.
  const int pos = plain->PosFromIndex(end);
  const int l = plain->LineFromPosition(pos);
  line = l + 1;
  column = end - plain->IndexFromPos(plain->PositionFromLine(l)) + 1;
  cut = tab == kMailTabBody && m_bBodyCut;
  return true;
}

void CMailInfoDlg::OnStatusIconClick(int part, UINT item, bool alternate) {
  // The icons are the rendered page's: its menu of that item.
  if (m_nTab == kMailTabHtml && !IsHtmlTextView()) m_pHtml->OnInfoBarClick(part, item, alternate);
}
