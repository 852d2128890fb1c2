// Spam entries: the address rule, the list file's text form (every layout
// read, the current one written byte for byte), damaged lines, and the
// neutralising of text taken from a mail.
#include "mailmodel/spam_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail_array.h"
#include "platform/mem_file.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

// QUILLON_FIXTURES must be defined by the build as a path without a trailing slash, since "/spam/"
// is joined straight onto it.
std::string Fixture(const char* name) { return std::string(QUILLON_FIXTURES) + "/spam/" + name; }

// A list file's bytes: the mark, then the text as UTF-16LE.
std::string Utf16File(const std::wstring& text) {
  // These two bytes are the byte order mark U+FEFF in little-endian order. Neither is zero, so
  // building the string from the literal keeps both.
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    // Low byte first: '%' (0x0025) becomes 25 00. Only 16 bits of a character are kept, so the
    // text must stay within characters that fit one UTF-16 unit.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// gtest builds a new object of this class for each test, so lists, settings and recorded errors do
// not carry over. Tests feed entries in two ways: through a real file at listPath, which exercises
// LoadFile and SaveFile, or through ReadLines, which runs the entry reader alone.
class SpamMailTest : public testing::Test {
 protected:
  // Only the paths are set here and neither file is created. The missing-file test depends on
  // that, and other tests must write a file before they load it.
  SpamMailTest() {
    spam.listPath = app.dir.wfile("SpmList.txt");
    spam.garbPath = app.dir.wfile("SpmGarb.txt");
  }

  // Loads a fixture as the list file.
  void LoadFixture(const char* name) {
    // The fixture is copied to listPath first, so a test that saves overwrites the copy and the
    // fixture stays as it was for the byte comparison.
    WriteFileBytes(Narrow(spam.listPath), ReadFileBytes(Fixture(name)));
    // A failed ASSERT returns from this helper only, not from the test that called it; the caller
    // runs on with whatever the list holds then.
    ASSERT_TRUE(spam.list.LoadFile(false, false));
  }

  // Reads entries from lines given as text (no file).
  std::vector<std::unique_ptr<CSpamMail>> ReadLines(const std::vector<std::wstring>& lines) {
    // Captured by reference in the line source below, so it must outlive the reader. It moves on
    // by one per line handed out, and FALSE after the last line stands for the end of the file.
    size_t next = 0;
    CSpamListReader reader(
        [&](CString& line) {
          if (next >= lines.size()) return FALSE;
          line = lines[next++].c_str();
          return TRUE;
        },
        L"test.txt");
    std::vector<std::unique_ptr<CSpamMail>> entries;
    // One ReadSpamMail call takes an entry line together with the pattern lines it announces, so
    // the result can hold fewer entries than there were lines. The first call that returns false
    // ends the loop, and the entry made for it is dropped.
    for (;;) {
      auto entry = std::make_unique<CSpamMail>();
      if (!entry->ReadSpamMail(reader)) break;
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // Cast to int so that the tests can compare with plain literals without mixing signed and
  // unsigned.
  int ShownErrors() const { return static_cast<int>(app.Errors().size()); }

  // Declared before spam, so it is constructed first and destroyed last; the constructor body
  // above also takes its folder from it.
  RecordingAppServices app;
  TestMailModelHost spam;
};

// --- the address rule -----------------------------------------------------------

struct AddressCase {
  const wchar_t* entry;
  const wchar_t* address;
  bool expected;
};

// The rows pin down two wildcards. '%' takes any run of characters, dots included, even an empty
// one; '*' takes one or more characters but no dot. The whole address must be used up: "a%b%c"
// refuses "aXbYcZ" because the Z is left over after the last c. The last row never ends in x, so a
// matcher that tried every way to share the a's among twenty '%' would practically never finish.
const AddressCase kAddressCases[] = {
    {L"spam@example.com", L"spam@example.com", true},
    {L"spam@example.com", L"spam@example.co", false},
    {L"%@example.com", L"anyone.at.all@example.com", true},
    {L"%@example.com", L"x@sub.example.com", false},
    {L"*@example.com", L"plain@example.com", true},
    {L"*@example.com", L"first.last@example.com", false},  // '*' takes no dot
    {L"*@example.com", L"@example.com", false},            // '*' needs a character
    {L"%example.com", L"x@sub.example.com", true},          // any address that ends so
    {L"%example.com", L"x@example.company", false},
    {L"a@*.example.com", L"a@mx.example.com", true},         // one label
    {L"a@*.example.com", L"a@a.b.example.com", false},
    {L"a@%.example.com", L"a@a.b.example.com", true},
    {L"%", L"", true},
    {L"%", L"x@y", true},
    {L"%@%", L"x@y", true},
    {L"%@%", L"xy", false},
    {L"a%b%c", L"abc", true},
    {L"a%b%c", L"aXbYcZ", false},
    {L"*", L"abc", true},
    {L"*", L"a.c", false},
    {L"spam%", L"spam", true},                               // '%' at the end takes nothing too
    {L"%%%%%%%%%%%%%%%%%%%%x", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
};

TEST_F(SpamMailTest, WildcardAddresses) {
  for (const AddressCase& c : kAddressCases) {
    CSpamMail entry;
    entry.SetAddress(c.entry);
    EXPECT_EQ(entry.MatchAddress(c.address), c.expected) << Narrow(c.entry) << " ~ " << Narrow(c.address);
  }
}

// With no 'b' in the address the answer is false, but a matcher that backtracks over all nine '%'
// would try an astronomical number of splits of 200000 characters first. No time limit is
// asserted, so a slow matcher shows up as a test that hangs.
TEST_F(SpamMailTest, AHostileLongAddressCostsLittle) {
  CSpamMail entry;
  entry.SetAddress(L"%a%a%a%a%a%a%a%a%b");
  std::wstring address(200000, L'a');
  EXPECT_FALSE(entry.MatchAddress(CString(address.c_str())));
}

TEST_F(SpamMailTest, SetAddressLowersAndFlagsWildcards) {
  CSpamMail entry;
  entry.SetAddress(L"Spam@Example.COM");
  EXPECT_EQ(entry.GetAddress(), L"spam@example.com");
  // 4 for "spam", 1 for '@' and 11 for "example.com". The length is stored next to the address and
  // has to follow it whenever SetAddress runs.
  EXPECT_EQ(entry.m_nAddressLength, 16);
  EXPECT_FALSE(entry.IsWildcard());
  EXPECT_TRUE(entry.MatchAddress(L"spam@example.com"));
  // The same object is reused to show that the wildcard flag is worked out anew from the new
  // address.
  entry.SetAddress(L"%@x");
  EXPECT_TRUE(entry.IsWildcard());
}

// --- reading entry lines ----------------------------------------------------------

TEST_F(SpamMailTest, EntryLineEdgeCases) {
  // Fields are separated by ';': address, parameter, number of pattern lines, hits, update time,
  // then two more. A leading \W makes a white entry, \A an action entry, and no prefix a black
  // one. For an action entry the parameter is the quoted command, and its inner quotes need no
  // escape here.
  auto entries = ReadLines({L"\\Wwhite@example.org;2;;;;;",
                            L"\\Aact@example.org;\"run \"this\" now\";;;;;",
                            L"bad@example.com;;;;2024/13/01 10:00;;",
                            L"unset@example.com;;;;;;",
                            L"\\Wcounted@example.org;1;;5;2024/01/01 10:00;;",
                            L"zero@example.com;0;;;;;"});
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0]->GetType(), kSpamTypeWhite);
  EXPECT_EQ(entries[0]->m_nParam, 2);
  EXPECT_EQ(entries[0]->m_nHitCount, 0);
  EXPECT_EQ(entries[0]->m_tUpdate.GetTime(), 0);
  EXPECT_EQ(entries[1]->GetType(), kSpamTypeAction);
  EXPECT_EQ(entries[1]->GetActionCommand(), L"run \"this\" now");
  // A time that is present but impossible becomes the current time, while an empty field, as in
  // the next entry, stays 0. Neither is reported as an error.
  EXPECT_EQ(entries[2]->m_tUpdate, spam.now);  // no month 13: now
  EXPECT_EQ(entries[3]->m_tUpdate.GetTime(), 0);
  EXPECT_EQ(entries[4]->m_nHitCount, 0);  // white entries count no hits
  EXPECT_EQ(entries[4]->m_tUpdate.GetTime(), 0);
  EXPECT_EQ(entries[5]->m_nParam, 1);  // 0 counts as 1
  EXPECT_EQ(ShownErrors(), 0);
}

TEST_F(SpamMailTest, APatternLineWithMethod5IsRejectedInTheCurrentVersion) {
  // The third field announces two pattern lines, and both are consumed. The one with method 5 is
  // not turned into a pattern; its line is kept in the rejected list and one error is shown, while
  // its good neighbour still loads.
  auto entries = ReadLines({L"%;;2;;;;", L"\\P\"ok\";0;2;0;0;0", L"\\P\"bad\";0;5;0;0;0"});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->GetPatternCount(), 1);
  EXPECT_EQ(entries[0]->GetRejectedPatternLines().GetSize(), 1);
  EXPECT_EQ(ShownErrors(), 1);
}

// For rejected lines the text is null and the numbers are unused, because the test leaves the loop
// body before it looks at them.
struct PatternLineCase {
  const wchar_t* line;
  bool accepted;
  const wchar_t* text;
  // Same order as the fields after the text on a pattern line.
  int target, method, width, caseFold, space;
};

// Numeric fields hold a single digit within a range that depends on the field, so "12" fails even
// though it starts with a digit that would be valid. A field that is absent is different from a
// wrong one: in the row with only target 3, method falls back to 2 and the remaining three to 0.
const PatternLineCase kPatternLineCases[] = {
    {L"\\P\"abc\";1;3;1;1;2", true, L"abc", 1, 3, 1, 1, 2},
    {L"\\P  \"abc\" ;\t1;3;0;0;0", true, L"abc", 1, 3, 0, 0, 0},  // blanks before fields
    {L"\\P\"a\\\"b\";0;2;0;0;0", true, L"a\"b", 0, 2, 0, 0, 0},    // escaped quote
    {L"\\P\"a;b\";0;2;0;0;0", true, L"a;b", 0, 2, 0, 0, 0},        // ';' inside quotes
    {L"\\Pplain;4;0;0;0;0", true, L"plain", 4, 0, 0, 0, 0},        // unquoted
    {L"\\P\"short\";3", true, L"short", 3, 2, 0, 0, 0},            // missing fields keep defaults
    {L"\\P\"abc\";8;2;0;0;0", false, nullptr, 0, 0, 0, 0, 0},       // no target 8
    {L"\\P\"abc\";0;2;2;0;0", false, nullptr, 0, 0, 0, 0, 0},       // width 2
    {L"\\P\"abc\";0;2;0;0;4", false, nullptr, 0, 0, 0, 0, 0},       // space 4
    {L"\\P\"abc\";12;2;0;0;0", false, nullptr, 0, 0, 0, 0, 0},      // two digits
    {L"\\P\"abc;0;2;0;0;0", false, nullptr, 0, 0, 0, 0, 0},         // no closing quote
    {L"\\P\"abc\\\";0;2;0;0;0", false, nullptr, 0, 0, 0, 0, 0},     // the quote is taken along
};

TEST_F(SpamMailTest, PatternLines) {
  for (const PatternLineCase& c : kPatternLineCases) {
    // Errors add up in app across the loop, so they are cleared to let the counts below refer to
    // this row alone.
    app.Clear();
    auto entries = ReadLines({L"%;;1;;;;", c.line});
    ASSERT_EQ(entries.size(), 1u) << Narrow(c.line);
    if (!c.accepted) {
      // Rejecting the pattern line does not reject its entry: the size check above already
      // demanded that the "%" entry is there, now without a pattern.
      EXPECT_EQ(entries[0]->GetPatternCount(), 0) << Narrow(c.line);
      EXPECT_EQ(ShownErrors(), 1) << Narrow(c.line);
      continue;
    }
    ASSERT_EQ(entries[0]->GetPatternCount(), 1) << Narrow(c.line);
    const CSpamPattern* p = entries[0]->GetPatterns()->GetAt(0);
    EXPECT_EQ(p->GetText(), CString(c.text)) << Narrow(c.line);
    EXPECT_EQ(p->m_nTarget, c.target) << Narrow(c.line);
    EXPECT_EQ(p->m_nMethod, c.method) << Narrow(c.line);
    EXPECT_EQ(p->m_nWidth, c.width) << Narrow(c.line);
    EXPECT_EQ(p->m_nCase, c.caseFold) << Narrow(c.line);
    EXPECT_EQ(p->m_nSpace, c.space) << Narrow(c.line);
    EXPECT_EQ(ShownErrors(), 0) << Narrow(c.line);
  }
}

// --- the list file ------------------------------------------------------------------

TEST_F(SpamMailTest, TheListFileRoundTripsByteForByte) {
  LoadFixture("every-kind.txt");
  EXPECT_EQ(ShownErrors(), 0);
  ASSERT_EQ(spam.list.GetSize(), 10);
  // The three kinds add up to the list size, 5 + 3 + 2 = 10, so no entry is counted twice or left
  // out.
  EXPECT_EQ(spam.list.GetBlackCount(), 5);
  EXPECT_EQ(spam.list.GetWhiteCount(), 3);
  EXPECT_EQ(spam.list.GetActionCount(), 2);
  const CSpamMail* patterned = spam.list.GetAt(7);
  ASSERT_EQ(patterned->GetPatternCount(), 9);
  EXPECT_TRUE(patterned->UsesPatterns());
  EXPECT_EQ(spam.list.GetAt(0)->m_Host.m_strIPv4, L"192.0.2.1");
  EXPECT_EQ(spam.list.GetAt(6)->GetActionCommand(), L"notify \"x\"");

  ASSERT_TRUE(spam.list.SaveFile(false));
  // Compared as raw bytes, so the mark, line ends, field order and escapes all have to come out
  // exactly as in the fixture. A change to the written form needs the fixture changed with it.
  EXPECT_EQ(ReadFileBytes(Narrow(spam.listPath)), ReadFileBytes(Fixture("every-kind.txt")));
  // A successful save also records its time in the host and clears the changed flag checked next.
  EXPECT_NE(spam.saveTimeSpam.GetTime(), 0);
  EXPECT_FALSE(spam.list.IsChanged());
}

// What each layout holds of the same entries.
struct LayoutExpectation {
  const char* fixture;
  bool hasParameter;  // white icon and action command
  bool hasPatterns;   // pattern lines (else only the uses-patterns flag)
};

TEST_F(SpamMailTest, EachOlderVersionReadsIntoTheSameEntries) {
  const LayoutExpectation cases[] = {
      {"same-v457.txt", true, true}, {"same-v283.txt", true, true}, {"same-v282.txt", true, true},
      {"same-v281.txt", true, true}, {"same-v280.txt", false, true}, {"same-v000.txt", false, false},
  };
  for (const LayoutExpectation& c : cases) {
    SCOPED_TRACE(c.fixture);
    app.Clear();
    LoadFixture(c.fixture);
    EXPECT_EQ(ShownErrors(), 0);
    ASSERT_EQ(spam.list.GetSize(), 4);
    const CSpamMail* black = spam.list.GetAt(0);
    EXPECT_EQ(black->GetType(), kSpamTypeBlack);
    EXPECT_EQ(black->GetAddress(), L"spam@example.com");
    EXPECT_EQ(black->m_nHitCount, 12);
    EXPECT_EQ(black->GetUpdateTimeText(), L"2024/05/01 10:30");
    EXPECT_EQ(black->m_strComment, L"件名");
    EXPECT_FALSE(black->UsesPatterns());

    const CSpamMail* white = spam.list.GetAt(1);
    EXPECT_EQ(white->GetType(), kSpamTypeWhite);
    // Where the layout has no parameter field, the white entry gets 1, the same value that an
    // explicit 0 is read as.
    EXPECT_EQ(white->m_nParam, c.hasParameter ? 2 : 1);
    EXPECT_EQ(white->m_strComment, L"友人");

    const CSpamMail* action = spam.list.GetAt(2);
    EXPECT_EQ(action->GetType(), kSpamTypeAction);
    EXPECT_EQ(action->GetActionCommand(), c.hasParameter ? L"notify \"x\"" : L"");
    EXPECT_EQ(action->m_strComment, L"通知");

    const CSpamMail* patterned = spam.list.GetAt(3);
    EXPECT_EQ(patterned->GetAddress(), L"%");
    EXPECT_TRUE(patterned->UsesPatterns());
    EXPECT_EQ(patterned->m_nHitCount, 3);
    EXPECT_EQ(patterned->m_strComment, L"patterns");
    if (!c.hasPatterns) {
      EXPECT_EQ(patterned->GetPatternCount(), 0);  // uses patterns, has none: matches nothing
      auto mail = MakeMail(L"a@example.com", L"50% off");
      // The const_cast is needed because MatchesEntry takes a non-const entry while GetAt's result
      // is held as const here.
      EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, const_cast<CSpamMail*>(patterned)));
      continue;
    }
    ASSERT_EQ(patterned->GetPatternCount(), 1);
    const CSpamPattern* p = patterned->GetPatterns()->GetAt(0);
    // The backslash is added while reading. Left bare, '%' would now take any run of characters,
    // and "50% off" would also match the "Now 50x off" mail below, which the old pattern did not.
    EXPECT_EQ(p->GetText(), L"50\\% off");  // '%' was no wildcard in the old files
    EXPECT_EQ(p->m_nTarget, kSpamTargetSubject);
    EXPECT_EQ(p->m_nMethod, kSpamMethodContains);
    EXPECT_EQ(p->m_nCase, 1);
    // The capitals in OFF make this mail depend on m_nCase being 1, and the leading "Now " on the
    // method being contains rather than equals.
    auto hit = MakeMail(L"a@example.com", L"Now 50% OFF");
    auto miss = MakeMail(L"a@example.com", L"Now 50x off");
    EXPECT_TRUE(CSpamJudge::MatchesEntry(*hit, const_cast<CSpamMail*>(patterned)));
    EXPECT_FALSE(CSpamJudge::MatchesEntry(*miss, const_cast<CSpamMail*>(patterned)));
  }
}

