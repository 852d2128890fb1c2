// CMailHeaderPane: the rules of the mail header pane (the window is
// CMailHeaderPaneDlg, mail_header_pane_window.h): the header lines of a
// mail, a small icon before each visible line, the expand icon that shows
// every line or the set number again, and the bottom edge the user drags
// to show one to six lines. Also the row codes of the header lines. The
// window measures the font and the text's first visible line, asks the
// pane where everything goes, and places it. GUI thread.
#pragma once

#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The header lines, in order: sender, title, date and time, size and
// type, host information, attachments.
constexpr int kHeaderRowCount = 6;
struct CHeaderRowIcon {
  int controlId;
  UINT iconId;
  const wchar_t* tip;
};
const CHeaderRowIcon& GetHeaderRowIcon(int row);  // row 0..5

constexpr int kHeaderTextId = 1227;
constexpr int kHeaderExpandId = 1320;
constexpr int kHeaderSeparatorId = 1055;
constexpr UINT kHeaderCollapsedIcon = 255;
constexpr UINT kHeaderExpandedIcon = 320;
constexpr UINT kHeaderOpenAttachmentCommand = 32905;
constexpr UINT kHeaderSaveAttachmentCommand = 32904;
constexpr UINT kHeaderOpenAttachmentIcon = 521;
constexpr UINT kHeaderSaveAttachmentIcon = 520;
extern const wchar_t kHeaderOpenAttachmentTip[];  // "添付ファイルを開く"
extern const wchar_t kHeaderSaveAttachmentTip[];  // "添付ファイルを保存"
// The pane's background, as RGB.
constexpr DWORD kHeaderPaneRgb = 0xF4F7FC;
// The bottom rows of the pane where a drag starts.
constexpr int kHeaderGripHeight = 7;
// The width of the column the row icons are centred in.
constexpr int kHeaderIconColumn = 22;

// The code of a header line (the line under the pointer, or a selection
// within one line): 0 -> -1, 1 -> 0, 2 -> -2, 3 -> -3, 4 -> 2, 5 -> 3;
// -9 for any other line.
int LookupHeaderRowOrder(int line);

// The number of lines a drag to pane y shows: y over the line height,
// kept within 1 to 6.
int RowsFromDrag(int y, int lineHeight);

// The size of the row icons for lines lineHeight apart: the full 16
// pixels where the lines leave room, else a pixel less than a line, so that
// one row's icon never touches the next one's (8 at the least).
int HeaderRowIconPx(int lineHeight);

// What the pane needs to know to lay itself out.
struct CHeaderPaneMetrics {
  int lineHeight = 16;
  int iconWidth = 16;
  int iconHeight = 16;
  int expandIconSize = 9;
  int meiryoOffset = 0;  // 1 when the header font is "Meiryo UI"
};

struct CHeaderPaneLayout {
  int height = 0;          // the pane's height in its parent
  bool changed = false;    // the pane's rectangle is not the last one's
  PlacementRect text;          // the header text
  PlacementRect icons[kHeaderRowCount];
  bool iconVisible[kHeaderRowCount] = {};
  PlacementRect expand;
  bool expandVisible = false;
  UINT expandIcon = kHeaderCollapsedIcon;
  PlacementRect separator;     // the bottom pixel row
  PlacementRect grip;          // the bottom kHeaderGripHeight rows
};

class CMailHeaderPane {
 public:
  // rowsSetting: the setting that holds the number of lines shown
  // collapsed (the holder's; it must outlive the pane). Null: 3 lines and
  // nothing is stored.
  CMailHeaderPane(bool expandable, int* rowsSetting);

  bool IsExpandable() const { return m_bExpandable; }
  bool IsExpanded() const { return m_bExpanded; }
  int GetRows() const { return m_nRows; }
  int GetLineCount() const { return m_nLineCount; }
  int GetFirstLine() const { return m_nFirstLine; }
  int GetRowsSetting() const { return m_pnRowsSetting ? *m_pnRowsSetting : m_nOwnRows; }

  // The header text's line count (0 for an empty text).
  void SetLineCount(int lines) { m_nLineCount = lines < 0 ? 0 : lines; }
  // The header text scrolled: the line now at its top.
  void SetFirstLine(int line) { m_nFirstLine = line < 0 ? 0 : line; }
  // rows lines shown; with save, the setting holds them too.
  void SetVisibleRows(int rows, bool save);

  // Lays the pane out in rect (its rectangle in the parent; its height is
  // replaced by the pane's own).
  CHeaderPaneLayout Layout(const PlacementRect& rect, const CHeaderPaneMetrics& metrics);

  // The expand icon was clicked: the pane flips between every line and
  // the setting's number of lines (the setting stays). The rows shown now.
  int ToggleExpanded();

  // Dragging the bottom edge; only while dragging is allowed (the
  // Display/Information setting). Begins on a press in the grip.
  void SetDragAllowed(bool allowed) { m_bDragAllowed = allowed; }
  bool IsInGrip(int x, int y) const { return m_bDragAllowed && m_rcGrip.Contains(x, y); }
  bool BeginDrag(int x, int y);
  bool IsDragging() const { return m_bDragging; }
  // The pointer at pane y: true when the number of lines changed (the pane
  // collapses and the setting holds the new number).
  bool DragTo(int y, int lineHeight);
  // The press ended: true when the setting differs from what it was when
  // the drag began, so the settings file is to be saved.
  bool EndDrag();

 private:
  bool m_bExpandable;
  int* m_pnRowsSetting;
  int m_nOwnRows = 3;
  bool m_bExpanded = false;
  int m_nRows = 0;
  int m_nLineCount = 0;
  int m_nFirstLine = 0;
  PlacementRect m_rcLast;
  PlacementRect m_rcGrip;
  bool m_bDragAllowed = true;
  bool m_bDragging = false;
  int m_nRowsAtDragStart = 0;
};
