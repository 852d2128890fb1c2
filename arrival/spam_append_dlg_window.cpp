/*
 * Runs one modal dialog that serves several modes, showing only the section that m_form names.
 * DoModal calls Prepare, which moves the caller's values into the controls and empties m_strings;
 * Finish puts the edited values back before the loop ends with 217 or 3, and every other way out
 * gives 2. In the URL section the text is generated from m_parts, the parsed URLs, whenever a box
 * or the exclude list changes. Two reference texts, full and cut, let OnUrlsEdited tell generated
 * text from the user's own, which is then not overwritten.
 */
#include "arrival/spam_append_dlg_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "app/help_pages.h"
#include "controls/icon_images_wx.h"
#include "controls/text_edit_dlg.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "core/unicode_text.h"
#include "core/util.h"
#include "mailmodel/spam_pattern.h"
#include "mailmodel/spam_source.h"

namespace {

constexpr int kTargetColumn = 0;
constexpr int kNoteWidth = 520;  // the notes wrap at this width
constexpr UINT kInvisibleIcon = 651;
constexpr UINT kInvisiblePressedIcon = 652;
constexpr unsigned char kGreyNote = 130;

// The string edit keeps to one line for these targets.
bool IsOneLineTarget(int target) {
  return target == kSpamTargetSubject || target == kSpamTargetHost || target == kSpamTargetSenderName;
}

// Breaks go between items and not after the last, so "a" and "b" give "a", CR LF, "b", and
// SplitCrLf gets the same two back.
CString JoinCrLf(const CStringArray& items) {
  CString text;
  for (int i = 0; i < static_cast<int>(items.GetSize()); ++i) {
    if (i) text += L"\r\n";
    text += items[i];
  }
  return text;
}

// The edit's text with CR LF line breaks (GTK gives LF alone).
CString EditText(const wxTextCtrl* edit) {
  wxString text = edit->GetValue();
  // CR LF is first brought down to LF; otherwise the next step would turn an existing CR LF into
  // CR CR LF.
  text.Replace("\r\n", "\n");
  text.Replace("\n", "\r\n");
  return FromWx(text);
}

// A text with CR LF line breaks as the edit takes it.
wxString ForEdit(const CString& text) {
  wxString s = ToWx(text);
  s.Replace("\r\n", "\n");
  return s;
}

// Empty lines are dropped, so an empty text gives no items. For "a" and a CR LF, the first round
// adds "a" and sets start to 3, the text's length; the second finds no break, gets an empty line
// and ends the loop.
void SplitCrLf(const CString& text, CStringArray& out) {
  out.RemoveAll();
  const std::wstring s(text.view());
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = s.find(L"\r\n", start);
    const std::wstring line = s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!line.empty()) out.Add(CString(line.c_str()));
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
}

// Null entries are passed over, so callers can list controls without testing each one.
void ShowAll(std::initializer_list<wxWindow*> windows, bool show) {
  for (wxWindow* w : windows)
    if (w) w->Show(show);
}

// Shared by all dialogs in the program, so one exclude list editor is open at a time.
bool g_bExcludeEditorOpen = false;

}  // namespace

