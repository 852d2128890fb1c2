/*
 * Connects owner-drawn edits to links through three defaults set on COwnerDrawEdit, with
 * CEditLinkTip adapting the element tooltip to the tip interface the edit calls.
 */
#include "htmlview/owner_draw_link_tip_window.h"

#include "controls/owner_draw_edit_window.h"
#include "htmlview/element_tooltip_window.h"
#include "htmlview/link_warning.h"

namespace {

class CEditLinkTip : public COwnerDrawEdit::ILinkTip {
 public:
  explicit CEditLinkTip(COwnerDrawEdit& edit) { m_tip.Attach(&edit); }
  void Show(const CString& reasons, const CString& link) override {
    DWORD flags = 0;
    // Called for the flags alone: the text it returns is dropped, since the caller already passes
    // the reasons to show.
    GetLinkWarningReasons(link.str(), &flags);
    m_tip.SaveCursorPos();
    m_tip.DescribeElement(kLinkWarningKinds, link.str(), reasons.str(), flags, std::wstring());
    m_tip.ShowLater(300);
  }
  void Hide() override {
    // A show still pending is cancelled first, so the tip cannot appear after the hide.
    m_tip.CancelShow();
    m_tip.EnableFade(false);
    m_tip.HideLater(-1);
  }

 private:
  CElementToolTipCtrl m_tip;
};

}  // namespace

void InstallOwnerDrawEditLinks(std::function<void(const CString& link)> opener) {
  COwnerDrawEdit::SetDefaultLinkOpener(std::move(opener));
  COwnerDrawEdit::SetDefaultLinkWarning([](const CString& link) { return CString(GetLinkWarningReasons(link.str())); });
  // A factory: each call builds a separate tip for the edit passed in, owned by the caller.
  COwnerDrawEdit::SetDefaultLinkTip(
      [](COwnerDrawEdit& edit) -> std::unique_ptr<COwnerDrawEdit::ILinkTip> { return std::make_unique<CEditLinkTip>(edit); });
}

void UninstallOwnerDrawEditLinks() {
  COwnerDrawEdit::SetDefaultLinkOpener(nullptr);
  COwnerDrawEdit::SetDefaultLinkWarning(nullptr);
  COwnerDrawEdit::SetDefaultLinkTip(nullptr);
}
