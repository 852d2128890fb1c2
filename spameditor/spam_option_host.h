// CMainWndSpamOptionHost: the spam options as the main window keeps them.
// Reads take the settings lock, writes go through EditSettings and
// reserve the settings' save; the re-match is the main window's own
// thread. The main window is looked up at each call (it may be gone
// while a window still holds the host). GUI thread.
#pragma once

#include <functional>

#include "spameditor/spam_bulk_regist.h"

class CMainWnd;

class CMainWndSpamOptionHost : public ISpamOptionHost {
 public:
  explicit CMainWndSpamOptionHost(std::function<CMainWnd*()> mainWnd) : m_fnMainWnd(std::move(mainWnd)) {}

  CSpamOptionValues GetSpamOptions() override;
  void StoreSpamOptions(const CSpamOptionValues& values) override;
  void StartSpamUpdateThread() override;

 private:
  std::function<CMainWnd*()> m_fnMainWnd;
};
