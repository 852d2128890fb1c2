// The rules of the spam entry property dialog without the window: the
// entry as the dialog edits it (CSpamMailEx), loading one or several
// entries, the change test, the check of the address and the write-back
// into the list's entries, the close question, the three reset toggles,
// the type change, the data text editor's outcome and the pattern list
// (pattern_list_model.h). The dialog never writes to the spam list: it
// hands an accepted entry to its owner, the entry list view, which calls
// ApplyToEntry for every edited entry. wx-free; GUI thread.
#pragma once

#include <memory>

#include "mailmodel/spam_mail.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "spameditor/edit_history.h"
#include "spameditor/pattern_list_model.h"

class CSpamMailArray;
class CPatternClipboard;

// The placeholder address of a new entry (string 410).
inline constexpr const wchar_t* kNewEntryAddress = L"無題";
inline constexpr const wchar_t* kPropTitleFormat = L"%s のプロパティ";         // 397
inline constexpr const wchar_t* kPropTitleMulti = L"複数迷惑メールのプロパティ";  // 396
inline constexpr const wchar_t* kMsgEmptyAddress =
    L"メールアドレスが空欄です．アドレスを入力するか，パターンマッチを設定したうえで「%（すべてのアドレスに一致）」などを入力します．";
inline constexpr const wchar_t* kMsgDangerousWildcard =  // 439
    L"そのようなワイルドカードによるメールアドレスのみの設定は危険です！\r\nパターンマッチも使用してください";
inline constexpr const wchar_t* kMsgDuplicateAddress =  // 440
    L"同じメールアドレスがすでに登録されています\r\n同じアドレスでパターンマッチを使わないエントリの登録はできません";
inline constexpr const wchar_t* kMsgCloseConfirm =  // 520
    L"編集内容を保存せずに閉じてよろしいですか？\r\n編集作業を継続する場合はキャンセルを選んでください．";
inline constexpr const wchar_t* kMsgCloseConfirmCaption = L"エントリ編集終了の確認";

// The dialog's commands that its rules answer.
constexpr UINT kCmdPropCloseConfirm = 520;
constexpr UINT kCmdResetComment = 527;
constexpr UINT kCmdResetCount = 528;
constexpr UINT kCmdResetUpdate = 529;

// The command edit's text for a path chosen with the file chooser: the
// command line goes to the shell, so a path with a blank or a character
// the shell gives a meaning is put in single quotes (a quote in it
// written as '\''); any other path stays as it is.
CString QuoteChosenCommandPath(const CString& path);

// The address as the dialog's check reads it: blanks trimmed at both ends
// and every U+3000 (full-width space) removed. (CSpamMail lower-cases it
// when it is stored.)
CString TrimEntryAddress(const CString& text);

// Where the window's height goes while the test pane shows its rows: the
// pattern list must stay usable (several rows) on a low screen. The
// window first grows inside the work area; what it still lacks comes
// from the pane's rows, which scroll down to a least height, before the
// list gives up anything below its own least. Heights in pixels.
struct CPropPaneSpace {
  int areaHeight = 0;    // the work area of the window's display
  int wantedHeight = 0;  // the window's height with the list as it is and the rows whole
  int fixedHeight = 0;   // the window less the pattern list and the pane's rows
  int rowsFull = 0;      // the rows whole
  int rowsLeast = 0;     // the rows' least height (the rest scrolls)
  int listLeast = 0;     // the list's least usable height
};
struct CPropPaneSplit {
  int windowHeight = 0;
  int listHeight = 0;
  int rowsHeight = 0;
};
CPropPaneSplit SplitPaneSpace(const CPropPaneSpace& space);

// A spam entry with the four texts the dialog shows and edits as texts.
class CSpamMailEx : public CSpamMail {
 public:
  // "無題", no comment, black, parameter 1, no patterns used, an empty
  // pattern set.
  CSpamMailEx();
  // Fields, patterns and the four texts.
  void CopyEx(const CSpamMailEx& src);
  // The four texts from the entry's own fields.
  void TakeTextsFromFields();

  CString m_strHostText;
  CString m_strHostIpText;
  CString m_strCountText;
  CString m_strUpdateText;
};

// The entry list view as the dialog reaches it.
class ISpamPropOwner {
 public:
  virtual ~ISpamPropOwner() = default;
  virtual CSpamMailArray& GetSpamList() = 0;
  // The clipboard of cut and copied patterns.
  virtual CPatternClipboard& GetPatternClipboard() = 0;
  // An accepted entry: the list view writes it back (ApplyToEntry on each
  // edited entry, or on the new one).
  virtual void ApplyPropDlgEntry() = 0;
  // The entry is no longer held: out of the tree's "保留パターン".
  virtual void RemoveFromPendingPatternNode(UINT_PTR entryId) = 0;
  // A warning box with the caption "Quillon".
  virtual void ShowWarning(const CString& text) = 0;
};

// Which reset toggle.
enum class CPropReset { kComment, kCount, kUpdate };

// What a type change shows.
struct CPropTypeView {
  bool resetsEnabled = false;  // the count and update resets and their labels (black)
  bool iconBarShown = false;   // the icon label and buttons (white)
  bool commandShown = false;   // the command label, edit and buttons (action)
  bool selectCommand = false;  // the whole command text is selected
};

