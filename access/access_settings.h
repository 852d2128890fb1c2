// The settings the access cycle reads, as one plain struct with the
// defaults written here and nowhere else. The application's settings
// schema fills it from the settings file; the account array's host hands
// out a copy (IMailAccountArrayHost::GetSettings).
#pragma once

#include "platform/types.h"

struct CAccessSettings {
  // "Timeout" of section "Option": seconds without an answer before an
  // access gives up.
  int nTimeoutSeconds = 60;
  // "UseLan" of section "AutoConnect": a LAN connection counts as online.
  BOOL bUseLan = TRUE;
  // "Logging" of section "Spam": the spam log blocks of deleted spam.
  BOOL bSpamLogging = TRUE;
  // "DeletedMailKeepCount" of section "Data": the most deleted mails kept
  // over all accounts.
  int nDeletedMailKeepCount = 2000;
};
