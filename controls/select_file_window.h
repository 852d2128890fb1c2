// CSelectFileDlg: the file picker of every place where a file is chosen
// (a sound, a program, an icon image, an export or import file): the
// toolkit's open or save dialog, opened in the folder of the current value
// with that file selected and its filter chosen, its OK button named
// "選択", with a "プレビュー" button that opens the file under selection and
// a "デフォルト値に戻す" button that asks the caller to go back to the
// setting's default. CSelectDirDlg picks a folder. The rules are
// select_file.h. Both are modal and live on the caller's stack; GUI
// thread.
#pragma once

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

#include <memory>

#include "controls/select_file.h"
#include "platform/types.h"

class CSelectFileDlg : public wxFileDialog {
 public:
  // open: an open dialog, else a save dialog. iconId 0: no icon.
  // startFolder: where it opens without a current path. defaultExt: added
  // to a saved name without one. filter: "text|pattern|...". previewVerb
  // empty: no preview button; defaultValue empty: no reset button.
  CSelectFileDlg(BOOL open, const CString& title, UINT iconId, const CString& startFolder,
                 const CString& defaultExt, const CString& currentPath, const CString& filter, wxWindow* parent,
                 const CString& previewVerb = CString(), const CString& defaultValue = CString());
  ~CSelectFileDlg() override;

  // wxID_OK or wxID_CANCEL; after a cancel, m_bResetDefault tells whether
  // it was "デフォルト値に戻す".
  int ShowModal() override;
  int DoModal() { return ShowModal(); }
  // The chosen path (a chosen shortcut as itself).
  CString GetSelectedPath() const;

  // The preview button's and the reset button's work (their clicks).
  void OnPreview();
  void OnResetDefault();

  const CFileDialogStart& GetStart() const { return m_start; }

  BOOL m_bResetDefault = FALSE;
  BOOL m_bShowPreview = FALSE;
  BOOL m_bShowDefault = FALSE;
  CString m_strPreviewVerb;
  CString m_strDefaultValue;
  CString m_strOkPath;
  CString m_strOkExt;
  CString m_strSelectName;

 private:
  class CHook;
  std::unique_ptr<CHook> m_pHook;
  CFileDialogStart m_start;
  CString m_strDefaultExt;
  bool m_bSave = false;
};

class CSelectDirDlg : public wxDirDialog {
 public:
  // iconId is not shown by the folder picker.
  CSelectDirDlg(const CString& title, UINT iconId, const CString& startFolder);
  int DoModal() { return ShowModal(); }
  // The chosen folder after OK.
  CString GetPathName() const;
};
