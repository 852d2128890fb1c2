// The extended edit's rules without a display: the history as the
// control's change notices feed it, word deletion, the escaped pattern
// form, paste modes, the find box's searches, the keys and the
// "TextEdit" menu's state.
#include "controls/ex_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "controls/ex_edit_menu.h"

namespace {

// A text control as the history sees it, which reports its changes to the
// model the way the window's control does: before each change the
// selection, after it what was inserted or deleted. The history's own
// replays go through IExEditText and are not reported.
class CFakeControl : public IExEditText {
 public:
  // The model is kept by reference and must outlive the control, so each test declares the model
  // first.
  explicit CFakeControl(CExEditModel& model) : m_model(model) {}

  CString GetText() const override { return m_text; }
  int GetTextLength() const override { return m_text.GetLength(); }
  void GetSel(int& start, int& end) const override {
    start = m_start;
    end = m_end;
  }
  // Sends the model no notice. The model learns a selection only from OnBeforeChange, just ahead
  // of a change.
  void SetSel(int start, int end) override {
    m_start = start;
    m_end = end;
  }
  // Replaces the half-open range from start to end and leaves the selection alone. Because it
  // reports nothing, undo and redo do not record themselves, and tests can use it to set a
  // starting text that has no undo step.
  void ReplaceRange(int start, int end, const CString& text) override {
    m_text = m_text.Left(start) + text + m_text.Mid(end);
  }

  // --- what the user does ------------------------------------------------------------
  // A key's text typed over the selection (Enter gives CR LF, Tab a tab).
  void Type(const CString& text) {
    // Typing over a selection reports a deletion and then an insertion. The bracket makes the two
    // a single undo step.
    m_model.BeginAction();
    ReplaceSelection(text);
    m_model.EndAction();
  }
  // An input method's result: one insertion of several characters.
  void Compose(const CString& text) { Type(text); }
  // A selection is deleted whole; otherwise the one character before the caret goes. At position 0
  // with nothing selected the action opens and closes without a change.
  void Backspace() {
    m_model.BeginAction();
    if (m_start != m_end)
      DeleteSelection();
    else if (m_start > 0)
      Delete(m_start - 1, 1);
    m_model.EndAction();
  }
  // A change made from outside (no key brackets it): the window ends its
  // action on the next loop turn.
  void ReplaceFromOutside(int start, int end, const CString& text) {
    // There is no BeginAction here, so the notices arrive outside a bracket. EndAction still has
    // to follow, or the next change could join this step.
    SetSel(start, end);
    ReplaceSelection(text);
    m_model.EndAction();
  }
  void Select(int start, int end) { SetSel(start, end); }
  // The caret is taken to be the selection's end, so after a restored selection of 6 to 11 it
  // reads 11.
  int Caret() const { return m_end; }
  int SelStart() const { return m_start; }

 private:
  void Delete(int pos, int count) {
    // Must come before the text and selection change: undo puts back the selection reported here.
    m_model.OnBeforeChange(m_start, m_end);
    // Copied before the deletion, since the history needs the removed text to restore it.
    const CString gone = m_text.Mid(pos, count);
    m_text.Delete(pos, count);
    m_start = m_end = pos;
    m_model.OnDeleted(pos, gone);
  }
  void DeleteSelection() { Delete(m_start, m_end - m_start); }
  // With "hello world" and 6 to 11 selected, typing X reports the selection 6 to 11, "world"
  // deleted at 6, the selection 6 to 6, then "X" inserted at 6. The caret ends at 7.
  void ReplaceSelection(const CString& text) {
    if (m_start != m_end) DeleteSelection();
    m_model.OnBeforeChange(m_start, m_end);
    m_text.Insert(m_start, text.GetString());
    // Reported while m_start is still the insertion point; the next line moves it past the new
    // text.
    m_model.OnInserted(m_start, text);
    m_start = m_end = m_start + text.GetLength();
  }

