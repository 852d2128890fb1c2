// Mail in charsets that the charset table does not name: the subject (an
// encoded word) and the body (8-bit text) are read by the label through
// iconv, not as Japanese ANSI text.
#include <gtest/gtest.h>

#include <string>

#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::BodyLines;
using parser_test::Parse;
using parser_test::Utf8;

// One text held twice as the same bytes, once in Base64 inside the encoded word and once raw, with
// its UTF-8 form beside them. The two byte forms must stay in step: in the windows-1251 row
// 8e/g8ejh7g== decodes to F1 EF E0 F1 E8 E1 EE, which is exactly the body.
struct LabelCase {
  const char* label;
  std::string subject;  // an encoded word of the text in the label's charset
  std::string body;     // the same text as raw 8-bit bytes
  std::string text;     // UTF-8 of what both must read as
};

TEST(MailParserCharsetLabelTest, SubjectAndBodyReadByTheLabel) {
  RecordingAppServices app;
  // The euro sign stands at 0x80 in windows-1252 but at 0xA4 in iso-8859-15 and latin9, so reading
  // by the wrong table gives a wrong character. Some literals are split in two because a hex
  // escape takes in the hex digits that follow it: unsplit, \x9C before the A of "Angebot" would
  // become one longer escape.
  const LabelCase cases[] = {
      {"windows-1252", "=?windows-1252?B?Q2Fm6SCAIJNBbmdlYm90lCCWIEdy/N9l?=",
       "\x43\x61\x66\xE9\x20\x80\x20\x93\x41\x6E\x67\x65\x62\x6F\x74\x94\x20\x96\x20\x47\x72\xFC\xDF\x65",
       "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C" "Angebot\xE2\x80\x9D \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F" "e"},
      {"iso-8859-15", "=?iso-8859-15?B?pCAxMDAgZvxyILx1dnJlIOl06Q==?=",
       "\xA4\x20\x31\x30\x30\x20\x66\xFC\x72\x20\xBC\x75\x76\x72\x65\x20\xE9\x74\xE9",
       "\xE2\x82\xAC 100 f\xC3\xBCr \xC5\x92uvre \xC3\xA9t\xC3\xA9"},
      {"ks_c_5601-1987", "=?ks_c_5601-1987?B?vsiz58fPvLy/5CDIuMDH?=",
       "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4\x20\xC8\xB8\xC0\xC7",
       "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 \xED\x9A\x8C\xEC\x9D\x98"},
      {"euc-kr", "=?euc-kr?B?sKi758fVtM+02Q==?=", "\xB0\xA8\xBB\xE7\xC7\xD5\xB4\xCF\xB4\xD9",
       "\xEA\xB0\x90\xEC\x82\xAC\xED\x95\xA9\xEB\x8B\x88\xEB\x8B\xA4"},
      {"koi8-r", "=?koi8-r?B?+sTSwdfT1NfVytTF?=", "\xFA\xC4\xD2\xC1\xD7\xD3\xD4\xD7\xD5\xCA\xD4\xC5",
       "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9\xD1\x82\xD0\xB5"},
      {"windows-1251", "=?windows-1251?B?8e/g8ejh7g==?=", "\xF1\xEF\xE0\xF1\xE8\xE1\xEE",
       "\xD1\x81\xD0\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0\xBE"},
      {"gb2312", "=?gb2312?B?xPq6wyC74dLp?=", "\xC4\xFA\xBA\xC3\x20\xBB\xE1\xD2\xE9",
       "\xE6\x82\xA8\xE5\xA5\xBD \xE4\xBC\x9A\xE8\xAE\xAE"},
      {"gbk", "=?gbk?B?zajWqiC4vbz+?=", "\xCD\xA8\xD6\xAA\x20\xB8\xBD\xBC\xFE",
       "\xE9\x80\x9A\xE7\x9F\xA5 \xE9\x99\x84\xE4\xBB\xB6"},
      {"big5", "=?big5?B?t3zEsyCzcaq+?=", "\xB7\x7C\xC4\xB3\x20\xB3\x71\xAA\xBE",
       "\xE6\x9C\x83\xE8\xAD\xB0 \xE9\x80\x9A\xE7\x9F\xA5"},
      {"iso-8859-2", "=?iso-8859-2?B?r/OzdyD47Xplbu0=?=", "\xAF\xF3\xB3\x77\x20\xF8\xED\x7A\x65\x6E\xED",
       "\xC5\xBB\xC3\xB3\xC5\x82w \xC5\x99\xC3\xADzen\xC3\xAD"},
      {"windows-1250", "=?windows-1250?B?imtvZGEgnmx1nW916Gv9?=",
       "\x8A\x6B\x6F\x64\x61\x20\x9E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD",
       "\xC5\xA0koda \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"},
      {"latin9", "=?latin9?B?qKQ=?=", "\xA8\xA4", "\xC5\xA1\xE2\x82\xAC"},
      {"tis-620", "=?tis-620?B?ysfRyrTV?=", "\xCA\xC7\xD1\xCA\xB4\xD5",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"},
      // Past the aliases: a label only iconv knows.
      {"big5-hkscs", "=?big5-hkscs?B?t3zEsw==?=", "\xB7\x7C\xC4\xB3", "\xE6\x9C\x83\xE8\xAD\xB0"},
  };
  for (const auto& c : cases) {
    // The Content-Type names the same charset as the encoded word, and 8bit leaves the body bytes
    // as they stand, so charset conversion is what turns c.body into the expected text. The
    // doubled CR LF makes the empty line that ends the header.
    const std::string mail = std::string("Subject: ") + c.subject +
                             "\r\nContent-Type: text/plain; charset=\"" + c.label +
                             "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + c.body + "\r\n";
    auto parsed = Parse(mail);
    EXPECT_EQ(Utf8(parsed.mail->m_strSubject), c.text) << c.label;
    // Comparing the whole vector also fixes the number of lines: the CR LF after the text ends the
    // single line and must not add an empty one.
    EXPECT_EQ(BodyLines(*parsed.mail), std::vector<std::string>{c.text}) << c.label;
  }
}

}  // namespace
