/*
 * Shows one tab's mail list as a tree control. The data model answers the view's questions
 * (parent, children, text, icon, colour) from the groups of CArrivalTreeModel, and the control
 * handles presses, hovering and selection on top of it. A refresh runs in a fixed order: the rows
 * change first, then SyncAll or SyncChanges tells the view, then the groups marked expanded are
 * opened. View items stand for row addresses, so the view must hear of a removed row before that
 * address is used again.
 */
#include "arrival/arrival_tree_ctrl_window.h"

#include <wx/settings.h>

#include <gtk/gtk.h>

#include "app/main_wnd.h"
#include "arrival/arrival_icon_lists.h"
#include "controls/icon_images_wx.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"

namespace {

// An icon the table lacks is drawn as an empty square, not as a broken image.
wxImage IconImage(int id, int size = 16) {
  wxBitmap bmp = GetIconBitmap(static_cast<UINT>(id), size);
  if (bmp.IsOk()) return bmp.ConvertToImage();
  // InitAlpha on an image without a mask makes it opaque, so each pixel is then set transparent by
  // hand.
  wxImage blank(size, size);
  blank.InitAlpha();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) blank.SetAlpha(x, y, 0);
  return blank;
}

// A mark drawn over a row's icon: its own icon made small, in a corner of
// the row's icon, so the mail or account stays recognisable beneath it.
wxImage BadgeImage(int id, int kSize = 16) {
  enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
  // Ids that are not in this table go to the bottom right corner.
  static const std::map<int, Corner> corners = {
      {220, TopLeft},     {219, BottomRight}, {287, BottomLeft},  {464, BottomLeft},
      {224, TopLeft},     {236, BottomRight}, {245, BottomRight}, {291, BottomRight},
      {249, TopRight},    {301, BottomRight}, {302, BottomRight}, {288, TopRight},
  };
  // Multiplied before dividing, so the integer result stays close to 9/16: 16 gives 9, 24 gives
  // 13, 32 gives 18.
  const int kBadge = kSize * 9 / 16;
  wxImage out(kSize, kSize);
  out.InitAlpha();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) out.SetAlpha(x, y, 0);
  wxBitmap bmp = GetIconBitmap(static_cast<UINT>(id), kSize);
  if (!bmp.IsOk()) return out;
  wxImage small = bmp.ConvertToImage().Scale(kBadge, kBadge, wxIMAGE_QUALITY_HIGH);
  // GetAlpha below needs an alpha channel; an icon that came without one gets it here.
  if (!small.HasAlpha()) small.InitAlpha();
  auto it = corners.find(id);
  const Corner c = it == corners.end() ? BottomRight : it->second;
  // The offset is 0 at the left or top edge, otherwise what is left beside the badge: at size 16
  // it is 16 - 9 = 7, so the badge covers pixels 7 to 15.
  const int ox = c == TopLeft || c == BottomLeft ? 0 : kSize - kBadge;
  const int oy = c == TopLeft || c == TopRight ? 0 : kSize - kBadge;
  for (int y = 0; y < kBadge; ++y) {
    for (int x = 0; x < kBadge; ++x) {
      out.SetRGB(ox + x, oy + y, small.GetRed(x, y), small.GetGreen(x, y), small.GetBlue(x, y));
      out.SetAlpha(ox + x, oy + y, small.GetAlpha(x, y));
    }
  }
  return out;
}

// The lowest byte is red, then green, then blue, the reverse of the usual hex notation: 0x0000FF
// gives red 255, green 0, blue 0.
wxColour FromColorRef(DWORD c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
CTipColour TipColour(DWORD c) {
  return {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF), static_cast<BYTE>((c >> 16) & 0xFF)};
}

// How far from a row's left edge a point counts as one on its icon.
constexpr int kRowIconHitWidth = 20;
// The attachments' tip: its colours (red for a dangerous attachment), and
// where it hangs below the pointer.
constexpr DWORD kTipBackColour = 0xFFFCFA;
constexpr DWORD kTipTextColour = 0x000000;
constexpr DWORD kTipDangerColour = 0x0000FF;
constexpr int kTipBelowPointer = 20;

}  // namespace

