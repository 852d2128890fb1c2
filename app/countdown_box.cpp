/*
 * Turns seconds into the texts a countdown box shows and fills in the content of the two dial-up
 * boxes. The Make functions store their formats unexpanded, so that the Format functions can apply
 * them anew for each remaining time.
 */
#include "app/countdown_box.h"

#include "platform/format.h"

// 60 gives "1分 0秒": the seconds are kept even when they are 0, while minutes of 0 are left out.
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

// The format goes to FormatW as it is, so it must take exactly two ints, minutes first: 75 with
// "%2d:%02d" gives " 1:15".
CString FormatCountdownTitle(const CString& format, int seconds) {
  if (format.IsEmpty()) return CString();
  return CString(FormatW(format.GetString(), seconds / 60, seconds % 60));
}

// titleFormat stays empty here, so the title does not count.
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
