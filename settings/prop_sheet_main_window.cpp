#include "settings/prop_sheet_main_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>

#include "access/mail_account_array.h"
#include "app/access_planner.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "core/app_services.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "settings/prop_page_mail_window.h"
#include "settings/settings_page_links.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr UINT kNoticeBeep = 0x40;

template <typename T>
T* LinksOf(CExPropertyPage* page) {
  return dynamic_cast<T*>(page);
}

PlacementRect WorkAreaOf(const wxWindow* window) {
  int index = wxDisplay::GetFromWindow(window);
  if (index == wxNOT_FOUND) index = 0;
  const wxRect r = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  return {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

}  // namespace

const CSheetLinks& CPropSheetMain::NoSheetLinks() {
  static const CSheetLinks none;
  return none;
}

CPropSheetMain::CPropSheetMain(CSettingsSheetContext& context, std::function<void()> onGone, const CSheetLinks& links)
    : CExPropertySheet(CString(), nullptr, context.mainWnd.Settings().general.m_nConfigPage),
      m_context(context),
      m_pageContext(context.app, context.mainWnd),
      m_onGone(std::move(onGone)),
      m_links(links),
      m_viewWindows(links.viewWindows) {
  ISettingsPageContext& c = m_pageContext;
  // A page's window costs only when the page is shown. The area the pages
  // grew to is kept for the next opening.
  static CExPageArea kept;
  MakePagesWhenShown(wxSize(kSheetPageAreaCx, kSheetPageAreaCy), &kept);
  // Tab order; each page's window file makes it.
  AddExPage(MakeAccessPage(c), SheetTabInfo(ESheetTab::Access).iconId);
  AddExPage(MakeDialupPage(c), SheetTabInfo(ESheetTab::Dialup).iconId);
  AddExPage(MakeLanPage(c), SheetTabInfo(ESheetTab::Lan).iconId);
  AddExPage(MakeMailPage(c), SheetTabInfo(ESheetTab::Mail).iconId);
  AddExPage(MakeNewArrivalPage(c, m_links.newArrivalDialogs), SheetTabInfo(ESheetTab::NewArrival).iconId);
  AddExPage(MakeViewPage(c, &m_viewWindows, m_links.htmlSettings), SheetTabInfo(ESheetTab::View).iconId);
  AddExPage(MakeOptionPage(c), SheetTabInfo(ESheetTab::Option).iconId);
  AddExPage(MakeDataPage(c), SheetTabInfo(ESheetTab::Data).iconId);
  // The active page's help, through the program's help opener (the main
  // window's, which says in a box when the page is missing): the page is
  // named here, so it does not hang on which window the desktop thinks
  // active when the command would arrive.
  SetHelpOpener([](const CString& page) { OpenHelpPage(page); });
}

CPropSheetMain::~CPropSheetMain() {
  if (m_pNoticeBox) m_pNoticeBox->ForgetOwner();
  // The pages go while the context they were given is still here.
  DestroyPages();
}

bool CPropSheetMain::CreateSheet() {
  if (!CreateModeless()) return false;
  Bind(wxEVT_CLOSE_WINDOW, &CPropSheetMain::OnCloseWindow, this);
  // The base centres the window once it is made: its own place comes
  // after.
  PlaceSheet();
  GetExToolTip().AddToolText(m_pPause, SheetTexts().pauseTip);
  return true;
}

void CPropSheetMain::OnInitDialog() {
  SysAndUserLog("> CPropSheetMain::OnInitDialog()...");
  CMainWnd& wnd = m_context.mainWnd;
  SetIcon(GetIconIcon(kIconSettings, 32));
  SetTitle(ToWx(CString(SheetTexts().title)));
  BuildButtonBar();
  wnd.UpdateArrivalMailDlgButtons();
  wnd.UpdateTrayTip(TRUE);
  m_pPause->SetValue(wnd.IsAppSleeping() != FALSE);
  // As the first request by index, this shows the last tab once before
  // the stored one, so the data page is always initialised.
  SetActivePageIndex(wnd.Settings().general.m_nConfigPage);
  SysAndUserLog("< CPropSheetMain::OnInitDialog()...return");
}

// The base's row of OK, Cancel and Help becomes the bar: the pause switch
// and the window-menu commands on the left, the buttons on the right.
void CPropSheetMain::BuildButtonBar() {
  wxSizer* all = GetSizer();
  wxSizerItem* row = all ? all->GetItem(static_cast<size_t>(1)) : nullptr;
  if (!row || !row->IsSizer()) return;
  wxSizer* bar = row->GetSizer();
  row->SetFlag(wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM);
  m_pPause = new wxCheckBox(this, kIdcSheetPause, ToWx(CString(SheetTexts().pauseText)));
  m_pPause->SetFont(GetDialogFont());
  auto* about = new wxButton(this, wxID_ANY, ToWx(CString(SheetTexts().aboutText)));
  auto* exit = new wxButton(this, wxID_ANY, ToWx(CString(SheetTexts().exitText)));
  about->SetFont(GetDialogFont());
  exit->SetFont(GetDialogFont());
  about->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_context.mainWnd.PostMessage(WM_COMMAND, kCommandAppAbout, 0);
  });
  exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_context.mainWnd.PostMessage(WM_COMMAND, kCommandAppExit, 0);
  });
  bar->Insert(0, m_pPause, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  bar->Insert(1, about, 0, wxRIGHT, 6);
  bar->Insert(2, exit, 0, wxRIGHT, 6);
  bar->InsertStretchSpacer(3);
  all->SetSizeHints(this);
  Fit();
}

