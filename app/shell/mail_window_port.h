// IMailWindowPort: what the main window and the mail model ask of the mail
// information window. Its folder implements it; CNullMailWindowPort
// answers "closed". GUI thread only.
#pragma once

class CMailInfo;

// The icon the window shows for its mail: the mail's icon as its list
// draws it, a base of the list's icon plan (GetTreeIconListPlan, the mail
// base of the mail's tab) with the marks over it (GetMailIconBits without
// the check mark). base -1: the window's own icon.
struct CMailWindowIcon {
  int base = -1;
  unsigned bits = 0;
  bool operator==(const CMailWindowIcon&) const = default;
};

class IMailWindowPort {
 public:
  virtual ~IMailWindowPort() = default;
  virtual bool IsMailWindowOpen() = 0;
  // The record the window shows; null when it is closed. The record is not
  // destroyed while the window shows it.
  virtual const CMailInfo* GetInfoWindowMail() = 0;
  // Shows the mail with its icon, in the open window or a new one; closes
  // the window.
  virtual void ShowMailWindow(CMailInfo& mail, CMailWindowIcon icon = {}) = 0;
  virtual void CloseMailWindow() = 0;
  // The open window shows the mail instead of its own, left where it is
  // (the list that follows its selection keeps the focus); nothing when
  // the window is closed.
  virtual void FollowMail(CMailInfo& mail, CMailWindowIcon icon = {}) {
    if (IsMailWindowOpen()) ShowMailWindow(mail, icon);
  }
  // The list's selection settled: the open window's next page disables it
  // while it loads (the keys stay with the list); nothing when closed.
  virtual void SetDisableWhileLoading() {}
};

class CNullMailWindowPort : public IMailWindowPort {
 public:
  bool IsMailWindowOpen() override { return false; }
  const CMailInfo* GetInfoWindowMail() override { return nullptr; }
  void ShowMailWindow(CMailInfo&, CMailWindowIcon = {}) override {}
  void CloseMailWindow() override {}
};
