/*
 * Offers files, folders, stored settings, processes, windows, the shell and sockets through
 * Windows-style calls on a POSIX system. The CUtil file methods turn exceptions into a report and
 * a plain return through ReportUtilFailure. The registry calls work on the user key store: a
 * handle is no more than a path in it, and StorePath joins that path with a key name. Folder
 * getters ask GetSpecialFolder first and fall back to the store. The root keys and the installed
 * help opener are kept between calls.
 */
#include "core/util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/process.h"

namespace {

// Called from the catch blocks, so a failed file operation is reported and does not reach the
// caller as an exception. The line goes out as an argument of "%s", because a path may contain
// percent signs.
void ReportUtilFailure(const char* operation, const CException& e, const CString& path) {
  CStringA line = CStringA("! CUtil::") + operation + "() - CException: " + GetExceptionMessage(e, path);
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", line);
  PostErrorMessageFA(TRUE, "%s", line);
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

struct SocketErrorName {
  int code;
  const char* text;
};

constexpr SocketErrorName kSocketErrors[] = {
    {0, "ERROR_SUCCESS"},          {10004, "WSAEINTR"},          {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},          {10014, "WSAEFAULT"},         {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},          {10035, "WSAEWOULDBLOCK"},    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},        {10038, "WSAENOTSOCK"},       {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},        {10041, "WSAEPROTOTYPE"},     {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},    {10047, "WSAEAFNOSUPPORT"},   {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},   {10050, "WSAENETDOWN"},       {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},       {10053, "WSAECONNABORTED"},   {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},         {10056, "WSAEISCONN"},        {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},       {10059, "WSAETOOMANYREFS"},   {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},    {10062, "WSAELOOP"},          {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},       {10065, "WSAEHOSTUNREACH"},   {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},        {10068, "WSAEUSERS"},         {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},          {10071, "WSAEREMOTE"},        {10101, "WSAEDISCON"},
    {10091, "WSASYSNOTREADY"},     {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
    {11001, "WSAHOST_NOT_FOUND"},  {11002, "WSATRY_AGAIN"},      {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},         {-1, "(Unknown Error)"},
};

}  // namespace

// --- files and paths ---------------------------------------------------------

BOOL CUtil::Exists(const CString& path) {
  try {
    CFileStatus status;
    return CFile::GetStatus(path, status);
  } catch (CException& e) {
    ReportUtilFailure("Exists", e, path);
    return FALSE;
  }
}

void CUtil::RemoveIfExists(const CString& path) {
  try {
    CFileStatus status;
    if (CFile::GetStatus(path, status)) CFile::Remove(path);
  } catch (CException& e) {
    ReportUtilFailure("RemoveIfExists", e, path);
  }
}

BOOL CUtil::Rename(const CString& source, const CString& target, BOOL removeTarget) {
  try {
    if (!Exists(source)) return FALSE;
    // RemoveIfExists swallows its own failure, so the rename is tried even if the target is still
    // there.
    if (removeTarget) RemoveIfExists(target);
    CFile::Rename(source, target);
    return TRUE;
  } catch (CException& e) {
    ReportUtilFailure("Rename", e, source);
    return FALSE;
  }
}

BOOL CUtil::GetHostByName(const CStringA& host, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.GetString(), nullptr, &hints, &result) != 0 || !result) return FALSE;
  // The AF_INET hint makes each result a sockaddr_in, which the cast relies on. The first address
  // is copied before the list is freed; with a null address the call just tells whether the name
  // resolves.
  if (address) *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return TRUE;
}

DWORD GetFileModifiedTime(const CString& path) {
  struct stat st {};
  if (::stat(ToNativePath(path).c_str(), &st) != 0) return 0;
  return static_cast<DWORD>(static_cast<unsigned long long>(st.st_mtime) & 0xFFFFFFFFu);
}

CString GetFileNamePart(const CString& path, BOOL withExtension) {
  // The later of the two separators wins; with neither, cut is -1 and Mid(0) yields the whole
  // text. The dot is sought in the name alone, so "a.b/c" gives "c", and "x.tar.gz" without its
  // extension is "x.tar".
  int cut = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
  CString name = path.Mid(cut + 1);
  if (!withExtension) {
    int dot = name.ReverseFind(L'.');
    if (dot >= 0) name = name.Left(dot);
  }
  return name;
}

void AddTrailingBackslash(CString& path) {
  // Texts shorter than two characters stay as they are, so an empty folder, the sign for "none",
  // does not turn into a separator.
  if (path.GetLength() < 2 || IsSeparator(path[path.GetLength() - 1])) return;
  path += static_cast<wchar_t>(kPathSeparator);
}

