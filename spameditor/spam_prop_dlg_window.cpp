/*
 * Runs the property dialog of a spam list entry and its pattern test pane. Edits go from the
 * controls into the dialog's model, and ShowFields and FillList bring the model back into the
 * controls, with m_bLoading keeping that from counting as input. Commands meet in OnCommand, which
 * first copies the list's selection to the model and then, for those that edit, refreshes the
 * toolbar and the Apply button. The pane ticks a model of its own, built on the dialog's. OK,
 * Cancel and a confirmed close finish in EndDialog, whose m_bEnding shuts out later events.
 */
#include "spameditor/spam_prop_dlg_window.h"

#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

#include "app/app_log.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "app/help_pages.h"
#include "controls/ex_list_ctrl_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/icon_images_wx.h"
#include "controls/icon_menu_wx.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/text_edit_dlg.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/entry_data_text.h"
#include "spameditor/pattern_list_model.h"
#include "controls/wx_window_routines.h"

namespace {

constexpr int kPropIconPx = 16;
constexpr UINT kCmdPropOK = 1284;
constexpr UINT kCmdPropCancel = 1305;
constexpr UINT kCmdPropApply = 1287;
constexpr UINT kCmdPropHelp = 9;
constexpr UINT kCmdParam1 = 180;
constexpr UINT kCmdEveryAddress = 530;
constexpr UINT kCmdChooseCommand = 531;
constexpr UINT kCmdZoomCommand = 532;
constexpr UINT kCmdAddressFromMail = 605;
constexpr UINT kCmdSelectMail = 518;
constexpr UINT kCmdPaneMode = 1096;
constexpr UINT kCmdPaneSync = 203;
constexpr UINT kCmdPaneCopy = 202;
constexpr UINT kCmdPaneClear = 204;
constexpr int kListColumns = 7;
// The rows the pattern list keeps when the test pane opens on a low screen.
constexpr int kListLeastRows = 4;
// The list's height in the form, while the pane is closed.
constexpr int kListFormHeight = 150;

// The ids of the four push buttons must equal kCmdPropOK, kCmdPropCancel, kCmdPropApply and
// kCmdPropHelp (1284, 1305, 1287 and 9), because the dialog's button handler passes the event's id
// to OnCommand as it is.
const CXrcControlId kPropIds[] = {
    {"IDC_PROP_ADDRESS", 1215},      {"IDC_PROP_COMMENT", 1126},     {"IDC_PROP_COUNT", 1217},
    {"IDC_PROP_UPDATE", 1218},       {"IDC_PROP_HOST", 1219},        {"IDC_PROP_HOST_IP", 1220},
    {"IDC_PROP_TYPE", 1345},         {"IDC_PROP_COMMAND", 1349},     {"IDC_PROP_ICON_LABEL", 1243},
    {"IDC_PROP_USE_PATTERNS", 1221}, {"IDC_PROP_COUNT_LABEL", 1246}, {"IDC_PROP_UPDATE_LABEL", 1247},
    {"IDC_PROP_COMMAND_LABEL", 1348}, {"IDC_PROP_ADDRESS_NOTE", 1312}, {"IDC_PROP_OK", 1284},
    {"IDC_PROP_CANCEL", 1305},       {"IDC_PROP_APPLY", 1287},       {"IDC_PROP_HELP", 9},
};

// The pane's rows: the edit's name, the zoom command (0: none) and the
// zoom editor's title.
struct CTestRowForm {
  const char* edit;
  UINT zoom;
  const wchar_t* title;
};
// The index here is also the row number in the test model (through RowOfEdit), so entries cannot
// be reordered alone. There is one entry fewer than kTestRowCount: the last row has an icon and a
// label but no edit.
const CTestRowForm kTestRows[kTestRowCount - 1] = {
    {"IDC_TEST_ADDRESS", 0, nullptr},         {"IDC_TEST_TITLE", 656, L"タイトル"},
    {"IDC_TEST_BODY", 206, L"本文"},           {"IDC_TEST_HOST", 0, nullptr},
    {"IDC_TEST_ATTACH", 0, nullptr},          {"IDC_TEST_HEADER", 221, L"ヘッダ"},
    {"IDC_TEST_ARCHIVE", 0, nullptr},         {"IDC_TEST_HTML", 555, L"HTMLテキスト"},
    {"IDC_TEST_SENDER", 655, L"送信者名"},
};
constexpr const wchar_t* kTestEditTip =
    L"いろいろな文字列を入れてパターンマッチをテストしてみます\n成功すると黄色い旗マークが表示されます";

wxBitmap PropIcon(UINT id) { return GetIconBitmap(id, kPropIconPx); }


// The window around the bar in the form. Callers show, hide and size this parent instead of the
// bar itself. Null for a missing bar or one without a window.
wxWindow* BarHolder(CExToolBarCtrl* bar) {
  wxWindow* w = bar ? bar->GetWindow() : nullptr;
  return w ? w->GetParent() : nullptr;
}

struct CPropBarButton {
  UINT command;
  UINT icon;
  const wchar_t* tip;
};

std::unique_ptr<CExToolBarCtrl> MakePropBar(wxWindow* form, const char* name, std::initializer_list<CPropBarButton> buttons,
                                        BYTE style = 0) {
  auto bar = std::make_unique<CExToolBarCtrl>();
  // The result is never a null pointer. When the toolbar cannot be created, the bar comes back
  // without buttons and without being put in the form, so callers look at GetWindow.
  if (!bar->CreateToolBar(static_cast<int>(buttons.size()), form, kTbStyleFlat, 0, false)) return bar;
  for (const CPropBarButton& b : buttons) {
    // A button with command 0 stands for a separator.
    if (b.command == 0) {
      bar->AddSeparator();
      continue;
    }
    bar->AddButton(PropIcon(b.icon), b.command, style);
    if (b.tip) bar->SetButtonTip(b.command, b.tip);
  }
  PutToolBarInForm(*bar, name, form);
  return bar;
}

// The history's buttons are the pattern toolbar's.
class CPropHistoryButtons : public IEditHistoryButtons {
 public:
  // Keeps a reference only: the toolbar has to outlive the history's use of this object, which is
  // why the dialog's destructor detaches it.
  explicit CPropHistoryButtons(CExToolBarCtrl& bar) : m_bar(bar) {}
  void EnableButton(UINT command, bool enable) override { m_bar.EnableButton(command, enable); }

 private:
  CExToolBarCtrl& m_bar;
};

int RowOfEdit(int index) { return index; }

}  // namespace

// --- the test pane -------------------------------------------------------------------

CPatternTestChildDlg::CPatternTestChildDlg(CSpamPropDlg& owner, CSpamPropModel& dialog, CSpamPropDlgEnv& env)
    : m_owner(owner), m_dialog(dialog), m_env(env), m_timer(this) {
  // Without a runner from the environment the pane owns a thread runner. Its outcomes are posted
  // with CallAfter, so they are handled on the GUI thread where the model and the controls live.
  IPatternTestRunner* runner = env.runner;
  if (!runner) {
    m_pOwnRunner = std::make_unique<CThreadPatternTestRunner>(
        [](std::function<void()> done) { wxTheApp->CallAfter(std::move(done)); });
    runner = m_pOwnRunner.get();
  }
  m_pModel = std::make_unique<CPatternTestModel>(dialog, *runner);
}

CPatternTestChildDlg::~CPatternTestChildDlg() {
  // Stopped before the model goes, since Tick uses the model without a test.
  m_timer.Stop();
  // The model first: an outcome still on its way finds it gone.
  m_pModel.reset();
}

