/*
 * Runs the mail list window with its two tabs, 0 for arrived and 1 for deleted mail, over the
 * accounts held by the main window. Each tab pairs a row model in m_pRows with a tree in m_pTrees,
 * and m_nTab picks the pair that commands work on. The view switches live in the main window's
 * settings; Switches() gathers them for a rebuild of a tree. Clicks, keys and menus end in OnTool,
 * OnKey or RunMailCommand, which act through m_wnd, its ports or m_actions. Unsaved changes
 * collect in m_nSaveFlags until OnClose hands them over.
 */
#include "arrival/arrival_mail_dlg_window.h"

#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include "access/mail_account_array.h"
#include "app/app_log.h"
#include "app/arrival_mail_tree.h"
#include "app/arrival_menus.h"
#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "app/tray_icon_logic.h"
#include "app/access_planner.h"
#include "app/main_wnd.h"
#include "app/save_scheduler.h"
#include "app/spam_rematch.h"
#include "arrival/arrival_tree_ctrl_window.h"
#include "controls/ex_edit_window.h"
#include "controls/ex_toolbar_ctrl.h"
#include "mailmodel/attachment_parser.h"
#include "arrival/spam_append_dlg_window.h"
#include "controls/find_dlg.h"
#include "controls/find_dlg_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/icon_menu_wx.h"
#include "controls/text_edit_dlg.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/view_font_wx.h"
#include "controls/window_box.h"
#include "controls/window_box_wx.h"
#include "core/main_wnd_messages.h"
#include "core/unicode_text.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/spam_source.h"
#include "platform/codepage.h"

namespace {

// The tree controls' ids (the form's).
constexpr int kIdTree0 = 1291;
constexpr int kIdTree1 = 1064;
// The search filter's button.
constexpr int kIdFindFilterButton = 622;
// The window's own timers (no control of the form has these ids).
constexpr int kIdCaptionDotsTimer = wxID_HIGHEST + 1;
constexpr int kIdBlinkTimer = wxID_HIGHEST + 2;

// One button of a bar table. The command is the tool's id on the bar and also the value OnTool
// switches on. BuildBars reads check for the action tools alone; the view tools are added as check
// tools whatever it says.
struct ToolRow {
  int command;
  UINT icon;
  const wchar_t* tip;
  bool check;
};

// A row added here also needs its case and its settings field in OnTool, and its flag array in
// SelectTab. BuildBars puts the search filter's button right after 563, so the bar shows one
// button more than this table has.
const ToolRow kViewTools[] = {
    {110, 146, L"ツリー展開", true},
    {109, 362, L"メールアカウント表示", true},
    {113, 171, L"新着メールのみ表示", true},
    {563, 533, L"チェックを付けたメールのみ表示", true},
    {617, 618, L"日付表示", true},
    {111, 147, L"送信者表示", true},
    {112, 149, L"タイトル表示", true},
};
const ToolRow kActionTools[] = {
    {174, 118, L"今すぐアクセス", false},
    {117, 157, L"設定", true},
    {219, 341, L"メール内容ウィンドウ", true},
    {115, 156, L"情報ウィンドウ", true},
    {172, 233, L"迷惑メールリスト", true},
};

// A picture at px pixels; one the icon table lacks is the blank picture.
wxBitmap IconAt(UINT id, int px) {
  wxBitmap bmp = GetIconBitmap(id, px);
  if (bmp.IsOk()) return bmp;
  bmp = GetIconBitmap(kIconBlank, px);
  if (bmp.IsOk()) return bmp;
  // The blank picture can be missing at this size as well. A transparent image of px by px then
  // stands in, so a button still gets a valid bitmap.
  wxImage blank(px, px);
  // InitAlpha() makes an image without a mask fully opaque, so the loop below has to clear the
  // alpha of each pixel.
  blank.InitAlpha();
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) blank.SetAlpha(x, y, 0);
  return wxBitmap(blank);
}
wxBitmap Icon16(UINT id) { return IconAt(id, 16); }

// The least width beyond the bar's: the frame and a margin.
constexpr int kArrivalBarMargin = 40;

// The pictures of the bar's buttons that are not view or action tools.
constexpr UINT kIconFindFilter = 621;
constexpr int kIdSpamRemoval = 556;
constexpr UINT kIconSpamRemoval = 524;

// The OK/Cancel boxes put the default on the second button, so that Enter cancels. The Yes/No box
// has no such flag and defaults to Yes. The return after the switch catches a value outside the
// enumeration.
UINT BoxType(CArrivalBox box) {
  switch (box) {
    case CArrivalBox::Information: return MB_ICONINFORMATION;
    case CArrivalBox::OkCancelQuestion: return MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
    case CArrivalBox::OkCancelWarning: return MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
    case CArrivalBox::OkCancelInformation: return MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2;
    case CArrivalBox::YesNoInformation: return MB_YESNO | MB_ICONINFORMATION;
  }
  return MB_ICONINFORMATION;
}

}  // namespace

