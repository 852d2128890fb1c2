// CExEdit: the program's text box, on wxStyledTextCtrl. Its rules live in
// CExEditModel (ex_edit.h): this class forwards keys and typed text, feeds
// every change of its control's text (typing, Enter, Tab, an input
// method's text, a replacement from outside) into the model's history
// from the control's modification notices, places and reads the tagged
// clipboard data, runs the find box and shows the "TextEdit" context menu
// (ex_edit_menu.h). The control's own undo and context menu are off.
//
// Text in and out of CExEdit has CR LF line ends whatever the control
// holds; positions are character indexes, full int width. Derived
// controls (the owner-drawn text, the list's cell editor, the history
// combo's edit, the header pane's text) override the virtuals. GUI thread.
#pragma once

#include <wx/stc/stc.h>

#include <functional>
#include <memory>

#include "controls/ex_edit.h"
#include "controls/ex_edit_menu.h"
#include "platform/cstring.h"

class CExEditFindDlg;

// Styles of CExEdit (the exStyle of Create).
constexpr long kExEditMultiLine = 0x1;  // else one line: Enter and line ends refused
constexpr long kExEditReadOnly = 0x2;   // the control refuses typing (menu: no undo, cut, paste)
constexpr long kExEditNoScroll = 0x4;   // no scroll bars

// Notices to the owner: a wxCommandEvent of this type, its id the
// notice's command (kExEditNoticeEditCmd, kExEditNoticePasted,
// kExEditNoticeRelayout), GetExtraLong() its parameter, GetString() the
// pasted text. The edit command and the relayout go to the parent
// (queued); the paste notice to the notify window (at once).
wxDECLARE_EVENT(QEVT_EXEDIT_NOTICE, wxCommandEvent);
constexpr int kExEditNoticeEditCmd = 32849;
constexpr int kExEditNoticePasted = 653;
constexpr int kExEditNoticeRelayout = 575;

class CExEdit : public wxStyledTextCtrl {
 public:
  CExEdit();
  CExEdit(wxWindow* parent, wxWindowID id, long exStyle = kExEditMultiLine, const wxPoint& pos = wxDefaultPosition,
          const wxSize& size = wxDefaultSize);
  ~CExEdit() override;

