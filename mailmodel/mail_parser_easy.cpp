/*
 * Rebuilds a mail's multipart structure from its stored lines and reads single header values:
 * types, file names, dates, relays, boundaries. ParseHeaderEasy puts the outer boundary into the
 * mail record, so it has to run before ParseBodyMultiPartEasy unless the record already holds one.
 * The body pass hands each line to ClassifyBodyLine, which moves the shared state: the open
 * statement, the part state and the two boundary lists. A header field can be folded over several
 * lines, so its text is gathered first and parsed when a later line closes it, which
 * GetFinishedStatement reports.
 */
#include "mailmodel/mail_parser_easy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/charset.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/received_host.h"
#include "platform/text_scan.h"

namespace {

// Returns the length of s when only blanks are left, so callers must test the result against the
// length before they read a character there.
int SkipBlanks(const CStringA& s, int pos) {
  while (pos < s.GetLength() && IsBlank(s[pos])) ++pos;
  return pos;
}

// The next parameter of a header value at or after pos (the ";" and blanks
// before it skipped): its name and value, and where it stands
// [start, end). False at the end of the value. pos always moves on, so a
// stray character cannot hold the caller's loop.
bool NextParameter(const CStringA& value, int& pos, CStringA& name, CStringA& paramValue, int& start, int& end) {
  const int n = value.GetLength();
  const int before = pos;
  pos = SkipBlanks(value, pos);
  if (pos < n && value[pos] == ';') ++pos;
  pos = SkipBlanks(value, pos);
  if (pos >= n) return false;
  start = pos;
  name.Empty();
  paramValue.Empty();
  // The separator is not skipped here, so end stops short of the ";". A replacement put over
  // [start, end) then leaves the separators of the header line in place.
  pos = CMailParserEasy::ParseParameter(value, pos, name, paramValue, FALSE);
  end = pos;
  if (pos <= before) ++pos;
  return true;
}

// Only A to Z change, whatever the locale, and a negative char needs no cast as it would for the C
// library's function.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
wchar_t UpperAsciiW(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

CStringA LowerCopy(const CStringA& s) {
  CStringA out = s;
  for (char& c : out.str()) c = LowerAscii(c);
  return out;
}

// An empty string counts as not numeric, so a caller may read digits by position after a true
// result.
bool AllDigits(const CStringA& s) {
  if (s.IsEmpty()) return false;
  for (char c : s.str()) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Years above this are no date a mail can carry; they are taken as unreadable.
constexpr int kMaxMailYear = 9999;

// The hours are a plain magnitude and the sign stands apart; ReadZone multiplies the two. Zones
// with a fraction of an hour cannot be put into this table, only written as digits.
struct ZoneName {
  const char* name;
  int sign;
  int hours;
};

// The zone names of RFC 822 (and UTC, which mailers write as well).
constexpr ZoneName kZoneNames[] = {
    {"JST", +1, 9}, {"GMT", +1, 0}, {"UT", +1, 0},  {"UTC", +1, 0}, {"EDT", -1, 4}, {"EST", -1, 5},
    {"CDT", -1, 5}, {"CST", -1, 6}, {"MDT", -1, 6}, {"MST", -1, 7}, {"PDT", -1, 7}, {"PST", -1, 8},
};

// The index plus one is the month's number. ParseDate compares the whole token and ignores case,
// so "mar" matches and "March" does not.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The zone's offset east of UTC in seconds; false for a token that names
// no zone.
bool ReadZone(const CStringA& token, long long& offset) {
  // The sign applies to hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60) = -12600.
  // Checking length and digits first makes the reads by position below valid.
  if (token.GetLength() == 5 && (token[0] == '+' || token[0] == '-') && AllDigits(token.Mid(1))) {
    const int hours = (token[1] - '0') * 10 + (token[2] - '0');
    const int minutes = (token[3] - '0') * 10 + (token[4] - '0');
    offset = (token[0] == '-' ? -1 : 1) * (hours * 3600LL + minutes * 60LL);
    return true;
  }
  // Names match whole and in any case: "est" gives -1 * 5 * 3600 = -18000. When nothing matches,
  // offset is left untouched and ParseDate falls back to local time.
  for (const ZoneName& zone : kZoneNames) {
    if (token.CompareNoCase(zone.name) == 0) {
      offset = zone.sign * zone.hours * 3600LL;
      return true;
    }
  }
  return false;
}

}  // namespace

// --- construction and the line machine ---------------------------------------------

CMailParserEasy::CMailParserEasy(CMailInfo* mail) : m_pMailInfo(mail) {}

CMailParserEasy::~CMailParserEasy() { m_memDecoded.Free(); }

// Leaves m_bStatementSet alone, unlike SetStatementBody. Two lines in a row that set the same
// statement therefore look like one field still open to GetFinishedStatement, and only the later
// text is parsed.
void CMailParserEasy::SetStatement(int statement) {
  m_nPrevStatement = m_nStatement;
  m_nStatement = statement;
}

// A partState of -1 changes the statement only and keeps the part state. The flag set at the end
// lets GetFinishedStatement tell a second field of the same kind from a continuation of the first,
// since both leave the previous and current statement equal.
void CMailParserEasy::SetStatementBody(int statement, int partState) {
  m_nPrevStatement = m_nStatement;
  m_nStatement = statement;
  if (partState != -1) {
    m_nPrevPartState = m_nPartState;
    m_nPartState = partState;
    // The line that sets the state counts as its first. CMailParser's DetermineState counts on
    // from here, and leaves a count of 0 alone.
    m_nPartStateLines = 1;
  }
  m_bStatementSet = TRUE;
}

// Names the field that the last state change closed, or STATEMENT_NULL when none was. Example:
// Content-Type is open and a folded line sets previous = current, so the result is NULL; the next
// field shifts Content-Type into previous and it is returned. The call uses up the flag, so it
// belongs exactly once after each step of the state.
int CMailParserEasy::GetFinishedStatement() {
  const int finished = (m_nPrevStatement == m_nStatement && !m_bStatementSet) ? STATEMENT_NULL : m_nPrevStatement;
  m_bStatementSet = FALSE;
  return finished;
}

// STATEMENT_ALL_MULTIPART_AFTER is not covered, although such a line ends a part as well: callers
// that close parts test for it separately. STATEMENT_BOUNDARY_END_START is both an end and a
// start.
BOOL CMailParserEasy::IsBoundaryEnd() const {
  return (m_nStatement == STATEMENT_BOUNDARY_END_START || m_nStatement == STATEMENT_BOUNDARY_END) ? TRUE : FALSE;
}

BOOL CMailParserEasy::IsBoundaryLine() const {
  return (m_nStatement == STATEMENT_BOUNDARY_START || IsBoundaryEnd()) ? TRUE : FALSE;
}

BOOL CMailParserEasy::IsBoundaryStart() const {
  return (m_nStatement == STATEMENT_BOUNDARY_START || m_nStatement == STATEMENT_BOUNDARY_END_START) ? TRUE : FALSE;
}

// A state of -1 stands for the current part state. The result is a string literal, so nobody has
// to free it and it can go straight into a log call.
const char* CMailParserEasy::GetPartStateName(int state) const {
  if (state == -1) state = m_nPartState;
  switch (state) {
    case MULTIPART_PART_HEADER: return "MP_PART_HEADER";
    case MULTIPART_PART_HEADER_END: return "MP_PART_HEADER_END";
    case MULTIPART_PART_BODY: return "MP_PART_BODY";
    case MULTIPART_PART_BODY_END: return "MP_PART_BODY_END";
    default: return "NULL";
  }
}

// --- field parsers and tests ------------------------------------------------------------

BOOL CMailParserEasy::MatchHeaderName(const CStringA& line, const char* name, int& valueOffset, BOOL skipOneBlank) {
  return MatchHeaderName(line.view(), name, valueOffset, skipOneBlank);
}

// Matches a prefix without regard to ASCII case, so name has to include its colon. On success
// valueOffset is the first non-blank after the name, counted from the start of the line:
// "Content-Type:  text/plain" gives 13 + 2 = 15. It equals the line's length when the value is
// empty, and is not written on failure.
BOOL CMailParserEasy::MatchHeaderName(std::string_view line, const char* name, int& valueOffset, BOOL skipOneBlank) {
  size_t start = 0;
  if (skipOneBlank && !line.empty() && IsBlank(line[0])) start = 1;
  const size_t n = std::strlen(name);
  // The subtraction cannot wrap: start is 1 only when the line has at least one character.
  if (line.size() - start < n) return FALSE;
  for (size_t i = 0; i < n; ++i) {
    if (UpperAscii(line[start + i]) != UpperAscii(name[i])) return FALSE;
  }
  size_t pos = start + n;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  valueOffset = static_cast<int>(pos);
  return TRUE;
}

// The same match on a wide line. The offset counts wchar_t units, so it may only be applied to
// this line and not to a narrow copy of it.
BOOL CMailParserEasy::MatchHeaderName(const CString& line, const wchar_t* name, int& valueOffset, BOOL skipOneBlank) {
  int start = 0;
  if (skipOneBlank && line.GetLength() > 0 && (line[0] == L' ' || line[0] == L'\t')) start = 1;
  const int n = static_cast<int>(std::wcslen(name));
  if (line.GetLength() - start < n) return FALSE;
  for (int i = 0; i < n; ++i) {
    if (UpperAsciiW(line[start + i]) != UpperAsciiW(name[i])) return FALSE;
  }
  int pos = start + n;
  while (pos < line.GetLength() && (line[pos] == L' ' || line[pos] == L'\t')) ++pos;
  valueOffset = pos;
  return TRUE;
}

int CMailParserEasy::FindBoundary(const CStringA& line, const CStringListA& list) {
  return FindBoundary(line.view(), list);
}

// The whole line must equal the entry, byte for byte and in the same case. New levels go to the
// head of the list, so the index is also the number of inner levels still open: with "--in" inside
// "--out", the line "--out" gives 1. The pop routines rely on this meaning.
int CMailParserEasy::FindBoundary(std::string_view line, const CStringListA& list) {
  int index = 0;
  for (const CStringA& entry : list) {
    if (entry.view() == line) return index;
    ++index;
  }
  return -1;
}

int CMailParserEasy::FindBoundary(const CString& line, const CStringListA& list) {
  // With no boundary known the line is not converted, which spares a narrow copy per line.
  if (list.IsEmpty()) return -1;
  return FindBoundary(CStringA(line), list);
}

// Reads one name=value pair and returns the position behind it. For charset="utf-8"; x=y it gives
// the name charset and the value utf-8 without quotes, and stops at the ";" unless skipSeparator
// is set. Both outputs are emptied first, so a name without "=" comes back with an empty value.
int CMailParserEasy::ParseParameter(const CStringA& text, int pos, CStringA& name, CStringA& value,
                                    BOOL skipSeparator) {
  name.Empty();
  value.Empty();
  const int n = text.GetLength();
  // A negative position is read as the start of the text.
  pos = SkipBlanks(text, std::max(pos, 0));
  if (pos < n && text[pos] != '=') {
    const int begin = pos;
    while (pos < n && !IsBlank(text[pos]) && text[pos] != '=') ++pos;
    name = text.Mid(begin, pos - begin);
    if (pos >= n) return pos;
  }
  pos = SkipBlanks(text, pos);
  if (pos >= n || text[pos] != '=') return pos;
  pos = SkipBlanks(text, pos + 1);
  // An equals sign left quoted-printable-encoded by the sender: =3D"...".
  if (pos + 2 < n && text[pos] == '3' && text[pos + 1] == 'D' && text[pos + 2] == '"') pos += 2;
  // Inside quotes blanks and ";" belong to the value, so name="a; b.txt" stays whole. A quote that
  // is never closed takes the rest of the text, and pos then stays at the end instead of stepping
  // past it.
  if (pos < n && text[pos] == '"') {
    const int begin = ++pos;
    while (pos < n && text[pos] != '"') ++pos;
    value = text.Mid(begin, pos - begin);
    if (pos < n) ++pos;
  } else if (pos < n && text[pos] != ';') {
    const int begin = pos;
    while (pos < n && !IsBlank(text[pos]) && text[pos] != ';') ++pos;
    value = text.Mid(begin, pos - begin);
  }
  // Moves past one ";" and the blanks around it, so the caller stands on the next parameter's
  // first character.
  if (skipSeparator) {
    pos = SkipBlanks(text, pos);
    if (pos < n && text[pos] == ';') ++pos;
    pos = SkipBlanks(text, pos);
  }
  return pos;
}

// Type and subtype come back in lower case, which lets callers compare them with plain equality.
// Parameter values keep their case, because a boundary must later match its lines exactly. All
// outputs are emptied first, and for a repeated parameter the last one counts.
void CMailParserEasy::ParseContentType(const CStringA& value, CStringA& type, CStringA& subType, CStringA& charset,
                                       CStringA& boundary, CString& name, CMailHeaderRange* range) {
  type.Empty();
  subType.Empty();
  charset.Empty();
  boundary.Empty();
  name.Empty();
  const int n = value.GetLength();
  int pos = SkipBlanks(value, 0);
  // A type without subtype ends at its ";" too: "text; name=x" is "text".
  while (pos < n && !IsBlank(value[pos]) && value[pos] != '/' && value[pos] != ';') {
    type += LowerAscii(value[pos++]);
  }
  pos = SkipBlanks(value, pos);
  // Without a "/" the parameters are not read: subtype, charset, boundary and name stay empty.
  if (pos >= n || value[pos] != '/') return;
  ++pos;
  while (pos < n && !IsBlank(value[pos]) && value[pos] != ';') subType += LowerAscii(value[pos++]);
  pos = SkipBlanks(value, pos);
  if (pos < n && value[pos] == ';') ++pos;
  int start = 0, end = 0;
  CStringA paramName, paramValue;
  while (NextParameter(value, pos, paramName, paramValue, start, end)) {
    paramName = LowerCopy(paramName);
    if (paramName == "charset") {
      charset = paramValue;
    } else if (paramName == "boundary") {
      boundary = paramValue;
    } else if (paramName == "name") {
      const int encoding = DecodeMimeHeader(name, paramValue);
      // Raw text is tried only when the MIME decoding reported no encoding and also left the name
      // empty.
      if (encoding == 0 && name.IsEmpty()) {
        DecodeLine(name, paramValue, 0, true, 0);
        DecodeLine(name, nullptr, 0, true, 0);
      }
      // Only a name that was really encoded needs a readable replacement in the shown header.
      // start and end are offsets into the joined value, and FindLine turns them into the line and
      // column the caller's range works with.
      if (range && encoding != 0) {
        range->FindLine(start, range->m_nStartLine, range->m_nStartColumn);
        range->FindLine(end, range->m_nEndLine, range->m_nEndColumn);
        range->m_strReplacement = L"name=\"" + name + L"\"";
      }
    }
  }
}

// The type keeps the case it was written in, so it has to be compared without regard to case, as
// IsAttachment does. A name can come as a plain filename or as "filename*" pieces; the pieces are
// applied after the loop and so win, wherever the plain one stands.
void CMailParserEasy::ParseContentDisposition(const CStringA& value, CStringA& type, CString& fileName,
                                              CMailHeaderRange* range) {
  type.Empty();
  fileName.Empty();
  const int n = value.GetLength();
  int pos = SkipBlanks(value, 0);
  const int typeBegin = pos;
  while (pos < n && !IsBlank(value[pos]) && value[pos] != ';') ++pos;
  type = value.Mid(typeBegin, pos - typeBegin);
  pos = SkipBlanks(value, pos);
  if (pos < n && value[pos] == ';') ++pos;

  // State that outlives one parameter: the pieces' bytes are joined before any conversion to wide
  // text, because a multi-byte character may be split between two pieces. The code page is handed
  // to each call in turn, so what one piece sets holds for the next.
  CStringA pieces;
  UINT piecesCodePage = 0;
  bool anyPiece = false;
  int piecesStart = -1;
  int piecesEnd = -1;
  int start = 0, end = 0;
  CStringA paramName, paramValue;
  while (NextParameter(value, pos, paramName, paramValue, start, end)) {
    const CStringA lower = LowerCopy(paramName);
    if (lower.Left(8) != "filename") continue;
    // The ninth character tells the forms apart: "filename*", "filename*0" and "filename*1*" all
    // have "*" there. Pieces are joined in the order they stand in the header; their numbers do
    // not reorder them.
    if (lower.GetLength() >= 9 && lower[8] == '*') {
      pieces += DecodeRfc2231Value(lower.view(), paramValue.view(), piecesCodePage);
      // The range runs from the start of the first piece to the end of the last, so that one
      // replacement stands in for all of them.
      if (!anyPiece) piecesStart = start;
      piecesEnd = end;
      anyPiece = true;
    } else if (lower == "filename") {
      fileName.Empty();
      const int encoding = DecodeLine(fileName, paramValue, 0, true, 0);
      DecodeLine(fileName, nullptr, 0, true, 0);
      if (range && encoding != 0) {
        range->FindLine(start, range->m_nStartLine, range->m_nStartColumn);
        range->FindLine(end, range->m_nEndLine, range->m_nEndColumn);
        range->m_strReplacement = L"filename=\"" + fileName + L"\"";
      }
    }
  }
  if (anyPiece && !pieces.IsEmpty()) {
    // Pieces without a charset (plain RFC 2231 continuations) are still the
    // name: they are read as ANSI text rather than dropped.
    CharsetToWide(fileName, pieces.view(), piecesCodePage != 0 ? piecesCodePage : kCodePageShiftJis);
    // Here the range is filled whether or not a charset was given: even plain pieces have to be
    // merged into a single filename for display.
    if (range) {
      range->FindLine(piecesStart, range->m_nStartLine, range->m_nStartColumn);
      range->FindLine(piecesEnd, range->m_nEndLine, range->m_nEndColumn);
      range->m_strReplacement = L"filename=\"" + fileName + L"\"";
    }
  }
}

// Takes the id without its angle brackets: "<a@b> note" gives "a@b". The brackets are optional,
// and a blank ends the id as well as a ">".
void CMailParserEasy::ParseMessageId(const CStringA& value, CStringA& id) {
  const int n = value.GetLength();
  int pos = SkipBlanks(value, 0);
  if (pos < n && value[pos] == '<') ++pos;
  const int begin = pos;
  while (pos < n && !IsBlank(value[pos]) && value[pos] != '>') ++pos;
  id = value.Mid(begin, pos - begin);
}

// Takes the first word up to a blank, so "base64 (comment)" gives "base64". A value of blanks only
// gives an empty token.
void CMailParserEasy::ParseToken(const CStringA& value, CStringA& token) {
  const int n = value.GetLength();
  int pos = SkipBlanks(value, 0);
  const int begin = pos;
  while (pos < n && !IsBlank(value[pos])) ++pos;
  token = value.Mid(begin, pos - begin);
}

// Reads a date by the position of its tokens and replaces fields out of range by defaults instead
// of refusing the date. time is set to 0 first and dateText is written only at the very end, so
// after an early return time is 0 and dateText still holds what the caller passed in.
void CMailParserEasy::ParseDate(const CStringA& text, CTime& time, CStringA& dateText) {
  time = CTime(0);
  CStringA t = text;
  t.TrimLeft();
  if (t.Left(5) == "Date:") {
    t = t.Mid(5);
    t.TrimLeft();
  }
  // "Mon, 02 Jan 2006 15:04:05 -0700" splits into Mon, 02, Jan, 2006, 15, 04, 05 and -0700. These
  // eight are the longest form the code reads, so splitting stops there.
  std::vector<CStringA> tokens;
  {
    const int n = t.GetLength();
    int pos = 0;
    auto isSeparator = [](char c) { return c == ')' || c == ',' || c == ' ' || c == ':'; };
    while (pos < n && tokens.size() < 8) {
      while (pos < n && isSeparator(t[pos])) ++pos;
      if (pos >= n) break;
      const int begin = pos;
      while (pos < n && !isSeparator(t[pos])) ++pos;
      tokens.push_back(t.Mid(begin, pos - begin));
    }
  }
  // A missing token reads as empty, so the field reads below need no length checks of their own.
  auto token = [&tokens](size_t i) { return i < tokens.size() ? tokens[i] : CStringA(); };
  size_t at = 0;
  // A first token that does not begin with a digit is the weekday and moves every later position
  // by one. Tokens are never empty, so reading the first character is valid.
  if (!tokens.empty() && !(tokens[0][0] >= '0' && tokens[0][0] <= '9')) at = 1;

  int day = ReadLeadingInt(token(at).view(), BlankRule::kCSpace);
  // The day is not checked against the month. The conversion below carries the excess over: 31 Feb
  // 2023 becomes 3 Mar 2023.
  if (day < 1 || day > 31) day = 1;
  int month = 1;
  const CStringA monthName = token(at + 1);
  for (int m = 0; m < 12; ++m) {
    // A name that matches none leaves the month at January.
    if (monthName.CompareNoCase(kMonthNames[m]) == 0) month = m + 1;
  }
  // A missing or non-numeric year reads as 0 and so ends up as 2000.
  long long year = std::atoll(token(at + 2).GetString());
  // Two-digit years as RFC 5322 reads them: 00-49 this century, 50-99 the last.
  if (year < 50) {
    year += 2000;
  } else if (year < 100) {
    year += 1900;
  } else if (year < 1900) {
    // Covers 100 to 1899, years written as an offset from 1900: 124 becomes 2024.
    year += 1900;
  }
  // Years from 1900 to 1969 are raised to 1970. The test for a failed conversion below depends on
  // this lower bound.
  if (year < 1970) year = 1970;
  if (year > kMaxMailYear) return;
  int hour = ReadLeadingInt(token(at + 3).view(), BlankRule::kCSpace);
  if (hour < 0 || hour > 23) hour = 0;
  int minute = ReadLeadingInt(token(at + 4).view(), BlankRule::kCSpace);
  if (minute < 0 || minute > 59) minute = 0;
  // Seconds are optional: a zone in their place is the zone.
  CStringA secondText = token(at + 5);
  CStringA zoneText = token(at + 6);
  // In "2 Jan 2006 15:04 +0900" the sixth token is "+0900". It does not begin with a digit, so it
  // moves to the zone and the seconds become 0.
  if (!secondText.IsEmpty() && !(secondText[0] >= '0' && secondText[0] <= '9')) {
    zoneText = secondText;
    secondText.Empty();
  }
  int second = ReadLeadingInt(secondText.view(), BlankRule::kCSpace);
  // A leap second written as 60 is out of this range too and becomes 0.
  if (second < 0 || second > 59) second = 0;

  struct tm fields {};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  long long offset = 0;
  long long instant = 0;
  if (ReadZone(zoneText, offset)) {
    // With the year at 1970 or later, -1 can only mean failure.
    const time_t utc = timegm(&fields);
    if (utc == static_cast<time_t>(-1)) return;
    // The offset counts east of UTC and is therefore subtracted: 15:00 +0900 is 06:00 UTC.
    instant = static_cast<long long>(utc) - offset;
  } else {
    // No zone: the fields are read as local time, daylight saving decided
    // by the system.
    fields.tm_isdst = -1;
    const time_t local = mktime(&fields);
    if (local == static_cast<time_t>(-1)) return;
    instant = static_cast<long long>(local);
  }
  time = CTime(instant);
  dateText = CStringA(time.Format(MailModelHost().GetSettings().strMailDateFormat));
}

// Each relay puts its Received line on top, so the last value is nearest the sender and the first
// is the newest. The host comes from the oldest line that yields an address, the time from the
// newest line. host is always reset; time and dateText keep the caller's values when there is no
// line or no ";" in the newest one.
void CMailParserEasy::ParseReceived(const std::vector<CStringA>& values, CString& host, CTime& time,
                                    CStringA& dateText) {
  host.Empty();
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    // The search for "from " needs one case, and host is cut from this copy, so it comes back in
    // lower case.
    const CString lower = CString(LowerCopy(*it));
    const int from = lower.Find(L"from ");
    if (from < 0) continue;
    int start = from + 5;
    while (start < lower.GetLength() && (lower[start] == L' ' || lower[start] == L'\t')) ++start;
    LPCTSTR begin = lower.GetString() + start;
    LPCTSTR p = begin;
    const CString address = FindIPv4InReceived(p, 0);
    if (address.IsEmpty()) continue;
    // FindIPv4InReceived moves p along the text, and the host is what lies between "from " and the
    // place where p then stands. Start and length both refer to the lower-case copy.
    host = lower.Mid(start, static_cast<int>(p - begin));
    host.Trim();
    break;
  }
  if (values.empty()) return;
  const CStringA& newest = values.front();
  // The date follows the last ";", since comments earlier in the line may contain one too.
  const int semicolon = newest.ReverseFind(';');
  if (semicolon < 0) return;
  ParseDate(newest.Mid(semicolon + 1), time, dateText);
}

// The first value wins, so a repeated header field does not replace what an earlier one set. TRUE
// means the target was open, even when the value stored is itself empty.
BOOL CMailParserEasy::SetIfEmpty(CString& target, const CStringA& value) {
  if (!target.IsEmpty()) return FALSE;
  target = CString(value);
  return TRUE;
}

BOOL CMailParserEasy::SetIfZero(int& target, int value) {
  if (target != 0) return FALSE;
  target = value;
  return TRUE;
}

// Zero stands for "not set yet", so storing a code page of 0 leaves the target open for a later
// field.
BOOL CMailParserEasy::SetIfZero(UINT& target, UINT value) {
  if (target != 0) return FALSE;
  target = value;
  return TRUE;
}

// Replaces a name that is missing or is a cut-off beginning of the other: "rep" gives way to
// "report.txt". "a.txt" stays when the other is "b.txt", and an equal name changes nothing.
void CMailParserEasy::ChooseFileName(CString& fileName, const CString& name) {
  if (fileName.IsEmpty() || (fileName.GetLength() < name.GetLength() && name.Left(fileName.GetLength()) == fileName)) {
    fileName = name;
  }
}

BOOL CMailParserEasy::IsAttachment(const CMultiPartInfo& part) {
  // Disposition types are case-insensitive (RFC 2183): "ATTACHMENT" must not
  // hide a file from the attachment list and its warnings.
  if (part.m_strDisposition.CompareNoCase(L"attachment") == 0) return TRUE;
  // Parts marked inline count as attachments only when they are PDFs or images. Inline text is
  // left to be shown as body text, and a part without any disposition is no attachment by this
  // test.
  if (part.m_strDisposition.CompareNoCase(L"inline") == 0 &&
      (part.m_strContentSubType == L"pdf" || part.m_strContentType == L"image")) {
    return TRUE;
  }
  return FALSE;
}

// An empty line is blank as well.
BOOL CMailParserEasy::IsBlankLine(const CStringA& line) {
  for (char c : line.str()) {
    // The cast keeps bytes past 0x7F from turning into negative values, which would be wrong
    // character codes for the test.
    if (!IsBlank(static_cast<unsigned char>(c), BlankRule::kCSpace)) return FALSE;
  }
  return TRUE;
}

BOOL CMailParserEasy::IsBlankLine(const CString& line) {
  for (wchar_t c : line.str()) {
    if (!IsBlank(static_cast<unsigned>(c), BlankRule::kCSpace)) return FALSE;
  }
  return TRUE;
}

// --- easy parse of a stored record -----------------------------------------------------------

void CMailParserEasy::ParseHeaderEasy(const CMailLines& headerLines) {
  CMailInfo& mail = *m_pMailInfo;
  m_strAccount = mail.m_pMailAccount ? CStringA(mail.m_pMailAccount->m_strMailAddress) : CStringA();
  m_strUID = CStringA(mail.m_strUIDL);
  EntryTrace("> CMailParserEasy::ParseHeaderEasy(StringArray(n=%d), MailAccount=%s, UID=%s)...",
             static_cast<int>(headerLines.GetSize()), m_strAccount, m_strUID);
  CStringA contentType;
  CStringA encoding;
  const INT_PTR n = headerLines.GetSize();
  // Runs one step past the last line with an empty one: a field is parsed only when a following
  // line closes it, so the last field would otherwise be lost.
  for (INT_PTR i = 0; i <= n; ++i) {
    const CStringA line = i < n ? CStringA(headerLines[i]) : CStringA();
    int offset = 0;
    // A folded line belongs to the open field. Making the previous statement equal to the current
    // one tells GetFinishedStatement that the field goes on.
    if (line.GetLength() > 0 && IsBlank(line[0]) && m_nStatement != STATEMENT_NULL) {
      const CStringA rest = line.Mid(SkipBlanks(line, 0));
      if (m_nStatement == STATEMENT_CONTENT_TYPE) contentType += rest;
      if (m_nStatement == STATEMENT_CONTENT_TRANSFER_ENCODING) encoding += " " + rest;
      m_nPrevStatement = m_nStatement;
    } else if (MatchHeaderName(line, "Content-Type:", offset)) {
      contentType = line.Mid(offset);
      SetStatement(STATEMENT_CONTENT_TYPE);
    } else if (MatchHeaderName(line, "Content-Transfer-Encoding:", offset)) {
      encoding = line.Mid(offset);
      SetStatement(STATEMENT_CONTENT_TRANSFER_ENCODING);
    } else {
      // Any other header line closes the open field, which the call below then reports.
      SetStatement(STATEMENT_NULL);
    }
    const int finished = GetFinishedStatement();
    if (finished == STATEMENT_CONTENT_TYPE) {
      CStringA type, subType, charset, boundary;
      ParseContentType(contentType, type, subType, charset, boundary, m_strName);
      if (type == "multipart") {
        mail.m_bMultiPart = TRUE;
        if (!boundary.IsEmpty()) {
          // Stored as the complete lines the body will contain, since FindBoundary compares whole
          // lines: the boundary "abc" gives "--abc" and "--abc--". Values already in the record
          // are kept.
          if (mail.Extras().m_strBoundary.IsEmpty()) mail.EditExtras().m_strBoundary = "--" + boundary;
          if (mail.Extras().m_strBoundaryEnd.IsEmpty()) mail.EditExtras().m_strBoundaryEnd = "--" + boundary + "--";
        }
      }
    } else if (finished == STATEMENT_CONTENT_TRANSFER_ENCODING) {
      CStringA token;
      ParseToken(encoding, token);
      SetIfEmpty(mail.m_strEncoding, token);
    }
  }
  // No header field may stay open into the body, where an open field would keep boundary lines
  // from being recognised.
  m_nStatement = m_nPrevStatement = STATEMENT_NULL;
  EntryTrace("< CMailParserEasy::ParseHeaderEasy()...return");
}

// Both lists grow together at the head, so the innermost level has index 0 in each.
void CMailParserEasy::PushBoundary(const CStringA& boundary) {
  strBoundaryList.AddHead("--" + boundary);
  strBoundaryEndList.AddHead("--" + boundary + "--");
}

// Closes e + 1 levels, the innermost first. An end boundary found at index e closes the e levels
// inside it and its own, while a start boundary at index f passes f - 1, so its own level stays
// open at the head. Without emptyWhenNone, m_strCurrentBoundary keeps its last value once no level
// is left.
void CMailParserEasy::PopBoundaryLevels(int e, bool emptyWhenNone) {
  for (int k = 0; k <= e; ++k) {
    if (!strBoundaryList.IsEmpty()) strBoundaryList.RemoveHead();
    if (!strBoundaryEndList.IsEmpty()) strBoundaryEndList.RemoveHead();
    // Counted down even when the lists are already empty, so the level can go below zero;
    // ClassifyBodyLine reads a negative level as no level open.
    --nCurrentMultiPartLevel;
    if (!strBoundaryList.IsEmpty()) {
      m_strCurrentBoundary = CString(strBoundaryList.GetHead());
    } else if (emptyWhenNone) {
      m_strCurrentBoundary.Empty();
    }
  }
}

bool CMailParserEasy::IsKnownBoundary(const CString& line) const {
  return FindBoundary(line, strBoundaryList) >= 0 || FindBoundary(line, strBoundaryEndList) >= 0;
}

// The state changes first: that shifts the last open field into the previous statement, where
// ProcPartHeaderEasy finds it and stores it in the part. With walk set only the state moves.
void CMailParserEasy::EndPartHeader(CMultiPartInfo* current, bool walk) {
  SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER_END);
  if (!walk) ProcPartHeaderEasy(current);
}