// Builds the parts in the order they depend on each other: the row models before the trees that
// take them by reference, and the bar, trees, detail pane and status strip before RefreshTrees().
// That call runs SelectTab(), which touches all of these controls, so it has to stay near the end.
CArrivalMailDlg::CArrivalMailDlg(CMainWnd& wnd, bool byArrival, CString urlExcludeFile, std::function<void()> onGone)
    : wxFrame(nullptr, wxID_ANY, wxString(L"メール一覧"), wxDefaultPosition, wxSize(450, 500),
              wxDEFAULT_FRAME_STYLE & ~wxSYSTEM_MENU),
      m_wnd(wnd),
      m_strUrlExcludeFile(std::move(urlExcludeFile)),
      m_onGone(std::move(onGone)) {
  (void)byArrival;
  SetName("CArrivalMailDlg");
  m_pMenus = LoadContextMenus();
  for (int tab = 0; tab < 2; ++tab) {
    CArrivalTreeModel::Context context;
    context.accounts = &wnd.Accounts();
    context.map = &wnd.GetMailItemMap();
    CMainWnd* w = &wnd;
    // A row of tab 0 gives its mail only while the accounts' map still contains it, and null
    // otherwise. A row of tab 1 returns its pointer without that lookup.
    context.fetchMail = [w, tab](CArrivalTreeItem& item) -> CMailInfo* {
      if (tab == 0 && !w->Accounts().MailItemMapContains(item.m_pMailInfo)) return nullptr;
      return item.m_pMailInfo;
    };
    context.buildGroups = [w, tab] { return w->BuildArrivalMailTree(tab); };
    m_pRows[tab] = std::make_unique<CArrivalTreeModel>(tab, context);
  }

  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_pBar = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
  BuildBars();
  sizer->Add(m_pBar, 0, wxEXPAND);
  for (int tab = 0; tab < 2; ++tab) {
    m_pTrees[tab] = new CArrivalMailTreeCtrl(panel, tab == 0 ? kIdTree0 : kIdTree1, *m_pRows[tab], wnd);
    sizer->Add(m_pTrees[tab], 1, wxEXPAND | wxTOP, 2);
    m_pTrees[tab]->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this, tab](wxDataViewEvent&) {
      const void* now = m_pTrees[tab]->GetSelectedTreeItem();
      // The double click logic needs both the former and the new row, so it is told before
      // m_pSelected is overwritten. OnRowDoubleClick asks the same object later whether to open,
      // follow or close the mail window.
      m_dblClick.OnSelectionChanged(m_pSelected[tab], now);
      m_pSelected[tab] = now;
      // The mail window disabled while it loads the page of the mail it
      // follows to, so that the keys stay with the list.
      m_wnd.Ports().MailWindow().SetDisableWhileLoading();
      UpdateSelectionButtons();
      UpdateDetailPane(true);
      m_wnd.Ports().SpamEditor().SyncWithMail(m_pTrees[tab]->GetSelectedMail());
    });
    // A click on a mail's icon sets or clears its check mark (with Shift,
    // of the rows from the selected one); elsewhere the tree has it.
    m_pTrees[tab]->onIconPress = [this](CArrivalTreeItem* row, bool shift) {
      // A Shift range keeps the selection where it is; a plain click on
      // the icon selects the row as well.
      return OnRowIconClick(row, shift) && shift;
    };
    m_pTrees[tab]->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& e) {
      OnRowDoubleClick(CArrivalTreeDataModel::ItemOf(e.GetItem()));
    });
    m_pTrees[tab]->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this, tab](wxDataViewEvent& e) {
      CArrivalTreeItem* item = CArrivalTreeDataModel::ItemOf(e.GetItem());
      // The row under the pointer is selected first, because OpenContextMenu and MakeContextMenu
      // work on the selected row and know nothing of this event.
      m_pTrees[tab]->SelectItem(item);
      OpenContextMenu(wxDefaultPosition);
    });
  }
  m_pTrees[1]->Hide();
  // The detail pane: the header of the selected mail over its text.
  m_nInfoRows = wnd.Settings().display.m_nInfoCompactLines > 0 ? wnd.Settings().display.m_nInfoCompactLines : 3;
  m_pDetail = new CInfoPaneDlg;
  m_pDetail->Create(panel, &m_nInfoRows);
  // The stored height counts only when it is at least kArrivalMinInfoHeight; a smaller one is
  // raised to that limit.
  m_pDetail->SetMinSize(wxSize(-1, std::max(kArrivalMinInfoHeight, wnd.Settings().general.m_nMailInfoHeight)));
  m_pDetail->GetHeaderPane().SetDragAllowed(wnd.Settings().display.m_bInformation != FALSE);
  m_pDetail->GetHeaderPane().SetAttachmentCommand([this](UINT command, int) {
    // Put off until the pane's own event handling is over. The selected mail is looked up when the
    // call runs, not when the command was chosen.
    CallAfter([this, command] { RunAttachmentCommand(command, m_pTrees[m_nTab]->GetSelectedMail()); });
  });
  m_pDetail->GetHeaderPane().SetRowsSettingChanged([this] {
    m_wnd.EditSettings([this](CAppSettings& s) { s.display.m_nInfoCompactLines = m_nInfoRows; });
    // Only marks the settings as unsaved; OnClose passes the flag on to the main window.
    m_nSaveFlags |= kNeedSaveIni;
  });
  m_pDetail->GetTextView()->SetMailSource(this);
  if (CExEdit* header = m_pDetail->GetHeaderPane().GetHeaderText()) header->SetMailSource(this);
  sizer->Add(m_pDetail, 0, wxEXPAND | wxTOP, 4);
  m_pDetail->Show(wnd.Settings().display.m_bInformation != FALSE);
  // Needs the trees for font 0 and the detail pane for fonts 1 and 2, so it comes after both are
  // made. The date format is checked next, before RefreshTrees() fills the rows for the first
  // time.
  for (int n = 0; n < 3; ++n) ApplyFont(n, false);
  DropInvalidDateFormat();

  m_pStatus = new wxPanel(panel);
  auto* status = new wxBoxSizer(wxHORIZONTAL);
  const wchar_t* tabTexts[2] = {L"届いたメール", L"削除したメール"};
  const UINT tabIcons[2] = {297, 296};
  for (int tab = 0; tab < 2; ++tab) {
    m_pTabs[tab] = new wxToggleButton(m_pStatus, wxID_ANY, wxString(tabTexts[tab]), wxDefaultPosition, wxDefaultSize,
                                      wxBU_EXACTFIT);
    m_pTabs[tab]->SetBitmap(Icon16(tabIcons[tab]));
    m_pTabs[tab]->Bind(wxEVT_TOGGLEBUTTON, [this, tab](wxCommandEvent&) { OnTabButton(tab); });
    status->Add(m_pTabs[tab], 0, wxALIGN_CENTER_VERTICAL);
  }
  status->AddStretchSpacer();
  // Each counter: its icon, then its number; both carry the part's tip.
  // A part is wide enough for its icon and its size text at two digits
  // more, so the counters do not move as they grow.
  for (int i = 0; i < kArrivalStatusParts; ++i) {
    const CArrivalStatusPartInfo& info = ArrivalStatusPartInfo(i);
    m_pPartIcons[i] = new wxStaticBitmap(m_pStatus, wxID_ANY, Icon16(info.icon));
    m_pPartIcons[i]->SetToolTip(wxString(info.tip));
    m_pPartIcons[i]->Hide();
    const int width = m_pStatus->GetTextExtent(wxString(info.sizeText) + "00").x + 2;
    // wxST_NO_AUTORESIZE keeps the width computed above when UpdateCounters sets a new label;
    // without it the text would shrink or grow to its label and push the other counters about.
    m_pParts[i] = new wxStaticText(m_pStatus, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1),
                                   wxST_NO_AUTORESIZE | wxALIGN_LEFT);
    m_pParts[i]->SetToolTip(wxString(info.tip));
    auto* part = new wxBoxSizer(wxHORIZONTAL);
    // The place of a hidden icon stays reserved, so a counter that loses its icon does not move
    // its neighbours.
    part->Add(m_pPartIcons[i], 0, wxALIGN_CENTER_VERTICAL | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    part->Add(m_pParts[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    status->Add(part, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  }
  m_pStatus->SetSizer(status);
  sizer->Add(m_pStatus, 0, wxEXPAND);
  panel->SetSizer(sizer);
  m_pTabs[0]->SetValue(true);

  Bind(wxEVT_CLOSE_WINDOW, &CArrivalMailDlg::OnClose, this);
  // The mail window may have gone on its own meanwhile.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    if (e.GetActive()) UpdateSelectionButtons();
    e.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, &CArrivalMailDlg::OnKey, this);

  // The place: stored, or by the work area's bottom right.
  const CGeneralSettings& g = wnd.Settings().general;
  const wxRect work = wxGetClientDisplayRect();
  const PlacementRect area{work.x, work.y, work.x + work.width, work.y + work.height};
  // The area and the result use exclusive right and bottom edges: a work area at x 100 that is 800
  // wide ends at 900. The last argument is the least width, the bar plus its margin, so a bar of
  // 500 pixels asks for 540.
  const PlacementRect r = PlaceArrivalList(area, 450, 500, {g.m_nMailPosX, g.m_nMailPosY, g.m_nMailPosWidth, g.m_nMailPosHeight},
                                           m_pBar->GetBestSize().x + kArrivalBarMargin);
  SetSize(r.left, r.top, r.Width(), r.Height());
  // This snapshot reads the settings, not the frame, so it holds the place as it was stored.
  // OnClose writes the real rectangle into the settings and compares a second snapshot with this
  // one to find what needs saving.
  m_saved = SavedState();
  // Each timer has an id of its own: a handler bound to wxID_ANY would
  // hear the other one too.
  m_captionDots.SetOwner(this, kIdCaptionDotsTimer);
  // Each tick moves the caption's dots one step on. The empty text leaves the choice of the
  // caption to m_caption and the main window's state.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    m_caption.Tick();
    ApplyCaption(CString());
  }, m_captionDots.GetId());
  RefreshTrees();
  UpdateBlinking();
  UpdateToolbarState(CString());
}

// Destroy() in OnClose only queues a top level window for deletion, so m_onGone runs some time
// after the close, when the object really goes. The callback may be empty.
CArrivalMailDlg::~CArrivalMailDlg() {
  if (m_onGone) m_onGone();
}

// Fills the bar once, at construction. Later changes go through RebuildProgramBar for the program
// buttons and UpdateControlSizes for the pictures, and neither adds the fixed tools again.
void CArrivalMailDlg::BuildBars() {
  const CDisplaySettings& d = m_wnd.Settings().display;
  m_nToolPx = ArrivalToolIconPx(CurrentWindowMetrics());
  m_pBar->SetToolBitmapSize(wxSize(m_nToolPx, m_nToolPx));
  for (const ToolRow& t : kViewTools) {
    m_pBar->AddCheckTool(t.command, wxString(), ToolIcon(t.icon), wxNullBitmap, wxString(t.tip));
    if (t.command == 563)
      m_pBar->AddCheckTool(kIdFindFilterButton, wxString(), ToolIcon(kIconFindFilter), wxNullBitmap,
                           wxString(L"検索されたメールのみ表示\r\n右クリックで検索ダイアログ表示"));
  }
  m_pBar->AddSeparator();
  // The program buttons go in at this index. The count includes separators: seven view tools, the
  // search filter's button and one separator make 9. RebuildProgramBar relies on nothing being
  // inserted or removed before this place later.
  m_nProgramPos = m_pBar->GetToolsCount();
  for (const ToolRow& t : kActionTools) {
    if (t.check) {
      m_pBar->AddCheckTool(t.command, wxString(), ToolIcon(t.icon), wxNullBitmap, wxString(t.tip));
    } else {
      m_pBar->AddTool(t.command, wxString(), ToolIcon(t.icon), wxString(t.tip));
    }
  }
  m_pBar->AddSeparator();
  m_pBar->AddTool(kIdSpamRemoval, wxString(), ToolIcon(kIconSpamRemoval), wxString(L"迷惑メール除去\r機能のON/OFF"));
  // The information pane has one state for both tabs, so its button is set once here. The view
  // tools differ from tab to tab and get their state in SelectTab.
  m_pBar->ToggleTool(115, d.m_bInformation != FALSE);
  m_pBar->Realize();
  RebuildProgramBar();
  m_pBar->Bind(wxEVT_TOOL, &CArrivalMailDlg::OnTool, this);
  m_blink.SetOwner(this, kIdBlinkTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    m_bBlinkSecond = !m_bBlinkSecond;
    UpdateBlinking();
  }, m_blink.GetId());
  // A right click on the search filter's button: the menu with "検索".
  m_pBar->Bind(wxEVT_TOOL_RCLICKED, [this](wxCommandEvent& e) {
    if (e.GetId() != kIdFindFilterButton) return;
    wxMenu menu;
    menu.Append(static_cast<int>(kCmdFind), wxString(L"検索"));
    const int chosen = m_pBar->GetPopupMenuSelectionFromUser(menu, m_pBar->ScreenToClient(wxGetMousePosition()) + wxPoint(10, 10));
    if (chosen == static_cast<int>(kCmdFind)) OpenFindDialog();
  });
}

// Collects what decides which rows a tree shows and how. The first four come from the settings,
// one value for each tab; findOnly is the window's own state in m_bFindFilter, which SetFindFilter
// sets. Callers must therefore change the settings or that flag before they ask for the switches.
CArrivalTreeSwitches CArrivalMailDlg::Switches(int tab) const {
  const CDisplaySettings& d = m_wnd.Settings().display;
  CArrivalTreeSwitches s;
  s.grouped = d.m_bMailAccount[tab] != FALSE;
  s.newOnly = d.m_bNewArrivalMail[tab] != FALSE;
  s.checkedOnly = d.m_bCheckMark[tab] != FALSE;
  s.expand = d.m_bExpand[tab] != FALSE;
  s.findOnly = m_bFindFilter[tab];
  return s;
}

