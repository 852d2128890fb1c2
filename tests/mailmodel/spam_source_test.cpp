/*
 * Checks how URLs, mail addresses and telephone numbers are found in text, turned into pattern
 * lines and collected as the source of a new list entry. The scanners append to a string list,
 * which the tests compare as a whole, so order and duplicates count as well as content. What
 * counts as a top-level domain is passed in as a function: mostly the small table here, once the
 * program's own. Tests that parse a mail or build a list first set up the recording services and
 * the host; the plain text helpers run without them.
 */
#include "mailmodel/spam_source.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// A small top-level-domain table: a key counts when it is a proper prefix.
bool KnownTld(std::wstring_view text) {
  // The text must be longer than the key, so com alone is not known but com/ is. No label boundary
  // is asked for: company counts through com. The order of the keys does not matter, as only yes
  // or no is returned.
  static const std::vector<std::wstring_view> keys = {L"com", L"co", L"jp", L"net", L"org", L"example"};
  for (std::wstring_view key : keys)
    if (text.size() > key.size() && text.starts_with(key)) return true;
  return false;
}

// Copies into standard strings so that a failed comparison can be made against a plain list in one
// step.
std::vector<std::wstring> Items(const CStringArray& list) {
  std::vector<std::wstring> out;
  for (const CString& s : list) out.emplace_back(s.view());
  return out;
}

using Strings = std::vector<std::wstring>;

TEST(SpamSourceTest, UrlsOfRunningText) {
  // The results are pattern text, not raw URLs: % and * come out with a backslash so that they
  // stand for themselves. The query is dropped together with its question mark, and either kind of
  // quote or an angle bracket ends the URL.
  struct Case {
    const wchar_t* text;
    Strings expected;
  } cases[] = {
      {L"see http://mail.example.co.jp/path?x=1 now", {L"http://mail.example.co.jp/path"}},
      {L"<https://a.example/x>\"http://b.example/y'", {L"https://a.example/x", L"http://b.example/y"}},
      {L"http://a.example/\x65e5\x672c", {L"http://a.example/"}},
      // A supplementary character ends the URL from either half, low
      // planes included (U+1F600 is D83D DE00).
      {L"http://a.example/\xD83D\xDE00z", {L"http://a.example/"}},
      {L"http://a.example/%7e*", {L"http://a.example/\\%7e\\*"}},
      {L"httpx://no http:/no", {}},
      {L"http://end.example", {L"http://end.example"}},
  };
  for (const Case& c : cases) {
    CStringArray out;
    ScanTextUrls(c.text, out);
    EXPECT_EQ(Items(out), c.expected) << CStringA(CString(c.text));
  }
}

TEST(SpamSourceTest, MailAddressesOfRunningText) {
  // In the CJK row the letter t ends the last hex escape, since it is no hex digit; a local part
  // starting with a to f would be read into the escape.
  struct Case {
    const wchar_t* text;
    Strings expected;
  } cases[] = {
      {L"write to taro@mail.example.co.jp today", {L"taro@mail.example.co.jp"}},
      // The last characters of the text, and before a line break.
      {L"from a.b@example.jp", {L"a.b@example.jp"}},
      {L"from a_b@example.com\r\nnext", {L"a_b@example.com"}},
      // The user part of a URL is no address.
      {L"http://user@host.example", {}},
      {L"http://x.example/ then user@host.example", {}},
      {L"user@host.example\nhttp://x.example/", {L"user@host.example"}},
      // CJK characters bound the local part.
      {L"\x9023\x7d61\x5148taro@example.com\x3067\x3059", {L"taro@example.com"}},
      // No known top-level domain after any label.
      {L"me@foo.bar", {}},
      {L"@example.com", {}},
  };
  for (const Case& c : cases) {
    CStringArray out;
    ScanMailAddresses(c.text, KnownTld, out);
    EXPECT_EQ(Items(out), c.expected) << CStringA(CString(c.text));
  }
}

// The program's own table, with the end of the text ending a domain.
TEST(SpamSourceTest, AddressesWithTheProgramsDomainTable) {
  CStringArray out;
  // Covers a two-part ending (co.jp) and three ways for a domain to end: a blank, a line break and
  // the end of the text.
  ScanMailAddresses(L"a@example.co.jp b@example.com\nc@host.example.jp", KnownTldTable(), out);
  EXPECT_EQ(Items(out), (Strings{L"a@example.co.jp", L"b@example.com", L"c@host.example.jp"}));
}

