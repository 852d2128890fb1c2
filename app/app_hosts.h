// CAppHosts: the application's side of the seam. One object answers the
// application services (core), the mail-model host (mailmodel) and the
// account array's host (access) from the application object and its main
// window, and installs all three at once (the array's host on the main
// window's account list); Remove (or the destructor) puts back what was
// there before, all three at once.
//
// The threads each interface allows; the settings copies (and the pass
// phrase) are read under the application's settings lock, the one its
// windows change them under. The mail model's
// window questions are answered by the application's window ports.
#pragma once

#include <atomic>
#include <mutex>

#include "access/mail_account_array.h"
#include "access/net_sense.h"
#include "core/app_services.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_model_host.h"
#include "platform/sync.h"

class CQuillonApp;

class CAppHosts : public IAppServices, public IMailModelHost {
 public:
  explicit CAppHosts(CQuillonApp& app);
  ~CAppHosts() override;
  CAppHosts(const CAppHosts&) = delete;
  CAppHosts& operator=(const CAppHosts&) = delete;

  void Install();
  void Remove();

  // --- IAppServices ---
  CLogFile& GetLog(AppLog which) override;
  bool IsUserLogOn() const override;
  bool IsSysLogOn() const override;
  bool IsLogExOn() const override;
  bool IsMailLogOn() const override;
  bool IsRawLogOn() const override;
  bool IsMailTmpOn() const override;
  CString GetDataDir() const override;
  CString GetTempFilePrefix() const override;
  CCriticalSection& GetDumpLock() override { return m_dumpLock; }
  DWORD GetProgramDataVersion() const override;
  void PostErrorMessage(const CString& text, BOOL log, BOOL show) override;
  void ReportSehException(const CStringA& text, DWORD code, BOOL log) override;
  void ReportProgress(const CString& text) override;
  DWORD IsInternetConnected() override;
  void ReserveNeedSave(DWORD flags) override;
  BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CoverScreen() override {}
  bool IsScreenCovered() override { return false; }
  void SetScreenCoverTimer(UINT, UINT) override {}

  // --- IMailModelHost ---
  CMailModelSettings GetSettings() const override;
  const IClock& GetClock() const override;
  CTime GetLastAccess() const override;
  CMailAccount* GetSelectedAccount() const override { return m_pSelected.load(); }
  const CMailInfo* GetInfoWindowMail() const override;
  CArrivalMailItemMap& GetMailItemMap() override { return m_itemMap; }
  void GetShownMail(CShownMail& out) override;
  bool IsArrivalListOpen() const override;
  bool DropArrivalRow(CArrivalMailTreeItem& item) override;
  CSpamMailArray& GetSpamList() override;
  CSpamMailArray& GetRemovedSpamList() override;
  CString GetSpamListPath(bool removed) const override;
  void SetSaveTimeSpam(CTime stamp) override;
  // The re-match runs on the main window's collaborator; a request from
  // any thread reaches it on the GUI thread.
  void RequestSpamUpdate() override;
  bool IsSpamUpdateRequested() const override;
  void GetStoredMail(int kind, std::vector<CMailInfo*>& out) override;
  void ReportPatternHeld(const CSpamPatternHeld& report) override;
  // The attachment commands (their questions are the mail window's).
  bool OpenWithDefaultApplication(const CString& path) override;
  void SetAttachmentSaveDir(const CString& folder) override;
  CString GetAttachmentOpenFolder() const override { return DefaultAttachmentOpenFolder(); }
  CString GetAttachmentFallbackFolder() const override { return DefaultAttachmentSaveFolder(); }

  // The account array's host (its GetSettings clashes with the mail
  // model's, so it is a part of this object).
  IMailAccountArrayHost& ArrayHost() { return m_arrayHost; }
  // The last counts the array reported (received total, marked new,
  // deleted total, marked new).
  int GetReportedCount(int i) const { return i >= 0 && i < 4 ? m_counts[i].load() : 0; }

 private:
  class CArrayHost : public IMailAccountArrayHost {
   public:
    explicit CArrayHost(CAppHosts& owner) : m_owner(owner) {}
    CAccessSettings GetSettings() const override;
    BOOL IsAppExiting() const override;
    CCriticalSection& GetMainWndLock() override;
    void SetSelectedAccount(CMailAccount* account) override { m_owner.m_pSelected.store(account); }
    void KeepSystemAwake() override {}
    void ReportNewMailCounts(int receivedTotal, int receivedNewMark, int deletedTotal, int deletedNewMark) override;

   private:
    CAppHosts& m_owner;
  };

  CQuillonApp& m_app;
  CCriticalSection m_dumpLock;
  CSystemTcpTableSource m_netSource;
  std::mutex m_netMutex;
  CArrivalMailItemMap m_itemMap;
  std::atomic<CMailAccount*> m_pSelected{nullptr};
  std::atomic<int> m_counts[4] = {0, 0, 0, 0};
  CArrayHost m_arrayHost{*this};
  bool m_bInstalled = false;
  IAppServices* m_pPrevServices = nullptr;
  IMailModelHost* m_pPrevModelHost = nullptr;
};
