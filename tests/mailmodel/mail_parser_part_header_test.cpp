// Part headers and attachments in the body parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/attachment_file.h"
#include "mailmodel/mail_parser_easy.h"
#include "mailmodel/multi_part_info.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::Utf8;
using Lines = std::vector<std::string>;

// Ends inside an open text part, so each test goes on with its own "--b" line. That text part is
// entry 0 of the part list and the part under test is entry 1.
const char kHead[] = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";

// Ends with a line end, so a boundary line can follow directly. The tests below expect two entries
// in it, inner/readme.txt and data.csv.
const char kZipBase64[] =
    "UEsDBBQAAAAAAHZTj12GphA2BQAAAAUAAAAQAAAAaW5uZXIvcmVhZG1lLnR4dGhlbGxvUEsDBBQA\r\n"
    "AAAAAHZTj12bbA4rAwAAAAMAAAAIAAAAZGF0YS5jc3YxLDJQSwECFAMUAAAAAAB2U49dhqYQNgUA\r\n"
    "AAAFAAAAEAAAAAAAAAAAAAAAgAEAAAAAaW5uZXIvcmVhZG1lLnR4dFBLAQIUAxQAAAAAAHZTj12b\r\n"
    "bA4rAwAAAAMAAAAIAAAAAAAAAAAAAACAATMAAABkYXRhLmNzdlBLBQYAAAAAAgACAHQAAABcAAAA\r\n"
    "AAA=\r\n";

// One attachment part and what the record should hold after it. The part has no boundary lines, as
// the test loop puts them around it. Both lists are empty when the part is not to be registered.
struct AttachmentCase {
  const char* what;
  std::string part;  // from its header to its last body line
  Lines names;
  // The form is type/subtype, then encoding, charset and file name in this order, each left out
  // when the part does not give it. The file name stands in quotes even where the header had none.
  Lines descriptors;
};