// Composes a single icon at any pixel size, from a list built for this call and dropped
// afterwards; nothing is cached, unlike IconFor. A base outside the plan or a size of 0 or less
// yields an invalid bitmap, so the caller has to check IsOk.
wxBitmap MailIconBitmap(int base, unsigned bits, int px) {
  const std::vector<CIconListBase>& plan = GetTreeIconListPlan();
  if (base < 0 || base >= static_cast<int>(plan.size()) || px <= 0) return wxBitmap();
  const CIconListBase& b = plan[static_cast<size_t>(base)];
  CIconVariantImageList icons;
  icons.Create(px, px);
  const int index = icons.AddIcon(IconImage(b.baseId, px));
  for (int overlay : b.overlayIds) icons.AddVariantIcon(index, BadgeImage(overlay, px));
  return wxBitmap(icons.Compose(index, bits));
}

// The first call fills the 16 pixel image list from the whole plan; later calls only compose, and
// each pair of base and bits is composed once and then served from the cache. base goes to Compose
// unchanged, so it relies on the icons being added in plan order: GetValue passes the tab for
// accounts and 2 + tab for mails, so a mail of tab 1 uses base 3.
wxBitmap CArrivalTreeDataModel::IconFor(int base, unsigned bits) const {
  if (!m_bIcons) {
    m_bIcons = true;
    m_icons.Create(16, 16);
    for (const CIconListBase& b : GetTreeIconListPlan()) {
      const int index = m_icons.AddIcon(IconImage(b.baseId));
      for (int overlay : b.overlayIds) m_icons.AddVariantIcon(index, BadgeImage(overlay));
    }
  }
  auto key = std::make_pair(base, bits);
  auto it = m_iconCache.find(key);
  if (it != m_iconCache.end()) return it->second;
  wxBitmap bmp(m_icons.Compose(base, bits));
  m_iconCache.emplace(key, bmp);
  return bmp;
}

void CArrivalTreeDataModel::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const {
  CArrivalTreeItem* row = ItemOf(item);
  wxDataViewIconText cell;
  if (!row) {
    value << cell;
    return;
  }
  const int tab = m_rows.GetTab();
  wxIcon icon;
  if (row->IsAccountItem()) {
    cell.SetText(wxString(row->m_pAccount->m_strMailAddress.GetString()));
    // Stays true when no group has this row as its head.
    bool expanded = true;
    for (const auto& g : m_rows.GetGroups())
      if (g.head.get() == row) expanded = g.expanded;
    icon.CopyFromBitmap(IconFor(tab, GetAccountIconBits(*row->m_pAccount, tab, expanded)));
  } else if (row->m_pMailInfo) {
    cell.SetText(wxString(m_wnd.GetMailItemText(*row->m_pMailInfo, tab).GetString()));
    // The text has just been fetched anew, so the row no longer waits for a refresh.
    row->m_bNeedRefresh = FALSE;
    icon.CopyFromBitmap(IconFor(2 + tab, GetMailIconBits(*row->m_pMailInfo, true)));
  }
  cell.SetIcon(icon);
  value << cell;
}

bool CArrivalTreeDataModel::GetAttr(const wxDataViewItem& item, unsigned int, wxDataViewItemAttr& attr) const {
  CArrivalTreeItem* row = ItemOf(item);
  if (!row) return false;
  const CDisplaySettings& d = m_wnd.Settings().display;
  const int tab = m_rows.GetTab();
  DWORD colour = 0;
  if (row->IsAccountItem()) {
    colour = tab == 0 ? d.m_nFontColorAccount : d.m_nFontColorAccountDeleted;
    attr.SetBold(true);
  } else {
    colour = tab == 0 ? d.m_nFontColorTitle : d.m_nFontColorTitleDeleted;
  }
  attr.SetColour(FromColorRef(colour));
  return true;
}

