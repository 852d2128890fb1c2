// The rules of the drawing surface (d2d_renderer_window.h) apart from its
// window: the area's rectangles, the sizes of the main and the back
// bitmap, when the surface window is made anew and when it is only moved,
// and what one DrawBitmap call draws (a part of the main bitmap stretched
// over the whole area; with linear interpolation the area moves up half a
// pixel, which keeps a one-pixel-high row from blurring into two). Plain
// state, no lock: one surface is used by one thread at a time (the GUI
// thread for a window's surface).
#pragma once

#include <optional>

struct CD2DRectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  bool operator==(const CD2DRectF&) const = default;
};

struct CD2DSizeU {
  unsigned width = 0;
  unsigned height = 0;
  bool operator==(const CD2DSizeU&) const = default;
};

// One drawing: the source in bitmap pixels, the destination in the area.
struct CD2DDraw {
  CD2DRectF source;
  CD2DRectF target;
  bool linear = false;
  bool operator==(const CD2DDraw&) const = default;
};

class CD2DSurfaceRules {
 public:
  enum class SurfaceStep {
    Make,  // no surface window yet (or released): make it on the area
    Move,  // the surface window and its target stay: hide, move and resize them
  };
  // The area (width x height pixels) is set; the surface is ready after.
  SurfaceStep Create(int width, int height);
  // Only when ready: the main (or back) bitmap is made anew at that size.
  bool CreateBitmap(unsigned width, unsigned height);
  bool CreateBackBitmap(unsigned width, unsigned height);
  // What DrawBitmap draws; none before Create, after Release or without a
  // main bitmap.
  std::optional<CD2DDraw> Draw(float x, float y, float w, float h, bool linear) const;
  // The surface goes: not ready; without keep the bitmaps go too. The
  // next Create makes a new surface window either way.
  void Release(bool keep);

  bool IsReady() const { return m_bReady; }
  bool HasBitmap() const { return m_bBitmap; }
  bool HasBackBitmap() const { return m_bBackBitmap; }
  CD2DSizeU GetBitmapSize() const { return m_sizeBitmap; }
  CD2DSizeU GetBackBitmapSize() const { return m_sizeBackBitmap; }
  const CD2DRectF& GetTarget() const { return m_rcfTarget; }
  const CD2DRectF& GetTargetHalf() const { return m_rcfTargetHalf; }
  int GetAreaHeight() const { return m_nAreaHeight; }

 private:
  bool m_bReady = false;
  bool m_bSurface = false;
  bool m_bBitmap = false;
  bool m_bBackBitmap = false;
  CD2DSizeU m_sizeBitmap;
  CD2DSizeU m_sizeBackBitmap;
  CD2DRectF m_rcfTarget;
  CD2DRectF m_rcfTargetHalf;
  int m_nAreaHeight = 0;
};
