// The rules of the new-mail balloon (CNotifyBalloon, notify_balloon_window.h):
// its metrics and layout, the user image's fit, the shortening of its lines,
// which mail it shows and with which counter line, the turning through
// several mails with its scroll, the wheel, clicks, its menu, and its
// timers. The window asks, draws what it is told and forwards input and
// timers here. wx-free; GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "app/new_mail_actions.h"
#include "platform/cstring.h"
#include "platform/types.h"

// --- timers of the balloon ---------------------------------------------------------------
constexpr UINT kBalloonTimerMenuClosed = 7;
constexpr UINT kBalloonTimerTurn = 101;
constexpr UINT kBalloonTimerReshow = 102;
constexpr UINT kBalloonTimerScroll = 103;  // the scroll's steps
constexpr UINT kBalloonTimerPosition = 200;
constexpr UINT kBalloonTimerBack = 202;
constexpr UINT kBalloonTimerWatch = 333;
constexpr UINT kBalloonPositionMs = 1000;
constexpr UINT kBalloonBackMs = 500;
constexpr UINT kBalloonWatchMs = 50;
constexpr UINT kBalloonReshowMs = 300;
// The scroll's timer never ticks faster than this; a slower tick moves
// several pixels, so that a run still lasts pane height x TurningScrollMSec.
constexpr UINT kBalloonScrollTickMinMs = 15;

// --- metrics -----------------------------------------------------------------------------
// The icon's side: 26 below 120 DPI, 34 below 144, else 40.
int BalloonIconSize(int dpi);

struct CBalloonMetrics {
  int iconPx = 26;
  double leftMargin = 0;
  double textOffset = 0;
  double lineGap = 0;
  double rightMargin = 0;
  // What the text's width limit leaves out: text offset plus right margin.
  double RightEdge() const { return textOffset + rightMargin; }
};
CBalloonMetrics MakeBalloonMetrics(int dpi);

// --- the user image ----------------------------------------------------------------------
struct CUserImageFit {
  int width = 0;
  int height = 0;
  int x = 0;  // from the square's left; the image sits at its top
  bool operator==(const CUserImageFit&) const = default;
};
// A w x h picture in the cx x cy square, its aspect kept: a larger side is
// brought down to the square, a smaller picture keeps its size; centred
// sideways, at the top.
CUserImageFit FitUserImage(int w, int h, int cx, int cy);

// --- measuring and shortening ------------------------------------------------------------
class IBalloonMeasure {
 public:
  virtual ~IBalloonMeasure() = default;
  virtual int TitleWidth(const CString& text) = 0;  // the bold font
  virtual int TextWidth(const CString& text) = 0;   // the normal font
  virtual int TitleHeight() = 0;
  virtual int LineHeight() = 0;
};

// The text if it fits width; else its longest head of whole characters
// (a surrogate pair kept together) that fits with "..." after it, plus
// "...". The text stays as it is when not even one character does.
// shownWidth, when given, receives the width of what is returned.
CString FitBalloonLine(const CString& text, int width, const std::function<int(const CString&)>& measure,
                       int* shownWidth = nullptr);
// The item's title line (bold) and sender line (normal) fitted to width,
// and their widths recorded in the item.
void FitBalloonText(CBalloonToolTipMailInfo& item, int width, IBalloonMeasure& measure);

// --- layout -----------------------------------------------------------------------------
struct CBalloonLayout {
  int bodyWidth = 0;   // the balloon without its stem
  int bodyHeight = 0;
  int textLeft = 0;    // the text area, from the body's top-left
  int textTop = 0;
  int textWidth = 0;
  int textHeight = 0;
  int paneHeight = 0;  // one pane of the scroll strip
  // Inside the text area, for an item drawn at (0, 0):
  int iconX = 1, iconY = 1;
  int titleX = 0;
  int senderY = 0;
};
// The body for an item whose title line is titleWidth wide and whose two
// lower lines are textWidth wide.
CBalloonLayout LayoutBalloon(const CBalloonMetrics& m, int titleWidth, int titleHeight, int textWidth, int lineHeight);

// --- the menu --------------------------------------------------------------------------
struct CBalloonMenuItem {
  UINT command;
  CString text;
  bool enabled;
};
constexpr UINT kBalloonCmdList = 302;
constexpr UINT kBalloonCmdMailer = 32815;
constexpr UINT kBalloonCmdClose = 32825;
// The "Message" menu: the mail program's item is disabled while none is
// set.
std::vector<CBalloonMenuItem> BalloonMenu(const CString& mailerFile);

// The Icon value of the [Desktop Entry] group of a desktop entry's text;
// "" when it has none.
CString ReadDesktopEntryIcon(const CString& text);

// --- the balloon's state -----------------------------------------------------------------
class IBalloonTimers {
 public:
  virtual ~IBalloonTimers() = default;
  // (Re-)arms the timer; a repeating one fires every ms until stopped.
  virtual void Arm(UINT id, UINT ms, bool repeat) = 0;
  virtual void Stop(UINT id) = 0;
};