// By the frame's outer rectangle: the first place puts the frame's right
// and bottom edges on the work area's. Before the window manager has told
// the frame of the first window it frames, the place goes by the window
// alone and is made again once the frame is known.
void CPropSheetMain::PlaceSheet() {
  CGeneralSettings& g = m_context.mainWnd.Settings().general;
  if (IsSheetPositionUnset(g.m_nConfigPosX, g.m_nConfigPosY)) m_bFirstPlace = true;
  const PlacementRect outer = GetScreenRectOf(this);
  if (m_bFirstPlace) {
    const PlacementPoint p = SheetStartPosition(-1, -1, outer.Width(), outer.Height(), WorkAreaOf(this));
    g.m_nConfigPosX = p.x;
    g.m_nConfigPosY = p.y;
  }
  MoveFrameTo(this, {g.m_nConfigPosX, g.m_nConfigPosY});
  Raise();
  // A stored place from another screen is pulled back into the work area.
  PlaceWindowOverRect(this, nullptr, 3);
  ReplaceWhenFrameExtentsArrive(this, [this] {
    PlaceSheet();
    if (m_pNoticeBox && m_shownHint.show) PlaceNotice();
  });
}

IMailPageLinks* CPropSheetMain::MailLinks() const { return LinksOf<IMailPageLinks>(GetTabPage(ESheetTab::Mail)); }

bool CPropSheetMain::GroupChanged(ESettingsGroup group) const {
  return IsAnyIniKeyChanged(m_context.app.Schema().Group(group)) != FALSE;
}

void CPropSheetMain::SaveAllPages() {
  CMainWnd& wnd = m_context.mainWnd;
  wnd.AppSleep(m_pPause && m_pPause->GetValue() ? TRUE : FALSE, TRUE);
  // The pages write the settings under the lock the workers copy them
  // under.
  wnd.EditSettings([this](CAppSettings&) {
    for (int i = 0; i < GetPageCount(); ++i) {
      CExPropertyPage* page = GetPage(i);
      if (page->IsInitialised()) page->Save();
    }
  });

  const bool accounts =
      CatchUpAfterPagesSaved(MailLinks(), LinksOf<INewArrivalPageLinks>(GetTabPage(ESheetTab::NewArrival)),
                             wnd.Ports().Arrival(), wnd.Settings().spam.m_bDeleteSpamMail);
  CSheetSaveFacts facts;
  facts.accountListChanged = accounts;
  auto* lan = LinksOf<ILanPageLinks>(GetTabPage(ESheetTab::Lan));
  facts.lanFiltersChanged = lan && lan->IsFilterListChanged();
  facts.rasEntriesChanged = wnd.TakeRasEntriesChanged();
  for (int i = 0; i < kSheetTabCount && i < GetPageCount(); ++i) facts.activated[i] = GetPage(i)->IsActivated();
  m_model.OnOkSaved(SaveFlagsAfterOk(facts, [this](ESettingsGroup g) { return GroupChanged(g); }));
}

