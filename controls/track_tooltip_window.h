// CTrackToolTipCtrl: the base of the tracking balloons (the new-mail
// balloon, the element tooltip of the mail views, the header-field
// tooltip). It draws its balloon itself in a popup of its own, so that the
// caller places it anywhere, it can follow its anchor or the cursor, and a
// click on it reaches the click callback, none of which the toolkit's
// tooltip allows. Its rules are CTrackToolTip (track_tooltip.h).
//
// GUI thread. A worker thread that wants a balloon changed does not touch
// it: the calls that change what is shown (Show, Hide, TrackPosition, the
// texts, the hide timer) made on another thread are posted to the GUI
// thread and run there in order, while the balloon lives; CreateTip,
// DestroyTip, BeginFollow and the title with a bitmap of the caller's
// refuse another thread (0/FALSE and a system-log line). The balloon
// object must outlive such a call.
#pragma once

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "controls/track_tooltip.h"

class CTrackTipPopup;

class CTrackToolTipCtrl {
 public:
  CTrackToolTipCtrl();
  virtual ~CTrackToolTipCtrl();
  CTrackToolTipCtrl(const CTrackToolTipCtrl&) = delete;
  CTrackToolTipCtrl& operator=(const CTrackToolTipCtrl&) = delete;

  // Makes the balloon window (hidden), destroying an earlier one first.
  // owner: the window the balloon belongs to; the cursor leaving it hides
  // the balloon (null: none). style: TTS_NOFADE and the like; tool flags:
  // TTF_TRACK, TTF_ABSOLUTE (the top-left on the track point; else the
  // balloon hangs below it). 1 when made, 0 when not.
  int CreateTip(wxWindow* owner, DWORD style = 0, UINT toolFlags = TTF_TRACK | TTF_ABSOLUTE);
  // Hide, then the window goes.
  void DestroyTip();
  void TrackActivate(BOOL active);
  // Hides the balloon and drops the click callback. A derived balloon may
  // add its own clean-up and then call this.
  virtual void Hide();
  void Show();
  // Above the other topmost windows, without moving it or taking focus.
  void BringToTop();
  // The track point, in screen coordinates.
  void TrackPosition(int x, int y);
  // The text is copied; see MakeTrackTipText.
  void SetText(const CString& text);
  // icon: TTI_NONE, TTI_INFO, TTI_WARNING or TTI_ERROR.
  void SetTitleAndText(const CString& text, const CString& title, UINT icon = TTI_NONE);
  // The same with an icon of the caller's; GUI thread only.
  void SetTitleAndText(const CString& text, const CString& title, const wxBitmap& icon);
  // The text's and the background's colours (the balloons' own grey on
  // white by default).
  void SetColours(CTipColour text, CTipColour back);
  void EnableFade(BOOL fade);
  void SetHoverMode(BOOL hover);
  BOOL BeginFollow(int x, int y);
  BOOL IsFollowing() const { return m_rules.IsFollowing(); }
  void EndFollow() { m_rules.EndFollow(); }
  // Moves the balloon with the cursor point by the offset of BeginFollow.
  void FollowCursor(int x, int y);

  // What a derived balloon sets: moving with the cursor over it, and the
  // call a click on the balloon makes (cleared whenever it hides).
  void SetFollow(bool follow) { m_rules.SetFollow(follow); }
  void SetClickCallback(std::function<void()> callback) { m_rules.SetClickCallback(std::move(callback)); }
  // Timer 1 of the balloon: it hides itself after ms (0 stops the timer).
  void SetHideTimer(UINT ms);

  bool IsCreated() const { return m_rules.IsCreated(); }
  bool IsShown() const { return m_rules.IsShown(); }
  const CTrackToolTip& GetRules() const { return m_rules; }
  // The balloon's window, null while not created.
  wxWindow* GetTipWindow() const;
  wxWindow* GetOwner() const { return m_pOwner; }

 protected:
  // The input of the balloon's window, as the rules answer it; a derived
  // balloon may watch them too.
  virtual void OnTipMouseMove(PlacementPoint screen);
  virtual bool OnTipButtonDown();
  virtual void OnTipMouseWheel(int delta);
  virtual void OnTipMouseLeave();
  virtual void OnTipTimer();

  CTrackToolTip m_rules;

 private:
  friend class CTrackTipPopup;
  // Runs call now on the GUI thread, or posts it there from another.
  bool OnGuiThread(std::function<void()> call);
  void Relayout();
  void Place();
  void OnPopupGone();

  // Cleared by the toolkit when the owner is destroyed before the balloon.
  wxWeakRef<wxWindow> m_pOwner;
  CTrackTipPopup* m_pPopup = nullptr;
  PlacementPoint m_track;
  wxBitmap m_icon;
  CTipColour m_textColour = kTrackTipTextColour;
  CTipColour m_backColour = kTrackTipBackColour;
  std::unique_ptr<wxTimer> m_hideTimer;
  // Posted calls hold it weakly: they do nothing once the balloon is gone.
  std::shared_ptr<CTrackToolTipCtrl*> m_alive;
};
