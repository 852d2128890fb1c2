/*
 * These tests pin down the mail record CMailInfo: how it derives address, sender and cleaned-up
 * subject from its header strings, how match slots become verdicts, how name lists are joined and
 * judged, and what Copy carries over. Records are filled by hand through their fields; no raw mail
 * goes through a parser here. The less common fields sit in a separate block that EditExtras opens
 * for writing and Extras reads, so tests write through the first and check through the second or
 * through the record's own query methods. The last test covers the pointer array in which that
 * block keeps matched entries.
 */
#include "mailmodel/mail_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the From table: the raw header value, then the address and the display name expected
// from it. The name field ends up in the test's own name.
struct FromCase {
  const char* name;
  const wchar_t* from;
  const wchar_t* address;
  const wchar_t* sender;
};

// Addresses are expected in lower case, while the sender keeps its letter case. Where the brackets
// hold no usable address, the address is the run of characters around the at sign: a blank inside
// the brackets, after ta, cuts it there, and everything before the run, the opening bracket
// included, becomes the sender. Text after the address is dropped, as in the parentheses row. A
// value without an at sign is taken whole as the address and leaves no sender.
const FromCase kFromCases[] = {
    {"name_and_bracketed_address", L"Taro Yamada <Taro@Example.COM>", L"taro@example.com", L"Taro Yamada"},
    {"quoted_name", L"\"Yamada, Taro\" <taro@example.com>", L"taro@example.com", L"Yamada, Taro"},
    {"no_at_sign", L"Undisclosed Sender", L"undisclosed sender", L""},
    {"bare_address", L"taro@example.com", L"taro@example.com", L""},
    {"address_repeated_as_name", L"taro@example.com <taro@example.com>", L"taro@example.com", L"taro@example.com"},
    {"brackets_with_bad_characters_fall_back", L"x <ta ro@example.com>", L"ro@example.com", L"x <ta"},
    {"second_bracket_pair_holds_the_address", L"<list> Taro <taro@example.com>", L"taro@example.com",
     L"<list> Taro"},
    {"address_in_parentheses_comment", L"taro@example.com (Taro Yamada)", L"taro@example.com", L""},
    {"quoted_local_part", L"\"taro yamada\"@example.com", L"\"taro yamada\"@example.com", L""},
    {"stops_at_comma", L"a@example.com, b@example.com", L"a@example.com", L""},
    {"japanese_name_without_brackets", L"\x5C71\x7530 taro@example.com", L"taro@example.com", L"\x5C71\x7530"},
    {"ideograph_directly_before_the_address", L"x \x5C71\x7530taro@example.com", L"\x5C71\x7530taro@example.com",
     L"x"},
    {"at_sign_first", L"@example.com", L"@example.com", L""},
    {"blanks_trimmed", L"  <Taro@Example.com>  ", L"taro@example.com", L""},
};

