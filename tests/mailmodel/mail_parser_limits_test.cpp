// The parser's named limits, each at the limit and one past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/multi_part_info.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::ParseStream;
using parser_test::Utf8;

// A text part inside `nested` multipart parts inside the mail's own.
std::string NestedMail(int nested) {
  std::string mail = "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
  // Part i opens with the boundary of level i - 1 and declares its own. With nested = 2 the text
  // reads --b0 (declares b1), --b1 (declares b2), --b2 (the leaf).
  for (int i = 1; i <= nested; ++i) {
    mail += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
            "\"\r\n\r\n";
  }
  mail += "--b" + std::to_string(nested) + "\r\nContent-Type: text/plain\r\n\r\nleaf\r\n";
  // Closed from the innermost out, so the leaf ends at its own boundary.
  for (int i = nested; i >= 0; --i) mail += "--b" + std::to_string(i) + "--\r\n";
  return mail;
}

TEST(MailParserLimitsTest, NestingDepth) {
  RecordingAppServices app;
  // At the limit: the mail's boundary and kMaxMimeDepth - 1 nested ones.
  auto at = Parse(NestedMail(kMaxMimeDepth - 1));
  // The multipart levels are not entries of their own; the leaf is the one part.
  ASSERT_EQ(at.mail->m_MultiPartInfoArray.GetSize(), 1);
  EXPECT_EQ(Utf8(at.mail->m_MultiPartInfoArray[0]->m_strBody), "leaf\r\n");
  // Checked before the deeper mail is parsed, as that parse is expected to log this very text.
  EXPECT_EQ(app.LogBytes(AppLog::System).find("NESTING TOO DEEP"), std::string::npos);

  auto past = Parse(NestedMail(kMaxMimeDepth));
  EXPECT_EQ(past.mail->m_MultiPartInfoArray.GetSize(), 0);
  EXPECT_NE(app.LogBytes(AppLog::System).find("*** MULTIPART NESTING TOO DEEP!"), std::string::npos);
  // The part that was not opened is still there as lines.
  const auto lines = BodyLines(*past.mail);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "leaf"), lines.end());
}

TEST(MailParserLimitsTest, LineLength) {
  RecordingAppServices app;
  const std::string head = "Content-Type: text/plain\r\n\r\n";
  for (int extra : {0, 1}) {
    const std::string line(static_cast<size_t>(kMaxLineBytes + extra), 'x');
    for (bool stream : {false, true}) {
      // The cut must fall at the same byte wherever a Feed call happens to end.
      auto parsed = stream ? ParseStream(head + line + "\r\nend\r\n", {4096, 1, 65536})
                           : Parse(head + line + "\r\nend\r\n");
      const auto lines = BodyLines(*parsed.mail);
      // Extra 0 gives the long line and "end"; extra 1 gives kMaxLineBytes of x, a lone "x", then
      // "end".
      ASSERT_EQ(lines.size(), extra == 0 ? 2u : 3u) << "extra " << extra << " stream " << stream;
      EXPECT_EQ(lines[0].size(), static_cast<size_t>(kMaxLineBytes));
      if (extra) {
        EXPECT_EQ(lines[1], "x");
      }
      EXPECT_EQ(lines.back(), "end");
    }
  }
  EXPECT_NE(app.LogBytes(AppLog::System).find("pieces (longer than"), std::string::npos);
}

TEST(MailParserLimitsTest, LongQuotedPrintableLineIsNotCutInsideAnEscape) {
  RecordingAppServices app;
  // "=41" ("A") straddles the limit.
  std::string line(static_cast<size_t>(kMaxLineBytes - 1), 'x');
  // The "=" is the last byte within the limit and "41" lies past it. A cut there would leave a
  // trailing "=", which quoted-printable reads as a soft line break, and "41tail" as plain text.
  line += "=41tail";
  auto parsed = Parse("Content-Transfer-Encoding: quoted-printable\r\n\r\n" + line + "\r\n");
  std::string joined;
  // Joined without separators, so the test does not depend on where the line was cut.
  for (const auto& l : BodyLines(*parsed.mail)) joined += l;
  EXPECT_EQ(joined, std::string(static_cast<size_t>(kMaxLineBytes - 1), 'x') + "Atail");
}

TEST(MailParserLimitsTest, HeaderSize) {
  RecordingAppServices app;
  for (int extra : {0, 1}) {
    const std::string last = "Subject: last";
    std::string header;
    long long bytes = 0;
    // Line ends are not counted: each line adds its text length alone. "Subject: last" takes 13
    // bytes, so the filler stops 13 short of the limit, or 12 for extra 1.
    const long long target = kMaxHeaderBytes + extra - static_cast<long long>(last.size());
    while (bytes < target) {
      const long long room = target - bytes;
      // The last filler line takes all the room left. From 2001 bytes one line takes 1000 and the
      // next 1001, so no remainder is too short for "X:".
      const long long length = room > 2000 ? 1000 : room;
      header += "X:" + std::string(static_cast<size_t>(length - 2), 'a') + "\r\n";
      bytes += length;
    }
    ASSERT_EQ(bytes, target);
    auto parsed = Parse(header + last + "\r\n\r\nbody\r\n");
    if (extra == 0) {
      EXPECT_EQ(Utf8(parsed.mail->m_strSubject), "last");
      EXPECT_EQ(BodyLines(*parsed.mail), (std::vector<std::string>{"body"}));
    } else {
      EXPECT_EQ(Utf8(parsed.mail->m_strSubject), "");
      // The line that crosses the limit starts the body, so the blank line that would have ended
      // the header is a body line too.
      EXPECT_EQ(BodyLines(*parsed.mail), (std::vector<std::string>{"Subject: last", "", "body"}));
      EXPECT_NE(app.LogBytes(AppLog::System).find("header larger than"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// The size the server listed makes room for the lines up front; whatever it
// says, true, too small, absurd, the record is the same.
TEST(MailParserLimitsTest, ListedSizeIsOnlyAHint) {
  RecordingAppServices app;
  std::string attachment;
  for (int i = 0; i < 200; ++i) attachment += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n";
  const std::string mail =
      "Subject: sized\r\nContent-Type: multipart/mixed; boundary=\"s\"\r\n\r\n--s\r\nContent-Type: text/plain; "
      "charset=utf-8\r\n\r\n\xE6\x97\xA5\xE6\x9C\xAC\r\n--s\r\nContent-Type: application/zip; name=\"a.zip\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      attachment + "--s--\r\n";
  const std::string reply = parser_test::ReplyOf(mail);
  auto parseListed = [&](DWORD listed) {
    // DumpTree does not print m_nSize, so records with different listed sizes can be compared as
    // text.
    CMailInfo record;
    record.m_nSize = listed;
    CMailParser parser(&record, nullptr);
    parser.Feed(reply);
    parser.Finish();
    return parser_test::DumpTree(record);
  };
  const std::string unsized = parseListed(0);
  // Shows that the baseline holds the attachment; equal but empty dumps would prove nothing.
  EXPECT_NE(unsized.find("a.zip"), std::string::npos);
  // The 200 attachment lines alone take 7600 bytes, so 1 is far too small, and 0xFFFFFFFF is far
  // more than could be set aside.
  for (const DWORD listed : {DWORD{1}, static_cast<DWORD>(reply.size()), DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(parseListed(listed), unsized) << listed;
  }
}

}  // namespace
