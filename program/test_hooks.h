// The test hooks: lines read from the instance socket that drive the
// program's windows as a user would (menus, clicks, typed text, closes) and
// report what the windows show, in the log, with a screenshot where asked.
// They are reached only while QUILLON_TEST_HOOKS=1 is set in the program's
// environment; otherwise Run ignores every line. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMailInfo;
class CShellParts;
class ITrayHost;
class wxTopLevelWindow;

class CTestHooks {
 public:
  CTestHooks(CShellParts& parts, ITrayHost& tray) : m_parts(parts), m_tray(tray) {}
  ~CTestHooks();

  // Whether the environment turned the hooks on.
  static bool Enabled();
  // One request line: "<what> [<rest>]". Ignored unless Enabled().
  void Run(const std::string& line);

 private:
  void RunTestHook(const std::string& what, const std::string& png);
  // The hooks that drive a window as the user would (click, set, close,
  // escape, probe).
  void RunWindowHook(const std::string& what, const std::string& rest);
  wxTopLevelWindow* FindHookWindow(const std::string& name);

  CShellParts& m_parts;
  // The tray menu's commands, chosen as the user chooses them.
  ITrayHost& m_tray;
  // The mails the hooks read from files, shown in the mail window, the
  // last one now (they outlive the windows).
  std::vector<std::unique_ptr<CMailInfo>> m_hookMails;
};
