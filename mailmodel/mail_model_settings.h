// The settings the mail records, the accounts and the spam engine read, as
// one plain struct with the defaults written here and nowhere else. The
// application's settings schema fills it from the settings file; the
// mail-model host hands out a copy (IMailModelHost::GetSettings).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

struct CMailModelSettings {
  // --- section Data ---
  // "DeletedMailKeepTime": days a deleted mail is kept.
  int nDeletedMailKeepTime = 180;

  // --- section Settings ---
  // The pattern (CTime::Format) in which mail dates are shown.
  CString strMailDateFormat = L"%Y/%m/%d %H:%M:%S";
  // The web-mail domain that decides the keep-in-list flag of account rows
  // written before that column existed; empty means none.
  CString strWebMailDomain;
  // The user's key text for the password cipher; empty when none is set
  // (the cipher then uses its fallback key text).
  CString strCipherKeyText;
  // A pass phrase may be set but could not be read at start (the secret
  // store did not answer): strCipherKeyText is then empty, and a typed
  // password is not enciphered with the fallback key text, under which it
  // would not decipher once the phrase is back.
  BOOL bCipherKeyUnreadable = FALSE;
  // "AttachmentSaveDir": the folder attachments were last saved to; empty
  // for none yet.
  CString strAttachmentSaveDir;
  // "LimitBodyLines": how many body lines the text views join, and how many
  // waiting entries a part record joins into its text.
  int nLimitBodyLines = 10000;
  // "DecodeWorkMemory": the decode buffer's work size in bytes.
  DWORD dwDecodeWorkMemory = 52428800;
  // "ContentsMultipart": a multipart mail is shown whole.
  BOOL bContentsMultipart = FALSE;
  // "PrioritizeInfoHtmlText": the preview shows the HTML text first.
  BOOL bPrioritizeInfoHtmlText = FALSE;
  // "HtmlDetectFakeByTrickChar" and "HtmlDetectFakeByUrlRedirect": which
  // look-alike web addresses raise the mail's HTML warning.
  BOOL bHtmlDetectFakeByTrickChar = TRUE;
  BOOL bHtmlDetectFakeByUrlRedirect = TRUE;

  // --- section Spam ---
  // "DeleteSpamMail": the switch for deleting spam on the server.
  BOOL bDeleteSpamMail = TRUE;
  // "PatternMatchLimitTime": seconds one pattern may take on one text.
  int nPatternMatchLimitTime = 10;
  // "MatchStopInAttach": body patterns stop where the attachments begin.
  BOOL bMatchStopInAttach = TRUE;
  // "CommentUpdateSubject": a hit writes the mail's subject as the entry's
  // comment.
  BOOL bCommentUpdateSubject = TRUE;
  // "Clean" and "CleanPeriod": black entries without a hit for that many
  // days are removed.
  BOOL bSpamClean = TRUE;
  int nSpamCleanPeriod = 180;
};
