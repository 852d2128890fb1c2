/*
 * Runs the property sheet: Build makes the dialog, the notebook and the buttons, and ActivatePage
 * brings in one page at a time. A click on a tab passes through OnPageChanging and OnPageChanged,
 * a call from code through SwitchTo; both ask the old page's OnKillActive, then deactivate it and
 * activate the new one. m_bSwitching silences the event handlers while code moves the selection.
 * m_pages, the model's pages and, when used, m_holders share one index, so pages must be added
 * before the window is built. The sheet asks m_model what to do and reports back what was done.
 */
#include "controls/ex_property_sheet_window.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>

#include "controls/icon_images_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "core/util.h"

namespace {

// The zeroed alpha makes the image fully transparent, so a tab without an icon still has a picture
// of the right size.
wxBitmap EmptyBitmap(int px) {
  wxImage image(px, px);
  image.InitAlpha();
  std::fill_n(image.GetAlpha(), static_cast<size_t>(px) * static_cast<size_t>(px), 0);
  return wxBitmap(image);
}

}  // namespace

// --- CExPropertyPage ---------------------------------------------------------------

CExPropertyPage::CExPropertyPage(const CString& title) : m_strTitle(title) {}

CExPropertyPage::~CExPropertyPage() = default;

bool CExPropertyPage::CreatePage(wxWindow* book) { return wxPanel::Create(book, wxID_ANY); }

// A page not yet added to a sheet has no owner and answers false.
bool CExPropertyPage::IsInitialised() const {
  return m_pOwnerSheet && m_pOwnerSheet->GetModel().GetPage(m_nPage).initialised;
}

bool CExPropertyPage::IsActivated() const {
  return m_pOwnerSheet && m_pOwnerSheet->GetModel().GetPage(m_nPage).activated;
}

// A list's selection change anywhere on the page is the page's to answer,
// and goes no further.
void CExPropertyPage::OnListItemSelected(wxListEvent&) { OnItemSelChanged(true); }
void CExPropertyPage::OnListItemDeselected(wxListEvent&) { OnItemSelChanged(false); }

// --- CExPropertySheet --------------------------------------------------------------

CExPropertySheet::CExPropertySheet(const CString& caption, wxWindow* owner, int selectPage)
    : m_strCaption(caption), m_pOwner(owner), m_nSelectPage(selectPage) {}

// The pages must go here and not in the base's destructor, which would destroy the children after
// m_model and the page lists are gone.
CExPropertySheet::~CExPropertySheet() { DestroyPages(); }

void CExPropertySheet::DestroyPages() {
  // The book tells of the pages it loses as it goes: no page is shown, or
  // made, on the way out.
  m_bSwitching = true;
  // Pages with a window are deleted here as children of the book or a holder; the loop below
  // deletes the rest, which have no parent. The model must still hold its marks then, and the
  // cleared lists leave a second call nothing to delete.
  DestroyChildren();
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (!m_model.GetPage(static_cast<int>(i)).windowMade) delete m_pages[i];
  m_pages.clear();
  m_holders.clear();
  m_pBook = nullptr;
  m_nActive = -1;
}

void CExPropertySheet::MakePagesWhenShown(const wxSize& areaDialogUnits, CExPageArea* kept) {
  if (m_bBuilt) return;
  m_model.SetMakeWindowsWhenShown(true);
  m_areaDialogUnits = areaDialogUnits;
  m_pKeptArea = kept;
}

bool CExPropertySheet::IsPageWindowMade(int index) const {
  return index >= 0 && index < GetPageCount() && m_model.GetPage(index).windowMade;
}

bool CExPropertySheet::MakePageWindow(int index) {
  CExPropertyPage* page = m_pages[static_cast<size_t>(index)];
  wxWindow* parent = m_holders.empty() ? static_cast<wxWindow*>(m_pBook) : m_holders[static_cast<size_t>(index)];
  const bool made = page->CreatePage(parent);
  // A window made in part is a child all the same, and goes with the
  // sheet's.
  if (page->GetHandle()) m_model.MarkWindowMade(index);
  // The mark is set before this return, so DestroyPages does not delete a half-made page that
  // already went with the children.
  if (!made) return false;
  page->SetFont(GetDialogFont());
  page->Bind(wxEVT_LIST_ITEM_SELECTED, &CExPropertyPage::OnListItemSelected, page);
  page->Bind(wxEVT_LIST_ITEM_DESELECTED, &CExPropertyPage::OnListItemDeselected, page);
  if (parent != m_pBook) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    parent->SetSizer(sizer);
    PlacePage(page);
  }
  return true;
}

