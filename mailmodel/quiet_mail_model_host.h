// The mail-model host that answers while the application has installed
// none: no window is open, every question is declined, and its spam lists
// are its own (empty until somebody fills them). Programs that run the
// mail model without the application, such as the benchmarks, derive from
// it and answer what they need.
#pragma once

#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_mail_array.h"

class CQuietMailModelHost : public IMailModelHost {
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
  CString GetSpamListPath(bool removed) const override;
  void SetSaveTimeSpam(CTime) override {}
  void RequestSpamUpdate() override {}
  bool IsSpamUpdateRequested() const override { return false; }
  void GetStoredMail(int, std::vector<CMailInfo*>&) override {}
  // Not lost silently: the application's error display has the text.
  void ReportPatternHeld(const CSpamPatternHeld& report) override;
  bool OpenWithDefaultApplication(const CString& path) override;
  void SetAttachmentSaveDir(const CString&) override {}
  CString GetAttachmentOpenFolder() const override;
  CString GetAttachmentFallbackFolder() const override;

 protected:
  CArrivalMailItemMap m_map;
  // The removed list goes last: the list's pending removals may be its
  // entries.
  CSpamMailArray m_removed;
  CSpamMailArray m_list;
};
