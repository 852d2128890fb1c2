// The sending host of a Received header: CReceivedHost takes the host name
// and the last IPv4 address out of the "from" clause (the text after
// "from", up to the "by" that ends it), and CIPv4Address splits an IPv4
// address into class, network and host parts. The spam list editor compares
// entries with GetSimilarity and GetPrefixLevel; the mail parser and the
// data-file reader use the clause scanner to cut the clause out of a
// header.
//
// Value types; no shared state, so any thread may use its own objects.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CIPv4Address : public CObject {
 public:
  enum AddressClass { kInvalid = 0, kClassA = 1, kClassB = 2, kClassC = 3, kClassD = 4, kClassE = 5 };

  CIPv4Address() = default;
  CIPv4Address(const CIPv4Address&) = default;
  CIPv4Address& operator=(const CIPv4Address&) = default;

  // Reads dotted text ("192.0.2.1"): four parts of one to three characters
  // each, separated by dots or spaces; text after the fourth part is
  // ignored. Anything else leaves an invalid record (every field cleared).
  void Parse(const CString& text);
  // Leading octets equal to other's (1 to 4); 0 when this address is 0 or
  // the classes or network parts differ. The loopback address compared
  // with itself gives 3.
  int GetPrefixLevel(const CIPv4Address& other) const;

  bool IsValid() const { return m_nClass != kInvalid; }
  void Clear();

  int m_nClass = kInvalid;
  BOOL m_bPrivate = FALSE;  // 10/8, 127/8, 172.16/12, 192.168/16
  CString m_strAddress;     // the text parsed
  DWORD m_uAddress = 0;     // first octet highest
  DWORD m_uNetwork = 0;     // the network octets' value (A: 1, B: 2, C: 3 octets; D, E: 0)
  DWORD m_uHost = 0;        // the address bits outside the network part
  CString m_strNetwork;     // network octet texts joined with '.'; empty for D and E
  CString m_strHost;        // host octet texts joined with '.'; D and E: the whole text
  BYTE m_byOctets[4] = {0, 0, 0, 0};
  CString m_strOctets[4];   // the octet texts as written
  int m_nPrefixLevel = 0;   // editor's work field: GetPrefixLevel with the selected entry
};

class CReceivedHost : public CObject {
 public:
  CReceivedHost() = default;
  CReceivedHost(const CReceivedHost&) = default;
  CReceivedHost& operator=(const CReceivedHost&) = default;

  // Parses a "from" clause; a null text empties the record. The host's
  // position, length and shape are set only when an address was found too.
  void Parse(LPCTSTR text);
  // 4 same raw text, 3 same host name, 2 same host shape, else 0 (only
  // non-empty values count; letter case matters).
  int GetSimilarity(const CReceivedHost& other) const;

  void Clear();

  CString m_strRaw;        // the clause as passed in
  CString m_strIPv4;       // the last IPv4 token of the clause
  CString m_strHost;       // the sending host's name as the clause gives it
  int m_nHostPos = -1;     // index of the host name in m_strRaw, -1 none
  int m_nHostLen = 0;
  CIPv4Address m_Address;  // m_strIPv4 parsed
  int m_nSimilarityLevel = 0;  // editor's work field: GetSimilarity with the selected entry
  CString m_strHostShape;  // host name with digit runs as '#'; empty when only digits and dots
};

// Groups nested deeper than this inside a clause are skipped unread: real
// headers nest two or three, a hostile one could nest until the stack ends.
constexpr int kMaxReceivedNesting = 32;

// A token runs to the end of the text, a tab, a blank (CR and LF of a
// folded header count as blanks) or one of "()[]".
// p moves to the character after the token.
CString ReadReceivedToken(LPCTSTR& p);
// Only digits and dots, exactly three dots, no run of more than three
// digits, ending with a digit.
bool IsIPv4Text(const CString& text);
// Scans a clause from p for its last IPv4 token (empty when none). At the
// top level (terminator 0) p is left at the "by" that ends the clause, or
// at the clause's end; inside a group (terminator ')' or ']') after it.
CString FindIPv4InReceived(LPCTSTR& p, TCHAR terminator = 0);
