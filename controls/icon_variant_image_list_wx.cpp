/*
 * Blends base icons and their overlays into the images of a wxImageList. AddIcon appends each
 * base's image at once, while AddVariantIcon only stores the overlay; BuildVariants then appends
 * the blended combinations in the order CIconVariantIndex numbers them. Create must come first and
 * BuildVariants last, since a base added later would land after the combinations and its returned
 * index would miss it.
 */
#include "controls/icon_variant_image_list_wx.h"

#include <wx/bitmap.h>

namespace {

// Alpha-blends over onto dst (both of the list's size, dst with alpha).
void DrawOver(wxImage& dst, const wxImage& over) {
  const int w = dst.GetWidth(), h = dst.GetHeight();
  wxImage src = over.GetWidth() == w && over.GetHeight() == h ? over : over.Scale(w, h, wxIMAGE_QUALITY_HIGH);
  if (!src.HasAlpha()) src.InitAlpha();
  unsigned char* d = dst.GetData();
  unsigned char* da = dst.GetAlpha();
  const unsigned char* s = src.GetData();
  const unsigned char* sa = src.GetAlpha();
  for (int i = 0; i < w * h; ++i) {
    const int a = sa[i];
    if (a == 0) continue;
    // Source-over with straight alpha: a = 128 over an opaque pixel gives outA 255, and colour 200
    // over 100 gives (25600 + 12700) / 255 = 150.
    const int outA = a + da[i] * (255 - a) / 255;
    for (int c = 0; c < 3; ++c) {
      const int v = (s[i * 3 + c] * a + d[i * 3 + c] * da[i] * (255 - a) / 255) / (outA ? outA : 1);
      d[i * 3 + c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    da[i] = static_cast<unsigned char>(outA);
  }
}

}  // namespace

void CIconVariantImageList::Create(int cx, int cy) {
  m_cx = cx;
  m_cy = cy;
  m_list = std::make_unique<wxImageList>(cx, cy, true);
}

int CIconVariantImageList::AddIcon(const wxImage& base) {
  m_bases.push_back(base);
  m_overlays.emplace_back();
  if (m_list) m_list->Add(wxBitmap(Compose(static_cast<int>(m_bases.size()) - 1, 0)));
  return static_cast<int>(m_bases.size()) - 1;
}

int CIconVariantImageList::AddVariantIcon(int base, const wxImage& overlay) {
  // The overlay's position in this vector is its bit in the mask.
  m_overlays[static_cast<size_t>(base)].push_back(overlay);
  return base;
}

wxImage CIconVariantImageList::Compose(int base, unsigned mask) const {
  wxImage img(m_cx, m_cy);
  img.InitAlpha();
  // InitAlpha leaves the image opaque, so it is cleared to let the icon's transparent parts stay
  // transparent.
  std::fill(img.GetAlpha(), img.GetAlpha() + m_cx * m_cy, 0);
  DrawOver(img, m_bases[static_cast<size_t>(base)]);
  const auto& overlays = m_overlays[static_cast<size_t>(base)];
  for (size_t k = 0; k < overlays.size(); ++k)
    if (mask & (1u << k)) DrawOver(img, overlays[k]);
  return img;
}

void CIconVariantImageList::BuildVariants() {
  std::vector<int> counts;
  for (const auto& o : m_overlays) counts.push_back(static_cast<int>(o.size()));
  m_index = CIconVariantIndex(counts);
  if (!m_list) return;
  // Mask 0 is skipped because AddIcon already added the plain base.
  for (int b = 0; b < m_index.GetBaseCount(); ++b)
    for (unsigned m = 1; m < (1u << counts[static_cast<size_t>(b)]); ++m) m_list->Add(wxBitmap(Compose(b, m)));
}

void CIconVariantImageList::DestroyAll() {
  m_list.reset();
  m_bases.clear();
  m_overlays.clear();
  m_index = CIconVariantIndex();
}
