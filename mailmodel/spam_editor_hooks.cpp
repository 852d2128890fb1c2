/*
 * Keeps the installed editor implementation in an atomic pointer and hands out a do-nothing
 * default while that pointer is null.
 */
#include "mailmodel/spam_editor_hooks.h"

#include <atomic>

namespace {

// No editor yet: nothing is open, and what would change the editor is
// dropped.
class CQuietSpamEditorHooks final : public ISpamEditorHooks {
 public:
  void AddToPendingPatternNode(CSpamMail*) override {}
  bool IsSpamListWindowOpen() override { return false; }
  void PostHeldEntry(CSpamMail*) override {}
  CSpamMail* GetEditedEntry() override { return nullptr; }
  CSpamPatternArray* GetPropDlgPatterns() override { return nullptr; }
  void SelectPropDlgPattern(int) override {}
  void OpenEntryProperties(CSpamMail*, int) override {}
  void ShowWarningBox(const CString&, const CString&) override {}
};

std::atomic<ISpamEditorHooks*> g_hooks{nullptr};

}  // namespace

ISpamEditorHooks& SpamEditorHooks() {
  static CQuietSpamEditorHooks quiet;
  // Acquire pairs with the release in SetSpamEditorHooks, so a matching thread that sees the
  // pointer also sees what was written before installing it.
  ISpamEditorHooks* hooks = g_hooks.load(std::memory_order_acquire);
  return hooks ? *hooks : quiet;
}

// The hooks are not owned; the caller keeps them alive while installed.
ISpamEditorHooks* SetSpamEditorHooks(ISpamEditorHooks* hooks) {
  return g_hooks.exchange(hooks, std::memory_order_acq_rel);
}