// Holds no state, since each case builds its own record; it only ties the row type to the
// parameterised test.
class FromAddress : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromAddress, AddressAndSenderName) {
  const FromCase& c = GetParam();
  CMailInfo mail;
  mail.m_strFrom = c.from;
  mail.ExtractFromAddress();
  EXPECT_EQ(mail.m_strFromAddress, CString(c.address));
  EXPECT_EQ(mail.GetSenderName(), CString(c.sender));
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and wants each to be
// unique, so a new row needs a fresh name of that kind. The quoted_name row runs as
// Shapes/FromAddress.AddressAndSenderName/quoted_name.
INSTANTIATE_TEST_SUITE_P(Shapes, FromAddress, ::testing::ValuesIn(kFromCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MailInfo, SenderNameIsCachedUntilTheCacheIsReleased) {
  CMailInfo mail;
  mail.m_strFrom = L"Taro <taro@example.com>";
  mail.ExtractFromAddress();
  EXPECT_EQ(mail.GetSenderName(), L"Taro");
  // Assigning the field does not refresh the name by itself: the getter still answers Taro until
  // ReleaseCache is called. Code that rewrites the header of a record already in use has to
  // release the cache as well.
  mail.m_strFrom = L"Hanako <taro@example.com>";
  EXPECT_EQ(mail.GetSenderName(), L"Taro");
  mail.ReleaseCache();
  EXPECT_EQ(mail.GetSenderName(), L"Hanako");
}

TEST(MailInfo, CleanSubjectDropsInvisibleCodePoints) {
  CMailInfo mail;
  // The literal is split because a hex escape swallows every hex digit after it: in one piece,
  // \x00AD and the following B would be read as the single escape \x00ADB.
  std::wstring subject = L"A\x00AD" L"B\x200B" L"C\xFEFF" L"D";
  subject += L"\xDB40\xDC01";  // U+E0001, a tag character
  subject += L"E";
  subject += L"\xD834\xDD73";  // U+1D173
  // This character and the one before it share the first unit 0xD834 and differ only in the
  // second, 0xDD73 against 0xDD7B. A filter that looked at the first unit alone would drop both or
  // keep both.
  subject += L"\xD834\xDD7B";  // U+1D17B stays
  subject += L"\xD83D\xDE00";  // an emoji stays
  mail.m_strSubject = subject.c_str();
  std::wstring expected = L"ABCDE";
  expected += L"\xD834\xDD7B\xD83D\xDE00";
  EXPECT_EQ(mail.GetSubjectWithoutInvisibleChars(), CString(expected.c_str()));
}

TEST(MailInfo, NormalizedFromAndSubjectAreHalfWidthUpperCase) {
  CMailInfo mail;
  // The first two letters are the full-width forms of T and a, so one string shows both the width
  // and the case conversion.
  mail.m_strFrom = L"\xFF34\xFF41ro <a@b>";
  mail.m_strSubject = L"hello";
  CString from, subject;
  mail.GetNormalizedFrom(from);
  mail.GetNormalizedSubject(subject);
  EXPECT_EQ(from, L"TARO <A@B>");
  EXPECT_EQ(subject, L"HELLO");
}

TEST(MailInfo, Verdicts) {
  // The slots hold plain pointers to these locals, so the record must not free them. Each step
  // below fills one more slot without clearing the earlier ones, which makes the checks a test of
  // precedence: once a white entry is set, the black one no longer counts, and GetMatchedSpamEntry
  // goes back to null.
  CSpamMail black, white, action;
  white.m_nType = kSpamTypeWhite;
  action.m_nType = kSpamTypeAction;
  CMailInfo mail;
  EXPECT_FALSE(mail.IsSpam());
  mail.EditExtras().m_pFirstSpamMail[kSlotBlackWildcard] = &black;
  EXPECT_TRUE(mail.IsSpam());
  EXPECT_EQ(mail.GetMatchedSpamEntry(), &black);
  mail.EditExtras().m_pFirstSpamMail[kSlotWhiteWildcard] = &white;
  EXPECT_FALSE(mail.IsSpam());
  EXPECT_EQ(mail.GetMatchedSpamEntry(), nullptr);
  EXPECT_EQ(mail.GetMatchedWhiteEntry(), &white);
  EXPECT_FALSE(mail.IsActionMatched());
  mail.EditExtras().m_pFirstSpamMail[kSlotActionWildcard] = &action;
  // The wildcard slot stays filled, so getting this entry back shows that the exact slot is
  // preferred.
  CSpamMail exactAction;
  mail.EditExtras().m_pFirstSpamMail[kSlotActionExact] = &exactAction;
  EXPECT_TRUE(mail.IsActionMatched());
  EXPECT_EQ(mail.GetMatchedActionEntry(), &exactAction);
}

TEST(MailInfo, PlanNames) {
  const char* names[] = {"Keep", "NoOnTheServer", "PlanToAppend", "PlanToMoveDeleteList", "PlanToClean", ""};
  // Plans 0 to 4 have names. The values just outside, 5 and -1, must give an empty string and not
  // a null pointer, which EXPECT_STREQ tells apart.
  for (int plan = 0; plan <= 5; ++plan) EXPECT_STREQ(GetPlanStateName(plan), names[plan]);
  EXPECT_STREQ(GetPlanStateName(-1), "");
}

TEST(MailInfo, NamesTextStopsBeyondAHundredNames) {
  CMailInfo mail;
  // The text starts out filled so that the empty result proves the method clears its output even
  // with nothing to join.
  CString text = L"x";
  mail.GetAttachmentNamesText(text, L", ");
  EXPECT_TRUE(text.IsEmpty());
  mail.EditExtras().m_strAttachmentFileNames.Add(L"a.pdf");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"b.zip");
  mail.GetAttachmentNamesText(text, L", ");
  EXPECT_EQ(text, L"a.pdf, b.zip");
  // Two names are already there, so 98 more make exactly 100, the last count that is still joined.
  for (int i = 0; i < 98; ++i) mail.EditExtras().m_strAttachmentFileNames.Add(L"n");
  mail.GetAttachmentNamesText(text, L";");
  EXPECT_FALSE(text.IsEmpty());  // 100 names
  mail.EditExtras().m_strAttachmentFileNames.Add(L"n");
  mail.GetAttachmentNamesText(text, L";");
  EXPECT_TRUE(text.IsEmpty());  // 101 names
  // The limit applies to each list by itself: 101 attachment names do not keep the single archive
  // name from being returned.
  mail.EditExtras().m_strArchiveFileNames.Add(L"inner.txt");
  mail.GetArchiveEntryNamesText(text, L"|");
  EXPECT_EQ(text, L"inner.txt");
}

TEST(MailInfo, RiskyNamesAndMacros) {
  // The ending is compared without regard to letter case and needs its dot: js alone is harmless,
  // .js is risky. A trailing exclamation mark is enough to turn report.doc into a risky name.
  struct {
    const wchar_t* name;
    BOOL risky;
  } cases[] = {{L"invoice.EXE", TRUE}, {L"report.doc!", TRUE}, {L"report.doc", FALSE}, {L"a.hta", TRUE},
               {L"photo.jpg", FALSE},  {L"js", FALSE},         {L".js", TRUE},         {L"page.HTML", TRUE}};
  for (const auto& c : cases) EXPECT_EQ(IsRiskyFileName(c.name), c.risky) << CStringA(CString(c.name)).GetString();
  // A NUL inside a name: the ending after it counts, a NUL in the ending's
  // place matches nothing.
  EXPECT_TRUE(IsRiskyFileName(CString(std::wstring(L"a\0.exe", 6))));
  // The explicit lengths, 6 above and 5 here, count the NUL; without them the string constructor
  // would stop at it and only the text before it would be tested.
  EXPECT_FALSE(IsRiskyFileName(CString(std::wstring(L"a.\0js", 5))));

  CMailInfo mail;
  mail.EditExtras().m_strAttachmentFileNames.Add(L"a.zip");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"b.docx");
  mail.EditExtras().m_strArchiveFileNames.Add(L"setup.exe");
  // This array runs parallel to the archive names and gives, for each entry, the index of the
  // attachment it came from, so the two must grow together. Here setup.exe is charged to
  // attachment 0 and vbaProject.bin to attachment 1, which makes the first risky without a macro
  // and the second the reverse.
  mail.EditExtras().m_nArchiveFileOwners.Add(0);
  mail.EditExtras().m_strArchiveFileNames.Add(L"word/vbaProject.bin");
  mail.EditExtras().m_nArchiveFileOwners.Add(1);
  EXPECT_TRUE(mail.HasRiskyName());
  EXPECT_TRUE(mail.IsRiskyAttachment(0));
  EXPECT_FALSE(mail.IsRiskyAttachment(1));
  EXPECT_TRUE(mail.HasMacro());
  EXPECT_TRUE(mail.HasMacroInAttachment(1));
  EXPECT_FALSE(mail.HasMacroInAttachment(0));
  mail.EditExtras().m_strArchiveFileNames.SetAt(1, L"word/VBAProject.bin");  // letter case matters
  EXPECT_FALSE(mail.HasMacro());
}

