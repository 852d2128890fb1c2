// A received mail saved to the data file and loaded by the next run shows
// what it showed when it arrived: its parts are built again from the
// stored lines by the texts the mail window and the list's detail pane
// read (the summary, the body, the preview, the HTML part), and nothing
// else of the record is changed by the save and the load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/multi_part_info.h"
#include "platform/clock.h"
#include "platform/cold_store.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

using parser_test::Utf8;

// "テスト本文" in ISO-2022-JP, then a base64 zip holding "memo.txt".
constexpr std::string_view kMixedMail =
    "From: Hanako <hanako@example.com>\r\nSubject: zip mail\r\n"
    "Date: Mon, 10 Jun 2024 09:00:00 +0900\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "--mix\r\nContent-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
    "\x1b$B%F%9%HK\\J8\x1b(B\r\nsecond line\r\n"
    "--mix\r\nContent-Type: application/zip; name=\"memo.zip\"\r\n"
    "Content-Disposition: attachment; filename=\"memo.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "UEsDBBQAAAAAAFM8kl2GphA2BQAAAAUAAAAIAAAAbWVtby50eHRoZWxsb1BLAQIUAxQAAAAAAFM8\r\n"
    "kl2GphA2BQAAAAUAAAAIAAAAAAAAAAAAAACAAQAAAABtZW1vLnR4dFBLBQYAAAAAAQABADYAAAAr\r\n"
    "AAAAAAA=\r\n--mix--\r\n";

// The plain part ends in "plain" and only the HTML part has the bold tag, so text taken from the
// wrong alternative shows up in the strings Shown builds.
constexpr std::string_view kAlternativeMail =
    "From: Taro <taro@example.com>\r\nSubject: html mail\r\n"
    "Date: Mon, 10 Jun 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
    "--alt\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "\xE6\x9C\xAC\xE6\x96\x87 plain\r\n"
    "--alt\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "<div>\xE6\x9C\xAC\xE6\x96\x87 <b>bold</b></div>\r\n--alt--\r\n";

// The inner message has its own From and Subject, different from the outer ones, so a header or
// body read at the wrong level changes the output. The blank line after the inner Subject is what
// starts the inner body.
constexpr std::string_view kForwardedMail =
    "From: Jiro <jiro@example.com>\r\nSubject: forwarded\r\nDate: Mon, 10 Jun 2024 11:00:00 +0900\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"fwd\"\r\n\r\n"
    "--fwd\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee below\r\n"
    "--fwd\r\nContent-Type: message/rfc822\r\n\r\n"
    "From: Saburo <saburo@example.com>\r\nSubject: inner\r\n\r\ninner body\r\n--fwd--\r\n";

// The one mail of the set without a multipart content type, so its text comes straight from the
// mail's own body lines.
constexpr std::string_view kPlainMail =
    "From: Shiro <shiro@example.com>\r\nSubject: plain\r\nDate: Mon, 10 Jun 2024 12:00:00 +0900\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
    "just text\r\n";

// What the mail window and the list's detail pane show of a mail, read in
// the order they read it, as text.
std::string Shown(CMailInfo& mail) {
  // The same calls run in the same order on the arrived and on the loaded mail, so two different
  // strings mean two different mails, not two ways of reading them.
  CMailTextViews views(mail);
  std::string out;
  CString detail;
  views.GetDetailText(detail, TRUE);
  out += "detail=[" + Utf8(detail) + "]\n";
  out += "body=[" + Utf8(views.GetBodyText(nullptr)) + "]\n";
  out += "preview=[" + Utf8(views.GetPreviewText()) + "]\n";
  out += "html=[" + Utf8(views.GetHtmlPartText()) + "]\n";
  // Flags and the line count go into the string as well, so a mail whose texts agree but whose
  // flags differ still fails the comparison.
  out += "flags: multipart=" + std::to_string(mail.m_bMultiPart) + " plain=" + std::to_string(mail.m_bTextPlain) +
         " html=" + std::to_string(mail.m_bTextHtml) + " attachment=" + std::to_string(mail.m_bAttachment) +
         " textlines=" + std::to_string(GetTextPartLineCount(mail.m_MultiPartInfoArray)) + "\n";
  CString names;
  mail.GetAttachmentNamesText(names, L",");
  CString inside;
  mail.GetArchiveEntryNamesText(inside, L",");
  out += "attachments=[" + Utf8(names) + "] inside=[" + Utf8(inside) + "]\n";
  // One entry per part in array order: a lost, added or moved part changes the string even if the
  // summary and body stay equal.
  for (const CMultiPartInfo* part : mail.m_MultiPartInfoArray)
    out += "part " + Utf8(part->m_strContentType) + "/" + Utf8(part->m_strContentSubType) + " [" +
           Utf8(part->m_strBody) + "]\n";
  return out;
}

