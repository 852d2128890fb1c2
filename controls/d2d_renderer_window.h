// CD2DRenderer: a drawing area over a rectangle of an owner window: a
// child window of its own that never paints itself, a main and a back
// bitmap that the owner fills from 32-bit pixels or PNG files of the
// resource folder, and one call that copies a part of the main bitmap
// onto the whole area. The loading indicator's kind of animation and the
// notification balloon's composed image draw through it. The rules are
// CD2DSurfaceRules (d2d_renderer.h). GUI thread, one surface per thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <optional>
#include <string>

#include "controls/d2d_renderer.h"

class CD2DRenderer;

// The child window drawn on: its paint shows the renderer's last drawing
// and nothing else (no background of its own).
class CD2DSurfaceWnd : public wxWindow {
 public:
  CD2DSurfaceWnd(wxWindow* owner, const wxRect& rect, CD2DRenderer& renderer);

 private:
  void OnPaint(wxPaintEvent&);
  CD2DRenderer& m_renderer;
};

class CD2DRenderer {
 public:
  CD2DRenderer() = default;
  ~CD2DRenderer();
  CD2DRenderer(const CD2DRenderer&) = delete;
  CD2DRenderer& operator=(const CD2DRenderer&) = delete;

  // The area: rect in the owner's client coordinates. Again after the
  // owner moved or resized it: the surface window is kept, hidden, moved.
  bool Create(wxWindow* owner, const wxRect& rect);
  // Only when ready: a new, black main (or back) bitmap of that size.
  bool CreateBitmap(unsigned width, unsigned height);
  bool CreateBackBitmap(unsigned width, unsigned height);
  // Fills the main bitmap from pixels in the order blue, green, red,
  // alpha (alpha ignored), rows of width x 4 bytes; nothing without one.
  void CopyToBitmap(const std::uint8_t* pixels);
  // A PNG of the resource folder (a path under res/ such as
  // "png/balloon.png") into *out; false, *out untouched, when it is
  // missing or cannot be read.
  static bool LoadPngResource(const std::string& name, wxBitmap* out);
  // Copies (x, y, w, h) of the main bitmap onto the whole area, smooth
  // (linear) or by the nearest pixel; nothing before there is a bitmap.
  void DrawBitmap(float x, float y, float w, float h, bool linear);
  // Shows or hides the area; false when there is no surface window.
  bool ShowWindow(bool show);
  // The surface window goes; without keep the bitmaps too.
  void Release(bool keep = false);

  const CD2DSurfaceRules& GetRules() const { return m_rules; }
  wxWindow* GetSurface() const { return m_pSurfaceWnd.get(); }
  wxBitmap& GetBitmap() { return m_bitmap; }
  wxBitmap& GetBackBitmap() { return m_backBitmap; }
  const std::optional<CD2DDraw>& GetLastDraw() const { return m_lastDraw; }

 private:
  CD2DSurfaceRules m_rules;
  wxWeakRef<CD2DSurfaceWnd> m_pSurfaceWnd;
  wxBitmap m_bitmap;
  wxBitmap m_backBitmap;
  std::optional<CD2DDraw> m_lastDraw;
};
