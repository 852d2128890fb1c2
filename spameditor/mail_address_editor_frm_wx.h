// CMailAddressEditorFrm: the spam list window. A frame with the menu bar,
// the main toolbar and the filter toolbar (keyword combo and day spin
// embedded), a splitter with the domain tree on the left and the entry
// list on the right, and an eight-pane status bar whose pane 1 blinks
// while a filter is on. Its rules are the wx-free models of this folder
// (document, tree, list and frame models); this file only shows them and
// forwards events. GUI thread.
#pragma once

#include <wx/frame.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/view_fonts.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "spameditor/spam_window_settings.h"

class CMailAddressEditorDoc;
class CSpamPropDlg;
class CSpamPropListOwner;
struct CSpamPropDlgEnv;
class CSpamMail;
class CSpamSourceInfo;
class CMailAddressListViewModel;
class CSpamFilterBarModel;
class IMailAddressEditorHost;
class wxDialog;
class ISpamOptionHost;

// What the frame needs of the program around it.
struct CMailAddressEditorEnv {
  // Without settings: placed centred at the default size, columns and tree
  // at their widths for the font.
  static CSpamWindowState DefaultState() {
    CSpamWindowState s;
    s.columnTwips.fill(0);
    return s;
  }
  // Shared: the frame keeps the lists' host until it is itself deleted,
  // which wx does after the close, when its owner may be gone.
  std::shared_ptr<IMailAddressEditorHost> host;
  CString envPath;        // "SpmTree.env"
  CString spamLogPath;    // SpmLog.txt, for the log viewer
  // The spam options (command 32814); null: the command is off.
  std::shared_ptr<ISpamOptionHost> options;
  bool removalOn = true;  // Spam/DeleteSpamMail
  // The removal buttons' switch, called only when it changes the state.
  std::function<void(bool)> setRemoval;
  // The arrived-mail list is told which entry the window shows.
  std::function<void(UINT_PTR entryId)> linkMail;
  // What the window kept of itself at its last closing, and where it
  // keeps it again when it closes.
  CSpamWindowState state = DefaultState();
  std::function<void(const CSpamWindowState&)> storeState;
  // At the closing, the lists the window changed are reserved for the
  // save (0x10 the spam list, 0x20 the removed entries); not called when
  // neither changed.
  std::function<void(DWORD bits)> reserveSave;
  // The main window's notice box: the one it shows is closed and this one
  // kept in its place (the pattern-space notice, command 4101); null: the
  // box stands alone.
  std::function<void(wxDialog* box)> keepNoticeBox;
  // Called once the frame has closed (the port forgets it).
  std::function<void()> closed;
  // Called from the frame's destructor, when nothing of the window points
  // at the lists any more.
  std::function<void()> destroyed;
  // What the entry property dialog needs of the program ([SpamProp], the
  // arrived-mail list's selected mail); null: its defaults.
  std::function<void(CSpamPropDlgEnv&)> propDlgEnv;
  // The views' font as the settings have it now (Display/FontNameSpam,
  // FontSizeSpam); null: the desktop's.
  std::function<CViewFontSpec()> viewFont;
};

class CMailAddressEditorFrm : public wxFrame {
 public:
  explicit CMailAddressEditorFrm(CMailAddressEditorEnv env);
  ~CMailAddressEditorFrm() override;

  // Command 177: builds the tree and shows the window.
  void Load();
  // A command posted by the main window (177, 609, 610, 32892 ...).
  void OnPostedCommand(UINT command, LPARAM lParam);
  void UpdateStatusCounts();
  // Commands of other windows: 178 and 198 add the offered record, 176 and
  // 540 show and 179 removes the entry of the key (or of the offered
  // address).
  void OnOfferedCommand(UINT command, UINT_PTR entryId, const CSpamSourceInfo& info);
  // 192 (black) and 194 (white): the checked mails' senders; 193: the
  // entries that judged them. Shows and returns the count.
  int AddCheckedSenders(const std::vector<CSpamSourceInfo>& senders, int type);
  int RemoveJudgingEntries(const std::vector<CSpamMail*>& entries);
  void SetStatusText0(const CString& text);
  // The removal switch as the main window has it now: the buttons and
  // the idle text follow.
  void SetSpamRemovalState(bool on);
  // The arrived-mail list's selection: the entries its mail matched.
  void SyncWithMail(const std::unordered_set<const CSpamMail*>& matched);
  // 32892: those entries from the root, with the mail-list sync filter on.
  void ExtractEntriesOfMail(const std::unordered_set<const CSpamMail*>& matched);
  CMailAddressEditorDoc& Doc() { return *m_pDoc; }
  CMailAddressListViewModel& List() { return *m_pList; }
  // Test hooks: the tree control and the entry list's window.
  wxWindow* TreeWindow() const;
  wxWindow* ListWindow() const;
  // Test hook: the middle of the list's row in the list window, as a
  // click on it lands; wxDefaultPosition when the row is not in view.
  wxPoint ListRowPoint(int row) const;
  // Test hook: whether the main toolbar's button of the command is
  // enabled.
  bool IsMainButtonEnabled(UINT command) const;
  // The open find box, or null.
  wxWindow* FindBox() const;
  // Runs a menu or toolbar command as a click would.
  void RunCommand(UINT command);
  // The state the window would store now.
  CSpamWindowState CurrentState() const;
  // The views' font made anew from the settings (env.viewFont) and given
  // to the tree and the list, repainted when redraw; one that cannot be
  // made leaves the font they have.
  void ApplyFont(bool redraw);

  // The entry property dialog: opened over the selected rows (type: the
  // list of a new entry, -1 none); the open one, or null; closed when it
  // agrees (false: it stays, asking its question or closing its editor).
  // justAdded: the entry was added from a mail just now, and Cancel
  // takes the addition back for good (no redo brings it again).
  void OpenProperties(int type, bool justAdded = false);
  CSpamPropDlg* PropDlg() const;
  // Command 176 of the time-limit notice: the entry of the key shown and
  // opened at pattern index.
  void OpenEntryProperties(UINT_PTR entryId, int patternIndex);
  bool ClosePropDlg();

  // Test hook: called with each dialog a command opens, before it runs;
  // a non-zero answer ends it with that answer instead of running it.
  void SetDialogHook(std::function<int(wxDialog&)> hook);

 private:
  void SyncDeleteCommand();
  int RunDialog(wxDialog& dlg);
  void OnBulkRegist();
  void OnOptions();
  void ShowEntry(CSpamMail* entry);
  // The entry shown, then its property dialog opened over it.
  void ShowEntryProperties(CSpamMail* entry, bool justAdded = false);
  void FindInList(const CString& raw, UINT flags);
  void ShowCountMessage(const wchar_t* format, int count);
  // 4101: the keyword bar takes the pattern-space keyword and the notice
  // opens; its "検索する" runs SearchPatternSpace.
  void ShowPatternSpaceNotice();
  void SearchPatternSpace();
  class Impl;
  std::unique_ptr<CMailAddressEditorDoc> m_pDoc;
  std::unique_ptr<CMailAddressListViewModel> m_pList;
  std::unique_ptr<CSpamFilterBarModel> m_pBar;
  std::unique_ptr<Impl> m_pImpl;
};