// Brings everything that depends on the tab into line with it, and is also called for the tab
// already in front, as RefreshTrees does after a rebuild. A number other than 0 or 1 is ignored.
void CArrivalMailDlg::SelectTab(int tab) {
  if (tab != 0 && tab != 1) return;
  m_nTab = tab;
  m_pTrees[tab]->Show();
  m_pTrees[1 - tab]->Hide();
  // A click on the button of the current tab releases it, and this presses it again. SetValue()
  // sends no toggle event, so OnTabButton is not entered a second time.
  m_pTabs[tab]->SetValue(true);
  m_pTabs[1 - tab]->SetValue(false);
  const CDisplaySettings& d = m_wnd.Settings().display;
  // These arrays stand in the order of kViewTools and are paired with it by index: entry 2 joins
  // m_bNewArrivalMail to tool 113. Changing the order in one place only would press the wrong
  // buttons.
  const BOOL* switches[] = {d.m_bExpand, d.m_bMailAccount, d.m_bNewArrivalMail, d.m_bCheckMark,
                            d.m_bMailDate, d.m_bMailFrom, d.m_bMailSubject};
  for (size_t i = 0; i < std::size(kViewTools); ++i) m_pBar->ToggleTool(kViewTools[i].command, switches[i][tab] != FALSE);
  m_pBar->ToggleTool(kIdFindFilterButton, m_bFindFilter[tab]);
  if (m_pFindDlg) m_pFindDlg->SetFilterCheck(m_bFindFilter[tab]);
  UpdateBlinking();
  m_pTrees[tab]->GetParent()->Layout();
  UpdateCounters();
  UpdateDetailPane(true);
  UpdateSelectionButtons();
}

void CArrivalMailDlg::OnTabButton(int tab) { SelectTab(tab); }

// Works on the tree of arrived mail whichever tab is in front, and does not switch tabs. The row
// that comes back can be an account's head instead of a mail, and then the log line carries the
// address in place of a subject.
void CArrivalMailDlg::ShowNewestNewMail() {
  CArrivalTreeItem* row = m_pTrees[0]->ShowNewestNewMail(Switches(0).expand);
  if (!row) return;
  const CString text = row->IsAccountItem() ? row->m_pAccount->m_strMailAddress
                                            : (row->m_pMailInfo ? CString(row->m_pMailInfo->m_strSubject) : CString());
  AppLogLine("CArrivalMailDlg - the newest new mail shown: %s", WideToUtf8(text.view()).c_str());
}

// Rebuilds the rows of both tabs from scratch, then runs SelectTab for the current one so that
// buttons, counters and detail pane match the new rows.
void CArrivalMailDlg::RefreshTrees() {
  for (int tab = 0; tab < 2; ++tab) m_pTrees[tab]->RefreshAll(Switches(tab));
  SelectTab(m_nTab);
}

// Tries to fit added, deleted and moved mails into the existing rows. A result of 0 means that
// this failed for the tab, and a full rebuild is queued; it reads the switches when it runs, so a
// change made meanwhile is taken in.
void CArrivalMailDlg::RefreshAddDelMove() {
  for (int tab = 0; tab < 2; ++tab) {
    if (m_pTrees[tab]->RefreshAddDelMove(Switches(tab)) == 0) {
      SysAndUserLog("CArrivalMailDlg::RefreshAddDelMove() : m_ArrivalMailTreeCtrl[%d].RefreshAddDelMove() Failed, Call Refresh()",
                    tab);
      // Rebuilt once the cycle's results are merged.
      CallAfter([this, tab] { m_pTrees[tab]->RefreshAll(Switches(tab)); });
    }
  }
  UpdateCounters();
}

// Rebuilds just the trees whose rows no longer match their switches; a tree that is up to date
// keeps its rows.
void CArrivalMailDlg::RefreshStaleTrees() {
  for (int tab = 0; tab < 2; ++tab)
    if (!m_pRows[tab]->IsUpToDate(Switches(tab))) m_pTrees[tab]->RefreshAll(Switches(tab));
  UpdateCounters();
}

// The row's kind decides its tab: deleted mail is in 1, any other kind in 0. The model drops the
// row first and the view is synchronised after it. When the model refuses, the view is left alone
// and the caller gets false.
bool CArrivalMailDlg::DropRow(CArrivalMailTreeItem& item) {
  const int tab = item.m_nKind == kArrivalKindDeleted ? 1 : 0;
  if (!m_pRows[tab]->DropRow(item)) return false;
  m_pTrees[tab]->Data().SyncChanges();
  return true;
}

// The counts of new mail cover both tabs over the enabled accounts, while the checked and found
// counts belong to the tab in front. That is why SelectTab calls this too. An account may have no
// list for a tab and then adds nothing.
void CArrivalMailDlg::UpdateCounters() {
  int newCount[2] = {0, 0};
  for (CMailAccount* account : m_wnd.Accounts()) {
    if (!account->m_bEnabled) continue;
    for (int tab = 0; tab < 2; ++tab)
      if (const CMailInfoList* list = account->GetMailInfoList(tab))
        for (CObject* p : *list) newCount[tab] += static_cast<CMailInfo*>(p)->m_bNewMark ? 1 : 0;
  }
  CArrivalStatusValues v;
  v.checked = m_pRows[m_nTab]->GetCheckedCount();
  v.found = m_pRows[m_nTab]->GetFoundCount();
  v.newReceived = newCount[0];
  v.newDeleted = newCount[1];
  v.arrivedToday = m_wnd.Settings().lastAccess.m_nArrivalMailToday;
  v.deletedSpamToday = m_wnd.Settings().lastAccess.m_nDeletedSpamMailToday;
  v.findFilterOn = m_bFindFilter[m_nTab];
  m_statusShown = ArrivalStatusBar(v);
  for (int i = 0; i < kArrivalStatusParts; ++i) {
    const CArrivalStatusShown& shown = m_statusShown[static_cast<size_t>(i)];
    m_pPartIcons[i]->Show(shown.icon != 0);
    m_pParts[i]->SetLabel(wxString(shown.text.GetString()));
  }
  m_pStatus->Layout();
}

// Gathers the main window's state, lets ArrivalToolbarState decide what is enabled, and applies
// the result. The text is passed on to the caption and may be empty.
void CArrivalMailDlg::UpdateToolbarState(const CString& text) {
  CArrivalToolbarInput in;
  in.accessPossible = m_wnd.IsEnableToAccess() != FALSE;
  in.accessBusy = m_wnd.IsAccessBusy() != FALSE;
  in.reorganising = m_wnd.IsExitingAllAccess() != FALSE;
  in.settingsOpen = m_wnd.IsConfigWindowOpen() != FALSE;
  in.spamWndOpen = m_wnd.Ports().SpamEditor().IsSpamWndOpen() != FALSE;
  const CArrivalToolbarState state = ArrivalToolbarState(in);
  m_pBar->EnableTool(174, state.accessNow);
  m_pBar->SetToolShortHelp(174, wxString(state.accessNowTip.GetString()));
  m_pBar->EnableTool(117, state.settings);
  m_pBar->EnableTool(172, state.spamList);
  m_pBar->EnableTool(556, state.spamRemoval);
  // While the accesses are being wound up, m_viewBarHold works out which view tools change and
  // asks the callback for their present state. A tool that is not on the bar counts as disabled,
  // and the loop below skips it as well.
  const auto changes = m_viewBarHold.Update(in.reorganising, [this](int command) {
    return m_pBar->FindById(command) && m_pBar->GetToolEnabled(command);
  });
  for (const CArrivalViewBarHold::Change& c : changes)
    if (m_pBar->FindById(c.command)) m_pBar->EnableTool(c.command, c.enabled);
  for (CArrivalMailTreeCtrl* tree : m_pTrees) tree->Enable(state.trees);
  ApplyCaption(text);
  const UINT icon = m_wnd.GetTrayMenuState().mailStateIcon;
  // The icon is replaced only when it differs from the one in use. m_nWindowIcon is set after a
  // usable bitmap was found, so a picture that could not be loaded is tried again at the next
  // call.
  if (icon != m_nWindowIcon) {
    const wxBitmap bmp = GetIconBitmap(icon, 32);
    if (bmp.IsOk()) {
      wxIcon wxicon;
      wxicon.CopyFromBitmap(bmp);
      SetIcon(wxicon);
      m_nWindowIcon = icon;
    }
  }
  // Without a selection the detail pane shows the access status and log, which change as an access
  // goes on, so it is filled again here. The text of a selected row is left as it is.
  if (!m_pTrees[m_nTab]->GetSelectedTreeItem()) UpdateDetail();
}

void CArrivalMailDlg::ApplyCaption(const CString& text) {
  const CString title = m_caption.Text(text, m_wnd.GetStatusText(), m_wnd.GetCaptionOverrideText(),
                                       m_wnd.IsExitingAllAccess() != FALSE);
  // This runs on each tick of the dots and each update of the bar, so the title is set only when
  // the text really differs.
  if (GetTitle() != wxString(title.GetString())) SetTitle(wxString(title.GetString()));
}

// Stage 0 ends the re-match. The close it held back is queued, not called directly, so that
// SetKind(0) below has run by the time OnClose reads the kind; otherwise a thread still alive
// would hold the close back once more.
void CArrivalMailDlg::SetCaptionText(int kind) {
  // The re-match's end: a close it held back is asked again.
  if (kind == 0 && m_closeGate.OnRematchEnded()) CallAfter([this] { Close(); });
  // SetKind tells whether this stage has moving dots. A timer already running is not started
  // again, so a new stage does not upset the rhythm.
  if (m_caption.SetKind(kind)) {
    if (!m_captionDots.IsRunning()) m_captionDots.Start(kArrivalCaptionDotsMs);
  } else {
    m_captionDots.Stop();
  }
  ApplyCaption(CString());
}

