#include "mailmodel/spam_mail_texts.h"

#include <algorithm>

#include "mailmodel/mail_info.h"
#include "mailmodel/multi_part_info.h"
#include "mailmodel/spam_pattern.h"
#include "mailmodel/mail_model_host.h"

namespace {

// How a pattern folds the mail text (the only fields FoldText reads).
int FoldingKey(const CSpamPattern& pattern) {
  return (pattern.m_nWidth ? 1 : 0) | (pattern.m_nCase ? 2 : 0) | (pattern.m_nSpace == kSpamSpaceIgnore ? 4 : 0);
}

}  // namespace

void CSpamMailTexts::BuildBody() {
  m_bBody = true;
  // The same join as the mail's LF body view (CMailTextViews::GetBodyTextLf)
  // without writing the record's display fields: the judgement of stored
  // mail runs beside the windows that read them.
  const INT_PTR count = m_mail.m_strBodyLines.GetSize();
  const INT_PTR limit = std::max(0, MailModelHost().GetSettings().nLimitBodyLines);
  const INT_PTR n = std::min(count, limit);
  size_t total = 0;
  for (INT_PTR i = 0; i < n; ++i) total += static_cast<size_t>(m_mail.m_strBodyLines.GetLength(i)) + 1;
  std::wstring& body = m_strBody.str();
  body.clear();
  body.reserve(total);
  int attachmentChar = -1;
  for (INT_PTR i = 0; i < n; ++i) {
    if (i == m_mail.m_nAttachmentLineIdx) attachmentChar = static_cast<int>(body.size());
    if (i > 0) body += L'\n';
    m_mail.m_strBodyLines.AppendTo(i, body);
  }
  if (m_mail.m_nAttachmentCharIdx >= 0) attachmentChar = m_mail.m_nAttachmentCharIdx;
  m_nBodyLimit = (MailModelHost().GetSettings().bMatchStopInAttach && attachmentChar >= 0) ? attachmentChar : -1;
}

const CString* CSpamMailTexts::Cached(CachedText& cache, const CCompactText& field) {
  if (!cache.made) {
    cache.made = true;
    cache.text = field;
  }
  return &cache.text;
}

const CString& CSpamMailTexts::GetFromAddress() { return *Cached(m_fromAddress, m_mail.m_strFromAddress); }

const CString* CSpamMailTexts::GetTargetText(int target) {
  switch (target) {
    case kSpamTargetSubject:
      return Cached(m_subject, m_mail.m_strSubject);
    case kSpamTargetBody:
      if (!m_bBody) BuildBody();
      return &m_strBody;
    case kSpamTargetHost:
      return Cached(m_host, m_mail.m_strReceivedHost);
    case kSpamTargetHeader:
      if (!m_bHeader) {
        m_bHeader = true;
        std::wstring& header = m_strHeader.str();
        for (INT_PTR i = 0; i < m_mail.m_strHeaderLines.GetSize(); ++i) {
          if (i > 0) header += L'\n';
          m_mail.m_strHeaderLines.AppendTo(i, header);
        }
      }
      return &m_strHeader;
    case kSpamTargetHtml:
      return m_mail.m_bTextHtml ? Cached(m_html, m_mail.m_strHtmlText) : nullptr;
    case kSpamTargetSenderName:
      if (!m_senderName.made) {
        m_senderName.made = true;
        m_senderName.text = m_mail.GetSenderName();
      }
      return &m_senderName.text;
    default:
      return nullptr;
  }
}

int CSpamMailTexts::GetLengthLimit(int target) {
  if (target != kSpamTargetBody) return -1;
  if (!m_bBody) BuildBody();
  return m_nBodyLimit;
}

CSpamMailTexts::Prepared* CSpamMailTexts::FindPrepared(int target, const CSpamPattern& pattern) {
  const CString* text = GetTargetText(target);
  if (!text) return nullptr;
  auto key = std::make_pair(target, FoldingKey(pattern));
  auto it = m_prepared.find(key);
  if (it == m_prepared.end()) it = m_prepared.emplace(key, Prepared{pattern.FoldText(*text, GetLengthLimit(target))}).first;
  return &it->second;
}

const std::wstring* CSpamMailTexts::GetPrepared(int target, const CSpamPattern& pattern) {
  Prepared* prepared = FindPrepared(target, pattern);
  return prepared ? &prepared->text : nullptr;
}

bool CSpamMailTexts::PreparedMayHoldInvisible(int target, const CSpamPattern& pattern) {
  Prepared* prepared = FindPrepared(target, pattern);
  if (!prepared) return false;
  if (prepared->invisible < 0) prepared->invisible = CSpamPattern::MayHoldInvisible(prepared->text) ? 1 : 0;
  return prepared->invisible != 0;
}