// Loads the form, finds the rows, makes the bars, binds the events and then sets the opening
// state. The timer starts last, so that Tick meets a complete pane. After a false return the pane
// is half built and CSpamPropDlg::Create destroys it.
bool CPatternTestChildDlg::Create(wxWindow* parent, bool testMode) {
  if (!CXrcForm::LoadPanel(this, parent, "spameditor/pattern_test_pane.xrc", "IDD_PATTERN_TEST")) return false;
  m_pRows = CXrcForm::Find<wxScrolledWindow>(this, "IDC_TEST_ROWS");
  m_pVerdictBox = CXrcForm::Find<wxWindow>(this, "IDC_TEST_VERDICT_BOX");
  if (!m_pRows || !m_pVerdictBox || !m_pRows->GetSizer()) return false;
  // The rows scroll when the dialog cannot give them their whole height.
  m_pRows->SetScrollRate(0, FromDIP(8));
  m_pRows->SetMinSize(wxSize(-1, GetRowsFullHeight()));
  for (int i = 0; i < kTestRowCount - 1; ++i) {
    const int row = RowOfEdit(i);
    m_pEdits[row] = CXrcForm::Find<wxTextCtrl>(this, kTestRows[i].edit);
    if (!m_pEdits[row] || !m_pRows) return false;
    m_pEdits[row]->SetToolTip(ToWx(CString(kTestEditTip)));
  }
  // This loop takes in the last row, which has no edit. Icons and labels may be missing from the
  // form, as RefreshDisplay tests each; a missing edit has already ended Create above.
  for (int row = 0; row < kTestRowCount; ++row) {
    const std::string n = std::to_string(row);
    m_pIcons[row] = CXrcForm::Find<wxStaticBitmap>(this, ("IDC_TEST_ICON" + n).c_str());
    m_pLabels[row] = CXrcForm::Find<wxStaticText>(this, ("IDC_TEST_LABEL" + n).c_str());
  }
  m_pVerdict = CXrcForm::Find<wxStaticText>(this, "IDC_TEST_VERDICT");

  m_pModeBar = std::make_unique<CExToolBarCtrl>();
  if (m_pModeBar->CreateToolBar(1, this, kTbStyleList | kTbStyleFlat, 0, false)) {
    m_pModeBar->AddButton(PropIcon(238), kCmdPaneMode, kTbStyleCheck);
    // The label goes by the button's position, 0, while the tip below goes by its command.
    m_pModeBar->SetButtonLabel(0, L"パターンマッチのテスト");
    m_pModeBar->SetButtonTip(kCmdPaneMode, L"パターンマッチのテストを表示／非表示");
    PutToolBarInForm(*m_pModeBar, "IDC_TEST_MODE", this);
    // The button shows its caption: as wide as it.
    const wxSize size = m_pModeBar->GetMaxSize();
    m_pModeBar->GetWindow()->SetSize(size);
    if (wxWindow* holder = BarHolder(m_pModeBar.get())) {
      holder->SetMinSize(size);
      holder->SetSize(size);
    }
  }
  m_pCopyBar = MakePropBar(this, "IDC_TEST_COPY",
                       {{kCmdPaneSync, 309, L"メール一覧の選択に合わせる"},
                        {kCmdPaneCopy, 308, L"メール一覧からコピー"},
                        {kCmdPaneClear, 495, L"テスト文字列をクリア"}});
  if (m_pCopyBar->GetWindow()) {
    // The sync button is a check button: made anew with its style.
    m_pCopyBar->RemoveAllButtons();
    m_pCopyBar->AddButton(PropIcon(309), kCmdPaneSync, kTbStyleCheck);
    m_pCopyBar->AddButton(PropIcon(308), kCmdPaneCopy);
    m_pCopyBar->AddButton(PropIcon(495), kCmdPaneClear);
    m_pCopyBar->ApplyButtonSizes();
  }
  for (int i = 0; i < kTestRowCount - 1; ++i) {
    if (!kTestRows[i].zoom) continue;
    const std::string name = "IDC_TEST_ZOOM" + std::to_string(RowOfEdit(i));
    m_pZoomBars[i] = MakePropBar(this, name.c_str(), {{kTestRows[i].zoom, 201, L"テキスト編集"}});
    // A double click in the edit zooms as the button does.
    const UINT zoom = kTestRows[i].zoom;
    // The zoom runs a modal editor, so it is posted to start after the edit has finished with the
    // double click. The command is captured by value because the loop's variable is gone by then.
    m_pEdits[RowOfEdit(i)]->Bind(wxEVT_LEFT_DCLICK, [this, zoom](wxMouseEvent&) {
      CallAfter([this, zoom] { OnCommand(zoom); });
    });
  }

  // Enter and Esc reach the edit only: they close nothing here.
  for (int row = 0; row < kTestRowCount - 1; ++row) {
    if (m_pEdits[row]->HasFlag(wxTE_PROCESS_ENTER)) m_pEdits[row]->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    // ChangeValue raises no wxEVT_TEXT, so the pane's own refills do not come through here. Code
    // that sets an edit with ChangeValue has to bring the model along itself, as Zoom does.
    m_pEdits[row]->Bind(wxEVT_TEXT, [this, row](wxCommandEvent&) {
      m_pModel->SetText(row, FromWx(m_pEdits[row]->GetValue()));
    });
  }
  // A char hook event climbs from the focused window to its parents. Left unskipped here, Esc does
  // not get to the dialog's hook, which would begin to close the dialog.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) return;
    e.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCommand(static_cast<UINT>(e.GetId())); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });

  m_pModel->SetSyncMode(m_env.settings.m_bTestSync != FALSE);
  if (m_pCopyBar) m_pCopyBar->PressButton(kCmdPaneSync, m_pModel->IsSyncMode());
  // Only whether a mail is selected matters here; the sample itself is dropped.
  CPatternMailSample probe;
  if (m_env.selectedMail && m_env.selectedMail(probe)) m_pModel->NoteMailSelectedAtOpen();
  m_pModel->SetTestMode(testMode);
  if (m_pModeBar) m_pModeBar->PressButton(kCmdPaneMode, testMode);
  m_pRows->Show(testMode);
  m_pVerdictBox->Show(testMode);
  if (m_pCopyBar && BarHolder(m_pCopyBar.get())) BarHolder(m_pCopyBar.get())->Show(testMode);
  if (testMode && m_pModel->IsSyncMode()) CopyMail(false);
  RefreshDisplay();
  m_timer.Start(kTestPassPeriodMs);
  return true;
}

int CPatternTestChildDlg::GetWantedHeight() const {
  wxSizer* sizer = GetSizer();
  return sizer ? sizer->GetMinSize().y : GetBestSize().y;
}

int CPatternTestChildDlg::GetRowsFullHeight() const { return m_pRows->GetSizer()->GetMinSize().y; }

// Two rows and a small gap, but not more than the rows need. With edits 30 high at 96 pixels per
// inch this gives 2 * 30 + 3 = 63; if the full height were 50, it gives 50.
int CPatternTestChildDlg::GetRowsLeastHeight() const {
  const int row = std::max(m_pEdits[kTestRowAddress]->GetBestSize().y, FromDIP(16));
  return std::min(GetRowsFullHeight(), 2 * row + FromDIP(3));
}

// A sizer leaves hidden windows out of its minimum, so the height is measured by hiding the rows
// and the verdict for a moment. One flag restores both, because Create and SetTestMode show and
// hide them together.
int CPatternTestChildDlg::GetCollapsedHeight() {
  const bool shown = m_pRows->IsShown();
  m_pRows->Show(false);
  m_pVerdictBox->Show(false);
  const int height = GetWantedHeight();
  m_pRows->Show(shown);
  m_pVerdictBox->Show(shown);
  return height;
}

void CPatternTestChildDlg::SetRowsHeight(int height) {
  m_pRows->SetMinSize(wxSize(-1, height));
  // Fits the scrolled area to its contents again, so that rows beyond the given height can be
  // reached by scrolling.
  m_pRows->FitInside();
  // The cached best size still holds the old rows. The pane and the holder around it then take the
  // new total as their minimum, so that the dialog's layout gives them that much.
  InvalidateBestSize();
  SetMinSize(wxSize(-1, GetWantedHeight()));
  if (wxWindow* holder = GetParent(); holder && holder != &m_owner) holder->SetMinSize(wxSize(-1, GetWantedHeight()));
}

void CPatternTestChildDlg::SetTestMode(bool on) {
  // Measured before anything is shown or hidden; PaneResized needs the heights on both sides of
  // the change.
  const int before = GetWantedHeight();
  m_pModel->SetTestMode(on);
  if (m_pModeBar) m_pModeBar->PressButton(kCmdPaneMode, on);
  m_pRows->Show(on);
  m_pVerdictBox->Show(on);
  if (wxWindow* holder = BarHolder(m_pCopyBar.get())) holder->Show(on);
  if (on && m_pModel->IsSyncMode()) CopyMail(false);
  RefreshDisplay();
  // Whole at first: the dialog gives way as its screen allows.
  if (on) m_pRows->SetMinSize(wxSize(-1, GetRowsFullHeight()));
  InvalidateBestSize();
  Layout();
  const int after = GetWantedHeight();
  SetMinSize(wxSize(-1, after));
  // The dialog may call back into SetRowsHeight here and cut the rows when its screen is too low
  // for them.
  m_owner.PaneResized(before, after);
  // Opening the pane as it was kept does not come through here, and a switch to the mode already
  // kept stores nothing.
  if (m_env.settings.m_nPatternTestMode != (on ? 1 : 0)) {
    m_env.settings.m_nPatternTestMode = on ? 1 : 0;
    if (m_env.storeSettings) m_env.storeSettings(m_env.settings);
  }
}

void CPatternTestChildDlg::CopyMail(bool loud) {
  CPatternMailSample sample;
  const bool have = m_env.selectedMail && m_env.selectedMail(sample);
  // A true return from the model makes the dialog show its message about selecting a mail. The
  // edits are then refilled from the model in either case, so they show what is tested.
  if (m_pModel->CopyMail(have ? &sample : nullptr, loud)) m_owner.OnCommand(kCmdSelectMail);
  for (int row = 0; row < kTestRowCount - 1; ++row) m_pEdits[row]->ChangeValue(ToWx(m_pModel->GetText(row)));
  m_owner.RefreshPatternRows();
  RefreshDisplay();
}

void CPatternTestChildDlg::OnMailSelectionChanged() {
  // Outside sync mode the tested texts stay as the user left them. With the pane closed nothing is
  // copied either; SetTestMode does it when the pane opens.
  if (m_pModel->IsSyncMode() && m_pModel->IsTestMode()) CopyMail(false);
}

void CPatternTestChildDlg::OnCommand(UINT command) {
  switch (command) {
    case kCmdPaneMode:
      // The new mode is the opposite of the model's, not the button's state; SetTestMode presses
      // the button to match.
      SetTestMode(!m_pModel->IsTestMode());
      break;
    case kCmdPaneSync: {
      // Here the check button is the source: it has already switched itself when the command
      // comes.
      const bool on = m_pCopyBar && m_pCopyBar->IsButtonChecked(kCmdPaneSync);
      m_pModel->SetSyncMode(on);
      if (on) CopyMail(false);
      CSpamPropSettings& s = m_env.settings;
      // The kept flag is an integer, so it is brought to a bool before the comparison; otherwise a
      // nonzero value other than TRUE would count as a change.
      if ((s.m_bTestSync != FALSE) != on) {
        s.m_bTestSync = on ? TRUE : FALSE;
        if (m_env.storeSettings) m_env.storeSettings(s);
      }
      break;
    }
    case kCmdPaneCopy:
      CopyMail(true);
      break;
    case kCmdPaneClear:
      m_pModel->ClearTexts();
      // The model's texts are already cleared, and ChangeValue sends no text event back to it.
      for (int row = 0; row < kTestRowCount - 1; ++row) m_pEdits[row]->ChangeValue(L"");
      RefreshDisplay();
      break;
    default:
      // What is left is looked up as a zoom command of the table: 656, for example, is found at
      // index 1, the title, and zooms row 1.
      for (int i = 0; i < kTestRowCount - 1; ++i)
        if (kTestRows[i].zoom == command) Zoom(RowOfEdit(i));
      break;
  }
}

