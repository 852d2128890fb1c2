// The commands the main window posts to itself with the user's answer to a
// question it asked (lParam 1: OK, yes, keep; 0: Cancel, no, the default).
// They are the main window's own: nothing outside the program sends them.
#pragma once

#include "platform/types.h"

constexpr WPARAM kCmdAnswerNoDialupEntry = 650;   // set the dial-up entry now?
constexpr WPARAM kCmdAnswerRedial = 651;          // redial after a failed dial-up?
constexpr WPARAM kCmdAnswerAutoDisconnect = 652;  // keep the link after the cycle?

// --- the commands of the context menus (app/context_menus.cpp) ---------------------------
// Those the main window itself handles are declared with its messages
// (core/main_wnd_messages.h): kCmdTogglePause 300, kCommandConfig 301,
// kCmdArrivalMailDlg 302, kCmdLastAccessBackOneDay 304, kCmdAccessIn30s 305,
// kCmdAccessIn62s 306, kCmdAccessIn70s 307, kCmdOpenLogInNotepad 572,
// kCmdAccessNow 606, kCommandSpamList 32835, kCmdAccessIn10min 32922,
// kCommandAppAbout 57664, kCommandAppExit 57665, kCommandHelp 57670. The
// rest go to the window whose menu it is.

// The arrived-mail list: accounts and mails.
constexpr UINT kCmdClearMailInfo = 303;
constexpr UINT kCmdFind = 566;
constexpr UINT kCmdDeleteFromServer = 32807;
constexpr UINT kCmdAccountSettings = 32808;
constexpr UINT kCmdEditSpamEntryOfMail = 32813;
constexpr UINT kCmdRemoveFromSpamList = 32818;
constexpr UINT kCmdEditSpamEntryOfHit = 32819;
constexpr UINT kCmdUndoDeleteFromServer = 32820;
constexpr UINT kCmdAddAllToSpamList = 32821;
constexpr UINT kCmdRemoveAllFromSpamList = 32822;
constexpr UINT kCmdDeleteAllFromServer = 32823;
constexpr UINT kCmdUndoDeleteAllFromServer = 32824;
constexpr UINT kCmdCheckAll = 32826;
constexpr UINT kCmdUncheckAll = 32828;
constexpr UINT kCmdAddToWhiteList = 32845;
constexpr UINT kCmdAddUrlToSpamList = 32872;
constexpr UINT kCmdAddAddressToSpamList = 32873;
constexpr UINT kCmdRemoveFromWhiteList = 32875;
constexpr UINT kCmdEditWhiteEntryOfMail = 32878;
constexpr UINT kCmdMakeSpamPattern = 32879;
constexpr UINT kCmdEditWhiteEntryOfHit = 32891;
constexpr UINT kCmdExtractMatchingSpamEntries = 32892;
constexpr UINT kCmdAddAllToWhiteList = 32893;
constexpr UINT kCmdSaveAttachment = 32904;
constexpr UINT kCmdOpenAttachment = 32905;
constexpr UINT kCmdClearAllMailInfo = 32916;
constexpr UINT kCmdUndoAddToSpamList = 32919;
// The spam-removal switch of the list's toolbar.
constexpr UINT kCmdSpamRemovalOn = 32798;
constexpr UINT kCmdSpamRemovalOff = 32799;
constexpr UINT kCmdExcludedUrls = 32877;

// The message window.
constexpr UINT kCmdStartMailer = 32815;
constexpr UINT kCmdCloseMessageWnd = 32825;

// The spam entry's pattern list.
constexpr UINT kCmdCopyFromMailList = 201;
constexpr UINT kCmdDeletePattern = 32830;
constexpr UINT kCmdEditPattern = 32834;
constexpr UINT kCmdInsertPattern = 32866;
constexpr UINT kCmdCutPattern = 32867;
constexpr UINT kCmdCopyPattern = 32868;
constexpr UINT kCmdPastePattern = 32871;

// The text and HTML views of a mail, and the extended edit control.
constexpr UINT kCmdAddSubjectToSpamList = 660;
constexpr UINT kCmdEditRequested = 32849;  // to the control's owner
constexpr UINT kCmdOpenInBrowser = 32894;
constexpr UINT kCmdShowHtmlSource = 32897;
constexpr UINT kCmdCopyLink = 32898;
constexpr UINT kCmdShowImage = 32900;
constexpr UINT kCmdAddLinkToSpamList = 32910;
constexpr UINT kCmdAddSelectionToSpamList = 32911;
constexpr UINT kCmdCopyImageUrl = 32913;
constexpr UINT kCmdShowAllImages = 32920;
constexpr UINT kCmdRevealHidden = 32925;
constexpr UINT kCmdSelectLine = 32927;
constexpr UINT kCmdListOperations = 32931;
constexpr UINT kCmdAddSenderNameToSpamList = 32939;
// The system's edit commands.
constexpr UINT kCmdEditCopy = 57634;
constexpr UINT kCmdEditCut = 57635;
constexpr UINT kCmdEditFind = 57636;
constexpr UINT kCmdEditPaste = 57637;
constexpr UINT kCmdEditSelectAll = 57642;
constexpr UINT kCmdEditUndo = 57643;
constexpr UINT kCmdEditRedo = 57644;

// The list box of removed entries.
constexpr UINT kCmdDeleteSelectedItems = 32928;
constexpr UINT kCmdRestoreDeletedItems = 32930;

// The spam list window's menus (menu bar and the list's popup).
constexpr UINT kCmdSpamImport = 32791;
constexpr UINT kCmdSpamExport = 32792;
constexpr UINT kCmdSpamClose = 32848;
constexpr UINT kCmdSpamUndo = 32794;
constexpr UINT kCmdSpamRedo = 32795;
constexpr UINT kCmdSpamNewEntry = 32810;
constexpr UINT kCmdSpamDuplicate = 32934;
constexpr UINT kCmdSpamBulkRegist = 539;
constexpr UINT kCmdSpamDelete = 32811;
constexpr UINT kCmdSpamDeleteToTrash = 32889;
constexpr UINT kCmdSpamRestore = 32882;
constexpr UINT kCmdSpamFind = 620;
constexpr UINT kCmdSpamProperties = 32812;
constexpr UINT kCmdSpamJumpToLog = 32817;
constexpr UINT kCmdSpamSelectAll = 32846;
constexpr UINT kCmdSpamExportSelection = 32840;
constexpr UINT kCmdSpamShowLog = 32806;
constexpr UINT kCmdSpamOptions = 32814;
constexpr UINT kCmdSpamExpandAll = 32837;
constexpr UINT kCmdSpamHelp = 9;