TEST_F(SpamMailTest, ADamagedLineIsReportedAndSkippedAndTheRestLoads) {
  LoadFixture("damaged-lines.txt");
  std::vector<CString> addresses;
  for (const CSpamMail* e : spam.list) addresses.push_back(e->GetAddress());
  ASSERT_EQ(addresses.size(), 6u);
  EXPECT_EQ(addresses[0], L"good1@example.com");
  EXPECT_EQ(addresses[1], L"%");
  EXPECT_EQ(addresses[2], L"short@example.com");
  EXPECT_EQ(addresses[3], L"good2@example.com");  // not swallowed by the short count
  EXPECT_EQ(addresses[4], L"good3@example.com");
  EXPECT_EQ(addresses[5], L"last@example.org");
  EXPECT_EQ(spam.list.GetAt(1)->GetPatternCount(), 1);
  EXPECT_EQ(spam.list.GetAt(2)->GetPatternCount(), 1);
  // This entry's damaged time is replaced by the current time and adds nothing to the five errors
  // below.
  EXPECT_EQ(spam.list.GetAt(4)->m_tUpdate, spam.now);

  // The orphan pattern line, the bad method, the unclosed quote, the line
  // without an address and the damaged version line.
  auto errors = app.Errors();
  ASSERT_EQ(errors.size(), 5u);
  // Find returning 0 means the message begins with this text. It names the file, the line number
  // and the damaged line itself, so the line count must include lines that hold no entry.
  EXPECT_EQ(errors[0].text.Find(L"データが読み込めません\r\n(SpmList.txt:3: \\P\"orphan\""), 0);
  std::string log = app.LogBytes(AppLog::System);
  // An entry that announces three pattern lines but is followed by one goes to the system log
  // only. The reader stops at the first line that is not a pattern and must hand that line on as
  // the next entry.
  EXPECT_NE(log.find("1 of 3 pattern lines"), std::string::npos);
}

