/*
 * Turns plain values measured or stored by a caller into rectangles, texts, button states and next
 * steps for the arrival list, without touching a window itself. The free functions work from their
 * arguments and constant tables alone. The classes keep the little that must survive between
 * calls: the caption's stage, the held button states, the tip on show, a deferred close and the
 * last remembered row. Their answers are instructions the caller has to carry out, and later calls
 * build on that state, so each event should be reported once and in the order it happens.
 */
#include "arrival/arrival_list_rules.h"

#include "mailmodel/mail_text_views.h"

#include <algorithm>

// Either coordinate at -1 discards both, so a half-stored position is never used. The corner is
// reckoned from the form's size even when a stored size applies, and the later push corrects that.
// With a work area 1920 wide, a form of 600 and a stored width of 800, left starts at 1310, right
// lands at 2110, and the window moves back 190 to 1120.
PlacementRect PlaceArrivalList(const PlacementRect& work, LONG formWidth, LONG formHeight,
                               const CArrivalStoredPlace& stored, LONG minWidth) {
  PlacementRect r;
  if (stored.x == -1 || stored.y == -1) {
    r.left = work.right - 10 - formWidth;
    r.top = work.bottom - 10 - formHeight;
  } else {
    r.left = stored.x;
    r.top = stored.y;
  }
  // Width and height count only as a pair: one of them below 10 brings back the form's size for
  // both.
  const bool storedSize = stored.width >= 10 && stored.height >= 10;
  LONG width = storedSize ? stored.width : formWidth;
  LONG height = storedSize ? stored.height : formHeight;
  // Raised to the minimum before the work area caps it, so on a screen narrower than minWidth the
  // work area wins.
  width = std::max(width, minWidth);
  // Kept inside the work area: no larger than it, then pushed in.
  width = std::min<LONG>(width, work.Width());
  height = std::min<LONG>(height, work.Height());
  r.right = r.left + width;
  r.bottom = r.top + height;
  // The size already fits, so pushing in from the right and bottom first and the left and top
  // afterwards cannot undo one another.
  if (r.right > work.right) r.Offset(work.right - r.right, 0);
  if (r.bottom > work.bottom) r.Offset(0, work.bottom - r.bottom);
  if (r.left < work.left) r.Offset(work.left - r.left, 0);
  if (r.top < work.top) r.Offset(0, work.top - r.top);
  return r;
}

// The right-hand bars are chained from the right edge leftwards, each one starting from its
// neighbour's left, so the spam bar must be placed before the action bar and that before the
// program bar. Nothing here keeps them off the view bar; the width from ArrivalMinWidth leaves the
// room.
CArrivalLayout ComputeArrivalLayout(LONG cw, LONG ch, const CArrivalBarSizes& bars, bool information, int infoHeight) {
  CArrivalLayout l;
  l.viewBar = {0, 0, bars.viewWidth, bars.viewHeight};
  const LONG spamRight = cw - 1;
  l.spamBar = {spamRight - bars.spamWidth, 0, spamRight, bars.barHeight};
  l.actionBar = {l.spamBar.left - bars.actionWidth, 0, l.spamBar.left, bars.barHeight};
  l.programBar = {l.actionBar.left - bars.programWidth, 0, l.actionBar.left, bars.barHeight};
  l.status = {0, ch - kArrivalStatusBarHeight, cw, ch};
  const LONG treesTop = bars.viewHeight + 2;
  l.trees = {-1, treesTop, cw + 1, l.status.top};
  if (information) {
    l.infoHeight = std::max(infoHeight, static_cast<int>(kArrivalMinInfoHeight));
    // The pane height is measured from the client's bottom, so it includes the status bar. With ch
    // 400, a view bar 30 high and infoHeight 100, the pane runs from 300 to 380, the trees from 32
    // to 296 and the divider from 292 to 304, overlapping both neighbours so that it is easy to
    // grab.
    const LONG paneTop = std::max(ch - static_cast<LONG>(l.infoHeight), treesTop);
    l.pane = {0, paneTop, cw, l.status.top};
    l.trees.bottom = std::max(treesTop, paneTop - 4);
    l.divider = {0, l.trees.bottom - 4, cw, l.trees.bottom + 8};
  } else {
    // Passed through without raising it, so hiding the pane does not alter the height the caller
    // holds.
    l.infoHeight = infoHeight;
  }
  return l;
}

