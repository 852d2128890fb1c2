/*
 * Lets the pixel rules of core work on wx images: Transform copies the image, lays its colour and
 * alpha planes together as IconPixel values, runs the rule on them all at once and writes them
 * back. The bitmap functions go through the image ones.
 */
#include "controls/icon_pixels_wx.h"

#include <vector>

#include "core/icon_pixels.h"

namespace {

template <typename Work>
wxImage Transform(const wxImage& icon, Work work) {
  if (!icon.IsOk()) return wxImage();
  // wxImage copies share their data, so without a real copy the caller's icon would change too.
  wxImage img = icon.Copy();
  if (!img.HasAlpha()) img.InitAlpha();
  const int n = img.GetWidth() * img.GetHeight();
  unsigned char* rgb = img.GetData();
  unsigned char* alpha = img.GetAlpha();
  std::vector<IconPixel> px(static_cast<size_t>(n));
  // wx keeps red, green, blue in threes and alpha apart: pixel 2 has bytes 6 to 8 and alpha[2].
  // The pixel is filled blue first.
  for (int i = 0; i < n; ++i)
    px[static_cast<size_t>(i)] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], alpha[i]};
  work(std::span<IconPixel>(px));
  for (int i = 0; i < n; ++i) {
    const IconPixel& p = px[static_cast<size_t>(i)];
    rgb[i * 3] = p.red;
    rgb[i * 3 + 1] = p.green;
    rgb[i * 3 + 2] = p.blue;
    alpha[i] = p.alpha;
  }
  return img;
}

}  // namespace

wxImage CreateGrayImage(const wxImage& icon, bool light) {
  return Transform(icon, [light](std::span<IconPixel> px) { GrayIconPixels(px, light); });
}

wxBitmap CreateGrayBitmap(const wxBitmap& icon, bool light) {
  if (!icon.IsOk()) return wxBitmap();
  return wxBitmap(CreateGrayImage(icon.ConvertToImage(), light));
}

wxImage CreateFadedImage(const wxImage& icon, double factor, bool gray) {
  return Transform(icon, [factor, gray](std::span<IconPixel> px) { FadeIconPixels(px, factor, gray); });
}

wxBitmap CreateFadedBitmap(const wxBitmap& icon, double factor, bool gray) {
  if (!icon.IsOk()) return wxBitmap();
  return wxBitmap(CreateFadedImage(icon.ConvertToImage(), factor, gray));
}

wxBitmap CreateBlankBitmap(int cx, int cy) {
  // A size of 0 or less becomes 1, as an image needs at least one pixel.
  wxImage img(cx > 0 ? cx : 1, cy > 0 ? cy : 1);
  img.InitAlpha();
  std::fill(img.GetAlpha(), img.GetAlpha() + img.GetWidth() * img.GetHeight(), 0);
  std::fill(img.GetData(), img.GetData() + img.GetWidth() * img.GetHeight() * 3, 0);
  return wxBitmap(img);
}
