// CTrayWnd: the base of the hidden main window that carries the state the
// notification-area icon shows: paused, a problem seen, and the icon's
// look, which the derived window decides (UpdateTrayIcon, LoadTrayIcons).
// The icon itself, its tip, its animation and its menu live on the visible
// side behind the tray port; this class only keeps the flags and asks for a new
// look when one changes.
//
// GUI thread only.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

// The tray's own retry timer after an icon call that timed out.
constexpr UINT_PTR kTimerTrayRetry = 90001;

class CTrayWnd : public CWnd {
 public:
  CTrayWnd() = default;
  ~CTrayWnd() override = default;

  // The problem state (a failed access); the icon follows.
  virtual void SetProblem(BOOL problem);
  BOOL IsProblem() const { return m_bProblem; }
  // The pause state; the icon follows.
  void SetPause(BOOL pause);
  BOOL IsAppSleeping() const { return m_bSleeping; }

  // The derived window picks the icon for the state (new mail, problem,
  // pause) and loads its icon set.
  virtual void UpdateTrayIcon() = 0;
  virtual void LoadTrayIcons() = 0;

  void OnTimer(UINT_PTR id) override;

 private:
  BOOL m_bProblem = FALSE;
  BOOL m_bSleeping = FALSE;
};