// Dragging down gives a positive dy and a lower pane: from 100, a dy of -50 gives 150. The minimum
// is applied last, so it wins over the upper limit when the client area is very small.
int DragInfoHeight(const CArrivalLayout& layout, LONG clientHeight, int startHeight, LONG dy) {
  int height = static_cast<int>(startHeight - dy);
  const int highest = static_cast<int>(clientHeight - layout.trees.top);
  height = std::min(height, highest);
  return std::max(height, static_cast<int>(kArrivalMinInfoHeight));
}

LONG ArrivalMinWidth(LONG frameWidth, const CArrivalBarSizes& bars, LONG margin) {
  return frameWidth + bars.viewWidth + bars.programWidth + bars.actionWidth + bars.spamWidth + margin;
}

// Negative values other than -1 show nothing, just like an unforced 0. The format pads to two
// characters, so 5 becomes "5" and a space.
CStatusPart ArrivalStatusPart(int value, bool showZero) {
  CStatusPart part;
  if (value > 0) {
    part.icon = true;
    part.text.Format(L"%-2d", value);
  } else if (value == -1) {
    part.icon = true;
  } else if (value == 0 && showZero) {
    part.icon = true;
    part.text = L"0";
  }
  return part;
}

const CArrivalStatusPartInfo& ArrivalStatusPartInfo(int part) {
  static const CArrivalStatusPartInfo parts[kArrivalStatusParts] = {
      {304, L"チェックを付けたメール", L"0"},
      {625, L"検索フィルタリングされたメール", L"0000"},
      {300, L"新着メール", L"0"},
      {487, L"削除した新着迷惑メール", L"0"},
      {299, L"今日届いたメール", L"0"},
      {298, L"今日削除した迷惑メール", L"0"},
  };
  // An index out of range gets the first or last entry instead of reading past the table.
  return parts[std::clamp(part, 0, kArrivalStatusParts - 1)];
}

std::vector<CArrivalStatusShown> ArrivalStatusBar(const CArrivalStatusValues& v) {
  // Without the filter its count of an earlier filtering is not shown.
  const int found = v.findFilterOn ? v.found : 0;
  // The order must match the table in ArrivalStatusPartInfo, since one index picks both value and
  // icon; index 1, the found count, is also the one allowed to show a zero.
  const int values[kArrivalStatusParts] = {v.checked,      found, v.newReceived, v.newDeleted, v.arrivedToday,
                                           v.deletedSpamToday};
  std::vector<CArrivalStatusShown> out(kArrivalStatusParts);
  for (int i = 0; i < kArrivalStatusParts; ++i) {
    const CStatusPart part = ArrivalStatusPart(values[i], i == 1 && v.findFilterOn);
    out[static_cast<size_t>(i)].text = part.text;
    if (part.icon) out[static_cast<size_t>(i)].icon = ArrivalStatusPartInfo(i).icon;
  }
  return out;
}

// Reorganising outranks a running access, and either one replaces the whole text, so the date and
// counts appear only when both are over.
CString NoSelectionDetailText(const CNoSelectionDetail& d) {
  if (d.reorganising) return L"データ整理中...";
  if (d.accessBusy) return d.statusText;
  CString text = d.lastAccess.Format(L"最終アクセス %m/%d %H:%M") + d.newMailCountText + L"\r\n";
  if (d.tab == 0) {
    text += d.statusText;
    if (!d.accessLog.IsEmpty()) text += L"\r\n" + d.accessLog;
  } else {
    CString counts;
    counts.Format(L"新着削除%d / 計%d 通", d.deletedNew, d.deletedTotal);
    text += counts;
  }
  return text;
}

