/*
 * Shows the spam list as a window: a tree on the left, a self-drawn entry list on the right, two
 * toolbars above and a status bar below. The windows keep no entries; they ask the document, the
 * list model and the filter model, which call back through the tree control and list view
 * interfaces. Menus, toolbar buttons and the list's popup end in RunCommand, which works on the
 * models and then sets the buttons from their state. The constructor builds the window unshown;
 * Load, started by a posted command, fills and shows it, and mail offered before that is ignored.
 * At the end the windows must go before the models they point to.
 */
#include "spameditor/mail_address_editor_frm_wx.h"

#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/headerctrl.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/vscroll.h>
#include <wx/weakref.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/arrival_actions.h"
#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/help_pages.h"
#include "app/window_metrics.h"
#include "core/util.h"
#include "app/spam_rematch.h"
#include "controls/ex_toolbar_window.h"
#include "controls/countdown_box_window.h"
#include "controls/find_dlg_window.h"
#include "controls/icon_images_wx.h"
#include "controls/icon_menu_wx.h"
#include "controls/view_font_wx.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "core/app_services.h"
#include "core/main_wnd_messages.h"
#include "core/unicode_text.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/entry_file_text.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_editor_frame_model.h"
#include "spameditor/mail_address_list_model.h"
#include "spameditor/mail_address_list_view_model.h"
#include "spameditor/mail_address_tree.h"
#include "spameditor/spam_bulk_regist_dlg_window.h"
#include "spameditor/spam_list_paint.h"
#include "spameditor/spam_option_dlg_window.h"
#include "controls/window_box.h"
#include "spameditor/spam_prop_dlg_window.h"
#include "spameditor/spam_prop_owner.h"

namespace {

constexpr int kIconPx = 16;
// 227 and 228 serve twice: as the ids of the places in the filter bar where the keyword and days
// fields are embedded, and as the commands those fields send to RunCommand on Enter.
constexpr UINT kCmdKeywordBar = 227;
constexpr UINT kCmdDaysBar = 228;
constexpr UINT kCmdKeywordFilter = 32870;
constexpr UINT kCmdDaysFilter = 32864;
constexpr UINT kCmdColouring = 32865;
constexpr UINT kCmdSimilarFilter = 32858;
constexpr UINT kCmdSyncFilter = 533;

wxColour ToWx(CRgb c) { return wxColour(static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                        static_cast<unsigned char>(c.b)); }
CRgb FromWx(const wxColour& c) { return CRgb{c.Red(), c.Green(), c.Blue()}; }

// Scales the alpha of each pixel, so 255 at 0.4 becomes 102. A picture without an alpha channel
// gets one first, because GetAlpha gives null without it and the loop writes through that pointer.
// An invalid bitmap comes back as it is, since it cannot be converted to an image.
wxBitmap Faded(const wxBitmap& bitmap, double alpha) {
  if (!bitmap.IsOk()) return bitmap;
  wxImage image = bitmap.ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  unsigned char* a = image.GetAlpha();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) a[i] = static_cast<unsigned char>(a[i] * alpha);
  return wxBitmap(image);
}

wxBitmap Icon(UINT id) {
  wxBitmap b = GetIconBitmap(id, kIconPx);
  if (b.IsOk()) return b;
  // No picture for the id: a clear square keeps the places.
  wxImage clear(kIconPx, kIconPx);
  // A new wxImage has no alpha channel; it must be made before the fill below can write zeros into
  // it.
  clear.InitAlpha();
  std::fill(clear.GetAlpha(), clear.GetAlpha() + kIconPx * kIconPx, 0);
  return wxBitmap(clear);
}

// --- the tree -----------------------------------------------------------------------

class CTreeCtrlWx : public wxTreeCtrl, public IMailAddressTreeControl {
 public:
  // The wx root stays hidden because the model puts several nodes at the top level, and a wx tree
  // allows one root. The model passes pictures by index, so the order of the list matters: the ten
  // ids take 0 to 9, and the faded pictures of 481, 489 and 578 take 10, 11 and 12. SetImageList
  // leaves the list with its caller, so m_images has to keep it.
  explicit CTreeCtrlWx(wxWindow* parent)
      : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE) {
    m_images = std::make_unique<wxImageList>(kIconPx, kIconPx, true, 13);
    const UINT ids[] = {286, 230, 305, 230, 305, 285, 348, 481, 489, 578};
    for (UINT id : ids) m_images->Add(Icon(id));
    m_images->Add(Faded(Icon(481), 0.4));
    m_images->Add(Faded(Icon(489), 0.4));
    m_images->Add(Faded(Icon(578), 0.3));
    SetImageList(m_images.get());
    m_root = AddRoot(L"");
  }
  // A parent of 0 means the hidden root. For the place among the siblings, kMailTreeItemLast
  // appends, 0 puts the item first and any other value puts it right behind that sibling. The
  // handle returned is wx's own item pointer as a number, which Id turns back.
  MailTreeItem InsertItem(MailTreeItem parent, MailTreeItem after, const CString& text, int image) override {
    const wxTreeItemId p = parent ? Id(parent) : m_root;
    wxTreeItemId item;
    if (after == kMailTreeItemLast) {
      item = AppendItem(p, ToWx(text), image);
    } else if (after == 0) {
      item = wxTreeCtrl::InsertItem(p, static_cast<size_t>(0), ToWx(text), image);
    } else {
      item = wxTreeCtrl::InsertItem(p, Id(after), ToWx(text), image);
    }
    return reinterpret_cast<MailTreeItem>(item.GetID());
  }
  void DeleteItem(MailTreeItem item) override { Delete(Id(item)); }
  void SetItemText(MailTreeItem item, const CString& text) override { wxTreeCtrl::SetItemText(Id(item), ToWx(text)); }
  void SetItemImage(MailTreeItem item, int image) override { wxTreeCtrl::SetItemImage(Id(item), image); }
  bool IsExpanded(MailTreeItem item) override { return wxTreeCtrl::IsExpanded(Id(item)); }
  void Expand(MailTreeItem item) override { wxTreeCtrl::Expand(Id(item)); }
  void SelectItem(MailTreeItem item) override {
    // SelectItem raises wx's selection event, and the frame's handler for it would send the node
    // back to the model that is just selecting it. The flag tells that handler to leave this
    // selection alone, so it has to cover the whole call.
    m_bSelecting = true;
    wxTreeCtrl::SelectItem(Id(item));
    EnsureVisible(Id(item));
    m_bSelecting = false;
  }
  bool Selecting() const { return m_bSelecting; }
  static wxTreeItemId Id(MailTreeItem item) { return wxTreeItemId(reinterpret_cast<void*>(item)); }

 private:
  std::unique_ptr<wxImageList> m_images;
  wxTreeItemId m_root;
  bool m_bSelecting = false;
};

// Searches depth first and compares handles, the node itself before its children; null when the
// item is not in this subtree.
CMailAddressTreeNode* FindNodeOfItem(CMailAddressTreeNode& node, MailTreeItem item) {
  if (node.m_hItem == item) return &node;
  for (CMailAddressTreeNode* child : node.GetChildren()) {
    if (CMailAddressTreeNode* found = FindNodeOfItem(*child, item)) return found;
  }
  return nullptr;
}

// The node of a tree item: a domain under the root, the root itself, or
// one of the other special nodes; null for none.
CMailAddressTreeNode* NodeOfItem(CMailAddressTree& t, MailTreeItem item) {
  // The whole subtree of the root is searched, but the four other special nodes are compared by
  // their own item alone; an item below one of them would give null.
  if (CMailAddressTreeNode* node = FindNodeOfItem(t.Root(), item)) return node;
  for (CMailAddressTreeNode* special : {&t.Trash(), &t.WhiteList(), &t.ActionList(), &t.Pending()}) {
    if (special->m_hItem == item) return special;
  }
  return nullptr;
}

// --- the entry list ---------------------------------------------------------------

class CListPanel;

// The drawing surface of the list. It keeps a row height and wx's row count but no entries: each
// paint, click and key asks the panel's model again, so a change in the model needs a Refresh and
// nothing copied.
class CListCanvas : public wxVScrolledWindow {
 public:
  CListCanvas(CListPanel* panel, wxWindow* parent);
  void OnPaint(wxPaintEvent&);
  int RowHeight() const { return m_nRowHeight; }
  // The rows' height for the canvas's font of now.
  void FitRowHeight() {
    // The text needs its height and 6 px, the icons 16 + 4 = 20 px, and the larger wins: a 12 px
    // font gives 20, a 15 px font 21.
    m_nRowHeight = std::max(GetCharHeight() + 6, kIconPx + 4);
    RefreshAll();
  }

 private:
  // One height for every row. OnPaint and ListRowPoint rely on it, as they find a row's place by
  // multiplying and not by adding up heights.
  wxCoord OnGetRowHeight(size_t) const override { return m_nRowHeight; }
  void PaintRow(wxDC& dc, int row, const wxRect& rect);
  void OnMouse(wxMouseEvent& e);
  void OnKey(wxKeyEvent& e);

  CListPanel* m_pPanel;
  int m_nRowHeight = 20;
};

