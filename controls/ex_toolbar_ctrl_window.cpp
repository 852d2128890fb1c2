/*
 * Shows a row of small buttons in one window and turns mouse input on them into command events.
 * CExToolBarCtrl keeps the button model, three parallel image lists and the laid-out rectangles;
 * its nested Window holds only hover and press state and reads the rest from its owner to paint
 * and hit-test. Changes that affect width or place go through Relayout, others just repaint. A
 * finished click goes from the window to the owner's Click, which sends wxEVT_BUTTON. The window
 * has to be created before buttons are added, and whichever of the two objects dies first clears
 * the link between them.
 */
#include "controls/ex_toolbar_ctrl_window.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/mimetype.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

#include "controls/ex_tooltip_window.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_window_routines.h"
#include "controls/wx_text.h"

namespace {

// The blank image of a separator: fully transparent.
wxBitmap CreateBlankBitmap(int cx, int cy) {
  // wxImage needs a real size, so a zero or negative side becomes 1.
  wxImage img(cx > 0 ? cx : 1, cy > 0 ? cy : 1);
  img.InitAlpha();
  // InitAlpha makes the image opaque, so the whole alpha plane is overwritten with 0.
  std::fill(img.GetAlpha(), img.GetAlpha() + img.GetWidth() * img.GetHeight(), 0);
  return wxBitmap(img);
}

}  // namespace