CString DeletedAccountDetailText(const CString& address, int newCount, int total) {
  CString text;
  if (total == 0) {
    text.Format(L"%s から削除したメールはありません", address.GetString());
  } else {
    text.Format(L"%s から削除したメール:\r\n新着削除%d / 計%d 通", address.GetString(), newCount, total);
  }
  return text;
}

CString FirstDetailText(const CString& preview, int bodyLength, bool& needsRest) {
  // Both lengths must exceed the cut: a long body with a short preview is shown whole, and no
  // second step is asked for.
  needsRest = bodyLength > kDetailFirstCut && preview.GetLength() > kDetailFirstCut;
  if (!needsRest) return preview;
  int n = kDetailFirstCut;
  const wchar_t last = preview[n - 1];
  // A high surrogate at the cut would lose its other half, so it is left for the full text and
  // 4999 units are returned.
  if (last >= 0xD800 && last <= 0xDBFF) --n;
  return preview.Left(n);
}

CString ArrivalCaption(int kind, const CString& statusText, const CString& overrideText, int dots, bool reorganising) {
  if (reorganising) return L"データ整理中...";
  if (kind == 1) return overrideText;
  // The double modulo keeps the repeat count within 0 to 3 for a negative number too: -1 gives 3.
  if (kind == 5) return statusText + CString(L'.', ((dots % 4) + 4) % 4);
  return statusText;
}

bool CaptionOverridesAfter(int kind) { return kind != 0 && kind != 5; }

bool CArrivalCaptionState::SetKind(int kind) {
  // Only entering kind 5 resets the dots; a repeated 5 lets the running cycle go on.
  if (kind == 5 && m_nKind != 5) m_nDots = 0;
  m_nKind = kind;
  m_bOverride = CaptionOverridesAfter(kind);
  return kind == 5;
}

CString CArrivalCaptionState::Text(const CString& text, const CString& statusText, const CString& overrideText,
                                   bool reorganising) const {
  if (reorganising) return ArrivalCaption(0, statusText, overrideText, 0, true);
  // Passes 1 and not the stored kind, because ArrivalCaption gives the override text for 1 alone,
  // while the flag is also on for kinds such as 2 or 3.
  if (m_bOverride) return ArrivalCaption(1, statusText, overrideText, 0, false);
  if (m_nKind == 5) return ArrivalCaption(5, statusText, overrideText, m_nDots, false);
  return text.IsEmpty() ? statusText : text;
}

CArrivalToolbarState ArrivalToolbarState(const CArrivalToolbarInput& in) {
  CArrivalToolbarState s;
  s.accessNow = in.accessPossible;
  // Open settings take precedence over an open spam list in the tip. The tip explains only;
  // whether the button is enabled comes from accessPossible.
  if (in.settingsOpen) {
    s.accessNowTip = L"設定ウィンドウが開いているため\r\nメールチェックはできません";
  } else if (in.spamWndOpen) {
    s.accessNowTip = L"迷惑メールリストウィンドウが\r\n開いているためアクセスできません";
  } else {
    s.accessNowTip = L"今すぐアクセス";
  }
  s.settings = s.spamList = s.spamRemoval = !in.accessBusy;
  s.viewBar = s.trees = !in.reorganising;
  return s;
}

const std::vector<int>& ArrivalViewBarCommands() {
  static const std::vector<int> commands = {110, 109, 113, 563, 622, 617, 111, 112};
  return commands;
}

