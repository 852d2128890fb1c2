// CHtmlMailSource: a mail record as the HTML treatment reads it (its
// sender's address and its content-id parts). The record is the caller's
// and must outlive the source; GUI thread, as the record's parts are.
#pragma once

#include "htmlview/html_treatment_settings.h"

class CMailInfo;

class CHtmlMailSource : public IHtmlMailSource {
 public:
  explicit CHtmlMailSource(CMailInfo& mail) : m_mail(mail) {}
  std::wstring GetSenderAddress() override;
  // Builds the record's parts once for this source (a single-part mail
  // has none, and the whole mail is not read again for each cid: address
  // of its page). Only a part
  // sent in Base64 is given (its stored lines are that text already);
  // another one keeps its cid: address.
  bool FindContentIdPart(const std::wstring& id, std::wstring& type, std::wstring& subType,
                         std::string& base64) override;

 private:
  CMailInfo& m_mail;
  bool m_bPartsBuilt = false;
};
