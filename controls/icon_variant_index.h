// The image indices of an icon list that holds base icons and every
// combination of each base's overlays: the bases first (index = base),
// then base by base the combinations in increasing overlay mask. No
// toolkit here; controls/icon_variant_image_list_wx.* draws the images.
#pragma once

#include <vector>

class CIconVariantIndex {
 public:
  // The overlay count of each base, in base order.
  explicit CIconVariantIndex(std::vector<int> overlaysPerBase = {});
  int GetBaseCount() const { return static_cast<int>(m_overlays.size()); }
  int GetOverlayCount(int base) const { return m_overlays[static_cast<size_t>(base)]; }
  // The base index when mask is 0, else that base's combination of the
  // overlays whose bits are set (bit k: overlay k).
  int GetIconIndex(int base, unsigned mask) const;
  int GetFirstCombination(int base) const { return m_first[static_cast<size_t>(base)]; }
  int GetImageCount() const { return m_imageCount; }

 private:
  std::vector<int> m_overlays;
  std::vector<int> m_first;
  int m_imageCount = 0;
};
