// CExComboBox: a drop-down list of entries shown with a picture and an
// optional tooltip each (styles of the notification balloon, kinds of
// spam entry); the entries' table is CExComboBoxLogic (ex_combo_box.h).
// Owner-drawn, so the dropped-down list is ours: the tip shown over it is
// the one of the row under the mouse. Pictures are icon-table ids or
// bitmaps, drawn at the application's default icon size unless
// SetIconSize says otherwise. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/odcombo.h>

#include <vector>

#include "controls/ex_combo_box.h"
#include "platform/cstring.h"

class CExComboBox : public wxOwnerDrawnComboBox {
 public:
  CExComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Takes effect only before the first insertion.
  void SetIconSize(int width, int height);
  // Each returns the index the entry took, -1 when index is past the end
  // (-1 appends). A null bitmap or icon id 0 gives an entry without a
  // picture; InsertItemIconRes puts the blank picture there instead.
  int InsertItemBitmap(int index, const CString& text, const wxBitmap* bitmap, const CString& tip = CString());
  int InsertItemIconRes(int index, const CString& text, UINT iconId, const CString& tip = CString());
  int InsertItemIconResTipId(int index, const CString& text, UINT iconId, UINT tipStringId);
  // Deletes the entry (and its picture and tip).
  bool DeleteItem(int index);

  const CExComboBoxLogic& Logic() const { return m_logic; }
  wxSize GetIconSize() const { return m_sizeImage; }
  // The tip the dropped-down list shows with the mouse at this point of
  // its client area; "" for none.
  CString GetTipAt(const wxPoint& listPoint) const;

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;
  wxCoord OnMeasureItemWidth(size_t item) const override;

 private:
  void WatchList();
  int InsertEntry(int index, const CString& text, UINT iconId, const wxBitmap& bitmap, const CString& tip);

  CExComboBoxLogic m_logic;
  std::vector<wxBitmap> m_images;  // entry i's picture (may be invalid)
  wxSize m_sizeImage;
  bool m_bListWatched = false;
};
