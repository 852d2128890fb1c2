// CElementToolTipCtrl: the balloon that explains what the cursor points at
// in a mail (a hidden element, an invisible character, an image, a link,
// a possibly disguised link). Drawn by the tracking balloon
// (CTrackToolTipCtrl); its texts and timing are CElementToolTip's rules
// (element_tooltip.h). The mail HTML view, the invisible-character text
// view and the owner-drawn edits each own one.
//
// GUI thread only. The owner window outlives the balloon or the balloon
// notices its going (it hides and stops its timers).
#pragma once

#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <map>
#include <memory>

#include "controls/track_tooltip_window.h"
#include "htmlview/element_tooltip.h"

class CElementToolTipCtrl : public CTrackToolTipCtrl, public IElementToolTip, private IElementToolTipDisplay {
 public:
  CElementToolTipCtrl();
  ~CElementToolTipCtrl() override;

  // Makes the balloon for the owner (it hides when the cursor leaves it).
  void Attach(wxWindow* owner);
  // The current cursor position is saved.
  void SaveCursorPos();

  void SaveCursorPos(int x, int y) override { m_rules.SaveCursorPos(x, y); }
  bool SetCurrentElement(int id) override { return m_rules.SetCurrentElement(id); }
  void ResetCurrentElement() override { m_rules.ResetCurrentElement(); }
  void ShowLater(int ms) override { m_rules.ShowLater(ms); }
  void HideLater(int ms) override { m_rules.HideLater(ms); }
  void CancelShow() override { m_rules.CancelShow(); }
  void Reposition() override { m_rules.Reposition(); }
  void DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason, DWORD flags,
                       const std::wstring& text) override {
    m_rules.DescribeElement(kinds, link, reason, flags, text);
  }
  bool IsShown() const override { return m_rules.IsShown(); }
  void EnableFade(bool enable) override { CTrackToolTipCtrl::EnableFade(enable ? TRUE : FALSE); }
  void Hide() override;
  const CElementToolTip& Rules() const { return m_rules; }

 private:
  void SetTimer(int id, int ms) override;
  void KillTimer(int id) override;
  bool IsCursorInOwner() override;
  void ShowBalloon(int x, int y) override;
  void HideBalloon() override;
  void SetContent(const CElementDescription& description) override;
  void Reposition(int x, int y) override;

  CElementToolTip m_rules;
  std::map<int, std::unique_ptr<wxTimer>> m_timers;
  bool m_bHiding = false;
};