// Acts on the change of state, so repeated calls with the same value return nothing and cannot
// overwrite the kept states with the disabled ones. A button state set by others during the hold
// is replaced by the kept one when it ends.
std::vector<CArrivalViewBarHold::Change> CArrivalViewBarHold::Update(bool reorganising,
                                                                     const std::function<bool(int)>& isEnabled) {
  std::vector<Change> out;
  if (reorganising == m_bHolding) return out;
  m_bHolding = reorganising;
  if (reorganising) {
    m_kept.clear();
    for (int command : ArrivalViewBarCommands()) {
      m_kept.push_back({command, isEnabled(command)});
      out.push_back({command, false});
    }
  } else {
    // The swap hands over the kept states and leaves the store empty for the next hold.
    out.swap(m_kept);
  }
  return out;
}

CArrivalAttachmentTip::Step CArrivalAttachmentTip::Update(const void* row, bool onIcon, PlacementPoint point,
                                                          const CAttachmentTip& tip) {
  if (!row || !onIcon || tip.text.IsEmpty()) {
    // After OnHidden the flag is off but the text remains, so leaving the icon still yields one
    // Hide that clears it; further calls yield None.
    const bool wasShown = m_bShown || !m_shown.text.IsEmpty();
    m_bShown = false;
    m_pRow = nullptr;
    m_shown = CAttachmentTip();
    return wasShown ? Step::Hide : Step::None;
  }
  const bool moved = row != m_pRow || point.x != m_point.x || point.y != m_point.y;
  m_pRow = row;
  m_point = point;
  // A resting pointer leaves a visible tip alone even if its content differs. After a move, the
  // next check still avoids a redraw when title and text are equal. Once OnHidden has cleared the
  // flag, neither check applies and the tip is shown again.
  if (!moved && m_bShown) return Step::None;
  if (m_bShown && tip.title == m_shown.title && tip.text == m_shown.text) return Step::None;
  m_shown = tip;
  m_bShown = true;
  return Step::Replace;
}

CArrivalProgramRun ArrivalProgramButtonRun(int command, bool mailerCloseByButton, bool appCloseByButton) {
  if (command == kArrivalButtonMailer) return {CArrivalProgram::Mailer, mailerCloseByButton};
  return {CArrivalProgram::App, appCloseByButton};
}

DWORD ArrivalCloseSaveFlags(DWORD accumulated, const CArrivalSavedState& saved, const CArrivalSavedState& now) {
  return accumulated | (saved == now ? 0u : 2u);
}

CArrivalCloseStep CArrivalCloseGate::Request(const CArrivalCloseState& s) {
  // A running re-match defers the close except while its caption kind is 5; then the request goes
  // on to the checks below.
  if (s.rematchRunning && s.lastCaptionKind != 5) {
    m_bPending = true;
    return CArrivalCloseStep::Defer;
  }
  // A request that gets this far drops an earlier deferral, so the re-match's end does not post a
  // second close.
  m_bPending = false;
  if (s.modalChildOpen) return CArrivalCloseStep::CloseChildAndRetry;
  if (s.spamWndFromHere && s.autoClose && !s.spamPropDlgWasOpen) return CArrivalCloseStep::CloseSpamAndRetry;
  return CArrivalCloseStep::Proceed;
}

bool CArrivalCloseGate::OnRematchEnded() {
  const bool post = m_bPending;
  m_bPending = false;
  return post;
}

CMailWindowStep CArrivalDoubleClick::OnDoubleClick(const void* row, bool windowOpen, bool busy, bool head,
                                                   bool showsRow) {
  // Ignored clicks return before the row is remembered, so they do not count towards closing the
  // window later.
  if (busy || head || !row) return CMailWindowStep::None;
  const bool same = row == m_pRemembered;
  // Remembered before the step is chosen, so a click that opens the window on a row makes the next
  // double click on that row close it. If the window shows another mail, the first double click
  // gives Follow and the second, once the window shows the row, gives Close.
  m_pRemembered = row;
  if (!windowOpen) return CMailWindowStep::Open;
  if (!showsRow) return CMailWindowStep::Follow;
  return same ? CMailWindowStep::Close : CMailWindowStep::None;
}

