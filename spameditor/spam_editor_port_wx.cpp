/*
 * Makes and holds the one spam list window for the main window, and passes commands and queries on
 * to it while it is open. OpenSpamWnd fills an environment of callbacks through which the frame
 * reaches the settings, the arrived-mail list and this port. The frame's closed callback clears
 * m_pFrame, so the methods that reach the frame test that pointer first. Work put off with
 * CallAfter tests it again when it runs, since the window may have closed in between. Attach has
 * to come before the opening if the main window's settings are to be used.
 */
#include "spameditor/spam_editor_port_wx.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <vector>

#include "app/command_ids.h"
#include "app/view_fonts.h"
#include "app/help_pages.h"
#include "app/arrival_mail_tree.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/spam_rematch.h"
#include "controls/wx_text.h"
#include "core/app_services.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_editor_frame_model.h"
#include "spameditor/held_pattern_edit.h"
#include "spameditor/mail_address_editor_frm_wx.h"
#include "spameditor/pattern_mail_sample.h"
#include "spameditor/spam_prop_dlg_window.h"
#include "spameditor/spam_option_host.h"

// The document's host: the main window's two lists and its re-judgement.
class CSpamEditorPortWx::Host : public IMailAddressEditorHost {
 public:
  CSpamMailArray& GetSpamList() override { return MailModelHost().GetSpamList(); }
  CSpamMailArray& GetRemovedList() override { return MailModelHost().GetRemovedSpamList(); }
  void StartSpamUpdateThread() override { MailModelHost().RequestSpamUpdate(); }
  // An entry that goes out of the list is no longer the arrived-mail
  // list's linked entry.
  void ResetArrivalMailDlgLinkedMail(CSpamMail* entry) override {
    // The entry is named by its key, and without an attached program or main window the call does
    // nothing.
    CMainWnd* wnd = app ? app->GetMainWnd() : nullptr;
    if (wnd && entry) wnd->ResetArrivalMailDlgLinkedMail(entry->GetEntryId());
  }
  CQuillonApp* app = nullptr;
};

namespace {

CMainWnd* MainWndOf(CQuillonApp* app) { return app ? app->GetMainWnd() : nullptr; }

// The mail of that key in an enabled account's lists, or null.
const CMailInfo* FindListedMail(CMainWnd& wnd, UINT_PTR mailId) {
  // Goes through the received list and then the deleted list of each enabled account and stops at
  // the first hit. The result points to the list's own mail, so use it before the lists can
  // change.
  for (CMailAccount* account : wnd.Accounts()) {
    if (!account->m_bEnabled) continue;
    for (int kind : {kMailListReceived, kMailListDeleted}) {
      const CMailInfoList* list = account->GetMailInfoList(kind);
      if (!list) continue;
      for (CObject* p : *list) {
        const auto* mail = static_cast<const CMailInfo*>(p);
        if (mail->GetEntryId() == mailId) return mail;
      }
    }
  }
  return nullptr;
}

}  // namespace

void CSpamEditorPortWx::Attach(CQuillonApp* app) {
  m_pApp = app;
  // The host is shared with the frame and can outlive this port, so it gets its own copy of the
  // pointer and does not refer back here.
  m_pHost->app = app;
}

CSpamEditorPortWx::CSpamEditorPortWx(CWindowRegistry& windows) : m_windows(windows), m_pHost(std::make_shared<Host>()) {
  m_windows.Add(*this, "spam editor", kExitRankSpamEditor);
}

CSpamEditorPortWx::~CSpamEditorPortWx() {
  m_windows.Remove(*this);
  if (m_pFrame) {
    CMailAddressEditorFrm* frame = m_pFrame;
    // Cleared before Destroy, so that anything asking during the teardown already finds no window.
    m_pFrame = nullptr;
    frame->Destroy();
  }
}

BOOL CSpamEditorPortWx::IsSpamWndOpen() { return m_pFrame ? TRUE : FALSE; }

