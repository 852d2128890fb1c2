// Patterns: text preparation, wildcard forms, each pattern kind against
// small mails, the rule that combines an entry's patterns, the choice
// tables, and the hold that stops a runaway pattern.
#include "mailmodel/spam_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/multi_part_info.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_texts.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

// GoogleTest builds a fresh fixture for each test, so a limit or flag that one test sets in
// spam.settings is gone in the next, and notices and log bytes start anew. Members are built in
// declaration order, so app exists before spam and outlives it.
class SpamPatternTest : public testing::Test {
 protected:
  RecordingAppServices app;
  TestMailModelHost spam;
};

// --- preparation --------------------------------------------------------------

struct PrepareCase {
  const wchar_t* text;
  int width, caseFold, space;
  const wchar_t* prepared;
};

// Escapes are resolved before the text is used, and a character produced from a code gets a
// backslash if it would otherwise act as a wildcard: \x2A becomes \* and not a bare star. A code
// above U+FFFF becomes two units: 1F600 less 10000 is F600, its upper ten bits 3D give D83D and
// its lower ten bits 200 give DE00. In the last row \N is folded to \n first and then becomes a
// line feed, while \d stays as two characters.
const PrepareCase kPrepareCases[] = {
    {L"abc", 0, 0, 0, L"abc"},
    {L"a\\nb", 0, 0, 0, L"a\nb"},
    {L"a\\nb", 0, 0, 2, L"ab"},                // dropped with spaces ignored
    {L"a b\t\u3000c", 0, 0, 2, L"abc"},
    {L"\\x41\\u3042", 0, 0, 0, L"A\u3042"},
    {L"\\X0041", 0, 0, 0, L"A"},
    {L"\\u{1F600}", 0, 0, 0, L"\xD83D\xDE00"},  // a pair
    {L"\\u{00041}x", 0, 0, 0, L"Ax"},          // one unit, and the text goes on
    {L"\\x2A\\x5C", 0, 0, 0, L"\\*\\\\"},      // produced wildcards stay literal
    {L"\\x20x", 0, 0, 2, L"x"},
    {L"\\*\\%\\?\\\\", 0, 0, 0, L"\\*\\%\\?\\\\"},
    {L"\\xZZ", 0, 0, 0, L"\\xZZ"},              // no hexadecimal digits: a backslash
    {L"ＡＢＣ", 1, 0, 0, L"ABC"},
    {L"ABC", 0, 1, 0, L"abc"},
    {L"\\K\\A\\H", 0, 1, 0, L"\\K\\A\\H"},      // escapes keep their meaning with case fuzzy
    {L"\\X0041", 0, 1, 0, L"a"},                // the produced letter is folded too
    {L"\\D\\N", 0, 1, 0, L"\\d\n"},             // no escape letters: folded as text
};

TEST_F(SpamPatternTest, PrepareTextResolvesEscapesAndFolds) {
  for (const PrepareCase& c : kPrepareCases) {
    // The numbers go to PrepareText in the order width, case, space. The whole result is compared,
    // so a stray character left behind by an escape fails the row as well.
    EXPECT_EQ(CSpamPattern::PrepareText(c.text, c.width, c.caseFold, c.space), CString(c.prepared))
        << Narrow(c.text) << " w" << c.width << " c" << c.caseFold << " s" << c.space;
  }
}

struct FormCase {
  const wchar_t* prepared;
  int method;
  const wchar_t* form;
};

// Method 0 is equals, 1 starts with, 2 contains and 3 ends with; a star is added on each side that
// the method leaves open. A star already there is not doubled, so *abc gives *abc*, but the star
// in ab\* is a literal one and a real star still follows it. A lone star and the empty text both
// give **, the form that needs at least one character.
const FormCase kFormCases[] = {
    {L"abc", 2, L"*abc*"}, {L"*", 2, L"**"},      {L"*abc", 2, L"*abc*"}, {L"abc*", 2, L"*abc*"},
    {L"ab\\*", 2, L"*ab\\**"}, {L"abc", 1, L"abc*"}, {L"abc", 3, L"*abc"},  {L"abc", 0, L"abc"},
    {L"", 2, L"**"},
};

TEST_F(SpamPatternTest, WildcardFormsFollowTheMethod) {
  for (const FormCase& c : kFormCases) {
    EXPECT_EQ(CSpamPattern::MakeWildcardForm(c.prepared, c.method), CString(c.form)) << Narrow(c.prepared) << " " << c.method;
  }
}

struct WildcardTextCase {
  const wchar_t* text;
  bool expected;
};

// The raw text counts as having wildcards as soon as it holds a known escape, even one that
// prepares to a plain character, such as \x41. An unknown escape (\y, \Z) and a backslash at the
// very end do not count.
const WildcardTextCase kWildcardTextCases[] = {
    {L"abc", false}, {L"a*", true},     {L"a?", true},     {L"50%", true},     {L"\\d", true},
    {L"\\n", true},  {L"\\x41", true},  {L"\\u3042", true}, {L"\\u{1F600}", true}, {L"\\y", false},
    {L"a\\", false}, {L"\\0", true},    {L"\\Z", false},
};

TEST_F(SpamPatternTest, HasWildcardsLooksAtTheRawText) {
  for (const WildcardTextCase& c : kWildcardTextCases) {
    EXPECT_EQ(CSpamPattern::HasWildcards(c.text), c.expected) << Narrow(c.text);
  }
}

struct RequiredTextCase {
  const wchar_t* form;
  const wchar_t* required;
};

