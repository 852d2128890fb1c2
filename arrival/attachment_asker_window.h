// The attachment commands' questions as the mail window puts them: the
// selection dialog CAttatchmentFileSelectDlg, the warning boxes, the
// folder picker and the save dialog, each parented to the window and
// shown on the next turn of the loop, its answer handed to the command's
// completion. A window that stops showing the mail (closed, or another
// mail shown) forgets the questions still open: the one on screen is
// ended as by Cancel and the answers are dropped. The window must stay
// until the question on screen is off it (IsAsking): the question is its
// child and waits in a loop of its own. GUI thread.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "mailmodel/attachment_parser.h"

class wxListBox;

// Which attachment to open: the mail's names, the first selected.
class CAttatchmentFileSelectDlg : public wxDialog {
 public:
  CAttatchmentFileSelectDlg(wxWindow* parent, const CStringArray& names);
  // The chosen index, -1 for none (Cancel).
  int GetChosenIndex() const { return m_nChosen; }
  wxListBox* GetList() const { return m_pList; }
  // As the open button does.
  void Choose();

 private:
  wxListBox* m_pList = nullptr;
  int m_nChosen = -1;
};

class CMailAttachmentAskerWx : public IAttachmentAsker {
 public:
  explicit CMailAttachmentAskerWx(wxWindow* parent);
  // The questions still open are forgotten; the one on screen ends.
  void Forget();
  // A question is on screen (until its loop has returned).
  bool IsAsking() const { return m_pOpen != nullptr; }
  // The question on screen, or null (tests answer it).
  wxDialog* GetOpenQuestion() const { return m_pOpen; }

  void ChooseAttachment(const CStringArray& names, std::function<void(int)> done) override;
  void AskAttachmentQuestion(AttachmentQuestion question, const CString& text,
                             std::function<void(bool)> done) override;
  void ChooseAttachmentFolder(const CString& names, const CString& startFolder,
                              std::function<void(bool, const CString&)> done) override;
  void ChooseAttachmentPath(const CString& folder, const CString& fileName, const CString& extension,
                            std::function<void(bool, const CString&)> done) override;
  void ReportAttachmentFailure(const CString& text) override;

 private:
  // Runs ask on the next turn of the loop while this asker still means it.
  void Later(std::function<void()> ask);
  // Shows the question and waits for it; false when the answer no longer
  // counts (forgotten meanwhile).
  bool Ask(wxDialog& question, int& result);
  wxWindow* m_pParent;
  std::shared_ptr<int> m_pGeneration = std::make_shared<int>(0);
  wxDialog* m_pOpen = nullptr;
};