// The page's controls get their places now, before the toolkit first
// draws them (a group box would be drawn on no room at all). Before the
// book has given its page a place, the page takes the area.
void CExPropertySheet::PlacePage(CExPropertyPage* page) {
  const wxSize place = page->GetParent()->GetClientSize();
  page->SetSize(wxSize(std::max(place.x, m_area.cx), std::max(place.y, m_area.cy)));
  page->Layout();
}

// The page area grows to a page larger than it, and the sheet with it
// (kept in the work area once shown); a sheet the user made larger keeps
// its size.
void CExPropertySheet::TakePageSize(CExPropertyPage* page) {
  const wxSize best = page->GetBestSize();
  // This comes before the early return because the kept area can be smaller than m_area, which
  // also covers the form's least size.
  if (m_pKeptArea) m_pKeptArea->Take(best.x, best.y);
  if (!m_area.Take(best.x, best.y)) return;
  for (wxWindow* holder : m_holders) holder->SetMinSize(wxSize(m_area.cx, m_area.cy));
  // The book's cached best size was taken with the smaller holders and would make the fit below
  // too small.
  m_pBook->InvalidateBestSize();
  wxSizer* sizer = GetSizer();
  if (!sizer) return;
  const wxSize fit = sizer->ComputeFittingWindowSize(this);
  SetMinSize(fit);
  const wxSize now = GetSize();
  if (now.x >= fit.x && now.y >= fit.y) return;
  // Each side only grows: a sheet of 500 x 400 whose pages need 450 x 420 becomes 500 x 420.
  SetSize(wxSize(std::max(now.x, fit.x), std::max(now.y, fit.y)));
  if (IsShown()) PlaceWindowOverRect(this, nullptr, 3);
}

void CExPropertySheet::AddPageOf(CExPropertyPage* page, UINT iconId, bool onSheet) {
  page->m_pOwnerSheet = this;
  // GetSheet answers null for a page added with AddPage; m_pOwnerSheet is set for either kind.
  page->m_pSheet = onSheet ? this : nullptr;
  // The model and m_pages are appended to together, which keeps m_nPage valid in both.
  page->m_nPage = m_model.AddPage(iconId, onSheet);
  m_pages.push_back(page);
}

void CExPropertySheet::AddExPage(CExPropertyPage* page, UINT iconId) { AddPageOf(page, iconId, true); }

void CExPropertySheet::AddPage(CExPropertyPage* page) { AddPageOf(page, 0, false); }

