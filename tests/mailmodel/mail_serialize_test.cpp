// The stored layouts of the mail record and the mail list: every file
// schema loads from bytes written here field by field, the current schema
// round-trips byte for byte, and damaged streams end in an archive
// exception.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "tests/mailmodel/archive_bytes.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

constexpr int64_t kMailTime = 1700000000;
// One hour after the mail time, so a test can tell which of the two a record took as its deletion
// time.
constexpr int64_t kDeletedTime = 1700003600;

// A multipart body with a text/html part (lines 7 to 9) and an attachment
// section starting at line 10.
const std::vector<std::wstring> kBody = {
    L"--b",      L"Content-Type: text/plain",      L"",         L"plain text",
    L"--b",      L"Content-Type: text/html",       L"",         L"<html>",
    L"<body>x",  L"</html>",                       L"--b",      L"Content-Type: application/zip",
    L"Content-Disposition: attachment; filename=a.zip", L"", L"UEsDBA==", L"--b--"};
const std::vector<std::wstring> kHeader = {L"From: Taro <taro@example.com>", L"Subject: test"};

// Names one stored form of a record. The schema decides most fields, the version those of schema 0
// and some clean-up of texts on loading, and the kind whether a deletion time is stored.
struct Layout {
  uint32_t schema;
  uint32_t version;
  int kind;
  bool oldTimes = false;  // 32-bit times, as files of old versions hold
};

// The fields of one mail record as the layout of (schema, version, kind)
// stores them, written from the layouts' field lists.
void WriteRecordFields(ByteWriter& w, const Layout& l, const std::wstring& uidl, bool withSpamPositions = true) {
  // Both test times lie below 2^31, so the 32-bit form loses nothing and the same expected values
  // serve old and new layouts.
  auto time = [&](int64_t t) {
    if (l.oldTimes) {
      w.OldTime(static_cast<int32_t>(t));
    } else {
      w.Time(t);
    }
  };
  const bool deleted = l.kind == kMailListDeleted;
  const std::wstring type = L"multipart";
  const std::wstring subtype = L"mixed";
  const std::vector<std::wstring>& body = kBody;
  // Left empty for the round trip: storing takes the positions from the linked spam entries, and a
  // plain load restores no links, so positions written here would not come back.
  const std::vector<uint32_t> positions = withSpamPositions ? std::vector<uint32_t>{2, 5} : std::vector<uint32_t>{};
  // In schema 0 the version decides where the record ends. 256 stops after the time, 500 after the
  // size, 593 after the content type. 600 goes on with the body, and 620 has the delete flag in
  // front of the body.
  if (l.schema == 0) {
    w.Wide(uidl).Wide(L"Taro <taro@example.com>").Wide(L"subject");
    time(kMailTime);
    if (l.version == 256) return;
    w.Dword(1234);
    if (l.version < 592) return;
    w.Wide(type).Wide(subtype);
    if (l.version <= 594) return;
    if (l.version >= 609) w.Dword(1);
    w.Strings(body);
    return;
  }
  w.Wide(uidl).Wide(L"Taro <taro@example.com>").Wide(L"subject");
  // Older schemas store no date text; the loader then formats the time.
  if (l.schema >= 3) w.Wide(L"stored date");
  time(kMailTime);
  w.Dword(1234).Wide(type).Wide(subtype).Dword(1);
  if (l.schema <= 6) {
    // The deletion time comes before the host. Schema 4 stores none even in the deleted list, and
    // the loader falls back on the mail's own time.
    if (deleted && l.schema >= 5) time(kDeletedTime);
    if (l.schema >= 2) w.Wide(L"mx.example.com (mx.example.com [192.0.2.1])");
    if (l.schema >= 4) w.Strings({L"a.zip"});
    w.Strings(body);
    return;
  }
  if (deleted) time(kDeletedTime);
  w.Wide(L"mx.example.com (mx.example.com [192.0.2.1])");
  w.Strings({L"a.zip"});
  if (l.schema >= 9) w.Strings({L"setup.exe"});
  if (l.schema <= 12) {
    w.Strings(body);
    if (l.schema >= 8) w.Strings(kHeader);
    // Schemas 7 to 10 end in two values that the loader reads past. They must be there all the
    // same, or the next record would start eight bytes too early.
    if (l.schema <= 10) {
      w.Dword(0xAAAA5555).Dword(0x12345678);
    } else {
      w.Dwords(positions);
      // The number of attachment records, none here; schema 12 is the first to store it.
      if (l.schema == 12) w.Count(0);
    }
    return;
  }
  // The owners stand right after the archive names they belong to. The single 0 says that
  // setup.exe lies in attachment 0, a.zip.
  if (l.schema >= 16) w.Ints({0});
  w.Strings(body);
  w.Strings(kHeader);
  w.Dwords(positions);
  w.Count(0);
  // Attachment line, HTML start and HTML end, in this order. The values are the ones the loader
  // finds in kBody for older schemas, so one check serves both.
  w.Int(10).Int(7).Int(9);
  if (l.schema >= 14) w.Wide(L"Hello\nWorld");
  if (l.schema >= 15) w.Dword(1);
}

