/*
 * Turns an icon id into a bundle, bitmap or icon, all three starting from one cached bundle per
 * id.
 */
#include "controls/icon_images.h"

#include <map>

#include "controls/icon_table.h"

wxBitmapBundle GetIconBundle(UINT id) {
  static std::map<UINT, wxBitmapBundle> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  const std::string file = ResolveIconFile(id);
  wxBitmapBundle bundle;
  if (!file.empty()) bundle = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(file), wxSize(16, 16));
  // An empty bundle is kept too, so an id without an image is not looked up again.
  cache[id] = bundle;
  return bundle;
}

wxBitmap GetIconBitmap(UINT id, int px) {
  const wxBitmapBundle b = GetIconBundle(id);
  return b.IsOk() ? b.GetBitmap(wxSize(px, px)) : wxBitmap();
}

wxIcon GetIconIcon(UINT id, int px) {
  wxIcon icon;
  const wxBitmap bmp = GetIconBitmap(id, px);
  if (bmp.IsOk()) icon.CopyFromBitmap(bmp);
  return icon;
}
