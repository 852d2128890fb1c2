// IMailWindowPort: what the main window and the mail model ask of the mail
// information window. Its folder implements it; CNullMailWindowPort
// answers "closed". GUI thread only.
#pragma once

class CMailInfo;

class IMailWindowPort {
 public:
  virtual ~IMailWindowPort() = default;
  virtual bool IsMailWindowOpen() = 0;
  // The record the window shows; null when it is closed. The record is not
  // destroyed while the window shows it.
  virtual const CMailInfo* GetInfoWindowMail() = 0;
  // Shows the mail, in the open window or a new one; closes the window.
  virtual void ShowMailWindow(CMailInfo& mail) = 0;
  virtual void CloseMailWindow() = 0;
  // The open window shows the mail instead of its own, left where it is
  // (the list that follows its selection keeps the focus); nothing when
  // the window is closed.
  virtual void FollowMail(CMailInfo& mail) {
    if (IsMailWindowOpen()) ShowMailWindow(mail);
  }
};

class CNullMailWindowPort : public IMailWindowPort {
 public:
  bool IsMailWindowOpen() override { return false; }
  const CMailInfo* GetInfoWindowMail() override { return nullptr; }
  void ShowMailWindow(CMailInfo&) override {}
  void CloseMailWindow() override {}
};
