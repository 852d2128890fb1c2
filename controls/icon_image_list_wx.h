// CIconImageList: an image list of icons by icon id that remembers which
// id sits at which index (CIconIdList), so a caller asks for an icon by id.
// The list control with in-place editors keeps one for its row and overlay
// icons. GUI thread.
#pragma once

#include <wx/imaglist.h>

#include <memory>

#include "controls/icon_image_list.h"

class CIconImageList {
 public:
  // Makes the list for icons of cx x cy.
  void Create(int cx, int cy);
  // Adds the icon of the id (controls/icon_images_wx.h) drawn at width x
  // height (width 0: the list's size); the new index. An id without an
  // image still takes an index (an empty image) so indices and ids stay in
  // step.
  int AddIcon(UINT id, int width = 0, int height = 0);
  int FindIcon(UINT id) const { return m_ids.Find(id); }
  wxImageList* GetImageList() { return m_list.get(); }
  int GetImageCount() const { return m_ids.GetCount(); }

 private:
  int m_cx = 16;
  int m_cy = 16;
  std::unique_ptr<wxImageList> m_list;
  CIconIdList m_ids;
};
