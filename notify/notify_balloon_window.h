// CNotifyBalloon: the new-mail balloon at the tray icon, behind the
// balloon port. It is a borderless, topmost frame of its own, shaped to its
// rounded body and stem, drawn with a graphics context; the turning's
// strip is rendered once per turn into a bitmap and shown part by part on
// a GUI-thread timer. The rules are CNotifyBalloonModel's
// (notify_balloon.h): the window measures, draws and forwards its input
// and its timers. What it asks of the program goes through
// INotifyBalloonHost. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/shell/balloon_port.h"
#include "notify/balloon_anchor.h"
#include "notify/notify_balloon.h"
#include "notify/screen_saver_state.h"

class INotifyBalloonHost {
 public:
  virtual ~INotifyBalloonHost() = default;
  virtual CBalloonSettings GetBalloonSettings() = 0;
  // The main window's display lines (after a change of the width limit).
  virtual std::vector<CBalloonToolTipMailInfo> GetBalloonItems() = 0;
  // Action/MailerFile.
  virtual CString GetMailerFile() = 0;
  // WM_COMMAND to the main window.
  virtual void PostCommand(WPARAM id, LPARAM lParam) = 0;
  // The user closed the balloon (the message window, the sound, the watch).
  virtual void OnClosedByUser() = 0;
};

class CNotifyBalloonFrame;

class CNotifyBalloon : public IBalloonPort, private IBalloonTimers, private IBalloonView, private IBalloonMeasure {
 public:
  // host: outlives the balloon. nowMs: the clock of the scroll (the
  // system's steady clock when empty). trayRect: where the tray icon is
  // (false and why not when unknown); the X11 tray icon's window when
  // empty.
  using TrayRectFn = std::function<bool(PlacementRect& rect, CString& why)>;
  CNotifyBalloon(INotifyBalloonHost& host, std::function<ULONGLONG()> nowMs = {}, TrayRectFn trayRect = {});
  ~CNotifyBalloon() override;
  CNotifyBalloon(const CNotifyBalloon&) = delete;
  CNotifyBalloon& operator=(const CNotifyBalloon&) = delete;

  // IBalloonPort
  void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) override;
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) override;
  void NotifyBalloonStartTimers() override;
  void NotifyBalloonApplySettings(UINT flags) override;
  BOOL NotifyBalloonIsVisible() override { return m_model.IsVisible() ? TRUE : FALSE; }
  void NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) override;
  double NotifyBalloonGetRightEdge() override { return m_model.Metrics().RightEdge(); }

  // The user's picture for Icon -1, fitted into the icon square on white;
  // false (the old one stays) when it cannot be read.
  bool LoadUserImage(const CString& path);
  const wxBitmap& GetUserImage() const { return m_userImage; }
  // Icon set row 0-7, column the attachment kind; row 8 the user image.
  wxBitmap GetIcon(int row, int kind) const;
  // Re-anchors at the tray icon now.
  void SetPosition();
  const CBalloonAnchor& GetAnchor() const { return m_anchor; }

  // Above the windows that came over it, while it shows and no screen
  // saver runs.
  void RaiseOnTop();
  // The frame (null until first shown).
  wxFrame* GetFrame() const;
  CNotifyBalloonModel& Model() { return m_model; }
  // A timer's work now, as if it had fired (tests drive a virtual clock).
  void FireTimer(UINT id);
  // The screen saver's state as its worker keeps it.
  CScreenSaverState& ScreenSaver() { return *m_pSaver; }

 private:
  friend class CNotifyBalloonFrame;
  // IBalloonTimers
  void Arm(UINT id, UINT ms, bool repeat) override;
  void Stop(UINT id) override;
  // IBalloonView
  void Resize(const CBalloonLayout& layout) override;
  void Reanchor() override;
  void SetShown(bool shown) override;
  void Redraw() override;
  void PrepareStrip(int current, int next) override;
  void ShowStrip(int position) override;
  // IBalloonMeasure
  int TitleWidth(const CString& text) override;
  int TextWidth(const CString& text) override;
  int TitleHeight() override;
  int LineHeight() override;

  CNotifyBalloonFrame& Frame();
  void PlaceFrame();
  void OnTimer(wxTimerEvent& event);
  void TakeSettings();
  void ShowMenu();
  void Posts(const CBalloonPosts& posts);
  // Draws item index with its top-left at (x, y) of dc.
  void DrawItem(wxDC& dc, int index, int x, int y);

  INotifyBalloonHost& m_host;
  std::function<ULONGLONG()> m_now;
  TrayRectFn m_trayRect;
  CNotifyBalloonModel m_model;
  wxEvtHandler m_timerOwner;
  std::map<UINT, std::unique_ptr<wxTimer>> m_timers;
  std::unique_ptr<CScreenSaverState> m_pSaver;
  CNotifyBalloonFrame* m_pFrame = nullptr;
  wxFont m_normal;
  wxFont m_bold;
  wxBitmap m_userImage;
  CBalloonAnchor m_anchor;
  bool m_bAnchored = false;
  CBalloonFrame m_frame;
  PlacementRect m_screen;
  wxBitmap m_strip;
  bool m_bStripShown = false;
  int m_nStripPos = 0;
  // The measuring context, made once: a context made for every text cost
  // more than the measure (the fitting and the widest item measure every
  // new mail, 50,000 after a large box's first access).
  wxBitmap m_measureBitmap;
  std::unique_ptr<wxMemoryDC> m_pMeasureDc;
  wxSize Extent(const wxFont& font, const CString& text);
  // The sender lines' widths: a box's new mails come from a few senders
  // many times over. Emptied when it holds kSenderWidthsKept.
  std::unordered_map<std::wstring, int> m_senderWidths;
  static constexpr size_t kSenderWidthsKept = 4096;
};

// The tray icon's window on the screen (X11: the embedded icon's geometry);
// false and why not when there is none.
bool FindTrayIconRect(PlacementRect& rect, CString& why);

// The picture of the mail program's desktop entry for a menu item: its
// Icon key (a theme name or a path); an empty bitmap when none is found.
wxBitmap MailerMenuBitmap(const CString& mailerFile, int px);