TEST_F(SpamPatternTest, TheRunEveryMatchNeedsSkipsWildcardsClassesAndTheEnd) {
  // The longest literal run is wanted: *buy*now12* gives now12 (five units) rather than buy
  // (three). An escaped wildcard is a literal and joins its neighbours, so a\*bc*d gives a*bc. In
  // ab\0cdef the longer cdef is passed over because it stands after the end mark \0.
  const RequiredTextCase cases[] = {
      {L"*free*", L"free"},        {L"*buy*now12*", L"now12"}, {L"*.scr", L".scr"},
      {L"a\\*bc*d", L"a*bc"},      {L"\\d\\dab%c", L"ab"},     {L"ab\\0cdef", L"ab"},
      {L"x?yz", L"yz"},            {L"*", L""},                {L"\\\\q", L"\\q"},
      {L"end\\", L"end"},
  };
  for (const RequiredTextCase& c : cases) {
    EXPECT_EQ(CSpamPattern::GetRequiredText(c.form), c.required) << Narrow(c.form);
  }
  // With space fuzzy a blank stands for a run of blanks.
  const RequiredTextCase fuzzySpace[] = {
      {L"*free \\d\\d5*", L"free"}, {L"*ab  cde*", L"cde"}, {L"abc\tde", L"abc"},
      {L"ab\u200Bc", L"ab"},       {L"a\nbc", L"bc"},
  };
  for (const RequiredTextCase& c : fuzzySpace) {
    // The same function with the space mode given: a blank now ends a run instead of being part of
    // it. So "free " loses its blank, "ab  cde" gives cde, and a tab, a line feed or U+200B cuts
    // in the same way. Keeping the blank would turn away a text that has a tab there.
    EXPECT_EQ(CSpamPattern::GetRequiredText(c.form, kSpamSpaceFuzzy), c.required) << Narrow(c.form);
  }
}

// The search for the needed run (or, in space mode 3, for an invisible
// character) before the expression changes no answer:
// generated patterns and texts, compared with the expression alone.
void CheckTheNeededRun(std::span<const int> spaces, std::span<const wchar_t* const> extraPieces) {
  std::vector<const wchar_t*> pieces = {L"a", L"b", L"ab", L"*", L"%", L"?", L"\\*", L"\\d", L"\\A", L"\\0", L" ", L"\\\\",
                                        L"1", L"\u3042"};
  std::vector<const wchar_t*> textPieces = {L"a",  L"b",      L"ab",     L"*", L"1", L"22", L" ",
                                            L"\\", L"\u3042", L"x", L"\u200B", L"\U000E0020"};
  pieces.insert(pieces.end(), extraPieces.begin(), extraPieces.end());
  textPieces.insert(textPieces.end(), extraPieces.begin(), extraPieces.end());
  // The seed is fixed, so a failing round comes back when the same build is run again. Changing
  // the seed, or the number or order of draws, changes every case after that point.
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    std::wstring text;
    const int n = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    CSpamPattern pattern;
    pattern.m_nMethod = static_cast<int>(rng() % kSpamMethodCount);
    pattern.m_nSpace = spaces[rng() % spaces.size()];
    pattern.SetText(CString(text.c_str()));
    // Without an expression there is no second answer to compare with, so such a pattern is left
    // out of the rounds.
    if (!pattern.GetRegex()) continue;
    for (int t = 0; t < 8; ++t) {
      std::wstring subject;
      // The count may be 0, so the empty text is tried too; forms such as ** must refuse it.
      const int m = static_cast<int>(rng() % 6);
      for (int i = 0; i < m; ++i) subject += textPieces[rng() % std::size(textPieces)];
      // Compare and the bare expression get the same folded text. A difference can then come only
      // from what Compare does around the expression, not from the preparation.
      const std::wstring prepared = pattern.FoldText(CString(subject.c_str()), -1);
      // A new context for each comparison keeps anything one comparison leaves in it from reaching
      // the next.
      CSpamMatchContext context;
      const bool alone = pattern.GetRegex()->Match(prepared, nullptr) == SpamRegexResult::kMatch;
      EXPECT_EQ(pattern.Compare(prepared, context), alone)
          << Narrow(CString(text.c_str())) << " method " << pattern.m_nMethod << " space " << pattern.m_nSpace
          << " on " << Narrow(CString(subject.c_str()));
    }
  }
}

TEST_F(SpamPatternTest, TheNeededRunNeverTurnsAMatchAway) {
  // Space fuzzy is missing here on purpose: there the needed run is cut at blanks, and the next
  // test adds pieces that put many kinds of blank into both patterns and texts.
  const int spaces[] = {kSpamSpaceExact, kSpamSpaceIgnore, kSpamSpaceInvisible};
  CheckTheNeededRun(spaces, {});
}

// Space fuzzy compares runs of blanks by length: the run needed stops at
// every blank.
TEST_F(SpamPatternTest, TheNeededRunOfSpaceFuzzyNeverTurnsAMatchAway) {
  const int spaces[] = {kSpamSpaceFuzzy};
  // These go into the patterns as well as into the texts. The last one is U+E0020 written as its
  // two units, an invisible character above U+FFFF, and "b c" puts a blank between two letters.
  const wchar_t* const blanks[] = {L"\t", L"  ", L"\u3000", L"\n", L"b c", L"\xDB40\xDC20"};
  CheckTheNeededRun(spaces, blanks);
}

// --- one pattern against small mails ----------------------------------------------

struct MailFields {
  // The defaults describe a mail without body, attachments, header lines or host, so a case names
  // just the part it is about. Such parts are then empty texts, not errors.
  const wchar_t* subject = L"";
  std::vector<std::wstring> body;
  std::vector<std::wstring> attachments;
  std::vector<std::wstring> archives;
  // Null and the empty text differ: any non-null value, even an empty one, makes BuildMail mark
  // the mail as HTML.
  const wchar_t* html = nullptr;  // non-null: an HTML mail
  const wchar_t* from = L"Sender Name <sender@example.com>";
  const wchar_t* host = L"";
  std::vector<std::wstring> header;
};

struct PatternCase {
  const char* name;
  // The values stand in the order target, method, text, width, case, space. Those left out at the
  // end of a row mean exact comparison.
  PatternSpec pattern;
  MailFields mail;
  bool expected;
};

std::unique_ptr<CMailInfo> BuildMail(const MailFields& fields) {
  auto mail = MakeMail(fields.from, fields.subject, fields.body);
  for (const auto& a : fields.attachments) mail->EditExtras().m_strAttachmentFileNames.Add(CString(a.c_str()));
  for (const auto& a : fields.archives) mail->EditExtras().m_strArchiveFileNames.Add(CString(a.c_str()));
  if (fields.html) {
    // The flag has to be set along with the text: for a mail without it the HTML target never
    // matches, not even with a contains pattern of a lone star.
    mail->m_bTextHtml = TRUE;
    mail->EditExtras().m_strHtmlText = fields.html;
  }
  mail->m_strReceivedHost = fields.host;
  for (const auto& h : fields.header) mail->m_strHeaderLines.Add(CString(h.c_str()));
  return mail;
}

