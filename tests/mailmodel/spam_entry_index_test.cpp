// The judgement through the entry index against the walk of every entry:
// the same matched entries in the same order, and the same verdict slots,
// on chosen address forms and on many generated lists and mails.
#include "mailmodel/spam_entry_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail_texts.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

// Holds pointers to the entries, not copies, so equality means the same entry objects in the same
// order. A judgement can be read only while its entries are alive.
struct IndexJudgement {
  std::vector<const CSpamMail*> matched;
  std::vector<const CSpamMail*> slots;
  bool operator==(const IndexJudgement&) const = default;
};

// Copies the result out of the mail, because the next judgement of the same mail writes over it.
IndexJudgement ReadJudgement(const CMailInfo& mail) {
  IndexJudgement j;
  for (INT_PTR i = 0; i < mail.Extras().m_SpamMails.GetSize(); ++i)
    j.matched.push_back(static_cast<CSpamMail*>(mail.Extras().m_SpamMails[i]));
  j.slots.assign(std::begin(mail.Extras().m_pFirstSpamMail), std::end(mail.Extras().m_pFirstSpamMail));
  return j;
}

// Positions of the matched entries in the list, for readable failures.
std::string DescribeJudgement(const IndexJudgement& j) {
  std::string out;
  // Reads the entries themselves, so it must run before the list frees them.
  for (const CSpamMail* e : j.matched) out += std::to_string(e->GetListPosition()) + " ";
  return out;
}

class SpamEntryIndexTest : public testing::Test {
 protected:
  // Judges the mail both ways and compares; returns the walk's judgement.
  IndexJudgement JudgeBothWays(CMailInfo& mail, const std::string& what) {
    // The walk goes first and its result is saved before the same mail is judged again. The
    // comparison relies on each call starting afresh: matches left from the walk would otherwise
    // show up twice.
    CSpamJudge::MatchSpamList(mail, spam.list);
    const IndexJudgement walk = ReadJudgement(mail);
    // The index is built anew for each mail, after the test has filled the list, so it cannot be
    // out of date here. The last test covers an index that is kept.
    const CSpamEntryIndex index(spam.list);
    CSpamJudge::MatchSpamList(mail, index);
    const IndexJudgement indexed = ReadJudgement(mail);
    // gtest evaluates the streamed text only when the check fails, so the descriptions cost
    // nothing in the many passing rounds.
    EXPECT_EQ(indexed, walk) << what << ": indexed " << DescribeJudgement(indexed) << "walk "
                             << DescribeJudgement(walk);
    return walk;
  }

  RecordingAppServices app;
  TestMailModelHost spam;
};

// One address pattern, one sender, and whether the two fit.
struct IndexAddressCase {
  const wchar_t* entry;
  const wchar_t* mail;
  bool matches;
};

TEST_F(SpamEntryIndexTest, EveryAddressFormFindsTheEntriesTheWalkFinds) {
  const IndexAddressCase cases[] = {
      {L"spam@example.com", L"spam@example.com", true},
      {L"spam@example.com", L"spam@example.co", false},
      {L"%@example.com", L"anyone@example.com", true},
      {L"%@example.com", L"@example.com", true},
      {L"%@example.com", L"example.com", false},
      {L"spam@%", L"spam@anywhere.example", true},
      {L"spam@%", L"spa@anywhere.example", false},
      {L"%", L"whoever@example.net", true},
      {L"%", L"", true},
      {L"*@%.com", L"a@b.com", true},
      {L"*@%.com", L"a.b@c.com", false},
      {L"ab%ba", L"aba", false},
      {L"ab%ba", L"abba", true},
      {L"a%b%c", L"axbyc", true},
      {L"*.promo@%.shop", L"big.promo@x.shop", true},
      {L"*.promo@%.shop", L"big.promo@x.shops", false},
  };
  for (const IndexAddressCase& c : cases) {
    // The list holds one entry at a time, so each judgement finds either one match or none.
    spam.list.RemoveAll(true);
    // The list takes over the entry, so release() gives up the ownership held here.
    spam.list.AddEntry(MakeEntry(kSpamTypeBlack, c.entry).release(), false);
    auto mail = MakeMail(L"");
    mail->m_strFromAddress = c.mail;
    const IndexJudgement j = JudgeBothWays(*mail, Narrow(CString(c.entry)) + " / " + Narrow(CString(c.mail)));
    // The comparison inside JudgeBothWays shows only that both ways agree. This line checks that
    // what they agree on is right.
    EXPECT_EQ(j.matched.size() == 1, c.matches) << Narrow(CString(c.entry)) << " / " << Narrow(CString(c.mail));
  }
}

