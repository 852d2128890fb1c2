/*
 * Converts between spin edit values and their texts, finds the next value for a step, and decides
 * when a change is reported. The rule classes share one pattern: SetValues stores an ascending
 * list and a limit, ParseValue reads text and clamps it, and StepValue walks the list and then the
 * grid beyond it. CDurationRules replaces only the text side and inherits the stepping.
 * CSpinChangeReport keeps just the delay; its answers tell the window what to do, and it runs no
 * timer itself.
 */
#include "controls/spin_edit.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Typed text can be any length: a value never passes what an int holds.
constexpr long long kMaxValue = INT_MAX;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\x3000'; }

// Leading blanks skipped, then the digits as a value (no sign); *rest is
// where the digits end.
long long ReadDigits(const CString& text, int* rest) {
  const int n = text.GetLength();
  int i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  long long v = 0;
  for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // Capping after each digit keeps the next multiplication far inside a long long. The loop
    // still consumes the remaining digits, so *rest points past the whole number.
    if (v > kMaxValue) v = kMaxValue;
  }
  if (rest) *rest = i;
  return v;
}

// Only the top needs a check: parsed values are not negative, and a grid step down goes no lower
// than the list's last value but one.
int Saturate(long long v) { return static_cast<int>(v > kMaxValue ? kMaxValue : v); }

// The grid past the list: last + k * step, up to the limit.
long long GridStep(long long value, long long last, long long step, long long limit, bool up) {
  // Also keeps the remainder below from dividing by zero, as when the last two values are equal.
  if (step <= 0) return value;
  // With a list ending 50, 60 and limit 100, 73 has r = 3 and goes up to 80 or down to 70; 95 goes
  // up to 100, and 60 goes down to 50, back into the list.
  const long long r = (value - last) % step;
  if (up) {
    const long long next = value + (step - r);
    return next > limit ? limit : next;
  }
  return r == 0 ? value - step : value - r;
}

}  // namespace

void CIntSpinRules::SetValues(const std::vector<int>& values, int upperLimit, int mode) {
  if (!values.empty()) m_values = values;
  m_nUpperLimit = upperLimit;
  m_nMode = mode;
}

CString CIntSpinRules::FormatValue(int v) const {
  // Tested before the clamping, so a negative special value can still show its word. The word gets
  // no suffix.
  if (!m_strSpecialText.IsEmpty() && v == m_nSpecialValue) return m_strSpecialText;
  if (v < 0) v = 0;
  if (m_nUpperLimit != 0 && v > m_nUpperLimit) v = m_nUpperLimit;
  CString s;
  s.Format(L"%d", v);
  return s + m_strSuffix;
}

int CIntSpinRules::ClampToList(int v) const {
  if (m_values.empty()) return v;
  if (v < m_values.front()) return m_values.front();
  // With an upper limit the top stays open here, because values between the list's end and the
  // limit are allowed.
  if (m_nUpperLimit == 0 && v > m_values.back()) return m_values.back();
  return v;
}

// The special word must match exactly and is returned unclamped. Otherwise reading stops after the
// digits, so a suffix does no harm, and text without digits counts as 0 before clamping.
int CIntSpinRules::ParseValue(const CString& text) const {
  if (!m_strSpecialText.IsEmpty() && text == m_strSpecialText) return m_nSpecialValue;
  return ClampToList(Saturate(ReadDigits(text, nullptr)));
}

int CIntSpinRules::StepValue(int current, bool up) const {
  if (m_values.empty()) return current;
  const int last = m_values.back();
  // Inside the list the next listed value wins even when current is not listed: with 10, 20, 50, a
  // current of 30 goes up to 50 or down to 20. At an end current is returned.
  if (m_nUpperLimit == 0 || m_values.size() < 2 || current < last) {
    if (up) {
      for (int v : m_values)
        if (v > current) return v;
    } else {
      for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
        if (*it < current) return *it;
    }
    return current;
  }
  const long long step = static_cast<long long>(last) - m_values[m_values.size() - 2];
  return Saturate(GridStep(current, last, step, m_nUpperLimit, up));
}

void CRealSpinRules::SetValues(const std::vector<double>& values, int upperLimit) {
  if (!values.empty()) m_values = values;
  m_nUpperLimit = upperLimit;
}

CString CRealSpinRules::FormatValue(double v) const {
  if (!(v >= 0)) v = 0;  // a NaN too
  if (m_nUpperLimit != 0 && v > m_nUpperLimit) v = m_nUpperLimit;
  char buf[64];
  std::to_chars_result r;
  // The range test comes before the cast, which would be undefined for a double too large for a
  // long long.
  if (v == std::floor(v) && v <= static_cast<double>(kMaxValue))
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
  else
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  // A number too long for the buffer leaves the suffix alone.
  if (r.ec != std::errc()) return m_strSuffix;
  return CString(std::wstring(buf, r.ptr).c_str()) + m_strSuffix;
}