// QueryClose's answer.
enum class CPropCloseAnswer { kClose, kAskChild, kConfirm };

// The changed fields of the last IsChanged.
struct CPropChanged {
  bool address = false, comment = false, patterns = false, count = false, update = false, host = false;
  bool usesPatterns = false, type = false, param = false, command = false;
};

class CSpamPropModel : public IPatternListListener {
 public:
  explicit CSpamPropModel(ISpamPropOwner& owner);

  // Once per selected entry before the dialog runs (multi for several).
  void LoadEntry(const CSpamMail& entry, bool multi);
  // The list view's last step before it runs the dialog: the applied copy
  // becomes the edited entry, and the opening's rules run on it (a new
  // entry shows an empty address; the resets show their saved texts).
  void BeginEdit(bool newEntry, int wantedType = -1);

  CSpamMailEx& GetEdited() { return m_edited; }
  const CSpamMailEx& GetApplied() const { return m_applied; }
  bool IsMulti() const { return m_bMulti; }
  bool IsNewEntry() const { return m_bNewEntry; }
  UINT_PTR GetSourceEntryId() const { return m_nSourceId; }
  CString GetTitle() const;
  CPatternListModel& GetPatternList() { return *m_pList; }
  CEditHistory& GetHistory() { return m_history; }

  // --- the controls ---
  void SetAddressText(const CString& text);
  const CString& GetAddressText() const { return m_edited.m_strAddress; }
  void SetCommentText(const CString& text) { m_edited.m_strComment = text; }
  void SetCommandText(const CString& text) { m_edited.m_strActionCommand = text; }
  void SetParam(int param) { m_edited.m_nParam = param; }
  // From the add-to-spam dialog while this dialog is open: the record's
  // address replaces the address; its patterns that are new go into the
  // list (pattern matching turned on first). Returns how many went in.
  void SetAddressText(const CSpamSourceInfo& source) { SetAddressText(source.m_strAddress); }
  int AddPatternsFromEntry(const CSpamSourceInfo& source);
  // The list's current row moved off row left (command 514).
  void OnCurrentRowLeft(int left) { m_pList->DeleteRowIfEmpty(left); }
  // The window ends: empty rows go and the history is cleared.
  void OnDestroy();
  // "パターンマッチを使う": the list follows; turned on, everything is
  // tested again; turned off, the rows are deselected.
  void SetUsesPatterns(bool on);
  // A double click on the dialog while the list is off (pattern matching
  // not used, one entry edited): pattern matching goes on and a new row
  // is made, as command 32829 makes it.
  bool DoubleClickStartsPatterns() const { return !m_bMulti && !m_edited.m_bUsePatterns; }
  // Command 530: every address.
  void SetEveryAddress() { SetAddressText(L"%"); }
  // Selection 0 black, 1 white, 2 action, -1 none.
  CPropTypeView SetType(int selection);
  // The reset toggles: on empties the comment or the count, or puts now
  // into the update time; off gives back the text saved at opening.
  void SetReset(CPropReset which, bool on, CTime now);
  bool IsResetOn(CPropReset which) const;
  CString GetResetTip(CPropReset which) const;
  // The address test of the test pane is to run again.
  bool TakeAddressDirty();

  // Every field in single mode (an empty address against "無題" counts as
  // unchanged); address, comment, type and parameter in multi mode.
  bool IsChanged();
  const CPropChanged& GetChanged() const { return m_changed; }
  // "適用" is enabled.
  bool IsApplyEnabled() { return IsChanged(); }

  // 1 when the entry was accepted and handed to the owner, 0 after a
  // message.
  int CheckAndApply();
  // The dialog's state into an entry of the list (a copy the list view
  // then stores, or the new entry).
  void ApplyToEntry(CSpamMail& entry, CTime now);
  // OK: false when the check kept the dialog open.
  bool OnOK();
  // Apply: the check, then the applied copy is the edited entry.
  bool OnApply();
  // Before the frame closes the dialog: an open child editor is asked to
  // close first; unchanged closes; else the confirmation (520).
  CPropCloseAnswer QueryClose(bool childEditorOpen);

  // The data text editor's OK: the parsed scratch entry becomes the
  // edited entry (the history is cleared, see pattern_list_model.h).
  void TakeEditedText(const CSpamMail& parsed);
  // The scratch entry the data text editor starts from: the edited entry
  // with its texts read into its fields.
  void MakeScratch(CSpamMail& scratch) const;

  // From the list (IPatternListListener): the test pane's requests.
  void RequestRetest(int target) override;
  void OnHoldsChanged(bool anyHeld) override;
  // Targets to test again, taken (bit t for target t).
  unsigned TakeRetestTargets();

 private:
  void ResetList();
  void SaveResetTexts();

  ISpamPropOwner& m_owner;
  CSpamMailEx m_edited;
  CSpamMailEx m_applied;
  bool m_bNewEntry = false;
  bool m_bMulti = false;
  bool m_bFirstEntry = true;
  CPropChanged m_changed;
  bool m_bResetUpdate = false, m_bResetCount = false, m_bResetComment = false;
  UINT_PTR m_nSourceId = 0;
  CString m_strSavedComment, m_strSavedCount, m_strSavedUpdate;
  CEditHistory m_history;
  std::unique_ptr<CPatternListModel> m_pList;
  bool m_bAddressDirty = false;
  unsigned m_nRetest = 0;
};