std::string OneRecordList(const Layout& l) {
  ByteWriter w;
  // A list is its count, then for each record a class tag and the fields. The first tag carries
  // the class name.
  w.Count(1).NewClass("CMailInfo");
  WriteRecordFields(w, l, L"UID-1");
  return w.str();
}

// Shares the loading step between the tests. The app member records the log, which some tests read
// and others switch off.
class MailSerializeTest : public ::testing::Test {
 protected:
  // Loads a list in the given layout; the exception, if any, is rethrown.
  void Load(const std::string& bytes, const Layout& l, CMailInfoList& list) {
    // Serialize gets the archive alone, so the layout reaches it through this scope, which has to
    // live until the load is over. It takes the version before the schema, the other way round
    // than Layout.
    CMailDataFormatScope scope(l.version, l.schema, l.kind);
    LoadFromBytes(bytes, [&](CArchive& ar) { list.Serialize(ar); });
  }

  RecordingAppServices app;
  TestMailModelHost model;
};

// One layout and the check of what is particular to it. What holds for all layouts is checked once
// in EveryLayoutLoads.
struct SchemaCase {
  const char* name;
  Layout layout;
  std::function<void(const CMailInfo&)> check;
};

// The expected text is computed and not written out, because the formatted time depends on the
// time zone of the machine.
CString DateOf(int64_t t, const CString& format) { return CTime(t).Format(format); }

// The line numbers of kBody counted from 0: "<html>" is 7, "</html>" is 9 and the boundary of the
// zip part is 10. Schemas 1 to 12 do not store them, so for those the loader has to find them in
// the body.
void ExpectLegacyLines(const CMailInfo& m) {
  EXPECT_EQ(m.m_nAttachmentLineIdx, 10);
  EXPECT_EQ(m.m_nHtmlStartLine, 7);
  EXPECT_EQ(m.m_nHtmlEndLine, 9);
  EXPECT_TRUE(m.m_bTextHtml);
}

