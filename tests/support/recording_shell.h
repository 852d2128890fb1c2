// A shell for tests: records every call by name with its arguments as text,
// and answers questions from public fields. GUI thread only, like the shell.
#pragma once

#include <vector>

#include "app/shell.h"
#include "platform/cstring.h"

class RecordingShell : public IShell {
 public:
  struct Call {
    CString name;  // the method's name
    CString args;  // its arguments, joined with '|'
  };

  // --- IStartupShell ---
  void CloseRunningInstance() override { Record(L"CloseRunningInstance"); }
  bool AddTrayIcon(const CString& tip) override {
    Record(L"AddTrayIcon", tip);
    return m_bAddTrayIconResult;
  }
  void SetTrayTip(const CString& tip) override { Record(L"SetTrayTip", tip); }
  void SetMenuIcons(bool removeFirstItem) override {
    Record(L"SetMenuIcons", removeFirstItem ? L"1" : L"0");
  }
  void LoadCursors() override { Record(L"LoadCursors"); }
  void ReleaseCursors() override { Record(L"ReleaseCursors"); }
  void ShowNotice(const CString& text) override { Record(L"ShowNotice", text); }
  bool AskYesNo(const CString& text, const CString& caption) override {
    Record(L"AskYesNo", text + L"|" + caption);
    return m_bAskYesNoAnswer;
  }
  void RemoveTrayIcon() override { Record(L"RemoveTrayIcon"); }

  // --- IShell groups (in the order of app/shell.h) ---
  // Tray icon.
  void SetTrayIcon(UINT iconId) override { Record(L"SetTrayIcon", CString(FormatW(L"%u", iconId))); }
  void StartTrayAnimation() override { Record(L"StartTrayAnimation"); }
  void StopTrayAnimation(bool noRefresh) override { Record(L"StopTrayAnimation", noRefresh ? L"1" : L"0"); }

  // Answers.
  bool m_bAddTrayIconResult = true;
  bool m_bAskYesNoAnswer = false;

  const std::vector<Call>& Calls() const { return m_calls; }
  int Count(const CString& name) const {
    int n = 0;
    for (const Call& c : m_calls) n += c.name == name ? 1 : 0;
    return n;
  }
  std::vector<CString> Names() const {
    std::vector<CString> names;
    for (const Call& c : m_calls) names.push_back(c.name);
    return names;
  }
  void Clear() { m_calls.clear(); }

 protected:
  void Record(const CString& name, const CString& args = CString()) { m_calls.push_back({name, args}); }

 private:
  std::vector<Call> m_calls;
};