// The drawn toolbar. It asks its owner for everything it shows; an owner
// that goes first detaches it (m_pOwner null) and destroys it.
class CExToolBarCtrl::Window : public wxControl, public IToolButtonRects {
 public:
  Window(CExToolBarCtrl* owner, wxWindow* parent, const wxRect& rect)
      : wxControl(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
        m_pOwner(owner) {
    // Transparent: the window's theme background shows between the
    // buttons, as on the holder.
    SetThemeEnabled(true);
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    Bind(wxEVT_PAINT, &Window::OnPaint, this);
    Bind(wxEVT_MOTION, &Window::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &Window::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &Window::OnLeftDown, this);
    // The second press of a fast pair arrives as a double click, not as a left-down. Without this
    // binding, every other quick click would be lost.
    Bind(wxEVT_LEFT_DCLICK, &Window::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Window::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &Window::OnRightUp, this);
    // If the system takes the capture away during a press, the press ends without a click.
    // wxWidgets expects each window that captures the mouse to handle this event.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndPress(); });
  }
  ~Window() override {
    // The wx parent may destroy the window while the owner lives on; clearing the pointer makes
    // the owner's later calls see no window. After Detach there is no owner left to touch.
    if (m_pOwner) m_pOwner->m_pWindow = nullptr;
  }

  // A click leaves the keyboard focus with the control that has it.
  bool AcceptsFocus() const override { return false; }
  wxSize DoGetBestSize() const override { return m_pOwner ? m_pOwner->GetMaxSize() : wxSize(1, 1); }

  // For the tooltip control's tools on the buttons.
  bool GetToolButtonRect(UINT command, PlacementRect* rect) const override {
    if (!m_pOwner) return false;
    const int i = m_pOwner->CommandToIndex(command);
    if (i < 0 || i >= static_cast<int>(m_pOwner->m_rects.size())) return false;
    if (rect) *rect = m_pOwner->m_rects[static_cast<size_t>(i)];
    return true;
  }

  // From here on hit tests give -1, painting draws nothing and the destructor leaves the owner
  // alone.
  void Detach() { m_pOwner = nullptr; }
  void ForgetHover() {
    m_nHot = -1;
    m_nPressed = -1;
  }

 private:
  int HitTest(const wxPoint& p) const {
    if (!m_pOwner) return -1;
    return CExToolBarButtons::HitTest(m_pOwner->m_rects, m_pOwner->m_buttons, p.x, p.y);
  }

  void OnPaint(wxPaintEvent&) {
    // The paint DC is made before the owner check: on Windows a paint handler without one leaves
    // the area invalid, and paint events keep coming.
    wxPaintDC dc(this);
    if (!m_pOwner) return;
    const CExToolBarCtrl& o = *m_pOwner;
    dc.SetFont(GetFont());
    const wxColour hot = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // Bounded by both lists, as m_rects only catches up with the buttons in Relayout.
    for (int i = 0; i < o.m_buttons.GetCount() && i < static_cast<int>(o.m_rects.size()); ++i) {
      const CExToolBarButtons::Button& b = o.m_buttons.At(i);
      const PlacementRect& r = o.m_rects[static_cast<size_t>(i)];
      if ((b.state & kTbStateHidden) || r.Width() <= 0) continue;
      const wxRect rc(r.left, r.top, r.Width(), r.Height());
      if (b.style & kTbStyleSep) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
        // The line runs down the middle: a separator 8 wide at x 24 has it at x 28.
        dc.DrawLine(rc.x + rc.width / 2, rc.y + 3, rc.x + rc.width / 2, rc.GetBottom() - 2);
        continue;
      }
      // A button is greyed by its own state or because the whole window is disabled.
      const bool enabled = (b.state & kTbStateEnabled) && IsEnabled();
      // Down means checked, or held with the pointer still on it. Dragging off a held button draws
      // it up again, and dragging back draws it down, because m_nPressed stays set until the
      // release.
      const bool down = (b.state & kTbStatePressed) || (enabled && i == m_nPressed && i == m_nHot);
      if (down || (enabled && i == m_nHot)) {
        // A flat button shows its frame only while hot or down.
        dc.SetPen(wxPen(hot));
        // 100 leaves a colour as it is and 200 is white, so the down fill (170) is a little
        // stronger than the hot one (190).
        dc.SetBrush(wxBrush(down ? hot.ChangeLightness(170) : hot.ChangeLightness(190)));
        dc.DrawRoundedRectangle(wxRect(rc).Deflate(1), 2);
      }
      // Disabled wins over down: a checked but disabled button takes its image from the grey list.
      const std::vector<wxBitmap>& list = !enabled ? o.m_ilDisabled : (down ? o.m_ilPressed : o.m_ilNormal);
      int x = rc.x;
      const int shift = down ? 1 : 0;
      if (b.image >= 0 && b.image < static_cast<int>(list.size()) && list[static_cast<size_t>(b.image)].IsOk()) {
        const wxBitmap& bmp = list[static_cast<size_t>(b.image)];
        const bool beside = (o.m_style & kTbStyleList) && !b.label.IsEmpty();
        // With a label in list style the image stands at the left; otherwise it is centred, so a
        // 16 pixel image in a 24 pixel button starts 4 pixels in.
        const int bx = beside ? rc.x + kLabelPad : rc.x + (rc.width - bmp.GetWidth()) / 2;
        dc.DrawBitmap(bmp, bx + shift, rc.y + (rc.height - bmp.GetHeight()) / 2 + shift, true);
        x = bx + bmp.GetWidth() + kLabelGap;
      } else {
        x = rc.x + kLabelPad;
      }
      if (!b.label.IsEmpty()) {
        const wxString text = ToWx(b.label);
        const wxSize ext = dc.GetTextExtent(text);
        // A button with no image index has its label centred, which replaces the left start chosen
        // above.
        if (b.image < 0) x = rc.x + (rc.width - ext.x) / 2;
        dc.SetTextForeground(wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
        dc.DrawText(text, x + shift, rc.y + (rc.height - ext.y) / 2 + shift);
      }
    }
  }

  void SetHot(int i) {
    // Motion events keep coming over the same button; stopping here avoids a repaint and a hook
    // call for each of them.
    if (i == m_nHot) return;
    m_nHot = i;
    // Only the tips given with SetButtonTip are ours to switch: a tooltip
    // control's tools on this window set theirs themselves.
    const CString tip = (m_pOwner && i >= 0) ? m_pOwner->m_buttons.At(i).tip : CString();
    if (!tip.IsEmpty()) {
      SetToolTip(ToWx(tip));
      m_bOwnTip = true;
    } else if (m_bOwnTip) {
      UnsetToolTip();
      m_bOwnTip = false;
    }
    Refresh(false);
    // Called last, so a derived bar sees the hover state and tip already switched.
    if (m_pOwner) m_pOwner->OnHotButtonChanged(i);
  }

  // Passed on: a tooltip control watching this window needs them too.
  void OnMotion(wxMouseEvent& e) {
    // While a press holds the capture, motion is reported outside the window too; the hit test
    // then gives -1 and the held button is drawn up.
    SetHot(HitTest(e.GetPosition()));
    e.Skip();
  }
  void OnLeave(wxMouseEvent& e) {
    // During a press the captured motion events keep the hot button current, so leaving does not
    // reset it.
    if (!HasCapture()) SetHot(-1);
    e.Skip();
  }
  void OnLeftDown(wxMouseEvent& e) {
    const int i = HitTest(e.GetPosition());
    // A press on no button or on a disabled one leaves m_nPressed at -1, so the release that
    // follows clicks nothing.
    if (i < 0 || !m_pOwner || !(m_pOwner->m_buttons.At(i).state & kTbStateEnabled)) return;
    m_nPressed = i;
    m_nHot = i;
    // The capture brings the release here even when it happens outside the window.
    if (!HasCapture()) CaptureMouse();
    Refresh(false);
  }
  // Ends a press for both the release and the lost capture. In the second case the capture can
  // already be gone, and ReleaseMouse must not be called without it.
  void EndPress() {
    if (HasCapture()) ReleaseMouse();
    m_nPressed = -1;
    Refresh(false);
  }
  void OnLeftUp(wxMouseEvent& e) {
    // Copied first, because EndPress resets it to -1.
    const int pressed = m_nPressed;
    const int i = HitTest(e.GetPosition());
    EndPress();
    // The click may close the holder and destroy this window: while it is
    // handled, DestroyToolBar only schedules the window's end.
    ++m_nDispatch;
    // Press and release must hit the same button: pressing button 2 and letting go over button 3
    // reports nothing.
    if (pressed >= 0 && pressed == i && m_pOwner) m_pOwner->Click(i);
    --m_nDispatch;
  }
  void OnRightUp(wxMouseEvent& e) {
    // Without the notification, or away from a button, the event is skipped so that default
    // handling goes on.
    if (m_pOwner && m_pOwner->m_bNotifyRightClick) {
      const int i = HitTest(e.GetPosition());
      if (i >= 0) {
        wxCommandEvent ev(wxEVT_COMMAND_RIGHT_CLICK, static_cast<int>(m_pOwner->m_buttons.At(i).command));
        ev.SetEventObject(this);
        ++m_nDispatch;
        HandleWindowEvent(ev);
        --m_nDispatch;
        return;
      }
    }
    e.Skip();
  }

  // Shared by OnPaint, which places image and label, and Relayout, which computes the widths. If
  // the two used different values, labels would be cut off or leave gaps.
  static constexpr int kLabelPad = 4;
  static constexpr int kLabelGap = 4;

  CExToolBarCtrl* m_pOwner;
  int m_nHot = -1;
  int m_nPressed = -1;
  bool m_bOwnTip = false;
  // A count and not a flag: a handler may run an event loop of its own, in which another click
  // nests inside the first.
  int m_nDispatch = 0;

  friend class CExToolBarCtrl;
};

CExToolBarCtrl::CExToolBarCtrl() = default;

// If the parent has already destroyed the window, m_pWindow is null here and only the lists are
// cleared.
CExToolBarCtrl::~CExToolBarCtrl() { DestroyToolBar(); }

// Defined here because the header only declares Window, and turning it into a wxWindow pointer
// needs the full class.
wxWindow* CExToolBarCtrl::GetWindow() const { return m_pWindow; }

const CWindowMetrics& CExToolBarCtrl::Metrics() const {
  return m_pMetrics ? *m_pMetrics : CurrentWindowMetrics();
}

bool CExToolBarCtrl::Create(int x, int y, UINT anchor, int buttons, wxWindow* parent, long addStyle,
                            long extendedStyle, bool narrow) {
  m_mode.narrow = narrow;
  // The anchor calculation needs the button size, so it is worked out before the rectangle;
  // CreateToolBar then arrives at the same size again.
  CalcButtonSize();
  const PlacementRect r = CalcToolBarRect(x, y, anchor, buttons, m_sizeButton);
  m_bRightAligned = (anchor & kTbAnchorRight) != 0;
  const wxRect rect(r.left, r.top, r.Width(), r.Height());
  return CreateToolBar(buttons, parent, addStyle, extendedStyle, narrow, &rect);
}

bool CExToolBarCtrl::CreateToolBar(int buttons, wxWindow* parent, long addStyle, long, bool narrow,
                                   const wxRect* rect) {
  m_mode.narrow = narrow;
  CalcButtonSize();
  // Without a rectangle the room is one button width for each button: 3 buttons of 24 x 24 give 72
  // x 24.
  const wxRect r = rect ? *rect : wxRect(0, 0, buttons * m_sizeButton.cx, m_sizeButton.cy);
  // Runs before the parent check, so a failed call also leaves the toolbar empty and without a
  // window.
  DestroyToolBar();
  if (!parent) return false;
  m_pParent = parent;
  m_style = addStyle;
  m_bTextOnly = false;
  // The wx parent owns the new window; m_pWindow only refers to it.
  m_pWindow = new Window(this, parent, r);
  return true;
}

// Does not calculate sizes: m_sizeButton keeps its last value, 24 x 24 at first, and serves as row
// height and least button width.
bool CExToolBarCtrl::CreateTextToolBar(const wxRect& rect, wxWindow* parent) {
  DestroyToolBar();
  if (!parent) return false;
  m_pParent = parent;
  m_bTextOnly = true;
  m_style = kTbStyleFlat;
  m_pWindow = new Window(this, parent, rect);
  return true;
}

void CExToolBarCtrl::DestroyToolBar() {
  m_buttons.RemoveAll();
  m_ilNormal.clear();
  m_ilDisabled.clear();
  m_ilPressed.clear();
  m_rects.clear();
  if (Window* w = m_pWindow) {
    // Both links are cut before the window goes, so its destructor cannot write into an owner that
    // may be ending itself.
    m_pWindow = nullptr;
    w->Detach();
    // A handler of this window is still on the stack and will return into it, so the window is
    // hidden now and deleted later, when the application is idle.
    if (w->m_nDispatch > 0 && wxTheApp) {
      w->Hide();
      wxTheApp->ScheduleForDestruction(w);
    } else {
      w->Destroy();
    }
  }
}

// Asks for the icon by width and rescales if either side differs. An invalid bitmap is returned as
// it is, and the add methods accept it.
wxBitmap CExToolBarCtrl::LoadIcon(UINT iconId, CMetricSize size) const {
  wxBitmap bmp = GetIconBitmap(iconId, size.cx);
  if (bmp.IsOk() && (bmp.GetWidth() != size.cx || bmp.GetHeight() != size.cy)) {
    wxImage img = bmp.ConvertToImage();
    img.Rescale(size.cx, size.cy, wxIMAGE_QUALITY_HIGH);
    bmp = wxBitmap(img);
  }
  return bmp;
}

// One index names the same button's picture in all three lists, so they must grow and shrink
// together.
void CExToolBarCtrl::AppendImages(const wxBitmap& normal, const wxBitmap& disabled, const wxBitmap& pressed) {
  m_ilNormal.push_back(normal);
  m_ilDisabled.push_back(disabled);
  m_ilPressed.push_back(pressed);
}

void CExToolBarCtrl::RemoveImage(int index) {
  for (auto* list : {&m_ilNormal, &m_ilDisabled, &m_ilPressed})
    if (static_cast<int>(list->size()) > index) list->erase(list->begin() + index);
}

bool CExToolBarCtrl::AddButton(const wxBitmap& icon, UINT command, BYTE style, BYTE state) {
  if (!m_pWindow) return false;
  const bool has = icon.IsOk();
  // Without a usable icon, empty bitmaps are still appended to keep the positions in step. The
  // pressed image starts out the same as the normal one.
  AppendImages(icon, has ? CreateGrayIcon(icon, true) : wxBitmap(), icon);
  m_buttons.AddButton(command, style, state, has);
  Relayout();
  return true;
}

bool CExToolBarCtrl::AddIconButton(UINT iconId, UINT command, BYTE style, BYTE state) {
  return AddButton(LoadIcon(iconId, m_sizeIcon), command, style, state);
}

bool CExToolBarCtrl::AddFileIconButton(const CString& path, UINT command) {
  // The large set from 130 % on, in scaled mode only.
  const CWindowMetrics& m = Metrics();
  const int px = (m_mode.scaled && m.m_nViewSet == 1) ? 48 : m.m_sizeIcon[0].cx;
  wxBitmap bmp;
  const int dot = path.ReverseFind(L'.');
  const int slash = path.ReverseFind(L'/');
  // The dot must come after the first character of the file name. In "/a/b.txt" the slash is at 2
  // and the dot at 4, giving "txt"; in "/a/.rc" the dot at 3 is not above 3, so a dot file has no
  // extension. With no slash the index is -1 and the rule still holds.
  if (dot > slash + 1) {
    // The caller owns the returned file type, which is null for an unknown extension.
    std::unique_ptr<wxFileType> ft(wxTheMimeTypesManager->GetFileTypeFromExtension(ToWx(path.Mid(dot + 1))));
    wxIconLocation loc;
    if (ft && ft->GetIcon(&loc) && loc.IsOk()) {
      wxIcon icon(loc);
      if (icon.IsOk()) bmp = wxBitmap(icon);
    }
  }
  // The generic file icon stands in when the type is unknown or its icon cannot be loaded. The
  // size px matters only here; any result is then brought to m_sizeIcon.
  if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_TOOLBAR, wxSize(px, px));
  if (bmp.IsOk() && (bmp.GetWidth() != m_sizeIcon.cx || bmp.GetHeight() != m_sizeIcon.cy)) {
    wxImage img = bmp.ConvertToImage();
    img.Rescale(m_sizeIcon.cx, m_sizeIcon.cy, wxIMAGE_QUALITY_HIGH);
    bmp = wxBitmap(img);
  }
  return AddButton(bmp, command, 0, 0);
}

