/*
 * Draws a wxGrid whose cells come from a CExListModel and lays child editors, created per column,
 * over the current cell. Mouse and key handlers lead to SelectCell, BeginEdit or ZoomEditCell;
 * ShowEditor then places the column's editor, and EndEdit hides it and tells the notify window.
 * Text typed or chosen in the open editor goes into the cell with each change, so closing has
 * nothing left to save. While m_bBusy is set, focus changes are ignored; while m_bLoadingEditor is
 * set, text put into an editor is not written back. SetColumnCount has to come before the column
 * editors are made, and SyncShape after the model's row count or the titles change.
 */
#include "controls/ex_list_ctrl_window.h"

#include <wx/dcclient.h>
#include <wx/headerctrl.h>
#include <wx/settings.h>

#include <algorithm>

#include "app/help_pages.h"
#include "controls/icon_images_wx.h"
#include "controls/owner_draw_edit.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/wx_text.h"
#include "platform/clock.h"

// The row change is queued and carries kExListRowChangedCommand as its id. The other two are
// processed at once, inside the call that causes them, and carry the list's own id.
wxDEFINE_EVENT(EVT_EXLIST_ROW_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_EXLIST_END_EDIT, wxCommandEvent);
wxDEFINE_EVENT(EVT_EXLIST_ITEM_CHANGED, wxCommandEvent);

namespace {

constexpr int kTextEditorId = 101;
constexpr int kComboEditorId = 102;

// Splits 0xRRGGBB, so 0xCCE8FF becomes red 204, green 232, blue 255.
wxColour FromRgb(DWORD rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The zoom editor when the owner gives none: the text edit dialog with
// the pattern marks, the wildcard help and real line breaks.
int PatternZoomEditor(wxWindow* parent, CString& text) {
  CTextEditDlg dlg(parent, kTextEditPatternZoom, kHelpPageSpamPropPatternEdit);
  // Line breaks stay line breaks there, not escapes to be shown.
  for (bool wrap : {false, true}) {
    if (COwnerDrawEdit* edit = dlg.GetEdit(wrap)) {
      edit->RemoveEscape(L"\\n");
      edit->RemoveEscape(L"\\r\\n");
    }
  }
  dlg.SetConfirmClose(true);
  dlg.AddMarkTable(kSpamPatternMarks);
  dlg.SetHelpText(GetPatternWildcardHelp());
  dlg.ShowMarks(true, true, true);
  dlg.SetClipboardName(L"PatZoom");
  for (const wchar_t* tag : {L"Spm", L"Pat", L"PatZoom"}) dlg.SetPasteMode(tag, 0);
  dlg.SetDefaultPasteMode(1);
  dlg.SetTextEscaped(text, true, true);
  dlg.EnableInvisibleRemoval();
  const int result = dlg.DoModalWithCallback();
  // The text is taken back only on OK; after any other result the caller has to ignore it.
  if (result == wxID_OK) dlg.GetText(text, true);
  return result;
}

}  // namespace

// The grid's cells are the model's.
class CExListCtrl::CTable : public wxGridTableBase {
 public:
  explicit CTable(CExListCtrl* list) : m_list(list) {}
  int GetNumberRows() override { return m_list->m_model.GetRowCount(); }
  // Columns are counted by their titles, not by the model, because SetColumnCount can give the
  // model more columns than have been inserted so far.
  int GetNumberCols() override { return static_cast<int>(m_list->m_titles.size()); }
  wxString GetValue(int row, int col) override { return ToWx(m_list->m_model.GetCellText(row, col)); }
  void SetValue(int row, int col, const wxString& value) override {
    m_list->m_model.SetCellText(row, col, FromWx(value));
  }
  bool IsEmptyCell(int row, int col) override { return m_list->m_model.GetCellText(row, col).IsEmpty(); }
  wxString GetColLabelValue(int col) override {
    return col < GetNumberCols() ? ToWx(m_list->m_titles[col]) : wxString();
  }

 private:
  CExListCtrl* m_list;
};

namespace {

// Column 0 shows the row's image with its overlay; the other columns their
// text on the row's own background (the grid's selection is not used: the
// list keeps its own).
class CCellRenderer : public wxGridCellRenderer {
 public:
  explicit CCellRenderer(CExListCtrl* list) : m_list(list) {}

  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool) override {
    const CExListModel& model = m_list->GetModel();
    const bool enabled = grid.IsThisEnabled();
    // A disabled list shows no selection, though the model still keeps it.
    const bool selected = enabled && model.IsItemSelected(row);
    const wxColour back = FromRgb(selected ? kExListSelectedRgb : kExListNormalRgb);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
    // The grid can have more rows than the model until SyncShape has run; such a row gets just its
    // background.
    if (!model.IsRow(row)) return;
    if (col == 0) {
      const CExListRow& r = model.GetRow(row);
      if (const wxBitmap* image = m_list->GetImage(r.image)) dc.DrawBitmap(*image, rect.x, rect.y + 1, true);
      // Overlay numbers start at 1 and their images follow the ordinary icons: with 3 icons,
      // overlay 2 is image 4.
      if (r.overlay > 0)
        if (const wxBitmap* overlay = m_list->GetImage(m_list->GetIconCount() + r.overlay - 1))
          dc.DrawBitmap(*overlay, rect.x, rect.y + 1, true);
      return;
    }
    const CCellInset inset = GetCellTextInset(col);
    dc.SetFont(attr.GetFont());
    if (!enabled) {
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    } else {
      dc.SetTextForeground(m_list->IsRowGrey(row) ? wxColour(127, 127, 127) : *wxBLACK);
    }
    wxRect text(rect.x + inset.left, rect.y + inset.top, rect.width - inset.left, rect.height - inset.top);
    if (text.width <= 0 || text.height <= 0) return;
    wxString label = ToWx(model.GetCellText(row, col));
    // A cell is drawn as one line, so line breaks become spaces before the text is measured and
    // shortened.
    label.Replace("\n", " ");
    label = wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, text.width);
    wxDCClipper clip(dc, rect);
    const wxSize extent = dc.GetTextExtent(label);
    // Centres the line in the height left under the inset: 20 pixels with a 14 pixel text moves it
    // down by 3.
    dc.DrawText(label, text.x, text.y + (text.height - extent.y) / 2);
  }

