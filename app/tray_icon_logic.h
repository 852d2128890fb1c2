// The tray icon's rules, apart from any toolkit: which icon a state shows,
// the seasons, the status text that becomes the tip, the tray menu's
// enable rules and the animation's frames. The visible icon
// (program/tray_icon.*) and the main window ask these.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CIconPopupMenu;
class CTime;

// The state icons, in table order, and the animations' frames.
extern const std::vector<UINT> kTrayStateIcons;
extern const std::vector<UINT> kTrayFramesNormal;
extern const std::vector<UINT> kTrayFramesHalloween;
extern const std::vector<UINT> kTrayFramesXmas;
constexpr UINT kIconSettingsOpen = 334;
constexpr UINT kIconIdle = 333;
constexpr UINT kIconIdleHalloween = 641;
constexpr UINT kIconIdleXmas = 585;
constexpr UINT kIconProgram = 118;
constexpr UINT kTrayTipMaxChars = 127;
constexpr UINT kTrayAnimationFrameMs = 200;
// The tray's mouse notices, posted to the main window as plain messages,
// and the message that asks it to choose the state icon again.
constexpr UINT kWmMouseMove = 0x0200;
constexpr UINT kWmLButtonDown = 0x0201;
constexpr UINT kWmRButtonDown = 0x0204;
constexpr UINT kMsgUpdateTrayIcon = WM_USER + 201;

enum class ESeason { Ordinary = 0, Halloween = 1, Christmas = 2 };

// 29-31 October, 23-25 December (local date), else ordinary.
ESeason GetSeason(int month, int day);
ESeason GetSeason(const CTime& localNow);
UINT GetIdleIconId(ESeason season);
const std::vector<UINT>& GetAnimationFrames(ESeason season);

struct CTrayIconState {
  bool configWindowOpen = false;  // settings sheet, spam list or account dialog
  bool enableAccess = true;
  bool pause = false;
  bool problem = false;
  bool newMail = false;
};
UINT ChooseTrayIconId(const CTrayIconState& state, ESeason season);

struct CTrayStatus {
  bool mailAccessing = false;
  bool updating = false;
  bool rasConnecting = false;
  bool rasWaiting = false;
  bool pause = false;
  bool problem = false;
  bool configWindowOpen = false;
  int found = 0;    // new mail found by the running cycle
  int read = 0;     // of those, fetched so far
  int deleted = 0;  // spam deleted by the running cycle
  CString rasEntryName;
};
// Writes the status text and returns its code (1-10, -1 the ordinary
// state). expand fills a template's %N, %T, %J, %K (codes 8 and -1).
int GetStatusText(const CTrayStatus& status, CString& text, const std::function<CString(const CString&)>& expand);
// The tip for that text: the season's greeting in the ordinary state, and
// never more than the tip holds.
CString MakeTrayTip(int statusCode, const CString& statusText, ESeason season);
// The status text of a long piece of work (the stored mail judged again),
// which the list's title shows meanwhile.
inline constexpr const wchar_t* kStatusTextProcessing = L"処理中...";
// " - 新着 3 (削除 1)" and the like, for the list's detail text.
CString GetNewMailCountText(int found, int deleted);
// The icon of the tray menu's list item and of the list window.
UINT GetMailStateIconId(bool anyNewMail, bool receivedListsEmpty);

struct CTrayMenuState {
  bool accessBusy = false;     // access, closing, dialling or dial-up wait
  bool enableToAccess = true;  // an access may start now
  bool pause = false;
  bool modalOpen = false;      // the about box: everything disabled
  bool deleteSpam = false;
  UINT mailStateIcon = 141;
};
// Sets the tray menu up for one showing.
void PrepareTrayMenu(CIconPopupMenu& menu, const CTrayMenuState& state);

// The icon animation, stepped by a 200 ms timer on the GUI thread. It
// always ends on frame 0, so the idle icon's place never shows a frame in
// the middle of a turn.
class CTrayAnimation {
 public:
  // The first frame to show now; false when it already runs.
  bool Start(ESeason season, UINT& firstIcon);
  // Asks the animation to end at its next frame 0; noRefresh: the state
  // icon is not set again afterwards (only at exit).
  void Stop(bool noRefresh);
  struct Step {
    UINT icon = 0;        // the frame to show
    bool finished = false;  // the frame shown was the last: stop the timer
    bool refresh = false;   // then choose the state icon again
  };
  Step Tick();
  bool IsRunning() const { return m_bRunning; }
  bool IsAnimating() const { return m_bAnimating; }
  int GetFrame() const { return m_nFrame; }

 private:
  const std::vector<UINT>* m_pFrames = nullptr;
  int m_nFrame = 0;
  bool m_bRunning = false;
  bool m_bAnimating = false;
  bool m_bNoRefresh = false;
};
