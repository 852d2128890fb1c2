// The program's entry: SIGTERM and SIGHUP are blocked before any thread
// starts, so that only the single-instance listener takes them.
#include <wx/app.h>

#include <cstdlib>

#include "program/quillon_wx_app.h"
#include "program/single_instance.h"

wxIMPLEMENT_APP_NO_MAIN(CQuillonWxApp);

namespace {

// Before the constructors of the shared libraries: the web engine under
// the mail HTML view starts threads as it loads, and a thread started
// with the signals open would take SIGTERM and end the program at once.
void BlockExitSignalsFirst(int, char**, char**) { BlockExitSignals(); }

}  // namespace

__attribute__((section(".preinit_array"), used)) static void (*const kBlockExitSignalsFirst)(int, char**, char**) =
    BlockExitSignalsFirst;

int main(int argc, char** argv) {
  BlockExitSignals();
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "quillon: no display: the program needs a desktop session (X11 or Wayland)\n");
    return 3;
  }
  // GTK's X11 start asks the display's GL for its visuals, once a display
  // (the first toolkit program on it keeps the answer on the root window):
  // that loads the GL driver, and with Mesa's software one some 55 MB
  // stay mapped in a program that needs no GL of its own. The mail view's
  // engine draws its pages without GTK's GL. A GDK_GL the user set stands;
  // ours is gone again before any program is started from here.
  CQuillonWxApp::s_bToolkitGlSwitchSet = !std::getenv("GDK_GL") && setenv("GDK_GL", "disable", 0) == 0;
  const int rc = wxEntry(argc, argv);
  if (wxTheApp) return static_cast<CQuillonWxApp*>(wxTheApp)->GetExitStatus() ? 2 : rc;
  return rc;
}
