/*
 * Builds the data page and carries values between its controls and m_model, which holds the page's
 * copy of the settings and does the folder and log work. CreatePage makes the controls and binds
 * their events, Init fills them from the loaded model, and Save reads them back before the model
 * writes. Folder text takes one path whether typed or set by a button: the edit's text event, then
 * the model, then the buttons and the text colour. A control the form lacks stays a null pointer,
 * so the code checks each one before using it.
 */
#include "settings/prop_page_data_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/process_runner.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/select_file_window.h"
#include "controls/spin_edit.h"
#include "controls/spin_edit_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/app_services.h"
#include "settings/not_available_box_wx.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr int kIdcKeepTimeLabel = 1297;
constexpr int kIdcKeepCountLabel = 1454;
// The choice in the log button's popup menu. It is compared where the menu closes and does not
// pass through OnCommand.
constexpr int kCmdShowSystemLog = 572;

// Gives the form's named controls the numeric ids that FindWindow and the switch in OnCommand work
// with. The two toolbars are not listed, as they are put into the form by name.
constexpr CXrcControlId kDataIds[] = {
    {"IDC_DELETED_KEEP_TIME_LABEL", kIdcKeepTimeLabel},
    {"IDC_DELETED_KEEP_TIME", kIdcDataKeepTime},
    {"IDC_DELETED_KEEP_COUNT_LABEL", kIdcKeepCountLabel},
    {"IDC_DELETED_KEEP_COUNT", kIdcDataKeepCount},
    {"IDC_MAIL_LOGGING", kIdcDataMailLogging},
    {"IDC_SHOW_MAIL_LOG", kIdcDataShowMailLog},
    {"IDC_SPAM_LOGGING", kIdcDataSpamLogging},
    {"IDC_SHOW_SPAM_LOG", kIdcDataShowSpamLog},
    {"IDC_DATA_DIR", kIdcDataFolder},
};

// Picks the image in the bar's own icon size, or 16 pixels where the bar reports none. Create the
// bar first, then ask for its icons.
wxBitmap IconOf(UINT id, const CExToolBarCtrl& bar) {
  const int px = bar.GetIconSize().cx > 0 ? bar.GetIconSize().cx : 16;
  return GetIconBitmap(id, px);
}


UINT BoxIcon(const CDataPageBox& box) {
  return box.kind == CDataPageBox::Kind::Warning ? MB_ICONWARNING : MB_ICONINFORMATION;
}

}  // namespace

// m_pOwnFs is declared before m_model, so it is made first and destroyed last, and the model can
// be handed *m_pOwnFs. When the caller gives an fs, m_pOwnFs stays null and the model works on the
// caller's.
CPropPageData::CPropPageData(ISettingsPageContext& context, IDataFolderFileSystem* fs, IProcessRunner* runner)
    : CExPropertyPage(CString(DataPageTexts().title)),
      m_context(context),
      m_pOwnFs(fs ? nullptr : std::make_unique<CSystemDataFolderFileSystem>()),
      m_model(context, fs ? *fs : *m_pOwnFs, runner ? *runner : GetSystemProcessRunner()) {}

CPropPageData::~CPropPageData() = default;