  CExEditModel& m_model;
  CString m_text;
  int m_start = 0;
  int m_end = 0;
};

TEST(ExEditHistory, EveryChangeUndoesToTheTextBeforeItAndRedoesBack) {
  CExEditModel model;
  CFakeControl edit(model);
  // Entry 0 is the empty text and entry i the text after step i, so undoing step i must give entry
  // i - 1.
  std::vector<std::wstring> texts{edit.GetText().str()};
  auto step = [&](auto&& change) {
    change();
    texts.push_back(edit.GetText().str());
  };
  step([&] { edit.Type(L"a"); });
  step([&] { edit.Type(L"b"); });
  step([&] { edit.Type(L"\r\n"); });  // Enter
  step([&] { edit.Type(L"\t"); });    // Tab
  step([&] { edit.Type(L"c"); });
  step([&] {
    edit.Select(0, 2);
    edit.Compose(L"日本語");  // an input method's text over "ab"
  });
  step([&] { edit.Backspace(); });
  step([&] { edit.ReplaceFromOutside(0, 0, L"外"); });
  // The "ab" became three characters, Backspace took the last of them, and the outside change put
  // one in front. The line break, tab and "c" are untouched.
  ASSERT_EQ(texts.back(), L"外日本\r\n\tc");
  // One undo step for each change, even for the one that both deleted a selection and inserted
  // text.
  ASSERT_EQ(model.UndoList().GetUndoCount(), texts.size() - 1);

  for (size_t i = texts.size() - 1; i > 0; --i) {
    ASSERT_TRUE(model.Undo(edit));
    EXPECT_EQ(edit.GetText().str(), texts[i - 1]) << "undo of step " << i;
  }
  EXPECT_FALSE(model.Undo(edit));
  for (size_t i = 1; i < texts.size(); ++i) {
    ASSERT_TRUE(model.Redo(edit));
    EXPECT_EQ(edit.GetText().str(), texts[i]) << "redo of step " << i;
  }
  EXPECT_FALSE(model.CanRedo());
}

TEST(ExEditHistory, TypingOverASelectionUndoesToThatSelectionAndTypingAfterUndoClearsRedo) {
  CExEditModel model;
  CFakeControl edit(model);
  edit.Type(L"hello world");
  edit.Select(6, 11);
  edit.Type(L"X");
  ASSERT_TRUE(model.Undo(edit));
  EXPECT_EQ(edit.GetText(), L"hello world");
  // The selection from before the typing comes back, not just a caret. The next Type therefore
  // replaces "world" again.
  EXPECT_EQ(edit.SelStart(), 6);
  EXPECT_EQ(edit.Caret(), 11);
  EXPECT_TRUE(model.CanRedo());

  edit.Type(L"Y");
  EXPECT_FALSE(model.CanRedo());
  EXPECT_FALSE(model.Redo(edit));
  EXPECT_EQ(edit.GetText(), L"hello Y");
}

TEST(ExEditHistory, CharactersOfOneActionAreOneInsertion) {
  // An input method hands its result over one character at a time.
  CExEditModel model;
  CFakeControl edit(model);
  edit.Type(L"x");
  model.BeginAction();
  // The notices are sent by hand because Type would open an action of its own for each character.
  // Both insertions lie in one bracket, so with the "x" there are two steps, and one undo removes
  // both characters.
  for (const wchar_t* c : {L"漢", L"字"}) {
    model.OnBeforeChange(edit.GetTextLength(), edit.GetTextLength());
    const int at = edit.GetTextLength();
    edit.ReplaceRange(at, at, c);
    edit.SetSel(at + 1, at + 1);
    model.OnInserted(at, c);
  }
  model.EndAction();
  EXPECT_EQ(model.UndoList().GetUndoCount(), 2u);
  model.Undo(edit);
  EXPECT_EQ(edit.GetText(), L"x");
}

TEST(ExEditHistory, PositionsPastSixteenBitsAndTheMemoryBound) {
  CExEditModel model;
  CFakeControl edit(model);
  // 70000 is above 65535, so a position cut to 16 bits would put the caret or the "Z" in the wrong
  // place.
  const CString big(std::wstring(70000, L'a'));
  edit.Type(big);
  edit.Type(L"Z");
  model.Undo(edit);
  EXPECT_EQ(edit.GetTextLength(), 70000);
  EXPECT_EQ(edit.Caret(), 70000);
  model.Redo(edit);
  EXPECT_EQ(edit.GetText().Right(2), L"aZ");

  // Whole-text replacements of a long text: the oldest go, the newest stay
  // undoable.
  const CString longText(std::wstring(1'000'000, L'b'));
  // The old text is recorded before it is overwritten, as ReplaceRange reports nothing. The ten
  // recorded texts add up to about 4.4 million characters, four of them a million each.
  for (int i = 0; i < 10; ++i) {
    model.RecordSetText(edit.GetText());
    edit.ReplaceRange(0, edit.GetTextLength(), i % 2 ? longText : big);
  }
  EXPECT_LE(model.UndoList().GetHeldChars(), CExEditUndoList::kMaxChars);
  EXPECT_GE(model.UndoList().GetUndoCount(), 3u);
  const CString before = edit.GetText();
  // The last round (i = 9) left the long text and recorded the short one, so undoing it must
  // change the text.
  ASSERT_TRUE(model.Undo(edit));
  EXPECT_NE(edit.GetText(), before);

  // An entry larger than the whole bound is not kept.
  model.ClearUndo();
  // One character over the bound. The history was cleared first, so CanUndo can only speak of this
  // entry.
  model.RecordSetText(CString(std::wstring(CExEditUndoList::kMaxChars + 1, L'c')));
  EXPECT_FALSE(model.CanUndo());
}

TEST(ExEditWordDeletion, CtrlDeleteTakesTheWordAndTheBlanksAfterIt) {
  CExEditModel model;
  CFakeControl edit(model);
  // Set without a notice, so the word deletion is the only step that can be undone.
  edit.ReplaceRange(0, 0, L"word  next");
  edit.SetSel(0, 0);
  // The word ends at 4 and its two blanks at 6, so positions 0 to 6 go and "next" remains.
  ASSERT_TRUE(model.DeleteWordRight(edit));
  EXPECT_EQ(edit.GetText(), L"next");
  EXPECT_EQ(edit.Caret(), 0);
  ASSERT_TRUE(model.Undo(edit));
  EXPECT_EQ(edit.GetText(), L"word  next");
  EXPECT_EQ(edit.SelStart(), 0);
  EXPECT_EQ(edit.Caret(), 0);

  edit.SetSel(10, 10);
  EXPECT_FALSE(model.DeleteWordRight(edit));  // at the end: nothing

  // From index 1 the run of two commas ends at 3, before the "b".
  EXPECT_EQ(FindWordEnd(L"a,,b", 1), 3);       // punctuation is a word of its own
  EXPECT_EQ(FindWordEnd(L"日本語\u3000x", 0), 4);  // the ideographic space is a blank
}

TEST(ExEditEscape, TheEscapedPatternForm) {
  const CExEditEscapes escapes;
  struct Row {
    const wchar_t* text;
    bool keepLineBreaks;
    const wchar_t* escaped;
  };
  const Row rows[] = {
      {L"a*b?c%d", false, L"a\\*b\\?c\\%d"},
      {L"C:\\dir", false, L"C:\\\\dir"},                    // a lone backslash doubled
      {L"x\\u200By", false, L"x\\u200By"},                  // an existing escape form kept
      {L"x\\u200by", false, L"x\\\\u200by"},                // not the table's form
      {L"x\\u0041y", false, L"x\\\\u0041y"},                // not an invisible character
      {L"a\u200Bb", false, L"a\\u200Bb"},                   // an invisible character
      {L"a\xDB40\xDC41z", false, L"a\\u{E0041}z"},          // a surrogate pair: one character
      {L"\xD83D\xDE00", false, L"\U0001F600"},              // a visible pair joined
      {L"a\U000E0041", false, L"a\\u{E0041}"},
      {L"\x01\x1F\x7F\xA0", false, L"\\x01\\x1f\\x7f\\xa0"},
      {L"l1\r\nl2\nl3", false, L"l1\\nl2\\nl3"},
      {L"l1\r\nl2\nl3", true, L"l1\r\nl2\nl3"},
      {L"tab\there", false, L"tab\there"},  // a tab stays
  };
  for (const Row& r : rows) EXPECT_EQ(EscapeText(r.text, r.keepLineBreaks, escapes), r.escaped) << r.text;

  // The CR LF pair and the lone LF are separate entries, so both are removed to leave line breaks
  // unescaped.
  CExEditEscapes noLines;
  noLines.Remove(L"\r\n");
  noLines.Remove(L"\n");
  EXPECT_EQ(EscapeText(L"a\r\nb", false, noLines), L"a\r\nb");
}

TEST(ExEditPaste, TheModeFollowsTheTag) {
  // The pattern cell editor: its own tags as they are, anything else
  // escaped.
  CExEditModel pattern;
  // Only these two tags have a mode of their own; any other tag, or none at all, falls to the
  // default set below.
  pattern.SetPasteMode(L"Spm", kPasteAsIs);
  pattern.SetPasteMode(L"Pat", kPasteAsIs);
  pattern.SetPasteDefault(kPasteEscaped);
  CExEditModel plain;
  const CString pat = L"Pat";
  const CString other = L"ExEdit";
  const CString text = L"*a?\nb";
  // Even a paste taken as it is has its lone LF turned into CR LF. The escaped form instead writes
  // the break as a backslash and an "n", so the text stays on one line.
  EXPECT_EQ(pattern.PrepareClipboardText(text, &pat, false), L"*a?\r\nb");
  EXPECT_EQ(pattern.PrepareClipboardText(text, &other, false), L"\\*a\\?\\nb");
  EXPECT_EQ(pattern.PrepareClipboardText(text, nullptr, false), L"\\*a\\?\\nb");
  EXPECT_EQ(plain.PrepareClipboardText(text, &other, false), L"*a?\r\nb");
  // With the last argument true the text is cut at its first line break, and a lone CR counts as
  // one.
  EXPECT_EQ(plain.PrepareClipboardText(L"one\rtwo", nullptr, true), L"one");
}

TEST(ExEditFind, ForwardWrapsOnceBackwardReachesTheStartAndAMissFailsOnce) {
  CExEditModel model;
  CFakeControl edit(model);
  edit.ReplaceRange(0, 0, L"Alpha beta alpha");
  model.SetFindText(L"ALPHA");
  // Position 12 lies inside the second "alpha" (11 to 16), so nothing matches from there to the
  // end and the search has to wrap. The match ignores case.
  edit.SetSel(12, 12);
  CExEditFindResult r = model.FindNext(edit);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.start, 0);  // only before the caret: found after the wrap
  EXPECT_EQ(edit.Caret(), 5);
  // The match just found is selected, 0 to 5, and the search goes on after it instead of finding
  // it again.
  r = model.FindNext(edit);
  EXPECT_EQ(r.start, 11);