void RemoveTrailingBackslash(CString& path) {
  int n = path.GetLength();
  // A colon before the separator marks a drive root: "C:\" keeps it, while "a//" becomes "a" and
  // "//" becomes "/".
  if (n < 2 || !IsSeparator(path[n - 1]) || path[n - 2] == L':') return;
  // The root folder keeps its one separator.
  while (n > 1 && IsSeparator(path[n - 1])) --n;
  path.Truncate(n);
}

CString GetExeFolder() {
  CString exe = FromNativePath(GetExePath());
  if (exe.IsEmpty()) return CString();
  int cut = exe.ReverseFind(L'/');
  CString folder = exe.Left(cut + 1);
  // One pass is not enough, as neighbouring matches share a slash: "/././x" becomes "/./x" first
  // and "/x" in the second round.
  while (folder.Replace(L"/./", L"/") > 0) {
  }
  return folder;
}

CString GetWindowsFolder() { return CString(); }

CString GetSpecialFolder(int csidl) {
  // The names below are appended directly, so GetHomeFolder has to end with a separator. An empty
  // result tells the getters below to try the store.
  CString home = GetHomeFolder();
  switch (csidl) {
    case CSIDL_APPDATA: return GetConfigFolder();
    case CSIDL_LOCAL_APPDATA: return home.IsEmpty() ? CString() : home + L".local/share/";
    case CSIDL_PERSONAL: return home;
    case CSIDL_PROGRAMS: return home.IsEmpty() ? CString() : home + L".local/share/applications/";
    case CSIDL_PROGRAM_FILES: return CString(L"/usr/bin/");
    default: return CString();
  }
}

CString GetAppDataFolder() {
  CString folder = GetSpecialFolder(CSIDL_APPDATA);
  if (folder.IsEmpty())
    folder = ReadRegistryFolder(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"AppData");
  return folder;
}

CString GetPersonalFolder() {
  CString folder = GetSpecialFolder(CSIDL_PERSONAL);
  if (folder.IsEmpty())
    folder = ReadRegistryFolder(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"Personal");
  return folder;
}

CString GetProgramsFolder() {
  CString folder = GetSpecialFolder(CSIDL_PROGRAMS);
  if (folder.IsEmpty())
    folder = ReadRegistryFolder(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"Programs");
  return folder;
}

CString GetProgramFilesFolder() {
  CString folder = GetSpecialFolder(CSIDL_PROGRAM_FILES);
  if (folder.IsEmpty())
    folder = ReadRegistryFolder(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir");
  return folder;
}

// --- registry-style values -----------------------------------------------------

struct RegistryKey {
  CString path;  // full path in the store, root included
};

// The current user's tree is the store's top level (the password cipher and
// the program key read it so); the machine tree lives under its own name.
HKEY RegistryRootCurrentUser() {
  // One static object per root: its address is the handle, and CloseRegistryKey knows by it not to
  // delete.
  static RegistryKey root{L""};
  return &root;
}

HKEY RegistryRootLocalMachine() {
  static RegistryKey root{L"HKEY_LOCAL_MACHINE"};
  return &root;
}

namespace {
CString StorePath(HKEY root, const CString& keyPath) {
  // A null root acts like the current user's. "Software" becomes "HKEY_LOCAL_MACHINE\Software"
  // under the machine root and stays "Software" under the user's, with no leading backslash.
  CString path = root ? root->path : CString();
  if (keyPath.IsEmpty()) return path;
  return path.IsEmpty() ? keyPath : path + L"\\" + keyPath;
}
}  // namespace

BOOL OpenRegistryKey(const CString& keyPath, DWORD /*access*/, HKEY* key, HKEY root) {
  CString path = StorePath(root, keyPath);
  // Opens existing keys only and leaves *key alone on failure. On success the caller owns the new
  // handle and gives it back through CloseRegistryKey.
  if (!key || !GetUserKeyStore().KeyExists(path)) return FALSE;
  *key = new RegistryKey{path};
  return TRUE;
}

void CloseRegistryKey(HKEY key) {
  if (key && key != RegistryRootCurrentUser() && key != RegistryRootLocalMachine()) delete key;
}

BOOL QueryRegistryValue(HKEY key, const CString& valueName, CString& value) {
  if (!key) return FALSE;
  CString text;
  if (!GetUserKeyStore().ReadString(key->path, valueName, text)) return FALSE;
  value = text;
  return TRUE;
}

BOOL EnumRegistryKey(HKEY key, DWORD index, CString& name) {
  if (!key) return FALSE;
  std::vector<CString> names;
  // The names are fetched anew on each call, so keys added or removed during a loop can shift the
  // index; FALSE past the last name ends the loop.
  if (!GetUserKeyStore().EnumSubKeys(key->path, names) || index >= names.size()) return FALSE;
  name = names[index];
  return TRUE;
}

CString ReadRegistryFolder(HKEY root, const CString& keyPath, const CString& valueName) {
  CString folder;
  if (!GetUserKeyStore().ReadString(StorePath(root, keyPath), valueName, folder) || folder.IsEmpty()) return CString();
  AddTrailingBackslash(folder);
  return folder;
}

BOOL ReadRegistryString(const CString& keyPath, const CString& valueName, CString& text) {
  CString value;
  if (!GetUserKeyStore().ReadString(StorePath(HKEY_CURRENT_USER, keyPath), valueName, value)) return FALSE;
  text = value;
  return TRUE;
}

BOOL WriteRegistryDword(const CString& keyPath, const CString& valueName, DWORD value) {
  CString path = StorePath(HKEY_CURRENT_USER, keyPath);
  // A value goes only into a key that already exists; otherwise nothing is written.
  if (!GetUserKeyStore().KeyExists(path)) return FALSE;
  return GetUserKeyStore().WriteDword(path, valueName, value) ? TRUE : FALSE;
}

// --- processes and the shell ------------------------------------------------------

DWORD FindProcessIdByExeName(const CString& exeName, DWORD skipProcessId) {
  // The cast to pid_t selects the platform overload; with a DWORD the call would come back to this
  // function without end.
  return static_cast<DWORD>(::FindProcessIdByExeName(exeName, static_cast<pid_t>(skipProcessId)));
}

BOOL IsProcessRunning(DWORD processId) { return ::IsProcessRunning(static_cast<pid_t>(processId)) ? TRUE : FALSE; }

HWND FindWindowOfProcess(DWORD processId) {
  if (processId != static_cast<DWORD>(getpid())) return nullptr;
  return FindWindow(nullptr, nullptr);
}

HWND FindWindowWithWait(LPCTSTR className, LPCTSTR windowName, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // The search comes before the time check, so a timeout of 0 still looks once; with 25 it looks
    // at about 0, 10, 20 and 30 ms and then gives up.
    if (HWND found = FindWindow(className, windowName)) return found;
    if (GetTickCount64() - start >= timeoutMs) return nullptr;
    Sleep(10);
  }
}