// Entries whose patterns need attachment names, archive names or HTML
// text, against mails with and without them.
TEST_F(SpamEntryIndexTest, EntriesThatNeedAMailTextTheMailLacks) {
  // All the entries take any sender, so the patterns alone decide which of them match.
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"%", {{kSpamTargetAttachment, kSpamMethodEquals, L"*.scr"}}).release(),
                     false);
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"%", {{kSpamTargetAttachment, kSpamMethodEquals, L"\\0"}}).release(),
                     false);
  spam.list.AddEntry(MakeEntry(kSpamTypeWhite, L"%", {{kSpamTargetArchive, kSpamMethodContains, L"doc"}}).release(),
                     false);
  spam.list.AddEntry(MakeEntry(kSpamTypeAction, L"%", {{kSpamTargetHtml, kSpamMethodContains, L"buy"}}).release(),
                     false);
  // Patterns for different targets must all fit. Every mail below has "offer" in its subject, so
  // the attachment name decides, and "offer" in the file name plays no part.
  spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"%",
                               {{kSpamTargetSubject, kSpamMethodContains, L"offer"},
                                {kSpamTargetAttachment, kSpamMethodEndsWith, L".exe"}})
                         .release(),
                     false);
  struct IndexMailCase {
    const char* what;
    const wchar_t* attachment;  // null: none
    const wchar_t* archive;
    const wchar_t* html;
    size_t matched;
  };
  // The last mail has no attachment either, so the "\0" entry matches it along with the archive
  // and the HTML entry, which makes 3. In the rows with an attachment, that entry drops out and
  // one other takes its place.
  const IndexMailCase cases[] = {
      {"no texts: only the no-attachment entry", nullptr, nullptr, nullptr, 1},
      {"a screen saver", L"x.scr", nullptr, nullptr, 1},
      {"an offer with a program", L"offer.exe", nullptr, nullptr, 1},
      {"an archive and HTML", nullptr, L"a.doc", L"buy now", 3},
  };
  for (const IndexMailCase& c : cases) {
    auto mail = MakeMail(L"who@example.com", L"an offer");
    // A null adds nothing at all, because an empty name in the list would not be the same as
    // having no attachment.
    if (c.attachment) mail->EditExtras().m_strAttachmentFileNames.Add(c.attachment);
    if (c.archive) mail->EditExtras().m_strArchiveFileNames.Add(c.archive);
    if (c.html) {
      // The HTML text goes together with this flag, which marks the mail as having one.
      mail->m_bTextHtml = TRUE;
      mail->EditExtras().m_strHtmlText = c.html;
    }
    EXPECT_EQ(JudgeBothWays(*mail, c.what).matched.size(), c.matched) << c.what;
  }
}