bool CExToolBarCtrl::AddTwinIconButton(UINT iconId, UINT command, BYTE style, BYTE state) {
  const wxBitmap icon = LoadIcon(iconId, m_sizeIcon);
  if (!AddButton(icon, command, style, state)) return false;
  if (!m_pWindow) return false;
  const wxBitmap twin = CreateFadedIcon(icon, 1.0, true);
  AppendImages(twin, icon.IsOk() ? CreateGrayIcon(icon, true) : wxBitmap(), twin);
  const int i = m_buttons.AddButton(command | kTwinCommandBit, 0, kTbStateHidden, icon.IsOk());
  // Written straight into the stored button and not through HideButton, so the Relayout below has
  // to follow.
  m_buttons.At(i).state |= kTbStateHidden;
  Relayout();
  return true;
}

bool CExToolBarCtrl::AddSeparator() {
  if (!m_pWindow) return false;
  const wxBitmap blank = CreateBlankBitmap(m_sizeIcon.cx, m_sizeIcon.cy);
  // A separator takes a place in each list too, or the images of later buttons would be one off.
  AppendImages(blank, blank, blank);
  m_buttons.AddSeparator();
  Relayout();
  return true;
}

bool CExToolBarCtrl::AddTextButton(UINT command, BYTE style, BYTE state, const CString& label) {
  if (!m_pWindow) return false;
  const int i = m_buttons.AddTextButton(command, style, state);
  // Set before Relayout, which measures the label.
  m_buttons.At(i).label = label;
  // Keeps the lists in step with the buttons, though a text button shows
  // no image.
  AppendImages(wxBitmap(), wxBitmap(), wxBitmap());
  Relayout();
  return true;
}

