// Small builders of mails and spam entries for the spam tests, and the
// mail-model host they run against.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/support/test_mail_model_host.h"

// A mail from an address with a subject and body lines.
inline std::unique_ptr<CMailInfo> MakeMail(const wchar_t* from, const wchar_t* subject = L"",
                                           std::vector<std::wstring> body = {}) {
  auto mail = std::make_unique<CMailInfo>();
  mail->m_strFrom = from;
  mail->ExtractFromAddress();
  if (mail->m_strFromAddress.IsEmpty()) {
    mail->m_strFromAddress = CString(from).MakeLower();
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
