/*
 * Builds tool records, keeps them in a list where window and id together form the key, and picks
 * the one that applies at a point. Add overwrites on an equal key, so each pair occurs at most
 * once and the lookups may stop at the first match. List order matters to HitTest, where the
 * earliest matching rectangle wins.
 */
#include "controls/ex_tooltip.h"

#include <algorithm>

CToolInfo MakeToolTextInfo(ToolWindowKey window, const CString& text, const PlacementRect* rect, UINT_PTR id,
                           UINT extraFlags) {
  CToolInfo tool;
  tool.flags = TTF_SUBCLASS;
  tool.window = window;
  tool.id = id;
  if (id == 0) {
    tool.id = window;
    tool.flags |= TTF_IDISHWND;
  }
  if (rect) {
    tool.rect = *rect;
    // With id 0 and a rectangle the flags go from 0x10 to 0x11 and back to 0x10, while the id
    // stays the window's key.
    tool.flags &= ~TTF_IDISHWND;
  }
  tool.flags |= extraFlags;
  tool.text = text;
  return tool;
}

CToolInfo MakeWindowToolInfo(ToolWindowKey owner, const CString& text, ToolWindowKey child) {
  CToolInfo tool;
  tool.flags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.window = owner;
  tool.id = child;
  tool.text = text;
  return tool;
}

void CExToolTipTools::Add(const CToolInfo& tool) {
  for (CToolInfo& t : m_tools) {
    if (t.window == tool.window && t.id == tool.id) {
      // Overwriting in place keeps the tool's turn in the hit order; ReplaceButtonTool, which
      // deletes and appends, moves it to the end.
      t = tool;
      return;
    }
  }
  m_tools.push_back(tool);
}

bool CExToolTipTools::Delete(ToolWindowKey window, UINT_PTR id) {
  auto it = std::find_if(m_tools.begin(), m_tools.end(),
                         [&](const CToolInfo& t) { return t.window == window && t.id == id; });
  if (it == m_tools.end()) return false;
  m_tools.erase(it);
  return true;
}

bool CExToolTipTools::ReplaceButtonTool(ToolWindowKey toolbar, const CString& text, UINT command,
                                        const PlacementRect* button) {
  Delete(toolbar, command);
  if (!button) return false;
  Add(MakeToolTextInfo(toolbar, text, button, command, 0));
  return true;
}

bool CExToolTipTools::UpdateText(ToolWindowKey window, UINT_PTR id, const CString& text) {
  for (CToolInfo& t : m_tools) {
    if (t.window == window && t.id == id) {
      t.text = text;
      return true;
    }
  }
  return false;
}

// The pointer leads into the vector, so it holds only until a tool is added or removed.
const CToolInfo* CExToolTipTools::Find(ToolWindowKey window, UINT_PTR id) const {
  for (const CToolInfo& t : m_tools)
    if (t.window == window && t.id == id) return &t;
  return nullptr;
}

ToolWindowKey CExToolTipTools::ShownWindow(const CToolInfo& tool) {
  return (tool.flags & TTF_IDISHWND) ? static_cast<ToolWindowKey>(tool.id) : tool.window;
}

const CToolInfo* CExToolTipTools::HitTest(ToolWindowKey shown, PlacementPoint point) const {
  for (const CToolInfo& t : m_tools) {
    if ((t.flags & TTF_IDISHWND) || t.window != shown) continue;
    // Right and bottom edges are outside: with buttons at 0 to 24 and 24 to 48, x = 24 belongs to
    // the second.
    if (point.x >= t.rect.left && point.x < t.rect.right && point.y >= t.rect.top && point.y < t.rect.bottom)
      return &t;
  }
  for (const CToolInfo& t : m_tools)
    if ((t.flags & TTF_IDISHWND) && t.id == shown) return &t;
  return nullptr;
}

void CExToolTipTools::RemoveWindow(ToolWindowKey window) {
  // Keys are window addresses, which a later window may get again, so no record may outlive either
  // window it names.
  std::erase_if(m_tools, [&](const CToolInfo& t) { return t.window == window || ShownWindow(t) == window; });
}

namespace {
ToolTipStringLoader g_loader = nullptr;
}

void SetToolTipStringLoader(ToolTipStringLoader loader) { g_loader = loader; }

CString LoadToolTipString(UINT id) { return g_loader ? g_loader(id) : CString(); }