// Fills the pane for the selected row of the current tab. With no row it shows the access summary,
// for an account's head the account's status or its deleted mail counts, for a mail its header and
// text. A row that is neither a head nor has a mail leaves the text empty.
void CArrivalMailDlg::UpdateDetail() {
  CArrivalTreeItem* item = m_pTrees[m_nTab]->GetSelectedTreeItem();
  CString text;
  CMailInfo* shown = nullptr;
  CString header;
  int firstLine = 0;
  if (!item) {
    CNoSelectionDetail d;
    d.tab = m_nTab;
    d.lastAccess = CTime(m_wnd.Settings().lastAccess.m_nLastAccess);
    d.accessBusy = m_wnd.IsAccessBusy() != FALSE;
    d.reorganising = m_wnd.IsExitingAllAccess() != FALSE;
    d.statusText = m_wnd.GetStatusText();
    d.accessLog = m_wnd.Accounts().GetAccessLogText();
    // The same count of new marks as in UpdateCounters: disabled accounts are left out. The
    // deleted tab adds its total as well, so 10 deleted mails of which 3 are new give deletedTotal
    // 10 and deletedNew 3.
    int receivedNew = 0;
    for (CMailAccount* account : m_wnd.Accounts()) {
      if (!account->m_bEnabled) continue;
      if (const CMailInfoList* list = account->GetMailInfoList(0))
        for (CObject* p : *list) receivedNew += static_cast<CMailInfo*>(p)->m_bNewMark ? 1 : 0;
      if (const CMailInfoList* list = account->GetMailInfoList(1)) {
        d.deletedTotal += static_cast<int>(list->GetCount());
        for (CObject* p : *list) d.deletedNew += static_cast<CMailInfo*>(p)->m_bNewMark ? 1 : 0;
      }
    }
    d.newMailCountText = GetNewMailCountText(receivedNew, d.deletedNew);
    text = NoSelectionDetailText(d);
  } else if (item->IsAccountItem()) {
    const CMailInfoList* list = item->m_pAccount->GetMailInfoList(m_nTab);
    if (m_nTab == 0) {
      text = item->m_pAccount->GetStatusText();
    } else {
      int newCount = 0;
      if (list)
        for (CObject* p : *list) newCount += static_cast<CMailInfo*>(p)->m_bNewMark ? 1 : 0;
      text = DeletedAccountDetailText(item->m_pAccount->m_strMailAddress, newCount, list ? static_cast<int>(list->GetCount()) : 0);
    }
  } else if (item->m_pMailInfo) {
    shown = item->m_pMailInfo;
    CMailTextViews views(*shown);
    views.GetDetailText(header, TRUE);
    const bool collapse = m_wnd.Settings().option.m_bRemoveInfoSpaceLines != FALSE;
    bool rest = false;
    // FirstDetailText may return just the beginning of the text and then sets rest. The first part
    // is shown at once. DetailPaneBody also gives the line the view should start at.
    const CDetailBody body = DetailPaneBody(FirstDetailText(views.GetPreviewText(), views.GetBodyLength(), rest), collapse);
    text = body.text;
    firstLine = body.firstLine;
    if (rest) {
      // The whole text follows once the first part is on the screen.
      CallAfter([this, item, collapse] {
        // The selection can change before this runs. Unless the same row is still selected and
        // still has its mail, the longer text is dropped, so it cannot replace what another row
        // shows.
        if (m_pTrees[m_nTab]->GetSelectedTreeItem() != item || !item->m_pMailInfo) return;
        const CDetailBody whole = DetailPaneBody(CMailTextViews(*item->m_pMailInfo).GetPreviewText(), collapse);
        m_pDetail->SetEditText(whole.text);
        m_pDetail->GetTextView()->ScrollToLine(whole.firstLine);
      });
    }
  }
  // A pane that showed a mail leaves its mail mode; the questions of its
  // attachments are forgotten when another mail comes.
  if (shown != m_pDetailMail) m_asker.Forget();
  m_pDetailMail = shown;
  if (shown) m_pDetail->SetHeaderText(header, false);
  m_pDetail->GetHeaderPane().ShowAttachmentBar(shown && shown->HasAttachmentNames() ? shown : nullptr, false);
  m_pDetail->SetMailInfo(shown, true);
  // The text has to be set before the scroll, because firstLine counts the lines of the new text.
  // It is 0 unless a mail is shown.
  m_pDetail->SetEditText(text);
  m_pDetail->GetTextView()->ScrollToLine(firstLine);
}

// Answers the detail pane's header and text views, which were given this window as their mail
// source. The mail is looked up anew at each call, so it follows the tab and the selection.
CMailInfo* CArrivalMailDlg::GetShownMail() { return m_pTrees[m_nTab]->GetSelectedMail(); }

// Shared by the attachment bar and the context menu. Both use the same m_asker, which UpdateDetail
// resets when the pane turns to another mail. Without a mail or attachment names nothing happens.
void CArrivalMailDlg::RunAttachmentCommand(UINT command, CMailInfo* mail) {
  if (!mail || !mail->HasAttachmentNames()) return;
  if (command == kCmdOpenAttachment)
    OpenAttachment(*mail, m_asker);
  else if (command == kCmdSaveAttachment)
    SaveAttachmentFiles(*mail, m_asker);
}

// While the accesses are being wound up neither the pane nor the mail window is touched. With
// false only the pane is filled.
void CArrivalMailDlg::UpdateDetailPane(bool updateMailWindow) {
  if (m_wnd.IsExitingAllAccess()) return;
  UpdateDetail();
  if (!updateMailWindow) return;
  IMailWindowPort& port = m_wnd.Ports().MailWindow();
  // This is null when no mail is selected. MailWindowFollowsSelection stands before the
  // dereferences below, so it must answer false for a null mail.
  CMailInfo* mail = m_pTrees[m_nTab]->GetSelectedMail();
  if (!MailWindowFollowsSelection(port.IsMailWindowOpen(), port.GetInfoWindowMail(), mail)) return;
  AppLogLine("CArrivalMailDlg - the mail window follows the selection");
  port.FollowMail(*mail, MailWindowIcon(*mail, m_nTab));
}

// Font 0 goes to both trees; 1 and 2 are passed to ShowDetailFont. If the font cannot be made, the
// log says so and the controls keep the one they have. The constructor passes false for redraw,
// since nothing is on the screen yet.
void CArrivalMailDlg::ApplyFont(int n, bool redraw) {
  if (n < 0 || n > 2) return;
  const CViewFontSpec spec = ViewPaneFontSpec(m_wnd.Settings().display, n);
  if (!MakeViewFont(spec, m_fonts[n])) {
    SysAndUserLog("CArrivalMailDlg::ApplyFont(%d) - %s cannot be made, the font stays", n, ToUtf8(spec.Describe()));
    return;
  }
  SysAndUserLog("CArrivalMailDlg::ApplyFont(%d) - %s", n, ToUtf8(spec.Describe()));
  if (n == 0) {
    for (CArrivalMailTreeCtrl* tree : m_pTrees) {
      if (!tree) continue;
      tree->SetFont(m_fonts[0]);
      if (redraw) tree->Refresh();
    }
    return;
  }
  ShowDetailFont(n, redraw);
}

void CArrivalMailDlg::ShowDetailFont(int n, bool redraw) {
  // Font 1 is the detail pane's header, font 2 its text.
  if (!m_pDetail) return;
  if (n == 1)
    m_pDetail->SetHeaderFont(m_fonts[1], true, redraw);
  else if (n == 2)
    m_pDetail->SetEditFont(m_fonts[2], redraw);
}

void CArrivalMailDlg::RefreshMailItemTexts() {
  SysAndUserLog("CArrivalMailDlg::RefreshMailItemTexts() - DateFormat=[%s]",
                ToUtf8(m_wnd.Settings().display.m_strDateFormat));
  // The rows ask for their texts as they are drawn. The view's measures of
  // every row are dropped (it measures them again as it draws, in its own
  // time, the rows in view first) and each tree repainted, the current tab
  // first.
  for (int tab : {m_nTab, 1 - m_nTab}) RefreshItemTexts(tab);
}

void CArrivalMailDlg::RefreshItemTexts(int tab) {
  CArrivalMailTreeCtrl* tree = m_pTrees[tab];
  if (!tree) return;
  GtkWidget* view = tree->GtkGetTreeView();
  // GTK fits the columns only in a view that is realized. The repaint below would otherwise draw
  // new texts in columns measured for the old ones, for example after the date is switched on.
  if (view && gtk_widget_get_realized(view)) gtk_tree_view_columns_autosize(GTK_TREE_VIEW(view));
  tree->Refresh();
}

// An empty format is accepted and means that no date is shown. Any other text must pass
// IsValidTimeFormat or it is emptied in the settings, so later code meets either a valid format or
// none.
void CArrivalMailDlg::DropInvalidDateFormat() {
  const CString& format = m_wnd.Settings().display.m_strDateFormat;
  if (format.IsEmpty() || IsValidTimeFormat(format)) return;
  SysAndUserLog("CArrivalMailDlg - the date format [%s] is not a time format: no date is shown", ToUtf8(format));
  m_wnd.EditSettings([](CAppSettings& s) { s.display.m_strDateFormat.Empty(); });
}

void CArrivalMailDlg::RepaintMailColors() {
  for (CArrivalMailTreeCtrl* tree : m_pTrees)
    if (tree) tree->Refresh();
}

void CArrivalMailDlg::PressButton(int id, bool press) {
  // The id may belong to a program button, and those come and go with the settings, so the tool is
  // looked up first.
  if (m_pBar->FindById(id)) m_pBar->ToggleTool(id, press);
}

// The mail window's button is pressed exactly while that window is open. It stays enabled then
// even without a selected mail, so that it can still close the window; with the window closed it
// needs a mail to open.
void CArrivalMailDlg::UpdateSelectionButtons() {
  if (!m_pBar->FindById(kArrivalButtonMailWnd)) return;
  const bool open = m_wnd.Ports().MailWindow().IsMailWindowOpen();
  m_pBar->ToggleTool(kArrivalButtonMailWnd, open);
  m_pBar->EnableTool(kArrivalButtonMailWnd, open || m_pTrees[m_nTab]->GetSelectedMail() != nullptr);
}

// The window's real state decides, not the button's. The click has already changed the button, so
// the update at the end sets it right, for example when no mail was selected and nothing opened.
void CArrivalMailDlg::ToggleMailWindow() {
  IMailWindowPort& port = m_wnd.Ports().MailWindow();
  if (port.IsMailWindowOpen()) {
    port.CloseMailWindow();
  } else if (CMailInfo* mail = m_pTrees[m_nTab]->GetSelectedMail()) {
    port.ShowMailWindow(*mail, MailWindowIcon(*mail, m_nTab));
  }
  UpdateSelectionButtons();
}

