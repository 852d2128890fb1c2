/*
 * Builds the balloon settings dialog from its XRC form and connects the controls to
 * CNotifyBalloonPropModel. A handler copies its control's value into the model's Values() and
 * calls Changed, which stores it and informs the balloon; ShowValues goes the other way and fills
 * the controls. The model's ready flag separates the two directions: while it is off, Changed does
 * nothing, so filling controls stores nothing. Styles go through CBalloonStyleFile, which works on
 * the same values and uses the dialog for its questions and messages. The balloon pointer may be
 * null, and then stock icons are shown and user images are not loaded.
 */
#include "notify/notify_balloon_prop_dlg_window.h"

#include <wx/bmpbuttn.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "app/app_log.h"
#include "controls/ex_color_static_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/window_box.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"
#include "notify/notify_balloon_window.h"

namespace {

// Maps the form's names to the numeric ids used by FindWindow and Bind. The four colour swatches
// and the icon list are missing here because the constructor creates them with their ids and
// attaches them by name.
constexpr CXrcControlId kBalloonPropIds[] = {
    {"IDC_BALLOON_CLOSE_BY_CLICK", kIdcBalloonCloseByClick},
    {"IDC_BALLOON_DISP_BY_CLICK", kIdcBalloonDispByClick},
    {"IDC_BALLOON_MAILER_BY_CLICK", kIdcBalloonMailerByClick},
    {"IDC_BALLOON_CLOSE_BY_MOVE", kIdcBalloonCloseByMove},
    {"IDC_BALLOON_WHEEL", kIdcBalloonWheel},
    {"IDC_BALLOON_TURNING", kIdcBalloonTurning},
    {"IDC_BALLOON_FIRST_SEC", kIdcBalloonFirstSec},
    {"IDC_BALLOON_SEC", kIdcBalloonSec},
    {"IDC_BALLOON_SCROLL_MSEC", kIdcBalloonScrollMSec},
    {"IDC_BALLOON_FIRST_SEC_LABEL", kIdcBalloonFirstSecLabel},
    {"IDC_BALLOON_SEC_LABEL", kIdcBalloonSecLabel},
    {"IDC_BALLOON_SCROLL_MSEC_LABEL", kIdcBalloonScrollMSecLabel},
    {"IDC_BALLOON_WIDTH", kIdcBalloonWidth},
    {"IDC_BALLOON_HIDE_MSG", kIdcBalloonHideMsg},
    {"IDC_BALLOON_IMAGE", kIdcBalloonImage},
    {"IDC_BALLOON_IMAGE_BROWSE", kIdcBalloonImageBrowse},
    {"IDC_BALLOON_STYLE", kIdcBalloonStyle},
    {"IDC_BALLOON_STYLE_SAVE", kIdcBalloonStyleSave},
    {"IDC_BALLOON_STYLE_DELETE", kIdcBalloonStyleDelete},
    {"IDC_BALLOON_RESHOW", kIdcBalloonReshow},
    {"IDC_BALLOON_HELP", kIdcBalloonHelp},
};

// Ties a check box to its BOOL setting, so that ShowValues and OnCheck share one table and a
// further plain check box needs only a row.
struct CheckRow {
  int id;
  BOOL CBalloonSettings::*member;
};
constexpr CheckRow kChecks[] = {
    {kIdcBalloonCloseByClick, &CBalloonSettings::m_bCloseByMouseClick},
    {kIdcBalloonDispByClick, &CBalloonSettings::m_bDispByMouseClick},
    {kIdcBalloonMailerByClick, &CBalloonSettings::m_bMailerExecByMouseClick},
    {kIdcBalloonCloseByMove, &CBalloonSettings::m_bCloseByMouseMove},
    {kIdcBalloonWheel, &CBalloonSettings::m_bScrollByMouseWheel},
    {kIdcBalloonTurning, &CBalloonSettings::m_bTurning},
    {kIdcBalloonHideMsg, &CBalloonSettings::m_bHideMsgOnClose},
};

// Ties a colour swatch to its setting, the title of its colour picker and its default colour. A
// COLORREF is 0x00BBGGRR, so 0xFFFCFA has red FA and blue FF.
struct SwatchRow {
  const char* name;
  int id;
  int CBalloonSettings::*member;
  const wchar_t* CBalloonPropTexts::*picker;
  COLORREF defaultColour;
};
// The row number is also the index into m_pSwatches and m_colours, and the loops over the rows run
// to a fixed 4; a new row needs all of these enlarged.
const SwatchRow kSwatches[] = {
    {"IDC_BALLOON_TITLE_COLOR", kIdcBalloonTitleColor, &CBalloonSettings::m_nTitleColor,
     &CBalloonPropTexts::titleColorPicker, 0x505050},
    {"IDC_BALLOON_TEXT_COLOR", kIdcBalloonTextColor, &CBalloonSettings::m_nTextColor,
     &CBalloonPropTexts::textColorPicker, 0x505050},
    {"IDC_BALLOON_BACK_COLOR", kIdcBalloonBackColor, &CBalloonSettings::m_nBackColor,
     &CBalloonPropTexts::backColorPicker, 0xFFFCFA},
    {"IDC_BALLOON_BORDER_COLOR", kIdcBalloonBorderColor, &CBalloonSettings::m_nBorderColor,
     &CBalloonPropTexts::borderColorPicker, 0x7F7F7F},
};

// The file dialog's filter without the closing "||".
wxString PictureFilter() {
  // The loop takes off every trailing bar, so the filter ends in "*.*"; wx expects bars only
  // between descriptions and patterns.
  wxString f = ToWx(BalloonPropTexts().pictureFilter);
  while (f.EndsWith("|")) f.RemoveLast();
  return f;
}

}  // namespace