MailFields Subject(const wchar_t* s) {
  MailFields m;
  m.subject = s;
  return m;
}
MailFields Attachments(std::vector<std::wstring> names) {
  MailFields m;
  m.attachments = std::move(names);
  return m;
}

// Targets are 0 subject, 1 body, 2 host, 3 attachment names, 4 header, 5 archive names, 6 HTML
// text and 7 sender name. For attachments a final '!' is taken off the name before comparing, so
// *.exe equals a.exe!, unless the pattern itself ends in '!'. Body lines are joined with a line
// feed: xa and by become xa, LF, by, which does not contain ab. In space mode 3 an invisible
// character counts between the letters or right after the run, not before it.
const PatternCase kPatternCases[] = {
    {"equals with a star takes the bare text", {0, 0, L"abc*"}, Subject(L"abc"), true},
    {"equals with a star takes more", {0, 0, L"abc*"}, Subject(L"abcdef"), true},
    {"two stars need a character", {0, 0, L"abc**"}, Subject(L"abc"), false},
    {"contains '*' takes any non-empty text", {0, 2, L"*"}, Subject(L"x"), true},
    {"contains '*' refuses the empty text", {0, 2, L"*"}, Subject(L""), false},
    {"'%' refuses hiragana", {0, 0, L"%"}, Subject(L"あいう"), false},
    {"'%' refuses a leading space", {0, 0, L"%"}, Subject(L" abc"), false},
    {"'\\d\\d' takes two digits", {0, 0, L"\\d\\d"}, Subject(L"12"), true},
    {"'\\d\\d' needs two digits", {0, 0, L"\\d\\d"}, Subject(L"1"), false},
    {"'\\d*' takes one digit", {0, 0, L"\\d*"}, Subject(L"1"), true},
    {"'\\d5' needs a digit before the 5", {0, 0, L"\\d5"}, Subject(L"5"), false},
    {"'\\e*x' reads nothing past the end", {0, 0, L"\\e*x"}, Subject(L"a"), false},
    {"space fuzzy: two spaces", {0, 0, L"a b", 0, 0, 1}, Subject(L"a  b"), true},
    {"space fuzzy: a tab", {0, 0, L"a b", 0, 0, 1}, Subject(L"a\tb"), true},
    {"space fuzzy: no blank", {0, 0, L"a b", 0, 0, 1}, Subject(L"ab"), false},
    {"space ignored: no blank", {0, 0, L"a b", 0, 0, 2}, Subject(L"ab"), true},
    {"space ignored: a blank", {0, 0, L"a b", 0, 0, 2}, Subject(L"a b"), true},
    {"invisible between letters", {0, 2, L"buy now", 0, 0, 3}, Subject(L"bu\u200By now"), true},
    {"invisible right after", {0, 2, L"buy now", 0, 0, 3}, Subject(L"buy now\u200B"), true},
    {"invisible needed", {0, 2, L"buy now", 0, 0, 3}, Subject(L"buy now"), false},
    {"invisible before does not count", {0, 2, L"buy now", 0, 0, 3}, Subject(L"\u200Bbuy now"), false},
    {"width fuzzy", {0, 0, L"ＡＢＣ", 1, 0, 0}, Subject(L"ABC"), true},
    {"width exact", {0, 0, L"ＡＢＣ", 0, 0, 0}, Subject(L"ABC"), false},
    {"case fuzzy", {0, 0, L"ABC", 0, 1, 0}, Subject(L"abc"), true},
    {"case exact", {0, 0, L"ABC", 0, 0, 0}, Subject(L"abc"), false},
    {"case fuzzy keeps the class", {0, 0, L"\\K", 0, 1, 0}, Subject(L"カタカナ"), true},
    {"starts with", {0, 1, L"Re:"}, Subject(L"Re: hello"), true},
    {"ends with", {0, 3, L"!!"}, Subject(L"win!!"), true},
    {"ends with, too short", {0, 3, L"long text"}, Subject(L"text"), false},
    {"contains, plain", {0, 2, L"viagra"}, Subject(L"cheap viagra here"), true},
    {"\\0 and no attachment", {3, 0, L"\\0"}, Attachments({}), true},
    {"\\0 and an attachment", {3, 0, L"\\0"}, Attachments({L"a.txt"}), false},
    {"the macro marker is dropped", {3, 0, L"*.exe"}, Attachments({L"a.exe!"}), true},
    {"a pattern ending in '!' keeps it", {3, 0, L"*!"}, Attachments({L"a.exe!"}), true},
    {"any attachment name", {3, 3, L".scr"}, Attachments({L"a.txt", L"b.scr"}), true},
    {"archive names as they are", {5, 3, L".exe"}, [] { MailFields m; m.archives = {L"x/setup.exe"}; return m; }(), true},
    {"HTML text of an HTML mail", {6, 2, L"click"}, [] { MailFields m; m.html = L"please click here"; return m; }(), true},
    {"no HTML text without HTML", {6, 2, L"*"}, Subject(L"click"), false},
    {"sender name", {7, 0, L"sender name", 0, 1, 0}, Subject(L""), true},
    {"host", {2, 2, L"bad.example"}, [] { MailFields m; m.host = L"mx.bad.example"; return m; }(), true},
    {"header joined with LF", {4, 2, L"X-A: 1\\nX-B"}, [] { MailFields m; m.header = {L"X-A: 1", L"X-B: 2"}; return m; }(), true},
    {"body joined with LF", {1, 2, L"line1\\nline2"}, [] { MailFields m; m.body = {L"line1", L"line2"}; return m; }(), true},
    {"body lines do not run into each other", {1, 2, L"ab"}, [] { MailFields m; m.body = {L"xa", L"by"}; return m; }(), false},
    {"nor does an expression's needed run", {1, 2, L"ab*"}, [] { MailFields m; m.body = {L"xa", L"by"}; return m; }(), false},
    {"a text within one line of many", {1, 2, L"by"}, [] { MailFields m; m.body = {L"xa", L"", L"by"}; return m; }(), true},
};