// Joins the header, the canvas and the label for an empty list, and is the view the model calls.
// m_widths is what the rows are painted with, in pixels; storedTwips is what the settings keep,
// and LayoutColumns makes the first from the second. Commands from mouse and keys pass through
// Command to the frame.
class CListPanel : public wxPanel, public IMailAddressListView {
 public:
  CListPanel(wxWindow* parent, CMailAddressListViewModel& model, std::function<void(UINT)> command)
      : wxPanel(parent), m_model(model), m_command(std::move(command)) {
    m_pHeader = new wxHeaderCtrlSimple(this);
    for (int c = 0; c < kSpamListColumnCount; ++c) {
      const CSpamListColumn& col = SpamListColumn(c);
      m_pHeader->AppendColumn(wxHeaderColumnSimple(ToWx(CString(col.header)), c == 0 ? 36 : 100,
                                                   col.rightAligned ? wxALIGN_RIGHT : wxALIGN_LEFT));
    }
    m_pCanvas = new CListCanvas(this, this);
    m_pEmpty = new wxStaticText(this, wxID_ANY, L"");
    m_pEmpty->Hide();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pHeader, 0, wxEXPAND);
    sizer->Add(m_pCanvas, 1, wxEXPAND);
    SetSizer(sizer);
    m_pHeader->Bind(wxEVT_HEADER_CLICK, [this](wxHeaderCtrlEvent& e) { m_model.HeaderClick(e.GetColumn()); });
    // While the border is dragged just the pixels change, so the rows follow at once; the width to
    // be stored is taken when the drag ends.
    m_pHeader->Bind(wxEVT_HEADER_RESIZING, [this](wxHeaderCtrlEvent& e) {
      m_widths[static_cast<size_t>(e.GetColumn())] = e.GetWidth();
      m_pCanvas->Refresh();
      e.Skip();
    });
    m_pHeader->Bind(wxEVT_HEADER_END_RESIZE, [this](wxHeaderCtrlEvent& e) {
      m_widths[static_cast<size_t>(e.GetColumn())] = e.GetWidth();
      // A column the user sized keeps its width from now on.
      if (e.GetColumn() >= 1 && e.GetColumn() <= 6) {
        // storedTwips leaves out the icon column, so column 1 is at index 0 and column 6 at index
        // 5. A twip is 1/1440 inch: 100 px at 96 DPI are 1500.
        storedTwips[static_cast<size_t>(e.GetColumn() - 1)] = PixelsToTwips(e.GetWidth(), 96);
      }
      m_pCanvas->Refresh();
      e.Skip();
    });
    m_pCanvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      // The layout waits until the size event is through, as CallAfter runs it from the event
      // loop. The outer width is compared, not the client width, so a scroll bar that comes or
      // goes does not start another layout by itself.
      if (e.GetSize().x != m_nLaidOutWidth) CallAfter([this] { LayoutColumns(); });
    });
    // From here the model calls this panel, so the header, canvas and label must exist already.
    // The destructor takes the pointer back, which needs a model that is still alive; the frame's
    // destructor sees to that order.
    m_model.SetView(this);
  }
  ~CListPanel() override { m_model.SetView(nullptr); }

  void LayoutColumns() {
    const int client = m_pCanvas->GetClientSize().x;
    // Before the canvas has a width there is nothing to share out. m_nLaidOutWidth is left as it
    // was, so FollowWidth tries again at a later paint.
    if (client <= 0) return;
    m_nLaidOutWidth = m_pCanvas->GetSize().x;
    const int dpi = 96;
    // Columns 1 to 6 take their stored widths; one never stored (0) its
    // width for this font.
    std::array<int, 6> stored;
    // -1 stands for a flexible column. The address (index 0) and the comment (index 5) keep it,
    // while the four between get widths measured in the font of now.
    stored.fill(-1);
    stored[1] = PixelsToTwips(7 * DigitWidth(), dpi);
    // The time column holds a whole time in this font, at least.
    stored[2] = PixelsToTwips(std::max(13 * DigitWidth(), GetTextExtent(L"0000/00/00 00:00").x + 12), dpi);
    stored[3] = PixelsToTwips(13 * DigitWidth(), dpi);
    stored[4] = PixelsToTwips(13 * DigitWidth(), dpi);
    for (size_t i = 0; i < stored.size(); ++i) {
      // The result goes back into storedTwips, not just into the layout: CurrentState later looks
      // there for -1 to tell a flexible column from one with a width of its own.
      stored[i] = SpamColumnOpeningTwips(storedTwips[i], defaultTwips[i], stored[i]);
      storedTwips[i] = stored[i];
    }
    const std::array<int, 6> widths = ComputeSpamListColumnWidths(stored, client + 0, 2 * kIconPx + 6, 0, dpi);
    // 2 x 16 + 6 = 38 px hold the two icons PaintRow draws: the state from 1 to 16 and the picture
    // from 19 to 34.
    SetColumnWidth(0, 2 * kIconPx + 6);
    for (int i = 0; i < 6; ++i) SetColumnWidth(i + 1, widths[static_cast<size_t>(i)]);
    m_pCanvas->Refresh();
  }
  int DigitWidth() const { return GetTextExtent(L"9").x; }
  // The view's font on the header and the rows; the columns never sized
  // by the user take their widths for it.
  void SetViewFont(const wxFont& font) {
    SetFont(font);
    m_pHeader->SetFont(font);
    m_pCanvas->SetFont(font);
    m_pCanvas->FitRowHeight();
    LayoutColumns();
  }
  // The columns follow the list's width (checked at each paint).
  void FollowWidth() {
    if (m_pCanvas->GetSize().x != m_nLaidOutWidth) LayoutColumns();
  }
  // The width has two holders, m_widths for the painting and the header for the titles, and they
  // must change together or the cells no longer stand under their titles. The header's column is
  // replaced by a new one at the same index, which keeps the column order.
  void SetColumnWidth(int column, int width) {
    m_widths[static_cast<size_t>(column)] = width;
    wxHeaderColumnSimple col(ToWx(CString(SpamListColumn(column).header)), width,
                             SpamListColumn(column).rightAligned ? wxALIGN_RIGHT : wxALIGN_LEFT);
    m_pHeader->DeleteColumn(static_cast<unsigned>(column));
    m_pHeader->InsertColumn(col, static_cast<unsigned>(column));
  }
  int ColumnWidth(int column) const { return m_widths[static_cast<size_t>(column)]; }

  // IMailAddressListView
  void RowsChanged() override {
    // The canvas scrolls by its own row count, so it has to learn the model's before it is drawn
    // again.
    m_pCanvas->SetRowCount(static_cast<size_t>(m_model.GetRowCount()));
    m_pCanvas->Refresh();
    const CString& empty = m_model.GetEmptyText();
    if (empty.IsEmpty()) {
      m_pEmpty->Hide();
    } else {
      m_pEmpty->SetLabel(ToWx(empty));
      // The label is not in the sizer and is centred by hand, over the panel's whole client area:
      // 400 px wide with a label of 100 gives x = 150.
      const wxSize s = m_pEmpty->GetBestSize();
      const wxSize c = GetClientSize();
      m_pEmpty->SetSize((c.x - s.x) / 2, (c.y - s.y) / 2, s.x, s.y);
      m_pEmpty->Show();
    }
  }
  void RowChanged(int row) override { m_pCanvas->RefreshRow(static_cast<size_t>(row)); }
  // A row outside the model's range, such as -1 for none, is ignored. The count is handed over
  // first, because the visibility test and the scrolling work on the canvas's count, which may
  // still be that of an earlier fill. A row already visible does not move the list.
  void EnsureVisible(int row) override {
    if (row >= 0 && row < m_model.GetRowCount()) {
      m_pCanvas->SetRowCount(static_cast<size_t>(m_model.GetRowCount()));
      if (!m_pCanvas->IsRowVisible(static_cast<size_t>(row))) m_pCanvas->ScrollToRow(static_cast<size_t>(row));
    }
  }
  // wx counts nested Freeze calls and wants a Thaw for each. The IsFrozen tests make this a plain
  // switch instead: two calls with false freeze once, and a single true sets the drawing free.
  void SetRedraw(bool on) override {
    if (on && m_pCanvas->IsFrozen()) m_pCanvas->Thaw();
    if (!on && !m_pCanvas->IsFrozen()) m_pCanvas->Freeze();
  }
  void ShowFilterCount(bool filterOn, int count) override {
    if (filterCount) filterCount(filterOn, count);
  }
  void Beep() override { wxBell(); }

  CMailAddressListViewModel& Model() { return m_model; }
  void Command(UINT command) { m_command(command); }
  wxWindow* Canvas() const { return m_pCanvas; }
  // Set by the frame once the status bar exists; a count reported before that is dropped in
  // ShowFilterCount.
  std::function<void(bool, int)> filterCount;
  // Columns 1 to 6 in twips: 0 for one never stored, -1 for a flexible one. The frame fills both
  // arrays from the settings after the panel is made.
  std::array<int, 6> storedTwips{};
  std::array<int, 6> defaultTwips{};  // the settings' defaults of the above

 private:
  CMailAddressListViewModel& m_model;
  std::function<void(UINT)> m_command;
  wxHeaderCtrlSimple* m_pHeader;
  CListCanvas* m_pCanvas;
  wxStaticText* m_pEmpty;
  std::array<int, kSpamListColumnCount> m_widths{36, 100, 100, 100, 100, 100, 100};
  // The canvas's outer width at the last layout; -1 matches no real width, so the first paint lays
  // the columns out.
  int m_nLaidOutWidth = -1;
};

CListCanvas::CListCanvas(CListPanel* panel, wxWindow* parent)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS), m_pPanel(panel) {
  // wxAutoBufferedPaintDC requires this style: the background is left to OnPaint, which clears it
  // itself. wxWANTS_CHARS above lets Enter and Tab come to OnKey instead of being used for dialog
  // navigation.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_nRowHeight = std::max(GetCharHeight() + 6, kIconPx + 4);
  SetRowCount(0);
  Bind(wxEVT_PAINT, &CListCanvas::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CListCanvas::OnMouse, this);
  Bind(wxEVT_LEFT_DCLICK, &CListCanvas::OnMouse, this);
  Bind(wxEVT_RIGHT_DOWN, &CListCanvas::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &CListCanvas::OnKey, this);
}

void CListCanvas::OnPaint(wxPaintEvent&) {
  m_pPanel->FollowWidth();
  wxAutoBufferedPaintDC dc(this);
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  dc.SetBackground(wxBrush(window));
  dc.Clear();
  dc.SetFont(GetFont());
  const int width = GetClientSize().x;
  const size_t first = GetVisibleRowsBegin();
  // The canvas's count can be behind the model's until RowsChanged comes. The smaller end is taken
  // so that no row is read that the model no longer has.
  const size_t end = std::min(GetVisibleRowsEnd(), static_cast<size_t>(m_pPanel->Model().GetRowCount()));
  for (size_t row = first; row < end; ++row) {
    // The window scrolls by whole rows and the DC is not shifted, so y counts from the first
    // visible row: row 12 with row 10 on top and a height of 20 lies at 40.
    const int y = static_cast<int>(row - first) * m_nRowHeight;
    PaintRow(dc, static_cast<int>(row), wxRect(0, y, width, m_nRowHeight));
  }
}

