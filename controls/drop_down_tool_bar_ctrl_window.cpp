/*
 * Runs a toolbar whose main button, or the arrow beside it, opens a popup of further icon buttons
 * laid out one toolbar per row. A click in the popup is checked against the shared logic object,
 * then handed back through a deferred call to the owner's OnCommand, which closes the popup,
 * records the choice and queues a button event to the notify window. The owner keeps a raw pointer
 * to the open popup, and the popup's destructor reports back so that this pointer does not outlive
 * it. CreateDropDown must have built the logic object before a palette can open.
 */
#include "controls/drop_down_tool_bar_ctrl_window.h"

#include <wx/artprov.h>
#include <wx/stc/stc.h>

#include "controls/ex_tooltip.h"
#include "controls/history_combo_box_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"

// --- CDropDownToolWnd ---------------------------------------------------------------

CDropDownToolWnd::CDropDownToolWnd(CDropDownToolBarCtrl* owner)
    : wxPopupWindow(owner->GetWindow(), wxBORDER_RAISED), m_pOwner(owner) {
  const CDropDownToolBarLogic& logic = *owner->m_pLogic;
  const CMetricSize button = owner->GetButtonSize();
  m_layout = logic.Layout(button.cx, button.cy);
  const std::vector<CPaletteButton>& buttons = logic.GetButtons();
  for (int row = 0; row < m_layout.rows; ++row) {
    auto bar = std::make_unique<CExToolBarCtrl>();
    const int y = row * button.cy;
    if (!bar->Create(0, y, kTbAnchorLeft | kTbAnchorTop, m_layout.columns, this, kTbStyleFlat)) break;
    for (int col = 0; col < m_layout.columns; ++col) {
      // Index 0 is the main button, so palette cells start at 1. With 3 columns, row 1 and column
      // 2 give 1 + 3 + 2 = 6. The last row may run out of buttons early, which ends its loop.
      const size_t i = 1 + static_cast<size_t>(row * m_layout.columns + col);
      if (i >= buttons.size()) break;
      bar->AddIconButton(buttons[i].iconId, buttons[i].command);
      bar->SetButtonTip(buttons[i].command, LoadToolTipString(buttons[i].tipId));
    }
    bar->ApplyButtonSizes();
    m_rows.push_back(std::move(bar));
  }
  // A choice goes to the owner afterwards, once this palette's handler
  // has returned (the owner destroys the palette).
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    const UINT command = static_cast<UINT>(e.GetId());
    if (!m_pOwner || !m_pOwner->m_pLogic->IsPaletteCommand(command)) {
      e.Skip();
      return;
    }
    CDropDownToolBarCtrl* owner = m_pOwner;
    wxWindow* bar = owner->GetWindow();
    // Queued on the owner's window rather than on this palette, because a window's pending calls
    // are dropped when it is destroyed. The lambda captures the owner and the command but not
    // this, since OnCommand closes the palette.
    bar->CallAfter([owner, command] { owner->OnCommand(kCmdPaletteChosen, command); });
  });

  // Client area exactly the rows', hanging under the main button.
  SetClientSize(m_layout.client.Width(), m_layout.client.Height());
  // The raised border makes the window larger than its client area. This difference lets
  // PlaceUnder turn the rows' size into a window size: 76 x 52 outside and 72 x 48 inside give 4 x
  // 4.
  const wxSize frame = GetSize() - GetClientSize();
  const wxRect main = owner->GetItemRect(0);
  const wxPoint topLeft = owner->GetWindow()->ClientToScreen(main.GetTopLeft());
  const PlacementRect at = CDropDownToolBarLogic::PlaceUnder(
      {topLeft.x, topLeft.y, topLeft.x + main.width, topLeft.y + main.height}, m_layout, frame.x, frame.y);
  SetSize(at.left, at.top, at.Width(), at.Height());
  Show();
  Refresh();
}

CDropDownToolWnd::~CDropDownToolWnd() {
  // The row toolbars' windows go with this window; their objects here.
  for (auto& bar : m_rows) bar->DestroyToolBar();
  if (m_pOwner) m_pOwner->OnPaletteDestroyed(this);
}

// Splits k into a row and a column of the layout: with 3 columns, k = 4 is row 1, column 1, which
// is entry 5 of the logic's table because the main button is not counted. The first test also
// prevents a division by zero when the layout has no columns.
UINT CDropDownToolWnd::ClickButton(int k) {
  if (m_layout.columns <= 0 || k < 0) return 0;
  const size_t row = static_cast<size_t>(k / m_layout.columns);
  if (row >= m_rows.size()) return 0;
  return m_rows[row]->Click(k % m_layout.columns);
}

// --- CDropDownToolBarCtrl -------------------------------------------------------------

CDropDownToolBarCtrl::~CDropDownToolBarCtrl() { ClosePalette(); }

