// STAND-INS for classes that the mail record refers to and that are written
// with other parts of the mail model: the HTML report (CHtmlReport). The
// spam-list entry, the MIME part records and the attachment records are
// real and included from here. Each stand-in keeps only what
// the mail record, the mail lists and the accounts use of it, under the
// names they use. When the full class is
// written, it replaces its stand-in here (delete the stand-in and include
// the real header from this file, or from mail_info.h).
#pragma once

#include <memory>

#include "mailmodel/attachment_file.h"
#include "mailmodel/multi_part_info.h"
#include "mailmodel/spam_mail.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;

// --- MIME part records and attachment records -------------------------------
// The real classes: mailmodel/multi_part_info.h and mailmodel/attachment_file.h.

// --- HTML report -----------------------------------------------------------

// STAND-IN: the links and images of a mail's HTML, built on demand.
class CHtmlReport {
 public:
  CHtmlReport() = default;
  CHtmlReport(const CHtmlReport&) = default;
  CHtmlReport& operator=(const CHtmlReport&) = default;

  int m_nLinkCount = 0;
  int m_nImageCount = 0;
};
