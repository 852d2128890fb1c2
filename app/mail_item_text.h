// The text of a mail's row in the arrived-mail trees: date, sender and
// subject as the list's display switches ask. GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/time.h"

struct CMailItemTextFlags {
  bool date = false;
  bool from = false;
  bool subject = true;  // the defaults show the subject alone
};

// subject: the subject with its invisible characters already removed.
// dateFormat: strftime conventions, the date shown in local time.
CString GetMailItemText(const CMailItemTextFlags& flags, const CTime& date, const CString& dateFormat,
                        const CString& from, const CString& subject);
