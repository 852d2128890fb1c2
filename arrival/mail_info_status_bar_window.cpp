/*
 * Keeps a mail window's status bar up to date by gathering update requests and carrying them out
 * together. SetNote adds a request and starts a one-shot timer, whose event runs CarryOut;
 * SetNoteNow runs CarryOut at once. CarryOut passes each requested kind to its Do method, and
 * these share m_slots and m_strSummary, which DoFull fills and the widths, icons and note are
 * worked out from. DoLayout sets the number of fields and gives m_parts one entry for each, so a
 * part's number is also its field's number. It must come before anything that writes into a field,
 * since it blanks them.
 */
#include "arrival/mail_info_status_bar_window.h"

#include <wx/settings.h>
#include <wx/statbmp.h>

#include <algorithm>

#include "controls/controls_host.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"

namespace {

// Between the note's icon and its text.
constexpr int kNoteIconGap = 3;

wxBitmap GreyCopy(const wxBitmap& bitmap) {
  // An invalid bitmap goes back as it came, because ConvertToImage needs a valid one.
  if (!bitmap.IsOk()) return bitmap;
  return wxBitmap(bitmap.ConvertToImage().ConvertToGreyscale().ConvertToDisabled(255));
}

}  // namespace

CMailInfoStatusBar::CMailInfoStatusBar(wxWindow* parent, IMailInfoStatusOwner& owner)
    // A note longer than its part ends in "..." before the icons after it,
    // and its tip shows it whole.
    : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE),
      m_owner(owner) {
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CarryOut(); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Put off until the size event is over, so the client width and field rectangles read here are
    // the new ones.
    CallAfter([this] {
      // The part that takes the rest follows the bar's width, so the parts
      // after it stay inside the bar.
      if (m_nLayoutTab >= 0) {
        const std::vector<int> widths =
            StatusPartWidths(m_nLayoutTab, m_owner.IsHtmlTextView(), m_bLayoutLoading, m_slots, Metrics());
        // SetStatusWidths needs exactly as many widths as there are fields. The owner's text view
        // state may have changed since the last DoLayout and give another count; the old widths
        // then stay until the next layout.
        if (static_cast<int>(widths.size()) == GetFieldsCount()) SetStatusWidths(GetFieldsCount(), widths.data());
      }
      PlaceIcons();
      Refresh();
    });
  });
  SetFieldsCount(1);
}

int CMailInfoStatusBar::IconPx() const {
  IControlsHost* host = GetControlsHost();
  const int px = host ? host->Metrics().m_sizeSmallSquare.cx : 0;
  // Without a controls host, or with a size of zero from it, icons are 16 pixels.
  return px > 0 ? px : 16;
}

CStatusMetrics CMailInfoStatusBar::Metrics() const {
  CStatusMetrics m;
  m.gap = 2;
  m.smallIcon = IconPx();
  m.clientWidth = GetClientSize().x;
  m.scrollBarWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  // GetMetric gives -1 where the platform has no such metric.
  if (m.scrollBarWidth <= 0) m.scrollBarWidth = 16;
  return m;
}

void CMailInfoStatusBar::SetNote(UINT kinds, const CString& note, UINT noteIcon, int tab) {
  m_requests.Add(kinds, note, noteIcon, tab);
  Arm();
}

// Takes along whatever was already waiting, as both go into the same m_requests. Update then
// paints before the call returns, so the text shows even if the caller keeps the loop busy.
void CMailInfoStatusBar::SetNoteNow(UINT kinds, const CString& note, UINT noteIcon, int tab) {
  m_requests.Add(kinds, note, noteIcon, tab);
  if (!CarryOut()) Arm();
  Update();
}

void CMailInfoStatusBar::MailSet() {
  if (m_requests.IsPending()) Arm();
}

void CMailInfoStatusBar::Arm() {
  // Before a mail is set a request only waits: MailSet arms it.
  if (!m_owner.HasMail()) return;
  // Starting a running timer restarts it, so several requests in one turn of the loop lead to a
  // single CarryOut.
  m_timer.StartOnce(1);
}

