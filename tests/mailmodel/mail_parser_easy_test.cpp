/*
 * Tests the parser that rebuilds a mail's parts from its stored header and body lines, from single
 * value parsers up to the whole pass. The value parsers are mostly run from tables of input and
 * expected output. The header pass is checked on how it learns the boundary and encoding, and the
 * body pass through ParseMailInfoEasy, which needs the header and body lines and the multipart
 * flag set first. Its result is turned into text by DumpTree and compared with golden files or
 * inline dumps. The fixture keeps the recorded logs and the settings that the parser reads.
 */
#include "mailmodel/mail_parser_easy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

// The result is built from a C string, so it ends at the first NUL in the text.
std::string Utf8(const CString& s) { return std::string(ToUtf8(s).GetString()); }

// A stored record made from a mail file: its header lines and its body
// lines as the data file keeps them.
void LoadStoredMail(const std::string& path, CMailInfo& mail) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  size_t pos = 0;
  // The limit is inclusive so that a position equal to the size still gives one more, empty line.
  // For "a\r\nb\r\n" the loop collects "a", "b" and "". Without a final line end, as in "a", the
  // position jumps to size + 1 and the loop stops after "a".
  while (pos <= bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    // A single CR is taken off, so files with CR LF and with bare LF give the same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  // Removes just the empty entry that the final line end left behind. Real blank lines at the end
  // of the body stay, because the number of body lines enters the dump.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  size_t i = 0;
  // The first empty line ends the header, and i is left pointing at it.
  for (; i < lines.size() && !lines[i].empty(); ++i) mail.m_strHeaderLines.Add(FromUtf8(CStringA(lines[i].c_str())));
  // The ++i steps over the separator, so it is in neither list; later empty lines belong to the
  // body and are kept. With no separator at all, i starts beyond the end and the body stays empty.
  for (++i; i < lines.size(); ++i) mail.m_strBodyLines.Add(FromUtf8(CStringA(lines[i].c_str())));
  // The type and flag are set whatever the file says, so this helper suits multipart fixtures
  // only.
  mail.m_strContentType = L"multipart";
  mail.m_bMultiPart = TRUE;
}

