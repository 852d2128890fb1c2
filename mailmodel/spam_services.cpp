/*
 * Keeps one process-wide pointer to the spam engine's services and a fallback object that answers
 * while the pointer is null. The pointer is read anew on each SpamServices() call, so a reference
 * obtained before an exchange still names the old object.
 */
#include "mailmodel/spam_services.h"

#include <atomic>

#include "core/app_services.h"
#include "mailmodel/spam_mail_array.h"

namespace {

class CDefaultSpamServices final : public ISpamServices {
 public:
  int GetPatternMatchLimitTime() const override { return kDefaultPatternMatchLimitTime; }
  BOOL IsMatchStopInAttach() const override { return kDefaultMatchStopInAttach; }
  BOOL IsCommentUpdateSubject() const override { return kDefaultCommentUpdateSubject; }
  BOOL IsSpamCleanEnabled() const override { return kDefaultSpamClean; }
  int GetSpamCleanPeriod() const override { return kDefaultSpamCleanPeriod; }
  CTime GetCurrentTime() const override { return CTime::GetCurrentTime(); }
  CSpamMailArray& GetSpamList() override { return m_list; }
  CSpamMailArray& GetRemovedSpamList() override { return m_removed; }
  CString GetSpamListPath(bool removed) const override {
    return App().GetDataDir() + (removed ? L"SpmGarb.txt" : L"SpmList.txt");
  }
  void SetSaveTimeSpam(CTime) override {}
  void StartSpamUpdateThread() override {}
  bool IsSpamUpdateRequested() const override { return false; }
  void SetTrayTip(const CString&) override {}
  void GetStoredMail(int, std::vector<CMailInfo*>&) override {}
  // Overwrites the whole snapshot, so a reused one loses its old mails and reads as a closed
  // window.
  void GetArrivalSnapshot(CSpamArrivalSnapshot& out) override { out = CSpamArrivalSnapshot(); }
  bool IsCountdownTextShown(const CString&) override { return false; }
  void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) override {
    App().PostErrorMessage(notice.text, TRUE, TRUE);
  }

 private:
  CSpamMailArray m_list;
  CSpamMailArray m_removed;
};

// Not owned: nothing here deletes the object, so the installer must keep it alive while any thread
// may use it.
std::atomic<ISpamServices*> g_services{nullptr};

}  // namespace

ISpamServices& SpamServices() {
  // Built once, on the first call, even if other services are installed; its lists keep their
  // entries across exchanges.
  static CDefaultSpamServices fallback;
  ISpamServices* s = g_services.load(std::memory_order_acquire);
  return s ? *s : fallback;
}

ISpamServices* SetSpamServices(ISpamServices* services) {
  // The release half pairs with the acquire load above, so a reader sees the object fully
  // constructed.
  return g_services.exchange(services, std::memory_order_acq_rel);
}