// Checks which parts count as attachments and under which name. An inline image with a file name
// counts, an inline text part does not, and an embedded message counts even without a name, as
// "noname". Of two names the fuller one wins: "quarterly" is the beginning of
// "quarterly-report.pdf" and gives way to it. The RFC 2231 pieces are joined by number, and the
// charset given in piece 0 holds for piece 1 as well.
TEST(MailParserPartHeaderTest, AttachmentTable) {
  RecordingAppServices app;
  const AttachmentCase cases[] = {
      {"octet-stream attachment with a file name",
       "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
       "Content-Disposition: attachment; filename=\"a.zip\"\r\n\r\nAAAA\r\n",
       {"a.zip"},
       {"application/octet-stream;encoding=base64;filename=\"a.zip\""}},
      {"inline image with a file name", "Content-Type: image/png\r\nContent-Disposition: inline; filename=p.png\r\n\r\nx\r\n",
       {"p.png"},
       {"image/png;filename=\"p.png\""}},
      {"inline text is no attachment", "Content-Type: text/plain\r\nContent-Disposition: inline; filename=t.txt\r\n\r\nx\r\n",
       {},
       {}},
      {"a truncated file name gives way to the longer name",
       "Content-Type: application/pdf; name=\"quarterly-report.pdf\"\r\n"
       "Content-Disposition: attachment; filename=\"quarterly\"\r\n\r\nx\r\n",
       {"quarterly-report.pdf"},
       {"application/pdf;filename=\"quarterly-report.pdf\""}},
      {"RFC 2231 pieces folded over lines",
       "Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n"
       " filename*0*=UTF-8''%E6%97%A5%E6%9C%AC;\r\n filename*1*=%E8%AA%9E.txt\r\n\r\nx\r\n",
       {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
       {"application/octet-stream;filename=\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt\""}},
      {"charset and encoding in the descriptor",
       "Content-Type: text/csv; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
       "Content-Disposition: attachment; filename=d.csv\r\n\r\n1,2\r\n",
       {"d.csv"},
       {"text/csv;encoding=8bit;charset=utf-8;filename=\"d.csv\""}},
      {"embedded message without a name", "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nx\r\n",
       {"noname"},
       {"message/rfc822;filename=\"noname\""}},
      {"embedded message named by its disposition is registered once",
       "Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"fwd.eml\"\r\n\r\nSubject: inner\r\n",
       {"fwd.eml"},
       {"message/rfc822;filename=\"fwd.eml\""}},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(std::string(kHead) + "--b\r\n" + c.part + "--b--\r\n");
    const CMailInfo& mail = *parsed.mail;
    Lines names;
    for (const CString& name : mail.Extras().m_strAttachmentFileNames) names.push_back(Utf8(name));
    Lines descriptors;
    for (const CAttachmentFile* file : mail.Extras().m_AttachmentFileArray)
      descriptors.push_back(Utf8(file->m_strName));
    // Whole lists are compared, so a part registered twice fails here as well as a wrong name.
    // That is what the fwd.eml case relies on.
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(descriptors, c.descriptors) << c.what;
  }
}

TEST(MailParserPartHeaderTest, ZipEntriesAreListedWhenTheNextPartBegins) {
  RecordingAppServices app;
  // The archive is the last part in one run and followed by a text part in the other. Both the
  // next boundary and the closing one must complete the listing.
  for (const char* after : {"--b\r\nContent-Type: text/plain\r\n\r\nafter\r\n--b--\r\n", "--b--\r\n"}) {
    auto parsed = Parse(std::string(kHead) +
                        "--b\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment; filename=\"files.zip\"\r\n\r\n" +
                        kZipBase64 + after);
    const CMailInfo& mail = *parsed.mail;
    Lines entries;
    for (const CString& name : mail.Extras().m_strArchiveFileNames) entries.push_back(Utf8(name));
    EXPECT_EQ(entries, (Lines{"inner/readme.txt", "data.csv"})) << after;
    // One owner for each entry; the size is asserted first because the next line indexes the
    // array.
    ASSERT_EQ(mail.Extras().m_nArchiveFileOwners.GetSize(), 2);
    // The owner is a position in the attachment names, and files.zip is the first of them.
    EXPECT_EQ(mail.Extras().m_nArchiveFileOwners[0], 0);
  }
}

// The second archive has a disposition but no name, so it adds nothing to the attachment names.
// Its entries would have no position of their own to point to, and taking the last name would put
// them under files.zip.
TEST(MailParserPartHeaderTest, NamelessArchiveIsNotListedUnderTheNameBeforeIt) {
  RecordingAppServices app;
  auto parsed = Parse(std::string(kHead) +
                      "--b\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"files.zip\"\r\n\r\n" +
                      kZipBase64 +
                      "--b\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment\r\n\r\n" +
                      kZipBase64 + "--b--\r\n");
  const CMailInfo& mail = *parsed.mail;
  ASSERT_EQ(mail.Extras().m_strAttachmentFileNames.GetSize(), 1);
  // Two entries come from files.zip. Four would mean that the nameless archive was listed as well.
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames.GetSize(), 2);
}

TEST(MailParserPartHeaderTest, WordDocumentWithAMacroProjectIsMarked) {
  RecordingAppServices app;
  auto parsed = Parse(std::string(kHead) +
                      "--b\r\nContent-Type: application/msword\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"m.docm\"\r\n\r\n"
                      "UEsDBCB3b3JkL3ZiYVByb2plY3QuYmluIGp1bms=\r\n--b--\r\n");
  ASSERT_EQ(parsed.mail->Extras().m_strAttachmentFileNames.GetSize(), 1);
  // The mark is a "!" added to the stored name itself, so code that reads the attachment names
  // must reckon with it.
  EXPECT_EQ(Utf8(parsed.mail->Extras().m_strAttachmentFileNames[0]), "m.docm!");
}