TEST(MailInfo, RecomputedLinesFromStoredBody) {
  CMailInfo html;
  html.m_strContentType = L"text";
  // Capitals show that the subtype is matched without regard to letter case. The expected lines
  // are those that hold the tags, 3 and 40, not the ends of the 45-line body.
  html.m_strContentSubType = L"HTML";
  for (int i = 0; i < 45; ++i) html.m_strBodyLines.Add(L"line");
  html.m_strBodyLines.SetAt(3, L"<html>");
  html.m_strBodyLines.SetAt(40, L"</html>");
  html.RecomputeHtmlLines();
  EXPECT_EQ(html.m_nHtmlStartLine, 3);
  EXPECT_EQ(html.m_nHtmlEndLine, 40);

  CMailInfo multi;
  multi.m_strContentType = L"multipart";
  // Indexes count from 0. The html tag at index 3 stands in a text/plain part and must be passed
  // over; the HTML part runs from the doctype at 7 to the closing tag at 9. The attachment starts
  // at 10, the boundary line that opens it, not at its header or data. No boundary string is set
  // on the record, so only the lines can tell where parts begin.
  const wchar_t* body[] = {L"--b",         L"Content-Type: text/plain", L"",   L"<html> in plain text",
                           L"--b",         L"Content-Type: Text/HTML",  L"",   L"<!DOCTYPE html>",
                           L"<body>x",     L"</HTML>",                  L"--b", L"Content-Type: application/zip",
                           L"Content-Disposition: attachment", L"", L"UEsDBA==", L"--b--"};
  for (const wchar_t* line : body) multi.m_strBodyLines.Add(line);
  multi.RecomputeHtmlLines();
  EXPECT_EQ(multi.m_nHtmlStartLine, 7);
  EXPECT_EQ(multi.m_nHtmlEndLine, 9);
  multi.RecomputeAttachmentStartLine();
  EXPECT_EQ(multi.m_nAttachmentLineIdx, 10);

  // A plain body that merely mentions an html tag has no HTML range, and -1 stands for none.
  CMailInfo plain;
  plain.m_strContentType = L"text";
  plain.m_strContentSubType = L"plain";
  plain.m_strBodyLines.Add(L"<html>");
  plain.RecomputeHtmlLines();
  plain.RecomputeAttachmentStartLine();
  EXPECT_EQ(plain.m_nHtmlStartLine, -1);
  EXPECT_EQ(plain.m_nAttachmentLineIdx, -1);
}

