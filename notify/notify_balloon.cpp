/*
 * Works out the balloon's sizes and shortened lines, and runs its state machine on timers, a view
 * and a measurer passed in as interfaces. Rebuild shows the first item and starts the timers; from
 * then on OnTimer drives the turning, the scroll, the anchoring and the return after a screen
 * saver. The first turn hides the balloon and brings it back at the widest item's size, so later
 * turns can scroll without a resize. Input handlers stop or restart the turning and return what
 * the main window should do.
 */
#include "notify/notify_balloon.h"

#include <algorithm>
#include <cmath>

#include "controls/track_tooltip.h"

int BalloonIconSize(int dpi) { return dpi < 120 ? 26 : (dpi < 144 ? 34 : 40); }

// Lengths are given for 144 DPI and scaled. LayoutBalloon truncates them, so the added 0.9 rounds
// most fractions up: at 96 DPI the line gap is 1.33 + 0.9 = 2.23, used as 2, and the left margin 4
// + 0.9, used as 4. The right margin has no such addition and goes from 5.33 to 5.
CBalloonMetrics MakeBalloonMetrics(int dpi) {
  const double s = dpi / 144.0;
  CBalloonMetrics m;
  m.iconPx = BalloonIconSize(dpi);
  m.leftMargin = 6 * s + 0.9;
  m.lineGap = 2 * s + 0.9;
  m.textOffset = m.iconPx + 8 * s + 0.9;
  m.rightMargin = 8 * s;
  return m;
}

// Divides both sides by the larger overshoot: 200 x 100 in a 50 x 50 square has ratios 4 and 2 and
// becomes 50 x 25 at x = 0. A 30 x 20 picture keeps its size at x = 10. A side of zero or less
// gives an empty fit.
CUserImageFit FitUserImage(int w, int h, int cx, int cy) {
  CUserImageFit f{w, h, 0};
  if (w <= 0 || h <= 0 || cx <= 0 || cy <= 0) return {0, 0, 0};
  const double e = static_cast<double>(w) / cx;
  const double g = static_cast<double>(h) / cy;
  double div = 1;
  if (e > 1 && e >= g)
    div = e;
  else if (g > 1 && e <= g)
    div = g;
  // At least one pixel, or a very flat picture would vanish: 1000 x 1 in 50 x 50 would round to a
  // height of 0.
  f.width = std::max(1, static_cast<int>(std::lround(w / div)));
  f.height = std::max(1, static_cast<int>(std::lround(h / div)));
  f.x = (cx - f.width) / 2;
  return f;
}

namespace {

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

CString FitBalloonLine(const CString& text, int width, const std::function<int(const CString&)>& measure,
                       int* shownWidth) {
  const int whole = measure(text);
  if (shownWidth) *shownWidth = whole;
  if (whole <= width) return text;
  // The ends of whole characters: after each code unit but the first half
  // of a surrogate pair.
  std::vector<int> ends;
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    if (i + 1 < n && IsHigh(text[i]) && IsLow(text[i + 1])) continue;
    ends.push_back(i + 1);
  }
  // Negative when the dots alone are wider than width; no head fits then and the whole text is
  // returned, with its full width in shownWidth.
  const int room = width - measure(L"...");
  // The widths grow with the head: the longest that fits, by halving.
  int lo = 0, hi = static_cast<int>(ends.size()) - 1, best = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (measure(text.Left(ends[static_cast<size_t>(mid)])) <= room) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (best < 0) return text;
  CString cut = text.Left(ends[static_cast<size_t>(best)]) + L"...";
  // Measured as one string, since the joined text need not be as wide as its two parts added.
  if (shownWidth) *shownWidth = measure(cut);
  return cut;
}

// Overwrites the display strings, so a line once cut does not grow back when fitted to a greater
// width. FindWidestItem reuses the widths recorded here.
void FitBalloonText(CBalloonToolTipMailInfo& item, int width, IBalloonMeasure& measure) {
  item.m_strDispSubject = FitBalloonLine(item.m_strDispSubject, width, [&](const CString& t) { return measure.TitleWidth(t); },
                                         &item.m_nDispSubjectWidth);
  item.m_strDispSender = FitBalloonLine(item.m_strDispSender, width, [&](const CString& t) { return measure.TextWidth(t); },
                                        &item.m_nDispSenderWidth);
}

