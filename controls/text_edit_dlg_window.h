// CTextEditDlg: the resizable modal editor of long texts (a zoomed spam
// pattern, a whole pattern list, a match test, an action command, the
// exclusion lists). It holds a wrapping and a non-wrapping owner-drawn
// control and shows the one the wrap button chose, can show invisible
// characters as escapes and remove and restore them, offers two optional
// mode buttons whose switch the owner decides, lets the owner validate on
// OK, asks before discarding a change, and keeps its place per editor
// kind. Its form is res/xrc/controls/text_edit_dlg.xrc; its rules are
// text_edit_dlg.h. The owner makes it on its stack, sets it up, runs
// DoModalWithCallback and reads GetText or m_arrLines after wxID_OK. GUI
// thread.
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "controls/owner_draw_edit.h"
#include "controls/text_edit_dlg.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class COwnerDrawEdit;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
struct CAppSettings;

class CTextEditDlg : public wxDialog {
 public:
  // The owner's answer to a mode switch or to OK: true accepts. A mode
  // callback converts the text itself (SetEditMode, SetTextEscaped).
  using Accept = std::function<bool(wxWindow* parent, CTextEditDlg& dialog)>;

  // kind: one of ETextEditKind. helpPage: the help page of the help
  // button, or null; iconId: the window's icon (0: 201); title: null for
  // "編集". settings: what the kind's place, wrap choice and font are read
  // from and stored to; null: the running program's.
  CTextEditDlg(wxWindow* parent, int kind, const wchar_t* helpPage = nullptr, int iconId = 0,
               const wchar_t* title = nullptr, CAppSettings* settings = nullptr);
  ~CTextEditDlg() override;

  // --- before the dialog runs ---
  void SetTextEscaped(const CString& text, bool convertNewlineEscapes, bool escapeInvisible);
  void SetEditTitle(const wchar_t* title);
  void SetHelpText(const CString& text);
  void EnableInvisibleRemoval(bool on = true) { m_bRemovalButton = on; }
  // index 0 or 1: the mode button's text (shown only when set), callback.
  void SetExtraButton(int index, const CString& text, Accept callback);
  void SetEditMode(int mode);
  int GetEditMode() const { return m_rules.GetEditMode(); }
  void AddMarkTable(const CMarkRow* rows);
  void AddMark(const CString& text, int length);
  void ShowMarks(bool marks, bool lineEnds, bool tabs);
  // The clipboard tag both edits copy with, and the paste mode of a tag
  // and of text without a known one (the extended edit's).
  void SetClipboardName(const CString& name);
  void SetPasteMode(const CString& sourceName, int mode);
  void SetDefaultPasteMode(int mode);
  // Ask before closing with Escape or the title bar when the text changed.
  void SetConfirmClose(bool on) { m_rules.SetConfirmClose(on); }

  // Runs the dialog modally; validate (or null) must accept OK. wxID_OK
  // or wxID_CANCEL.
  int DoModalWithCallback(Accept validate = nullptr);

  // --- while or after it runs ---
  // The active edit's text (the text given before the dialog runs, the
  // edited one after OK); with makeNewlineEscapes every CR LF is "\n".
  void GetText(CString& text, bool makeNewlineEscapes) const;
  // The text for the owner to store: the active edit's text with what
  // SetTextEscaped did undone (CTextEditDlgRules::ReadBack). False when
  // the text is the one shown: there is nothing to store.
  bool ReadEditedText(CString& text) const;
  COwnerDrawEdit* GetActiveEdit() const { return m_pActive; }
  COwnerDrawEdit* GetEdit(bool wrapping) const { return wrapping ? m_pWrap : m_pNoWrap; }
  // True when the text is unchanged (the owner may close); otherwise the
  // question is asked and false returned.
  bool RequestClose();
  // What Escape and the title bar's close do: close, or ask first.
  void OnCancelRequest();
  // Switches between the wrapping and the non-wrapping edit.
  void SwitchWrap(bool wrap);
  // The removal button pressed into checked (remove) or not (restore).
  void ToggleRemoval(bool checked);
  // A mode button pressed: the first (index 0) or the second.
  void OnModeButton(int index);
  // OK pressed: the lines, the validation, the end.
  void OnOk();
  // The status bar's caret line.
  CString GetCaretStatus() const;
  bool IsRemovalBarShown() const;
  // Both edits take the editor's font (Display/FontNameTextEdit,
  // FontSizeTextEdit) anew, repainted when redraw; a size that cannot be
  // made keeps the font they have.
  void SetEditFonts(bool redraw);
  // The newest editor on the screen, or null.
  static CTextEditDlg* GetOpenEditor();

  // The question before discarding a change: true (OK) discards. By
  // default a message box; a test answers it itself.
  void SetDiscardQuestion(std::function<bool()> ask) { m_fnAskDiscard = std::move(ask); }

  CStringArray m_arrLines;
  // Set at the start and by every change of the text by the user; owners
  // read and clear it.
  bool m_bModified = true;

 private:
  void InitDialog();
  void UpdateCaretStatus();
  void AskDiscard();
  void StorePlace();
  void OnPasted(const CString& text);
  wxWindow* HolderOf(COwnerDrawEdit* edit);

  CTextEditDlgRules m_rules;
  CAppSettings& m_settings;
  int m_nKind;
  CString m_strHelpPage;
  int m_nIconId;
  bool m_bRemovalButton = false;
  bool m_bInitialized = false;
  bool m_bAsking = false;
  bool m_bFontSet = false;
  CString m_strModeText[2];
  Accept m_fnMode[2];
  Accept m_fnValidate;
  std::function<bool()> m_fnAskDiscard;
  wxWindow* m_pParent;
  COwnerDrawEdit* m_pNoWrap = nullptr;
  COwnerDrawEdit* m_pWrap = nullptr;
  COwnerDrawEdit* m_pActive = nullptr;
  wxToggleButton* m_pWrapButton = nullptr;
  wxToggleButton* m_pRemoveButton = nullptr;
  wxRadioButton* m_pMode[2] = {nullptr, nullptr};
  wxTextCtrl* m_pHelpText = nullptr;
  wxStaticText* m_pStatus = nullptr;
};

// How RunTextEditDlg shows a list and takes it back; every part optional.
struct CTextEditListForm {
  const wchar_t* helpPage = nullptr;
  // The list as one text (null: JoinLines) and the text back into the
  // list (null: SplitLines, every line an entry).
  std::function<CString(const CStringArray&)> join;
  std::function<void(const CString&, CStringArray&)> split;
  // Where the place and font are read from and stored to; null: the
  // running program's.
  CAppSettings* settings = nullptr;
};

// Edits a list of strings (an exclusion list) under its title: joined with
// CR LF, shown with invisible characters escaped; on OK with a changed
// text the list takes the lines, the escapes turned back into their
// characters, and is written to fileName. True when it was changed; OK on
// the text as shown writes nothing.
bool RunTextEditDlg(wxWindow* parent, int kind, const wchar_t* title, CStringArray& list, const CString& fileName,
                    const CTextEditListForm& form = {});

// The registry RunTextEditDlg enters its editor in while it is open (its
// help, and exit's closing before the window that opened it); null: none.
// The program sets it for as long as the registry lives.
class CWindowRegistry;
void SetTextEditorRegistry(CWindowRegistry* registry);