  wxSize GetBestSize(wxGrid&, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
    dc.SetFont(attr.GetFont());
    const wxSize extent = dc.GetTextExtent(ToWx(m_list->GetModel().GetCellText(row, col)));
    return wxSize(extent.x + 8, extent.y + 8);
  }

  wxGridCellRenderer* Clone() const override { return new CCellRenderer(m_list); }

 private:
  CExListCtrl* m_list;
};

}  // namespace

// The grid window is the parent, so the rectangle from GetCellRect can be used as the editor's
// position unchanged. The style 0 leaves out kExEditMultiLine, which makes it a one-line edit.
CExListCtrlEdit::CExListCtrlEdit(CExListCtrl* list)
    : CExEdit(list->GetGridWindow(), kTextEditorId, 0, wxDefaultPosition, wxSize(100, 100)), m_pList(list) {
  Hide();
  SetFontAndMeasure(list->GetDefaultCellFont());
  SetMarginLeft(4);
  SetMarginRight(4);
  Model().m_bShowEditCmd = true;
  SetClipboardTag(L"Pat");
  for (const wchar_t* tag : {L"Spm", L"Pat", L"PatZoom"}) SetPasteMode(tag, 0);
  SetPasteDefault(1);
  Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& event) {
    event.Skip();
    // The write below goes to the current cell, whichever that is. Text loaded by the program, or
    // a change in an editor that is not the open one, must therefore stop here.
    if (m_pList->m_bLoadingEditor || m_pList->m_pActiveEditor != this) return;
    m_pList->SetCellText(-1, -1, GetWindowText(), true);
  });
  Bind(wxEVT_CHAR_HOOK, &CExListCtrl::OnTextKey, m_pList);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    // A press that asks for the zoom editor is not skipped, so the edit does not place its caret
    // or start a selection with it.
    if (m_pList->m_model.PressOnTextEditor(m_pList->m_pClock->NowMs())) {
      m_pList->QueueZoom();
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    // While the find box is active, focus going to it and coming back counts neither as a start
    // nor as an end of the edit.
    if (!Model().m_bFindActive) m_pList->EditorGotFocus();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (!Model().m_bFindActive && !m_pList->IsOwnChild(event.GetWindow())) m_pList->EditorLostFocus();
  });
}

// The press before may have queued the zoom already; QueueZoom drops the second request.
void CExListCtrlEdit::OnLeftDClick(wxMouseEvent&) { m_pList->QueueZoom(); }

CExListCtrlComboBox::CExListCtrlComboBox(CExListCtrl* list, const std::vector<CString>& items)
    : wxComboBox(list->GetGridWindow(), kComboEditorId, wxEmptyString, wxDefaultPosition, wxSize(100, -1), 0,
                 nullptr, wxCB_READONLY),
      m_pList(list) {
  Hide();
  SetFont(list->GetDefaultCellFont());
  for (const CString& item : items) Append(ToWx(item));
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    // A choice that arrives when no editor is open has no cell to go to and is dropped.
    if (!m_pList->m_pActiveEditor) return;
    const int sel = GetSelection();
    if (sel != wxNOT_FOUND) m_pList->SetCellText(-1, -1, FromWx(GetString(sel)), true);
  });
  Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
    m_bDroppedDown = true;
    event.Skip();
  });
  Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& event) {
    m_bDroppedDown = false;
    event.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, &CExListCtrl::OnComboKey, m_pList);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    m_pList->EditorGotFocus();
  });
  // The open drop-down takes the pointer and keys from the box; that is
  // not the end of the edit.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (!m_bDroppedDown && !m_pList->IsOwnChild(event.GetWindow())) m_pList->EditorLostFocus();
  });
}

