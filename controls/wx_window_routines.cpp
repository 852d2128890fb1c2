#include "controls/wx_window_routines.h"

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <string>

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

// --- The frame extents ----------------------------------------------------------

GtkWidget* TopWidgetOf(const wxWindow* window) {
  if (!window || !window->IsTopLevel()) return nullptr;
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  return widget && GTK_IS_WINDOW(widget) ? widget : nullptr;
}

// A frame's extents differ with its decorations: the window manager and
// the window's kind (title bar, resize border) key the last ones known.
std::string ExtentsKey(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  std::string key = screen && GDK_IS_X11_SCREEN(screen) ? gdk_x11_screen_get_window_manager_name(screen) : "";
  key += gtk_window_get_decorated(GTK_WINDOW(widget)) ? "/decorated" : "/bare";
  key += gtk_window_get_resizable(GTK_WINDOW(widget)) ? "/resizable" : "/fixed";
  return key;
}

std::map<std::string, CFrameExtents>& LastExtents() {
  static std::map<std::string, CFrameExtents> last;
  return last;
}

// The window's own _NET_FRAME_EXTENTS; unknown while the window manager
// has not set them (or there is none, or the display is not X11).
CFrameExtents ReadOwnExtents(GtkWidget* widget) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return {};
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  CFrameExtents e;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk), extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && items == 4) {
    // Xlib hands 32-bit items over as longs.
    const long* v = reinterpret_cast<const long*>(data);
    e = {static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3]), true};
  }
  if (data) XFree(data);
  if (e.known) LastExtents()[ExtentsKey(widget)] = e;
  return e;
}

// Asks the window manager to set the window's extents before it maps it
// (EWMH's _NET_REQUEST_FRAME_EXTENTS), once per window.
void RequestExtents(GtkWidget* widget) {
  if (g_object_get_data(G_OBJECT(widget), "quillon-extents-asked")) return;
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (!screen || !GDK_IS_X11_SCREEN(screen) ||
      !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return;
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  g_object_set_data(G_OBJECT(widget), "quillon-extents-asked", GINT_TO_POINTER(1));
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = display;
  ev.xclient.window = GDK_WINDOW_XID(gdk);
  ev.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  ev.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(display);
}

CFrameExtents ExtentsOfWidget(GtkWidget* widget) {
  const CFrameExtents own = ReadOwnExtents(widget);
  if (own.known) return own;
  const auto& last = LastExtents();
  const auto it = last.find(ExtentsKey(widget));
  const CFrameExtents chosen = ChooseFrameExtents(own, it == last.end() ? nullptr : &it->second);
  if (!chosen.known) RequestExtents(widget);
  return chosen;
}

PlacementPoint OuterCornerOf(const wxWindow* window) {
  const wxPoint p = window->GetPosition();
  return {p.x, p.y};
}

// What a window placed by its frame waits for: the extents its placement
// used, where it was put, and what places it again. The watch lives as
// long as the toolkit's widget, which someone's reference may keep past
// the window's end: the window is known weakly, and its timer ends when
// the window has gone.
struct CExtentsWatch {
  wxWeakRef<wxWindow> window;
  std::function<void()> place;
  CFrameExtents used;
  PlacementPoint placedAt;
  gint64 until = 0;
  guint timer = 0;
};

// The window's extents are read on a short timer: the toolkit's own
// handler of the property's change may stop the signal before others see
// it.
gboolean PollExtents(gpointer data) {
  auto* watch = static_cast<CExtentsWatch*>(data);
  GtkWidget* widget = TopWidgetOf(watch->window);
  if (!widget || !watch->place || g_get_monotonic_time() > watch->until) {
    watch->timer = 0;
    return G_SOURCE_REMOVE;
  }
  const CFrameExtents now = ReadOwnExtents(widget);
  if (!now.known) return G_SOURCE_CONTINUE;
  // Where the window stands: before it maps, where it was moved; once
  // mapped, its frame's corner on the screen as the X server has it (the
  // toolkit's own idea of the position passes through the window
  // manager's configure notices of the mapping, which need not be in
  // frame coordinates yet).
  PlacementPoint isAt = OuterCornerOf(watch->window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk && gtk_widget_get_mapped(widget)) {
    gint x = 0, y = 0;
    gdk_window_get_root_origin(gdk, &x, &y);
    isAt = {x, y};
  }
  if (ShouldReplaceForExtents(watch->used, now, watch->placedAt, isAt)) {
    std::function<void()> place = std::move(watch->place);
    watch->place = nullptr;
    watch->window->CallAfter([place] { place(); });
  }
  watch->timer = 0;
  return G_SOURCE_REMOVE;
}

void DeleteWatch(gpointer data) {
  auto* watch = static_cast<CExtentsWatch*>(data);
  if (watch->timer) g_source_remove(watch->timer);
  delete watch;
}

// --- A native dialog kept on the screen -------------------------------------------

struct CNativeKeep {
  wxDialog* dialog = nullptr;
  const wxWindow* parent = nullptr;
  CFrameExtents used;
  PlacementPoint placedAt;
  wxSize placedSize;
  bool placed = false;
  gint64 until = 0;
};

void PlaceNative(GtkWidget* widget, CNativeKeep& keep) {
  const CFrameExtents e = ExtentsOfWidget(widget);
  gint w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  const PlacementRect outer = FrameOuterRect({x, y}, w, h, e);
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  PlacementPoint centre = outer.CenterPoint();
  if (keep.parent && keep.parent->IsShown()) centre = GetScreenRectOf(keep.parent).CenterPoint();
  const int d = FindDisplayForPoint(displays, centre);
  if (d < 0) return;
  // A picker larger than the work area (its remembered size, a small
  // screen) is made to fit it first.
  const PlacementRect& area = displays[static_cast<size_t>(d)].workArea;
  const CFittedFrame fitted = FitFrameInWorkArea(centre, w, h, e, area);
  if (fitted.width != w || fitted.height != h) {
    gtk_window_resize(GTK_WINDOW(widget), static_cast<gint>(fitted.width), static_cast<gint>(fitted.height));
    w = static_cast<gint>(fitted.width);
    h = static_cast<gint>(fitted.height);
  }
  const PlacementPoint p = fitted.outer;
  keep.used = e;
  keep.placedAt = p;
  keep.placedSize = wxSize(w, h);
  keep.placed = true;
  if (p.x != x || p.y != y) gtk_window_move(GTK_WINDOW(widget), p.x, p.y);
}

gboolean OnNativeMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* keep = static_cast<CNativeKeep*>(data);
  keep->until = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  PlaceNative(widget, *keep);
  return FALSE;
}

