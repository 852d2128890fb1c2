/*
 * Appends ids in image order and finds them again by linear search.
 */
#include "controls/icon_image_list.h"

int CIconIdList::Add(UINT id) { return static_cast<int>(m_ids.Add(id)); }

int CIconIdList::Find(UINT id) const {
  for (INT_PTR i = 0; i < m_ids.GetSize(); ++i)
    if (m_ids[i] == id) return static_cast<int>(i);
  return -1;
}
