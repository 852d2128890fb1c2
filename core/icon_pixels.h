// The pixel work of the greyed and faded icons, on 32-bit pixels in the
// order blue, green, red, alpha (the icon's colour bitmap). The icon
// objects themselves, their masks and the overlay are window work; these
// routines are what makes them look right, and need no display.
//
// For each pixel, i = 255 - (blue + green + red) / 3 (its darkness). A
// fully transparent black pixel (alpha 0, i = 255) is left alone; any other
// takes the ramp's grey at i (at 1 when i is 0, so white becomes 254).
//
// The ramps are built once on first use (thread-safe); the routines keep
// no other state.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

struct IconPixel {
  BYTE blue, green, red, alpha;
};

// The plain ramp maps i to 255 - i; the light one maps i to 180 when i is
// above 75, else to 255 - i, and caps every level at 240.
const std::array<BYTE, 256>& GetIconGrayRamp(bool light);

// In place: the grey copy of CreateGrayIcon (alpha kept).
void GrayIconPixels(std::span<IconPixel> pixels, bool light);
// In place: the pixels of CreateFadedIcon. Alpha is multiplied by factor
// (truncated, at most 255). With gray, the pixels that GrayIconPixels
// changes are greyed through the plain ramp and faded; without, the colour
// stays and every pixel whose alpha is not 0 or whose colours add up to
// more than 2 is faded.
void FadeIconPixels(std::span<IconPixel> pixels, double factor, bool gray);
