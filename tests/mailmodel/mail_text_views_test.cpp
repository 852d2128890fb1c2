/*
 * Checks the texts that CMailTextViews derives from a CMailInfo record: joined body and header
 * lines, preview, detail text, HTML report and fake-link warning. A test fills the record by hand
 * or lets Parse build it, puts a view on it and compares the returned text. The view also writes
 * results back into the record, such as the cut flag, the body length and the attachment's
 * character index, so several tests check both sides. Some texts are kept by the view until
 * ReleaseCache, which makes the order of changing a record and asking for its text matter.
 */
#include "mailmodel/mail_text_views.h"

#include <gtest/gtest.h>

#include <string>

#include "mailmodel/mail_info.h"
#include "mailmodel/multi_part_info.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

using parser_test::Parse;
using parser_test::Utf8;

// The view settings a test changes, on a host of its own for its lifetime.
struct SettingsScope {
  TestMailModelHost host;
  // Refers into host, so host has to stay declared above it: members are initialised in
  // declaration order.
  CMailModelSettings& values = host.settings;
};

// The plain part holds an empty line, one line of text and another empty line, so it has three
// lines but only one that says something. Both the preview test and the information window test
// depend on that.
const char kAlternativeOneLine[] =
    "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
    "--a\r\nContent-Type: text/plain\r\n\r\n\r\nSee the HTML version.\r\n\r\n"
    "--a\r\nContent-Type: text/html\r\n\r\n<html><body><p>Rich</p><p>text</p></body></html>\r\n--a--\r\n";

TEST(MailTextViewsTest, BodyJoinHonoursTheLineLimit) {
  RecordingAppServices app;
  SettingsScope settings;
  CMailInfo mail;
  for (int i = 0; i < 12000; ++i) mail.m_strBodyLines.Add(L"x");
  CMailTextViews views(mail);
  const CString& all = views.GetBodyTextAll();
  // No limit has been set yet, so the default applies: 10000 of the 12000 lines are kept, with
  // 9999 two-character CRLF separators between them and none at the end, 29998 characters in all.
  EXPECT_EQ(all.GetLength(), 10000 + 9999 * 2);
  EXPECT_TRUE(mail.m_bBodyCut);
  settings.values.nLimitBodyLines = 20000;
  CString lf;
  // With the limit above the line count the join takes all lines, and LF separators give 12000 +
  // 11999 = 23999 characters. The same call has to clear the cut flag left by the first join and
  // store the new length.
  views.JoinBodyLines(lf, nullptr, FALSE);
  EXPECT_EQ(lf.GetLength(), 12000 + 11999);
  EXPECT_FALSE(mail.m_bBodyCut);
  EXPECT_EQ(mail.m_nBodyLength, 12000 + 11999);
}

TEST(MailTextViewsTest, StopAtTheAttachmentSection) {
  RecordingAppServices app;
  CMailInfo mail;
  for (const wchar_t* line : {L"text", L"more", L"--b", L"Content-Disposition: attachment"}) mail.m_strBodyLines.Add(line);
  CMailTextViews views(mail);
  mail.m_nAttachmentLineIdx = 2;
  CString out;
  views.GetBodyTextCrLf(out, TRUE);
  EXPECT_EQ(out, L"text\r\nmore");
  views.JoinBodyLines(out, nullptr, FALSE);
  // The join turns the line index into a character index: "text", one LF and "more" make 4 + 1 + 4
  // = 9, which excludes the LF before "--b".
  EXPECT_EQ(mail.m_nAttachmentCharIdx, 9);
  EXPECT_EQ(out.Left(mail.m_nAttachmentCharIdx), L"text\nmore");
  // Zero is a real position: the section starts at the first line and no text is left before it.
  mail.m_nAttachmentLineIdx = 0;
  views.GetBodyTextCrLf(out, TRUE);
  EXPECT_EQ(out, L"");
}

