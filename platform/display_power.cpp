#include "platform/display_power.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

// The few Xlib and DPMS entry points used, by their documented signatures.
// The display is opaque to us.
struct XDisplay;
using XOpenDisplayFn = XDisplay* (*)(const char*);
using XCloseDisplayFn = int (*)(XDisplay*);
using XResetScreenSaverFn = int (*)(XDisplay*);
using XFlushFn = int (*)(XDisplay*);
using DPMSCapableFn = int (*)(XDisplay*);
using DPMSForceLevelFn = int (*)(XDisplay*, unsigned short);
constexpr unsigned short kDpmsModeOn = 0;

// The libraries stay loaded once found: unloading Xlib while another
// thread of the toolkit uses it is not safe.
struct XLibs {
  XOpenDisplayFn openDisplay = nullptr;
  XCloseDisplayFn closeDisplay = nullptr;
  XResetScreenSaverFn resetScreenSaver = nullptr;
  XFlushFn flush = nullptr;
  DPMSCapableFn dpmsCapable = nullptr;
  DPMSForceLevelFn dpmsForceLevel = nullptr;

  XLibs() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return;
    openDisplay = reinterpret_cast<XOpenDisplayFn>(dlsym(x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<XCloseDisplayFn>(dlsym(x11, "XCloseDisplay"));
    resetScreenSaver = reinterpret_cast<XResetScreenSaverFn>(dlsym(x11, "XResetScreenSaver"));
    flush = reinterpret_cast<XFlushFn>(dlsym(x11, "XFlush"));
    if (!openDisplay || !closeDisplay || !resetScreenSaver || !flush) {
      openDisplay = nullptr;
      return;
    }
    if (void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL)) {
      dpmsCapable = reinterpret_cast<DPMSCapableFn>(dlsym(xext, "DPMSCapable"));
      dpmsForceLevel = reinterpret_cast<DPMSForceLevelFn>(dlsym(xext, "DPMSForceLevel"));
      if (!dpmsCapable || !dpmsForceLevel) dpmsCapable = nullptr;
    }
  }
  bool Usable() const { return openDisplay != nullptr; }
};

const XLibs& Libs() {
  static const XLibs libs;
  return libs;
}

CX11DisplayPowerPort& DefaultPort() {
  static CX11DisplayPowerPort port;
  return port;
}

std::atomic<IDisplayPowerPort*> g_port{nullptr};

}  // namespace

bool CX11DisplayPowerPort::ForceMonitorOn() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  const XLibs& libs = Libs();
  if (!libs.Usable()) return false;
  XDisplay* display = libs.openDisplay(name);
  if (!display) return false;
  if (libs.dpmsCapable && libs.dpmsCapable(display)) libs.dpmsForceLevel(display, kDpmsModeOn);
  libs.resetScreenSaver(display);
  libs.flush(display);
  libs.closeDisplay(display);
  return true;
}

IDisplayPowerPort& GetDisplayPowerPort() {
  IDisplayPowerPort* port = g_port.load();
  return port ? *port : DefaultPort();
}

void SetDisplayPowerPort(IDisplayPowerPort* port) { g_port.store(port); }