// Each case checks the field its layout adds, and several also check that a field stored from a
// later layout on has its default. A new schema needs a case here and a branch in
// WriteRecordFields.
std::vector<SchemaCase> SchemaCases() {
  const CString format = L"%Y/%m/%d %H:%M";
  const CString formatted = DateOf(kMailTime, format);
  std::vector<SchemaCase> cases;
  cases.push_back({"s0_v256_id_from_subject_date", {0, 256, kMailListReceived, true}, [=](const CMailInfo& m) {
                     EXPECT_EQ(m.m_strUIDL, L"UID-1");
                     EXPECT_EQ(m.m_strSubject, L"subject");
                     EXPECT_EQ(m.m_tDate.GetTime(), kMailTime);
                     EXPECT_EQ(m.m_strDate, formatted);
                     // The stored record ends before the size, so the default must remain.
                     EXPECT_EQ(m.m_nSize, 0u);
                     // Not stored either: taken from between the angle brackets of the sender
                     // text.
                     EXPECT_EQ(m.m_strFromAddress, L"taro@example.com");
                   }});
  cases.push_back({"s0_v500_adds_size", {0, 500, kMailListReceived, true}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_nSize, 1234u);
                     EXPECT_TRUE(m.m_strContentType.IsEmpty());
                   }});
  cases.push_back({"s0_v593_adds_type", {0, 593, kMailListReceived, true}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_strContentType, L"multipart");
                     EXPECT_TRUE(m.m_bMultiPart);
                     // Version 593 ends with the type, so a body here would mean that the loader
                     // read on into other data.
                     EXPECT_EQ(m.m_strBodyLines.GetSize(), 0);
                   }});
  cases.push_back({"s0_v600_adds_body", {0, 600, kMailListReceived, true}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_strBodyLines.GetSize(), static_cast<INT_PTR>(kBody.size()));
                     // The flag is stored from version 609 on. A loader that expected it in
                     // version 600 would take the count of the body lines for it.
                     EXPECT_FALSE(m.m_bDeleteOnServer);
                     EXPECT_EQ(m.m_nHtmlStartLine, -1);  // no line index for these records
                     EXPECT_EQ(m.m_nAttachmentLineIdx, -1);
                   }});
  cases.push_back({"s0_v620_adds_delete_flag", {0, 620, kMailListReceived, true}, [](const CMailInfo& m) {
                     EXPECT_TRUE(m.m_bDeleteOnServer);
                     EXPECT_EQ(m.m_strBodyLines.GetSize(), static_cast<INT_PTR>(kBody.size()));
                   }});
  cases.push_back({"s1_no_date_no_host", {1, 700, kMailListReceived, true}, [=](const CMailInfo& m) {
                     // Schema 1 stores no date text, so the mail time is formatted.
                     EXPECT_EQ(m.m_strDate, formatted);
                     EXPECT_TRUE(m.m_strReceivedHost.IsEmpty());
                     EXPECT_FALSE(m.m_bFromDeletedFile);
                     ExpectLegacyLines(m);
                   }});
  cases.push_back({"s2_adds_host", {2, 700, kMailListReceived, true}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_strReceivedHost, L"mx.example.com (mx.example.com [192.0.2.1])");
                     // Names are stored from schema 4 on, and the loader does not work them out
                     // from the body, which does name a.zip.
                     EXPECT_EQ(m.Extras().m_strAttachmentFileNames.GetSize(), 0);
                   }});
  cases.push_back({"s3_adds_date_text", {3, 700, kMailListReceived, true},
                   [](const CMailInfo& m) { EXPECT_EQ(m.m_strDate, L"stored date"); }});
  cases.push_back({"s4_deleted_takes_the_mail_date", {4, 700, kMailListDeleted, true}, [](const CMailInfo& m) {
                     // No deletion time is stored, so the mail time stands in for it.
                     EXPECT_EQ(m.m_tDeleted.GetTime(), kMailTime);
                     EXPECT_TRUE(m.m_bFromDeletedFile);
                     ASSERT_EQ(m.Extras().m_strAttachmentFileNames.GetSize(), 1);
                     // Follows from the stored names; the record has no field for it.
                     EXPECT_TRUE(m.m_bAttachment);
                   }});
  cases.push_back({"s5_deleted_reads_the_deletion_time", {5, 700, kMailListDeleted, true},
                   [](const CMailInfo& m) { EXPECT_EQ(m.m_tDeleted.GetTime(), kDeletedTime); }});
  // The first case with the newer time form. The kind is the received list, so no deletion time is
  // stored and it stays 0.
  cases.push_back({"s6_received", {6, 700, kMailListReceived}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_tDeleted.GetTime(), 0);
                     ExpectLegacyLines(m);
                   }});
  // The host and the names now follow the deletion time, as in schema 6, but two extra values end
  // the record.
  cases.push_back({"s7_deleted_skips_two_words", {7, 0x400, kMailListDeleted}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.m_tDeleted.GetTime(), kDeletedTime);
                     EXPECT_EQ(m.m_strHeaderLines.GetSize(), 0);
                     ExpectLegacyLines(m);
                   }});
  cases.push_back({"s8_adds_header", {8, 0x400, kMailListReceived},
                   [](const CMailInfo& m) { EXPECT_EQ(m.m_strHeaderLines.GetSize(), 2); }});
  cases.push_back({"s9_adds_archive_names", {9, 0x400, kMailListReceived}, [](const CMailInfo& m) {
                     ASSERT_EQ(m.Extras().m_strArchiveFileNames.GetSize(), 1);
                     // No owners stored: the entry's owner is unknown, not missing.
                     ASSERT_EQ(m.Extras().m_nArchiveFileOwners.GetSize(), 1);
                     EXPECT_EQ(m.Extras().m_nArchiveFileOwners[0], -1);
                     // Set because of the entry setup.exe, though the attachment itself is called
                     // a.zip.
                     EXPECT_TRUE(m.m_bRiskyName);
                   }});
  cases.push_back({"s10_as_nine", {10, 0x400, kMailListReceived}, [](const CMailInfo& m) {
                     // The two values at the end of the record must not turn up as spam positions.
                     EXPECT_EQ(m.Extras().m_nSpamIndices.GetSize(), 0);
                   }});
  cases.push_back({"s11_spam_positions", {11, 0x400, kMailListReceived}, [](const CMailInfo& m) {
                     ASSERT_EQ(m.Extras().m_nSpamIndices.GetSize(), 2);
                     EXPECT_EQ(m.Extras().m_nSpamIndices[1], 5u);
                     ExpectLegacyLines(m);
                   }});
  cases.push_back({"s12_attachment_records", {12, 0x400, kMailListReceived}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.Extras().m_AttachmentFileArray.GetSize(), 0);
                     ExpectLegacyLines(m);
                   }});
  // The line numbers are read from the record here. HTML text and check mark belong to schemas 14
  // and 15 and keep their defaults.
  cases.push_back({"s13_stored_line_indexes", {13, 0x420, kMailListDeleted}, [](const CMailInfo& m) {
                     ExpectLegacyLines(m);
                     EXPECT_TRUE(m.Extras().m_strHtmlText.IsEmpty());
                     EXPECT_FALSE(m.m_bChecked);
                   }});
  cases.push_back({"s14_adds_html_text", {14, 0x423, kMailListReceived}, [](const CMailInfo& m) {
                     EXPECT_EQ(m.Extras().m_strHtmlText, L"Hello\nWorld");
                   }});
  cases.push_back({"s15_adds_check_mark", {15, 0x440, kMailListReceived},
                   [](const CMailInfo& m) { EXPECT_TRUE(m.m_bChecked); }});
  cases.push_back({"s16_adds_archive_owners", {16, 0x457, kMailListDeleted}, [](const CMailInfo& m) {
                     ASSERT_EQ(m.Extras().m_nArchiveFileOwners.GetSize(), 1);
                     EXPECT_EQ(m.Extras().m_nArchiveFileOwners[0], 0);
                     // With the owner stored, the risky entry setup.exe marks its own attachment,
                     // number 0.
                     EXPECT_TRUE(m.IsRiskyAttachment(0));
                     EXPECT_EQ(m.m_tDeleted.GetTime(), kDeletedTime);
                     EXPECT_TRUE(m.m_bFromDeletedFile);
                   }});
  return cases;
}

