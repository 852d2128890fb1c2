#include "controls/wx_window_routines.h"

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "controls/wx_text.h"
#include "core/icon_pixels.h"

namespace {

PlacementRect ToPlacement(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// Moves the window's top-left to a screen point.
void MoveTo(wxWindow* window, PlacementPoint topLeft, bool repaint) {
  wxPoint p(topLeft.x, topLeft.y);
  if (!window->IsTopLevel() && window->GetParent()) p = window->GetParent()->ScreenToClient(p);
  window->Move(p);
  if (repaint) window->Refresh();
}

// The icon's pixels as the pixel routines read them, and back.
std::vector<IconPixel> PixelsOf(const wxImage& image) {
  const int n = image.GetWidth() * image.GetHeight();
  std::vector<IconPixel> px(static_cast<size_t>(n));
  const unsigned char* rgb = image.GetData();
  const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  for (int i = 0; i < n; ++i)
    px[static_cast<size_t>(i)] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], alpha ? alpha[i] : BYTE(255)};
  return px;
}

wxBitmap BitmapFrom(wxImage image, const std::vector<IconPixel>& px) {
  if (!image.HasAlpha()) image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  for (size_t i = 0; i < px.size(); ++i) {
    rgb[3 * i] = px[i].red;
    rgb[3 * i + 1] = px[i].green;
    rgb[3 * i + 2] = px[i].blue;
    alpha[i] = px[i].alpha;
  }
  return wxBitmap(image);
}

// An image with alpha: a mask becomes transparency.
wxImage ImageOf(const wxBitmap& icon) {
  wxImage image = icon.ConvertToImage();
  if (image.HasMask()) image.InitAlpha();
  return image;
}

}  // namespace

std::vector<CDisplayArea> GetDisplayAreas() {
  std::vector<CDisplayArea> areas;
  const unsigned n = wxDisplay::GetCount();
  for (unsigned i = 0; i < n; ++i) {
    wxDisplay d(i);
    areas.push_back({ToPlacement(d.GetGeometry()), ToPlacement(d.GetClientArea())});
  }
  return areas;
}

PlacementRect GetScreenRectOf(const wxWindow* window) {
  const wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(window));
  if (window->IsTopLevel() || !top || top->IsShown()) return ToPlacement(window->GetScreenRect());
  // A control of a window not shown yet (a dialog placing itself before it
  // shows): the toolkit cannot convert, so the positions are added up.
  wxPoint p = window->GetPosition();
  for (const wxWindow* w = window->GetParent(); w && w != top; w = w->GetParent())
    p += w->GetPosition() + w->GetClientAreaOrigin();
  p += top->GetPosition() + top->GetClientAreaOrigin();
  const wxSize s = window->GetSize();
  return {p.x, p.y, p.x + s.x, p.y + s.y};
}

UINT PlaceWindowInWorkArea(wxWindow* window, PlacementPoint& anchor, const PlacementPoint* target,
                           const PlacementRect* targetRect, UINT flags, bool repaint) {
  if (!window) return 0;
  const PlacementRect r = GetScreenRectOf(window);
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  const PlacementResult placed = PlaceInDisplays(r, anchor, target, targetRect, flags, displays);
  if (!(placed.rect == r)) MoveTo(window, {placed.rect.left, placed.rect.top}, repaint);
  return placed.pushed;
}

UINT PlaceWindowOverWindow(wxWindow* window, const wxWindow* other, const PlacementPoint* target,
                           const PlacementRect* targetRect, UINT flags, bool repaint) {
  if (!window) return 0;
  PlacementPoint anchor = GetScreenRectOf(other ? other : window).CenterPoint();
  return PlaceWindowInWorkArea(window, anchor, target, targetRect, flags, repaint);
}

UINT PlaceWindowAtPoint(wxWindow* window, PlacementPoint target, UINT flags, bool repaint) {
  return PlaceWindowOverWindow(window, nullptr, &target, nullptr, flags, repaint);
}

UINT PlaceWindowOverRect(wxWindow* window, const PlacementRect* targetRect, UINT flags, bool repaint) {
  return PlaceWindowOverWindow(window, nullptr, nullptr, targetRect, flags, repaint);
}

void MoveWindowBy(wxWindow*, wxWindow* child, int dx, int dy) {
  if (!child) return;
  // A child's position is already in its parent's client coordinates,
  // also before the window shows.
  child->Move(child->GetPosition() + wxPoint(dx, dy));
}

