/*
 * Shows the rows of a CReorderList in a wxVListBox and passes mouse and selection changes back to
 * them. Selection and focus exist twice, in the rows and in the list box: PullSelection copies the
 * user's choice into the rows, PushSelection copies the rows' state to the box. Changes to the
 * number of rows end in Resync, which brings the box back in line. TextIndent, HitTest and
 * OnDrawItem rely on the same horizontal layout and have to change together.
 */
#include "controls/reorder_list_window.h"

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"

namespace {

constexpr int kPad = 2;

// wxColour reads a number as 0xBBGGRR, the order the row colours use, so no bytes are swapped.
wxColour FromColorRef(DWORD c) { return wxColour(static_cast<unsigned long>(c & 0xFFFFFF)); }

}  // namespace

CReorderListCtrl::CReorderListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxVListBox(parent, id, pos, size, wxLB_MULTIPLE | wxBORDER_THEME) {
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_LEFT_DOWN, &CReorderListCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CReorderListCtrl::OnLeftUp, this);
  // The user's selection reaches the rows here; changes made by the program go the other way,
  // through PushSelection.
  Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    PullSelection();
    e.Skip();
  });
}

void CReorderListCtrl::Init(wxWindow* owner, DWORD) {
  m_pOwnerWnd = owner;
  // The tip is created once; calling Init again after that only replaces the owner.
  if (!m_tip.IsCreated() && m_tip.Create(this)) m_tip.AddToolText(this, CString());
}

void CReorderListCtrl::AddIcon(UINT iconId, int cx, int cy) {
  // One size serves all icons and overlays, and the last one added sets it.
  m_iconSize = wxSize(cx, cy);
  m_icons.push_back(GetIconBitmap(iconId, cx));
  // Rows accept an image number only once this count is above 0, so icons have to be added before
  // the rows that use them.
  m_rows.SetIconCount(static_cast<int>(m_icons.size()));
}

void CReorderListCtrl::AddOverlayIcon(UINT iconId, int cx, int cy) {
  m_iconSize = wxSize(cx, cy);
  m_overlays.push_back(GetIconBitmap(iconId, cx));
}

void CReorderListCtrl::AddStateIcon(UINT iconId, int cx, int cy) {
  m_stateSize = wxSize(cx, cy);
  m_stateIcons.push_back(GetIconBitmap(iconId, cx));
}

void CReorderListCtrl::SetCheckIcons(int cx, int cy, BOOL toggle, UINT checkedId, UINT uncheckedId) {
  m_rows.SetToggleOnClick(toggle != FALSE);
  // The order carries meaning: state 1 (checked) draws the first state icon and state 2 the
  // second, so no other state icon may be added before these.
  AddStateIcon(checkedId, cx, cy);
  AddStateIcon(uncheckedId, cx, cy);
}

int CReorderListCtrl::InsertColumn(int column, const CString&, int, int) {
  m_rows.InsertColumn(column);
  return column;
}

int CReorderListCtrl::InsertItem(int index, const CString& text, int image) {
  const int at = m_rows.InsertItem(index, text, image);
  Resync();
  return at;
}

BOOL CReorderListCtrl::DeleteItem(int item) {
  // Tested here so that a bad index gives FALSE instead of the exception the rows would throw.
  if (item < 0 || item >= GetItemCount()) return FALSE;
  m_rows.DeleteItem(item);
  Resync();
  return TRUE;
}

BOOL CReorderListCtrl::DeleteAllItems() {
  m_rows.DeleteAllItems();
  Resync();
  return TRUE;
}

void CReorderListCtrl::SetItemTextEx(int item, int column, const CString& text) {
  m_rows.SetItemTextEx(item, column, text);
  RefreshRow(static_cast<size_t>(item));
}

void CReorderListCtrl::SetCheck(int item, BOOL check) {
  m_rows.SetCheck(item, check);
  RefreshRow(static_cast<size_t>(item));
}