CDetailBody DetailPaneBody(const CString& preview, bool removeSpaceLines) {
  CDetailBody body;
  if (removeSpaceLines)
    CMailTextViews::CollapseBlankLines(body.text, preview);
  else
    body.text = preview;
  // Counted on the text as shown, after any collapsing, so the line number fits what the view
  // holds.
  body.firstLine = CMailTextViews::CountLeadingBlankLines(body.text);
  return body;
}

bool MailWindowFollowsSelection(bool windowOpen, const void* shownMail, const void* selectedMail) {
  return windowOpen && selectedMail && selectedMail != shownMail;
}

int ArrivalToolIconPx(const CWindowMetrics& metrics) {
  const int px = metrics.m_sizeToolbarIcon.cx;
  return px > 0 ? px : 16;
}

CMailWindowIcon MailWindowIcon(const CMailInfo& mail, int tab) {
  CMailWindowIcon icon;
  // The trees' plan: the account bases of the two tabs, then their mail
  // bases.
  icon.base = 2 + (tab == 1 ? 1 : 0);
  icon.bits = GetMailIconBits(mail, false);
  return icon;
}

// The search filter's 622 sits on the view bar but gives None here, so its caller has to handle it
// separately.
EViewSwitchEffect ViewSwitchEffect(int command) {
  switch (command) {
    case 110:
    case 109:
    case 113:
    case 563:
      return EViewSwitchEffect::Rebuild;
    case 617:
    case 111:
    case 112:
      return EViewSwitchEffect::Texts;
    default:
      return EViewSwitchEffect::None;
  }
}

std::vector<CArrivalProgramButton> ArrivalProgramButtons(const CString& mailerFile, bool mailerOnBar,
                                                         const CString& appFile, bool appOnBar) {
  std::vector<CArrivalProgramButton> out;
  auto add = [&out](int command, const CString& file) {
    CString trimmed = file;
    trimmed.Trim();
    if (trimmed.IsEmpty()) return;
    // The later of the two separators counts, so mixed paths work: "C:/Tools\app.exe" has them at
    // 2 and 8, and the tip is "app.exe". Without a separator the result is -1 and the whole name
    // is kept.
    const int slash = std::max(trimmed.ReverseFind(L'/'), trimmed.ReverseFind(L'\\'));
    out.push_back({command, trimmed, trimmed.Mid(slash + 1)});
  };
  if (mailerOnBar) add(kArrivalButtonMailer, mailerFile);
  if (appOnBar) add(kArrivalButtonApp, appFile);
  return out;
}

const std::vector<CArrivalBlinkButton>& ArrivalFilterButtons() {
  static const std::vector<CArrivalBlinkButton> buttons = {{113, 171, 534}, {563, 533, 535}, {622, 621, 622}};
  return buttons;
}

std::vector<CArrivalBlinkButton> ArrivalBlinkingButtons(bool newOnly, bool checkedOnly, bool findFilter) {
  // Same order as the table in ArrivalFilterButtons, which is read with the same index; reordering
  // one alone would blink the wrong button.
  const bool on[3] = {newOnly, checkedOnly, findFilter};
  std::vector<CArrivalBlinkButton> out;
  for (size_t i = 0; i < 3; ++i)
    if (on[i]) out.push_back(ArrivalFilterButtons()[i]);
  return out;
}

int ArrivalBlinkIcon(const CArrivalBlinkButton& button, bool on, bool secondPhase) {
  return on && secondPhase ? button.secondIcon : button.firstIcon;
}

CAccountDlgOutcome AccountDlgOutcome(bool okWithChanges, UINT problemCode) {
  CAccountDlgOutcome out;
  // Without accepted changes the defaults stand, so a problem code alone neither shows a message
  // nor saves anything.
  if (!okWithChanges) return out;
  out.apply = true;
  out.tellStatus = problemCode != 0;
  out.saveFlags = 2;
  return out;
}
