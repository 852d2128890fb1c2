/*
 * Converts between calendar fields and a count of seconds, and formats times and time spans as
 * text. CTime methods break m_time down into a struct tm, local or GMT, on each call, and the
 * Format variants pass it to one template, FormatTm, that serves wide and narrow strings. The
 * format codes are expanded here rather than by strftime, with English names from fixed tables. A
 * failed conversion yields 0, null or an empty string. CTimeSpan::Format has a small parser of its
 * own and shares only the number output.
 */
#include "platform/time.h"

#include <chrono>
#include <string>

namespace {

// Indexed by tm_wday, where Sunday is 0; the month tables go by tm_mon, where January is 0.
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* s) {
  // The step through unsigned char keeps a byte above 127 from turning into a negative or huge
  // wide character. Bytes are widened one by one, not decoded.
  for (; *s; ++s) out += static_cast<Ch>(static_cast<unsigned char>(*s));
}

// width 0 means "no padding" (the '#' flag).
template <typename Ch>
void AppendNumber(std::basic_string<Ch>& out, long long value, int width) {
  // Width counts digits without the sign and never cuts: 7 at width 2 gives 07, -5 gives -05 and
  // 123 stays 123.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += static_cast<Ch>('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += static_cast<Ch>('0');
  AppendAscii(out, digits.c_str());
}

// Keeps a field outside its range from reading past a name table; the first name is used instead.
int Index(int value, int count) { return (value >= 0 && value < count) ? value : 0; }

// ISO 8601 week-based year and week number.
void IsoWeek(const struct tm& t, int& isoYear, int& isoWeek) {
  int wday = (t.tm_wday + 6) % 7;  // Monday = 0
  int year = t.tm_year + 1900;
  int yday = t.tm_yday;
  auto isLeap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  // Gives 0 when the date still belongs to the last week of the previous year. Friday 1 January
  // 2021 has yday 0 and wday 4, so 6 / 7 = 0; counted on from 2020 with its 366 days, it is 372 /
  // 7 = week 53.
  int week = (yday - wday + 10) / 7;
  if (week < 1) {
    --year;
    int prevDays = isLeap(year) ? 366 : 365;
    week = (yday + prevDays - wday + 10) / 7;
  } else {
    int days = isLeap(year) ? 366 : 365;
    // A week belongs to the year of its Thursday, and yday - wday + 3 is that Thursday's day of
    // the year. Monday 30 December 2024 has yday 364, and 367 is past the 366 days, so it is week
    // 1 of 2025.
    if (yday - wday + 3 >= days) {
      ++year;
      week = 1;
    }
  }
  isoYear = year;
  isoWeek = week;
}