// Decides what one line is from the state the lines before it left; the first test that fits wins,
// so their order matters. With walk set the state, the lists and the raw field texts still change,
// but no field is parsed into a part here, and so no nested boundary is pushed here either.
void CMailParserEasy::ClassifyBodyLine(const CString& line, CMultiPartInfo* current, bool walk, bool& firstLine) {
  const int f = FindBoundary(line, strBoundaryList);
  const int e = f == -1 ? FindBoundary(line, strBoundaryEndList) : -1;
  const int statement = m_nStatement;

  // firstLine stays true until a start boundary is met, so it marks all the text before the first
  // part and not just line one.
  if (statement == STATEMENT_NULL && firstLine && f == -1) {
    SetStatementBody(STATEMENT_ALL_MULTIPART_BEFORE, -1);
    return;
  }
  // An empty line ends the header only after at least one header line. One that directly follows
  // the boundary leaves the header open.
  if (m_nPartState == MULTIPART_PART_HEADER && line.IsEmpty() && current && current->m_nHeaderLineCount >= 1) {
    EndPartHeader(current, walk);
    return;
  }
  // This line follows the empty line and is the first of the body. Only a start boundary passes on
  // to the tests below; an end boundary here is taken as a body line, which the caller allows for
  // when it is the mail's last line.
  if (m_nPartState == MULTIPART_PART_HEADER_END && f == -1) {
    SetStatementBody(STATEMENT_NULL, MULTIPART_PART_BODY);
    return;
  }
  // While a header field is open its statement is none of these, and a boundary line is then not
  // taken as a boundary.
  const bool openStatement = statement == STATEMENT_NULL || statement == STATEMENT_ALL_MULTIPART_BEFORE ||
                             statement == STATEMENT_BOUNDARY_END;
  if (f > 0 && openStatement) {
    // The next part of an outer level while inner levels are still open
    // (their end boundaries are missing): the inner levels close here, as
    // the outer end boundary would close them, and as the parse on arrival
    // closed them. Read as an ordinary line it would hide the parts after
    // it (an attachment among them) inside the part before it.
    SysTrace("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (%d level skipped)", f);
    // With f = 1 a single level is popped. The line's own boundary is then the head and the
    // current one, so the test below reads the line as the end of one part and the start of the
    // next on the outer level.
    PopBoundaryLevels(f - 1, walk);
  }
  if (openStatement && f >= 0) {
    // The current boundary again means the next part on the same level. A different known boundary
    // opens a level of its own, which happens for the mail's first part and for the first part
    // inside a nested multipart.
    if (line == m_strCurrentBoundary) {
      SetStatementBody(STATEMENT_BOUNDARY_END_START, MULTIPART_PART_HEADER);
      if (!walk) {
        m_strBoundaryMessage = CStringA(FormatA("ParseBodyMultiPart: Boundary(level=%d) End&Start: %s",
                                                nCurrentMultiPartLevel, line));
      }
    } else {
      SetStatementBody(STATEMENT_BOUNDARY_START, MULTIPART_PART_HEADER);
      ++nCurrentMultiPartLevel;
      m_strCurrentBoundary = line;
      if (!walk) SysTrace("ParseBodyMultiPart: Boundary(level=%d) Start:     %s", nCurrentMultiPartLevel, line);
    }
    firstLine = false;
    return;
  }
  // An end boundary is recognised after another one too: the end of an
  // outer level right after the end of an inner one closes that level, so
  // its boundary cannot start parts afterwards.
  if ((statement == STATEMENT_NULL || statement == STATEMENT_BOUNDARY_END) && e >= 0) {
    // A negative level means the end boundary came with no level open. The part state is the same
    // in both cases.
    SetStatementBody(nCurrentMultiPartLevel < 0 ? STATEMENT_ALL_MULTIPART_AFTER : STATEMENT_BOUNDARY_END,
                     MULTIPART_PART_BODY_END);
    if (!walk) {
      m_strBoundaryMessage =
          CStringA(FormatA("ParseBodyMultiPart: Boundary(level=%d) End:       %s", nCurrentMultiPartLevel, line));
    }
    if (e > 0) SysTrace("*** ILLEGAL MULTIPART STRUCTURE! no corresponding boundary end (%d level skipped)", e);
    // Comes after the message is made, so the log names the level being closed and not the one
    // outside it.
    PopBoundaryLevels(e, walk);
    return;
  }
  if (m_nPartState == MULTIPART_PART_HEADER) {
    if (!IsBoundaryLine() && !line.IsEmpty() && current) ++current->m_nHeaderLineCount;
    if (line.IsEmpty() && current && current->m_nHeaderLineCount >= 1) {
      EndPartHeader(current, walk);
      return;
    }
    // The folded line is added with its leading blanks, which the field parsers skip. Equal
    // previous and current statements keep the field from being reported as finished.
    if (line.GetLength() > 0 && (line[0] == L' ' || line[0] == L'\t') && m_nStatement != STATEMENT_NULL) {
      m_nPrevStatement = m_nStatement;
      const CStringA narrow(line);
      switch (m_nStatement) {
        case STATEMENT_CONTENT_TYPE: m_strPartContentType += narrow; break;
        case STATEMENT_CONTENT_TRANSFER_ENCODING: m_strPartEncodingText += narrow; break;
        case STATEMENT_CONTENT_DISPOSITION: m_strPartDisposition += narrow; break;
        case STATEMENT_CONTENT_DESCRIPTION: m_strPartDescription += narrow; break;
        case STATEMENT_CONTENT_ID: m_strPartContentIDText += narrow; break;
        case STATEMENT_CONTENT_LOCATION: m_strPartLocation += narrow; break;
        default: break;
      }
      return;
    }
    // The fields the parse on arrival knows. Description, Location and
    // MIME-Version change nothing, but while one of them is open a boundary
    // line is a header line there, so it must be one here as well.
    struct Field {
      const wchar_t* name;
      int statement;
      // Where the field's raw text is gathered; null for a field that only has to hold its
      // statement open.
      CStringA* value;
    };
    const Field fields[] = {
        {L"Content-Type:", STATEMENT_CONTENT_TYPE, &m_strPartContentType},
        {L"Content-Transfer-Encoding:", STATEMENT_CONTENT_TRANSFER_ENCODING, &m_strPartEncodingText},
        {L"Content-Disposition:", STATEMENT_CONTENT_DISPOSITION, &m_strPartDisposition},
        {L"Content-Description:", STATEMENT_CONTENT_DESCRIPTION, &m_strPartDescription},
        {L"Content-ID:", STATEMENT_CONTENT_ID, &m_strPartContentIDText},
        {L"Content-Location:", STATEMENT_CONTENT_LOCATION, &m_strPartLocation},
        {L"Mime-Version:", STATEMENT_MIME_VERSION, nullptr},
    };
    for (const Field& field : fields) {
      int offset = 0;
      if (!MatchHeaderName(line, field.name, offset)) continue;
      SetStatementBody(field.statement, -1);
      // Must run before the new text is stored: it parses the field that just ended from its own
      // buffer. With two Content-Type lines in a row both use the same buffer, and the first would
      // be overwritten before it was read.
      if (!walk) ProcPartHeaderEasy(current);
      if (field.value) *field.value = CStringA(line.Mid(offset));
      return;
    }
    // An empty line, a stray continuation or a line that begins with "-"
    // leaves the open field open, as on arrival: a boundary right after a
    // field line stays a header line until a line of some other field.
    if (!line.IsEmpty() && line[0] != L' ' && line[0] != L'\t' && line[0] != L'-') {
      SetStatementBody(STATEMENT_NULL, -1);
    }
    // When the line above closed a field, this stores it in the part; while a field is still open
    // nothing is finished and the call changes nothing in the part.
    if (!walk) ProcPartHeaderEasy(current);
    return;
  }
  if (m_nPartState == MULTIPART_PART_HEADER_END) {
    SetStatementBody(STATEMENT_NULL, MULTIPART_PART_BODY);
    if (!walk) ProcPartHeaderEasy(current);
  }
}

