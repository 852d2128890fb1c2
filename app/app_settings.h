// Every setting of the program as plain members, one struct per section of
// "Qulon.ini" (and one for "Time.ini"). The settings schema
// (app/settings_schema.h) binds each member to its key and sets it to its
// default when it binds; until then the members are zero or empty. The main
// window owns these values; the application object holds one CAppSettings
// and every window and worker reads its members directly, on the GUI
// thread, or through the per-layer copies the schema fills.
//
// Integers are 32-bit signed; flags are BOOL (0 or 1 in the file); texts
// are CString. A read-only key's member is named after the key with "Old"
// or, where the key already says so, "Auto": it holds -1 unless an older
// file had the key.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

constexpr int kSettingsListKeyCount = 20;  // Format00..19, Message00..19, Keyword00..19
constexpr int kColorHistoryCount = 14;     // ColorHistory00..13
constexpr int kArrivalTreeTabCount = 2;    // the arrived-mail list's two tabs
constexpr int kBrowserSetCount = 2;        // the two link-opening browsers
constexpr int kImgHideCondSetCount = 2;    // the two image-hiding condition sets
constexpr int kSpamColumnCount = 6;        // ColumnWidth0..5
constexpr int kTextEditorCount = 11;
constexpr int kFindKindCount = 2;  // Mail, Spam
constexpr int kFindKindMail = 0;
constexpr int kFindKindSpam = 1;

// "Time.ini": [Timing], [Counter], [Spam]. Times are seconds since 1970.
struct CLastAccessSettings {
  int m_nLastAccess = 0;
  int m_nLastExistNewMail = 0;
  int m_nLastDeletedSpamMail = 0;
  int m_nArrivalMailToday = 0;
  int m_nDeletedSpamMailToday = 0;
  int m_nSaveTimeSpam = 0;
  int m_nSaveTimeArrival = 0;
  int m_nSaveTimeDelete = 0;
};

// [Settings]
struct CGeneralSettings {
  // program
  CString m_strVersion;
  CString m_strAttachmentSaveDir;
  int m_nLimitBodyLines = 0;
  int m_nDecodeWorkMemory = 0;
  // settings sheet
  int m_nConfigPosX = 0;
  int m_nConfigPosY = 0;
  int m_nConfigPage = 0;
  BOOL m_bSleeping = FALSE;
  // arrived-mail list
  int m_nMailPosX = 0;
  int m_nMailPosY = 0;
  int m_nMailPosWidth = 0;
  int m_nMailPosHeight = 0;
  int m_nMailInfoHeight = 0;
  BOOL m_bCutUrlDomain = FALSE;
  // mail information window
  int m_nContentsPosX = 0;
  int m_nContentsPosY = 0;
  int m_nContentsPosWidth = 0;
  int m_nContentsPosHeight = 0;
  BOOL m_bContentsCtrlChar = FALSE;
  BOOL m_bContentsLineBreak = FALSE;
  BOOL m_bContentsMultipart = FALSE;
  int m_nContentsPreferentialView = 0;
};

