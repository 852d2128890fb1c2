/*
 * Checks how one part of a multipart mail collects its body lines and joins them into a single
 * text, and how the array of parts, the header range and a few mail helpers behave. A test sets
 * the public fields, adds lines as waiting entries and calls FinishData, which turns the entries
 * into m_strBody and empties them. The entry limit comes from the settings in the fixture's host,
 * and join failures are forced through a static level, so both are set before the lines are
 * joined. Messages to the user and log bytes are read back from the recording services.
 */
#include "mailmodel/multi_part_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/url_char_warning.h"
#include "mailmodel/mail_info.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

// The failure level is static, so it outlives the record under test. The destructor puts it back
// to 0 even when an ASSERT leaves the test early; otherwise later tests would join under a forced
// failure. Level 1 fails the first way of joining only, level 2 the fallback as well.
struct JoinFailureScope {
  explicit JoinFailureScope(int level) { CMultiPartInfo::SimulateJoinFailure(level); }
  ~JoinFailureScope() { CMultiPartInfo::SimulateJoinFailure(0); }
};

// A text part as the parsers fill it: each line followed by its "\r\n".
void AddTextLines(CMultiPartInfo& part, const std::vector<std::wstring>& lines) {
  part.m_bText = TRUE;
  for (const auto& line : lines) {
    // A line takes two entries, its text and its break. The entry limit and the size of
    // m_strBodyLines therefore count twice the lines, while m_nBodyLineCount counts each line
    // once.
    part.AddBodyLine(line.c_str());
    part.AddBodyLine(L"\r\n");
    ++part.m_nBodyLineCount;
    // The 2 stands for the "\r\n". The size is taken in wide characters, so the sum equals a byte
    // count only for single-byte text.
    part.m_nBodyBytes += static_cast<int>(line.size()) + 2;
  }
}

// gtest builds a new fixture for each test. The recorder is declared first, so it exists before
// the host and is destroyed after it.
class MultiPartInfoTest : public ::testing::Test {
 protected:
  RecordingAppServices app;
  TestMailModelHost services;
};

TEST_F(MultiPartInfoTest, FreshRecordIsEmptyWithNoBodyLine) {
  CMultiPartInfo part;
  EXPECT_TRUE(part.m_strContentID.IsEmpty());
  EXPECT_TRUE(part.m_strBody.IsEmpty());
  // Index 0 is a real line, so -1 has to mark a record without a body line.
  EXPECT_EQ(part.m_nBodyLineIdx, -1);
  EXPECT_EQ(part.m_nBodyLineCount, 0);
  EXPECT_EQ(part.m_uEncoding, 0u);
  EXPECT_FALSE(part.m_bText);
  EXPECT_FALSE(part.m_bPartCut);
}