// Compound codes such as %c or %D call this again with a fixed format. Those formats contain
// simple codes only, so the recursion goes one level deep; keep it so when adding codes.
template <typename Ch>
std::basic_string<Ch> FormatTm(std::basic_string_view<Ch> fmt, const struct tm& t, bool utc) {
  std::basic_string<Ch> out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    Ch c = fmt[i];
    // A lone % at the very end is copied as it is.
    if (c != '%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    // Remembers the % so that an unknown code can be copied whole.
    size_t start = i;
    ++i;
    bool alt = false;
    // A # that ends the format is not taken as a flag; it falls to the default case and %# appears
    // unchanged.
    if (fmt[i] == '#' && i + 1 < fmt.size()) {
      alt = true;
      ++i;
    }
    auto pad = [alt](int w) { return alt ? 0 : w; };
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    switch (fmt[i]) {
      case 'a': AppendAscii(out, kDayShort[Index(t.tm_wday, 7)]); break;
      case 'A': AppendAscii(out, kDayLong[Index(t.tm_wday, 7)]); break;
      case 'b':
      case 'h': AppendAscii(out, kMonthShort[Index(t.tm_mon, 12)]); break;
      case 'B': AppendAscii(out, kMonthLong[Index(t.tm_mon, 12)]); break;
      case 'c': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, alt ? "%A, %B %#d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'C': AppendNumber(out, (t.tm_year + 1900) / 100, pad(2)); break;
      case 'd': AppendNumber(out, t.tm_mday, pad(2)); break;
      case 'D': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, "%m/%d/%y");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'e': {
        // Pads with a space where %d pads with a zero; the # flag drops the space.
        if (t.tm_mday < 10 && !alt) out += static_cast<Ch>(' ');
        AppendNumber(out, t.tm_mday, 0);
        break;
      }
      case 'F': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, "%Y-%m-%d");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'g':
      case 'G': {
        int isoYear = 0;
        int isoWeek = 0;
        IsoWeek(t, isoYear, isoWeek);
        if (fmt[i] == 'g')
          AppendNumber(out, isoYear % 100, pad(2));
        else
          AppendNumber(out, isoYear, pad(4));
        break;
      }
      case 'H': AppendNumber(out, t.tm_hour, pad(2)); break;
      case 'I': AppendNumber(out, hour12, pad(2)); break;
      case 'j': AppendNumber(out, t.tm_yday + 1, pad(3)); break;
      case 'm': AppendNumber(out, t.tm_mon + 1, pad(2)); break;
      case 'M': AppendNumber(out, t.tm_min, pad(2)); break;
      case 'n': out += static_cast<Ch>('\n'); break;
      case 'p': AppendAscii(out, t.tm_hour < 12 ? "AM" : "PM"); break;
      case 'r': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, "%I:%M:%S %p");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'R': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, "%H:%M");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'S': AppendNumber(out, t.tm_sec, pad(2)); break;
      case 't': out += static_cast<Ch>('\t'); break;
      case 'T':
      case 'X': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, "%H:%M:%S");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'u': AppendNumber(out, t.tm_wday == 0 ? 7 : t.tm_wday, 0); break;
      // Weeks start on Sunday and the days before the first Sunday are week 0. If 1 January is a
      // Monday, it gives 6 / 7 = 0, and Sunday the 7th gives 13 / 7 = 1.
      case 'U': AppendNumber(out, (t.tm_yday + 7 - t.tm_wday) / 7, pad(2)); break;
      case 'V': {
        int isoYear = 0;
        int isoWeek = 0;
        IsoWeek(t, isoYear, isoWeek);
        AppendNumber(out, isoWeek, pad(2));
        break;
      }
      case 'w': AppendNumber(out, t.tm_wday, 0); break;
      // The same count with weeks starting on Monday: a Monday 1 January gives 7 / 7 = 1, a Sunday
      // 1 January gives 1 / 7 = 0.
      case 'W': AppendNumber(out, (t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, pad(2)); break;
      case 'x': {
        std::basic_string<Ch> sub;
        AppendAscii(sub, alt ? "%A, %B %#d, %Y" : "%m/%d/%y");
        out += FormatTm<Ch>(sub, t, utc);
        break;
      }
      case 'y': AppendNumber(out, (t.tm_year + 1900) % 100, pad(2)); break;
      case 'Y': AppendNumber(out, t.tm_year + 1900, 0); break;
      case 'z': {
        // Seconds east of UTC. The sign is written first and then removed, so both parts divide as
        // positive numbers: -12600 gives -0330.
        long offset = utc ? 0 : t.tm_gmtoff;
        out += static_cast<Ch>(offset < 0 ? '-' : '+');
        if (offset < 0) offset = -offset;
        AppendNumber(out, offset / 3600, 2);
        AppendNumber(out, (offset / 60) % 60, 2);
        break;
      }
      case 'Z': AppendAscii(out, utc ? "UTC" : (t.tm_zone ? t.tm_zone : "")); break;
      case '%': out += static_cast<Ch>('%'); break;
      default:
        // Copies an unknown code with its % and any # flag, so %#q stays %#q.
        out.append(fmt.substr(start, i - start + 1));
        break;
    }
  }
  return out;
}

