#include "controls/icon_image_list_wx.h"

#include "controls/icon_images_wx.h"

void CIconImageList::Create(int cx, int cy) {
  m_cx = cx;
  m_cy = cy;
  m_list = std::make_unique<wxImageList>(cx, cy, true);
  m_ids.RemoveAll();
}

int CIconImageList::AddIcon(UINT id, int width, int height) {
  if (!m_list) Create(m_cx, m_cy);
  const int w = width > 0 ? width : m_cx;
  const int h = height > 0 ? height : m_cy;
  wxBitmap bitmap = GetIconBitmap(id, std::max(w, h));
  if (!bitmap.IsOk() || bitmap.GetWidth() != m_cx || bitmap.GetHeight() != m_cy) {
    // The list holds images of its own size only: an image drawn at
    // another size (or none) is fitted, an empty one keeps the index.
    wxImage image = bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(m_cx, m_cy);
    if (!bitmap.IsOk()) {
      image.InitAlpha();
      memset(image.GetAlpha(), 0, static_cast<size_t>(m_cx) * m_cy);
    }
    bitmap = wxBitmap(image.Rescale(m_cx, m_cy, wxIMAGE_QUALITY_HIGH));
  }
  m_list->Add(bitmap);
  return m_ids.Add(id);
}
