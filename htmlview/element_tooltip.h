// The element tooltip's rules, without a toolkit: the title, icon and body
// that describe what the cursor points at in a mail (hidden content, an
// invisible character, an image, a link, a possibly disguised link and
// where it really leads), and when the balloon shows and hides. The
// balloon itself is CElementToolTipCtrl (element_tooltip_window.h); its
// owners (the mail HTML view, the invisible-character text view, the
// owner-drawn edits) reach it through IElementToolTip.
//
// GUI thread only.
#pragma once

#include <string>

#include "platform/types.h"

// The balloon's icons.
enum class EElementIcon {
  None,
  Hidden,              // hidden element or invisible character
  FakeLink,            // possible fake link
  Image,               // image, or held-back image
  Link,                // link
  ImageLink,           // image inside a link
  StatusLink,          // the link icon of the view's status-bar note
  HiddenImage,         // image inside hidden content
  HiddenImageLink,     // image and link inside hidden content
  HiddenLink,          // link inside hidden content
};

// The icon resources: a composed icon draws the second over the first.
struct CElementIconSource {
  int base;
  int over;  // 0: none
};
CElementIconSource ElementIconSource(EElementIcon icon);

struct CElementDescription {
  std::wstring title;
  EElementIcon icon = EElementIcon::None;
  std::wstring body;
};

// Timers of the balloon.
constexpr int kTimerShowLater = 101;
constexpr int kTimerLeaveCheck = 111;
constexpr int kTimerHideLater = 112;
constexpr int kLeaveCheckMs = 100;

// kinds: tokens ("#H", "#F", "#I", "#V", "#i", "#v", "#L") joined by ";".
// flags: the element's reason bits (the redirect bit decides where a fake
// link's destination is read).
CElementDescription DescribeElement(const std::wstring& kinds, const std::wstring& link,
                                    const std::wstring& reason, DWORD flags, const std::wstring& text);

// What the owners of a balloon call.
class IElementToolTip {
 public:
  virtual ~IElementToolTip() = default;
  // Screen coordinates of the cursor where the balloon will be placed.
  virtual void SaveCursorPos(int x, int y) = 0;
  // True when the identity changed; -1: none.
  virtual bool SetCurrentElement(int id) = 0;
  virtual void ResetCurrentElement() = 0;
  // ms -1: at once.
  virtual void ShowLater(int ms) = 0;
  virtual void HideLater(int ms) = 0;
  virtual void CancelShow() = 0;
  virtual void Reposition() = 0;
  virtual void DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason,
                               DWORD flags, const std::wstring& text) = 0;
  void ShowElementText(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason,
                       DWORD flags) {
    DescribeElement(kinds, link, reason, flags, std::wstring());
  }
  virtual bool IsShown() const = 0;
  virtual void EnableFade(bool enable) = 0;
};

// What the rules need of the balloon's window.
class IElementToolTipDisplay {
 public:
  virtual ~IElementToolTipDisplay() = default;
  virtual void SetTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
  // The cursor is over the owner (or one of its children) and inside its
  // client area.
  virtual bool IsCursorInOwner() = 0;
  virtual void ShowBalloon(int x, int y) = 0;
  virtual void HideBalloon() = 0;
  virtual void SetContent(const CElementDescription& description) = 0;
  virtual void EnableFade(bool enable) = 0;
  virtual void Reposition(int x, int y) = 0;
};

// The balloon's state: shown or hidden, a pending show or hide, the
// element it describes.
class CElementToolTip : public IElementToolTip {
 public:
  explicit CElementToolTip(IElementToolTipDisplay& display) : m_display(display) {}

  // After the balloon window is made: the leave check is armed once.
  void Attach();
  void SaveCursorPos(int x, int y) override;
  bool SetCurrentElement(int id) override;
  void ResetCurrentElement() override { m_nCurrent = -1; }
  int GetCurrentElement() const { return m_nCurrent; }
  void ShowLater(int ms) override;
  void HideLater(int ms) override;
  void CancelShow() override;
  void Reposition() override;
  void DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason, DWORD flags,
                       const std::wstring& text) override;
  bool IsShown() const override { return m_bShown; }
  void EnableFade(bool enable) override { m_display.EnableFade(enable); }
  void Show();
  void Hide();
  // The balloon's timers; false for one of another owner.
  bool OnTimer(int id);
  const CElementDescription& GetDescription() const { return m_description; }

 private:
  IElementToolTipDisplay& m_display;
  CElementDescription m_description;
  bool m_bShown = false;
  bool m_bShowBlocked = false;
  int m_nCurrent = -1;
  int m_nX = 0, m_nY = 0;
};