class StoredMailPartsTest : public ::testing::Test {
 protected:
  // Both runs use this, so the saved and the loading array hold an account with the same key. The
  // loaded mails are then looked for in that account's received list.
  static CMailAccount* AddAccount(CMailAccountArray& to) {
    auto* a = new CMailAccount;
    a->m_strKey = L"KEY-1";
    to.Add(a);
    return a;
  }
  CString W(const std::string& path) const { return FromUtf8(CStringA(path.c_str())); }

  // Order matters here: app comes first because ifo and del take their paths from its directory.
  // The clock's second value is the same number the test passes to SetLastSaveTime.
  RecordingAppServices app;
  TestMailModelHost model;
  CVirtualClock clock{0, 1700007200};
  std::string ifo = app.dir.file("Qulon.ifo");
  std::string del = app.dir.file("Qulon.del");
};

TEST_F(StoredMailPartsTest, EveryKindOfMailShowsAfterTheLoadWhatItShowedWhenItArrived) {
  std::string error;
  ASSERT_TRUE(CColdStore::OpenForProcess(app.dir.path(), error)) << error;
  const std::vector<std::string_view> mails = {kMixedMail, kAlternativeMail, kForwardedMail, kPlainMail};
  CMailAccountArray accounts;
  CMailAccount* account = AddAccount(accounts);
  std::vector<std::string> arrived;
  for (size_t i = 0; i < mails.size(); ++i) {
    // Each mail leaves its smart pointer and goes into the account's list as a raw pointer. Its
    // UIDL is its index, "0" to "3", so no two mails share one.
    parser_test::Parsed parsed = parser_test::Parse(mails[i]);
    CMailInfo* mail = parsed.mail.release();
    mail->m_strUIDL = CString(std::to_wstring(i).c_str());
    mail->m_pMailAccount = account;
    // Only the arriving mails get this call. The loaded ones go straight to Shown, whose getters
    // must produce the same texts without it.
    CMailTextViews(*mail).PrepareDisplayData();
    account->GetMailInfoList(kMailListReceived)->AddTail(mail);
    arrived.push_back(Shown(*mail));
  }
  // Equality alone would also hold if both sides were empty. These checks prove that the
  // ISO-2022-JP text was decoded, the name inside the zip was read and the HTML part was found.
  EXPECT_NE(arrived[0].find("テスト本文"), std::string::npos) << arrived[0];
  EXPECT_NE(arrived[0].find("inside=[memo.txt]"), std::string::npos) << arrived[0];
  EXPECT_NE(arrived[1].find("<b>bold</b>"), std::string::npos) << arrived[1];
  CDataFiles files(accounts, W(ifo), W(del), &clock);
  files.SetLastSaveTime(CTime(1700007200));
  ASSERT_TRUE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  const std::string saved = parser_test::ReadFile(ifo);

  // A second account array plays the next run: it starts with an empty account and gets its mails
  // from the file alone.
  CMailAccountArray loaded;
  CMailAccount* back = AddAccount(loaded);
  CDataFiles loader(loaded, W(ifo), W(del), &clock);
  ASSERT_TRUE(loader.LoadDataFile(kDataFileArrival, W(ifo)));
  // Comes after the load and before the first Shown, so the loaded mails are read with the cold
  // store already released.
  ReleaseColdStore();
  // This must stop the test on a mismatch, since the loop below indexes arrived by position and a
  // longer list would run past its end.
  ASSERT_EQ(back->GetMailInfoList(kMailListReceived)->GetCount(), static_cast<INT_PTR>(mails.size()));
  size_t i = 0;
  for (CObject* p : *back->GetMailInfoList(kMailListReceived)) {
    EXPECT_EQ(Shown(*static_cast<CMailInfo*>(p)), arrived[i]) << "mail " << i;
    ++i;
  }
  // What the views built is not stored: the file is written as before.
  ASSERT_TRUE(loader.SaveDataFileProc(kSaveDataArrival));
  // The second save runs after Shown has read every loaded mail, so anything the views left in a
  // stored field would change these bytes.
  EXPECT_EQ(parser_test::ReadFile(ifo), saved);
}

}  // namespace
