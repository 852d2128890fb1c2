#include "tests/support/wx_test.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <utility>
#include <vector>

bool RunWxLoopUntil(const std::function<bool()>& done, int limitMs) {
  // A loop of its own, run as the program runs its loop (nested inside a
  // modal box's), so that the toolkit's callbacks and wx's idle time and
  // queued calls take their usual way; a short timer asks done().
  if (done()) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool held = false;
  wxGUIEventLoop loop;
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    held = done();
    if (held || std::chrono::steady_clock::now() > end) loop.ScheduleExit();
  });
  poll.Start(5);
  loop.Run();
  poll.Stop();
  return held;
}

namespace {

// A window whose picture is all one colour has not reached the screen yet
// (Xvfb shows a mapped window black until its first paint lands).
bool IsOneColour(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        if (pixels[y * stride + x * channels + c] != pixels[c]) return false;
      }
    }
  }
  return true;
}

// The widgets of a window that are to draw themselves into its picture,
// each with whether it has drawn since the wait began: every widget under
// top (its internal parts too) that is mapped and of which some part lies
// inside every widget around it up to top. A widget scrolled out of its
// view or wholly outside its parent is never drawn, and is not waited for.
struct PaintWatch {
  GtkWidget* top = nullptr;
  std::vector<std::pair<GtkWidget*, gulong>> widgets;
  std::vector<char> drawn;

  static gboolean OnDraw(GtkWidget* widget, cairo_t*, gpointer self) {
    auto* watch = static_cast<PaintWatch*>(self);
    for (std::size_t i = 0; i < watch->widgets.size(); ++i) {
      if (watch->widgets[i].first == widget) watch->drawn[i] = 1;
    }
    return FALSE;
  }

  // Whether some part of widget (in top's co-ordinates) lies inside each
  // widget around it up to top.
  bool Visible(GtkWidget* widget) const {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    if (a.width <= 0 || a.height <= 0) return false;
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return false;
    GdkRectangle inside{x, y, a.width, a.height};
    for (GtkWidget* up = gtk_widget_get_parent(widget); up && up != top; up = gtk_widget_get_parent(up)) {
      GtkAllocation u;
      gtk_widget_get_allocation(up, &u);
      int ux = 0, uy = 0;
      if (!gtk_widget_translate_coordinates(up, top, 0, 0, &ux, &uy)) return false;
      const GdkRectangle around{ux, uy, u.width, u.height};
      if (!gdk_rectangle_intersect(&inside, &around, &inside)) return false;
    }
    GtkAllocation t;
    gtk_widget_get_allocation(top, &t);
    const GdkRectangle whole{0, 0, t.width, t.height};
    return gdk_rectangle_intersect(&inside, &whole, nullptr);
  }

  static void Collect(GtkWidget* widget, gpointer self) {
    auto* watch = static_cast<PaintWatch*>(self);
    if (!gtk_widget_is_drawable(widget)) return;
    if (widget == watch->top || watch->Visible(widget)) {
      watch->widgets.emplace_back(widget, g_signal_connect_after(widget, "draw", G_CALLBACK(OnDraw), self));
      g_object_ref(widget);
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), Collect, self);
  }

  explicit PaintWatch(GtkWidget* widget) : top(widget) {
    Collect(widget, this);
    drawn.assign(widgets.size(), 0);
    gtk_widget_queue_draw(widget);
  }
  ~PaintWatch() {
    for (auto& [widget, handler] : widgets) {
      g_signal_handler_disconnect(widget, handler);
      g_object_unref(widget);
    }
  }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  bool AllDrawn() const {
    for (char d : drawn) {
      if (!d) return false;
    }
    return true;
  }
};

// Draws widget and everything in it again, and runs the loop until each
// of them has drawn (or the wait ends: a child that does not draw then is
// left as the screen shows it). The slower the build (the sanitizers), the
// more turns a child's first paint may come after its parent's.
void WaitForPaint(GtkWidget* widget) {
  PaintWatch watch(widget);
  RunWxLoopUntil([&] { return watch.AllDrawn(); });
  gdk_display_sync(gtk_widget_get_display(widget));
}

}  // namespace

void WaitUntilPainted(wxWindow* window) {
  if (auto* widget = static_cast<GtkWidget*>(window->GetHandle()); widget && gtk_widget_get_mapped(widget)) {
    WaitForPaint(widget);
  }
}

bool WaitUntilShown(wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  const bool mapped = RunWxLoopUntil([&] { return window->IsShownOnScreen() && gtk_widget_get_mapped(widget); });
  if (!mapped) return false;
  // The first paint follows the map.
  WaitForPaint(widget);
  return true;
}

std::string SaveWindowScreenshot(wxWindow* window, const std::string& name) {
  mkdir(QUILLON_SCREENSHOT_DIR, 0755);
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk) return std::string();
  // Every child draws once more before the picture is taken.
  WaitForPaint(widget);
  const int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
  // Taken again until the window shows on the screen; a window that never
  // does gives no picture, and its test fails on that.
  GdkPixbuf* pixbuf = nullptr;
  const bool shown = RunWxLoopUntil([&] {
    if (pixbuf) g_object_unref(pixbuf);
    pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
    if (pixbuf && !IsOneColour(pixbuf)) return true;
    window->Refresh();
    return false;
  });
  if (!shown) {
    if (pixbuf) g_object_unref(pixbuf);
    return std::string();
  }
  const std::string path = std::string(QUILLON_SCREENSHOT_DIR) + "/" + name + ".png";
  const gboolean ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok ? path : std::string();
}

