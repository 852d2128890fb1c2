// The main window as the spam editor's document reaches it: its two
// lists, and a count of the re-judgements asked for.
#pragma once

#include <vector>

#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"

class FakeEditorHost : public IMailAddressEditorHost {
 public:
  CSpamMailArray& GetSpamList() override { return spam; }
  CSpamMailArray& GetRemovedList() override { return removed; }
  void StartSpamUpdateThread() override { ++updates; }
  void ResetArrivalMailDlgLinkedMail(CSpamMail* entry) override { linkResets.push_back(entry); }

  // The removed list goes last: the spam list's pending removals may be
  // its entries (as the main window's lists are declared).
  CSpamMailArray removed;
  CSpamMailArray spam;
  int updates = 0;
  std::vector<CSpamMail*> linkResets;
};
