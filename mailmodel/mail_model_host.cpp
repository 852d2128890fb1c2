#include "mailmodel/mail_model_host.h"

#include <sys/stat.h>

#include <atomic>

#include "core/app_services.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/spam_mail_array.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

class CQuietMailModelHost final : public IMailModelHost {
 public:
  CMailModelSettings GetSettings() const override { return CMailModelSettings(); }
  const IClock& GetClock() const override { return GetSystemClock(); }
  CTime GetLastAccess() const override { return CTime::GetCurrentTime(); }
  CMailAccount* GetSelectedAccount() const override { return nullptr; }
  const CMailInfo* GetInfoWindowMail() const override { return nullptr; }
  CArrivalMailItemMap& GetMailItemMap() override { return m_map; }
  void GetShownMail(CShownMail& out) override { out = CShownMail(); }
  bool IsArrivalListOpen() const override { return false; }
  bool DropArrivalRow(CArrivalMailTreeItem&) override { return false; }
  CSpamMailArray& GetSpamList() override { return m_list; }
  CSpamMailArray& GetRemovedSpamList() override { return m_removed; }
  CString GetSpamListPath(bool removed) const override {
    return App().GetDataDir() + (removed ? L"SpmGarb.txt" : L"SpmList.txt");
  }
  void SetSaveTimeSpam(CTime) override {}
  void RequestSpamUpdate() override {}
  bool IsSpamUpdateRequested() const override { return false; }
  void GetStoredMail(int, std::vector<CMailInfo*>&) override {}
  // Not lost silently: the application's error display has the text.
  void ReportPatternHeld(const CSpamPatternHeld& report) override { App().PostErrorMessage(report.text, TRUE, TRUE); }
  bool AskAttachmentQuestion(AttachmentQuestion, const CString&) override { return false; }
  void ReportAttachmentFailure(const CString&) override {}
  int ChooseAttachment(const CStringArray&) override { return -1; }
  bool ChooseAttachmentFolder(const CString&, const CString&, CString&) override { return false; }
  bool ChooseAttachmentPath(const CString&, const CString&, const CString&, CString&) override { return false; }
  bool OpenWithDefaultApplication(const CString& path) override { return ShellOpen(path); }
  void SetAttachmentSaveDir(const CString&) override {}
  CString GetAttachmentOpenFolder() const override { return DefaultAttachmentOpenFolder(); }
  CString GetAttachmentFallbackFolder() const override { return DefaultAttachmentSaveFolder(); }

 private:
  CArrivalMailItemMap m_map;
  CSpamMailArray m_list;
  CSpamMailArray m_removed;
};

std::atomic<IMailModelHost*> g_host{nullptr};

}  // namespace

IMailModelHost& MailModelHost() {
  static CQuietMailModelHost quiet;
  IMailModelHost* host = g_host.load(std::memory_order_acquire);
  return host ? *host : quiet;
}

IMailModelHost* SetMailModelHost(IMailModelHost* host) { return g_host.exchange(host, std::memory_order_acq_rel); }

CString DefaultAttachmentOpenFolder() {
  CString folder = GetDownloadsFolder();
  if (folder.IsEmpty()) folder = WithTrailingSeparator(JoinPath(GetHomeFolder(), L"Downloads"));
  return folder;
}

CString DefaultAttachmentSaveFolder() {
  const CString desktop = WithTrailingSeparator(JoinPath(GetHomeFolder(), L"Desktop"));
  struct stat st {};
  if (stat(ToNativePath(desktop).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return desktop;
  return WithTrailingSeparator(GetHomeFolder());
}

CTime MailModelNow() { return CTime(MailModelHost().GetClock().NowSeconds()); }