CSpamAppendDlg::CSpamAppendDlg(wxWindow* parent, int mode, bool propDlgOpen)
    : m_nMode(mode), m_form(GetSpamAppendForm(mode, propDlgOpen)) {
  if (!CXrcForm::LoadDialog(this, parent, "arrival/spam_append_dlg.xrc", "IDD_SPAM_APPEND")) {
    Create(parent, wxID_ANY, ToWx(m_form.caption));
  }
  // The controls are looked up once and kept. A pointer may be null, so it is tested before use or
  // used only from its own control's events.
  m_pAddress = CXrcForm::Find<wxTextCtrl>(this, "IDC_SPAM_APPEND_ADDRESS");
  m_pUrls = CXrcForm::Find<wxTextCtrl>(this, "IDC_SPAM_APPEND_URLS");
  m_pString = CXrcForm::Find<wxTextCtrl>(this, "IDC_SPAM_APPEND_STRING");
  m_pCut = CXrcForm::Find<wxCheckBox>(this, "IDC_SPAM_APPEND_CUT_DOMAIN");
  m_pCountry = CXrcForm::Find<wxCheckBox>(this, "IDC_SPAM_APPEND_COUNTRY");
  m_pShowExcluded = CXrcForm::Find<wxCheckBox>(this, "IDC_SPAM_APPEND_SHOW_EXCLUDED");
  m_pCount = CXrcForm::Find<wxStaticText>(this, "IDC_SPAM_APPEND_COUNT");
  m_pTarget = CXrcForm::Find<wxChoice>(this, "IDC_SPAM_APPEND_TARGET");
  m_pInvisible = CXrcForm::Find<wxToggleButton>(this, "IDC_SPAM_APPEND_INVISIBLE");
  m_pAdd = CXrcForm::Find<wxButton>(this, "IDC_SPAM_APPEND_ADD");
  m_pAddEdit = CXrcForm::Find<wxButton>(this, "IDC_SPAM_APPEND_ADD_EDIT");
  for (const char* name : {"IDC_SPAM_APPEND_NOTE_ADDRESS2", "IDC_SPAM_APPEND_NOTE_PATTERN2"})
    if (wxWindow* note = CXrcForm::Find(this, name)) note->SetForegroundColour(wxColour(kGreyNote, kGreyNote, kGreyNote));
  if (m_pCut) m_pCut->SetToolTip(L"URLをドメイン名までに短くします");
  if (m_pCountry) m_pCountry->SetToolTip(L"ドメイン名を国別ドメインのみにします (例: %.jp)");
  if (wxWindow* exclude = CXrcForm::Find(this, "IDC_SPAM_APPEND_EXCLUDE")) {
    exclude->SetToolTip(L"抽出対象から除外するURLを編集します");
    exclude->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      // The texts are built again only when the editor reports a change.
      if (m_fnEditExcludes && m_fnEditExcludes(this)) RefreshUrlTexts();
    });
  }
  if (m_pAdd) m_pAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(217); });
  if (m_pAddEdit) m_pAddEdit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(3); });
  // Handled here without Skip, so wxWidgets does not end the dialog with its own cancel code.
  if (wxWindow* cancel = FindWindow(wxID_CANCEL))
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(2); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // EndModal is allowed only in a modal loop; otherwise the default handling takes the close.
    if (IsModal()) {
      EndModal(2);
    } else {
      event.Skip();
    }
  });
  // The hook sees Esc before the focused control does, so it cancels even from within an edit.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(2);
      return;
    }
    event.Skip();
  });
  // Each of the three boxes rebuilds the text, and each also reports the cut box's state, whether
  // or not that was the one clicked.
  for (wxCheckBox* box : {m_pCut, m_pCountry, m_pShowExcluded})
    if (box) box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        RegenerateUrls();
        if (m_fnCutChanged && m_pCut) m_fnCutChanged(m_pCut->GetValue());
      });
  if (m_pUrls) m_pUrls->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      // Only the user's typing counts as an edit; RegenerateUrls sets the flag while it writes.
      if (!m_bSettingUrls) OnUrlsEdited();
    });
  if (m_pString) {
    m_pString->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
      // Returning without Skip swallows the key, so Enter adds no line break for a one-line
      // target.
      if (enter && m_pTarget &&
          IsOneLineTarget(GetPatternChoiceValue(kTargetColumn, m_pTarget->GetSelection())))
        return;
      event.Skip();
    });
    m_pString->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      // The removal button appears as soon as typed or pasted text has invisible characters.
      // Nothing here hides it again, so it stays within reach after a removal to bring the
      // characters back.
      if (m_pInvisible && !m_pInvisible->IsShown() && HasInvisibleChars(EditText(m_pString))) {
        m_pInvisible->Show();
        Layout();
      }
    });
  }
  if (m_pInvisible) {
    m_pInvisible->SetBitmap(GetIconBundle(kInvisibleIcon));
    m_pInvisible->SetBitmapPressed(GetIconBundle(kInvisiblePressedIcon));
    m_pInvisible->SetToolTip(RemovalButtonTip(false));
    m_pInvisible->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnInvisibleToggle(m_pInvisible->GetValue()); });
  }
  Bind(wxEVT_HELP, [](wxHelpEvent&) { OpenHelpPage(kHelpPageMailWindowContextMenu); });
}