// Answers from m_parent, the rows as the view was last told of them, and not from the groups,
// which may already have changed while a sync is still due. A row missing from the map, such as a
// head after Remember, gets the invalid item, which wx takes as the root.
wxDataViewItem CArrivalTreeDataModel::GetParent(const wxDataViewItem& item) const {
  auto it = m_parent.find(ItemOf(item));
  return it == m_parent.end() ? wxDataViewItem() : Wrap(it->second);
}

// The null row is the invisible root; it must count as a container or the view would show nothing.
bool CArrivalTreeDataModel::IsContainer(const wxDataViewItem& item) const {
  CArrivalTreeItem* row = ItemOf(item);
  return !row || row->IsAccountItem();
}

// For the root, a group with a head adds only that head, while a group without one adds its mails
// directly at the top level. One headed group of three mails and one headless group of two
// therefore give the root three children. For a head, only its own group's mails are added; a mail
// matches no head and gets none.
unsigned int CArrivalTreeDataModel::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
  CArrivalTreeItem* row = ItemOf(item);
  for (const auto& g : m_rows.GetGroups()) {
    if (!row) {
      if (g.head) {
        children.Add(Wrap(g.head.get()));
        continue;
      }
    } else if (g.head.get() != row) {
      continue;
    }
    for (CArrivalTreeItem* mail : g.rows) children.Add(Wrap(mail));
  }
  return static_cast<unsigned int>(children.size());
}

void CArrivalTreeDataModel::Remember() {
  m_parent.clear();
  for (const auto& g : m_rows.GetGroups())
    for (CArrivalTreeItem* mail : g.rows) m_parent[mail] = g.head.get();
}

// The dropped rows are taken but not used, since Cleared makes the view read everything again. The
// parents are rebuilt before Cleared because the view may ask for them while it does so.
void CArrivalTreeDataModel::SyncAll() {
  m_rows.TakeDroppedRows();
  Remember();
  Cleared();
}

void CArrivalTreeDataModel::SyncChanges() {
  // The rows taken out are told first, by the model's own list: a row
  // made since may stand at the address a deleted one had, and would
  // otherwise pass for it (the view kept the deleted mail's row and put
  // the new mail in its place).
  const CArrivalRowChanges changes = ArrivalRowChanges(m_parent, m_rows.GetGroups(), m_rows.TakeDroppedRows());
  for (const auto& [row, head] : changes.deleted) {
    // The map entry goes only after the view was told, so GetParent still knows the old head
    // during the notification. The row may no longer exist: its pointer serves as a key here and
    // must not be followed.
    ItemDeleted(Wrap(head), Wrap(row));
    m_parent.erase(row);
  }
  for (const auto& [row, head] : changes.added) {
    // Here the entry comes first, so that GetParent finds the head of the new row while the view
    // takes it in.
    m_parent[row] = head;
    ItemAdded(Wrap(head), Wrap(row));
  }
}

CArrivalMailTreeCtrl::CArrivalMailTreeCtrl(wxWindow* parent, int id, CArrivalTreeModel& rows, CMainWnd& wnd)
    : wxDataViewCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER | wxDV_SINGLE),
      m_rows(rows),
      m_pData(new CArrivalTreeDataModel(rows, wnd)) {
  AssociateModel(m_pData);
  // The control holds its own reference since AssociateModel; giving up the one from new leaves
  // the model to live as long as the control needs it.
  m_pData->DecRef();
  AppendIconTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
  // SetOwner gives the timer its id, so it must run before the Bind below asks for that id.
  m_tipTimer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateAttachmentTip(m_tipPoint); }, m_tipTimer.GetId());
  // A balloon that went away by its own timer has to be reported, or m_tip would still count it as
  // shown.
  m_balloon.onTimedOut = [this] { m_tip.OnHidden(); };
  // Mouse events over the rows arrive at the inner window, not at the control itself.
  GetMainWindow()->Bind(wxEVT_MOTION, &CArrivalMailTreeCtrl::OnRowsMotion, this);
  // The tree view takes its button presses before wx makes mouse events
  // of them: a press on a row's icon is heard here.
  g_signal_connect(GtkGetTreeView(), "button-press-event", G_CALLBACK(&CArrivalMailTreeCtrl::OnGtkButtonPress), this);
  GetMainWindow()->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
    e.Skip();
    HideAttachmentTip();
  });
}