// Draws one row from left to right. The background comes first over the full width, then each
// column inside its own clipping, so a long text cannot run into its neighbour.
void CListCanvas::PaintRow(wxDC& dc, int row, const wxRect& rect) {
  CMailAddressListViewModel& model = m_pPanel->Model();
  CMailAddressTreeNode* node = model.GetRowNode(row);
  const CRgb window = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  const CRgb text = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  const bool selected = model.IsSelected(row);
  const CSpamRowColours colours = ChooseSpamRowColours(node && node->m_nSyncMark, selected, window, text);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ToWx(colours.background)));
  dc.DrawRectangle(rect);
  const int margin = dc.GetTextExtent(L" ").x + 1;
  int x = rect.x;
  // The pieces of a text follow each other, each starting where the measured width of the one
  // before ends; the flag on a piece picks the first or the second colour. Clipping is removed at
  // the end, since wx would otherwise cut the next region down to what both share.
  auto drawPieces = [&](const std::vector<CCellPiece>& pieces, const wxRect& cell, CRgb first, CRgb second) {
    dc.SetClippingRegion(cell);
    int px = cell.x + margin;
    for (const CCellPiece& p : pieces) {
      dc.SetTextForeground(ToWx(p.first ? first : second));
      const wxString s = ToWx(p.text);
      dc.DrawText(s, px, cell.y + (cell.height - dc.GetCharHeight()) / 2);
      px += dc.GetTextExtent(s).x;
    }
    dc.DestroyClippingRegion();
  };
  // A row without a node is the placeholder of a new entry. It has no m_pEntry to read, so it gets
  // its untitled text in the address column and the drawing ends before the reference below.
  if (!node) {
    const wxRect cell(rect.x + m_pPanel->ColumnWidth(0), rect.y, m_pPanel->ColumnWidth(1), rect.height);
    drawPieces({CCellPiece{kSpamEditorUntitledAddress, true}}, cell, colours.text, colours.text);
    return;
  }
  const CSpamMail& entry = *node->m_pEntry;
  // The limit is compared with the update time of column 3 further down, which changes colour once
  // it has expired.
  const CTime limit = SpamCleanUpLimitForPaint(true, CSpamMailArray::GetSpamCleanUpLimitTime());
  for (int c = 0; c < kSpamListColumnCount; ++c) {
    const wxRect cell(x, rect.y, m_pPanel->ColumnWidth(c), rect.height);
    x += cell.width;
    switch (c) {
      case 0: {
        const CSpamRowIcons icons = ComputeSpamRowIcons(entry, node->m_nSyncMark != 0);
        static const UINT kStates[] = {266, 267, 269, 578};
        static const UINT kStatesTrash[] = {266, 310, 483, 578};
        static const UINT kImages[] = {277, 278, 283, 284, 489, 270};
        static const UINT kImagesTrash[] = {480, 481, 481, 481, 490, 479};
        // States above 4 are the states 1 to 4 with icon 265 on top: 6 gives 6 - 4 - 1 = 1, so
        // 267, or 310 for an entry set to trash, with 265 over it. State 1 draws nothing, and the
        // index is used for states above 1 alone.
        const int state = (icons.state > 4 ? icons.state - 4 : icons.state) - 1;
        if (icons.state > 1) {
          dc.DrawBitmap(Icon(icons.trashSet ? kStatesTrash[state] : kStates[state]), cell.x + 1, cell.y + 2, true);
          if (icons.state > 4) dc.DrawBitmap(Icon(265), cell.x + 1, cell.y + 2, true);
        }
        // The clamp keeps the index inside both tables whatever the model answers. The overlay
        // below goes onto the same spot, so it must be drawn after the picture.
        const int image = std::clamp(icons.image, 0, 4);
        dc.DrawBitmap(Icon(icons.trashSet ? kImagesTrash[image] : kImages[image]), cell.x + kIconPx + 3, cell.y + 2,
                      true);
        if (icons.overlay) dc.DrawBitmap(Icon(icons.trashSet ? 479 : 270), cell.x + kIconPx + 3, cell.y + 2, true);
        break;
      }
      case 1:
        drawPieces(SplitAddressCell(entry.m_strEditorText1), cell, colours.text,
                   selected ? kSpamSelectedAddressSecondary : colours.secondary);
        break;
      case 4:
      case 5: {
        // The host and IP columns are coloured alike, but by different levels: the host's
        // similarity for column 4, the address's prefix level for column 5. The cell's own
        // background has to be painted before the text, over the row's.
        const int level = c == 4 ? entry.m_Host.m_nSimilarityLevel : entry.m_Host.m_Address.m_nPrefixLevel;
        const CSimilarityCellColours sc = SimilarityCellColours(level, model.IsColouring(), colours);
        dc.SetBrush(wxBrush(ToWx(sc.background)));
        dc.DrawRectangle(cell);
        if (c == 4) {
          drawPieces(SplitHostCell(entry.m_Host.m_strHost, 0, entry.m_Host.m_strHost.GetLength()), cell, sc.first,
                     sc.second);
        } else {
          drawPieces(SplitIpCell(entry), cell, sc.first, sc.second);
        }
        break;
      }
      default: {
        CString value;
        if (c == 2) value = entry.GetCountText();
        if (c == 3) value = entry.GetUpdateTimeText();
        if (c == 6) value = entry.m_strComment;
        const CRgb colour = (c == 3 && IsSpamUpdateTimeExpired(entry, limit)) ? kSpamExpiredTime : colours.text;
        if (SpamListColumn(c).rightAligned) {
          // drawPieces starts at the left edge, so a right-aligned value is measured and placed
          // here: its end stands one margin inside the cell. It needs the same clipping as the
          // other cells.
          const int w = dc.GetTextExtent(ToWx(value)).x;
          dc.SetClippingRegion(cell);
          dc.SetTextForeground(ToWx(colour));
          dc.DrawText(ToWx(value), cell.GetRight() - margin - w, cell.y + (cell.height - dc.GetCharHeight()) / 2);
          dc.DestroyClippingRegion();
        } else {
          drawPieces({CCellPiece{value, true}}, cell, colour, colour);
        }
        break;
      }
    }
  }
}

// Takes left clicks, double clicks and right clicks. The selection is settled first and the popup
// opened after it, so the popup's commands and their enabled states fit the rows shown as
// selected.
void CListCanvas::OnMouse(wxMouseEvent& e) {
  SetFocus();
  CMailAddressListViewModel& model = m_pPanel->Model();
  const int hit = VirtualHitTest(e.GetY());
  // A click below the last row, or on a row the model no longer has, becomes -1 and counts as a
  // click on empty ground.
  const int row = (hit >= 0 && hit < model.GetRowCount()) ? hit : -1;
  if (e.LeftDClick()) {
    if (model.OnDoubleClick(row)) m_pPanel->Command(kCmdSpamProperties);
    return;
  }
  // On empty ground a left click clears the selection and a right click leaves it. Ctrl toggles
  // the row, and Shift selects from the focused row, if there is one. A right click on a row
  // already selected changes nothing, so that the popup can act on several rows; on another row it
  // selects that one first.
  if (row < 0) {
    if (!e.RightDown()) model.DeselectAll();
  } else if (e.ControlDown()) {
    model.ToggleRow(row);
  } else if (e.ShiftDown() && model.GetFocus() >= 0) {
    model.SelectRange(model.GetFocus(), row);
  } else if (!(e.RightDown() && model.IsSelected(row))) {
    model.SelectRow(row, true);
  }
  if (e.RightDown()) {
    // The list's popup, enabled by the list's rules.
    auto menus = LoadContextMenus();
    SetMenuIcons(*menus, 0, false);
    CIconPopupMenu* popup = menus->GetSubMenu(L"MailAddressListMenu");
    if (!popup) return;
    const bool trash = model.GetNode() && model.GetNode()->m_strName == kMailTreeTrashName;
    ShowSpamDeleteCommand(*popup, trash);
    for (const auto& item : popup->Items()) {
      if (item->IsSeparator()) continue;
      const CSpamCommandState state = model.GetCommandState(item->m_nId);
      popup->EnableItem(item->m_nId, state.enabled);
      // A disabled item shows why, in brackets behind its text, when the model gives a reason.
      if (!state.enabled && !state.reason.IsEmpty()) {
        popup->AppendItemText(item->m_nId, L"（" + state.reason + L"）", true);
      }
    }
    std::unique_ptr<wxMenu> menu(BuildWxMenu(*popup, kIconPx));
    const int chosen = static_cast<int>(CommandFromWxMenuId(GetPopupMenuSelectionFromUser(*menu, e.GetPosition())));
    if (chosen > 0) m_pPanel->Command(static_cast<UINT>(chosen));
  }
}

// Keys with a command go to the frame like a menu choice; selecting is done on the model directly.
// A key not used here is skipped, so wx and the parent windows still get it.
void CListCanvas::OnKey(wxKeyEvent& e) {
  CMailAddressListViewModel& model = m_pPanel->Model();
  const int key = e.GetKeyCode();
  if (key == WXK_TAB) {
    e.Skip();
    return;
  }
  if (key == WXK_DELETE) {
    m_pPanel->Command(kCmdSpamDeleteToTrash);
  } else if (key == WXK_INSERT) {
    m_pPanel->Command(kCmdSpamNewEntry);
  } else if (key == WXK_RETURN) {
    m_pPanel->Command(kCmdSpamProperties);
  } else if (key == 'A' && e.ControlDown()) {
    model.SelectAll();
  } else if (key == WXK_DOWN || key == WXK_UP) {
    const int next = std::clamp(model.GetFocus() + (key == WXK_DOWN ? 1 : -1), 0, model.GetRowCount() - 1);
    if (model.GetRowCount() > 0) model.SelectRow(next, true);
  } else {
    e.Skip();
  }
}

