// CArrivalListPortWx: the arrived-mail list as the main window reaches it
// (IArrivalListPort) and as the registry of windows sees it. It makes the
// one CArrivalMailDlg on request and forgets it as it goes; calls meant
// for a closed list are dropped. GUI thread.
#pragma once

#include <functional>
#include <mutex>

#include "app/shell/arrival_list_port.h"
#include "app/shell/window_registry.h"
#include "core/window_placement.h"

class CArrivalMailDlg;
class CQuillonApp;
class CMailAccount;
class wxWindow;

class CArrivalListPortWx : public IArrivalListPort, public IRegisteredWindow {
 public:
  explicit CArrivalListPortWx(CWindowRegistry& windows);
  ~CArrivalListPortWx() override;
  void Attach(CQuillonApp* app) { m_pApp = app; }
  CArrivalMailDlg* GetDlg() const { return m_pDlg; }
  // The account dialog the lists made from now on open from their menu.
  void SetAccountDialog(std::function<bool(CMailAccount&, wxWindow*, const PlacementRect&)> dialog) {
    m_accountDialog = std::move(dialog);
  }

  // IArrivalListPort
  BOOL IsArrivalMailDlgOpen() override { return m_pDlg ? TRUE : FALSE; }
  BOOL IsAccountDlgOpen() override;
  BOOL HasUserInput() override { return FALSE; }
  BOOL FindChildDialog() override { return FALSE; }
  void CloseArrivalMailDlg() override;
  void RefreshAddDelMove() override;
  void UpdateAccountItems(BOOL flag) override;
  void UpdateToolbarCounters(BOOL flag) override;
  void RefreshArrivalTrees() override;
  void RecalcLayout() override;
  void PostArrivalCommand(WPARAM command) override;
  void SetStatusText(LPARAM value) override;
  void UpdateToolbarState(const CString& statusText) override;
  void InvalidateArrivalMailDlg() override;
  void CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) override;
  void SelectTab(int tab) override;
  void ActivateArrivalMailDlg() override;
  void SelectNewestNewMail() override;
  CArrivalTreeItem* GetSelectedTreeItem() override;
  void PressToolbarButton(int id, BOOL press) override;
  void UpdateSelectionButtons() override {}
  void ShowSpamRemovalState(BOOL on) override;
  bool DropArrivalRow(CArrivalMailTreeItem& item) override;
  void GetShownMail(CShownMail& out) override;
  void AddToSpamList(int code, int fieldKind, CMailInfo& mail, const CString& text) override;

  // IRegisteredWindow
  bool IsOpen() override { return m_pDlg != nullptr; }
  bool IsActive() override;
  bool Help(CString& page) override;
  bool CloseForExit() override;

 private:
  void UpdateShownCopy();

  CWindowRegistry& m_windows;
  CQuillonApp* m_pApp = nullptr;
  CArrivalMailDlg* m_pDlg = nullptr;  // cleared by the frame as it goes
  std::function<bool(CMailAccount&, wxWindow*, const PlacementRect&)> m_accountDialog;
  std::mutex m_shownLock;
  CShownMail m_shown;
};