bool CExPropertySheet::Build(long style) {
  if (m_bBuilt) return true;
  if (style == -1) style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;
  if (!wxDialog::Create(m_pOwner, wxID_ANY, ToWx(m_strCaption), wxDefaultPosition, wxDefaultSize, style))
    return false;
  m_bBuilt = true;
  m_ToolTip.Create(this, 0);
  SetFont(GetDialogFont());
  m_pBook = new wxNotebook(this, wxID_ANY);
  const bool whenShown = m_model.IsMakingWindowsWhenShown();
  if (whenShown) {
    // Dialog units depend on the font, so SetFont has to come first. The area starts as the
    // larger, side by side, of this least size and the kept one.
    const wxSize least = ConvertDialogToPixels(m_areaDialogUnits);
    m_area.Take(least.x, least.y);
    if (m_pKeptArea) m_area.Take(m_pKeptArea->cx, m_pKeptArea->cy);
  }
  for (CExPropertyPage* page : m_pages) {
    wxWindow* tab = page;
    if (whenShown) {
      // The book's page holds the page's window once it is made.
      tab = new wxPanel(m_pBook, wxID_ANY);
      tab->SetMinSize(wxSize(m_area.cx, m_area.cy));
      m_holders.push_back(tab);
    } else if (!MakePageWindow(page->m_nPage)) {
      return false;
    }
    m_pBook->AddPage(tab, ToWx(page->GetTitle()), false);
    m_model.SetTitle(page->m_nPage, page->GetTitle());
  }
  // The tabs must be in the book by now: the images are numbered by the page count and set on
  // existing tabs.
  SetupTabIcons();
  // GTK sizes a notebook by its pages and scrolls the tabs that do not
  // fit: the sheet is made wide enough to show every tab.
  int tabsWidth = 0;
  // Each tab is counted as its title with the blank, the icon and 36 scaled pixels of padding:
  // three 50-pixel titles with 16-pixel icons need 3 x (50 + 16 + 36) = 306 at normal scale.
  for (CExPropertyPage* page : m_pages)
    tabsWidth += m_pBook->GetTextExtent(ToWx(page->GetTitle() + L" ")).x + m_nIconPx + FromDIP(36);
  m_pBook->SetMinSize(wxSize(std::max(tabsWidth, m_pBook->GetBestSize().x), -1));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* cancel = new wxButton(this, wxID_CANCEL, L"キャンセル");
  auto* help = new wxButton(this, wxID_HELP, L"ヘルプ");
  buttons->Add(ok, 0, wxRIGHT, 6);
  buttons->Add(cancel, 0, wxRIGHT, 6);
  buttons->Add(help, 0);
  ok->SetDefault();
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCommandOK(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCommandCancel(); });
  help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
  // A modal sheet only ends its loop, as its caller still holds the object; a modeless one
  // destroys itself, so it must have been made with new.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Destroy();
  });

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(m_pBook, 1, wxEXPAND | wxALL, 8);
  all->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(all);

  // Bound after the pages are added, so a selection the book makes while it is being filled runs
  // no page's Init.
  m_pBook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CExPropertySheet::OnPageChanging, this);
  m_pBook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CExPropertySheet::OnPageChanged, this);
  if (!m_pages.empty()) {
    const int first = m_nSelectPage >= 0 && m_nSelectPage < GetPageCount() ? m_nSelectPage : 0;
    m_bSwitching = true;
    m_pBook->ChangeSelection(static_cast<size_t>(first));
    m_bSwitching = false;
    ActivatePage(first);
  }
  // The first page's Init has already run when a derived sheet gets this call.
  OnInitDialog();
  CentreByFrame();
  ReplaceWhenFrameExtentsArrive(this, [this] { CentreByFrame(); });
  return true;
}

// Centred over the owner (or in the work area) by the frame's outer
// rectangle, and kept inside the work area.
void CExPropertySheet::CentreByFrame() {
  const wxWindow* owner = m_pOwner ? wxGetTopLevelParent(m_pOwner) : nullptr;
  if (owner && owner->IsShown()) {
    PlaceWindowAtPoint(this, GetScreenRectOf(owner).CenterPoint(), 0, false);
    return;
  }
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  const int d = FindDisplayForPoint(displays, GetScreenRectOf(this).CenterPoint());
  if (d < 0) return;
  PlaceWindowAtPoint(this, displays[static_cast<size_t>(d)].workArea.CenterPoint(), 0, false);
}

void CExPropertySheet::SetupTabIcons() {
  m_model.SetupTabIcons();
  const int count = GetPageCount();
  wxVector<wxBitmapBundle> images(static_cast<size_t>(2 * count));
  for (int i = 0; i < count; ++i) {
    const CExPageState& p = m_model.GetPage(i);
    wxBitmap full = p.iconId ? GetIconBitmap(p.iconId, m_nIconPx) : wxBitmap();
    // A page without an icon still fills its two places, or the image numbers of the later pages
    // would slip.
    if (!full.IsOk()) full = EmptyBitmap(m_nIconPx);
    images[static_cast<size_t>(i)] = CreateFadedIcon(full, 0.5, false);
    images[static_cast<size_t>(count + i)] = full;
  }
  m_pBook->SetImages(images);
  for (int i = 0; i < count; ++i) {
    m_pages[static_cast<size_t>(i)]->m_nTabIndex = i;
    if (m_model.GetPage(i).onSheet) m_pBook->SetPageImage(static_cast<size_t>(i), m_model.GetPage(i).inactiveImage);
  }
}

void CExPropertySheet::ShowLook(const CExTabLook& look) {
  if (!m_pBook || look.tab < 0 || look.tab >= static_cast<int>(m_pBook->GetPageCount())) return;
  m_pBook->SetPageImage(static_cast<size_t>(look.tab), look.image);
  if (look.setText) m_pBook->SetPageText(static_cast<size_t>(look.tab), ToWx(look.text));
}

