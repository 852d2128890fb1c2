// CExToolTipCtrl: the tooltip of the program's dialogs, sheets, lists and
// toolbars, over the toolkit's own tooltips. An owner makes one when its
// window is made and adds one tool per control (usually a string-table
// text); a rectangle tool gives a part of a window (a toolbar button) a
// text of its own, switched as the cursor moves over the window. The
// rules are CExToolTipTools (ex_tooltip.h). GUI thread only.
//
// Long texts wrap at kExToolTipMaxWidth pixels (between characters where
// there is no blank, as in Japanese), and line breaks show as lines. The
// tips show in the desktop's tooltip font.
#pragma once

#include <map>
#include <span>

#include "controls/ex_tooltip.h"

class wxMouseEvent;
class wxWindow;
class wxWindowDestroyEvent;

class CExToolTipCtrl {
 public:
  CExToolTipCtrl() = default;
  ~CExToolTipCtrl();
  CExToolTipCtrl(const CExToolTipCtrl&) = delete;
  CExToolTipCtrl& operator=(const CExToolTipCtrl&) = delete;

  // Stores the parent and makes the control ready for tools (TTS_ALWAYSTIP
  // is implied: tips show in inactive windows too). FALSE without a parent.
  BOOL Create(wxWindow* parent, DWORD style = 0);
  // The tool of a window (id 0: the whole window), or of a rectangle of its
  // client area under id (see MakeToolTextInfo). TRUE when added.
  BOOL AddToolText(wxWindow* tool, const CString& text, const PlacementRect* rect = nullptr, UINT_PTR id = 0,
                   UINT extraFlags = 0);
  // The same with a string-table text.
  BOOL AddTool(wxWindow* tool, UINT stringId, const PlacementRect* rect = nullptr, UINT_PTR id = 0);
  // A whole-window tool of child, registered under owner.
  BOOL AddWindowTool(wxWindow* owner, const CString& text, wxWindow* child);
  // Registers a toolbar button's tool again (after the toolbar moved or
  // changed, or to change the tip): the old tool goes, and one over the
  // button's current rectangle comes, also when there was none before. The
  // toolbar gives its rectangles through IToolButtonRects; a plain
  // wxToolBar takes the text as the tool's short help. FALSE when the
  // toolbar has no such button.
  BOOL UpdateToolText(wxWindow* toolbar, const CString& text, UINT command);
  BOOL UpdateToolTextId(wxWindow* toolbar, UINT stringId, UINT command);
  // Replaces the text of an existing tool (id 0: the whole-window tool).
  void UpdateTipText(const CString& text, wxWindow* tool, UINT_PTR id = 0);
  void UpdateTipTextId(wxWindow* tool, UINT stringId, UINT_PTR id = 0);
  void DelTool(wxWindow* tool, UINT_PTR id = 0);
  // Off: no tool shows its tip until switched on again.
  void Activate(BOOL active);
  // Takes every tip off its window and forgets the tools; nothing when not
  // made.
  void Destroy();

  bool IsCreated() const { return m_pParent != nullptr; }
  wxWindow* GetParent() const { return m_pParent; }
  const CExToolTipTools& GetTools() const { return m_tools; }
  // The text of the tool at a point of the window's client area, before it
  // is wrapped; "" when none.
  CString GetTipTextAt(wxWindow* window, PlacementPoint point) const;

 private:
  static ToolWindowKey KeyOf(const wxWindow* w) { return reinterpret_cast<ToolWindowKey>(w); }
  wxWindow* WindowOf(ToolWindowKey key) const;
  void Watch(wxWindow* w);
  void Unwatch(wxWindow* w);
  // Puts the tip for the cursor point on the window (or takes it off).
  void ShowTipFor(wxWindow* w, PlacementPoint point);
  void Refresh(ToolWindowKey shown);
  void OnMotion(wxMouseEvent& e);
  void OnWindowDestroy(wxWindowDestroyEvent& e);

  wxWindow* m_pParent = nullptr;
  bool m_bActive = true;
  CExToolTipTools m_tools;
  // The windows whose tips this control sets, with their last cursor point.
  std::map<ToolWindowKey, std::pair<wxWindow*, PlacementPoint>> m_watched;
};

// Each control of form found by its id gets its tip as a tool of tooltip;
// an id the form lacks is passed over.
void AddTips(CExToolTipCtrl& tooltip, wxWindow* form, std::span<const CTip> tips);
