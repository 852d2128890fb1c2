/*
 * Works out what a notice box shows and where its parts go, apart from its window. The Make
 * functions fill a CCountdownBoxContent, LayoutCountdownBox turns it into pixel rectangles, and
 * CCountdownBox counts it down from the time given to Start. The layout takes the text's height,
 * so the text has to be wrapped and measured first.
 */
#include "controls/countdown_box.h"

#include <algorithm>

#include "platform/format.h"

CCountdownBoxContent MakeErrorNoticeContent(const CString& text) {
  CCountdownBoxContent c;
  c.title = L"Quillon －エラー";
  c.text = text;
  c.firstButton = L"OK";
  c.defaultButton = kBoxButtonOk;
  c.warningIcon = true;
  c.beep = 0x30;
  c.placementFlags = 3;
  return c;
}

// Dialog 150's parts, in dialog units.
namespace {
constexpr int kBoxWidth = 276, kBoxHeight = 95;
constexpr int kIconX = 13, kIconY = 8, kIconW = 12;
constexpr int kTextX = 31, kTextY = 8, kTextW = 237, kTextH = 46;
constexpr int kLineX = 9, kLineY = 61, kLineW = 259, kLineH = 8;
constexpr int kButtonY = 74, kButtonW = 40, kButtonH = 14;
constexpr int kOkX = 89, kCancelX = 139, kHelpX = 228;
// A button text longer than this widens its button.
constexpr int kButtonChars = 6;
}  // namespace

int CountdownBoxTextWidth(const CDialogUnits& du) { return du.X(kTextW); }

CCountdownBoxLayout LayoutCountdownBox(const CCountdownBoxContent& c, const CDialogUnits& du, int textHeight,
                                       int iconPx) {
  CCountdownBoxLayout l;
  const int centre = du.X(kIconX) + du.X(kIconW) / 2;
  l.icon = {centre - iconPx / 2, du.Y(kIconY), centre - iconPx / 2 + iconPx, du.Y(kIconY) + iconPx};
  l.text = du.Rect(kTextX, kTextY, kTextW, kTextH);
  l.line = du.Rect(kLineX, kLineY, kLineW, kLineH);
  // A short text would leave the buttons over a tall icon.
  const int height = std::max(textHeight, l.icon.bottom - l.text.top);
  const int gap = l.line.top - l.text.bottom;
  // Negative for a short text: at base units 8 by 16 the text area is 92 pixels high, so a height
  // of 40 gives -52 and the parts below move up.
  const int grow = height - l.text.Height();
  l.showLine = !c.countdownFormat.IsEmpty();
  // Without a countdown the line's height and the gap above it go too: with 16 and 14 pixels, a
  // grow of -52 becomes a dy of -82.
  const int dy = l.showLine ? grow : grow - (l.line.Height() + gap);
  l.text.bottom = l.text.top + height;
  l.line.Offset(0, grow);
  l.ok = du.Rect(kOkX, kButtonY, kButtonW, kButtonH);
  l.cancel = du.Rect(kCancelX, kButtonY, kButtonW, kButtonH);
  l.help = du.Rect(kHelpX, kButtonY, kButtonW, kButtonH);
  for (PlacementRect* b : {&l.ok, &l.cancel, &l.help}) b->Offset(0, dy);
  l.clientWidth = du.X(kBoxWidth);
  l.clientHeight = du.Y(kBoxHeight) + dy;

  // A lone button moves half the distance between the two places, to the middle. When both texts
  // are empty the first branch wins and the Cancel button stays.
  const int half = (l.cancel.left - l.ok.left) / 2;
  if (c.firstButton.IsEmpty()) {
    l.cancel.Offset(-half, 0);
    l.showOk = false;
  } else if (c.secondButton.IsEmpty()) {
    l.ok.Offset(half, 0);
    l.showCancel = false;
  }
  l.showHelp = !c.helpButton.IsEmpty();
  // Multiplied before dividing, as integer division would lose a small excess: nine characters on
  // an 80-pixel button add 80 * 3 / 6 = 40 pixels.
  if (c.firstButton.GetLength() > kButtonChars) {
    // It grows to the left, its right edge in place.
    l.ok.left -= l.ok.Width() * (c.firstButton.GetLength() - kButtonChars) / kButtonChars;
  }
  if (c.secondButton.GetLength() > kButtonChars)
    l.cancel.right += l.cancel.Width() * (c.secondButton.GetLength() - kButtonChars) / kButtonChars;
  return l;
}

