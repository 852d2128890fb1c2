// What the core routines use of the common controls: the process-wide
// blank window that covers the screen while the program runs the screen
// saver. The window layer installs its implementation at start-up; until
// then (and in tests without one) there is no blank window and the calls
// do nothing. The installed object must outlive its use; install it before
// other threads use it. The calls themselves come from any thread; the
// implementation hands window work to the GUI thread.
#pragma once

#include <atomic>

#include "platform/types.h"

class IBlankWindowService {
 public:
  virtual ~IBlankWindowService() = default;
  // Creates the blank window (destroying an earlier one) and shows it.
  virtual void CreateBlankWindow() = 0;
  // The blank window exists.
  virtual bool IsBlankWindowCreated() = 0;
  // Arms timer id of the blank window with elapseMs when the window exists.
  virtual void SetBlankWindowTimer(UINT id, UINT elapseMs) = 0;
};

inline std::atomic<IBlankWindowService*>& BlankWindowServiceSlot() {
  static std::atomic<IBlankWindowService*> slot{nullptr};
  return slot;
}
// nullptr when no window layer is installed.
inline IBlankWindowService* GetBlankWindowService() { return BlankWindowServiceSlot().load(); }
// Installs the service (nullptr removes it); returns the previous one.
inline IBlankWindowService* SetBlankWindowService(IBlankWindowService* service) {
  return BlankWindowServiceSlot().exchange(service);
}
