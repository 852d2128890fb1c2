/*
 * Decides what a tracking balloon shows, how large it is, where it goes and how it answers the
 * mouse, without touching a window. The free functions shape the texts, wrap them, lay them out
 * and place the result on a display. The class keeps the balloon's state and answers each input
 * with a step or a flag for its window to carry out. OnCreated has to come first, since texts,
 * fading and hiding are refused before it.
 */
#include "controls/track_tooltip.h"

#include <algorithm>

namespace {

CString SkipLeadingLineFeeds(const CString& s) {
  int i = 0;
  while (i < s.GetLength() && s[i] == L'\n') ++i;
  return s.Mid(i);
}

// Right and bottom edges are outside: with left 0 and right 10, x = 9 is in and x = 10 is out.
bool Inside(const PlacementRect& r, PlacementPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CString MakeTrackTipText(const CString& text) {
  CString shown = SkipLeadingLineFeeds(text);
  if (shown.IsEmpty()) shown = L" ";
  return shown;
}

CString MakeTrackTipTitle(const CString& title) {
  CString shown = SkipLeadingLineFeeds(title);
  if (shown.IsEmpty()) return CString(L" ");
  // A title of 100 characters becomes 96 plus three dots, 99 in all; one of 99 stays whole.
  if (shown.GetLength() >= kTrackTipTitleCut) return shown.Left(kTrackTipTitleKeep) + L"...";
  if (shown.GetLength() < kTrackTipTitleMinChars)
    shown += CString(L' ', kTrackTipTitleMinChars - shown.GetLength());
  return shown;
}

// Title 100 x 20, icon 16, text 200 x 30: the first line is 122 wide and 20 high, the icon goes to
// (8, 10), the title to (30, 8), the text to (8, 34), and the balloon is 216 x 72.
CTrackTipLayout LayoutTrackTip(CTipSize title, int iconPx, CTipSize text) {
  CTrackTipLayout l;
  const bool hasTitle = title.cx > 0 || title.cy > 0;
  const int icon = hasTitle ? std::max(iconPx, 0) : 0;
  int lineW = 0;
  int lineH = 0;
  if (hasTitle) {
    lineH = std::max(title.cy, icon);
    lineW = title.cx + (icon > 0 ? icon + kTrackTipGap : 0);
    l.icon = {kTrackTipMargin, kTrackTipMargin + (lineH - icon) / 2};
    l.title = {kTrackTipMargin + (icon > 0 ? icon + kTrackTipGap : 0), kTrackTipMargin + (lineH - title.cy) / 2};
  }
  const int textTop = kTrackTipMargin + (hasTitle ? lineH + kTrackTipGap : 0);
  l.text = {kTrackTipMargin, textTop};
  l.size.cx = std::max(lineW, text.cx) + 2 * kTrackTipMargin;
  l.size.cy = textTop + text.cy + kTrackTipMargin;
  return l;
}

// Collects characters in line until the next would pass maxWidth. With one unit per character and
// maxWidth 5, "ab cdef" overflows at the e, breaks at the blank and gives "ab" and "cdef".
std::vector<CString> WrapTrackTipText(const CString& text, int maxWidth,
                                      const std::function<int(const CString&)>& measure) {
  std::vector<CString> lines;
  CString line;
  auto flush = [&] {
    lines.push_back(line);
    line.Empty();
  };
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') continue;
    if (c == L'\n') {
      flush();
      continue;
    }
    // A text line that fits whole is one line as it stands: measured once,
    // not once for each of its characters.
    if (line.IsEmpty()) {
      int end = text.Find(L'\n', i);
      if (end < 0) end = text.GetLength();
      CString whole = text.Mid(i, end - i);
      whole.Remove(L'\r');
      if (whole.GetLength() > 1 && measure(whole) <= maxWidth) {
        line = whole;
        // The loop's own increment then lands on the line feed, which flushes the line, or on the
        // end of the text.
        i = end - 1;
        continue;
      }
    }
    CString wider = line;
    wider += c;
    // The first character of a line is taken whatever its width, otherwise a very narrow maxWidth
    // would produce empty lines.
    if (line.IsEmpty() || measure(wider) <= maxWidth) {
      line = wider;
      continue;
    }
    const int blank = line.ReverseFind(L' ');
    // A blank at position 0 is no break point, as it would leave an empty line. When c itself is
    // the blank that does not fit, the line ends right there and the blank is dropped.
    if (blank > 0 && c != L' ') {
      CString rest = line.Mid(blank + 1);
      line = line.Left(blank);
      flush();
      line = rest;
      line += c;
    } else {
      flush();
      if (c != L' ') line += c;
    }
  }
  // Runs for empty text too, so there is always at least one line; text ending in a line feed gets
  // an empty last one.
  flush();
  return lines;
}

PlacementRect PlaceTrackTip(PlacementPoint point, CTipSize size, UINT toolFlags,
                            std::span<const CDisplayArea> displays) {
  const PlacementRect window{0, 0, size.cx, size.cy};
  if (toolFlags & TTF_ABSOLUTE) {
    PlacementPoint anchor{0, 0};
    return PlaceInDisplays(window, anchor, &point, nullptr, 0, displays).rect;
  }
  // The anchor is the spot of the balloon that meets the track point. For a point at (100, 100), y
  // = -12 puts the top at 112; a balloon 40 high placed above gets anchor y = 52 and its top at
  // 48.
  PlacementPoint below{kTrackTipStemInset, -kTrackTipStemLength};
  const PlacementResult r = PlaceInDisplays(window, below, &point, nullptr, 0, displays);
  if (!(r.pushed & kPlaceBottom)) return r.rect;
  PlacementPoint above{kTrackTipStemInset, size.cy + kTrackTipStemLength};
  return PlaceInDisplays(window, above, &point, nullptr, 0, displays).rect;
}

void CTrackToolTip::OnCreated(DWORD style, UINT toolFlags) {
  m_bCreated = true;
  m_nToolFlags = toolFlags;
  m_bFade = !(style & TTS_NOFADE);
}

void CTrackToolTip::OnClosed() {
  m_bCreated = false;
  m_bShown = false;
}

bool CTrackToolTip::Hide() {
  if (!m_bCreated) return false;
  m_onClick = nullptr;
  m_bShown = false;
  return true;
}

bool CTrackToolTip::SetText(const CString& text) {
  if (!m_bCreated) return false;
  m_strText = MakeTrackTipText(text);
  return true;
}

bool CTrackToolTip::SetTitleAndText(const CString& text, const CString& title, UINT icon) {
  if (!m_bCreated) return false;
  m_strTitle = MakeTrackTipTitle(title);
  m_nIcon = icon;
  return SetText(text);
}

bool CTrackToolTip::EnableFade(bool fade) {
  if (!m_bCreated) return false;
  m_bFade = fade;
  return true;
}

BOOL CTrackToolTip::BeginFollow(PlacementPoint cursor, const PlacementRect& balloon) {
  if (balloon.Width() == 0) {
    m_bFollowOffset = false;
    return FALSE;
  }
  // Cursor (500, 300) and balloon at (484, 312) store -16 and 12; a cursor at (510, 305) then
  // gives (494, 317).
  m_nFollowX = balloon.left - cursor.x;
  m_nFollowY = balloon.top - cursor.y;
  m_bFollowOffset = true;
  return TRUE;
}

PlacementPoint CTrackToolTip::FollowPosition(PlacementPoint cursor) const {
  return {cursor.x + m_nFollowX, cursor.y + m_nFollowY};
}

CTrackToolTip::MoveStep CTrackToolTip::OnMouseMove(PlacementPoint cursor, const PlacementRect* ownerClient) {
  MoveStep step;
  if (m_bHoverMode) {
    // Only the first move after a leave or a wheel turn reports ArmLeave; later ones report
    // Nothing.
    if (!m_bLeaveTracking) {
      m_bLeaveTracking = true;
      step.kind = MoveStep::ArmLeave;
    }
    return step;
  }
  if (m_bShown && ownerClient && Inside(*ownerClient, cursor)) {
    if (m_bFollow) {
      step.kind = MoveStep::Follow;
      step.to = FollowPosition(cursor);
    } else {
      step.kind = MoveStep::Update;
    }
    return step;
  }
  step.kind = MoveStep::Hide;
  return step;
}

bool CTrackToolTip::OnButtonDown() {
  if (!m_onClick) return false;
  // A copy: the callback may hide the balloon, which clears the member.
  std::function<void()> call = m_onClick;
  call();
  return true;
}

void CTrackToolTip::OnMouseWheel(int delta) {
  // Until another move sets the flag again, a leave is consumed, so turning the wheel does not
  // make the balloon vanish.
  if (delta != 0) m_bLeaveTracking = false;
}

CTrackToolTip::LeaveStep CTrackToolTip::OnMouseLeave() {
  if (!m_bHoverMode) return LeaveStep::Pass;
  // A balloon with a click callback stays when the cursor leaves it, so that it can still be
  // clicked.
  if (!m_bLeaveTracking || m_onClick) return LeaveStep::Consume;
  m_bLeaveTracking = false;
  return m_bShown ? LeaveStep::Hide : LeaveStep::Pass;
}