// Writes line ends as visible \r and \n so that a body of many lines takes one line in the dump.
// Working byte by byte is fine for UTF-8, since the bytes of a multibyte character are 0x80 or
// above and cannot be mistaken for CR or LF.
std::string Escaped(const CString& s) {
  std::string out;
  for (char c : Utf8(s)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The structure of a parsed mail, one line per fact, for golden files.
std::string DumpTree(const CMailInfo& mail) {
  const CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
  // The wording and the order of these fields are the format of the .tree files and of the dumps
  // written inline below. A change here needs both changed with it.
  std::string out = FormatA("mail plain=%d html=%d textpart=%d htmlpart=%d parts=%d\n", mail.m_bTextPlain,
                            mail.m_bTextHtml, parts.m_nTextPartIndex, parts.m_nHtmlPartIndex,
                            static_cast<int>(parts.GetSize()));
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    const CMultiPartInfo& p = *parts[i];
    std::string flags;
    // The flags take four fixed places, with a dash for what is not set: an attachment that is
    // neither text nor an image reads "---A".
    flags += p.m_bText ? 'T' : '-';
    flags += p.m_bTextHtml ? 'H' : '-';
    flags += p.m_bImage ? 'I' : '-';
    flags += p.m_bAttachment ? 'A' : '-';
    out += FormatA(
        "part %d %s/%s cid=%s charset=%s cp=%u enc=%s disp=%s flags=%s hdr=%d idx=%d lines=%d nonblank=%d bytes=%d "
        "blank=%d cut=%d\n",
        static_cast<int>(i), Utf8(p.m_strContentType), Utf8(p.m_strContentSubType), Utf8(p.m_strContentID),
        Utf8(p.m_strCharSetName), p.m_uCharSet, Utf8(p.m_strEncodingName), Utf8(p.m_strDisposition), flags,
        p.m_nHeaderLineCount, p.m_nBodyLineIdx, p.m_nBodyLineCount, p.m_nNonWhiteSpaceBodyLineCount, p.m_nBodyBytes,
        p.m_bBlankBody, p.m_bPartCut);
    out += "body \"" + Escaped(p.m_strBody) + "\"\n";
  }
  return out;
}

// The parser with its line machine open to the tests.
class TracingParser : public CMailParserEasy {
 public:
  using CMailParserEasy::CMailParserEasy;
  using CMailParserEasy::ClassifyBodyLine;
};

// The members are built in declaration order, so the recording services exist before the model
// host and outlive it.
class MailParserEasyTest : public ::testing::Test {
 protected:
  // ParseDate writes its shown text by this setting, and the date tests compare with exactly this
  // format.
  MailParserEasyTest() { services.settings.strMailDateFormat = L"%Y-%m-%d %H:%M:%S"; }
  RecordingAppServices app;
  TestMailModelHost services;
};

// --- the line machine ---------------------------------------------------------------------

TEST_F(MailParserEasyTest, FinishedStatementFollowsTheSetMark) {
  CMailInfo mail;
  CMailParserEasy parser(&mail);
  // A new mark reports the mark it displaces as finished. This is how a folded field is read: its
  // value is complete only once the next field or the end has been seen.
  parser.SetStatement(STATEMENT_CONTENT_TYPE);
  EXPECT_EQ(parser.GetFinishedStatement(), STATEMENT_NULL);  // nothing was open before
  parser.SetStatement(STATEMENT_CONTENT_TYPE);
  EXPECT_EQ(parser.GetFinishedStatement(), STATEMENT_NULL);  // the same field again: replaced, not finished
  parser.SetStatement(STATEMENT_NULL);
  EXPECT_EQ(parser.GetFinishedStatement(), STATEMENT_CONTENT_TYPE);
  // In a body, two fields of the same kind in a row are two fields, so the repeated mark reports
  // the first as finished. SetStatement above reports nothing for a repeat.
  parser.SetStatementBody(STATEMENT_CONTENT_ID, -1);
  parser.SetStatementBody(STATEMENT_CONTENT_ID, -1);
  EXPECT_EQ(parser.GetFinishedStatement(), STATEMENT_CONTENT_ID);  // set by a body step: it counts
  EXPECT_EQ(parser.GetFinishedStatement(), STATEMENT_NULL);        // and only once
  // One mark answers both as an end and as a start, because a repeated boundary closes one part
  // and opens the next.
  parser.SetStatementBody(STATEMENT_BOUNDARY_END_START, MULTIPART_PART_HEADER);
  EXPECT_TRUE(parser.IsBoundaryEnd());
  EXPECT_TRUE(parser.IsBoundaryStart());
  EXPECT_TRUE(parser.IsBoundaryLine());
  // The two body steps before this passed -1 as the state. The step that enters the part header is
  // itself counted as its first line.
  EXPECT_EQ(parser.m_nPartStateLines, 1);
  EXPECT_STREQ(parser.GetPartStateName(), "MP_PART_HEADER");
  EXPECT_STREQ(parser.GetPartStateName(MULTIPART_PART_BODY_END), "MP_PART_BODY_END");
  // A number without a state name gives the text "NULL", so a log line can be written for any
  // value.
  EXPECT_STREQ(parser.GetPartStateName(9), "NULL");
}

TEST_F(MailParserEasyTest, StatementsOfBodyLines) {
  struct Row {
    const char* name;
    std::vector<const wchar_t*> lines;
    std::vector<int> statements;  // after each line, before the part start resets it
  };
  const Row rows[] = {
      {"first line is the boundary: no preamble", {L"--b", L"Content-Type: text/plain", L"", L"x", L"--b--"},
       {18, 8, 0, 0, 20}},
      {"preamble", {L"intro", L"--b", L"", L"x", L"--b--", L"after"}, {16, 18, 0, 0, 20, 20}},
      {"repeated boundary ends and starts", {L"--b", L"", L"x", L"--b", L"y"}, {18, 0, 0, 19, 0}},
      {"boundary after a field line is a header line", {L"--b", L"Content-Type: text/plain", L"--b", L"--b"},
       {18, 8, 8, 8}},
      {"boundary after a described field is a header line", {L"--b", L"Content-Description: note", L"--b"},
       {18, 11, 11}},
      {"boundary after a MIME-Version field is a header line", {L"--b", L"MIME-Version: 1.0", L"--b"}, {18, 15, 15}},
      {"boundary after an unknown field is a boundary", {L"--b", L"X-Note: 1", L"--b"}, {18, 0, 19}},
      {"end boundary with no level open", {L"--b--", L"--b--"}, {16, 16}},
      {"boundary with trailing blank is text", {L"--b", L"", L"--b ", L"--b--"}, {18, 0, 0, 20}},
  };
  for (const Row& row : rows) {
    CMailInfo mail;
    TracingParser parser(&mail);
    // The two lists are filled by hand with a matching pair, as if a header with boundary=b had
    // been read. The delimiters carry their leading dashes, because they are compared with body
    // lines.
    parser.strBoundaryList.AddHead("--b");
    parser.strBoundaryEndList.AddHead("--b--");
    parser.SetStatementBody(STATEMENT_NULL, -1);
    bool firstLine = true;
    CMultiPartInfo part;
    part.m_nHeaderLineCount = 0;
    std::vector<int> seen;
    for (const wchar_t* line : row.lines) {
      parser.ClassifyBodyLine(line, &part, false, firstLine);
      // The mark is noted before the reset below, which would overwrite it with STATEMENT_NULL.
      seen.push_back(parser.m_nStatement);
      // The test itself moves on to the part header after a boundary, since ClassifyBodyLine is
      // called alone here. Without this reset the boundary's own mark would still be open when the
      // next line is judged.
      if (parser.IsBoundaryStart()) {
        part.m_nHeaderLineCount = 0;
        parser.SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER);
      }
    }
    EXPECT_EQ(seen, row.statements) << row.name;
  }
}

// --- value parsers -----------------------------------------------------------------------------