namespace {
HelpPageOpener& InstalledHelpOpener() {
  static HelpPageOpener opener;
  return opener;
}
}  // namespace

void OpenHelpPage(const CString& pageFileName) {
  // An installed opener gets the bare page name and replaces the file lookup entirely.
  if (const HelpPageOpener& opener = InstalledHelpOpener()) {
    opener(pageFileName);
    return;
  }
  const CString path = GetExeFolder() + L"help/" + pageFileName;
  if (!CUtil::Exists(path)) {
    std::fprintf(stderr, "quillon: the help page %s is missing\n", ToNativePath(path).c_str());
    return;
  }
  ShellOpen(path);
}

HelpPageOpener SetHelpPageOpener(HelpPageOpener opener) {
  // The old opener goes back to the caller, who can reinstall it later; setting an empty one
  // brings back the help files.
  HelpPageOpener before = std::move(InstalledHelpOpener());
  InstalledHelpOpener() = std::move(opener);
  return before;
}

void ShellOpenInExeFolder(const CString& fileName) { ShellOpen(GetExeFolder() + fileName); }

// --- network and error texts ---------------------------------------------------------

int StartupWinsock() {
  // Writing to a connection the peer has closed would otherwise end the process; with the signal
  // ignored the write fails with EPIPE. This holds for the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

int CleanupWinsock() { return 0; }

const char* GetSocketErrorText(int code) {
  for (const auto& e : kSocketErrors) {
    if (e.code == code && e.code != -1) return e.text;
  }
  return "(Unknown Error)";
}

BOOL ReverseLookupHost(char* name, size_t size) {
  if (!name || size == 0) return FALSE;
  // Despite the name, this asks for the local host's own name. A name cut to fit may come without
  // a terminator, hence the NUL set below.
  if (gethostname(name, size) != 0) return FALSE;
  name[size - 1] = '\0';
  return TRUE;
}

CStringA GetLastErrorTextA() {
  // errno is saved first, since later calls may change it; for the same reason callers must ask
  // right after the failure.
  int err = errno;
  if (err == 0) return CStringA();
  char buf[256];
  // This form of strerror_r may return a text of its own and leave buf unused, so the returned
  // pointer is what counts.
  const char* text = strerror_r(err, buf, sizeof buf);
  CStringA message(text ? text : "");
  message.TrimRight("\n");
  message.TrimRight("\r");
  return message;
}

CString GetLastErrorText() { return CString(GetLastErrorTextA()); }
