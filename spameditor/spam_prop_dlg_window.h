// CSpamPropDlg: the property dialog of spam list entries (one, several, or
// a new one), and CPatternTestChildDlg, the pattern test pane below its
// pattern list. The rules are the wx-free models of this folder: the
// dialog's (spam_prop_model.h), the pattern list's (pattern_list_model.h),
// the history's (edit_history.h), the data text's (entry_data_text.h) and
// the test pane's (pattern_test_model.h); these windows show them and
// forward the user's input. The dialog is modal to the spam list window
// only: it shows modeless with that window disabled, so that the user can
// still pick a mail in the arrived-mail list for the test pane. The pane
// matches on a worker of its own, so that a slow pattern never blocks the
// window. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "app/app_settings.h"
#include "spameditor/pattern_test_model.h"
#include "spameditor/spam_prop_model.h"

class CExListCtrl;
class CExToolBarCtrl;
class CSpamPropDlg;
class wxBitmapComboBox;
class wxMenu;
class wxScrolledWindow;
class wxCheckBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

// What the dialog needs of the program around it.
struct CSpamPropDlgEnv {
  CSpamPropSettings settings;  // [SpamProp] as stored
  // Where the dialog keeps [SpamProp] when a value changed; null: kept
  // nowhere.
  std::function<void(const CSpamPropSettings&)> storeSettings;
  bool matchStopInAttach = true;  // Spam/MatchStopInAttach
  // The mail selected in the arrived-mail list (false: none).
  std::function<bool(CPatternMailSample&)> selectedMail;
  // The arrived-mail list's state at a test pass; null: closed.
  std::function<CTestPaneEnvironment()> testEnvironment;
  // Called once the dialog has ended (wxID_OK or wxID_CANCEL), before it
  // is destroyed.
  std::function<void(int result)> closed;
  // Test hook: each box or editor the dialog runs, with what runs it
  // modally; a non-zero answer is taken instead of running it.
  std::function<int(wxDialog&, const std::function<int()>& run)> dialogHook;
  // Where the pane matches; null: a worker thread of its own.
  IPatternTestRunner* runner = nullptr;
  // The pane's clock in milliseconds; null: the steady clock.
  std::function<uint64_t()> nowMs;
};

// The test pane: a child of the dialog that collapses to its button row.
class CPatternTestChildDlg : public wxPanel {
 public:
  CPatternTestChildDlg(CSpamPropDlg& owner, CSpamPropModel& dialog, CSpamPropDlgEnv& env);
  ~CPatternTestChildDlg() override;
  bool Create(wxWindow* parent, bool testMode);

  CPatternTestModel& Model() { return *m_pModel; }
  // Test mode on or off (command 1096): the rows shown or hidden, the
  // dialog resized to the pane.
  void SetTestMode(bool on);
  bool IsTestMode() const { return m_pModel->IsTestMode(); }
  // Command 205 (the mail list's selection changed): copied again when
  // sync is on.
  void OnMailSelectionChanged();
  // Command 202 (loud) and the quiet copy.
  void CopyMail(bool loud);
  // A pass when one is due (timer 1), then the display.
  void Tick();
  void RefreshDisplay();
  wxTextCtrl* GetEdit(int row) const { return m_pEdits[row]; }
  CExToolBarCtrl* GetModeBar() const { return m_pModeBar.get(); }
  // The pane's toolbar that holds the command, or null.
  CExToolBarCtrl* FindBar(UINT command) const;
  wxString GetVerdictText() const;
  bool IsVerdictShown() const;
  // The height the pane wants in its mode, and with its rows hidden.
  int GetWantedHeight() const;
  int GetCollapsedHeight();
  // The rows' height whole, their least (two rows; the rest scrolls) and
  // the height they are given.
  int GetRowsFullHeight() const;
  int GetRowsLeastHeight() const;
  void SetRowsHeight(int height);

 private:
  void OnCommand(UINT command);
  void Zoom(int row);

  CSpamPropDlg& m_owner;
  CSpamPropModel& m_dialog;
  CSpamPropDlgEnv& m_env;
  std::unique_ptr<IPatternTestRunner> m_pOwnRunner;
  std::unique_ptr<CPatternTestModel> m_pModel;
  std::unique_ptr<CExToolBarCtrl> m_pModeBar;
  std::unique_ptr<CExToolBarCtrl> m_pCopyBar;
  std::unique_ptr<CExToolBarCtrl> m_pZoomBars[kTestRowCount];
  wxTextCtrl* m_pEdits[kTestRowCount] = {};
  wxStaticText* m_pLabels[kTestRowCount] = {};
  wxStaticBitmap* m_pIcons[kTestRowCount] = {};
  wxStaticText* m_pVerdict = nullptr;
  wxScrolledWindow* m_pRows = nullptr;
  wxWindow* m_pVerdictBox = nullptr;
  int m_nShownIcon[kTestRowCount] = {};
  wxTimer m_timer;
};

class CSpamPropDlg : public wxDialog {
 public:
  CSpamPropDlg(wxWindow* parent, ISpamPropOwner& owner, CSpamPropDlgEnv env);
  ~CSpamPropDlg() override;

  // The rules; the owner loads the entries into them before Create.
  CSpamPropModel& Model() { return m_model; }
  // Builds the window for what was loaded (OnInitDialog). False when the
  // form could not load.
  bool Create();
  // Shows it over its parent, which stays disabled until the dialog ends.
  void ShowOverParent();
  // Ends it (OK or Cancel): unregistered, the parent enabled again, env's
  // closed called, the window destroyed later.
  void EndDialog(int result);
  bool IsEnding() const { return m_bEnding; }

