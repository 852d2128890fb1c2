// A mail's texts as the entry dialog's test pane and copy take them.
#include "spameditor/pattern_mail_sample.h"

#include <gtest/gtest.h>

#include "mailmodel/mail_info.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// Builds one mail with a sender, subject, body and file names, and fills a sample from it twice,
// first with the body cut at the attachment part and then whole, checking the text each pattern
// target receives.
TEST(PatternMailSample, TakesTheMailsTextsWithoutOverrides) {
  RecordingAppServices app;
  TestMailModelHost host;
  CMailInfo mail;
  mail.m_strFrom = L"Spammer <S@X.jp>";
  mail.ExtractFromAddress();
  mail.m_strSubject = L"win";
  mail.m_strBodyLines.Add(L"line one");
  mail.m_strBodyLines.Add(L"line two");
  mail.m_strBodyLines.Add(L"--attachment part--");
  mail.m_nAttachmentLineIdx = 2;
  // U+202E makes the text after it display right to left, so this name would look like one ending
  // in .pdf. The sample drops the character, leaving invoicefdp.exe.
  mail.EditExtras().m_strAttachmentFileNames.Add(L"invoice\u202Efdp.exe");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"b.zip");
  mail.EditExtras().m_strArchiveFileNames.Add(L"inner.js");

  CPatternMailSample cut;
  FillPatternMailSample(mail, true, cut);
  EXPECT_EQ(cut.address, L"s@x.jp");
  EXPECT_EQ(cut.texts[kSpamTargetSubject], L"win");
  EXPECT_EQ(cut.texts[kSpamTargetSenderName], L"Spammer");
  EXPECT_EQ(cut.texts[kSpamTargetBody].Find(L"attachment part"), -1);
  EXPECT_NE(cut.texts[kSpamTargetBody].Find(L"line one\r\nline two"), -1);
  EXPECT_EQ(cut.texts[kSpamTargetAttachment], L"invoicefdp.exe,b.zip");
  ASSERT_EQ(cut.attachmentNames.GetSize(), 2);
  EXPECT_EQ(cut.attachmentNames[0], L"invoicefdp.exe");
  EXPECT_EQ(cut.texts[kSpamTargetArchive], L"inner.js");
  EXPECT_FALSE(cut.hasHtml);
  EXPECT_EQ(cut.texts[kSpamTargetHtml], L"");

  CPatternMailSample whole;
  FillPatternMailSample(mail, false, whole);
  EXPECT_NE(whole.texts[kSpamTargetBody].Find(L"attachment part"), -1);
}

}  // namespace
