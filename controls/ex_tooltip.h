// The rules of CExToolTipCtrl (ex_tooltip_window.h), the tooltip of the
// program's dialogs, sheets, lists and toolbars: how a tool is recorded
// (its flags, its key and its rectangle) and which tool's text shows at a
// point of a window. The window side keeps one CExToolTipTools and shows
// its answers as the toolkit's tooltips. GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Tool flags and tooltip styles, with the values callers pass.
constexpr UINT TTF_IDISHWND = 0x0001;  // the id is a window: the whole window is the tool
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;  // the tooltip sees the window's mouse itself
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;  // a tracking tip's top-left is the track point
constexpr UINT TTF_TRANSPARENT = 0x0100;
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_NOFADE = 0x20;
constexpr DWORD TTS_BALLOON = 0x40;

// A control's tip in a window's table of tips: the control by its id.
struct CTip {
  int id;
  const wchar_t* text;
};

// Long texts wrap at this width, and line breaks make several lines.
constexpr int kExToolTipMaxWidth = 500;

// A window's identity in the tool table (the window side uses its address).
using ToolWindowKey = std::uintptr_t;

struct CToolInfo {
  UINT flags = 0;
  ToolWindowKey window = 0;  // the window whose mouse the tool watches
  UINT_PTR id = 0;           // with TTF_IDISHWND, the key of the tool's window
  PlacementRect rect;        // in the window's client coordinates; unused with TTF_IDISHWND
  CString text;
};

// The record AddToolText registers: TTF_SUBCLASS always; with id 0 the id
// is the window's key and TTF_IDISHWND is set; a rectangle is copied and
// clears TTF_IDISHWND again (the window's key is then a plain id); the
// extra flags come last.
CToolInfo MakeToolTextInfo(ToolWindowKey window, const CString& text, const PlacementRect* rect, UINT_PTR id,
                           UINT extraFlags);
// The record AddWindowTool registers: the child's key as the id of a whole
// window tool of the owner (0 for a null one).
CToolInfo MakeWindowToolInfo(ToolWindowKey owner, const CString& text, ToolWindowKey child);

// The tools of one tooltip control.
class CExToolTipTools {
 public:
  // Adds the tool; one with the same window and id is replaced.
  void Add(const CToolInfo& tool);
  // False when there was no such tool.
  bool Delete(ToolWindowKey window, UINT_PTR id);
  // A toolbar button's tool registered again: the old one goes and one over
  // the button's rectangle under its command comes, also when there was
  // none before; false (and no tool) when there is no such button (null).
  bool ReplaceButtonTool(ToolWindowKey toolbar, const CString& text, UINT command, const PlacementRect* button);
  // Replaces the text of a tool; false when there is none.
  bool UpdateText(ToolWindowKey window, UINT_PTR id, const CString& text);
  const CToolInfo* Find(ToolWindowKey window, UINT_PTR id) const;
  // The tool whose area holds the point of the window shown by key (client
  // coordinates): a rectangle tool of that window first, in the order
  // added, else the whole-window tool whose id is that window. Null: none.
  const CToolInfo* HitTest(ToolWindowKey shown, PlacementPoint point) const;
  // The window shown by a tool: the id of a whole-window tool, else its
  // window.
  static ToolWindowKey ShownWindow(const CToolInfo& tool);
  // Drops every tool that watches or shows the window (it was destroyed).
  void RemoveWindow(ToolWindowKey window);
  void Clear() { m_tools.clear(); }
  const std::vector<CToolInfo>& GetTools() const { return m_tools; }

 private:
  std::vector<CToolInfo> m_tools;
};

// The string table the tools' texts come from (AddTool, UpdateToolTextId,
// UpdateTipTextId): the application installs its loader at start-up;
// until then every id reads as "". GUI thread.
using ToolTipStringLoader = CString (*)(UINT id);
void SetToolTipStringLoader(ToolTipStringLoader loader);
CString LoadToolTipString(UINT id);

// What a toolbar offers for a button's tool and for a dialog anchored at
// one: the button's rectangle in the toolbar's client coordinates. A
// toolbar class implements it; false when there is no button with that
// command.
class IToolButtonRects {
 public:
  virtual ~IToolButtonRects() = default;
  virtual bool GetToolButtonRect(UINT command, PlacementRect* rect) const = 0;
};
