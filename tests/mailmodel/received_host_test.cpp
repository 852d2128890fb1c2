/*
 * Checks how the text after "from" in a Received header is read into a host name, an IPv4 address
 * and the place of the name, and how two such records are compared. Parse takes brackets as nested
 * groups and stops at the word "by" or at a stray closing bracket. CIPv4Address splits an address
 * by its class into network and host parts and gives a prefix level for comparing two of them. The
 * free functions for tokens and address text are also tested on their own.
 */
#include "mailmodel/received_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClauseCase {
  // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
  // differ from row to row.
  const char* name;
  const wchar_t* clause;  // the text after "from"
  const wchar_t* host;    // expected host name
  const wchar_t* ipv4;    // expected last IPv4 token
  int hostPos;            // expected position (-1 when no address was found)
};

// HELO or EHLO in capitals makes the next token the host, replacing an earlier name; a lower-case
// "helo" is taken as a name itself. The position counts from the start of the clause: "unknown
// (HELO " is 14 characters long. Without an IPv4 address the name is still read, but its position
// stays -1.
const ClauseCase kClauses[] = {
    {"postfix_name_and_bracketed_address", L"mx.example.com (mx.example.com [192.0.2.1])", L"mx.example.com",
     L"192.0.2.1", 0},
    {"unknown_then_helo_name", L"unknown (HELO mail.example.net) ([198.51.100.7])", L"mail.example.net",
     L"198.51.100.7", 14},
    {"exim_helo_equals", L"[203.0.113.5] (helo=relay.example.org)", L"relay.example.org", L"203.0.113.5", 20},
    {"bare_address_names_no_host", L"203.0.113.9", L"", L"203.0.113.9", -1},
    {"address_without_brackets_in_comment", L"smtp.example.com (198.51.100.20)", L"smtp.example.com",
     L"198.51.100.20", 0},
    {"ehlo_name_replaces_earlier_name", L"client (EHLO real.example.com) [192.0.2.8]", L"real.example.com",
     L"192.0.2.8", 13},
    {"helo_with_address_as_name", L"unknown (HELO 192.0.2.50) (192.0.2.50)", L"192.0.2.50", L"192.0.2.50", 14},
    {"two_addresses_keep_the_later", L"a.example.com (a.example.com [10.0.0.1]) (via 192.0.2.77)",
     L"a.example.com", L"192.0.2.77", 0},
    {"ipv6_literal_is_no_address", L"mail.example.com (mail.example.com [IPv6:2001:db8::1])", L"mail.example.com",
     L"", -1},
    {"ipv4_mapped_ipv6_is_no_address", L"m.example.com ([IPv6:::ffff:192.0.2.3])", L"m.example.com", L"", -1},
    {"folded_with_tab", L"mx1.example.com (mx1.example.com\t[192.0.2.44])", L"mx1.example.com", L"192.0.2.44", 0},
    {"folded_keeping_crlf", L"mx2.example.com\r\n\t(mx2.example.com [192.0.2.45])", L"mx2.example.com",
     L"192.0.2.45", 0},
    {"scan_stops_at_by", L"x.example.com (x.example.com [192.0.2.9]) by mx.example.jp (198.51.100.1)",
     L"x.example.com", L"192.0.2.9", 0},
    {"by_in_any_case_stops", L"x.example.com BY mx.example.jp [198.51.100.1]", L"x.example.com", L"", -1},
    {"helo_lower_case_is_a_plain_token", L"unknown (helo mail.example.net) [192.0.2.2]", L"helo", L"192.0.2.2", 9},
    {"stray_closing_bracket_ends", L"a.example.com ) [192.0.2.3]", L"a.example.com", L"", -1},
    {"unclosed_group", L"a.example.com (a.example.com [192.0.2.4]", L"a.example.com", L"192.0.2.4", 0},
    {"empty", L"", L"", L"", -1},
};