TEST_F(MailParserEasyTest, MatchHeaderName) {
  struct Row {
    const char* line;
    BOOL skipOneBlank;
    BOOL match;
    int offset;
  };
  // The offset is where the value begins, after the name and the blanks behind it: "Content-Type:"
  // has 13 characters, so one blank gives 14 and two tabs give 15. With a leading blank allowed, 1
  // + 13 + 1 is 15 again. The last two rows are shorter than the name with its colon and must fail
  // without a match.
  const Row rows[] = {
      {"content-type: text/plain", FALSE, TRUE, 14},
      {"CONTENT-TYPE:\t\ttext", FALSE, TRUE, 15},
      {" Content-Type: x", TRUE, TRUE, 15},
      {" Content-Type: x", FALSE, FALSE, 0},
      {"Content-Typ", FALSE, FALSE, 0},
      {"Content-Type", FALSE, FALSE, 0},
  };
  for (const Row& row : rows) {
    int offset = 0;
    EXPECT_EQ(CMailParserEasy::MatchHeaderName(CStringA(row.line), "Content-Type:", offset, row.skipOneBlank),
              row.match)
        << row.line;
    // The offset means something only after a match, so it is not checked for the other rows.
    if (row.match) {
      EXPECT_EQ(offset, row.offset) << row.line;
    }
    int wideOffset = 0;
    // The wide overload runs on the same rows and must agree with the narrow one in result and
    // offset.
    EXPECT_EQ(CMailParserEasy::MatchHeaderName(CString(CStringA(row.line)), L"Content-Type:", wideOffset,
                                               row.skipOneBlank),
              row.match)
        << row.line;
    if (row.match) {
      EXPECT_EQ(wideOffset, row.offset) << row.line;
    }
  }
}

TEST_F(MailParserEasyTest, ParseParameter) {
  struct Row {
    const char* text;
    const char* name;
    const char* value;
    int end;
  };
  // The end is where the next parameter starts. In the first row the closing quote is at 14, the
  // semicolon at 15 and a blank at 16, so the result is 17. A name without an equals sign is
  // different: "flag ; next=1" gives 5, the semicolon itself, so a loop over parameters has to
  // step over it. A missing closing quote takes the value up to the end of the text.
  const Row rows[] = {
      {"charset=\"utf-8\"; x=1", "charset", "utf-8", 17},
      {"  name = plain.txt ;b", "name", "plain.txt", 20},
      {"name=3D\"a.pdf\"", "name", "a.pdf", 14},  // an equals sign left encoded
      {"name=\"unterminated", "name", "unterminated", 18},
      {"flag", "flag", "", 4},
      {"flag ; next=1", "flag", "", 5},
      {"=value", "", "value", 6},
      {"a=;b=2", "a", "", 3},
  };
  for (const Row& row : rows) {
    CStringA name, value;
    const int end = CMailParserEasy::ParseParameter(CStringA(row.text), 0, name, value, TRUE);
    EXPECT_EQ(name, row.name) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
    EXPECT_EQ(end, row.end) << row.text;
  }
}

TEST_F(MailParserEasyTest, ParseContentType) {
  struct Row {
    const char* value;
    const char* type;
    const char* subType;
    const char* charset;
    const char* boundary;
    const wchar_t* name;
  };
  // Type and subtype come back in lower case, while the charset keeps its spelling. The boundary
  // is the bare parameter value; the dashes are added by the header pass. The row of stray
  // semicolons makes sure that empty parameters, one without a name and one without a value
  // neither stop the loop nor set anything.
  const Row rows[] = {
      {"text/plain; charset=\"ISO-2022-JP\"", "text", "plain", "ISO-2022-JP", "", L""},
      {"multipart/mixed;\tboundary=\"b1\"", "multipart", "mixed", "", "b1", L""},
      {"TEXT/HTML ; CHARSET=utf-8", "text", "html", "utf-8", "", L""},
      // Parameters are read only after a subtype.
      {"text; name=\"a.txt\"", "text", "", "", "", L""},
      {"application/octet-stream; name=3D\"a.pdf\"", "application", "octet-stream", "", "", L"a.pdf"},
      {"application/pdf; name=\"=?UTF-8?B?5pel5pys6KqeLnBkZg==?=\"", "application", "pdf", "", "", L"日本語.pdf"},
      {"application/x; name=plain.bin; charset=x", "application", "x", "x", "", L"plain.bin"},
      {"multipart/mixed; boundary=", "multipart", "mixed", "", "", L""},
      {"a/b;;;; ; =x; name", "a", "b", "", "", L""},
      {"", "", "", "", "", L""},
  };
  for (const Row& row : rows) {
    // A new parser and new strings for each row keep a value of one row from passing as the result
    // of the next.
    CMailInfo mail;
    CMailParserEasy parser(&mail);
    CStringA type, subType, charset, boundary;
    CString name;
    parser.ParseContentType(CStringA(row.value), type, subType, charset, boundary, name);
    EXPECT_EQ(type, row.type) << row.value;
    EXPECT_EQ(subType, row.subType) << row.value;
    EXPECT_EQ(charset, row.charset) << row.value;
    EXPECT_EQ(boundary, row.boundary) << row.value;
    EXPECT_EQ(name, row.name) << row.value;
  }
}