// The spam log, read-only, at a line.
void ShowLogViewer(wxWindow* parent, const CString& path, const CString& findLine) {
  // The file is read whole as bytes, because the decoder has to see them before the encoding is
  // known. A file that cannot be opened gives no bytes and so an empty view; the message of the
  // refused encoding appears when there was something to read.
  std::ifstream in(CStringA(ToUtf8(path)).GetString(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const CEntryFileText text = DecodeEntryFileText(bytes);
  auto* frame = new wxFrame(parent, wxID_ANY, ToWx(CString(L"ログの表示 - ") + path), wxDefaultPosition,
                            parent->FromDIP(wxSize(720, 480)));
  frame->SetIcon(GetIconIcon(kIconTextEditor, 16));
  auto* stc = new wxStyledTextCtrl(frame);
  CString joined;
  for (const CString& line : text.lines) joined += line + L"\n";
  if (text.encoding == EntryFileEncoding::kRefused && !bytes.empty()) joined = L"（このファイルは読めません: " + text.error + L"）";
  // The text must go in before the control is made read-only, since a read-only control refuses
  // changes from the program too.
  stc->SetText(ToWx(joined));
  stc->SetReadOnly(true);
  if (!findLine.IsEmpty()) {
    const int pos = stc->FindText(0, stc->GetLength(), ToWx(findLine));
    if (pos >= 0) {
      stc->GotoPos(pos);
      stc->SetSelection(pos, pos + static_cast<int>(ToWx(findLine).length()));
    }
  }
  frame->Show();
}

}  // namespace

// --- the frame -----------------------------------------------------------------------

namespace {

// The menu's shown items, as the menu bar carries them.
void FillMenuBarMenu(wxMenu& menu, const CIconPopupMenu& popup) {
  // Hidden items are left out, which is how the menu bar shows one delete command of the two. The
  // menu therefore has to be filled again when the model's hidden item changes.
  for (const CIconMenuItem* item : popup.GetShownItems()) {
    if (item->IsSeparator()) {
      menu.AppendSeparator();
      continue;
    }
    // The two removal commands carry a check mark, set by the update handler of the frame. They
    // get no bitmap, which leaves that place to the mark.
    const bool check = item->m_nId == kCmdSpamRemovalOn || item->m_nId == kCmdSpamRemovalOff;
    auto* mi = new wxMenuItem(&menu, WxMenuIdFor(item->m_nId), ToWx(item->m_strText),
                              ToWx(SpamEditorCommandPrompt(item->m_nId).prompt), check ? wxITEM_CHECK : wxITEM_NORMAL);
    if (item->m_nIconId && !check) mi->SetBitmap(Icon(item->m_nIconId));
    menu.Append(mi);
  }
}

}  // namespace

// What the frame holds of its windows. The plain window pointers own nothing: wx destroys those
// windows with their parents. find and propDlg are null while no such box is open, and that null
// is tested throughout to decide whether to open one or raise it.
class CMailAddressEditorFrm::Impl {
 public:
  CMailAddressEditorEnv env;
  // The menu bar's model, its "編集(&E)" popup and that popup's wx menu,
  // which is filled again when the delete command changes.
  std::unique_ptr<CIconMenu> barModel;
  CIconPopupMenu* editModel = nullptr;
  wxMenu* editMenu = nullptr;
  // Tells for which node kind editMenu is filled now; false fits the constructor, which fills it
  // for a node other than the trash.
  bool editMenuForTrash = false;
  CString treeTip;  // the tree's tip at the mouse's last move
  CTreeCtrlWx* tree = nullptr;
  CListPanel* list = nullptr;
  wxSplitterWindow* splitter = nullptr;
  wxStatusBar* status = nullptr;
  // The bars' sizes: the application's toolbar metrics at a scale whose
  // row holds the embedded combo and spin at their least height.
  CWindowMetrics barMetrics;
  CExToolBar mainBar;
  CExToolBar filterBar;
  wxComboBox* keyword = nullptr;
  wxSpinCtrl* days = nullptr;
  wxTimer blinkTimer;
  CSpamFilterBlink blink;
  // False until Load has made the special nodes. The tree's handler and the entry points for other
  // windows return at once before that.
  bool loaded = false;
  std::function<int(wxDialog&)> dialogHook;
  CFindDlg* find = nullptr;  // the open find box, cleared by it
  std::unique_ptr<CSpamPropListOwner> propOwner;
  CSpamPropDlg* propDlg = nullptr;  // the open property dialog, cleared as it ends
};

CMailAddressEditorFrm::CMailAddressEditorFrm(CMailAddressEditorEnv env)
    : wxFrame(nullptr, wxID_ANY, ToWx(CString(kSpamEditorTitle))), m_pImpl(std::make_unique<Impl>()) {
  // Everything below reads the environment from m_pImpl, beginning with the document's host, and
  // the argument is empty after the move. The models then build on each other: the list on the
  // document, the property owner on both, the filter bar on the list.
  m_pImpl->env = std::move(env);
  m_pDoc = std::make_unique<CMailAddressEditorDoc>(*m_pImpl->env.host);
  m_pList = std::make_unique<CMailAddressListViewModel>(*m_pDoc);
  m_pImpl->propOwner = std::make_unique<CSpamPropListOwner>(*m_pDoc, *m_pList);
  m_pImpl->propOwner->SetWarningBox([this](const CString& text) {
    // Over the property dialog, as its own box: its close and the
    // program's exit end it.
    if (m_pImpl->propDlg) {
      m_pImpl->propDlg->MessageBox(text, L"Quillon", MB_OK | MB_ICONWARNING);
      return;
    }
    wxMessageDialog box(this, ToWxBoxText(text), L"Quillon", wxOK | wxICON_WARNING);
    RunDialog(box);
  });
  const CSpamWindowState& state = m_pImpl->env.state;
  m_pBar = std::make_unique<CSpamFilterBarModel>(*m_pList, state.visibleSameness);
  m_pBar->LoadHistory(state.keyword, state.history);
  m_pList->SetInsertTop(state.insertTop);
  m_pList->SetSort(state.sort);
  Impl& d = *m_pImpl;
  SetIcon(GetIconIcon(580, 16));
  const CSpamWindowSize size = DefaultSpamWindowSize(96);
  // A stored size counts when both sides are above 0. Otherwise the default for 96 DPI, 1056 x
  // 672, is scaled to the window's own DPI by FromDIP.
  SetSize(state.width > 0 && state.height > 0 ? wxSize(state.width, state.height)
                                              : FromDIP(wxSize(size.width, size.height)));

  // Menu bar.
  auto* bar = new wxMenuBar;
  d.barModel = LoadSpamEditorMenuBar();
  for (const auto& popup : d.barModel->Popups()) {
    auto* menu = new wxMenu;
    if (popup->FindItem(kCmdSpamDeleteToTrash)) {
      // The delete command follows the node shown; the root is at first.
      ShowSpamDeleteCommand(*popup, false);
      d.editModel = popup.get();
      d.editMenu = menu;
    }
    FillMenuBarMenu(*menu, *popup);
    if (popup->GetTitle() == kSpamEditorHelpTitle) menu->Append(WxMenuIdFor(kCmdSpamHelp), L"ヘルプ");
    bar->Append(menu, ToWx(popup->GetTitle()));
  }
  SetMenuBar(bar);

  // The two toolbars, one below the other.
  d.barMetrics = CurrentWindowMetrics();
  // barMetrics is a copy, so raising its scale to at least 150 leaves the application's own
  // metrics alone. Both bars get a pointer to it, which is why it is kept beside them.
  d.barMetrics.UpdateViewMetrics(std::max(d.barMetrics.m_nToolbarScale, 150));
  d.mainBar.SetMetrics(&d.barMetrics);
  d.filterBar.SetMetrics(&d.barMetrics);
  d.mainBar.CreateBar(this);
  // The two tables run in step: icon i belongs to button i, and 0 is a separator in both. A new
  // button needs an entry at the same place in each. The check style goes by position, for the
  // first three, so a button put in front of them shifts it.
  const UINT mainButtons[] = {kCmdSpamExpandAll, kCmdSpamRemovalOn, kCmdSpamRemovalOff, 0, kCmdSpamImport,
                              kCmdSpamExport, 0, kCmdSpamOptions, kCmdSpamJumpToLog, 0, kCmdSpamNewEntry,
                              kCmdSpamBulkRegist, kCmdSpamDeleteToTrash, 0, kCmdSpamUndo, kCmdSpamRedo};
  const UINT mainIcons[] = {146, 253, 254, 0, 251, 252, 0, 214, kIconTextEditor, 0, 271, 503, 229, 0, 234, 235};
  for (size_t i = 0; i < std::size(mainButtons); ++i) {
    if (!mainButtons[i]) {
      d.mainBar.AddSeparator();
      continue;
    }
    const bool check = i < 3;
    d.mainBar.AddIconButton(mainIcons[i], mainButtons[i], check ? kTbStyleCheck : 0, kTbStateEnabled);
    d.mainBar.SetCommandPrompt(mainButtons[i], SpamEditorCommandPrompt(mainButtons[i]).prompt);
  }
  d.filterBar.CreateBar(this);
  d.filterBar.GetWindow()->Move(0, d.mainBar.GetBarHeight());
  d.filterBar.AddIconButton(477, kCmdSpamFind, 0, kTbStateEnabled);
  d.filterBar.AddSeparator();
  // This button has no picture and the separator style: it just holds a place under the command
  // 227. EmbedControl finds it by that id further down and puts the keyword field there; 228 does
  // the same for the days.
  d.filterBar.AddButton(wxBitmap(), kCmdKeywordBar, kTbStyleSep, kTbStateEnabled);
  d.filterBar.AddIconButton(368, kCmdKeywordFilter, kTbStyleCheck, kTbStateEnabled);
  d.filterBar.AddSeparator();
  d.filterBar.AddButton(wxBitmap(), kCmdDaysBar, kTbStyleSep, kTbStateEnabled);
  d.filterBar.AddIconButton(369, kCmdDaysFilter, kTbStyleCheck, kTbStateEnabled);
  d.filterBar.AddSeparator();
  d.filterBar.AddIconButton(370, kCmdColouring, kTbStyleCheck,
                            kTbStateEnabled | (m_pBar->ColouringChecked() ? kTbStateChecked : 0));
  // The similar filter can be used while the colouring is on; RunCommand renews this state when
  // the colouring is switched.
  d.filterBar.AddIconButton(371, kCmdSimilarFilter, kTbStyleCheck, m_pBar->SimilarEnabled() ? kTbStateEnabled : 0);
  d.filterBar.AddSeparator();
  d.filterBar.AddIconButton(500, kCmdSyncFilter, kTbStyleCheck, kTbStateEnabled);
  for (UINT c : {kCmdSpamFind, kCmdKeywordFilter, kCmdDaysFilter, kCmdColouring, kCmdSimilarFilter, kCmdSyncFilter}) {
    d.filterBar.SetCommandPrompt(c, SpamEditorCommandPrompt(c).prompt);
  }
  auto* keywordHost = new wxPanel(d.filterBar.GetWindow(), wxID_ANY);
  keywordHost->SetBackgroundColour(*wxWHITE);
  d.keyword = new wxComboBox(keywordHost, 1336, L"", wxDefaultPosition, FromDIP(wxSize(180, -1)), 0, nullptr,
                             wxTE_PROCESS_ENTER);
  d.keyword->SetToolTip(L"検索キーワードを入力");
  for (const CString& k : m_pBar->History()) d.keyword->Append(ToWx(k));
  d.keyword->ChangeValue(ToWx(m_pBar->StoredKeyword()));
  keywordHost->SetClientSize(d.keyword->GetSize());
  d.filterBar.EmbedControl(kCmdKeywordBar, keywordHost, 1336);
  auto* daysHost = new wxPanel(d.filterBar.GetWindow(), wxID_ANY);
  daysHost->SetBackgroundColour(*wxWHITE);
  d.days = new wxSpinCtrl(daysHost, 1302, L"1", wxDefaultPosition, FromDIP(wxSize(120, -1)), wxSP_ARROW_KEYS |
                          wxTE_PROCESS_ENTER, 1, 1825, 1);
  d.days->SetToolTip(L"更新日時が何日前までかを指定");
  daysHost->SetClientSize(d.days->GetSize());
  d.filterBar.EmbedControl(kCmdDaysBar, daysHost, 1302);

  // Splitter, tree and list below the bars.
  const int top = d.mainBar.GetBarHeight() + d.filterBar.GetBarHeight();
  d.splitter = new wxSplitterWindow(this, wxID_ANY, wxPoint(0, top), wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D);
  d.tree = new CTreeCtrlWx(d.splitter);
  d.list = new CListPanel(d.splitter, *m_pList, [this](UINT c) { RunCommand(c); });
  // The font must be set before the widths below are measured, because GetTextExtent answers for
  // the font the tree has at that moment.
  ApplyFont(false);
  // 21 digit widths, or what the longest special name needs, so that the
  // names show whole.
  const int treeWidth = SpamTreePaneWidth(state.treeWidth, state.treeWidthDefault, d.tree->GetTextExtent(L"9").x,
                                          d.tree->GetTextExtent(L"すべてのドメイン  (00000)").x + 2 * kIconPx + 24);
  // These come after ApplyFont, whose LayoutColumns may have written widths back into storedTwips;
  // the settings' values have to replace them before the list is laid out for showing.
  d.list->storedTwips = state.columnTwips;
  d.list->defaultTwips = state.columnTwipsDefault;
  d.splitter->SplitVertically(d.tree, d.list, treeWidth);
  d.splitter->SetMinimumPaneSize(40);
  // The bars are placed by hand, so the splitter is too: it takes what is left below them. The
  // height stops at 0 in a window lower than the bars: 50 px with bars of 80 gives 0, not -30.
  // Skip lets the frame place its status bar.
  Bind(wxEVT_SIZE, [this, top](wxSizeEvent& e) {
    const wxSize c = GetClientSize();
    m_pImpl->splitter->SetSize(0, top, c.x, std::max(0, c.y - top));
    e.Skip();
  });

  // Status bar.
  d.status = CreateStatusBar(kSpamStatusPaneCount);
  const int digits = GetTextExtent(L"00000").x + 20;
  // Pane 0 takes the width left over (-1), pane 1 fits the filter notice, pane 2 the number of
  // entries found, panes 3 to 6 the counts and pane 7 the total.
  const int widths[kSpamStatusPaneCount] = {-1, GetTextExtent(ToWx(CString(kSpamFilterNoticeText))).x + 8,
                                            digits, digits, digits, digits, digits,
                                            GetTextExtent(L"000000件").x + 8};
  d.status->SetStatusWidths(kSpamStatusPaneCount, widths);
  // Called through ShowFilterCount with the filter's state and the number of rows found. With no
  // filter on, both panes are emptied.
  d.list->filterCount = [this](bool on, int count) {
    Impl& i = *m_pImpl;
    if (on) {
      CString n;
      n.Format(L"%d", count);
      i.status->SetStatusText(ToWx(n), 2);
    } else {
      i.status->SetStatusText(L"", 1);
      i.status->SetStatusText(L"", 2);
    }
    const CSpamFilterBlink::Step step = i.blink.OnFilterCount(on);
    // A shot still waiting from an earlier fill is dropped first. The step names a timer while a
    // filter is on; with none it is 0, the timer stays stopped and the blinking ends.
    i.blinkTimer.Stop();
    if (step.timer) i.blinkTimer.StartOnce(static_cast<int>(step.delayMs));
  };
  d.blinkTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    Impl& i = *m_pImpl;
    // One wxTimer stands for the model's two. What the pane shows tells whose turn it is: an empty
    // pane is due to be shown, a filled one to be hidden. Each step then starts the wait for the
    // next.
    const CSpamFilterBlink::Step step = i.blink.OnTimer(i.blink.PaneText().IsEmpty() ? CSpamFilterBlink::kTimerShow
                                                                                     : CSpamFilterBlink::kTimerHide);
    i.status->SetStatusText(ToWx(i.blink.PaneText()), 1);
    if (step.timer) i.blinkTimer.StartOnce(static_cast<int>(step.delayMs));
  });

  m_pDoc->Tree().SetControl(d.tree);
  d.tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
    Impl& i = *m_pImpl;
    // A selection the model makes through SelectItem is already being worked on there, and before
    // Load there are no nodes to find. What remains is a choice by the user.
    if (i.tree->Selecting() || !i.loaded) return;
    const MailTreeItem item = reinterpret_cast<MailTreeItem>(e.GetItem().GetID());
    CMailAddressTree& t = m_pDoc->Tree();
    CMailAddressTreeNode* node = NodeOfItem(t, item);
    if (!node) return;
    wxBusyCursor wait;
    t.SetCurrent(nullptr);
    t.SelectTreeNode(node);
    SyncDeleteCommand();
    // The find box's title names the node searched.
    if (i.find) i.find->SetTitle(ToWx(SpamFindDialogTitle(*node)));
  });
  // The tooltip, on every move of the mouse: over an item's icon or
  // label, the domain tables' words next to the root and under jp (none
  // for the other items); elsewhere none. The control asks for an item's
  // tip (and sets it) as the mouse enters its row, after the move's own
  // handler below: it gets the same answer.
  d.tree->Bind(wxEVT_TREE_ITEM_GETTOOLTIP, [this](wxTreeEvent& e) {
    if (m_pImpl->treeTip.IsEmpty()) {
      e.Veto();
      return;
    }
    e.SetToolTip(ToWx(m_pImpl->treeTip));
  });
  d.tree->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    e.Skip();
    CTreeCtrlWx* tree = m_pImpl->tree;
    int flags = 0;
    const wxTreeItemId over = tree->HitTest(e.GetPosition(), flags);
    CString tip;
    if (over.IsOk() &&
        (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON))) {
      const MailTreeItem item = reinterpret_cast<MailTreeItem>(over.GetID());
      if (CMailAddressTreeNode* node = NodeOfItem(m_pDoc->Tree(), item)) tip = MailTreeNodeTip(*node);
    }
    m_pImpl->treeTip = tip;
    if (tip.IsEmpty()) {
      if (tree->GetToolTip()) tree->UnsetToolTip();
    } else if (tree->GetToolTipText() != ToWx(tip)) {
      // The words are set when they differ from those shown, so that moving within one item does
      // not set the same tip again and again.
      tree->SetToolTip(ToWx(tip));
    }
  });
  d.keyword->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { RunCommand(kCmdKeywordBar); });
  d.keyword->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    if (m_pBar->OnKeywordChosen(FromWx(m_pImpl->keyword->GetValue()))) m_pList->RefreshKeepSelection();
  });
  d.days->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { RunCommand(kCmdDaysBar); });
  d.days->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { RunCommand(kCmdDaysBar); });

  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    // An id that is none of the mapped menu ids gives 0 and is then taken as the command itself.
    const UINT command = CommandFromWxMenuId(e.GetId());
    RunCommand(command ? command : static_cast<UINT>(e.GetId()));
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { RunCommand(static_cast<UINT>(e.GetId())); });
  // The hook sees a key before the focused control does. What is handled returns without Skip and
  // goes no further; Ctrl with Tab and the other keys are passed on.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    Impl& i = *m_pImpl;
    if (e.GetKeyCode() == WXK_TAB && !e.ControlDown()) {
      wxWindow* focus = FindFocus();
      const SpamPane pane = focus == i.tree ? SpamPane::kTree
                            : (focus && (focus == i.list->Canvas() || i.list->IsDescendant(focus))) ? SpamPane::kList
                                                                                                    : SpamPane::kOther;
      const SpamPane target = SpamTabTarget(pane);
      if (target == SpamPane::kList) i.list->Canvas()->SetFocus();
      if (target == SpamPane::kTree) i.tree->SetFocus();
      // SpamTabTarget knows the two panes and gives no target elsewhere. From the two fields of
      // the filter bar Tab goes to the list; from any other place it is swallowed by the return
      // below.
      if (pane == SpamPane::kOther && (focus == i.keyword || focus == i.days)) i.list->Canvas()->SetFocus();
      return;
    }
    if (e.GetKeyCode() == 'F' && e.ControlDown()) {
      RunCommand(kCmdSpamFind);
      return;
    }
    if (e.GetKeyCode() == WXK_F3) {
      // With the find box open F3 repeats the box's own search. Without it, the text of the filter
      // bar's keyword field is searched, brought to half width and upper case as FindInList does;
      // Shift turns the direction in both cases.
      if (i.find) {
        i.find->Search(e.ShiftDown() ? kFindPrev : kFindNext, false, TRUE);
        return;
      }
      CString text;
      ToHalfWidthUpper(FromWx(i.keyword->GetValue()), text);
      m_pList->Search(!e.ShiftDown(), SpamFindAgainFlags(kSpamSearchDefaultFlags), text, false);
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (CSpamPropDlg* dlg = m_pImpl->propDlg) {
      if (e.CanVeto() && DecideSpamClose(true, false) == SpamCloseStep::kClosePropDlgOnly) {
        // The dialog closes first; the window stays.
        e.Veto();
        ClosePropDlg();
        return;
      }
      // Reached when the close cannot be vetoed: the dialog is ended as cancelled, without asking
      // the user.
      dlg->EndDialog(wxID_CANCEL);
    }
    // The tree's state and the window's place are read while the windows still stand, so this has
    // to happen before the frame goes. The hooks of the environment are optional, and each is
    // tested before its call.
    const CStringArray lines = m_pDoc->CollectEnvLines();
    m_pDoc->SaveEnvFile(m_pImpl->env.envPath, lines);
    if (m_pImpl->env.storeState) m_pImpl->env.storeState(CurrentState());
    if (m_pImpl->env.reserveSave) {
      // The settings keys reserve their own save as they are stored.
      const DWORD bits = SpamCloseListSaveFlags(*m_pDoc);
      if (bits) m_pImpl->env.reserveSave(bits);
    }
    if (m_pImpl->env.closed) m_pImpl->env.closed();
    // Skip hands the event to wx's own handler, which destroys the frame; without it the window
    // would stay open after all was stored.
    e.Skip();
  });
  // wx asks this for menu items, when they are about to be shown or in idle time. Undo, redo,
  // removal and options are answered here, the bulk dialog and ids from 32000 by the list's rules,
  // and other ids keep their state. The toolbar buttons are set at the end of RunCommand instead.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const UINT id = CommandFromWxMenuId(e.GetId());
    if (id == 0) return;
    switch (id) {
      case kCmdSpamUndo:
        e.Enable(m_pDoc->CanUndo());
        break;
      case kCmdSpamRedo:
        e.Enable(m_pDoc->CanRedo());
        break;
      case kCmdSpamRemovalOn:
        e.Check(m_pImpl->env.removalOn);
        break;
      case kCmdSpamRemovalOff:
        e.Check(!m_pImpl->env.removalOn);
        break;
      case kCmdSpamOptions:
        e.Enable(m_pImpl->env.options != nullptr);
        break;
      default:
        if (id >= 32000 || id == kCmdSpamBulkRegist) e.Enable(m_pList->GetCommandState(id).enabled);
        break;
    }
  });
  // Centred without a stored place; in both cases inside the work area.
  if (state.posX == -1 || state.posY == -1) {
    CentreInWorkArea(this, GetParent());
  } else {
    MoveIntoWorkArea(this, {state.posX, state.posY});
  }
}