TEST_F(SpamMailTest, RejectedPatternLinesSurviveASave) {
  WriteFileBytes(Narrow(spam.listPath), std::string());
  // Method 7 is rejected, which leaves an entry that announces patterns but has none that can be
  // read.
  auto entries = ReadLines({L"victim@example.com;;1;;;;", L"\\P\"x\";0;7;0;0;0"});
  ASSERT_EQ(entries.size(), 1u);
  auto mail = MakeMail(L"victim@example.com", L"hello");
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, entries[0].get()));  // uses patterns, none readable
  // release() gives up the pointer, so the list has to own the entry from here on and entries[0]
  // is null.
  spam.list.AddEntry(entries[0].release(), false);
  ASSERT_TRUE(spam.list.SaveFile(false));
  // The reload checks what the save wrote: had it left out the rejected line and the pattern
  // count, the entry would come back as a plain address rule and match.
  ASSERT_TRUE(spam.list.LoadFile(false, false));
  ASSERT_EQ(spam.list.GetSize(), 1);
  // Still not an entry that takes every mail of that address.
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, spam.list.GetAt(0)));
}

TEST_F(SpamMailTest, AListFileWithAnAnyAddressEntryWithoutPatternsLoadsWithoutIt) {
  auto entries = ReadLines({L"%;;;;;;"});
  ASSERT_EQ(entries.size(), 1u);  // the reader reads it ...
  // "%" without patterns would match every address, so LoadFile drops it. The second line shows
  // that the rest still loads, and that an address with no ';' after it is a complete entry.
  WriteFileBytes(Narrow(spam.listPath), Utf16File(L"%;;;;;;\r\nx@y\r\n"));
  ASSERT_TRUE(spam.list.LoadFile(false, false));
  ASSERT_EQ(spam.list.GetSize(), 1);  // ... the list leaves it out
  EXPECT_EQ(spam.list.GetAt(0)->GetAddress(), L"x@y");
}