TEST_F(MailParserEasyTest, ParseContentDisposition) {
  struct Row {
    const char* value;
    const char* type;
    const wchar_t* fileName;
  };
  // The type keeps its case here, unlike the content type, so whoever compares it must ignore
  // case. In the encoded forms %E6%97%A5 and %E6%9C%AC are the UTF-8 bytes of one character each.
  // Parameters other than the file name, such as size, are passed over.
  const Row rows[] = {
      {"attachment; filename=\"report.pdf\"", "attachment", L"report.pdf"},
      {"Attachment; FILENAME=\"X.PDF\"", "Attachment", L"X.PDF"},
      {"inline", "inline", L""},
      {"attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt", "attachment", L"日本.txt"},
      // The pieces are joined, decoded by the first piece's charset, and win
      // over the plain parameter.
      {"attachment; filename=\"plain.txt\"; filename*0*=UTF-8''%E6%97%A5; filename*1*=%E6%9C%AC.txt", "attachment",
       L"日本.txt"},
      // Continuations without a charset are still the name.
      {"attachment; filename*0=\"long\"; filename*1=\"name.exe\"", "attachment", L"longname.exe"},
      {"attachment; filename=\"=?ISO-2022-JP?B?GyRCRnxLXBsoQi50eHQ=?=\"", "attachment", L"日本.txt"},
      {"attachment; size=12; filename=a.txt; creation-date=\"x\"", "attachment", L"a.txt"},
  };
  for (const Row& row : rows) {
    CMailInfo mail;
    CMailParserEasy parser(&mail);
    CStringA type;
    CString fileName;
    parser.ParseContentDisposition(CStringA(row.value), type, fileName);
    EXPECT_EQ(type, row.type) << row.value;
    EXPECT_EQ(fileName, row.fileName) << row.value;
  }
}

TEST_F(MailParserEasyTest, DecodedFileNameRecordsWhereItStands) {
  CMailInfo mail;
  CMailParserEasy parser(&mail);
  CStringArray lines;
  lines.Add(L"Content-Disposition: attachment;");
  lines.Add(L"\tfilename=\"=?UTF-8?B?5pel5pys?=.txt\"; size=3");
  // The field's joined text: the first line's value, then the folded line
  // whole; the first line starts at minus the length of its name part.
  CMailHeaderRange range;
  range.AddLine(-21, 0);
  // "attachment;" fills positions 0 to 10, so the folded line begins at 11 with its tab counted
  // in.
  range.AddLine(11, 1);
  const CStringA value = CStringA(lines[0].Mid(21) + lines[1]);
  CStringA type;
  CString fileName;
  parser.ParseContentDisposition(value, type, fileName, &range);
  EXPECT_EQ(fileName, L"日本.txt");
  ASSERT_TRUE(range.IsComplete());
  EXPECT_EQ(range.m_nStartLine, 1);
  // The file name parameter begins at position 12 of the joined value, and 12 - 11 is column 1,
  // just after the tab. The range covers the parameter from its name on, not just the quoted
  // value.
  EXPECT_EQ(range.m_nStartColumn, 1);
  EXPECT_EQ(range.m_nEndLine, 1);
  EXPECT_EQ(range.Compose(lines), L"\tfilename=\"日本.txt\"; size=3");

  // The name parameter of a folded Content-Type, the same way.
  CStringArray typeLines;
  typeLines.Add(L"Content-Type: application/pdf;");
  typeLines.Add(L" name=\"=?UTF-8?B?5pel5pys6KqeLnBkZg==?=\"");
  CMailHeaderRange typeRange;
  // The same sums for this field: "Content-Type: " has 14 characters and "application/pdf;" has
  // 16.
  typeRange.AddLine(-14, 0);
  typeRange.AddLine(16, 1);
  CStringA t, sub, charset, boundary;
  CString name;
  parser.ParseContentType(CStringA(typeLines[0].Mid(14) + typeLines[1]), t, sub, charset, boundary, name, &typeRange);
  EXPECT_EQ(name, L"日本語.pdf");
  ASSERT_TRUE(typeRange.IsComplete());
  EXPECT_EQ(typeRange.Compose(typeLines), L" name=\"日本語.pdf\"");

  // A plain name needs no rewrite.
  CMailHeaderRange plain;
  plain.AddLine(-21, 0);
  // There is no encoded word in this name, so the parser leaves the range incomplete, and that is
  // the sign that the stored lines can stay as they are.
  parser.ParseContentDisposition("attachment; filename=\"a.txt\"", type, fileName, &plain);
  EXPECT_FALSE(plain.IsComplete());
}

TEST_F(MailParserEasyTest, MessageIdAndToken) {
  CStringA out;
  // The angle brackets, the blanks before them and the comment after them are dropped. An id
  // without brackets is taken as it stands.
  CMailParserEasy::ParseMessageId("  <part1.abc@example.com> (comment)", out);
  EXPECT_EQ(out, "part1.abc@example.com");
  CMailParserEasy::ParseMessageId("bare@id", out);
  EXPECT_EQ(out, "bare@id");
  CMailParserEasy::ParseToken("\t base64  (comment)", out);
  EXPECT_EQ(out, "base64");
  // out still holds "base64" from the call before, so this shows that an empty value clears the
  // result.
  CMailParserEasy::ParseToken("", out);
  EXPECT_EQ(out, "");
}