TEST_F(SpamPatternTest, EachPatternKindAgainstSmallMails) {
  for (const PatternCase& c : kPatternCases) {
    auto entry = MakeEntry(kSpamTypeBlack, L"%", {c.pattern});
    auto mail = BuildMail(c.mail);
    EXPECT_EQ(entry->GetPatterns()->MatchMail(entry.get(), *mail), c.expected) << c.name;
    // A pattern stopped by the limits also answers false. Checking the hold makes sure that an
    // expected false is a real answer and not a stopped search.
    EXPECT_FALSE(entry->IsOnHold()) << c.name;
  }
}

TEST_F(SpamPatternTest, BodyStopsAtTheAttachmentSectionWhenAsked) {
  auto entry = MakeEntry(kSpamTypeBlack, L"%", {{1, 2, L"secret"}});
  auto mail = MakeMail(L"a@example.com", L"", {L"hello", L"--b", L"secret attachment text"});
  // Index 1 is the line --b, so with the setting on the body seen by the pattern is just hello.
  // The entry and the mail stay the same for both calls below; only the setting changes, so it
  // must be read at each call.
  mail->m_nAttachmentLineIdx = 1;
  spam.settings.bMatchStopInAttach = TRUE;
  EXPECT_FALSE(entry->GetPatterns()->MatchMail(entry.get(), *mail));
  spam.settings.bMatchStopInAttach = FALSE;
  EXPECT_TRUE(entry->GetPatterns()->MatchMail(entry.get(), *mail));
}

// A cut inside a line (the attachment section starts there) ends the body
// where it falls, whether the record keeps the lines one after another or
// one of them apart (replaced), for every kind of comparison.
TEST_F(SpamPatternTest, BodyCutInsideALineEndsThere) {
  struct CutCase {
    PatternSpec pattern;
    bool expected;
  };
  // "ab" LF "cd|XY": the cut is after five units.
  const CutCase cases[] = {
      {{1, 2, L"cd"}, true},          {{1, 2, L"cdX"}, false},        {{1, 1, L"ab\ncd"}, true},
      {{1, 2, L"CDX", 0, 1}, false},  {{1, 2, L"c d", 0, 0, 2}, true}, {{1, 2, L"dX", 0, 0, 2}, false},
      {{1, 2, L"c*X"}, false},        {{1, 2, L"c*d"}, true},          {{1, 0, L"ab\ncd"}, true},
      {{1, 3, L"cd"}, true},          {{1, 3, L"XY"}, false},
  };
  spam.settings.bMatchStopInAttach = TRUE;
  for (const bool apart : {false, true}) {
    for (const CutCase& c : cases) {
      auto entry = MakeEntry(kSpamTypeBlack, L"%", {c.pattern});
      auto mail = MakeMail(L"a@example.com", L"", {L"ab", L"cdXY"});
      // The text does not change, only the way it is kept: setting a line again stores it apart
      // from its neighbours. The cut position must still be counted over the joined lines, so the
      // expected answers are the same for both layouts.
      if (apart) mail->m_strBodyLines.SetAt(0, L"ab");
      mail->m_nAttachmentCharIdx = 5;
      EXPECT_EQ(entry->GetPatterns()->MatchMail(entry.get(), *mail), c.expected)
          << Narrow(CString(c.pattern.text)) << (apart ? " (a line apart)" : "");
    }
  }
}

TEST_F(SpamPatternTest, BodyTakesAtMostTheLineLimit) {
  auto entry = MakeEntry(kSpamTypeBlack, L"%", {{1, 2, L"late"}});
  auto mail = MakeMail(L"a@example.com", L"", {L"one", L"two", L"late"});
  // With a limit of 2 the body is made of one and two, and the third line, late, is not seen. A
  // limit of 3 just includes it, which pins the limit as a count of lines and not as a last index.
  spam.settings.nLimitBodyLines = 2;
  EXPECT_FALSE(entry->GetPatterns()->MatchMail(entry.get(), *mail));
  spam.settings.nLimitBodyLines = 3;
  EXPECT_TRUE(entry->GetPatterns()->MatchMail(entry.get(), *mail));
}

// The judgement compares most patterns on the record's stored bytes and
// folds only ASCII letters there: sound only while the folds map ASCII to
// ASCII, nothing else to ASCII, one unit to one, and never make nor take
// away a character space mode 3 looks for.
TEST_F(SpamPatternTest, TheFoldsKeepASCIIAndInvisibleCharactersApart) {
  // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop. Every 16-bit
  // unit but zero is tried, lone surrogates included.
  for (uint32_t u = 1; u < 0x10000; ++u) {
    const wchar_t c = static_cast<wchar_t>(u);
    const std::wstring one(1, c);
    // The ASCII checks below use the case fold alone. The width fold does turn characters into
    // ASCII (full-width ＡＢＣ prepares to ABC), so it cannot keep this rule, and width-fuzzy
    // patterns cannot rely on it.
    const std::wstring lower = FoldSpamText(one, false, true);
    ASSERT_EQ(lower.size(), 1u) << u;
    // The rule is checked both ways. Full Unicode lower-casing would break it, for example by
    // turning the Kelvin sign U+212A into k: a pattern with k would then match in the wide form
    // but not on the stored bytes.
    ASSERT_EQ(u < 0x80, static_cast<uint32_t>(lower[0]) < 0x80) << u;
    if (u < 0x80) {
      ASSERT_EQ(lower[0], (c >= L'A' && c <= L'Z') ? c + 32 : c) << u;
    }
    for (const bool width : {false, true}) {
      for (const bool lowerCase : {false, true}) {
        // All four combinations of the folds are tried. The answer for the folded unit must equal
        // the answer for the unit itself, so looking for invisible characters before or after
        // folding gives the same result.
        ASSERT_EQ(CSpamPattern::MayHoldInvisible(FoldSpamText(one, width, lowerCase)), CSpamPattern::IsInvisibleUnit(u))
            << u << " width " << width << " case " << lowerCase;
      }
    }
  }
}

