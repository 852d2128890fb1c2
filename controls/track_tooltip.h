// The rules of CTrackToolTipCtrl (track_tooltip_window.h), the base of the
// free-standing tracking balloons (the new-mail balloon, the element
// tooltip of the mail views, the header-field tooltip): what its title and
// text show, how the balloon is laid out and where it goes for a track
// point, and what the cursor, a click, the wheel, a leave and the hide
// timer do to it. The window asks and only does what it is told. GUI
// thread.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "controls/ex_tooltip.h"
#include "controls/window_routines.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Title icons, as the callers name them.
constexpr UINT TTI_NONE = 0;
constexpr UINT TTI_INFO = 1;
constexpr UINT TTI_WARNING = 2;
constexpr UINT TTI_ERROR = 3;

struct CTipColour {
  BYTE red, green, blue;
};
constexpr CTipColour kTrackTipTextColour{80, 80, 80};
constexpr CTipColour kTrackTipBackColour{250, 255, 255};
constexpr CTipColour kTrackTipBorderColour{118, 118, 118};

// A title of kTrackTipTitleCut characters or more shows its first
// kTrackTipTitleKeep and "..."; one shorter than kTrackTipTitleMinChars is
// padded with blanks to that length, so short titles keep a steady width.
constexpr int kTrackTipTitleCut = 100;
constexpr int kTrackTipTitleKeep = 96;
constexpr int kTrackTipTitleMinChars = 10;

// The text shown: leading line feeds skipped; empty (or only line feeds)
// shows a single blank.
CString MakeTrackTipText(const CString& text);
// The title shown: leading line feeds skipped, empty shows " ", then cut or
// padded as above.
CString MakeTrackTipTitle(const CString& title);

// The balloon's inside, in pixels from its top-left corner.
constexpr int kTrackTipMargin = 8;
constexpr int kTrackTipGap = 6;  // between icon and title, and title and text

struct CTipSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const CTipSize&) const = default;
};

struct CTrackTipLayout {
  CTipSize size;             // the whole balloon
  PlacementPoint icon;       // where the title icon goes (when there is one)
  PlacementPoint title;      // where the title text starts (when there is one)
  PlacementPoint text;       // where the text starts
  bool operator==(const CTrackTipLayout&) const = default;
};

// Lays the balloon out from the measured title (0 x 0: no title line), the
// icon's side (0: no icon; an icon needs a title line) and the measured,
// already wrapped text. The icon and title share one line, centred on it.
CTrackTipLayout LayoutTrackTip(CTipSize title, int iconPx, CTipSize text);

// The text's lines as the balloon shows them: CR LF and LF break lines; a
// line wider than maxWidth (measured by measure) breaks after its last
// blank that fits, or between characters when none does (Japanese text has
// no blanks). Every line keeps at least one character.
std::vector<CString> WrapTrackTipText(const CString& text, int maxWidth,
                                      const std::function<int(const CString&)>& measure);

// Where a stemmed balloon points from: its top-left lies this far left of
// and below the track point (above it when there is no room below).
constexpr int kTrackTipStemInset = 16;
constexpr int kTrackTipStemLength = 12;

// The balloon's rectangle on the screen for a track point. With
// TTF_ABSOLUTE in the tool flags its top-left is the point; otherwise it
// hangs below the point (above it when the work area has no room below).
// Either way it is kept inside the work area of the point's display.
PlacementRect PlaceTrackTip(PlacementPoint point, CTipSize size, UINT toolFlags,
                            std::span<const CDisplayArea> displays);

class CTrackToolTip {
 public:
  // --- life ------------------------------------------------------------------
  // The window was made with these styles and tool flags.
  void OnCreated(DWORD style, UINT toolFlags);
  // The window closed or was destroyed: neither created nor shown.
  void OnClosed();
  bool IsCreated() const { return m_bCreated; }
  UINT GetToolFlags() const { return m_nToolFlags; }

  // --- show and hide ---------------------------------------------------------
  // The last state given to tracking activation.
  void SetShown(bool shown) { m_bShown = shown; }
  bool IsShown() const { return m_bShown; }
  // Hiding: when created, the click callback is cleared and the balloon
  // must be hidden (true); nothing while not created.
  bool Hide();

  // --- texts -----------------------------------------------------------------
  // False while not created (nothing changes).
  bool SetText(const CString& text);
  bool SetTitleAndText(const CString& text, const CString& title, UINT icon);
  const CString& GetText() const { return m_strText; }
  const CString& GetTitle() const { return m_strTitle; }  // empty: no title line
  UINT GetTitleIcon() const { return m_nIcon; }

  // --- switches --------------------------------------------------------------
  // False while not created.
  bool EnableFade(bool fade);
  bool IsFading() const { return m_bFade; }
  void SetHoverMode(bool hover) { m_bHoverMode = hover; }
  bool IsHoverMode() const { return m_bHoverMode; }
  // Set by a derived balloon: the balloon moves with the cursor over it.
  void SetFollow(bool follow) { m_bFollow = follow; }
  bool IsFollow() const { return m_bFollow; }
  void SetClickCallback(std::function<void()> callback) { m_onClick = std::move(callback); }
  bool HasClickCallback() const { return static_cast<bool>(m_onClick); }

  // --- following the cursor ---------------------------------------------------
  // Remembers the distance from the cursor point to the balloon's top-left;
  // FALSE (and not following) when the balloon has no width.
  BOOL BeginFollow(PlacementPoint cursor, const PlacementRect& balloon);
  BOOL IsFollowing() const { return m_bFollowOffset; }
  void EndFollow() { m_bFollowOffset = false; }
  // Where the balloon's top-left goes for a cursor point.
  PlacementPoint FollowPosition(PlacementPoint cursor) const;

  // --- input on the balloon ---------------------------------------------------
  struct MoveStep {
    enum Kind { Nothing, ArmLeave, Follow, Update, Hide } kind = Nothing;
    PlacementPoint to;  // Follow: the balloon's new top-left
  };
  // The cursor moved over the balloon; ownerClient is the owner's client
  // area on the screen, null when there is no owner. Outside hover mode a
  // balloon that is shown stays while the cursor is inside the owner and
  // hides otherwise.
  MoveStep OnMouseMove(PlacementPoint cursor, const PlacementRect* ownerClient);
  // A left or right press on the balloon: true when the click callback was
  // called, and the click then goes no further.
  bool OnButtonDown();
  void OnMouseWheel(int delta);
  enum class LeaveStep { Consume, Hide, Pass };
  // The cursor left the balloon.
  LeaveStep OnMouseLeave();
  // Timer 1 of the balloon hides it: true when it fired for that.
  static constexpr UINT kHideTimerId = 1;
  bool OnTimer(UINT id) const { return id == kHideTimerId; }

 private:
  bool m_bFade = false;
  bool m_bFollow = false;
  bool m_bShown = false;
  UINT m_nToolFlags = 0;
  bool m_bCreated = false;
  bool m_bHoverMode = false;
  bool m_bLeaveTracking = false;
  std::function<void()> m_onClick;
  bool m_bFollowOffset = false;
  LONG m_nFollowX = 0;
  LONG m_nFollowY = 0;
  CString m_strText;
  CString m_strTitle;
  UINT m_nIcon = TTI_NONE;
};