// [HtmlMail]
struct CHtmlMailSettings {
  int m_nHtmlInfoPosX = 0;
  int m_nHtmlInfoPosY = 0;
  int m_nHtmlInfoPosWidth = 0;
  int m_nHtmlInfoPosHeight = 0;
  int m_nMailHtmlPosX = 0;
  int m_nMailHtmlPosY = 0;
  int m_nMailHtmlPage = 0;
  BOOL m_bBrowseSameSettings = FALSE;
  // [0]: BrowseConfirm.., [1]: BrowseConfirm1..
  BOOL m_bBrowseConfirm[kBrowserSetCount] = {};
  BOOL m_bBrowsePrivate[kBrowserSetCount] = {};
  CString m_strBrowser[kBrowserSetCount];
  CString m_strBrowserPath[kBrowserSetCount];
  BOOL m_bHtmlTextView = FALSE;
  BOOL m_bHtmlImgHideOnOpen = FALSE;
  BOOL m_bHtmlImgHideCondOnePixel = FALSE;
  BOOL m_bHtmlMakeVisible = FALSE;
  BOOL m_bHtmlApplyCSS = FALSE;
  // [0]: names ending in 1, [1]: names ending in 2
  BOOL m_bHtmlImgHideCond[kImgHideCondSetCount] = {};
  BOOL m_bHtmlImgHideCondHex[kImgHideCondSetCount] = {};
  BOOL m_bHtmlImgHideCondAlpha[kImgHideCondSetCount] = {};
  BOOL m_bHtmlImgHideCondNumeric[kImgHideCondSetCount] = {};
  BOOL m_bHtmlImgHideCondChar[kImgHideCondSetCount] = {};
  CString m_strHtmlImgHideCondChars[kImgHideCondSetCount];
  int m_nHtmlImgHideCondFnameLen[kImgHideCondSetCount] = {};
  BOOL m_bHtmlDetectFake = FALSE;
  BOOL m_bHtmlDetectHide = FALSE;
  BOOL m_bHtmlDetectFakePart = FALSE;
  BOOL m_bHtmlDetectFakeByTrickChar = FALSE;
  BOOL m_bHtmlDetectFakeByUrlRedirect = FALSE;
  BOOL m_bHtmlIgnoreHidePreviewText = FALSE;
  BOOL m_bHtmlIgnoreHideSignedCard = FALSE;
  int m_nHtmlDetectHideTooSmallFontSize = 0;
  BOOL m_bHtmlDetectHideInvisibleChar = FALSE;  // key "HtmlDetectHideInvisibleChar,"
  BOOL m_bHtmlDetectScript = FALSE;
  BOOL m_bHtmlDetectExternalCSS = FALSE;
  BOOL m_bHtmlDetectExternalResource = FALSE;
  BOOL m_bHtmlDetectExternalFont = FALSE;
  BOOL m_bHtmlDetectExternalBackground = FALSE;
  BOOL m_bHtmlDisableScript = FALSE;
  BOOL m_bHtmlDisableExternalCSS = FALSE;
  BOOL m_bHtmlDisableExternalResource = FALSE;
  BOOL m_bHtmlDisableExternalFont = FALSE;
  BOOL m_bHtmlDisableExternalBackground = FALSE;
};

// [Timing]
struct CTimingSettings {
  int m_nMode = 0;
  int m_nModeAuto = 0;
  int m_nFrequency = 0;
  int m_nFrequencyAuto = 0;
  int m_nMinute = 0;
  int m_nMinuteAuto = 0;
  BOOL m_bAccessOnTime = FALSE;
  BOOL m_bAccessOnTimeAuto = FALSE;
  BOOL m_bRandom = FALSE;
  int m_nStart1 = 0;
  int m_nStart2 = 0;
  int m_nLastAccessOld = -1;  // read-only: the older place of Time.ini's
};

// [Counter]: never written; the older places of Time.ini's counters.
struct CCounterOldSettings {
  int m_nArrivalMailTodayOld = -1;
  int m_nDeletedSpamMailTodayOld = -1;
};

// [AutoConnect]
struct CAutoConnectSettings {
  BOOL m_bAutoConnect = FALSE;
  BOOL m_bSenseConnect = FALSE;
  BOOL m_bUseDialup = FALSE;
  BOOL m_bUseLan = FALSE;
  BOOL m_bSenseALL = FALSE;
  BOOL m_bSenseHTTP = FALSE;
  BOOL m_bSenseHTTPS = FALSE;
  BOOL m_bSenseOtherPort = FALSE;
  int m_nSenseOtherPortNumber = 0;
  CString m_strRasEntryName;
};

// [Action]
struct CActionSettings {
  BOOL m_bMonitor = FALSE;
  BOOL m_bBalloon = FALSE;
  BOOL m_bMessage = FALSE;
  BOOL m_bDisp = FALSE;
  BOOL m_bSound = FALSE;
  BOOL m_bMailer = FALSE;
  BOOL m_bApp = FALSE;
  BOOL m_bDispStealFocus = FALSE;
  CString m_strSoundFile;
  CString m_strMailerFile;
  CString m_strAppFile;
  BOOL m_bSoundLoop = FALSE;
  int m_nSoundVolume = 0;
  BOOL m_bMailerDispToolBar = FALSE;
  BOOL m_bAppDispToolBar = FALSE;
  BOOL m_bMailerCloseByButton = FALSE;
  BOOL m_bAppCloseByButton = FALSE;
  CString m_strMailerArg;
  CString m_strAppArg;
  // read-only: the switches of older versions
  int m_nMessageAuto = -1;
  int m_nDispAuto = -1;
  int m_nSoundAuto = -1;
  int m_nMailerAuto = -1;
  int m_nAppAuto = -1;
};