TEST_F(MailSerializeTest, EveryLayoutLoads) {
  for (const SchemaCase& c : SchemaCases()) {
    // Puts the layout's name into each failure message, as all cases share these lines.
    SCOPED_TRACE(c.name);
    CMailInfoList list;
    ASSERT_NO_THROW(Load(OneRecordList(c.layout), c.layout, list));
    ASSERT_EQ(list.GetCount(), 1);
    const CMailInfo& m = *list.GetHead();
    EXPECT_EQ(m.m_strUIDL, L"UID-1");
    // These three are not stored in any layout, so a loaded record has to start from their
    // defaults.
    EXPECT_FALSE(m.m_bNewLastAccess);
    EXPECT_FALSE(m.m_bFindHit);
    EXPECT_EQ(m.m_nPlan, kPlanKeep);
    c.check(m);
  }
}

TEST_F(MailSerializeTest, NewerRecordsOfTheOldestLayoutAreRefused) {
  // Schema 0 is read up to a certain version, and 641 lies past it. The record is refused rather
  // than read with a guessed field list.
  Layout l{0, 641, kMailListReceived, true};
  CMailInfoList list;
  try {
    Load(OneRecordList(l), l, list);
    FAIL() << "no exception";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    // The version is printed in hexadecimal: 641 is 0x281.
    EXPECT_EQ(e.m_strFileName, L"Version:281  Object:CMailInfo");
  }
  EXPECT_EQ(list.GetCount(), 0);
  std::string log = app.LogBytes(AppLog::System);
  // Logged twice, once by the record and once by the list that was reading it.
  EXPECT_NE(log.find("CMailInfo::Serialize() - CException : "), std::string::npos);
  EXPECT_NE(log.find("! CMailInfoList::Serialize() - CArchiveException: "), std::string::npos);
}