// Index 7 with a 32-pixel icon gives 7 % 5 = 2 steps, or 64 pixels; a negative index stays at the
// centre.
int CascadeOffset(int index, int iconWidth) { return (index < 0 ? 0 : index % 5) * iconWidth; }

std::vector<CString> WrapBoxText(const CString& text, int width, const std::function<int(const CString&)>& measure,
                                 bool atBlanks) {
  std::vector<CString> lines;
  CString rest = text;
  // Pairs are replaced first, or each would turn into two line breaks.
  rest.Replace(L"\r\n", L"\n");
  rest.Replace(L"\r", L"\n");
  int start = 0;
  const int n = rest.GetLength();
  // start may equal n, so an empty text yields one empty line, and a closing line break a last
  // empty one. Lines are gathered past the limit because an extra one is the sign that the text
  // must be cut.
  while (start <= n && static_cast<int>(lines.size()) <= kMaxBoxTextLines) {
    int end = rest.Find(L'\n', start);
    if (end < 0) end = n;
    const CString paragraph = rest.Mid(start, end - start);
    CString line;
    for (int i = 0; i < paragraph.GetLength(); ++i) {
      const wchar_t ch = paragraph.GetAt(i);
      CString wider = line;
      wider.AppendChar(ch);
      // An empty line takes its character unmeasured, so a width narrower than one character still
      // makes progress.
      if (line.IsEmpty() || measure(wider) <= width) {
        line = wider;
        continue;
      }
      const int blank = atBlanks ? line.ReverseFind(L' ') : -1;
      // Breaks at the last blank: at a width of four characters, "ab c" followed by "d" gives "ab"
      // and leaves "cd". A blank in first place is not used, as it would give an empty line.
      if (blank > 0) {
        lines.push_back(line.Left(blank));
        line = line.Mid(blank + 1);
        line.AppendChar(ch);
      } else {
        lines.push_back(line);
        // A blank the break falls on goes with the break.
        line = atBlanks && ch == L' ' ? CString() : CString(ch, 1);
      }
    }
    lines.push_back(line);
    start = end + 1;
  }
  if (static_cast<int>(lines.size()) > kMaxBoxTextLines) {
    lines.resize(kMaxBoxTextLines);
    lines.back() += L"…";
  }
  return lines;
}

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

// The format goes to FormatW as it is, so it must take exactly two integers; 75 seconds passes 1
// and 15.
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
  // A box that starts minimised must be found again in the task bar.
  s.showInTaskbar = true;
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
  // A clock reading before the start counts as no time, since the unsigned difference would wrap.
  // Only whole seconds count: after 3999 ms, a 10-second box has 7 left.
  const ULONGLONG elapsed = nowMs > m_startMs ? (nowMs - m_startMs) / 1000 : 0;
  // Compared in 64 bits before the cast, so a very late tick cannot overflow the int.
  const int left = elapsed >= static_cast<ULONGLONG>(m_content.seconds)
                       ? 0
                       : m_content.seconds - static_cast<int>(elapsed);
  if (left == m_nSecondsLeft) return Step();
  m_nSecondsLeft = left;
  Step s = Show();
  // Clearing m_bCounting makes later ticks return empty steps, so endWith is reported once,
  // together with the text for zero seconds.
  if (left == 0) {
    m_bCounting = false;
    s.endWith = m_content.defaultButton;
  }
  return s;
}