CNotifyBalloonPropDlg::CNotifyBalloonPropDlg(wxWindow* page, wxWindow* anchor, IBalloonPropHost& host,
                                             CNotifyBalloon* balloon, const CString& styleDir, const CString& dataDir)
    : CExDialog(page, anchor), m_model(host), m_pBalloon(balloon), m_strDataDir(dataDir) {
  m_bLoaded = CXrcForm::LoadDialog(this, page, "notify/notify_balloon_prop_dlg.xrc", "IDD_NOTIFY_BALLOON_PROP",
                                   kBalloonPropIds);
  // A failed load leaves before the model is opened, so no preview is requested and no handler is
  // bound.
  if (!m_bLoaded) return;
  const CBalloonPropTexts& t = BalloonPropTexts();
  SetTitle(ToWx(t.caption));
  SetIcon(GetIconIcon(kIconNewArrival, 32));

  const int iconPx = balloon ? balloon->Model().Metrics().iconPx : 26;
  for (int i = 0; i < 4; ++i) {
    m_pSwatches[i] = new CExColorStatic(this, kSwatches[i].id, wxDefaultPosition, wxSize(28, 22));
    CXrcForm::AttachControl(this, kSwatches[i].name, m_pSwatches[i]);
  }
  m_pIcon = new wxBitmapComboBox(this, kIdcBalloonIcon, wxEmptyString, wxDefaultPosition, wxSize(160, -1), 0, nullptr,
                                 wxCB_READONLY);
  CXrcForm::AttachControl(this, "IDC_BALLOON_ICON", m_pIcon);
  m_pStyle = CXrcForm::Find<wxComboBox>(this, "IDC_BALLOON_STYLE");
  m_pWidth = CXrcForm::Find<wxChoice>(this, "IDC_BALLOON_WIDTH");
  m_pImage = CXrcForm::Find<wxTextCtrl>(this, "IDC_BALLOON_IMAGE");
  m_pFirstSec = CXrcForm::Find<wxSpinCtrl>(this, "IDC_BALLOON_FIRST_SEC");
  m_pSec = CXrcForm::Find<wxSpinCtrl>(this, "IDC_BALLOON_SEC");
  m_pScrollMSec = CXrcForm::Find<wxSpinCtrl>(this, "IDC_BALLOON_SCROLL_MSEC");
  // The code below and the handlers use these pointers unchecked, so a form lacking one of them
  // counts as not loaded.
  if (!m_pStyle || !m_pWidth || !m_pImage || !m_pFirstSec || !m_pSec || !m_pScrollMSec) {
    m_bLoaded = false;
    return;
  }
  struct Small {
    int id;
    UINT icon;
    const wchar_t* tip;
  };
  for (const Small& b : {Small{kIdcBalloonImageBrowse, kIconBrowse, t.browseTip},
                         Small{kIdcBalloonStyleSave, 574, t.saveTip}, Small{kIdcBalloonStyleDelete, 229, t.deleteTip}})
    if (auto* button = dynamic_cast<wxBitmapButton*>(FindWindow(b.id))) {
      button->SetBitmap(GetIconBitmap(b.icon, 16));
      button->SetToolTip(ToWx(b.tip));
    }
  m_pStyle->SetToolTip(ToWx(t.styleTip));
  for (int value : BalloonWidthValues()) m_pWidth->Append(ToWx(BalloonWidthText(value)));
  const std::vector<CString>& names = BalloonIconNames();
  for (int row = 0; row < 8; ++row) {
    // Without a balloon the pictures come from the stock icons: row 0 is 512, row 1 is 561 and row
    // 7 is 567.
    wxBitmap icon = balloon ? balloon->GetIcon(row, 0) : GetIconBitmap(row == 0 ? 512 : 560 + row, iconPx);
    m_pIcon->Append(ToWx(names[static_cast<size_t>(row)]), icon);
  }
  // Must come ninth: the user image is addressed as entry 8 here and in BalloonIconToList.
  m_pIcon->Append(ToWx(names[8]), UserImageItem());

  // Open fills Values(), so it has to run before ShowValues and before the style file is given
  // those values. The model is not ready yet, so nothing is stored during the set-up.
  m_model.Open();
  ShowValues();
  m_pStyles = std::make_unique<CBalloonStyleFile>(m_model.Values(), styleDir, static_cast<IStyleFileUi&>(*this));
  m_pStyles->Init();
  FillStyles();

  Bind(wxEVT_CHECKBOX, &CNotifyBalloonPropDlg::OnCheck, this);
  // Both events are bound so that typed digits count as well as the arrows.
  for (int id : {kIdcBalloonFirstSec, kIdcBalloonSec, kIdcBalloonScrollMSec}) {
    Bind(wxEVT_SPINCTRL, [this, id](wxSpinEvent&) { OnSpin(id); }, id);
    Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnSpin(id); }, id);
  }
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    // The entries were appended in this order, so the selection is an index into the same values:
    // 2 gives 300, and 10 gives 9999, which is stored as -1.
    const std::vector<int> values = BalloonWidthValues();
    const int sel = m_pWidth->GetSelection();
    if (sel < 0) return;
    m_model.Values().m_nWidthLimit = BalloonWidthFromList(values[static_cast<size_t>(sel)]);
    m_model.Changed(kIdcBalloonWidth);
  }, kIdcBalloonWidth);
  for (int i = 0; i < 4; ++i) Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnColour(i); }, kSwatches[i].id);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnIcon(); }, kIdcBalloonIcon);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnImage(); }, kIdcBalloonImage);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kIdcBalloonImageBrowse);
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnStyleChosen(); }, kIdcBalloonStyle);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_pStyles->Save(FromWx(m_pStyle->GetValue()))) {
      // Id 0 stores the values without a message to the balloon, whose look saving does not alter.
      m_model.Changed(0);
      FillStyles();
    }
  }, kIdcBalloonStyleSave);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_pStyles->Delete(FromWx(m_pStyle->GetValue()))) {
      m_model.Changed(0);
      // FillStyles keeps the old entries when no list can be had, so the box is emptied first and
      // the deleted name cannot remain.
      m_pStyle->Clear();
      FillStyles();
    }
  }, kIdcBalloonStyleDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model.Reshow(); }, kIdcBalloonReshow);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(BalloonPropTexts().helpPage); }, kIdcBalloonHelp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
  // Closing the window counts as Cancel. The event is not skipped, so the default close handling
  // does not run as well.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  ApplyDialogFont(this);
  // The font is set first because the sizes depend on it; dropping the old minimum lets the sizer
  // work out a new one.
  SetMinSize(wxDefaultSize);
  GetSizer()->SetSizeHints(this);
  // Last, once the controls are filled and bound: from here on edits are stored.
  m_model.SetReady(true);
}

