/*
 * Builds the sound dialog from an XRC form, adding a repeat spin and a test button made in code to
 * places the form reserves. Changes go through the model straight into the main window's settings,
 * and the volume also to the playing sound; Cancel has the model put the old values back. The test
 * play is started through the main window's mail actions, and a hidden notice window hears of its
 * end and releases the button. OK and Cancel both end the test sound before the modal loop ends.
 */
#include "notify/new_arrival_sound_setting_dlg_window.h"

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/sound_player.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "platform/window.h"

namespace {
constexpr CXrcControlId kSoundIds[] = {
    {"IDC_SOUND_VOLUME", kIdcSoundVolume},
    {"IDC_SOUND_VOLUME_TEXT", kIdcSoundVolumeText},
    {"IDC_SOUND_TEST_PLACE", kIdcSoundTestPlace},
    {"IDC_SOUND_HELP", 9},
};
}  // namespace

// The window the player tells when the test sound has ended (command
// 629): it knows windows by handle only.
class CNewArrivalSoundSettingDlg::CSoundEndNotice : public CWnd {
 public:
  explicit CSoundEndNotice(CNewArrivalSoundSettingDlg& dlg) : m_dlg(dlg) {}
  ~CSoundEndNotice() override { DestroyWindow(); }
  // Commands other than the end of the sound return FALSE as unhandled.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    if (wParam != kCmdSoundEnded) return FALSE;
    // SetValue sends no toggle event, so releasing the button here does not run the play handler
    // again.
    if (m_dlg.m_pTest && m_dlg.m_pTest->GetValue()) m_dlg.m_pTest->SetValue(false);
    return TRUE;
  }

 private:
  CNewArrivalSoundSettingDlg& m_dlg;
};

CNewArrivalSoundSettingDlg::CNewArrivalSoundSettingDlg(CMainWnd& wnd, wxWindow* page, const CString& caption,
                                                       const CString& soundFile)
    : CExDialog(page, nullptr),
      m_wnd(wnd),
      m_model(wnd.Settings().action,
              [&wnd](int volume) {
                // The playing sound follows at once; the setting is the
                // dialog's to keep or give back.
                if (ISoundPlayer* player = wnd.Ports().sound) player->PostVolume(volume, FALSE);
              }),
      m_strSoundFile(soundFile) {
  m_bLoaded =
      CXrcForm::LoadDialog(this, page, "notify/new_arrival_sound_setting_dlg.xrc", "IDD_NEWARRIVAL_SOUND", kSoundIds);
  if (!m_bLoaded) return;
  if (!caption.IsEmpty()) SetTitle(ToWx(caption));
  // The repeat field sits in a place of the form, sized to its text.
  wxWindow* loopPlace = CXrcForm::Find<wxWindow>(this, "IDC_SOUND_LOOP_PLACE");
  m_bLoaded = loopPlace != nullptr;
  if (m_bLoaded) {
    m_pLoop = new CIntSpinEdit(loopPlace, kIdcSoundLoop);
    m_pLoop->CreateSpinNoValues();
    // Wide enough for the spin button plus 70 DPI-scaled pixels of text; -1 leaves the height to
    // the control.
    const wxSize loopSize(m_pLoop->GetSpinButton()->GetBestSize().x + FromDIP(70), -1);
    m_pLoop->SetMinSize(loopSize);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_pLoop, 1, wxEXPAND);
    loopPlace->SetSizer(sizer);
    loopPlace->Fit();
  }
  m_pVolume = CXrcForm::Find<wxSlider>(this, "IDC_SOUND_VOLUME");
  m_pVolumeText = CXrcForm::Find<wxStaticText>(this, "IDC_SOUND_VOLUME_TEXT");
  wxWindow* place = CXrcForm::Find<wxWindow>(this, "IDC_SOUND_TEST_PLACE");
  // m_bLoaded is already false here when the loop place was missing; m_pLoop is then null, and the
  // return keeps the code below from using it.
  if (!m_bLoaded || !m_pVolume || !m_pVolumeText || !place) {
    m_bLoaded = false;
    return;
  }
  ApplyDialogFont(this);
  m_pLoop->CreateSpin(SoundLoopSteps());
  m_pLoop->SetSuffix(CString(L" ") + kSoundLoopUnit);
  m_pLoop->SetSpecialValueText(kSoundLoopForEverValue, kSoundLoopForEverText);
  // Set before the callback is attached, so that filling the field cannot write to the model: a
  // stored 25 shows as 10 but stays 25 until the user changes the spin.
  m_pLoop->SetValue(m_model.GetLoopSpin());
  m_pLoop->SetChangeCallback([this] { m_model.SetLoopSpin(m_pLoop->GetValue()); });
  m_pVolume->SetPageSize(10);
  m_pVolume->SetValue(m_model.GetVolume());
  m_pVolumeText->SetLabel(ToWx(m_model.VolumeText()));
  m_pVolume->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    m_model.SetVolume(m_pVolume->GetValue());
    // Read back from the model, so the label shows the value after its clamp to 0 to 100.
    m_pVolumeText->SetLabel(ToWx(m_model.VolumeText()));
  });

  // The test button in the middle of its place: pressed while it plays;
  // without the file there is nothing to play.
  m_pTest = new wxBitmapToggleButton(place, static_cast<int>(kCmdSoundTest), GetIconBitmap(kIconSoundTest, 16),
                                     wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_pTest->SetToolTip(ToWx(kSoundTestTip));
  const wxSize ps = place->GetSize();
  const wxSize bs = m_pTest->GetBestSize();
  // Centred by halving the spare room: a place 40 wide and a button 24 wide give x = 8.
  m_pTest->SetSize((ps.x - bs.x) / 2, (ps.y - bs.y) / 2, bs.x, bs.y);
  const bool exists = !m_strSoundFile.IsEmpty() && CUtil::Exists(m_strSoundFile);
  // Needs both the file and a player; the tooltip is changed only for a missing file.
  m_pTest->Enable(exists && wnd.HasSoundPlayer());
  if (!exists) m_pTest->SetToolTip(ToWx(CString(kSoundTestTip) + L" (ファイルがありません)"));
  auto notice = std::make_unique<CSoundEndNotice>(*this);
  // Kept only when its window exists; otherwise the play call below gets a null handle and no end
  // notice can reach the button.
  if (notice->Create(L"QuillonSoundSettingNotice", L"")) m_pNotice = std::move(notice);
  m_pTest->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    m_wnd.NewMailActions().SoundPlayFile(m_strSoundFile, m_pNotice ? m_pNotice->GetSafeHwnd() : nullptr);
  });

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    EndTestSound();
    EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The settings are put back before the test sound is closed.
    m_model.Cancel();
    EndTestSound();
    EndModal(wxID_CANCEL);
  }, wxID_CANCEL);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kNewArrivalSoundHelpPage); }, 9);
  GetSizer()->SetSizeHints(this);
}

// Defaulted here because unique_ptr needs the complete CSoundEndNotice to delete it, and the
// header only declares that class.
CNewArrivalSoundSettingDlg::~CNewArrivalSoundSettingDlg() = default;

void CNewArrivalSoundSettingDlg::EndTestSound() {
  // The test sound is the dialog's: it ends with it, the owner told.
  if (m_wnd.IsSoundPlaying() || (m_pTest && m_pTest->GetValue())) m_wnd.NewMailActions().SoundClose();
}

int CNewArrivalSoundSettingDlg::RunModal() {
  // A form that did not load looks like a cancelled dialog to the caller.
  if (!m_bLoaded) return wxID_CANCEL;
  return ShowModal();
}
