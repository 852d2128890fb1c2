// Body line decoding: how received lines become the record's body lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/multi_part_info.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::Utf8;
using Lines = std::vector<std::string>;

// The header holds whole field lines, each with its own CR LF but without the empty line after
// them, which the test adds. The expected lines are UTF-8 without line ends.
struct DecodeCase {
  const char* what;
  std::string header;
  std::string body;
  Lines lines;
};

TEST(MailParserDecodeTest, SinglePartBodies) {
  RecordingAppServices app;
  // The rows with a NUL give std::string an explicit length, since a plain literal would end at
  // the NUL: "before", the NUL, "after" and CR LF make 14 bytes, and 12 without the line end. In
  // the row with mixed breaks the Base64 decodes to E6 97 A5 CR LF, E6 9C AC LF, C3 A9 CR CR LF
  // and x. That must give four lines, so a CR before a line end never becomes a line or stays in
  // one.
  const DecodeCase cases[] = {
      {"quoted-printable paragraph over three lines", "Content-Transfer-Encoding: quoted-printable\r\n",
       "one =\r\ntwo =\r\nthree\r\nnext\r\n", {"one two three", "next"}},
      {"quoted-printable ending in a soft break is kept at the end",
       "Content-Transfer-Encoding: quoted-printable\r\n", "last words=\r\n", {"last words"}},
      {"Base64 Shift_JIS without a charset", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n",
       "k/qWe4zqgsyDZYNMg1iDZ4LFgreBQg==\r\n",
       {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7"
        "\xE3\x81\x99\xE3\x80\x82"}},
      {"Base64 labelled Shift_JIS that is UTF-8",
       "Content-Type: text/plain; charset=shift_jis\r\nContent-Transfer-Encoding: base64\r\n",
       "5pel5pys6Kqe44Gu44OG44Kt44K544OI44Gn44GZ44CC44GL44Gq44Kr44OK\r\n",
       {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7"
        "\xE3\x81\x99\xE3\x80\x82\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB\xE3\x83\x8A"}},
      {"Base64 text with line ends gives one line each",
       "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n", "bGluZSBvbmUNCmxpbmUgdHdvDQo=\r\n",
       {"line one", "line two"}},
      {"undeclared ISO-2022-JP in 7bit", "Content-Type: text/plain\r\n", "\x1B$B$3$s$K$A$O\x1B(B\r\n",
       {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"}},
      {"ISO-2022-JP declared as ASCII", "Content-Type: text/plain; charset=us-ascii\r\n",
       "\x1B$B$3$s$K$A$O\x1B(B\r\n", {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"}},
      {"numeric references in text/html", "Content-Type: text/html\r\n", "&#12354;&#x3044;\r\n",
       {"\xE3\x81\x82\xE3\x81\x84"}},
      {"numeric references stay in text/plain", "Content-Type: text/plain\r\n", "&#12354;\r\n", {"&#12354;"}},
      {"NUL byte drops nothing", "Content-Type: text/plain\r\n", std::string("before\0after\r\n", 14),
       {std::string("before\0after", 12)}},
      {"trailing CR of a line is removed", "Content-Type: text/plain\r\n", "text\r\r\n", {"text"}},
      {"UTF-8 quoted-printable", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "=E6=97=A5=E6=9C=AC caf=C3=A9\r\n", {"\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9"}},
      {"UTF-8 past U+FFFF", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "a=F0=9F=98=80b\r\n", {"a\xF0\x9F\x98\x80" "b"}},
      {"UTF-8 Base64 with CR LF, LF and CR CR LF breaks",
       "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
       "5pelDQrmnKwKw6kNDQp4\r\n", {"\xE6\x97\xA5", "\xE6\x9C\xAC", "\xC3\xA9", "x"}},
      {"UTF-8 text/html with numeric references",
       "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "=E6=97=A5&#12354;\r\n", {"\xE6\x97\xA5\xE3\x81\x82"}},
      {"Shift_JIS labelled UTF-8", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
       "k/qWe4zqgsyDZYNMg1iDZ4LFgreBQg==\r\n",
       {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7"
        "\xE3\x81\x99\xE3\x80\x82"}},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.header + "\r\n" + c.body);
    // The body goes through transfer decoding, then charset choice, then line cutting, and the
    // vector compares the end of that path. For "one =", "two =", "three" the soft breaks join the
    // first three received lines into one stored line.
    EXPECT_EQ(BodyLines(*parsed.mail), c.lines) << c.what;
    // However a line was stored, it is stored as its wide text would be.
    const CMailLines& stored = parsed.mail->m_strBodyLines;
    // Each stored line is read out as wide text and added to a fresh list. If the parser's way of
    // storing bytes differed from Add's, the same text could have two stored forms, and the UTF-8
    // or the length would differ here.
    for (INT_PTR i = 0; i < stored.GetSize(); ++i) {
      CMailLines again;
      again.Add(stored.GetAt(i));
      EXPECT_EQ(again.GetUtf8(0), stored.GetUtf8(i)) << c.what << " " << i;
      EXPECT_EQ(again.GetLength(0), stored.GetLength(i)) << c.what << " " << i;
    }
  }
}

// Lines received whole are stored on what the intake found while cutting
// them; lines that reach the parser another way are read where they are
// stored. Both must give the same lines, wherever in a line the byte
// stands that decides (past sixteen bytes, next to a stuffed dot or a CR).
TEST(MailParserDecodeTest, LinesCutFromTheReplyAreStoredAsListedLinesAre) {
  RecordingAppServices app;
  // Seventeen characters are one more than sixteen, so a byte after the pad lies beyond a first
  // block of sixteen.
  const std::string pad(17, 'p');
  const std::string bodies[] = {
      ".&#65; and .." + pad + "&#x42;\r\n..\r\n.\xC3\xA9\r\n" + pad + "&\r\n#" + pad + "\r\n",
      pad + "\xE6\x97\xA5" + pad + "&#12354;\r\n" + pad + std::string(1, '\0') + "x&#\r\n",
      "\x1B$B$3$s\x1B(B\r\n" + pad + "\x1B(B&\r\n\r\n\r\r\n" + pad + "\xFF\xFE\r\n",
  };
  // HTML and plain text are both needed because numeric references are decoded only in HTML; with
  // and without a charset, the non-ASCII bytes take different decisions as well. Four headers with
  // three bodies make twelve mails.
  const std::string headers[] = {"Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                                 "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                                 "Content-Type: text/html\r\n", "Content-Type: text/plain\r\n"};
  for (const std::string& header : headers) {
    for (const std::string& body : bodies) {
      const std::string mail = header + "\r\n" + body;
      // The piece size of 1 << 20 is far larger than these mails, so the stream gets each mail
      // whole. There is no literal result here: the check shows that the two ways agree, while
      // SinglePartBodies holds the expected texts.
      EXPECT_EQ(BodyLines(*parser_test::ParseStream(mail, {size_t{1} << 20}).mail), BodyLines(*Parse(mail).mail))
          << header << body;
    }
  }
}

TEST(MailParserDecodeTest, MislabelledUtf8IsLogged) {
  RecordingAppServices app;
  // The parsed record is dropped because only the log matters here; the decoded text of the same
  // mail is checked in SinglePartBodies. In the second message 932 is the Shift_JIS code page of
  // the label and 65001 is UTF-8, which the bytes turn out to be.
  Parse("Content-Type: text/plain; charset=shift_jis\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "5pel5pys6Kqe44Gu44OG44Kt44K544OI44Gn44GZ44CC44GL44Gq44Kr44OK\r\n");
  const std::string log = app.LogBytes(AppLog::System);
  EXPECT_NE(log.find("LineProcDecodeText: PossiblyUTF8="), std::string::npos);
  EXPECT_NE(log.find("LineProcDecodeText: PossiblyUTF8, Fix CharSet:932->65001"), std::string::npos);
}

TEST(MailParserDecodeTest, QuotedPrintableParagraphPendingAtABoundaryIsKept) {
  RecordingAppServices app;
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "first =\r\nlast words=\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\nsecond part\r\n--b--\r\n");
  // The soft break after "last words" leaves the paragraph open when the boundary arrives. It has
  // to be written out before the boundary line is stored; otherwise the text would be lost, land
  // after "--b" or be joined with it.
  const Lines lines = BodyLines(*parsed.mail);
  EXPECT_EQ(lines, (Lines{"--b", "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "",
                          "first last words", "--b", "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "",
                          "second part", "--b--"}));
  const CMultiPartInfoArray& parts = parsed.mail->m_MultiPartInfoArray;
  // ASSERT stops the test here if the count is wrong, before the index below could reach past the
  // array.
  ASSERT_EQ(parts.GetSize(), 2);
  // The body lines keep boundaries and part headers, while m_strBody has just the part's decoded
  // text with a CR LF after the line.
  EXPECT_EQ(Utf8(parts[0]->m_strBody), "first last words\r\n");
}

TEST(MailParserDecodeTest, Base64BoundaryReleasesThePendingText) {
  RecordingAppServices app;
  // The Base64 text of the two mails decodes to "pending" with no line end of its own, so nothing
  // inside the data tells the parser that the line is finished.
  const std::string head =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  auto pending = Parse(head + "cGVuZGluZw==\r\n--b--\r\n");
  // The boundary is what finishes the line here: "pending" must stand before "--b--", not after
  // it.
  EXPECT_EQ(BodyLines(*pending.mail),
            (Lines{"--b", "Content-Type: text/plain", "Content-Transfer-Encoding: base64", "", "pending", "--b--"}));
  EXPECT_EQ(Utf8(pending.mail->m_MultiPartInfoArray[0]->m_strBody), "pending\r\n");
  // A blank line already released it: one empty line stands before the
  // boundary.
  auto released = Parse(head + "cGVuZGluZw==\r\n\r\n--b--\r\n");
  // The empty received line stays as a line of its own. The boundary then finds nothing pending
  // and must not write "pending" a second time or add another empty line.
  EXPECT_EQ(BodyLines(*released.mail), (Lines{"--b", "Content-Type: text/plain", "Content-Transfer-Encoding: base64",
                                              "", "pending", "", "--b--"}));
}

TEST(MailParserDecodeTest, Base64CarryDoesNotLeakIntoTheNextPart) {
  RecordingAppServices app;
  // The first part ends with an incomplete quantum ("QUJ").
  auto parsed = Parse(
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJ\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nWFla\r\n--b--\r\n");
  // Base64 is read four characters at a time, and "QUJ" leaves three waiting. If they were carried
  // over the boundary, the next part would begin with the group "QUJW" and decode to "ABV", with
  // the rest of its text shifted.
  ASSERT_EQ(parsed.mail->m_MultiPartInfoArray.GetSize(), 2);
  // "WFla" read from a fresh start is exactly "XYZ".
  EXPECT_EQ(Utf8(parsed.mail->m_MultiPartInfoArray[1]->m_strBody), "XYZ\r\n");
}

}  // namespace
