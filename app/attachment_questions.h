// How the main window puts the attachment commands' questions to the user:
// the commands ask in their own terms (IMailModelHost), and these routines
// choose the box or dialog for each. The mail windows implement
// IAttachmentWindows. GUI thread.
#pragma once

#include "mailmodel/mail_model_host.h"
#include "platform/collections.h"
#include "platform/cstring.h"

// The boxes and dialogs of the attachment commands.
class IAttachmentWindows {
 public:
  virtual ~IAttachmentWindows() = default;
  // A warning box with OK and Cancel, titled "Quillon"; true for OK.
  // defaultCancel makes Cancel the default button.
  virtual bool AskOkCancel(const CString& text, bool defaultCancel) = 0;
  // A warning box with OK alone, titled "Quillon".
  virtual void ShowWarning(const CString& text) = 0;
  // The selection dialog: the index chosen among names, or -1 for Cancel.
  virtual int SelectAttachment(const CStringArray& names) = 0;
  // The folder picker with text above its tree, starting at startFolder;
  // false for Cancel.
  virtual bool PickFolder(const CString& text, const CString& startFolder, CString& chosen) = 0;
  // The program's save dialog; false for Cancel, else the chosen path.
  virtual bool SaveAs(const CString& caption, const CString& startFolder, const CString& defaultExtension,
                      const CString& fileName, const CString& filter, CString& chosenPath) = 0;
};

// The answers to the host's attachment calls, through the windows.
bool AskAttachmentQuestion(IAttachmentWindows& windows, AttachmentQuestion question, const CString& text);
void ReportAttachmentFailure(IAttachmentWindows& windows, const CString& text);
int ChooseAttachment(IAttachmentWindows& windows, const CStringArray& names);
bool ChooseAttachmentFolder(IAttachmentWindows& windows, const CString& names, const CString& startFolder,
                            CString& chosen);
bool ChooseAttachmentPath(IAttachmentWindows& windows, const CString& folder, const CString& fileName,
                          const CString& extension, CString& chosenPath);
