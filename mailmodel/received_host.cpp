/*
 * Scans the "from" clause of a Received header for its last IPv4 address and the sending host's
 * name, then breaks both down for comparison. ParseClause recurses into bracketed groups, and its
 * levels share one ClauseState, so a token inside a group can replace what the outer level found.
 * CReceivedHost::Parse derives the host's shape from the result and passes the address text to
 * CIPv4Address::Parse.
 */
#include "mailmodel/received_host.h"

#include "platform/text_scan.h"

namespace {

// A header folded over lines may reach here with its line break still in
// it; CR and LF then separate tokens as the blank after them does.
bool IsTokenEnd(TCHAR c) { return c == 0 || IsBlank(c, BlankRule::kSpaceTabCrLf) || c == L'(' || c == L')' || c == L'[' || c == L']'; }

bool IsAsciiDigit(TCHAR c) { return c >= L'0' && c <= L'9'; }

void SkipBlanks(LPCTSTR& p) {
  while (IsBlank(*p, BlankRule::kSpaceTabCrLf)) ++p;
}

// What the levels of one clause scan share.
struct ClauseState {
  LPCTSTR base = nullptr;  // start of the text, for the host's position
  CString ipv4;
  CString host;
  int hostPos = -1;
  bool takeNext = true;   // the next plain token names the host
  bool prevHelo = false;  // the previous token was HELO or EHLO
};

void TakeHost(ClauseState& st, const CString& name, LPCTSTR at) {
  st.host = name;
  st.hostPos = static_cast<int>(at - st.base);
  st.takeNext = false;
}

// Past a group that is nested too deep to scan: brackets of either kind
// are counted, so the scan resumes after the group's closing one.
void SkipGroup(LPCTSTR& p) {
  // The caller has already stepped past the opening bracket, so counting starts inside one group.
  int level = 1;
  while (*p) {
    TCHAR c = *p++;
    if (c == L'(' || c == L'[') {
      ++level;
    } else if (c == L')' || c == L']') {
      if (--level == 0) return;
    }
  }
}

bool ParseClause(LPCTSTR& p, TCHAR terminator, ClauseState& st, int depth) {
  bool found = false;
  for (;;) {
    SkipBlanks(p);
    if (*p == L'(' || *p == L'[') {
      TCHAR close = (*p == L'(') ? L')' : L']';
      ++p;
      // Groups at depths 1 to 32 are scanned; one at depth 33 is skipped, which bounds the
      // recursion.
      if (depth + 1 > kMaxReceivedNesting) {
        SkipGroup(p);
      } else if (ParseClause(p, close, st, depth + 1)) {
        found = true;
      }
    } else {
      LPCTSTR start = p;
      CString token = ReadReceivedToken(p);
      if (!token.IsEmpty()) {
        bool prevHelo = st.prevHelo;
        st.prevHelo = false;
        // Only the top level ends at "by"; p goes back to the start of the word so that the caller
        // finds it there.
        if (terminator == 0 && token.CompareNoCase(L"by") == 0) {
          p = start;
          return found;
        }
        if (IsIPv4Text(token)) {
          st.ipv4 = token;
          found = true;
          if (prevHelo) TakeHost(st, token, start);
        } else if (token == L"unknown") {
          st.takeNext = true;
        } else if (token == L"HELO" || token == L"EHLO") {
          st.takeNext = true;
          st.prevHelo = true;
        } else if (token.Left(5) == L"helo=") {
          TakeHost(st, token.Mid(5), start + 5);
        } else if (prevHelo || (st.takeNext && st.host.IsEmpty())) {
          TakeHost(st, token, start);
        }
      }
    }
    SkipBlanks(p);
    if (terminator != 0 && *p == terminator) {
      ++p;
      break;
    }
    // A closing bracket of the other kind stays unread, so that an enclosing group waiting for it
    // can still end there.
    if (*p == 0 || *p == L')' || *p == L']') break;
  }
  return found;
}

CString JoinOctets(const CString* parts, int first, int count) {
  CString out;
  for (int i = first; i < first + count; ++i) {
    if (i > first) out += L'.';
    out += parts[i];
  }
  return out;
}

}  // namespace

// Returns an empty token and leaves p in place when p already stands on a blank, a bracket or the
// end.
CString ReadReceivedToken(LPCTSTR& p) {
  LPCTSTR start = p;
  while (!IsTokenEnd(*p)) ++p;
  return CString(start, static_cast<int>(p - start));
}

bool IsIPv4Text(const CString& text) {
  if (text.IsEmpty()) return false;
  int dots = 0;
  int run = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    TCHAR c = text[i];
    if (c == L'.') {
      ++dots;
      run = 0;
    } else if (IsAsciiDigit(c)) {
      if (++run > 3) return false;
    } else {
      return false;
    }
  }
  return dots == 3 && IsAsciiDigit(text[text.GetLength() - 1]);
}

