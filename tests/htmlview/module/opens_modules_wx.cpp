// A module whose constructor opens a module through GLib, as libsoup's
// does when the web engine's module pulls it in: the constructor runs
// under the loader's lock and then takes GLib's module lock. The tests
// open it as the mail HTML view opens its engine (OpenModuleEntry).
#include <gmodule.h>

namespace {

__attribute__((constructor)) void OpenTheProgramAsAModule() {
  if (GModule* self = g_module_open(nullptr, static_cast<GModuleFlags>(0))) g_module_close(self);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int QuillonTestModuleEntry() { return 42; }