TEST_F(SpamMailTest, AMissingFileLoadsEmptyWithNothingReported) {
  // Put in beforehand to show that loading empties the list even when there is no file to read. A
  // missing file counts as success.
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"before@example.com").release(), false);
  EXPECT_TRUE(spam.list.LoadFile(false, true));
  EXPECT_EQ(spam.list.GetSize(), 0);
  EXPECT_EQ(ShownErrors(), 0);
}

TEST_F(SpamMailTest, TheRemovedEntriesListMarksItsEntries) {
  WriteFileBytes(Narrow(spam.garbPath), ReadFileBytes(Fixture("same-v457.txt")));
  // With true as the first argument the entries come from garbPath, the only file written in this
  // test, and are marked as removed.
  ASSERT_TRUE(spam.removedList.LoadFile(true, false));
  ASSERT_EQ(spam.removedList.GetSize(), 4);
  for (const CSpamMail* e : spam.removedList) EXPECT_TRUE(e->m_bRemovedEntry);
}

TEST_F(SpamMailTest, AFailedSaveKeepsTheOldFileAndTheChangedFlag) {
  LoadFixture("same-v457.txt");
  // true as the second argument of AddEntry sets the changed flag; other tests pass false to add
  // an entry without it.
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"new@example.com").release(), true);
  ASSERT_TRUE(spam.list.IsChanged());
  // Pointing the path into a folder that does not exist makes opening the file fail, which arrives
  // as a CFileException. The changed flag must survive that, or the new entry would look saved.
  spam.listPath = app.dir.wfile("no-such-folder/SpmList.txt");
  EXPECT_FALSE(spam.list.SaveFile(false));
  EXPECT_TRUE(spam.list.IsChanged());
  EXPECT_GE(ShownErrors(), 1);
  EXPECT_NE(app.LogBytes(AppLog::System).find("! CSpamMailArray::SaveFile1() - CFileException"), std::string::npos);
}