CMailAddressEditorFrm::~CMailAddressEditorFrm() {
  if (m_pImpl->propDlg) m_pImpl->propDlg->EndDialog(wxID_CANCEL);
  // The find box goes first: it clears its pointer here as it goes.
  delete m_pImpl->find;
  m_pImpl->blinkTimer.Stop();
  // The document outlives the tree window for a moment; without this it would still hold the
  // pointer to a control that DestroyChildren removes.
  m_pDoc->Tree().SetControl(nullptr);
  // The panes tell the models they go: they go while the models are whole.
  DestroyChildren();
  // In the reverse order of their making, since the bar refers to the list and the list to the
  // document. The destroyed hook comes last, when none of the three is left.
  m_pBar.reset();
  m_pList.reset();
  m_pDoc.reset();
  if (m_pImpl->env.destroyed) m_pImpl->env.destroyed();
}

CSpamWindowState CMailAddressEditorFrm::CurrentState() const {
  const Impl& d = *m_pImpl;
  // Starts from the state the window was opened with, so whatever is not read below, such as the
  // insert position, goes back as it came.
  CSpamWindowState s = d.env.state;
  // The restored rectangle: a maximised or iconised window keeps the last.
  if (!IsMaximized() && !IsIconized()) {
    const wxRect r = GetRect();
    s.posX = r.x;
    s.posY = r.y;
    s.width = r.width;
    s.height = r.height;
  }
  s.treeWidth = d.splitter->GetSashPosition();
  // Without a laid-out list the widths say nothing, and the opening ones stay.
  if (d.list->ColumnWidth(1) > 0 && d.list->Canvas()->GetClientSize().x > 0) {
    // Flexible columns stay flexible; the others keep what they show.
    for (int c = 1; c <= 6; ++c) {
      const size_t i = static_cast<size_t>(c - 1);
      s.columnTwips[i] = d.list->storedTwips[i] == -1 ? -1 : PixelsToTwips(d.list->ColumnWidth(c), 96);
    }
  }
  s.sort = m_pList->Sort();
  s.visibleSameness = m_pBar->ColouringChecked();
  s.keyword = m_pBar->StoredKeyword();
  s.history = m_pBar->History();
  return s;
}