// Fills the controls, then shows the section, then sizes and places the window; each step relies
// on the one before. Values are set with ChangeValue and SetValue on the check boxes, which send
// no events, so the handlers stay quiet meanwhile.
void CSpamAppendDlg::Prepare() {
  SetTitle(ToWx(m_form.caption));
  SetIcon(GetIconIcon(m_form.icon, 16));
  ApplyDialogFont(this);
  auto text = [this](const char* name, const CString& value) {
    if (auto* label = CXrcForm::Find<wxStaticText>(this, name)) {
      label->SetLabel(ToWx(value));
      // Wrap breaks up the label's present text, so it has to follow SetLabel.
      label->Wrap(FromDIP(kNoteWidth));
    }
  };
  // Hidden in the other modes, the address still goes back as it came.
  if (m_pAddress) m_pAddress->ChangeValue(ToWx(m_strAddress));
  // The pattern section uses the address section's notes, while the URL and string sections use
  // the controls named for the pattern.
  const bool address = m_form.section == CSpamAppendSection::Address || m_form.section == CSpamAppendSection::Pattern;
  if (address) {
    text("IDC_SPAM_APPEND_NOTE_ADDRESS", m_form.note1);
    text("IDC_SPAM_APPEND_NOTE_ADDRESS2", m_form.note2);
  } else {
    text("IDC_SPAM_APPEND_NOTE_PATTERN", m_form.note1);
    text("IDC_SPAM_APPEND_NOTE_PATTERN2", m_form.note2);
    text("IDC_SPAM_APPEND_PATTERN_LABEL", m_form.label);
  }
  if (m_form.section == CSpamAppendSection::Urls) {
    // Each URL is parsed once; later changes of the boxes work from these parts. The boxes get
    // their starting values before RefreshUrlTexts, which reads them through RegenerateUrls.
    m_parts.clear();
    for (const CString& s : m_strings) m_parts.push_back(ParseUrl(s));
    if (m_pCut) m_pCut->SetValue(m_bCutUrlDomain);
    if (m_pCountry) m_pCountry->SetValue(false);
    if (m_pShowExcluded) m_pShowExcluded->SetValue(false);
    RefreshUrlTexts();
  }
  if (m_form.section == CSpamAppendSection::String) {
    if (m_pTarget) {
      m_pTarget->Clear();
      for (int i = 0; i < GetPatternChoiceCount(kTargetColumn); ++i)
        m_pTarget->Append(ToWx(GetPatternChoiceName(kTargetColumn, i)));
      // A target that gives an index below zero falls back to the first entry.
      m_pTarget->SetSelection(std::max(0, GetPatternChoiceIndex(kTargetColumn, m_nTarget)));
    }
    if (m_pString) m_pString->ChangeValue(ForEdit(JoinCrLf(m_strings)));
  }
  // The controls hold the strings from here on. Only Finish fills the list again, so after a
  // cancel it is empty.
  m_strings.RemoveAll();
  // Has to follow the filling of the string edit, whose text decides whether the removal button
  // shows.
  ShowSection();
  if (m_pAdd) {
    m_pAdd->Show(m_form.showAdd);
    m_pAdd->Enable(m_form.addEnabled);
  }
  wxButton* def = m_form.defaultButton == 217 ? m_pAdd : m_pAddEdit;
  if (def) {
    def->SetDefault();
    def->SetFocus();
  }
  // Only the mode's section shows: the window shrinks by the others.
  GetSizer()->SetSizeHints(this);
  // Centring needs the final size. Placing over m_placeRect comes after it, so that it has the
  // last word on the position.
  Fit();
  CentreInWorkArea(this, GetParent());
  if (m_bPlaceRect && (PlaceWindowOverRect(this, &m_placeRect, 2, false) & 8))
    PlaceWindowOverRect(this, &m_placeRect, 8, false);
}