bool CDropDownToolBarCtrl::CreateDropDown(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons,
                                          wxWindow* notify, int rows, bool arrow) {
  // An empty table has to be refused here, because buttons[0] is read below without a further
  // check.
  if (buttons.empty() || !notify) return false;
  m_pLogic = std::make_unique<CDropDownToolBarLogic>(buttons, rows, arrow);
  m_pNotifyWnd = notify;
  if (!Create(x, y, anchor, arrow ? 2 : 1, notify, kTbStyleFlat)) return false;
  if (!AddIconButton(buttons[0].iconId, buttons[0].command)) return false;
  SetButtonTip(buttons[0].command, LoadToolTipString(buttons[0].tipId));
  if (arrow) {
    const wxSize size(GetIconSize().cx, GetIconSize().cy);
    wxBitmap down = GetIconBitmap(kIconDropDownArrow, size.x);
    if (!down.IsOk()) down = wxArtProvider::GetBitmap(wxART_GO_DOWN, wxART_TOOLBAR, size);
    if (!AddButton(down, kCmdPaletteArrow)) return false;
  }
  // The palette's buttons lend their pictures and commands to the main
  // button once chosen; here they stay hidden.
  for (size_t i = 1; i < buttons.size(); ++i)
    if (!AddIconButton(buttons[i].iconId, buttons[i].command, 0, kTbStateHidden)) return false;
  ApplyButtonSizes();
  // The arrow and the main command both stop here and open the palette. Other commands are
  // skipped, so they travel on to the parent windows as ordinary button events.
  GetWindow()->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    const UINT command = static_cast<UINT>(e.GetId());
    if (command == kCmdPaletteArrow || m_pLogic->OpensPalette(command)) {
      OpenPalette();
      return;
    }
    e.Skip();
  });
  return true;
}

bool CDropDownToolBarCtrl::CreateForEdit(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons,
                                         wxWindow* notify, int rows, bool arrow, wxStyledTextCtrl* edit) {
  // Stored before creation and read again at each OpenPalette, so the edit must stay alive as long
  // as palettes can be opened.
  m_pKeepEdit = edit;
  return CreateDropDown(x, y, anchor, buttons, notify, rows, arrow);
}

bool CDropDownToolBarCtrl::CreateForCombo(int x, int y, UINT anchor, const std::vector<CPaletteButton>& buttons,
                                          wxWindow* notify, int rows, bool arrow, CHistoryComboBox* combo) {
  m_pKeepCombo = combo;
  return CreateDropDown(x, y, anchor, buttons, notify, rows, arrow);
}

void CDropDownToolBarCtrl::OpenPalette() {
  if (!m_pLogic || !GetWindow()) return;
  long start = 0, end = 0;
  // Read before the popup exists, since showing it may move the focus and disturb the selection.
  // The same start and end are put back once the palette is up. A combo, when set, takes
  // precedence and restores its own selection.
  if (m_pKeepEdit) m_pKeepEdit->GetSelection(&start, &end);
  ClosePalette();
  m_pPalette = new CDropDownToolWnd(this);
  if (m_pKeepCombo) {
    m_pKeepCombo->RestoreEditSel();
  } else if (m_pKeepEdit) {
    m_pKeepEdit->SetSelection(start, end);
    m_pKeepEdit->EnsureCaretVisible();
  }
}

void CDropDownToolBarCtrl::ClosePalette() {
  CDropDownToolWnd* palette = m_pPalette;
  // Cleared before Destroy, so when the palette's destructor calls OnPaletteDestroyed there is no
  // match and nothing more to do.
  m_pPalette = nullptr;
  if (palette) palette->Destroy();
}

void CDropDownToolBarCtrl::OnPaletteDestroyed(CDropDownToolWnd* palette) {
  // The comparison protects a newer palette: if an older one is destroyed after its successor was
  // opened, the successor's pointer stays.
  if (m_pPalette == palette) m_pPalette = nullptr;
}

bool CDropDownToolBarCtrl::OnCommand(UINT command, UINT param) {
  if (command == kCmdPaletteClose) {
    ClosePalette();
    return true;
  }
  if (command != kCmdPaletteChosen || !m_pLogic) return false;
  // The palette goes first, then the choice is recorded, and the notify window hears of it last,
  // through the event queue, when this toolbar is already up to date. Without the arrow part,
  // button 0 keeps its command id.
  ClosePalette();
  const UINT chosen = m_pLogic->Choose(param);
  if (m_pLogic->IsSplit()) SetCommandId(0, m_pLogic->GetMainButton().command);
  if (m_pNotifyWnd) {
    // wxQueueEvent takes ownership of the event, so it must not be deleted here.
    auto* e = new wxCommandEvent(wxEVT_BUTTON, static_cast<int>(chosen));
    wxQueueEvent(m_pNotifyWnd, e);
  }
  return true;
}
