/*
 * Gives callers the installed host, or a built-in quiet one while the pointer is null, and
 * supplies the default folders and list paths the quiet host answers with. Installing only swaps a
 * pointer and deletes nothing, so the installer keeps its host alive while it can be used.
 */
#include "mailmodel/mail_model_host.h"

#include <sys/stat.h>

#include <atomic>

#include "core/app_services.h"
#include "mailmodel/quiet_mail_model_host.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

std::atomic<IMailModelHost*> g_host{nullptr};

}  // namespace

IMailModelHost& MailModelHost() {
  static CQuietMailModelHost quiet;
  // Pairs with the release half of the exchange in SetMailModelHost: a thread that sees the new
  // pointer also sees the host fully built.
  IMailModelHost* host = g_host.load(std::memory_order_acquire);
  return host ? *host : quiet;
}

IMailModelHost* SetMailModelHost(IMailModelHost* host) { return g_host.exchange(host, std::memory_order_acq_rel); }

CString DefaultAttachmentOpenFolder() {
  CString folder = GetDownloadsFolder();
  if (folder.IsEmpty()) folder = WithTrailingSeparator(JoinPath(GetHomeFolder(), L"Downloads"));
  return folder;
}

CString DefaultAttachmentSaveFolder() {
  const CString desktop = WithTrailingSeparator(JoinPath(GetHomeFolder(), L"Desktop"));
  struct stat st {};
  // A plain file named Desktop does not count; the home folder is used then.
  if (stat(ToNativePath(desktop).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return desktop;
  return WithTrailingSeparator(GetHomeFolder());
}

bool CQuietMailModelHost::OpenWithDefaultApplication(const CString& path) { return ShellOpen(path); }
CString CQuietMailModelHost::GetAttachmentOpenFolder() const { return DefaultAttachmentOpenFolder(); }
CString CQuietMailModelHost::GetAttachmentFallbackFolder() const { return DefaultAttachmentSaveFolder(); }
void CQuietMailModelHost::ReportPatternHeld(const CSpamPatternHeld& report) { App().PostErrorMessage(report.text, TRUE, TRUE); }
// Joined without a separator, so the data folder has to end with one.
CString CQuietMailModelHost::GetSpamListPath(bool removed) const {
  return App().GetDataDir() + (removed ? L"SpmGarb.txt" : L"SpmList.txt");
}

CTime MailModelNow() { return CTime(MailModelHost().GetClock().NowSeconds()); }
