// Waking the monitor for new mail. On an X11 display the port switches the
// monitor on through DPMS (libXext) and resets the X screen saver's idle
// time (libX11), as a user's key press would; both libraries are loaded at
// run time, so a system without them or without a display simply has
// nothing to wake. Tests install a fake.
//
// ForceMonitorOn opens the display, makes two requests and closes it; it
// does not wait for the monitor. Any thread.
#pragma once

class IDisplayPowerPort {
 public:
  virtual ~IDisplayPowerPort() = default;
  // Asks the system to switch the monitor on now; false when there is no
  // display to ask.
  virtual bool ForceMonitorOn() = 0;
};

// No display: nothing to switch on.
class CNoDisplayPowerPort : public IDisplayPowerPort {
 public:
  bool ForceMonitorOn() override { return false; }
};

// The X11 display named by $DISPLAY. Without $DISPLAY, or when libX11
// cannot be loaded or the display not opened, it returns false; without
// libXext (or a display without DPMS) it still resets the screen saver.
class CX11DisplayPowerPort : public IDisplayPowerPort {
 public:
  bool ForceMonitorOn() override;
};

// The port in use: the one installed, else the X11 one. Any thread.
IDisplayPowerPort& GetDisplayPowerPort();
// Installs a port (nullptr: back to the default).
void SetDisplayPowerPort(IDisplayPowerPort* port);
