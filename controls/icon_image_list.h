// The id side of CIconImageList (icon_image_list_wx.h): which icon id sits
// at which image index, so that a caller can ask for an icon by its id.
// GUI thread (with its list).
#pragma once

#include "platform/collections.h"
#include "platform/types.h"

class CIconIdList {
 public:
  // Records the id of the next image; returns its index.
  int Add(UINT id);
  // The first image index that holds the id, -1 when none.
  int Find(UINT id) const;
  int GetCount() const { return static_cast<int>(m_ids.GetSize()); }
  void RemoveAll() { m_ids.RemoveAll(); }

 private:
  CDWordArray m_ids;
};
