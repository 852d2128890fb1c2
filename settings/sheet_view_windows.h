// CSheetViewWindows: the view page's open windows as one (IViewPageWindows)
// over the families' links (CViewPageWindowLinks): a font goes to the
// family that shows its pane (app/view_fonts.h), each other change to
// every family that is there, and the arrived-mail list is open when its
// family says so. A family not built yet is left out. The links are read
// at each call. wx-free; GUI thread.
#pragma once

#include "settings/prop_page_view.h"
#include "settings/settings_page_links.h"

class CSheetViewWindows : public IViewPageWindows {
 public:
  // links: outlives this object.
  explicit CSheetViewWindows(const CViewPageWindowLinks& links) : m_links(links) {}

  bool IsArrivalListOpen() override;
  void ApplyFont(int pane) override;
  void RefreshMailItemTexts() override;
  void RepaintMailColors() override;
  void SetHtmlZoom(int percent) override;
  void ApplyViewMetrics() override;

 private:
  template <typename Call>
  void ForEach(Call call);

  const CViewPageWindowLinks& m_links;
};