  // The second "alpha" is itself selected, so the backward search must look before 11. A start of
  // 0 is a real match; success is read from found, not from start.
  edit.SetSel(11, 16);
  r = model.FindPrev(edit);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.start, 0);  // an occurrence at position 0

  model.SetFindText(L"gamma");
  r = model.FindNext(edit);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.failed);
  // An empty search text finds nothing but is not a failure, which is why found and failed are
  // separate.
  model.SetFindText(L"");
  EXPECT_FALSE(model.FindNext(edit).failed);  // nothing to search for: no sound
}

TEST(ExEditKeys, TheKeyTable) {
  struct Row {
    int key;
    bool ctrl, shift, readOnlyEx, findOpen;
    EExEditKey action;
  };
  // Consumed means the key is swallowed with no action, Default that it is left to the control.
  // Read-only turns the changing keys into Consumed, because Default would still let the control
  // act on them.
  const Row rows[] = {
      {'A', true, false, false, false, EExEditKey::SelectAll},
      {'C', true, false, true, false, EExEditKey::Copy},  // copy stays in read-only
      {'V', true, false, false, false, EExEditKey::Paste},
      {'V', true, false, true, false, EExEditKey::Consumed},
      {'X', true, false, true, false, EExEditKey::Consumed},
      {'Y', true, false, true, false, EExEditKey::Consumed},
      {'Z', true, false, true, false, EExEditKey::Consumed},
      {'Z', true, false, false, false, EExEditKey::Undo},
      {'Y', true, false, false, false, EExEditKey::Redo},
      {'F', true, false, false, false, EExEditKey::OpenFind},
      {kExKeyDelete, true, false, false, false, EExEditKey::DeleteWordRight},
      {kExKeyDelete, true, true, false, false, EExEditKey::Default},
      {kExKeyDelete, false, true, true, false, EExEditKey::Consumed},  // Shift+Delete cuts
      {kExKeyF3, false, false, false, false, EExEditKey::FindNext},
      {kExKeyF3, false, true, false, false, EExEditKey::FindPrev},
      {kExKeyEscape, false, false, false, true, EExEditKey::CloseFind},
      {kExKeyEscape, false, false, false, false, EExEditKey::Default},
      {'D', true, false, false, false, EExEditKey::Consumed},  // not the control's line duplication
      {kExKeyBack, true, false, false, false, EExEditKey::Default},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ExEditKeyAction(r.key, r.ctrl, r.shift, r.readOnlyEx, r.findOpen), r.action) << r.key;
  EXPECT_TRUE(ExEditSwallowsChar(L'\x01', true));  // Ctrl+A as a character
  EXPECT_FALSE(ExEditSwallowsChar(L'\t', false));
}