TEST_F(MailSerializeTest, LineIndexesBelowMinusOneBecomeMinusOne) {
  Layout l{13, 0x430, kMailListReceived};
  ByteWriter w;
  w.Count(1).NewClass("CMailInfo");
  w.Wide(L"u").Wide(L"f").Wide(L"s").Wide(L"d").Time(kMailTime).Dword(1).Wide(L"text").Wide(L"plain").Dword(0);
  // Host, attachment names, archive names, body, header, spam positions and the number of
  // attachment records. Schema 13 has no owners between the archive names and the body.
  w.Wide(L"").Strings({}).Strings({}).Strings({L"a"}).Strings({}).Dwords({}).Count(0);
  // Attachment line, HTML start, HTML end. -7 and -5 are raised to -1, the value for "none", and
  // the -1 stays, so later code has one value to test for.
  w.Int(-7).Int(-5).Int(-1);
  CMailInfoList list;
  ASSERT_NO_THROW(Load(w.str(), l, list));
  const CMailInfo& m = *list.GetHead();
  EXPECT_EQ(m.m_nAttachmentLineIdx, -1);
  EXPECT_EQ(m.m_nHtmlStartLine, -1);
  EXPECT_EQ(m.m_nHtmlEndLine, -1);
  // Both flags follow from the type text/plain, not from the line numbers.
  EXPECT_TRUE(m.m_bTextPlain);
  EXPECT_FALSE(m.m_bTextHtml);
}

// Up to version 0x422 the loader drops blanks and tabs at line ends and turns CR LF into a line
// feed; the leading tab of "keep" stays. From 0x423 on the text is taken as stored.
TEST_F(MailSerializeTest, HtmlTextOfOldVersionsIsNormalised) {
  struct {
    uint32_t version;
    const wchar_t* expected;
  } cases[] = {{0x422, L"line one\nline two\n\tkeep\n"}, {0x423, L"line one  \r\nline two\t\r\n\tkeep\n"}};
  for (const auto& c : cases) {
    // The schema is 14 in both runs, so the version alone decides, and the two versions are the
    // last old and the first new one.
    Layout l{14, c.version, kMailListReceived};
    ByteWriter w;
    w.Count(1).NewClass("CMailInfo");
    w.Wide(L"u").Wide(L"f").Wide(L"s").Wide(L"d").Time(kMailTime).Dword(1).Wide(L"text").Wide(L"html").Dword(0);
    w.Wide(L"").Strings({}).Strings({}).Strings({}).Strings({}).Dwords({}).Count(0);
    w.Int(-1).Int(-1).Int(-1).Wide(L"line one  \r\nline two\t\r\n\tkeep\n");
    CMailInfoList list;
    ASSERT_NO_THROW(Load(w.str(), l, list));
    EXPECT_EQ(list.GetHead()->Extras().m_strHtmlText, CString(c.expected)) << c.version;
  }
}

// The text is cut where "by" follows the closing bracket directly. With a blank before "by" it is
// kept whole, so the rule must not be widened to every "by".
TEST_F(MailSerializeTest, ReceivedTextOfOldVersionsIsCutAtBy) {
  struct {
    const wchar_t* stored;
    const wchar_t* loaded;
  } cases[] = {
      {L"mx.example.com (mx [192.0.2.1])by mail.example.jp with ESMTP", L"mx.example.com (mx [192.0.2.1])"},
      {L"mx.example.com (mx [192.0.2.1]) by mail.example.jp with ESMTP",
       L"mx.example.com (mx [192.0.2.1]) by mail.example.jp with ESMTP"},
  };
  for (const auto& c : cases) {
    Layout l{7, 0x400, kMailListReceived};
    ByteWriter w;
    w.Count(1).NewClass("CMailInfo");
    w.Wide(L"u").Wide(L"f").Wide(L"s").Wide(L"d").Time(kMailTime).Dword(1).Wide(L"text").Wide(L"plain").Dword(0);
    // Host, attachment names, body and the two closing values of schema 7, which has neither
    // archive names nor header lines.
    w.Wide(c.stored).Strings({}).Strings({}).Dword(0).Dword(0);
    CMailInfoList list;
    ASSERT_NO_THROW(Load(w.str(), l, list));
    EXPECT_EQ(list.GetHead()->m_strReceivedHost, CString(c.loaded));
  }
}

