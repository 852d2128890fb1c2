// A spam list editor for tests: records every call; the answers to the
// questions are the public fields. Thread-safe.
#pragma once

#include <mutex>
#include <vector>

#include "app/shell/spam_editor_port.h"
#include "platform/cstring.h"

// Only the commands are logged; IsSpamWndOpen, GetEditedEntry and GetPropDlgPatterns just give
// their fields.
class RecordingSpamEditor : public CNullSpamEditorPort {
 public:
  struct Call {
    CString name;  // the method's name
    // Kept as a bare pointer for comparing; it is not owned, and the entry may be gone by the time
    // the test looks.
    CSpamMail* entry = nullptr;
    // -1 stands for a call that has no index.
    int index = -1;
    CString text;
  };

  void AddToPendingPatternNode(CSpamMail* entry) override { Record(L"AddToPendingPatternNode", entry); }
  BOOL IsSpamWndOpen() override { return m_bWindowOpen ? TRUE : FALSE; }
  void PostHeldEntry(CSpamMail* entry) override { Record(L"PostHeldEntry", entry); }
  CSpamMail* GetEditedEntry() override { return m_pEditedEntry; }
  CSpamPatternArray* GetPropDlgPatterns() override { return m_pPropDlgPatterns; }
  void SelectPropDlgPattern(int index) override { Record(L"SelectPropDlgPattern", nullptr, index); }
  void OpenEntryProperties(CSpamMail* entry, int patternIndex) override {
    Record(L"OpenEntryProperties", entry, patternIndex);
  }
  void ShowWarningBox(const CString& text, const CString& caption) override {
    Record(L"ShowWarningBox", nullptr, -1, text + L"|" + caption);
  }

  // Returns a copy made under the lock, so a test can walk it while other threads go on recording.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  int Count(const CString& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Call& c : m_calls) n += c.name == name ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }

  // The answers are read without the lock: set them before another thread starts asking.
  bool m_bWindowOpen = false;
  CSpamMail* m_pEditedEntry = nullptr;
  CSpamPatternArray* m_pPropDlgPatterns = nullptr;

 private:
  // Fills the entry before locking, so the lock is held only while it is appended. The defaults
  // mark what a call does not have.
  void Record(const wchar_t* name, CSpamMail* entry = nullptr, int index = -1, const CString& text = CString()) {
    Call call;
    call.name = name;
    call.entry = entry;
    call.index = index;
    call.text = text;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
  }

  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
};
