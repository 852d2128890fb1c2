// CIconVariantImageList: an image list of base icons with every
// combination of each base's overlays drawn in advance, so that a base
// with any set of its overlays is one image index. Overlays are drawn over
// the base lowest bit first. GUI thread.
#pragma once

#include <wx/image.h>
#include <wx/imaglist.h>

#include <memory>
#include <vector>

#include "controls/icon_variant_index.h"

class CIconVariantImageList {
 public:
  void Create(int cx, int cy);
  // Returns the base's index.
  int AddIcon(const wxImage& base);
  int AddVariantIcon(int base, const wxImage& overlay);
  // Draws every combination; once, after all icons were added.
  void BuildVariants();
  int GetIconIndex(int base, unsigned mask) const { return m_index.GetIconIndex(base, mask); }
  wxImageList* GetImageList() { return m_list.get(); }
  void DestroyAll();

  // The combination's image, as BuildVariants draws it.
  wxImage Compose(int base, unsigned mask) const;

 private:
  int m_cx = 16, m_cy = 16;
  std::vector<wxImage> m_bases;
  std::vector<std::vector<wxImage>> m_overlays;
  CIconVariantIndex m_index;
  std::unique_ptr<wxImageList> m_list;
};
