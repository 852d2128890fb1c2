// CBoxesPortWx: the boxes port on wx: the notice boxes (one per text, five
// at most, listed from any thread and made on the GUI thread), the exit's
// notice, the dial-up's final box, the questions with their countdowns,
// and the about box, all on the program's own boxes (controls/). A
// question is shown once the caller's handler has returned, and its answer
// goes to the caller's completion. The about box and an open question are
// registered with the window registry, so exit closes them. GUI thread,
// but for ListNotice, IsCountdownTextShown and ShowTimeLimitNotice.
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <map>

#include "controls/countdown_box.h"
#include "controls/countdown_box_list.h"
#include "app/shell/boxes_port.h"
#include "app/shell/window_registry.h"

class CAboutDlg;
class CCountdownMsgBox;

class CBoxesPortWx : public IBoxesPort, public IModalLoops, public wxEvtHandler {
 public:
  // windows: the registry its boxes join (not owned, outlives this).
  explicit CBoxesPortWx(CWindowRegistry& windows);
  ~CBoxesPortWx() override;
  CBoxesPortWx(const CBoxesPortWx&) = delete;
  CBoxesPortWx& operator=(const CBoxesPortWx&) = delete;

  void ShowNotice(const CString& text) override;
  UINT ListNotice(const CString& text) override;
  void ShowListedBox(UINT key) override;
  void ShowInformation(const CString& text, const CString& caption) override;
  void ShowNoticeBox(const CString& title, const CString& text, const CString& line) override;
  void CloseNoticeBox() override;
  // A window's own notice box becomes the main window's notice box: the
  // one shown before is closed (the spam list's pattern-space notice).
  void KeepNoticeBox(wxDialog* box);
  // The main window's notice box now, or null (for the tests).
  wxDialog* GetKeptNoticeBox() const { return m_noticeBox.get(); }
  void ShowExitNoticeBox(const CString& text) override;
  void MinimizeExitNoticeBox() override;
  // Modal; a second call while it is up raises it.
  bool ShowAboutBox() override;

  void AskOkCancel(const CString& text, const CString& caption, Answer done) override;
  void AskRedial(const CString& title, const CString& text, const CString& countdownLine, int seconds,
                 Answer done) override;
  void AskAutoDisconnect(int seconds, bool minimised, Answer done) override;

  bool AskYesNoAtStartup(const CString& text, const CString& caption) override;

  bool IsCountdownTextShown(const CString& text) override;
  void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) override;

  // The boxes answered before they return (a start-up question, the
  // warnings) end as by their second button, the cautious answer, and no
  // new one shows (each answers so at once): the program is asked to end.
  void EndModalBoxes();
  bool IsModalBoxOpen() const { return m_modalBox.get() != nullptr; }
  // For the exit (the registry's modal loops): every modal dialog of the
  // program ends as by Cancel, the innermost first, and so does every box
  // that would show from now on; true while a modal loop still runs.
  bool EndModalLoops() override;

  bool IsAboutBoxOpen() const { return m_about.get() != nullptr; }
  // The listed notices and their windows, for the tests.
  const CCountdownMsgBoxList& GetNoticeList() const { return m_noticeList; }
  CCountdownMsgBox* GetNoticeBox(UINT key);
  CAboutDlg* GetAboutBox() { return m_about.get(); }

 private:
  // A registered window over one box held by a weak reference; exit ends
  // it with endId.
  class CBoxWindow : public IRegisteredWindow {
   public:
    explicit CBoxWindow(int endId) : m_nEndId(endId) {}
    bool IsOpen() override { return box.get() != nullptr; }
    bool IsActive() override;
    bool Help(CString&) override { return false; }
    bool CloseForExit() override;
    wxWeakRef<wxDialog> box;

   private:
    int m_nEndId;
  };
  // Runs the modal question after the caller's handler has returned.
  void RunQuestion(std::function<int(CBoxWindow&)> ask);
  // A countdown question; its first button answers true.
  void AskCountdown(const CCountdownBoxContent& content, Answer done);
  // Lists a notice; a notice pushed out is closed on the GUI thread.
  UINT List(const CCountdownBoxContent& content, bool dropSameText);
  void CloseListedBox(UINT key);
  // A modeless box of its own that takes the place of the one in slot.
  void ShowUnlisted(wxWeakRef<wxDialog>& slot, const CCountdownBoxContent& content);
  // A modal box now; the button it ended with.
  int RunModalBox(const CCountdownBoxContent& content);

  CWindowRegistry& m_windows;
  wxWeakRef<CAboutDlg> m_about;
  wxWeakRef<wxDialog> m_exitNotice;
  wxWeakRef<wxDialog> m_noticeBox;
  // The innermost box of RunModalBox, while it is up.
  wxWeakRef<CCountdownMsgBox> m_modalBox;
  bool m_bEndModalBoxes = false;
  CCountdownMsgBoxList m_noticeList;
  // The windows of the listed notices that are up; GUI thread.
  std::map<UINT, wxWeakRef<CCountdownMsgBox>> m_notices;
  CBoxWindow m_aboutWindow{0};
  CBoxWindow m_questionWindow{wxID_CANCEL};
};
