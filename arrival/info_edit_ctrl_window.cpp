/*
 * Shows the header text either as it is or with its invisible characters boxed, and explains a box
 * under the pointer. Marks appear only when both the feature and the show mode are on; a change to
 * the text or to either switch redraws everything through one routine. Selection and tips take
 * display indexes and ask the marks object for the real characters.
 */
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
  // The fill draws no edge of its own, so the dotted box is the only outline.
  IndicatorSetOutlineAlpha(kMarkFillIndicator, 0);
  IndicatorSetStyle(kMarkBoxIndicator, wxSTC_INDIC_DOTBOX);
  IndicatorSetForeground(kMarkBoxIndicator, MarkColour(kInvisibleMarkOutline));
  IndicatorSetAlpha(kMarkBoxIndicator, 255);
  Bind(wxEVT_MOTION, &CInfoEditCtrl::OnMotion, this);
  // A right click hides a shown tip at once, then goes on as usual.
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
    // Skip keeps the event travelling, so the usual right-click handling still runs.
    event.Skip();
    if (m_tip.IsShown()) {
      m_tip.EnableFade(false);
      m_tip.Hide();
    }
  });
}

// Only records the answer for HasInvisibleChars; the text shown and its marks change through
// SetInfoText.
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
  // The tip is attached once, at the first enabling; later calls only switch the marks.
  if (enable && !m_bTipAttached) {
    m_bTipAttached = true;
    m_tip.Attach(this);
  }
  ShowText();
}

void CInfoEditCtrl::SetShowMarks(bool show) {
  m_bShowMarks = show;
  ShowText();
}

void CInfoEditCtrl::ShowText() {
  const bool shown = IsShowingMarks();
  // The text goes in before the indicators, because the mark positions are indexes into the
  // display form.
  SetTextUnrecorded(shown ? m_marks.Display() : m_marks.Source());
  ClearIndicator(kMarkFillIndicator);
  ClearIndicator(kMarkBoxIndicator);
  if (shown)
    for (int at : m_marks.Marks()) {
      FillIndicator(kMarkFillIndicator, at, at + 1);
      FillIndicator(kMarkBoxIndicator, at, at + 1);
    }
  // Forgetting the last index makes the next move over a mark describe it afresh, since the same
  // index may now be another character.
  m_nLastIndex = -1;
  if (m_tip.IsShown()) m_tip.Hide();
  Refresh();
}

CString CInfoEditCtrl::GetSelText() const {
  // Without marks the control holds the source itself, so the base selection is already exact.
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
  PointAt(event.GetPosition());
}

void CInfoEditCtrl::PointAt(const wxPoint& point) {
  if (!IsShowingMarks() || !m_bTipAttached) return;
  const int index = IndexAtPoint(wxPoint(point.x - 1, point.y));
  m_tip.SaveCursorPos();
  const CString reason = TipAt(index);
  if (reason.IsEmpty()) {
    m_nLastIndex = -1;
    if (m_tip.IsShown()) {
      m_tip.EnableFade(false);
      m_tip.Hide();
    }
    return;
  }
  // The tip is described and its 300 ms delay started only on entering another mark; moves within
  // the same mark just reposition a tip already shown.
  if (index != m_nLastIndex) {
    m_nLastIndex = index;
    m_tip.DescribeElement(L"#H", std::wstring(), std::wstring(reason.view()), 0x7FFFF, std::wstring());
    m_tip.ShowLater(300);
  } else if (point != m_lastPoint && m_tip.IsShown()) {
    m_tip.Reposition();
  }
  m_lastPoint = point;
}