CBalloonLayout LayoutBalloon(const CBalloonMetrics& m, int titleWidth, int titleHeight, int textWidth, int lineHeight) {
  CBalloonLayout l;
  const int margin = static_cast<int>(m.leftMargin);
  const int offset = static_cast<int>(m.textOffset);
  const int gap = static_cast<int>(m.lineGap);
  const int right = static_cast<int>(m.rightMargin);
  l.titleX = offset;
  l.senderY = titleHeight + gap;
  // The icon plus two pixels sets the least height when the lines are lower than it.
  const int contentHeight = std::max(m.iconPx + 2, l.senderY + 2 * lineHeight);
  l.textLeft = margin;
  l.textTop = margin;
  l.textWidth = offset + std::max(titleWidth, textWidth) + 1;
  l.textHeight = contentHeight;
  l.paneHeight = contentHeight + margin;
  l.bodyWidth = margin + l.textWidth + right;
  l.bodyHeight = margin + contentHeight + margin;
  return l;
}

std::vector<CBalloonMenuItem> BalloonMenu(const CString& mailerFile) {
  return {{kBalloonCmdList, L"メール一覧", true},
          {kBalloonCmdMailer, L"メールソフト起動", !mailerFile.IsEmpty()},
          {kBalloonCmdClose, L"閉じる", true}};
}

CString ReadDesktopEntryIcon(const CString& text) {
  bool inEntry = false;
  int pos = 0;
  while (pos <= text.GetLength()) {
    int end = text.Find(L'\n', pos);
    // A last line without a line feed ends at the text's length; pos then moves past it and the
    // loop stops.
    if (end < 0) end = text.GetLength();
    CString line = text.Mid(pos, end - pos);
    line.TrimRight(L"\r");
    pos = end + 1;
    if (line.IsEmpty() || line[0] == L'#') continue;
    if (line[0] == L'[') {
      inEntry = line == L"[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const int eq = line.Find(L'=');
    if (eq < 0) continue;
    CString key = line.Left(eq);
    key.Trim();
    // Only the plain key matches, so a localized Icon[ja] is passed over; the first match is
    // returned even when its value is empty.
    if (key != L"Icon") continue;
    CString value = line.Mid(eq + 1);
    value.Trim();
    return value;
  }
  return CString();
}

// --- the model ---------------------------------------------------------------------------

CNotifyBalloonModel::CNotifyBalloonModel(IBalloonTimers& timers, IBalloonView& view, IBalloonMeasure& measure,
                                         std::function<ULONGLONG()> nowMs)
    : m_timers(timers), m_view(view), m_measure(measure), m_now(std::move(nowMs)) {}

const CBalloonToolTipMailInfo* CNotifyBalloonModel::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &m_items[static_cast<size_t>(index)];
}

CString CNotifyBalloonModel::TitleOf(int index) const {
  const CBalloonToolTipMailInfo* item = Item(index);
  return item ? MakeTrackTipText(item->m_strDispSubject) : CString();
}

CString CNotifyBalloonModel::BodyOf(int index) const {
  const CBalloonToolTipMailInfo* item = Item(index);
  if (!item) return CString();
  // Until the counter form is on, the first item shows the total instead of its position.
  const CString& counter = (m_bCounterForm || index != 0) ? item->m_strPosition : item->m_strCount;
  return MakeTrackTipText(item->m_strDispSender) + L"\n" + counter;
}

CBalloonLayout CNotifyBalloonModel::LayoutFor(int index) {
  const CBalloonToolTipMailInfo* item = Item(index);
  if (!item) return LayoutBalloon(m_metrics, 0, m_measure.TitleHeight(), 0, m_measure.LineHeight());
  const int title = m_measure.TitleWidth(TitleOf(index));
  // The counter line is as wide in either form as the longer one.
  const int text = std::max({m_measure.TextWidth(MakeTrackTipText(item->m_strDispSender)),
                             m_measure.TextWidth(item->m_strPosition), m_measure.TextWidth(item->m_strCount)});
  return LayoutBalloon(m_metrics, title, m_measure.TitleHeight(), text, m_measure.LineHeight());
}