TEST_F(MultiPartInfoTest, TextPartOfThreeLinesJoinsSixEntries) {
  CMultiPartInfo part;
  AddTextLines(part, {L"one", L"two", L"three"});
  EXPECT_EQ(part.m_strBodyLines.GetSize(), 6);
  part.FinishData();
  EXPECT_EQ(part.m_strBody, L"one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(part.m_nBodyLineCount, 3);
  // The words give 3 + 3 + 5 = 11 and the three breaks 6, so 17 in all.
  EXPECT_EQ(part.m_nBodyBytes, 11 + 6);
  EXPECT_FALSE(part.m_bPartCut);
  EXPECT_EQ(part.m_strBodyLines.GetSize(), 0);
}

TEST_F(MultiPartInfoTest, LineLimitCutsAndSaysSo) {
  // The limit counts entries, and the three lines make six. Limit 4 keeps two whole lines, 5 keeps
  // "three" without its break, and 6 drops nothing, so the flag stays clear. A limit of 0 keeps no
  // text at all; it does not mean "no limit".
  struct Row {
    int limit;
    const wchar_t* body;
    bool cut;
  };
  const Row rows[] = {
      {4, L"one\r\ntwo\r\n", true},          // two of three lines
      {6, L"one\r\ntwo\r\nthree\r\n", false},  // exactly at the limit
      {5, L"one\r\ntwo\r\nthree", true},       // one past: the last break goes
      {0, L"", true},
  };
  for (const Row& row : rows) {
    services.settings.nLimitBodyLines = row.limit;
    CMultiPartInfo part;
    AddTextLines(part, {L"one", L"two", L"three"});
    part.FinishData();
    EXPECT_EQ(part.m_strBody, row.body) << row.limit;
    // m_bPartCut is a BOOL, so it is turned into a bool before it is compared with the expected
    // one.
    EXPECT_EQ(part.m_bPartCut != FALSE, row.cut) << row.limit;
  }
}

// The parser joins a text part's lines straight from the received lines;
// the text, the cut flag and the fallbacks are those of the same lines
// waiting as entries, also when entries wait before or after them.
TEST_F(MultiPartInfoTest, TextLinesJoinedFromTheReceivedLinesAsIfTheyHadWaited) {
  CMailLines received;
  // The range below is [1, 5), so "skipped" and "after" show up in the text if a join runs over
  // either end. The empty line still counts as an entry, and the emoji takes two units where
  // wchar_t has 16 bits.
  for (const wchar_t* s : {L"skipped", L"one", L"日本語", L"", L"\U0001F600x", L"after"}) received.Add(s);
  const INT_PTR first = 1;
  const INT_PTR end = 5;
  enum class Order { kAlone, kEntriesBefore, kEntriesAfter };
  for (const Order order : {Order::kAlone, Order::kEntriesBefore, Order::kEntriesAfter}) {
    // The four received lines make eight entries, and the two extra lines add four. So 8 is the
    // exact limit for the lines alone, 9 and 11 cut only when extra lines are there, and 100 cuts
    // nothing.
    for (const int limit : {0, 1, 2, 5, 8, 9, 11, 100}) {
      // Level 2 is left out because it loses the text and reports an error; the next test covers
      // it.
      for (const int failure : {0, 1}) {
        const auto where = ::testing::Message() << static_cast<int>(order) << " limit " << limit << " failure "
                                                << failure;
        services.settings.nLimitBodyLines = limit;
        JoinFailureScope scope(failure);
        CMultiPartInfo waited;
        CMultiPartInfo joined;
        // AddTextLines sets this flag itself, but it does not run for kAlone and comes too late
        // for kEntriesAfter.
        for (CMultiPartInfo* part : {&waited, &joined}) part->m_bText = TRUE;
        const std::vector<std::wstring> extra = {L"pre", L"\u00e9"};
        if (order == Order::kEntriesBefore) {
          AddTextLines(waited, extra);
          AddTextLines(joined, extra);
        }
        for (INT_PTR i = first; i < end; ++i) {
          waited.AddBodyLine(received.GetAt(i));
          waited.AddBodyLine(L"\r\n");
        }
        joined.JoinTextLines(received, first, end, received.GetTotalLength(first, end));
        if (order == Order::kEntriesAfter) {
          AddTextLines(waited, extra);
          AddTextLines(joined, extra);
        }
        waited.FinishData();
        joined.FinishData();
        EXPECT_EQ(joined.m_strBody.ToString(), waited.m_strBody.ToString()) << where;
        EXPECT_EQ(joined.m_strBody.GetLength(), waited.m_strBody.GetLength()) << where;
        EXPECT_EQ(joined.m_bPartCut, waited.m_bPartCut) << where;
        EXPECT_EQ(joined.m_strBodyLines.GetSize(), 0) << where;
      }
    }
  }
  // The record is ready for the next lines: they replace the text.
  services.settings.nLimitBodyLines = 100;
  CMultiPartInfo part;
  part.m_bText = TRUE;
  part.JoinTextLines(received, 1, 2, received.GetTotalLength(1, 2));
  part.FinishData();
  part.JoinTextLines(received, 5, 6, received.GetTotalLength(5, 6));
  part.FinishData();
  EXPECT_EQ(part.m_strBody, L"after\r\n");
}

TEST_F(MultiPartInfoTest, TextLinesThatCannotBeJoinedTellTheUserOnce) {
  JoinFailureScope failure(2);
  CMailLines received;
  for (const wchar_t* s : {L"abc", L"de"}) received.Add(s);
  CMultiPartInfo part;
  part.m_bText = TRUE;
  part.JoinTextLines(received, 0, 2, received.GetTotalLength());
  // FinishData runs after the join has already failed and must not report the same failure again,
  // hence exactly one error below.
  part.FinishData();
  EXPECT_TRUE(part.m_strBody.IsEmpty());
  ASSERT_EQ(app.Errors().size(), 1u);
  // The 9 is 3 + 2 for the two lines and 2 + 2 for their breaks.
  EXPECT_EQ(app.Errors()[0].text, L"メモリが確保できません (9 バイト)\r\n長いメール本文の表示が途中で打ち切られます．");
}

TEST_F(MultiPartInfoTest, WhichPartsKeepTheirLines) {
  // The rows come down to one rule: a part without the attachment flag keeps its lines, and one
  // with the flag keeps them only if its type is exactly "image" and it has a content ID.
  struct Row {
    const wchar_t* type;
    const wchar_t* contentId;
    BOOL text;
    BOOL attachment;
    bool kept;
  };
  const Row rows[] = {
      {L"image", L"img1@x", FALSE, TRUE, true},    // cid image: its Base64 stays for the HTML view
      {L"image", L"", FALSE, TRUE, false},         // an attachment keeps nothing
      {L"image", L"img1@x", FALSE, FALSE, true},   // raw part
      {L"Image", L"img1@x", FALSE, TRUE, false},   // the type is compared exactly
      {L"text", L"", TRUE, FALSE, true},           // text part
      {L"text", L"", TRUE, TRUE, false},           // text attachment: its raw lines live elsewhere
      {L"application", L"", FALSE, FALSE, true},   // neither text nor attachment
  };
  for (const Row& row : rows) {
    CMultiPartInfo part;
    part.m_strContentType = row.type;
    part.m_strContentID = row.contentId;
    part.m_bText = row.text;
    part.m_bAttachment = row.attachment;
    part.AddBodyLine(L"R0lGODlh");
    // Entries are joined with nothing between them, so the two Base64 pieces become one unbroken
    // run. A text part gets its breaks only because they are entries themselves.
    part.AddBodyLine(L"AQABAA==");
    part.FinishData();
    EXPECT_EQ(!part.m_strBody.IsEmpty(), row.kept) << std::wstring(row.type) << " " << row.contentId;
    if (row.kept) {
      EXPECT_EQ(part.m_strBody, L"R0lGODlhAQABAA==");
    }
    // The waiting entries are dropped in either case, also when no body was made from them.
    EXPECT_EQ(part.m_strBodyLines.GetSize(), 0);
  }
}

TEST_F(MultiPartInfoTest, JoinFallsBackToTheWorkBufferWhenTheTextCannotBeHad) {
  JoinFailureScope failure(1);
  CMultiPartInfo part;
  AddTextLines(part, {L"日本語", L"two"});
  part.FinishData();
  // The Japanese line shows that the fallback keeps wide characters. The user hears nothing, since
  // no text was lost.
  EXPECT_EQ(part.m_strBody, L"日本語\r\ntwo\r\n");
  EXPECT_TRUE(app.Errors().empty());
}

TEST_F(MultiPartInfoTest, JoinThatFailsTwiceTellsTheUserAndKeepsGoing) {
  JoinFailureScope failure(2);
  CMultiPartInfo part;
  AddTextLines(part, {L"abc", L"de"});
  part.FinishData();
  EXPECT_TRUE(part.m_strBody.IsEmpty());
  // ASSERT stops the test here if no error was recorded, because the next lines index the list.
  ASSERT_EQ(app.Errors().size(), 1u);
  EXPECT_EQ(app.Errors()[0].text, L"メモリが確保できません (9 バイト)\r\n長いメール本文の表示が途中で打ち切られます．");
  // The message to the user is not marked for the log. The failure reaches the system log as a
  // separate record that names the function and the size.
  EXPECT_FALSE(app.Errors()[0].log);
  EXPECT_NE(app.LogBytes(AppLog::System).find("CMultiPartInfo::FinishData() - CMemoryException (9 bytes)"),
            std::string::npos);
}

TEST_F(MultiPartInfoTest, JoinWithSeparatorStopsAtTheAttachmentLine) {
  CStringArray lines;
  for (const wchar_t* s : {L"a", L"bb", L"--b", L"x"}) lines.Add(s);
  for (int level : {0, 1}) {
    JoinFailureScope failure(level);
    CString out;
    int chars = -1;
    // The 2 is the index of the line where the join stops, here "--b". Separators stand only
    // between lines, so none follows "bb", and the count is 1 + 2 + 2 = 5. Starting chars at -1
    // shows that the call really sets it.
    ASSERT_TRUE(JoinLinesWithFallback(lines, lines.GetSize(), L"\r\n", out, "CMailInfo::SetBody(\\r\\n,1)", 2, &chars));
    EXPECT_EQ(out, L"a\r\nbb") << level;
    EXPECT_EQ(chars, 5) << level;
  }
}

TEST_F(MultiPartInfoTest, CopyReplacesTheRecordsButKeepsTheOwner) {
  CMailInfo owner;
  CMultiPartInfoArray source;
  for (int i = 0; i < 3; ++i) {
    auto* part = new CMultiPartInfo;
    part->m_strContentType = L"text";
    part->m_strContentSubType = i == 1 ? L"html" : L"plain";
    part->m_strContentID.Format(L"id%d", i);
    // The fields get values other than their defaults, also those that CopyFrom leaves out. Only
    // then does a default in the target prove that a field was not copied.
    part->m_uEncoding = 0x10000000;
    part->m_uCharSet = 932;
    part->m_bPartCut = TRUE;
    part->m_nBodyLineIdx = 10 * i;
    part->m_nBodyBytes = 7;
    part->m_strBody = L"body";
    part->AddBodyLine(L"waiting");
    source.Add(part);
  }
  source.m_nTextPartIndex = 0;
  source.m_nHtmlPartIndex = 1;

  CMultiPartInfoArray& target = owner.m_MultiPartInfoArray;
  // The target starts with two parts of its own, so a size of 3 afterwards, not 5, shows that
  // CopyFrom replaces them.
  target.Add(new CMultiPartInfo);
  target.Add(new CMultiPartInfo);
  target.CopyFrom(source);
  ASSERT_EQ(target.GetSize(), 3);
  // The owner is the mail that holds the array. Taking over the source's owner would tie these
  // parts to the wrong mail.
  EXPECT_EQ(target.GetOwner(), &owner);
  EXPECT_EQ(target.m_nTextPartIndex, 0);
  EXPECT_EQ(target.m_nHtmlPartIndex, 1);
  for (int i = 0; i < 3; ++i) {
    // The records must be new ones; with shared pointers, a change through one array would show in
    // the other.
    EXPECT_NE(target[i], source[i]);
    EXPECT_EQ(target[i]->m_strContentID, source[i]->m_strContentID);
    EXPECT_EQ(target[i]->m_strContentSubType, source[i]->m_strContentSubType);
    EXPECT_EQ(target[i]->m_uEncoding, 0x10000000u);
    EXPECT_EQ(target[i]->m_nBodyLineIdx, 10 * i);
    EXPECT_EQ(target[i]->m_strBody, L"body");
    // Not copied: the code page, the cut flag, the waiting lines.
    EXPECT_EQ(target[i]->m_uCharSet, 0u);
    EXPECT_FALSE(target[i]->m_bPartCut);
    EXPECT_EQ(target[i]->m_strBodyLines.GetSize(), 0);
  }
}

TEST_F(MultiPartInfoTest, ContentIdLookupIsExact) {
  CMultiPartInfoArray parts;
  // Two IDs differ only in the case of one letter, so a lookup that ignored case would return the
  // first for both. A caller has to strip "cid:" and angle brackets itself, as neither form is
  // found.
  for (const wchar_t* id : {L"", L"logo@example", L"Logo@example"}) {
    auto* part = new CMultiPartInfo;
    part->m_strContentID = id;
    parts.Add(part);
  }
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"logo@example"), parts[1]);
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"Logo@example"), parts[2]);
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"cid:logo@example"), nullptr);
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"<logo@example>"), nullptr);
  EXPECT_EQ(parts.FindMultiPartInfoByContentID(L"LOGO@EXAMPLE"), nullptr);
}