// Three records of the current layout, the second with an attachment
// record, the third with none of the rarely filled fields: loading and
// storing gives the same bytes.
std::string CurrentListBytes(int kind) {
  Layout l{16, 0x457, kind};
  ByteWriter w;
  // The archive numbers classes and objects in one sequence from 1, so the class CMailInfo is 1
  // and the first record 2.
  w.Count(3).NewClass("CMailInfo");
  WriteRecordFields(w, l, L"UID-1", false);
  // Refers back to class 1 in place of repeating its name. This stays 1 for the third record too,
  // although another class and its object are numbered in between.
  w.ClassRef(1);
  // The same fields, with one attachment record in place of none.
  ByteWriter second;
  second.Wide(L"UID-2").Wide(L"Hanako <hanako@example.jp>").Wide(L"\x4EF6\x540D").Wide(L"2023/11/15");
  second.Time(kMailTime + 60).Dword(99).Wide(L"text").Wide(L"plain").Dword(0);
  if (kind == kMailListDeleted) second.Time(kDeletedTime);
  second.Wide(L"relay.example.org [198.51.100.2]").Strings({L"note.txt"}).Strings({}).Ints({});
  second.Strings({L"hello"}).Strings({L"Subject: x"}).Dwords({});
  // One attachment record with its descriptor and two raw lines. The class name appears here for
  // the first time, so it is written out.
  second.Count(1).NewClass("CAttachmentFile", 1).Wide(L"text/plain;filename=\"note.txt\"").Count(2);
  // In an MFC archive a string of 255 bytes or more needs a longer length prefix, so the two lines
  // bring both forms into the round trip.
  second.Narrow("raw line 1").Narrow(std::string(300, 'z'));
  second.Int(-1).Int(-1).Int(-1).Wide(L"").Dword(0);
  w.Raw(second.str());
  w.ClassRef(1);
  w.Wide(L"UID-3").Wide(L"a@example.jp").Wide(L"plain").Wide(L"2023/11/16");
  w.Time(kMailTime + 120).Dword(5).Wide(L"text").Wide(L"plain").Dword(1);
  if (kind == kMailListDeleted) w.Time(kDeletedTime);
  w.Wide(L"").Strings({}).Strings({}).Ints({}).Strings({L"hi"}).Strings({L"Subject: plain"}).Dwords({}).Count(0);
  // The last value is the check mark. It is set here, while the host, the names and the other
  // rarely filled fields are empty.
  w.Int(-1).Int(-1).Int(-1).Wide(L"").Dword(1);
  return w.str();
}

TEST_F(MailSerializeTest, CurrentLayoutRoundTripsByteForByte) {
  for (int kind : {kMailListReceived, kMailListDeleted}) {
    SCOPED_TRACE(kind);
    const std::string bytes = CurrentListBytes(kind);
    // A new list for each kind; the deleted one has a deletion time in every record.
    CMailInfoList list;
    ASSERT_NO_THROW(Load(bytes, Layout{16, 0x457, kind}, list));
    ASSERT_EQ(list.GetCount(), 3);
    // Only records that hold one of the rarely filled fields keep a block
    // for them.
    EXPECT_TRUE(list.GetHead()->HasExtras());
    const CMailInfo& third = *list.GetTail();
    // The check mark is set in this record, so that flag alone must not create the block.
    EXPECT_FALSE(third.HasExtras());
    EXPECT_TRUE(third.m_bChecked);
    EXPECT_EQ(third.m_strBodyLines.GetSize(), 1);
    const CMailInfo& second = *list.GetAt(list.FindIndex(1));
    ASSERT_EQ(second.Extras().m_AttachmentFileArray.GetSize(), 1);
    EXPECT_EQ(second.Extras().m_AttachmentFileArray[0]->GetSize(), 2);
    // The length shows that the long prefix was read correctly before the bytes are compared.
    EXPECT_EQ(second.Extras().m_AttachmentFileArray[0]->GetAt(1).GetLength(), 300);
    // Load's own scope ended when it returned, so storing needs one again. It asks for the current
    // schema, so CurrentListBytes has to follow when that schema gains a field.
    CMailDataFormatScope scope(0x457, kCurrentMailFileSchema, kind);
    std::string stored = StoreToBytes([&](CArchive& ar) { list.Serialize(ar); });
    // Comparing bytes finds what a second load would hide, such as a field that is both read and
    // written in the wrong place.
    EXPECT_EQ(stored, bytes);
  }
}

