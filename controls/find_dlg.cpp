/*
 * Turns the state of the find dialog's controls into flags for the owner's find and filter
 * functions and keeps the settings in step. InitialView reads the stored settings, Search updates
 * them before it calls out, and OnClose writes the position and places at the end. While the
 * filter is pressed, edits and place clicks run through Search as well.
 */
#include "controls/find_dlg.h"

#include <utility>

int FindKindIndex(const CString& kindName) {
  for (int i = 0; i < kFindKindCount; ++i)
    if (kindName == kFindKindNames[i]) return i;
  return -1;
}

// The pressed state is tested against the member because the parameter has been moved from by
// then; m_fnFilter is declared, and so initialised, before m_bFilterPressed.
CFindDlgLogic::CFindDlgLogic(CFindKindSettings& settings, const CString& caption,
                             const std::array<CString, 3>& labels, FindFn find, FilterFn filter, bool filterPressed)
    : m_settings(settings),
      m_strCaption(caption),
      m_labels(labels),
      m_fnFind(std::move(find)),
      m_fnFilter(std::move(filter)),
      m_bFilterPressed(filterPressed && static_cast<bool>(m_fnFilter)) {}

CFindDlgView CFindDlgLogic::InitialView() const {
  CFindDlgView view;
  view.text = m_settings.m_strKeyword;
  for (int i = 0; i < 3; ++i)
    view.checked[static_cast<size_t>(i)] =
        IsPlaceShown(i) && (static_cast<UINT>(m_settings.m_nFlag) & kFindPlaceBits[i]) != 0;
  view.exceptInAlphaPhrase = m_settings.m_bExceptInAlpabetPhrase != FALSE;
  return view;
}

UINT CFindDlgLogic::PlaceBits(const CFindDlgView& view) {
  UINT bits = 0;
  for (int i = 0; i < 3; ++i)
    if (view.checked[static_cast<size_t>(i)]) bits |= kFindPlaceBits[i];
  return bits;
}

bool CFindDlgLogic::AreFindButtonsEnabled(const CFindDlgView& view) const {
  if (view.text.IsEmpty()) return false;
  return !IsPlacesLabelShown() || PlaceBits(view) != 0;
}

bool CFindDlgLogic::Search(const CFindDlgView& view, UINT direction, bool filter, BOOL on) {
  if (view.text.IsEmpty()) {
    // Switching the filter off works with an empty text too; the stored keyword and flags are left
    // alone.
    if (!filter || on || !m_fnFilter) return false;
    m_fnFilter(view.text, direction, FALSE);
    return true;
  }
  // Find next with a new text and places 0 and 2 checked gives 0x01 | 0x10 | 0x100 | 0x400 =
  // 0x511; the same request repeated gives 0x501.
  UINT flags = direction;
  if (view.text != m_settings.m_strKeyword) {
    m_settings.m_strKeyword = view.text;
    flags |= kFindNewText;
  }
  m_settings.m_bExceptInAlpabetPhrase = view.exceptInAlphaPhrase ? TRUE : FALSE;
  flags |= PlaceBits(view);
  m_settings.m_nFlag = static_cast<int>(flags);
  if (filter) {
    if (!m_fnFilter) return false;
    m_fnFilter(view.text, flags, on);
  } else {
    if (!m_fnFind) return false;
    m_fnFind(view.text, flags);
  }
  return true;
}

bool CFindDlgLogic::OnTextEdited(const CFindDlgView& view) {
  if (m_bFilterPressed) Search(view, 0, true, TRUE);
  return AreFindButtonsEnabled(view);
}

bool CFindDlgLogic::OnPlaceClicked(const CFindDlgView& view) {
  if (m_bFilterPressed) Search(view, 0, true, TRUE);
  return AreFindButtonsEnabled(view);
}

void CFindDlgLogic::OnClose(const CFindDlgView& view, int x, int y, int width, int height) {
  m_settings.m_nPosX = x;
  m_settings.m_nPosY = y;
  m_settings.m_nWidth = width;
  m_settings.m_nHeight = height;
  // A stored 0x511 becomes 0x500 if the places are unchanged. The text is not saved here: only
  // Search stores it.
  m_settings.m_nFlag = static_cast<int>(PlaceBits(view));
}