void CMailParserEasy::ClassifyPartAtHeaderEnd(CMultiPartInfo& part, int nextLine, bool updateMail) {
  CMailInfo& mail = *m_pMailInfo;
  CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
  // nextLine is the index of the line after the empty one, where the body begins.
  part.m_nBodyLineIdx = nextLine;
  if (part.m_strContentType == L"text") {
    part.m_bText = TRUE;
    part.m_bBlankBody = TRUE;
    if (updateMail && part.m_strContentSubType == L"plain" && !mail.m_bTextPlain) {
      mail.m_bTextPlain = TRUE;
      // The part is not in the array yet. Its index will be the current size, because parts are
      // added one at a time in the order they end. If the part is dropped instead, this index has
      // to be taken back.
      parts.m_nTextPartIndex = static_cast<int>(parts.GetSize());
    }
    // Only the mail's first HTML part gets the flag and the index; later ones stay ordinary text
    // parts.
    if (updateMail && part.m_strContentSubType == L"html" && !mail.m_bTextHtml) {
      part.m_bTextHtml = TRUE;
      mail.m_bTextHtml = TRUE;
      parts.m_nHtmlPartIndex = static_cast<int>(parts.GetSize());
    }
  }
  if (part.m_strContentType == L"image") part.m_bImage = TRUE;
  if (IsAttachment(part)) part.m_bAttachment = TRUE;
  // An embedded message is an attachment whatever its disposition: the
  // parse on arrival listed it among the mail's attachments, and shown
  // again it must not turn into a part whose raw lines are its text.
  if (part.m_strContentType == L"message" &&
      (part.m_strContentSubType == L"rfc822" || part.m_strContentSubType == L"global")) {
    part.m_bAttachment = TRUE;
  }
}