void CPatternTestChildDlg::Zoom(int row) {
  int index = -1;
  for (int i = 0; i < kTestRowCount - 1; ++i)
    if (RowOfEdit(i) == row) index = i;
  // The row's state is tested again because a double click arrives posted, and a tick may have
  // disabled the edit since.
  if (index < 0 || !m_pEdits[row]->IsEnabled()) return;
  CTextEditDlg dlg(&m_owner, kTextEditMatchTest, kHelpPageSpamPropPatternTest, 201, kTestRows[index].title);
  dlg.SetTextEscaped(FromWx(m_pEdits[row]->GetValue()), false, false);
  dlg.SetClipboardName(L"TestZoom");
  if (m_owner.RunDialog(dlg, [&dlg] { return dlg.DoModalWithCallback(); }) != wxID_OK) return;
  CString text;
  dlg.GetText(text, false);
  // ChangeValue is silent, so the model gets the accepted text by the call after it.
  m_pEdits[row]->ChangeValue(ToWx(text));
  m_pModel->SetText(row, text);
}

void CPatternTestChildDlg::Tick() {
  // The environment may supply the clock. Otherwise the steady clock is used, so a change of the
  // system's time cannot make the model's time jump.
  const uint64_t now = m_env.nowMs ? m_env.nowMs()
                                   : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                               std::chrono::steady_clock::now().time_since_epoch())
                                                               .count());
  const CTestPaneEnvironment env = m_env.testEnvironment ? m_env.testEnvironment() : CTestPaneEnvironment();
  // One timer step: the model moves on first, then the pane and the dialog's pattern rows show its
  // result. As this repeats every kTestPassPeriodMs, the refreshes try to set only what differs.
  m_pModel->Tick(now, env);
  RefreshDisplay();
  m_owner.RefreshPatternRows();
}

void CPatternTestChildDlg::RefreshDisplay() {
  const bool on = m_pModel->IsTestMode();
  for (int row = 0; row < kTestRowCount; ++row) {
    const CTestRowView view = m_pModel->GetRowView(row);
    if (row < kTestRowCount - 1 && m_pEdits[row]) {
      m_pEdits[row]->Enable(view.enabled);
      if (m_pLabels[row]) m_pLabels[row]->Enable(view.enabled);
      for (int i = 0; i < kTestRowCount - 1; ++i) {
        if (RowOfEdit(i) != row || !m_pZoomBars[i]) continue;
        if (wxWindow* w = m_pZoomBars[i]->GetWindow()) w->Enable(view.enabled);
      }
    }
    if (!m_pIcons[row]) continue;
    // Icon 0 means none and is drawn as an empty bitmap. The number last shown is remembered for
    // each row, so a tick that changes nothing does not set the bitmap again.
    const int icon = view.iconShown ? view.icon : 0;
    if (icon != m_nShownIcon[row]) {
      m_pIcons[row]->SetBitmap(icon ? PropIcon(static_cast<UINT>(icon)) : wxBitmap());
      m_nShownIcon[row] = icon;
    }
  }
  if (m_pVerdict) {
    const wxString text = on ? ToWx(m_pModel->GetVerdictText()) : wxString();
    // Compared first for the same reason as the icons: setting an unchanged label on each tick
    // would lay out and draw it for nothing.
    if (m_pVerdict->GetLabel() != text) m_pVerdict->SetLabel(text);
    m_pVerdict->Show(m_pModel->IsVerdictShown());
  }
}

CExToolBarCtrl* CPatternTestChildDlg::FindBar(UINT command) const {
  if (m_pModeBar && m_pModeBar->HasCommand(command)) return m_pModeBar.get();
  if (m_pCopyBar && m_pCopyBar->HasCommand(command)) return m_pCopyBar.get();
  for (const auto& bar : m_pZoomBars)
    if (bar && bar->HasCommand(command)) return bar.get();
  return nullptr;
}

wxString CPatternTestChildDlg::GetVerdictText() const { return m_pVerdict ? m_pVerdict->GetLabel() : wxString(); }

bool CPatternTestChildDlg::IsVerdictShown() const { return m_pVerdict && m_pVerdict->IsShown(); }

// --- the dialog -----------------------------------------------------------------------

CSpamPropDlg::CSpamPropDlg(wxWindow* parent, ISpamPropOwner& owner, CSpamPropDlgEnv env)
    : m_owner(owner), m_env(std::move(env)), m_model(owner), m_pParentFrame(parent) {}

CSpamPropDlg::~CSpamPropDlg() {
  // Gives back the reference that gtk_gesture_multi_press_new returned in Create; null when Create
  // ended before that.
  if (m_pDoubleClick) g_object_unref(m_pDoubleClick);
  // The history forgets the toolbar before it goes.
  m_model.GetHistory().AttachToolbar(nullptr, kCmdPatternUndo, kCmdPatternRedo);
}

// Finds the controls, makes the toolbars and the list, shows the entry, adds the pane and binds
// the events. The sizes come last, because the minimum height is measured from the finished
// layout. False as soon as the form, a needed control or the pane is missing.
bool CSpamPropDlg::Create() {
  wxBusyCursor wait;
  if (!CXrcForm::LoadDialog(this, m_pParentFrame, "spameditor/spam_prop_dlg.xrc", "IDD_SPAM_PROP", kPropIds))
    return false;
  // Stays set until nearly the end, so that filling the controls does not write into the model,
  // turn Apply on or resize the window.
  m_bLoading = true;
  ApplyDialogFont(this);
  m_pAddress = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_ADDRESS");
  m_pComment = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_COMMENT");
  m_pCount = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_COUNT");
  m_pUpdate = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_UPDATE");
  m_pHost = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_HOST");
  m_pHostIp = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_HOST_IP");
  m_pCommand = CXrcForm::Find<wxTextCtrl>(this, "IDC_PROP_COMMAND");
  m_pType = CXrcForm::Find<wxBitmapComboBox>(this, "IDC_PROP_TYPE");
  m_pUsePatterns = CXrcForm::Find<wxCheckBox>(this, "IDC_PROP_USE_PATTERNS");
  m_pApply = CXrcForm::Find<wxWindow>(this, "IDC_PROP_APPLY");
  if (!m_pAddress || !m_pComment || !m_pCount || !m_pUpdate || !m_pHost || !m_pHostIp || !m_pCommand || !m_pType ||
      !m_pUsePatterns || !m_pApply)
    return false;

  const CSpamMailEx& e = m_model.GetEdited();
  const int type = e.m_nType;
  SetIcon(GetIconIcon(type == kSpamTypeWhite ? 481 : type == kSpamTypeAction ? 489 : type == kSpamTypeBlack ? 277 : 580,
                      kPropIconPx));
  // The order is the numbering of the types: the selected index goes to the model as the type, and
  // ShowFields uses the type as the index.
  m_pType->Append(L"ブラックリスト", PropIcon(277));
  m_pType->Append(L"ホワイトリスト", PropIcon(481));
  m_pType->Append(L"アクションリスト", PropIcon(489));
  BuildToolbars();
  m_pAddress->SetToolTip(L"迷惑メールの送信者アドレス");
  m_pHost->SetToolTip(L"最後にヒットしたメールの送信ホスト");
  m_pUsePatterns->SetToolTip(L"アドレスに加えてメールの内容のパターンで判定します");

  BuildList();
  SetTitle(ToWx(m_model.GetTitle()));
  // In this mode the address and the patterns are closed to editing. UpdatePatternToolbar and
  // ReadControls test IsMulti as well, so later refreshes neither turn the pattern buttons on
  // again nor take over the address.
  if (m_model.IsMulti()) {
    m_pList->Enable(false);
    if (m_pPatternBar) m_pPatternBar->SaveRestoreStates(false);
    m_pUsePatterns->Enable(false);
    m_pAddress->Enable(false);
    if (m_pAddressBar) m_pAddressBar->EnableButton(kCmdEveryAddress, false);
  }
  ShowFields();

  // The test pane at the placeholder's place.
  m_pPane = new CPatternTestChildDlg(*this, m_model, m_env);
  if (!m_pPane->Create(this, m_env.settings.m_nPatternTestMode != 0)) {
    m_pPane->Destroy();
    m_pPane = nullptr;
    return false;
  }
  m_pPane->SetMinSize(wxSize(-1, m_pPane->GetWantedHeight()));
  // This moves the pane into the form's placeholder, so its parent is then usually the holder and
  // no longer the dialog. The tests of the parent against this, here and in the resizing code,
  // cover both cases.
  wxXmlResource::Get()->AttachUnknownControl("IDC_PROP_TEST_PANE", m_pPane, this);
  if (wxWindow* holder = m_pPane->GetParent(); holder && holder != this) {
    // The holder follows the pane's height.
    holder->SetMinSize(wxSize(-1, m_pPane->GetWantedHeight()));
  }

  // Events.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& ev) { OnCommand(static_cast<UINT>(ev.GetId())); });
  m_pAddress->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (m_bLoading) return;
    m_model.SetAddressText(FromWx(m_pAddress->GetValue()));
    UpdateApplyButton();
  });
  m_pComment->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (m_bLoading) return;
    m_model.SetCommentText(FromWx(m_pComment->GetValue()));
    UpdateApplyButton();
  });
  m_pCommand->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (m_bLoading) return;
    m_model.SetCommandText(FromWx(m_pCommand->GetValue()));
    UpdateApplyButton();
  });
  m_pCommand->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { CallAfter([this] { OnCommand(kCmdZoomCommand); }); });
  m_pType->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    // This call runs with m_bLoading off, so the view may select the command's text for typing.
    // The second one, inside ShowFields, does not.
    ApplyTypeView(m_model.SetType(m_pType->GetSelection()));
    ShowFields();
    UpdateApplyButton();
  });
  m_pUsePatterns->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUsesPatterns(); });
  // A right click on a row selects it unless it is selected, then the
  // list's menu comes.
  m_pList->GetGridWindow()->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    // Ends an open cell edit first, so that the menu's states are worked out after it.
    m_pList->EndEdit();
    // The event counts from the visible part of the grid, YToRow from the top of all rows; without
    // the conversion a scrolled list would give the wrong row.
    const wxPoint at = m_pList->CalcUnscrolledPosition(e.GetPosition());
    const int row = m_pList->YToRow(at.y);
    if (row >= 0 && row < m_pList->GetItemCount() && !m_pList->IsItemSelected(row)) m_pList->SelectOnly(row);
    // The idle handler would copy the selection too late: the menu's states are read from the
    // model in the next call.
    SyncSelectionFromList();
    ShowPatternMenu(m_pList->GetGridWindow()->ClientToScreen(e.GetPosition()));
  });
  // A double click on the dialog's own surface, or over the list while it
  // is disabled: GTK drops the press at the insensitive list, so the
  // dialog's window takes it on its way down.
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { OnDialogDoubleClick(); });
  m_pDoubleClick = gtk_gesture_multi_press_new(GetHandle());
  // In the capture phase the dialog sees the press before the windows inside it do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_pDoubleClick), GTK_PHASE_CAPTURE);
  g_signal_connect(m_pDoubleClick, "pressed", G_CALLBACK(&CSpamPropDlg::OnGtkPressed), this);
  Bind(EVT_EXLIST_ITEM_CHANGED, [this](wxCommandEvent& ev) { OnItemChanged(ev.GetInt()); });
  Bind(EVT_EXLIST_ROW_CHANGED, [this](wxCommandEvent& ev) { OnRowChanged(ev.GetInt()); });
  Bind(EVT_EXLIST_END_EDIT, [this](wxCommandEvent&) {
    SyncSelectionFromList();
    UpdatePatternToolbar();
  });
  // A selection made with the mouse or the keyboard brings no command, so it is copied to the
  // model when the program is idle. Skip lets the other idle handling go on.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& ev) {
    SyncSelectionFromList();
    ev.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& ev) {
    // Esc goes the way of the close box, which asks when something was changed. The Cancel button
    // ends the dialog without asking.
    if (ev.GetKeyCode() == WXK_ESCAPE) {
      OnCloseRequest();
      return;
    }
    ev.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& ev) {
    // A close that can be refused is refused here and handled as a request, so the question can be
    // asked first; EndDialog destroys the window later. One that cannot be refused ends as a
    // cancel at once.
    if (ev.CanVeto() && !m_bEnding) {
      ev.Veto();
      OnCloseRequest();
      return;
    }
    if (!m_bEnding) EndDialog(wxID_CANCEL);
  });

  // Fixed width; the height as kept, never below the pane and a list of
  // 100 pixels.
  GetSizer()->SetSizeHints(this);
  Layout();
  m_nFixedWidth = GetSize().x;
  // The list's present height is exchanged for 100 pixels. With a window of 600 and a list of 150
  // the minimum is 550; with a pane of 200, m_nMinWithoutPane is 350, to which PaneResized adds
  // the pane's height of the moment.
  const int minHeight = GetSize().y - m_pList->GetParent()->GetSize().y + 100;
  m_nMinWithoutPane = minHeight - m_pPane->GetWantedHeight();
  SetMinSize(wxSize(m_nFixedWidth, minHeight));
  SetMaxSize(wxSize(m_nFixedWidth, -1));
  // A kept height of 0 or less leaves the laid-out height; one below the minimum is raised to it.
  if (m_env.settings.m_nHeight > 0) SetSize(wxSize(m_nFixedWidth, std::max(minHeight, m_env.settings.m_nHeight)));
  m_model.GetHistory().AttachToolbar(m_pHistoryButtons.get(), kCmdPatternUndo, kCmdPatternRedo);
  UpdatePatternToolbar();
  m_pApply->Enable(false);
  // Must be cleared before the step below, because PaneResized returns at once while it is set.
  m_bLoading = false;
  if (m_pPane->IsTestMode()) {
    // Opened with its pane in test mode: as the dialog without the pane's
    // rows whose pane then opens, given the same room on a low screen.
    const int full = m_pPane->GetWantedHeight(), collapsed = m_pPane->GetCollapsedHeight();
    // The minimum is lowered first, or it would hold the window at its old height. With a pane of
    // 260 that is 40 when collapsed, a window of 700 goes to 480 and PaneResized then opens it
    // from 40 to 260.
    SetMinSize(wxSize(m_nFixedWidth, m_nMinWithoutPane + collapsed));
    SetSize(wxSize(m_nFixedWidth, GetSize().y - (full - collapsed)));
    Layout();
    PaneResized(collapsed, full);
  }
  return true;
}