TEST(MailTextViewsTest, PreviewPrefersTheHtmlWhenTheTextPartSaysLittle) {
  RecordingAppServices app;
  SettingsScope settings;
  auto parsed = Parse(kAlternativeOneLine);
  CMailTextViews views(*parsed.mail);
  EXPECT_EQ(Utf8(views.GetPreviewText()), "Rich\r\n\r\ntext");
  // A text part with two lines of text is its own preview.
  auto two = Parse(
      "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/plain\r\n\r\none\r\ntwo\r\n"
      "--a\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--a--\r\n");
  CMailTextViews twoViews(*two.mail);
  EXPECT_EQ(Utf8(twoViews.GetPreviewText()), "one\r\ntwo\r\n");
  // The setting overrides the line count: the same mail, whose two text lines won above, now
  // yields its HTML part.
  settings.values.bPrioritizeInfoHtmlText = TRUE;
  CMailTextViews preferViews(*two.mail);
  EXPECT_EQ(Utf8(preferViews.GetPreviewText()), "x");
}

TEST(MailTextViewsTest, BodyTextForTheInformationWindow) {
  RecordingAppServices app;
  SettingsScope settings;
  auto parsed = Parse(kAlternativeOneLine);
  CMailTextViews views(*parsed.mail);
  // Starts as TRUE so that the check below proves the call wrote FALSE.
  BOOL cut = TRUE;
  EXPECT_EQ(Utf8(views.GetBodyText(&cut)), "\r\nSee the HTML version.\r\n\r\n");
  EXPECT_FALSE(cut);
  // Now the body is shown with its multipart structure, so the text starts at the first boundary
  // line instead of inside the plain part.
  settings.values.bContentsMultipart = TRUE;
  CMailTextViews wholeViews(*parsed.mail);
  EXPECT_EQ(Utf8(wholeViews.GetBodyText(&cut)).substr(0, 5), "--a\r\n");
  EXPECT_EQ(GetTextPartLineCount(parsed.mail->m_MultiPartInfoArray), 3);
}

TEST(MailTextViewsTest, HeaderTexts) {
  RecordingAppServices app;
  CMailInfo mail;
  CMailTextViews views(mail);
  EXPECT_EQ(views.GetHeaderText(), L"");
  mail.m_strHeaderLines.Add(L"From: a");
  mail.m_strHeaderLines.Add(L"Subject: b");
  EXPECT_EQ(views.GetHeaderText(), L"From: a\r\nSubject: b");
  // This form joins with LF, where GetHeaderText uses CRLF.
  EXPECT_EQ(views.GetHeaderFieldsTextCached(), L"From: a\nSubject: b");
}

// The lists hold each address once and in sorted order, while the counts include repeats: the same
// link twice gives one entry and a count of 2.
struct ReportCase {
  const char* what;
  std::wstring html;
  std::vector<std::wstring> links;
  int linkCount;
  std::vector<std::wstring> images;
  int imageCount;
};

