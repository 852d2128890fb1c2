// IBalloonPort: the new-mail balloon at the tray icon. Its folder
// implements it; CNullBalloonPort answers "not shown". GUI thread only.
#pragma once

#include <vector>

#include "platform/types.h"

struct CBalloonToolTipMailInfo;

class IBalloonPort {
 public:
  virtual ~IBalloonPort() = default;
  // Hides the balloon; byUser runs the user's close (its notices), and
  // stopTimers ends its display timers.
  virtual void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) = 0;
  // Shows the items at the tray icon, sized anew, and restarts its timers.
  virtual void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) = 0;
  virtual void NotifyBalloonStartTimers() = 0;
  // Applies the changed settings the flags name.
  virtual void NotifyBalloonApplySettings(UINT flags) = 0;
  virtual BOOL NotifyBalloonIsVisible() = 0;
  // Shortens the item's display lines with "..." to width pixels.
  virtual void NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) = 0;
  // The balloon's left margin plus its width, in pixels.
  virtual double NotifyBalloonGetRightEdge() = 0;
};

class CNullBalloonPort : public IBalloonPort {
 public:
  void NotifyBalloonClose(BOOL, BOOL) override {}
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>&) override {}
  void NotifyBalloonStartTimers() override {}
  void NotifyBalloonApplySettings(UINT) override {}
  BOOL NotifyBalloonIsVisible() override { return FALSE; }
  void NotifyBalloonFitText(CBalloonToolTipMailInfo&, int) override {}
  double NotifyBalloonGetRightEdge() override { return 0; }
};
