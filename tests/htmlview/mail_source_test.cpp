/*
 * Checks how pictures inside a mail get from its record into its page. A CMailInfo is filled line
 * by line, CHtmlMailSource finds a part in it by Content-ID, and CHtmlTreatment, which reaches the
 * source through m_pMailInfo, writes that part into the page as a data: address. The source looks
 * for the parts once and keeps the outcome, so a record has to be complete before the first
 * lookup.
 */
#include <gtest/gtest.h>

#include "htmlview/html_mail_source.h"
#include "htmlview/html_treatment.h"
#include "mailmodel/mail_info.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

TEST(HtmlMailSource, ContentIdImagesOfTheRecordAreInlined) {
  RecordingAppServices app;
  TestMailModelHost host;
  CMailInfo mail;
  mail.m_strFromAddress = L"news@shop.example";
  mail.m_strHeaderLines.Add(L"Content-Type: multipart/related; boundary=\"b\"");
  mail.m_strContentType = L"multipart";
  mail.m_bMultiPart = TRUE;
  for (const wchar_t* line :
       {L"--b", L"Content-Type: text/html", L"", L"<img src=\"cid:logo@x\">", L"--b", L"Content-Type: image/png",
        L"Content-Transfer-Encoding: base64", L"Content-ID: <logo@x>", L"", L"iVBORw0K", L"GgoAAAAN", L"--b",
        L"Content-Type: image/gif", L"Content-Transfer-Encoding: 7bit", L"Content-ID: <plain@x>", L"", L"GIF89a",
        L"--b--"}) {
    mail.m_strBodyLines.Add(line);
  }
  CHtmlMailSource source(mail);
  EXPECT_EQ(L"news@shop.example", source.GetSenderAddress());
  std::wstring type, subType;
  std::string base64;
  // The id is given without the angle brackets that its header line has.
  ASSERT_TRUE(source.FindContentIdPart(L"logo@x", type, subType, base64));
  EXPECT_EQ(L"image", type);
  EXPECT_EQ(L"png", subType);
  EXPECT_NE(std::string::npos, base64.find("GgoAAAAN"));
  EXPECT_FALSE(source.FindContentIdPart(L"plain@x", type, subType, base64));  // not Base64
  EXPECT_FALSE(source.FindContentIdPart(L"none@x", type, subType, base64));

  // A single-part mail has no parts: they are looked for once per source,
  // not with the whole mail read again for each address of its page.
  CMailInfo single;
  single.m_strHeaderLines.Add(L"Content-Type: text/html");
  single.m_strBodyLines.Add(L"<img src=\"cid:a@x\"><img src=\"cid:b@x\">");
  CHtmlMailSource singleSource(single);
  EXPECT_FALSE(singleSource.FindContentIdPart(L"a@x", type, subType, base64));
  for (const wchar_t* line : {L"--b", L"Content-Type: image/png", L"Content-Transfer-Encoding: base64",
                              L"Content-ID: <b@x>", L"", L"iVBORw0K", L"--b--"})
    single.m_strBodyLines.Add(line);
  // The record now has a boundary and a part b@x that a fresh reading could find, so the failed
  // lookup below shows that the first outcome was kept.
  single.EditExtras().m_strBoundary = "b";
  EXPECT_FALSE(singleSource.FindContentIdPart(L"b@x", type, subType, base64));  // not read again

  CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  t.m_pMailInfo = &source;
  std::wstring out;
  t.ReplaceCidImgFromString(L"<img src=\"cid:logo@x\">", out);
  // The two Base64 lines of the body, eight characters each, have to appear joined, with no line
  // break between them.
  EXPECT_NE(std::wstring::npos, out.find(L"src=\"data:image/png;base64,iVBORw0KGgoAAAAN\""));
}

}  // namespace