void CSpamEditorPortWx::ActivateSpamWnd() {
  if (!m_pFrame) return;
  m_pFrame->Raise();
  m_pFrame->SetFocus();
}

void CSpamEditorPortWx::OpenSpamWnd() {
  if (m_pFrame) {
    ActivateSpamWnd();
    return;
  }
  CMailAddressEditorEnv env;
  env.host = m_pHost;
  // Captures nothing and looks the main window up at each call, so the option host does not depend
  // on this port's life.
  env.options = std::make_shared<CMainWndSpamOptionHost>([]() -> CMainWnd* {
    CQuillonApp* app = GetQuillonApp();
    return app ? app->GetMainWnd() : nullptr;
  });
  env.keepNoticeBox = m_keepNoticeBox;
  env.envPath = App().GetDataDir() + L"SpmTree.env";
  env.spamLogPath = App().GetDataDir() + L"SpmLog.txt";
  // Without a main window env.state keeps its defaults, and setRemoval, storeState and reserveSave
  // stay empty. The log line further down tells the two cases apart by storeState.
  if (CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr) {
    env.state = SpamWindowStateFrom(wnd->Settings().spam);
    MarkSpamWindowDefaults(env.state, m_pApp->SpamDefaults());
    env.removalOn = wnd->Settings().spam.m_bDeleteSpamMail != FALSE;
    env.setRemoval = [this](bool on) {
      if (CMainWnd* w = MainWndOf(m_pApp)) w->SetSpamRemoval(on ? TRUE : FALSE);
    };
    env.storeState = [this](const CSpamWindowState& state) {
      CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
      if (!w) return;
      bool changed = false;
      w->EditSettings([&](CAppSettings& s) { changed = StoreSpamWindowState(s.spam, state); });
      // A save is reserved only when StoreSpamWindowState reported a change.
      if (changed) w->ReserveNeedSave(2);
    };
    env.reserveSave = [this](DWORD bits) {
      if (CMainWnd* w = MainWndOf(m_pApp)) w->ReserveNeedSave(bits);
    };
  }
  env.linkMail = [this](UINT_PTR entryId) {
    if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->SetArrivalMailDlgLinkedMail(entryId);
  };
  // The views' font, read as the window opens and at each change.
  env.viewFont = [this] {
    CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    return w ? ViewPaneFontSpec(w->Settings().display, kViewFontSpam) : CViewFontSpec();
  };
  // Fills in the property dialog's environment on request. With no main window dlg is left as it
  // came, without callbacks from here.
  env.propDlgEnv = [this](CSpamPropDlgEnv& dlg) {
    CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    if (!w) return;
    dlg.settings = w->Settings().spamProp;
    dlg.matchStopInAttach = w->Settings().spam.m_bMatchStopInAttach != FALSE;
    dlg.storeSettings = [this](const CSpamPropSettings& values) {
      CMainWnd* mw = m_pApp ? m_pApp->GetMainWnd() : nullptr;
      if (!mw) return;
      mw->EditSettings([&](CAppSettings& s) { s.spamProp = values; });
      mw->ReserveNeedSave(2);
    };
    // Copied because dlg is a reference that may be gone when selectedMail runs. A later change of
    // the setting reaches the callback only when the environment is filled again.
    const bool stop = dlg.matchStopInAttach;
    dlg.selectedMail = [this, stop](CPatternMailSample& out) {
      CMainWnd* mw = m_pApp ? m_pApp->GetMainWnd() : nullptr;
      if (!mw || !mw->Ports().Arrival().IsArrivalMailDlgOpen()) return false;
      CArrivalTreeItem* item = mw->Ports().Arrival().GetSelectedTreeItem();
      // No selection, an account row or a row without a mail gives false, and out is left
      // untouched.
      if (!item || item->IsAccountItem() || !item->m_pMailInfo) return false;
      FillPatternMailSample(*item->m_pMailInfo, stop, out);
      return true;
    };
    dlg.testEnvironment = [this] {
      CTestPaneEnvironment env;
      CMainWnd* mw = m_pApp ? m_pApp->GetMainWnd() : nullptr;
      // The environment as built by default stands for a closed arrived-mail list.
      if (!mw || !mw->Ports().Arrival().IsArrivalMailDlgOpen()) return env;
      env.listOpen = true;
      CArrivalTreeItem* item = mw->Ports().Arrival().GetSelectedTreeItem();
      env.currentIsAccount = item && item->IsAccountItem();
      CPatternMailSample sample;
      // The inner lambda runs only once item and its mail are known to be there, as && stops at
      // the first false. Whether the mail has HTML is learnt by filling a sample that is then
      // dropped.
      env.selectedHasHtml = item && item->m_pMailInfo && [&] {
        FillPatternMailSample(*item->m_pMailInfo, false, sample);
        return sample.hasHtml;
      }();
      return env;
    };
  };
  env.closed = [this] {
    m_pFrame = nullptr;
    // The opener is forgotten together with the frame, so the next window does not inherit it.
    m_pOpener = nullptr;
  };
  // The frame goes after its close, when this port may be gone (the
  // program's end): the main window is asked for anew.
  env.destroyed = [] {
    if (CMainWnd* w = MainWndOf(GetQuillonApp())) w->OnSpamWndClosed();
  };
  SysAndUserLog("CSpamEditorPortWx::OpenSpamWnd() - %s, %dx%d at %d,%d", env.storeState ? "stored place" : "defaults",
                env.state.width, env.state.height, env.state.posX, env.state.posY);
  // env is moved away here, so the log line that reads it has to come first. The port keeps a
  // plain pointer, which the closed callback resets.
  m_pFrame = new CMailAddressEditorFrm(std::move(env));
}

