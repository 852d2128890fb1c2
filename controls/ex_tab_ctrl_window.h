// CExTabCtrl: a row of tabs that show icons only, each in full while it is
// selected and faded while not (rules: controls/ex_tab_ctrl.h). Tabs sit
// at the bottom edge of the row, as on a status bar. A tab the user picks
// is reported to the parent as kEvtExTabSelChange (a wxCommandEvent whose
// int is the new tab). The parent destroys it. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <vector>

#include "controls/ex_tab_ctrl.h"
#include "platform/cstring.h"

wxDECLARE_EVENT(kEvtExTabSelChange, wxCommandEvent);

class CExTabCtrl : public wxControl {
 public:
  CExTabCtrl() = default;
  bool Create(wxWindow* parent, const wxRect& rect);
  // A click picks a tab but never takes the focus.
  bool AcceptsFocus() const override { return false; }

  // Drops the images; cx x cy each from now on (room for `tabs` tabs).
  void CreateImageList(int cx, int cy, int tabs);
  // Appends the icon, then its faded copy (alpha x factor, greyed when
  // grey). The caller keeps the icon.
  void AddTabIconHandle(int tab, const wxBitmap& icon, double alphaFactor, bool grey);
  // The icon of the table at the tab icon size.
  void AddTabIcon(int tab, UINT iconId, double alphaFactor, bool grey);
  void InsertTabNoText(int index);
  void InsertTab(int index, const CString& text);
  void SelectTab(int index);
  int GetCurSel() const { return m_row.GetCurSel(); }
  int GetItemCount() const { return m_row.GetCount(); }
  // The image index a tab shows now.
  int GetTabImage(int tab) const { return m_row.GetImage(tab); }
  CMetricSize GetTabsExtent() const { return m_row.GetTabsExtent(); }
  wxRect GetItemRect(int tab) const;
  void SetItemSize(CMetricSize size);
  void SetPadding(CMetricSize padding);

  void SetPaddingMode(bool mode, int x, int y);
  // In padding mode: the application's scaled margin as the padding.
  void UpdatePadding();

  // What a click on the tab does (tests and keyboard access use it too).
  void ClickTab(int tab);
  // An icon made for a cx x cy slot: drawn square at the height, centred.
  static wxBitmap MakeTabIcon(UINT iconId, int cx, int cy);

 private:
  void OnPaint(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);

  CExTabRow m_row;
  std::vector<wxBitmap> m_il;
  std::vector<CString> m_texts;
  int m_cxImage = 30, m_cyImage = 20;
  bool m_bPaddingMode = true;
  int m_nPadParamX = 0, m_nPadParamY = 130;
};