void CExToolBarCtrl::RemoveAllButtons() {
  while (m_buttons.GetCount() > 0) DeleteButton(0);
}

void CExToolBarCtrl::DeleteButton(int index) {
  if (index < 0 || index >= m_buttons.GetCount()) return;
  m_buttons.DeleteButton(index);
  // Relies on the button's image having the same position as the button, which the add methods
  // keep by appending one entry for each.
  RemoveImage(index);
  Relayout();
}

void CExToolBarCtrl::SetButtonLabel(int index, const CString& label) {
  if (index < 0 || index >= m_buttons.GetCount()) return;
  m_buttons.At(index).label = label;
  Relayout();
}

// Only stores the text. The window reads it when the hot button changes, so a tip changed under
// the pointer shows after the pointer has left and come back.
void CExToolBarCtrl::SetButtonTip(UINT command, const CString& tip) {
  const int i = m_buttons.CommandToIndex(command);
  if (i >= 0) m_buttons.At(i).tip = tip;
}

CString CExToolBarCtrl::GetButtonTip(UINT command) const {
  const int i = m_buttons.CommandToIndex(command);
  return i >= 0 ? m_buttons.At(i).tip : CString();
}

void CExToolBarCtrl::PressButton(UINT command, bool on) {
  // Only the look changes here, not the place, so a repaint is enough.
  if (m_buttons.PressButton(command, on) && m_pWindow) m_pWindow->Refresh(false);
}