TEST(MailTextViewsTest, HtmlReportTable) {
  RecordingAppServices app;
  // The rows also fix the attribute rules: names match in either case, values may be quoted or
  // bare, and href needs white space before it, while src is accepted straight after a closing
  // quote.
  const ReportCase cases[] = {
      {"the same link twice", L"<a href=\"http://x.example/\">a</a> <A HREF='http://x.example/'>b</A>",
       {L"http://x.example/"}, 2, {}, 0},
      {"base and sorted links", L"<base href=http://z.example/><a class=c href = \"http://a.example/p\">",
       {L"http://a.example/p", L"http://z.example/"}, 2, {}, 0},
      {"href must follow white space", L"<a data-href=\"http://no.example/\">", {}, 0, {}, 0},
      {"no href before the tag ends", L"<a name=x>text href=\"http://no.example/\"", {}, 0, {}, 0},
      {"script link", L"<script>location.href = 'http://go.example/x';</script>", {L"http://go.example/x"}, 1, {}, 0},
      {"images", L"<img src=\"cid:a@b\"><IMG alt=\"x\"src=http://i.example/1.gif>", {}, 0,
       {L"cid:a@b", L"http://i.example/1.gif"}, 2},
      {"an unclosed tag stops nothing later", L"<a <a <a href=http://late.example/>", {L"http://late.example/"}, 1, {}, 0},
  };
  for (const auto& c : cases) {
    CHtmlLinkReport report;
    CMailTextViews::ReportHtml(CString(c.html), report);
    std::vector<std::wstring> images;
    for (const CString& image : report.m_strImages) images.push_back(image.str());
    std::vector<std::wstring> linkTexts;
    for (const CString& link : report.m_strLinks) linkTexts.push_back(link.str());
    EXPECT_EQ(linkTexts, c.links) << c.what;
    EXPECT_EQ(report.m_nLinkCount, c.linkCount) << c.what;
    EXPECT_EQ(images, c.images) << c.what;
    EXPECT_EQ(report.m_nImageCount, c.imageCount) << c.what;
  }
}

TEST(MailTextViewsTest, HtmlTextAndReportFromTheRecordsLines) {
  RecordingAppServices app;
  auto parsed = Parse(
      "Content-Type: text/html\r\n\r\n<html><body>\r\n<a href=\"http://a.example/\">a</a>\r\n<img src=\"http://i.example/x.png\">\r\n"
      "</body></html>\r\n");
  CMailTextViews views(*parsed.mail);
  views.PrepareHtmlText();
  // The break between the first two lines becomes one space: 12 characters of tags, the space and
  // the next "<" make 14.
  EXPECT_EQ(Utf8(views.GetHtmlTextBlank()).substr(0, 14), "<html><body> <");
  EXPECT_FALSE(parsed.mail->m_bNotHtmlStart);
  const CHtmlLinkReport& report = views.GetHtmlReport();
  EXPECT_EQ(report.m_nLinkCount, 1);
  EXPECT_EQ(report.m_nImageCount, 1);
}

TEST(MailTextViewsTest, CollapseBlankLinesTable) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  // Lines holding only white space vanish, and the ideographic space and the zero width non-joiner
  // count as such. A line with any text keeps its leading space.
  const Case cases[] = {
      {L"a\n\n\nb", L"a\nb"},
      {L"a\n \u3000\u200c\t\nb", L"a\nb"},
      {L"a\nb", L"a\nb"},
      {L"\r\na", L"a"},
      {L"a\n x\nb", L"a\n x\nb"},
  };
  for (const auto& c : cases) {
    CString out;
    CMailTextViews::CollapseBlankLines(out, c.in);
    EXPECT_EQ(out, c.out) << Utf8(c.in);
  }
  EXPECT_EQ(CMailTextViews::CountLeadingBlankLines(L" \r\n\u3000\n\tx\n"), 2);
  EXPECT_TRUE(CMailTextViews::IsHtmlDocument(L"\r\n \u00a0<!doctype HTML><html>"));
  EXPECT_TRUE(CMailTextViews::IsHtmlDocument(L"<HTML>"));
  EXPECT_FALSE(CMailTextViews::IsHtmlDocument(L"text <html>"));
}