TEST(MailParserPartHeaderTest, NotBase64OrNotApplicationIsNeverLookedInto) {
  RecordingAppServices app;
  // Encoding, file name and content are those of the archive that is listed above. Just the type
  // differs, image in place of application, so the type alone keeps the part closed.
  auto image = Parse(std::string(kHead) +
                     "--b\r\nContent-Type: image/zip\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Disposition: attachment; filename=\"files.zip\"\r\n\r\n" +
                     kZipBase64 + "--b--\r\n");
  EXPECT_EQ(image.mail->Extras().m_strArchiveFileNames.GetSize(), 0);
}

TEST(MailParserPartHeaderTest, FoldedEncodedNameBecomesOneReadableLineWithEveryParameter) {
  RecordingAppServices app;
  auto parsed = Parse(std::string(kHead) +
                      "--b\r\nContent-Type: application/octet-stream;\r\n"
                      "\tname=\"=?UTF-8?B?5pel5pys6KqeLnBkZg==?=\"\r\n"
                      "\tx-extra=kept\r\n"
                      "Content-Disposition: attachment\r\n\r\nAAAA\r\n--b--\r\n");
  const Lines lines = BodyLines(*parsed.mail);
  // The first line of the field stays as it was. The two folded lines after it become one, with
  // the name decoded and the second tab kept between the parameters. Dropping the second line
  // would lose x-extra.
  const Lines expected = {"Content-Type: application/octet-stream;",
                          "\tname=\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.pdf\"\tx-extra=kept",
                          "Content-Disposition: attachment"};
  // Looks for the three lines in a row, so a line left over between them fails the test too.
  auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
  EXPECT_NE(at, lines.end()) << "body lines do not hold the merged field";
  ASSERT_EQ(parsed.mail->Extras().m_strAttachmentFileNames.GetSize(), 1);
  EXPECT_EQ(Utf8(parsed.mail->Extras().m_strAttachmentFileNames[0]), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.pdf");

  // A later re-parse of the stored lines sees both parameters.
  parsed.mail->m_MultiPartInfoArray.DeleteAll();
  // Works from the stored body lines alone, after the parts were emptied. Two parts again, the
  // text and the attachment, show that the rewritten field can still be read.
  parsed.mail->m_MultiPartInfoArray.ParseMailInfoEasy();
  ASSERT_EQ(parsed.mail->m_MultiPartInfoArray.GetSize(), 2);
}

TEST(MailParserPartHeaderTest, ContentIdAndLocation) {
  RecordingAppServices app;
  auto parsed = Parse(std::string(kHead) +
                      "--b\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-ID: <logo.1@example.com>\r\nContent-Location: http://example.com/logo.gif\r\n\r\n"
                      "R0lGODlh\r\n--b--\r\n");
  const CMultiPartInfoArray& parts = parsed.mail->m_MultiPartInfoArray;
  ASSERT_EQ(parts.GetSize(), 2);
  // Stored without the angle brackets of the header, which is also the form the lookup below
  // takes.
  EXPECT_EQ(Utf8(parts[1]->m_strContentID), "logo.1@example.com");
  EXPECT_TRUE(parts[1]->m_bImage);
  // The body stays in its base64 form and carries no line end, unlike a text body, which keeps its
  // own.
  EXPECT_EQ(Utf8(parts[1]->m_strBody), "R0lGODlh");
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"logo.1@example.com"), parts[1]);
}

TEST(MailParserPartHeaderTest, AttachmentStartLineIsTheBoundaryOfTheFirstNonTextDisposition) {
  RecordingAppServices app;
  auto parsed = Parse(std::string(kHead) +
                      "--b\r\nContent-Type: text/plain\r\nContent-Disposition: inline\r\n\r\nt\r\n"
                      "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=x.pdf\r\n\r\n"
                      "AAAA\r\n--b--\r\n");
  const Lines lines = BodyLines(*parsed.mail);
  // Asserted because the value is used as an index below, and -1 stands for no attachment section.
  ASSERT_GE(parsed.mail->m_nAttachmentLineIdx, 0);
  EXPECT_EQ(lines[parsed.mail->m_nAttachmentLineIdx], "--b");
  EXPECT_EQ(lines[parsed.mail->m_nAttachmentLineIdx + 1], "Content-Type: application/pdf");
}

}  // namespace