// Entries offered for a mail by the literal runs their patterns need: an
// entry is passed over only when no pattern of one of its targets can find
// its run, and never when that would skip an expression the walk tries
// first (a limit there holds the entry) or a pattern on hold.
TEST_F(SpamEntryIndexTest, EntriesOfferedByTheRunsTheirPatternsNeed) {
  struct RunCase {
    const char* what;
    std::vector<PatternSpec> patterns;
    bool heldPattern;
    const wchar_t* subject;
    const wchar_t* body;
    // Tells whether the index offers the entry, which is less than a match. With the subject
    // pattern "zzz" on hold the entry is offered, although the subject is "hello".
    bool offered;
  };
  const int S = kSpamTargetSubject, B = kSpamTargetBody, C = kSpamMethodContains, E = kSpamMethodEquals;
  // In a pattern the fifth value turns on case folding, and the sixth picks the space mode: 1 is
  // space-fuzzy and 2 ignores blanks. Of "buy*nowadays" the index looks for the longer run, so a
  // body with "buy" alone is not enough. The two rows with "zzz" differ only in order: with the
  // body expression first, the entry has to be offered.
  const RunCase cases[] = {
      {"a plain run that is there", {{S, C, L"offer"}}, false, L"an offer", L"", true},
      {"a plain run that is not", {{S, C, L"offer"}}, false, L"hello", L"", false},
      {"case folded", {{S, C, L"OFFER", 0, 1}}, false, L"an Offer", L"", true},
      {"either of two patterns", {{S, C, L"sale"}, {S, E, L"hello"}}, false, L"hello", L"", true},
      {"neither of two", {{S, C, L"sale"}, {S, E, L"hellos"}}, false, L"hello", L"", false},
      {"an expression's longest run", {{B, C, L"buy*nowadays"}}, false, L"", L"buy it now", false},
      {"an expression's run there", {{B, C, L"buy*now"}}, false, L"", L"buy it now", true},
      {"space-fuzzy: the run between blanks", {{B, C, L"free \\d\\d", 0, 0, 1}}, false, L"", L"a free 12", true},
      {"blanks ignored", {{B, C, L"b u y", 0, 0, 2}}, false, L"", L"b uy", true},
      {"blanks ignored, run absent", {{B, C, L"b u y", 0, 0, 2}}, false, L"", L"bu t", false},
      {"the other target fails first", {{S, C, L"zzz"}, {B, C, L"free*x"}}, false, L"", L"free x", false},
      {"an expression tried before", {{B, C, L"free*x"}, {S, C, L"zzz"}}, false, L"", L"free x", true},
      {"a pattern on hold", {{S, C, L"zzz"}}, true, L"hello", L"", true},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    spam.list.RemoveAll(true);
    auto entry = MakeEntry(kSpamTypeBlack, L"%", c.patterns);
    // The hold is set before the entry joins the list and the index is built, so the index sees it
    // from the start.
    if (c.heldPattern) entry->GetPatterns()->GetAt(0)->SetOnHold(true);
    spam.list.AddEntry(entry.release(), false);
    auto mail = MakeMail(L"who@example.com", c.subject, {c.body});
    const CSpamEntryIndex index(spam.list);
    // Gives the mail's texts to the search, which looks in them for the runs.
    CSpamMailTexts texts(*mail);
    std::vector<uint32_t> positions;
    index.FindCandidates(*mail, positions, &texts);
    EXPECT_EQ(!positions.empty(), c.offered);
    // Offering an entry too many costs only time, but passing over one that matches would change
    // the verdict. So each row is judged in full as well.
    JudgeBothWays(*mail, c.what);
  }
}