  // The frame's close: true when the dialog may close now; else it asks
  // (520) or has its child editor asked first, and stays.
  bool QueryClose();
  // The edited entry's patterns, the selection of one (the frame's and the
  // held-pattern notice's), the key of the entry shown (0 for a new one).
  CSpamPatternArray* GetPatterns() { return m_model.GetEdited().GetPatterns(); }
  void SelectPattern(int index);
  UINT_PTR GetEditedEntryId() const;
  // From the add-to-spam dialog while this one is open.
  void AddPatternsFromEntry(const CSpamSourceInfo& source);
  void SetAddressText(const CSpamSourceInfo& source);

  // Commands as the buttons and toolbars give them.
  void OnCommand(UINT command);
  // The pattern list's right-click menu ("PatternListMenu") at the screen
  // point, its items enabled by the selected rows; the chosen command
  // runs after it closes.
  void ShowPatternMenu(const wxPoint& screenPoint);
  // A double click on the dialog (the disabled list included): pattern
  // matching goes on and a new row is made, when the list is off.
  void OnDialogDoubleClick();
  // Test hook: called with the menu just before it is shown.
  void SetMenuShownHook(std::function<void(wxMenu&)> hook) { m_menuShown = std::move(hook); }
  // OK, Apply, Cancel and the close box / Esc.
  void OnOK();
  void OnApply();
  void OnCancel();
  void OnCloseRequest();

  // --- what the window test reads ---
  CExListCtrl* GetList() const { return m_pList; }
  CPatternTestChildDlg* GetTestPane() const { return m_pPane; }
  CExToolBarCtrl* GetPatternBar() const { return m_pPatternBar.get(); }
  wxTextCtrl* GetAddressEdit() const { return m_pAddress; }
  wxWindow* GetApplyButton() const { return m_pApply; }
  bool IsChildEditorOpen() const { return m_pChildEditor != nullptr; }
  // The shown toolbar (the dialog's or its pane's) that holds the
  // command's button, or null.
  CExToolBarCtrl* FindShownBar(UINT command);

  // The pane's height changed: the window follows, inside the work area,
  // the pattern list keeping several rows (SplitPaneSpace).
  void PaneResized(int oldHeight, int newHeight);
  // The rows' states (held, matched) shown again.
  void RefreshPatternRows();
  // A box or editor through the test hook; else shown modally.
  // run: what runs it modally (null: ShowModal).
  int RunDialog(wxDialog& dialog, const std::function<int()>& run = nullptr);
  // The dialog's box (MessageBox's type); IDOK, IDCANCEL, ...
  int MessageBox(const CString& text, const CString& caption, UINT type);
  const CSpamPropDlgEnv& Env() const { return m_env; }

 private:
  void BuildToolbars();
  void BuildList();
  void FillList();
  void ShowRow(int row);
  void SyncSelectionFromList();
  void SyncSelectionToList();
  void ReadControls();
  void ShowFields();
  void ApplyTypeView(const CPropTypeView& view);
  void ShowParam();
  void ShowResetTips();
  void UpdateApplyButton();
  void UpdatePatternToolbar();
  void AfterListChange();
  void OnUsesPatterns();
  void OnItemChanged(int row);
  void OnRowChanged(long param);
  void OnTextEditMode();
  void OnCommandZoom();
  void OnChooseCommandFile();
  void OnCopyFromMailList();
  void OnAddressFromMail();
  void StoreSettings();
  void SetListMinHeight(int height);
  // The press of the dialog's window (GtkGestureMultiPress "pressed").
  static void OnGtkPressed(struct _GtkGestureMultiPress* gesture, int presses, double x, double y, void* self);

  ISpamPropOwner& m_owner;
  CSpamPropDlgEnv m_env;
  CSpamPropModel m_model;
  wxWindow* m_pParentFrame;
  wxTextCtrl* m_pAddress = nullptr;
  wxTextCtrl* m_pComment = nullptr;
  wxTextCtrl* m_pCount = nullptr;
  wxTextCtrl* m_pUpdate = nullptr;
  wxTextCtrl* m_pHost = nullptr;
  wxTextCtrl* m_pHostIp = nullptr;
  wxTextCtrl* m_pCommand = nullptr;
  wxBitmapComboBox* m_pType = nullptr;
  wxCheckBox* m_pUsePatterns = nullptr;
  wxWindow* m_pApply = nullptr;
  CExListCtrl* m_pList = nullptr;
  CPatternTestChildDlg* m_pPane = nullptr;
  std::unique_ptr<CExToolBarCtrl> m_pIconBar, m_pCommandBar, m_pAddressBar, m_pPatternBar;
  std::unique_ptr<CExToolBarCtrl> m_pResetBars[3];
  std::unique_ptr<IEditHistoryButtons> m_pHistoryButtons;
  wxDialog* m_pChildEditor = nullptr;
  bool m_bLoading = false;
  bool m_bEnding = false;
  bool m_bAsking = false;
  bool m_bZoomOpen = false;  // the pattern zoom editor runs
  std::function<void(wxMenu&)> m_menuShown;
  // The dialog's window sees a press before the disabled list drops it.
  struct _GtkGesture* m_pDoubleClick = nullptr;
  int m_nFixedWidth = 0;
  int m_nHeightBeforePane = 0;  // the window's height before the pane opened
  int m_nHeightWithPane = 0;    // and the height the opening gave it
  int m_nMinWithoutPane = 0;  // the least height less the pane's
};