// --- the context menu ---------------------------------------------------------------------

std::vector<std::wstring> Shown(const CIconPopupMenu& popup) {
  std::vector<std::wstring> items;
  for (const CIconMenuItem* item : popup.GetShownItems())
    items.push_back(item->IsSeparator() ? L"-" : item->m_strShownText.str());
  return items;
}

// The id must belong to an item of the menu, as the found item is used directly. It may be hidden:
// only its enabled flag is read.
bool Enabled(CIconPopupMenu& popup, UINT id) { return popup.FindItem(id)->m_bEnabled; }

// Each test gets a newly loaded menu, so texts and flags set by one test do not reach the next.
class ExEditMenu : public ::testing::Test {
 protected:
  ExEditMenu() : m_menus(LoadContextMenus()), m_popup(*m_menus->GetSubMenu(L"TextEdit")) {}
  // Owns the menu that m_popup refers into, and must stay declared before it: members are
  // initialised in declaration order.
  std::unique_ptr<CIconMenu> m_menus;
  CIconPopupMenu& m_popup;
};

TEST_F(ExEditMenu, ABareEditShowsTheEditingItemsWithoutStraySeparators) {
  CExEditMenuFacts f;
  ApplyExEditMenuState(m_popup, f);
  const std::vector<std::wstring> bare{L"元に戻す", L"やり直す", L"-", L"切り取り", L"コピー", L"貼り付け", L"-",
                                       L"すべて選択", L"1行選択", L"検索"};
  EXPECT_EQ(Shown(m_popup), bare);
  EXPECT_FALSE(Enabled(m_popup, kCmdEditCopy));
  EXPECT_FALSE(Enabled(m_popup, kCmdEditUndo));

  // The same popup takes a second state, so an item hidden by the first call must be shown again
  // by the next.
  f.showEditCmd = true;
  ApplyExEditMenuState(m_popup, f);
  EXPECT_EQ(Shown(m_popup).front(), L"編集");
  EXPECT_EQ(Shown(m_popup)[1], L"-");
}