void CSpamAppendDlg::ShowSection() {
  const CSpamAppendSection s = m_form.section;
  const bool address = s == CSpamAppendSection::Address;
  const bool pattern = s == CSpamAppendSection::Pattern;
  const bool urls = s == CSpamAppendSection::Urls;
  const bool string = s == CSpamAppendSection::String;
  auto find = [this](const char* name) { return CXrcForm::Find(this, name); };
  ShowAll({find("IDC_SPAM_APPEND_NOTE_ADDRESS"), find("IDC_SPAM_APPEND_ADDRESS_LABEL"),
           find("IDC_SPAM_APPEND_NOTE_ADDRESS2")},
          address || pattern);
  // The address edit shows in the address section alone, though its label and notes also show for
  // a pattern.
  ShowAll({m_pAddress}, address);
  ShowAll({find("IDC_SPAM_APPEND_NOTE_PATTERN"), find("IDC_SPAM_APPEND_NOTE_PATTERN2"),
           find("IDC_SPAM_APPEND_PATTERN_LABEL")},
          urls || string);
  // The box around the check boxes is reached through the sizer that holds the cut box.
  wxStaticBox* group = nullptr;
  if (m_pCut)
    if (auto* box = dynamic_cast<wxStaticBoxSizer*>(m_pCut->GetContainingSizer())) group = box->GetStaticBox();
  ShowAll({m_pUrls, m_pCut, m_pCountry, group, find("IDC_SPAM_APPEND_EXCLUDE"), m_pCount}, urls);
  // Only hidden here. In the URL section RegenerateUrls decides, by the number of URLs removed.
  if (m_pShowExcluded && !urls) m_pShowExcluded->Hide();
  ShowAll({m_pString, find("IDC_SPAM_APPEND_TARGET_LABEL"), m_pTarget, find("IDC_SPAM_APPEND_INVISIBLE_LABEL")},
          string);
  if (m_pInvisible) m_pInvisible->Show(string && m_pString && HasInvisibleChars(EditText(m_pString)));
}

// Builds the two reference texts that OnUrlsEdited compares with: full and cut, both without the
// country form and with the same exclusion setting as an unticked "show excluded" box.
void CSpamAppendDlg::RefreshUrlTexts() {
  static const CStringArray kNone;
  const CStringArray& excludes = m_pExcludes ? *m_pExcludes : kNone;
  BuildSpamUrlText(m_parts, false, false, true, excludes, m_strFullText);
  BuildSpamUrlText(m_parts, true, false, true, excludes, m_strCutText);
  // A disabled cut box means the edit holds the user's own text, which a rebuild would overwrite.
  // The new reference texts are kept all the same.
  if (!m_pCut || m_pCut->IsEnabled()) RegenerateUrls();
}

// Replaces the whole edit with text made from m_parts and the state of the boxes. A null
// m_pExcludes counts as an empty list.
void CSpamAppendDlg::RegenerateUrls() {
  if (!m_pUrls) return;
  static const CStringArray kNone;
  const bool cut = m_pCut && m_pCut->GetValue();
  const bool country = m_pCountry && m_pCountry->GetValue();
  const bool showExcluded = m_pShowExcluded && m_pShowExcluded->GetValue();
  CString text;
  const int removed = BuildSpamUrlText(m_parts, cut, country, !showExcluded, m_pExcludes ? *m_pExcludes : kNone, text);
  m_bSettingUrls = true;
  m_pUrls->ChangeValue(ForEdit(text));
  m_bSettingUrls = false;
  if (m_pCount) m_pCount->SetLabel(ToWx(ExcludedCountText(removed)));
  if (m_pShowExcluded) {
    // Depends on both the count and the box's own state. The dialog is laid out again only when
    // the visibility changes.
    const bool show = ShowExcludedBox(removed, showExcluded);
    if (m_pShowExcluded->IsShown() != show) {
      m_pShowExcluded->Show(show);
      Layout();
    }
  }
}