bool CMailInfoStatusBar::CarryOut() {
  // A direct call may come while the timer is armed; stopping it saves a second, empty run.
  m_timer.Stop();
  if (!m_requests.IsPending()) return true;
  CStatusRequests::Request r = m_requests.Take();
  // These four kinds need a mail. If a request has even one of them and there is no mail, the
  // whole request goes back, its other kinds included, and false tells the caller it still waits.
  // A request for layout, loading or caret alone runs without a mail.
  if (!m_owner.HasMail() && (r.kinds & (kStatusFull | kStatusIcons | kStatusNote | kStatusResetNote))) {
    m_requests.PutBack(r);
    return false;
  }
  const int tab = r.tab < 0 ? m_owner.CurrentTab() : r.tab;
  if (r.kinds & kStatusFull) DoFull(tab);
  if (r.kinds & kStatusIcons) DoIcons(tab);
  if (r.kinds & kStatusNote) DoNote(tab, r.note, r.noteIcon);
  // An empty note makes DoNote show the summary again.
  if (r.kinds & kStatusResetNote) DoNote(tab, CString(), 0);
  if (r.kinds & kStatusLayout) DoLayout(tab, (r.kinds & kStatusLoading) != 0);
  if (r.kinds & kStatusLoading) DoLoading(tab);
  if (r.kinds & kStatusCaret) DoCaret(tab);
  return true;
}

void CMailInfoStatusBar::DoFull(int tab) {
  // Slots and summary come first: the widths, the icons and the note's part all depend on them.
  // DoIcons blanks every field, so the line count, note and caret are written after it.
  m_slots = CStatusSlots{};
  m_strSummary.Empty();
  if (tab == kMailTabBody) {
    if (m_owner.BodyHasFakeLink()) {
      m_slots[1] = {576, false, L"偽装リンクを検出しました"};
      m_strSummary = kBodyFakeLinkSummary;
    }
  } else if (tab == kMailTabHtml && !m_owner.IsHtmlTextView()) {
    const CHtmlFindings findings = m_owner.GetHtmlFindings();
    m_slots = MakeHtmlSlots(findings);
    m_strSummary = MakeHtmlSummary(findings);
  }
  DoLayout(tab, false);
  DoIcons(tab);
  SetStatusText(ToWx(StatusLineCountText(m_owner.GetLineCountFacts(tab))), 1);
  DoNote(tab, CString(), 0);
  DoCaret(tab);
}

void CMailInfoStatusBar::DoLayout(int tab, bool loading) {
  const std::vector<int> widths = StatusPartWidths(tab, m_owner.IsHtmlTextView(), loading, m_slots, Metrics());
  m_nLayoutTab = tab;
  m_bLayoutLoading = loading;
  // Runs while the old fields still exist, so that their texts and icon windows go before the
  // count changes.
  ClearParts();
  SetFieldsCount(static_cast<int>(widths.size()), widths.data());
  std::vector<int> styles(widths.size(), wxSB_FLAT);
  SetStatusStyles(static_cast<int>(styles.size()), styles.data());
  m_parts.assign(widths.size(), PartIcon());
}

void CMailInfoStatusBar::ClearParts() {
  for (PartIcon& p : m_parts)
    if (p.bitmap) p.bitmap->Destroy();
  m_parts.clear();
  m_nNoteIcon = 0;
  m_nNotePart = -1;
  for (int i = 0; i < GetFieldsCount(); ++i) SetStatusText(wxString(), i);
}

void CMailInfoStatusBar::PutIcon(int part, UINT item, bool alternate, const wchar_t* tip) {
  if (part < 0 || part >= static_cast<int>(m_parts.size())) return;
  PartIcon& p = m_parts[part];
  if (p.bitmap) p.bitmap->Destroy();
  const wxBitmap icon = GetIconBitmap(item, IconPx());
  // Only the tip's pointer is kept, and GetPartTip reads it later, so the text must outlive the
  // icon. The bitmap window is a child of the bar.
  p = {item, alternate, tip, new wxStaticBitmap(this, wxID_ANY, alternate ? GreyCopy(icon) : icon)};
  if (tip) p.bitmap->SetToolTip(ToWx(tip));
  // The handler holds the part's number and looks the item up at the click, so it reports what the
  // part holds then.
  p.bitmap->Bind(wxEVT_LEFT_DOWN, [this, part](wxMouseEvent&) {
    bool alt = false;
    const UINT found = FindItemByPart(part, alt);
    if (found) m_owner.OnStatusIconClick(part, found, alt);
  });
  PlaceIcons();
}

void CMailInfoStatusBar::PlaceIcons() {
  for (int i = 0; i < static_cast<int>(m_parts.size()) && i < GetFieldsCount(); ++i) {
    if (!m_parts[i].bitmap) continue;
    wxRect r;
    if (!GetFieldRect(i, r)) continue;
    const int px = IconPx();
    // Centred in its field: a 16 pixel icon in a field 22 wide at x 100 goes to x 103.
    m_parts[i].bitmap->SetSize(r.x + (r.width - px) / 2, r.y + (r.height - px) / 2, px, px);
  }
}