// [Display] and [DateFormatList]
struct CDisplaySettings {
  // arrived-mail list tree, per tab ([0] no suffix, [1] suffix "1")
  BOOL m_bExpand[kArrivalTreeTabCount] = {};
  BOOL m_bMailAccount[kArrivalTreeTabCount] = {};
  BOOL m_bNewArrivalMail[kArrivalTreeTabCount] = {};
  BOOL m_bCheckMark[kArrivalTreeTabCount] = {};
  BOOL m_bMailDate[kArrivalTreeTabCount] = {};
  BOOL m_bMailFrom[kArrivalTreeTabCount] = {};
  BOOL m_bMailSubject[kArrivalTreeTabCount] = {};
  BOOL m_bInformation = FALSE;
  // fonts (sizes in tenths of a point), colours (0x00BBGGRR), formats
  CString m_strFontNameTree;
  int m_nFontSizeTree = 0;
  CString m_strFontNameInfo;
  int m_nFontSizeInfo = 0;
  CString m_strFontNameBody;
  int m_nFontSizeBody = 0;
  int m_nInfoCompactLines = 0;
  int m_nInfoCompactLinesMailContents = 0;
  CString m_strFontNameMailContents;
  int m_nFontSizeMailContents = 0;
  CString m_strFontNameMailContentsInfo;
  int m_nFontSizeMailContentsInfo = 0;
  CString m_strFontNameSpam;
  int m_nFontSizeSpam = 0;
  CString m_strFontNameTextEdit;
  int m_nFontSizeTextEdit = 0;
  int m_nFontColorTitle = 0;
  int m_nFontColorAccount = 0;
  int m_nFontColorTitleDeleted = 0;
  int m_nFontColorAccountDeleted = 0;
  int m_nHtmlScale = 0;
  int m_nToolbarScale = 0;
  CString m_strDateFormat;
  // [DateFormatList] Format00..19
  CString m_strDateFormatList[kSettingsListKeyCount];
};

// [Message] and [MessageList]
struct CMessageSettings {
  int m_nPosXLeft = 0;
  int m_nPosXCenter = 0;
  int m_nPosXRight = 0;
  int m_nPosY = 0;
  CString m_strFont;
  int m_nPoint = 0;
  BOOL m_bBold = FALSE;
  int m_nAlign = 0;
  int m_nTextColor = 0;
  int m_nShadowColor = 0;
  BOOL m_bFirstSetting = FALSE;
  BOOL m_bShadow = FALSE;
  BOOL m_bBlink = FALSE;
  int m_nBlinkMiliSec = 0;
  BOOL m_bAlpha = FALSE;
  int m_nAlphaPercent = 0;
  BOOL m_bCloseByMouseMove = FALSE;
  BOOL m_bCloseByKeyDown = FALSE;
  BOOL m_bControlScreenSaver = FALSE;
  BOOL m_bDispOnlyScreenSaver = FALSE;
  CString m_strMessage;
  // [MessageList] Message00..19
  CString m_strMessageList[kSettingsListKeyCount];
};

// [Balloon]
struct CBalloonSettings {
  BOOL m_bCloseByMouseMove = FALSE;
  BOOL m_bCloseByMouseClick = FALSE;
  BOOL m_bDispByMouseClick = FALSE;
  BOOL m_bMailerExecByMouseClick = FALSE;
  BOOL m_bScrollByMouseWheel = FALSE;
  BOOL m_bHideMsgOnClose = FALSE;
  BOOL m_bTurning = FALSE;
  int m_nTurningFirstSec = 0;
  int m_nTurningSec = 0;
  int m_nTurningScrollMSec = 0;
  int m_nWidthLimit = 0;
  int m_nTitleColor = 0;
  int m_nTextColor = 0;
  int m_nBackColor = 0;
  int m_nBorderColor = 0;
  int m_nIcon = 0;
  CString m_strUserIcon;
  CString m_strStyle;
};

// [Color]
struct CColorSettings {
  int m_nHistoryCount = 0;
  int m_nColorHistory[kColorHistoryCount] = {};
};

// [Option]. DeletedMailKeepTime, DeletedMailKeepCount and Logging are the
// members of CDataSettings, written under both names.
struct COptionSettings {
  BOOL m_bDispMailAccessError = FALSE;
  BOOL m_bAlwaysNotifyIconShow = FALSE;
  int m_nTimeout = 0;
  BOOL m_bAutoDisconnectWait = FALSE;
  BOOL m_bAutoDisconnectWaitShowIcon = FALSE;
  int m_nAutoDisconnectWaitTime = 0;
  BOOL m_bDisableAccessOnScreenSaver = FALSE;
  BOOL m_bRemoveInfoSpaceLines = FALSE;
  BOOL m_bPrioritizeInfoHtmlText = FALSE;
};

