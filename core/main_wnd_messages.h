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
// lParam: a countdown box just created, to be shown by the GUI thread.
constexpr WPARAM kCmdShowCountdownBox = 608;

// --- start-up ------------------------------------------------------------------------------
// 301 hints: no account yet (the first start); bit 0x1000 marks a hint, a
// plain value is the 1-based page, such as the Option page with the
// deleted mail's keep count.
constexpr LPARAM kConfigHintNoAccount = 0x1001;
constexpr LPARAM kConfigPageOption = 8;
// Open the spam list window; with this code after an update from a
// version that kept the list elsewhere.
constexpr WPARAM kCommandSpamList = 32835;
constexpr LPARAM kSpamListHintUpdated = 0x1005;
// The about box.
constexpr WPARAM kCommandAppAbout = 57664;

// --- the new-mail actions -------------------------------------------------------------
// lParam: the message window's flags (create, close, colours ...; see
// app/new_mail_actions.h).
constexpr WPARAM kCmdNotifyWnd = 121;
// The message window's settings dialog follows the window's position.
constexpr WPARAM kCmdNotifyWndPosChange = 156;
// lParam: how the arrived-mail list is opened; 1 by a new-mail arrival.
constexpr WPARAM kCmdArrivalMailDlg = 302;
constexpr LPARAM kArrivalMailDlgByArrival = 1;
// lParam: the balloon's flags (show, refresh, close).
constexpr WPARAM kCmdTrayBalloonTooltip = 522;
constexpr WPARAM kCmdTrayBalloonTooltipSample = 547;
constexpr WPARAM kCmdExecNewArrivalMailer = 569;
constexpr WPARAM kCmdExecArrivalApp = 570;
constexpr WPARAM kCmdArrivalMonitorOn = 571;
// The message window with the create flag alone.
constexpr WPARAM kCmdNotifyWndCreate = 592;
// The end of the new-mail actions, or of a cycle without new mail.
constexpr WPARAM kCmdArrivalEnd = 601;
constexpr LPARAM kArrivalEndByArrival = 1;
// Posted to a window that played a sound when the sound has ended.
constexpr WPARAM kCmdSoundEnded = 629;
// --- saving and exit -------------------------------------------------------------------
// A save was reserved: the one-second delay starts again. lParam 0.
constexpr WPARAM kCmdReserveSave = 215;
// Exit the program: lParam 1 from the session's end, else 0 (not read).
constexpr WPARAM kCmdAppExit = 57665;
