// The stored mails of the start-up and loading benchmarks: one account whose
// arrived-mail list holds records with the usual header and body lines, the
// same for both so that their figures can be set side by side.
#pragma once

#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

// Adds an account with the key and `mails` arrived records to accounts.
inline void AddAccountWithStoredMails(CMailAccountArray& accounts, const wchar_t* key, int mails) {
  auto* a = new CMailAccount;
  a->m_strKey = key;
  accounts.Add(a);
  CMailInfoList* list = a->GetMailInfoList(kMailListReceived);
  for (int i = 0; i < mails; ++i) {
    auto* m = new CMailInfo;
    m->m_strUIDL.Format(L"%08X%08X", 0x5f00a000 + i, i);
    m->m_strFrom.Format(L"Sender %d <sender%d@example.com>", i % 977, i % 977);
    m->m_strSubject.Format(L"お知らせ: the weekly report number %d", i);
    m->m_strDate = L"2024/06/10 15:13";
    m->m_tDate = CTime(1718000000 - i * 60);
    m->m_nSize = 4000 + i % 5000;
    m->m_strContentType = L"text";
    m->m_strContentSubType = L"plain";
    m->m_strReceivedHost = L"mx.example.com";
    m->m_strHeaderLines.Add(m->m_strFrom);
    m->m_strHeaderLines.Add(L"To: taro@example.jp");
    m->m_strHeaderLines.Add(m->m_strSubject);
    for (int line = 0; line < 6; ++line)
      m->m_strBodyLines.Add(L"本文の一行です。 This is a line of the body of the mail, of ordinary length.");
    list->AddTail(m);
  }
}