namespace {

// A target's text as the patterns see it, made the long way: the record's
// lines as wide text, joined, and cut where the judgement cuts the body.
std::wstring WideTargetText(CMailInfo& mail, int target, const CMailModelSettings& settings) {
  // Joins the first n lines with line feeds and notes where the attachment line starts. The place
  // is taken before the line feed is added: for hello and --b with index 1 it is 5, so the cut
  // leaves hello without a line feed at its end. If the index is -1 or not below n, the caller's
  // value stays as it was.
  auto join = [](const auto& lines, INT_PTR n, INT_PTR attachmentLine, long long* attachmentChar) {
    std::wstring out;
    for (INT_PTR i = 0; i < n; ++i) {
      if (i == attachmentLine) *attachmentChar = static_cast<long long>(out.size());
      if (i > 0) out += L'\n';
      out += lines.GetAt(i).str();
    }
    return out;
  };
  long long unused = -1;
  switch (target) {
    case kSpamTargetSubject:
      return CString(mail.m_strSubject).str();
    case kSpamTargetHost:
      return CString(mail.m_strReceivedHost).str();
    case kSpamTargetHtml:
      return CString(mail.Extras().m_strHtmlText).str();
    case kSpamTargetSenderName:
      return mail.GetSenderName().str();
    case kSpamTargetHeader:
      return join(mail.m_strHeaderLines, mail.m_strHeaderLines.GetSize(), -1, &unused);
    // Targets without a case of their own, attachment and archive names among them, would be read
    // as the body here, so callers must pass only the six that this function knows.
    default: {
      // A negative limit counts as 0 and leaves an empty body. Lines past the limit are dropped
      // before the cut is looked for, so an attachment line beyond the limit cuts nothing.
      const INT_PTR n = std::min<INT_PTR>(mail.m_strBodyLines.GetSize(), std::max(0, settings.nLimitBodyLines));
      long long attachment = -1;
      std::wstring body = join(mail.m_strBodyLines, n, mail.m_nAttachmentLineIdx, &attachment);
      // A character position, if there is one, wins over the line index. It may fall inside a line
      // and counts the line feeds between the lines.
      if (mail.m_nAttachmentCharIdx >= 0) attachment = mail.m_nAttachmentCharIdx;
      if (settings.bMatchStopInAttach && attachment >= 0 && static_cast<size_t>(attachment) < body.size()) {
        body.resize(static_cast<size_t>(attachment));
      }
      return body;
    }
  }
}

}  // namespace

TEST_F(SpamPatternTest, TheStoredFormJudgesAsTheWideForm) {
  // Letters of both cases in and past ASCII, full- and half-width forms,
  // every blank of space mode 2, pairs, lone surrogates and invisibles.
  const wchar_t* const pieces[] = {L"a",      L"B",      L"ab",     L"AB",     L"Ab",     L" ",     L"\t",
                                   L"\u3000", L"x y",    L"\u00C4", L"\u00E4", L"\u03A3", L"\u03C3", L"\uFF21\uFF42",
                                   L"\uFF76\uFF9E",      L"\u30AC", L"\xD83D\xDE00",      L"\xD83D", L"\xDE00",
                                   L"\u200B", L"\xDB40\xDC20",      L"\\",     L"1",      L"23",     L"\u00AD"};
  const wchar_t* const wildcards[] = {L"*", L"?", L"\\d", L"\\n", L"%", L"\\*"};
  // Attachment and archive names are left out because WideTargetText has no text for them.
  const int targets[] = {kSpamTargetSubject, kSpamTargetBody,       kSpamTargetHost,
                         kSpamTargetHeader,  kSpamTargetHtml,       kSpamTargetSenderName};
  std::mt19937 rng(7);
  // Gives from 0 to most pieces, both ends included, so empty texts turn up in every part of the
  // mail.
  auto words = [&](int most) {
    std::wstring out;
    for (int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1)); n > 0; --n) out += pieces[rng() % std::size(pieces)];
    return out;
  };
  int matched = 0;
  int judged = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::wstring> body;
    for (int n = static_cast<int>(rng() % 5); n > 0; --n) body.push_back(words(4));
    const std::wstring name = words(3);
    // The leading x keeps the sender name from being empty or starting with a blank, whatever
    // pieces follow it.
    auto mail = MakeMail((L"x" + name + L" <a@b.example>").c_str(), words(5).c_str(), body);
    mail->m_strReceivedHost = words(3).c_str();
    // About half of the mails are not HTML, so the rule that the HTML target never matches on them
    // is tried as well.
    if (rng() % 2) {
      mail->m_bTextHtml = TRUE;
      mail->EditExtras().m_strHtmlText = words(6).c_str();
    }
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) mail->m_strHeaderLines.Add(CString(words(3).c_str()));
    // A line set again is stored apart from its neighbours.
    if (!body.empty() && rng() % 3 == 0) {
      const size_t k = rng() % body.size();
      mail->m_strBodyLines.SetAt(static_cast<INT_PTR>(k), CString(body[k].c_str()));
    }
    // Gives -1 to 3 while the body has 0 to 4 lines, so there may be no attachment line, one at
    // the start (an empty body), or one past the last line.
    mail->m_nAttachmentLineIdx = static_cast<int>(rng() % 5) - 1;
    // Two times in three there is no character position and the line index decides; otherwise 0 to
    // 11 may fall inside a line, on a line feed or past the end.
    mail->m_nAttachmentCharIdx = rng() % 3 ? -1 : static_cast<int>(rng() % 12);
    // 0 leaves no body at all, 1 and 2 often cut it short, and 10000 is far above the four lines a
    // body can have here.
    static const int kLineLimits[] = {0, 1, 2, 10000};
    spam.settings.nLimitBodyLines = kLineLimits[rng() % std::size(kLineLimits)];
    spam.settings.bMatchStopInAttach = rng() % 2 ? TRUE : FALSE;

    // One set of texts for the whole round, as a judgement keeps it.
    CSpamMailTexts texts(*mail);
    // The mail and the settings must not change inside this loop, because the shared texts above
    // were made for them as they stand.
    for (int k = 0; k < 24; ++k) {
      const int target = targets[rng() % std::size(targets)];
      const std::wstring wide = WideTargetText(*mail, target, spam.settings);
      std::wstring text;
      if (rng() % 2 && !wide.empty()) {
        // A piece of the text itself (may cut a pair), so that many match;
        // without its line feeds it is what the lines hold end to end.
        const size_t from = rng() % wide.size();
        // The text is not empty here, so from is inside it and the divisor is at least 1. The
        // piece may run up to the very end of the text.
        text = wide.substr(from, 1 + rng() % (wide.size() - from));
        std::erase(text, L'\n');
        // A piece holding a wildcard or a backslash would mean something other than itself as a
        // pattern, so a plain letter takes its place.
        if (text.find_first_of(L"\\*?%") != std::wstring::npos) text = L"q";
      } else {
        text = words(3);
      }
      if (rng() % 4 == 0) text.insert(rng() % (text.size() + 1), wildcards[rng() % std::size(wildcards)]);
      const PatternSpec spec{target, static_cast<int>(rng() % kSpamMethodCount), text.c_str(),
                             static_cast<int>(rng() % 2), static_cast<int>(rng() % 2),
                             static_cast<int>(rng() % kSpamSpaceCount)};
      auto entry = MakeEntry(kSpamTypeBlack, L"%", {spec});
      CSpamPattern& pattern = *entry->GetPatterns()->GetAt(0);
      bool expected = false;
      // For a mail that is not HTML the expected answer stays false without comparing: an empty
      // text would not do, since an equals pattern with a star can match it.
      if (target != kSpamTargetHtml || mail->m_bTextHtml) {
        CSpamMatchContext alone;
        // The model answer: the wide text is folded as the pattern asks and compared by itself,
        // without MatchMail and the stored form.
        expected = pattern.Compare(pattern.FoldText(CString(wide.c_str()), -1), alone);
      }
      // The first call shares the texts kept for the round, the second works without them. Both
      // must agree with the model, so something kept for one target or fold must not be used for
      // another.
      const bool kept = entry->GetPatterns()->MatchMail(entry.get(), *mail, nullptr, &texts);
      const bool own = entry->GetPatterns()->MatchMail(entry.get(), *mail);
      const std::string what = Narrow(CString(text.c_str())) + " target " + std::to_string(target) + " method " +
                               std::to_string(spec.method) + " w" + std::to_string(spec.width) + " c" +
                               std::to_string(spec.caseFold) + " s" + std::to_string(spec.space) + " on " +
                               Narrow(CString(wide.c_str()));
      ASSERT_EQ(kept, expected) << what;
      ASSERT_EQ(own, expected) << what;
      matched += expected ? 1 : 0;
      // 400 rounds of 24 patterns make 9600 judgements, so the bounds below ask for more than 960
      // matches and fewer than 8640.
      ++judged;
    }
  }
  // The cases are worth their time only if both answers are common.
  EXPECT_GT(matched, judged / 10);
  EXPECT_LT(matched, judged * 9 / 10);
}