// Visibility, the open menu and the close-on-leave flag are not part of this reset.
void CNotifyBalloonModel::Reset() {
  m_nCurrent = 0;
  m_nNext = 1;
  m_bCounterForm = false;
  m_bTurning = false;
  m_bBusy = false;
  m_nShowState = 0;
}

int CNotifyBalloonModel::FindWidestItem() {
  int widest = 0, best = -1;
  for (int i = 0; i < Count(); ++i) {
    const CBalloonToolTipMailInfo& item = m_items[static_cast<size_t>(i)];
    // Fitted items carry their widths: 50,000 new mails are not measured
    // twice on the main loop.
    const int title = item.m_nDispSubjectWidth >= 0 ? item.m_nDispSubjectWidth : m_measure.TitleWidth(item.m_strDispSubject);
    const int text = item.m_nDispSenderWidth >= 0 ? item.m_nDispSenderWidth : m_measure.TextWidth(item.m_strDispSender);
    const int w = std::max(title, text);
    // The strict comparison keeps the first of equally wide items; an empty list gives 0.
    if (w > best) {
      best = w;
      widest = i;
    }
  }
  return widest;
}

void CNotifyBalloonModel::ShowItemSize(int index) {
  m_layout = LayoutFor(index);
  m_view.Resize(m_layout);
}

// Sized and anchored before it is shown, so it does not appear at an old size or place. With no
// items it returns before touching any timer or state.
bool CNotifyBalloonModel::Rebuild() {
  if (m_items.empty()) return false;
  StopAll();
  Reset();
  m_nWidest = FindWidestItem();
  ShowItemSize(0);
  m_view.Reanchor();
  m_bVisible = true;
  m_view.SetShown(true);
  m_view.Redraw();
  StopTurning();
  StartTurning();
  // StartTurning may have switched to the counter form after the drawing above, which still showed
  // the total.
  if (m_bCounterForm) m_view.Redraw();
  StartTimers();
  return true;
}

void CNotifyBalloonModel::StartTimers() {
  m_timers.Arm(kBalloonTimerPosition, kBalloonPositionMs, true);
  m_timers.Arm(kBalloonTimerWatch, kBalloonWatchMs, true);
}

void CNotifyBalloonModel::Close(bool byUser, bool stopTimers) {
  (void)byUser;
  StopAll();
  // Without stopTimers the watch timer runs on and can bring the balloon back, as after a screen
  // saver; with it the balloon stays away until Rebuild.
  if (stopTimers) {
    m_timers.Stop(kBalloonTimerPosition);
    m_timers.Stop(kBalloonTimerWatch);
    m_timers.Stop(kBalloonTimerBack);
  }
  m_bLeaveCloses = false;
  if (m_bVisible) m_view.SetShown(false);
  m_bVisible = false;
  m_bBusy = false;
}

void CNotifyBalloonModel::ApplySettings(UINT flags) {
  StopAnimation();
  StopTurning();
  if (flags & 0x80) {
    m_nWidest = FindWidestItem();
    // Once the first turn has been made the balloon keeps the widest item's size, else it is sized
    // for the first item.
    ShowItemSize(m_nShowState != 0 ? m_nWidest : 0);
    m_view.Reanchor();
  }
  m_view.Redraw();
  StartTurning();
}

// Does nothing for a single item or with turning switched off. The first wait has its own setting,
// and less than a second counts as one: 0 gives 1000 ms.
void CNotifyBalloonModel::StartTurning() {
  if (Count() <= 1 || !m_settings.m_bTurning) return;
  m_bCounterForm = true;
  m_bTurning = true;
  m_timers.Arm(kBalloonTimerTurn, static_cast<UINT>(std::max(1, m_settings.m_nTurningFirstSec)) * 1000, false);
}

// The counter form stays on, so the position line does not change back to the total.
void CNotifyBalloonModel::StopTurning() {
  m_timers.Stop(kBalloonTimerTurn);
  m_bTurning = false;
}