wxWindow* CMailAddressEditorFrm::TreeWindow() const { return m_pImpl->tree; }

// Used by the constructor, without redrawing, and for a later change of font. Without a font
// source the default description is used; when no font can be made from it, both panes keep what
// they have.
void CMailAddressEditorFrm::ApplyFont(bool redraw) {
  Impl& d = *m_pImpl;
  const CViewFontSpec spec = d.env.viewFont ? d.env.viewFont() : CViewFontSpec();
  wxFont font;
  if (!MakeViewFont(spec, font)) return;
  d.tree->SetFont(font);
  d.list->SetViewFont(font);
  if (redraw) {
    d.tree->Refresh();
    d.list->Refresh();
  }
}

bool CMailAddressEditorFrm::IsMainButtonEnabled(UINT command) const {
  return m_pImpl->mainBar.IsButtonEnabled(command);
}
wxWindow* CMailAddressEditorFrm::FindBox() const { return m_pImpl->find; }
wxWindow* CMailAddressEditorFrm::ListWindow() const { return m_pImpl->list->Canvas(); }

// The middle of a row in the canvas's client coordinates, or wxDefaultPosition for a row scrolled
// out of view or not in the list. With row 10 on top and a height of 20, row 12 gives y = 2 x 20 +
// 10 = 50.
wxPoint CMailAddressEditorFrm::ListRowPoint(int row) const {
  auto* canvas = static_cast<CListCanvas*>(m_pImpl->list->Canvas());
  const int first = static_cast<int>(canvas->GetVisibleRowsBegin());
  const int end = static_cast<int>(canvas->GetVisibleRowsEnd());
  if (row < first || row >= end || row >= m_pList->GetRowCount()) return wxDefaultPosition;
  return wxPoint(canvas->GetClientSize().x / 2, (row - first) * canvas->RowHeight() + canvas->RowHeight() / 2);
}

void CMailAddressEditorFrm::SyncDeleteCommand() {
  // The delete button carries the command of the node shown: complete
  // removal in the trash, to the trash elsewhere.
  const bool trash = m_pDoc->Tree().GetCurrent() == &m_pDoc->Tree().Trash();
  Impl& d = *m_pImpl;
  const UINT shown = SpamShownDeleteCommand(trash);
  // There is one delete button, found by the command it carries: the button with the command not
  // wanted now is given the other one. The prompt belongs to the command, so it is set anew.
  d.mainBar.SetButtonId(SpamShownDeleteCommand(!trash), shown);
  d.mainBar.SetCommandPrompt(shown, SpamEditorCommandPrompt(shown).prompt);
  // The menu is emptied and filled again when the kind of node changes, not at each change of
  // node.
  if (d.editModel && d.editMenu && d.editMenuForTrash != trash) {
    d.editMenuForTrash = trash;
    ShowSpamDeleteCommand(*d.editModel, trash);
    while (d.editMenu->GetMenuItemCount() > 0) d.editMenu->Destroy(d.editMenu->FindItemByPosition(0));
    FillMenuBarMenu(*d.editMenu, *d.editModel);
  }
}

void CMailAddressEditorFrm::SetStatusText0(const CString& text) { m_pImpl->status->SetStatusText(ToWx(text), 0); }

// For a change made outside this window: the texts and buttons follow, but setRemoval is not
// called, so the change is not reported back to where it came from. The same state again does
// nothing.
void CMailAddressEditorFrm::SetSpamRemovalState(bool on) {
  if (m_pImpl->env.removalOn == on) return;
  m_pImpl->env.removalOn = on;
  SetStatusText0(SpamEditorIdleText(false, 0, on));
  RunCommand(0);
}

void CMailAddressEditorFrm::SyncWithMail(const std::unordered_set<const CSpamMail*>& matched) {
  if (!m_pImpl->loaded) return;
  m_pList->MarkEntriesOfMail(matched);
}

void CMailAddressEditorFrm::ExtractEntriesOfMail(const std::unordered_set<const CSpamMail*>& matched) {
  if (!m_pImpl->loaded) return;
  SpamExtractEntriesOfMail(*m_pDoc, *m_pList, *m_pBar, matched);
  SyncDeleteCommand();
  // Command 0 matches no case; it runs just the closing lines of RunCommand, which here press the
  // sync button that the model has turned on.
  RunCommand(0);
}

void CMailAddressEditorFrm::UpdateStatusCounts() {
  CSpamMailArray& spam = m_pDoc->SpamList();
  const auto panes = SpamStatusCountPanes({spam.GetBlackCount(), spam.GetWhiteCount(), spam.GetActionCount(),
                                           spam.CountPendingPatternEntries(), static_cast<int>(spam.GetSize())});
  // The five texts belong to panes 3 to 7, hence the shift by 3; the counts must be given in the
  // order of CSpamStatusCounts.
  for (size_t i = 0; i < panes.size(); ++i) {
    m_pImpl->status->SetStatusText(ToWx(panes[i].text), static_cast<int>(i) + 3);
  }
}

// Runs when the first-show command is posted, not in the constructor. The order matters: the
// special nodes must exist before loaded opens the handlers and before LoadView fills the tree,
// and the buttons are set once the current node is known. Show comes at the end, when there is
// something to see.
void CMailAddressEditorFrm::Load() {
  Impl& d = *m_pImpl;
  SetTitle(ToWx(CString(kSpamEditorTitle)));
  SetStatusText0(kSpamEditorLoadingText);
  m_pDoc->Tree().InitSpecialNodes();
  d.loaded = true;
  m_pDoc->LoadView(d.env.envPath);
  UpdateStatusCounts();
  SetStatusText0(SpamEditorIdleText(false, 0, d.env.removalOn));
  // Every command's state as the loaded window has it: nothing to undo
  // yet, the delete command of the node selected.
  SyncDeleteCommand();
  RunCommand(0);
  d.list->LayoutColumns();
  d.tree->SetFocus();
  Show();
  const wxRect r = GetRect();
  SysAndUserLog("< CMailAddressEditorFrm::Load() - %d entries, %dx%d at %d,%d, tree %d wide",
                static_cast<int>(m_pDoc->SpamList().GetSize()), r.width, r.height, r.x, r.y,
                d.splitter->GetSashPosition());
}