// A long plain text that only the wide form can compare (width fuzzy) is
// searched with a table keyed by a unit's low byte: units that share one
// (U+3042 and 'B', U+3043 and 'C') must not make it skip a place.
TEST_F(SpamPatternTest, ALongWideSearchFindsWhatAPlainFindFinds) {
  const wchar_t alphabet[] = {L'\u3042', L'B', L'\u3043', L'C', L'x'};
  std::mt19937 rng(9);
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    std::wstring needle;
    // Runs are 17 to 24 units long and use the first four letters. The x appears in texts alone
    // and breaks up their runs.
    for (int n = 17 + static_cast<int>(rng() % 8); n > 0; --n) needle += alphabet[rng() % 4];
    std::wstring text;
    for (int n = static_cast<int>(rng() % 80); n > 0; --n) text += alphabet[rng() % std::size(alphabet)];
    // In about half of the rounds the run is put into the text, either whole or without its last
    // unit. The shortened one is a near miss that a search comparing too few units would take for
    // a match.
    if (rng() % 2) text.insert(rng() % (text.size() + 1), needle.substr(0, rng() % 2 ? needle.size() : needle.size() - 1));
    auto entry = MakeEntry(kSpamTypeBlack, L"%", {{0, 2, needle.c_str(), 1, 0, 0}});
    const CSpamPattern& pattern = *entry->GetPatterns()->GetAt(0);
    const std::wstring prepared = pattern.FoldText(CString(text.c_str()), -1);
    // The plain find uses the pattern's prepared text, not needle, because both sides have to go
    // through the same width fold before they can be compared.
    const bool expected = prepared.find(pattern.GetPreparedText().view()) != std::wstring::npos;
    CSpamMatchContext context;
    ASSERT_EQ(pattern.Compare(prepared, context), expected) << round;
    auto mail = MakeMail(L"a@example.com", text.c_str());
    ASSERT_EQ(entry->GetPatterns()->MatchMail(entry.get(), *mail), expected) << round;
    found += expected ? 1 : 0;
  }
  // About half of the rounds insert something and about half of those insert the whole run, so
  // some 75 of 300 are expected to match. The bounds catch a change of the generator that leaves
  // one answer rare.
  EXPECT_GT(found, 50);
  EXPECT_LT(found, 250);
}

// --- combination -----------------------------------------------------------

// A body pattern that, if it were ever examined on this body, would run
// into the limits and go on hold.
const wchar_t* const kRunaway = L"*a*a*a*a*a*a*a*a*a*a*b";

TEST_F(SpamPatternTest, SameTargetPatternsAreAlternativesAndEveryTargetIsNeeded) {
  struct Case {
    const wchar_t* subject;
    const wchar_t* bodyLine;
    bool expected;
  };
  const Case cases[] = {
      {L"cheap pills", L"buy now", true},   // first subject pattern and the body
      {L"free money", L"buy now", true},    // second subject pattern and the body
      {L"free money", L"hello", false},     // the body fails
      {L"hello", L"buy now", false},        // both subject patterns fail
  };
  for (const Case& c : cases) {
    auto entry = MakeEntry(kSpamTypeBlack, L"%", {{0, 2, L"pills"}, {0, 2, L"money"}, {1, 2, L"buy"}});
    auto mail = MakeMail(L"a@example.com", c.subject, {c.bodyLine});
    // One place for each target, indexed by the target's number; MatchMail puts there the pattern
    // that matched. The places are read only after a match.
    CSpamPattern* matched[kSpamTargetCount] = {};
    EXPECT_EQ(entry->GetPatterns()->MatchMail(entry.get(), *mail, matched), c.expected) << Narrow(c.subject);
    if (c.expected) {
      ASSERT_NE(matched[kSpamTargetSubject], nullptr);
      // Either of the two subject patterns is accepted, so the test does not fix the order in
      // which alternatives are tried.
      EXPECT_TRUE(matched[kSpamTargetSubject]->GetText() == L"pills" || matched[kSpamTargetSubject]->GetText() == L"money");
      ASSERT_NE(matched[kSpamTargetBody], nullptr);
      EXPECT_EQ(matched[kSpamTargetBody]->GetText(), L"buy");
    }
  }
}

