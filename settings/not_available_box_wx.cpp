/*
 * Builds the settings pages' modeless one-button notices; the not-available box is a page notice
 * with fixed wording.
 */
#include "settings/not_available_box_wx.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "controls/countdown_box_window.h"

CString NotAvailableText(const CString& what) {
  return L"「" + what + L"」はまだ使えません．\r\nこの機能のウィンドウは，まだ作られていません．";
}

CCountdownMsgBox* ShowPageNotice(wxWindow* page, const CString& caption, const CString& text, bool warning) {
  CCountdownBoxContent content;
  content.title = caption;
  content.text = text;
  content.firstButton = L"OK";
  content.defaultButton = kBoxButtonOk;
  content.warningIcon = warning;
  // The sheet owns the box, not the page inside it; a null page gives a box without an owner.
  wxWindow* owner = page ? wxGetTopLevelParent(page) : nullptr;
  auto* box = new CCountdownMsgBox(owner, content);
  box->CreateModeless();
  return box;
}

CCountdownMsgBox* ShowNotAvailableBox(wxWindow* page, const CString& what) {
  return ShowPageNotice(page, kNotAvailableCaption, NotAvailableText(what));
}
