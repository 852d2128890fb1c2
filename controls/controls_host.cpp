/*
 * Holds one plain pointer to the installed controls host without owning it; setting null
 * uninstalls it.
 */
#include "controls/controls_host.h"

namespace {
IControlsHost* g_pControlsHost = nullptr;
}  // namespace

IControlsHost* GetControlsHost() { return g_pControlsHost; }

IControlsHost* SetControlsHost(IControlsHost* host) {
  IControlsHost* previous = g_pControlsHost;
  g_pControlsHost = host;
  return previous;
}
