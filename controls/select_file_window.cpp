/*
 * Wraps the toolkit's file and folder dialogs. The constructor turns the current path into a start
 * state, applies it to the dialog, relabels the GTK buttons and installs a hook for the extra
 * buttons. ShowModal then runs the dialog and records the accepted path, from which
 * GetSelectedPath makes the result. The reset button reports through m_bResetDefault together with
 * a cancel, so callers must read that flag after ShowModal returns.
 */
#include "controls/select_file_window.h"

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/utils.h>

#include "app/app_log.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"

namespace {

// The toolkit's filter: the entries without the closing "||".
wxString ToWxFilter(const CString& filter) {
  wxString out;
  for (const CFileFilterEntry& e : SplitFileFilter(filter)) {
    if (!out.empty()) out += "|";
    out += ToWx(e.text) + "|" + ToWx(e.pattern);
  }
  return out;
}

}  // namespace

// The two buttons below the file list.
class CSelectFileDlg::CHook : public wxFileDialogCustomizeHook {
 public:
  // The hook holds a reference to the dialog that owns it, so the two end together.
  explicit CHook(CSelectFileDlg& dlg) : m_dlg(dlg) {}
  void AddCustomControls(wxFileDialogCustomize& c) override {
    if (m_dlg.m_bShowPreview) {
      wxFileDialogButton* b = c.AddButton(ToWx(kSelectFilePreviewText));
      b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_dlg.OnPreview(); });
    }
    if (m_dlg.m_bShowDefault) {
      wxFileDialogButton* b = c.AddButton(ToWx(kSelectFileDefaultText));
      b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_dlg.OnResetDefault(); });
    }
  }

 private:
  CSelectFileDlg& m_dlg;
};

CSelectFileDlg::CSelectFileDlg(BOOL open, const CString& title, UINT iconId, const CString& startFolder,
                               const CString& defaultExt, const CString& currentPath, const CString& filter,
                               wxWindow* parent, const CString& previewVerb, const CString& defaultValue)
    : wxFileDialog(parent, ToWx(title), wxEmptyString, wxEmptyString, ToWxFilter(filter),
                   open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : wxFD_SAVE),
      m_bShowPreview(!previewVerb.IsEmpty()),
      m_bShowDefault(!defaultValue.IsEmpty()),
      m_strPreviewVerb(previewVerb),
      m_strDefaultValue(defaultValue),
      m_strDefaultExt(defaultExt),
      m_bSave(!open) {
  // Without this test a folder given without a closing slash, such as "/home/a/music", would be
  // split into the folder "/home/a/" and a file name "music".
  const bool isFolder = !currentPath.IsEmpty() && wxDirExists(ToWx(currentPath));
  m_start = MakeFileDialogStart(startFolder, currentPath, filter, isFolder);
  m_strSelectName = m_start.selectName;
  if (!m_start.folder.IsEmpty()) SetDirectory(ToWx(m_start.folder));
  // The toolkit selects the named file in its list once the list is read.
  if (!m_start.fileName.IsEmpty()) SetFilename(ToWx(m_start.fileName));
  // The rules count entries from 1 and the toolkit from 0; a 0 from the rules leaves the dialog's
  // own choice alone.
  if (m_start.filterIndex > 0) SetFilterIndex(m_start.filterIndex - 1);
  if (iconId) {
    const wxIcon icon = GetIconIcon(iconId, 16);
    if (icon.IsOk()) SetIcon(icon);
  }
  // The accept button says what the dialog is for.
  if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()); widget && GTK_IS_DIALOG(widget)) {
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    if (ok && GTK_IS_BUTTON(ok)) gtk_button_set_label(GTK_BUTTON(ok), ToWx(kSelectFileOkText).utf8_str());
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    if (cancel && GTK_IS_BUTTON(cancel)) gtk_button_set_label(GTK_BUTTON(cancel), "キャンセル");
  }
  if (m_bShowPreview || m_bShowDefault) {
    // The toolkit keeps only a pointer to the hook and calls it when the dialog is shown, so it
    // has to live in a member, not in a local variable.
    m_pHook = std::make_unique<CHook>(*this);
    SetCustomizeHook(*m_pHook);
  }
  // The toolkit sizes the picker as it maps it: its frame is then centred
  // over the parent and kept on the screen.
  KeepNativeDialogInWorkArea(this, parent);
}

// Defaulted here and not in the header because unique_ptr needs the complete CHook to delete it.
CSelectFileDlg::~CSelectFileDlg() = default;

int CSelectFileDlg::ShowModal() {
  // Cleared on each run, so a reset from an earlier showing is not reported again.
  m_bResetDefault = FALSE;
  const int result = wxFileDialog::ShowModal();
  if (result == wxID_OK) {
    m_strOkPath = FromWx(GetPath());
    m_strOkExt = PathExtension(m_strOkPath);
  }
  return m_bResetDefault ? wxID_CANCEL : result;
}

CString CSelectFileDlg::GetSelectedPath() const {
  CString path = SelectedPath(FromWx(GetPath()), m_strOkPath, m_strOkExt);
  bool hasExtension = false;
  const int slash = path.ReverseFind(L'/');
  PathExtension(path.Mid(slash + 1), &hasExtension);
  // Only a save adds the default extension: "/a/list" with "csv" becomes "/a/list.csv". A name
  // ending in a dot counts as having an extension and stays as it is.
  if (m_bSave && !hasExtension && !m_strDefaultExt.IsEmpty() && !path.IsEmpty())
    path += CString(L".") + m_strDefaultExt;
  return path;
}

void CSelectFileDlg::OnPreview() {
  const wxString path = GetCurrentlySelectedFilename();
  // A folder or a name that is not on disk is ignored without a message.
  if (path.empty() || !wxFileExists(path)) return;
  // The desktop's own program for the file; the path is one argument of
  // its own, no shell.
  if (!wxLaunchDefaultApplication(path))
    AppLogLine("CSelectFileDlg - no program opens %s", static_cast<const char*>(path.utf8_str()));
}

void CSelectFileDlg::OnResetDefault() {
  // The flag is set before the modal loop ends, since ShowModal reads it as soon as the loop
  // returns.
  m_bResetDefault = TRUE;
  if (IsModal()) EndModal(wxID_CANCEL);
}

CSelectDirDlg::CSelectDirDlg(const CString& title, UINT, const CString& startFolder)
    : wxDirDialog(nullptr, ToWx(title), ToWx(startFolder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST) {
  KeepNativeDialogInWorkArea(this, nullptr);
}

CString CSelectDirDlg::GetPathName() const { return FromWx(GetPath()); }
