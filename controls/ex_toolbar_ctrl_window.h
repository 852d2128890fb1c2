// CExToolBarCtrl: the small icon toolbar that dialogs, settings pages and
// mail windows place among their controls. A row of icon buttons (with a
// label to the right in list style) drawn from three image lists of its
// own: normal, greyed (disabled) and pressed (checked or held). Sizes come
// from the view metrics (CalcButtonSize, controls/ex_toolbar_ctrl.h), whose
// rules this window only shows.
//
// A click reports to the parent as a wxEVT_BUTTON whose id is the
// button's command id (so a dialog's handler of a push button this
// toolbar replaced keeps working); with EnableRightClickNotify, a right
// click on a button sends wxEVT_COMMAND_RIGHT_CLICK with the command id.
// The object belongs to its holder; the wx parent destroys the window,
// never the object (hold it as a member or in a slot, and do not delete a
// created one yourself before the parent is gone, or call DestroyToolBar
// first). GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/imaglist.h>

#include <memory>

#include "controls/ex_toolbar_ctrl.h"
#include "controls/ex_tooltip.h"

class wxButton;
class CExToolTipCtrl;

class CExToolBarCtrl {
 public:
  CExToolBarCtrl();
  virtual ~CExToolBarCtrl();
  CExToolBarCtrl(const CExToolBarCtrl&) = delete;
  CExToolBarCtrl& operator=(const CExToolBarCtrl&) = delete;

  // --- creation ---
  // A toolbar room for `buttons` buttons at (x, y) by the anchor bits
  // (kTbAnchor*). addStyle: kTbStyleFlat, or kTbStyleList|kTbStyleFlat
  // for buttons with labels. False when the window could not be made.
  virtual bool Create(int x, int y, UINT anchor, int buttons, wxWindow* parent, long addStyle = kTbStyleFlat,
                      long extendedStyle = 0, bool narrow = false);
  // The same at (0, 0), or on rect when given. May be called again: the
  // buttons are dropped and the image lists made anew.
  bool CreateToolBar(int buttons, wxWindow* parent, long addStyle, long extendedStyle, bool narrow,
                     const wxRect* rect = nullptr);
  // A toolbar of text buttons only (AddTextButton).
  bool CreateTextToolBar(const wxRect& rect, wxWindow* parent);
  void DestroyToolBar();

  // --- buttons; the caller keeps the icons it passes ---
  bool AddButton(const wxBitmap& icon, UINT command, BYTE style = 0, BYTE state = 0);
  bool AddIconButton(UINT iconId, UINT command, BYTE style = 0, BYTE state = 0);
  // The desktop's icon for the file's type.
  bool AddFileIconButton(const CString& path, UINT command);
  // The button, then its hidden twin (command | kTwinCommandBit) whose
  // image is a grey copy of the icon at full opacity; ShowAlternateImage
  // switches between them. True only when both were added.
  bool AddTwinIconButton(UINT iconId, UINT command, BYTE style = 0, BYTE state = 0);
  bool AddSeparator();
  bool AddTextButton(UINT command, BYTE style = 0, BYTE state = 0, const CString& label = CString());
  void RemoveAllButtons();
  void DeleteButton(int index);
  // The label shown beside (list style) or as (text buttons) the button.
  void SetButtonLabel(int index, const CString& label);
  // A tip of the toolbar's own for a button. A CExToolTipCtrl can give the
  // buttons tips instead (UpdateToolText): the window tells it where each
  // button is (IToolButtonRects).
  void SetButtonTip(UINT command, const CString& tip);
  CString GetButtonTip(UINT command) const;

  // --- lookup and state ---
  int CommandToIndex(UINT command) const { return m_buttons.CommandToIndex(command); }
  bool HasCommand(UINT command) const { return m_buttons.HasCommand(command); }
  void PressButton(UINT command, bool on);
  void TogglePressButton(UINT command);
  bool IsButtonChecked(UINT command) const { return m_buttons.IsButtonChecked(command); }
  void EnableButton(UINT command, bool on);
  bool IsButtonEnabled(UINT command) const { return m_buttons.IsButtonEnabled(command); }
  void HideButton(UINT command, bool hide);
  BYTE GetState(UINT command) const;
  // Enables or disables the whole toolbar, keeping checked buttons.
  void SaveRestoreStates(bool enable);
  // Wider than a small icon plus 1: the button shows its label.
  bool IsButtonWide(int index) const;
  int GetButtonCount() const { return m_buttons.GetCount(); }
  const CExToolBarButtons& Buttons() const { return m_buttons; }
  // In the toolbar's client coordinates; empty for a hidden button.
  wxRect GetItemRect(int index) const;

  // --- images ---
  bool SetButtonImage(int index, int image);
  bool SetButtonImageByCommand(UINT commandA, UINT commandB);
  bool ShowAlternateImage(UINT command, bool normal);
  bool SetCommandId(int index, UINT command);
  void ReplacePressedIcon(int index, UINT iconId);