void CSpamPropDlg::BuildToolbars() {
  m_pIconBar = MakePropBar(this, "IDC_PROP_ICON_BAR",
                       {{180, 278, L"アイコン"}, {181, 283, L"アイコン"}, {182, 284, L"アイコン"}}, kTbStyleCheck);
  m_pCommandBar = MakePropBar(this, "IDC_PROP_COMMAND_BAR",
                          {{kCmdZoomCommand, 201, L"コマンドの編集"}, {kCmdChooseCommand, 168, L"実行するファイルの選択"}});
  m_pAddressBar = MakePropBar(this, "IDC_PROP_ADDRESS_BAR",
                          {{kCmdEveryAddress, 497, L"すべてのアドレス（%）"},
                           {kCmdAddressFromMail, 308, L"メール一覧で選択したメールの差出人アドレス"}});
  const char* resetNames[] = {"IDC_PROP_RESET_COMMENT", "IDC_PROP_RESET_COUNT", "IDC_PROP_RESET_UPDATE"};
  const UINT resetIds[] = {kCmdResetComment, kCmdResetCount, kCmdResetUpdate};
  // These buttons get no tip here; ShowResetTips takes the tips and the pressed states from the
  // model.
  for (int i = 0; i < 3; ++i) m_pResetBars[i] = MakePropBar(this, resetNames[i], {{resetIds[i], 495, nullptr}}, kTbStyleCheck);
  m_pPatternBar = MakePropBar(this, "IDC_PROP_PATTERN_BAR",
                          {{kCmdPatternUp, 307, L"上へ"},
                           {kCmdPatternDown, 306, L"下へ"},
                           {0, 0, nullptr},
                           {kCmdPatternEdit, 201, L"編集"},
                           {kCmdPatternNew, 349, L"新規"},
                           {kCmdPatternDelete, 229, L"削除"},
                           {0, 0, nullptr},
                           {kCmdPatternUndo, 234, L"パターン編集をもとに戻す"},
                           {kCmdPatternRedo, 235, L"パターン編集をやり直す"},
                           {0, 0, nullptr},
                           {kCmdPatternCut, 311, L"切り取り"},
                           {kCmdPatternCopy, 313, L"コピー"},
                           {kCmdPatternPaste, 312, L"貼り付け"},
                           {0, 0, nullptr},
                           {kCmdPatternCopyFromMail, 308, L"メール一覧からコピー"},
                           {kCmdPatternDataEdit, 314, L"アドレスおよびパターン全体のデータテキスト編集"}});
  // Holds a reference to the pattern bar, so it can be made only after the bar.
  m_pHistoryButtons = std::make_unique<CPropHistoryButtons>(*m_pPatternBar);
  ShowResetTips();
}

void CSpamPropDlg::BuildList() {
  m_pList = new CExListCtrl(this, 1222);
  for (const wchar_t* hint : {L"", L"パターンの対象", L"パターン（ワイルドカード * ? が使えます）", L"照合方法",
                              L"半角全角の区別", L"大文字小文字の区別", L"スペースの扱い"})
    m_pList->AddHintString(hint);
  m_pList->SetTipTextProvider([this](int row, int column) {
    // The list can ask for a tip while it has more rows than the model; such a row has none.
    return row < m_model.GetPatternList().GetRowCount() ? m_model.GetPatternList().GetRowTip(row, column) : CString();
  });
  for (UINT id : {267u, 269u, 310u, 578u}) m_pList->AddIcon(id, kPropIconPx, kPropIconPx);
  m_pList->AddOverlayIcon(265, kPropIconPx, kPropIconPx);
  m_pList->Init(this);
  // Column 0 holds the row's icon. The model's six columns start at list column 1, so a model
  // column c is list column c + 1 throughout the dialog.
  m_pList->SetColumnCount(kListColumns);
  m_pList->SetColSize(0, kPropIconPx + 2 + 4);
  const int defaults[] = {850, -1, 990, 990, 990, 990};
  const int ppi = std::max(1, wxScreenDC().GetPPI().x);
  int widths[6];
  int fixed = 0;
  for (int c = 0; c < 6; ++c) {
    // Kept widths are in twips, 1440 to the inch. A 0 takes the default and a negative number
    // marks the column that shares the rest. At 96 pixels per inch the default 850 becomes 850 *
    // 96 / 1440 = 56 pixels and 990 becomes 66.
    int twips = m_env.settings.m_nColumnWidth[c];
    if (twips == 0) twips = defaults[c];
    widths[c] = twips < 0 ? -1 : twips * ppi / 1440;
    if (widths[c] > 0) fixed += widths[c];
  }
  for (int c = 0; c < 6; ++c) {
    // The sharing column gets what the others leave of 560, but at least 120. With the defaults at
    // 96 pixels per inch that is 560 - (56 + 4 * 66) = 240.
    const int w = widths[c] > 0 ? widths[c] : std::max(120, FromDIP(560) - fixed);
    m_pList->InsertColumn(c + 1, GetPatternColumnName(c), w);
  }
  m_pList->SetColumnEdit(kExListPatternColumn);
  for (int c = 0; c < 6; ++c) {
    // Model column 1 is the pattern's text, which is typed; the other five are chosen from the
    // model's lists of names.
    if (c == 1) continue;
    std::vector<CString> items;
    for (int i = 0; i < GetPatternChoiceCount(c); ++i) items.push_back(GetPatternChoiceName(c, i));
    m_pList->SetColumnComboBox(c + 1, items);
  }
  m_pList->SetGreyRowProvider([this](int row) {
    CPatternListModel& list = m_model.GetPatternList();
    // While the list is being refilled its rows and the model's can differ in number, so the row
    // is tested before the pattern is fetched.
    if (row < 0 || row >= list.GetRowCount()) return false;
    const CSpamPattern& p = list.GetPattern(row);
    return p.GetText().IsEmpty() || p.IsOnHold();
  });
  m_pList->SetMinSize(FromDIP(wxSize(-1, kListFormHeight)));
  wxXmlResource::Get()->AttachUnknownControl("IDC_PROP_PATTERN_LIST", m_pList, this);
  FillList();
}