CExListCtrl::CExListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxGrid(parent, id, pos, size, wxWANTS_CHARS | wxBORDER_THEME), m_pClock(&GetSystemClock()) {
  m_pTable = new CTable(this);
  // The grid takes ownership of the table and deletes it; m_pTable is kept just to address table
  // messages. The grid's own selection is switched off because the model holds the selection.
  SetTable(m_pTable, true, wxGridSelectNone);
  HideRowLabels();
  UseNativeColHeader(true);
  EnableGridLines(false);
  // Turns off the grid's built-in cell editors, as the list places its own.
  EnableEditing(false);
  EnableDragRowSize(false);
  SetCellHighlightPenWidth(0);
  SetCellHighlightROPenWidth(0);
  SetDefaultRenderer(new CCellRenderer(this));
  SetDefaultCellBackgroundColour(*wxWHITE);
  SetDefaultRowSize(GetCharHeight() + 10, true);
  m_fnZoom = PatternZoomEditor;
  m_tipCells.Create(this);
  m_tipCells.AddToolText(GetGridWindow(), CString());
  m_tipEditors.Create(this);
  // The editor's "編集" (zoom) command comes back to the list.
  Bind(QEVT_EXEDIT_NOTICE, [this](wxCommandEvent& event) {
    if (event.GetId() != kExEditNoticeEditCmd) {
      event.Skip();
      return;
    }
    ZoomEditCell(-1, -1);
  });

  wxWindow* grid = GetGridWindow();
  grid->Bind(wxEVT_LEFT_DOWN, &CExListCtrl::OnGridLeftDown, this);
  grid->Bind(wxEVT_LEFT_DCLICK, &CExListCtrl::OnGridLeftDClick, this);
  grid->Bind(wxEVT_MOTION, &CExListCtrl::OnGridMotion, this);
  grid->Bind(wxEVT_KILL_FOCUS, &CExListCtrl::OnGridKillFocus, this);
  grid->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    m_nOwnerRow = -1;
  });
  Bind(wxEVT_CHAR_HOOK, &CExListCtrl::OnCharHook, this);
  // Scrolling moves the cells away from under the editor.
  grid->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
    if (m_pActiveEditor) {
      // The order matters: the end-of-edit notice carries the current row, so the current cell is
      // cleared after it was sent.
      EndEdit();
      m_model.SetCurCell(-1, -1);
    }
    event.Skip();
  });
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& event) {
    if (m_pActiveEditor) {
      EndEdit();
      m_model.SetCurCell(-1, -1);
    }
    event.Skip();
  });
  Bind(wxEVT_SCROLLWIN_LINEDOWN, [this](wxScrollWinEvent& event) {
    // Scrolling by a line closes the editor but keeps the current cell, so Enter can open it there
    // again.
    EndEdit();
    event.Skip();
  });
  Bind(wxEVT_SCROLLWIN_LINEUP, [this](wxScrollWinEvent& event) {
    EndEdit();
    event.Skip();
  });
  // Dragging a column divider hides the editor, without the end-of-edit
  // notice: the cell under it is about to move.
  if (wxHeaderCtrl* header = GetGridColHeader()) {
    header->Bind(wxEVT_HEADER_BEGIN_RESIZE, [this](wxHeaderCtrlEvent& event) {
      if (m_pActiveEditor) {
        m_pActiveEditor->Hide();
        m_pActiveEditor = nullptr;
        // Without this the model would still count an editor as open, and the next plan would ask
        // to end it first.
        m_model.EditorClosed();
        ForceRefresh();
      }
      event.Skip();
    });
  }
}

CExListCtrl::~CExListCtrl() = default;

// The clock is not owned and has to live as long as the list uses it; null goes back to the system
// clock.
void CExListCtrl::SetClock(IClock* clock) { m_pClock = clock ? clock : &GetSystemClock(); }

void CExListCtrl::AddIcon(UINT iconId, int cx, int /*cy*/) {
  // Ordinary icons come before the overlays.
  m_images.insert(m_images.begin() + m_nIcons, GetIconBitmap(iconId, cx));
  // The ids stay parallel to the images. Inserting at m_nIcons pushes the overlays up by one, and
  // since overlay numbers count from m_nIcons, rows that already have one keep the right image.
  m_iconIds.insert(m_iconIds.begin() + m_nIcons, iconId);
  ++m_nIcons;
}

void CExListCtrl::AddOverlayIcon(UINT iconId, int cx, int /*cy*/) {
  m_images.push_back(GetIconBitmap(iconId, cx));
  m_iconIds.push_back(iconId);
  ++m_nOverlays;
}

// The pointer leads into the image vector and is good only until the next icon is added. Null
// stands for an index out of range or an image that could not be made.
const wxBitmap* CExListCtrl::GetImage(int index) const {
  if (index < 0 || index >= static_cast<int>(m_images.size()) || !m_images[index].IsOk()) return nullptr;
  return &m_images[index];
}

void CExListCtrl::Init(wxWindow* notify) {
  m_pNotifyWnd = notify;
  // A list without columns gets one that fills the client width less the scroll bar, at least 20
  // pixels wide.
  if (m_titles.empty()) {
    const int width = std::max(GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y) - 2, 20);
    InsertColumn(0, CString(), width);
  }
}

