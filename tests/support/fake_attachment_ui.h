// The attachment commands' window for tests: a mail-model host that also
// answers the commands' questions (IAttachmentAsker) as the test sets and
// records them. By default an answer comes before the question returns;
// with deferred, each waits in pending until the test answers it
// (AnswerPending), as a window's answer comes later. Installs itself as
// the host for its lifetime.
#pragma once

#include <functional>
#include <vector>

#include "core/app_services.h"
#include "mailmodel/attachment_parser.h"
#include "platform/folders.h"
#include "tests/support/test_mail_model_host.h"

class FakeAttachmentUi : public TestMailModelHost, public IAttachmentAsker {
 public:
  // --- the host's side ---
  CMailModelSettings GetSettings() const override {
    CMailModelSettings s = settings;
    s.strAttachmentSaveDir = saveDir;
    return s;
  }
  bool OpenWithDefaultApplication(const CString& path) override {
    opened.push_back(path);
    return true;
  }
  void SetAttachmentSaveDir(const CString& folder) override {
    saveDir = folder;
    App().ReserveNeedSave(2);
  }
  CString GetAttachmentOpenFolder() const override { return openFolder; }
  CString GetAttachmentFallbackFolder() const override { return desktop; }

  // --- the window ---
  void AskAttachmentQuestion(AttachmentQuestion question, const CString& text,
                             std::function<void(bool)> done) override {
    asked.push_back(text);
    askedQuestions.push_back(question);
    Answer([this, done] { done(answer); });
  }
  void ReportAttachmentFailure(const CString& text) override { warnings.push_back(text); }
  void ChooseAttachment(const CStringArray& names, std::function<void(int)> done) override {
    listed.clear();
    for (const CString& n : names) listed.push_back(n);
    Answer([this, done] { done(selection); });
  }
  void ChooseAttachmentFolder(const CString& text, const CString& startFolder,
                              std::function<void(bool, const CString&)> done) override {
    pickText = text;
    pickStart = startFolder;
    Answer([this, done] { done(pickOk, pickOk ? pickedFolder : CString()); });
  }
  void ChooseAttachmentPath(const CString& folder, const CString& fileName, const CString& extension,
                            std::function<void(bool, const CString&)> done) override {
    saveAsStart = folder;
    saveAsNames.push_back(fileName);
    saveAsExtensions.push_back(extension);
    Answer([this, done, folder, fileName] {
      done(saveAsOk, saveAsOk ? JoinPath(folder, L"renamed-" + fileName) : CString());
    });
  }

  // The questions asked and not answered yet, in order (deferred only).
  std::vector<std::function<void()>> pending;
  // Answers the oldest one; false when none waits.
  bool AnswerPending() {
    if (pending.empty()) return false;
    auto next = std::move(pending.front());
    pending.erase(pending.begin());
    next();
    return true;
  }

  bool deferred = false;
  bool answer = true;
  int selection = 0;
  bool pickOk = true;
  bool saveAsOk = true;
  CString pickedFolder;
  CString saveDir;
  CString openFolder;
  CString desktop;
  std::vector<CString> asked;
  std::vector<AttachmentQuestion> askedQuestions;
  std::vector<CString> warnings;
  std::vector<CString> listed;
  CString pickText, pickStart, saveAsStart;
  std::vector<CString> saveAsNames, saveAsExtensions, opened;

 private:
  void Answer(std::function<void()> fn) {
    if (deferred)
      pending.push_back(std::move(fn));
    else
      fn();
  }
};
