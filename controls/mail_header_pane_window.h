// CMailHeaderPaneDlg: the header pane of a mail, a child panel of the
// mail-information window and of the information pane. Its rules (how
// many lines show, where the row icons and the expand icon go, the drag
// of the bottom edge) are CMailHeaderPane's (mail_header_pane.h); this
// panel measures the font and the text's first visible line, places the
// controls where the rules say, and forwards clicks and drags. GUI thread.
#pragma once

#include <wx/panel.h>

#include <functional>

#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/ex_tooltip_window.h"
#include "controls/mail_header_pane.h"

class CExEdit;
class wxStaticBitmap;

// A pane's height changed, or a text in it scrolled: the window it sits in
// (or the pane itself) lays itself out again. The request is the extended
// edit's relayout notice (QEVT_EXEDIT_NOTICE, id kExEditNoticeRelayout),
// which the edits already send their parent when they scroll.

// The font the panes ask for ("Meiryo UI" at 9 points), or the system's
// interface font where that face is not installed.
wxFont MakePaneFont();

class CMailHeaderPaneDlg : public wxPanel {
 public:
  // An attachment command (32905 open, 32904 save) with its parameter, for
  // the window that handles them; the owner decides which one that is.
  using AttachmentCommand = std::function<void(UINT command, int param)>;
  // The rows setting was changed by a drag: the settings are to be saved.
  using RowsSettingChanged = std::function<void()>;

  // The control that shows the header lines, made by its holder when the
  // holder wants a control of its own kind (the mail window's marks
  // invisible characters); it is a read-only CExEdit child of the pane
  // with id kHeaderTextId.
  using TextMaker = std::function<CExEdit*(wxWindow* pane)>;
  // How such a control takes the text (null: as any CExEdit does).
  using TextSetter = std::function<void(CExEdit& text, const CString& shown)>;

  CMailHeaderPaneDlg() = default;
  // rowsSetting: the setting with the number of lines shown collapsed; it
  // must outlive the pane.
  bool Create(wxWindow* parent, bool expandable, int* rowsSetting, TextMaker makeText = {},
              TextSetter setText = {});

  using wxPanel::SetFont;
  void SetFont(const wxFont& font, bool relayout);
  void SetInfoText(const CString& text);
  // attachment: the mail's attachments, null for none (the bar hides).
  void ShowAttachmentBar(const void* attachment, bool force);
  void SetVisibleRows(int rows, bool save);
  void UpdateLayout(bool rebuildToolbar);
  void MoveWindow(const wxRect& rect, bool repaint);
  void RecalcLayout(bool repaint);
  // Dragging the bottom edge follows the Display/Information setting.
  void SetDragAllowed(bool allowed) { m_pane.SetDragAllowed(allowed); }
  void SetAttachmentCommand(AttachmentCommand fn) { m_fnAttachment = std::move(fn); }
  void SetRowsSettingChanged(RowsSettingChanged fn) { m_fnRowsChanged = std::move(fn); }
  // The code of the header line under pane y (LookupHeaderRowOrder).
  int GetRowCodeAt(int y) const;

  const CMailHeaderPane& GetPane() const { return m_pane; }
  const CHeaderPaneLayout& GetLayout() const { return m_layout; }
  CExEdit* GetHeaderText() const { return m_pText; }
  wxStaticBitmap* GetRowIcon(int row) const { return m_pRowIcons[row]; }
  wxStaticBitmap* GetExpandIcon() const { return m_pExpand; }
  CExToolBarCtrl& GetAttachmentBar() { return m_tbAttachment; }
  const CExToolTipCtrl& GetToolTip() const { return m_tip; }
  int GetLineHeight() const { return m_metrics.lineHeight; }

  int m_nAttachmentParam = 0;

 private:
  void BuildToolBar();
  void PlaceToolBar();
  void MeasureLineHeight();
  // Lays the pane out again and tells the parent when its height changed.
  void Relayout();
  int ReadFirstVisibleLine() const;
  void NotifyParent();
  void OnMouse(wxMouseEvent& event);
  void OnExpandClick(wxMouseEvent& event);

  CMailHeaderPane m_pane{true, nullptr};
  CHeaderPaneLayout m_layout;
  CHeaderPaneMetrics m_metrics;
  CExEdit* m_pText = nullptr;
  wxStaticBitmap* m_pRowIcons[kHeaderRowCount] = {};
  wxStaticBitmap* m_pExpand = nullptr;
  wxWindow* m_pSeparator = nullptr;
  CExToolBarCtrl m_tbAttachment;
  CExToolTipCtrl m_tip;
  const void* m_pAttachment = nullptr;
  wxFont m_font;
  int m_nDragLastY = 0;
  AttachmentCommand m_fnAttachment;
  RowsSettingChanged m_fnRowsChanged;
  TextSetter m_fnSetText;
};
