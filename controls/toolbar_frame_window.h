// CToolbarFrame: the base of the program's frames with a toolbar (a
// CExToolBar on top), a tabbed status bar (CTabStatusBarCtrl at the
// bottom) and one view window between them, which the frame keeps sized to
// what the bars leave (rules: controls/toolbar_frame.h). A toolbar
// button's prompt shows in the status bar's first pane while the pointer
// is on the button, and the frame's own text comes back after. The
// derived frame makes its view, adds its buttons, tabs and panes, and
// calls RecalcLayout after it changed a bar. GUI thread.
#pragma once

#include <wx/frame.h>

#include "controls/ex_toolbar_window.h"
#include "controls/tab_status_bar_window.h"
#include "controls/toolbar_frame.h"

class CToolbarFrame : public wxFrame {
 public:
  CToolbarFrame() = default;
  ~CToolbarFrame() override;

  // The frame with both bars (the status bar's panes as texts, the first
  // one the frame's own text); metrics: the sizes the status bar draws
  // with, null for the application's.
  bool CreateFrame(wxWindow* parent, const CString& title, const wxSize& size, const std::vector<CString>& panes,
                   long style = wxDEFAULT_FRAME_STYLE, const CWindowMetrics* metrics = nullptr);

  CExToolBar& GetToolBar() { return m_toolBar; }
  CTabStatusBarCtrl* GetTabStatusBar() const { return m_pStatus; }
  // The window between the bars (a child of the frame); the frame sizes it.
  void SetView(wxWindow* view);
  wxWindow* GetView() const { return m_pView; }

  void ShowToolBar(bool show);
  void ShowTabStatusBar(bool show);
  // The first pane's own text (shown unless a prompt is up).
  void SetFrameText(const CString& text);

  // Places the bars and the view from the client size.
  void RecalcLayout();
  const CToolbarFrameLayout& GetLayout() const { return m_layout; }

  // The toolbar's prompts (a null text on leaving).
  void DoGiveHelp(const wxString& text, bool show) override;

 private:
  void ShowFirstPane();

  CExToolBar m_toolBar;
  CTabStatusBarCtrl* m_pStatus = nullptr;
  wxWindow* m_pView = nullptr;
  CFramePromptText m_prompt;
  CToolbarFrameLayout m_layout;
  bool m_bToolBarShown = true;
  bool m_bStatusShown = true;
};