void CExToolBarCtrl::TogglePressButton(UINT command) {
  if (m_buttons.TogglePressButton(command) && m_pWindow) m_pWindow->Refresh(false);
}

void CExToolBarCtrl::EnableButton(UINT command, bool on) {
  if (m_buttons.EnableButton(command, on) && m_pWindow) m_pWindow->Refresh(false);
}

void CExToolBarCtrl::HideButton(UINT command, bool hide) {
  // Hiding moves the buttons that follow, so this needs a new layout.
  if (m_buttons.HideButton(command, hide)) Relayout();
}

BYTE CExToolBarCtrl::GetState(UINT command) const {
  const int i = m_buttons.CommandToIndex(command);
  return i >= 0 ? m_buttons.At(i).state : 0;
}

void CExToolBarCtrl::SaveRestoreStates(bool enable) {
  m_buttons.SaveRestoreStates(enable);
  if (m_pWindow) {
    // Disabling the window as well stops mouse input and makes OnPaint grey every button.
    m_pWindow->Enable(enable);
    m_pWindow->Refresh(false);
  }
}

bool CExToolBarCtrl::IsButtonWide(int index) const {
  return GetItemRect(index).width > Metrics().m_sizeIcon[0].cx + 1;
}

wxRect CExToolBarCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(m_rects.size())) return wxRect();
  const PlacementRect& r = m_rects[static_cast<size_t>(index)];
  return wxRect(r.left, r.top, r.Width(), r.Height());
}

