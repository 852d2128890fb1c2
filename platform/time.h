// CTime (a point in time: 64-bit seconds since 1970-01-01 00:00 UTC) and
// CTimeSpan (a signed number of seconds). The broken-down accessors and
// Format use the local time zone, which comes from TZ; Format never depends
// on the process locale (day and month names are the C locale's English
// ones). Value types, safe to use from any thread.
#pragma once

#include <ctime>

#include "platform/cstring.h"
#include "platform/types.h"

class CTimeSpan {
 public:
  constexpr CTimeSpan() = default;
  constexpr CTimeSpan(LONGLONG seconds) : m_timeSpan(seconds) {}
  constexpr CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_timeSpan(static_cast<LONGLONG>(days) * 86400 + static_cast<LONGLONG>(hours) * 3600 +
                   static_cast<LONGLONG>(minutes) * 60 + seconds) {}

  constexpr LONGLONG GetTimeSpan() const { return m_timeSpan; }
  constexpr LONGLONG GetDays() const { return m_timeSpan / 86400; }
  constexpr LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
  constexpr LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
  constexpr LONGLONG GetTotalSeconds() const { return m_timeSpan; }
  // The parts left over after the larger units (negative for a negative
  // span): GetHours is 0..23, GetMinutes and GetSeconds 0..59.
  constexpr LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  constexpr LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  constexpr LONG GetSeconds() const { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }

  // %D days, %H hours (00-23), %M minutes, %S seconds, %% a percent sign.
  CString Format(LPCTSTR format) const;

  constexpr CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
  constexpr CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
  constexpr CTimeSpan operator-() const { return CTimeSpan(-m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan s) {
    m_timeSpan += s.m_timeSpan;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan s) {
    m_timeSpan -= s.m_timeSpan;
    return *this;
  }
  constexpr auto operator<=>(const CTimeSpan&) const = default;
  constexpr bool operator==(const CTimeSpan&) const = default;

 private:
  LONGLONG m_timeSpan = 0;
};

class CTime {
 public:
  constexpr CTime() = default;
  constexpr CTime(LONGLONG time) : m_time(time) {}
  // Local time; dst < 0 lets the time zone decide whether summer time
  // applies. Out-of-range fields are normalised as mktime does (month 13 is
  // January of the next year).
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  static CTime GetCurrentTime();

  constexpr LONGLONG GetTime() const { return m_time; }

  // Broken-down local / UTC time; nullptr when the time cannot be
  // represented. ptm receives a copy when given.
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;

  int GetYear() const;
  int GetMonth() const;      // 1..12
  int GetDay() const;        // 1..31
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday

  // strftime-style conversions of the local (Format) or UTC (FormatGmt)
  // time: %a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %m %M %n %p %r
  // %R %S %t %T %u %U %V %w %W %x %X %y %Y %z %Z %%; the flag '#' drops
  // leading zeros of numbers (%#d gives "5") and makes %c and %x long.
  // An unknown conversion is copied as it stands.
  CString Format(LPCTSTR format) const;
  CString FormatGmt(LPCTSTR format) const;
  CStringA FormatA(const char* format) const;
  CStringA FormatGmtA(const char* format) const;

  constexpr CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  constexpr CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  constexpr CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
  CTime& operator+=(CTimeSpan s) {
    m_time += s.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan s) {
    m_time -= s.GetTimeSpan();
    return *this;
  }
  constexpr auto operator<=>(const CTime&) const = default;
  constexpr bool operator==(const CTime&) const = default;

 private:
  LONGLONG m_time = 0;
};
