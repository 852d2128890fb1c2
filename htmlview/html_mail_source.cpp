/*
 * Hands out a mail's sender address and, by content ID, the undecoded text of a base64 part,
 * parsing the parts at the first lookup if there are none yet.
 */
#include "htmlview/html_mail_source.h"

#include "mailmodel/mail_info.h"
#include "mailmodel/multi_part_info.h"

std::wstring CHtmlMailSource::GetSenderAddress() { return m_mail.m_strFromAddress.str(); }

bool CHtmlMailSource::FindContentIdPart(const std::wstring& id, std::wstring& type, std::wstring& subType,
                                        std::string& base64) {
  CMultiPartInfoArray& parts = m_mail.m_MultiPartInfoArray;
  // The flag keeps a mail that yields no parts from being parsed again at each lookup.
  if (!m_bPartsBuilt && parts.GetSize() == 0) parts.ParseMailInfoEasy();
  m_bPartsBuilt = true;
  const CMultiPartInfo* part = parts.FindMultiPartInfoByContentID(CString(id));
  // A part in another encoding counts as not found; the outputs stay untouched.
  if (!part || part->m_strEncodingName.CompareNoCase(L"base64") != 0) return false;
  type = part->m_strContentType.str();
  subType = part->m_strContentSubType.str();
  base64.clear();
  base64.reserve(static_cast<size_t>(part->m_strBody.GetLength()));
  for (wchar_t c : part->m_strBody.str()) {
    // Base64 is pure ASCII, so the narrowing cast loses nothing.
    if (c < 0x80) base64 += static_cast<char>(c);
  }
  return true;
}
