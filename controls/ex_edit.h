// The rules of the extended edit control (CExEdit, ex_edit_window.h): its
// undo history fed from every change of the text, the keys it answers,
// the read-only refusals, the clipboard tag and paste modes with the
// escaped pattern form, word deletion and the find box's searches. The
// window forwards its input and its control's change notices here and
// shows what comes back. GUI thread only.
//
// Text positions are character indexes (one wchar_t per character) into
// the text with CR LF line ends, full int width: a text past 65,535
// characters behaves like any other.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "controls/ex_edit_undo.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Paste modes: the text as it is, or in the escaped pattern form.
constexpr int kPasteAsIs = 0;
constexpr int kPasteEscaped = 1;
// The mail field kind of "none".
constexpr int kSpamFieldKindNone = -9;
// The private clipboard format that carries the source's tag.
constexpr const wchar_t* kExEditClipFormatName = L"Quillon";
constexpr const wchar_t* kExEditDefaultClipTag = L"ExEdit";

// The edit's escape pairs: text and its escape form. The six pairs of a
// new edit are the literal forms of the spam patterns' wildcard and
// escape characters, so escaped text used as a pattern matches itself.
class CExEditEscapes {
 public:
  CExEditEscapes();
  // Removes that text's pair; false when there is none.
  bool Remove(const CString& text);
  // The escape form of the text (one or two characters), or null.
  const CString* Find(const CString& text) const;
  const std::vector<std::pair<CString, CString>>& Pairs() const { return m_pairs; }

 private:
  std::vector<std::pair<CString, CString>> m_pairs;
};

// The escaped pattern form of text: escape forms of invisible characters
// already there are kept, invisible characters become "\uXXXX" (or
// "\u{XXXXX}" beyond U+FFFF), the pairs' texts their escape forms (line
// breaks kept as they are with keepLineBreaks), other control characters
// "\x" and two lowercase hex digits. Surrogate pairs (wchar_t text read
// from UTF-16) count as one character.
CString EscapeText(const CString& text, bool keepLineBreaks, const CExEditEscapes& escapes);

// Lone CR and lone LF made CR LF.
CString ToCrLfLineEnds(const CString& text);

// Ctrl+Delete's classes: 0 blank (space, U+00A0, tab, U+3000, CR, LF),
// 1 punctuation (, . ; : ( ) < > { } ' "), 2 anything else.
int GetCharClass(wchar_t c);
// Where Ctrl+Delete's deletion from pos ends: over the characters of the
// class at pos, then over white space. pos at or past the end: pos.
int FindWordEnd(const CString& text, int pos);

// Case-insensitive searches (a fixed upper-case mapping, never the
// process locale). FindNoCase: the first occurrence at or after start;
// FindNoCaseReverse: the one nearest to start that ends at or before it.
// -1 when none.
int FindNoCase(const CString& text, const CString& what, int start);
int FindNoCaseReverse(const CString& text, const CString& what, int start);

// Keys as the window reports them: letters as their upper-case ASCII
// code, these for the others.
constexpr int kExKeyBack = 0x08;
constexpr int kExKeyTab = 0x09;
constexpr int kExKeyReturn = 0x0D;
constexpr int kExKeyEscape = 0x1B;
constexpr int kExKeyInsert = 0x2D;
constexpr int kExKeyDelete = 0x2E;
constexpr int kExKeyF3 = 0x72;

// What a key press does.
enum class EExEditKey {
  Default,       // the control's own handling
  Consumed,      // nothing, and the control does not see it
  SelectAll,
  Copy,
  Cut,
  Paste,
  Undo,
  Redo,
  OpenFind,
  FindNext,
  FindPrev,
  DeleteWordRight,
  CloseFind,     // Escape while the find box is open
};
EExEditKey ExEditKeyAction(int key, bool ctrl, bool shift, bool readOnlyEx, bool findBoxOpen);
// A character typed with Ctrl held below U+0020 (Ctrl+A arrives as U+0001)
// is swallowed, so the control neither inserts nor beeps.
bool ExEditSwallowsChar(wchar_t c, bool ctrl);

// The result of a search of the find box.
struct CExEditFindResult {
  bool found = false;
  int start = 0;
  int end = 0;
  bool failed = false;  // searched twice and not found: the failure sound
};

class CExEditModel {
 public:
  CExEditModel() = default;