void CExPropertySheet::ActivatePage(int page) {
  const CExPropertySheetModel::Activation a = m_model.Activate(page);
  if (a.look) ShowLook(*a.look);
  // Set before the window is made, so the page counts as active even when that fails.
  m_nActive = page;
  // A page whose window could not be made is never initialised, so OK
  // leaves its settings alone.
  if (a.makeWindow && !MakePageWindow(page)) return;
  CExPropertyPage* p = m_pages[static_cast<size_t>(page)];
  if (a.runInit) {
    p->Init();
    // Marked after Init returns: IsInitialised is still false while Init runs.
    m_model.MarkInitialised(page);
  }
  // Init may have added controls: the page made now is measured and laid
  // out with them.
  if (a.makeWindow && !m_holders.empty()) {
    TakePageSize(p);
    PlacePage(p);
    ShowMovedControls(p);
  }
}

void CExPropertySheet::DeactivatePage(int page) {
  if (const auto look = m_model.Deactivate(page)) ShowLook(*look);
}

void CExPropertySheet::SwitchTo(int page) {
  // A request for the page already shown ends here, so its OnKillActive is not asked.
  if (!m_bBuilt || page < 0 || page >= GetPageCount() || page == m_nActive) return;
  if (m_nActive >= 0) {
    if (!m_pages[static_cast<size_t>(m_nActive)]->OnKillActive()) return;
    DeactivatePage(m_nActive);
  }
  m_bSwitching = true;
  m_pBook->ChangeSelection(static_cast<size_t>(page));
  m_bSwitching = false;
  ActivatePage(page);
}

void CExPropertySheet::OnPageChanging(wxBookCtrlEvent& event) {
  if (m_bSwitching) return;
  const int old = event.GetOldSelection();
  if (old < 0 || old >= GetPageCount()) return;
  if (!m_pages[static_cast<size_t>(old)]->OnKillActive()) {
    event.Veto();
    return;
  }
  // The new page is activated later, in OnPageChanged, once the book has moved.
  DeactivatePage(old);
}

void CExPropertySheet::OnPageChanged(wxBookCtrlEvent& event) {
  if (m_bSwitching) return;
  const int now = event.GetSelection();
  if (now >= 0 && now < GetPageCount() && now != m_nActive) ActivatePage(now);
}

bool CExPropertySheet::CreateModeless(long style) {
  // Set before Build, so Init and OnInitDialog can already ask IsModelessSheet.
  m_bModeless = true;
  if (!Build(style)) return false;
  Show();
  return true;
}

int CExPropertySheet::DoModal() {
  m_bModeless = false;
  if (!Build(-1)) return wxID_CANCEL;
  return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void CExPropertySheet::SetActivePageIndex(int index) {
  // The first request on four pages, for page 1, shows page 3 and then 1, so both run Init and OK
  // saves both, unless a page refuses to be left. Before Build nothing is switched, but the model
  // has noted the start page.
  for (int page : m_model.RequestIndex(index)) SwitchTo(page);
}

void CExPropertySheet::SetActivePageObject(CExPropertyPage* page) {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == page) {
      for (int p : m_model.RequestPage(static_cast<int>(i))) SwitchTo(p);
      return;
    }
}

CExPropertyPage* CExPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

int CExPropertySheet::GetActiveIndex() const { return m_nActive; }

CExPropertyPage* CExPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)];
}

CString CExPropertySheet::GetActiveHelpPage() const {
  CExPropertyPage* page = GetActivePage();
  return page ? page->GetHelpPage() : CString();
}

void CExPropertySheet::OnCommandOK() {
  for (int page : m_model.PagesToSave()) {
    CExPropertyPage* p = m_pages[static_cast<size_t>(page)];
    // Save runs before IsChanged is read, because Save is where a page calls SetChanged.
    p->Save();
    m_model.NoteSaved(page, p->IsChanged());
  }
  if (IsModal())
    EndModal(wxID_OK);
  else
    Close();
}

// The close handler set in Build picks between ending the modal loop and destroying the sheet.
void CExPropertySheet::OnCommandCancel() { Close(); }

void CExPropertySheet::OnHelp() {
  const CString page = GetActiveHelpPage();
  if (page.IsEmpty()) return;
  // Without an opener of the sheet's own, the program's help opener.
  if (m_helpOpener)
    m_helpOpener(page);
  else
    OpenHelpPage(page);
}
