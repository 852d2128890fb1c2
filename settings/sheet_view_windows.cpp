/*
 * Fans the view page's changes out to the linked windows. ApplyFont picks a single family by pane,
 * while the other changes go through ForEach to each family present. Nothing is cached, so a link
 * filled in later takes part from the next call.
 */
#include "settings/sheet_view_windows.h"

#include "app/view_fonts.h"

template <typename Call>
void CSheetViewWindows::ForEach(Call call) {
  for (IViewPageWindows* w : {m_links.arrivalList, m_links.mailWindow, m_links.spamEditor, m_links.textEditor})
    if (w) call(*w);
}

bool CSheetViewWindows::IsArrivalListOpen() { return m_links.arrivalList && m_links.arrivalList->IsArrivalListOpen(); }

void CSheetViewWindows::ApplyFont(int pane) {
  // A font goes to the one family whose window shows it.
  IViewPageWindows* family = nullptr;
  // The pane number is passed on unchanged. With no target window, or a target whose link is null,
  // family stays null and the call does nothing.
  switch (ViewFontTarget(pane).window) {
    case EViewFontWindow::ArrivalList: family = m_links.arrivalList; break;
    case EViewFontWindow::MailWindow: family = m_links.mailWindow; break;
    case EViewFontWindow::SpamEditor: family = m_links.spamEditor; break;
    case EViewFontWindow::TextEditor: family = m_links.textEditor; break;
    case EViewFontWindow::None: break;
  }
  if (family) family->ApplyFont(pane);
}

void CSheetViewWindows::RefreshMailItemTexts() {
  ForEach([](IViewPageWindows& w) { w.RefreshMailItemTexts(); });
}

void CSheetViewWindows::RepaintMailColors() {
  ForEach([](IViewPageWindows& w) { w.RepaintMailColors(); });
}

void CSheetViewWindows::SetHtmlZoom(int percent) {
  ForEach([percent](IViewPageWindows& w) { w.SetHtmlZoom(percent); });
}

void CSheetViewWindows::ApplyViewMetrics() {
  ForEach([](IViewPageWindows& w) { w.ApplyViewMetrics(); });
}