wxRect OuterFrameOf(wxWindow* window) {
  GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk) return wxRect();
  GdkRectangle r{};
  gdk_window_get_frame_extents(gdk, &r);
  return wxRect(r.x, r.y, r.width, r.height);
}

void ClickButton(wxWindow* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->SafelyProcessEvent(click);
}

namespace {

// A hand's moment between two steps that show nothing of themselves, the
// loop running meanwhile so that the program takes the first.
void HandsMoment() {
  RunWxLoopUntil([] { return false; }, 60);
}

}  // namespace

bool MovePointerTo(wxUIActionSimulator& hand, const wxPoint& screen) {
  hand.MouseMove(screen);
  return RunWxLoopUntil([&] { return wxGetMousePosition() == screen; });
}

bool ClickAt(wxUIActionSimulator& hand, const wxPoint& screen) {
  if (!MovePointerTo(hand, screen)) return false;
  HandsMoment();
  hand.MouseDown();
  HandsMoment();
  hand.MouseUp();
  HandsMoment();
  return true;
}

bool DragTo(wxUIActionSimulator& hand, const wxPoint& from, const wxPoint& to, int steps,
            const std::function<bool(const wxPoint&)>& followed) {
  if (!MovePointerTo(hand, from)) return false;
  HandsMoment();
  hand.MouseDown();
  HandsMoment();
  bool ok = true;
  for (int i = 1; i <= steps && ok; ++i) {
    const wxPoint at = from + wxPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps);
    ok = MovePointerTo(hand, at) && RunWxLoopUntil([&] { return followed(at); });
  }
  hand.MouseUp();
  HandsMoment();
  return ok;
}

std::wstring LabelOf(wxWindow* parent, int id) {
  wxWindow* child = parent->FindWindow(id);
  return child ? child->GetLabel().ToStdWstring() : std::wstring();
}

int DriveModal(wxDialog& dialog, const std::function<int()>& run, const std::function<void()>& drive) {
  dialog.CallAfter([&dialog, drive] {
    drive();
    if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
  });
  return run();
}

wxImage SaveScreenRegion(const wxRect& rect, const std::string& name, std::string* savedAt) {
  mkdir(QUILLON_SCREENSHOT_DIR, 0755);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, rect.x, rect.y, rect.width, rect.height);
  if (!pixbuf) return wxImage();
  const std::string path = std::string(QUILLON_SCREENSHOT_DIR) + "/" + name + ".png";
  if (gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr) && savedAt) *savedAt = path;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), n = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  wxImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * n;
      image.SetRGB(x, y, p[0], p[1], p[2]);
    }
  g_object_unref(pixbuf);
  return image;
}

bool SaveScreen(const std::string& name, const std::string& beside) {
  if (beside.empty()) return false;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!pixbuf) return false;
  const std::string path = beside.substr(0, beside.rfind('/') + 1) + name + ".png";
  const gboolean ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

bool IsMenuShown(wxMenu& menu) { return menu.m_menu && gtk_widget_get_mapped(menu.m_menu); }

bool ChooseMenuItem(wxMenu& menu, int wxId) {
  wxMenuItem* item = menu.FindItem(wxId);
  if (!item || !item->IsEnabled() || !IsMenuShown(menu)) return false;
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu.m_menu), item->GetMenuItem(), TRUE);
  return true;
}

void CloseMenu(wxMenu& menu) {
  if (menu.m_menu) gtk_menu_popdown(GTK_MENU(menu.m_menu));
}

bool IsTooltipShown() {
  bool shown = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (gtk_widget_get_mapped(widget) && g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkTooltipWindow") == 0) shown = true;
  }
  g_list_free(windows);
  return shown;
}

wxPoint MenuBarItemOnScreen(wxMenuBar& bar, size_t index) {
  GtkWidget* shell = bar.m_widget;
  if (!shell || !GTK_IS_CONTAINER(shell)) return wxDefaultPosition;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(children, static_cast<guint>(index)));
  g_list_free(children);
  if (!item || !gtk_widget_get_mapped(item)) return wxDefaultPosition;
  GtkAllocation a;
  gtk_widget_get_allocation(item, &a);
  GdkWindow* window = gtk_widget_get_window(item);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  // The item's allocation is in its window's coordinates unless it has a
  // window of its own.
  if (!gtk_widget_get_has_window(item)) {
    x += a.x;
    y += a.y;
  }
  return wxPoint(x + a.width / 2, y + a.height / 2);
}

bool WaitUntilMenuDrawn(wxMenu& menu, int ms) {
  if (!menu.m_menu) return false;
  GtkWidget* top = gtk_widget_get_toplevel(menu.m_menu);
  bool drawn = false;
  auto onDraw = +[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return FALSE;
  };
  const gulong id = g_signal_connect_after(top, "draw", G_CALLBACK(onDraw), &drawn);
  gtk_widget_queue_draw(top);
  const bool ok = RunWxLoopUntil([&drawn] { return drawn; }, ms);
  g_signal_handler_disconnect(top, id);
  // One turn more: what the menu drew reaches the screen.
  RunWxLoopUntil([] { return false; }, 1);
  return ok;
}