// Generated lists of text patterns of every target, fold and space mode
// (many entries repeating a pattern, several patterns to an entry) against
// generated mails: the index and the walk of every entry judge alike.
TEST_F(SpamEntryIndexTest, GeneratedTextPatternsJudgeAlike) {
  // Words for the patterns and pieces for the mails overlap only in part, so there are both hits
  // and near misses such as "ofer". Full-width letters, a zero-width space inside "offer", a tab
  // and a wide blank put the fold and space modes to work.
  const std::vector<std::wstring> words = {L"offer", L"Offer", L"FREE", L"free", L"now", L"buy", L"セール", L"ｓａｌｅ",
                                           L"sale", L"12", L"x", L"of\u200Bfer", L"b u y", L"re:"};
  const std::vector<std::wstring> pieces = {L"offer", L"OFFER", L"free", L"free 12", L"now", L"buy", L"by", L"セール",
                                            L"ｓａｌｅ", L"sale", L"Re:", L"12", L"x", L"of\u200Bfer", L"b\tuy",
                                            L"\u3000", L"ofer"};
  const std::vector<std::wstring> glue = {L"", L"*", L"?", L"\\d", L" ", L"%"};
  // The fixed seed makes a build produce the same lists and mails on each run, so a failure can be
  // found again from the round and mail number in its message.
  std::mt19937 rng(23);
  auto pick = [&rng](const auto& v) { return v[rng() % v.size()]; };
  auto text = [&] {
    // One to three pieces with a blank between them, so the text is not empty.
    std::wstring t;
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
      if (!t.empty()) t += L' ';
      t += pick(pieces);
    }
    return t;
  };
  static const int kTargets[] = {kSpamTargetSubject, kSpamTargetBody, kSpamTargetHeader, kSpamTargetHtml,
                                 kSpamTargetSenderName, kSpamTargetHost, kSpamTargetAttachment};
  for (int round = 0; round < 12; ++round) {
    spam.list.RemoveAll(true);
    std::vector<std::vector<PatternSpec>> shapes;
    std::vector<std::wstring> patternTexts;
    // The patterns are given pointers into these strings, and a growing vector would move short
    // strings and leave the pointers dangling. At most 179 entries with 3 patterns each need 537
    // places, well below 1000. The vector lives for the whole round because later entries reuse
    // earlier shapes.
    patternTexts.reserve(1000);
    const int entries = 30 + static_cast<int>(rng() % 150);
    for (int i = 0; i < entries; ++i) {
      // Half the entries repeat an earlier one's patterns.
      if (!shapes.empty() && rng() % 2) {
        shapes.push_back(shapes[rng() % shapes.size()]);
      } else {
        std::vector<PatternSpec> patterns;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int p = 0; p < count; ++p) {
          std::wstring t = pick(words);
          // Half the patterns join two words with a piece of glue, which gives wildcard
          // expressions as well as longer plain runs.
          if (rng() % 2) t += pick(glue) + pick(words);
          patternTexts.push_back(t);
          patterns.push_back({kTargets[rng() % std::size(kTargets)], static_cast<int>(rng() % kSpamMethodCount),
                              patternTexts.back().c_str(), static_cast<int>(rng() % 4 == 0),
                              static_cast<int>(rng() % 2), static_cast<int>(rng() % kSpamSpaceCount)});
        }
        shapes.push_back(std::move(patterns));
      }
      const wchar_t* address = (rng() % 4 == 0) ? L"%@example.com" : L"%";
      spam.list.AddEntry(MakeEntry(static_cast<int>(rng() % 3), address, shapes.back()).release(), false);
    }
    for (int m = 0; m < 40; ++m) {
      std::vector<std::wstring> body;
      // None to three lines, so mails without a body are judged too.
      for (int l = static_cast<int>(rng() % 4); l > 0; --l) body.push_back(text());
      const std::wstring name = text();
      auto mail = MakeMail((name + L" <who@example.com>").c_str(), text().c_str(), body);
      mail->m_strHeaderLines.Add(CString((L"Subject: " + text()).c_str()));
      mail->m_strHeaderLines.Add(CString((L"X-Mailer: " + text()).c_str()));
      mail->m_strReceivedHost = CString(text().c_str());
      if (rng() % 2) {
        mail->m_bTextHtml = TRUE;
        mail->EditExtras().m_strHtmlText = CString(text().c_str());
      }
      // One mail in three has an attachment; for the others, the attachment patterns meet an empty
      // list.
      if (rng() % 3 == 0) mail->EditExtras().m_strAttachmentFileNames.Add(CString((text() + L".scr").c_str()));
      JudgeBothWays(*mail, "round " + std::to_string(round) + " mail " + std::to_string(m));
    }
  }
}

