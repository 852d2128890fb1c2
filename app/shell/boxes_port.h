// IBoxesPort: the program's boxes: notices, the questions put to the user,
// the dial-up countdowns, the exit's notice, the about box and the spam
// list's time-limit notices. The program
// implements it; CNullBoxesPort shows nothing and answers every question
// with its default.
//
// A question never holds its caller: the call returns at once and the
// answer comes later through done, called once on the GUI thread (a port
// that asks nobody may call it before the request returns). The main
// window's code hands the answer on as a posted command, so it resumes in
// a handler of its own. One kind waits for its answer: the start-up's
// question. (The attachment commands' questions are the mail window's.)
//
// GUI thread only, except ListNotice, IsCountdownTextShown and
// ShowTimeLimitNotice.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "app/spam_notices.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IBoxesPort {
 public:
  using Answer = std::function<void(bool)>;
  virtual ~IBoxesPort() = default;

  // --- notices ---
  // A notice box with the text (the error display); it does not wait.
  virtual void ShowNotice(const CString& text) = 0;
  // The error display from any thread: the notice is listed with the open
  // ones (one box per text, five at most) and its key returned, to be
  // posted with WM_COMMAND kCmdShowCountdownBox; 0 when a box shows the
  // same text already. Any thread.
  virtual UINT ListNotice(const CString& text) = 0;
  // The command's handler: shows the listed notice of that key. A key no
  // longer listed (pushed out by newer notices meanwhile) is ignored.
  virtual void ShowListedBox(UINT key) = 0;
  // A notice with the information icon and a caption; it does not wait.
  virtual void ShowInformation(const CString& text, const CString& caption) = 0;
  // The modeless final box after the last failed dial-up; it replaces any
  // notice box the main window shows.
  virtual void ShowNoticeBox(const CString& title, const CString& text, const CString& line) = 0;
  virtual void CloseNoticeBox() = 0;
  // The modeless notice of a wait at exit (title "Quillon", the
  // information icon, one button "OK", no countdown); it takes the place
  // of the one shown before, and stays until the program ends.
  virtual void ShowExitNoticeBox(const CString& text) = 0;
  virtual void MinimizeExitNoticeBox() = 0;
  // The about box; a second call while it is up raises it. Returns once
  // the box is closed: true when its "ホームページへ" button closed it (the
  // caller opens the home page), false for OK, Cancel or a raise.
  virtual bool ShowAboutBox() = 0;

  // --- questions ---
  // OK and Cancel: done(true) for OK.
  virtual void AskOkCancel(const CString& text, const CString& caption, Answer done) = 0;
  // The redial box counting down seconds: done(true) when it ends with its
  // first button (chosen, or the end of the countdown).
  virtual void AskRedial(const CString& title, const CString& text, const CString& countdownLine, int seconds,
                         Answer done) = 0;
  // The auto-disconnect countdown: done(true) for "keep the connection",
  // false for "disconnect now" or the end of the countdown.
  virtual void AskAutoDisconnect(int seconds, bool minimised, Answer done) = 0;

  // --- questions answered before they return ---
  // The start-up's one question, Yes and No with the information icon;
  // true for yes. Asked before the main window's loop and timers run, so
  // there is no handler of its to re-enter.
  virtual bool AskYesNoAtStartup(const CString& text, const CString& caption) = 0;

  // --- the countdown notices of the spam list ---
  // An open countdown box shows this text already. Any thread.
  virtual bool IsCountdownTextShown(const CString& text) = 0;
  // Creates the box, adds it to the list of open boxes and posts
  // WM_COMMAND kCmdShowCountdownBox with it. Any thread.
  virtual void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) = 0;
};

// It lists nothing of its own: a notice listed from any thread reaches
// ShowNotice on the GUI thread, so a port that only shows notices
// overrides that one.
class CNullBoxesPort : public IBoxesPort {
 public:
  void ShowNotice(const CString&) override {}
  UINT ListNotice(const CString& text) override {
    std::lock_guard<std::mutex> lock(m_listedMutex);
    const UINT key = m_nNextListed++;
    m_listed[key] = text;
    return key;
  }
  void ShowListedBox(UINT key) override {
    CString text;
    {
      std::lock_guard<std::mutex> lock(m_listedMutex);
      auto it = m_listed.find(key);
      if (it == m_listed.end()) return;
      text = it->second;
      m_listed.erase(it);
    }
    ShowNotice(text);
  }
  void ShowInformation(const CString&, const CString&) override {}
  void ShowNoticeBox(const CString&, const CString&, const CString&) override {}
  void CloseNoticeBox() override {}
  void ShowExitNoticeBox(const CString&) override {}
  void MinimizeExitNoticeBox() override {}
  bool ShowAboutBox() override { return false; }
  void AskOkCancel(const CString&, const CString&, Answer done) override { done(false); }
  bool AskYesNoAtStartup(const CString&, const CString&) override { return false; }
  void AskRedial(const CString&, const CString&, const CString&, int, Answer done) override { done(false); }
  void AskAutoDisconnect(int, bool, Answer done) override { done(false); }
  bool IsCountdownTextShown(const CString&) override { return false; }
  void ShowTimeLimitNotice(const CSpamTimeLimitNotice&) override {}

 private:
  std::mutex m_listedMutex;
  std::map<UINT, CString> m_listed;
  UINT m_nNextListed = 1;
};