CNotifyBalloonPropDlg::~CNotifyBalloonPropDlg() = default;

int CNotifyBalloonPropDlg::ShowModal() {
  // The modal loop disables the other windows of the program: the preview
  // is enabled again once it runs, so that it takes clicks and the wheel.
  // It also stays above the dialog once the dialog is on the screen.
  CallAfter([this] {
    if (m_pBalloon && m_pBalloon->GetFrame()) m_pBalloon->GetFrame()->Enable(true);
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && m_pBalloon) CallAfter([this] { m_pBalloon->RaiseOnTop(); });
  });
  return CExDialog::ShowModal();
}

// The balloon's loaded user image, or a stock icon of the same size while there is none. Callers
// that change the image load it first and then set entry 8 again.
wxBitmap CNotifyBalloonPropDlg::UserImageItem() {
  if (m_pBalloon && m_pBalloon->GetUserImage().IsOk()) return m_pBalloon->GetUserImage();
  return GetIconBitmap(517, m_pBalloon ? m_pBalloon->Model().Metrics().iconPx : 26);
}

void CNotifyBalloonPropDlg::ShowValues() {
  // The earlier state is put back at the end rather than simply set to true, so a caller that
  // switched the flag off, such as OnStyleChosen, keeps it off.
  const bool ready = m_model.IsReady();
  m_model.SetReady(false);
  CBalloonSettings& v = m_model.Values();
  for (const CheckRow& row : kChecks)
    if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(row.id))) check->SetValue(v.*row.member != FALSE);
  m_pFirstSec->SetValue(ClampTurningSec(v.m_nTurningFirstSec));
  m_pSec->SetValue(ClampTurningSec(v.m_nTurningSec));
  m_pScrollMSec->SetValue(ClampTurningScrollMSec(v.m_nTurningScrollMSec));
  const std::vector<int> widths = BalloonWidthValues();
  const auto at = std::find(widths.begin(), widths.end(), BalloonWidthToList(v.m_nWidthLimit));
  // A width that is not in the list, such as 250, is shown as the last entry, "既定値"; the setting
  // itself stays 250 until the user picks another.
  m_pWidth->SetSelection(at == widths.end() ? static_cast<int>(widths.size()) - 1
                                            : static_cast<int>(at - widths.begin()));
  for (int i = 0; i < 4; ++i) {
    // The swatch works on this COLORREF copy, not on the int setting; OnColour carries a chosen
    // colour over. The array must live as long as the swatches are bound to it.
    m_colours[i] = static_cast<COLORREF>(v.*kSwatches[i].member);
    m_pSwatches[i]->BindColor(&m_colours[i], kSwatches[i].defaultColour, FALSE);
    m_pSwatches[i]->Refresh();
  }
  // ChangeValue sends no text event. SetValue would run OnImage, which switches the icon choice to
  // the user image whenever the file loads.
  m_pImage->ChangeValue(ToWx(v.m_strUserIcon));
  // Loaded before UserImageItem is asked for the picture of entry 8.
  if (m_pBalloon && v.m_nIcon == -1) m_pBalloon->LoadUserImage(v.m_strUserIcon);
  m_pIcon->SetItemBitmap(8, UserImageItem());
  m_pIcon->SetSelection(BalloonIconToList(v.m_nIcon));
  EnableTurning();
  m_model.SetReady(ready);
}