gboolean OnNativeExtents(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  auto* keep = static_cast<CNativeKeep*>(data);
  if (!keep->placed || event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) return FALSE;
  if (g_get_monotonic_time() > keep->until) return FALSE;
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  if (ShouldReplaceForExtents(keep->used, ReadOwnExtents(widget), keep->placedAt, {x, y})) PlaceNative(widget, *keep);
  return FALSE;
}

// The toolkit may give the picker its remembered size after it maps: the
// place is made again for the new size while the window stands where it
// was put.
gboolean OnNativeConfigured(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* keep = static_cast<CNativeKeep*>(data);
  if (!keep->placed || g_get_monotonic_time() > keep->until) return FALSE;
  gint x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
  if (wxSize(w, h) != keep->placedSize && PlacementPoint{x, y} == keep->placedAt) PlaceNative(widget, *keep);
  return FALSE;
}

// The native dialogs kept, while their widgets live.
std::vector<wxDialog*>& NativeDialogs() {
  static std::vector<wxDialog*> dialogs;
  return dialogs;
}

void DeleteKeep(gpointer data) {
  auto* keep = static_cast<CNativeKeep*>(data);
  std::erase(NativeDialogs(), keep->dialog);
  delete keep;
}

}  // namespace

CFrameExtents GetFrameExtentsOf(const wxWindow* window) {
  GtkWidget* widget = TopWidgetOf(window);
  return widget ? ExtentsOfWidget(widget) : CFrameExtents{};
}

wxSize GetInnerSizeOf(const wxWindow* window) {
  if (!window) return wxSize();
  if (const auto* top = dynamic_cast<const wxTopLevelWindow*>(window)) {
    int w = 0, h = 0;
    top->GTKDoGetSize(&w, &h);
    return wxSize(w, h);
  }
  return window->GetSize();
}

