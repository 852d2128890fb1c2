// The rules of the text edit dialog (text_edit_dlg_window.h): the eleven
// editor kinds and the settings each one keeps, the escapes of invisible
// characters, the "\n" escapes of line breaks, and the dialog's state:
// whether the text changed since it was given (so that closing asks
// first), the removal and restore of invisible characters, the mode
// buttons, the lines on OK and the caret line of the status bar. No
// toolkit here; GUI thread (the dialog's).
#pragma once

#include <string_view>

#include "app/app_settings.h"
#include "platform/collections.h"
#include "platform/cstring.h"

// The editor kinds, in the order of kTextEditorNames.
enum ETextEditKind {
  kTextEditPatternZoom = 0,
  kTextEditPatternList,
  kTextEditMatchTest,
  kTextEditActionZoom,
  kTextEditBodyUrlExclude,
  kTextEditHtmlImgHideUrlExclude,
  kTextEditHtmlImgHideAddrExclude,
  kTextEditHtmlDetectFakeUrlExclude,
  kTextEditHtmlDetectFakeAddrExclude,
  kTextEditHtmlDetectHideAddrExclude,
  kTextEditHtmlDisableAddrExclude,
};
// A kind out of range is taken as the first one.
int ClampTextEditKind(int kind);

// Whether the kind's editor wraps lines at the right edge. Kinds 0-2 keep
// the choice in the settings ([SpamProp] ...LineBreak); the others keep it
// until the program ends, wrapping at first as the stored ones do.
bool GetTextEditWrap(const CAppSettings& settings, int kind);
void SetTextEditWrap(CAppSettings& settings, int kind, bool wrap);

// Where the kind's editor opens. A stored size needs a width and height
// above 0; a stored position is any PosX but -1 (it is then kept inside
// the work area); without one the dialog is placed over its parent.
struct CTextEditPlace {
  bool hasSize = false;
  int width = 0, height = 0;
  bool hasPosition = false;
  int x = 0, y = 0;
};
CTextEditPlace GetTextEditPlace(const CAppSettings& settings, int kind);
void StoreTextEditPlace(CAppSettings& settings, int kind, int x, int y, int width, int height);

// Invisible characters as escapes: U+E0000-U+E007F, U+E0100-U+E01EF and
// U+1D173-U+1D17A become "\u{%05X}", the invisible characters of the
// Basic Multilingual Plane "\u%04X" (upper-case hex); the rest is copied.
CString EscapeInvisibleChars(const CString& text);
// The escapes EscapeInvisibleChars makes, back into their characters:
// "\u%04X" of an invisible character of the Basic Multilingual Plane and
// "\u{%05X}" of the braced ranges, in upper-case hex as they are made.
// Every other backslash and text is copied (a backslash is never escaped,
// so one before an escape is a character of its own).
CString UnescapeInvisibleChars(const CString& text);

// "\n" escapes and CR LF. The text is read one escape pair at a time from
// the left, so "\\n" is an escaped backslash and an "n" and stays as it
// is; only a backslash-n pair of its own becomes CR LF.
CString NewlineEscapesToCrLf(const CString& text);
// Every CR LF becomes "\n"; nothing else changes.
CString CrLfToNewlineEscapes(const CString& text);

// The lines of the text on OK: split at every CR LF, an empty last piece
// left out.
void SplitEditLines(const CString& text, CStringArray& lines);

// " %d, %d": the 1-based line and column of the caret.
CString FormatCaretStatus(int line, int column);

// The size of the form: the dialog opens at it while the kind has no
// stored size.
constexpr int kTextEditFormWidth = 560;
constexpr int kTextEditFormHeight = 340;

// The dialog's texts.
extern const wchar_t kTextEditTitle[];           // "編集"
extern const wchar_t kTextEditWrapTip[];         // the wrap button's tooltip
extern const wchar_t kTextEditConfirmText[];     // the question before discarding
extern const wchar_t kTextEditConfirmCaption[];
// The removal button's tooltip: what a press does next.
const wchar_t* RemovalButtonTip(bool checked);

// The titles RunTextEditDlg gives the exclusion-list editors, by kind
// (empty for the kinds that are not lists).
const wchar_t* TextEditListTitle(int kind);

class CTextEditDlgRules {
 public:
  // The text both edits show: with escapeInvisible, invisible characters
  // become escapes first; with convertNewlineEscapes, "\n" escapes become
  // CR LF. It is also the reference a change is measured against, and the
  // text a restore of invisible characters brings back.
  CString SetTextEscaped(const CString& text, bool convertNewlineEscapes, bool escapeInvisible);

  // The text an owner stores from the edit's current text: what
  // SetTextEscaped did to the given text, undone. The text as it was shown
  // gives the given text back byte for byte. Otherwise, without newline
  // conversion, each line (between CR LFs) that is as it was shown gives
  // its given line back and any other line has its escapes turned back
  // into invisible characters; with it, CR LF becomes "\n" again and the
  // escapes are turned back.
  CString ReadBack(const CString& current) const;
  // Whether the current text is the text as it was shown.
  bool IsAsShown(const CString& current) const { return current == m_strShown; }

  // The user asked to close (Escape, the title bar): true when the dialog
  // must ask first (closing is confirmed and current differs from the
  // reference), false when it may close at once.
  bool MustConfirmClose(const CString& current) const;
  // RequestClose of an owner: true when the text is unchanged.
  bool IsUnchanged(const CString& current) const { return current == m_strReference; }

  // The removal button was pressed; checked is its new state and current
  // the active edit's text. The text both edits get: without invisible
  // characters when checked, the text from before the removal when not.
  // Neither counts as a change.
  CString ToggleRemoval(bool checked, const CString& current);

  // A mode button was pressed while the first one is checked (or not): the
  // mode asked for, or -1 when nothing is to happen (the same mode, or no
  // callback for it).
  int RequestedMode(bool firstChecked, bool firstHasCallback, bool secondHasCallback) const;

  void SetConfirmClose(bool on) { m_bConfirmClose = on; }
  bool GetConfirmClose() const { return m_bConfirmClose; }
  void SetEditMode(int mode) { m_nEditMode = mode == 1 ? 1 : 0; }
  int GetEditMode() const { return m_nEditMode; }
  const CString& GetReference() const { return m_strReference; }
  void SetReference(const CString& text) { m_strReference = text; }
  const CString& GetSaved() const { return m_strSaved; }

 private:
  CString m_strGiven;
  CString m_strShown;
  bool m_bConvertedNewlines = false;
  bool m_bEscapedInvisible = false;
  CString m_strReference;
  CString m_strSaved;
  bool m_bConfirmClose = false;
  int m_nEditMode = 0;
};