  // --- settings ----------------------------------------------------------------
  void SetClipboardTag(const CString& tag) { m_strClipTag = tag; }
  const CString& GetClipboardTag() const { return m_strClipTag; }
  void SetPasteMode(const CString& tag, int mode) { m_mapPasteMode[tag] = mode; }
  void SetPasteDefault(int mode) { m_nPasteDefault = mode; }
  // Refuses cut, clear, paste, undo and redo (copy stays).
  void SetReadOnlyEx(bool on) { m_bReadOnlyEx = on; }
  bool IsReadOnlyEx() const { return m_bReadOnlyEx; }
  bool RemoveEscape(const CString& text) { return m_Escapes.Remove(text); }
  const CExEditEscapes& Escapes() const { return m_Escapes; }
  CString EscapeText(const CString& text, bool keepLineBreaks) const {
    return ::EscapeText(text, keepLineBreaks, m_Escapes);
  }

  // --- the history, fed from the control's change notices ----------------------
  // The window brackets one user action (a key, a typed or composed text,
  // a paste) with BeginAction and EndAction; changes arriving outside a
  // bracket (a replacement from outside) open one themselves, which the
  // window ends on its next loop turn. Every change of one action becomes
  // one entry.
  void BeginAction();
  void EndAction();
  bool IsInAction() const { return m_bInAction; }
  // Before a change: the selection as it is then.
  void OnBeforeChange(int selStart, int selEnd);
  // After a change: what was inserted at pos, or deleted from pos.
  void OnInserted(int pos, const CString& text);
  void OnDeleted(int pos, const CString& text);
  // While the history replays an entry, the control's notices of it are
  // not recorded.
  bool IsReplaying() const { return m_bReplaying; }

  bool CanUndo() const { return m_UndoList.CanUndo(); }
  bool CanRedo() const { return m_UndoList.CanRedo(); }
  bool Undo(IExEditText& text);
  bool Redo(IExEditText& text);
  void ClearUndo() { m_UndoList.Clear(); }
  const CExEditUndoList& UndoList() const { return m_UndoList; }
  // The whole text replaced from outside (shown controls only): one entry
  // that swaps the two texts. Call before the change, with the old text.
  void RecordSetText(const CString& oldText);

  // Ctrl+Delete: deletes from the selection start to the end of the word
  // after the selection end and the blanks after it, recorded (undo puts
  // the caret at the start). False when the selection ends at the end.
  bool DeleteWordRight(IExEditText& text);

  // --- clipboard ---------------------------------------------------------------------
  // The paste mode for the clipboard's tag (null: no tag on the clipboard).
  int GetPasteMode(const CString* tag) const;
  // The text as it is inserted: escaped for a nonzero mode, its line ends
  // made CR LF (singleLine: line ends dropped).
  CString PrepareClipboardText(const CString& text, const CString* tag, bool singleLine) const;

  // --- find --------------------------------------------------------------------------
  void SetFindText(const CString& text) { m_strFind = text; }
  const CString& GetFindText() const { return m_strFind; }
  // The next (forward) or previous match from the selection, wrapping once
  // to the start or end; selects it on a match.
  CExEditFindResult FindNext(IExEditText& text) const;
  CExEditFindResult FindPrev(IExEditText& text) const;

  // --- what the context menu and derived controls read -----------------------
  LPARAM m_lEditCmdParam = 0;
  bool m_bShowEditCmd = false;
  bool m_bDblClkEditCmd = false;
  bool m_bMenuShown = false;
  int m_nSpamFieldKind = kSpamFieldKindNone;
  std::function<void()> m_fnListOp;
  bool m_bFindActive = false;
  CString m_strLink;

 private:
  void AddChange(std::unique_ptr<CExEditUndo> entry);
  std::unique_ptr<CExEditUndo> MakeDeleteEntry(int pos, const CString& text) const;

  CExEditUndoList m_UndoList;
  CString m_strFind;
  CString m_strClipTag = kExEditDefaultClipTag;
  std::map<CString, int> m_mapPasteMode;
  int m_nPasteDefault = kPasteAsIs;
  bool m_bReadOnlyEx = false;
  CExEditEscapes m_Escapes;

  bool m_bInAction = false;
  bool m_bReplaying = false;
  // The changes of the action so far (joined when it ends).
  std::vector<std::unique_ptr<CExEditUndo>> m_pending;
  int m_nSelStartBefore = 0;
  int m_nSelEndBefore = 0;
  bool m_bHaveSelBefore = false;
};