TEST_F(ExEditMenu, ReadOnlyHidesTheChangingItems) {
  CExEditMenuFacts f;
  f.readOnly = true;
  // Undo is possible here and still hidden: read-only outweighs it.
  f.canUndo = true;
  ApplyExEditMenuState(m_popup, f);
  const std::vector<std::wstring> shown{L"コピー", L"-", L"すべて選択", L"1行選択", L"検索"};
  EXPECT_EQ(Shown(m_popup), shown);
  EXPECT_FALSE(Enabled(m_popup, kCmdEditCopy));
}

TEST_F(ExEditMenu, WithAMailALinkAndABusyCycle) {
  CExEditMenuFacts f;
  f.hasMail = true;
  f.senderName = L"送信者";
  f.link = L"http://example.com/";
  // Each add command needs its own source: the mail, the sender's name, the link or a selection.
  // All are given, so all five are enabled.
  f.selectionEmpty = false;
  ApplyExEditMenuState(m_popup, f);
  EXPECT_EQ(Shown(m_popup).front(), L"メールアドレスを迷惑メールに追加");
  for (UINT id : {kCmdAddAddressToSpamList, kCmdAddSenderNameToSpamList, kCmdAddSubjectToSpamList,
                  kCmdAddLinkToSpamList, kCmdAddSelectionToSpamList})
    EXPECT_TRUE(Enabled(m_popup, id)) << id;

  // Only the busy flag changes, so it alone disables the five add commands; opening the link in
  // the browser does not depend on it.
  f.busy = true;
  ApplyExEditMenuState(m_popup, f);
  for (UINT id : {kCmdAddAddressToSpamList, kCmdAddSenderNameToSpamList, kCmdAddSubjectToSpamList,
                  kCmdAddLinkToSpamList, kCmdAddSelectionToSpamList})
    EXPECT_FALSE(Enabled(m_popup, id)) << id;
  EXPECT_TRUE(Enabled(m_popup, kCmdOpenInBrowser));
}

