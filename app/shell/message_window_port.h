// IMessageWindowPort: the new-mail message window and its settings dialog.
// Its folder implements it; CNullMessageWindowPort makes no window. GUI
// thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class IMessageWindowPort {
 public:
  virtual ~IMessageWindowPort() = default;
  // Creates the message window with the text and the Message settings; with
  // resetPosition it is placed by the work area. FALSE when it cannot be
  // created. The window reports its end, with id, through
  // CNewMailActions::OnNotifyWndDestroyed.
  virtual BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) = 0;
  virtual void NotifyMessageWndClose() = 0;
  virtual void NotifyMessageWndSetColors(int textColor, int shadowColor) = 0;
  virtual void NotifyMessageWndSetBlinkPeriod(int ms) = 0;
  virtual void NotifyMessageWndSetAlpha(int percent) = 0;
  virtual void NotifyMessageWndRedraw() = 0;
  // The message settings dialog, when it is open, follows the window's
  // position.
  virtual void NotifyMessagePropDlgPosChange() = 0;
};

class CNullMessageWindowPort : public IMessageWindowPort {
 public:
  BOOL NotifyMessageWndCreate(UINT, const CString&, BOOL, BOOL) override { return FALSE; }
  void NotifyMessageWndClose() override {}
  void NotifyMessageWndSetColors(int, int) override {}
  void NotifyMessageWndSetBlinkPeriod(int) override {}
  void NotifyMessageWndSetAlpha(int) override {}
  void NotifyMessageWndRedraw() override {}
  void NotifyMessagePropDlgPosChange() override {}
};