// Replaces the icons within the present layout. m_parts keeps its size, and the texts of all
// fields are blanked.
void CMailInfoStatusBar::DoIcons(int tab) {
  for (PartIcon& p : m_parts) {
    if (p.bitmap) p.bitmap->Destroy();
    p = PartIcon();
  }
  m_nNoteIcon = 0;
  m_nNotePart = -1;
  for (int i = 0; i < GetFieldsCount(); ++i) SetStatusText(wxString(), i);
  if (tab == kMailTabHtml) {
    if (m_owner.IsHtmlTextView()) return;
    int summaryPart = 1;
    const auto parts = StatusIconParts(m_slots, summaryPart);
    for (int s = 0; s < kStatusSlotCount; ++s)
      if (parts[s] >= 0) PutIcon(parts[s], m_slots[s].icon, m_slots[s].alternate, m_slots[s].tip);
    if (summaryPart < GetFieldsCount()) SetStatusText(ToWx(m_strSummary), summaryPart);
    return;
  }
  // On the body tab the only icon is slot 1's, put in part 3 with the summary in part 4.
  if (tab == kMailTabBody && m_slots[1].icon) {
    PutIcon(3, m_slots[1].icon, false, m_slots[1].tip);
    if (GetFieldsCount() > 4) SetStatusText(ToWx(m_strSummary), 4);
  }
}

void CMailInfoStatusBar::DoNote(int tab, const CString& note, UINT icon) {
  const int part = StatusNotePart(tab, m_owner.IsHtmlTextView(), m_slots);
  const CString text = note.IsEmpty() ? m_strSummary : note;
  // Recorded even when the tab has no part for the note, so LastNote still answers.
  m_strLastNote = text;
  m_nNoteIcon = 0;
  m_nNotePart = -1;
  if (part < 0 || part >= GetFieldsCount()) return;
  // The icon before the text (a link's while one is hovered); the field
  // draws it.
  if (icon) {
    m_noteBitmap = GetIconBitmap(icon, IconPx());
    if (m_noteBitmap.IsOk()) {
      m_nNoteIcon = icon;
      m_nNotePart = part;
    }
  }
  SetStatusText(ToWx(text), part);
  // SetStatusText does nothing for an unchanged text, so a change of icon alone needs this
  // repaint.
  Refresh();
}

void CMailInfoStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) {
  if (field != m_nNotePart || !m_nNoteIcon || !m_noteBitmap.IsOk()) {
    wxStatusBar::DrawFieldText(dc, rect, field, textHeight);
    return;
  }
  const int px = m_noteBitmap.GetWidth();
  dc.DrawBitmap(m_noteBitmap, rect.x + kNoteIconGap, rect.y + (rect.height - m_noteBitmap.GetHeight()) / 2, true);
  wxRect rest(rect);
  rest.x += px + kNoteIconGap;
  // With a 16 pixel icon in a field 200 wide, the text starts 19 pixels further right and has 181
  // left; a narrower field stops at 0.
  rest.width = std::max(0, rest.width - px - kNoteIconGap);
  wxStatusBar::DrawFieldText(dc, rest, field, textHeight);
}

void CMailInfoStatusBar::DoCaret(int tab) {
  int line = 0, column = 0;
  bool cut = false;
  // The caret's text goes in part 2, so fewer than three fields leave it no place.
  if (GetFieldsCount() < 3) return;
  if (!m_owner.GetCaret(tab, line, column, cut)) return;
  SetStatusText(ToWx(StatusCaretText(line, column, cut)), 2);
}

void CMailInfoStatusBar::DoLoading(int tab) {
  // Emptied before the layout, which measures by the slots. They stay empty until the next DoFull.
  m_slots = CStatusSlots{};
  DoLayout(tab, true);
  SetStatusText(ToWx(StatusLoadingText(tab)), 1);
}

UINT CMailInfoStatusBar::FindItemByPart(int part, bool& alternate) const {
  alternate = false;
  if (part < 0 || part >= static_cast<int>(m_parts.size()) || !m_parts[part].item) return 0;
  alternate = m_parts[part].alternate;
  return m_parts[part].item;
}

CString CMailInfoStatusBar::GetPartTip(int part) const {
  if (part < 0 || part >= static_cast<int>(m_parts.size()) || !m_parts[part].tip) return CString();
  return m_parts[part].tip;
}
