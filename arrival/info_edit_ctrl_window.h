// CInfoEditCtrl: the read-only text of the mail window's header pane that
// can reveal invisible characters. With marking and the show mode on,
// each invisible character is shown as one blank in a dashed pink box,
// pointing at it explains which character it is, and a copy gives the
// real characters back. The rules are CInfoTextMarks (info_edit.h); this
// control shows them with two indicators of its styled text. GUI thread.
#pragma once

#include "arrival/info_edit.h"
#include "controls/ex_edit_window.h"
#include "htmlview/element_tooltip_window.h"

class CInfoEditCtrl : public CExEdit {
 public:
  explicit CInfoEditCtrl(wxWindow* parent, wxWindowID id);

  // True when the text holds an invisible character; remembered.
  bool CheckInvisibleChars(const CString& text);
  bool HasInvisibleChars() const { return m_bHasInvisible; }
  void SetInfoText(const CString& text);
  void EnableMarks(bool enable);
  void SetShowMarks(bool show);
  bool IsMarksEnabled() const { return m_bMarks; }
  bool IsShowingMarks() const { return m_bMarks && m_bShowMarks; }
  const CInfoTextMarks& Marks() const { return m_marks; }

  // The real text of the selection, whatever is shown.
  CString GetSelText() const override;
  // What pointing at the character at index shows (empty: no tip).
  CString TipAt(int index) const;
  // The pointer at a point of the control, as its moves are handled: the
  // element tooltip ("隠し要素" with the character's reason) over a
  // marked character, hidden elsewhere.
  void PointAt(const wxPoint& point);
  const CElementToolTipCtrl& ElementTip() const { return m_tip; }

  // The indicators of a mark: its fill and its dashed outline.
  static constexpr int kMarkFillIndicator = 9;
  static constexpr int kMarkBoxIndicator = 10;

 private:
  void ShowText();
  void OnMotion(wxMouseEvent& event);

  CInfoTextMarks m_marks;
  bool m_bMarks = false;
  bool m_bShowMarks = false;
  bool m_bHasInvisible = false;
  int m_nLastIndex = -1;
  wxPoint m_lastPoint{-1, -1};
  CElementToolTipCtrl m_tip;
  bool m_bTipAttached = false;
};