void CArrivalMailDlg::OnRowDoubleClick(CArrivalTreeItem* item) {
  IMailWindowPort& port = m_wnd.Ports().MailWindow();
  const bool busy = m_wnd.IsExitingAllAccess() != FALSE;
  const bool head = item && item->IsAccountItem();
  const bool shows = item && port.GetInfoWindowMail() == item->m_pMailInfo;
  // The decision rests on the row, the mail window's state and whether that window already shows
  // this mail. Open and Follow use item without a null test, so these two steps may come back only
  // for a real row.
  switch (m_dblClick.OnDoubleClick(item, port.IsMailWindowOpen(), busy, head, shows)) {
    case CMailWindowStep::Open:
      if (!item->m_pMailInfo) return;
      port.ShowMailWindow(*item->m_pMailInfo, MailWindowIcon(*item->m_pMailInfo, m_nTab));
      break;
    case CMailWindowStep::Follow:
      if (item->m_pMailInfo) port.FollowMail(*item->m_pMailInfo, MailWindowIcon(*item->m_pMailInfo, m_nTab));
      break;
    case CMailWindowStep::Close:
      port.CloseMailWindow();
      break;
    case CMailWindowStep::None:
      return;
  }
  UpdateSelectionButtons();
}

// Returns whether a check mark changed, which the tree's icon handler combines with Shift to
// decide if the selection stays. The callback sets save bit 4 for tab 0 or 8 for tab 1, so marks
// changed on both tabs add up to 12.
bool CArrivalMailDlg::OnRowIconClick(CArrivalTreeItem* item, bool shift) {
  const int tab = m_nTab;
  const bool changed = m_pRows[tab]->ClickCheck(item, m_pTrees[tab]->GetSelectedTreeItem(), shift,
                                                [this, tab](CArrivalTreeItem&) { m_nSaveFlags |= tab == 0 ? 4 : 8; });
  if (!changed) return false;
  // With the filter for checked mails on, a changed mark alters which rows belong in the tree, so
  // it is rebuilt. Otherwise the same rows are merely painted again.
  if (Switches(tab).checkedOnly)
    m_pTrees[tab]->RefreshAll(Switches(tab));
  else
    m_pTrees[tab]->Refresh();
  UpdateCounters();
  return true;
}

void CArrivalMailDlg::UpdateBlinking() {
  const CArrivalTreeSwitches sw = Switches(m_nTab);
  // The order new, checked, found must match the order of ArrivalFilterButtons(), since both are
  // read with the same index below.
  const bool on[3] = {sw.newOnly, sw.checkedOnly, sw.findOnly};
  const auto& buttons = ArrivalFilterButtons();
  for (size_t i = 0; i < buttons.size(); ++i)
    m_pBar->SetToolNormalBitmap(buttons[i].command,
                                ToolIcon(static_cast<UINT>(ArrivalBlinkIcon(buttons[i], on[i], m_bBlinkSecond))));
  // The timer runs while at least one filter of the current tab is on. When the last goes off the
  // phase is reset too, so the next filter starts blinking from the first picture.
  if (ArrivalBlinkingButtons(on[0], on[1], on[2]).empty()) {
    m_blink.Stop();
    m_bBlinkSecond = false;
  } else if (!m_blink.IsRunning()) {
    m_blink.Start(kArrivalBlinkMs);
  }
}

// Removes the program buttons and puts in those the settings ask for now, so it can be called at
// any time after BuildBars has set m_nProgramPos.
void CArrivalMailDlg::RebuildProgramBar() {
  for (int id : {kArrivalButtonMailer, kArrivalButtonApp})
    if (m_pBar->FindById(id)) m_pBar->DeleteTool(id);
  // The separator has no id and is found by its place, which is right only after the buttons are
  // gone. With m_nProgramPos 9, two buttons stand at 9 and 10 and the separator at 11; once both
  // are deleted it has moved to 9.
  if (m_bProgramSeparator) m_pBar->DeleteToolByPos(m_nProgramPos);
  m_bProgramSeparator = false;
  const CActionSettings& a = m_wnd.Settings().action;
  const auto buttons =
      ArrivalProgramButtons(a.m_strMailerFile, a.m_bMailerDispToolBar != FALSE, a.m_strAppFile, a.m_bAppDispToolBar != FALSE);
  size_t pos = m_nProgramPos;
  for (const CArrivalProgramButton& b : buttons)
    m_pBar->InsertTool(pos++, b.command, wxString(), ToolIcon(kIconProgramFile), wxNullBitmap, wxITEM_NORMAL,
                       wxString(b.tip.GetString()));
  if (!buttons.empty()) {
    m_pBar->InsertSeparator(pos);
    m_bProgramSeparator = true;
  }
  // A tool bar shows inserted and deleted tools correctly only after Realize() has been called
  // again.
  m_pBar->Realize();
}

wxBitmap CArrivalMailDlg::ToolIcon(UINT id) const { return IconAt(id, m_nToolPx); }

// Follows a change of the window metrics. With recreate the pictures are made again even at the
// same size; otherwise that part is skipped when the size has not changed. The program buttons and
// the layout are redone in either case.
void CArrivalMailDlg::UpdateControlSizes(bool recreate) {
  const int px = ArrivalToolIconPx(CurrentWindowMetrics());
  SysAndUserLog("CArrivalMailDlg::UpdateControlSizes(%d) - buttons %d -> %d pixels", recreate ? 1 : 0, m_nToolPx, px);
  if (recreate || px != m_nToolPx) {
    // The buttons' pictures made anew at the new size; their pressed and
    // enabled states stay.
    m_nToolPx = px;
    m_pBar->SetToolBitmapSize(wxSize(px, px));
    for (const ToolRow& t : kViewTools) m_pBar->SetToolNormalBitmap(t.command, ToolIcon(t.icon));
    for (const ToolRow& t : kActionTools) m_pBar->SetToolNormalBitmap(t.command, ToolIcon(t.icon));
    m_pBar->SetToolNormalBitmap(kIdFindFilterButton, ToolIcon(kIconFindFilter));
    m_pBar->SetToolNormalBitmap(kIdSpamRemoval, ToolIcon(kIconSpamRemoval));
    // The filters' pictures as they blink now.
    UpdateBlinking();
  }
  // The program bar anew (its pictures at the new size too), everything
  // laid out again.
  m_pBar->InvalidateBestSize();
  RecalcLayout();
  // Narrower than its grown bar: widened as far as it opens at least,
  // the left edge and the height kept.
  const int least = m_pBar->GetBestSize().x + kArrivalBarMargin;
  // A bar of 460 pixels asks for 500: a window of 480 is widened to that, one of 600 stays as it
  // is. wxDefaultCoord leaves the height unchanged.
  if (GetSize().x < least) SetSize(least, wxDefaultCoord);
  Refresh();
}

// The program bar comes first because it changes the bar's size. Then the panel places its
// controls, and last the frame.
void CArrivalMailDlg::RecalcLayout() {
  RebuildProgramBar();
  if (wxWindow* panel = m_pBar->GetParent()) panel->Layout();
  Layout();
}

void CArrivalMailDlg::OpenFindDialog() {
  if (m_pFindDlg) {
    m_pFindDlg->Raise();
    return;
  }
  auto* dlg = new CFindDlg(this, &m_pFindDlg);
  const bool made = dlg->Show(
      L"Mail", L"メールの検索", L"タイトル", L"本文", L"送信者名/アドレス",
      [this](const CString& text, UINT flags, wxWindow*) { FindMail(text, flags); },
      [this](const CString& text, UINT flags, wxWindow*, BOOL on) {
        // Turning the filter on without a text is ignored. Turning it off passes this test, since
        // it needs no text.
        if (on && text.IsEmpty()) return;
        wxBusyCursor wait;
        SetFindFilter(text, flags, on != FALSE);
      },
      m_bFindFilter[m_nTab]);
  if (!made) {
    // m_pFindDlg has not been set by this method yet, so after a failure the next call can try
    // with a new dialog.
    dlg->Destroy();
    return;
  }
  m_pFindDlg = dlg;
  dlg->Show();
}

// Searches from the selected row of the current tab; the flags tell the direction and whether the
// text is new. When Set() refuses the text the search ends in silence, while a text that is not
// found rings the bell.
void CArrivalMailDlg::FindMail(const CString& text, UINT flags) {
  CArrivalTreeModel& rows = *m_pRows[m_nTab];
  const CFindKindSettings& f = m_wnd.Settings().find.m_kind[kFindKindMail];
  if (!rows.Search().Set(DecodeSearchEscapes(text), f.m_strKeyword, flags, f.m_bExceptInAlpabetPhrase != FALSE)) return;
  CArrivalTreeItem* found =
      rows.FindNext(m_pTrees[m_nTab]->GetSelectedTreeItem(), (flags & kFindNext) != 0, (flags & kFindNewText) != 0);
  if (found) {
    m_pTrees[m_nTab]->SelectItem(found);
    UpdateDetail();
  } else {
    wxBell();
  }
}

