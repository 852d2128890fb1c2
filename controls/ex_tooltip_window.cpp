/*
 * Shows the texts chosen by CExToolTipTools as wxWidgets tooltips. Adding a tool records it, binds
 * motion and destroy handlers to the window that shows it, and refreshes that window; from then on
 * each mouse move stores the cursor point and sets the tip for it. Create has to come first, as
 * the calls that add or change tools do nothing without a parent. m_tools holds what to show and
 * m_watched where, and both drop a watched window when it is destroyed.
 */
#include "controls/ex_tooltip_window.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>
#include <wx/window.h>

#include <string>
#include <unordered_map>

#include "controls/track_tooltip.h"
#include "controls/wx_text.h"

namespace {
// No cursor point yet: only a whole-window tool can show.
constexpr PlacementPoint kNoPoint{-1, -1};

// The tip as shown: lines no wider than kExToolTipMaxWidth in the
// desktop's font. The toolkit would wrap only at a number of characters,
// which lets Japanese text run far wider.
wxString WrapLines(wxWindow* w, const CString& text) {
  wxClientDC dc(w);
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  auto measure = [&dc](const CString& s) { return dc.GetTextExtent(ToWx(s)).x; };
  wxString shown;
  for (const CString& line : WrapTrackTipText(text, kExToolTipMaxWidth, measure)) {
    if (!shown.empty()) shown += '\n';
    shown += ToWx(line);
  }
  return shown;
}

// Measuring takes a device context and the font's layout each time, and
// the sheets add most of their tips anew at every opening: each text is
// wrapped once (the desktop's font stays), and the few made at run time
// cannot make the cache grow without end.
constexpr size_t kMaxWrappedTips = 512;

// The cache is shared by all tooltip controls and keyed by text alone. The 513th distinct text
// empties it before being stored; results are returned by value, so no caller depends on an entry
// that goes.
wxString WrapForTip(wxWindow* w, const CString& text) {
  static std::unordered_map<std::wstring, wxString> wrapped;
  const std::wstring key(text.GetString());
  if (auto it = wrapped.find(key); it != wrapped.end()) return it->second;
  if (wrapped.size() >= kMaxWrappedTips) wrapped.clear();
  return wrapped.emplace(key, WrapLines(w, text)).first->second;
}
}  // namespace

CExToolTipCtrl::~CExToolTipCtrl() {
  // The windows may live on after this object, and their handlers point to it, so they must be
  // unbound here. Tips already set stay on the windows; Destroy is what takes them off.
  for (auto& [key, watched] : m_watched) {
    watched.first->Unbind(wxEVT_MOTION, &CExToolTipCtrl::OnMotion, this);
    watched.first->Unbind(wxEVT_DESTROY, &CExToolTipCtrl::OnWindowDestroy, this);
  }
}

BOOL CExToolTipCtrl::Create(wxWindow* parent, DWORD) {
  if (!parent) return FALSE;
  m_pParent = parent;
  return TRUE;
}

wxWindow* CExToolTipCtrl::WindowOf(ToolWindowKey key) const {
  auto it = m_watched.find(key);
  return it == m_watched.end() ? nullptr : it->second.first;
}

void CExToolTipCtrl::Watch(wxWindow* w) {
  if (!w || m_watched.count(KeyOf(w))) return;
  m_watched[KeyOf(w)] = {w, kNoPoint};
  w->Bind(wxEVT_MOTION, &CExToolTipCtrl::OnMotion, this);
  w->Bind(wxEVT_DESTROY, &CExToolTipCtrl::OnWindowDestroy, this);
}

void CExToolTipCtrl::Unwatch(wxWindow* w) {
  if (!m_watched.erase(KeyOf(w))) return;
  w->Unbind(wxEVT_MOTION, &CExToolTipCtrl::OnMotion, this);
  w->Unbind(wxEVT_DESTROY, &CExToolTipCtrl::OnWindowDestroy, this);
}

void CExToolTipCtrl::ShowTipFor(wxWindow* w, PlacementPoint point) {
  const CToolInfo* tool = m_bActive ? m_tools.HitTest(KeyOf(w), point) : nullptr;
  const wxString text = tool && !tool->text.IsEmpty() ? WrapForTip(w, tool->text) : wxString();
  if (text.empty()) {
    if (w->GetToolTip()) w->UnsetToolTip();
  } else if (w->GetToolTipText() != text) {
    // Every mouse move over a watched window comes through here, so the tip is set only when its
    // text changes, not again at each step.
    w->SetToolTip(text);
  }
}

// Works from the last cursor point stored, so a changed tool takes effect without waiting for the
// next mouse move.
void CExToolTipCtrl::Refresh(ToolWindowKey shown) {
  auto it = m_watched.find(shown);
  if (it != m_watched.end()) ShowTipFor(it->second.first, it->second.second);
}

BOOL CExToolTipCtrl::AddToolText(wxWindow* tool, const CString& text, const PlacementRect* rect, UINT_PTR id,
                                 UINT extraFlags) {
  if (!IsCreated() || !tool) return FALSE;
  const CToolInfo info = MakeToolTextInfo(KeyOf(tool), text, rect, id, extraFlags);
  const ToolWindowKey shown = CExToolTipTools::ShownWindow(info);
  // TTF_IDISHWND among the extra flags would name some other window by a
  // plain id: nothing here could show it.
  if (shown != KeyOf(tool)) return FALSE;
  m_tools.Add(info);
  Watch(tool);
  Refresh(shown);
  return TRUE;
}

