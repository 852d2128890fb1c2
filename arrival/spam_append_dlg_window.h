// CSpamAppendDlg: the add-to-spam dialog. It shows what is about to be
// registered from a mail (an address, the body's URLs or a string for a
// chosen part of the mail) and lets the user edit it. Its rules live in
// arrival/spam_append_rules.h; this file only shows them. GUI thread.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <vector>

#include "arrival/spam_append_rules.h"
#include "core/url_util.h"
#include "core/window_placement.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class CSpamAppendDlg : public wxDialog {
 public:
  // mode: the command that opens it (209, 536, 210, 557, 659, 663, 216);
  // propDlgOpen: an entry's property dialog is open, so the dialog adds
  // to that entry.
  CSpamAppendDlg(wxWindow* parent, int mode, bool propDlgOpen);

  // The input, set before DoModal; after 217 or 3 the output.
  void SetAddress(const CString& address) { m_strAddress = address; }
  void SetStrings(const CStringArray& strings) { m_strings.Copy(strings); }
  void SetTarget(int target) { m_nTarget = target; }
  const CString& GetAddress() const { return m_strAddress; }
  const CStringArray& GetStrings() const { return m_strings; }
  int GetTarget() const { return m_nTarget; }

  // The exclusion list of add by URL (it outlives the dialog) and the
  // editor its button opens (false: nothing changed).
  void SetUrlExcludes(const CStringArray* excludes) { m_pExcludes = excludes; }
  void SetExcludeEditor(std::function<bool(wxWindow*)> edit) { m_fnEditExcludes = std::move(edit); }
  // The "cut to the domain" box: how it starts, and told when it changes.
  void SetCutUrlDomain(bool cut, std::function<void(bool)> changed) {
    m_bCutUrlDomain = cut;
    m_fnCutChanged = std::move(changed);
  }

  // The screen rectangle the dialog is placed beside (the list's row whose
  // menu opened it); without one it is centred on its parent.
  void SetPlaceRect(const PlacementRect& rect) {
    m_placeRect = rect;
    m_bPlaceRect = true;
  }

  // Prepares the controls and runs the dialog: 217 ("追加"), 3 ("追加して
  // 編集") or 2 (cancel).
  int DoModal();
  // The controls prepared as DoModal does, without running (the tests).
  void Prepare();
  // The URL texts generated anew after the exclusion list changed.
  void RefreshUrlTexts();

  // Edits the exclusion list of add by URL in the text edit dialog and
  // saves it to fileName when it changed; one editor at a time. Works
  // without the dialog; true when the list changed.
  static bool EditBodyUrlExcludeList(wxWindow* parent, CStringArray& list, const CString& fileName);

 private:
  void ShowSection();
  void RegenerateUrls();
  void OnUrlsEdited();
  void OnInvisibleToggle(bool on);
  void Finish(int result);

  int m_nMode;
  CSpamAppendForm m_form;
  CString m_strAddress;
  CStringArray m_strings;
  int m_nTarget = 1;
  const CStringArray* m_pExcludes = nullptr;
  std::function<bool(wxWindow*)> m_fnEditExcludes;
  bool m_bCutUrlDomain = true;
  std::function<void(bool)> m_fnCutChanged;
  std::vector<CUrlPart> m_parts;
  CString m_strFullText;
  CString m_strCutText;
  CString m_strSavedString;
  bool m_bSettingUrls = false;
  PlacementRect m_placeRect;
  bool m_bPlaceRect = false;

  wxTextCtrl* m_pAddress = nullptr;
  wxTextCtrl* m_pUrls = nullptr;
  wxTextCtrl* m_pString = nullptr;
  wxCheckBox* m_pCut = nullptr;
  wxCheckBox* m_pCountry = nullptr;
  wxCheckBox* m_pShowExcluded = nullptr;
  wxStaticText* m_pCount = nullptr;
  wxChoice* m_pTarget = nullptr;
  wxToggleButton* m_pInvisible = nullptr;
  wxButton* m_pAdd = nullptr;
  wxButton* m_pAddEdit = nullptr;
};