// Brings the grid's own row and column counts in line with the model and the titles. With 5 grid
// rows and 3 in the model, 2 rows are reported deleted from position 3. Which rows really went
// does not matter, as cell contents are read from the model when drawn. Columns can only be added.
void CExListCtrl::SyncShape() {
  const int rows = m_model.GetRowCount();
  const int gridRows = GetNumberRows();
  if (rows > gridRows) {
    wxGridTableMessage msg(m_pTable, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - gridRows);
    ProcessTableMessage(msg);
  } else if (rows < gridRows) {
    wxGridTableMessage msg(m_pTable, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, gridRows - rows);
    ProcessTableMessage(msg);
  }
  const int cols = static_cast<int>(m_titles.size());
  const int gridCols = GetNumberCols();
  if (cols > gridCols) {
    wxGridTableMessage msg(m_pTable, wxGRIDTABLE_NOTIFY_COLS_APPENDED, cols - gridCols);
    ProcessTableMessage(msg);
  }
  ForceRefresh();
}

// An index that already has a title is not shifted: its title and width are replaced. With three
// columns, 1 changes the second column, while 3 or more appends a fourth.
int CExListCtrl::InsertColumn(int column, const CString& title, int width) {
  column = std::clamp(column, 0, static_cast<int>(m_titles.size()));
  if (column == static_cast<int>(m_titles.size())) m_titles.push_back(title);
  else m_titles[column] = title;
  m_model.AddColumn(column);
  SyncShape();
  SetColSize(column, width);
  return column;
}

// Destroys the present editors and leaves an empty slot per model column. SetColumnEdit and
// SetColumnComboBox refuse columns beyond these slots, so nothing can be edited before this call.
void CExListCtrl::SetColumnCount(int n) {
  m_model.SetColumnCount(std::max(n, static_cast<int>(m_titles.size())));
  for (CExListCtrlEdit* e : m_ppColumnEdit) delete e;
  for (CExListCtrlComboBox* c : m_ppColumnCombo) delete c;
  m_ppColumnEdit.assign(m_model.GetColumnCount(), nullptr);
  m_ppColumnCombo.assign(m_model.GetColumnCount(), nullptr);
}

void CExListCtrl::SetColumnEdit(int column) {
  // A column that has its editor keeps it; a second call is ignored.
  if (column < 0 || column >= static_cast<int>(m_ppColumnEdit.size()) || m_ppColumnEdit[column]) return;
  m_model.SetColumnEdit(column);
  m_ppColumnEdit[column] = new CExListCtrlEdit(this);
  m_tipEditors.AddToolText(m_ppColumnEdit[column], L"ダブルクリックでテキスト編集");
}

void CExListCtrl::SetColumnComboBox(int column, const std::vector<CString>& items) {
  // The first item list given to a column stays: later calls return here before the model or the
  // box is changed.
  if (column < 0 || column >= static_cast<int>(m_ppColumnCombo.size()) || m_ppColumnCombo[column]) return;
  m_model.SetColumnComboBox(column, items);
  auto* combo = new CExListCtrlComboBox(this, items);
  m_ppColumnCombo[column] = combo;
}

CExListCtrlEdit* CExListCtrl::GetColumnEdit(int column) const {
  return column >= 0 && column < static_cast<int>(m_ppColumnEdit.size()) ? m_ppColumnEdit[column] : nullptr;
}

CExListCtrlComboBox* CExListCtrl::GetColumnCombo(int column) const {
  return column >= 0 && column < static_cast<int>(m_ppColumnCombo.size()) ? m_ppColumnCombo[column] : nullptr;
}

int CExListCtrl::InsertItem(int index, const CString& text, int image) {
  const int row = m_model.InsertRow(index, text, m_nIcons > 0 ? image : 0);
  SyncShape();
  return row;
}

void CExListCtrl::DeleteItem(int row) {
  if (!m_model.IsRow(row)) return;
  // The edit ends while the row still exists, so the owner's handler can still read the row its
  // notice names. When the list is busy, the open editor is left alone.
  if (!m_bBusy) EndEdit();
  m_model.DeleteRow(row);
  SyncShape();
}

bool CExListCtrl::SetCellText(int row, int column, const CString& text, bool rewrite) {
  // The row is resolved here as well as in the model, because the repaint and the notice below
  // need the real number. A column of -1 is left to the model.
  if (row == -1) row = m_model.GetCurRow();
  if (!m_model.SetCellText(row, column, text)) return false;
  RepaintRow(row);
  // With rewrite the owner's handler has run before this method returns, so it may already have
  // changed the list again.
  if (rewrite && m_pNotifyWnd) {
    wxCommandEvent event(EVT_EXLIST_ITEM_CHANGED, GetId());
    event.SetEventObject(this);
    event.SetInt(row);
    m_pNotifyWnd->GetEventHandler()->ProcessEvent(event);
  }
  return true;
}

// Works on a hidden editor too. The cell follows only if that editor is the open one and
// m_bLoadingEditor is off.
bool CExListCtrl::SetEditorText(int column, const CString& text) {
  CExListCtrlEdit* edit = GetColumnEdit(column);
  if (!edit) return false;
  edit->SetWindowText(text);
  return true;
}

void CExListCtrl::SetItemImage(int row, int image) {
  if (!m_model.IsRow(row) || m_model.GetRow(row).image == image) return;
  m_model.SetItemImage(row, image);
  RepaintRow(row);
}