// --- text from mail ------------------------------------------------------------------

TEST_F(SpamMailTest, TextFromAMailCannotBreakTheLineFormat) {
  auto entry = MakeEntry(kSpamTypeBlack, L"evil@example.com");
  // The literal is split before "f" because a \x escape takes in all hex digits that follow;
  // "\x2028f" would be a single escape. The same holds for the "b" and "1" after \xFF1B below.
  auto mail = MakeMail(L"evil@example.com", L"a;b\r\nc\rd\ne\x2028" L"f");
  // A whole forged entry line sits behind a line break in the host. Written out unchanged, it
  // would be read back as a white entry.
  mail->m_strReceivedHost = L"x;y\r\n\\Wfake@example.com;1;;;;;";
  entry->RecordHit(CTime(1717000000), mail.get());
  // ';' becomes the full-width U+FF1B, and CR, LF and U+2028 become one space each, so the CR LF
  // pair leaves two spaces. The text keeps its length and stays readable.
  EXPECT_EQ(entry->m_strComment, L"a\xFF1B" L"b  c d e f");
  EXPECT_EQ(entry->m_nHitCount, 1);
  spam.list.AddEntry(entry.release(), false);
  // A backslash opens the \W, \A and \P lines, so an address that starts with one must be written
  // in a way that is not taken for a prefix when read back.
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"\\Vbackslash@example.com").release(), false);

  ASSERT_TRUE(spam.list.SaveFile(false));
  ASSERT_TRUE(spam.list.LoadFile(false, false));
  EXPECT_EQ(ShownErrors(), 0);
  ASSERT_EQ(spam.list.GetSize(), 2);  // no injected entry
  EXPECT_EQ(spam.list.GetAt(0)->m_strComment, L"a\xFF1B" L"b  c d e f");
  EXPECT_EQ(spam.list.GetAt(0)->m_nHitCount, 1);
  EXPECT_EQ(spam.list.GetAt(0)->m_Host.m_strRaw, L"x\xFF1By  \\Wfake@example.com\xFF1B" L"1\xFF1B\xFF1B\xFF1B\xFF1B\xFF1B");
  EXPECT_EQ(spam.list.GetAt(1)->GetType(), kSpamTypeBlack);  // still black
}