bool ToLocal(LONGLONG time, struct tm& out) {
  time_t t = static_cast<time_t>(time);
  return localtime_r(&t, &out) != nullptr;
}

bool ToGmt(LONGLONG time, struct tm& out) {
  time_t t = static_cast<time_t>(time);
  return gmtime_r(&t, &out) != nullptr;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative dst lets mktime decide whether daylight saving time applies.
  t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
  // Reads the fields as local time and normalises those out of range: month 13 becomes January of
  // the next year. A time that cannot be represented is stored as -1.
  time_t result = mktime(&t);
  m_time = static_cast<LONGLONG>(result);
}

CTime CTime::GetCurrentTime() {
  auto now = std::chrono::system_clock::now();
  return CTime(static_cast<LONGLONG>(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
}

// Without ptm the result points to a buffer of the calling thread, which its next GetLocalTm call
// overwrites. On failure ptm is left untouched.
struct tm* CTime::GetLocalTm(struct tm* ptm) const {
  static thread_local struct tm local;
  if (!ToLocal(m_time, local)) return nullptr;
  if (ptm) {
    *ptm = local;
    return ptm;
  }
  return &local;
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
  static thread_local struct tm gmt;
  if (!ToGmt(m_time, gmt)) return nullptr;
  if (ptm) {
    *ptm = gmt;
    return ptm;
  }
  return &gmt;
}

// This and the getters below convert m_time afresh on each call and return 0 on failure. For hour,
// minute and second that cannot be told from a real 0.
int CTime::GetYear() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_year + 1900 : 0;
}
int CTime::GetMonth() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_mon + 1 : 0;
}
int CTime::GetDay() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_mday : 0;
}
int CTime::GetHour() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_hour : 0;
}
int CTime::GetMinute() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_min : 0;
}
int CTime::GetSecond() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_sec : 0;
}
// Counts from 1 for Sunday to 7 for Saturday, leaving 0 for failure.
int CTime::GetDayOfWeek() const {
  struct tm t {};
  return ToLocal(m_time, t) ? t.tm_wday + 1 : 0;
}

CString CTime::Format(LPCTSTR format) const {
  struct tm t {};
  if (!format || !ToLocal(m_time, t)) return CString();
  return CString(FormatTm<wchar_t>(std::wstring_view(format), t, false));
}

CString CTime::FormatGmt(LPCTSTR format) const {
  struct tm t {};
  if (!format || !ToGmt(m_time, t)) return CString();
  // The true makes %z give +0000 and %Z give UTC, whatever the struct tm holds.
  return CString(FormatTm<wchar_t>(std::wstring_view(format), t, true));
}

CStringA CTime::FormatA(const char* format) const {
  struct tm t {};
  if (!format || !ToLocal(m_time, t)) return CStringA();
  return CStringA(FormatTm<char>(std::string_view(format), t, false));
}

CStringA CTime::FormatGmtA(const char* format) const {
  struct tm t {};
  if (!format || !ToGmt(m_time, t)) return CStringA();
  return CStringA(FormatTm<char>(std::string_view(format), t, true));
}

// Knows only %D, %H, %M, %S and %%. There is no # flag: %#H is copied literally.
CString CTimeSpan::Format(LPCTSTR format) const {
  std::wstring out;
  if (!format) return CString();
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != L'%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      // Days are not padded; the other fields get at least two digits. Each negative field would
      // carry its own minus sign.
      case L'D': AppendNumber(out, GetDays(), 0); break;
      case L'H': AppendNumber(out, GetHours(), 2); break;
      case L'M': AppendNumber(out, GetMinutes(), 2); break;
      case L'S': AppendNumber(out, GetSeconds(), 2); break;
      case L'%': out += L'%'; break;
      default:
        out += L'%';
        out += *p;
        break;
    }
  }
  return CString(out);
}
