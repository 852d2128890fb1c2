// The attachment commands' windows for tests, answered as the test sets
// and recorded, behind a mail-model host that puts the commands' questions
// to them as the application does (app/attachment_questions.h). Installs
// itself as the host for its lifetime.
#pragma once

#include <vector>

#include "app/attachment_questions.h"
#include "core/app_services.h"
#include "platform/folders.h"
#include "tests/support/test_mail_model_host.h"

class FakeAttachmentUi : public TestMailModelHost {
 public:
  // --- the host's side ---
  CMailModelSettings GetSettings() const override {
    CMailModelSettings s = settings;
    s.strAttachmentSaveDir = saveDir;
    return s;
  }
  bool AskAttachmentQuestion(AttachmentQuestion question, const CString& text) override {
    return ::AskAttachmentQuestion(*this, question, text);
  }
  void ReportAttachmentFailure(const CString& text) override { ::ReportAttachmentFailure(*this, text); }
  int ChooseAttachment(const CStringArray& names) override { return ::ChooseAttachment(*this, names); }
  bool ChooseAttachmentFolder(const CString& names, const CString& startFolder, CString& chosen) override {
    return ::ChooseAttachmentFolder(*this, names, startFolder, chosen);
  }
  bool ChooseAttachmentPath(const CString& folder, const CString& fileName, const CString& extension,
                            CString& chosenPath) override {
    return ::ChooseAttachmentPath(*this, folder, fileName, extension, chosenPath);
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

  // --- the windows ---
  bool AskWarningOkCancel(const CString& text, bool defaultCancel) override {
    asked.push_back(text);
    askedDefaultCancel.push_back(defaultCancel);
    return answer;
  }
  void ShowWarning(const CString& text) override { warnings.push_back(text); }
  int SelectAttachment(const CStringArray& names) override {
    listed.clear();
    for (const CString& n : names) listed.push_back(n);
    return selection;
  }
  bool PickFolder(const CString& text, const CString& startFolder, CString& chosen) override {
    pickText = text;
    pickStart = startFolder;
    chosen = pickedFolder;
    return pickOk;
  }
  bool SaveAs(const CString& caption, const CString& startFolder, const CString& defaultExtension,
              const CString& fileName, const CString& filter, CString& chosenPath) override {
    saveAsCaption = caption;
    saveAsFilter = filter;
    saveAsStart = startFolder;
    saveAsNames.push_back(fileName);
    saveAsExtensions.push_back(defaultExtension);
    if (!saveAsOk) return false;
    chosenPath = JoinPath(startFolder, L"renamed-" + fileName);
    return true;
  }

  bool answer = true;
  int selection = 0;
  bool pickOk = true;
  bool saveAsOk = true;
  CString pickedFolder;
  CString saveDir;
  CString openFolder;
  CString desktop;
  std::vector<CString> asked;
  std::vector<bool> askedDefaultCancel;
  std::vector<CString> warnings;
  std::vector<CString> listed;
  CString pickText, pickStart, saveAsCaption, saveAsFilter, saveAsStart;
  std::vector<CString> saveAsNames, saveAsExtensions, opened;
};
