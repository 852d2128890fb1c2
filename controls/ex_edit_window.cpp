/*
 * Joins a Scintilla text control to the edit's own model, which holds the undo history, the find
 * state and the menu settings. Outside this control positions are character indexes, inside they
 * are byte positions, and PosFromIndex and IndexFromPos convert at the border. User changes reach
 * the history through OnModified, grouped into actions that a key or character opens and the next
 * turn of the event loop closes. Replacements through CText raise m_nReplayDepth so that
 * OnModified ignores them. Menu commands are decided by free functions from a set of facts and
 * carried out here, with requests to the rest of the program going to the host.
 */
#include "controls/ex_edit_window.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/fontenum.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "controls/ex_edit_find_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/wx_text.h"
#include "mailmodel/mail_info.h"

wxDEFINE_EVENT(QEVT_EXEDIT_NOTICE, wxCommandEvent);

namespace {

const wxDataFormat& ClipTagFormat() {
  static const wxDataFormat format{wxString(kExEditClipFormatName)};
  return format;
}

// The tag as the private format holds it: UTF-16, zero-terminated.
std::u16string TagBytes(const CString& tag) {
  std::u16string out;
  for (wchar_t c : tag.str()) {
    if (c >= 0x10000) {
      const char32_t v = static_cast<char32_t>(c) - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  out += u'\0';
  return out;
}

// Reads up to the first zero unit or the end of the data, whichever comes first, so data without a
// terminator does not run over. An odd last byte is ignored.
CString TagFromBytes(const void* data, size_t size) {
  const auto* p = static_cast<const char16_t*>(data);
  const size_t n = size / 2;
  std::wstring out;
  for (size_t i = 0; i < n && p[i]; ++i) out += static_cast<wchar_t>(p[i]);
  return CString(out);
}

// The program's own menus when no host gives them.
CIconMenu& OwnMenus() {
  static std::unique_ptr<CIconMenu> menus = [] {
    auto m = LoadContextMenus();
    SetMenuIcons(*m, 0, false);
    return m;
  }();
  return *menus;
}

wxFont DefaultEditFont() {
  if (wxFontEnumerator::IsValidFacename("Meiryo UI")) return wxFont(wxFontInfo(9).FaceName("Meiryo UI"));
  wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  f.SetPointSize(9);
  return f;
}

// Turns the toolkit's key code into the code ExEditKeyAction works with. Letters come out in upper
// case, the keypad's Enter, Delete and Insert count as the main keys, and any key not listed gives
// 0.
int KeyOf(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if (code >= 'A' && code <= 'Z') return code;
  switch (code) {
    case WXK_BACK: return kExKeyBack;
    case WXK_TAB: return kExKeyTab;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return kExKeyReturn;
    case WXK_ESCAPE: return kExKeyEscape;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return kExKeyDelete;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return kExKeyInsert;
    case WXK_F3: return kExKeyF3;
    default: return 0;
  }
}

}  // namespace

// The control as the history's text: changes through it are the
// history's own and are not recorded again.
class CExEdit::CText : public IExEditText {
 public:
  explicit CText(CExEdit& edit) : m_edit(edit) {}
  CString GetText() const override { return m_edit.GetWindowText(); }
  int GetTextLength() const override { return m_edit.GetTextChars(); }
  void GetSel(int& start, int& end) const override {
    start = m_edit.GetSelStart();
    end = m_edit.GetSelEnd();
  }
  void SetSel(int start, int end) override { m_edit.SetSel(start, end); }
  // The end is clamped to start..n after the start, so a reversed range becomes an insertion: with
  // 5 characters, 4 to 2 inserts at 4.
  void ReplaceRange(int start, int end, const CString& text) override {
    const int n = m_edit.GetTextChars();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    // The control reports a modification while ReplaceTarget is still running, so the depth has to
    // be up around the call for OnModified to skip it.
    ++m_edit.m_nReplayDepth;
    // Scintilla refuses changes by the program as well when it is read-only, so the state is
    // lifted for the replacement and put back. Callers that must respect read-only therefore have
    // to check it themselves.
    const bool ro = m_edit.GetReadOnly();
    if (ro) m_edit.SetReadOnly(false);
    m_edit.SetTargetStart(m_edit.PosFromIndex(start));
    m_edit.SetTargetEnd(m_edit.PosFromIndex(end));
    m_edit.ReplaceTarget(ToWx(text));
    if (ro) m_edit.SetReadOnly(true);
    --m_edit.m_nReplayDepth;
  }

 private:
  CExEdit& m_edit;
};

// Leaves the window uncreated; Create has to follow before any text or selection call.
CExEdit::CExEdit() : m_pText(std::make_unique<CText>(*this)) {}

CExEdit::CExEdit(wxWindow* parent, wxWindowID id, long exStyle, const wxPoint& pos, const wxSize& size)
    : m_pText(std::make_unique<CText>(*this)) {
  Create(parent, id, exStyle, pos, size);
}

// The find box calls back into this edit through captured pointers, so it has to go before the
// edit does.
CExEdit::~CExEdit() { CloseFindDialog(); }

IExEditText& CExEdit::Text() { return *m_pText; }

bool CExEdit::Create(wxWindow* parent, wxWindowID id, long exStyle, const wxPoint& pos, const wxSize& size) {
  long style = wxBORDER_THEME;
  // On failure Init does not run, so no style is stored and no handler is bound.
  if (!wxStyledTextCtrl::Create(parent, id, pos, size, style, "CExEdit")) return false;
  m_exStyle = exStyle;
  Init();
  return true;
}

void CExEdit::Init() {
  // Our own history and menu stand in for the control's.
  SetUndoCollection(false);
  wxStyledTextCtrl::EmptyUndoBuffer();
  UsePopUp(wxSTC_POPUP_NEVER);
  SetEOLMode(wxSTC_EOL_CRLF);
  // The two "before" notices are needed as well as the two "after" ones: OnModified reads the old
  // selection and the text about to vanish from them.
  SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT | wxSTC_MOD_BEFOREINSERT | wxSTC_MOD_BEFOREDELETE);
  for (int m = 0; m < 5; ++m) SetMarginWidth(m, 0);
  SetMarginLeft(2);
  SetMarginRight(2);
  // Tab inserts a tab character and Backspace removes one character, instead of both changing the
  // line's indentation.
  SetUseTabs(true);
  SetTabIndents(false);
  SetBackSpaceUnIndents(false);
  // The width starts at 1 and tracking widens it to the longest line displayed. Scintilla's large
  // default would let short text scroll sideways.
  SetScrollWidthTracking(true);
  SetScrollWidth(1);
  const bool multi = (m_exStyle & kExEditMultiLine) != 0;
  if (multi) SetWrapMode(wxSTC_WRAP_WORD);
  if (!multi || (m_exStyle & kExEditNoScroll)) {
    SetUseHorizontalScrollBar(false);
    SetUseVerticalScrollBar(false);
  }
  // The keys the control would answer with its own undo and clipboard.
  CmdKeyClear('Z', wxSTC_KEYMOD_CTRL);
  CmdKeyClear('Y', wxSTC_KEYMOD_CTRL);
  CmdKeyClear('Z', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT);
  CmdKeyClear(wxSTC_KEY_BACK, wxSTC_KEYMOD_ALT);
  CmdKeyClear(wxSTC_KEY_BACK, wxSTC_KEYMOD_ALT | wxSTC_KEYMOD_SHIFT);
  SetFontAndMeasure(DefaultEditFont());
  if (m_exStyle & kExEditReadOnly) SetReadOnlyStyle(true);

  Bind(wxEVT_KEY_DOWN, &CExEdit::OnKeyDown, this);
  Bind(wxEVT_CHAR, &CExEdit::OnChar, this);
  Bind(wxEVT_RIGHT_UP, &CExEdit::OnRightUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CExEdit::OnLeftDClick, this);
  Bind(wxEVT_CONTEXT_MENU, &CExEdit::OnContextMenuKey, this);
  Bind(wxEVT_STC_MODIFIED, &CExEdit::OnModified, this);
  Bind(wxEVT_STC_UPDATEUI, &CExEdit::OnUpdateUi, this);
}

// StyleClearAll copies the default style to all the others, so the font and the fractional size
// must be set before it. A size of 9.5 points is passed as 950. The width of "W" is kept for
// HitTestChar and is at least 1.
void CExEdit::SetFontAndMeasure(const wxFont& font) {
  StyleSetFont(wxSTC_STYLE_DEFAULT, font);
  // The style takes whole points from a font: a size of 9.5 points would
  // draw at 10. Its size in hundredths keeps the half.
  StyleSetSizeFractional(wxSTC_STYLE_DEFAULT, static_cast<int>(std::lround(font.GetFractionalPointSize() * 100)));
  StyleClearAll();
  m_cxChar = std::max(1, TextWidth(wxSTC_STYLE_DEFAULT, "W"));
}

void CExEdit::SetReadOnlyStyle(bool on) {
  m_bReadOnlyStyle = on;
  SetReadOnly(on);
}

// --- positions -----------------------------------------------------------------------

int CExEdit::PosFromIndex(int index) const {
  auto* self = const_cast<CExEdit*>(this);
  if (index <= 0) return 0;
  const int bytes = self->wxStyledTextCtrl::GetTextLength();
  const int pos = self->PositionRelative(0, index);
  // Past the end the control answers 0.
  return pos == 0 ? bytes : std::min(pos, bytes);
}

// The reverse of PosFromIndex: counts the characters before the byte position, so position 2 in
// "éb" is index 1.
int CExEdit::IndexFromPos(int pos) const {
  if (pos <= 0) return 0;
  return const_cast<CExEdit*>(this)->CountCharacters(0, pos);
}

int CExEdit::GetTextChars() const {
  auto* self = const_cast<CExEdit*>(this);
  return IndexFromPos(self->wxStyledTextCtrl::GetTextLength());
}

int CExEdit::GetSelStart() const { return IndexFromPos(const_cast<CExEdit*>(this)->GetSelectionStart()); }
int CExEdit::GetSelEnd() const { return IndexFromPos(const_cast<CExEdit*>(this)->GetSelectionEnd()); }

bool CExEdit::IsSelEmpty() const {
  auto* self = const_cast<CExEdit*>(this);
  return self->GetSelectionStart() == self->GetSelectionEnd();
}

// The end becomes the caret, so a long selection scrolls its end into view.
void CExEdit::SetSel(int start, int end) {
  wxStyledTextCtrl::SetSelection(PosFromIndex(start), PosFromIndex(end));
  EnsureCaretVisible();
}

// --- text ----------------------------------------------------------------------------

CString CExEdit::GetWindowText() const { return FromWx(wxStyledTextCtrl::GetText()); }

// A text set while the edit is not on screen is a fresh start: it is not recorded and the history
// is emptied. On a visible edit the replacement becomes one undo step.
void CExEdit::SetWindowText(const CString& text) {
  const CString value = ToCrLfLineEnds(text);
  if (!IsShownOnScreen()) {
    SetTextUnrecorded(value);
    return;
  }
  // Must come before the replacement, since it needs the former text. The replacement goes through
  // CText, so OnModified does not record the same change a second time.
  m_model.RecordSetText(GetWindowText());
  m_pText->ReplaceRange(0, GetTextChars(), value);
  SetSel(0, 0);
}

void CExEdit::SetTextUnrecorded(const CString& text) {
  m_pText->ReplaceRange(0, GetTextChars(), ToCrLfLineEnds(text));
  m_model.ClearUndo();
  SetSel(0, 0);
}

// The replacement is recorded as one action: the control reports its deletion and insertion before
// ReplaceSelection returns, so both fall between BeginAction and EndAction. It works on a
// read-only control too, so callers check that state first.
void CExEdit::ReplaceSel(const CString& text) {
  m_model.BeginAction();
  const bool ro = GetReadOnly();
  if (ro) SetReadOnly(false);
  ReplaceSelection(ToWx(ToCrLfLineEnds(text)));
  if (ro) SetReadOnly(true);
  m_model.EndAction();
  EnsureCaretVisible();
}

CString CExEdit::GetSelText() const {
  auto* self = const_cast<CExEdit*>(this);
  return FromWx(self->GetTextRange(self->GetSelectionStart(), self->GetSelectionEnd()));
}

void CExEdit::SelectAll() { SetSel(0, GetTextChars()); }

// Takes the whole line of the text, including rows it is wrapped onto, without its line-end
// characters.
void CExEdit::SelectLineAt(const wxPoint& screenPoint) {
  const wxPoint p = ScreenToClient(screenPoint);
  const int pos = PositionFromPoint(p);
  const int line = LineFromPosition(pos);
  wxStyledTextCtrl::SetSelection(PositionFromLine(line), GetLineEndPosition(line));
}

// False when no character is near the point, or when the nearest position is more than one "W"
// away sideways. In the second case line and index have already been set, so callers should use
// them only on true.
bool CExEdit::HitTestChar(const wxPoint& clientPoint, int& line, int& index) const {
  auto* self = const_cast<CExEdit*>(this);
  const int pos = self->PositionFromPointClose(clientPoint.x, clientPoint.y);
  if (pos < 0) return false;
  line = self->LineFromPosition(pos);
  index = IndexFromPos(pos);
  return std::abs(self->PointFromPosition(pos).x - clientPoint.x) <= m_cxChar;
}

// --- history -------------------------------------------------------------------------

bool CExEdit::UndoStep() {
  // Cancels the pending end of an action: the call already queued finds the flag cleared and
  // returns without touching the model.
  m_bEndPending = false;
  return m_model.Undo(*m_pText);
}

bool CExEdit::RedoStep() {
  m_bEndPending = false;
  return m_model.Redo(*m_pText);
}

void CExEdit::EndActionLater() {
  // One queued call is enough; changes made before it runs share the same action.
  if (m_bEndPending) return;
  m_bEndPending = true;
  // The control makes its change after our handler returns: the action
  // ends on the next turn of the loop, with every change of it in.
  CallAfter([this] {
    if (!m_bEndPending) return;
    m_bEndPending = false;
    m_model.EndAction();
  });
}

void CExEdit::OnModified(wxStyledTextEvent& event) {
  event.Skip();
  // Changes made through CText, such as a replay or a whole-text replacement, must not become new
  // entries.
  if (m_nReplayDepth > 0 || m_model.IsReplaying()) return;
  const int type = event.GetModificationType();
  if (type & (wxSTC_MOD_BEFOREINSERT | wxSTC_MOD_BEFOREDELETE)) {
    // A change that no key or character announced still needs an action around it, so one is
    // opened here and closed on the next turn of the loop.
    if (!m_model.IsInAction()) {
      m_model.BeginAction();
      EndActionLater();
    }
    m_model.OnBeforeChange(GetSelStart(), GetSelEnd());
    if (type & wxSTC_MOD_BEFOREDELETE) {
      const int pos = event.GetPosition();
      // The text is copied while it is still in the control. The DELETETEXT notice that follows
      // uses this saved position and text, so the two notices have to come as a pair.
      m_nDeletePos = IndexFromPos(pos);
      m_strDeleteText = FromWx(GetTextRange(pos, pos + event.GetLength()));
    }
  }
  if (type & wxSTC_MOD_INSERTTEXT) m_model.OnInserted(IndexFromPos(event.GetPosition()), FromWx(event.GetText()));
  if (type & wxSTC_MOD_DELETETEXT) {
    m_model.OnDeleted(m_nDeletePos, m_strDeleteText);
    m_strDeleteText.Empty();
  }
}

void CExEdit::OnUpdateUi(wxStyledTextEvent& event) {
  event.Skip();
  if (event.GetUpdated() & wxSTC_UPDATE_V_SCROLL) PostNotice(kExEditNoticeRelayout, 0);
}

// The notice is queued, so the parent handles it after the current handler has returned. The
// notice number travels as the event's id and param as its extra long. wxQueueEvent takes
// ownership of the event, and without a parent nothing is sent.
void CExEdit::PostNotice(int notice, long param) {
  wxWindow* parent = GetParent();
  if (!parent) return;
  auto* ev = new wxCommandEvent(QEVT_EXEDIT_NOTICE, notice);
  ev->SetExtraLong(param);
  ev->SetEventObject(this);
  wxQueueEvent(parent->GetEventHandler(), ev);
}

// --- input -----------------------------------------------------------------------------

void CExEdit::OnKeyDown(wxKeyEvent& event) {
  const int key = KeyOf(event);
  const bool ctrl = event.RawControlDown() || event.ControlDown();
  const bool shift = event.ShiftDown();
  switch (ExEditKeyAction(key, ctrl, shift, m_model.IsReadOnlyEx(), m_pFindDlg != nullptr)) {
    case EExEditKey::Default:
      if (key == kExKeyTab && (!(m_exStyle & kExEditMultiLine) || ctrl)) {
        // One line takes no tab: the key moves on, as in a dialog.
        Navigate(shift ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
      }
      if (key == kExKeyReturn && !(m_exStyle & kExEditMultiLine)) {
        // A one-line edit reports Return as wxEVT_TEXT_ENTER, as a plain text field does, and
        // inserts nothing.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, GetId());
        enter.SetEventObject(this);
        ProcessWindowEvent(enter);
        return;
      }
      // The control changes the text only after Skip lets the key through, so the action is opened
      // now and left open until the next turn of the loop.
      m_model.BeginAction();
      EndActionLater();
      event.Skip();
      return;
    case EExEditKey::Consumed: return;
    case EExEditKey::SelectAll: SelectAll(); return;
    case EExEditKey::Copy: CopyToClipboard(false); return;
    case EExEditKey::Cut: CopyToClipboard(true); return;
    case EExEditKey::Paste: PasteFromClipboard(); return;
    case EExEditKey::Undo: UndoStep(); return;
    case EExEditKey::Redo: RedoStep(); return;
    case EExEditKey::OpenFind: OpenFindDialog(); return;
    case EExEditKey::FindNext: FindNext(); return;
    case EExEditKey::FindPrev: FindPrev(); return;
    case EExEditKey::DeleteWordRight:
      // The deletion is handed m_pText, whose ReplaceRange lifts read-only, so the state has to be
      // tested here.
      if (!GetReadOnly()) m_model.DeleteWordRight(*m_pText);
      return;
    case EExEditKey::CloseFind: CloseFindDialog(); return;
  }
}

void CExEdit::OnChar(wxKeyEvent& event) {
  const wxChar c = event.GetUnicodeKey();
  const bool ctrl = event.RawControlDown() || event.ControlDown();
  if (ExEditSwallowsChar(static_cast<wchar_t>(c), ctrl)) return;
  // A one-line edit must not receive a line end as a character either.
  if ((c == '\r' || c == '\n') && !(m_exStyle & kExEditMultiLine)) return;
  // A key's character joins the action its key opened; characters that
  // come without a key (an input method's result) make one action.
  if (!m_model.IsInAction()) {
    m_model.BeginAction();
    EndActionLater();
  }
  event.Skip();
}

void CExEdit::OnRightUp(wxMouseEvent& event) { ShowContextMenu(ClientToScreen(event.GetPosition())); }

void CExEdit::OnContextMenuKey(wxContextMenuEvent& event) {
  wxPoint p = event.GetPosition();
  // A menu opened from the keyboard carries no mouse position, so it is placed at the caret.
  if (p == wxDefaultPosition) p = ClientToScreen(PointFromPosition(GetCurrentPos()));
  ShowContextMenu(p);
}

void CExEdit::OnLeftDClick(wxMouseEvent& event) {
  // The notice is only queued; Skip then lets the control do its usual double-click selection.
  if (m_model.m_bDblClkEditCmd) PostNotice(kExEditNoticeEditCmd, static_cast<long>(m_model.m_lEditCmdParam));
  event.Skip();
}

// --- clipboard ---------------------------------------------------------------------

void CExEdit::CopyToClipboard(bool cut) {
  // Has to be read before the cut, which removes the selection.
  const CString text = GetSelText();
  if (cut && !IsSelEmpty() && !GetReadOnly()) ReplaceSel(CString());
  wxClipboardLocker lock;
  if (!lock) return;
  auto* data = new wxDataObjectComposite;
  data->Add(new wxTextDataObject(ToWx(text)), true);
  auto* tag = new wxCustomDataObject(ClipTagFormat());
  const std::u16string bytes = TagBytes(m_model.GetClipboardTag());
  // The size is in bytes and includes the terminating zero.
  tag->SetData(bytes.size() * sizeof(char16_t), bytes.data());
  data->Add(tag);
  // The clipboard takes ownership of the composite, which in turn owns the two objects added to
  // it, so nothing is deleted here.
  wxTheClipboard->SetData(data);
}

void CExEdit::Cut() {
  // Guards the menu's path. For the key, the same read-only-ex state is handed to ExEditKeyAction
  // instead.
  if (!m_model.IsReadOnlyEx()) CopyToClipboard(true);
}

void CExEdit::Paste() {
  if (!m_model.IsReadOnlyEx()) PasteFromClipboard();
}

void CExEdit::PasteFromClipboard() {
  if (GetReadOnly()) return;
  CString text;
  CString tag;
  bool hasTag = false;
  {
    wxClipboardLocker lock;
    if (!lock) return;
    if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) return;
    wxTextDataObject plain;
    if (!wxTheClipboard->GetData(plain)) return;
    text = FromWx(plain.GetText());
    if (wxTheClipboard->IsSupported(ClipTagFormat())) {
      wxCustomDataObject custom(ClipTagFormat());
      if (wxTheClipboard->GetData(custom)) {
        tag = TagFromBytes(custom.GetData(), custom.GetSize());
        hasTag = true;
      }
    }
  }
  // A null tag says the clipboard carried none, which differs from an empty tag. The last argument
  // is true for a one-line edit.
  text = m_model.PrepareClipboardText(text, hasTag ? &tag : nullptr, !(m_exStyle & kExEditMultiLine));
  ReplaceSel(text);
  if (m_pNotifyWnd) {
    wxCommandEvent ev(QEVT_EXEDIT_NOTICE, kExEditNoticePasted);
    ev.SetString(ToWx(text));
    ev.SetEventObject(this);
    // Unlike PostNotice, this runs the listener at once, after the insertion. It receives the
    // prepared text, not the raw clipboard text.
    m_pNotifyWnd->GetEventHandler()->ProcessEvent(ev);
  }
}

// --- find ------------------------------------------------------------------------------

void CExEdit::OpenFindDialog() {
  if (m_pFindDlg) return;
  m_model.m_bFindActive = true;
  m_pFindDlg = new CExEditFindDlg(
      this, m_model.GetFindText(), [this](const CString& text, bool down) { OnFindRequest(text, down); },
      [this] { CallAfter([this] { OnFindClose(); }); });
  // Without its form the box is given up and the find state goes back to inactive, so a later call
  // can try again.
  if (!m_pFindDlg->IsFormLoaded()) {
    m_pFindDlg->Destroy();
    m_pFindDlg = nullptr;
    m_model.m_bFindActive = false;
    return;
  }
  // Beside the edit, vertically centred on it; on its left when the work
  // area has no room on its right.
  const wxRect edit = GetScreenRect();
  const wxSize size = m_pFindDlg->GetSize();
  const int d = wxDisplay::GetFromWindow(this);
  const wxRect work = wxDisplay(d == wxNOT_FOUND ? 0u : static_cast<unsigned>(d)).GetClientArea();
  wxPoint at(edit.GetRight() + 1, edit.GetTop() + (edit.GetHeight() - size.y) / 2);
  // With the edit from 200 to 800, a box 300 wide and a work area from 0 to 1000, 801 + 300 is
  // past the right edge. The left place is 200 - 300 = -100, which the next line brings to 0.
  if (at.x + size.x > work.GetRight()) at.x = edit.GetLeft() - size.x;
  at.x = std::max(at.x, work.GetLeft());
  // The upper bound is raised to at least the top, because std::clamp needs its bounds in order. A
  // box taller than the work area then sits at its top.
  at.y = std::clamp(at.y, work.GetTop(), std::max(work.GetTop(), work.GetBottom() - size.y));
  m_pFindDlg->Move(at);
  m_pFindDlg->Show();
  // The keyboard goes to the box, also where no window manager gives it.
  m_pFindDlg->Raise();
}

bool CExEdit::FindNext() {
  const CExEditFindResult r = m_model.FindNext(*m_pText);
  // The bell follows the failed flag and the return value follows found; the two are separate
  // results of the model.
  if (r.failed) wxBell();
  return r.found;
}

bool CExEdit::FindPrev() {
  const CExEditFindResult r = m_model.FindPrev(*m_pText);
  if (r.failed) wxBell();
  return r.found;
}

// Forgets the pointer as soon as the box is told to go, so a second call returns false and
// OpenFindDialog can make a new one.
bool CExEdit::CloseFindDialog() {
  if (!m_pFindDlg) return false;
  m_pFindDlg->Destroy();
  m_pFindDlg = nullptr;
  return true;
}

void CExEdit::OnFindRequest(const CString& text, bool down) {
  m_model.SetFindText(text);
  if (down)
    FindNext();
  else
    FindPrev();
}

void CExEdit::OnFindClose() {
  // The box may already have been closed by a key before this queued call runs; the focus is then
  // left alone.
  if (!CloseFindDialog()) return;
  SetFocus();
  m_model.m_bFindActive = false;
}

// --- context menu ----------------------------------------------------------------------

CExEditMenuFacts CExEdit::GetMenuFacts() {
  IExEditHost& host = GetExEditHost();
  CExEditMenuFacts f;
  CMailInfo* mail = m_pMailWnd ? m_pMailWnd->GetShownMail() : nullptr;
  f.hasMail = mail != nullptr;
  if (mail) f.senderName = mail->GetSenderName();
  // A known kind is stored in the model and kept; when none can be determined now, the last stored
  // one is used. Reading the facts can therefore change the model.
  const int kind = GetSpamFieldKind();
  if (kind != kSpamFieldKindNone) m_model.m_nSpamFieldKind = kind;
  f.spamFieldKind = m_model.m_nSpamFieldKind;
  f.hasHtmlView = m_pHtmlView != nullptr;
  f.showEditCmd = m_model.m_bShowEditCmd;
  f.link = m_model.m_strLink;
  f.hasListOp = static_cast<bool>(m_model.m_fnListOp);
  f.readOnly = GetReadOnly();
  f.excluded = !f.link.IsEmpty() && host.IsBodyUrlExcluded(f.link);
  f.busy = host.IsAccessBusy();
  f.spamEntryDialogOpen = host.IsSpamEntryDialogOpen();
  f.selectionEmpty = IsSelEmpty();
  f.canUndo = CanUndo();
  f.canRedo = CanRedo();
  // The clipboard stays open only until this method returns. If it cannot be opened, the menu is
  // told that there is no text to paste.
  wxClipboardLocker lock;
  f.clipboardHasText = !!lock && (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT));
  return f;
}