void CNotifyBalloonPropDlg::EnableTurning() {
  const bool on = m_model.TurningEnabled();
  for (int id : {kIdcBalloonFirstSec, kIdcBalloonSec, kIdcBalloonScrollMSec, kIdcBalloonFirstSecLabel,
                 kIdcBalloonSecLabel, kIdcBalloonScrollMSecLabel})
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
}

void CNotifyBalloonPropDlg::FillStyles() {
  const std::optional<CStyleList> list = m_pStyles->List();
  // Without a list the box and m_nStyleSelection stay as they were.
  if (!list) return;
  m_pStyle->Clear();
  for (const CString& name : list->names) m_pStyle->Append(ToWx(name));
  // Kept because the combo box has already moved on when OnStyleChosen runs, which needs the entry
  // chosen before.
  m_nStyleSelection = list->selected;
  if (list->selected >= 0)
    m_pStyle->SetSelection(list->selected);
  else
    m_pStyle->ChangeValue(wxEmptyString);
}

void CNotifyBalloonPropDlg::OnCheck(wxCommandEvent& event) {
  for (const CheckRow& row : kChecks) {
    if (row.id != event.GetId()) continue;
    // Written before EnableTurning, which reads the setting back through the model.
    m_model.Values().*row.member = event.IsChecked() ? TRUE : FALSE;
    if (row.id == kIdcBalloonTurning) {
      EnableTurning();
      OnSpin(kIdcBalloonSec);  // the times are stored with it
    }
    m_model.Changed(row.id);
    return;
  }
  // A check box outside the table is left to other handlers.
  event.Skip();
}