TEST(SpamSourceTest, TelNumbers) {
  CStringArray out;
  // One digit is too few and the bare prefix gives nothing, while 99x is cut at the letter and
  // kept as 99. The hyphen belongs to the number.
  ScanTelNumbers(L"tel:1 tel:03-1234 tel:99x tel:", out);
  EXPECT_EQ(Items(out), (Strings{L"tel:03-1234", L"tel:99"}));
}

TEST(SpamSourceTest, ExtractFromAPlainMailGroupsAndSorts) {
  RecordingAppServices app;
  TestMailModelHost host;
  // The sender's address is in the header only and must not turn up in the result, which is taken
  // from the body.
  auto parsed = parser_test::Parse(
      "From: a@example.com\nSubject: s\n\n"
      "http://z.example/b http://a.example/?q https://a.example/\n"
      "mail me: me@example.com, tel:1 tel:012-345\n");
  CStringArray out;
  ExtractUrlsFromMail(*parsed.mail, KnownTld, out);
  // Sorted without the scheme; only exact duplicates go.
  EXPECT_EQ(Items(out),
            (Strings{L"http://a.example/", L"https://a.example/", L"http://z.example/b", L"me@example.com", L"tel:012-345"}));

  CStringArray excludes;
  // One excluded host is enough for hasExcluded, whatever its scheme; z.example is what sets
  // hasOther.
  excludes.Add(L"a.example");
  CExcludedUrlCount count = CountExcludedUrls(*parsed.mail, KnownTld, excludes);
  EXPECT_TRUE(count.hasExcluded);
  EXPECT_TRUE(count.hasOther);
}

std::wstring W(const CString& s) { return std::wstring(s.view()); }

std::vector<CUrlPart> Parts(std::initializer_list<const wchar_t*> texts) {
  std::vector<CUrlPart> parts;
  for (const wchar_t* t : texts) parts.push_back(ParseUrl(t));
  return parts;
}

TEST(SpamSourceTest, UrlTextCutWidenAndExclude) {
  const CStringArray none;
  CString text;
  // The first flag cuts the path, the second widens the host to its last label. With neither set
  // the URL comes back whole and the count is 0.
  EXPECT_EQ(BuildSpamUrlText(Parts({L"http://mail.example.co.jp/path"}), false, false, true, none, text), 0);
  EXPECT_EQ(W(text), L"http://mail.example.co.jp/path");
  BuildSpamUrlText(Parts({L"http://mail.example.co.jp/path"}), true, false, true, none, text);
  EXPECT_EQ(W(text), L"http://mail.example.co.jp/");
  BuildSpamUrlText(Parts({L"http://mail.example.co.jp/path"}), false, true, true, none, text);
  EXPECT_EQ(W(text), L"http://%.jp/path");

  // Three hosts under one country domain merge into one line.
  const auto three = Parts({L"http://a.example.jp/", L"http://b.other.jp/", L"https://c.jp/", L"me@x.example.com"});
  // The count is of lines saved: four parts give three lines, so 1. The scheme and the user part
  // keep lines apart, which is why http, https and me@ do not merge with each other.
  EXPECT_EQ(BuildSpamUrlText(three, true, true, true, none, text), 1);
  EXPECT_EQ(W(text), L"http://%.jp/\r\nhttps://%.jp/\r\nme@%.com");
  const auto same = Parts({L"http://a.example.jp/", L"http://b.other.jp/", L"http://c.jp/"});
  // Three parts become one line, so two were merged away.
  EXPECT_EQ(BuildSpamUrlText(same, true, true, true, none, text), 2);
  EXPECT_EQ(W(text), L"http://%.jp/");

  CStringArray excludes;
  excludes.Add(L"other.jp");
  // Without widening nothing merges here; the 1 stands for the line of b.other.jp, dropped because
  // other.jp also covers the hosts below it.
  EXPECT_EQ(BuildSpamUrlText(same, true, false, true, excludes, text), 1);
  EXPECT_EQ(W(text), L"http://a.example.jp/\r\nhttp://c.jp/");
  // Shown again, the count covers the merged lines only.
  EXPECT_EQ(BuildSpamUrlText(same, true, true, false, excludes, text), 2);
}

