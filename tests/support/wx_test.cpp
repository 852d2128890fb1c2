#include "tests/support/wx_test.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <chrono>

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

bool WaitUntilShown(wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  const bool mapped = RunWxLoopUntil([&] { return window->IsShownOnScreen() && gtk_widget_get_mapped(widget); });
  if (!mapped) return false;
  // The first paint follows the map; let it and the frame clock's next
  // turn through.
  window->Update();
  int turns = 0;
  RunWxLoopUntil([&] { return ++turns > 20; });
  window->Update();
  return true;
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

}  // namespace

std::string SaveWindowScreenshot(wxWindow* window, const std::string& name) {
  mkdir(QUILLON_SCREENSHOT_DIR, 0755);
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk) return std::string();
  const int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
  // Taken again until the window shows on the screen; a window that never
  // does gives no picture, and its test fails on that.
  GdkPixbuf* pixbuf = nullptr;
  const bool shown = RunWxLoopUntil([&] {
    if (pixbuf) g_object_unref(pixbuf);
    window->Refresh();
    window->Update();
    pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
    return pixbuf && !IsOneColour(pixbuf);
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