TEST_F(MailSerializeTest, SpamPositionsAreTakenFromTheLinkedEntriesWhenStored) {
  // The record holds plain pointers to these two, so they are declared before the list and outlive
  // it.
  CSpamMail a, b;
  a.m_nListPosition = 7;
  b.m_nListPosition = 3;
  CMailInfoList list;
  auto* mail = new CMailInfo;
  mail->EditExtras().m_nSpamIndices.Add(99);  // stale: replaced by the links
  mail->EditExtras().m_SpamMails.Add(&a);
  mail->EditExtras().m_SpamMails.Add(&b);
  list.AddTail(mail);
  CMailDataFormatScope scope(0x457, kCurrentMailFileSchema, kMailListReceived);
  std::string stored = StoreToBytes([&](CArchive& ar) { list.Serialize(ar); });
  CMailInfoList loaded;
  ASSERT_NO_THROW(Load(stored, Layout{16, 0x457, kMailListReceived}, loaded));
  const CDWordArray& positions = loaded.GetHead()->Extras().m_nSpamIndices;
  ASSERT_EQ(positions.GetSize(), 2);
  // In the order of the links, 7 before 3, and not sorted. The stale 99 is gone.
  EXPECT_EQ(positions[0], 7u);
  EXPECT_EQ(positions[1], 3u);
  EXPECT_EQ(loaded.GetHead()->Extras().m_SpamMails.GetSize(), 0);  // links are restored later
}

TEST_F(MailSerializeTest, EndOfFileKeepsTheRecordsReadBefore) {
  Layout l{16, 0x457, kMailListReceived};
  ByteWriter w;
  // The count promises five records, while two and a half follow.
  w.Count(5).NewClass("CMailInfo");
  WriteRecordFields(w, l, L"UID-1");
  w.ClassRef(1);
  WriteRecordFields(w, l, L"UID-2");
  w.ClassRef(1);
  std::string third;
  {
    ByteWriter t;
    WriteRecordFields(t, l, L"UID-3");
    third = t.str();
  }
  // Half of a record's bytes, so the stream ends in the middle of its fields.
  w.Raw(third.substr(0, third.size() / 2));
  CMailInfoList list;
  try {
    Load(w.str(), l, list);
    FAIL() << "no exception";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  // A record joins the list once it is complete; the half-read third one must not be in it.
  EXPECT_EQ(list.GetCount(), 2);
  // The list remembers the cause, so a caller can ask after the exception that the file ended too
  // soon.
  EXPECT_EQ(list.GetEndOfFileCause(), CArchiveException::endOfFile);
  EXPECT_EQ(list.GetTail()->m_strUIDL, L"UID-2");
}

// Cut at every length: an archive exception (or the whole list), never a
// crash or a read past the end.
TEST_F(MailSerializeTest, TruncatedStreamsRaiseArchiveExceptions) {
  // Each shortened stream fails and would write to the log, once for every byte of the list.
  app.sysLog = false;
  app.userLog = false;
  const std::string bytes = CurrentListBytes(kMailListReceived);
  // The full length is left out, as it loads without an exception.
  for (size_t n = 0; n < bytes.size(); ++n) {
    CMailInfoList list;
    bool thrown = false;
    try {
      Load(bytes.substr(0, n), Layout{16, 0x457, kMailListReceived}, list);
    } catch (CArchiveException&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << "length " << n;
    // The third record ends with the last byte, so no shorter stream can complete it.
    EXPECT_LE(list.GetCount(), 2);
  }
}

// Every byte changed in turn: the load ends normally or in an exception of
// the archive family, never in a crash.
TEST_F(MailSerializeTest, DamagedBytesNeverCrash) {
  app.sysLog = false;
  app.userLog = false;
  // The deleted kind brings the deletion times into the bytes to be changed.
  const std::string bytes = CurrentListBytes(kMailListDeleted);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // All bits, the highest and the lowest one. The first two can make a small count or length
    // very large, the last shifts it by one, so that the fields after it are read from the wrong
    // place.
    for (uint8_t flip : {0xFF, 0x80, 0x01}) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(damaged[i] ^ flip);
      // Destroyed in each round, so the clean-up of a partly loaded list is tested along with the
      // load.
      CMailInfoList list;
      try {
        // Both a normal end and this family pass. An exception of another kind leaves the test
        // body and fails it.
        Load(damaged, Layout{16, 0x457, kMailListDeleted}, list);
      } catch (CException&) {
      }
    }
  }
}