// Returns the popup set up for the present state, or null when the menus hold no "TextEdit". The
// popup belongs to the menu set, not to the caller.
CIconPopupMenu* CExEdit::PrepareContextMenu() {
  CIconMenu* menus = GetExEditHost().GetContextMenus();
  CIconPopupMenu* popup = (menus ? *menus : OwnMenus()).GetSubMenu(L"TextEdit");
  if (!popup) return nullptr;
  ApplyExEditMenuState(*popup, GetMenuFacts());
  return popup;
}

void CExEdit::ShowContextMenu(const wxPoint& screenPoint) {
  CIconPopupMenu* popup = PrepareContextMenu();
  if (!popup) return;
  m_model.m_bMenuShown = true;
  // The wx menu is a throwaway copy built from the popup for this showing. The call below it waits
  // until the user chooses or dismisses the menu.
  std::unique_ptr<wxMenu> menu(BuildWxMenu(*popup, 16));
  const int id = GetPopupMenuSelectionFromUser(*menu, ScreenToClient(screenPoint));
  if (id == wxID_NONE) return;
  RunMenuCommand(CommandFromWxMenuId(id), screenPoint);
}

void CExEdit::RunMenuCommand(UINT command, const wxPoint& screenPoint) {
  using K = CExEditMenuAction::Kind;
  // The facts and the mail are read again here, after the menu has closed, so the command acts on
  // the state of this moment and not on the one the menu was drawn from.
  const CExEditMenuFacts facts = GetMenuFacts();
  CMailInfo* mail = m_pMailWnd ? m_pMailWnd->GetShownMail() : nullptr;
  const CString escapedLink = facts.link.IsEmpty() ? CString() : m_model.EscapeText(facts.link, false);
  const CExEditMenuAction a = ExEditMenuAction(command, facts, mail, escapedLink, GetSelText());
  IExEditHost& host = GetExEditHost();
  switch (a.kind) {
    case K::None: break;
    case K::AddToSpam:
      // When the arrived-mail list is not open, the request is dropped.
      if (host.IsArrivalListOpen()) host.AddToSpamList(a.request);
      break;
    case K::OpenUrl: host.OpenUrl(a.text); break;
    case K::CopyLink: {
      wxClipboardLocker lock;
      if (!!lock) wxTheClipboard->SetData(new wxTextDataObject(ToWx(a.text)));
      break;
    }
    case K::ViewSource:
      if (m_pHtmlView) m_pHtmlView->ViewSource();
      break;
    case K::PostEditCmd: PostNotice(kExEditNoticeEditCmd, static_cast<long>(m_model.m_lEditCmdParam)); break;
    // Uses the point where the menu was opened, not where the mouse is after the choice.
    case K::SelectLine: SelectLineAt(screenPoint); break;
    case K::ListOp:
      if (m_model.m_fnListOp) m_model.m_fnListOp();
      break;
    case K::Copy: CopyToClipboard(false); break;
    case K::Cut: Cut(); break;
    case K::Find: OpenFindDialog(); break;
    case K::Paste: Paste(); break;
    case K::SelectAll: SelectAll(); break;
    case K::Undo:
      // The history replays through CText, which writes even to a read-only control, so the
      // refusal has to happen here.
      if (!m_model.IsReadOnlyEx()) UndoStep();
      break;
    case K::Redo:
      if (!m_model.IsReadOnlyEx()) RedoStep();
      break;
  }
}

