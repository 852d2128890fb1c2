/*
 * Builds the application's folder and file names by joining each name to a folder string. The
 * methods depend on each other's results: SetSettingsDir comes first, then SetIniFileNames and
 * SetDataDir, then SetDataFileNames. Names already built do not follow a later change of folder,
 * so changing one means calling the later steps again.
 */
#include "app/app_paths.h"

#include "platform/folders.h"

const wchar_t* const kSettingsFolderName = L"quillon";

void CAppPaths::SetSettingsDir(const CString& configFolder) {
  // Emptied first, so a failure at either folder leaves no stale path. "/cfg" becomes
  // "/cfg/quillon/"; mode 0700 gives access to the owner alone.
  m_strSettingsDir.Empty();
  if (configFolder.IsEmpty() || !CreateDirectoryTree(configFolder, 0700)) return;
  // Made now: the settings file is read from it before the data folder is
  // known, and a missing folder would read as a damaged file, not a first
  // start.
  const CString dir = WithTrailingSeparator(JoinPath(configFolder, kSettingsFolderName));
  if (CreateDirectoryTree(dir, 0700)) m_strSettingsDir = dir;
}

void CAppPaths::SetIniFileNames() {
  m_strIniFileName = m_strSettingsDir + L"Qulon.ini";
  m_strLastAccessFileName = m_strSettingsDir + L"Time.ini";
  m_strStyleDir = m_strSettingsDir + L"style/";
}

const CString& CAppPaths::SetDataDir(const CString& configured) {
  m_strDefaultDataDir = m_strSettingsDir;
  // A configured folder that cannot be made is treated like an empty setting, with no error
  // reported; the returned path is how a caller can tell.
  if (!configured.IsEmpty() && CreateDirectoryTree(configured, 0700)) {
    m_strQuillonDataDir = WithTrailingSeparator(configured);
    // The settings stay in the settings folder: make it all the same.
    if (!m_strDefaultDataDir.IsEmpty()) CreateDirectoryTree(m_strDefaultDataDir, 0700);
  } else {
    if (!m_strDefaultDataDir.IsEmpty()) CreateDirectoryTree(m_strDefaultDataDir, 0700);
    m_strQuillonDataDir = m_strDefaultDataDir;
  }
  return m_strQuillonDataDir;
}

void CAppPaths::SetDataFileNames(const CString& logPath) {
  // Relies on the trailing separator: "/data/" gives "/data/SpmList.txt", while "/data" would give
  // "/dataSpmList.txt".
  const CString& d = m_strQuillonDataDir;
  m_strSysLogFileName = d + L"_Log.txt";
  m_strSysLogExFileName = d + L"_LogEx.txt";
  m_strMailLogFileName = d + L"_Mail.txt";
  // logPath is taken whole, not joined to the data folder, and moves the user log only.
  m_strLogFileName = logPath.IsEmpty() ? d + L"QulonLog.txt" : logPath;
  m_strSpamLogFileName = d + L"SpmLog.txt";
  m_strDataArrivalFileName = d + L"Qulon.ifo";
  m_strDataDeletedFileName = d + L"Qulon.del";
  m_strSpamMailFileName = d + L"SpmList.txt";
  m_strSpamGarbageFileName = d + L"SpmGarb.txt";
  m_strSpamEnvFileName = d + L"SpmTree.env";
  m_strSpamGetBodyUrlExcludeFileName = d + L"SpmUrlExc.txt";
  m_strHtmlImgHideUrlExcludeFileName = d + L"ImgHideUrlExc.txt";
  m_strHtmlImgHideAddrExcludeFileName = d + L"ImgHideAddrExc.txt";
  m_strHtmlDetectFakeUrlExcludeFileName = d + L"DetectFakeUrlExc.txt";
  m_strHtmlDetectFakeAddrExcludeFileName = d + L"DetectFakeAddrExc.txt";
  m_strHtmlDetectHideAddrExcludeFileName = d + L"DetectHideAddrExc.txt";
  m_strHtmlProtectionAddrExcludeFileName = d + L"ProtectAddrExc.txt";
  m_strCrashDumpFileName = d + L"_Crash.dmp";
}
