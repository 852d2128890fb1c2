// How the main window puts the attachment commands' questions to the user:
// the commands ask in their own terms (IMailModelHost), and these routines
// choose the box or dialog for each, through the boxes port. GUI thread.
#pragma once

#include "app/shell/boxes_port.h"
#include "mailmodel/mail_model_host.h"
#include "platform/collections.h"
#include "platform/cstring.h"

// The answers to the host's attachment calls, through the windows.
bool AskAttachmentQuestion(IBoxesPort& windows, AttachmentQuestion question, const CString& text);
void ReportAttachmentFailure(IBoxesPort& windows, const CString& text);
int ChooseAttachment(IBoxesPort& windows, const CStringArray& names);
bool ChooseAttachmentFolder(IBoxesPort& windows, const CString& names, const CString& startFolder,
                            CString& chosen);
bool ChooseAttachmentPath(IBoxesPort& windows, const CString& folder, const CString& fileName,
                          const CString& extension, CString& chosenPath);
