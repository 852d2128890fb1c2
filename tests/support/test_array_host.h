// The account array's host for tests: settings the test changes, an exit
// flag, the main window's lock, the counts reported, and the selected
// account handed to the mail-model host, where IsAccessTarget reads it.
#pragma once

#include <future>
#include <vector>

#include "access/mail_account_array.h"
#include "tests/support/test_mail_model_host.h"

class TestArrayHost : public IMailAccountArrayHost {
 public:
  explicit TestArrayHost(TestMailModelHost& model) : m_model(model) {}
  CAccessSettings GetSettings() const override { return settings; }
  BOOL IsAppExiting() const override { return exiting; }
  CCriticalSection& GetMainWndLock() override { return lock; }
  void SetSelectedAccount(CMailAccount* account) override { m_model.selected = account; }
  void KeepSystemAwake() override { ++awake; }
  void ReportNewMailCounts(int receivedTotal, int receivedNew, int deletedTotal, int deletedNew) override {
    counts = {receivedTotal, receivedNew, deletedTotal, deletedNew};
  }

  // Whether another thread can take the lock now (the GUI thread always
  // can: the lock is recursive).
  bool LockIsFree() {
    return std::async(std::launch::async,
                      [this] {
                        if (!lock.TryLock()) return false;
                        lock.Unlock();
                        return true;
                      })
        .get();
  }

  BOOL exiting = FALSE;
  CCriticalSection lock;
  int awake = 0;
  CAccessSettings settings;
  std::vector<int> counts;

 private:
  TestMailModelHost& m_model;
};