TEST(MailTextViewsTest, DetailText) {
  RecordingAppServices app;
  for (const auto& [size, text] : std::vector<std::pair<DWORD, const wchar_t*>>{
           {5, L"5"}, {999, L"999"}, {1000, L"1,000"}, {12345, L"12,345"}, {1234567, L"1,234,567"}}) {
    EXPECT_EQ(CMailTextViews::FormatSize(size), text);
  }
  // The attachment name starts with a right-to-left override, which would make "fdp.exe" display
  // as "exe.pdf". The expected texts below hold the name without that character. The two plain
  // parts also show that a kind is listed once.
  auto parsed = Parse(
      "From: a@example.com\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>y</p>\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nz\r\n"
      "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"\u202Efdp.exe\"\r\n\r\nAA\r\n"
      "--b--\r\n");
  CMailInfo& mail = *parsed.mail;
  // Set by hand so that the expected size does not depend on the length of the source above.
  mail.m_nSize = 1234;
  mail.m_strDate = L"2024/01/02 09:00";
  mail.m_strReceivedHost = L"mx.example.com";
  CMailTextViews views(mail);
  CString plain;
  views.GetDetailText(plain, FALSE);
  EXPECT_EQ(Utf8(plain),
            "a@example.com\r\ns\r\n2024/01/02 09:00\r\n1,234 バイト    マルチパート (テキスト+HTML+データファイル)\r\n"
            "mx.example.com\r\nfdp.exe");
  CString labelled;
  views.GetDetailText(labelled, TRUE);
  EXPECT_EQ(Utf8(labelled),
            "送信:\ta@example.com\r\nﾀｲﾄﾙ:\ts\r\n日付:\t2024/01/02 09:00\r\nサイズ:\t1,234 バイト    "
            "マルチパート (テキスト+HTML+データファイル)\r\nホスト:\tmx.example.com\r\n添付:\tfdp.exe");
  // A type outside the known kinds falls under the "other" label, with its type and subtype in
  // brackets.
  CMailInfo other;
  other.m_strContentType = L"model";
  other.m_strContentSubType = L"vrml";
  CMailTextViews otherViews(other);
  CString otherText;
  otherViews.GetDetailText(otherText, FALSE);
  EXPECT_NE(Utf8(otherText).find("その他 (model/vrml)"), std::string::npos);
}

TEST(MailTextViewsTest, HtmlWarningFollowsTheSettings) {
  RecordingAppServices app;
  SettingsScope settings;
  // The host name contains a circled digit one, the trick character that raises the warning.
  auto parsed = Parse("Content-Type: text/plain\r\n\r\nsee http://\u2460.example/x now\r\n");
  CMailTextViews views(*parsed.mail);
  views.UpdateHtmlWarning();
  EXPECT_EQ(parsed.mail->m_nHtmlWarning, 1);
  // Drops the first result, so that the second run is judged with detection switched off.
  parsed.mail->ResetHtmlWarning();
  settings.values.bHtmlDetectFakeByTrickChar = FALSE;
  views.UpdateHtmlWarning();
  EXPECT_EQ(parsed.mail->m_nHtmlWarning, 0);
}

TEST(MailTextViewsTest, DisplayPreparationAndCaches) {
  RecordingAppServices app;
  auto parsed = Parse("From: Someone <Some.One@Example.com>\r\nSubject: hi\r\n\r\nline\r\nmore\r\n");
  CMailTextViews views(*parsed.mail);
  views.PrepareDisplayData();
  EXPECT_EQ(views.GetBodyTextLf(), L"line\nmore");
  EXPECT_EQ(views.GetHeaderFieldsTextCached(), L"From: Someone <Some.One@Example.com>\nSubject: hi");
  EXPECT_FALSE(parsed.mail->m_strFromAddress.IsEmpty());
  EXPECT_EQ(views.GetNormalizedBodyText(), L"LINE\nMORE");
  // Adding a line does not invalidate the kept text. Code that changes the lines has to call
  // ReleaseCache before the view shows them.
  parsed.mail->m_strBodyLines.Add(L"added");
  EXPECT_EQ(views.GetBodyTextLf(), L"line\nmore");
  views.ReleaseCache();
  EXPECT_EQ(views.GetBodyTextLf(), L"line\nmore\nadded");
  // Counts the characters of the lines without separators, 13 here, unlike m_nBodyLength in the
  // first test, which includes them.
  EXPECT_EQ(views.GetBodyLength(), 4 + 4 + 5);
}

}  // namespace