bool CExToolBarCtrl::SetButtonImage(int index, int image) {
  if (!m_buttons.SetButtonImage(index, image)) return false;
  if (m_pWindow) m_pWindow->RefreshRect(GetItemRect(index), true);
  return true;
}

bool CExToolBarCtrl::SetButtonImageByCommand(UINT commandA, UINT commandB) {
  const int a = m_buttons.CommandToIndex(commandA);
  const int b = m_buttons.CommandToIndex(commandB);
  if (a < 0 || b < 0) return false;
  // Button a takes over b's image index; no bitmap is copied, so both then draw the same list
  // entry.
  return SetButtonImage(a, m_buttons.At(b).image);
}

bool CExToolBarCtrl::ShowAlternateImage(UINT command, bool normal) {
  if (!m_buttons.ShowAlternateImage(command, normal)) return false;
  if (m_pWindow) m_pWindow->Refresh(false);
  return true;
}

bool CExToolBarCtrl::SetCommandId(int index, UINT command) {
  if (!m_buttons.SetCommandId(index, command)) return false;
  if (m_pWindow) m_pWindow->Refresh(false);
  return true;
}

void CExToolBarCtrl::ReplacePressedIcon(int index, UINT iconId) {
  if (index < 0 || index >= static_cast<int>(m_ilPressed.size())) return;
  m_ilPressed[static_cast<size_t>(index)] = LoadIcon(iconId, Metrics().m_sizeIcon[0]);
  if (m_pWindow) m_pWindow->Refresh(false);
}

void CExToolBarCtrl::SetSizeMode(BOOL scaled, int minScale, int maxScale) {
  m_mode.scaled = scaled;
  // 0 keeps the limit already set. The new mode takes effect with the next size calculation, so
  // follow this with ApplyButtonSizes once the window exists.
  if (minScale != 0) m_mode.minScale = minScale;
  if (maxScale != 0) m_mode.maxScale = maxScale;
}

void CExToolBarCtrl::CalcButtonSize() {
  // The :: picks the free function; without it the name would find this method.
  const CToolBarSizes s = ::CalcButtonSize(Metrics(), m_mode);
  m_sizeIcon = s.icon;
  m_sizeButton = s.button;
}

void CExToolBarCtrl::ApplyButtonSizes() {
  CalcButtonSize();
  Relayout();
  if (!m_pWindow) return;
  const wxPoint at = m_pWindow->GetPosition();
  // Three visible buttons 24 wide make 72. Wider labelled buttons are not counted; FitToButtons
  // uses the laid-out width instead.
  m_pWindow->SetSize(at.x, at.y, m_buttons.GetVisibleCount() * m_sizeButton.cx, m_sizeButton.cy);
}

void CExToolBarCtrl::OnMetricsChanged() {
  m_bMetricsChanged = true;
  // Comparing first avoids a needless resize, which would also undo a width set by FitToButtons.
  if (m_mode.scaled && !(ScaledButtonSize(Metrics(), m_mode.narrow) == m_sizeButton)) ApplyButtonSizes();
  m_bMetricsChanged = false;
}

