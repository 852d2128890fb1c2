#include "arrival/info_edit_ctrl_window.h"

#include "controls/wx_text.h"

namespace {

wxColour MarkColour(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

CInfoEditCtrl::CInfoEditCtrl(wxWindow* parent, wxWindowID id)
    : CExEdit(parent, id, kExEditMultiLine | kExEditReadOnly | kExEditNoScroll) {
  SetReadOnlyEx(true);
  IndicatorSetStyle(kMarkFillIndicator, wxSTC_INDIC_STRAIGHTBOX);
  IndicatorSetForeground(kMarkFillIndicator, MarkColour(kInvisibleMarkFill));
  IndicatorSetAlpha(kMarkFillIndicator, 255);
  IndicatorSetOutlineAlpha(kMarkFillIndicator, 0);
  IndicatorSetStyle(kMarkBoxIndicator, wxSTC_INDIC_DOTBOX);
  IndicatorSetForeground(kMarkBoxIndicator, MarkColour(kInvisibleMarkOutline));
  IndicatorSetAlpha(kMarkBoxIndicator, 255);
  Bind(wxEVT_MOTION, &CInfoEditCtrl::OnMotion, this);
}

bool CInfoEditCtrl::CheckInvisibleChars(const CString& text) {
  m_bHasInvisible = HasMarkedInvisible(text.view());
  return m_bHasInvisible;
}

void CInfoEditCtrl::SetInfoText(const CString& text) {
  m_marks.Build(text);
  ShowText();
}

void CInfoEditCtrl::EnableMarks(bool enable) {
  m_bMarks = enable;
  ShowText();
}

void CInfoEditCtrl::SetShowMarks(bool show) {
  m_bShowMarks = show;
  ShowText();
}

void CInfoEditCtrl::ShowText() {
  const bool shown = IsShowingMarks();
  SetTextUnrecorded(shown ? m_marks.Display() : m_marks.Source());
  ClearIndicator(kMarkFillIndicator);
  ClearIndicator(kMarkBoxIndicator);
  if (shown)
    for (int at : m_marks.Marks()) {
      FillIndicator(kMarkFillIndicator, at, at + 1);
      FillIndicator(kMarkBoxIndicator, at, at + 1);
    }
  m_nLastIndex = -1;
  UnsetToolTip();
  Refresh();
}

CString CInfoEditCtrl::GetSelText() const {
  if (!IsShowingMarks()) return CExEdit::GetSelText();
  if (IsSelEmpty()) return CString();
  return m_marks.SourceOf(GetSelStart(), GetSelEnd());
}

CString CInfoEditCtrl::TipAt(int index) const {
  if (!IsShowingMarks()) return CString();
  return m_marks.ReasonAt(index);
}

void CInfoEditCtrl::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!IsShowingMarks()) return;
  const int index = IndexAtPoint(wxPoint(event.GetX() - 1, event.GetY()));
  if (index == m_nLastIndex) return;
  m_nLastIndex = index;
  const CString tip = TipAt(index);
  if (tip.IsEmpty())
    UnsetToolTip();
  else
    SetToolTip(ToWx(tip));
}
