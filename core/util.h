// Process-wide routines around the operating system: file tests and renames
// that report their failures to the user, the program's and the user's
// folders, registry-style values (kept in the per-user key store), process
// lookups, help pages, socket start-up and error names, name resolution and
// the text of the last system error. None keeps state; all may be called
// from any thread. Folder paths returned end with '/'.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/window.h"

class CUtil {
 public:
  // True when the file or folder exists.
  static BOOL Exists(const CString& path);
  static void RemoveIfExists(const CString& path);
  // With removeTarget the target is deleted first, but only when the source
  // exists (a missing source must not cost the target). TRUE when moved.
  static BOOL Rename(const CString& source, const CString& target, BOOL removeTarget);
  // Resolves an IPv4 stream address; the address (network byte order) is
  // left untouched when resolution fails.
  static BOOL GetHostByName(const CStringA& host, in_addr* address = nullptr);
};

// Last-modified time in seconds (low 32 bits), 0 when the file is missing.
DWORD GetFileModifiedTime(const CString& path);
CString GetFileNamePart(const CString& path, BOOL withExtension);
void AddTrailingBackslash(CString& path);
void RemoveTrailingBackslash(CString& path);

CString GetExeFolder();
// There is no system folder of that kind here: "" (callers treat the empty
// text as not available).
CString GetWindowsFolder();

// Shell folder identifiers (the values of the Windows constants).
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
CString GetSpecialFolder(int csidl);
CString GetAppDataFolder();
CString GetPersonalFolder();
CString GetProgramsFolder();
CString GetProgramFilesFolder();

// Registry-style access over the per-user key store. Roots name separate
// trees of the store; key paths use '\\'.
struct RegistryKey;
using HKEY = RegistryKey*;
HKEY RegistryRootCurrentUser();
HKEY RegistryRootLocalMachine();
#define HKEY_CURRENT_USER (RegistryRootCurrentUser())
#define HKEY_LOCAL_MACHINE (RegistryRootLocalMachine())
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;

// Opens an existing key; the caller closes it with CloseRegistryKey.
BOOL OpenRegistryKey(const CString& keyPath, DWORD access, HKEY* key, HKEY root);
void CloseRegistryKey(HKEY key);
// Reads a string value into buffer (size in characters, in and out).
BOOL QueryRegistryValue(HKEY key, const CString& valueName, CString& value);
BOOL EnumRegistryKey(HKEY key, DWORD index, CString& name);
CString ReadRegistryFolder(HKEY root, const CString& keyPath, const CString& valueName);
BOOL ReadRegistryString(const CString& keyPath, const CString& valueName, CString& text);
// Writes a DWORD into an existing key only (the key is not created).
BOOL WriteRegistryDword(const CString& keyPath, const CString& valueName, DWORD value);

DWORD FindProcessIdByExeName(const CString& exeName, DWORD skipProcessId);
BOOL IsProcessRunning(DWORD processId);
// Windows here belong to this process only (the hidden window stand-ins):
// the first window of the process, none for another process.
HWND FindWindowOfProcess(DWORD processId);
// Repeats the lookup (class and title, either null: any) every 10 ms until
// a window is found or timeoutMs has passed; nullptr then.
HWND FindWindowWithWait(LPCTSTR className, LPCTSTR windowName, DWORD timeoutMs);
// Opens a page of the program's help through the installed opener (the
// main window's help, which says in a box when the page is missing).
// Without one, the page of the help folder beside the program is handed
// to the desktop's opener, and a missing page is said on stderr. GUI
// thread.
void OpenHelpPage(const CString& pageFileName);
// Installs the help opener (an empty one restores the default); returns
// the one installed before. GUI thread.
using HelpPageOpener = std::function<void(const CString& pageFileName)>;
HelpPageOpener SetHelpPageOpener(HelpPageOpener opener);
void ShellOpenInExeFolder(const CString& fileName);

// Sockets need no start-up here; a write to a closed connection must not
// end the process, so SIGPIPE is ignored from now on. 0 or an error code.
int StartupWinsock();
int CleanupWinsock();
// The Winsock constant's name for an error code; "(Unknown Error)" else.
const char* GetSocketErrorText(int code);
// The local computer's host name.
BOOL ReverseLookupHost(char* name, size_t size);

// The system's message for the calling thread's last error (errno).
CString GetLastErrorText();
CStringA GetLastErrorTextA();