void CSpamPropDlg::FillList() {
  if (!m_pList) return;
  // The list's notices are locked while the rows are rebuilt, since their handlers edit the model
  // and OnRowChanged itself calls this method. The earlier state is put back at the end, so a lock
  // set by a caller stays.
  const bool was = m_pList->LockNotify(true);
  // Callers that want to keep the text of an open cell end the edit themselves before they change
  // the model; by now the model already has its new rows.
  m_pList->EndEdit();
  while (m_pList->GetItemCount() > 0) m_pList->DeleteItem(m_pList->GetItemCount() - 1);
  CPatternListModel& list = m_model.GetPatternList();
  for (int row = 0; row < list.GetRowCount(); ++row) {
    m_pList->InsertItem(row, L"", 0);
    ShowRow(row);
  }
  // The new rows know nothing of the old selection, so it is taken from the model.
  SyncSelectionToList();
  m_pList->LockNotify(was);
  m_pList->ForceRefresh();
}

void CSpamPropDlg::ShowRow(int row) {
  CPatternListModel& list = m_model.GetPatternList();
  // The row must exist on both sides: FillList adds the list's rows one at a time, so the list can
  // be shorter than the model.
  if (row < 0 || row >= list.GetRowCount() || row >= m_pList->GetItemCount()) return;
  const CSpamPatternRow r = list.GetRow(row);
  for (int c = 0; c < kSpamPatternColumnCount; ++c) {
    if (m_pList->GetCellText(row, c + 1) != r.texts[c]) m_pList->SetCellText(row, c + 1, r.texts[c], false);
  }
  m_pList->SetItemIcon(row, static_cast<UINT>(PatternRowIconId(r.state)));
  m_pList->SetItemOverlay(row, 265, PatternRowOverlayId(r.state) != 0);
}

// Brings the test's results into the row icons. It runs on each tick of the pane and leaves the
// cell texts alone, so typing in a cell is not disturbed.
void CSpamPropDlg::RefreshPatternRows() {
  if (!m_pList || m_bEnding) return;
  CPatternListModel& list = m_model.GetPatternList();
  for (int row = 0; row < list.GetRowCount() && row < m_pList->GetItemCount(); ++row) {
    const CSpamPatternRowState state = list.GetRow(row).state;
    const int icon = PatternRowIconId(state);
    const bool overlay = PatternRowOverlayId(state) != 0;
    // A row whose image number lies outside the list's loaded icons is left as it is.
    if (m_pList->GetModel().GetRow(row).image < m_pList->GetIconCount()) {
      // Only what changed is drawn again.
      const bool had = m_pList->GetItemOverlay(row) != 0;
      m_pList->SetItemIcon(row, static_cast<UINT>(icon));
      if (had != overlay) m_pList->SetItemOverlay(row, 265, overlay);
    }
  }
}

// The selection exists twice, in the list and in the model, and the pattern commands work on the
// model's. As this runs at each idle, the toolbar is refreshed only after a real difference.
void CSpamPropDlg::SyncSelectionFromList() {
  if (!m_pList || m_bEnding) return;
  CPatternListModel& list = m_model.GetPatternList();
  bool changed = false;
  for (int row = 0; row < list.GetRowCount() && row < m_pList->GetItemCount(); ++row) {
    const bool on = m_pList->IsItemSelected(row);
    if (on != list.IsSelected(row)) {
      list.Select(row, on);
      changed = true;
    }
  }
  if (changed) UpdatePatternToolbar();
}

void CSpamPropDlg::SyncSelectionToList() {
  CPatternListModel& list = m_model.GetPatternList();
  for (int row = 0; row < list.GetRowCount() && row < m_pList->GetItemCount(); ++row)
    m_pList->SetItemSelected(row, list.IsSelected(row));
}

// Takes over the controls' texts before the model is compared, stored or closed. The address is
// left out in the multi case, where its edit is disabled.
void CSpamPropDlg::ReadControls() {
  if (!m_pAddress) return;
  if (!m_model.IsMulti()) m_model.GetEdited().m_strAddress = FromWx(m_pAddress->GetValue());
  m_model.SetCommentText(FromWx(m_pComment->GetValue()));
  m_model.SetCommandText(FromWx(m_pCommand->GetValue()));
}

void CSpamPropDlg::ShowFields() {
  // The flag is saved and put back, not just cleared, because Create calls this while it is
  // loading itself.
  const bool was = m_bLoading;
  m_bLoading = true;
  const CSpamMailEx& e = m_model.GetEdited();
  auto put = [](wxTextCtrl* edit, const CString& text) {
    // An edit that already shows the text is not written again, which would move the caret while
    // the user types.
    if (FromWx(edit->GetValue()) != text) edit->ChangeValue(ToWx(text));
  };
  put(m_pAddress, e.m_strAddress);
  put(m_pComment, e.m_strComment);
  put(m_pCount, e.m_strCountText);
  put(m_pUpdate, e.m_strUpdateText);
  put(m_pHost, e.m_strHostText);
  put(m_pHostIp, e.m_strHostIpText);
  put(m_pCommand, e.m_strActionCommand);
  // A type outside 0 to 2 has no item in the box, so the selection is left as it is.
  if (e.m_nType >= 0 && e.m_nType <= 2) {
    if (m_pType->GetSelection() != e.m_nType) m_pType->SetSelection(e.m_nType);
  }
  ApplyTypeView(m_model.SetType(e.m_nType));
  m_pUsePatterns->SetValue(e.m_bUsePatterns != FALSE);
  // In the multi case the list stays disabled as Create left it, whatever the check box says.
  if (!m_model.IsMulti()) m_pList->Enable(e.m_bUsePatterns != FALSE);
  ShowParam();
  ShowResetTips();
  m_bLoading = was;
}

void CSpamPropDlg::ApplyTypeView(const CPropTypeView& view) {
  // Starts at 1: the comment's reset button, index 0, does not depend on the type.
  for (int i = 1; i < 3; ++i)
    if (m_pResetBars[i]) m_pResetBars[i]->EnableButton(i == 1 ? kCmdResetCount : kCmdResetUpdate, view.resetsEnabled);
  for (const char* name : {"IDC_PROP_COUNT_LABEL", "IDC_PROP_UPDATE_LABEL"})
    if (wxWindow* w = CXrcForm::Find<wxWindow>(this, name)) w->Enable(view.resetsEnabled);
  if (wxWindow* w = CXrcForm::Find<wxWindow>(this, "IDC_PROP_ICON_LABEL")) w->Show(view.iconBarShown);
  if (wxWindow* w = BarHolder(m_pIconBar.get())) w->Show(view.iconBarShown);
  if (wxWindow* w = CXrcForm::Find<wxWindow>(this, "IDC_PROP_COMMAND_LABEL")) w->Show(view.commandShown);
  m_pCommand->Show(view.commandShown);
  if (wxWindow* w = BarHolder(m_pCommandBar.get())) w->Show(view.commandShown);
  if (view.selectCommand && !m_bLoading) m_pCommand->SelectAll();
  static const wchar_t* const kTypeTips[] = {L"ブラックリスト：迷惑メールとして扱います",
                                             L"ホワイトリスト：迷惑メールとして扱いません",
                                             L"アクションリスト：受信時にコマンドを実行します"};
  const int sel = m_pType->GetSelection();
  m_pType->SetToolTip(sel >= 0 && sel < 3 ? wxString(kTypeTips[sel]) : wxString());
  // Shown and hidden controls change the room the sizer gives to the rest, so the form is laid out
  // again.
  Layout();
}

void CSpamPropDlg::ShowParam() {
  if (!m_pIconBar) return;
  const int param = m_model.GetEdited().m_nParam;
  // The parameter counts from 1 and the buttons from 0: parameter 2 presses button 181 and
  // releases the other two, and 0 leaves none pressed.
  for (UINT i = 0; i < 3; ++i) m_pIconBar->PressButton(kCmdParam1 + i, param == static_cast<int>(i) + 1);
}

void CSpamPropDlg::ShowResetTips() {
  const CPropReset which[] = {CPropReset::kComment, CPropReset::kCount, CPropReset::kUpdate};
  const UINT ids[] = {kCmdResetComment, kCmdResetCount, kCmdResetUpdate};
  for (int i = 0; i < 3; ++i) {
    if (!m_pResetBars[i]) continue;
    m_pResetBars[i]->SetButtonTip(ids[i], m_model.GetResetTip(which[i]));
    // A check button switches itself when clicked; this sets it back to what the model says.
    m_pResetBars[i]->PressButton(ids[i], m_model.IsResetOn(which[i]));
  }
}

void CSpamPropDlg::UpdateApplyButton() {
  if (m_bLoading || !m_pApply) return;
  // IsApplyEnabled judges the model, so the texts in the controls have to be there first.
  // ReadControls raises no events, so this cannot call itself again.
  ReadControls();
  m_pApply->Enable(m_model.IsApplyEnabled());
}