CArrivalMailTreeCtrl::~CArrivalMailTreeCtrl() {
  m_tipTimer.Stop();
  // The GTK handler was connected with a bare pointer to this object, so it must be gone before
  // the object is.
  g_signal_handlers_disconnect_by_data(GtkGetTreeView(), this);
}

// TRUE ends the press here, so the tree view neither selects nor focuses the row; FALSE lets it go
// on as usual. A double click also sends a GDK_2BUTTON_PRESS, which the type check leaves alone.
int CArrivalMailTreeCtrl::OnGtkButtonPress(GtkWidget* widget, GdkEventButton* event, CArrivalMailTreeCtrl* self) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !self->onIconPress) return FALSE;
  // The press is in the rows' (bin window's) coordinates; the hit test
  // takes the view's.
  int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
  if (event->window == gtk_tree_view_get_bin_window(GTK_TREE_VIEW(widget)))
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(widget), x, y, &x, &y);
  bool onIcon = false;
  CArrivalTreeItem* row = self->HitRow(wxPoint(x, y), onIcon);
  if (!row || !onIcon) return FALSE;
  return self->onIconPress(row, (event->state & GDK_SHIFT_MASK) != 0) ? TRUE : FALSE;
}

CArrivalTreeItem* CArrivalMailTreeCtrl::HitRow(const wxPoint& point, bool& onIcon) const {
  onIcon = false;
  wxDataViewItem row;
  wxDataViewColumn* column = nullptr;
  HitTest(point, row, column);
  if (!row.IsOk()) return nullptr;
  const wxRect r = GetItemRect(row, column);
  // Counted from the cell's left edge: with r.x at 40, x from 40 to 59 is on the icon. A point
  // elsewhere on the row still returns the row, with onIcon false.
  onIcon = point.x >= r.x && point.x < r.x + kRowIconHitWidth;
  return CArrivalTreeDataModel::ItemOf(row);
}

void CArrivalMailTreeCtrl::OnRowsMotion(wxMouseEvent& e) {
  e.Skip();
  m_tipPoint = e.GetPosition();
  if (m_tip.UpdatesAtOnce()) {
    UpdateAttachmentTip(m_tipPoint);
  } else {
    // Each move starts the one-shot timer again, so the tip is worked out only once the pointer
    // has rested for the whole delay; the timer then uses the last point stored above.
    m_tipTimer.StartOnce(kArrivalTipDelayMs);
  }
}

// m_tip decides from the row, the point and the tip's content what has to happen, and this method
// only carries that step out on the balloon. Account rows and empty space pass an empty tip.
void CArrivalMailTreeCtrl::UpdateAttachmentTip(const wxPoint& point) {
  m_tipPoint = point;
  bool onIcon = false;
  CArrivalTreeItem* row = HitRow(point, onIcon);
  CAttachmentTip tip;
  if (row && !row->IsAccountItem() && row->m_pMailInfo) tip = BuildAttachmentTip(*row->m_pMailInfo);
  switch (m_tip.Update(row, onIcon, {point.x, point.y}, tip)) {
    case CArrivalAttachmentTip::Step::None:
      break;
    case CArrivalAttachmentTip::Step::Hide:
      m_balloon.SetHideTimer(0);
      m_balloon.Hide();
      break;
    case CArrivalAttachmentTip::Step::Replace: {
      // The balloon is created when the first tip is due, not with the control.
      if (!m_balloon.IsCreated()) m_balloon.CreateTip(GetMainWindow(), TTS_NOFADE, TTF_TRACK);
      m_balloon.SetColours(TipColour(tip.dangerous ? kTipDangerColour : kTipTextColour), TipColour(kTipBackColour));
      m_balloon.SetTitleAndText(tip.text, tip.title, TTI_NONE);
      // The pointer is in the inner window's coordinates, while the balloon is placed on the
      // screen.
      const wxPoint at = GetMainWindow()->ClientToScreen(point);
      m_balloon.TrackPosition(at.x, at.y + kTipBelowPointer);
      m_balloon.Show();
      m_balloon.SetHideTimer(kArrivalTipShowMs);
      break;
    }
  }
}