// Reads all three times whichever one changed; the id only decides the message.
// kIdcBalloonFirstSec tells the balloon, while the other two are just stored.
void CNotifyBalloonPropDlg::OnSpin(int id) {
  CBalloonSettings& v = m_model.Values();
  v.m_nTurningFirstSec = ClampTurningSec(m_pFirstSec->GetValue());
  v.m_nTurningSec = ClampTurningSec(m_pSec->GetValue());
  v.m_nTurningScrollMSec = ClampTurningScrollMSec(m_pScrollMSec->GetValue());
  m_model.Changed(id);
}

void CNotifyBalloonPropDlg::OnColour(int i) {
  // ChooseColor puts the new colour into m_colours[i] through the binding made in ShowValues; when
  // it returns false the setting is not touched.
  if (!m_pSwatches[i]->ChooseColor(ToWx(BalloonPropTexts().*kSwatches[i].picker).wc_str())) return;
  m_model.Values().*kSwatches[i].member = static_cast<int>(m_colours[i]);
  m_pSwatches[i]->Refresh();
  m_model.Changed(kSwatches[i].id);
}

void CNotifyBalloonPropDlg::OnIcon() {
  const int sel = m_pIcon->GetSelection();
  if (sel < 0) return;
  // Entry 8 becomes -1, the user image; 0 to 7 are stored as they are.
  m_model.Values().m_nIcon = BalloonIconFromList(sel);
  m_model.Changed(kIdcBalloonIcon);
  // Moves the focus on to the next control.
  m_pIcon->Navigate();
}

// Runs on every change of the text, so half-typed paths come through here too. The path is stored
// each time, but the icon switches to the user image only once a file loads.
void CNotifyBalloonPropDlg::OnImage() {
  const CString path = FromWx(m_pImage->GetValue());
  m_model.Values().m_strUserIcon = path;
  if (!m_pBalloon || !m_pBalloon->LoadUserImage(path)) {
    m_model.Changed(0);  // stored; the icon choice stays
    return;
  }
  m_model.Values().m_nIcon = -1;
  m_pIcon->SetItemBitmap(8, UserImageItem());
  m_pIcon->SetSelection(8);
  m_model.Changed(kIdcBalloonImage);
}

