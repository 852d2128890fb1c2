/*
 * Numbers the images by a running sum, starting after the bases.
 */
#include "controls/icon_variant_index.h"

CIconVariantIndex::CIconVariantIndex(std::vector<int> overlaysPerBase) : m_overlays(std::move(overlaysPerBase)) {
  int r = GetBaseCount();
  for (int n : m_overlays) {
    m_first.push_back(r);
    // Overlay counts {2, 1} give m_first {2, 5} and 6 images.
    r += (1 << n) - 1;
  }
  m_imageCount = r;
}

int CIconVariantIndex::GetIconIndex(int base, unsigned mask) const {
  if (mask == 0) return base;
  return m_first[static_cast<size_t>(base)] + static_cast<int>(mask) - 1;
}
