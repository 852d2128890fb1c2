// The spam list the mail-road fetch judges against, shared with the spam
// benchmark's judgement of the same corpus: 100 entries of the kinds users
// keep (addresses, domains, wildcards, text patterns), none of which
// matches the corpus, so that the judgement runs in full and nothing is
// deleted on the server.
#pragma once

#include <memory>
#include <string>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"

inline void FillFetchSpamList(CSpamMailArray& list) {
  for (int i = 0; i < 100; ++i) {
    auto entry = std::make_unique<CSpamMail>();
    entry->m_nType = i % 10 == 9 ? kSpamTypeWhite : kSpamTypeBlack;
    const std::wstring n = std::to_wstring(i);
    if (i % 10 < 6) {
      entry->SetAddress(CString((L"seller" + n + L"@bulk" + n + L".invalid").c_str()));
    } else if (i % 10 < 8) {
      entry->SetAddress(CString((L"%@promo" + n + L".invalid").c_str()));
    } else {
      entry->SetAddress(L"%");
      auto pattern = std::make_unique<CSpamPattern>();
      pattern->m_nTarget = i % 20 < 10 ? kSpamTargetSubject : kSpamTargetBody;
      pattern->m_nMethod = kSpamMethodContains;
      pattern->SetText(CString((L"zq-unlikely-offer-" + n).c_str()));
      entry->EnsurePatterns().Add(pattern.release());
      entry->m_bUsePatterns = TRUE;
      entry->GetPatterns()->CountTargets();
    }
    list.AddEntry(entry.release(), false);
  }
}