TEST_F(MailParserEasyTest, DatesAndZonesShownInTheLocalZone) {
  // TZ is Asia/Tokyo under ctest: local times are JST.
  struct Row {
    const char* text;
    const char* shown;  // "" when the text is no date
  };
  // Each text is brought to UTC and then nine hours on to JST. With -0330, 08:09:10 becomes
  // 11:39:10 UTC and 20:39:10 in Tokyo; 23:30 at -0800 is 07:30 UTC on the next day, so even the
  // year changes. Fields out of range fall back one by one: hour 25 and minute 61 become 0, day 32
  // becomes 1. The year 1969 is raised to 1970, and 124 is read as 1900 + 124.
  const Row rows[] = {
      {"Mon, 1 Jan 2024 12:00:00 +0000", "2024-01-01 21:00:00"},
      {"Mon, 1 Jan 2024 12:00:00 +0900", "2024-01-01 12:00:00"},
      {"1 Jan 2024 12:00:00 EST", "2024-01-02 02:00:00"},
      {"Date: Tue, 05 Mar 2024 08:09:10 -0330", "2024-03-05 20:39:10"},
      {"Wed, 31 Dec 2025 23:30:00 -0800 (PST)", "2026-01-01 16:30:00"},
      {"Sun, 10 Mar 2024 02:30:00 PDT", "2024-03-10 18:30:00"},
      {"1 Jan 2024 12:00:00 UTC", "2024-01-01 21:00:00"},
      {"1 Jan 2024 12:00:00 gmt", "2024-01-01 21:00:00"},
      // No zone, or one not known: the fields are local time.
      {"1 Jan 2024 25:61:00 XYZ", "2024-01-01 00:00:00"},
      {"2 Feb 2024 03:04:05", "2024-02-02 03:04:05"},
      // Two-digit years as RFC 5322 reads them.
      {"Mon, 1 Jan 99 12:00:00 +0000", "1999-01-01 21:00:00"},
      {"Mon, 1 Jan 24 12:00:00 +0000", "2024-01-01 21:00:00"},
      {"1 Jan 124 12:00:00 +0000", "2024-01-01 21:00:00"},
      {"1 Jan 1969 00:00:00 +0000", "1970-01-01 09:00:00"},
      // Month names without regard to case; an unknown one is January.
      {"1 FEB 2024 12:00:00 +0000", "2024-02-01 21:00:00"},
      {"1 Foo 2024 12:00:00 +0000", "2024-01-01 21:00:00"},
      // Seconds left out: the zone is still the zone.
      {"2 Jan 2024 10:00 +0100", "2024-01-02 18:00:00"},
      {"32 Jan 2024 10:00:00 +0900", "2024-01-01 10:00:00"},
      {"1 Jan 99999 00:00:00 +0000", ""},
  };
  for (const Row& row : rows) {
    // The start values are ones that no row expects, so an output that was not written is noticed.
    CTime time(123);
    CStringA shown = "unchanged";
    CMailParserEasy::ParseDate(CStringA(row.text), time, shown);
    if (*row.shown) {
      EXPECT_EQ(shown, row.shown) << row.text;
      // The time is formatted here by itself, so the CTime and the shown text are each checked
      // against the row.
      EXPECT_EQ(CStringA(time.Format(L"%Y-%m-%d %H:%M:%S")), row.shown) << row.text;
    } else {
      // On failure the two outputs part ways: the time is set to 0, but the shown text keeps what
      // the caller had in it.
      EXPECT_EQ(time.GetTime(), 0) << row.text;
      EXPECT_EQ(shown, "unchanged") << row.text;
    }
  }
}

TEST_F(MailParserEasyTest, ReceivedGivesTheOldestSenderAndTheNewestDate) {
  // The values stand in header order, newest first, because each relay puts its field on top. The
  // last one is therefore the hop nearest the sender.
  const std::vector<CStringA> values = {
      "from relay.example.jp (relay [10.0.0.1]) by mx.example.jp; Wed, 6 Mar 2024 10:00:00 +0900",
      "from localhost by relay.example.jp; Wed, 6 Mar 2024 09:59:30 +0900",
      "from Sender.Example.COM (sender.example.com [192.0.2.7]) by relay.example.jp with ESMTP; Wed, 6 Mar 2024 "
      "09:59:00 +0900",
  };
  CString host;
  CTime time;
  CStringA shown;
  CMailParserEasy::ParseReceived(values, host, time, shown);
  // The host comes from the last value, with its name in lower case, and the date from the first.
  EXPECT_EQ(host, L"sender.example.com (sender.example.com [192.0.2.7])");
  EXPECT_EQ(shown, "2024-03-06 10:00:00");

  // The oldest hop names no address: the next one does.
  const std::vector<CStringA> two = {values[0], values[1]};
  // values[1] is now the oldest, and "from localhost" has no bracketed address, so the search
  // moves on towards the newer hops.
  CMailParserEasy::ParseReceived(two, host, time, shown);
  EXPECT_EQ(host, L"relay.example.jp (relay [10.0.0.1])");

  CTime untouched(77);
  CStringA kept = "kept";
  // With no semicolon there is no date in the value. The time and the shown text must then stay as
  // the caller set them, here 77 and "kept".
  CMailParserEasy::ParseReceived({"from a (b [192.0.2.1]) by c"}, host, untouched, kept);
  EXPECT_EQ(untouched.GetTime(), 77);
  EXPECT_EQ(kept, "kept");
  // An empty list still clears the host, so a host from an earlier call cannot be taken for this
  // mail's.
  CMailParserEasy::ParseReceived({}, host, untouched, kept);
  EXPECT_TRUE(host.IsEmpty());
}