// Body and subject patterns against generated bodies of every layout the
// search meets: lines kept one after another in the record or not (a line
// replaced), cut at a line or inside one (the attachment section), held to
// the line limit, long lines, runs over a line's end, capitals, blanks.
// The index and the walk of every entry judge alike.
TEST_F(SpamEntryIndexTest, GeneratedBodiesJudgeAlike) {
  // "now\nbuy" holds a line break, so no single line can contain it; it is found only where two
  // lines meet.
  const std::vector<std::wstring> words = {L"zq-offer-1", L"zq-offer-12", L"Offer",   L"free", L"now\nbuy", L"b u y",
                                           L"セール",     L"at",          L"re:",     L"x",    L"ofFer  now", L"q-o",
                                           L"buy*now",    L"zq-Offer"};
  const std::vector<std::wstring> pieces = {L"zq-offer-1", L"zq-offer-12", L"OFFER", L"offer", L"free", L"now", L"buy",
                                            L"b uy",       L"セール",      L"at",    L"Re:",   L"x",    L"zq-",  L"q-o",
                                            L"\u3000",     L"of fer"};
  std::mt19937 rng(41);
  auto pick = [&rng](const auto& v) { return v[rng() % v.size()]; };
  auto line = [&] {
    std::wstring t;
    // Up to four pieces as a rule, but one line in eight may have up to 39. None is possible too,
    // which gives empty lines.
    for (int n = static_cast<int>(rng() % (rng() % 8 == 0 ? 40 : 5)); n > 0; --n) {
      if (!t.empty() && rng() % 3) t += L' ';
      t += pick(pieces);
    }
    return t;
  };
  for (int round = 0; round < 16; ++round) {
    spam.list.RemoveAll(true);
    std::vector<std::wstring> patternTexts;
    // Reserved for the same reason as in the test before: at most 64 entries with 2 patterns each
    // use 128 places, and the strings must not move while patterns point at them.
    patternTexts.reserve(200);
    const int entries = 5 + static_cast<int>(rng() % 60);
    for (int i = 0; i < entries; ++i) {
      std::vector<PatternSpec> patterns;
      for (int p = 1 + static_cast<int>(rng() % 2); p > 0; --p) {
        patternTexts.push_back(pick(words));
        // Three patterns in four look at the body, the rest at the subject.
        const int target = rng() % 4 ? kSpamTargetBody : kSpamTargetSubject;
        const int method = rng() % 4 ? kSpamMethodContains : static_cast<int>(rng() % kSpamMethodCount);
        patterns.push_back({target, method, patternTexts.back().c_str(), 0, static_cast<int>(rng() % 2),
                            static_cast<int>(rng() % 3)});
      }
      spam.list.AddEntry(MakeEntry(static_cast<int>(rng() % 3), L"%", patterns).release(), false);
    }
    for (int m = 0; m < 40; ++m) {
      std::vector<std::wstring> body;
      for (int l = static_cast<int>(rng() % 7); l > 0; --l) body.push_back(line());
      // Runs that the joined lines alone hold.
      for (size_t k = 1; k < body.size(); ++k) {
        // About a third of the line ends get "now" before the break and "buy" after it, so that
        // the pattern that crosses lines has something to find.
        if (rng() % 3 == 0) {
          body[k - 1] += L"now";
          body[k] = L"buy" + body[k];
        }
      }
      auto mail = MakeMail(L"who@example.com", line().c_str(), body);
      // A replaced line stands apart from the others in the record.
      if (!body.empty() && rng() % 3 == 0) {
        mail->m_strBodyLines.SetAt(static_cast<INT_PTR>(rng() % body.size()), CString(line().c_str()));
      }
      // The index runs from -1 to 4 and the body has at most six lines, so it may name a line that
      // is there, one past the end, or none.
      mail->m_nAttachmentLineIdx = static_cast<int>(rng() % 6) - 1;
      // Two times in three there is no place inside the line. Otherwise it is 0 to 59, which can
      // lie beyond the end of a short line.
      mail->m_nAttachmentCharIdx = rng() % 3 ? -1 : static_cast<int>(rng() % 60);
      static const int kLineLimits[] = {0, 2, 10000};
      // A limit of 2 cuts the longer bodies, and 10000 is more than a body here can reach. Limit
      // and stop flag are set before the mail is judged, so both ways work under the same
      // settings.
      spam.settings.nLimitBodyLines = kLineLimits[rng() % std::size(kLineLimits)];
      spam.settings.bMatchStopInAttach = rng() % 2 ? TRUE : FALSE;
      JudgeBothWays(*mail, "round " + std::to_string(round) + " mail " + std::to_string(m));
    }
  }
}