void CPropSheetMain::OnCommandOK() {
  if (m_bClosing) return;
  SaveAllPages();
  PostClose();
}

void CPropSheetMain::OnCommandCancel() {
  if (m_bClosing) return;
  PostClose();
}

void CPropSheetMain::PostClose() {
  CallAfter([this] {
    if (!m_bGone) CloseSheet();
  });
}

// The close box saves like OK; a close the desktop forces is a plain
// closing.
void CPropSheetMain::OnCloseWindow(wxCloseEvent& event) {
  if (m_bGone) return;
  if (event.CanVeto() && !m_bClosing) {
    event.Veto();
    OnCommandOK();
    return;
  }
  CloseSheet();
}

bool CPropSheetMain::CloseSheet() {
  if (m_bGone) return true;
  CMainWnd& wnd = m_context.mainWnd;
  if (wnd.IsSoundPlaying()) wnd.SoundStop(TRUE);
  // The assistant's notice is the sheet's own and goes with it.
  if (m_pNoticeBox) m_pNoticeBox->Close();
  if (CloseChildDialog(this)) {
    PostClose();
    return false;
  }
  m_bClosing = true;
  if (!m_model.IsClosedByOk()) {
    wnd.EditSettings([this](CAppSettings&) {
      if (auto* view = LinksOf<IViewPageLinks>(GetTabPage(ESheetTab::View))) view->StoreDisplaySettings();
      if (auto* option = LinksOf<IOptionPageLinks>(GetTabPage(ESheetTab::Option))) option->RevertTrayIconSetting();
    });
  }
  const CGeneralSettings& g = wnd.Settings().general;
  CSheetCloseFacts facts;
  const wxPoint pos = GetPosition();
  facts.posX = pos.x;
  facts.posY = pos.y;
  facts.currentPage = GetCurrentPageIndex();
  facts.startPage = GetStartPageIndex();
  const CSheetCloseResult r = DecideSheetClose(facts, g.m_nConfigPosX, g.m_nConfigPosY,
                                               [this](ESettingsGroup group) { return GroupChanged(group); });
  wnd.EditSettings([&](CAppSettings& s) {
    if (r.storePosition) {
      s.general.m_nConfigPosX = facts.posX;
      s.general.m_nConfigPosY = facts.posY;
    }
    if (r.storePage) s.general.m_nConfigPage = facts.currentPage;
  });
  const DWORD bits = r.addBits;
  m_model.AddSaveFlags(bits);
  if (m_model.GetSaveFlags()) wnd.ReserveNeedSave(m_model.GetSaveFlags());
  AfterClose();
  Destroy();
  return true;
}

// What the main window catches up with once the sheet is gone.
void CPropSheetMain::AfterClose() {
  m_bGone = true;
  if (m_onGone) m_onGone();
  CMainWnd& wnd = m_context.mainWnd;
  wnd.UpdateArrivalMailDlgButtons();
  wnd.UpdateDeleteSpamMailState();
  if (wnd.IsSoundPlaying()) wnd.SoundStop(TRUE);
  wnd.SetProblem(FALSE);
  wnd.SetNewMailFlag(wnd.Accounts().GetNewLastAccess(kMailListReceived) > 0 ? TRUE : FALSE);
  wnd.Planner().StartTimerAccess(TRUE);
  wnd.UpdateTrayTip(TRUE);
  IArrivalListPort& list = wnd.Ports().Arrival();
  if (list.IsArrivalMailDlgOpen())
    list.UpdateToolbarCounters(FALSE);
  else
    wnd.Accounts().CleanUnEnabledAccountMailInfoList();
}