TEST(MailInfo, CopyTakesTheRecordButNotItsPlanOrDisplayState) {
  // Fields fall into three groups. Plan, HTML warning, cut flag and body length stay at their
  // starting values; strings, body lines and the blank-line count are taken over. Matched entries
  // are shared by pointer, whereas parts, attachment files and the HTML report are duplicated, so
  // a change to one record's objects leaves the other's alone.
  CSpamMail entry;
  CMailInfo src;
  src.m_nPlan = kPlanToAppend;
  src.m_strUIDL = L"uid-1";
  src.m_strFrom = L"Taro <taro@example.com>";
  src.m_strBodyLines.Add(L"body");
  src.m_nHtmlWarning = 1;
  src.m_bBodyCut = TRUE;
  src.m_nBodyLength = 99;
  src.m_nLeadingBlankLines = 2;
  src.EditExtras().m_SpamMails.Add(&entry);
  src.EditExtras().m_pFirstSpamMail[kSlotBlackExact] = &entry;
  src.m_MultiPartInfoArray.Add(new CMultiPartInfo);
  auto* file = new CAttachmentFile;
  file->m_strName = L"text/plain;filename=\"a.txt\"";
  file->Add("line");
  src.EditExtras().m_AttachmentFileArray.Add(file);

  CMailInfo copy;
  // The target gets a report beforehand so that the first Copy has something to remove; otherwise
  // the null check further down would prove nothing.
  copy.EditExtras().m_pHtmlReport = new CHtmlReport;
  copy.Copy(src);
  EXPECT_EQ(copy.m_nPlan, kPlanKeep);
  EXPECT_EQ(copy.m_strUIDL, L"uid-1");
  EXPECT_EQ(copy.m_strBodyLines.GetSize(), 1);
  EXPECT_EQ(copy.m_nHtmlWarning, -1);
  EXPECT_FALSE(copy.m_bBodyCut);
  EXPECT_EQ(copy.m_nBodyLength, 0);
  EXPECT_EQ(copy.m_nLeadingBlankLines, 2);
  EXPECT_EQ(copy.Extras().m_pFirstSpamMail[kSlotBlackExact], &entry);
  ASSERT_EQ(copy.Extras().m_SpamMails.GetSize(), 1);
  EXPECT_EQ(copy.Extras().m_SpamMails[0], &entry);
  ASSERT_EQ(copy.m_MultiPartInfoArray.GetSize(), 1);
  EXPECT_NE(copy.m_MultiPartInfoArray[0], src.m_MultiPartInfoArray[0]);
  // The array must point back at the record it now belongs to; an owner copied along with the
  // elements would still be src.
  EXPECT_EQ(copy.m_MultiPartInfoArray.GetOwner(), &copy);
  ASSERT_EQ(copy.Extras().m_AttachmentFileArray.GetSize(), 1);
  EXPECT_NE(copy.Extras().m_AttachmentFileArray[0], file);
  EXPECT_EQ(copy.Extras().m_AttachmentFileArray[0]->m_strName, file->m_strName);
  EXPECT_EQ(copy.Extras().m_AttachmentFileArray[0]->GetSize(), 1);
  // The source has no HTML report, so the copy's is gone.
  EXPECT_EQ(copy.Extras().m_pHtmlReport, nullptr);

  src.EditExtras().m_pHtmlReport = new CHtmlReport;
  src.Extras().m_pHtmlReport->m_nLinkCount = 3;
  copy.Copy(src);
  ASSERT_NE(copy.Extras().m_pHtmlReport, nullptr);
  EXPECT_NE(copy.Extras().m_pHtmlReport, src.Extras().m_pHtmlReport);
  EXPECT_EQ(copy.Extras().m_pHtmlReport->m_nLinkCount, 3);
}