TEST_F(MailParserEasyTest, AttachmentDecision) {
  struct Row {
    const wchar_t* disposition;
    const wchar_t* type;
    const wchar_t* subType;
    BOOL attachment;
  };
  // An inline part counts as an attachment unless it is text, since text can be shown in place.
  // With no disposition an image is not one. The type has to match as a whole word: "attachments"
  // does not count.
  const Row rows[] = {
      {L"attachment", L"text", L"plain", TRUE},
      {L"ATTACHMENT", L"application", L"octet-stream", TRUE},  // disposition types have no case
      {L"inline", L"application", L"pdf", TRUE},
      {L"Inline", L"image", L"png", TRUE},
      {L"inline", L"text", L"plain", FALSE},
      {L"", L"image", L"png", FALSE},
      {L"attachments", L"text", L"plain", FALSE},
  };
  for (const Row& row : rows) {
    CMultiPartInfo part;
    part.m_strDisposition = row.disposition;
    part.m_strContentType = row.type;
    part.m_strContentSubType = row.subType;
    EXPECT_EQ(CMailParserEasy::IsAttachment(part), row.attachment) << std::wstring(row.disposition);
  }
}

TEST_F(MailParserEasyTest, ChooseFileName) {
  struct Row {
    const wchar_t* fileName;
    const wchar_t* name;
    const wchar_t* chosen;
  };
  // The disposition's name wins unless the other name begins with it and goes on further: "rep"
  // gives way to "report.pdf", but "x.txt" stays beside "y.txt". An empty name gives way in the
  // same manner.
  const Row rows[] = {
      {L"", L"a.pdf", L"a.pdf"},
      {L"rep", L"report.pdf", L"report.pdf"},  // a cut disposition name
      {L"report.pdf", L"rep", L"report.pdf"},
      {L"report.pdf", L"report.pdf", L"report.pdf"},
      {L"x.txt", L"y.txt", L"x.txt"},
      {L"", L"", L""},
  };
  for (const Row& row : rows) {
    CString fileName = row.fileName;
    // The first argument is both input and result and is changed in place.
    CMailParserEasy::ChooseFileName(fileName, row.name);
    EXPECT_EQ(fileName, row.chosen) << std::wstring(row.fileName) << "|" << std::wstring(row.name);
  }
}

TEST_F(MailParserEasyTest, SetIfEmptyAndBlankLines) {
  CString target;
  // The return value says whether the value was stored. The first value stays, which is how a
  // record's own fields survive a later pass.
  EXPECT_TRUE(CMailParserEasy::SetIfEmpty(target, "first"));
  EXPECT_FALSE(CMailParserEasy::SetIfEmpty(target, "second"));
  EXPECT_EQ(target, L"first");
  int n = 0;
  EXPECT_TRUE(CMailParserEasy::SetIfZero(n, 5));
  EXPECT_FALSE(CMailParserEasy::SetIfZero(n, 6));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(CMailParserEasy::IsBlankLine(CStringA("")));
  // CR and LF count as blank too, so a line that still has its line end is judged like one without
  // it.
  EXPECT_TRUE(CMailParserEasy::IsBlankLine(CStringA(" \t\r\n")));
  EXPECT_FALSE(CMailParserEasy::IsBlankLine(CStringA(" x")));
  EXPECT_TRUE(CMailParserEasy::IsBlankLine(CString(L" \t")));
  EXPECT_FALSE(CMailParserEasy::IsBlankLine(CString(L"\u3042")));
}

// --- the header pass ---------------------------------------------------------------------------------

TEST_F(MailParserEasyTest, HeaderPassLearnsBoundaryAndEncoding) {
  struct Row {
    const char* name;
    std::vector<const wchar_t*> lines;
    const char* boundary;
    BOOL multipart;
    const wchar_t* encoding;
    const wchar_t* partName;
  };
  // A field is handled once the next one starts, so "last field folded" needs the pass to finish
  // the open field at the end of the header too. Of two Content-Type fields the later one counts.
  // The encoding keeps its case but loses the comment: "BASE64 (binary)" gives "BASE64".
  const Row rows[] = {
      {"folded boundary", {L"Subject: x", L"Content-Type: multipart/mixed;", L"\tboundary=\"b1\"", L"To: y"}, "--b1",
       TRUE, L"", L""},
      {"last field folded", {L"Content-Type: multipart/alternative;", L" boundary=b2"}, "--b2", TRUE, L"", L""},
      {"second field replaces the first",
       {L"Content-Type: text/plain", L"Content-Type: multipart/mixed; boundary=x"}, "--x", TRUE, L"", L""},
      {"encoding", {L"Content-Transfer-Encoding: BASE64 (binary)", L"Content-Type: application/pdf; name=a.pdf"}, "",
       FALSE, L"BASE64", L"a.pdf"},
      {"no content type", {L"From: a@example.com"}, "", FALSE, L"", L""},
  };
  for (const Row& row : rows) {
    CMailInfo mail;
    for (const wchar_t* line : row.lines) mail.m_strHeaderLines.Add(line);
    CMailParserEasy parser(&mail);
    parser.ParseHeaderEasy(mail.m_strHeaderLines);
    EXPECT_EQ(mail.Extras().m_strBoundary, row.boundary) << row.name;
    // The end delimiter is the delimiter with two more dashes, "--b1" and "--b1--". Without a
    // boundary both stay empty, so no body line could be taken for a bare "--".
    EXPECT_EQ(mail.Extras().m_strBoundaryEnd, *row.boundary ? CStringA(row.boundary) + "--" : CStringA()) << row.name;
    EXPECT_EQ(mail.m_bMultiPart, row.multipart) << row.name;
    EXPECT_EQ(mail.m_strEncoding, row.encoding) << row.name;
    // For a mail that is a single file, the name in the mail's own Content-Type is kept in the
    // parser.
    EXPECT_EQ(parser.m_strName, row.partName) << row.name;
  }
}

