// Spam services for tests: settable settings, two lists of its own, paths
// in a folder the test gives, stored mail the test lists, an arrived-mail
// snapshot, and a record of tips, notices and update-thread requests.
// Installs itself on construction and restores the previous services on
// destruction. Also small builders of mails and entries.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_editor_hooks.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_services.h"

class TestSpamServices : public ISpamServices {
 public:
  TestSpamServices() { m_previous = SetSpamServices(this); }
  ~TestSpamServices() override { SetSpamServices(m_previous); }
  TestSpamServices(const TestSpamServices&) = delete;
  TestSpamServices& operator=(const TestSpamServices&) = delete;

  int GetPatternMatchLimitTime() const override { return limitSeconds; }
  BOOL IsMatchStopInAttach() const override { return matchStopInAttach; }
  BOOL IsCommentUpdateSubject() const override { return commentUpdateSubject; }
  BOOL IsSpamCleanEnabled() const override { return clean; }
  int GetSpamCleanPeriod() const override { return cleanPeriod; }
  CTime GetCurrentTime() const override { return now; }
  CSpamMailArray& GetSpamList() override { return list; }
  CSpamMailArray& GetRemovedSpamList() override { return removedList; }
  CString GetSpamListPath(bool removed) const override { return removed ? garbPath : listPath; }
  void SetSaveTimeSpam(CTime stamp) override { saveTimeSpam = stamp; }
  void StartSpamUpdateThread() override { ++updateThreadRequests; }
  bool IsSpamUpdateRequested() const override {
    if (requestAfterChecks >= 0 && ++m_requestChecks > requestAfterChecks) return true;
    return updateRequested.load();
  }
  void SetTrayTip(const CString& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    tips.push_back(text);
  }
  void GetStoredMail(int kind, std::vector<CMailInfo*>& out) override {
    for (auto& m : kind == kMailListReceived ? received : deleted) out.push_back(m.get());
  }
  void GetArrivalSnapshot(CSpamArrivalSnapshot& out) override { out = arrival; }
  bool IsCountdownTextShown(const CString& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& n : notices) {
      if (n.text == text) return true;
    }
    return false;
  }
  void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    notices.push_back(notice);
  }

  std::vector<CString> Tips() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return tips;
  }
  std::vector<CSpamTimeLimitNotice> Notices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return notices;
  }

  CMailInfo* AddStored(int kind, std::unique_ptr<CMailInfo> mail) {
    auto& v = kind == kMailListReceived ? received : deleted;
    v.push_back(std::move(mail));
    return v.back().get();
  }

  int limitSeconds = 10;
  BOOL matchStopInAttach = TRUE;
  BOOL commentUpdateSubject = TRUE;
  BOOL clean = TRUE;
  int cleanPeriod = 180;
  CTime now{1718000000};  // 2024-06-10 15:13:20 JST
  CString listPath;
  CString garbPath;
  CTime saveTimeSpam;
  std::atomic<int> updateThreadRequests{0};
  std::atomic<bool> updateRequested{false};
  // >= 0: IsSpamUpdateRequested turns true after that many questions.
  int requestAfterChecks = -1;
  CSpamArrivalSnapshot arrival;
  std::vector<std::unique_ptr<CMailInfo>> received;
  std::vector<std::unique_ptr<CMailInfo>> deleted;
  CSpamMailArray list;
  CSpamMailArray removedList;

 private:
  mutable std::mutex m_mutex;
  mutable int m_requestChecks = 0;
  std::vector<CString> tips;
  std::vector<CSpamTimeLimitNotice> notices;
  ISpamServices* m_previous = nullptr;
};

// Installs recording editor hooks for a scope.
class ScopedEditorHooks : public CRecordingSpamEditorHooks {
 public:
  ScopedEditorHooks() { m_previous = SetSpamEditorHooks(this); }
  ~ScopedEditorHooks() override { SetSpamEditorHooks(m_previous); }

 private:
  ISpamEditorHooks* m_previous = nullptr;
};

// A mail from an address with a subject and body lines.
inline std::unique_ptr<CMailInfo> MakeMail(const wchar_t* from, const wchar_t* subject = L"",
                                           std::vector<std::wstring> body = {}) {
  auto mail = std::make_unique<CMailInfo>();
  mail->m_strFrom = from;
  mail->ExtractFromAddress();
  if (mail->m_strFromAddress.IsEmpty()) {
    mail->m_strFromAddress = from;
    mail->m_strFromAddress.MakeLower();
  }
  mail->m_strSubject = subject;
  for (const std::wstring& line : body) mail->m_strBodyLines.Add(CString(line.c_str()));
  return mail;
}

// An entry of a type with an address and optional patterns.
struct PatternSpec {
  int target;
  int method;
  const wchar_t* text;
  int width = 0;
  int caseFold = 0;
  int space = 0;
};

inline std::unique_ptr<CSpamMail> MakeEntry(int type, const wchar_t* address, std::vector<PatternSpec> patterns = {}) {
  auto entry = std::make_unique<CSpamMail>();
  entry->m_nType = type;
  entry->SetAddress(address);
  for (const PatternSpec& p : patterns) {
    auto pattern = std::make_unique<CSpamPattern>();
    pattern->m_nTarget = p.target;
    pattern->m_nMethod = p.method;
    pattern->m_nWidth = p.width;
    pattern->m_nCase = p.caseFold;
    pattern->m_nSpace = p.space;
    pattern->SetText(p.text);
    entry->EnsurePatterns().Add(pattern.release());
  }
  if (!patterns.empty()) {
    entry->GetPatterns()->CountTargets();
    entry->m_bUsePatterns = TRUE;
  }
  return entry;
}

inline std::string Narrow(const CString& s) { return std::string(CStringA(s).GetString()); }
