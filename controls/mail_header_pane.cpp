/*
 * Holds the header pane's row count, its expanded state and the drag that resizes it, and works
 * out where its parts go. Dragging writes the collapsed row count to the setting, while expanding
 * changes only the visible count. Changes of rows take effect on screen through the next Layout.
 */
#include "controls/mail_header_pane.h"

#include <algorithm>

const wchar_t kHeaderOpenAttachmentTip[] = L"添付ファイルを開く";
const wchar_t kHeaderSaveAttachmentTip[] = L"添付ファイルを保存";

const CHeaderRowIcon& GetHeaderRowIcon(int row) {
  static const CHeaderRowIcon kRows[kHeaderRowCount] = {
      {1323, 317, L"送信者"},      {1322, 339, L"タイトル"},   {1324, 289, L"日付・時刻"},
      {1325, 338, L"サイズ・種類"}, {1326, 337, L"ホスト情報"}, {1328, 340, L"添付ファイル"},
  };
  // An out-of-range row gets the nearest valid entry instead of reading outside the table.
  return kRows[std::clamp(row, 0, kHeaderRowCount - 1)];
}

int LookupHeaderRowOrder(int line) {
  static const int kCodes[kHeaderRowCount] = {-1, 0, -2, -3, 2, 3};
  if (line < 0 || line >= kHeaderRowCount) return -9;
  return kCodes[line];
}

int RowsFromDrag(int y, int lineHeight) {
  if (lineHeight <= 0) return 1;
  // Floor, so that a pointer above the pane's top counts as line 0.
  const int rows = y >= 0 ? y / lineHeight : -1;
  // With 16-pixel lines, y = 50 gives 3 rows; a drag cannot go below one row.
  return std::clamp(rows, 1, kHeaderRowCount);
}

CMailHeaderPane::CMailHeaderPane(bool expandable, int* rowsSetting)
    : m_bExpandable(expandable), m_pnRowsSetting(rowsSetting) {
  m_nRows = GetRowsSetting();
}

void CMailHeaderPane::SetVisibleRows(int rows, bool save) {
  rows = std::max(rows, 0);
  // Without an external setting the pane keeps the number in its own member.
  if (save) (m_pnRowsSetting ? *m_pnRowsSetting : m_nOwnRows) = rows;
  m_nRows = rows;
}

// One pixel less than the line, within limits: 14 gives 13, 30 gives 16.
int HeaderRowIconPx(int lineHeight) { return std::clamp(lineHeight - 1, 8, 16); }

CHeaderPaneLayout CMailHeaderPane::Layout(const PlacementRect& rect, const CHeaderPaneMetrics& m) {
  CHeaderPaneLayout out;
  const int indent = m_bExpandable ? 16 : 4;
  const int lh = std::max(m.lineHeight, 1);
  // Three 16-pixel rows make 54 pixels; no rows make the pane vanish altogether.
  out.height = m_nRows > 0 ? m_nRows * lh + 6 : 0;
  PlacementRect pane{rect.left, rect.top, rect.right, rect.top + out.height};
  // Compared with the previous call's rectangle, which is then replaced, so a second identical
  // call reports no change.
  out.changed = !(pane == m_rcLast);
  m_rcLast = pane;
  // Everything below is in the pane's own coordinates.
  const int width = pane.Width();
  const int bottom = out.height;
  out.text = {indent + kHeaderIconColumn, 2, width, std::max(bottom - 4, 2)};

  const int iconX = indent + (kHeaderIconColumn - m.iconWidth) / 2;
  const int firstY = 2 + (lh - m.iconHeight) / 2 + m.meiryoOffset;
  for (int i = 0; i < kHeaderRowCount; ++i) {
    // Scrolling shifts the icons by whole lines; those outside the visible rows still get a
    // rectangle but are marked invisible.
    const int y = firstY + (i - m_nFirstLine) * lh;
    out.icons[i] = {iconX, y, iconX + m.iconWidth, y + m.iconHeight};
    out.iconVisible[i] = m_nFirstLine <= i && i < m_nFirstLine + m_nRows;
  }

  if (m_bExpandable) {
    const int x = (indent - m.expandIconSize) / 2;
    const int y = 2 + (lh - m.expandIconSize + 1) / 2 + m.meiryoOffset;
    out.expand = {x, y, x + m.expandIconSize, y + m.expandIconSize};
    out.expandIcon = m_bExpanded ? kHeaderExpandedIcon : kHeaderCollapsedIcon;
    // The sign is dropped when the collapsed pane already shows all rows, as expanding would add
    // nothing.
    out.expandVisible = m_bExpanded || m_nRows < kHeaderRowCount;
  }

  out.separator = {0, bottom - 1, width, bottom};
  out.grip = {0, std::max(bottom - kHeaderGripHeight, 0), width, bottom};
  m_rcGrip = out.grip;
  return out;
}

int CMailHeaderPane::ToggleExpanded() {
  m_bExpanded = !m_bExpanded;
  // The setting is left alone on expanding, so collapsing returns to the saved count.
  m_nRows = m_bExpanded ? m_nLineCount : GetRowsSetting();
  return m_nRows;
}

bool CMailHeaderPane::BeginDrag(int x, int y) {
  if (!IsInGrip(x, y)) return false;
  m_bDragging = true;
  m_nRowsAtDragStart = GetRowsSetting();
  return true;
}

bool CMailHeaderPane::DragTo(int y, int lineHeight) {
  if (!m_bDragging) return false;
  const int rows = RowsFromDrag(y, lineHeight);
  // An expanded pane goes on even at an equal count, because the drag must also collapse it and
  // save the number.
  if (rows == m_nRows && !m_bExpanded) return false;
  m_bExpanded = false;
  SetVisibleRows(rows, true);
  return true;
}

bool CMailHeaderPane::EndDrag() {
  if (!m_bDragging) return false;
  m_bDragging = false;
  // DragTo has already stored each step; the result only tells whether the setting differs from
  // the start, so dragging out and back gives false.
  return GetRowsSetting() != m_nRowsAtDragStart;
}
