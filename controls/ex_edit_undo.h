// The extended edit's own undo and redo history: one entry per change of
// the text, each made from the text and selection as they were before the
// change, and CExEditUndoList holding the two lists with a bound on the
// memory they take. Entries change the text only through IExEditText, so
// the history runs on the window's control and, in tests, on a plain
// string alike. GUI thread only.
//
// Positions are character indexes (one wchar_t per character) into the
// text with CR LF line ends, full int width.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "platform/cstring.h"

// The text an entry changes. The history's own changes through it are not
// recorded again (the implementation knows it is being replayed).
class IExEditText {
 public:
  virtual ~IExEditText() = default;
  virtual CString GetText() const = 0;
  virtual int GetTextLength() const = 0;
  virtual void GetSel(int& start, int& end) const = 0;
  // Sets the selection (start == end: the caret) and brings the caret
  // into view.
  virtual void SetSel(int start, int end) = 0;
  // Replaces the characters from start to end (clamped to the text) with
  // text.
  virtual void ReplaceRange(int start, int end, const CString& text) = 0;
};

// The text between start and end, both clamped to 0..length.
CString GetTextBetween(const IExEditText& text, int start, int end);

class CExEditUndo {
 public:
  virtual ~CExEditUndo() = default;
  virtual void Undo(IExEditText& text) = 0;
  virtual void Redo(IExEditText& text) = 0;
  // Characters the entry holds (its share of the history's bound).
  virtual size_t GetSize() const = 0;
};

// Text inserted at m_nPos.
class CExEditUndoInsert : public CExEditUndo {
 public:
  CExEditUndoInsert(CString text, int pos) : m_strText(std::move(text)), m_nPos(pos) {}
  void Undo(IExEditText& text) override;
  void Redo(IExEditText& text) override;
  size_t GetSize() const override { return static_cast<size_t>(m_strText.GetLength()) + 1; }
  CString m_strText;
  int m_nPos;
};

// The text from m_nStart to m_nEnd deleted. Undo puts the caret at the
// start (kCaretAtStart) or selects the text again (kSelectAgain).
class CExEditUndoDelete : public CExEditUndo {
 public:
  static constexpr int kCaretAtStart = 0;
  static constexpr int kSelectAgain = 2;
  CExEditUndoDelete(int start, int end, CString text, int caretRule)
      : m_nStart(start), m_nEnd(end), m_strText(std::move(text)), m_nCaretRule(caretRule) {}
  void Undo(IExEditText& text) override;
  void Redo(IExEditText& text) override;
  size_t GetSize() const override { return static_cast<size_t>(m_strText.GetLength()) + 1; }
  int m_nStart;
  int m_nEnd;
  CString m_strText;
  int m_nCaretRule;
};

// One character deleted by Backspace (m_nPos is the character's place:
// the caret minus one) or Delete. Undo puts the caret back where it was.
class CExEditUndoDeleteChar : public CExEditUndo {
 public:
  CExEditUndoDeleteChar(CString text, int pos, bool backspace)
      : m_strText(std::move(text)), m_nPos(pos), m_bBackspace(backspace) {}
  void Undo(IExEditText& text) override;
  void Redo(IExEditText& text) override;
  size_t GetSize() const override { return static_cast<size_t>(m_strText.GetLength()) + 1; }
  CString m_strText;
  int m_nPos;
  bool m_bBackspace;
};

// A selection replaced by other text (typing, pasting, an input method's
// result over a selection).
class CExEditUndoReplace : public CExEditUndo {
 public:
  CExEditUndoReplace(std::unique_ptr<CExEditUndoDelete> del, std::unique_ptr<CExEditUndoInsert> ins)
      : m_pDelete(std::move(del)), m_pInsert(std::move(ins)) {}
  void Undo(IExEditText& text) override;
  void Redo(IExEditText& text) override;
  size_t GetSize() const override { return m_pDelete->GetSize() + m_pInsert->GetSize(); }
  std::unique_ptr<CExEditUndoDelete> m_pDelete;
  std::unique_ptr<CExEditUndoInsert> m_pInsert;
};

// The whole text replaced from outside: undo and redo swap the two texts
// and select all.
class CExEditUndoText : public CExEditUndo {
 public:
  explicit CExEditUndoText(CString text) : m_strText(std::move(text)) {}
  void Undo(IExEditText& text) override { Swap(text); }
  void Redo(IExEditText& text) override { Swap(text); }
  size_t GetSize() const override { return static_cast<size_t>(m_strText.GetLength()) + 1; }
  CString m_strText;

 private:
  void Swap(IExEditText& text);
};

// Several changes made by one action that fit none of the shapes above;
// undone last first.
class CExEditUndoGroup : public CExEditUndo {
 public:
  void Undo(IExEditText& text) override;
  void Redo(IExEditText& text) override;
  size_t GetSize() const override;
  std::deque<std::unique_ptr<CExEditUndo>> m_entries;  // in the order made
};

// The two lists; the front of each is the newest entry. Entries are never
// merged. The undo list is bounded: past kMaxEntries entries or
// kMaxChars characters held, the oldest entries go (an entry larger than
// the whole bound is not kept at all), so a history of whole-text
// replacements of a long text cannot grow without limit.
class CExEditUndoList {
 public:
  static constexpr size_t kMaxEntries = 100000;
  static constexpr size_t kMaxChars = 4 * 1024 * 1024;

  // Puts the entry at the front of the undo list and empties the redo list.
  void Add(std::unique_ptr<CExEditUndo> entry);
  // One step; false when the list is empty.
  bool Undo(IExEditText& text);
  bool Redo(IExEditText& text);
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  void Clear();

  size_t GetUndoCount() const { return m_undo.size(); }
  size_t GetRedoCount() const { return m_redo.size(); }
  // Characters held by both lists.
  size_t GetHeldChars() const { return m_nHeld; }
  // The newest entry of the undo list, or null (the recorder joins the
  // changes of one action to it).
  CExEditUndo* Newest() const { return m_undo.empty() ? nullptr : m_undo.front().get(); }
  // Takes the newest entry out (the recorder puts a joined one back).
  std::unique_ptr<CExEditUndo> TakeNewest();

 private:
  void Trim();

  std::deque<std::unique_ptr<CExEditUndo>> m_undo;
  std::deque<std::unique_ptr<CExEditUndo>> m_redo;
  size_t m_nHeld = 0;
};