TEST_F(SpamPatternTest, TheSetFailsAtOnceWhenEveryPatternOfATargetFailed) {
  auto entry = MakeEntry(kSpamTypeBlack, L"%", {{0, 2, L"pills"}, {0, 2, L"money"}, {1, 0, kRunaway}});
  auto mail = MakeMail(L"a@example.com", L"hello", {std::wstring(20000, L'a')});
  spam.settings.nPatternMatchLimitTime = 1;
  EXPECT_FALSE(entry->GetPatterns()->MatchMail(entry.get(), *mail));
  // The false answer proves little by itself, since a stopped pattern answers false too. That the
  // body pattern is not on hold, after a body of 20000 letters and a low limit, shows that the
  // failed subject ended the judgement first.
  EXPECT_FALSE(entry->GetPatterns()->GetAt(2)->IsOnHold());  // never examined
  EXPECT_TRUE(spam.Notices().empty());
}

TEST_F(SpamPatternTest, AnEntryThatUsesPatternsButHasNoneMatchesNothing) {
  auto entry = MakeEntry(kSpamTypeBlack, L"%");
  // The flag is set before any pattern set is there, and EnsurePatterns then gives the entry an
  // empty one. Both must answer false: a rule that every target needs a match is met by an empty
  // set if nobody checks for it, and the entry would then match every mail.
  entry->m_bUsePatterns = TRUE;
  auto mail = MakeMail(L"a@example.com", L"x");
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, entry.get()));
  entry->EnsurePatterns();
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, entry.get()));
}

// --- limits and the hold -------------------------------------------------------

TEST_F(SpamPatternTest, ACatastrophicPatternOnALongBodyIsStoppedHeldAndReportedOnce) {
  RecordingSpamEditorPort& hooks = spam.editor;
  hooks.m_answerIsSpamWndOpen = TRUE;
  auto runaway = MakeEntry(kSpamTypeBlack, L"%", {{1, 0, kRunaway}});
  // The body has no b, so the expression can never succeed, yet every star can take a different
  // share of the letters. The ways to divide 102400 of them among the stars are far too many to
  // try, which is what drives the search into the limits.
  auto mail = MakeMail(L"a@example.com", L"the long one", {std::wstring(100 * 1024, L'a')});

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, runaway.get()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The notice names a limit of 10 seconds; 30 leaves room for a slow machine. A steady clock is
  // used so that a change of the system time cannot spoil the measure.
  EXPECT_LT(elapsed, std::chrono::seconds(30));  // ended by the limits, not by the answer

  CSpamPattern* pattern = runaway->GetPatterns()->GetAt(0);
  EXPECT_TRUE(pattern->IsOnHold());
  EXPECT_TRUE(runaway->IsOnHold());
  EXPECT_TRUE(runaway->HasHeldPattern());
  EXPECT_TRUE(runaway->IsPatternPending());
  auto notices = spam.Notices();
  // Has to stop the test on failure, because the checks below read the first notice.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].entryId, runaway->GetEntryId());
  EXPECT_EQ(notices[0].patternIndex, 0);
  EXPECT_EQ(notices[0].okText, L"パターンを編集");
  EXPECT_EQ(notices[0].caption, L"Quillon －警告");
  EXPECT_NE(notices[0].text.Find(L"パターンマッチが制限時間(10秒)を超えたため"), -1);
  EXPECT_NE(notices[0].text.Find(L"対象　 : [本文]"), -1);
  EXPECT_NE(notices[0].text.Find(L"照合中のメール　: [the long one]"), -1);
  EXPECT_EQ(hooks.Count(L"AddToPendingPatternNode"), 1);
  EXPECT_EQ(hooks.Count(L"PostHeldEntry"), 1);
  EXPECT_NE(app.LogBytes(AppLog::System).find("pattern held"), std::string::npos);

  // Held: it never matches, and it is not run (nor reported) again.
  auto other = MakeMail(L"a@example.com", L"", {L"ab"});
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*other, runaway.get()));
  EXPECT_EQ(spam.Notices().size(), 1u);

  // The other entries still judge the long mail.
  auto plain = MakeEntry(kSpamTypeBlack, L"%", {{0, 2, L"long"}});
  EXPECT_TRUE(CSpamJudge::MatchesEntry(*mail, plain.get()));

  // Released, it runs again.
  runaway->ReleaseHeldPatterns();
  // Releasing clears both marks, the pattern's and the entry's. If either stayed, the entry would
  // still be passed over and the match below would fail.
  EXPECT_FALSE(pattern->IsOnHold());
  EXPECT_FALSE(runaway->IsOnHold());
  // The body is short and ends in the b that the pattern needs, so this time the expression
  // finishes within the limits with a match.
  auto small = MakeMail(L"a@example.com", L"", {L"aaaaaaaaaab"});
  EXPECT_TRUE(CSpamJudge::MatchesEntry(*small, runaway.get()));
}

TEST_F(SpamPatternTest, TheNoticeIsNotRepeatedWhileTheSameTextIsShown) {
  auto a = MakeEntry(kSpamTypeBlack, L"%", {{1, 0, kRunaway}});
  auto b = MakeEntry(kSpamTypeBlack, L"%", {{1, 0, kRunaway}});
  auto mail = MakeMail(L"a@example.com", L"s", {std::wstring(50 * 1024, L'a')});
  spam.settings.nPatternMatchLimitTime = 1;
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, a.get()));
  EXPECT_FALSE(CSpamJudge::MatchesEntry(*mail, b.get()));
  EXPECT_TRUE(a->IsOnHold());
  EXPECT_TRUE(b->IsOnHold());
  // The entries differ but the notice would have the same words, so the second is left out.
  // Holding does not depend on the notice: the second entry goes on hold just the same.
  EXPECT_EQ(spam.Notices().size(), 1u);  // same pattern, same target, same mail
}