// Text parts keep each line with its break, while other parts keep the bare lines, as encoded data
// needs no breaks. Lines have to arrive in order, each once, after ClassifyPartAtHeaderEnd has set
// m_nBodyLineIdx.
void CMailParserEasy::CountBodyLine(CMultiPartInfo& part, const CString& line, int lineIndex) {
  const bool blank = IsBlankLine(line) != FALSE;
  if (!blank) part.m_bBlankBody = FALSE;
  // Lines that FinishData would drop are not kept in between.
  const bool keep = part.KeepsLines();
  if (part.m_bText) {
    if (keep) {
      part.AddBodyLine(line);
      part.AddBodyLine(L"\r\n");
    }
    ++part.m_nBodyLineCount;
    // The break counts as two: "abc" adds 5. The length is that of the wide line, in characters.
    part.m_nBodyBytes += line.GetLength() + 2;
    if (!blank) ++part.m_nNonWhiteSpaceBodyLineCount;
  } else {
    if (keep) part.AddBodyLine(line);
    part.m_nBodyLineCount = lineIndex - part.m_nBodyLineIdx + 1;
    part.m_nBodyBytes += line.GetLength();
  }
}

// Type, subtype and charset are set only where the part has none, so the first Content-Type
// decides. With pCharSet given, the code page goes there and the part's own stays as it was.
void CMailParserEasy::ApplyPartContentType(CMultiPartInfo& part, UINT* pCharSet) {
  CStringA boundary;
  ParseContentType(m_strPartContentType, m_strPartType, m_strPartSubType, m_strPartCharset, boundary, m_strPartName);
  SetIfEmpty(part.m_strContentType, m_strPartType);
  SetIfEmpty(part.m_strContentSubType, m_strPartSubType);
  SetIfEmpty(part.m_strCharSetName, m_strPartCharset);
  SetIfZero(pCharSet ? *pCharSet : part.m_uCharSet, LookupCharsetCodePage(m_strPartCharset.view()));
  // The nested boundary has to be known before the lines after this header are read. Its level is
  // counted later, when its first start line arrives in ClassifyBodyLine.
  if (m_strPartType == "multipart" && !boundary.IsEmpty()) PushBoundary(boundary);
}

