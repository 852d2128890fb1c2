// What the spam engine reaches of the spam list editor and its dialogs:
// the held-patterns node, the frame's notice of a held entry, the entry
// property dialog (its entry, its patterns, selecting a pattern), opening an
// entry's properties, and a plain warning box.
//
// The editor installs its implementation with SetSpamEditorHooks(); until
// then a quiet default stands in (no editor window, nothing open). The
// matching threads call AddToPendingPatternNode and PostHeldEntry: an
// implementation hands them to the GUI thread. The other calls come from
// the GUI thread.
//
// CRecordingSpamEditorHooks records every call, for tests and for the time
// before the editor exists.
#pragma once

#include <mutex>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CSpamMail;
class CSpamPatternArray;

class ISpamEditorHooks {
 public:
  virtual ~ISpamEditorHooks() = default;

  // Puts the entry under the tree node "保留パターン" unless it is there.
  virtual void AddToPendingPatternNode(CSpamMail* entry) = 0;
  // The spam list window is open.
  virtual bool IsSpamListWindowOpen() = 0;
  // WM_COMMAND 609 with the entry to the spam list window's frame: it
  // shows the entry as held.
  virtual void PostHeldEntry(CSpamMail* entry) = 0;
  // The entry the open property dialog shows, or null.
  virtual CSpamMail* GetEditedEntry() = 0;
  // The pattern set the open property dialog shows, or null.
  virtual CSpamPatternArray* GetPropDlgPatterns() = 0;
  // Brings the open property dialog forward and selects pattern index.
  virtual void SelectPropDlgPattern(int index) = 0;
  // Opens the spam list window (when closed) and the entry's property
  // dialog at the pattern (CMainWnd::PostSpamWndCommandEx with 176).
  virtual void OpenEntryProperties(CSpamMail* entry, int patternIndex) = 0;
  // A modal warning box.
  virtual void ShowWarningBox(const CString& text, const CString& caption) = 0;
};

ISpamEditorHooks& SpamEditorHooks();
// Installs hooks (nullptr restores the default); returns the previous ones.
ISpamEditorHooks* SetSpamEditorHooks(ISpamEditorHooks* hooks);

// Records every call; the answers to the questions are the public fields.
// Thread-safe.
class CRecordingSpamEditorHooks : public ISpamEditorHooks {
 public:
  struct Call {
    CString name;              // the method's name
    CSpamMail* entry = nullptr;
    int index = -1;
    CString text;
  };

  void AddToPendingPatternNode(CSpamMail* entry) override { Record(L"AddToPendingPatternNode", entry); }
  bool IsSpamListWindowOpen() override { return m_bWindowOpen; }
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

  bool m_bWindowOpen = false;
  CSpamMail* m_pEditedEntry = nullptr;
  CSpamPatternArray* m_pPropDlgPatterns = nullptr;

 private:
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