TEST_F(MailParserEasyTest, HeaderPassKeepsWhatTheRecordHas) {
  CMailInfo mail;
  mail.EditExtras().m_strBoundary = "--kept";
  mail.m_strEncoding = L"7bit";
  mail.m_strHeaderLines.Add(L"Content-Type: multipart/mixed; boundary=new");
  mail.m_strHeaderLines.Add(L"Content-Transfer-Encoding: base64");
  CMailParserEasy parser(&mail);
  parser.ParseHeaderEasy(mail.m_strHeaderLines);
  EXPECT_EQ(mail.Extras().m_strBoundary, "--kept");
  // Each field is filled on its own if it is empty. The delimiter was already set and stays, but
  // its end was empty and is taken from the header line.
  EXPECT_EQ(mail.Extras().m_strBoundaryEnd, "--new--");
  EXPECT_EQ(mail.m_strEncoding, L"7bit");
}

// --- the body pass ---------------------------------------------------------------------------------------

TEST_F(MailParserEasyTest, StoredMailsRebuildTheirParts) {
  for (const char* name : {"nested-alternative-with-attachment", "inner-end-boundary-missing", "related-cid-image",
                           "last-part-without-end-boundary"}) {
    CMailInfo mail;
    LoadStoredMail(std::string(QUILLON_FIXTURES) + "/mime/" + name + ".eml", mail);
    // A fixture that was not found or has no body stops the test here, before an empty record is
    // compared with the tree.
    ASSERT_GT(mail.m_strBodyLines.GetSize(), 0) << name;
    mail.m_MultiPartInfoArray.ParseMailInfoEasy();
    const std::string expected = ReadFileBytes(std::string(QUILLON_FIXTURES) + "/mime/" + name + ".tree");
    EXPECT_EQ(DumpTree(mail), expected) << name;
  }
}

// A stored multipart record with boundary "o" and the given body lines.
void MakeStoredMail(CMailInfo& mail, const std::vector<const wchar_t*>& body) {
  // The boundary "o" makes "--o" and "--o--" the outer delimiters in the rows below, which use "i"
  // for an inner level.
  mail.m_strHeaderLines.Add(L"Content-Type: multipart/mixed; boundary=\"o\"");
  mail.m_strContentType = L"multipart";
  mail.m_bMultiPart = TRUE;
  for (const wchar_t* line : body) mail.m_strBodyLines.Add(line);
}

// Broken structures the parse on arrival repairs: shown again from the
// stored lines, the mail must show the parts it had when it arrived.
TEST_F(MailParserEasyTest, StoredLinesGiveThePartsTheArrivalRepaired) {
  struct Row {
    const char* name;
    std::vector<const wchar_t*> body;
    const char* tree;
    const char* log;  // a system-log line the pass must write, or nullptr
  };
  const Row rows[] = {
      {"the next outer part closes the inner level whose end is missing",
       {L"--o", L"Content-Type: multipart/alternative; boundary=\"i\"", L"", L"--i", L"Content-Type: text/plain", L"",
        L"A", L"--o", L"Content-Type: application/pdf", L"Content-Disposition: attachment; filename=\"a.pdf\"", L"",
        L"QUJD", L"--o--"},
       "mail plain=1 html=0 textpart=0 htmlpart=-1 parts=2\n"
       "part 0 text/plain cid= charset= cp=0 enc= disp= flags=T--- hdr=1 idx=6 lines=1 nonblank=1 bytes=3 blank=0 "
       "cut=0\nbody \"A\\r\\n\"\n"
       "part 1 application/pdf cid= charset= cp=0 enc= disp=attachment flags=---A hdr=2 idx=11 lines=1 nonblank=0 "
       "bytes=4 blank=0 cut=0\nbody \"\"\n",
       "*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (1 level skipped)"},
      {"an embedded message without a disposition is an attachment",
       {L"--o", L"Content-Type: message/rfc822", L"", L"Subject: inner", L"", L"inner body", L"--o--"},
       "mail plain=0 html=0 textpart=-1 htmlpart=-1 parts=1\n"
       "part 0 message/rfc822 cid= charset= cp=0 enc= disp= flags=---A hdr=1 idx=3 lines=3 nonblank=0 bytes=24 "
       "blank=0 cut=0\nbody \"\"\n",
       nullptr},
      {"an end boundary right after the part header leaves a part with no body: dropped",
       {L"--o", L"Content-Type: text/plain", L"", L"--o--"}, "mail plain=0 html=0 textpart=-1 htmlpart=-1 parts=0\n",
       "m_MultiPartInfoArray: *NO END BOUNDARY* text/plain has no body lines: not kept"},
      {"the same after an earlier part: the earlier part stays",
       {L"--o", L"Content-Type: text/plain", L"", L"A", L"--o", L"Content-Type: text/html", L"", L"--o--"},
       "mail plain=1 html=0 textpart=0 htmlpart=-1 parts=1\n"
       "part 0 text/plain cid= charset= cp=0 enc= disp= flags=T--- hdr=1 idx=3 lines=1 nonblank=1 bytes=3 blank=0 "
       "cut=0\nbody \"A\\r\\n\"\n",
       nullptr},
      {"the outer end boundary after the inner one closes the outer level",
       {L"--o", L"Content-Type: multipart/alternative; boundary=\"i\"", L"", L"--i", L"Content-Type: text/plain", L"",
        L"A", L"--i--", L"--o--", L"--o", L"Content-Type: text/plain", L"", L"epilogue"},
       "mail plain=1 html=0 textpart=0 htmlpart=-1 parts=1\n"
       "part 0 text/plain cid= charset= cp=0 enc= disp= flags=T--- hdr=1 idx=6 lines=1 nonblank=1 bytes=3 blank=0 "
       "cut=0\nbody \"A\\r\\n\"\n",
       nullptr},
      {"an end boundary with no level open ends the part in progress",
       {L"--o", L"Content-Type: multipart/alternative; boundary=\"i\"", L"", L"x", L"--i--", L"--o",
        L"Content-Type: text/plain", L"", L"text", L"--o--", L"after"},
       "mail plain=1 html=0 textpart=0 htmlpart=-1 parts=1\n"
       "part 0 text/plain cid= charset= cp=0 enc= disp= flags=T--- hdr=1 idx=8 lines=1 nonblank=1 bytes=6 blank=0 "
       "cut=0\nbody \"text\\r\\n\"\n",
       "m_MultiPartInfoArray[0]: text/plain"},
      {"a boundary right after a described field is a header line",
       {L"--o", L"Content-Type: text/plain", L"Content-Description: note", L"--o", L"", L"x", L"--o--"},
       "mail plain=1 html=0 textpart=0 htmlpart=-1 parts=1\n"
       "part 0 text/plain cid= charset= cp=0 enc= disp= flags=T--- hdr=3 idx=5 lines=1 nonblank=1 bytes=3 blank=0 "
       "cut=0\nbody \"x\\r\\n\"\n",
       nullptr},
  };
  for (const Row& row : rows) {
    // The log keeps growing over the rows. Searching from this point on makes sure that a message
    // written for an earlier row cannot satisfy a later one.
    const size_t logStart = app.LogBytes(AppLog::System).size();
    CMailInfo mail;
    MakeStoredMail(mail, row.body);
    mail.m_MultiPartInfoArray.ParseMailInfoEasy();
    EXPECT_EQ(DumpTree(mail), row.tree) << row.name;
    // A row with nullptr makes no claim about the log, not even that nothing was written.
    if (row.log) {
      EXPECT_NE(app.LogBytes(AppLog::System).find(row.log, logStart), std::string::npos) << row.name;
    }
  }
}