TEST_F(MailSerializeTest, AnObjectOfAnotherClassIsRefused) {
  ByteWriter w;
  // The class is known to the archive and its data is well formed; it is just not the class a mail
  // list holds.
  w.Count(1).NewClass("CAttachmentFile", 1).Wide(L"x").Count(0);
  CMailInfoList list;
  try {
    Load(w.str(), Layout{16, 0x457, kMailListReceived}, list);
    FAIL() << "no exception";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
  EXPECT_EQ(list.GetCount(), 0);
}

// A damaged file that names one record twice would give it two owners (and
// two deletes).
TEST_F(MailSerializeTest, ARecordNamedTwiceIsRefused) {
  Layout l{16, 0x457, kMailListReceived};
  ByteWriter w;
  w.Count(2).NewClass("CMailInfo");
  WriteRecordFields(w, l, L"UID-1");
  w.Word(2);  // a reference to the object with index 2: the first record
  CMailInfoList list;
  try {
    Load(w.str(), l, list);
    FAIL() << "no exception";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
  // The first record stays in the list and has one owner.
  EXPECT_EQ(list.GetCount(), 1);

  // The same rule one level down: two records must not share one attachment record.
  ByteWriter shared;
  shared.Count(2).NewClass("CMailInfo");
  auto withAttachment = [&](const std::wstring& uidl, bool first) {
    shared.Wide(uidl).Wide(L"f").Wide(L"s").Wide(L"d").Time(kMailTime).Dword(1).Wide(L"text").Wide(L"plain");
    shared.Dword(0).Wide(L"").Strings({}).Strings({}).Ints({}).Strings({}).Strings({}).Dwords({});
    shared.Count(1);
    if (first) {
      shared.NewClass("CAttachmentFile", 1).Wide(L"a").Count(0);
    } else {
      // The numbers run: class CMailInfo 1, first record 2, class CAttachmentFile 3, its object 4.
      shared.Word(4);  // the first record's attachment
    }
    shared.Int(-1).Int(-1).Int(-1).Wide(L"").Dword(0);
  };
  withAttachment(L"A", true);
  shared.ClassRef(1);
  withAttachment(L"B", false);
  CMailInfoList list2;
  EXPECT_THROW(Load(shared.str(), l, list2), CArchiveException);
  // Record A keeps its attachment; record B, which named it again, is not added.
  EXPECT_EQ(list2.GetCount(), 1);
}

TEST(MailInfoList, Operations) {
  CMailInfoList list;
  for (int i = 0; i < 4; ++i) {
    auto* m = new CMailInfo;
    m->m_strUIDL.Format(L"u%d", i);
    m->m_nNumber = 10 + i;
    // Later records are older: u0 has 1000 and u3 has 970, so sorting by date has to reverse the
    // list.
    m->m_tDate = CTime(1000 - i * 10);
    list.AddTail(m);
  }
  list.GetHead()->m_bNewMark = TRUE;
  list.GetHead()->m_bNewLastAccess = TRUE;
  list.GetTail()->m_bNewLastAccess = TRUE;  // only the last-access flag
  // The two counts are gathered here, so it has to run after the flags are set and before the
  // counts are read.
  list.CountNewMail();
  EXPECT_EQ(list.GetNewMarkCount(), 1);
  // The first record, which has both flags, and the last, which has this one alone.
  EXPECT_EQ(list.GetNewLastAccessCount(), 2);
  // Clears both flags of a record that has the new mark, and sets the count to 0 without another
  // CountNewMail. A record with the last-access flag alone is left as it is.
  list.ClearNewMark();
  EXPECT_EQ(list.GetNewMarkCount(), 0);
  EXPECT_FALSE(list.GetHead()->m_bNewLastAccess);
  EXPECT_TRUE(list.GetTail()->m_bNewLastAccess);

  EXPECT_EQ(list.FindByNumber(12)->m_strUIDL, L"u2");
  EXPECT_EQ(list.FindByNumber(99), nullptr);
  EXPECT_EQ(list.FindByUidl(L"u3")->m_nNumber, 13);
  // The id is compared with regard to case.
  EXPECT_EQ(list.FindByUidl(L"U3"), nullptr);

  list.SortByDate();
  // The oldest mail comes first.
  EXPECT_EQ(list.GetHead()->m_strUIDL, L"u3");
  EXPECT_EQ(list.GetTail()->m_strUIDL, L"u0");
  list.GetHead()->m_nHtmlWarning = 1;
  list.ResetHtmlWarning();
  EXPECT_EQ(list.GetHead()->m_nHtmlWarning, -1);
}

}  // namespace