void CSpamEditorPortWx::PostSpamWndCommand(WPARAM command) {
  if (!m_pFrame) return;
  wxTheApp->CallAfter([this, command] {
    if (m_pFrame) m_pFrame->OnPostedCommand(static_cast<UINT>(command), 0);
  });
}

void CSpamEditorPortWx::UpdateSpamWndStatusCounts() {
  if (m_pFrame) m_pFrame->UpdateStatusCounts();
}

void CSpamEditorPortWx::SetSpamStatusText(LPARAM started) {
  if (!m_pFrame) return;
  m_pFrame->SetStatusText0(started ? CString(L" ただいま迷惑メールの処理中です．．．")
                                   : SpamEditorIdleText(false, 0, true));
}

void CSpamEditorPortWx::SetSpamWndRemovalState(BOOL on) {
  if (m_pFrame) m_pFrame->SetSpamRemovalState(on != FALSE);
}

void CSpamEditorPortWx::SyncWithMail(const CMailInfo* mail) {
  if (!m_pFrame) return;
  m_pFrame->SyncWithMail(SpamEntriesMatchedBy(mail));
  // The open property dialog hears of it too (command 205): its test pane
  // copies the mail again while it follows the list.
  if (CSpamPropDlg* dlg = m_pFrame->PropDlg()) dlg->OnCommand(205);
}

void CSpamEditorPortWx::AddToPendingPatternNode(UINT_PTR entryId) {
  wxTheApp->CallAfter([this, entryId] {
    if (!m_pFrame) return;
    // Looked up by key only when the call runs: an entry deleted in the meantime is simply not
    // found, and nothing is added.
    const CSpamMail* entry = m_pFrame->Doc().SpamList().FindByEntryId(entryId);
    if (entry) m_pFrame->Doc().Tree().AddToPendingPatternNode(entry);
  });
}

void CSpamEditorPortWx::PostHeldEntry(UINT_PTR) {
  // Whichever entry is meant, only the status counts are brought up to date, on a later turn of
  // the event loop.
  wxTheApp->CallAfter([this] {
    if (m_pFrame) m_pFrame->UpdateStatusCounts();
  });
}