void CMailParserEasy::ProcPartHeaderEasy(CMultiPartInfo* part) {
  const int finished = GetFinishedStatement();
  m_nFinishedStatement = finished;
  if (finished == STATEMENT_NULL) return;
  if (part) {
    switch (finished) {
      case STATEMENT_CONTENT_TYPE: ApplyPartContentType(*part, nullptr); break;
      case STATEMENT_CONTENT_TRANSFER_ENCODING:
        ParseToken(m_strPartEncodingText, m_strPartEncoding);
        SetIfEmpty(part->m_strEncodingName, m_strPartEncoding);
        break;
      case STATEMENT_CONTENT_DISPOSITION:
        ParseContentDisposition(m_strPartDisposition, m_strPartDispositionType, m_strPartFileName,
                                &m_ContentDispositionRange);
        // Overwrites what was there, as the content id does below: of repeated fields the last
        // counts, unlike type and encoding.
        part->m_strDisposition = CString(m_strPartDispositionType);
        break;
      case STATEMENT_CONTENT_ID:
        ParseMessageId(m_strPartContentIDText, m_strPartContentID);
        part->m_strContentID = CString(m_strPartContentID);
        break;
      default: break;
    }
  }
  // Without this the same field would be reported again on the next call that comes without a
  // state change, such as after a line beginning with "-", since previous and current would still
  // differ.
  if (m_nStatement == STATEMENT_NULL) m_nPrevStatement = STATEMENT_NULL;
}