void CReorderListCtrl::SetItemOverlayIndex(int item, int overlay, BOOL on) {
  m_rows.SetItemOverlayIndex(item, overlay, on);
  RefreshRow(static_cast<size_t>(item));
}

void CReorderListCtrl::SetItemSelected(int item, BOOL select) {
  m_rows.SetItemSelected(item, select);
  PushSelection();
}

void CReorderListCtrl::SetFocusItem(int item) {
  m_rows.SetFocusItem(item);
  PushSelection();
}

void CReorderListCtrl::SelectOnly(int item) {
  m_rows.SelectOnly(item);
  PushSelection();
}

BOOL CReorderListCtrl::MoveSelectedItems(int direction, CObArray* array) {
  SetFocus();
  // The rows decide what moves, so they first take over what is selected in the box.
  PullSelection();
  int last = -1;
  const BOOL moved = m_rows.MoveSelectedItems(direction, array, &last);
  if (moved) {
    // The box marks positions, not rows: after row 2 moves to 1 it would still show 2 as selected.
    PushSelection();
    RefreshAll();
    ScrollToRow(static_cast<size_t>(last));
  }
  return moved;
}

void CReorderListCtrl::Resync() {
  // The count is set first, because the box can only select rows it knows of. The selection
  // follows since indexes shift: inserting at 0 turns a selected row 0 into row 1.
  SetItemCount(static_cast<size_t>(m_rows.GetItemCount()));
  PushSelection();
  RefreshAll();
}

void CReorderListCtrl::PullSelection() {
  for (int i = 0; i < m_rows.GetItemCount(); ++i) m_rows.SetItemSelected(i, IsSelected(static_cast<size_t>(i)));
  // When the box has no current row, no call is made and the rows keep their earlier focus.
  for (int i = 0; i < m_rows.GetItemCount(); ++i)
    if (IsCurrent(static_cast<size_t>(i))) m_rows.SetFocusItem(i);
}

void CReorderListCtrl::PushSelection() {
  // Only rows that differ are touched, which spares needless redrawing.
  for (int i = 0; i < m_rows.GetItemCount(); ++i)
    if (IsSelected(static_cast<size_t>(i)) != (m_rows.IsItemSelected(i) != FALSE))
      Select(static_cast<size_t>(i), m_rows.IsItemSelected(i) != FALSE);
  const int focused = m_rows.GetFocusedItem();
  // Moves the current row without changing what is selected; with no focused row the box keeps its
  // own.
  if (focused >= 0) DoSetCurrent(focused);
}

int CReorderListCtrl::StateWidth() const { return m_stateIcons.empty() ? 0 : m_stateSize.x + kPad; }

// With state icons and icons 16 wide this is 2 + 18 + 18 = 38; a list without one of the two kinds
// loses that part.
int CReorderListCtrl::TextIndent() const {
  return kPad + StateWidth() + (m_icons.empty() ? 0 : m_iconSize.x + kPad);
}

wxRect CReorderListCtrl::GetTextRect(int item) const {
  if (item < 0 || item >= m_rows.GetItemCount()) return wxRect();
  wxRect rect = GetItemRect(static_cast<size_t>(item));
  // A row that is scrolled out of view has an empty rectangle, which is returned as it is.
  if (rect.IsEmpty()) return rect;
  // Capped at the row's width, so a very narrow list gives a width of 0 and not a negative one.
  const int indent = std::min(TextIndent(), rect.width);
  rect.x += indent;
  rect.width -= indent;
  return rect;
}

int CReorderListCtrl::HitTest(const wxPoint& pt, bool* onStateIcon) const {
  const int item = VirtualHitTest(pt.y);
  // Only x is compared, so the mark's column counts over the full height of the row. With a mark
  // 16 wide, x from 2 to 17 hits it.
  if (onStateIcon) *onStateIcon = item >= 0 && !m_stateIcons.empty() && pt.x >= kPad && pt.x < kPad + m_stateSize.x;
  return item;
}