BOOL CExToolTipCtrl::AddTool(wxWindow* tool, UINT stringId, const PlacementRect* rect, UINT_PTR id) {
  return AddToolText(tool, LoadToolTipString(stringId), rect, id, 0);
}

BOOL CExToolTipCtrl::AddWindowTool(wxWindow* owner, const CString& text, wxWindow* child) {
  if (!IsCreated() || !child) return FALSE;
  // The record is filed under owner, but the tip shows on child, so child is the window to watch.
  // UpdateTipText and DelTool called with child and id 0 do not find this record unless owner is
  // child.
  m_tools.Add(MakeWindowToolInfo(KeyOf(owner), text, KeyOf(child)));
  Watch(child);
  Refresh(KeyOf(child));
  return TRUE;
}

BOOL CExToolTipCtrl::UpdateToolText(wxWindow* toolbar, const CString& text, UINT command) {
  if (!IsCreated() || !toolbar) return FALSE;
  if (auto* rects = dynamic_cast<IToolButtonRects*>(toolbar)) {
    PlacementRect button;
    const bool has = rects->GetToolButtonRect(command, &button);
    // A missing button still removes the old tool, and the refresh below then takes its tip off
    // the toolbar even though the result is FALSE.
    const bool added = m_tools.ReplaceButtonTool(KeyOf(toolbar), text, command, has ? &button : nullptr);
    Watch(toolbar);
    Refresh(KeyOf(toolbar));
    return added ? TRUE : FALSE;
  }
  if (auto* bar = dynamic_cast<wxToolBar*>(toolbar)) {
    if (!bar->FindById(static_cast<int>(command))) return FALSE;
    bar->SetToolShortHelp(static_cast<int>(command), ToWx(text));
    return TRUE;
  }
  return FALSE;
}

BOOL CExToolTipCtrl::UpdateToolTextId(wxWindow* toolbar, UINT stringId, UINT command) {
  return UpdateToolText(toolbar, LoadToolTipString(stringId), command);
}

void CExToolTipCtrl::UpdateTipText(const CString& text, wxWindow* tool, UINT_PTR id) {
  if (!IsCreated() || !tool) return;
  const ToolWindowKey key = KeyOf(tool);
  // An id of 0 stands for the window's own key, the id MakeToolTextInfo records in that case.
  if (!m_tools.UpdateText(key, id ? id : key, text)) return;
  const CToolInfo* info = m_tools.Find(key, id ? id : key);
  Refresh(CExToolTipTools::ShownWindow(*info));
}

void CExToolTipCtrl::UpdateTipTextId(wxWindow* tool, UINT stringId, UINT_PTR id) {
  UpdateTipText(LoadToolTipString(stringId), tool, id);
}

void CExToolTipCtrl::DelTool(wxWindow* tool, UINT_PTR id) {
  if (!tool) return;
  const ToolWindowKey key = KeyOf(tool);
  const CToolInfo* info = m_tools.Find(key, id ? id : key);
  if (!info) return;
  // The record pointer is no longer valid after Delete, so the window to refresh is worked out
  // first. That window stays watched, even with no tools left.
  const ToolWindowKey shown = CExToolTipTools::ShownWindow(*info);
  m_tools.Delete(key, id ? id : key);
  Refresh(shown);
}

void CExToolTipCtrl::Activate(BOOL active) {
  m_bActive = active != FALSE;
  for (auto& [key, watched] : m_watched) ShowTipFor(watched.first, watched.second);
}

void CExToolTipCtrl::Destroy() {
  if (!IsCreated()) return;
  m_tools.Clear();
  // Unwatch erases the entry, so the loop takes the first one anew each time instead of iterating
  // over the map.
  while (!m_watched.empty()) {
    wxWindow* w = m_watched.begin()->second.first;
    if (w->GetToolTip()) w->UnsetToolTip();
    Unwatch(w);
  }
  m_pParent = nullptr;
}

CString CExToolTipCtrl::GetTipTextAt(wxWindow* window, PlacementPoint point) const {
  if (!m_bActive || !window) return CString();
  const CToolInfo* tool = m_tools.HitTest(KeyOf(window), point);
  return tool ? tool->text : CString();
}

void CExToolTipCtrl::OnMotion(wxMouseEvent& e) {
  e.Skip();
  auto* w = dynamic_cast<wxWindow*>(e.GetEventObject());
  auto it = w ? m_watched.find(KeyOf(w)) : m_watched.end();
  if (it == m_watched.end()) return;
  it->second.second = {e.GetX(), e.GetY()};
  ShowTipFor(w, it->second.second);
}

void CExToolTipCtrl::OnWindowDestroy(wxWindowDestroyEvent& e) {
  e.Skip();
  wxWindow* w = e.GetWindow();
  // Destroy events travel up to parent windows, so this may be the end of a watched window's
  // child; only the window named in the event counts.
  if (!w || !m_watched.count(KeyOf(w))) return;
  m_tools.RemoveWindow(KeyOf(w));
  Unwatch(w);
}

void AddTips(CExToolTipCtrl& tooltip, wxWindow* form, std::span<const CTip> tips) {
  if (!form) return;
  // Each tip becomes a whole-window tool, as the id defaults to 0; before Create nothing is added
  // and nothing is reported.
  for (const CTip& tip : tips)
    if (wxWindow* w = form->FindWindow(tip.id)) tooltip.AddToolText(w, tip.text);
}