// The rarely filled fields live in a block of their own: a Copy from a
// record without one leaves none, and the fields of one that has it are
// all taken.
TEST(MailInfo, CopyMakesOrDropsTheBlockOfRarelyFilledFields) {
  CSpamMail entry;
  CMailInfo linked;
  linked.EditExtras().m_SpamMails.Add(&entry);
  linked.EditExtras().m_pFirstSpamMail[kSlotWhiteWildcard] = &entry;
  linked.EditExtras().m_strAttachmentFileNames.Add(L"a.zip");
  linked.EditExtras().m_strArchiveFileNames.Add(L"in.exe");
  linked.EditExtras().m_nArchiveFileOwners.Add(0);
  linked.EditExtras().m_strBoundary = "--b";
  linked.EditExtras().m_strBoundaryEnd = "--b--";
  linked.EditExtras().m_strHtmlText = L"text";
  CMailInfo plain;
  plain.m_strUIDL = L"plain";
  EXPECT_FALSE(plain.HasExtras());
  // Reading works on a record without a block and shows empty fields, so a caller need not ask
  // HasExtras first.
  EXPECT_TRUE(plain.Extras().IsEmpty());

  CMailInfo copy;
  copy.Copy(linked);
  ASSERT_TRUE(copy.HasExtras());
  EXPECT_NE(&copy.Extras(), &linked.Extras());
  EXPECT_EQ(copy.GetMatchedWhiteEntry(), &entry);
  EXPECT_TRUE(copy.IsWhiteMatched());
  EXPECT_EQ(copy.Extras().m_SpamMails.GetSize(), 1);
  EXPECT_EQ(copy.Extras().m_strAttachmentFileNames[0], L"a.zip");
  EXPECT_TRUE(copy.IsRiskyAttachment(0));
  EXPECT_EQ(copy.Extras().m_strBoundaryEnd, "--b--");
  EXPECT_EQ(copy.Extras().m_strHtmlText, L"text");

  // The same target is used again, so this copy has to take away what the previous one brought:
  // the match, the names and the block itself.
  copy.Copy(plain);
  EXPECT_FALSE(copy.HasExtras());
  EXPECT_EQ(copy.m_strUIDL, L"plain");
  EXPECT_FALSE(copy.IsWhiteMatched());
  EXPECT_FALSE(copy.HasAttachmentNames());

  // A block emptied again goes at the next settling point.
  linked.EditExtras().m_SpamMails.ResetSize();
  linked.EditExtras().m_strAttachmentFileNames.RemoveAll();
  // Matches and attachment names are gone, but slots, archive names, boundaries and HTML text
  // still hold values, so the block has to stay.
  linked.SettleExtras();
  EXPECT_TRUE(linked.HasExtras());
  std::fill(std::begin(linked.EditExtras().m_pFirstSpamMail), std::end(linked.EditExtras().m_pFirstSpamMail), nullptr);
  linked.EditExtras().m_strArchiveFileNames.RemoveAll();
  linked.EditExtras().m_nArchiveFileOwners.RemoveAll();
  linked.EditExtras().m_strBoundary.Empty();
  linked.EditExtras().m_strBoundaryEnd.Empty();
  linked.EditExtras().m_strHtmlText.Empty();
  linked.SettleExtras();
  EXPECT_FALSE(linked.HasExtras());
}

