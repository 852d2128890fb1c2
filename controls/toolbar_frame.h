// The rules of CToolbarFrame (controls/toolbar_frame_window.h), the base
// of the program's frames with a toolbar on top, a tabbed status bar at
// the bottom and a view between (the arrived-mail list, the spam-list
// editor): where each goes in the client area, and what the status bar's
// first pane says while a toolbar button's prompt is shown and after it.
// No toolkit here. GUI thread.
#pragma once

#include "core/window_placement.h"
#include "platform/cstring.h"

struct CToolbarFrameBars {
  // The bars' heights; a bar that is hidden or missing takes no room.
  int toolbarHeight = 0;
  int statusHeight = 0;
  bool toolbarShown = true;
  bool statusShown = true;
};

struct CToolbarFrameLayout {
  PlacementRect toolbar;  // empty when it takes no room
  PlacementRect view;     // never of negative height
  PlacementRect status;   // empty when it takes no room
};

// The client area clientWidth x clientHeight split between the bars and
// the view. When the client is lower than both bars, the status bar keeps
// its place at the bottom and covers the toolbar's lower part.
CToolbarFrameLayout LayoutToolbarFrame(const CToolbarFrameBars& bars, int clientWidth, int clientHeight);

// The first pane's text: the frame's own text (the idle text, or what the
// frame last put there), replaced by a toolbar button's prompt while the
// pointer is on the button and put back when it leaves.
class CFramePromptText {
 public:
  // The frame's own text; shown at once unless a prompt is up.
  void SetFrameText(const CString& text) { m_strFrame = text; }
  void ShowPrompt(const CString& prompt) {
    m_strPrompt = prompt;
    m_bPrompt = true;
  }
  void EndPrompt() { m_bPrompt = false; }
  bool IsPromptShown() const { return m_bPrompt; }
  const CString& Text() const { return m_bPrompt ? m_strPrompt : m_strFrame; }

 private:
  CString m_strFrame;
  CString m_strPrompt;
  bool m_bPrompt = false;
};
