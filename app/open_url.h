// Opening a link in a browser: which browser the settings choose for the
// source of the click, the question asked first, and the argument vector
// the program is started with. Only http, https and mailto links leave
// the program; a link that starts with "-" is refused (a browser would
// read it as a switch); the link is one argument of its own and no shell
// ever sees it. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "platform/cstring.h"

class CBrowserInfoArray;

// Where the link was chosen.
constexpr int kOpenUrlByClick = 1;
constexpr int kOpenUrlByMenu = 2;

enum class EOpenUrl {
  Start,         // start argv (after asking, when confirm)
  Refused,       // a link of another kind, or one that reads as a switch
  NotForSource,  // the settings give no browser for this source
  PathMissing,   // the configured program does not exist: show message
  NoBrowser,     // neither a browser nor the desktop's opener is known
};

struct COpenUrlPlan {
  EOpenUrl result = EOpenUrl::Refused;
  std::vector<CString> argv;  // program first, the link last
  bool confirm = false;       // ask confirmText first
  CString confirmText;
  CString message;  // for PathMissing
};

// Starts the plan's program with its argument vector (never a shell);
// false when it cannot be started or the plan is not to start.
bool StartOpenUrlPlan(const COpenUrlPlan& plan);

// True for the links that may leave the program.
bool IsOpenableUrl(const CString& url);

// exists: whether a program file exists (a test gives its own).
COpenUrlPlan PlanOpenUrl(int source, const CString& url, const CHtmlMailSettings& settings,
                         const CBrowserInfoArray& browsers, const std::function<bool(const CString&)>& exists);