void CNotifyBalloonPropDlg::OnBrowse() {
  const CBalloonPropTexts& t = BalloonPropTexts();
  const CString current = FromWx(m_pImage->GetValue());
  wxString dir = ToWx(m_strDataDir), name;
  // Splits at the last slash and keeps it with the folder: "/a/b/c.png" opens "/a/b/" with "c.png"
  // filled in. A path without a slash starts in the data folder with no name.
  const int slash = current.ReverseFind(L'/');
  if (slash >= 0) {
    dir = ToWx(current.Left(slash + 1));
    name = ToWx(current.Mid(slash + 1));
  }
  wxFileDialog dlg(this, ToWx(t.pictureTitle), dir, name, PictureFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return;
  m_pImage->SetValue(dlg.GetPath());  // the text's change loads it
}

void CNotifyBalloonPropDlg::OnStyleChosen() {
  const int sel = m_pStyle->GetSelection();
  if (sel < 0) return;
  const CString chosen = FromWx(m_pStyle->GetString(static_cast<unsigned>(sel)));
  const CString previous = m_nStyleSelection >= 0 ? FromWx(m_pStyle->GetString(static_cast<unsigned>(m_nStyleSelection)))
                                                  : CString();
  // Asks only when a different, named style was chosen before and has unsaved changes; choosing
  // the same style again loads it without a question.
  if (m_pStyles->IsChanged() && !previous.IsEmpty() && previous != chosen) {
    CString question;
    question.Format(BalloonPropTexts().switchQuestion, previous.GetString());
    if (!Confirm(question)) {
      // The box already shows the new choice, so a refusal has to set the old one back.
      m_pStyle->SetSelection(m_nStyleSelection);
      return;
    }
  }
  m_nStyleSelection = sel;
  // Taken before Load replaces the values, for the fallback below.
  const int iconBefore = m_model.Values().m_nIcon;
  if (!m_pStyles->Select(chosen) || !m_pStyles->Load()) {
    m_model.Changed(0);  // Style names the choice
    return;
  }
  // Kept off until the icon is settled and the controls are filled, so that one Changed at the end
  // stores the whole style.
  m_model.SetReady(false);
  // A style may name a user image that cannot be loaded; the icon in use before is then kept
  // instead of -1.
  if (m_model.Values().m_nIcon == -1 && !(m_pBalloon && m_pBalloon->LoadUserImage(m_model.Values().m_strUserIcon)))
    m_model.Values().m_nIcon = iconBefore;
  ShowValues();
  // After the fallback and ShowValues, so that the values remembered are those finally in use.
  m_pStyles->RememberAll();
  m_model.SetReady(true);
  // The flag has to be on again or this call would do nothing. The balloon gets 248 with bit 4
  // added, 252.
  m_model.Changed(kIdcBalloonStyle);
}

void CNotifyBalloonPropDlg::OnOK() {
  m_model.OnOK();
  EndModal(wxID_OK);
}

void CNotifyBalloonPropDlg::OnCancel() {
  const bool restored = m_model.OnCancel();
  // Restoring the settings does not bring back the picture: the balloon may still hold an image
  // tried in the dialog, so the remembered one is loaded again.
  if (restored && m_model.Values().m_nIcon == -1 && m_pBalloon) m_pBalloon->LoadUserImage(m_model.Values().m_strUserIcon);
  if (IsModal()) EndModal(wxID_CANCEL);
}

// Only the OK button gives true; any other result counts as a refusal.
bool CNotifyBalloonPropDlg::Confirm(const CString& text) {
  return ShowWindowBox(this, text, L"Quillon", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

// For messages that need no answer, so the result of the box is not used.
void CNotifyBalloonPropDlg::Report(const CString& text) {
  ShowWindowBox(this, text, L"Quillon", MB_OK | MB_ICONWARNING);
}