double CRealSpinRules::ParseValue(const CString& text) const {
  // The C library's reader, but never the locale's decimal mark.
  std::string s;
  const int n = text.GetLength();
  int i = 0;
  while (i < n && (IsBlank(text[i]) || text[i] == L'\n' || text[i] == L'\r')) ++i;
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no "+".
  if (i < n && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  for (; i < n && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.') && s.size() < 64; ++i)
    s += static_cast<char>(text[i]);
  double v = 0;
  // On failure v keeps its 0, as for "." alone; "1.2.3" stops at the second dot and gives 1.2.
  std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (negative) v = -v;
  if (m_values.empty()) return v;
  if (v < m_values.front()) return m_values.front();
  if (m_nUpperLimit == 0 && v > m_values.back()) return m_values.back();
  return v;
}

double CRealSpinRules::StepValue(double current, bool up) const {
  if (m_values.empty()) return current;
  const double last = m_values.back();
  if (m_nUpperLimit == 0 || m_values.size() < 2 || current < last) {
    if (up) {
      for (double v : m_values)
        if (v > current) return v;
    } else {
      for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
        if (*it < current) return *it;
    }
    return current;
  }
  // Fractions are cut off, so a last interval below 1 gives step 0 and no movement. With a list
  // ending 5, 10, a current of 12.5 has r = 2 and goes to 15.5 or 10.5, keeping its fraction.
  const long long step = static_cast<long long>(last - m_values[m_values.size() - 2]);
  if (step <= 0) return current;
  const long long r = static_cast<long long>(current - last) % step;
  if (up) {
    const double next = current + static_cast<double>(step - r);
    return next > m_nUpperLimit ? m_nUpperLimit : next;
  }
  return r == 0 ? current - static_cast<double>(step) : current - static_cast<double>(r);
}

// ParseValue searches for the minute, month and year words in upper-cased text, so Latin letters
// in a replacement must be upper case.
CDurationRules::CDurationRules()
    : m_strUnitFixed(L"ミリ秒"),
      m_strUnitSecond(L"秒"),
      m_strUnitMinute(L"分"),
      m_strUnitDay(L"日"),
      m_strUnitMonth(L"ヵ月"),
      m_strUnitYear(L"年") {}

CString CDurationRules::FormatValue(int v) const {
  if (v < 0) v = 0;
  int n = v;
  const CString* unit = nullptr;
  switch (static_cast<DurationMode>(m_nMode)) {
    case DurationMode::kSecondsMinutes:
      unit = &m_strUnitSecond;
      // The lower bound keeps 0 in seconds, since 0 % 60 is 0 too. 120 becomes 2 minutes.
      if (v >= 60 && v % 60 == 0) n = v / 60, unit = &m_strUnitMinute;
      break;
    case DurationMode::kDaysMonthsYears:
      unit = &m_strUnitDay;
      if (v >= 365 && v % 365 == 0)
        n = v / 365, unit = &m_strUnitYear;
      else if (v >= 30 && v % 30 == 0)
        n = v / 30, unit = &m_strUnitMonth;
      break;
    case DurationMode::kFixedUnit:
      unit = &m_strUnitFixed;
      break;
    default:
      return CString();
  }
  CString s;
  s.Format(L"%d %s", n, unit->GetString());
  return s;
}

int CDurationRules::ParseValue(const CString& text) const {
  int rest = 0;
  const long long n = ReadDigits(text, &rest);
  CString tail = text.Mid(rest);
  tail.MakeUpper();
  // Without a known larger unit the number counts in the mode's smallest unit. The products fit a
  // long long and are cut to int range at the end.
  long long v = n;
  switch (static_cast<DurationMode>(m_nMode)) {
    case DurationMode::kSecondsMinutes:
      if (tail.Find(m_strUnitMinute) >= 0 || tail.Find(L"MIN") >= 0) v = n * 60;
      break;
    case DurationMode::kDaysMonthsYears:
      if (tail.Find(m_strUnitMonth) >= 0)
        v = n * 30;
      else if (tail.Find(m_strUnitYear) >= 0)
        v = n * 365;
      break;
    default:
      break;
  }
  return ClampToList(Saturate(v));
}

SpinReport CSpinChangeReport::OnTextChanged(bool spinning, bool focused, bool hasNotify) const {
  // Without a delay the owner hears of every text change at once, typed or stepped. With one,
  // typing restarts the timer, while a step's text is passed on and OnStep starts the timer.
  if (m_nDelayMs <= 0 && hasNotify) return SpinReport::kNotifyNow;
  if (!spinning && focused) return m_nDelayMs > 0 ? SpinReport::kRestartTimer : SpinReport::kNone;
  return SpinReport::kPassOn;
}

SpinReport CSpinChangeReport::OnTimer(bool heldOverSpin, bool hasNotify) const {
  // Restarting while the button is held puts the report off until a timeout after release.
  if (heldOverSpin) return SpinReport::kRestartTimer;
  return hasNotify ? SpinReport::kNotifyNow : SpinReport::kNone;
}
