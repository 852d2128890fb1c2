// The icon ids the windows name, one name per id, in the icon table's id
// space (controls/icon_table.h): the system's resource ids, and from 9001
// on the program's own for pictures the desktop gives (a file's type, the
// file manager). A window asks GetIconBitmap (controls/icon_images_wx.h)
// for the image of one of these; it never reads a theme file itself. The
// tray's state icons and the program's icon are the application's
// (app/tray_icon_logic.h), the text editor's its menus' (app/context_menus.h);
// they come with this header.
#pragma once

#include "app/context_menus.h"
#include "app/tray_icon_logic.h"
#include "platform/types.h"

// Check marks of the check lists (the dial-up list, the mail accounts,
// the schedule), drawn by the list where the table has no image.
constexpr UINT kIconCheckOn = 128;
constexpr UINT kIconCheckOff = 130;
// The LAN list's sensing marks, the same way.
constexpr UINT kIconLanSenseOn = 228;
constexpr UINT kIconLanSenseOff = 226;

// The settings sheet's tabs and its list rows.
constexpr UINT kIconDialup = 129;
constexpr UINT kIconLan = 190;
constexpr UINT kIconMailPage = 167;
constexpr UINT kIconNewArrival = 200;
constexpr UINT kIconViewPage = 259;
constexpr UINT kIconOptionPage = 214;
constexpr UINT kIconDataFolder = 627;
// The settings (the sheet's own icon, a settings button).
constexpr UINT kIconSettings = 157;

// The access page's timing modes; the schedule is also its dialog's icon.
constexpr UINT kIconAccessModeFrequency = 217;
constexpr UINT kIconAccessModeInterval = 216;
constexpr UINT kIconAccessModeSchedule = 203;

// Buttons beside fields: choose a file or folder, back to the default,
// back to what was there, play a sound.
constexpr UINT kIconBrowse = 168;
constexpr UINT kIconDefaultValue = 628;
constexpr UINT kIconRememberedValue = 629;
constexpr UINT kIconSoundTest = 648;

// The common controls' own.
constexpr UINT kIconBlank = 266;
constexpr UINT kIconFind = 477;
constexpr UINT kIconFilter = 622;
constexpr UINT kIconColorPick = 573;

// The program's own ids for the desktop's pictures: the file manager, a
// program file and any other file (the test buttons of a program row).
constexpr UINT kIconFileManager = 9002;
constexpr UINT kIconProgramFile = 9003;
constexpr UINT kIconPlainFile = 9004;
// The arrow of a drop-down button.
constexpr UINT kIconDropDownArrow = 9005;

// The message window's settings: insert buttons of the template (the new
// and all mail counts, the mailbox are the mail states' and the mail
// page's icons), undo and redo, the format buttons.
constexpr UINT kIconMsgAllMail = 141;
constexpr UINT kIconMsgMailbox = kIconMailPage;
constexpr UINT kIconMsgSubject = 363;
constexpr UINT kIconMsgSenderName = 365;
constexpr UINT kIconMsgSenderAddress = 366;
constexpr UINT kIconMsgLastAccess = 196;
constexpr UINT kIconMsgNextSense = 197;
constexpr UINT kIconMsgNextAuto = 198;
constexpr UINT kIconMsgLineBreak = 199;
constexpr UINT kIconUndo = 234;
constexpr UINT kIconRedo = 235;
constexpr UINT kIconMsgBold = 194;
constexpr UINT kIconMsgAlignLeft = 191;
constexpr UINT kIconMsgAlignCenter = 192;
constexpr UINT kIconMsgAlignRight = 193;