// An id that was not added with AddIcon changes nothing.
void CExListCtrl::SetItemIcon(int row, UINT iconId) {
  for (int i = 0; i < m_nIcons; ++i)
    if (m_iconIds[i] == iconId) SetItemImage(row, i);
}

void CExListCtrl::SetItemOverlay(int row, UINT iconId, bool on) {
  for (int i = m_nIcons; i < static_cast<int>(m_iconIds.size()); ++i) {
    if (m_iconIds[i] != iconId) continue;
    // With 4 ordinary icons, the overlay at index 5 has number 2.
    const int overlay = i - m_nIcons + 1;
    if (m_model.GetItemOverlay(row) != (on ? overlay : 0)) {
      m_model.SetItemOverlay(row, overlay, on);
      RepaintRow(row);
    }
    return;
  }
}

void CExListCtrl::RepaintRow(int row) {
  // The model can be ahead of the grid until SyncShape has run, and CellToRect needs a row the
  // grid knows.
  if (!m_model.IsRow(row) || row >= GetNumberRows()) return;
  wxRect rect = CellToRect(row, 0);
  // The rectangle is widened from the first cell to the whole row before it is turned from grid
  // coordinates into window ones.
  rect.x = 0;
  rect.width = std::max(GetGridWindow()->GetVirtualSize().x, GetGridWindow()->GetClientSize().x);
  int x = 0, y = 0;
  CalcScrolledPosition(rect.x, rect.y, &x, &y);
  rect.SetPosition(wxPoint(x, y));
  GetGridWindow()->RefreshRect(rect);
}

// Gives window coordinates at the present scroll position, so the result is out of date after
// scrolling. An empty rectangle means there is no such cell, which ShowEditor takes as a reason to
// show nothing.
wxRect CExListCtrl::GetCellRect(int row, int column) const {
  if (row < 0 || column < 0 || row >= GetNumberRows() || column >= GetNumberCols()) return wxRect();
  wxRect rect = CellToRect(row, column);
  int x = 0, y = 0;
  CalcScrolledPosition(rect.x, rect.y, &x, &y);
  rect.SetPosition(wxPoint(x, y));
  return rect;
}

void CExListCtrl::AddNewRow(int column) {
  const bool wasBusy = m_bBusy;
  // The model's rule is tested here beforehand, because a row that is really added needs the open
  // edit ended before AddNewRow moves the current cell.
  if (m_model.IsRow(m_model.GetCurRow()) && m_model.GetCellText(m_model.GetCurRow(), kExListPatternColumn).IsEmpty()) {
    const CExListModel::NewRowPlan plan = m_model.AddNewRow(column);
    SelectOnly(plan.row);
    BeginEdit(-1, -1);
    return;
  }
  EndEdit();
  m_bBusy = true;
  const CExListModel::NewRowPlan plan = m_model.AddNewRow(column);
  // The grid has to know the new row before it can be scrolled into view.
  SyncShape();
  MakeCellVisible(plan.row, std::max(plan.column, 0));
  SelectOnly(plan.row);
  m_bBusy = wasBusy;
  // A click to the right of the last column gives -1. The current column is then -1 as well, so
  // the row is added but no editor opens.
  BeginEdit(-1, plan.column);
}

void CExListCtrl::MoveItem(int from, int to, CObArray* array) {
  m_model.MoveItem(from, to, array);
  const int step = from < to ? 1 : -1;
  if (m_model.IsRow(from) && m_model.IsRow(to) && from != to)
    for (int i = from; i != to + step; i += step) SetCellText(i, 0, m_model.GetCellText(i, 0), true);
  if (m_model.IsRow(to)) MakeCellVisible(to, 0);
  ForceRefresh();
}

void CExListCtrl::SelectOnly(int row) {
  m_model.SelectOnly(row);
  GetGridWindow()->Refresh();
}

void CExListCtrl::SetItemSelected(int row, bool on) {
  m_model.SetItemSelected(row, on);
  RepaintRow(row);
}

void CExListCtrl::DeselectAll() {
  m_model.DeselectAll();
  GetGridWindow()->Refresh();
}

// Returns the former state, so that a caller can put it back and nested locks do not release each
// other.
bool CExListCtrl::LockNotify(bool lock) {
  const bool was = m_bBusy;
  m_bBusy = lock;
  return was;
}

void CExListCtrl::BeginEdit(int row, int column) {
  m_model.SetCurCell(row == -1 ? m_model.GetCurRow() : row, column == -1 ? m_model.GetCurCol() : column);
  ShowEditor(nullptr);
}