  // Two-step creation; measures the hit-test tolerance in the font.
  virtual bool Create(wxWindow* parent, wxWindowID id, long exStyle = kExEditMultiLine,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  CExEditModel& Model() { return m_model; }
  const CExEditModel& Model() const { return m_model; }

  // --- settings ---------------------------------------------------------------
  // Asks for the face ("Meiryo UI" falls back to the system's UI font) and
  // measures "W" in it.
  void SetFontAndMeasure(const wxFont& font);
  int GetCharWidth() const { return m_cxChar; }
  void SetClipboardTag(const CString& tag) { m_model.SetClipboardTag(tag); }
  void SetPasteMode(const CString& tag, int mode) { m_model.SetPasteMode(tag, mode); }
  void SetPasteDefault(int mode) { m_model.SetPasteDefault(mode); }
  void SetReadOnlyEx(bool on) { m_model.SetReadOnlyEx(on); }
  // The control refuses typing (the edit's read-only style).
  void SetReadOnlyStyle(bool on);
  bool IsReadOnlyStyle() const { return m_bReadOnlyStyle; }
  // The window that gets the paste notice (not owned; null: none).
  void SetNotifyWindow(wxWindow* window) { m_pNotifyWnd = window; }
  void RemoveEscape(const CString& text) { m_model.RemoveEscape(text); }
  CString EscapeText(const CString& text, bool keepLineBreaks) const {
    return m_model.EscapeText(text, keepLineBreaks);
  }
  // What the context menu reads (none owned; null: none).
  void SetMailSource(IExEditMailSource* source) { m_pMailWnd = source; }
  void SetHtmlView(IExEditHtmlView* view) { m_pHtmlView = view; }
  void SetOwnerWnd(wxWindow* owner) { m_pOwnerWnd = owner; }
  wxWindow* GetOwnerWnd() const { return m_pOwnerWnd; }
  void SetListOp(std::function<void()> op) { m_model.m_fnListOp = std::move(op); }
  void SetLink(const CString& link) { m_model.m_strLink = link; }

  // --- text (CR LF line ends) -----------------------------------------------
  CString GetWindowText() const;
  // Replaces the whole text; a shown control records it (undo swaps back).
  void SetWindowText(const CString& text);
  // Fills the control anew and empties the history (a history that does
  // not know a change could not be replayed over it).
  void SetTextUnrecorded(const CString& text);
  // The selection replaced by text, recorded as one entry.
  void ReplaceSel(const CString& text);

  // --- history ---------------------------------------------------------------
  bool CanUndo() const override { return m_model.CanUndo(); }
  bool CanRedo() const override { return m_model.CanRedo(); }
  void Undo() override { UndoStep(); }
  void Redo() override { RedoStep(); }
  // One step; false when there was nothing to undo or redo.
  bool UndoStep();
  bool RedoStep();
  void ClearUndo() { m_model.ClearUndo(); }
  void EmptyUndoBuffer() override { m_model.ClearUndo(); }

  // --- selection and hit tests -------------------------------------------------
  virtual CString GetSelText() const;
  void SelectAll() override;
  // Selects the line under the point (screen coordinates), without its
  // line break.
  virtual void SelectLineAt(const wxPoint& screenPoint);
  // The mail field the selection or the point under the pointer belongs
  // to, or kSpamFieldKindNone (the plain edit's answer).
  virtual int GetSpamFieldKind() { return kSpamFieldKindNone; }
  bool IsSelEmpty() const;
  int GetSelStart() const;
  int GetSelEnd() const;
  // Selects start to end (start == end: the caret) and shows the caret.
  void SetSel(int start, int end);
  int GetTextChars() const;
  // The character at the point (client coordinates): its line and index;
  // false when no character lies within the width of "W" of it.
  bool HitTestChar(const wxPoint& clientPoint, int& line, int& index) const;

  // --- find ----------------------------------------------------------------------
  void OpenFindDialog();
  bool FindNext();
  bool FindPrev();
  // True when a box was open and is now closed.
  bool CloseFindDialog();
  bool IsFindDialogOpen() const { return m_pFindDlg != nullptr; }
  CExEditFindDlg* GetFindDialog() const { return m_pFindDlg; }

  // --- clipboard -------------------------------------------------------------------
  // Copies the selection (cut: and deletes it, recorded) as text with the
  // tag in the private format.
  void CopyToClipboard(bool cut);
  void PasteFromClipboard();
  void Copy() override { CopyToClipboard(false); }
  void Cut() override;
  void Paste() override;

  // --- context menu ----------------------------------------------------------------
  // The facts of this moment (the menu's state table reads them).
  CExEditMenuFacts GetMenuFacts();
  // Builds the "TextEdit" menu for this moment, shows it at the screen
  // point and carries out the chosen command.
  void ShowContextMenu(const wxPoint& screenPoint);
  // The "TextEdit" menu model set for this moment (what ShowContextMenu
  // shows); owned by the program's menus or the edit's own copy.
  CIconPopupMenu* PrepareContextMenu();
  // Carries out a command of the menu, as if chosen at the screen point.
  void RunMenuCommand(UINT command, const wxPoint& screenPoint);

  // --- marks for derived controls (character ranges) ------------------------------
  // An indicator's range filled or cleared; indicators 8 and up are free.
  void FillIndicator(int indicator, int start, int end);
  void ClearIndicator(int indicator);
  // Whether the indicator covers the character at index, and the run of
  // it there (a link's text range for the hover).
  bool GetIndicatorRange(int indicator, int index, int& start, int& end) const;
  // The character index under a client point, -1 when none is near.
  int IndexAtPoint(const wxPoint& clientPoint) const;
  // Tabs and line ends shown as glyphs.
  void ShowSpecialChars(bool on);

  // Character index <-> the control's position.
  int PosFromIndex(int index) const;
  int IndexFromPos(int pos) const;

 protected:
  // The control as the history's text (its replays are not recorded).
  IExEditText& Text();

  virtual void OnKeyDown(wxKeyEvent& event);
  virtual void OnChar(wxKeyEvent& event);
  virtual void OnRightUp(wxMouseEvent& event);
  virtual void OnLeftDClick(wxMouseEvent& event);

 private:
  void Init();
  void OnModified(wxStyledTextEvent& event);
  void OnUpdateUi(wxStyledTextEvent& event);
  void OnFindRequest(const CString& text, bool down);
  void OnFindClose();
  void OnContextMenuKey(wxContextMenuEvent& event);
  void EndActionLater();
  void PostNotice(int notice, long param);

  class CText;
  friend class CText;
  CExEditModel m_model;
  std::unique_ptr<CText> m_pText;
  long m_exStyle = kExEditMultiLine;
  bool m_bReadOnlyStyle = false;
  int m_cxChar = 8;
  wxWindow* m_pNotifyWnd = nullptr;
  wxWindow* m_pOwnerWnd = nullptr;
  IExEditMailSource* m_pMailWnd = nullptr;
  IExEditHtmlView* m_pHtmlView = nullptr;
  CExEditFindDlg* m_pFindDlg = nullptr;
  // The deletion announced before it happens (the control does not say
  // afterwards what it deleted).
  int m_nDeletePos = 0;
  CString m_strDeleteText;
  bool m_bEndPending = false;
  int m_nReplayDepth = 0;
};
