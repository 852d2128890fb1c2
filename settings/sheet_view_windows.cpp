#include "settings/sheet_view_windows.h"

template <typename Call>
void CSheetViewWindows::ForEach(Call call) {
  for (IViewPageWindows* w : {m_links.arrivalList, m_links.mailWindow, m_links.spamEditor, m_links.textEditor})
    if (w) call(*w);
}

bool CSheetViewWindows::IsArrivalListOpen() { return m_links.arrivalList && m_links.arrivalList->IsArrivalListOpen(); }

void CSheetViewWindows::ApplyFont(int pane) {
  ForEach([pane](IViewPageWindows& w) { w.ApplyFont(pane); });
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