void CNotifyBalloonModel::StopAnimation() {
  // Returning here keeps m_bBusy when it was set by the first turn's hiding and not by a scroll.
  if (!m_bRunning) return;
  m_bRunning = false;
  m_timers.Stop(kBalloonTimerScroll);
  m_bBusy = false;
}

// Stops the turn timer but leaves m_bTurning set, unlike StopTurning.
void CNotifyBalloonModel::StopAll() {
  StopAnimation();
  m_timers.Stop(kBalloonTimerTurn);
  m_timers.Stop(kBalloonTimerReshow);
}

// While turning, the items wrap round: with three, forward from index 2 goes to 0 with 1 next.
// Otherwise both ends hold, as for the wheel, which stops the turning first.
void CNotifyBalloonModel::ScrollItem(bool forward) {
  m_timers.Stop(kBalloonTimerTurn);
  const int n = Count();
  if (n == 0) return;
  if (forward) {
    if (!m_bTurning && m_nCurrent == n - 1) return;
    m_nCurrent = (m_nCurrent + 1) % n;
    m_nNext = (m_nCurrent + 1) % n;
  } else {
    if (!m_bTurning && m_nCurrent == 0) return;
    m_nCurrent = (m_nCurrent - 1 + n) % n;
  }
  m_bCounterForm = true;
  if (m_nShowState == 0) {
    // The first turn: away, and back at the widest mail's size.
    m_bBusy = true;
    // m_bVisible stays true during this hiding, so the watch timer does not take the balloon for
    // one to bring back.
    m_view.SetShown(false);
    m_nShowState = 1;
    ShowItemSize(m_nWidest);
    m_view.Reanchor();
    m_nShowState = 2;
    if (m_bTurning) {
      // An automatic turn stays hidden for 300 ms until the reshow timer draws it; a turn by wheel
      // is shown again at once.
      m_timers.Arm(kBalloonTimerReshow, kBalloonReshowMs, false);
      return;
    }
    m_view.Redraw();
    m_view.SetShown(true);
    m_bBusy = false;
    return;
  }
  if (m_bTurning) {
    BeginScroll();
    return;
  }
  m_view.Redraw();
}

// Milliseconds per pixel; the lower limit of 1 also keeps ScrollTick from dividing by zero.
UINT CNotifyBalloonModel::ScrollMs() const { return static_cast<UINT>(std::clamp(m_settings.m_nTurningScrollMSec, 1, 100)); }

void CNotifyBalloonModel::BeginScroll() {
  StopAnimation();
  m_bRunning = true;
  m_bBusy = true;
  m_nScrollStart = m_now();
  m_nScrollPos = 0;
  m_view.ShowStrip(0);
  m_timers.Arm(kBalloonTimerScroll, std::max(ScrollMs(), kBalloonScrollTickMinMs), true);
}

void CNotifyBalloonModel::ScrollTick() {
  if (!m_bRunning) return;
  // The position comes from the time passed, not from the number of ticks, so a late tick catches
  // up. At 5 ms a pixel, 100 ms gives position 20, and a pane of 56 is done after 280 ms.
  const ULONGLONG elapsed = m_now() - m_nScrollStart;
  const int pane = m_layout.paneHeight;
  const ULONGLONG steps = elapsed / ScrollMs();
  m_nScrollPos = static_cast<int>(std::min<ULONGLONG>(steps, static_cast<ULONGLONG>(pane)));
  m_view.ShowStrip(m_nScrollPos);
  if (m_nScrollPos < pane) return;
  m_timers.Stop(kBalloonTimerScroll);
  m_bRunning = false;
  m_bBusy = false;
  m_view.Redraw();
  // Armed only when the scroll is over, so the pause between turns is counted from its end.
  if (m_bVisible && m_bTurning)
    m_timers.Arm(kBalloonTimerTurn, static_cast<UINT>(std::max(1, m_settings.m_nTurningSec)) * 1000, false);
}