// With a terminator, p must already be past the opening bracket, so the scan starts at depth 1. A
// null p gives an empty text.
CString FindIPv4InReceived(LPCTSTR& p, TCHAR terminator) {
  ClauseState st;
  st.base = p;
  if (p) ParseClause(p, terminator, st, terminator == 0 ? 0 : 1);
  return st.ipv4;
}

// ---------------------------------------------------------------------------

void CIPv4Address::Clear() { *this = CIPv4Address(); }

void CIPv4Address::Parse(const CString& text) {
  Clear();
  CString parts[4];
  LPCTSTR p = text.GetString();
  int count = 0;
  while (count < 4) {
    while (*p == L' ' || *p == L'.') ++p;
    LPCTSTR start = p;
    while (*p && *p != L' ' && *p != L'.') ++p;
    int len = static_cast<int>(p - start);
    if (len < 1 || len > 3) return;
    parts[count++] = CString(start, len);
  }

  // Nothing is stored before all four parts are read, so the early return above leaves the record
  // cleared.
  m_strAddress = text;
  for (int i = 0; i < 4; ++i) {
    m_strOctets[i] = parts[i];
    m_byOctets[i] = static_cast<BYTE>(ReadLeadingInt(parts[i].view(), BlankRule::kNone));
    m_uAddress = (m_uAddress << 8) | m_byOctets[i];
  }
  BYTE a = m_byOctets[0];
  BYTE b = m_byOctets[1];
  int networkOctets = 0;
  if (a < 128) {
    m_nClass = kClassA;
    networkOctets = 1;
  } else if (a < 192) {
    m_nClass = kClassB;
    networkOctets = 2;
  } else if (a < 224) {
    m_nClass = kClassC;
    networkOctets = 3;
  } else if (a < 240) {
    m_nClass = kClassD;
  } else {
    m_nClass = kClassE;
  }
  if (networkOctets > 0) {
    int hostBits = 8 * (4 - networkOctets);
    m_uNetwork = m_uAddress >> hostBits;
    m_uHost = m_uAddress & ((1u << hostBits) - 1u);
    m_strNetwork = JoinOctets(m_strOctets, 0, networkOctets);
    m_strHost = JoinOctets(m_strOctets, networkOctets, 4 - networkOctets);
  } else {
    m_uNetwork = 0;
    m_uHost = m_uAddress;
    m_strHost = m_strAddress;
  }
  m_bPrivate = (a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) ? TRUE : FALSE;
}

int CIPv4Address::GetPrefixLevel(const CIPv4Address& other) const {
  if (m_uAddress == 0 || m_nClass != other.m_nClass || m_uNetwork != other.m_uNetwork) return 0;
  constexpr DWORD kLoopback = 0x7F000001u;
  if (m_uAddress == kLoopback && other.m_uAddress == kLoopback) return 3;
  int level = 0;
  while (level < 4 && m_byOctets[level] == other.m_byOctets[level]) ++level;
  return level;
}

// ---------------------------------------------------------------------------

void CReceivedHost::Clear() {
  // Parse begins with Clear, so the editor's work field has to be carried over to survive a new
  // parse.
  int similarity = m_nSimilarityLevel;
  *this = CReceivedHost();
  m_nSimilarityLevel = similarity;
}

void CReceivedHost::Parse(LPCTSTR text) {
  Clear();
  if (!text) {
    m_Address.Clear();
    return;
  }
  m_strRaw = text;

  ClauseState st;
  st.base = m_strRaw.GetString();
  LPCTSTR p = st.base;
  bool found = ParseClause(p, 0, st, 0);
  m_strIPv4 = st.ipv4;
  m_strHost = st.host;

  if (found && !m_strHost.IsEmpty()) {
    m_nHostPos = st.hostPos;
    m_nHostLen = m_strHost.GetLength();
    CString shape;
    bool meaningful = false;
    for (int i = 0; i < m_strHost.GetLength();) {
      TCHAR c = m_strHost[i];
      // A whole run of digits becomes one '#': "mail12.example.com" gives "mail#.example.com".
      if (IsAsciiDigit(c)) {
        while (IsAsciiDigit(m_strHost[i])) ++i;
        shape += L'#';
        continue;
      }
      if (c != L'.') meaningful = true;
      shape += c;
      ++i;
    }
    if (meaningful) m_strHostShape = shape;
  }
  m_Address.Parse(m_strIPv4);
}

int CReceivedHost::GetSimilarity(const CReceivedHost& other) const {
  if (!m_strRaw.IsEmpty() && m_strRaw == other.m_strRaw) return 4;
  if (!m_strHost.IsEmpty() && m_strHost == other.m_strHost) return 3;
  if (!m_strHostShape.IsEmpty() && m_strHostShape == other.m_strHostShape) return 2;
  return 0;
}