wxSize CExToolBarCtrl::GetMaxSize() const {
  int w = 0;
  // Takes the furthest right edge and not the last entry's, since a hidden button's rectangle can
  // be empty.
  for (size_t i = 0; i < m_rects.size(); ++i) w = std::max(w, m_rects[i].right);
  return wxSize(std::max(w, 1), std::max(m_sizeButton.cy, 1));
}

void CExToolBarCtrl::FitToButtons() {
  if (!m_pWindow) return;
  m_pWindow->SetClientSize(GetMaxSize().x, m_pWindow->GetClientSize().y);
}

wxRect CExToolBarCtrl::AlignRight(int x, bool repaint, int margin) {
  if (!m_pWindow) return wxRect();
  wxRect r = m_pWindow->GetRect();
  // With x 200, margin 4 and a width of 72 the window starts at 124 and ends at 196, in the
  // parent's coordinates.
  r.x = x - margin - r.width;
  m_pWindow->SetSize(r);
  if (repaint) m_pWindow->Refresh();
  return r;
}

void CExToolBarCtrl::Relayout() {
  // A button with a label is as wide as icon and label (list style) or
  // the label (text buttons) need.
  if (m_pWindow) {
    // Measures with the window's own font, the one OnPaint draws with, so the widths fit the drawn
    // text.
    wxClientDC dc(m_pWindow);
    dc.SetFont(m_pWindow->GetFont());
    for (int i = 0; i < m_buttons.GetCount(); ++i) {
      CExToolBarButtons::Button& b = m_buttons.At(i);
      if (b.style & kTbStyleSep) continue;
      // Reset first, so that a button whose label was taken away returns to the normal width.
      b.width = 0;
      if (b.label.IsEmpty()) continue;
      // For a text 50 wide, a text button needs 50 + 2 * 4 = 58; in list style with a 16 pixel
      // icon it is 4 + 16 + 4 + 50 + 4 = 78. Neither goes below the normal button width.
      const int text = dc.GetTextExtent(ToWx(b.label)).x;
      if (m_bTextOnly || b.image < 0)
        b.width = std::max(m_sizeButton.cx, text + 2 * Window::kLabelPad);
      else if (m_style & kTbStyleList)
        b.width = std::max(m_sizeButton.cx, Window::kLabelPad + m_sizeIcon.cx + Window::kLabelGap + text +
                                                 Window::kLabelPad);
    }
  }
  m_rects = m_buttons.Layout(m_sizeButton, m_nSeparatorWidth);
  if (m_pWindow) {
    // wxWidgets caches the best size; without this, sizers would go on using the one from before
    // the change.
    m_pWindow->InvalidateBestSize();
    m_pWindow->Refresh(false);
  }
}

UINT CExToolBarCtrl::Click(int index) {
  const UINT command = m_buttons.ClickButton(index);
  if (!m_pWindow) return command;
  m_pWindow->Refresh(false);
  if (command) {
    wxCommandEvent ev(wxEVT_BUTTON, static_cast<int>(command));
    ev.SetEventObject(m_pWindow);
    // The handler runs inside this call and may destroy the toolbar, so no member is used
    // afterwards; the result comes from a local.
    m_pWindow->HandleWindowEvent(ev);
  }
  return command;
}

bool CExToolBarCtrl::ReplaceDlgButton(UINT iconId, wxButton* button, wxWindow* dialog) {
  if (!button || !dialog) return false;
  // GetLabelText drops the mnemonic marks: "&Save" becomes "Save".
  const CString caption = FromWx(button->GetLabelText());
  wxRect br = button->GetRect();
  // The button may sit in a panel inside the dialog. The toolbar becomes a child of the dialog
  // itself, so the position is converted by way of the screen.
  if (button->GetParent() != dialog)
    br.SetPosition(dialog->ScreenToClient(button->GetParent()->ClientToScreen(br.GetPosition())));
  button->Hide();
  if (!Create(br.x, br.y + br.height / 2, kTbAnchorLeft, 1, dialog, kTbStyleList | kTbStyleFlat, 0, false))
    return false;
  // Set before the label, so that its width is measured in the button's font.
  m_pWindow->SetFont(button->GetFont());
  AddIconButton(iconId, static_cast<UINT>(button->GetId()), 0, 0);
  SetButtonLabel(0, caption + L" ");
  const int extra = Metrics().m_nScaleExtra;
  // Applied after Create has set the sizes; a later CalcButtonSize would drop the extra again.
  m_sizeButton = {m_sizeButton.cx + extra, m_sizeButton.cy + extra};
  Relayout();
  const wxSize max = GetMaxSize();
  // GetRight is the last pixel inside, while the rectangle wanted here ends one past it: x 10 and
  // width 80 give 89 + 1 = 90.
  const PlacementRect r = CalcReplacedButtonRect({br.x, br.y, br.GetRight() + 1, br.GetBottom() + 1}, {max.x, max.y});
  m_pWindow->SetSize(r.left, r.top, r.Width(), r.Height());
  return true;
}