class IBalloonView {
 public:
  virtual ~IBalloonView() = default;
  // Takes the size the layout gives (from LayoutFor) and places the balloon
  // at its anchor; shown or not as before.
  virtual void Resize(const CBalloonLayout& layout) = 0;
  virtual void Reanchor() = 0;
  virtual void SetShown(bool shown) = 0;
  // Draws the current item into the text area again.
  virtual void Redraw() = 0;
  // Renders the two panes (current on top, next below) for a scroll.
  virtual void PrepareStrip(int current, int next) = 0;
  // Shows the strip from this many pixels down in the text area.
  virtual void ShowStrip(int position) = 0;
};

// What a click or a menu command asks of the main window.
struct CBalloonPosts {
  bool closeByUser = false;  // the balloon closed by the user (its notices)
  bool showList = false;     // 302, mode 0
  bool startMailer = false;  // 569
  bool closedNotice = false; // 522 with 1
};

class CNotifyBalloonModel {
 public:
  CNotifyBalloonModel(IBalloonTimers& timers, IBalloonView& view, IBalloonMeasure& measure,
                      std::function<ULONGLONG()> nowMs);

  void SetMetrics(const CBalloonMetrics& m) { m_metrics = m; }
  const CBalloonMetrics& Metrics() const { return m_metrics; }
  void SetSettings(const CBalloonSettings& s) { m_settings = s; }
  const CBalloonSettings& Settings() const { return m_settings; }
  void SetItems(const std::vector<CBalloonToolTipMailInfo>& items) { m_items = items; }
  std::vector<CBalloonToolTipMailInfo>& Items() { return m_items; }
  int Count() const { return static_cast<int>(m_items.size()); }

  // --- what the main window asks ---
  // Shows the items, sized for the first, anew; false when there are none.
  bool Rebuild();
  void StartTimers();
  // Hides; returns whether the user's close notices are due (byUser).
  void Close(bool byUser, bool stopTimers);
  // The bits of 522: 0x80 the lines changed, 0x20/0x40 colours; redraws
  // and restarts the turning.
  void ApplySettings(UINT flags);

  // --- turning ---
  void StartTurning();
  void StopTurning();
  void ScrollItem(bool forward);
  void StopAnimation();
  void StopAll();

  // --- input ---
  // timer: its id; saverRunning is the screen-saver state (timer 333).
  void OnTimer(UINT id, bool saverRunning = false);
  void OnWheel(int delta);
  void OnMouseMove();
  // The pointer left the balloon; true when that closed it by the user.
  bool OnMouseLeave();
  CBalloonPosts OnLeftUp();
  void OnMenuOpened();
  CBalloonPosts OnMenuCommand(UINT command);
  // The window's stacking changed (another window came above): true when
  // it should be raised again.
  bool OnStackingChanged(bool madeNonTopmost, bool saverRunning) const;

  // --- what to draw ---
  const CBalloonToolTipMailInfo* Item(int index) const;
  CString TitleOf(int index) const;
  // The sender line, a line feed and the counter (or the total) line.
  CString BodyOf(int index) const;
  CBalloonLayout LayoutFor(int index);
  const CBalloonLayout& Layout() const { return m_layout; }

  int Current() const { return m_nCurrent; }
  int Next() const { return m_nNext; }
  int Widest() const { return m_nWidest; }
  int ShowState() const { return m_nShowState; }
  bool IsVisible() const { return m_bVisible; }
  bool IsBusy() const { return m_bBusy; }
  bool IsTurning() const { return m_bTurning; }
  bool IsCounterForm() const { return m_bCounterForm; }
  bool IsScrolling() const { return m_bRunning; }
  int ScrollPosition() const { return m_nScrollPos; }
  bool IsMenuOpen() const { return m_bMenuOpen; }

 private:
  void Reset();
  int FindWidestItem();
  void ShowItemSize(int index);
  void BeginScroll();
  void ScrollTick();
  UINT ScrollMs() const;

  IBalloonTimers& m_timers;
  IBalloonView& m_view;
  IBalloonMeasure& m_measure;
  std::function<ULONGLONG()> m_now;
  CBalloonMetrics m_metrics;
  CBalloonSettings m_settings;
  std::vector<CBalloonToolTipMailInfo> m_items;
  CBalloonLayout m_layout;

  int m_nCurrent = 0;
  int m_nNext = 1;
  int m_nWidest = 0;
  int m_nShowState = 0;
  bool m_bVisible = false;
  bool m_bBusy = false;
  bool m_bTurning = false;
  bool m_bCounterForm = false;
  bool m_bMenuOpen = false;
  bool m_bLeaveCloses = false;
  // The scroll.
  bool m_bRunning = false;
  ULONGLONG m_nScrollStart = 0;
  int m_nScrollPos = 0;
};
