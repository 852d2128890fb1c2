// The folders and file names of the application: the settings folder (a
// folder of its own under the user's config folder), the data folder
// ([Data] QuillonDataDir, else the settings folder) and every file the
// program keeps in them. Folders end with '/'.
//
// Plain data filled on the GUI thread during start-up and read from any
// thread afterwards.
#pragma once

#include "platform/cstring.h"

// The settings folder's name inside the config folder.
extern const wchar_t* const kSettingsFolderName;

struct CAppPaths {
  CString m_strSettingsDir;
  CString m_strDefaultDataDir;
  CString m_strQuillonDataDir;
  CString m_strStyleDir;
  CString m_strIniFileName;
  CString m_strLastAccessFileName;
  CString m_strSysLogFileName;
  CString m_strSysLogExFileName;
  CString m_strMailLogFileName;
  CString m_strLogFileName;
  CString m_strSpamLogFileName;
  CString m_strDataArrivalFileName;
  CString m_strDataDeletedFileName;
  CString m_strSpamMailFileName;
  CString m_strSpamGarbageFileName;
  CString m_strSpamEnvFileName;
  CString m_strSpamGetBodyUrlExcludeFileName;
  CString m_strHtmlImgHideUrlExcludeFileName;
  CString m_strHtmlImgHideAddrExcludeFileName;
  CString m_strHtmlDetectFakeUrlExcludeFileName;
  CString m_strHtmlDetectFakeAddrExcludeFileName;
  CString m_strHtmlDetectHideAddrExcludeFileName;
  CString m_strHtmlProtectionAddrExcludeFileName;
  CString m_strCrashDumpFileName;

  // configFolder: the user's config folder (GetConfigFolder()). The
  // settings folder is made; when it cannot be, it stays empty and names
  // are relative.
  void SetSettingsDir(const CString& configFolder);
  // The two settings files and the style folder, inside the settings folder.
  void SetIniFileNames();
  // configured: [Data] QuillonDataDir. Empty, or a folder that cannot be
  // made, gives the settings folder (made here). Returns the data folder.
  const CString& SetDataDir(const CString& configured);
  // Every name inside the data folder; logPath (the /LOG: path) replaces
  // the user log's when not empty.
  void SetDataFileNames(const CString& logPath);
};