// Commands posted by other parts of the program. 609 brings the counts and rows up to date, 610
// puts the idle text back, and whatever has no branch here is run as an ordinary command.
void CMailAddressEditorFrm::OnPostedCommand(UINT command, LPARAM) {
  if (command == kCmdSpamWndFirstShow) {
    Load();
  } else if (command == 609) {
    UpdateStatusCounts();
    m_pImpl->list->RowsChanged();
  } else if (command == 610) {
    SetStatusText0(SpamEditorIdleText(false, 0, m_pImpl->env.removalOn));
  } else if (command == kCmdSpamPatternSpaceNotice) {
    ShowPatternSpaceNotice();
  } else {
    RunCommand(command);
  }
}

void CMailAddressEditorFrm::ShowPatternSpaceNotice() {
  Impl& d = *m_pImpl;
  // The field is filled now because the search reads it again when the button is pressed; what the
  // user types there in the meantime is what gets searched.
  d.keyword->SetValue(ToWx(CString(kPatternSpaceKeyword)));
  // The box is the frame's: it goes with the window, and its search
  // finds no window once the window has gone.
  wxWeakRef<wxFrame> self(this);
  auto* box = new CCountdownMsgBox(this, PatternSpaceNoticeContent([self] {
    if (auto* frame = dynamic_cast<CMailAddressEditorFrm*>(self.get())) frame->SearchPatternSpace();
  }));
  if (d.env.keepNoticeBox) d.env.keepNoticeBox(box);
  box->CreateModeless();
  SysAndUserLog("CMailAddressEditorFrm - the pattern-space notice shown");
}

void CMailAddressEditorFrm::SearchPatternSpace() {
  if (!m_pImpl->loaded) return;
  if (SpamSearchPatternSpace(*m_pDoc, *m_pBar, FromWx(m_pImpl->keyword->GetValue()))) m_pList->RefreshKeepSelection();
  // The search goes through the root, so a delete command that stood for the trash has to change
  // back.
  SyncDeleteCommand();
  RunCommand(0);
  SysAndUserLog("CMailAddressEditorFrm - the pattern-space search: %d entries shown", m_pList->GetRowCount());
}

// The format must hold one %d. The space in front matches the idle text, which begins with one as
// well.
void CMailAddressEditorFrm::ShowCountMessage(const wchar_t* format, int count) {
  CString text;
  text.Format(format, count);
  SetStatusText0(CString(L" ") + text);
}

// Selects the node of the entry's address, or the root when it has none, then the entry's row. A
// node already shown is not selected again. The row is looked for under the root: an entry that is
// not there leaves the selection as it is. entry must not be null.
void CMailAddressEditorFrm::ShowEntry(CSpamMail* entry) {
  CMailAddressTree& t = m_pDoc->Tree();
  CMailAddressTreeNode* node = m_pDoc->FindNodeForAddress(entry->m_strAddress);
  if (!node) node = &t.Root();
  if (node != t.GetCurrent()) t.SelectTreeNode(node);
  if (CMailAddressTreeNode* row = t.Root().FindEntryNode(entry, nullptr)) m_pList->SelectEntryRow(row);
  SyncDeleteCommand();
}

void CMailAddressEditorFrm::ShowEntryProperties(CSpamMail* entry, bool justAdded) {
  ShowEntry(entry);
  // The dialog works on the list's selection, so it opens when ShowEntry has left exactly one row
  // selected and no other property dialog is open.
  if (m_pImpl->propDlg || m_pList->GetSelectedCount() != 1) return;
  OpenProperties(-1, justAdded);
}

// Carries out what the mail windows offer. 198 adds an entry and opens its properties, 178 adds it
// without them, 176 opens the properties of an existing entry, 540 selects its row and 179 removes
// it. Each way ends in RunCommand(0), since undo may have become possible.
void CMailAddressEditorFrm::OnOfferedCommand(UINT command, UINT_PTR entryId, const CSpamSourceInfo& info) {
  if (!m_pImpl->loaded) return;
  CSpamMailArray& spam = m_pDoc->SpamList();
  // An entry id other than 0 decides alone, even when it finds nothing. Without one the address is
  // looked up in lower case, \"ABC\" as \"abc\"; an empty address gives null, and the command does
  // nothing.
  auto target = [&]() -> CSpamMail* {
    if (entryId) return spam.FindByEntryId(entryId);
    if (info.m_strAddress.IsEmpty()) return nullptr;
    CString lower(info.m_strAddress);
    lower.MakeLower();
    return spam.FindDuplicate(lower, false, nullptr);
  };
  switch (command) {
    case 198:
      // With an entry's property dialog open the offer goes into it: the
      // address of an add by address, else the patterns.
      if (CSpamPropDlg* dlg = m_pImpl->propDlg) {
        if (info.m_nCommand == kSpamAddAddress)
          dlg->SetAddressText(info);
        else
          dlg->AddPatternsFromEntry(info);
        dlg->Raise();
        break;
      }
      [[fallthrough]];
    case 178: {
      // The record is a copy; its mail may be gone by now.
      CSpamSourceInfo source = info;
      source.m_pMail = nullptr;
      CSpamMail* entry = SpamAddFromSource(*m_pDoc, source, true, 0);
      // Null means that the address was empty or already has a plain entry; then neither the
      // counts nor the message change.
      if (!entry) break;
      m_pDoc->StartSpamUpdate();
      UpdateStatusCounts();
      if (m_pImpl->env.linkMail) m_pImpl->env.linkMail(entry->GetEntryId());
      ShowCountMessage(L"%d件追加しました", 1);
      if (command == 198) ShowEntryProperties(entry, true);
      break;
    }
    case 176:
      if (CSpamMail* entry = target()) ShowEntryProperties(entry);
      break;
    case 540:
      if (CSpamMail* entry = target()) ShowEntry(entry);
      break;
    case 179:
      if (CSpamMail* entry = target()) {
        if (RemoveJudgingEntries({entry}) > 0) break;
      }
      break;
    default:
      break;
  }
  RunCommand(0);
}

// Before Load nothing is added and 0 is returned. Later the message appears even when every sender
// was in the list already, with 0 as its number.
int CMailAddressEditorFrm::AddCheckedSenders(const std::vector<CSpamSourceInfo>& senders, int type) {
  if (!m_pImpl->loaded) return 0;
  const int added = SpamAddCheckedSenders(*m_pDoc, *m_pList, senders, type);
  UpdateStatusCounts();
  ShowCountMessage(L"%d件追加しました", added);
  RunCommand(0);
  return added;
}

// Also serves command 179, with a list of one. The message gives the number really removed, which
// can be lower than the number asked for.
int CMailAddressEditorFrm::RemoveJudgingEntries(const std::vector<CSpamMail*>& entries) {
  if (!m_pImpl->loaded) return 0;
  const int removed = SpamRemoveJudgingEntries(*m_pDoc, entries);
  UpdateStatusCounts();
  ShowCountMessage(L"%d件削除しました", removed);
  RunCommand(0);
  return removed;
}

// The search itself runs on the text in half width and upper case, but the letters test takes the
// text as typed: \"abc\" can count as a whole word, \"abc1\" cannot. The direction is taken from
// the flags first, and just the place and new-text flags are passed on.
void CMailAddressEditorFrm::FindInList(const CString& raw, UINT flags) {
  // Whole words only when the box says so and the text is all letters.
  const CFindDlgContext context = FindDlgContextOf(kFindKindSpam);
  const bool except = context.settings && context.settings->m_bExceptInAlpabetPhrase;
  CString text;
  ToHalfWidthUpper(raw, text);
  m_pList->Search(!(flags & kFindPrev), flags & (kFindPlaceMask | kFindNewText), text,
                  except && IsAsciiAlphaOnly(raw));
}

