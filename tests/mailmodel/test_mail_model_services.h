// Mail-model services for tests: settable settings and window state, an
// arrival map of its own, installed on construction and restored on
// destruction.
#pragma once

#include <vector>

#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_model_services.h"

class TestMailModelServices : public IMailModelServices {
 public:
  // Instances must be destroyed in reverse order of construction. With A then B, B puts A back; if
  // A went first, B would later reinstall a pointer to the dead A.
  TestMailModelServices() { m_previous = SetMailModelServices(this); }
  ~TestMailModelServices() override { SetMailModelServices(m_previous); }
  // A copy would restore the same previous services a second time when destroyed.
  TestMailModelServices(const TestMailModelServices&) = delete;
  TestMailModelServices& operator=(const TestMailModelServices&) = delete;

  int GetDeletedMailKeepTime() const override { return keepDays; }
  BOOL IsDeleteSpamMail() const override { return deleteSpam; }
  CTime GetLastAccess() const override { return lastAccess; }
  CString GetMailDateFormat() const override { return dateFormat; }
  CString GetCipherKeyText() const override { return keyText; }
  CString GetWebMailDomain() const override { return webMailDomain; }
  CTime GetCurrentTime() const override { return now; }
  CMailAccount* GetSelectedAccount() const override { return selected; }
  const CMailInfo* GetInfoWindowMail() const override { return infoWindowMail; }
  CArrivalMailItemMap& GetMailItemMap() override { return map; }

  // The getters read these fields on each call, so a test can change one at any time and the next
  // call sees it.
  int keepDays = 180;
  BOOL deleteSpam = TRUE;
  CTime lastAccess{1700000000};
  CString dateFormat = L"%Y/%m/%d %H:%M";
  CString keyText;
  CString webMailDomain;
  CTime now{1700000000};
  CMailAccount* selected = nullptr;
  const CMailInfo* infoWindowMail = nullptr;
  CArrivalMailItemMap map;

 private:
  IMailModelServices* m_previous = nullptr;
};

// A stand-in for the arrived-mail list window.
class TestArrivalTree : public IArrivalMailTree {
 public:
  bool IsOpen() const override { return open; }
  // The row is recorded before the result is given, so a request made while the window is closed
  // is listed too, though it returns false. Only the pointer is kept, not the mail.
  bool DeleteTreeRow(CArrivalMailTreeItem& item) override {
    deletedRows.push_back(item.m_pMailInfo);
    return open;
  }
  bool open = true;
  std::vector<const CMailInfo*> deletedRows;
};
