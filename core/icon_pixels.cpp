/*
 * Grays or fades icon pixels in place. Color is replaced through a 256-entry table indexed by
 * darkness; fading multiplies alpha only. Fully transparent black pixels are left untouched.
 */
#include "core/icon_pixels.h"

#include <algorithm>

namespace {

// The light ramp stays within 180 to 240: darkness 75 gives 255 - 75 = 180, and everything darker
// stays at 180.
std::array<BYTE, 256> BuildRamp(bool light) {
  std::array<BYTE, 256> ramp{};
  for (int i = 0; i < 256; ++i) {
    int level = 255 - i;
    if (light) {
      if (i > 75) level = 180;
      level = std::min(level, 240);
    }
    ramp[static_cast<size_t>(i)] = static_cast<BYTE>(level);
  }
  return ramp;
}

int Darkness(const IconPixel& p) { return 255 - (p.blue + p.green + p.red) / 3; }

// The integer division lets color sums of 0 to 2 count as black.
bool IsTransparentBlack(const IconPixel& p) { return p.alpha == 0 && Darkness(p) == 255; }

void Gray(IconPixel& p, const std::array<BYTE, 256>& ramp) {
  int i = Darkness(p);
  // Pure white uses entry 1, so the plain ramp gives 254, not 255.
  BYTE level = ramp[static_cast<size_t>(i == 0 ? 1 : i)];
  p.blue = p.green = p.red = level;
}

BYTE Scaled(BYTE alpha, double factor) {
  double scaled = alpha * factor;
  // Clamped at both ends, with fractions cut: 255 * 0.5 gives 127.
  if (scaled <= 0) return 0;
  return static_cast<BYTE>(std::min(scaled, 255.0));
}

}  // namespace

const std::array<BYTE, 256>& GetIconGrayRamp(bool light) {
  static const std::array<BYTE, 256> plain = BuildRamp(false);
  static const std::array<BYTE, 256> lightRamp = BuildRamp(true);
  return light ? lightRamp : plain;
}

void GrayIconPixels(std::span<IconPixel> pixels, bool light) {
  const auto& ramp = GetIconGrayRamp(light);
  for (IconPixel& p : pixels)
    if (!IsTransparentBlack(p)) Gray(p, ramp);
}

void FadeIconPixels(std::span<IconPixel> pixels, double factor, bool gray) {
  const auto& ramp = GetIconGrayRamp(false);
  for (IconPixel& p : pixels) {
    if (gray) {
      if (IsTransparentBlack(p)) continue;
      Gray(p, ramp);
      p.alpha = Scaled(p.alpha, factor);
    } else if (p.alpha != 0 || p.blue + p.green + p.red > 2) {
      p.alpha = Scaled(p.alpha, factor);
    }
  }
}