void CSpamPropDlg::UpdatePatternToolbar() {
  if (!m_pPatternBar || m_model.IsMulti()) return;
  const CPatternCommandStates s = m_model.GetPatternList().GetCommandStates();
  // New, paste and the data editing are not tied to the list being enabled; the other buttons also
  // need that.
  const bool on = m_model.GetPatternList().IsListEnabled();
  m_pPatternBar->EnableButton(kCmdPatternEdit, on && s.toolbarEdit);
  m_pPatternBar->EnableButton(kCmdPatternNew, s.toolbarNew);
  m_pPatternBar->EnableButton(kCmdPatternDelete, on && s.toolbarDelete);
  m_pPatternBar->EnableButton(kCmdPatternCut, on && s.toolbarCut);
  m_pPatternBar->EnableButton(kCmdPatternCopy, on && s.toolbarCopy);
  m_pPatternBar->EnableButton(kCmdPatternPaste, s.toolbarPaste);
  m_pPatternBar->EnableButton(kCmdPatternCopyFromMail, on && s.toolbarCopyFromMail);
  m_pPatternBar->EnableButton(kCmdPatternUp, on && s.toolbarUp);
  m_pPatternBar->EnableButton(kCmdPatternDown, on && s.toolbarDown);
  m_pPatternBar->EnableButton(kCmdPatternDataEdit, s.toolbarDataEdit);
  // Undo and redo are switched by the history itself, through CPropHistoryButtons.
  m_model.GetHistory().UpdateButtons();
}

CExToolBarCtrl* CSpamPropDlg::FindShownBar(UINT command) {
  // The pane's bars come first, and the dialog's own are searched only when none of those has the
  // command. A bar that is not visible on the screen counts as not found.
  CExToolBarCtrl* bar = m_pPane ? m_pPane->FindBar(command) : nullptr;
  for (CExToolBarCtrl* mine : {m_pIconBar.get(), m_pCommandBar.get(), m_pAddressBar.get(), m_pPatternBar.get(),
                               m_pResetBars[0].get(), m_pResetBars[1].get(), m_pResetBars[2].get()})
    if (!bar && mine && mine->HasCommand(command)) bar = mine;
  return bar && bar->GetWindow() && bar->GetWindow()->IsShownOnScreen() ? bar : nullptr;
}

void CSpamPropDlg::AfterListChange() {
  FillList();
  UpdatePatternToolbar();
  UpdateApplyButton();
}

void CSpamPropDlg::OnUsesPatterns() {
  m_model.SetUsesPatterns(m_pUsePatterns->GetValue());
  m_pList->Enable(m_pUsePatterns->GetValue() && !m_model.IsMulti());
  // With the patterns switched off no row stays selected; the model follows at the next
  // SyncSelectionFromList.
  if (!m_pUsePatterns->GetValue()) m_pList->DeselectAll();
  UpdatePatternToolbar();
  UpdateApplyButton();
}

void CSpamPropDlg::OnItemChanged(int row) {
  CPatternListModel& list = m_model.GetPatternList();
  // The notice carries only the row, so the column is the grid's current one. Column 0, the icon,
  // is refused below; list column 3 is edited as model column 2.
  const int column = m_pList->GetModel().GetCurCol();
  if (row < 0 || row >= list.GetRowCount() || column < 1 || column >= kListColumns) return;
  list.EditCell(row, column - 1, m_pList->GetCellText(row, column));
  const CSpamPatternRowState state = list.GetRow(row).state;
  m_pList->SetItemIcon(row, static_cast<UINT>(PatternRowIconId(state)));
  m_pList->SetItemOverlay(row, 265, PatternRowOverlayId(state) != 0);
  m_pList->GetGridWindow()->Refresh(false);
  UpdatePatternToolbar();
  UpdateApplyButton();
}

void CSpamPropDlg::OnRowChanged(long param) {
  // The notice packs two rows into one number: the one left in the low 16 bits, the new one in the
  // high 16. They are read as signed, so 0xFFFF is -1, no row.
  const int left = static_cast<int16_t>(param & 0xFFFF);
  CPatternListModel& list = m_model.GetPatternList();
  list.NoteListFocused();
  // A row left with an empty pattern is dropped. Leaving row 3 for row 5 removes row 3, so the row
  // the user went to is then row 4 and is selected there.
  if (left >= 0 && left < list.GetRowCount() && list.GetPattern(left).GetText().IsEmpty()) {
    m_model.OnCurrentRowLeft(left);
    // The rows below moved up: the current row with them.
    const int current = static_cast<int16_t>((param >> 16) & 0xFFFF);
    FillList();
    if (current > left && current - 1 < m_pList->GetItemCount()) m_pList->SelectOnly(current - 1);
  }
  SyncSelectionFromList();
  UpdatePatternToolbar();
  UpdateApplyButton();
}

void CSpamPropDlg::SelectPattern(int index) {
  Raise();
  CPatternListModel& list = m_model.GetPatternList();
  if (index < 0 || index >= list.GetRowCount()) return;
  // The model is set first and the list follows it. The other way round, an idle sync could copy
  // the list's old selection over the new one.
  list.SelectOnly(index);
  SyncSelectionToList();
  m_pList->MakeCellVisible(index, 2);
  m_pList->SetFocus();
  UpdatePatternToolbar();
}

UINT_PTR CSpamPropDlg::GetEditedEntryId() const {
  // 0 stands for no single stored entry: the entry is new or the dialog edits in the multi case.
  return m_model.IsNewEntry() || m_model.IsMulti() ? 0 : m_model.GetSourceEntryId();
}

void CSpamPropDlg::AddPatternsFromEntry(const CSpamSourceInfo& source) {
  if (m_model.IsMulti()) return;
  m_pList->EndEdit();
  m_model.AddPatternsFromEntry(source);
  // The box is set from the model, as the added patterns can have switched their use on; the list
  // must then be open for editing.
  m_pUsePatterns->SetValue(m_model.GetEdited().m_bUsePatterns != FALSE);
  m_pList->Enable(true);
  AfterListChange();
}

void CSpamPropDlg::SetAddressText(const CSpamSourceInfo& source) {
  if (m_model.IsMulti()) return;
  m_model.SetAddressText(source);
  ShowFields();
  UpdateApplyButton();
}

// Runs a child dialog and keeps it in m_pChildEditor, so that a close request can end it. The
// modal run is a function because some editors need more than ShowModal.
int CSpamPropDlg::RunDialog(wxDialog& dialog, const std::function<int()>& run) {
  const std::function<int()> modal = run ? run : [&dialog] { return dialog.ShowModal(); };
  // Children can nest, such as an error box over the data editor, so the outer one is put back
  // when the inner one ends.
  wxDialog* outer = m_pChildEditor;
  m_pChildEditor = &dialog;
  int result = 0;
  // The hook may answer in place of the dialog; a result of 0 means it did not, and the dialog is
  // then run as usual.
  if (m_env.dialogHook) result = m_env.dialogHook(dialog, modal);
  if (!result) result = modal();
  m_pChildEditor = outer;
  return result;
}

int CSpamPropDlg::MessageBox(const CString& text, const CString& caption, UINT type) {
  // The program's own box, not the desktop's: a close or the program's
  // exit can end it (EndModal) like the dialog's other child windows.
  std::unique_ptr<wxDialog> box(MakeWindowBox(this, text, caption, type));
  return WindowBoxAnswer(type, RunDialog(*box));
}