TEST(SpamSourceTest, CountryDomainWidening) {
  // Only the host is widened; scheme, user part, path and query stay. A host without a dot, or
  // with nothing before its dot, has no part to replace and is returned unchanged.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"http://a.b.example.jp/x?y", L"http://%.jp/x?y"},
      {L"https://user@host.example.com/", L"https://user@%.com/"},
      {L"http://localhost/x", L"http://localhost/x"},
      {L"www.example.org", L"%.org"},
      {L"http://.jp/", L"http://.jp/"},
  };
  for (const auto& [item, expected] : cases) EXPECT_EQ(WidenToCountryDomain(item), CString(expected)) << CStringA(CString(item));
}

TEST(SpamSourceTest, CatchAllAddressesAreRefused) {
  // A wildcard local part alone is accepted while the domain is fixed, as in %@example.com. It is
  // refused once the domain begins with a wildcard too, even if a fixed ending follows, as in
  // *@*.example.com. One ordinary letter, as in %a%, is enough to be accepted.
  struct Case {
    const wchar_t* address;
    bool dangerous;
  } cases[] = {
      {L"%", true},         {L"%%*", true},     {L"%@%", true},          {L"*@*.example.com", true},
      {L"%@%.%", true},       {L"%.%@example.com", false}, {L"%a%", false},    {L"%@example.com", false}, {L"spam@example.com", false}, {L"", false},
      {L"%%@%", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDangerousWildcardAddress(c.address), c.dangerous) << std::string(CStringA(CString(c.address)));

  RecordingAppServices app;
  TestMailModelHost host;
  CSpamMailArray list;
  CSpamSourceInfo source;
  source.m_strAddress = L"%";
  // The refusal shows in two ways, a null result and a line in the system log, so a caller has to
  // test the pointer.
  EXPECT_EQ(list.AddNewEntry(source), nullptr);
  EXPECT_NE(app.LogBytes(AppLog::System).find("refused, an address that matches every mail"), std::string::npos);
  // The same address with a pattern judges only what the pattern finds.
  source.m_strBodyTexts.Add(L"http://spam.example/");
  EXPECT_NE(list.AddNewEntry(source), nullptr);
}

TEST(SpamSourceTest, SourceInfoFromAMail) {
  RecordingAppServices app;
  TestMailModelHost host;
  // The subject holds % and ?, which are wildcards in a pattern, to show that text taken from a
  // mail is escaped.
  auto parsed = parser_test::Parse(
      "From: \"Sender\" <s@example.com>\nSubject: 50% off?\n"
      "Received: from relay.example.net (relay.example.net [192.0.2.1])\n\n"
      "body line\nsecond http://u.example/\n");
  CMailInfo& mail = *parsed.mail;
  mail.PrepareDisplayData();
  CSpamSourceInfo info;
  // Any value other than -1 will do; it lets the check after Clear see the reset.
  info.m_nIndex = 5;
  info.SetFromMail(mail, true);
  EXPECT_EQ(W(info.m_strSenderName), L"Sender");
  EXPECT_EQ(info.m_strSubject, L"50\\% off\\?");
  ASSERT_EQ(info.m_strBodyTexts.GetSize(), 1);
  // The line break is stored as a backslash and an n, so both body lines form one pattern text;
  // the last line break is dropped.
  EXPECT_EQ(info.m_strBodyTexts[0], L"body line\\nsecond http://u.example/");
  EXPECT_TRUE(info.HasData());
  // The source points at the mail itself, so the parsed mail has to outlive this use; it is
  // declared before info.
  EXPECT_EQ(info.m_pMail, &mail);

  info.Clear();
  EXPECT_FALSE(info.HasData());
  EXPECT_EQ(info.m_nIndex, -1);
  EXPECT_EQ(info.m_pMail, nullptr);
  info.m_strAddress = L"s@example.com";
  EXPECT_FALSE(info.HasData());  // an address alone is no pattern data

  // Clear has emptied the body texts, so the one item found here comes from this call alone: the
  // URL without the words around it.
  info.SetUrlsFromMail(mail, KnownTld);
  EXPECT_EQ(Items(info.m_strBodyTexts), (Strings{L"http://u.example/"}));
}

}  // namespace