UINT_PTR CSpamEditorPortWx::GetEditedEntry() {
  CSpamPropDlg* dlg = m_pFrame ? m_pFrame->PropDlg() : nullptr;
  // 0 stands for no open property dialog.
  return dlg ? dlg->GetEditedEntryId() : 0;
}

CSpamPatternArray* CSpamEditorPortWx::GetPropDlgPatterns() {
  CSpamPropDlg* dlg = m_pFrame ? m_pFrame->PropDlg() : nullptr;
  // Null when the window or its property dialog is not open, so callers have to test the result.
  return dlg ? dlg->GetPatterns() : nullptr;
}

bool CSpamEditorPortWx::CloseSpamPropDlg() { return !m_pFrame || m_pFrame->ClosePropDlg(); }

void CSpamEditorPortWx::CloseSpamWnd() {
  // An unforced close, which the frame may refuse; CloseForExit is the one that forces it.
  if (m_pFrame) m_pFrame->Close();
}

void CSpamEditorPortWx::SelectPropDlgPattern(int index) {
  if (CSpamPropDlg* dlg = m_pFrame ? m_pFrame->PropDlg() : nullptr) dlg->SelectPattern(index);
}

namespace {

// The time-limit notice's button as the spam window answers it.
class CPortHeldPatternEditor : public IHeldPatternEditor {
 public:
  explicit CPortHeldPatternEditor(CSpamEditorPortWx& port) : m_port(port) {}
  UINT_PTR GetEditedEntry() override { return m_port.GetEditedEntry(); }
  void SelectPropDlgPattern(int index) override { m_port.SelectPropDlgPattern(index); }
  void OpenEntryProperties(UINT_PTR entryId, int patternIndex) override {
    // The window is opened at once if need be, while the entry's dialog waits for a later turn of
    // the event loop and looks the frame up again.
    if (!m_port.Frame()) m_port.OpenSpamWnd();
    // The lambda takes the port and not this: the editor is a local of EditHeldPattern and is gone
    // before the call runs.
    CSpamEditorPortWx* port = &m_port;
    wxTheApp->CallAfter([port, entryId, patternIndex] {
      if (CMailAddressEditorFrm* frame = port->Frame()) frame->OpenEntryProperties(entryId, patternIndex);
    });
  }
  void ShowWarningBox(const CString& text, const CString& caption) override {
    wxWindow* over = m_port.Frame() ? static_cast<wxWindow*>(m_port.Frame()) : nullptr;
    // The property dialog goes before the frame as the box's parent, so the box belongs to the
    // innermost open window. With neither open the parent is null.
    if (CSpamPropDlg* dlg = m_port.Frame() ? m_port.Frame()->PropDlg() : nullptr) over = dlg;
    wxMessageBox(ToWxBoxText(text), ToWx(caption), wxOK | wxICON_WARNING, over);
  }

 private:
  CSpamEditorPortWx& m_port;
};

}  // namespace

bool CSpamEditorPortWx::EditHeldPattern(UINT_PTR entryId, int patternIndex) {
  CPortHeldPatternEditor editor(*this);
  return OpenHeldPatternForEdit(editor, entryId, patternIndex);
}

void CSpamEditorPortWx::PostSpamWndCommandEx(WPARAM command, IRegisteredWindow* opener, UINT_PTR entryId,
                                             CSpamSourceInfo info) {
  if (!m_pFrame) return;
  // A null opener leaves the one noted earlier in place.
  if (opener) m_pOpener = opener;
  wxTheApp->CallAfter([this, command, entryId, info] {
    if (m_pFrame) m_pFrame->OnOfferedCommand(static_cast<UINT>(command), entryId, info);
  });
}