// The point, if given, is the click in grid window coordinates and decides where the caret goes.
// The busy flag covers the whole change, since hiding one editor and focusing the next would
// otherwise look like the end of an edit.
void CExListCtrl::ShowEditor(const wxPoint* point) {
  const bool wasBusy = m_bBusy;
  m_bBusy = true;
  // The plan has to be made before EndEdit, which clears the record of the open editor that the
  // plan compares with.
  const CExListModel::EditorPlan plan = m_model.PlanShowEditor();
  const int col = m_model.GetCurCol();
  const wxRect rect = GetCellRect(m_model.GetCurRow(), col);
  if (plan.kind == EListEditor::Text) {
    CExListCtrlEdit* edit = GetColumnEdit(col);
    m_bLoadingEditor = true;
    // Loading starts a new undo history, so a text that is already there is left alone. The
    // loading flag keeps the change from being written to the cell.
    if (edit->GetWindowText() != plan.text) edit->SetTextUnrecorded(plan.text);
    m_bLoadingEditor = false;
  }
  if (plan.endFirst) EndEdit();
  m_bBusy = true;
  wxWindow* shown = nullptr;
  if (plan.kind == EListEditor::Text && !rect.IsEmpty()) {
    CExListCtrlEdit* edit = GetColumnEdit(col);
    edit->SetSize(rect);
    edit->Show();
    edit->SetFocus();
    edit->SetSel(0, 0);
    if (point) {
      int line = 0, index = 0;
      // The editor covers the cell exactly, so taking off the cell's corner gives editor
      // coordinates: a click at (130, 45) on a cell at (100, 40) becomes (30, 5).
      if (edit->HitTestChar(*point - rect.GetPosition(), line, index)) edit->SetSel(index, index);
    }
    // Starts the short time in which a press on the editor means the second half of a double
    // click.
    m_model.TextEditorShownAt(m_pClock->NowMs());
    shown = edit;
  } else if (plan.kind == EListEditor::DropDown && !rect.IsEmpty()) {
    CExListCtrlComboBox* combo = GetColumnCombo(col);
    // The box keeps its own height (GTK's is taller than a row), centred
    // on the cell.
    const int height = std::max(combo->GetBestSize().y, rect.height);
    // A box 30 high on a row of 20 starts 5 pixels above the cell.
    combo->SetSize(rect.x, rect.y + (rect.height - height) / 2, rect.width, height);
    combo->Show();
    combo->SetSelection(plan.select);
    combo->SetFocus();
    if (!combo->m_bDroppedDown) combo->Popup();
    shown = combo;
  }
  if (shown) m_model.EditorShown(plan);
  // Becomes null when the column has no editor or the cell does not exist.
  m_pActiveEditor = shown;
  m_bBusy = wasBusy;
}

// Does nothing without a visible editor, so callers need not check and a second call sends no
// second notice.
void CExListCtrl::EndEdit() {
  if (!m_pActiveEditor || !m_pActiveEditor->IsShown()) return;
  const bool wasBusy = m_bBusy;
  m_bBusy = true;
  wxWindow* editor = m_pActiveEditor;
  wxRect area = editor->GetRect();
  // Repaints half the editor's height more below it, as a drop-down can be taller than its row.
  area.height += area.height / 2;
  if (auto* combo = dynamic_cast<CExListCtrlComboBox*>(editor); combo && combo->m_bDroppedDown) combo->Dismiss();
  // Read before hiding, because a hidden window cannot be relied on to keep the focus.
  const bool hadFocus = editor->HasFocus();
  editor->Hide();
  if (auto* edit = dynamic_cast<CExListCtrlEdit*>(editor)) {
    // One editor serves all rows of its column, so its undo history must not reach from one cell
    // into the next.
    edit->ClearUndo();
    edit->CloseFindDialog();
  }
  if (hadFocus) GetGridWindow()->SetFocus();
  GetGridWindow()->RefreshRect(area);
  GetGridWindow()->Update();
  m_pActiveEditor = nullptr;
  m_model.EditorClosed();
  m_bBusy = wasBusy;
  // Sent last, when the editor is gone from both the window and the model, so the owner's handler
  // finds no edit open.
  SendEndEdit();
}

void CExListCtrl::SendEndEdit() {
  if (!m_pNotifyWnd) return;
  wxCommandEvent event(EVT_EXLIST_END_EDIT, GetId());
  event.SetEventObject(this);
  // This is the current row at the time of sending. After a click on another row that is already
  // the new one; the model's GetEditorRow still gives the row where a text editor was last shown.
  event.SetInt(m_model.GetCurRow());
  m_pNotifyWnd->GetEventHandler()->ProcessEvent(event);
}

void CExListCtrl::PostRowChanged(int prevRow, int newRow) {
  if (!m_pNotifyWnd) return;
  auto* event = new wxCommandEvent(EVT_EXLIST_ROW_CHANGED, kExListRowChangedCommand);
  event->SetEventObject(this);
  event->SetInt(static_cast<int>(MakeRowChangeParam(prevRow, newRow)));
  // Queued, so the owner acts on it after the click has been dealt with. The queue takes over the
  // event object.
  wxQueueEvent(m_pNotifyWnd->GetEventHandler(), event);
}

// Counts the list itself as its own. Null, as when the focus goes to another program, gives false
// and so counts as leaving.
bool CExListCtrl::IsOwnChild(wxWindow* window) const {
  for (; window; window = window->GetParent())
    if (window == this) return true;
  return false;
}