// Stops a tip that is still waiting as well as one already shown; without the Stop, the timer
// could open one after the pointer has left. The refreshes call this before they touch the rows,
// because a tip belongs to a row that may be about to go.
void CArrivalMailTreeCtrl::HideAttachmentTip() {
  m_tipTimer.Stop();
  if (m_tip.Update(nullptr, false, {}, CAttachmentTip()) == CArrivalAttachmentTip::Step::Hide) {
    m_balloon.SetHideTimer(0);
    m_balloon.Hide();
  }
}

// Only opens groups; one marked as not expanded is left as the view has it.
void CArrivalMailTreeCtrl::ExpandGroups() {
  for (const auto& g : m_rows.GetGroups())
    // A head without rows has nothing to open (the toolkit refuses it).
    if (g.head && g.expanded && !g.rows.empty()) Expand(CArrivalTreeDataModel::Wrap(g.head.get()));
}

void CArrivalMailTreeCtrl::RefreshAll(const CArrivalTreeSwitches& switches) {
  HideAttachmentTip();
  // Frozen so that the emptied and the half-expanded tree are not painted in between.
  Freeze();
  m_rows.Refresh(switches);
  m_pData->SyncAll();
  ExpandGroups();
  Thaw();
}

int CArrivalMailTreeCtrl::RefreshAddDelMove(const CArrivalTreeSwitches& switches) {
  HideAttachmentTip();
  // The rows must change before SyncChanges, which compares the parents the view knows with the
  // groups of now. Only the differences reach the view, so this needs no full rebuild as
  // RefreshAll does.
  const int result = m_rows.RefreshAddDelMove(switches);
  m_pData->SyncChanges();
  ExpandGroups();
  return result;
}

CArrivalTreeItem* CArrivalMailTreeCtrl::GetSelectedTreeItem() const {
  return CArrivalTreeDataModel::ItemOf(GetSelection());
}

CMailInfo* CArrivalMailTreeCtrl::GetSelectedMail() const {
  CArrivalTreeItem* item = GetSelectedTreeItem();
  // Null both for no selection and for an account row.
  return item && !item->IsAccountItem() ? item->m_pMailInfo : nullptr;
}

void CArrivalMailTreeCtrl::SelectItem(CArrivalTreeItem* item) {
  if (!item) {
    UnselectAll();
    return;
  }
  const wxDataViewItem wx = CArrivalTreeDataModel::Wrap(item);
  Select(wx);
  EnsureVisible(wx);
}

CArrivalTreeItem* CArrivalMailTreeCtrl::ShowNewestNewMail(bool expand) {
  const CArrivalTreeModel::NewestNewMail found = m_rows.FindNewestNewMail(expand);
  // Groups are opened first, as a mail in a closed group has no place to scroll to. The head is
  // brought into view before the mail, so the mail wins when both do not fit. The result is null
  // when no new mail was found.
  if (found.expandedAny) ExpandGroups();
  if (found.head) EnsureVisible(CArrivalTreeDataModel::Wrap(found.head));
  if (found.row) EnsureVisible(CArrivalTreeDataModel::Wrap(found.row));
  return found.row;
}
