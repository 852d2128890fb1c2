// Every command the lower layers post to the hidden main window
// (WM_COMMAND through IAppServices::PostMainWndMessage: the command in
// wParam, its parameter code in lParam), declared once so that a poster
// and the main window can never disagree on a number.
//
// A parameter that names a record is a key the GUI thread resolves (an
// account of the array, a mail entry id), never a pointer it would have to
// trust.
#pragma once

#include "platform/types.h"

// --- 576: reports of the access cycle --------------------------------------------
constexpr WPARAM kMailAccessReport = 576;
// An access thread ended well or with a problem (every started thread
// reports one of these; a cycle that started nothing posts the first).
constexpr LPARAM kMailAccessEndOk = 768;
constexpr LPARAM kMailAccessEndProblem = 1024;
// An access thread fetched more mail (the progress shown while it runs).
constexpr LPARAM kMailAccessProgress = 1280;
// The dial-up connection came up, or failed.
constexpr LPARAM kReportRasConnected = 48;
constexpr LPARAM kReportRasFailed = 64;

// --- 595: an access asks to be retried -------------------------------------------
// lParam: the account's id (CMailAccount::GetAccountId), which the array
// resolves against its own accounts (an account no longer in the array is
// ignored).
constexpr WPARAM kMailAccessRetry = 595;

// --- 301: the settings sheet --------------------------------------------------------
constexpr WPARAM kCommandConfig = 301;
// The sheet's pages: a plain value 1..kConfigPageCount asks for that page.
constexpr int kConfigPageCount = 8;
// Show the hint that the schedule list has no time.
constexpr LPARAM kConfigHintEmptySchedule = 0x1004;

// --- the spam list's re-judgement ------------------------------------------------------
// lParam: the stage (1 removed entries, 2 to 5 the added entries' groups, 0 done).
constexpr WPARAM kCmdSpamUpdateStage = 593;
// lParam: the entry id of a mail whose row shows a changed judgement
// (CMailInfo::GetEntryId; CMailAccountArray::FindMailByEntryId resolves
// it), or 0 for the whole list.
constexpr WPARAM kCmdRefreshArrivalMail = 589;
// The arrived-mail list's counts may have changed.
constexpr WPARAM kCmdArrivalMailNotify = 234;

// --- posted by the application to itself --------------------------------------------
// lParam: the key of a notice just listed, to be shown by the GUI thread.
constexpr WPARAM kCmdShowCountdownBox = 608;

// --- start-up ------------------------------------------------------------------------------
// 301 hints: no account yet (the first start); bit 0x1000 marks a hint, a
// plain value is the 1-based page, such as the Option page with the
// deleted mail's keep count.
constexpr LPARAM kConfigHintNoAccount = 0x1001;
constexpr LPARAM kConfigPageOption = 8;
// Open the spam list window; a non-zero code is then posted to it as its
// command. After an update from a version that read the space options of
// patterns otherwise the code is the window's notice about them (4101).
constexpr WPARAM kCommandSpamList = 32835;
constexpr UINT kCmdSpamPatternSpaceNotice = 0x1005;
constexpr LPARAM kSpamListHintUpdated = kCmdSpamPatternSpaceNotice;
// The about box.
constexpr WPARAM kCommandAppAbout = 57664;

// --- the main window's command table ---------------------------------------------------
// Posted by the tray menu, the other windows and the main window itself;
// the main window's dispatch table is the one reader of these.
constexpr WPARAM kCmdRetryAccessNow = 116;      // redial after a failed automatic dial-up
constexpr WPARAM kCmdNotifyWnd = 121;           // lParam: the message window's flags below
// 121 / 592 flags of the message window.
constexpr UINT kNotifyWndCreate = 0x01;
constexpr UINT kNotifyWndClose = 0x02;
constexpr UINT kNotifyWndResetPosition = 0x04;
constexpr UINT kNotifyWndColors = 0x08;
constexpr UINT kNotifyWndBlinkAlpha = 0x10;
constexpr UINT kNotifyWndKeepSound = 0x20;
constexpr UINT kNotifyWndStartScreenSaver = 0x40;
constexpr UINT kNotifyWndSample = 0x80;
// What an arrival asks for: a fresh window that leaves the sound playing,
// over a screen saver started first when one is wanted.
constexpr UINT kNotifyWndArrival = kNotifyWndCreate | kNotifyWndClose | kNotifyWndKeepSound;  // 0x23
constexpr UINT kNotifyWndArrivalOverScreenSaver = kNotifyWndArrival | kNotifyWndStartScreenSaver;  // 0x63
constexpr WPARAM kCmdNotifyWndPosChange = 156;
constexpr WPARAM kCmdArmSave = 215;             // the reserved save runs one second later
constexpr WPARAM kCmdTogglePause = 300;
constexpr WPARAM kCmdArrivalMailDlg = 302;      // lParam: the opening mode
constexpr LPARAM kArrivalMailDlgByArrival = 1;
constexpr WPARAM kCmdLastAccessBackOneDay = 304;
constexpr WPARAM kCmdAccessIn30s = 305;
constexpr WPARAM kCmdAccessIn62s = 306;
constexpr WPARAM kCmdAccessIn70s = 307;
constexpr WPARAM kCmdTrayBalloon = 522;         // lParam: the balloon's flags below
// 522 flags of the balloon.
constexpr UINT kBalloonUserClose = 1;  // exactly 1
constexpr UINT kBalloonTimersOnly = 0x02;
constexpr UINT kBalloonApplySettings = 0x04;
constexpr UINT kBalloonRebuildItems = 0x80;
constexpr UINT kBalloonMonitorBack = 256;  // exactly 256: hide and show again later
constexpr WPARAM kCmdNoEffect523 = 523;
constexpr WPARAM kCmdTrayBalloonSample = 547;
constexpr WPARAM kCmdExecNewArrivalMailer = 569;
constexpr WPARAM kCmdExecArrivalApp = 570;
constexpr WPARAM kCmdArrivalMonitorOn = 571;
constexpr WPARAM kCmdOpenLogInNotepad = 572;
constexpr WPARAM kCmdOpenNotepad = 573;
constexpr WPARAM kCmdNotifyWndByArrival = 592;
constexpr WPARAM kCmdActionsEnded = 601;        // no effect: the new-mail actions or a quiet cycle ended
constexpr LPARAM kArrivalEndByArrival = 1;
constexpr WPARAM kCmdAccessNow = 606;           // lParam: an account's id, or 0 for all
constexpr WPARAM kCmdSpamUpdateStatus = 610;    // lParam: 1 re-match started, 0 ended
constexpr WPARAM kCmdSpamUpdateRequest = 611;   // a re-match asked for from any thread
constexpr WPARAM kCmdAccessIn10min = 32922;
constexpr WPARAM kCommandAppExit = 57665;       // lParam 1 from the end of the session
constexpr WPARAM kCommandHelp = 57670;
// 301 hint: the dial-up entry for automatic connection is missing.
constexpr LPARAM kConfigHintNoDialupEntry = 0x1002;
// Posted to a window that played a sound when the sound has ended.
constexpr WPARAM kCmdSoundEnded = 629;
// The sound player's end of a play, posted to the main window (the repeat
// count decides what follows); wParam MCI_NOTIFY_SUCCESSFUL.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
// Posted by the sound player to the main window on each change of its
// device's state; lParam: the new state.
constexpr WPARAM kCmdSoundState = 630;