TEST(FastPtrArray, KeepsItsStorage) {
  CMailInfo mail;  // its block reserves 3 with growth 3
  CFastPtrArray& a = mail.EditExtras().m_SpamMails;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetCapacity(), 3);
  int x = 0;
  // Index 5 needs size 6, which is the 3 reserved plus one growth step of 3. The skipped elements
  // 0 to 4 must read as null.
  a.SetAtGrow(5, &x);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a.GetCapacity(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], nullptr);
  EXPECT_EQ(a[5], &x);

  CFastPtrArray b;
  b.Reserve(3, 3);
  b.SetAtGrow(0, &x);
  // ResetSize drops the elements but keeps the storage, so the next element fits into the same 3
  // places. SetSize(0) further down gives the storage back, and the capacity falls to 0.
  b.ResetSize();
  b.SetAtGrow(0, &x);
  EXPECT_EQ(b.GetCapacity(), 3);
  EXPECT_EQ(b.GetSize(), 1);
  EXPECT_THROW(b.SetAtGrow(-1, &x), CInvalidArgException);
  EXPECT_THROW(b.SetSize(-1), CInvalidArgException);
  b.SetSize(0);
  EXPECT_EQ(b.GetCapacity(), 0);
  b.SetSize(2);  // without storage: exactly the new size, zeroed
  EXPECT_EQ(b.GetCapacity(), 2);
  EXPECT_EQ(b[1], nullptr);

  CFastPtrArray c;  // growth 0: the step is size / 8 within 4..1024
  c.SetSize(40);
  // 40 / 8 is 5, inside the limits, so the first element past the full array takes the capacity
  // from 40 to 45.
  c.SetAtGrow(40, &x);
  EXPECT_EQ(c.GetCapacity(), 45);
}

}  // namespace