TEST_F(ExEditMenu, TheExcludedLinkSuffixShowsOnceAndTheEditingTextsFollowTheDialog) {
  CExEditMenuFacts f;
  f.hasMail = true;
  f.link = L"http://excluded.example/";
  f.excluded = true;
  ApplyExEditMenuState(m_popup, f);
  // The pointer is used again after later calls, so applying a state must change the items in
  // place and not rebuild them.
  const CIconMenuItem* link = m_popup.FindItem(kCmdAddLinkToSpamList);
  EXPECT_EQ(link->m_strShownText, L"選択URLを迷惑メールに追加 ...(除外URLです)");
  EXPECT_FALSE(link->m_bEnabled);
  // A suffix appended to the text already shown would appear twice here; the text has to be built
  // from the original each time.
  ApplyExEditMenuState(m_popup, f);
  EXPECT_EQ(link->m_strShownText, L"選択URLを迷惑メールに追加 ...(除外URLです)");  // not twice

  f.link = L"http://other.example/";
  f.excluded = false;
  f.spamEntryDialogOpen = true;
  ApplyExEditMenuState(m_popup, f);
  EXPECT_EQ(link->m_strShownText, L"選択URLを編集中迷惑メールに追加");
  EXPECT_EQ(link->m_nIconId, 526u);
  EXPECT_EQ(m_popup.FindItem(kCmdAddAddressToSpamList)->m_strShownText, L"メールアドレスを編集中迷惑メールに設定");
  // Closing the dialog must bring back both the text and the icon, so each is set in either case
  // and not only when the dialog is open.
  f.spamEntryDialogOpen = false;
  ApplyExEditMenuState(m_popup, f);
  EXPECT_EQ(link->m_strShownText, L"選択URLを迷惑メールに追加");
  EXPECT_EQ(link->m_nIconId, 315u);
}

TEST(ExEditMenuActions, TheAddCommandsPassTheirCodesAndNeedAMail) {
  CExEditMenuFacts f;
  // Only the selection command takes its kind from here, with -1 turned into 7. The address and
  // link commands send -1 themselves, and the name and subject commands send 7 and 0.
  f.spamFieldKind = -1;
  auto* mail = reinterpret_cast<CMailInfo*>(0x1000);  // passed through, never read
  struct Row {
    UINT command;
    int code;
    int fieldKind;
    const wchar_t* text;
  };
  const Row rows[] = {
      {kCmdAddAddressToSpamList, 209, -1, L""},
      {kCmdAddSenderNameToSpamList, 659, 7, L""},
      {kCmdAddSubjectToSpamList, 663, 0, L""},
      {kCmdAddLinkToSpamList, 210, -1, L"http://x/\\?"},
      {kCmdAddSelectionToSpamList, 557, 7, L"sel"},  // kind -1 becomes 7
  };
  // The link and selection are offered to every command, yet only their own commands pass them on,
  // and the link goes through unescaped. Without a mail the same command gives no action.
  for (const Row& r : rows) {
    const CExEditMenuAction a = ExEditMenuAction(r.command, f, mail, L"http://x/\\?", L"sel");
    ASSERT_EQ(a.kind, CExEditMenuAction::Kind::AddToSpam) << r.command;
    EXPECT_EQ(a.request.code, r.code);
    EXPECT_EQ(a.request.fieldKind, r.fieldKind);
    EXPECT_EQ(a.request.text, r.text);
    EXPECT_EQ(ExEditMenuAction(r.command, f, nullptr, L"", L"").kind, CExEditMenuAction::Kind::None);
  }
  // Editing commands work without a mail; a command this menu does not handle gives None.
  EXPECT_EQ(ExEditMenuAction(kCmdEditUndo, f, nullptr, L"", L"").kind, CExEditMenuAction::Kind::Undo);
  EXPECT_EQ(ExEditMenuAction(kCmdListOperations, f, nullptr, L"", L"").kind, CExEditMenuAction::Kind::None);
}

}  // namespace