bool CPropPageData::CreatePage(wxWindow* book) {
  // Without the form the page falls back to the base class's panel and none of the members below
  // are set, which is one reason for the null checks in Init and Save.
  if (!CXrcForm::LoadPanel(this, book, "settings/data.xrc", "IDD_PROP_DATA", kDataIds)) return CExPropertyPage::CreatePage(book);
  SetFont(GetDialogFont());
  m_pKeepTime = new CDurationEdit(this, kIdcDataKeepTime);
  m_pKeepCount = new CIntSpinEdit(this, kIdcDataKeepCount);
  // The form holds placeholders for the two spin edits, found by name. The form must be loaded
  // before anything can be attached to them.
  wxXmlResource::Get()->AttachUnknownControl("IDC_DELETED_KEEP_TIME", m_pKeepTime, this);
  wxXmlResource::Get()->AttachUnknownControl("IDC_DELETED_KEEP_COUNT", m_pKeepCount, this);
  // Null if the control is missing or is not a text control.
  m_pFolder = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcDataFolder));

  if (m_logBar.CreateToolBar(1, this, kTbStyleFlat, 0, false)) {
    m_logBar.AddButton(IconOf(kIconFileManager, m_logBar), kCmdDataOpenFolder);
    m_logBar.SetButtonTip(kCmdDataOpenFolder, DataPageTexts().openFolderTip);
    PutToolBarInForm(m_logBar, "IDC_LOG_FOLDER_BAR", this);
  }
  if (m_folderBar.CreateToolBar(3, this, kTbStyleFlat, 0, false)) {
    m_folderBar.AddButton(IconOf(kIconBrowse, m_folderBar), kCmdDataChooseFolder);
    m_folderBar.AddButton(IconOf(kIconDefaultValue, m_folderBar), kCmdDataDefaultFolder);
    m_folderBar.AddButton(IconOf(kIconRememberedValue, m_folderBar), kCmdDataRememberedFolder);
    m_folderBar.SetButtonTip(kCmdDataChooseFolder, DataPageTexts().chooseFolderTip);
    m_folderBar.SetButtonTip(kCmdDataDefaultFolder, DataPageTexts().defaultFolderTip);
    m_folderBar.SetButtonTip(kCmdDataRememberedFolder, DataPageTexts().rememberedFolderTip);
    PutToolBarInForm(m_folderBar, "IDC_DATA_DIR_BAR", this);
  }
  // The spin edits and toolbars came in after the form was loaded, so the sizes are worked out
  // again.
  Layout();

  // Button clicks are command events and rise from the child controls to the page, so one handler
  // serves them by id. OnCommand ignores ids it does not know.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCommand(e.GetId()); });
  if (m_pFolder) m_pFolder->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFolderChanged(); });
  if (wxWindow* show = FindWindow(kIdcDataShowMailLog))
    show->Bind(wxEVT_CONTEXT_MENU, [this, show](wxContextMenuEvent& e) {
      // A menu opened from the keyboard can carry no position, and the mouse's place is used then.
      // Either way the point is in screen coordinates, while the popup call expects the button's
      // client coordinates.
      wxPoint at = show->ScreenToClient(e.GetPosition() == wxDefaultPosition ? wxGetMousePosition() : e.GetPosition());
      at += wxPoint(10, 10);
      wxMenu menu;
      menu.Append(kCmdShowSystemLog, DataPageTexts().systemLogMenu);
      // The call returns only when the menu has closed, so the menu can live on the stack.
      // Dismissing it gives an id that matches nothing here.
      if (show->GetPopupMenuSelectionFromUser(menu, at) == kCmdShowSystemLog) m_context.OpenSystemLog();
    });
  return true;
}