TEST_F(SpamMailTest, AnEntryFromTheAddToSpamDialogIsNeutralisedToo) {
  CSpamSourceInfo source;
  source.m_strAddress = L"Bad;One@Example.com";
  source.m_strComment = L"subject\r\nnext";
  source.m_nMethod = kSpamMethodEquals;
  source.m_strSubject = L"Line1\nLine2 \"quoted\" end\\";
  source.m_strAttachmentNames.Add(L"a.exe");
  CSpamMail entry;
  entry.InitFromEditEntry(source);
  EXPECT_EQ(entry.GetAddress(), L"bad\xFF1Bone@example.com");
  EXPECT_EQ(entry.m_strComment, L"subject  next");
  EXPECT_EQ(entry.m_tUpdate, spam.now);
  // One pattern comes from the subject and one from the attachment name, in that order. The
  // subject text is escaped when written, not flattened to spaces like the comment.
  ASSERT_EQ(entry.GetPatternCount(), 2);
  EXPECT_EQ(entry.GetPatterns()->GetAt(0)->m_nTarget, kSpamTargetSubject);
  EXPECT_EQ(entry.GetPatterns()->GetAt(1)->m_nTarget, kSpamTargetAttachment);

  // The subject pattern keeps its meaning through the file.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    entry.WriteSpamMail(ar);
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CSpamListReader reader(ar);
  CSpamMail back;
  ASSERT_TRUE(back.ReadSpamMail(reader));
  ASSERT_EQ(back.GetPatternCount(), 2);
  EXPECT_EQ(ShownErrors(), 0);
  // The mail carries the neutralised address, since that is what the entry now holds, but the
  // original subject with its line break, quotes and final backslash.
  auto hit = MakeMail(L"bad\xFF1Bone@example.com", L"Line1\nLine2 \"quoted\" end\\");
  hit->EditExtras().m_strAttachmentFileNames.Add(L"a.exe");
  EXPECT_TRUE(CSpamJudge::MatchesEntry(*hit, &back));
  // Only the final backslash is gone. The attachment still fits, so the refusal shows both that
  // the backslash survived the file and that one fitting pattern is not enough for the entry.
  hit->m_strSubject = L"Line1\nLine2 \"quoted\" end";
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*hit, &back));
}