TEST_F(MultiPartInfoTest, HeaderRangeMapsOffsetsToLines) {
  // Content-Type: application/octet-stream;      (line 7, name part 14 long)
  // \tname="=?UTF-8?B?...?="                     (line 8, at offset 25)
  CMailHeaderRange range;
  EXPECT_FALSE(range.IsComplete());
  // The starting zeros make sure that the -1 values below are written by FindLine.
  int line = 0, column = 0;
  range.FindLine(0, line, column);
  EXPECT_EQ(line, -1);
  EXPECT_EQ(column, -1);

  range.AddLine(-14, 7);
  range.AddLine(25, 8);
  struct Row {
    int offset;
    int line;
    int column;
  };
  const Row rows[] = {{-20, -1, -1}, {-5, 7, 9}, {0, 7, 14}, {24, 7, 38}, {25, 8, 0}, {40, 8, 15}};
  for (const Row& row : rows) {
    range.FindLine(row.offset, line, column);
    EXPECT_EQ(line, row.line) << row.offset;
    EXPECT_EQ(column, row.column) << row.offset;
  }
}

TEST_F(MultiPartInfoTest, HeaderRangeComposesTheReplacement) {
  CStringArray lines;
  lines.Add(L"x");
  lines.Add(L"Content-Type: application/pdf;");
  lines.Add(L"\tname=\"=?UTF-8?B?5pel5pys?=\"; x=1");
  CMailHeaderRange range;
  range.m_nStartLine = 2;
  range.m_nStartColumn = 1;
  range.m_nEndLine = 2;
  // The end column is exclusive: column 28 is the ";" after the closing quote. The tab before
  // column 1 and the "; x=1" from column 28 on therefore survive the replacement.
  range.m_nEndColumn = 28;
  // Both ends are set, but the range is not complete until it has a replacement too.
  EXPECT_FALSE(range.IsComplete());
  range.m_strReplacement = L"name=\"日本\"";
  EXPECT_TRUE(range.IsComplete());
  EXPECT_TRUE(range.IsBefore(3));
  EXPECT_FALSE(range.IsBefore(2));
  EXPECT_EQ(range.Compose(lines), L"\tname=\"日本\"; x=1");
  range.m_nEndLine = 9;  // past the lines: nothing is composed
  EXPECT_EQ(range.Compose(lines), L"");
  range.Reset();
  EXPECT_EQ(range.m_nStartLine, -1);
  EXPECT_TRUE(range.m_strReplacement.IsEmpty());
  EXPECT_EQ(range.m_nOffsets.GetSize(), 0);
}

