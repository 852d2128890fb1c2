/*
 * Puts the surface rules into effect with a real child window and bitmaps. DrawBitmap only records
 * what to draw and forces a paint; OnPaint does the drawing from the recorded step and the main
 * bitmap, so a later exposure repeats the same picture. The surface is held by a weak reference
 * because its owner window may destroy it first, and methods that use it check for null.
 */
#include "controls/d2d_renderer_window.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cmath>
#include <memory>

#include "controls/res_folder.h"

namespace {

wxBitmap BlackBitmap(unsigned width, unsigned height) {
  // The last argument clears the image data to zero, which is black.
  wxImage image(static_cast<int>(width), static_cast<int>(height), true);
  return wxBitmap(image);
}
}  // namespace

CD2DSurfaceWnd::CD2DSurfaceWnd(wxWindow* owner, const wxRect& rect, CD2DRenderer& renderer)
    : m_renderer(renderer) {
  // The paint handler is responsible for the whole area, so the toolkit erases nothing beforehand
  // and the picture does not flicker. It is set before the window is created.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxWindow::Create(owner, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
  // Hidden: the owner shows the area once it has drawn.
  wxWindow::Hide();
  Bind(wxEVT_PAINT, &CD2DSurfaceWnd::OnPaint, this);
}

void CD2DSurfaceWnd::OnPaint(wxPaintEvent&) {
  // Made before the early returns: a paint handler needs its paint DC even when it draws nothing,
  // or Windows keeps sending paint events for the same area.
  wxPaintDC dc(this);
  const std::optional<CD2DDraw>& draw = m_renderer.GetLastDraw();
  const wxBitmap& bitmap = m_renderer.GetBitmap();
  if (!draw || !bitmap.IsOk()) return;
  // The corner is rounded down and the size up: x 1.5 and width 2.5 give columns 1 to 3.
  const wxRect source(static_cast<int>(std::floor(draw->source.left)), static_cast<int>(std::floor(draw->source.top)),
                      static_cast<int>(std::ceil(draw->source.right - draw->source.left)),
                      static_cast<int>(std::ceil(draw->source.bottom - draw->source.top)));
  // Cut to the bitmap, since GetSubBitmap accepts no rectangle that reaches outside it. What
  // remains is still stretched over the whole target.
  const wxRect part = source.Intersect(wxRect(bitmap.GetSize()));
  if (part.IsEmpty()) return;
  const float w = draw->target.right - draw->target.left, h = draw->target.bottom - draw->target.top;
  if (!draw->linear) {
    // By the nearest pixel: scaled here, since the graphics context may
    // smooth a stretched bitmap whatever it is asked.
    const int tw = static_cast<int>(std::lround(w)), th = static_cast<int>(std::lround(h));
    if (tw <= 0 || th <= 0) return;
    const wxImage scaled = bitmap.GetSubBitmap(part).ConvertToImage().Scale(tw, th, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(scaled), static_cast<int>(draw->target.left), static_cast<int>(draw->target.top));
    return;
  }
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  gc->SetInterpolationQuality(wxINTERPOLATION_GOOD);
  gc->DrawBitmap(bitmap.GetSubBitmap(part), draw->target.left, draw->target.top, w, h);
}

// The surface window holds a reference to this object and must not outlive it.
CD2DRenderer::~CD2DRenderer() { Release(false); }

bool CD2DRenderer::Create(wxWindow* owner, const wxRect& rect) {
  if (!owner) return false;
  const CD2DSurfaceRules::SurfaceStep step = m_rules.Create(rect.width, rect.height);
  CD2DSurfaceWnd* surface = m_pSurfaceWnd.get();
  // The rules may say Move although the owner has already destroyed the window; the weak reference
  // is null then, and a new surface is made below.
  if (step == CD2DSurfaceRules::SurfaceStep::Move && surface) {
    surface->Hide();
    surface->SetSize(rect);
    surface->Refresh();
    return true;
  }
  if (surface) surface->Destroy();
  m_pSurfaceWnd = new CD2DSurfaceWnd(owner, rect, *this);
  return true;
}

bool CD2DRenderer::CreateBitmap(unsigned width, unsigned height) {
  if (!m_rules.CreateBitmap(width, height)) return false;
  m_bitmap = BlackBitmap(width, height);
  return m_bitmap.IsOk();
}

bool CD2DRenderer::CreateBackBitmap(unsigned width, unsigned height) {
  if (!m_rules.CreateBackBitmap(width, height)) return false;
  m_backBitmap = BlackBitmap(width, height);
  return m_backBitmap.IsOk();
}

void CD2DRenderer::CopyToBitmap(const std::uint8_t* pixels) {
  if (!pixels || !m_rules.HasBitmap() || !m_bitmap.IsOk()) return;
  const CD2DSizeU size = m_rules.GetBitmapSize();
  wxImage image(static_cast<int>(size.width), static_cast<int>(size.height), false);
  unsigned char* rgb = image.GetData();
  const size_t n = static_cast<size_t>(size.width) * size.height;
  for (size_t i = 0; i < n; ++i) {
    // Source pixels take four bytes and image pixels three, with red and blue swapped: 10, 20, 30,
    // 255 becomes 30, 20, 10. Every byte is written, so the image was created without clearing.
    rgb[3 * i] = pixels[4 * i + 2];
    rgb[3 * i + 1] = pixels[4 * i + 1];
    rgb[3 * i + 2] = pixels[4 * i];
  }
  m_bitmap = wxBitmap(image);
}

bool CD2DRenderer::LoadPngResource(const std::string& name, wxBitmap* out) {
  // Two dots in a row are refused anywhere in the name, even in "a..b.png", as is a leading slash,
  // to keep steps to a parent folder out of the path.
  if (!out || name.empty() || name.find("..") != std::string::npos || name[0] == '/') return false;
  const std::string path = GetResFolder() + "/" + name;
  if (!wxFileExists(path)) return false;
  wxImage image;
  {
    wxLogNull quiet;  // a broken file is a false result, not a toolkit box
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG) || !image.IsOk()) return false;
  }
  *out = wxBitmap(image);
  return out->IsOk();
}

void CD2DRenderer::DrawBitmap(float x, float y, float w, float h, bool linear) {
  const std::optional<CD2DDraw> draw = m_rules.Draw(x, y, w, h, linear);
  CD2DSurfaceWnd* surface = m_pSurfaceWnd.get();
  if (!draw || !surface) return;
  // Stored before the repaint, because OnPaint reads it. Update then paints at once and does not
  // wait for the event loop.
  m_lastDraw = draw;
  surface->Refresh(false);
  surface->Update();
}

bool CD2DRenderer::ShowWindow(bool show) {
  CD2DSurfaceWnd* surface = m_pSurfaceWnd.get();
  if (!surface) return false;
  surface->Show(show);
  return true;
}

void CD2DRenderer::Release(bool keep) {
  m_rules.Release(keep);
  // With keep the last drawing stays along with the bitmaps, so a surface made by the next Create
  // can paint it straight away.
  if (!keep) {
    m_bitmap = wxBitmap();
    m_backBitmap = wxBitmap();
    m_lastDraw.reset();
  }
  if (CD2DSurfaceWnd* surface = m_pSurfaceWnd.get()) surface->Destroy();
  m_pSurfaceWnd = nullptr;
}