struct EscapeCase {
  const wchar_t* text;
  const wchar_t* field;
};

// Backslashes are doubled only where they would otherwise act on what follows: a quote, a line
// break or the closing quote. Text ending in one backslash would escape the closing quote, so it
// gets a second; text ending in two is already even and stays. In "\d\*" nothing needs changing.
// Line breaks must be spelled out because a raw one would end the line.
const EscapeCase kEscapeCases[] = {
    {L"plain", L"plain"},
    {L"a\"b", L"a\\\"b"},
    {L"end\\", L"end\\\\"},           // an odd run before the end is made even
    {L"end\\\\", L"end\\\\"},
    {L"a\\\"b", L"a\\\\\\\"b"},       // a backslash before a quote
    {L"x\ny", L"x\\ny"},
    {L"x\\\ny", L"x\\\\\\ny"},
    {L"x\rz", L"x\\x0Dz"},
    {L"\\d\\*", L"\\d\\*"},
};

TEST_F(SpamMailTest, PatternTextsAreEscapedSoThatTheyReadBackWithTheSameMeaning) {
  for (const EscapeCase& c : kEscapeCases) {
    EXPECT_EQ(EscapePatternTextForLine(c.text), CString(c.field)) << Narrow(c.text);
    // Read back, the field means what the text meant: both patterns answer
    // alike for the text itself, the field's characters and a stripped form.
    auto entries = ReadLines({L"%;;1;;;;", std::wstring(L"\\P\"") + c.field + L"\";0;0;0;0;0"});
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0]->GetPatternCount(), 1) << Narrow(c.text);
    auto original = MakeEntry(kSpamTypeBlack, L"%", {{kSpamTargetSubject, kSpamMethodEquals, c.text}});
    CString stripped = c.text;
    stripped.Remove(L'\\');
    // Only agreement is checked, not which answer is given. The stripped form catches a lost or
    // added backslash: for "end\" it is "end", which must be judged alike by both entries.
    for (const CString& probe : {CString(c.text), CString(c.field), stripped}) {
      auto mail = MakeMail(L"a@example.com", probe);
      EXPECT_EQ(CSpamJudge::MatchesEntry(*mail, entries[0].get()), CSpamJudge::MatchesEntry(*mail, original.get()))
          << Narrow(c.text) << " probe " << Narrow(probe);
    }
  }
}

// --- formatting and small fields ---------------------------------------------------

TEST_F(SpamMailTest, CompactAndFullForms) {
  // Four lines give three entries, because the "%" entry announces one pattern line and takes the
  // last line with it.
  auto entries = ReadLines({L"\\Wfriend@example.org;2;;;;;", L"spam@example.com;;;3;;;note", L"%;;1;;;;", L"\\P\"x\";0;2;0;0;0"});
  ASSERT_EQ(entries.size(), 3u);
  CString out;
  // The second argument chooses between the entry line and a pattern line, the third is the
  // pattern's index, and the last asks for all fields. The compact form drops empty fields at the
  // end only: "%;;1;;;;" shrinks to "%;;1", while the empty ones in front of the 1 stay to hold
  // its position. Each call replaces what out held.
  entries[0]->FormatSpamMail(out, false, 0, false);
  EXPECT_EQ(out, L"\\Wfriend@example.org;2");
  entries[0]->FormatSpamMail(out, false, 0, true);
  EXPECT_EQ(out, L"\\Wfriend@example.org;2;;;;;");
  entries[1]->FormatSpamMail(out, false, 0, false);
  EXPECT_EQ(out, L"spam@example.com;;;3;;;note");
  entries[2]->FormatSpamMail(out, false, 0, false);
  EXPECT_EQ(out, L"%;;1");
  entries[2]->FormatSpamMail(out, true, 0, true);
  EXPECT_EQ(out, L"\\P\"x\";0;2;0;0;0");
  EXPECT_EQ(entries[2]->GetPatternText(0), L"x");
  // An index past the last pattern gives empty text; this entry has just one.
  EXPECT_EQ(entries[2]->GetPatternText(5), L"");
}

