#include "controls/countdown_box.h"

#include "platform/format.h"

CString FormatRemainingTime(int seconds) {
  const int minutes = seconds / 60;
  const int rest = seconds % 60;
  const CString restText = CString(FormatW(L"%d", rest)) + L"秒";
  if (minutes > 0) return CString(FormatW(L"%d", minutes)) + L"分 " + restText;
  return restText;
}

CString FormatCountdownLine(const CString& format, int seconds) {
  // The format is the caller's text with the time's place in it; nothing
  // else in it is taken as a format.
  CString line = format;
  line.Replace(L"%s", FormatRemainingTime(seconds));
  return line;
}

CString FormatCountdownTitle(const CString& format, int seconds) {
  if (format.IsEmpty()) return CString();
  return CString(FormatW(format.GetString(), seconds / 60, seconds % 60));
}

CCountdownBoxContent MakeRedialBoxContent(const CString& title, const CString& text, const CString& countdownLine,
                                          int seconds) {
  CCountdownBoxContent s;
  s.title = title;
  s.text = text;
  s.countdownFormat = countdownLine;
  s.seconds = seconds;
  s.firstButton = L"リダイヤル";
  s.secondButton = L"キャンセル";
  s.defaultButton = 1;
  s.warningIcon = true;
  return s;
}

CCountdownBoxContent MakeAutoDisconnectBoxContent(int seconds, bool minimised) {
  CCountdownBoxContent s;
  s.title = L"Quillon －自動切断";
  s.text = L"ダイヤルアップを自動切断します";
  s.countdownFormat = L"切断まであと%s";
  s.titleFormat = L"切断まで%2d:%02d";
  s.seconds = seconds;
  s.firstButton = L"　接続維持　";
  s.secondButton = L"いますぐ切断";
  s.defaultButton = 2;
  s.startMinimised = minimised;
  return s;
}

CCountdownBox::CCountdownBox(const CCountdownBoxContent& content)
    : m_content(content), m_nSecondsLeft(content.seconds) {}

CCountdownBox::Step CCountdownBox::Show() const {
  Step s;
  s.draw = true;
  s.line = FormatCountdownLine(m_content.countdownFormat, m_nSecondsLeft);
  s.title = FormatCountdownTitle(m_content.titleFormat, m_nSecondsLeft);
  return s;
}

CCountdownBox::Step CCountdownBox::Start(ULONGLONG nowMs) {
  m_startMs = nowMs;
  m_nSecondsLeft = m_content.seconds;
  m_bCounting = m_content.seconds > 0;
  return Show();
}

CCountdownBox::Step CCountdownBox::Tick(ULONGLONG nowMs) {
  if (!m_bCounting) return Step();
  const ULONGLONG elapsed = nowMs > m_startMs ? (nowMs - m_startMs) / 1000 : 0;
  const int left = elapsed >= static_cast<ULONGLONG>(m_content.seconds)
                       ? 0
                       : m_content.seconds - static_cast<int>(elapsed);
  if (left == m_nSecondsLeft) return Step();
  m_nSecondsLeft = left;
  Step s = Show();
  if (left == 0) {
    m_bCounting = false;
    s.endWith = m_content.defaultButton == 2 ? 2 : 1;
  }
  return s;
}