TEST_F(MultiPartInfoTest, RightToLeftOverrideIsRemoved) {
  // "invoice" RLO "fdp.exe": shown as "invoiceexe.pdf", really an .exe.
  const CString name = CString(L"invoice") + static_cast<wchar_t>(0x202E) + L"fdp.exe";
  EXPECT_EQ(RemoveRightToLeftOverride(name), L"invoicefdp.exe");
  EXPECT_TRUE(IsRiskyFileName(RemoveRightToLeftOverride(name)));
  EXPECT_EQ(RemoveRightToLeftOverride(L"plain.txt"), L"plain.txt");
}

TEST_F(MultiPartInfoTest, BodyUrlWarningsComeFromTheFirstAddressThatHasAny) {
  // A clean address does not end the search, so the second line of the third row is still reached.
  // The search ends at the first address with a warning: the fourth row yields the flag of the
  // circled digit alone, not both flags together.
  struct Row {
    std::vector<std::wstring> lines;
    DWORD flags;
  };
  const std::wstring slash = std::wstring(L"http://evil.example") + static_cast<wchar_t>(0x2215) + L"login";
  const std::wstring circled = std::wstring(L"https://") + static_cast<wchar_t>(0x2460) + L".example/";
  const Row rows[] = {
      {{L"no address here"}, 0},
      {{L"see http://example.com/ ok"}, 0},
      {{L"first http://example.com/", L"then " + slash}, kUrlWarnSlashLookalike},
      {{circled + L" and " + slash}, kUrlWarnEnclosedAlphanumeric},
      {{L"http://a.example/?u=https://b.example/"}, kUrlWarnUrlInQuery},
      // The address ends at a blank: a look-alike after it is not part of it.
      {{std::wstring(L"http://a.example/ ") + static_cast<wchar_t>(0x2215)}, 0},
  };
  for (const Row& row : rows) {
    CMailInfo mail;
    for (const auto& line : row.lines) mail.m_strBodyLines.Add(line.c_str());
    EXPECT_EQ(GetBodyUrlWarningFlags(mail), row.flags) << std::string(CStringA(CString(row.lines[0].c_str())));
  }
}