void MoveFrameTo(wxWindow* window, PlacementPoint outerTopLeft) { MoveTo(window, outerTopLeft, false); }

void ReplaceWhenFrameExtentsArrive(wxWindow* window, std::function<void()> place, int limitMs) {
  GtkWidget* widget = TopWidgetOf(window);
  if (!widget) return;
  auto* watch = new CExtentsWatch;
  watch->window = window;
  watch->place = std::move(place);
  watch->used = GetFrameExtentsOf(window);
  watch->placedAt = OuterCornerOf(window);
  watch->until = g_get_monotonic_time() + static_cast<gint64>(limitMs) * 1000;
  // Replacing the data ends the earlier watch and its timer.
  g_object_set_data_full(G_OBJECT(widget), "quillon-extents-watch", watch, DeleteWatch);
  watch->timer = g_timeout_add(40, PollExtents, watch);
}

namespace {

// The window's frame fitted inside the work area of the display that holds
// centre, about that centre; the window's size is changed only as far as
// its minimum size lets it.
void FitFrameAbout(wxWindow* window, PlacementPoint centre) {
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  const int d = FindDisplayForPoint(displays, centre);
  if (d < 0) return;
  const PlacementRect& area = displays[static_cast<size_t>(d)].workArea;
  const CFrameExtents e = GetFrameExtentsOf(window);
  wxSize inner = GetInnerSizeOf(window);
  const CFittedFrame fitted = FitFrameInWorkArea(centre, inner.x, inner.y, e, area);
  if (fitted.width != inner.x || fitted.height != inner.y) {
    const wxSize min = window->GetMinSize();
    const wxSize outerNow = window->GetSize();
    // The toolkit's size includes what wx counts of the frame.
    const wxSize wanted(std::max<int>(fitted.width, min.x > 0 ? min.x : 1) + (outerNow.x - inner.x),
                        std::max<int>(fitted.height, min.y > 0 ? min.y : 1) + (outerNow.y - inner.y));
    window->SetSize(wanted);
    inner = GetInnerSizeOf(window);
  }
  // The size it has now decides the corner.
  const PlacementRect frame = FrameOuterRect({0, 0}, inner.x, inner.y, e);
  const PlacementPoint wanted{centre.x - frame.Width() / 2, centre.y - frame.Height() / 2};
  MoveFrameTo(window, PlaceFrameInWorkArea(wanted, inner.x, inner.y, e, area));
}

PlacementPoint OwnerCentre(wxWindow* window, const wxWindow* owner) {
  const wxWindow* top = owner ? wxGetTopLevelParent(const_cast<wxWindow*>(owner)) : nullptr;
  if (top && top != window && top->IsShown()) return GetScreenRectOf(top).CenterPoint();
  // No owner on the screen: the work area of the display the window
  // stands on (else the first).
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  if (displays.empty()) return GetScreenRectOf(window).CenterPoint();
  int d = FindDisplayForPoint(displays, GetScreenRectOf(window).CenterPoint());
  if (d < 0) d = 0;
  return displays[static_cast<size_t>(d)].workArea.CenterPoint();
}

}  // namespace

void CentreInWorkArea(wxWindow* window, const wxWindow* owner) {
  if (!window) return;
  // The owner may end before the window manager tells the frame.
  wxWeakRef<wxWindow> weakOwner(const_cast<wxWindow*>(owner));
  const auto place = [window, weakOwner] { FitFrameAbout(window, OwnerCentre(window, weakOwner.get())); };
  place();
  ReplaceWhenFrameExtentsArrive(window, place);
}

void MoveIntoWorkArea(wxWindow* window, PlacementPoint outerTopLeft) {
  if (!window) return;
  const auto place = [window, outerTopLeft] {
    const wxSize inner = GetInnerSizeOf(window);
    const PlacementRect at = FrameOuterRect(outerTopLeft, inner.x, inner.y, GetFrameExtentsOf(window));
    // A frame that fits keeps its corner: its centre gives the same corner
    // back.
    FitFrameAbout(window, at.CenterPoint());
  };
  place();
  ReplaceWhenFrameExtentsArrive(window, place);
}

