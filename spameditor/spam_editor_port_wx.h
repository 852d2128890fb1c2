// CSpamEditorPortWx: the spam list window as the main window reaches it
// (ISpamEditorPort), registered for the exit's order and the help, and the
// view page's pane 5 (its font), which the composition root hands on.
// It makes the window when asked to open it and forgets it when it
// closes. Calls from other threads come through the GUI thread (CallAfter)
// and name entries by their key. GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/spam_editor_port.h"
#include "app/shell/window_registry.h"

class wxDialog;

class CMailAddressEditorFrm;
class CQuillonApp;

class CSpamEditorPortWx : public ISpamEditorPort, public IRegisteredWindow {
 public:
  explicit CSpamEditorPortWx(CWindowRegistry& windows);
  // The program whose main window keeps the window's settings (none: the
  // window opens at its defaults and keeps nothing).
  void Attach(CQuillonApp* app);
  // Where the window's notice box (the pattern-space notice) goes: the
  // main window's notice box, which it replaces (the composition root
  // hands the boxes port's keeper on).
  void SetNoticeBoxKeeper(std::function<void(wxDialog*)> keep) { m_keepNoticeBox = std::move(keep); }
  ~CSpamEditorPortWx() override;
  CSpamEditorPortWx(const CSpamEditorPortWx&) = delete;
  CSpamEditorPortWx& operator=(const CSpamEditorPortWx&) = delete;

  // --- ISpamEditorPort ---
  BOOL IsSpamWndOpen() override;
  void ActivateSpamWnd() override;
  void OpenSpamWnd() override;
  void PostSpamWndCommand(WPARAM command) override;
  void UpdateSpamWndStatusCounts() override;
  void SetSpamStatusText(LPARAM started) override;
  void SetSpamWndRemovalState(BOOL on) override;
  void SyncWithMail(const CMailInfo* mail) override;
  void AddToPendingPatternNode(UINT_PTR entryId) override;
  void PostHeldEntry(UINT_PTR entryId) override;
  UINT_PTR GetEditedEntry() override;
  CSpamPatternArray* GetPropDlgPatterns() override;
  bool EditHeldPattern(UINT_PTR entryId, int patternIndex) override;
  void PostSpamWndCommandEx(WPARAM command, IRegisteredWindow* opener, UINT_PTR entryId,
                            CSpamSourceInfo info) override;
  void PostSpamWndCommandWith(WPARAM command, IRegisteredWindow* opener, LPARAM value) override;

  bool IsOpenedBy(const IRegisteredWindow* window) override { return m_pFrame && window && m_pOpener == window; }
  // The open property dialog closed when it agrees; true when none is open
  // now (false: it stays, asking its question first).
  bool CloseSpamPropDlg() override;
  void CloseSpamWnd() override;
  // Brings the open property dialog forward at pattern index.
  void SelectPropDlgPattern(int index);
  // The window that opened the spam window (the settings sheet or the
  // arrived-mail list), which closes it when it closes itself.
  void SetOpener(IRegisteredWindow* opener) { m_pOpener = opener; }
  IRegisteredWindow* GetOpener() const { return m_pOpener; }

  // --- IRegisteredWindow ---
  bool IsOpen() override { return m_pFrame != nullptr; }
  bool IsActive() override;
  bool Help(CString& page) override;
  bool CloseForExit() override;

  // The view page's pane 5 (the composition root hands it on).
  void ApplyFont(int pane);

  CMailAddressEditorFrm* Frame() const { return m_pFrame; }

 private:
  CWindowRegistry& m_windows;
  CMailAddressEditorFrm* m_pFrame = nullptr;
  IRegisteredWindow* m_pOpener = nullptr;
  CQuillonApp* m_pApp = nullptr;
  class Host;
  std::shared_ptr<Host> m_pHost;
  std::function<void(wxDialog*)> m_keepNoticeBox;
};