// Switches the search filter of the current tab and keeps the bar's button and the dialog's check
// box in step with it. It is reached from the dialog and from the bar.
void CArrivalMailDlg::SetFindFilter(const CString& text, UINT flags, bool on) {
  const int tab = m_nTab;
  CArrivalTreeModel& rows = *m_pRows[tab];
  bool rebuild = false;
  if (on) {
    const CFindKindSettings& f = m_wnd.Settings().find.m_kind[kFindKindMail];
    // A search text that is refused turns the request into switching off, so from here on the
    // button, the dialog and the rows all follow the off path.
    if (!rows.Search().Set(text, f.m_strKeyword, flags, f.m_bExceptInAlpabetPhrase != FALSE)) on = false;
  }
  m_bFindFilter[tab] = on;
  m_pBar->ToggleTool(kIdFindFilterButton, on);
  if (m_pFindDlg) m_pFindDlg->SetFilterCheck(on);
  rebuild = on ? rows.ApplyFindFilter() : rows.ClearFindFilter();
  // m_bFindFilter was set above, so Switches() already carries the new state. Switching on
  // rebuilds the tree in any case; switching off does so only when ClearFindFilter() returned
  // true.
  if (on || rebuild) m_pTrees[tab]->RefreshAll(Switches(tab));
  UpdateCounters();
  UpdateBlinking();
}

// Pressing opens the dialog and at once filters by the keyword stored in the settings. Releasing
// closes the dialog and removes the filter.
void CArrivalMailDlg::OnFindFilterButton(bool pressed) {
  if (!pressed) {
    if (m_pFindDlg) m_pFindDlg->Close();
    SetFindFilter(CString(), 0, false);
    return;
  }
  OpenFindDialog();
  const CFindKindSettings& f = m_wnd.Settings().find.m_kind[kFindKindMail];
  // Without a text to filter by the button goes up again.
  if (f.m_strKeyword.IsEmpty()) {
    m_pBar->ToggleTool(kIdFindFilterButton, false);
    return;
  }
  SetFindFilter(f.m_strKeyword, static_cast<UINT>(f.m_nFlag), true);
}

void CArrivalMailDlg::OnTool(wxCommandEvent& event) {
  const int id = event.GetId();
  // For a check tool this is the state after the click, so it is what the user has just asked for.
  const bool on = m_pBar->GetToolState(id);
  const int tab = m_nTab;
  switch (id) {
    case 110:
    case 109:
    case 113:
    case 563:
    case 617:
    case 111:
    case 112:
      m_wnd.EditSettings([&](CAppSettings& s) {
        CDisplaySettings& d = s.display;
        // Picks the settings array for the button; 112 is what remains at the end of the chain.
        // The current tab is the index, so pressing 563 on tab 1 sets m_bCheckMark[1] and leaves
        // tab 0 alone.
        BOOL* field = id == 110 ? d.m_bExpand : id == 109 ? d.m_bMailAccount : id == 113 ? d.m_bNewArrivalMail
                      : id == 563 ? d.m_bCheckMark : id == 617 ? d.m_bMailDate : id == 111 ? d.m_bMailFrom : d.m_bMailSubject;
        field[tab] = on ? TRUE : FALSE;
      });
      if (ViewSwitchEffect(id) == EViewSwitchEffect::Texts) {
        // Only the rows' texts change: the rows, the selection and the
        // scroll stay.
        RefreshItemTexts(tab);
        break;
      }
      // Runs after the settings have been changed, because Switches() reads them.
      m_pTrees[tab]->RefreshAll(Switches(tab));
      UpdateCounters();
      UpdateBlinking();
      break;
    case 115:
      m_wnd.EditSettings([&](CAppSettings& s) { s.display.m_bInformation = on ? TRUE : FALSE; });
      m_pDetail->Show(on);
      m_pDetail->GetHeaderPane().SetDragAllowed(on);
      m_pDetail->GetParent()->Layout();
      break;
    case 174:
      m_wnd.PostMessage(WM_COMMAND, kCmdAccessNow, 0);
      break;
    case 117:
      // Pressed: the sheet opens (or comes forward); released: it closes.
      if (on)
        m_wnd.PostMessage(WM_COMMAND, kCommandConfig, 0);
      else
        m_wnd.Ports().SettingsSheet().CloseConfigDlg();
      break;
    case 172:
      // Pressed: the spam list window opens (this list its opener);
      // released: the open one closes.
      if (on)
        m_wnd.PostSpamWndCommandEx(kCmdSpamWndFirstShow, m_pRegistered, 0, CSpamSourceInfo());
      else
        m_wnd.Ports().SpamEditor().CloseSpamWnd();
      break;
    case kArrivalButtonMailWnd:
      ToggleMailWindow();
      break;
    case kIdFindFilterButton:
      OnFindFilterButton(on);
      break;
    case kArrivalButtonMailer:
    case kArrivalButtonApp: {
      const CActionSettings& a = m_wnd.Settings().action;
      const CArrivalProgramRun run =
          ArrivalProgramButtonRun(id, a.m_bMailerCloseByButton != FALSE, a.m_bAppCloseByButton != FALSE);
      if (run.program == CArrivalProgram::Mailer) {
        m_wnd.PostMessage(WM_COMMAND, kCmdExecNewArrivalMailer, 0);
      } else {
        m_wnd.ExecNewArrivalApp();
      }
      // Depends on the settings whether this window closes once its program has been asked for.
      // The close goes through OnClose like any other and can still be put off there.
      if (run.close) Close();
      break;
    }
    case 556:
      OpenSpamMenu();
      break;
    default:
      break;
  }
}

// Returns a new menu that the caller owns, or null while the accesses are being wound up. A mail
// row gets the mail menu; a head, an empty selection or a row without its mail gets the account
// menu.
wxMenu* CArrivalMailDlg::MakeContextMenu() {
  if (m_wnd.IsExitingAllAccess()) return nullptr;
  CArrivalTreeItem* item = m_pTrees[m_nTab]->GetSelectedTreeItem();
  CArrivalTreeModel& rows = *m_pRows[m_nTab];
  // Nothing while an access runs or the stored mail is judged again.
  const bool enabled = m_wnd.IsAccessBusy() == FALSE && !m_caption.IsOverride();
  CIconPopupMenu* menu = nullptr;
  if (item && !item->IsAccountItem() && item->m_pMailInfo) {
    menu = m_pMenus->GetSubMenu(L"Mail");
    CMailMenuState s;
    s.enabled = enabled;
    s.tab = m_nTab;
    s.flat = !rows.IsGrouped();
    FillMailMenuState(*item->m_pMailInfo, s);
    CStringArray urls;
    const CExcludedUrlCount count =
        CountExcludedUrls(*item->m_pMailInfo, KnownTldTable(), m_wnd.GetUrlList(UrlList::BodyUrlExclude));
    s.urlsNotExcluded = count.hasOther;
    s.urlsExcluded = count.hasExcluded;
    // True when the entry linked to this row is the very one that the mail's wildcard slot points
    // to. A link of 0 means none, and the slot is tested for null before its id is read.
    s.linkedIsWildcardEntry =
        item->m_nLinkedSpam != 0 && item->m_pMailInfo->Extras().m_pFirstSpamMail[kSlotBlackWildcard] &&
        item->m_pMailInfo->Extras().m_pFirstSpamMail[kSlotBlackWildcard]->GetEntryId() == item->m_nLinkedSpam;
    PrepareMailMenu(*menu, s);
  } else {
    menu = m_pMenus->GetSubMenu(L"MailAccount");
    CAccountMenuState s;
    s.enabled = enabled;
    s.tab = m_nTab;
    s.flat = !rows.IsGrouped();
    s.onAccount = item != nullptr;
    s.enabledAccounts = 0;
    for (CMailAccount* account : m_wnd.Accounts()) {
      if (!account->m_bEnabled) continue;
      // Counted before the selected account is singled out. With three enabled accounts and one
      // head selected, enabledAccounts is 3 while the mail and check counts cover that one
      // account.
      ++s.enabledAccounts;
      if (item && item->m_pAccount != account) continue;
      if (const CMailInfoList* list = account->GetMailInfoList(m_nTab)) {
        s.mails += static_cast<int>(list->GetCount());
        for (CObject* p : *list) s.checked += static_cast<CMailInfo*>(p)->m_bChecked ? 1 : 0;
      }
    }
    PrepareAccountMenu(*menu, s);
  }
  return BuildWxMenu(*menu, 16);
}

void CArrivalMailDlg::OpenSpamMenu() {
  CIconPopupMenu* menu = m_pMenus->GetSubMenu(L"Spam");
  if (!menu) return;
  // The menu is kept in m_pMenus between openings, so what an earlier opening left on its items is
  // reset before the marks are set anew.
  menu->ResetItems();
  const bool on = m_wnd.Settings().spam.m_bDeleteSpamMail != FALSE;
  menu->CheckItem(kCmdSpamRemovalOn, on);
  menu->CheckItem(kCmdSpamRemovalOff, !on);
  std::unique_ptr<wxMenu> shown(BuildWxMenu(*menu, 16));
  const int chosen = GetPopupMenuSelectionFromUser(*shown);
  if (chosen == wxID_NONE) return;
  const UINT command = CommandFromWxMenuId(chosen);
  if (command == kCmdExcludedUrls) {
    CSpamAppendDlg::EditBodyUrlExcludeList(this, m_wnd.GetUrlList(UrlList::BodyUrlExclude), m_strUrlExcludeFile);
    return;
  }
  if (command != kCmdSpamRemovalOn && command != kCmdSpamRemovalOff) return;
  m_wnd.SetSpamRemoval(command == kCmdSpamRemovalOn ? TRUE : FALSE);
}

