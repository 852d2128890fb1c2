/*
 * Keeps the state of each page and answers what the sheet window must do next, without touching a
 * window itself. Activate reports a missing window or a pending Init, and the caller confirms each
 * with MarkWindowMade and MarkInitialised; until then later activations report it again. The
 * initialised marks decide what PagesToSave lists. Page numbers are positions in m_pages, and the
 * at() calls throw on one out of range.
 */
#include "controls/ex_property_sheet.h"

#include <algorithm>

int CExPropertySheetModel::AddPage(UINT iconId, bool onSheet) {
  CExPageState p;
  p.onSheet = onSheet;
  p.iconId = iconId;
  m_pages.push_back(p);
  return GetPageCount() - 1;
}

void CExPropertySheetModel::SetTitle(int page, const CString& title) {
  CExPageState& p = m_pages.at(static_cast<size_t>(page));
  p.title = title;
  p.inactiveTitle = title + L" ";
}

void CExPropertySheetModel::SetupTabIcons() {
  const int count = GetPageCount();
  for (int i = 0; i < count; ++i) {
    CExPageState& p = m_pages[static_cast<size_t>(i)];
    p.tabIndex = i;
    p.inactiveImage = i;
    // With three pages, page 1 gets faded image 1 and full image 4. The pages must be added first,
    // since their count is part of the number.
    p.activeImage = count + i;
  }
}

CExTabLook CExPropertySheetModel::LookOf(int page, bool active) const {
  const CExPageState& p = m_pages.at(static_cast<size_t>(page));
  CExTabLook look;
  look.tab = p.tabIndex;
  look.image = active ? p.activeImage : p.inactiveImage;
  // Only the last tab changes its text: the blank keeps the row of tabs
  // from shifting when the wider active tab is the last one.
  if (p.tabIndex >= 0 && p.tabIndex == GetPageCount() - 1) {
    look.setText = true;
    look.text = active ? p.title : p.inactiveTitle;
  }
  return look;
}

CExPropertySheetModel::Activation CExPropertySheetModel::Activate(int page) {
  CExPageState& p = m_pages.at(static_cast<size_t>(page));
  Activation a;
  if (p.onSheet) {
    a.look = LookOf(page, true);
    m_nCurrentPage = p.tabIndex >= 0 ? p.tabIndex : page;
  }
  p.activated = true;
  a.makeWindow = !p.windowMade;
  a.runInit = !p.initialised;
  return a;
}

void CExPropertySheetModel::MarkWindowMade(int page) { m_pages.at(static_cast<size_t>(page)).windowMade = true; }

void CExPropertySheetModel::MarkInitialised(int page) { m_pages.at(static_cast<size_t>(page)).initialised = true; }

std::optional<CExTabLook> CExPropertySheetModel::Deactivate(int page) {
  if (!m_pages.at(static_cast<size_t>(page)).onSheet) return std::nullopt;
  return LookOf(page, false);
}

std::vector<int> CExPropertySheetModel::RequestIndex(int index) {
  if (index < 0 || index >= GetPageCount()) return {};
  // On a sheet of four pages a first request for 1 returns {3, 1}, a later one {1}; a first
  // request for 3 returns {3} alone.
  if (m_nStartPage == -1) {
    m_nStartPage = index;
    const int last = GetPageCount() - 1;
    if (last != index) return {last, index};
  }
  return {index};
}

std::vector<int> CExPropertySheetModel::RequestPage(int page) {
  if (page < 0 || page >= GetPageCount()) return {};
  if (m_nStartPage == -1) m_nStartPage = m_pages[static_cast<size_t>(page)].tabIndex;
  return {page};
}

std::vector<int> CExPropertySheetModel::PagesToSave() const {
  std::vector<int> pages;
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[static_cast<size_t>(i)].initialised) pages.push_back(i);
  return pages;
}

void CExPropertySheetModel::NoteSaved(int page, bool changed) {
  m_pages.at(static_cast<size_t>(page)).changed = changed;
  // The sheet's flag is only ever set, so a later page without changes does not clear it.
  if (changed) m_bChanged = true;
}

bool CExPageArea::Take(int pageCx, int pageCy) {
  // Each side grows on its own: 300 x 200 given a page of 250 x 240 becomes 300 x 240.
  if (pageCx <= cx && pageCy <= cy) return false;
  cx = std::max(cx, pageCx);
  cy = std::max(cy, pageCy);
  return true;
}
