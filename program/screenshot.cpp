#include "program/screenshot.h"

#include <gtk/gtk.h>

bool SaveScreenshot(const std::string& pngPath) {
  // Read from the X server each time (the toolkit's screen device keeps
  // what it first saw).
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return false;
  const int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
  if (!pixbuf) return false;
  const gboolean ok = gdk_pixbuf_save(pixbuf, pngPath.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok != FALSE;
}