wxCheckBox* CPropPageData::GetCheck(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void CPropPageData::Init() {
  SysAndUserLog("> CPropPageData::Init()...");
  // Everything below reads the model, so it is loaded first. The user then edits this copy, and
  // the page hands it back to the settings in Save.
  m_model.Load(m_context.Settings().data);
  if (wxCheckBox* c = GetCheck(kIdcDataMailLogging)) c->SetValue(m_model.m_bMailLogging);
  if (wxCheckBox* c = GetCheck(kIdcDataSpamLogging)) c->SetValue(m_model.m_bSpamLogging);
  if (m_pKeepTime) {
    m_pKeepTime->CreateSpin(DataKeepTimeValues(), kDataKeepTimeLimit, static_cast<int>(DurationMode::kDaysMonthsYears));
    m_pKeepTime->SetValue(m_model.m_nKeepTime);
  }
  if (m_pKeepCount) {
    m_pKeepCount->CreateSpin(DataKeepCountValues(), 0, 0);
    m_pKeepCount->SetValue(m_model.m_nKeepCount);
  }
  // The text is set before the change handler reads it: nothing typed yet
  // is remembered.
  if (m_pFolder) m_pFolder->ChangeValue(ToWx(m_model.GetFolderText()));
  // ChangeValue above sends no text event, so OnFolderChanged does not run and the buttons and
  // colour must be set here.
  ShowFolderState();
  if (CExPropertySheet* sheet = GetSheet()) AddTips(sheet->GetExToolTip(), this, DataPageTips());
  SysAndUserLog("< CPropPageData::Init()...return");
}

// Runs on each change of the text, typed or set by setFolder. The model hears of it first, because
// ShowFolderState asks the model which buttons and colour fit.
void CPropPageData::OnFolderChanged() {
  if (!m_pFolder) return;
  m_model.OnFolderTextChanged(FromWx(m_pFolder->GetValue()));
  ShowFolderState();
}

void CPropPageData::ShowFolderState() {
  m_folderBar.EnableButton(kCmdDataDefaultFolder, m_model.IsDefaultButtonEnabled());
  m_folderBar.EnableButton(kCmdDataRememberedFolder, m_model.IsRememberedButtonEnabled());
  if (!m_pFolder) return;
  if (m_model.IsFolderTextGrey()) {
    const DWORD c = kDataDefaultFolderTextColor;
    // The colour is packed with red in the lowest byte: 0x00112233 would give red 0x33, green 0x22
    // and blue 0x11.
    m_pFolder->SetForegroundColour(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  } else {
    // The null colour takes back the grey and returns the edit to its default text colour.
    m_pFolder->SetForegroundColour(wxNullColour);
  }
  // Setting a colour does not repaint the control on every platform.
  m_pFolder->Refresh();
}

void CPropPageData::OnCommand(int command) {
  // SetValue, unlike the ChangeValue of Init, sends the text event. A folder set by a button
  // therefore updates the model, the buttons and the colour just as typing does.
  auto setFolder = [this](const CString& text) {
    if (!m_pFolder) return;
    m_pFolder->SetValue(ToWx(text));  // the change handler follows
    m_pFolder->SetInsertionPointEnd();
  };
  switch (command) {
    case kCmdDataChooseFolder: {
      // The dialog starts from the model's folder text, which OnFolderChanged has kept in step
      // with the edit. Leaving it with anything but OK changes nothing.
      CSelectDirDlg dlg(DataPageTexts().chooseFolderTitle, kIconDataFolder, m_model.GetFolderText());
      if (dlg.DoModal() != wxID_OK) return;
      setFolder(dlg.GetPathName());
      if (m_pFolder) m_pFolder->SetFocus();
      return;
    }
    case kCmdDataDefaultFolder:
      setFolder(m_model.DefaultFolderText());
      return;
    case kCmdDataRememberedFolder:
      setFolder(m_model.RememberedFolderText());
      return;
    case kCmdDataOpenFolder:
      if (!m_model.OpenDataFolder()) SysAndUserLog("CPropPageData - the data folder could not be opened");
      return;
    case kIdcDataShowMailLog:
      if (!m_model.ShowMailLog(LogBox())) SysAndUserLog("CPropPageData - the mail log could not be opened");
      return;
    case kIdcDataShowSpamLog:
      if (!m_model.ShowSpamLog(LogBox())) SysAndUserLog("CPropPageData - the spam log could not be opened");
      return;
    default:
      return;
  }
}

void CPropPageData::SetBoxes(std::function<bool(const CDataPageBox&)> ask,
                             std::function<void(const CDataPageBox&)> show) {
  m_ask = std::move(ask);
  m_show = std::move(show);
}

void CPropPageData::Save() {
  // A page that was never loaded has no values of the user's in its controls, and writing them
  // back would overwrite the stored settings.
  if (!m_model.IsLoaded()) return;
  // A control that is missing leaves the value Load put in the model, so that setting is written
  // back as it was.
  if (m_pKeepTime) m_model.m_nKeepTime = m_pKeepTime->GetValue();
  if (m_pKeepCount) m_model.m_nKeepCount = m_pKeepCount->GetValue();
  if (wxCheckBox* c = GetCheck(kIdcDataMailLogging)) m_model.m_bMailLogging = c->GetValue();
  if (wxCheckBox* c = GetCheck(kIdcDataSpamLogging)) m_model.m_bSpamLogging = c->GetValue();
  if (m_pFolder) m_model.OnFolderTextChanged(FromWx(m_pFolder->GetValue()));
  // The boxes belong to the whole sheet where there is one, so that it, and not just this page,
  // waits for the answer.
  wxWindow* parent = GetSheet() ? static_cast<wxWindow*>(GetSheet()) : this;
  auto ask = m_ask ? m_ask : [parent](const CDataPageBox& box) {
    // Cancel is the default: a stray Enter moves nothing.
    return ShowWindowBox(parent, box.text, box.caption, MB_OKCANCEL | MB_DEFBUTTON2 | BoxIcon(box)) == IDOK;
  };
  auto show = m_show ? m_show : [parent](const CDataPageBox& box) {
    ShowWindowBox(parent, box.text, box.caption, MB_OK | BoxIcon(box));
  };
  // The boxes must be in place before the model's Save, which may need to ask about a folder move.
  m_model.SetBoxes(ask, show);
  // Not under EditSettings: a move asks and tells in boxes, and writes the
  // settings file itself.
  if (m_model.Save(m_context.Settings().data)) SetChanged();
}

std::function<void(const CDataPageBox&)> CPropPageData::LogBox() {
  if (m_show) return m_show;
  // It tells and asks nothing: a notice that leaves the page usable.
  return [this](const CDataPageBox& box) {
    ShowPageNotice(this, box.caption, box.text, box.kind == CDataPageBox::Kind::Warning);
  };
}

void CPropPageData::FocusKeepCount() {
  if (m_pKeepCount && m_pKeepCount->GetTextCtrl()) m_pKeepCount->GetTextCtrl()->SetFocus();
}

// Passes neither fs nor runner, so the page makes its own file system object and uses the system's
// process runner.
CExPropertyPage* MakeDataPage(ISettingsPageContext& context) { return new CPropPageData(context); }
