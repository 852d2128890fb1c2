/*
 * Tracks whether the surface, its window and its bitmaps exist, and works out rectangles from that
 * without touching a window. Create has to come first: before it the bitmap calls and Draw refuse.
 */
#include "controls/d2d_renderer.h"

CD2DSurfaceRules::SurfaceStep CD2DSurfaceRules::Create(int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  m_rcfTarget = {0, 0, w, h};
  // For a height of 48 the area runs from -0.5 to 47.5.
  m_rcfTargetHalf = {0, -0.5f, w, h - 0.5f};
  m_nAreaHeight = height;
  const SurfaceStep step = m_bSurface ? SurfaceStep::Move : SurfaceStep::Make;
  m_bSurface = true;
  m_bReady = true;
  return step;
}

bool CD2DSurfaceRules::CreateBitmap(unsigned width, unsigned height) {
  if (!m_bReady) return false;
  m_sizeBitmap = {width, height};
  // A size with a zero side is stored but counts as no bitmap, so Draw then returns nothing.
  m_bBitmap = width > 0 && height > 0;
  return m_bBitmap;
}

bool CD2DSurfaceRules::CreateBackBitmap(unsigned width, unsigned height) {
  if (!m_bReady) return false;
  m_sizeBackBitmap = {width, height};
  m_bBackBitmap = width > 0 && height > 0;
  return m_bBackBitmap;
}

std::optional<CD2DDraw> CD2DSurfaceRules::Draw(float x, float y, float w, float h, bool linear) const {
  if (!m_bReady || !m_bBitmap) return std::nullopt;
  return CD2DDraw{{x, y, x + w, y + h}, linear ? m_rcfTargetHalf : m_rcfTarget, linear};
}

void CD2DSurfaceRules::Release(bool keep) {
  m_bReady = false;
  m_bSurface = false;
  if (!keep) {
    m_bBitmap = m_bBackBitmap = false;
    m_sizeBitmap = m_sizeBackBitmap = {};
  }
}