// The one place where commands are carried out. A case must leave by break and not by return,
// because the lines after the switch set the buttons for every command, and callers use
// RunCommand(0) for those lines alone.
void CMailAddressEditorFrm::RunCommand(UINT command) {
  Impl& d = *m_pImpl;
  auto refill = [this](bool needed) {
    if (needed) m_pList->RefreshKeepSelection();
  };
  switch (command) {
    case kCmdSpamClose:
      // This runs the close handler, which may refuse. wx deletes a closed frame later, in idle
      // time, so the lines after the switch still find it whole.
      Close();
      break;
    case kCmdSpamUndo:
      m_pDoc->OnUndo();
      UpdateStatusCounts();
      break;
    case kCmdSpamRedo:
      m_pDoc->OnRedo();
      UpdateStatusCounts();
      break;
    case kCmdSpamDelete:
    case kCmdSpamDeleteToTrash:
      // The state is asked again here, since the Delete key and the toolbar send the command
      // without asking. Both delete commands go to the same OnDelete.
      if (m_pList->GetCommandState(command).enabled) m_pList->OnDelete();
      UpdateStatusCounts();
      break;
    case kCmdSpamRestore:
      if (m_pList->GetCommandState(command).enabled) m_pList->OnRestoreFromTrash();
      UpdateStatusCounts();
      break;
    case kCmdSpamDuplicate:
      if (m_pList->GetCommandState(command).enabled) m_pList->OnDuplicate();
      UpdateStatusCounts();
      break;
    case kCmdSpamSelectAll:
      m_pList->SelectAll();
      break;
    case kCmdSpamImport: {
      wxFileDialog dlg(this, L"インポート", L"", L"", L"テキスト(*.txt)|*.txt|すべてのファイル (*.*)|*.*",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      if (dlg.ShowModal() != wxID_OK) break;
      const CEntryFileResult r = m_pDoc->ImportFile(FromWx(dlg.GetPath()));
      if (!r.ok) wxMessageBox(ToWx(r.error), L"Quillon", wxOK | wxICON_WARNING, this);
      UpdateStatusCounts();
      break;
    }
    case kCmdSpamExport:
    case kCmdSpamExportSelection: {
      const bool selection = command == kCmdSpamExportSelection;
      wxFileDialog dlg(this, selection ? L"選択エクスポート" : L"エクスポート", L"", L"",
                       L"テキスト(*.txt)|*.txt|すべてのファイル (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dlg.ShowModal() != wxID_OK) break;
      // The selection reaches the document through its export list. It is collected after a file
      // has been chosen, so a cancelled dialog leaves nothing behind, and the list is emptied
      // after the export whether that worked or not.
      if (selection) m_pList->CollectSelectionExport();
      const CEntryFileResult r = m_pDoc->ExportEntries(FromWx(dlg.GetPath()), selection);
      m_pDoc->SelectionExportList().clear();
      if (!r.ok) wxMessageBox(ToWx(r.error), L"Quillon", wxOK | wxICON_WARNING, this);
      break;
    }
    case kCmdSpamFind: {
      // There is one find box at a time, and it stays open beside the window. It gets the address
      // of d.find and clears it when it goes, so a pointer that is not null means a box that can
      // be raised.
      if (d.find) {
        d.find->Raise();
        break;
      }
      CMailAddressTreeNode* node = m_pDoc->Tree().GetCurrent();
      auto* dlg = new CFindDlg(this, &d.find);
      const bool made = dlg->Show(
          L"Spam", node ? SpamFindDialogTitle(*node) : CString(kSpamFindTitlePrefix), L"アドレス", L"パターン",
          L"コメント", [this](const CString& raw, UINT flags, wxWindow*) { FindInList(raw, flags); },
          CFindDlg::FilterFn(), false);
      if (!made) {
        dlg->Destroy();
        break;
      }
      dlg->Show();
      break;
    }
    case kCmdSpamRemovalOn:
    case kCmdSpamRemovalOff:
      // The state in force again does nothing.
      if ((command == kCmdSpamRemovalOn) == d.env.removalOn) break;
      d.env.removalOn = command == kCmdSpamRemovalOn;
      // A switch made here is reported to the application, unlike one that arrives through
      // SetSpamRemovalState.
      if (d.env.setRemoval) d.env.setRemoval(d.env.removalOn);
      SetStatusText0(SpamEditorIdleText(false, 0, d.env.removalOn));
      break;
    case kCmdSpamShowLog:
      ShowLogViewer(this, d.env.spamLogPath, CString());
      break;
    case kCmdSpamJumpToLog: {
      const int row = m_pList->GetFirstSelected();
      // No selection gives a row below 0, and the placeholder has no node; both must be ruled out
      // before m_pEntry is read in the next step.
      if (row < 0 || m_pList->IsPlaceholder(row)) break;
      const CSpamMail& entry = *m_pList->GetRowNode(row)->m_pEntry;
      if (entry.IsUpdateTimeEmpty()) break;
      ShowLogViewer(this, d.env.spamLogPath, entry.GetTitle());
      break;
    }
    case kCmdSpamExpandAll:
      d.tree->ExpandAll();
      break;
    case kCmdSpamBulkRegist:
      OnBulkRegist();
      break;
    case kCmdSpamOptions:
      OnOptions();
      break;
    case kCmdSpamNewEntry:
      if (d.propDlg) {
        d.propDlg->Raise();
        break;
      }
      if (!m_pList->GetCommandState(command).enabled) break;
      // The new entry starts as a row without an entry, and the dialog opens on it. When the
      // dialog cannot be opened, OpenProperties takes the row out again.
      m_pList->InsertPlaceholder();
      OpenProperties(-1);
      break;
    case kCmdSpamProperties:
      if (d.propDlg) {
        d.propDlg->Raise();
        break;
      }
      if (m_pList->GetCommandState(command).enabled) OpenProperties(-1);
      break;
    case kCmdKeywordFilter:
      refill(m_pBar->OnKeywordButton(FromWx(d.keyword->GetValue())));
      break;
    case kCmdKeywordBar:
      refill(m_pBar->OnKeywordEnter(FromWx(d.keyword->GetValue())));
      break;
    case kCmdDaysFilter:
      refill(m_pBar->OnDaysButton(d.days->GetValue()));
      break;
    case kCmdDaysBar:
      refill(m_pBar->OnDaysEnter(d.days->GetValue()));
      break;
    case kCmdSimilarFilter:
      refill(m_pBar->OnSimilarButton());
      break;
    case kCmdColouring:
      // Switching the colouring off takes the similar filter with it, so the list may need a new
      // fill, and that filter's button has to be both disabled and released. The rows' colours are
      // worked out last, on the list as it is then.
      refill(m_pBar->OnColouringButton());
      d.filterBar.EnableButton(kCmdSimilarFilter, m_pBar->SimilarEnabled());
      d.filterBar.PressButton(kCmdSimilarFilter, m_pBar->SimilarChecked());
      m_pList->UpdateSimilarityColouring();
      break;
    case kCmdSyncFilter:
      refill(m_pBar->OnSyncButton());
      break;
    case kCmdSpamHelp:
      OpenHelpPage(kHelpPageSpamWindow);
      break;
    default:
      break;
  }
  // The buttons show what the models hold now and not what was clicked, so a filter that refused
  // to go on gets its button released here.
  d.filterBar.PressButton(kCmdKeywordFilter, m_pBar->KeywordChecked());
  d.filterBar.PressButton(kCmdDaysFilter, m_pBar->DaysChecked());
  d.filterBar.PressButton(kCmdSyncFilter, m_pBar->SyncChecked());
  d.mainBar.EnableButton(kCmdSpamUndo, m_pDoc->CanUndo());
  d.mainBar.EnableButton(kCmdSpamRedo, m_pDoc->CanRedo());
  d.mainBar.PressButton(kCmdSpamRemovalOn, d.env.removalOn);
  d.mainBar.PressButton(kCmdSpamRemovalOff, !d.env.removalOn);
}

void CMailAddressEditorFrm::OpenProperties(int type, bool justAdded) {
  Impl& d = *m_pImpl;
  if (d.propDlg) {
    d.propDlg->Raise();
    return;
  }
  CSpamPropDlgEnv env;
  if (d.env.propDlgEnv) d.env.propDlgEnv(env);
  // Set after the environment's own filling, so this handler stays in force. The pointer is
  // cleared first, because the calls after it can ask whether a dialog is open. The owner then
  // learns whether OK was pressed.
  env.closed = [this, justAdded](int result) {
    m_pImpl->propDlg = nullptr;
    m_pImpl->propOwner->Closed(result == wxID_OK);
    // An entry added just to open this dialog goes again when the user cancels without ever having
    // applied anything. Its group is undone, and the record of it dropped so that redo cannot
    // bring it back.
    if (justAdded && result != wxID_OK && !m_pImpl->propOwner->WasApplied()) {
      m_pDoc->UndoLastGroup(true);
      m_pDoc->DropUndoneRecord();
    }
    UpdateStatusCounts();
    RunCommand(0);
    if (m_pImpl->list) m_pImpl->list->SetFocus();
  };
  auto* dlg = new CSpamPropDlg(this, *d.propOwner, std::move(env));
  // The owner fills the dialog's model from the list before any window is made. When it refuses, a
  // waiting placeholder row is removed and d.propDlg stays null.
  if (!d.propOwner->Open(dlg->Model(), type)) {
    m_pList->RemovePlaceholder();
    dlg->Destroy();
    return;
  }
  if (!dlg->Create()) {
    // The owner was opened already, so it has to be closed again as cancelled. d.propDlg is set
    // after both steps have worked, and thus never points to a dialog that was given up.
    d.propOwner->Closed(false);
    dlg->Destroy();
    return;
  }
  d.propDlg = dlg;
  dlg->ShowOverParent();
}

// Takes an id and not a pointer, so an entry removed in the meantime is simply not found. It does
// nothing while a property dialog is open.
void CMailAddressEditorFrm::OpenEntryProperties(UINT_PTR entryId, int patternIndex) {
  if (!m_pImpl->loaded || m_pImpl->propDlg) return;
  CSpamMail* entry = m_pDoc->SpamList().FindByEntryId(entryId);
  if (!entry) return;
  ShowEntry(entry);
  if (m_pList->GetSelectedCount() != 1) return;
  OpenProperties(-1);
  // OpenProperties may have failed, which leaves the pointer null.
  if (m_pImpl->propDlg) m_pImpl->propDlg->SelectPattern(patternIndex);
}

CSpamPropDlg* CMailAddressEditorFrm::PropDlg() const { return m_pImpl->propDlg; }

// True when no property dialog is in the way any more, also when none was open. When QueryClose
// refuses, the dialog is brought to the front and the answer is false.
bool CMailAddressEditorFrm::ClosePropDlg() {
  CSpamPropDlg* dlg = m_pImpl->propDlg;
  if (!dlg) return true;
  if (!dlg->QueryClose()) {
    dlg->Raise();
    return false;
  }
  dlg->EndDialog(wxID_CANCEL);
  return true;
}

void CMailAddressEditorFrm::SetDialogHook(std::function<int(wxDialog&)> hook) { m_pImpl->dialogHook = std::move(hook); }

// A hook can answer in place of the user: any value but 0 is the result and the dialog is not
// shown. With 0, or without a hook, the dialog runs as usual.
int CMailAddressEditorFrm::RunDialog(wxDialog& dlg) {
  if (m_pImpl->dialogHook) {
    if (const int answer = m_pImpl->dialogHook(dlg)) return answer;
  }
  return dlg.ShowModal();
}

void CMailAddressEditorFrm::OnBulkRegist() {
  if (m_pImpl->list) m_pImpl->list->SetFocus();
  CSpamBulkRegistDlg dlg(this, m_pDoc->SpamList());
  if (!dlg.IsLoaded() || RunDialog(dlg) != wxID_OK || dlg.GetAddresses().IsEmpty()) return;
  // The place the dialog covered is painted now, since the adding and judging that follow hold up
  // the event loop. An empty text means nothing was added, and the status bar keeps its words.
  Update();
  wxBusyCursor wait;
  const CString text = SpamAddBulkAddresses(*m_pDoc, *m_pList, dlg.GetAddresses(), dlg.GetType());
  UpdateStatusCounts();
  if (!text.IsEmpty()) SetStatusText0(text);
}

void CMailAddressEditorFrm::OnOptions() {
  // The menu item is disabled without option settings, but the toolbar button sends the command
  // all the same, so the pointer is tested before it is followed.
  if (!m_pImpl->env.options) return;
  CSpamOptionDlg dlg(this, *m_pImpl->env.options, m_pDoc->SpamList());
  if (!dlg.IsLoaded() || RunDialog(dlg) != wxID_OK) return;
  if (m_pImpl->list) m_pImpl->list->Refresh();
  UpdateStatusCounts();
}