void ResizeWindowBy(wxWindow*, wxWindow* child, int dw, int dh) {
  if (!child) return;
  const wxSize s = child->GetSize();
  child->SetSize(std::max(s.x + dw, 0), std::max(s.y + dh, 0));
}

int FitEditWidthToStatic(wxWindow*, wxWindow* edit, wxWindow* label, int buttons, int buttonWidth) {
  if (!edit || !label) return 0;
  const PlacementRect e = GetScreenRectOf(edit);
  const PlacementRect l = GetScreenRectOf(label);
  const LONG right = FitEditRight(l.right, buttons, buttonWidth);
  const int moved = right - e.right;
  ResizeWindowBy(nullptr, edit, moved, 0);
  return moved;
}

bool SetWindowAlpha(wxWindow* window, int alpha) {
  auto* top = dynamic_cast<wxTopLevelWindow*>(window);
  if (!top || !top->CanSetTransparent()) return false;
  const int a = (alpha <= 0 || alpha >= 255) ? 255 : alpha;
  return top->SetTransparent(static_cast<wxByte>(a));
}

wxDialog* FindChildDialog(const wxWindow* window) {
  if (!window) return nullptr;
  for (wxWindow* top : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(top);
    if (dialog && dialog->GetParent() == window && dialog->IsShown() && !dialog->IsBeingDeleted()) return dialog;
  }
  return nullptr;
}

bool CloseChildDialog(const wxWindow* window) {
  wxDialog* dialog = FindChildDialog(window);
  if (!dialog) return false;
  // Posted, as a close box click would be: the dialog ends in its own turn.
  wxCloseEvent* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, dialog->GetId());
  close->SetEventObject(dialog);
  close->SetCanVeto(true);
  dialog->GetEventHandler()->QueueEvent(close);
  return true;
}

bool ForceForegroundWindow(wxWindow* window) {
  if (!window) return false;
  wxWindow* top = wxGetTopLevelParent(window);
  if (!top) return false;
  if (!top->IsShown()) top->Show();
  if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(top)) {
    if (tlw->IsIconized()) tlw->Iconize(false);
  }
  top->Raise();
  top->SetFocus();
  return true;
}

wxSize GetCharExtent(const wxFont& font) {
  wxBitmap scratch(1, 1);
  wxMemoryDC dc(scratch);
  dc.SetFont(font);
  return dc.GetTextExtent("H");
}

bool CopyTextToClipboard(const CString& text) {
  if (!wxTheClipboard->Open()) return false;
  const bool ok = wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
  wxTheClipboard->Close();
  return ok;
}

wxBitmap CreateGrayIcon(const wxBitmap& icon, bool light) {
  if (!icon.IsOk()) return wxBitmap();
  const wxImage image = ImageOf(icon);
  std::vector<IconPixel> px = PixelsOf(image);
  GrayIconPixels(px, light);
  return BitmapFrom(image, px);
}

wxBitmap CreateFadedIcon(const wxBitmap& icon, double factor, bool gray) {
  if (!icon.IsOk()) return wxBitmap();
  const wxImage image = ImageOf(icon);
  std::vector<IconPixel> px = PixelsOf(image);
  FadeIconPixels(px, factor, gray);
  return BitmapFrom(image, px);
}

wxBitmap OverlayIcons(const wxBitmap& base, const wxBitmap& overlay, int width, int height) {
  if (!base.IsOk() || !overlay.IsOk() || width <= 0 || height <= 0) return wxBitmap();
  wxImage out = ImageOf(base).Scale(width, height, wxIMAGE_QUALITY_HIGH);
  if (!out.HasAlpha()) out.InitAlpha();
  wxImage over = ImageOf(overlay).Scale(width, height, wxIMAGE_QUALITY_HIGH);
  if (!over.HasAlpha()) over.InitAlpha();
  // "Over" compositing, pixel by pixel: the overlay's alpha decides.
  unsigned char* d = out.GetData();
  unsigned char* da = out.GetAlpha();
  const unsigned char* s = over.GetData();
  const unsigned char* sa = over.GetAlpha();
  for (int i = 0; i < width * height; ++i) {
    const int a = sa[i];
    const int b = da[i];
    const int outA = a + b * (255 - a) / 255;
    for (int c = 0; c < 3; ++c) {
      const int v = outA == 0 ? 0 : (s[3 * i + c] * a + d[3 * i + c] * b * (255 - a) / 255) / outA;
      d[3 * i + c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
    }
    da[i] = static_cast<unsigned char>(outA);
  }
  return wxBitmap(out);
}