class ReceivedClause : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(ReceivedClause, HostAndAddress) {
  const ClauseCase& c = GetParam();
  CReceivedHost host;
  host.Parse(c.clause);
  EXPECT_EQ(host.m_strRaw, CString(c.clause));
  EXPECT_EQ(host.m_strHost, CString(c.host));
  EXPECT_EQ(host.m_strIPv4, CString(c.ipv4));
  EXPECT_EQ(host.m_nHostPos, c.hostPos);
  if (c.hostPos >= 0) {
    EXPECT_EQ(host.m_nHostLen, host.m_strHost.GetLength());
    // Position and length must cut exactly the host name out of the untouched clause.
    EXPECT_EQ(CString(c.clause).Mid(c.hostPos, host.m_nHostLen), host.m_strHost);
  } else {
    EXPECT_EQ(host.m_nHostLen, 0);
    EXPECT_TRUE(host.m_strHostShape.IsEmpty());
  }
  // The parsed address is valid exactly when an IPv4 text was expected, so the IPv6 rows leave it
  // invalid.
  EXPECT_EQ(host.m_Address.IsValid(), !CString(c.ipv4).IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReceivedClause, ::testing::ValuesIn(kClauses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceivedHost, NullTextEmptiesTheRecord) {
  CReceivedHost host;
  host.Parse(L"mx.example.com [192.0.2.1]");
  // The record is filled first, so a Parse that simply returned on null would leave the old host
  // behind.
  host.Parse(nullptr);
  EXPECT_TRUE(host.m_strRaw.IsEmpty());
  EXPECT_TRUE(host.m_strHost.IsEmpty());
  EXPECT_EQ(host.m_nHostPos, -1);
  EXPECT_FALSE(host.m_Address.IsValid());
}

TEST(ReceivedHost, DeepNestingNeitherRecursesForeverNorLosesTheRest) {
  std::wstring clause = L"deep.example.com ";
  // One level of recursion for each bracket could exhaust the stack here. The closing brackets
  // still have to be paired off, or the address after them would seem to lie inside a group.
  for (int i = 0; i < 100000; ++i) clause += L'(';
  clause += L"[192.0.2.99]";
  for (int i = 0; i < 100000; ++i) clause += L')';
  clause += L" [198.51.100.3]";
  CReceivedHost host;
  host.Parse(clause.c_str());
  EXPECT_EQ(host.m_strHost, L"deep.example.com");
  // The address inside the too-deep groups is skipped; the one after them
  // is still read.
  EXPECT_EQ(host.m_strIPv4, L"198.51.100.3");
}

TEST(ReceivedHost, NestingLimit) {
  auto nested = [](int depth) {
    std::wstring clause = L"n.example.com ";
    clause += std::wstring(static_cast<size_t>(depth), L'(') + L"[192.0.2.5]" + std::wstring(static_cast<size_t>(depth), L')');
    CReceivedHost host;
    host.Parse(clause.c_str());
    return host.m_strIPv4;
  };
  // The bracket of the address is a group too.
  EXPECT_EQ(nested(kMaxReceivedNesting - 1), L"192.0.2.5");
  EXPECT_EQ(nested(kMaxReceivedNesting), L"");
}

struct ShapeCase {
  const wchar_t* clause;
  const wchar_t* shape;
};

TEST(ReceivedHost, HostShape) {
  // Each run of digits becomes one "#", whatever its length, so "07" and "123" look alike. A host
  // that is itself an address gets no shape.
  const ShapeCase cases[] = {
      {L"mx12.mail34.a.b [192.0.2.1]", L"mx#.mail#.a.b"},
      {L"unknown (HELO 192.0.2.1) [192.0.2.1]", L""},
      {L"smtp-out-07.example.com [192.0.2.1]", L"smtp-out-#.example.com"},
      {L"123-45-67-89.dyn.example.net [192.0.2.1]", L"#-#-#-#.dyn.example.net"},
  };
  for (const ShapeCase& c : cases) {
    CReceivedHost host;
    host.Parse(c.clause);
    EXPECT_EQ(host.m_strHostShape, CString(c.shape)) << CStringA(CString(c.clause)).GetString();
  }
}

TEST(ReceivedHost, Similarity) {
  auto parsed = [](const wchar_t* text) {
    CReceivedHost h;
    h.Parse(text);
    return h;
  };
  CReceivedHost a = parsed(L"mx1.example.com [192.0.2.1]");
  // The same name and address give 4, the same name alone 3, and names of the same shape, here
  // mx#.example.com, give 2. Case counts, so the name in capitals scores 0. Two empty records also
  // score 0 although they are equal.
  EXPECT_EQ(a.GetSimilarity(parsed(L"mx1.example.com [192.0.2.1]")), 4);
  EXPECT_EQ(a.GetSimilarity(parsed(L"mx1.example.com [198.51.100.1]")), 3);
  EXPECT_EQ(a.GetSimilarity(parsed(L"mx2.example.com [198.51.100.1]")), 2);
  EXPECT_EQ(a.GetSimilarity(parsed(L"MX1.EXAMPLE.COM [198.51.100.1]")), 0);
  EXPECT_EQ(CReceivedHost().GetSimilarity(CReceivedHost()), 0);
}

TEST(ReceivedHost, FindIPv4LeavesThePositionAtBy) {
  CString text = L"relay.example.org ([192.0.2.10]) by mx.example.net with ESMTP";
  LPCTSTR p = text.GetString();
  // The pointer is passed by reference and moved on: to the "by" if there is one, otherwise to the
  // closing null. It points into text, which has to outlive it.
  EXPECT_EQ(FindIPv4InReceived(p), L"192.0.2.10");
  EXPECT_EQ(CString(p).Left(2), L"by");
  CString noBy = L"relay.example.org [192.0.2.11]";
  LPCTSTR q = noBy.GetString();
  EXPECT_EQ(FindIPv4InReceived(q), L"192.0.2.11");
  EXPECT_EQ(*q, L'\0');
}

TEST(ReceivedHost, TokensAndIPv4Text) {
  CString text = L"abc(def) [x]";
  LPCTSTR p = text.GetString();
  EXPECT_EQ(ReadReceivedToken(p), L"abc");
  // The token ends before the bracket, which is left for the caller to read.
  EXPECT_EQ(*p, L'(');
  struct {
    const wchar_t* text;
    bool ipv4;
  } cases[] = {{L"192.0.2.1", true}, {L"1.2.3", false},   {L"1.2.3.4.", false}, {L"1.2.3.4567", false},
               {L"1.2.3.a", false},  {L"", false},        {L"..1.2", true},     {L"999.999.999.999", true}};
  for (const auto& c : cases) EXPECT_EQ(IsIPv4Text(c.text), c.ipv4) << CStringA(CString(c.text)).GetString();
}

struct AddressCase {
  const wchar_t* text;
  int klass;
  BOOL isPrivate;
  const wchar_t* network;
  const wchar_t* host;
};

TEST(IPv4Address, ClassesAndParts) {
  // The first number decides the class, and the class decides how many numbers form the network; D
  // and E have none, so the whole address is the host. 172.32 lies just above the private range,
  // and 127 counts as private. A fifth number is ignored, but a number of four digits makes the
  // text invalid.
  const AddressCase cases[] = {
      {L"192.0.2.1", CIPv4Address::kClassC, FALSE, L"192.0.2", L"1"},
      {L"10.1.2.3", CIPv4Address::kClassA, TRUE, L"10", L"1.2.3"},
      {L"172.32.0.1", CIPv4Address::kClassB, FALSE, L"172.32", L"0.1"},
      {L"172.16.0.1", CIPv4Address::kClassB, TRUE, L"172.16", L"0.1"},
      {L"192.168.1.1", CIPv4Address::kClassC, TRUE, L"192.168.1", L"1"},
      {L"127.0.0.1", CIPv4Address::kClassA, TRUE, L"127", L"0.0.1"},
      {L"224.0.0.5", CIPv4Address::kClassD, FALSE, L"", L"224.0.0.5"},
      {L"250.1.1.1", CIPv4Address::kClassE, FALSE, L"", L"250.1.1.1"},
      {L"1.2.3.4.5", CIPv4Address::kClassA, FALSE, L"1", L"2.3.4"},
      {L"1.2.3", CIPv4Address::kInvalid, FALSE, L"", L""},
      {L"1.2.3.4567", CIPv4Address::kInvalid, FALSE, L"", L""},
      {L"", CIPv4Address::kInvalid, FALSE, L"", L""},
  };
  for (const AddressCase& c : cases) {
    CIPv4Address a;
    a.Parse(c.text);
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    EXPECT_EQ(a.m_nClass, c.klass);
    EXPECT_EQ(a.m_bPrivate, c.isPrivate);
    EXPECT_EQ(a.m_strNetwork, CString(c.network));
    EXPECT_EQ(a.m_strHost, CString(c.host));
    if (c.klass == CIPv4Address::kInvalid) {
      EXPECT_EQ(a.m_uAddress, 0u);
      EXPECT_TRUE(a.m_strAddress.IsEmpty());
    }
  }
  CIPv4Address a;
  a.Parse(L"192.0.2.1");
  EXPECT_EQ(a.m_uAddress, 0xC0000201u);
  EXPECT_EQ(a.m_uNetwork, 0xC00002u);
  EXPECT_EQ(a.m_uHost, 1u);
}

TEST(IPv4Address, PrefixLevel) {
  auto addr = [](const wchar_t* t) {
    CIPv4Address a;
    a.Parse(t);
    return a;
  };
  EXPECT_EQ(addr(L"192.0.2.1").GetPrefixLevel(addr(L"192.0.2.9")), 3);
  // The first two numbers agree, yet the level is 0, because the whole class C network has to
  // match before anything counts.
  EXPECT_EQ(addr(L"192.0.2.1").GetPrefixLevel(addr(L"192.0.3.1")), 0);
  EXPECT_EQ(addr(L"192.0.2.1").GetPrefixLevel(addr(L"192.0.2.1")), 4);
  // Equal loopback addresses stop at 3, while the equal pair above reaches 4.
  EXPECT_EQ(addr(L"127.0.0.1").GetPrefixLevel(addr(L"127.0.0.1")), 3);
  EXPECT_EQ(addr(L"10.1.2.3").GetPrefixLevel(addr(L"10.9.2.3")), 1);
  EXPECT_EQ(addr(L"10.1.2.3").GetPrefixLevel(addr(L"192.0.2.1")), 0);
  EXPECT_EQ(CIPv4Address().GetPrefixLevel(CIPv4Address()), 0);
}

}  // namespace
