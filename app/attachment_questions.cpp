/*
 * Turns each attachment question into one call on the boxes port and hands its answer back
 * unchanged, keeping no state between calls.
 */
#include "app/attachment_questions.h"

namespace {

constexpr const wchar_t kSaveAsCaption[] = L"上書き／別名保存";
// One description and pattern pair, closed by the double bar that ends the list.
constexpr const wchar_t kSaveAsFilter[] = L"すべてのファイル (*.*)|*.*||";

}  // namespace

// A question kind added later passes false here unless the comparison names it too.
bool AskAttachmentQuestion(IBoxesPort& windows, AttachmentQuestion question, const CString& text) {
  // Opening what may run a program is the question whose careless Enter
  // must not say yes.
  return windows.AskWarningOkCancel(text, question == AttachmentQuestion::OpenRisky);
}

void ReportAttachmentFailure(IBoxesPort& windows, const CString& text) { windows.ShowWarning(text); }

int ChooseAttachment(IBoxesPort& windows, const CStringArray& names) { return windows.SelectAttachment(names); }

bool ChooseAttachmentFolder(IBoxesPort& windows, const CString& names, const CString& startFolder,
                            CString& chosen) {
  return windows.PickFolder(names, startFolder, chosen);
}

bool ChooseAttachmentPath(IBoxesPort& windows, const CString& folder, const CString& fileName,
                          const CString& extension, CString& chosenPath) {
  // Extension goes before file name here, the reverse of this function's own parameters; both are
  // CString, so a swap would still compile.
  return windows.SaveAs(kSaveAsCaption, folder, extension, fileName, kSaveAsFilter, chosenPath);
}