bool CreateIconButtonToolBar(std::unique_ptr<CExToolBarCtrl>& slot, const wxBitmap& icon, bool visible,
                             UINT command, wxWindow* parent, int x, int y, UINT anchor, int buttons,
                             bool checkStyle, CExToolTipCtrl* tooltip, const CString& tip) {
  // Must happen while the old window still exists, as the tool is found by window and command.
  if (slot && tooltip && slot->GetWindow()) tooltip->DelTool(slot->GetWindow(), command);
  // Replacing the object destroys the old toolbar together with its window.
  slot = std::make_unique<CExToolBarCtrl>();
  if (!slot->Create(x, y, anchor, buttons, parent, kTbStyleFlat, 0, false)) return false;
  if (!slot->AddButton(icon, command, checkStyle ? kTbStyleCheck : kTbStyleButton, 0)) return false;
  slot->GetWindow()->Refresh();
  slot->GetWindow()->Update();
  if (!visible) slot->HideButton(command, true);
  // Without a usable icon no tip is set, but the call still succeeds.
  if (icon.IsOk()) {
    if (tooltip)
      tooltip->UpdateToolText(slot->GetWindow(), tip, command);
    else
      slot->SetButtonTip(command, tip);
  }
  return true;
}

bool CreateIconButtonToolBar(std::unique_ptr<CExToolBarCtrl>& slot, const wxBitmap& icon, bool visible,
                             UINT command, wxWindow* parent, int x, int y, UINT anchor, int buttons,
                             bool checkStyle, const CString& tip) {
  return CreateIconButtonToolBar(slot, icon, visible, command, parent, x, y, anchor, buttons, checkStyle, nullptr,
                                 tip);
}

bool CreateIconButtonToolBarRes(std::unique_ptr<CExToolBarCtrl>& slot, UINT iconId, bool visible, UINT command,
                                wxWindow* parent, int x, int y, UINT anchor, int buttons, bool checkStyle,
                                CExToolTipCtrl* tooltip, const CString& tip) {
  // The new toolbar is given no metrics of its own, so it is sized by these same ones.
  const int px = CurrentWindowMetrics().m_sizeIcon[0].cx;
  return CreateIconButtonToolBar(slot, GetIconBitmap(iconId, px), visible, command, parent, x, y, anchor, buttons,
                                 checkStyle, tooltip, tip);
}

bool CreateIconButtonToolBarRes(std::unique_ptr<CExToolBarCtrl>& slot, UINT iconId, bool visible, UINT command,
                                wxWindow* parent, int x, int y, UINT anchor, int buttons, bool checkStyle,
                                const CString& tip) {
  return CreateIconButtonToolBarRes(slot, iconId, visible, command, parent, x, y, anchor, buttons, checkStyle,
                                    nullptr, tip);
}

void PutToolBarInForm(CExToolBarCtrl& bar, const char* name, wxWindow* form) {
  wxWindow* w = bar.GetWindow();
  if (!w) return;
  // The final size must be set first, because it is read next and given to the holder.
  bar.ApplyButtonSizes();
  const wxSize size = w->GetSize();
  // Moves the window into the form's placeholder, so GetParent below returns that holder and not
  // the old parent.
  wxXmlResource::Get()->AttachUnknownControl(name, w, form);
  if (wxWindow* holder = w->GetParent()) {
    // The minimum keeps a sizer from making the place smaller than the toolbar.
    holder->SetMinSize(size);
    holder->SetSize(size);
  }
  // The position still dates from the old parent and would shift the toolbar inside its holder.
  w->SetPosition(wxPoint(0, 0));
}
