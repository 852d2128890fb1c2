// CExEditHost: what the text edits' context menu asks of the program,
// answered from the application and its main window: whether an access
// runs, whether a spam entry's dialog is open, the body-URL exclusion
// list, and where the add-to-spam requests and opened links go. Installed
// for the program's life (SetExEditHost). GUI thread.
#pragma once

#include "controls/ex_edit_menu.h"

class CQuillonApp;

class CExEditHost : public IExEditHost {
 public:
  // app: not owned; it outlives the host.
  explicit CExEditHost(CQuillonApp& app);
  ~CExEditHost() override;
  CExEditHost(const CExEditHost&) = delete;
  CExEditHost& operator=(const CExEditHost&) = delete;

  bool IsAccessBusy() override;
  bool IsSpamEntryDialogOpen() override;
  bool IsBodyUrlExcluded(const CString& url) override;
  bool IsArrivalListOpen() override;
  void AddToSpamList(const CExEditSpamRequest& request) override;
  void OpenUrl(const CString& url) override;

 private:
  CQuillonApp& m_app;
};
