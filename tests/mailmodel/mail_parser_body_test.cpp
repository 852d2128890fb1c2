/*
 * Whole mails written as string literals go through Parse or ParseStream, and the tests check the
 * resulting record: body lines, parts, attachments, extracted HTML text and HTML line range. Many
 * of the mails have damaged or unusual multipart structure, where the parser must decide which
 * boundary ends which level. Each test creates a RecordingAppServices before it parses, and
 * several read its system log to see which way the parser went. Being declared first, that object
 * also outlives the parsed result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/attachment_file.h"
#include "mailmodel/multi_part_info.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::Utf8;
using Lines = std::vector<std::string>;

const char kAlternative[] =
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "plain text\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<html><body>\r\n"
    "<p>html text</p>\r\n"
    "</body></html>\r\n"
    "--alt--\r\n";

TEST(MailParserBodyTest, AlternativeGivesTwoPartsAndTheHtmlLines) {
  RecordingAppServices app;
  auto parsed = Parse(kAlternative);
  const CMailInfo& mail = *parsed.mail;
  EXPECT_EQ(BodyLines(mail), (Lines{"--alt", "Content-Type: text/plain; charset=us-ascii", "", "plain text", "--alt",
                                    "Content-Type: text/html; charset=us-ascii", "", "<html><body>",
                                    "<p>html text</p>", "</body></html>", "--alt--"}));
  ASSERT_EQ(mail.m_MultiPartInfoArray.GetSize(), 2);
  EXPECT_EQ(mail.m_MultiPartInfoArray.m_nTextPartIndex, 0);
  EXPECT_EQ(mail.m_MultiPartInfoArray.m_nHtmlPartIndex, 1);
  EXPECT_EQ(mail.m_nHtmlStartLine, 7);
  EXPECT_EQ(mail.m_nHtmlEndLine, 9);
  EXPECT_TRUE(mail.m_bTextPlain);
  EXPECT_TRUE(mail.m_bTextHtml);
  const CMultiPartInfo& text = *mail.m_MultiPartInfoArray[0];
  EXPECT_EQ(Utf8(text.m_strBody), "plain text\r\n");
  EXPECT_EQ(text.m_nBodyLineCount, 1);
  // Ten characters and the CRLF make 12 bytes: the line end belongs to the part's body and is
  // counted.
  EXPECT_EQ(text.m_nBodyBytes, 12);
  EXPECT_EQ(Utf8(mail.Extras().m_strHtmlText), "html text");
}

TEST(MailParserBodyTest, OuterEndBoundaryClosesTheInnerLevel) {
  RecordingAppServices app;
  // The inner level is opened by --in, but --in-- never comes; --out-- arrives with both levels
  // open and must end the HTML part too. The multipart/alternative container gets no entry of its
  // own, which is why only two parts are expected.
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
      "--out\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n"
      "--in\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
      "--in\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n"
      "--out--\r\n");
  const CMailInfo& mail = *parsed.mail;
  ASSERT_EQ(mail.m_MultiPartInfoArray.GetSize(), 2);
  EXPECT_EQ(Utf8(mail.m_MultiPartInfoArray[0]->m_strContentSubType), "plain");
  EXPECT_EQ(Utf8(mail.m_MultiPartInfoArray[1]->m_strContentSubType), "html");
  // The count in the message is the number of open levels the boundary passed over to reach its
  // own, here just the inner one.
  EXPECT_NE(app.LogBytes(AppLog::System)
                .find("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (1 level skipped)"),
            std::string::npos);
  EXPECT_EQ(Utf8(mail.Extras().m_strHtmlText), "html");
}

// One row of the boundary table. Only the body of the first part is compared, and the text in what
// is printed when a check fails.
struct BoundaryCase {
  const char* what;
  std::string mail;
  int parts;
  std::string firstPartBody;
};

TEST(MailParserBodyTest, BoundaryRecognitionTable) {
  RecordingAppServices app;
  const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  // In the first row the two blanks after --b spoil the match, so that line stays in the body. The
  // second and third rows hinge on the field before the repeated boundary: after Content-Type the
  // line is swallowed by the header and one part results, while after X-Custom it counts, so the
  // first part ends with an empty body and a second one begins.
  const BoundaryCase cases[] = {
      {"trailing blanks make an ordinary line",
       head + "--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b  \r\ntwo\r\n--b--\r\n", 1, "one\r\n--b  \r\ntwo\r\n"},
      {"directly after a part-header field the boundary is a header line",
       head + "--b\r\nContent-Type: text/plain\r\n--b\r\nContent-Type: text/html\r\n\r\nx\r\n--b--\r\n", 1, "x\r\n"},
      {"after an unrecognised field it is a boundary",
       head + "--b\r\nX-Custom: 1\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n", 2, ""},
      {"blank lines before the first header line do not end the header",
       head + "--b\r\n\r\n\r\nContent-Type: text/plain\r\n\r\nbody\r\n--b--\r\n", 1, "body\r\n"},
      {"dot-stuffed lines lose one dot", head + "--b\r\nContent-Type: text/plain\r\n\r\n.leading dot\r\n--b--\r\n", 1,
       ".leading dot\r\n"},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.mail);
    const CMultiPartInfoArray& parts = parsed.mail->m_MultiPartInfoArray;
    // The ASSERT leaves the test function at the first wrong count, before parts[0] could be read
    // from an empty array; the remaining rows are then not run.
    ASSERT_EQ(parts.GetSize(), c.parts) << c.what;
    EXPECT_EQ(Utf8(parts[0]->m_strBody), c.firstPartBody) << c.what;
  }
}

TEST(MailParserBodyTest, EndBoundaryRightAfterThePartHeaderIsDiscarded) {
  RecordingAppServices app;
  // The end boundary follows the blank line directly, so the part has no body line and is thrown
  // away. Compare the X-Custom row of the table above, where an ordinary boundary ends the part
  // inside its header and it is kept with an empty body.
  auto parsed = Parse("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n--b--\r\n");
  EXPECT_EQ(parsed.mail->m_MultiPartInfoArray.GetSize(), 0);
  EXPECT_NE(app.LogBytes(AppLog::System).find("*** NO END BOUNDARY : pMultiPartInfo("), std::string::npos);
  EXPECT_NE(app.LogBytes(AppLog::System).find("=>DISCARD"), std::string::npos);
  // The discarded part was the text part: no index may name it.
  EXPECT_EQ(parsed.mail->m_MultiPartInfoArray.m_nTextPartIndex, -1);
  EXPECT_FALSE(parsed.mail->m_bTextPlain);

  // For an HTML part more has to be undone: index, flag, line range and extracted text must all
  // read as if the part had never begun.
  auto html = Parse("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n--b--\r\n");
  EXPECT_EQ(html.mail->m_MultiPartInfoArray.m_nHtmlPartIndex, -1);
  EXPECT_FALSE(html.mail->m_bTextHtml);
  EXPECT_EQ(html.mail->m_nHtmlStartLine, -1);
  EXPECT_EQ(Utf8(html.mail->Extras().m_strHtmlText), "");
}

TEST(MailParserBodyTest, OuterBoundaryWhileAnInnerLevelIsOpenClosesIt) {
  RecordingAppServices app;
  // The inner end boundary is missing; the attachment after it must not
  // disappear into the HTML part.
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
      "--out\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n"
      "--in\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
      "--in\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n"
      "--out\r\nContent-Type: application/x-msdownload\r\nContent-Disposition: attachment; filename=\"run.exe\"\r\n"
      "\r\nTVqQ\r\n--out--\r\n");
  const CMailInfo& mail = *parsed.mail;
  // If the outer boundary were missed, this count would be 0 and the attachment's header and data
  // would be lines of the HTML body.
  ASSERT_EQ(mail.Extras().m_strAttachmentFileNames.GetSize(), 1);
  EXPECT_EQ(Utf8(mail.Extras().m_strAttachmentFileNames[0]), "run.exe");
  // An attachment is a part as well: plain text, HTML and run.exe make 3.
  ASSERT_EQ(mail.m_MultiPartInfoArray.GetSize(), 3);
  EXPECT_EQ(Utf8(mail.m_MultiPartInfoArray[1]->m_strBody), "<b>html</b>\r\n");
  EXPECT_EQ(Utf8(mail.Extras().m_strHtmlText), "html");
  EXPECT_NE(app.LogBytes(AppLog::System)
                .find("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (1 level skipped)"),
            std::string::npos);
}

TEST(MailParserBodyTest, PartCutByTheEndOfTheMailKeepsAllItsLines) {
  RecordingAppServices app;
  // What TOP returns: the body stops inside the part.
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n");
  // TOP is the POP3 command that returns the header and a limited number of body lines, so a
  // missing end boundary is normal for such a mail. The open part is therefore stored when the
  // input ends, and the log shows =>ADD instead of =>DISCARD.
  const CMultiPartInfoArray& parts = parsed.mail->m_MultiPartInfoArray;
  ASSERT_EQ(parts.GetSize(), 1);
  EXPECT_EQ(Utf8(parts[0]->m_strBody), "line 1\r\nline 2\r\n");
  EXPECT_EQ(parts[0]->m_nBodyLineCount, 2);
  EXPECT_NE(app.LogBytes(AppLog::System).find("=>ADD"), std::string::npos);
}

// A text attachment early in a large mail gets its lines, and the record
// the mail keeps holds no room meant for the rest of the mail.
TEST(MailParserBodyTest, EarlyTextAttachmentKeepsItsLinesAndNoSpareRoom) {
  RecordingAppServices app;
  std::string mail =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
      "first\r\nsecond\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  // Each line takes 74 bytes with its CRLF, so 370,000 bytes follow the tiny attachment. Room
  // reserved in proportion to the rest of the mail would stand out clearly.
  for (int i = 0; i < 5000; ++i) mail += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\r\n";
  mail += "--b--\r\n";
  // The first size, 16,777,216, is larger than the whole mail, while a size of 7 is shorter than
  // the boundary and header lines. The stored lines must be the same for both.
  for (const size_t piece : {size_t{1} << 24, size_t{7}}) {
    auto parsed = parser_test::ParseStream(mail, {piece});
    const CAttachmentFileArray& files = parsed.mail->Extras().m_AttachmentFileArray;
    ASSERT_GE(files.GetSize(), 1) << piece;
    const CAttachmentFile& file = *files[0];
    ASSERT_EQ(file.GetSize(), 2) << piece;
    EXPECT_EQ(file[0], "first") << piece;
    EXPECT_EQ(file[1], "second") << piece;
    // For 2 lines the limit is 20, which allows for growth in steps but not for a reserve of
    // thousands of lines.
    EXPECT_LE(file.GetCapacity(), 2 * file.GetSize() + 16) << piece;
  }
}

// One that no boundary closes, whose first line is short and the rest long,
// keeps no room its first line made it expect either.
TEST(MailParserBodyTest, UnclosedTextAttachmentKeepsNoSpareRoom) {
  RecordingAppServices app;
  std::string mail =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
      "a\r\n";
  // Judged by the 3 bytes of the first line, the 50,020 bytes added here would hold more than
  // 16,000 lines, yet they hold 10.
  for (int i = 0; i < 10; ++i) mail += std::string(5000, 'x') + "\r\n";
  auto parsed = parser_test::ParseStream(mail, {size_t{1} << 24});
  const CAttachmentFileArray& files = parsed.mail->Extras().m_AttachmentFileArray;
  ASSERT_GE(files.GetSize(), 1);
  const CAttachmentFile& file = *files[0];
  ASSERT_GE(file.GetSize(), 10);
  EXPECT_EQ(file[0], "a");
  // With all 11 lines stored the limit is 38.
  EXPECT_LE(file.GetCapacity(), 2 * file.GetSize() + 16);
}

TEST(MailParserBodyTest, PreambleStandsInTheBodyLinesDecoded) {
  RecordingAppServices app;
  // The escaped bytes are two characters in UTF-8, the charset named in the top header. They stand
  // before the first boundary and the epilogue after the last, so neither belongs to a part, but
  // both must appear among the body lines.
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"b\"; charset=utf-8\r\n\r\n"
      "\xE5\x89\x8D\xE6\x96\x87\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\nepilogue\r\n");
  const Lines lines = BodyLines(*parsed.mail);
  // With two lines or more, the first and the last checked below cannot be the same one.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\xE5\x89\x8D\xE6\x96\x87");
  EXPECT_EQ(lines.back(), "epilogue");
}

TEST(MailParserBodyTest, MultipartWithoutBoundaryIsAllPreamble) {
  RecordingAppServices app;
  // Without a boundary parameter there is nothing to compare --x with, so it and the field under
  // it stay ordinary body text and no part is made.
  auto parsed = Parse("Content-Type: multipart/mixed\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\nhello\r\n");
  EXPECT_EQ(parsed.mail->m_MultiPartInfoArray.GetSize(), 0);
  EXPECT_EQ(BodyLines(*parsed.mail), (Lines{"--x", "Content-Type: text/plain", "", "hello"}));
}

TEST(MailParserBodyTest, EndBoundaryWithNoLevelOpenEndsThePartOnce) {
  RecordingAppServices app;
  // The nested boundary never opens a level, so its end boundary pops the
  // outer level; the outer end boundary then finds no level open.
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
      "--out\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n"
      "x\r\n--in--\r\n--out\r\nContent-Type: text/plain\r\n\r\ntext\r\n--out--\r\n"
      "after 1\r\nafter 2\r\nafter 3\r\n");
  const CMultiPartInfoArray& parts = parsed.mail->m_MultiPartInfoArray;
  ASSERT_EQ(parts.GetSize(), 1);
  EXPECT_EQ(Utf8(parts[0]->m_strBody), "text\r\n");
  // The three lines after the outer end boundary must not be added: the part was closed with the
  // one line it had.
  EXPECT_EQ(parts[0]->m_nBodyLineCount, 1);
}

TEST(MailParserBodyTest, SinglePartHtmlGetsItsLinesAndText) {
  RecordingAppServices app;
  auto parsed = Parse("Content-Type: text/html\r\n\r\n<b>Hi</b>\r\n<i>there</i>\r\n");
  EXPECT_EQ(parsed.mail->m_nHtmlStartLine, 0);
  EXPECT_EQ(parsed.mail->m_nHtmlEndLine, 1);
  EXPECT_EQ(Utf8(parsed.mail->Extras().m_strHtmlText), "Hi there");
}

TEST(MailParserBodyTest, FinalDotAddsNoLineAndTheListWithoutItOneEmptyLine) {
  RecordingAppServices app;
  EXPECT_EQ(BodyLines(*Parse("Subject: s\r\n\r\nbody\r\n").mail), (Lines{"body"}));
  // The mail text is the same as in the call above; only the two extra arguments differ, and the
  // list gains an empty last line. In both calls the parsed mail is a temporary that lives until
  // the end of the statement, long enough for the comparison.
  EXPECT_EQ(BodyLines(*Parse("Subject: s\r\n\r\nbody\r\n", false, false).mail), (Lines{"body", ""}));
}

}  // namespace
