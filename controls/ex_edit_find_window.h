// CExEditFindDlg: the extended edit's modeless find box (the form
// res/xrc/controls/ex_edit_find.xrc): a text, the direction, "次を検索"
// and "キャンセル". Each search is handed to the edit through onFind; the
// box's close (its button, Escape, its close box) through onClose, after
// which the edit destroys it. It takes its own keys and clicks also while
// the edit's window is modal. GUI thread.
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "platform/cstring.h"

class wxTextCtrl;
class wxRadioButton;

class CExEditFindDlg : public wxDialog {
 public:
  // The text the box opens with, and the calls it makes (either may be
  // empty).
  CExEditFindDlg(wxWindow* parent, const CString& text, std::function<void(const CString& text, bool down)> onFind,
                 std::function<void()> onClose);
  // Whether the form loaded; a box without it is never shown.
  bool IsFormLoaded() const { return m_pText != nullptr; }

  CString GetFindText() const;
  bool IsSearchDown() const;
  // What a press of "次を検索" does (tests press it through this).
  void SearchNow();

 private:
  void TakeOwnInput();
  void UpdateButton();

  std::function<void(const CString&, bool)> m_onFind;
  std::function<void()> m_onClose;
  wxTextCtrl* m_pText = nullptr;
  wxRadioButton* m_pDown = nullptr;
};