// Random lists of every address form and pattern target against random
// mails; the incremental form (a run of added entries, some matched
// already) is compared as well.
TEST_F(SpamEntryIndexTest, GeneratedListsAndMailsJudgeAlike) {
  const std::vector<std::wstring> locals = {L"a", L"ab", L"user", L"spam", L"x.y", L"news"};
  const std::vector<std::wstring> domains = {L"example.com", L"mail.example.com", L"example.org", L"shop.example",
                                             L"a.b"};
  const std::vector<std::wstring> words = {L"offer", L"free", L"meeting", L"report", L"セール", L"buy", L"of\u200Bfer",
                                           L"FR\u00ADEE"};
  std::mt19937 rng(7);
  auto pick = [&rng](const auto& v) { return v[rng() % v.size()]; };
  auto address = [&] { return pick(locals) + L"@" + pick(domains); };
  // An address with random runs turned into wildcards.
  auto wildcard = [&](std::wstring a) {
    // One or two runs of up to three characters are replaced. A run of length 0 inserts a wildcard
    // without removing anything, and the "@" can be replaced like any other character.
    const int runs = 1 + static_cast<int>(rng() % 2);
    for (int r = 0; r < runs && !a.empty(); ++r) {
      const size_t at = rng() % a.size();
      const size_t len = std::min(a.size() - at, static_cast<size_t>(rng() % 4));
      a.replace(at, len, (rng() % 2) ? L"%" : L"*");
    }
    return a;
  };
  for (int round = 0; round < 20; ++round) {
    spam.list.RemoveAll(true);
    const int entries = 20 + static_cast<int>(rng() % 200);
    for (int i = 0; i < entries; ++i) {
      const int type = static_cast<int>(rng() % 3);
      std::wstring a;
      // One entry in five takes any sender, two in five have a plain address and two in five one
      // with wildcards.
      switch (rng() % 5) {
        case 0: a = L"%"; break;
        case 1:
        case 2: a = address(); break;
        default: a = wildcard(address()); break;
      }
      std::vector<PatternSpec> patterns;
      std::vector<std::wstring> texts;
      // An entry with the address "%" and no pattern would match every mail and hide differences,
      // so it gets at least one. The others may have none and then match by address alone.
      const int count = a == L"%" ? 1 + static_cast<int>(rng() % 2) : static_cast<int>(rng() % 2);
      // Keeps the strings in place while the patterns point at them. They are gone after this pass
      // of the loop, so the entry has to have its own copies by then.
      texts.reserve(static_cast<size_t>(count));
      for (int p = 0; p < count; ++p) {
        static const int kTargets[] = {kSpamTargetSubject, kSpamTargetBody, kSpamTargetAttachment,
                                       kSpamTargetArchive, kSpamTargetHtml, kSpamTargetSenderName};
        const int target = kTargets[rng() % std::size(kTargets)];
        // One text in six is "\0", which for attachments asks for a mail without any. Of the rest,
        // one in three ends in "*" and so becomes an expression.
        texts.push_back(rng() % 6 == 0 ? std::wstring(L"\\0") : pick(words) + ((rng() % 3) ? L"" : L"*"));
        // Some look for letters with invisible characters between them.
        const int space = rng() % 3 == 0 ? kSpamSpaceInvisible : kSpamSpaceExact;
        patterns.push_back({target, static_cast<int>(rng() % kSpamMethodCount), texts.back().c_str(), 0,
                            static_cast<int>(rng() % 2), space});
      }
      spam.list.AddEntry(MakeEntry(type, a.c_str(), patterns).release(), false);
    }
    for (int m = 0; m < 60; ++m) {
      auto mail = MakeMail(L"", (pick(words) + L" " + pick(words)).c_str(), {pick(words) + L" and " + pick(words)});
      // One sender in eight has no "@", so it has no domain by which entries could be looked up.
      mail->m_strFromAddress = (rng() % 8 == 0) ? std::wstring(L"nobody") : address();
      if (rng() % 3 == 0) mail->EditExtras().m_strAttachmentFileNames.Add((pick(words) + L".scr").c_str());
      if (rng() % 4 == 0) mail->EditExtras().m_strArchiveFileNames.Add((pick(words) + L".txt").c_str());
      if (rng() % 3 == 0) {
        mail->m_bTextHtml = TRUE;
        mail->EditExtras().m_strHtmlText = pick(words).c_str();
      }
      const std::string what = "round " + std::to_string(round) + " mail " + std::to_string(m) + " from " +
                               Narrow(mail->m_strFromAddress);
      JudgeBothWays(*mail, what);

      // Some entries "added" after the judgement: the walk of them and
      // the index of them add the same entries in the same order.
      std::vector<CSpamMail*> added;
      // The entries are taken in list order, about one in four.
      for (CSpamMail* e : spam.list) {
        if (rng() % 4 == 0) added.push_back(e);
      }
      CSpamJudge::MatchSpamList(*mail, spam.list);
      const IndexJudgement before = ReadJudgement(*mail);
      // About half of the true matches are put back as if found earlier. Some of them may also be
      // among the added entries, which covers the case of an entry that is already matched.
      mail->EditExtras().m_SpamMails.ResetSize();
      for (const CSpamMail* e : before.matched) {
        if (rng() % 2) mail->EditExtras().m_SpamMails.Add(const_cast<CSpamMail*>(e));
      }
      // The slots still describe the full judgement after the matches were changed by hand, so
      // they are worked out again from the shorter list.
      CSpamJudge::RebuildSpamSlots(*mail);
      const IndexJudgement start = ReadJudgement(*mail);
      CSpamJudge::MatchEntries(*mail, added);
      const IndexJudgement walk = ReadJudgement(*mail);
      // Puts the mail back to the state the walk started from. Without this, the index would start
      // with the walk's matches already in place and the comparison would prove nothing.
      mail->EditExtras().m_SpamMails.ResetSize();
      for (const CSpamMail* e : start.matched) mail->EditExtras().m_SpamMails.Add(const_cast<CSpamMail*>(e));
      CSpamJudge::RebuildSpamSlots(*mail);
      // This index is built from the added entries alone and lives only until the call returns.
      CSpamJudge::MatchEntries(*mail, CSpamEntryIndex(added));
      EXPECT_EQ(ReadJudgement(*mail), walk) << what << " (added entries)";
    }
  }
}

}  // namespace