void CSpamEditorPortWx::PostSpamWndCommandWith(WPARAM command, IRegisteredWindow* opener, LPARAM value) {
  if (!m_pFrame) return;
  if (opener) m_pOpener = opener;
  if (command == kCmdExtractMatchingSpamEntries) {
    // The mail is read now: it may be gone when the command runs.
    CMainWnd* wnd = MainWndOf(m_pApp);
    const CMailInfo* mail = wnd ? FindListedMail(*wnd, static_cast<UINT_PTR>(value)) : nullptr;
    if (!mail) return;
    // The capture is worked out now and not in the later call, so the queue holds the matched
    // entries and no pointer to the mail.
    wxTheApp->CallAfter([this, matched = SpamEntriesMatchedBy(mail)] {
      if (m_pFrame) m_pFrame->ExtractEntriesOfMail(matched);
    });
    return;
  }
  wxTheApp->CallAfter([this, command, value] {
    CMainWnd* wnd = MainWndOf(m_pApp);
    // 193 gathers the entries that judged the checked mails. 192 and 194 gather the mails'
    // senders, 192 for the black list and 194 for the white list. Other commands end here.
    if (!m_pFrame || !wnd || (command != 192 && command != 193 && command != 194)) return;
    // The checked mails of the enabled accounts' list, read now: the
    // mails listed when the command runs.
    const bool subject = wnd->Settings().spam.m_bCommentUpdateSubject != FALSE;
    std::vector<CSpamSourceInfo> senders;
    std::vector<CSpamMail*> entries;
    for (CMailAccount* account : wnd->Accounts()) {
      if (!account->m_bEnabled) continue;
      // For these commands value is the kind of mail list, whereas the extract command above takes
      // it as a mail's key.
      const CMailInfoList* list = account->GetMailInfoList(static_cast<int>(value));
      if (!list) continue;
      for (CObject* p : *list) {
        auto* mail = static_cast<CMailInfo*>(p);
        if (!mail->m_bChecked) continue;
        if (command == 193) {
          CSpamMail* entry = mail->GetMatchedSpamEntry();
          if (!entry) entry = mail->GetMatchedWhiteEntry();
          // One entry may have matched several checked mails, and it is to be listed once: mails
          // matched by A, A and B give A, B. The white entry counts only where there is no spam
          // entry.
          if (entry && std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
          continue;
        }
        CSpamSourceInfo info;
        info.m_strAddress = mail->m_strFromAddress;
        // With the setting off the comment stays empty. Senders are not compared with each other
        // here, so two checked mails from one address give two items.
        if (subject) info.m_strComment = mail->m_strSubject;
        info.m_strReceived = mail->m_strReceivedHost;
        senders.push_back(info);
      }
    }
    // The frame is called even when no mail was checked, and then gets an empty collection.
    if (command == 193) {
      m_pFrame->RemoveJudgingEntries(entries);
    } else {
      m_pFrame->AddCheckedSenders(senders, command == 194 ? kSpamTypeWhite : kSpamTypeBlack);
    }
  });
}

bool CSpamEditorPortWx::IsActive() { return m_pFrame && m_pFrame->IsActive(); }

bool CSpamEditorPortWx::Help(CString& page) {
  page = kHelpPageSpamWindow;
  return true;
}

bool CSpamEditorPortWx::CloseForExit() {
  if (!m_pFrame) return true;
  // Nothing asks at exit: the exit ends every modal box as by Cancel (no
  // one answers at a logout), and the entry dialog's question to keep a
  // changed entry would keep it open for ever. The window's forced close
  // ends the dialog as its Cancel does.
  CMailAddressEditorFrm* frame = m_pFrame;
  frame->Close(true);
  // Relies on the closed callback having cleared m_pFrame by the time Close returns, which is also
  // why the frame is held in a local. If the pointer is still set, the caller learns that the
  // window stays open.
  return m_pFrame == nullptr;
}

void CSpamEditorPortWx::ApplyFont(int pane) {
  // Other pane numbers are ignored. A window that is not open needs nothing here, since it reads
  // the font through env.viewFont when it opens.
  if (pane != kViewFontSpam || !m_pFrame) return;
  m_pFrame->ApplyFont(true);
}
