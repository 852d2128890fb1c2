/*
 * Hands out the installed services through one atomic pointer, falling back to a built-in object
 * with fixed defaults while that pointer is null.
 */
#include "mailmodel/mail_model_services.h"

#include <atomic>

#include "mailmodel/arrival_map.h"

namespace {

class CDefaultMailModelServices final : public IMailModelServices {
 public:
  int GetDeletedMailKeepTime() const override { return kDefaultDeletedMailKeepTime; }
  BOOL IsDeleteSpamMail() const override { return kDefaultDeleteSpamMail; }
  // No cycle start is kept here, so two calls can give different times.
  CTime GetLastAccess() const override { return CTime::GetCurrentTime(); }
  CString GetMailDateFormat() const override { return CString(kDefaultMailDateFormat); }
  CString GetCipherKeyText() const override { return CString(); }
  CString GetWebMailDomain() const override { return CString(); }
  CTime GetCurrentTime() const override { return CTime::GetCurrentTime(); }
  CMailAccount* GetSelectedAccount() const override { return nullptr; }
  const CMailInfo* GetInfoWindowMail() const override { return nullptr; }
  CArrivalMailItemMap& GetMailItemMap() override { return m_map; }

 private:
  CArrivalMailItemMap m_map;
};

IMailModelServices& Default() {
  // Built once, at first use, even when threads race; its map then outlasts later installs.
  static CDefaultMailModelServices services;
  return services;
}

std::atomic<IMailModelServices*> g_services{nullptr};

}  // namespace

IMailModelServices& MailModel() {
  // Pairs with the release in SetMailModelServices(): whoever sees the pointer sees the object as
  // built before installing.
  IMailModelServices* s = g_services.load(std::memory_order_acquire);
  return s ? *s : Default();
}

// Deletes nothing: references handed out earlier still point to the previous object. A null result
// means the default was in use.
IMailModelServices* SetMailModelServices(IMailModelServices* services) {
  return g_services.exchange(services, std::memory_order_acq_rel);
}