TEST_F(SpamMailTest, SmallFieldsAndCopies) {
  CSpamMail entry;
  entry.SetAddress(L"spam@example.com");
  EXPECT_EQ(entry.GetCountText(), L"");
  // Reading stops at the first character that is not a digit, so "42x" gives 42.
  entry.SetCountFromText(L"42x");
  EXPECT_EQ(entry.GetCountText(), L"42");
  entry.SetUpdateTimeFromText(L"2024/02/03 04:05");
  EXPECT_EQ(entry.GetUpdateTimeText(), L"2024/02/03 04:05");
  EXPECT_EQ(entry.GetTitle(), L"*Spam* 2024/02/03 04:05 spam@example.com");
  EXPECT_FALSE(entry.IsUpdateTimeEmpty());
  // Unlike a time in a list line, which falls back to the current time when it is impossible.
  entry.SetUpdateTimeFromText(L"2024/13/03 04:05");  // invalid: unset, not now
  EXPECT_EQ(entry.m_tUpdate.GetTime(), 0);
  EXPECT_TRUE(entry.IsUpdateTimeEmpty());
  entry.SetUpdateTimeFromText(L"");
  EXPECT_EQ(entry.GetUpdateTimeText(), L"");

  entry.AddPattern(kSpamTargetBody, kSpamMethodContains, L"buy");
  // This and the next lines move fields off their defaults, so that the checks after Copy can tell
  // a value carried over from one reset. Position, the delete flag and the second editor text are
  // reset, as they must not tie the copy to the list the source is in; the first editor text is
  // carried over.
  entry.m_nListPosition = 7;
  entry.m_bDeleteOnUnlink = TRUE;
  entry.m_strEditorText1 = L"one";
  entry.m_strEditorText2 = L"two";
  entry.m_strComment = L"Hello World";
  CSpamMail copy;
  copy.Copy(entry);
  EXPECT_EQ(copy.GetAddress(), L"spam@example.com");
  EXPECT_EQ(copy.m_nHitCount, 42);
  EXPECT_EQ(copy.m_nListPosition, -1);
  EXPECT_FALSE(copy.m_bDeleteOnUnlink);
  EXPECT_EQ(copy.m_strEditorText1, L"one");
  EXPECT_EQ(copy.m_strEditorText2, L"");
  ASSERT_EQ(copy.GetPatternCount(), 1);
  // The patterns are duplicated, not shared, so changing or destroying one entry leaves the
  // other's patterns alone.
  EXPECT_NE(copy.GetPatterns()->GetAt(0), entry.GetPatterns()->GetAt(0));
  EXPECT_TRUE(copy.UsesPatterns());

  EXPECT_TRUE(copy.ContainsKeyword(L"WORLD", -1, 0));
  // The comment holds no "buy"; this hit comes from the pattern text, which the keyword search
  // covers too.
  EXPECT_TRUE(copy.ContainsKeyword(L"BUY", -1, 0));
  EXPECT_FALSE(copy.ContainsKeyword(L"NOPE", -1, 0));
  EXPECT_TRUE(copy.PatternsContainKeyword(L"BUY", true));
  // With true the keyword has to be the whole pattern text: "BUY" fits "buy" regardless of case,
  // "BU" is only a part of it.
  EXPECT_FALSE(copy.PatternsContainKeyword(L"BU", true));
}

// Only black entries count the hit and take its time. The comment follows the mail's subject for
// all three kinds, but only while bCommentUpdateSubject is on.
TEST_F(SpamMailTest, RecordingHits) {
  struct Case {
    int type;
    BOOL commentUpdate;
    int hits;
    bool timeTaken;
    const wchar_t* comment;
  };
  const Case cases[] = {
      {kSpamTypeBlack, TRUE, 1, true, L"the subject"},
      {kSpamTypeWhite, TRUE, 0, false, L"the subject"},
      {kSpamTypeAction, TRUE, 0, false, L"the subject"},
      {kSpamTypeBlack, FALSE, 1, true, L"kept"},
  };
  for (const Case& c : cases) {
    spam.settings.bCommentUpdateSubject = c.commentUpdate;
    // A new entry for each row, since RecordHit changes it and counts would otherwise add up.
    auto entry = MakeEntry(c.type, L"a@example.com");
    entry->m_strComment = L"kept";
    auto mail = MakeMail(L"a@example.com", L"the subject");
    mail->m_strReceivedHost = L"mx.example.net [198.51.100.7]";
    entry->RecordHit(CTime(1717000000), mail.get());
    EXPECT_EQ(entry->m_nHitCount, c.hits);
    EXPECT_EQ(entry->m_tUpdate.GetTime(), c.timeTaken ? 1717000000 : 0);
    EXPECT_EQ(entry->m_strComment, CString(c.comment));
    // The address is picked out of the brackets in the received host text.
    EXPECT_EQ(entry->m_Host.m_strIPv4, L"198.51.100.7");  // the host always follows
  }
}

}  // namespace