void CMailParserEasy::ParseBodyMultiPartEasy(const CMailLines& bodyLines) {
  CMailInfo& mail = *m_pMailInfo;
  CMultiPartInfoArray& parts = mail.m_MultiPartInfoArray;
  m_strAccount = mail.m_pMailAccount ? CStringA(mail.m_pMailAccount->m_strMailAddress) : CStringA();
  m_strUID = CStringA(mail.m_strUIDL);
  EntryTrace("> CMailParserEasy::ParseBodyMultiPartEasy(StringArray(n=%d), MailAccount=%s, UID=%s)...",
             static_cast<int>(bodyLines.GetSize()), m_strAccount, m_strUID);
  // Cleared so that the first plain and first HTML part met below can claim the flags and indexes;
  // a flag still set would keep every part from being named.
  if (mail.m_bMultiPart) {
    mail.m_bTextPlain = FALSE;
    mail.m_bTextHtml = FALSE;
    parts.m_nTextPartIndex = -1;
    parts.m_nHtmlPartIndex = -1;
  }
  if (!mail.Extras().m_strBoundary.IsEmpty()) strBoundaryList.AddHead(mail.Extras().m_strBoundary);
  if (!mail.Extras().m_strBoundaryEnd.IsEmpty()) strBoundaryEndList.AddHead(mail.Extras().m_strBoundaryEnd);
  SetStatementBody(STATEMENT_NULL, -1);
  // The part in progress belongs to this method until it is added to the array. Every path below
  // either adds it or deletes it.
  CMultiPartInfo* current = nullptr;
  bool firstLine = true;

  // FinishData runs before the part is added. The pointer is cleared afterwards so that the delete
  // at the next start boundary cannot reach a part the array now holds.
  auto appendCurrent = [&](const char* note) {
    current->FinishData();
    const INT_PTR index = parts.Add(current);
    SysTrace("m_MultiPartInfoArray[%d]: %s%s/%s", static_cast<int>(index), note, current->m_strContentType,
             current->m_strContentSubType);
    current = nullptr;
  };

  const INT_PTR n = bodyLines.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    const CString& line = bodyLines[i];
    // The statement stays STATEMENT_BOUNDARY_END over plain lines after an end boundary. A message
    // left standing would be logged again for each of them.
    m_strBoundaryMessage.Empty();
    ClassifyBodyLine(line, current, false, firstLine);
    // An end boundary met with no level open still ends the part in
    // progress, as it did on arrival.
    const bool endsPart = IsBoundaryEnd() || m_nStatement == STATEMENT_ALL_MULTIPART_AFTER;

    if (m_nPartState == MULTIPART_PART_HEADER_END && current) {
      ClassifyPartAtHeaderEnd(*current, static_cast<int>(i + 1), true);
      // A multipart part is only a container. Its inner parts follow as records of their own, and
      // it takes no place in the array.
      if (current->m_strContentType == L"multipart") {
        delete current;
        current = nullptr;
      }
    } else if (m_nPartState == MULTIPART_PART_BODY && current && !(i == n - 1 && IsKnownBoundary(line))) {
      // A boundary that is the mail's last line and still was read as a
      // body line (it came right after the part header) is no text of the
      // part: the part ends there, with the mail.
      CountBodyLine(*current, line, static_cast<int>(i));
    }
    // Comes before the start handling below, because a line that both ends and starts a part must
    // store the old part before a new one replaces it.
    if (endsPart) {
      if (current) appendCurrent("");
      if (IsBoundaryEnd() && !m_strBoundaryMessage.IsEmpty()) SysTrace("%s", m_strBoundaryMessage);
    }
    if (IsBoundaryStart()) {
      // A part whose header never ended before a new level began has no
      // body to keep.
      delete current;
      current = new CMultiPartInfo;
      // Back to STATEMENT_NULL at once: the next line must not count as a boundary again, nor be
      // taken as the continuation of one.
      SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER);
    }
  }
  if (current) {
    // No end boundary closed the part (the mail was cut, or is broken). It
    // is kept when it has body lines; one without any is dropped, with the
    // mail's text or HTML part index that named it, as on arrival.
    const int count = current->m_nBodyLineIdx < 0 ? 0 : current->m_nBodyLineCount;
    // A part whose header never ended has a count of 0 and is dropped like one without lines.
    if (count != 0) {
      appendCurrent("*NO END BOUNDARY* ");
    } else {
      SysTrace("m_MultiPartInfoArray: *NO END BOUNDARY* %s/%s has no body lines: not kept", current->m_strContentType,
               current->m_strContentSubType);
      // Takes back the index that ClassifyPartAtHeaderEnd gave out in advance, which would
      // otherwise name a record the array does not hold.
      parts.DropIndexOfPartNotKept(mail);
      delete current;
      current = nullptr;
    }
  }
  EntryTrace("< CMailParserEasy::ParseBodyMultiPartEasy()...return");
}
