// The texts of one mail as the entry property dialog uses them: the test
// pane's sample rows and the pattern list's copy from the mail list. wx-free.
#pragma once

#include "mailmodel/spam_pattern.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CMailInfo;

struct CPatternMailSample {
  CString address;  // the sender's address
  // By target: subject, body (CR LF, cut before the attachments when
  // asked), host, attachment names, header, names inside archives, HTML
  // text, sender name. Attachment and archive names are joined with ','.
  CString texts[kSpamTargetCount];
  CStringArray attachmentNames;
  CStringArray archiveNames;
  bool hasHtml = false;
};

// The mail's texts; the names lose every U+202E (the right-to-left
// override that disguises an extension).
void FillPatternMailSample(CMailInfo& mail, bool matchStopInAttach, CPatternMailSample& out);