void CExListCtrl::SelectCell(const wxPoint& point, bool activate) {
  const bool wasBusy = m_bBusy;
  m_bBusy = true;
  // Has to come before the current cell changes: both the row-changed notice below and the editor
  // plan compare with this row.
  m_model.RememberPrevRow();
  int ux = 0, uy = 0;
  CalcUnscrolledPosition(point.x, point.y, &ux, &uy);
  const int row = YToRow(uy);
  const int col = XToCol(ux);
  const bool inClient = wxRect(GetGridWindow()->GetClientSize()).Contains(point);
  // A point below the last row makes the current row -1, while one outside the window leaves the
  // current cell as it was.
  if (inClient) m_model.SetCurCell(row < m_model.GetRowCount() ? row : -1, col);
  EndEdit();
  if (m_model.GetCurRow() != m_model.GetPrevRow()) PostRowChanged(m_model.GetPrevRow(), m_model.GetCurRow());
  if (m_model.GetCurRow() < 0 && !IsOwnChild(wxWindow::FindFocus())) DeselectAll();
  const bool onItem = inClient && m_model.IsRow(row) && col >= 0;
  if (activate && onItem) {
    if (m_model.GetColumnKind(m_model.GetCurCol()) != EListEditor::None) {
      EndEdit();
      // The cell is scrolled into view first, because ShowEditor takes its rectangle from the
      // scroll position.
      MakeCellVisible(m_model.GetCurRow(), std::max(m_model.GetCurCol(), 0));
      ShowEditor(&point);
    }
  } else if (m_pActiveEditor) {
    EndEdit();
    DeselectAll();
  }
  m_bBusy = wasBusy;
}

// Clicks are ignored until some column has a drop-down, as that is what enables the editors.
void CExListCtrl::ClickAt(const wxPoint& point) {
  if (m_model.EditorsEnabled()) SelectCell(point, true);
}

void CExListCtrl::DoubleClickAt(const wxPoint& point) {
  if (!m_model.EditorsEnabled()) return;
  int ux = 0, uy = 0;
  CalcUnscrolledPosition(point.x, point.y, &ux, &uy);
  const int row = YToRow(uy);
  const int col = XToCol(ux);
  // Below the last row a double click asks for a new row. On an existing one it zooms a text cell,
  // opens a drop-down, or does nothing in a column without an editor.
  if (!m_model.IsRow(row)) {
    AddNewRow(col);
    return;
  }
  switch (m_model.GetColumnKind(col)) {
    case EListEditor::Text:
      SelectCell(point, true);
      ZoomEditCell(-1, -1);
      break;
    case EListEditor::DropDown:
      SelectCell(point, true);
      break;
    case EListEditor::None:
      break;
  }
}

void CExListCtrl::OnGridLeftDown(wxMouseEvent& event) {
  const bool wasBusy = m_bBusy;
  // The press selects the row under it first, as the list box did on its
  // own; what the click means is decided once that is done.
  int ux = 0, uy = 0;
  CalcUnscrolledPosition(event.GetX(), event.GetY(), &ux, &uy);
  const int row = YToRow(uy);
  // Only the selection: the current cell is the click's to change.
  if (m_model.IsRow(row)) {
    m_model.DeselectAll();
    m_model.SetItemSelected(row, true);
    GetGridWindow()->Refresh();
  }
  // An editor that loses the focus here is not closed, since the grid belongs to the list; the
  // click handled later decides about it.
  GetGridWindow()->SetFocus();
  m_bBusy = wasBusy;
  m_bPendingClick = true;
  m_ptPending = event.GetPosition();
  // Deferred until the press is over. If the double click has arrived by then it alone is carried
  // out, and clearing both flags leaves nothing for the call it queued itself.
  CallAfter([this] {
    if (m_bPendingDblClick) DoubleClickAt(m_ptPending);
    else if (m_bPendingClick) ClickAt(m_ptPending);
    m_bPendingClick = m_bPendingDblClick = false;
  });
  m_bBusy = false;
}

void CExListCtrl::OnGridLeftDClick(wxMouseEvent& event) {
  m_bPendingDblClick = true;
  m_ptPending = event.GetPosition();
  CallAfter([this] {
    if (m_bPendingDblClick) DoubleClickAt(m_ptPending);
    m_bPendingClick = m_bPendingDblClick = false;
  });
}

void CExListCtrl::OnGridMotion(wxMouseEvent& event) {
  event.Skip();
  int ux = 0, uy = 0;
  CalcUnscrolledPosition(event.GetX(), event.GetY(), &ux, &uy);
  const int row = YToRow(uy);
  const int col = XToCol(ux);
  wxWindow* grid = GetGridWindow();
  if (!m_model.IsRow(row) || col < 0) {
    if (m_nTipCol >= 0) {
      m_tipCells.UpdateTipText(CString(), grid);
      m_tipCells.Activate(FALSE);
    }
    // Clearing the column is enough to make the next cell count as new, since row and column must
    // both match below.
    m_nTipCol = -1;
    return;
  }
  // Moving within one cell must not set the tip again.
  if (row == m_nTipRow && col == m_nTipCol) return;
  CString tip;
  const bool has = m_model.GetCellTip(row, col, tip);
  m_tipCells.UpdateTipText(tip, grid);
  m_tipCells.Activate(has ? TRUE : FALSE);
  m_nTipRow = row;
  m_nTipCol = col;
}