// --- tables and set operations --------------------------------------------------

TEST_F(SpamPatternTest, ChoiceTables) {
  // The columns are target, pattern, method, width, case and space, in the order Describe prints
  // them. The pattern column is free text and still reports one choice.
  const int counts[] = {8, 1, 4, 2, 2, 4};
  for (int column = 0; column < kSpamPatternColumnCount; ++column) EXPECT_EQ(GetPatternChoiceCount(column), counts[column]);
  EXPECT_EQ(GetPatternColumnName(0), L"対象");
  EXPECT_EQ(GetPatternColumnName(5), L"スペース");
  EXPECT_EQ(GetPatternChoiceName(0, 0), L"送信者名");
  EXPECT_EQ(GetPatternChoiceValue(0, 0), 7);
  // An index is a place in the list and a value is what a pattern stores; the two differ for
  // targets. Index 0 stands for value 7, the sender name, while value 5, the archive names, is at
  // index 7.
  EXPECT_EQ(GetPatternChoiceIndex(0, 5), 7);
  EXPECT_EQ(GetPatternChoiceIndex(2, 9), -1);
  EXPECT_EQ(GetPatternValueByName(2, L"で終わる"), 3);
  // An unknown value gives the index -1, but an unknown name gives 0, the same number as the
  // equals method.
  EXPECT_EQ(GetPatternValueByName(2, L"nothing"), 0);
  EXPECT_EQ(GetPatternValueByName(5, L"不可視含む"), 3);
}

TEST_F(SpamPatternTest, DescribeAndEditorRows) {
  CSpamPattern p;
  p.m_nTarget = kSpamTargetBody;
  p.m_nMethod = kSpamMethodContains;
  p.m_nCase = 1;
  p.SetText(L"buy*");
  EXPECT_EQ(p.Describe(),
            L"対象:[本文] パターン:[buy*] 照合方法:[を含む] 半角全角:[正確に] 大小文字:[曖昧に] スペース:[正確に]");
  // The target has the highest place, then method, width, case and space. Here that is 65536 + 512
  // + 0 + 4 + 0 = 66052.
  EXPECT_EQ(p.GetKindCode(), 1 * 65536 + 2 * 256 + 0 * 16 + 1 * 4 + 0);

  CStringArray row;
  p.GetColumnTexts(row);
  CSpamPattern q;
  q.ParseFields(row);
  EXPECT_TRUE(q.IsEqual(p));
  CString other = L"other";
  // A text given apart replaces the row's pattern column.
  q.ParseFields(row, &other);
  EXPECT_EQ(q.GetText(), L"other");
}

TEST_F(SpamPatternTest, SetOperations) {
  auto a = MakeEntry(kSpamTypeBlack, L"%", {{1, 2, L"b"}, {0, 2, L"a"}, {0, 0, L"a"}});
  auto b = MakeEntry(kSpamTypeBlack, L"%", {{0, 0, L"a"}, {0, 2, L"a"}, {1, 2, L"b"}});
  CSpamPatternArray& pa = *a->GetPatterns();
  CSpamPatternArray& pb = *b->GetPatterns();
  EXPECT_FALSE(pa.IsSame(pb));
  // IsSame compares place by place, so the two sets, filled in opposite orders, are equal only
  // once both are sorted. The kind codes here are 0 and 512 for the two "a" patterns and 66048 for
  // "b".
  pa.Sort();
  pb.Sort();
  EXPECT_TRUE(pa.IsSame(pb));
  EXPECT_EQ(pa.GetAt(0)->GetKindCode(), 0);  // "a" equals before "a" contains
  EXPECT_EQ(pa.GetTargetCount(0), 2);
  EXPECT_EQ(pa.GetTargetCount(1), 1);
  EXPECT_TRUE(pa.HasSamePattern(*pb.GetAt(2)));
  EXPECT_TRUE(pa.HasActivePattern());
  EXPECT_FALSE(pa.IsDifferent(pb));
  pb.GetAt(0)->m_nSpace = 1;
  EXPECT_TRUE(pa.IsDifferent(pb));

  CSpamPatternArray copy;
  copy.CopyFrom(pa);
  EXPECT_FALSE(copy.IsDifferent(pa));
  // The copy has pattern objects of its own, and its counts for each target are filled in too.
  EXPECT_NE(copy.GetAt(0), pa.GetAt(0));
  EXPECT_EQ(copy.GetTargetCount(0), 2);

  // Filters: text in half-width upper case; a column's value by mask bit.
  EXPECT_TRUE(pa.HasPatternWith(L"B", -1, 0));
  EXPECT_FALSE(pa.HasPatternWith(L"C", -1, 0));
  // A choice with value v has bit v + 1 in the mask: the body (1) is bit 2, mask 4, and
  // attachments (3) are bit 4, mask 16. The empty text puts no condition on the pattern's text.
  EXPECT_TRUE(pa.HasPatternWith(L"", 0, 1u << (1 + 1)));  // a body pattern
  EXPECT_FALSE(pa.HasPatternWith(L"", 0, 1u << (3 + 1)));  // no attachment pattern
  EXPECT_TRUE(pa.ContainsKeyword(L"A", true));

  // The entry's mark stands for all of its patterns. Clearing pattern 0, which is not held, must
  // leave it set, and it goes away once pattern 1, the last one held, is cleared.
  pa.GetAt(1)->SetOnHold(true);
  a->SetOnHold(true);
  EXPECT_TRUE(pa.HasPending());
  pa.ClearPendingAt(a.get(), 0);
  EXPECT_TRUE(a->IsOnHold());  // pattern 1 is still held
  pa.ClearPendingAt(a.get(), 1);
  EXPECT_FALSE(a->IsOnHold());
}

}  // namespace
