// Greyed and faded copies of icon bitmaps for wx, through the pixel rules
// of core/icon_pixels.h. A bitmap without alpha is given one first (opaque).
// GUI thread; the copies belong to the caller.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

// The light or plain grey copy (CreateGrayIcon).
wxImage CreateGrayImage(const wxImage& icon, bool light);
wxBitmap CreateGrayBitmap(const wxBitmap& icon, bool light);
// Alpha scaled by factor, greyed when gray (CreateFadedIcon).
wxImage CreateFadedImage(const wxImage& icon, double factor, bool gray);
wxBitmap CreateFadedBitmap(const wxBitmap& icon, double factor, bool gray);
// A fully transparent image of the size (the blank icon).
wxBitmap CreateBlankBitmap(int cx, int cy);