void CNotifyBalloonModel::OnTimer(UINT id, bool saverRunning) {
  // With the menu open the balloon neither turns nor moves; the timer armed by OnMenuCommand lifts
  // this.
  if (m_bMenuOpen && id != kBalloonTimerMenuClosed) return;
  switch (id) {
    case kBalloonTimerMenuClosed:
      m_timers.Stop(id);
      m_bMenuOpen = false;
      StartTurning();
      break;
    case kBalloonTimerTurn:
      m_timers.Stop(id);
      if (!m_bVisible) break;
      // Must come before ScrollItem, which moves both indexes on; here they still name the
      // outgoing and the incoming item.
      m_view.PrepareStrip(m_nCurrent, m_nNext);
      ScrollItem(true);
      break;
    case kBalloonTimerReshow:
      m_timers.Stop(id);
      m_view.Redraw();
      m_view.SetShown(true);
      m_bBusy = false;
      m_timers.Arm(kBalloonTimerTurn, static_cast<UINT>(std::max(1, m_settings.m_nTurningSec)) * 1000, false);
      break;
    case kBalloonTimerScroll:
      ScrollTick();
      break;
    case kBalloonTimerPosition:
      if (m_bVisible) m_view.Reanchor();
      break;
    case kBalloonTimerBack:
      m_timers.Stop(id);
      Rebuild();
      // Armed here as well, because Rebuild returns before StartTimers when there are no items.
      m_timers.Arm(kBalloonTimerWatch, kBalloonWatchMs, true);
      break;
    case kBalloonTimerWatch:
      if (saverRunning) {
        if (m_bVisible) Close(false, false);
      } else if (!m_bBusy && !m_bVisible) {
        // Stopped during the wait: a watch tick every 50 ms would keep re-arming the 500 ms timer
        // and it would never fire.
        m_timers.Stop(kBalloonTimerWatch);
        m_timers.Arm(kBalloonTimerBack, kBalloonBackMs, false);
      }
      // A visible balloon is not raised here: only a change of the
      // stacking raises it (OnStackingChanged).
      break;
    default:
      break;
  }
}

// The wheel ends the turning even when scrolling by wheel is switched off. A negative delta goes
// forward, a positive one back.
void CNotifyBalloonModel::OnWheel(int delta) {
  StopTurning();
  if (!m_settings.m_bScrollByMouseWheel || delta == 0) return;
  ScrollItem(delta < 1);
}

void CNotifyBalloonModel::OnMouseMove() {
  if (!m_settings.m_bCloseByMouseMove) return;
  StopTurning();
  m_bLeaveCloses = true;
}

bool CNotifyBalloonModel::OnMouseLeave() {
  // Leaving closes only after a move has armed it, and not while the menu is open, when the
  // pointer may go over to the menu.
  if (!m_bLeaveCloses || m_bMenuOpen || !m_bVisible) return false;
  Close(true, true);
  return true;
}

CBalloonPosts CNotifyBalloonModel::OnLeftUp() {
  CBalloonPosts posts;
  if (m_settings.m_bCloseByMouseClick) {
    StopTurning();
    Close(true, true);
    posts.closeByUser = true;
  }
  posts.showList = m_settings.m_bDispByMouseClick != FALSE;
  posts.startMailer = m_settings.m_bMailerExecByMouseClick != FALSE;
  return posts;
}

void CNotifyBalloonModel::OnMenuOpened() {
  m_bMenuOpen = true;
  StopAnimation();
  StopTurning();
}

CBalloonPosts CNotifyBalloonModel::OnMenuCommand(UINT command) {
  CBalloonPosts posts;
  // m_bMenuOpen stays true until this timer fires, so a leave event arriving before then does not
  // close the balloon. A command outside the three known ones only arms the timer.
  m_timers.Arm(kBalloonTimerMenuClosed, 0, false);
  if (command == kBalloonCmdList) posts.showList = true;
  if (command == kBalloonCmdMailer) posts.startMailer = true;
  posts.closedNotice = command == kBalloonCmdList || command == kBalloonCmdMailer || command == kBalloonCmdClose;
  return posts;
}

bool CNotifyBalloonModel::OnStackingChanged(bool madeNonTopmost, bool saverRunning) const {
  return m_bVisible && !madeNonTopmost && !saverRunning;
}