void CReorderListCtrl::OnLeftDown(wxMouseEvent& event) {
  bool onMark = false;
  const int item = HitTest(event.GetPosition(), &onMark);
  m_rows.OnButtonDown(item, onMark);
  // Skipping lets the list box go on to handle the click as a selection.
  event.Skip();
}

void CReorderListCtrl::OnLeftUp(wxMouseEvent& event) {
  bool onMark = false;
  const int item = HitTest(event.GetPosition(), &onMark);
  if (m_rows.OnButtonUp(item, onMark)) RefreshRow(static_cast<size_t>(item));
  event.Skip();
}

wxCoord CReorderListCtrl::OnMeasureItem(size_t) const {
  const int text = GetCharHeight();
  // All rows get the same height, from the tallest of text, icon and state icon: 15, 16 and 16
  // give 16 + 4 = 20.
  return std::max({text, m_iconSize.y, m_stateSize.y}) + 2 * kPad;
}

void CReorderListCtrl::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
  const int item = static_cast<int>(n);
  // A paint may ask for a row the list no longer has, before the box learns the new count; GetRow
  // would throw for it.
  const bool selected = item < m_rows.GetItemCount() && m_rows.IsItemSelected(item);
  const CReorderRowColours colours = CReorderList::RowColours(selected, IsEnabled());
  dc.SetBrush(wxBrush(FromColorRef(colours.background)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
}

void CReorderListCtrl::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  const int item = static_cast<int>(n);
  if (item >= m_rows.GetItemCount()) return;
  const CReorderList::Row& row = m_rows.GetRow(item);
  int x = rect.x + kPad;
  // TextIndent() says where this lays the text.
  if (!m_stateIcons.empty()) {
    // States count from 1 and icons from 0. State 0 gives -1 and draws no mark, but its width is
    // still skipped below, so the texts stay aligned.
    const int index = row.state - 1;
    const wxRect mark(x, rect.y + (rect.height - m_stateSize.y) / 2, m_stateSize.x, m_stateSize.y);
    if (index >= 0 && index < static_cast<int>(m_stateIcons.size()) && m_stateIcons[index].IsOk()) {
      dc.DrawBitmap(m_stateIcons[index], mark.GetTopLeft(), true);
    } else if (row.state != 0) {
      // Without the icon's image, the theme's own check box says the same.
      wxRendererNative::Get().DrawCheckBox(const_cast<CReorderListCtrl*>(this), dc, mark,
                                           row.state == CReorderList::kStateChecked ? int{wxCONTROL_CHECKED} : 0);
    }
    x += StateWidth();
  }
  if (!m_icons.empty()) {
    const wxPoint at(x, rect.y + (rect.height - m_iconSize.y) / 2);
    if (row.image >= 0 && row.image < static_cast<int>(m_icons.size()) && m_icons[row.image].IsOk())
      dc.DrawBitmap(m_icons[row.image], at, true);
    // Drawn after the image and at the same place, so it lies on top. Overlay 1 is the first one
    // added; 0 means none.
    if (row.overlay > 0 && row.overlay <= static_cast<int>(m_overlays.size()) && m_overlays[row.overlay - 1].IsOk())
      dc.DrawBitmap(m_overlays[row.overlay - 1], at, true);
    x += m_iconSize.x + kPad;
  }
  const CReorderRowColours colours = CReorderList::RowColours(row.selected, IsEnabled());
  dc.SetTextForeground(colours.grayText ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                        : FromColorRef(colours.text));
  dc.SetFont(GetFont());
  // What is left of the row after the icons, less the padding on the right; with nothing left the
  // text is not drawn.
  const int width = rect.GetRight() - x - kPad;
  if (width <= 0) return;
  // Only the first column is painted, cut with an ellipsis at its end when it is too wide; texts
  // of other columns stay in the rows.
  const wxString text = wxControl::Ellipsize(ToWx(row.texts[0]), dc, wxELLIPSIZE_END, width);
  dc.DrawText(text, x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}