// [Data]. SpamLogging is also [Spam] Logging; MailLogging also [Option]
// Logging.
struct CDataSettings {
  int m_nDeletedMailKeepTime = 0;
  int m_nDeletedMailKeepCount = 0;
  BOOL m_bMailLogging = FALSE;
  CString m_strQuillonDataDir;
  int m_nMailLogRotationTimes = 0;
  int m_nMailLogRotationSize = 0;
  int m_nSysLogLimitDays = 0;
  int m_nSysLogLimitSize = 0;
  BOOL m_bSpamLogging = FALSE;
};

// [Spam] and [SpamFilterKeywordList]
struct CSpamSettings {
  // spam list window
  BOOL m_bDeleteSpamMail = FALSE;
  int m_nPosX = 0;
  int m_nPosY = 0;
  int m_nPosWidth = 0;
  int m_nPosHeight = 0;
  int m_nPosTreeWidth = 0;
  int m_nColumnWidth[kSpamColumnCount] = {};
  BOOL m_bSortSwitch = FALSE;
  int m_nSortSubItem = 0;
  BOOL m_bVisibleSameness = FALSE;
  CString m_strImportFile;
  CString m_strExportFile;
  BOOL m_bMatchStopInAttach = FALSE;
  int m_nPatternMatchLimitTime = 0;
  // spam options ("Logging" is CDataSettings::m_bSpamLogging)
  BOOL m_bCommentUpdateSubject = FALSE;
  BOOL m_bClean = FALSE;
  int m_nCleanPeriod = 0;
  BOOL m_bVerify = FALSE;
  BOOL m_bAutoOpen = FALSE;
  BOOL m_bAutoClose = FALSE;
  BOOL m_bInsertTop = FALSE;
  // read-only: the older places of Time.ini's stamps
  int m_nSaveTimeSpamOld = -1;
  int m_nSaveTimeDeleteOld = -1;
  CString m_strSpamFilterKeyword;
  // [SpamFilterKeywordList] Keyword00..19
  CString m_strFilterKeywordList[kSettingsListKeyCount];
};

// [SpamProp]
struct CSpamPropSettings {
  int m_nColumnWidth[kSpamColumnCount] = {};
  int m_nPatternEditMode = 0;
  int m_nPatternTestMode = 0;
  BOOL m_bTestSync = FALSE;
  int m_nHeight = 0;
  BOOL m_bPatternEditLineBreak = FALSE;
  BOOL m_bDataEditLineBreak = FALSE;
  BOOL m_bTestEditLineBreak = FALSE;
};

// [TextEditor]: one window place per editor, in kTextEditorNames order.
struct CTextEditorPlace {
  int m_nPosX = 0;
  int m_nPosY = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};
inline constexpr const wchar_t* kTextEditorNames[kTextEditorCount] = {
    L"PatternZoom",           L"PatternList",           L"MatchTest",
    L"ActionZoom",            L"BodyUrlExclude",        L"HtmlImgHideUrlExclude",
    L"HtmlImgHideAddrExclude", L"HtmlDetectFakeUrlExclude", L"HtmlDetectFakeAddrExclude",
    L"HtmlDetectHideAddrExclude", L"HtmlDisableAddrExclude"};
struct CTextEditorSettings {
  CTextEditorPlace m_place[kTextEditorCount];
};

// [Find] per kind, with [MailFindKeywordList] / [SpamFindKeywordList].
struct CFindKindSettings {
  int m_nPosX = 0;
  int m_nPosY = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  CString m_strKeyword;
  int m_nFlag = 0;
  BOOL m_bExceptInAlpabetPhrase = FALSE;
  CString m_strKeywordList[kSettingsListKeyCount];
};
inline constexpr const wchar_t* kFindKindNames[kFindKindCount] = {L"Mail", L"Spam"};
struct CFindSettings {
  CFindKindSettings m_kind[kFindKindCount];
};

// Both settings files' values.
struct CAppSettings {
  CLastAccessSettings lastAccess;  // "Time.ini"
  CGeneralSettings general;        // [Settings]
  CHtmlMailSettings htmlMail;
  CTimingSettings timing;
  CCounterOldSettings counter;
  CAutoConnectSettings autoConnect;
  CActionSettings action;
  CDisplaySettings display;
  CMessageSettings message;
  CBalloonSettings balloon;
  CColorSettings color;
  COptionSettings option;
  CDataSettings data;
  CSpamSettings spam;
  CSpamPropSettings spamProp;
  CTextEditorSettings textEditor;
  CFindSettings find;
};