TEST_F(MailParserEasyTest, BrokenStructuresAreLoggedNotFatal) {
  CMailInfo mail;
  LoadStoredMail(std::string(QUILLON_FIXTURES) + "/mime/inner-end-boundary-missing.eml", mail);
  mail.m_MultiPartInfoArray.ParseMailInfoEasy();
  CMailInfo cut;
  LoadStoredMail(std::string(QUILLON_FIXTURES) + "/mime/last-part-without-end-boundary.eml", cut);
  cut.m_MultiPartInfoArray.ParseMailInfoEasy();
  // Read once after both mails, so the messages below come from two records in one log.
  const std::string log = app.LogBytes(AppLog::System);
  EXPECT_NE(log.find("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (1 level skipped)"),
            std::string::npos);
  // The index counts from 0: the second part is the one cut off, and it is still kept in the
  // array.
  EXPECT_NE(log.find("m_MultiPartInfoArray[1]: *NO END BOUNDARY* text/plain"), std::string::npos);
  EXPECT_NE(log.find("> CMailParserEasy::ParseBodyMultiPartEasy(StringArray(n="), std::string::npos);
  // The line for entering the pass goes to the system log and the one for leaving it to the user
  // log, so two logs have to be read.
  EXPECT_NE(app.LogBytes(AppLog::User).find("< CMailParserEasy::ParseBodyMultiPartEasy()...return"),
            std::string::npos);
}

TEST_F(MailParserEasyTest, BodyWithoutBoundaryHasNoParts) {
  CMailInfo mail;
  mail.m_bMultiPart = TRUE;
  // The body lines look like a proper part, but without a boundary parameter nothing tells the
  // parser that "--b" is a delimiter. The multipart flag alone must not make it guess.
  mail.m_strHeaderLines.Add(L"Content-Type: multipart/mixed");  // no boundary parameter
  for (const wchar_t* line : {L"--b", L"Content-Type: text/plain", L"", L"x", L"--b--"}) mail.m_strBodyLines.Add(line);
  mail.m_MultiPartInfoArray.ParseMailInfoEasy();
  EXPECT_EQ(mail.m_MultiPartInfoArray.GetSize(), 0);
  // -1 stands for no text part, because 0 would be the index of the first one.
  EXPECT_EQ(mail.m_MultiPartInfoArray.m_nTextPartIndex, -1);
}

TEST_F(MailParserEasyTest, RerunRebuildsInsteadOfAdding) {
  CMailInfo mail;
  LoadStoredMail(std::string(QUILLON_FIXTURES) + "/mime/nested-alternative-with-attachment.eml", mail);
  mail.m_MultiPartInfoArray.ParseMailInfoEasy();
  const std::string first = DumpTree(mail);
  // The second run starts with a full array. If it were not emptied first, the parts would be
  // listed twice, and the dump would also show any text index or flag left over from the first
  // run.
  mail.m_MultiPartInfoArray.ParseMailInfoEasy();
  EXPECT_EQ(DumpTree(mail), first);
}

}  // namespace