void CExListCtrl::OnGridKillFocus(wxFocusEvent& event) {
  event.Skip();
  if (m_bBusy) return;
  // The selection goes only if the option is on, no editor is open and the focus really leaves the
  // list.
  if (m_bDeselectOnKillFocus && m_model.EditorsEnabled() && !m_pActiveEditor && !IsOwnChild(event.GetWindow()))
    DeselectAll();
}

void CExListCtrl::EditorGotFocus() {
  if (m_bBusy || !m_pActiveEditor) return;
  const int row = m_model.GetCurRow();
  if (m_model.IsRow(row) && !m_model.IsItemSelected(row)) SelectOnly(row);
}

// Ends an edit for good; Enter and Escape in the text editor come through here too. The current
// row stays selected, so the user still sees where the edit was.
void CExListCtrl::EditorLostFocus() {
  if (m_bBusy) return;
  if (m_pActiveEditor) EndEdit();
  if (m_model.GetCurRow() < 0) DeselectAll();
  else SelectOnly(m_model.GetCurRow());
}

// Closes the editor without restoring the cell: an item already chosen in a drop-down stays. The
// selected row is read first, as ending the edit runs the owner's handler, which may change the
// selection.
void CExListCtrl::CancelEdit() {
  const int row = m_model.GetFirstSelectedItem();
  EndEdit();
  SelectOnly(row);
}

void CExListCtrl::MoveEditorColumn(int delta) {
  const int column = m_model.MoveEditorColumn(delta);
  if (column >= 0) BeginEdit(-1, column);
}

void CExListCtrl::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (m_model.EditorsEnabled() && !m_pActiveEditor) {
        // Opens the current column on the first selected row. With nothing selected, the -1 keeps
        // the current row.
        BeginEdit(m_model.GetFirstSelectedItem(), -1);
        return;
      }
      break;
    case WXK_ESCAPE:
      if (m_pActiveEditor) {
        CancelEdit();
        return;
      }
      // Without an editor Escape belongs to the window around the list.
      if (GetParent()) GetParent()->SetFocus();
      break;
    default:
      break;
  }
  event.Skip();
}

void CExListCtrl::OnTextKey(wxKeyEvent& event) {
  auto* edit = dynamic_cast<CExListCtrlEdit*>(event.GetEventObject());
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // The cell already has the text from the change handler, so Enter just has to end the edit.
      EditorLostFocus();
      return;
    case WXK_ESCAPE:
      // The text the cell had when the editor opened, written back through
      // the editor so the cell follows as with any change.
      if (edit) edit->SetWindowText(m_model.GetOriginalText());
      EditorLostFocus();
      return;
    default:
      event.Skip();
  }
}

void CExListCtrl::OnComboKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // Shift turns the direction round for Enter as well as for Tab.
      MoveEditorColumn(event.ShiftDown() ? -1 : +1);
      return;
    case WXK_ESCAPE:
      CancelEdit();
      return;
    case WXK_LEFT:
      MoveEditorColumn(-1);
      return;
    case WXK_RIGHT:
      MoveEditorColumn(+1);
      return;
    default:
      event.Skip();
  }
}

// A double click on a text editor is both the quick press and a double
// click: one zoom editor opens for it.
void CExListCtrl::QueueZoom() {
  if (m_bZoomQueued || m_pZoomDlg) return;
  m_bZoomQueued = true;
  // Deferred, so that the mouse handler has returned before the modal dialog starts. The flag
  // falls after the dialog has closed, which drops requests made meanwhile.
  CallAfter([this] {
    ZoomEditCell(-1, -1);
    m_bZoomQueued = false;
  });
}

// Edits a cell's text in the zoom editor and returns the dialog's result, wxID_CANCEL if no zoom
// function is set. The list stays busy throughout, so the focus going to the dialog does not end
// an open edit. A given initial text replaces the cell's own as the starting point.
int CExListCtrl::ZoomEditCell(int row, int column, const CString* initial) {
  const bool wasBusy = m_bBusy;
  m_bBusy = true;
  if (row != -1) m_model.SetCurCell(row, m_model.GetCurCol());
  if (column == -1) {
    // Without a column the first text column is taken, even if another is current; the current one
    // serves when the list has no text column.
    const int first = m_model.GetFirstTextColumn();
    if (first >= 0) column = first;
    else column = m_model.GetCurCol();
  }
  m_model.SetCurCell(m_model.GetCurRow(), column);
  CString text = initial ? *initial : m_model.GetCellText(m_model.GetCurRow(), column);
  int result = wxID_CANCEL;
  if (m_fnZoom) {
    // Serves as a mark that a zoom editor is open, which QueueZoom tests; it points to the list,
    // not to the dialog.
    m_pZoomDlg = this;
    result = m_fnZoom(this, text);
    m_pZoomDlg = nullptr;
  }
  if (result == wxID_OK) {
    const CString cell = text;
    // The editor is brought up to date without writing through, so the owner gets a single change
    // notice from the line below, and none if the text is the same.
    m_bLoadingEditor = true;
    SetEditorText(column, cell);
    m_bLoadingEditor = false;
    if (cell != m_model.GetCellText(m_model.GetCurRow(), column)) SetCellText(-1, column, cell, true);
  }
  m_bBusy = wasBusy;
  return result;
}
