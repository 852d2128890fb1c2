// CFindDlg: the modeless search box of the arrived-mail list ("Mail") and
// the spam-list window ("Spam"), a fixed form (res/xrc/controls/
// find_dlg.xrc). Its rules are CFindDlgLogic (find_dlg.h): the window
// shows them, reads its controls into a CFindDlgView for every request
// and passes the owner's find and filter functions on. F3 and Shift+F3
// find next and previous while the dialog has the focus.
//
// The owner keeps at most one: it makes the dialog with new, passing the
// address of its own pointer, which the dialog clears when it is
// destroyed (wx deletes the object). GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <memory>

#include "controls/ex_tooltip_window.h"
#include "controls/find_dlg.h"
#include "platform/cstring.h"

class CExToolBarCtrl;
class CHistoryComboBox;
class wxButton;
class wxCheckBox;
class wxStaticText;

// The filter button's command.
constexpr UINT kCmdFindFilter = 567;

// Where a find dialog keeps its kind's settings, and how it says that they
// need saving. The default (FindDlgContextOf) is the application's.
struct CFindDlgContext {
  CFindKindSettings* settings = nullptr;
  // Whether any setting of the kind's group changed since the settings
  // file was last read or written.
  std::function<bool()> anyKeyChanged;
  // Reserves a save of the settings file.
  std::function<void()> reserveSave;
};
// The application's settings for the kind (0 "Mail", 1 "Spam"); without an
// application, settings of the process's own that nothing saves.
CFindDlgContext FindDlgContextOf(int kind);

class CFindDlg : public wxDialog {
 public:
  using FindFn = std::function<void(const CString& text, UINT flags, wxWindow* owner)>;
  using FilterFn = std::function<void(const CString& text, UINT flags, wxWindow* owner, BOOL on)>;

  // slot: the owner's pointer to this dialog (may be null), cleared when
  // the dialog is destroyed.
  CFindDlg(wxWindow* owner, CFindDlg** slot);
  ~CFindDlg() override;

  // Makes the dialog on the owner for the kind ("Mail" or "Spam"; false
  // for another name or a missing form). The caller then shows it.
  // context: null for the application's settings.
  bool Show(const CString& kindName, const CString& caption, const CString& label1, const CString& label2,
            const CString& label3, FindFn find, FilterFn filter, bool filterOn,
            const CFindDlgContext* context = nullptr);
  // The first showing places the dialog (above its owner on the first
  // opening), as it maps: the window manager tells its frame only then.
  bool Show(bool show = true) override;

  // Shows the filter button pressed or not.
  void SetFilterCheck(bool on);
  // The common step of the requests (kFindNext / kFindPrev, or 0 with
  // filter).
  void Search(UINT direction, bool filter, BOOL on);

  CHistoryComboBox* GetCombo() const { return m_pCombo; }
  CExToolBarCtrl* GetFilterToolBar() const { return m_pFilterBar.get(); }
  const CFindDlgLogic* Logic() const { return m_pLogic.get(); }
  CFindDlgView ReadView() const;

  // The form's control ids.
  static constexpr int kIdText = 1390;
  static constexpr int kIdNext = 1388;
  static constexpr int kIdPrev = 1389;
  static constexpr int kIdPlace1 = 1143;
  static constexpr int kIdExceptAlpha = 1146;
  static constexpr int kIdPlacesLabel = 1392;
  static constexpr int kIdFilterPlace = 1393;

 private:
  void Place();
  void EnableFindButtons(bool on);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);

  wxWindow* m_pOwner;
  CFindDlg** m_pSlot;
  int m_nKind = -1;
  CFindDlgContext m_context;
  std::unique_ptr<CFindDlgLogic> m_pLogic;
  CExToolTipCtrl m_ToolTip;
  std::unique_ptr<CExToolBarCtrl> m_pFilterBar;
  CHistoryComboBox* m_pCombo = nullptr;
  wxButton* m_pNext = nullptr;
  wxButton* m_pPrev = nullptr;
  std::array<wxCheckBox*, 3> m_pPlaces{};
  wxCheckBox* m_pExcept = nullptr;
  bool m_bClosing = false;
  bool m_bPlaced = false;
};