TEST_F(MultiPartInfoTest, DumpWritesEveryFieldToTheSystemLog) {
  CMultiPartInfo part;
  part.m_strContentType = L"text";
  part.m_strContentSubType = L"plain";
  part.m_uEncoding = 0x10000000;
  part.m_uCharSet = 932;
  part.m_nBodyLineIdx = 4;
  part.m_bText = TRUE;
  std::vector<CStringA> records;
  // The 2 serves as the index shown in the heading. The numbers for encoding and code page are
  // written as names, here base64 and SHIFT-JIS.
  DumpMultiPartInfo(part, 2, &records);
  const std::string log = app.LogBytes(AppLog::System);
  for (const char* expected : {"m_MultiPartInfoArray[2] : pMultiPartInfo(", "- m_strContentType    : text",
                               "- m_uEncoding         : base64", "- m_uCharSet          : SHIFT-JIS",
                               "- m_nBodyLineIdx      : 4", "- m_bText             : 1", "- m_bAttachment       : 0"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(records.size(), 14u);
}

TEST_F(MultiPartInfoTest, MultiPartIsRegisteredForDynamicCreation) {
  // The lookup goes by the registered name, so renaming the class or dropping its registration
  // makes it return null.
  CRuntimeClass* cls = CRuntimeClass::FromName("CMultiPart");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->m_wSchema, 1u);
  CObject* object = cls->CreateObject();
  ASSERT_NE(object, nullptr);
  auto* multiPart = DYNAMIC_DOWNCAST(CMultiPart, object);
  ASSERT_NE(multiPart, nullptr);
  EXPECT_NE(multiPart->m_pObjects, nullptr);
  // CreateObject leaves the object to the caller. Deleting it through the base pointer works
  // because CObject has a virtual destructor.
  delete object;
}

TEST_F(MultiPartInfoTest, LoadedHtmlRecordFindsItsHtmlLines) {
  CMailInfo mail;
  mail.m_strContentType = L"text";
  // The subtype is in capitals on purpose: the HTML lines must be found whatever its case. The
  // tags stand at 3 and 40 of 45 lines, so neither result can come from the first or last line.
  mail.m_strContentSubType = L"HTML";
  for (int i = 0; i < 45; ++i) {
    mail.m_strBodyLines.Add(i == 3 ? L"<html>" : i == 40 ? L"</html>" : L"text");
  }
  mail.RecomputeHtmlLines();
  EXPECT_EQ(mail.m_nHtmlStartLine, 3);
  EXPECT_EQ(mail.m_nHtmlEndLine, 40);
}

}  // namespace