void CArrivalMailDlg::OpenContextMenu(const wxPoint& at) {
  std::unique_ptr<wxMenu> shown(MakeContextMenu());
  if (!shown) return;
  // Remembered before the menu is shown, so the command works on the row the menu was opened for
  // and not on whatever is selected afterwards.
  CArrivalTreeItem* item = m_pTrees[m_nTab]->GetSelectedTreeItem();
  CArrivalMailTreeCtrl* tree = m_pTrees[m_nTab];
  if (const wxDataViewItem row = tree->GetSelection(); row.IsOk()) {
    wxRect r = tree->GetItemRect(row);
    if (!r.IsEmpty()) {
      r.SetPosition(tree->GetMainWindow()->ClientToScreen(r.GetPosition()));
      // GetRight() and GetBottom() name the last pixel inside, and the stored edges are exclusive:
      // x 10 with width 100 gives 109, stored as 110. The rectangle is in screen coordinates and
      // places the dialogs of OpenAccountSettings and RunAppendDialog.
      m_rcMenuItem = {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
      m_bMenuItemRect = true;
    }
  }
  const int chosen = GetPopupMenuSelectionFromUser(*shown, at);
  if (chosen == wxID_NONE) return;
  RunMailCommand(CommandFromWxMenuId(chosen), item);
}

// Runs a menu command on the row the menu was opened for. A null item means that no row was
// selected, and several commands then apply to more than one mail or account.
void CArrivalMailDlg::RunMailCommand(UINT command, CArrivalTreeItem* item) {
  CMailInfo* mail = item && !item->IsAccountItem() ? item->m_pMailInfo : nullptr;
  // For a head this is its own account, for a mail the account the mail belongs to, and null
  // without a row.
  CMailAccount* account = item ? (item->IsAccountItem() ? item->m_pAccount : (mail ? mail->m_pMailAccount : nullptr)) : nullptr;
  auto refresh = [this] {
    for (int tab = 0; tab < 2; ++tab) m_pTrees[tab]->Refresh();
    UpdateCounters();
  };
  // Stores the id of the entry just added as the row's link, or 0 when there is none. The undo
  // command finds the entry again by this id, so a command that removes entries clears the link.
  auto linkAfter = [item](CSpamMail* entry) {
    if (item) item->m_nLinkedSpam = entry ? entry->GetEntryId() : 0;
  };
  switch (command) {
    case kCmdFind:
      OpenFindDialog();
      break;
    case kArrivalButtonMailWnd:
      if (item) m_pTrees[m_nTab]->SelectItem(item);
      ToggleMailWindow();
      break;
    case kCmdAccountSettings:
      // After the menu has gone: the dialog is modal.
      if (item && item->IsAccountItem() && account) CallAfter([this, account] { OpenAccountSettings(*account); });
      break;
    case kCmdAccessNow:
      if (account) m_wnd.PostMessage(WM_COMMAND, kCmdAccessNow, static_cast<LPARAM>(account->GetAccountId()));
      break;
    case kCmdCheckAll:
    case kCmdUncheckAll: {
      int group = -1;
      // On an account's head the marks are limited to its group. For a mail row, or with no row,
      // the group stays -1.
      if (item && item->IsAccountItem()) group = m_pRows[m_nTab]->Find(item).group;
      m_pRows[m_nTab]->CheckAll(group, command == kCmdCheckAll, [this](CArrivalTreeItem&) { m_nSaveFlags |= m_nTab == 0 ? 4 : 8; });
      refresh();
      break;
    }
    case kCmdClearMailInfo:
    case kCmdClearAllMailInfo: {
      // The selection sets the reach: a mail row means that mail, a head its account, and no row
      // all accounts.
      const int kind = mail ? kFlushMail : (item ? kFlushAccount : kFlushAllAccounts);
      m_actions.FlushMailInfoList(kind, m_nTab, account, mail, command == kCmdClearAllMailInfo);
      break;
    }
    case kCmdDeleteFromServer:
    case kCmdUndoDeleteFromServer:
      // Marking and undoing share this branch, since the new state is the opposite of the mail's
      // present mark. The commands for all mails below state the value themselves and pass null as
      // the mail.
      if (mail) m_actions.SetServerDeletionMark(!mail->m_bDeleteOnServer, mail);
      refresh();
      break;
    case kCmdDeleteAllFromServer:
    case kCmdUndoDeleteAllFromServer:
      m_actions.SetServerDeletionMark(command == kCmdDeleteAllFromServer, nullptr);
      refresh();
      break;
    case kCmdRemoveFromSpamList:
      m_actions.ChangeSpamList({false, 0, mail}, m_nTab);
      linkAfter(nullptr);
      break;
    case kCmdAddAllToSpamList:
      m_actions.ChangeSpamList({true, kSpamAddAddress, nullptr, nullptr, false, true}, m_nTab);
      linkAfter(nullptr);
      break;
    case kCmdRemoveAllFromSpamList:
      m_actions.ChangeSpamList({false, 0, nullptr, nullptr, false, true}, m_nTab);
      linkAfter(nullptr);
      break;
    case kCmdAddToWhiteList:
      linkAfter(m_actions.ChangeSpamList({true, kSpamAddWhite, mail, nullptr, true}, m_nTab).added);
      break;
    case kCmdAddUrlToSpamList:
      linkAfter(m_actions.ChangeSpamList({true, kSpamAddUrls, mail}, m_nTab).added);
      break;
    case kCmdAddAddressToSpamList:
      linkAfter(m_actions.ChangeSpamList({true, kSpamAddAddress, mail}, m_nTab).added);
      break;
    case kCmdRemoveFromWhiteList:
      m_actions.ChangeSpamList({false, 0, mail, nullptr, true}, m_nTab);
      linkAfter(nullptr);
      break;
    case kCmdMakeSpamPattern:
      linkAfter(m_actions.ChangeSpamList({true, kSpamAddPattern, mail, nullptr, false, false, true}, m_nTab).added);
      break;
    case kCmdAddAllToWhiteList:
      m_actions.ChangeSpamList({true, kSpamAddAddress, nullptr, nullptr, true, true}, m_nTab);
      linkAfter(nullptr);
      break;
    case kCmdOpenAttachment:
    case kCmdSaveAttachment:
      // After the menu has gone, as the mail window does them.
      if (mail) CallAfter([this, command, mail] { RunAttachmentCommand(command, mail); });
      break;
    case kCmdEditSpamEntryOfMail:
    case kCmdEditWhiteEntryOfMail:
      if (mail) m_actions.EditEntryOfMail(*mail, command == kCmdEditWhiteEntryOfMail);
      break;
    case kCmdExtractMatchingSpamEntries:
      if (mail)
        m_wnd.PostSpamWndCommandWith(kCmdExtractMatchingSpamEntries, m_pRegistered, static_cast<LPARAM>(mail->GetEntryId()));
      break;
    case kCmdUndoAddToSpamList:
      if (item && item->m_nLinkedSpam) {
        // The link is a key: an entry the spam editor removed meanwhile is
        // not found, and the link goes.
        CSpamMail* entry = m_wnd.SpamList().FindByEntryId(item->m_nLinkedSpam);
        if (entry) m_actions.ChangeSpamList({false, 0, mail, entry}, m_nTab);
        linkAfter(nullptr);
      }
      break;
    default:
      break;
  }
}

// Needs the m_accountDialog callback and does nothing without it. The flag guards against a second
// dialog: events still run while the modal one is open, and another queued call could arrive.
void CArrivalMailDlg::OpenAccountSettings(CMailAccount& account) {
  if (!m_accountDialog || m_bAccountDlgOpen) return;
  // Beside the row the menu opened on, in this window's client area.
  PlacementRect beside{0, 0, 0, 0};
  if (m_bMenuItemRect) {
    const wxPoint tl = ScreenToClient(wxPoint(m_rcMenuItem.left, m_rcMenuItem.top));
    // The corner is converted from screen to client coordinates; width and height carry over.
    // Without a remembered row all four edges stay 0.
    beside = {tl.x, tl.y, tl.x + m_rcMenuItem.Width(), tl.y + m_rcMenuItem.Height()};
  }
  AppLogLine("CArrivalMailDlg - the account dialog of %s opens", WideToUtf8(account.m_strMailAddress.view()).c_str());
  m_bAccountDlgOpen = true;
  const bool changed = m_accountDialog(account, this, beside);
  m_bAccountDlgOpen = false;
  const CAccountDlgOutcome outcome = AccountDlgOutcome(changed, account.m_uProblem.load());
  if (!outcome.apply) return;
  // The password is encrypted and the enabled state renewed before the status text is asked for,
  // so the message describes the account as it is after the change.
  account.EncryptPassword();
  account.UpdateEnabledState();
  if (outcome.tellStatus) ShowWindowBox(this, account.GetStatusText(), kAccountDlgCaption, MB_ICONINFORMATION);
  for (CArrivalMailTreeCtrl* tree : m_pTrees) tree->Refresh();
  m_nSaveFlags |= outcome.saveFlags;
  UpdateDetail();
}

void CArrivalMailDlg::RequestClose() { Close(); }

// Copies the settings this window compares between opening and closing. Both snapshots come from
// here, so index i of tabSwitches means the same switch in each.
CArrivalSavedState CArrivalMailDlg::SavedState() const {
  CArrivalSavedState s;
  const CAppSettings& a = m_wnd.Settings();
  s.pos[0] = a.general.m_nMailPosX;
  s.pos[1] = a.general.m_nMailPosY;
  s.pos[2] = a.general.m_nMailPosWidth;
  s.pos[3] = a.general.m_nMailPosHeight;
  s.infoHeight = a.general.m_nMailInfoHeight;
  s.cutUrlDomain = a.general.m_bCutUrlDomain;
  s.information = a.display.m_bInformation;
  for (int tab = 0; tab < 2; ++tab) {
    const BOOL v[7] = {a.display.m_bExpand[tab], a.display.m_bMailAccount[tab], a.display.m_bNewArrivalMail[tab],
                       a.display.m_bCheckMark[tab], a.display.m_bMailDate[tab], a.display.m_bMailFrom[tab],
                       a.display.m_bMailSubject[tab]};
    for (int i = 0; i < 7; ++i) s.tabSwitches[tab][i] = v[i];
  }
  s.deleteSpamMail = a.spam.m_bDeleteSpamMail;
  return s;
}

// A close can take several rounds. m_closeGate picks one step from the present state; each step
// but Proceed vetoes the close and leaves it to be asked again. Once Proceed is reached,
// m_bClosing makes further close events return at once.
void CArrivalMailDlg::OnClose(wxCloseEvent& event) {
  if (m_bClosing) return;
  ISpamEditorPort& spam = m_wnd.Ports().SpamEditor();
  wxDialog* modal = nullptr;
  // If several modal dialogs are open, the last one in the child list is taken; the others are
  // left for a later round.
  for (wxWindow* child : GetChildren())
    if (auto* dlg = dynamic_cast<wxDialog*>(child); dlg && dlg->IsModal()) modal = dlg;
  CArrivalCloseState state;
  // A re-match whose end (stage 0) has been told no longer holds the close.
  state.rematchRunning = m_wnd.SpamRematch().IsThreadAlive() && m_caption.GetKind() != 0;
  state.lastCaptionKind = m_caption.GetKind();
  state.modalChildOpen = modal != nullptr;
  state.spamWndFromHere = spam.IsSpamWndOpen() && spam.IsOpenedBy(m_pRegistered);
  state.autoClose = m_wnd.Settings().spam.m_bAutoClose != FALSE;
  state.spamPropDlgWasOpen = state.spamWndFromHere && spam.GetPropDlgPatterns() != nullptr;
  switch (m_closeGate.Request(state)) {
    case CArrivalCloseStep::Defer:
      AppLogLine("CArrivalMailDlg - the close waits for the spam re-match");
      event.Veto();
      return;
    case CArrivalCloseStep::CloseChildAndRetry:
      modal->EndModal(wxID_CANCEL);
      RetryCloseLater();
      event.Veto();
      return;
    case CArrivalCloseStep::CloseSpamAndRetry:
      spam.CloseSpamWnd();
      RetryCloseLater();
      event.Veto();
      return;
    case CArrivalCloseStep::Proceed:
      // An open property dialog of a spam window opened here is asked to
      // close; the spam window itself stays.
      if (state.spamWndFromHere && state.autoClose && state.spamPropDlgWasOpen) spam.CloseSpamPropDlg();
      break;
  }
  m_bClosing = true;
  // The new marks are cleared before the count is published, so the published number already
  // reflects that.
  m_wnd.Accounts().ClearNewMark();
  m_wnd.Accounts().PublishNewMailCount();
  const wxRect r = GetRect();
  // Has to come before the second SavedState(), which reads the settings: a window that was moved
  // shows up as a difference only this way.
  m_wnd.EditSettings([&](CAppSettings& s) {
    s.general.m_nMailPosX = r.x;
    s.general.m_nMailPosY = r.y;
    s.general.m_nMailPosWidth = r.width;
    s.general.m_nMailPosHeight = r.height;
  });
  const DWORD flags = ArrivalCloseSaveFlags(m_nSaveFlags, m_saved, SavedState());
  if (flags) m_wnd.ReserveNeedSave(flags);
  Hide();
  // Each view lets go of its model before the rows are cleared, because the frame lives on until
  // Destroy() takes effect and a view must not ask for rows that are gone.
  for (int tab = 0; tab < 2; ++tab) {
    m_pTrees[tab]->AssociateModel(nullptr);
    m_pRows[tab]->Clear();
  }
  Destroy();
}

void CArrivalMailDlg::RetryCloseLater() {
  // Asked again from the main loop only: a child's modal loop that was
  // told to end may still be on the stack, with this window under it.
  // The timer is its own owner: the frame's handler of its caption's
  // timer takes every timer event that reaches the frame.
  if (!m_bCloseRetryBound) {
    // The handler is bound once and later calls just start the one-shot timer again. Binding at
    // each call would make one shot ask for the close several times.
    m_bCloseRetryBound = true;
    m_closeRetry.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (wxEventLoopBase::GetActive() != wxTheApp->GetMainLoop()) {
        m_closeRetry.StartOnce(kCloseRetryMs);
        return;
      }
      Close();
    });
  }
  m_closeRetry.StartOnce(kCloseRetryMs);
}

