// The rules of the spin edits: a number in a text field whose spin button
// walks the owner's list of allowed values (and, past the list's last
// value, a grid of the list's last interval up to an upper limit), with an
// optional unit after the number and a word in place of one special value.
// CIntSpinRules holds whole numbers, CRealSpinRules numbers with one
// decimal, CDurationRules a duration shown as a number and a unit word.
// The windows (spin_edit_window.h) show the texts these make and read the
// typed text back through them. No toolkit here; GUI thread.
#pragma once

#include <vector>

#include "platform/cstring.h"

// What the display mode of a duration means (the fourth argument of
// CreateSpin; the plain spin edits ignore it).
enum class DurationMode {
  kSecondsMinutes = 0,   // the value is seconds
  kDaysMonthsYears = 1,  // the value is days
  kFixedUnit = 2,        // the value is milliseconds
};

// How the change reporting goes on after a text change, a step or the
// delay timer.
enum class SpinReport {
  kNone,          // nothing to do
  kNotifyNow,     // call the owner's notify function now
  kRestartTimer,  // (re)start the delay timer
  kPassOn,        // an ordinary text change: the parent hears of it as usual
};

class CIntSpinRules {
 public:
  virtual ~CIntSpinRules() = default;

  // A new list (ascending; copied), the upper limit (0: the list ends the
  // range; otherwise values continue above the list's last value in steps
  // of its last interval, up to the limit; it needs two listed values) and
  // the display mode. An empty list keeps the one set before.
  void SetValues(const std::vector<int>& values, int upperLimit, int mode);
  void SetSuffix(const CString& unit) { m_strSuffix = unit.IsEmpty() ? CString() : CString(L" ") + unit; }
  void SetSpecialValueText(int value, const CString& text) {
    m_nSpecialValue = value;
    m_strSpecialText = text;
  }

  // The text that shows v.
  virtual CString FormatValue(int v) const;
  // The value a text stands for, clamped to the ends of the list.
  virtual int ParseValue(const CString& text) const;
  // The value one step up (towards larger values) or down from current.
  int StepValue(int current, bool up) const;
  // Whether c may be typed (a decimal digit).
  virtual bool IsValidChar(wchar_t c) const { return c >= L'0' && c <= L'9'; }

  const std::vector<int>& GetValues() const { return m_values; }
  int GetUpperLimit() const { return m_nUpperLimit; }
  int GetMode() const { return m_nMode; }
  const CString& GetSuffix() const { return m_strSuffix; }

 protected:
  int ClampToList(int v) const;

  std::vector<int> m_values;
  int m_nMode = 0;
  int m_nUpperLimit = 0;
  CString m_strSuffix;
  CString m_strSpecialText;
  int m_nSpecialValue = 0;
};

class CRealSpinRules {
 public:
  void SetValues(const std::vector<double>& values, int upperLimit);
  void SetSuffix(const CString& unit) { m_strSuffix = unit.IsEmpty() ? CString() : CString(L" ") + unit; }

  // A whole value is written without decimals ("2"), any other with one
  // ("2.5"); then the suffix. Never the process locale's decimal mark.
  CString FormatValue(double v) const;
  // Reads a leading number (blanks, a sign and decimals as the C
  // library's reader takes them, always with "."); clamped as the integer
  // rules clamp.
  double ParseValue(const CString& text) const;
  // The grid past the list is walked on whole units.
  double StepValue(double current, bool up) const;
  bool IsValidChar(wchar_t c) const { return (c >= L'0' && c <= L'9') || c == L'.'; }

 private:
  std::vector<double> m_values;
  int m_nUpperLimit = 0;
  CString m_strSuffix;
};

// A duration: seconds or minutes, days, months or years, or milliseconds,
// by the mode. A value is shown in the larger unit only when it is a whole
// number of it, so what is shown always reads back as the same value (45
// days stays "45 日", 90 seconds "90 秒"). No suffix, no special word, and
// the upper limit does not bound what is written.
class CDurationRules : public CIntSpinRules {
 public:
  CDurationRules();
  CString FormatValue(int v) const override;
  int ParseValue(const CString& text) const override;

  CString m_strUnitFixed;
  CString m_strUnitSecond;
  CString m_strUnitMinute;
  CString m_strUnitDay;
  CString m_strUnitMonth;
  CString m_strUnitYear;
};

// The change reporting of a spin edit with an optional quiet delay: what
// the window does after each event. A held spin button reports once, after
// it is released; typing reports the delay after the last keystroke.
class CSpinChangeReport {
 public:
  void SetDelay(int ms) { m_nDelayMs = ms; }
  int GetDelay() const { return m_nDelayMs; }

  // The text changed. spinning: a spin step wrote it; focused: the edit
  // has the focus (the user types); hasNotify: the owner gave a function.
  SpinReport OnTextChanged(bool spinning, bool focused, bool hasNotify) const;
  // A spin step applied its value.
  SpinReport OnStep() const { return m_nDelayMs > 0 ? SpinReport::kRestartTimer : SpinReport::kNone; }
  // The delay ran out; heldOverSpin: the left button is down over the spin
  // button.
  SpinReport OnTimer(bool heldOverSpin, bool hasNotify) const;

 private:
  int m_nDelayMs = 0;
};
