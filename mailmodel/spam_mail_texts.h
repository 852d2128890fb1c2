// CSpamMailTexts: the texts of one mail that spam patterns examine, built on
// first use and, for each way of folding, prepared once: judging a mail
// against thousands of entries then folds its body a handful of times, not
// once per pattern.
//
// Built from the record's stored lines as the mail's text views build them:
// the body joined with LF (at most "LimitBodyLines" lines, and with
// "MatchStopInAttach" only the characters before the attachment section),
// the header lines joined with LF, the subject, the first-hop host, the
// HTML inner text (HTML mails only) and the sender name.
//
// One object belongs to one thread and one judgement; the mail must not
// change while it lives.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CSpamPattern;

class CSpamMailTexts {
 public:
  explicit CSpamMailTexts(CMailInfo& mail) : m_mail(mail) {}
  CSpamMailTexts(const CSpamMailTexts&) = delete;
  CSpamMailTexts& operator=(const CSpamMailTexts&) = delete;

  CMailInfo& GetMail() { return m_mail; }
  // The sender address every entry's address is compared with.
  const CString& GetFromAddress();

  // The text a single-text target examines (subject, body, host, header,
  // HTML text, sender name); null for a mail without HTML (target 6) and
  // for the list targets (attachment and archive names).
  const CString* GetTargetText(int target);
  // The number of characters of the target's text that may be matched,
  // -1 for all of it.
  int GetLengthLimit(int target);
  // The target's text prepared for the pattern's comparison; null when
  // the target has no text (see GetTargetText).
  const std::wstring* GetPrepared(int target, const CSpamPattern& pattern);
  // Whether that prepared text has a character that space mode 3 lets
  // through (CSpamPattern::MayHoldInvisible); false when there is no text.
  bool PreparedMayHoldInvisible(int target, const CSpamPattern& pattern);

 private:
  void BuildBody();
  // The record keeps its texts compact; a judgement reads them as wide
  // text many times, so each is made once per judgement.
  struct CachedText {
    CString text;
    bool made = false;
  };
  static const CString* Cached(CachedText& cache, const CCompactText& field);

  CMailInfo& m_mail;
  CachedText m_subject;
  CachedText m_host;
  CachedText m_html;
  CachedText m_senderName;
  CachedText m_fromAddress;
  bool m_bBody = false;
  CString m_strBody;
  int m_nBodyLimit = -1;
  bool m_bHeader = false;
  CString m_strHeader;
  struct Prepared {
    std::wstring text;
    int invisible = -1;  // -1 not looked at yet, else 0 or 1
  };
  Prepared* FindPrepared(int target, const CSpamPattern& pattern);

  // (target, folding) -> prepared text
  std::map<std::pair<int, int>, Prepared> m_prepared;
};