void CSpamPropDlg::OnCommand(UINT command) {
  if (m_bEnding) return;
  // A click and its command can come without an idle moment between them, so the selection is
  // copied now. Cases that break go on to the toolbar and Apply refresh at the end; those that
  // return skip it.
  SyncSelectionFromList();
  CPatternListModel& list = m_model.GetPatternList();
  switch (command) {
    case kCmdPropOK:
      OnOK();
      return;
    case kCmdPropCancel:
      OnCancel();
      return;
    case kCmdPropApply:
      OnApply();
      return;
    case kCmdPropHelp:
      OpenHelpPage(kHelpPageSpamProp);
      return;
    case 180:
    case 181:
    case 182:
      // The three commands follow each other: 181, for example, gives 181 - 180 + 1 = 2.
      m_model.SetParam(static_cast<int>(command - kCmdParam1) + 1);
      ShowParam();
      break;
    case 205:
      if (m_pPane) m_pPane->OnMailSelectionChanged();
      break;
    case kCmdPatternDataEdit:
      OnTextEditMode();
      break;
    case kCmdSelectMail:
      MessageBox(kMsgSelectMail, L"メール内容からのコピー", MB_OK | MB_ICONINFORMATION);
      break;
    case kCmdPropCloseConfirm:
      // Keeps a second close request from putting another question over the first.
      if (m_bAsking) break;
      m_bAsking = true;
      if (MessageBox(kMsgCloseConfirm, kMsgCloseConfirmCaption, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDOK) {
        m_bAsking = false;
        // RunDialog has already taken the question box out of m_pChildEditor, so what is found
        // here is an editor that was open beneath the question.
        if (m_pChildEditor) m_pChildEditor->EndModal(wxID_CANCEL);
        EndDialog(wxID_CANCEL);
        return;
      }
      m_bAsking = false;
      break;
    case kCmdResetComment:
    case kCmdResetCount:
    case kCmdResetUpdate: {
      // The command's distance from kCmdResetComment is the index, so the three reset ids must
      // follow each other in the order comment, count, update, as in the tables here.
      const int i = static_cast<int>(command - kCmdResetComment);
      const CPropReset which[] = {CPropReset::kComment, CPropReset::kCount, CPropReset::kUpdate};
      const bool on = m_pResetBars[i] && m_pResetBars[i]->IsButtonChecked(command);
      m_model.SetReset(which[i], on, CTime::GetCurrentTime());
      ShowFields();
      break;
    }
    case kCmdEveryAddress:
      m_model.SetEveryAddress();
      ShowFields();
      break;
    case kCmdAddressFromMail:
      OnAddressFromMail();
      break;
    case kCmdChooseCommand:
      OnChooseCommandFile();
      break;
    case kCmdZoomCommand:
      OnCommandZoom();
      break;
    case kCmdPatternNew:
    case kCmdPatternNewFromMenu: {
      // The command can come from the menu as well as the toolbar, so the check box is tested here
      // too.
      if (!m_pUsePatterns->GetValue()) break;
      m_pList->EndEdit();
      const int row = list.NewRow();
      FillList();
      m_pList->SelectOnly(row);
      m_pList->MakeCellVisible(row, kExListPatternColumn);
      m_pList->SetFocus();
      m_pList->BeginEdit(row, kExListPatternColumn);
      break;
    }
    case kCmdPatternEdit: {
      const std::vector<int> rows = list.GetSelectedRows();
      if (rows.size() != 1) break;
      m_pList->EndEdit();
      // The list runs this editor itself, so it is not in m_pChildEditor; the flag lets QueryClose
      // know that it is open.
      m_bZoomOpen = true;
      const int result = m_pList->ZoomEditCell(rows.back(), kExListPatternColumn);
      m_bZoomOpen = false;
      if (result == wxID_OK) {
        // The editor changed the list's cell only; its text is now taken into the model, as column
        // 1, and the row drawn from there.
        list.EditCell(rows.back(), 1, m_pList->GetCellText(rows.back(), kExListPatternColumn));
        ShowRow(rows.back());
      }
      break;
    }
    case kCmdPatternDelete:
      m_pList->EndEdit();
      list.DeleteSelected();
      FillList();
      break;
    case kCmdPatternUp:
    case kCmdPatternDown:
      m_pList->EndEdit();
      list.MoveSelected(command == kCmdPatternUp ? -1 : 1);
      FillList();
      break;
    case kCmdPatternCopy:
      list.CopySelected();
      break;
    case kCmdPatternCut:
      m_pList->EndEdit();
      list.CutSelected();
      FillList();
      break;
    case kCmdPatternPaste:
      m_pList->EndEdit();
      list.Paste();
      FillList();
      break;
    case kCmdPatternUndo:
    case kCmdPatternRedo:
      m_pList->EndEdit();
      // The list is rebuilt only when there was a step to undo or redo.
      if (command == kCmdPatternUndo ? list.Undo() : list.Redo()) FillList();
      break;
    case kCmdPatternCopyFromMail:
      OnCopyFromMailList();
      break;
    default:
      return;
  }
  UpdatePatternToolbar();
  UpdateApplyButton();
}

void CSpamPropDlg::ShowPatternMenu(const wxPoint& screenPoint) {
  std::unique_ptr<CIconMenu> menus = LoadContextMenus();
  SetMenuIcons(*menus, 0, false);
  CIconPopupMenu* popup = menus->GetSubMenu(L"PatternListMenu");
  if (!popup) return;
  EnablePatternListMenu(*popup, m_model.GetPatternList().GetCommandStates());
  std::unique_ptr<wxMenu> menu(BuildWxMenu(*popup, kPropIconPx));
  // The row the click selected and the toolbar drawn under the menu.
  Refresh();
  // Paints at once, since the menu's own loop starts before the next ordinary paint.
  Update();
  if (m_menuShown) m_menuShown(*menu);
  // The menu takes the focus: the rows stay selected for its command.
  const bool deselect = m_pList->m_bDeselectOnKillFocus;
  m_pList->m_bDeselectOnKillFocus = false;
  const UINT chosen = CommandFromWxMenuId(GetPopupMenuSelectionFromUser(*menu, ScreenToClient(screenPoint)));
  m_pList->m_bDeselectOnKillFocus = deselect;
  // 0 means that nothing was chosen. A command is posted, so an editor it opens starts after the
  // menu and the right click are done with.
  if (chosen) CallAfter([this, chosen] { OnCommand(chosen); });
}

void CSpamPropDlg::OnGtkPressed(GtkGestureMultiPress*, int presses, double x, double y, void* self) {
  auto* dlg = static_cast<CSpamPropDlg*>(self);
  // Only the second press of a double click counts, and only while the list is disabled; an
  // enabled list handles its own clicks.
  if (presses != 2 || dlg->m_pList->IsEnabled()) return;
  GtkWidget* list = dlg->m_pList->GetHandle();
  int lx = 0, ly = 0;
  // The gesture gives positions in the dialog's window. They are turned into the list's, and a
  // press outside it is left to the dialog's ordinary double click handler.
  if (!gtk_widget_translate_coordinates(dlg->GetHandle(), list, static_cast<int>(x), static_cast<int>(y), &lx, &ly))
    return;
  if (lx < 0 || ly < 0 || lx >= gtk_widget_get_allocated_width(list) || ly >= gtk_widget_get_allocated_height(list))
    return;
  dlg->CallAfter([dlg] { dlg->OnDialogDoubleClick(); });
}

void CSpamPropDlg::OnDialogDoubleClick() {
  if (m_bEnding || !m_model.DoubleClickStartsPatterns()) return;
  m_pUsePatterns->SetValue(true);
  // SetValue on the box raises no event, so its handler is called by hand. The box must be on
  // before the next command, which does nothing without it.
  OnUsesPatterns();
  OnCommand(kCmdPatternNew);
}

void CSpamPropDlg::OnAddressFromMail() {
  CPatternMailSample mail;
  if (!m_env.selectedMail || !m_env.selectedMail(mail)) {
    OnCommand(kCmdSelectMail);
    return;
  }
  m_model.SetAddressText(mail.address);
  ShowFields();
}

void CSpamPropDlg::OnCopyFromMailList() {
  CPatternMailSample mail;
  const bool have = m_env.selectedMail && m_env.selectedMail(mail);
  const CPatternMailCopy copy = m_model.GetPatternList().CopyFromMail(have ? &mail : nullptr);
  // A negative row means there is no row to copy into, so this comes before the message about
  // selecting a mail.
  if (copy.row < 0) return;
  if (copy.noMail) {
    OnCommand(kCmdSelectMail);
    return;
  }
  m_pList->EndEdit();
  if (copy.zoom) {
    m_bZoomOpen = true;
    // The editor opens with the text from the mail instead of the cell's own. When it is
    // cancelled, the model's pattern stays as it was.
    const int result = m_pList->ZoomEditCell(copy.row, kExListPatternColumn, &copy.text);
    m_bZoomOpen = false;
    if (result != wxID_OK) return;
    m_model.GetPatternList().EditCell(copy.row, 1, m_pList->GetCellText(copy.row, kExListPatternColumn));
  } else {
    m_model.GetPatternList().EditCell(copy.row, 1, copy.text);
  }
  ShowRow(copy.row);
}

void CSpamPropDlg::OnChooseCommandFile() {
  wxFileDialog dlg(this, L"実行するファイルの選択", L"", FromWx(m_pCommand->GetValue()).GetString(),
                   L"すべてのファイル (*)|*|シェルスクリプト (*.sh)|*.sh", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (RunDialog(dlg) != wxID_OK) return;
  m_model.SetCommandText(QuoteChosenCommandPath(FromWx(dlg.GetPath())));
  ShowFields();
  m_pCommand->SelectAll();
}

void CSpamPropDlg::OnCommandZoom() {
  CTextEditDlg dlg(this, kTextEditActionZoom, kHelpPageSpamPropType, 489, L"コマンド");
  dlg.SetTextEscaped(FromWx(m_pCommand->GetValue()), false, false);
  if (RunDialog(dlg, [&dlg] { return dlg.DoModalWithCallback(); }) != wxID_OK) return;
  CString text;
  dlg.GetText(text, false);
  // The command is a single line, so line breaks typed in the editor become spaces: "a\r\nb" is
  // stored as "a b".
  text.Replace(L"\r\n", L" ");
  m_model.SetCommandText(text);
  ShowFields();
}

void CSpamPropDlg::OnTextEditMode() {
  if (m_model.IsMulti()) return;
  m_pList->EndEdit();
  // The editing works on a scratch entry. Parsing and mode switches change only that, and the
  // model takes it over after OK, so a cancel leaves the patterns alone.
  CSpamMail scratch;
  m_model.MakeScratch(scratch);
  int mode = m_env.settings.m_nPatternEditMode;
  // The text mode is used only for entries that IsPlainBodyPatterns accepts; the others open in
  // the data mode even when the text mode was kept.
  if (mode == kDataEditModeText && !IsPlainBodyPatterns(scratch)) mode = kDataEditModeData;
  CTextEditDlg dlg(this, kTextEditPatternList, kHelpPageSpamPropDataEdit, 314, L"データテキスト編集");
  dlg.SetTextEscaped(FormatEditText(mode, scratch), false, false);
  dlg.SetEditMode(mode);
  auto showError = [this](CTextEditDlg& editor, const CEntryTextError& error) {
    MessageBox(error.message, L"Quillon", MB_OK | MB_ICONWARNING);
    // Selects the place of the error, so the user finds it when the message is closed.
    if (COwnerDrawEdit* edit = editor.GetActiveEdit()) edit->SetSel(error.selStart, error.selStart + error.selLength);
  };
  auto modeSwitch = [&, showError](int to) {
    // The returned function outlives the call that made it, so the target mode and the error
    // function are copied into it. The scratch entry is held by reference and lives until the
    // editor is closed.
    return [&, to, showError](wxWindow*, CTextEditDlg& editor) {
      const int from = editor.GetEditMode();
      if (from == to) return true;
      CString text;
      editor.GetText(text, false);
      CEntryTextError error;
      // Parses the text of the old mode and writes it anew for the other one. The question is
      // handed over as a function, so the switch itself decides whether it has to be asked.
      const CEditModeSwitch result = SwitchEditMode(scratch, from, to, text, error, [this] {
        return MessageBox(kTextModeQuestion, kTextModeQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
      });
      if (result == CEditModeSwitch::kFailed) showError(editor, error);
      // A result that is neither failed nor switched ends without a message. The editor keeps its
      // text and its mode in both of those cases.
      if (result != CEditModeSwitch::kSwitched) return false;
      editor.SetTextEscaped(text, false, false);
      editor.SetEditMode(to);
      m_env.settings.m_nPatternEditMode = to;
      return true;
    };
  };
  dlg.SetExtraButton(0, L"文字編集", modeSwitch(kDataEditModeText));
  dlg.SetExtraButton(1, L"データ編集", modeSwitch(kDataEditModeData));
  const CTextEditDlg::Accept validate = [&, showError](wxWindow*, CTextEditDlg& editor) {
    CString text;
    editor.GetText(text, false);
    CEntryTextError error;
    // The scratch entry takes the text when it parses. Otherwise false keeps the editor open with
    // the error selected.
    if (ParseEditText(scratch, editor.GetEditMode(), text, error)) return true;
    showError(editor, error);
    return false;
  };
  const int result = RunDialog(dlg, [&] { return dlg.DoModalWithCallback(validate); });
  if (result != wxID_OK) return;
  m_model.TakeEditedText(scratch);
  if (m_env.settings.m_nPatternEditMode != dlg.GetEditMode()) {
    m_env.settings.m_nPatternEditMode = dlg.GetEditMode();
    if (m_env.storeSettings) m_env.storeSettings(m_env.settings);
  }
  ShowFields();
  FillList();
}

// --- showing and ending ------------------------------------------------------------------

void CSpamPropDlg::ShowOverParent() {
  // The dialog is shown with Show, not as a modal one. Disabling the parent keeps the user out of
  // it meanwhile, and EndDialog enables it again.
  if (m_pParentFrame) {
    m_pParentFrame->Disable();
    CentreInWorkArea(this, m_pParentFrame);
  }
  Show();
  Raise();
  if (m_pAddress && m_pAddress->IsEnabled()) m_pAddress->SetFocus();
}

void CSpamPropDlg::PaneResized(int oldHeight, int newHeight) {
  // While Create is loading, the sizes are not settled yet; it calls this method itself once they
  // are.
  if (m_bLoading || oldHeight == newHeight || !GetSizer()) return;
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : static_cast<unsigned>(display)).GetClientArea();
  wxRect rect = GetRect();
  int paneHeight = newHeight;
  if (newHeight > oldHeight) {
    // Opening: the window grows inside the work area; what it still lacks
    // comes from the pane's rows (which scroll), then from the list.
    CPropPaneSpace space;
    space.areaHeight = area.height;
    // With a window of 600, a list of 150 and a pane going from 40 to 260 of which 200 are rows,
    // 820 is wanted. The fixed part is 600 - 150 - 40 + 260 - 200 = 470, and 470 with the rows and
    // the list makes the 820 again.
    space.wantedHeight = rect.height + newHeight - oldHeight;
    space.rowsFull = m_pPane->GetRowsFullHeight();
    const int listNow = m_pList->GetParent()->GetSize().y;
    space.fixedHeight = rect.height - listNow - oldHeight + newHeight - space.rowsFull;
    space.rowsLeast = m_pPane->GetRowsLeastHeight();
    space.listLeast = m_pList->GetColLabelSize() + kListLeastRows * m_pList->GetDefaultRowSize();
    const CPropPaneSplit split = SplitPaneSpace(space);
    m_pPane->SetRowsHeight(split.rowsHeight);
    // The list takes what the window leaves it.
    SetListMinHeight(FromDIP(40));
    // The pane as it came out: if 260 with 200 of rows had its rows cut to 150, it is 210 high.
    paneHeight = newHeight - space.rowsFull + split.rowsHeight;
    m_nHeightBeforePane = rect.height;
    rect.height = split.windowHeight;
  } else {
    // Closing: the height the window had before, and what the user added
    // to it since (a window manager may have taken some off meanwhile).
    // The list never below its form's height for it.
    const int besidesList = rect.height - m_pList->GetParent()->GetSize().y - oldHeight + newHeight;
    // If the window was 600 before and 768 with the pane, and the user then drew it to 800, it
    // goes back to 632; drawn down to 700, it goes back to 600. A window that would leave the list
    // less than its form's height is made higher.
    rect.height = std::max(m_nHeightBeforePane + std::max(0, rect.height - m_nHeightWithPane),
                           besidesList + FromDIP(kListFormHeight));
    SetListMinHeight(FromDIP(kListFormHeight));
  }
  if (wxWindow* holder = m_pPane->GetParent(); holder && holder != this) holder->SetMinSize(wxSize(-1, paneHeight));
  // Never below the pane and a list of 100 pixels, unless the work area
  // is smaller.
  wxSize min = GetMinSize();
  min.y = std::min(area.height, m_nMinWithoutPane + paneHeight);
  SetMinSize(min);
  // The work area has the last word: the height is raised to the minimum first and then cut to the
  // area.
  rect.height = std::min(area.height, std::max(min.y, rect.height));
  // Inside the work area of the display the dialog is on.
  if (rect.GetBottom() > area.GetBottom()) rect.y = std::max(area.y, area.GetBottom() - rect.height + 1);
  SetSize(rect);
  Layout();
  // Noted after the cut, so that closing can tell what the user added later from what the opening
  // gave.
  if (newHeight > oldHeight) m_nHeightWithPane = rect.height;
  const int rowHeight = std::max(1, m_pList->GetDefaultRowSize());
  AppLogLine("CSpamPropDlg - the test pane %s: the window %d high in a work area %d high, the pattern list %d rows high",
             newHeight > oldHeight ? "opened" : "closed", GetSize().y, area.height,
             m_pList->GetGridWindow()->GetClientSize().y / rowHeight);
}

void CSpamPropDlg::SetListMinHeight(int height) {
  m_pList->SetMinSize(wxSize(-1, height));
  // The holder is what the form lays out, so it needs the same minimum as the list inside it.
  if (wxWindow* holder = m_pList->GetParent(); holder && holder != this) holder->SetMinSize(wxSize(-1, height));
}

void CSpamPropDlg::StoreSettings() {
  CSpamPropSettings& s = m_env.settings;
  // A copy, since the settings are changed in place below and then compared with it.
  const CSpamPropSettings before = s;
  s.m_nHeight = GetSize().y;
  const int ppi = std::max(1, wxScreenDC().GetPPI().x);
  if (m_pList) {
    for (int c = 0; c < 6; ++c) {
      // A column that shared the rest keeps doing so.
      if (before.m_nColumnWidth[c] < 0) continue;
      // Pixels back to twips, the reverse of BuildList: at 96 pixels per inch a column 56 wide is
      // kept as 840, which gives 56 again.
      s.m_nColumnWidth[c] = m_pList->GetColSize(c + 1) * 1440 / ppi;
    }
  }
  bool changed = s.m_nHeight != before.m_nHeight;
  for (int c = 0; c < 6; ++c) changed = changed || s.m_nColumnWidth[c] != before.m_nColumnWidth[c];
  if (changed && m_env.storeSettings) m_env.storeSettings(s);
}

void CSpamPropDlg::EndDialog(int result) {
  if (m_bEnding) return;
  // Set before anything else, because ending the cell edit can raise events whose handlers would
  // otherwise work on a dialog that is going.
  m_bEnding = true;
  if (m_pList) m_pList->EndEdit();
  // The height and the column widths are read while the window is still there.
  StoreSettings();
  m_model.OnDestroy();
  // Done before Hide: a window manager could activate some other window if the parent were still
  // disabled when the dialog disappears.
  if (m_pParentFrame) {
    m_pParentFrame->Enable();
    m_pParentFrame->Raise();
  }
  Hide();
  if (m_env.closed) m_env.closed(result);
  // wxWidgets puts off deleting a top-level window until the event handling is over, so the
  // handlers this was called from can still return.
  Destroy();
}

void CSpamPropDlg::OnOK() {
  ReadControls();
  // When the model refuses, the dialog stays open and shows the model's state again, in case the
  // attempt altered it.
  if (!m_model.OnOK()) {
    ShowFields();
    FillList();
    return;
  }
  EndDialog(wxID_OK);
}

void CSpamPropDlg::OnApply() {
  ReadControls();
  if (!m_model.OnApply()) {
    ShowFields();
    FillList();
    return;
  }
  // The title is asked for again because a successful apply can change what the model gives for
  // it.
  SetTitle(ToWx(m_model.GetTitle()));
  ShowFields();
  FillList();
  // Nothing is left to apply; UpdateApplyButton turns the button on again after the next change.
  m_pApply->Enable(false);
}

void CSpamPropDlg::OnCancel() { EndDialog(wxID_CANCEL); }

void CSpamPropDlg::OnCloseRequest() {
  if (m_bEnding || m_bAsking) return;
  if (m_pChildEditor) {
    // EndModal only asks the child's loop to end, so the request is posted to come back when that
    // loop has returned. Nested children are closed one at a time in this way, before the question
    // about changes.
    m_pChildEditor->EndModal(wxID_CANCEL);
    CallAfter([this] { OnCloseRequest(); });
    return;
  }
  ReadControls();
  // Compared after ReadControls, so that texts still only in the controls count as changes.
  if (!m_model.IsChanged()) {
    EndDialog(wxID_CANCEL);
    return;
  }
  OnCommand(kCmdPropCloseConfirm);
}

// Answers whether the dialog can be closed now. False also covers the cases where an open child is
// ended or the question is only posted: the user's answer then leads to EndDialog and does not
// come back through this return value.
bool CSpamPropDlg::QueryClose() {
  if (m_bEnding) return true;
  ReadControls();
  // Both kinds of open editor count: those run by RunDialog and the list's own cell editor.
  switch (m_model.QueryClose(m_pChildEditor != nullptr || m_bZoomOpen)) {
    case CPropCloseAnswer::kClose:
      return true;
    case CPropCloseAnswer::kAskChild:
      if (m_pChildEditor) m_pChildEditor->EndModal(wxID_CANCEL);
      return false;
    case CPropCloseAnswer::kConfirm:
      CallAfter([this] { OnCommand(kCmdPropCloseConfirm); });
      return false;
  }
  return false;
}