// --- marks ------------------------------------------------------------------------------

void CExEdit::FillIndicator(int indicator, int start, int end) {
  SetIndicatorCurrent(indicator);
  const int from = PosFromIndex(start);
  IndicatorFillRange(from, PosFromIndex(end) - from);
}

void CExEdit::ClearIndicator(int indicator) {
  SetIndicatorCurrent(indicator);
  IndicatorClearRange(0, wxStyledTextCtrl::GetTextLength());
}

// Finds the whole marked run around a character and gives its ends as indexes. When it returns
// false because the mark is absent there, start and end are left untouched.
bool CExEdit::GetIndicatorRange(int indicator, int index, int& start, int& end) const {
  auto* self = const_cast<CExEdit*>(this);
  const int pos = PosFromIndex(index);
  if (!self->IndicatorValueAt(indicator, pos)) return false;
  start = IndexFromPos(self->IndicatorStart(indicator, pos));
  end = IndexFromPos(self->IndicatorEnd(indicator, pos));
  return start < end;
}

// Gives -1 when no character is close to the point, so empty space beside or below the text does
// not count as a hit.
int CExEdit::IndexAtPoint(const wxPoint& clientPoint) const {
  const int pos = const_cast<CExEdit*>(this)->PositionFromPointClose(clientPoint.x, clientPoint.y);
  return pos < 0 ? -1 : IndexFromPos(pos);
}

void CExEdit::ShowSpecialChars(bool on) {
  SetViewWhiteSpace(on ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE);
  SetViewEOL(on);
}
