// CInfoPaneDlg: a header pane over a read-only text view, the detail of
// the selected mail or account, inside the arrived-mail list window and
// the mail-account dialog. Where things go is info_pane.h's. GUI thread.
#pragma once

#include <wx/panel.h>

#include "controls/info_pane.h"
#include "controls/mail_header_pane_window.h"

class CExEdit;

class CInfoPaneDlg : public wxPanel {
 public:
  CInfoPaneDlg() = default;
  // rowsSetting: Display/InfoCompactLines, the header's collapsed lines;
  // it must outlive the pane.
  bool Create(wxWindow* parent, int* rowsSetting);

  // info: what the pane shows; null hides the header pane.
  void SetMailInfo(const void* info, bool relayout);
  void SetHeaderText(const CString& text, bool relayout);
  void SetHeaderFont(const wxFont& font, bool relayout, bool repaint);
  void SetEditText(const CString& text);
  void SetEditFont(const wxFont& font, bool repaint);
  void MoveWindow(const wxRect& rect, bool relayout, bool repaint);
  void RecalcLayout(bool repaint);

  CMailHeaderPaneDlg& GetHeaderPane() { return m_header; }
  CExEdit* GetTextView() const { return m_pView; }
  // The target code the view's context menu is told (1 a mail's header,
  // -9 none).
  int GetViewTarget() const { return m_nViewTarget; }

 private:
  CMailHeaderPaneDlg m_header;
  CExEdit* m_pView = nullptr;
  const void* m_pMailInfo = nullptr;
  int m_nViewTarget = kInfoViewTargetNone;
};