  // --- size and position ---
  void SetSizeMode(BOOL scaled, int minScale, int maxScale);
  // Takes the sizes from the view metrics (SetMetrics, else the
  // application's).
  void CalcButtonSize();
  // CalcButtonSize, then the window is made (visible buttons x button
  // width) x button height, its top-left kept.
  void ApplyButtonSizes();
  // The window as wide as its buttons.
  void FitToButtons();
  // Moves the window, same width, so that its right edge is at x - margin.
  wxRect AlignRight(int x, bool repaint = true, int margin = 0);
  void EnableRightClickNotify(bool on = true) { m_bNotifyRightClick = on; }
  // The metrics to size by; null: CurrentWindowMetrics(). Not owned.
  void SetMetrics(const CWindowMetrics* metrics) { m_pMetrics = metrics; }
  CMetricSize GetIconSize() const { return m_sizeIcon; }
  CMetricSize GetButtonSize() const { return m_sizeButton; }
  // The size that shows every visible button whole, labels included.
  wxSize GetMaxSize() const;

  // Turns a dialog push button into a one-button toolbar with the icon and
  // the button's caption, in the button's place; the button is hidden and
  // its id becomes the toolbar button's command.
  bool ReplaceDlgButton(UINT iconId, wxButton* button, wxWindow* dialog);

  // The window; null until created.
  wxWindow* GetWindow() const;
  bool IsCreated() const { return GetWindow() != nullptr; }

  // What a click on button index does, as the mouse does it (tests and
  // keyboard access use it too): the command reported, 0 when none.
  UINT Click(int index);
  // The view metrics changed (display change): re-applies the sizes when a
  // scaled toolbar's buttons no longer match.
  void OnMetricsChanged();

  class Window;

 protected:
  // The button under the pointer changed (-1: none); for a derived bar.
  virtual void OnHotButtonChanged(int) {}
  const CWindowMetrics& Metrics() const;
  void AppendImages(const wxBitmap& normal, const wxBitmap& disabled, const wxBitmap& pressed);
  void RemoveImage(int index);
  void Relayout();
  wxBitmap LoadIcon(UINT iconId, CMetricSize size) const;

  CExToolBarButtons m_buttons;
  // The created window, owned by its wx parent.
  Window* m_pWindow = nullptr;
  wxWindow* m_pParent = nullptr;
  CToolBarSizeMode m_mode;
  CMetricSize m_sizeIcon{16, 16};
  CMetricSize m_sizeButton{24, 24};
  long m_style = kTbStyleFlat;
  bool m_bRightAligned = false;
  bool m_bMetricsChanged = false;
  bool m_bNotifyRightClick = false;
  bool m_bTextOnly = false;
  int m_nSeparatorWidth = 8;
  const CWindowMetrics* m_pMetrics = nullptr;
  std::vector<wxBitmap> m_ilNormal, m_ilDisabled, m_ilPressed;
  std::vector<PlacementRect> m_rects;

  friend class Window;
};

// The toolbar, sized to its buttons, in the place of the form's "unknown"
// object of that name (CXrcForm); the place takes its size.
void PutToolBarInForm(CExToolBarCtrl& bar, const char* name, wxWindow* form);

// One-button toolbars in a dialog's slot. A toolbar already in the slot
// is destroyed and replaced. The button is a check button with
// checkStyle; hidden when !visible; its tip is tip. False when the window
// or the button could not be made (the slot then holds the new, uncreated
// object).
bool CreateIconButtonToolBar(std::unique_ptr<CExToolBarCtrl>& slot, const wxBitmap& icon, bool visible,
                             UINT command, wxWindow* parent, int x, int y, UINT anchor, int buttons,
                             bool checkStyle, const CString& tip);
bool CreateIconButtonToolBarRes(std::unique_ptr<CExToolBarCtrl>& slot, UINT iconId, bool visible, UINT command,
                                wxWindow* parent, int x, int y, UINT anchor, int buttons, bool checkStyle,
                                const CString& tip);
// The same with the dialog's tooltip control holding the button's tip
// (the old toolbar's tool is taken off it first); null: the toolbar's own.
bool CreateIconButtonToolBar(std::unique_ptr<CExToolBarCtrl>& slot, const wxBitmap& icon, bool visible,
                             UINT command, wxWindow* parent, int x, int y, UINT anchor, int buttons,
                             bool checkStyle, CExToolTipCtrl* tooltip, const CString& tip);
bool CreateIconButtonToolBarRes(std::unique_ptr<CExToolBarCtrl>& slot, UINT iconId, bool visible, UINT command,
                                wxWindow* parent, int x, int y, UINT anchor, int buttons, bool checkStyle,
                                CExToolTipCtrl* tooltip, const CString& tip);
