// The mail-model host for tests: settings the test changes, a clock that
// reads the settable `now`, the cycle's state, an arrival map of its own,
// two spam lists, paths in a folder the test gives, stored mail the test
// lists, what the arrived-mail list shows, and a record of update
// requests. The attachment commands find no windows. A pattern put on hold is answered as the application answers
// it (ShowPatternHeld) with a recording editor and recorded notices.
// Installs itself on construction and restores the previous host on
// destruction.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/shell/boxes_port.h"
#include "app/spam_notices.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/support/recording_shell.h"

// A stand-in for the arrived-mail list window.
// The arrived-mail list as the test host answers for it (TestMailModelHost::tree):
// open or closed, and the rows it was told to drop.
class TestArrivalTree {
 public:
  bool open = true;
  std::vector<const CMailInfo*> deletedRows;
};

class TestMailModelHost : public IMailModelHost, public CNullBoxesPort {
 public:
  TestMailModelHost() : m_clock(*this) {
    settings.strMailDateFormat = L"%Y/%m/%d %H:%M";
    m_previous = SetMailModelHost(this);
  }
  ~TestMailModelHost() override { SetMailModelHost(m_previous); }
  TestMailModelHost(const TestMailModelHost&) = delete;
  TestMailModelHost& operator=(const TestMailModelHost&) = delete;

  CMailModelSettings GetSettings() const override { return settings; }
  const IClock& GetClock() const override { return m_clock; }
  CTime GetLastAccess() const override { return lastAccess; }
  CMailAccount* GetSelectedAccount() const override { return selected; }
  const CMailInfo* GetInfoWindowMail() const override { return infoWindowMail; }
  CArrivalMailItemMap& GetMailItemMap() override { return map; }
  void GetShownMail(CShownMail& out) override { out = arrival; }
  bool IsArrivalListOpen() const override { return tree && tree->open; }
  bool DropArrivalRow(CArrivalMailTreeItem& item) override {
    if (!tree) return false;
    tree->deletedRows.push_back(item.m_pMailInfo);
    return tree->open;
  }
  CSpamMailArray& GetSpamList() override { return list; }
  CSpamMailArray& GetRemovedSpamList() override { return removedList; }
  CString GetSpamListPath(bool removed) const override { return removed ? garbPath : listPath; }
  void SetSaveTimeSpam(CTime stamp) override { saveTimeSpam = stamp; }
  void RequestSpamUpdate() override { ++updateThreadRequests; }
  bool IsSpamUpdateRequested() const override {
    if (requestAfterChecks >= 0 && ++m_requestChecks > requestAfterChecks) return true;
    return updateRequested.load();
  }
  void GetStoredMail(int kind, std::vector<CMailInfo*>& out) override {
    for (auto& m : kind == kMailListReceived ? received : deleted) out.push_back(m.get());
  }
  void ReportPatternHeld(const CSpamPatternHeld& report) override { ShowPatternHeld(report, editor, *this); }
  // The attachment commands.
  bool OpenWithDefaultApplication(const CString&) override { return false; }
  void SetAttachmentSaveDir(const CString& folder) override { settings.strAttachmentSaveDir = folder; }
  CString GetAttachmentOpenFolder() const override { return CString(); }
  CString GetAttachmentFallbackFolder() const override { return CString(); }

  // The countdown boxes: every notice shown stays "open".
  bool IsCountdownTextShown(const CString& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& n : m_notices) {
      if (n.text == text) return true;
    }
    return false;
  }
  void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.push_back(notice);
  }
  std::vector<CSpamTimeLimitNotice> Notices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
  }

  CMailInfo* AddStored(int kind, std::unique_ptr<CMailInfo> mail) {
    auto& v = kind == kMailListReceived ? received : deleted;
    v.push_back(std::move(mail));
    return v.back().get();
  }

  CMailModelSettings settings;
  CTime now{1718000000};  // 2024-06-10 15:13:20 JST
  CTime lastAccess{1700000000};
  CMailAccount* selected = nullptr;
  const CMailInfo* infoWindowMail = nullptr;
  CArrivalMailItemMap map;
  CShownMail arrival;
  TestArrivalTree* tree = nullptr;  // the arrived-mail list, while open
  CString listPath;
  CString garbPath;
  CTime saveTimeSpam;
  std::atomic<int> updateThreadRequests{0};
  std::atomic<bool> updateRequested{false};
  // >= 0: IsSpamUpdateRequested turns true after that many questions.
  int requestAfterChecks = -1;
  std::vector<std::unique_ptr<CMailInfo>> received;
  std::vector<std::unique_ptr<CMailInfo>> deleted;
  CSpamMailArray list;
  CSpamMailArray removedList;
  RecordingSpamEditorPort editor;

 private:
  // Reads the host's `now`.
  class NowClock : public IClock {
   public:
    explicit NowClock(const TestMailModelHost& host) : m_host(host) {}
    ULONGLONG NowMs() const override { return static_cast<ULONGLONG>(m_host.now.GetTime()) * 1000; }
    long long NowSeconds() const override { return m_host.now.GetTime(); }

   private:
    const TestMailModelHost& m_host;
  };

  NowClock m_clock;
  mutable std::mutex m_mutex;
  mutable int m_requestChecks = 0;
  std::vector<CSpamTimeLimitNotice> m_notices;
  IMailModelHost* m_previous = nullptr;
};