// Sees keys before the control that has the focus. A key whose branch returns without Skip() is
// used up here and does not reach that control.
void CArrivalMailDlg::OnKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      Close();
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return;  // Enter does nothing here
    case 'F':
      if (event.ControlDown()) {
        OpenFindDialog();
        return;
      }
      break;
    case WXK_F3: {
      CArrivalTreeModel& rows = *m_pRows[m_nTab];
      if (!rows.Search().IsSet()) {
        const CFindKindSettings& f = m_wnd.Settings().find.m_kind[kFindKindMail];
        // F3 before any search in this tab takes the keyword stored in the settings. kFindFromTop
        // is masked out of the stored flags, so the search goes on from the selected row.
        rows.Search().Set(CString(), f.m_strKeyword, static_cast<DWORD>(f.m_nFlag) & ~kFindFromTop,
                          f.m_bExceptInAlpabetPhrase != FALSE);
      }
      CArrivalTreeItem* found = rows.FindNext(m_pTrees[m_nTab]->GetSelectedTreeItem(), !event.ShiftDown(), false);
      if (found) {
        m_pTrees[m_nTab]->SelectItem(found);
      } else {
        wxBell();
      }
      return;
    }
    default:
      event.Skip();
  }
}

// --- IArrivalActionHost --------------------------------------------------------------------

int CArrivalMailDlg::Ask(CArrivalBox box, const CString& text) { return ShowWindowBox(this, text, L"Quillon", BoxType(box)); }

// Shows the dialog for adding spam entries, with request as both input and output. The fields are
// written back only for the two adding results; any other result becomes kAppendCancel and leaves
// the request as it was.
int CArrivalMailDlg::RunAppendDialog(CSpamAppendRequest& request) {
  CSpamAppendDlg dialog(this, request.kind, m_wnd.Ports().SpamEditor().GetPropDlgPatterns() != nullptr);
  dialog.SetAddress(request.address);
  dialog.SetStrings(request.strings);
  dialog.SetTarget(request.target);
  if (m_bMenuItemRect) dialog.SetPlaceRect(m_rcMenuItem);
  dialog.SetUrlExcludes(&m_wnd.GetUrlList(UrlList::BodyUrlExclude));
  dialog.SetExcludeEditor([this](wxWindow* parent) {
    return CSpamAppendDlg::EditBodyUrlExcludeList(parent, m_wnd.GetUrlList(UrlList::BodyUrlExclude),
                                                  m_strUrlExcludeFile);
  });
  dialog.SetCutUrlDomain(m_wnd.Settings().general.m_bCutUrlDomain != FALSE, [this](bool cut) {
    m_wnd.EditSettings([cut](CAppSettings& s) { s.general.m_bCutUrlDomain = cut ? TRUE : FALSE; });
    // Saved through the main window at once, not through m_nSaveFlags, so it does not wait for
    // this window to close.
    m_wnd.ReserveNeedSave(kNeedSaveIni);
  });
  const int result = dialog.DoModal();
  if (result != kAppendAdd && result != kAppendAddAndEdit) return kAppendCancel;
  request.address = dialog.GetAddress();
  request.strings.Copy(dialog.GetStrings());
  request.target = dialog.GetTarget();
  return result;
}

CMailAccountArray& CArrivalMailDlg::Accounts() { return m_wnd.Accounts(); }
CSpamMailArray& CArrivalMailDlg::SpamList() { return m_wnd.SpamList(); }
bool CArrivalMailDlg::IsAccessBusy() { return m_wnd.IsAccessBusy() != FALSE; }
bool CArrivalMailDlg::IsSpamWndOpen() { return m_wnd.Ports().SpamEditor().IsSpamWndOpen() != FALSE; }
// The posts to the spam window name m_pRegistered as their sender. OnClose passes the same pointer
// to IsOpenedBy to learn whether the spam window was opened from here.
bool CArrivalMailDlg::PostSpamWndRecord(WPARAM command, const CSpamSourceInfo& info) {
  return m_wnd.PostSpamWndCommandEx(command, m_pRegistered, 0, info);
}
bool CArrivalMailDlg::PostSpamWndEntry(WPARAM command, UINT_PTR entryId) {
  return m_wnd.PostSpamWndCommandEx(command, m_pRegistered, entryId, CSpamSourceInfo());
}
bool CArrivalMailDlg::PostSpamWndWith(WPARAM command, int tab) {
  return m_wnd.PostSpamWndCommandWith(command, m_pRegistered, tab);
}
// Called when the spam list has changed: the stored mail is judged against it again in the
// background, and the list itself is marked for saving.
void CArrivalMailDlg::StartSpamUpdateThread() {
  m_wnd.SpamRematch().StartSpamUpdateThread();
  m_wnd.ReserveNeedSave(kNeedSaveSpamList);
}
void CArrivalMailDlg::DelayPlanning(int seconds) { m_wnd.Planner().DelayPlanning(seconds); }
void CArrivalMailDlg::ReserveSave(DWORD flags) { m_wnd.ReserveNeedSave(flags); }
// The new mail is counted again before the count is published. The selection is then dropped,
// since its mail may be among those cleared, and the counters follow last.
void CArrivalMailDlg::AfterClearing() {
  m_wnd.Accounts().CountNewMail(FALSE);
  m_wnd.Accounts().PublishNewMailCount();
  m_pTrees[m_nTab]->SelectItem(nullptr);
  UpdateCounters();
}
bool CArrivalMailDlg::VerifySpamChange() { return m_wnd.Settings().spam.m_bVerify != FALSE; }
bool CArrivalMailDlg::AutoOpenSpamWnd() { return m_wnd.Settings().spam.m_bAutoOpen != FALSE; }
bool CArrivalMailDlg::CommentUpdateSubject() { return m_wnd.Settings().spam.m_bCommentUpdateSubject != FALSE; }
void CArrivalMailDlg::GetMailUrls(CMailInfo& mail, CStringArray& out) {
  // Uses the same table as the count of excluded addresses in MakeContextMenu, so the menu and the
  // actions work from one set of domain endings.
  ExtractUrlsFromMail(mail, KnownTldTable(), out);
}