// The index an access keeps across its mails must follow every change of
// the list: a kept index that missed one would judge by entries that are
// gone (freed) or miss entries that came.
TEST_F(SpamEntryIndexTest, AKeptIndexFollowsEveryChangeOfTheList) {
  // One cache serves all the steps below; a new one for each step would hide a change that it
  // failed to notice.
  CSpamEntryIndexCache cache;
  auto judgeAll = [&](const char* step) {
    // Each sender belongs to an entry that comes or goes in some step, and the subject fits the
    // pattern entry added later.
    const wchar_t* senders[] = {L"spam@example.com", L"a@promo.example", L"friend@example.org", L"x@y.z"};
    for (const wchar_t* sender : senders) {
      auto mail = MakeMail(L"", L"a special offer");
      mail->m_strFromAddress = sender;
      // The walk reads the list itself and keeps nothing between calls, so it is the measure for
      // the cached index.
      CSpamJudge::MatchSpamList(*mail, spam.list);
      const IndexJudgement walk = ReadJudgement(*mail);
      CSpamJudge::JudgeSpam(*mail, cache);
      EXPECT_EQ(ReadJudgement(*mail), walk) << step << " / " << Narrow(CString(sender));
    }
  };
  auto add = [&](int type, const wchar_t* address, std::vector<PatternSpec> patterns = {}) {
    return spam.list.AddEntry(MakeEntry(type, address, patterns).release(), false);
  };
  add(kSpamTypeBlack, L"spam@example.com");
  // Judging now gives the cache an index of the one-entry list, so the entries added next have
  // something to make out of date.
  judgeAll("first list");
  add(kSpamTypeBlack, L"%@promo.example");
  add(kSpamTypeWhite, L"friend@example.org");
  judgeAll("entries added");
  // The steps run in order and build on each other. The first takes an entry out and deletes it,
  // so an index still holding it would read freed memory.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"an entry removed", [&] { delete spam.list.RemoveEntry(spam.list.GetAt(0), false); }},
      {"a pattern entry added",
       [&] { add(kSpamTypeBlack, L"%", {{kSpamTargetSubject, kSpamMethodContains, L"offer"}}); }},
      {"patterns sorted, positions renumbered",
       [&] {
         // No entry comes or goes here, so a cache that watched only the number of entries would
         // miss this step.
         spam.list.SortPatterns();
         spam.list.Renumber();
       }},
      {"the list emptied and filled anew",
       [&] {
         // The new entry may be given the memory of a freed one, so comparing pointers is not
         // enough to tell old entries from new.
         spam.list.RemoveAll(true);
         add(kSpamTypeBlack, L"x@y.z");
       }},
      {"copied from another list",
       [&] {
         CSpamMailArray other;
         other.AddEntry(MakeEntry(kSpamTypeBlack, L"friend@example.org").release(), false);
         // The list goes from one entry to another single entry, so its size is again no sign of
         // the change.
         spam.list.CopyFrom(other);
         // The source is emptied before the judging, so the copied list has to stand on its own
         // entries.
         other.RemoveAll(true);
       }},
  };
  for (const auto& step : steps) {
    step.change();
    // Judged after each step, as a change that was missed could be covered up by the next one.
    judgeAll(step.what);
  }
}