void CPropSheetMain::ShowAccountHint(LPARAM hint) {
  if (m_pNoticeBox) m_pNoticeBox->Close();
  IMailPageLinks* mail = MailLinks();
  const wxRect r = GetScreenRect();
  const PlacementRect sheet{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
  const CSheetHint h = DecideSheetHint(hint, mail ? mail->GetAccountRowCount() : 0, sheet);
  if (h.showMailPage) SetActivePageObject(GetTabPage(ESheetTab::Mail));
  if (h.dropDownDialupEntry) {
    SetActivePageObject(GetTabPage(ESheetTab::Dialup));
    if (auto* dialup = LinksOf<IDialupPageLinks>(GetTabPage(ESheetTab::Dialup))) dialup->DropDownEntryList();
  }
  m_shownHint = {};
  if (h.showNotice) ShowNotice(h.text, h.target, h.x, h.y, h.placementFlags);
  if (h.selectIncompleteAccount && mail) mail->SelectFirstIncompleteAccount();
  // The account notice follows the mail page's steps: it goes once every
  // account is complete, or changes to the hint that applies next.
  if (auto* page = dynamic_cast<CPropPageMail*>(GetTabPage(ESheetTab::Mail)))
    page->SetAccountsChangedHook([this] { OnMailAccountsChanged(); });
}

void CPropSheetMain::ShowNotice(const CString& text, ESheetHintTarget target, LONG x, LONG y, UINT flags) {
  CCountdownBoxContent content;
  content.title = SheetTexts().assistantTitle;
  content.text = text;
  content.beep = kNoticeBeep;
  content.firstButton = SheetTexts().assistantButton;
  content.defaultButton = kBoxButtonOk;
  content.hasPosition = true;
  content.x = x;
  content.y = y;
  content.placementFlags = flags;
  auto* box = new CCountdownMsgBox(this, content);
  m_pNoticeBox = box;
  if (target != ESheetHintTarget::None) m_shownHint = {true, text, target};
  box->CreateModeless();
  if (target != ESheetHintTarget::None) PlaceNotice();
}

// Beside the button the notice points at, clear of the sheet's buttons.
void CPropSheetMain::PlaceNotice() {
  CCountdownMsgBox* box = m_pNoticeBox.get();
  auto* page = dynamic_cast<CPropPageMail*>(GetTabPage(ESheetTab::Mail));
  if (!box || !page || !m_shownHint.show) return;
  wxWindow* target = page->GetHintTarget(m_shownHint.target == ESheetHintTarget::NewButton);
  if (!target) return;
  PlacementRect row = GetScreenRectOf(this);
  row.top = row.bottom;
  for (int id : {static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL), static_cast<int>(wxID_HELP)}) {
    wxWindow* b = FindWindow(id);
    if (!b) continue;
    const PlacementRect r = GetScreenRectOf(b);
    row.top = std::min(row.top, r.top);
    row.bottom = std::max(row.bottom, r.bottom);
  }
  const PlacementRect boxRect = GetScreenRectOf(box);
  const PlacementPoint p = PlaceNoticeBeside(GetScreenRectOf(target), GetScreenRectOf(this), row, boxRect.Width(),
                                             boxRect.Height(), WorkAreaOf(this));
  MoveFrameTo(box, p);
  ReplaceWhenFrameExtentsArrive(box, [this] { PlaceNotice(); });
}

void CPropSheetMain::OnMailAccountsChanged() {
  auto* page = dynamic_cast<CPropPageMail*>(GetTabPage(ESheetTab::Mail));
  if (!page || !m_pNoticeBox || !m_shownHint.show) return;
  const CSheetHintStep step =
      NextAccountHint(m_shownHint, page->GetAccountRowCount(), page->GetIncompleteAccountCount());
  if (step.keep) return;
  m_pNoticeBox->Close();
  m_pNoticeBox = nullptr;
  m_shownHint = {};
  if (step.next.show) ShowNotice(step.next.text, step.next.target, 0, 0, 3);
}

void CPropSheetMain::SetSpamRemovalCheck(int check) {
  if (IMailPageLinks* mail = MailLinks()) mail->SetSpamRemovalCheck(check);
}

void CPropSheetMain::ShowTab(int tab, bool focusKeepCount) {
  CExPropertyPage* page = GetPage(tab);
  if (!page) return;
  SetActivePageObject(page);
  if (focusKeepCount)
    if (auto* data = LinksOf<IDataPageLinks>(page)) data->FocusKeepCount();
}
