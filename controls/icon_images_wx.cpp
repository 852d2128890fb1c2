/*
 * Draws the icon table's SVG files through two separate caches, one of bundles by id and one of
 * bitmaps by id and size; icons are made anew from the cached bitmap.
 */
#include "controls/icon_images_wx.h"

#include <map>

#include "controls/icon_table.h"

wxBitmapBundle GetIconBundle(UINT id) {
  static std::map<UINT, wxBitmapBundle> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  const std::string file = ResolveIconFile(id);
  wxBitmapBundle bundle;
  if (!file.empty()) bundle = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(file), wxSize(16, 16));
  cache[id] = bundle;
  return bundle;
}

wxBitmap GetIconBitmap(UINT id, int px) {
  // Drawn from the SVG at the size asked, not scaled from another size.
  static std::map<std::pair<UINT, int>, wxBitmap> cache;
  // The size is part of the key: one id at 16 and at 24 pixels makes two entries.
  const auto key = std::make_pair(id, px);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const std::string file = ResolveIconFile(id);
  wxBitmap bmp;
  if (!file.empty()) {
    const wxBitmapBundle b = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(file), wxSize(px, px));
    if (b.IsOk()) bmp = b.GetBitmap(wxSize(px, px));
  }
  // An invalid bitmap is kept as well, so a failed id is not tried again at this size.
  cache[key] = bmp;
  return bmp;
}

wxIcon GetIconIcon(UINT id, int px) {
  wxIcon icon;
  const wxBitmap bmp = GetIconBitmap(id, px);
  if (bmp.IsOk()) icon.CopyFromBitmap(bmp);
  return icon;
}
