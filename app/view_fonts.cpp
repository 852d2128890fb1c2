/*
 * Maps a pane number of the view page to the window that shows it, and to the face and size stored
 * for it. The two switches must cover the same panes: one missing from either gets an empty result
 * there, so its font has no window to go to or cannot be made.
 */
#include "app/view_fonts.h"

CViewFontTarget ViewFontTarget(int pane) {
  switch (pane) {
    case kViewFontListTree:
    case kViewFontListInfo:
    case kViewFontListBody:
      return {EViewFontWindow::ArrivalList, pane};
    case kViewFontMailHeader:
    case kViewFontMailText:
      return {EViewFontWindow::MailWindow, pane};
    case kViewFontSpam:
      // This window knows its font as 0, so the pane number is not passed on.
      return {EViewFontWindow::SpamEditor, 0};
    case kViewFontTextEdit:
      return {EViewFontWindow::TextEditor, 0};
    default:
      return {};
  }
}

CString CViewFontSpec::Describe() const {
  CString text;
  const CString shown = face.IsEmpty() ? CString(L"(system)") : face;
  // Tenths as the page shows them: 90 is "9", 95 "9.5".
  const int whole = tenths / 10, tenth = (tenths < 0 ? -tenths : tenths) % 10;
  if (tenth == 0)
    text.Format(L"%s %dpt", shown.GetString(), whole);
  else
    text.Format(L"%s %d.%dpt", shown.GetString(), whole, tenth);
  return text;
}

CViewFontSpec ViewPaneFontSpec(const CDisplaySettings& d, int pane) {
  switch (pane) {
    case kViewFontListTree: return {d.m_strFontNameTree, d.m_nFontSizeTree};
    case kViewFontListInfo: return {d.m_strFontNameInfo, d.m_nFontSizeInfo};
    case kViewFontListBody: return {d.m_strFontNameBody, d.m_nFontSizeBody};
    case kViewFontMailHeader: return {d.m_strFontNameMailContentsInfo, d.m_nFontSizeMailContentsInfo};
    case kViewFontMailText: return {d.m_strFontNameMailContents, d.m_nFontSizeMailContents};
    case kViewFontSpam: return {d.m_strFontNameSpam, d.m_nFontSizeSpam};
    case kViewFontTextEdit: return {d.m_strFontNameTextEdit, d.m_nFontSizeTextEdit};
    // The empty spec has size 0, below kViewFontMinTenths, so IsCreatable is false for it.
    default: return {};
  }
}
