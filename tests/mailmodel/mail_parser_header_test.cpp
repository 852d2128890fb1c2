/*
 * Checks how raw header text turns into the fields of a parsed mail: subject, charset, content
 * type, boundaries, dates, stored header lines and attachment names. Each test builds a message as
 * a CRLF string, runs it through Parse and reads the result from the mail that comes back, with
 * text converted by Utf8 before it is compared. The RecordingAppServices object is declared first
 * in each test, so it exists before parsing starts and outlives the parsed result.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/charset.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::Utf8;

// One row of the subject table. The header holds complete CRLF-terminated fields without the blank
// line that ends a header, because the loop adds it.
struct SubjectCase {
  const char* what;
  std::string header;
  // Expected text as UTF-8 bytes, whatever charset the header used.
  std::string subject;
};

TEST(MailParserHeaderTest, SubjectTable) {
  RecordingAppServices app;
  // Repeated subjects depend on what lies between them and on encoding: adjacent ones keep the
  // second, while after a To field an encoded second is appended and a plain one replaces. In the
  // Q-encoded row, "=83e" is the two bytes 83 65, since the letter stands for itself. In the last
  // row, the blanks between encoded words vanish and each word is decoded with its own charset.
  const SubjectCase cases[] = {
      {"continuation joins without a blank", "Subject: Hello\r\n World\r\n", "HelloWorld"},
      {"two subjects in a row: the second alone", "Subject: first\r\nSubject: second\r\n", "second"},
      {"encoded second subject after another field is appended",
       "Subject: first\r\nTo: a@example.com\r\nSubject: =?UTF-8?B?5pel5pys?=\r\n", "first\xE6\x97\xA5\xE6\x9C\xAC"},
      {"plain second subject after another field replaces",
       "Subject: first\r\nTo: a@example.com\r\nSubject: second\r\n", "second"},
      {"raw UTF-8 is read as UTF-8", "Subject: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"raw Shift_JIS is read as ANSI text", "Subject: \x93\xFA\x96\x7B\r\n", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"ISO-2022-JP encoded word", "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n",
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"Q-encoded Shift_JIS", "Subject: =?Shift_JIS?Q?=83e=83X=83g?=\r\n", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"three charsets in one subject",
       "Subject: =?UTF-8?B?5pel?= =?ISO-2022-JP?B?GyRCS1wbKEI=?= =?Shift_JIS?B?jOo=?=\r\n",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.header + "\r\nbody\r\n");
    EXPECT_EQ(Utf8(parsed.mail->m_strSubject), c.subject) << c.what;
  }
}

// A blank line followed by a Subject field does not end the header here. The blank is kept as an
// entry of its own, so the stored lines are From, an empty string and Subject, three in all.
TEST(MailParserHeaderTest, SplitHeaderKeepsGoingAfterABlankLine) {
  RecordingAppServices app;
  auto parsed = Parse("From: a@example.com\r\n\r\nSubject: x\r\n\r\nbody line\r\n");
  // The blank after the colon stays in the value on this path, unlike in the subject table.
  EXPECT_EQ(Utf8(parsed.mail->m_strSubject), " x");
  EXPECT_EQ(BodyLines(*parsed.mail), (std::vector<std::string>{"body line"}));
  ASSERT_EQ(parsed.mail->m_strHeaderLines.GetSize(), 3);
  EXPECT_EQ(Utf8(parsed.mail->m_strHeaderLines[1]), "");
}

// Counterpart of the previous test: X-Mailer after the blank line does not resume the header, so
// that line becomes the first body line.
TEST(MailParserHeaderTest, BlankLineBeforeAnUnlistedFieldEndsTheHeader) {
  RecordingAppServices app;
  auto parsed = Parse("Subject: s\r\n\r\nX-Mailer: m\r\nbody\r\n");
  EXPECT_EQ(BodyLines(*parsed.mail), (std::vector<std::string>{"X-Mailer: m", "body"}));
}

TEST(MailParserHeaderTest, ContentTypeFirstOneSetsTheRecordLaterOnesOnlyFlags) {
  RecordingAppServices app;
  // The X-A field separates the two Content-Type fields, so the first is already recorded when the
  // second arrives. The second then only adds its HTML flag, leaving both flags set.
  auto apart = Parse("Content-Type: text/plain; charset=iso-2022-jp\r\nX-A: b\r\nContent-Type: text/html\r\n\r\nx\r\n");
  EXPECT_EQ(Utf8(apart.mail->m_strContentSubType), "plain");
  EXPECT_EQ(Utf8(apart.mail->m_strCharSet), "iso-2022-jp");
  EXPECT_EQ(apart.mail->m_uCharSet, kCodePageIso2022Jp);
  EXPECT_TRUE(apart.mail->m_bTextPlain);
  EXPECT_TRUE(apart.mail->m_bTextHtml);

  // With nothing between them, the second field takes the place of the first, as with adjacent
  // subjects, so no trace of text/plain remains.
  auto inARow = Parse("Content-Type: text/plain\r\nContent-Type: text/html\r\n\r\nx\r\n");
  EXPECT_EQ(Utf8(inARow.mail->m_strContentSubType), "html");
  EXPECT_FALSE(inARow.mail->m_bTextPlain);
  EXPECT_TRUE(inARow.mail->m_bTextHtml);
}

TEST(MailParserHeaderTest, MultipartHeaderGivesTheBoundaries) {
  RecordingAppServices app;
  // The boundary parameter sits on a tab-folded line, so the continuation must be joined before it
  // can be found. The stored strings already carry the dashes: b1 becomes --b1 and --b1--, ready
  // to compare with body lines.
  auto parsed = Parse("Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n--b1\r\n\r\nx\r\n--b1--\r\n");
  EXPECT_TRUE(parsed.mail->m_bMultiPart);
  EXPECT_EQ(parsed.mail->Extras().m_strBoundary, "--b1");
  EXPECT_EQ(parsed.mail->Extras().m_strBoundaryEnd, "--b1--");
}

TEST(MailParserHeaderTest, MessageIdOnlyWhenAsked) {
  RecordingAppServices app;
  const std::string mail = "Message-ID: <id.1@example.com>\r\nSubject: s\r\n\r\nx\r\n";
  // The second argument of Parse asks for the Message-ID; without it m_strUIDL stays empty even
  // though the field is present.
  EXPECT_EQ(Utf8(Parse(mail, true).mail->m_strUIDL), "<id.1@example.com>");
  EXPECT_EQ(Utf8(Parse(mail, false).mail->m_strUIDL), "");
}

TEST(MailParserHeaderTest, CharsetNameFromTheSubjectWhenNoneIsDeclared) {
  RecordingAppServices app;
  auto japanese = Parse("Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIJEckOSEjGyhC?=\r\nContent-Type: text/plain\r\n\r\nx\r\n");
  // The name becomes the Shift_JIS one although the subject was encoded as ISO-2022-JP, and the
  // numeric code page stays 0 because only the name is filled in.
  EXPECT_EQ(Utf8(japanese.mail->m_strCharSet), GetCharsetName(kCodePageShiftJis));
  EXPECT_EQ(japanese.mail->m_uCharSet, 0u);
  auto ascii = Parse("Subject: hello\r\nContent-Type: text/plain\r\n\r\nx\r\n");
  EXPECT_EQ(Utf8(ascii.mail->m_strCharSet), GetCharsetName(kCodePageUsAscii));
  // With neither a declared charset nor a subject there is nothing to derive a name from.
  auto none = Parse("Content-Type: text/plain\r\n\r\nx\r\n");
  EXPECT_EQ(Utf8(none.mail->m_strCharSet), "");
}

TEST(MailParserHeaderTest, DateFromDateOrTheNewestReceived) {
  RecordingAppServices app;
  // 2024-01-01 12:00:00 UTC, and a folded Date joined with a blank.
  auto dateOnly = Parse("Date: Mon, 1 Jan 2024\r\n 12:00:00 +0000\r\n\r\nx\r\n");
  EXPECT_EQ(dateOnly.mail->m_tDate.GetTime(), 1704110400);
  auto both = Parse(
      "Received: from mx.example.com (mx.example.com [192.0.2.1])\r\n\tby in.example.net; Tue, 2 Jan 2024 00:00:00 "
      "+0000\r\nReceived: from a.example.org ([198.51.100.7]) by mx.example.com; Mon, 1 Jan 2024 23:00:00 "
      "+0000\r\nDate: Mon, 1 Jan 2024 12:00:00 +0000\r\n\r\nx\r\n");
  // The result is 2 Jan 2024 00:00:00 UTC, from the upper Received field. It wins over the lower
  // one, an hour older, and over Date, twelve hours older.
  EXPECT_EQ(both.mail->m_tDate.GetTime(), 1704153600);
  // The host comes from the lower Received field, so time and host are taken from different
  // fields.
  EXPECT_NE(Utf8(both.mail->m_strReceivedHost).find("198.51.100.7"), std::string::npos);
}

TEST(MailParserHeaderTest, HeaderWithoutBodyEndsAtTheList) {
  RecordingAppServices app;
  auto parsed = Parse("From: a@example.com\r\nSubject: only a header");
  EXPECT_EQ(Utf8(parsed.mail->m_strSubject), "only a header");
  // The final dot is stored as a third header line because no blank line came before it, and the
  // body is then a single empty line.
  ASSERT_EQ(parsed.mail->m_strHeaderLines.GetSize(), 3);
  EXPECT_EQ(Utf8(parsed.mail->m_strHeaderLines[2]), ".");
  EXPECT_EQ(BodyLines(*parsed.mail), (std::vector<std::string>{""}));
}

TEST(MailParserHeaderTest, LastFieldIsFinishedWithoutTheFinalDot) {
  RecordingAppServices app;
  // The third argument leaves out the final dot, so the Subject value must be completed when input
  // simply stops.
  auto parsed = Parse("From: a@example.com\r\nSubject: cut", false, false);
  EXPECT_EQ(Utf8(parsed.mail->m_strSubject), "cut");
}

TEST(MailParserHeaderTest, EightBitHeaderLinesAreStoredReadable) {
  RecordingAppServices app;
  // The encoding is judged line by line: From is raw UTF-8 and X-Note is raw Shift_JIS, yet both
  // are stored readable. The letters within the Shift_JIS bytes are written as escapes, since an
  // "e" right after \x83 would be read as another hex digit.
  auto parsed = Parse("From: \xE5\xB1\xB1\xE7\x94\xB0 <y@example.jp>\r\nX-Note: \x83\x65\x83\x58\x83\x67\r\n\r\nx\r\n");
  EXPECT_EQ(Utf8(parsed.mail->m_strFrom), "\xE5\xB1\xB1\xE7\x94\xB0 <y@example.jp>");
  ASSERT_EQ(parsed.mail->m_strHeaderLines.GetSize(), 2);
  EXPECT_EQ(Utf8(parsed.mail->m_strHeaderLines[0]), "From: \xE5\xB1\xB1\xE7\x94\xB0 <y@example.jp>");
  EXPECT_EQ(Utf8(parsed.mail->m_strHeaderLines[1]), "X-Note: \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
}

TEST(MailParserHeaderTest, TopLevelNameRegistersAnAttachment) {
  RecordingAppServices app;
  auto parsed = Parse(
      "Content-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n");
  // The size is asserted before indexing, so a missing entry stops the test instead of reading
  // past the end.
  ASSERT_EQ(parsed.mail->Extras().m_strAttachmentFileNames.GetSize(), 1);
  EXPECT_EQ(Utf8(parsed.mail->Extras().m_strAttachmentFileNames[0]), "report.pdf");
  ASSERT_EQ(parsed.mail->Extras().m_AttachmentFileArray.GetSize(), 1);
  // The two lists hold different forms of the name: the first has the bare file name, while this
  // entry keeps it quoted behind a "/;filename=" prefix.
  EXPECT_EQ(Utf8(parsed.mail->Extras().m_AttachmentFileArray[0]->m_strName), "/;filename=\"report.pdf\"");
}

}  // namespace