void CSpamAppendDlg::OnUrlsEdited() {
  // Compares with CR LF breaks on both sides, hence EditText and not the raw value.
  const CUrlEditState state = UrlEditState(EditText(m_pUrls), m_strFullText, m_strCutText);
  wxStaticBox* group = nullptr;
  if (m_pCut)
    if (auto* box = dynamic_cast<wxStaticBoxSizer*>(m_pCut->GetContainingSizer())) group = box->GetStaticBox();
  for (wxWindow* w : {static_cast<wxWindow*>(m_pCut), static_cast<wxWindow*>(m_pCountry), static_cast<wxWindow*>(group)})
    if (w) w->Enable(state.generated);
  if (!state.generated) return;
  // The boxes follow the text here and SetValue sends no event, so nothing is regenerated. The
  // country box is cleared because both reference texts were built without it.
  if (m_pCut) m_pCut->SetValue(state.cutChecked);
  if (m_pCountry) m_pCountry->SetValue(false);
}

void CSpamAppendDlg::OnInvisibleToggle(bool on) {
  if (!m_pString) return;
  if (on) {
    // The full text is saved before the cleaned one replaces it; toggling off puts this saved text
    // back.
    m_strSavedString = EditText(m_pString);
    CString cleaned;
    RemoveInvisibleChars(m_strSavedString, cleaned);
    m_pString->ChangeValue(ForEdit(cleaned));
  } else {
    m_pString->ChangeValue(ForEdit(m_strSavedString));
  }
  m_pInvisible->SetToolTip(RemovalButtonTip(on));
}

// Reads everything out of the controls before EndModal, so the caller finds the values ready when
// DoModal returns. In the address and pattern sections m_strings stays empty.
void CSpamAppendDlg::Finish(int result) {
  if (m_pAddress) m_strAddress = FromWx(m_pAddress->GetValue());
  m_strings.RemoveAll();
  if (m_form.section == CSpamAppendSection::Urls && m_pUrls) SplitCrLf(EditText(m_pUrls), m_strings);
  if (m_form.section == CSpamAppendSection::String && m_pString) {
    // Read before the text, as the chosen target decides how the text is stored.
    if (m_pTarget) m_nTarget = GetPatternChoiceValue(kTargetColumn, m_pTarget->GetSelection());
    const CString text = EditText(m_pString);
    if (m_nTarget == kSpamTargetAttachment) {
      // For an attachment each line is an item of its own: two names on two lines give two
      // strings. For other targets the whole text is one item with its line breaks, even when
      // empty.
      SplitCrLf(text, m_strings);
    } else {
      m_strings.Add(text);
    }
  }
  EndModal(result);
}

int CSpamAppendDlg::DoModal() {
  Prepare();
  const int result = ShowModal();
  // Any code other than the two add buttons' counts as a cancel, so callers have three results to
  // handle.
  return result == 217 || result == 3 ? result : 2;
}

// Returns true only when the editor was run and reported a change. With an editor already open it
// returns false and leaves the list as it is.
bool CSpamAppendDlg::EditBodyUrlExcludeList(wxWindow* parent, CStringArray& list, const CString& fileName) {
  if (g_bExcludeEditorOpen) {
    // The editor is open already: it comes to the front instead.
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* editor = dynamic_cast<CTextEditDlg*>(top);
          editor && editor->IsShown() && editor->GetTitle().Contains(TextEditListTitle(kTextEditBodyUrlExclude)))
        editor->Raise();
    return false;
  }
  // Set for as long as RunTextEditDlg runs, since its loop still handles events and another
  // request can arrive meanwhile.
  g_bExcludeEditorOpen = true;
  const bool changed = RunTextEditDlg(parent, kTextEditBodyUrlExclude, TextEditListTitle(kTextEditBodyUrlExclude), list,
                                      fileName);
  g_bExcludeEditorOpen = false;
  return changed;
}