void KeepNativeDialogInWorkArea(wxDialog* dialog, const wxWindow* parent) {
  GtkWidget* widget = dialog ? static_cast<GtkWidget*>(dialog->GetHandle()) : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget) || g_object_get_data(G_OBJECT(widget), "quillon-native-keep")) return;
  auto* keep = new CNativeKeep;
  keep->dialog = dialog;
  keep->parent = parent ? wxGetTopLevelParent(const_cast<wxWindow*>(parent)) : nullptr;
  g_object_set_data_full(G_OBJECT(widget), "quillon-native-keep", keep, DeleteKeep);
  NativeDialogs().push_back(dialog);
  gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(widget, "map-event", G_CALLBACK(OnNativeMapped), keep);
  g_signal_connect(widget, "property-notify-event", G_CALLBACK(OnNativeExtents), keep);
  g_signal_connect(widget, "configure-event", G_CALLBACK(OnNativeConfigured), keep);
}

namespace {

struct CMapRefit {
  wxWindow* window;
  std::function<void()> refit;
};

void DeleteMapRefit(gpointer data, GClosure*) { delete static_cast<CMapRefit*>(data); }

gboolean OnMappedRefit(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* r = static_cast<CMapRefit*>(data);
  // After GTK's own handling of the map: the styles are in place then. A
  // window destroyed before drops what it was still to do.
  wxWindow* window = r->window;
  std::function<void()> refit = r->refit;
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnMappedRefit), data);
  window->CallAfter([refit] { refit(); });
  return FALSE;
}

}  // namespace

void RefitWhenMapped(wxWindow* window, std::function<void()> refit) {
  GtkWidget* widget = TopWidgetOf(window);
  if (!widget) return;
  if (gtk_widget_get_mapped(widget)) {
    window->CallAfter([refit] { refit(); });
    return;
  }
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK);
  auto* data = new CMapRefit{window, std::move(refit)};
  g_signal_connect_data(widget, "map-event", G_CALLBACK(OnMappedRefit), data, DeleteMapRefit, GConnectFlags(0));
}

void MeasureAsShown(wxWindow* window) {
  if (GtkWidget* widget = TopWidgetOf(window); widget && !gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  InvalidateBestSizes(window);
}

void InvalidateBestSizes(wxWindow* window) {
  window->InvalidateBestSize();
  for (wxWindow* child : window->GetChildren()) InvalidateBestSizes(child);
}

void ShowMovedControls(wxWindow* window) {
  window->GTKShowFromOnIdle();
  for (wxWindow* child : window->GetChildren()) ShowMovedControls(child);
}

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
  if (window->IsTopLevel()) {
    const wxSize inner = GetInnerSizeOf(window);
    return FrameOuterRect(OuterCornerOf(window), inner.x, inner.y, GetFrameExtentsOf(window));
  }
  const wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(window));
  if (!top || top->IsShown()) return ToPlacement(window->GetScreenRect());
  // A control of a window not shown yet (a dialog placing itself before it
  // shows): the toolkit cannot convert, so the positions are added up.
  wxPoint p = window->GetPosition();
  for (const wxWindow* w = window->GetParent(); w && w != top; w = w->GetParent())
    p += w->GetPosition() + w->GetClientAreaOrigin();
  // The top-level window's client area begins inside its frame.
  const CFrameExtents e = GetFrameExtentsOf(top);
  p += top->GetPosition() + top->GetClientAreaOrigin() + wxPoint(e.left, e.top);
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

std::vector<wxDialog*> GetOpenDialogs() {
  std::vector<wxDialog*> open;
  for (wxWindow* top : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(top)) open.push_back(dialog);
  for (wxDialog* dialog : NativeDialogs())
    if (std::find(open.begin(), open.end(), dialog) == open.end()) open.push_back(dialog);
  std::erase_if(open, [](const wxDialog* d) { return !d->IsShown() || d->IsBeingDeleted(); });
  return open;
}

wxDialog* FindChildDialog(const wxWindow* window) {
  if (!window) return nullptr;
  // Owned by the window or by one of its controls (a page of a sheet):
  // the owners are walked up to the first top-level window, so that a
  // dialog of another dialog is that dialog's own.
  for (wxDialog* dialog : GetOpenDialogs()) {
    for (const wxWindow* owner = dialog->GetParent(); owner; owner = owner->GetParent()) {
      if (owner == window) return dialog;
      if (owner->IsTopLevel()) break;
    }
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
