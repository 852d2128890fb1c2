/*
 * Maps an icon id to the path of an SVG file in two steps: a fixed table gives the id a source
 * string, and that string's prefix picks the folder. The image code enters through
 * ResolveIconFile, which asks FindIconSource for the row and joins the path, below the program's
 * own icon folder for "res:" or below the desktop theme for "theme:". An id without a row ends as
 * an empty string, which the image code takes as no image. Whether the file is there is not
 * checked here; that shows when the image is read. The table is the one shared state and does not
 * change once built.
 */
#include "controls/icon_table.h"

#include <cstring>

#include "controls/icon_ids.h"
#include "controls/res_folder.h"

// A new image takes one row: the id, the prefix and the name below that folder, without ".svg"
// and, for the theme, without "-symbolic". Several ids may share one source. The order of the rows
// counts only where an id stands in more than one of them, since the lookup stops at the first. So
// 214 is found as kIconOptionPage among the settings sheet's tabs, with preferences-other, and not
// at its later row in the spam list's group. Before adding a row, search for the id both as a
// number and by its constant in icon_ids.h.
const std::vector<CIconSource>& IconTable() {
  // Built on the first call and kept until the process ends, so later calls only hand out the
  // reference. A "res:" name is a plain file name, while a "theme:" name carries its folder in
  // front, as in "status/mail-read".
  static const std::vector<CIconSource> table = {
      // The tray's states.
      {333, "res:tray-idle"},
      {334, "res:tray-settings-open"},
      {326, "res:tray-paused"},
      {328, "res:tray-problem"},
      {327, "res:tray-paused-problem"},
      {332, "res:tray-new"},
      {329, "res:tray-new-paused"},
      {331, "res:tray-new-problem"},
      {330, "res:tray-new-paused-problem"},
      {641, "res:tray-idle-halloween"},
      {585, "res:tray-idle-xmas"},
      // The animations, frame by frame.
      {325, "res:tray-frame-ordinary-0"},
      {324, "res:tray-frame-ordinary-1"},
      {323, "res:tray-frame-ordinary-2"},
      {322, "res:tray-frame-ordinary-3"},
      {321, "res:tray-frame-ordinary-4"},
      {642, "res:tray-frame-halloween-0"},
      {643, "res:tray-frame-halloween-1"},
      {644, "res:tray-frame-halloween-2"},
      {645, "res:tray-frame-halloween-3"},
      {646, "res:tray-frame-halloween-4"},
      {586, "res:tray-frame-xmas-0"},
      {588, "res:tray-frame-xmas-1"},
      {589, "res:tray-frame-xmas-2"},
      {590, "res:tray-frame-xmas-3"},
      {591, "res:tray-frame-xmas-4"},
      // The program.
      {kIconProgram, "res:tray-idle"},
      // The settings sheet's tabs.
      {kIconDialup, "theme:devices/modem"},
      {kIconLan, "theme:devices/network-wired"},
      {kIconViewPage, "theme:legacy/preferences-desktop-display"},
      {kIconOptionPage, "theme:categories/preferences-other"},
      {kIconDataFolder, "theme:places/folder-documents"},
      // The mail list's states.
      {141, "theme:status/mail-read"},
      {kIconNewArrival, "theme:status/mail-unread"},
      {206, "theme:actions/mail-message-new"},
      // The arrived-mail list: its trees' accounts and mails of both tabs,
      // with the marks drawn over them, its bars and its tabs.
      {222, "theme:places/folder"},
      {294, "theme:places/user-trash"},
      {223, "theme:status/mail-read"},
      {293, "theme:status/mail-read"},
      {220, "theme:status/mail-unread"},
      {219, "theme:status/dialog-warning"},
      {287, "theme:status/mail-attachment"},
      {464, "theme:status/security-low"},
      {224, "theme:emblems/emblem-important"},
      {236, "theme:actions/mail-mark-junk"},
      {245, "theme:actions/mail-mark-junk"},
      {291, "theme:actions/mail-mark-notjunk"},
      {249, "theme:actions/edit-delete"},
      {301, "theme:emblems/emblem-system"},
      {302, "theme:emblems/emblem-system"},
      {288, "theme:emblems/emblem-ok"},
      {362, "theme:places/folder"},
      {171, "theme:status/mail-unread"},
      {533, "theme:emblems/emblem-ok"},
      {618, "theme:mimetypes/x-office-calendar"},
      {147, "theme:status/avatar-default"},
      {149, "theme:mimetypes/text-x-generic"},
      {621, "theme:actions/system-search"},
      {534, "theme:status/mail-read"},
      {535, "theme:actions/object-select"},
      {118, "theme:actions/mail-send-receive"},
      {524, "theme:actions/mail-mark-junk"},
      {297, "theme:status/mail-read"},
      {296, "theme:places/user-trash"},
      // Its status bar's counters: checked, found by the search filter,
      // new received, new deleted spam, arrived today, spam deleted today.
      {304, "theme:actions/object-select"},
      {625, "theme:actions/system-search"},
      {300, "theme:status/mail-unread"},
      {487, "theme:actions/mail-mark-junk"},
      {299, "theme:actions/mail-message-new"},
      {298, "theme:places/user-trash"},
      // Menus.
      {kIconSettings, "theme:categories/preferences-system"},
      {233, "theme:actions/mail-mark-junk"},
      {242, "theme:actions/mail-mark-notjunk"},
      {kIconMailPage, "theme:status/avatar-default"},
      {209, "theme:actions/edit-clear"},
      {557, "theme:actions/edit-clear-all"},
      {264, "theme:actions/object-select"},
      {kIconFind, "theme:actions/edit-find"},
      {521, "theme:actions/document-open"},
      {520, "theme:actions/document-save"},
      {500, "theme:actions/edit-find-replace"},
      {250, "theme:actions/document-edit"},
      {281, "theme:actions/document-properties"},
      {272, "theme:actions/list-remove"},
      {280, "theme:actions/list-remove"},
      {262, "theme:actions/list-remove-all"},
      {316, "theme:actions/mail-mark-junk"},
      {261, "theme:actions/mail-mark-junk"},
      {315, "theme:actions/insert-link"},
      {592, "theme:actions/insert-link"},
      {335, "theme:mimetypes/text-x-generic"},
      {276, "theme:actions/mail-mark-notjunk"},
      {505, "theme:actions/mail-mark-notjunk"},
      {229, "theme:actions/edit-delete"},
      // The new-mail balloon's icon sets: the first by the mail's
      // attachments (none, some, a risky one), then one picture each.
      {512, "theme:status/mail-unread"},
      {513, "theme:status/mail-attachment"},
      {514, "theme:status/dialog-warning"},
      {561, "theme:actions/mail-message-new"},
      {562, "theme:actions/mail-send-receive"},
      {563, "theme:status/starred"},
      {564, "theme:emblems/emblem-favorite"},
      {565, "theme:emblems/emblem-music"},
      {566, "theme:status/dialog-information"},
      {575, "res:tray-new"},
      {574, "theme:actions/document-save"},
      {279, "theme:actions/edit-undo"},
      {263, "theme:places/user-trash"},
      {372, "theme:actions/edit-redo"},
      {201, "theme:actions/document-edit"},
      {349, "theme:actions/list-add"},
      {308, "theme:actions/edit-copy"},
      {311, "theme:actions/edit-cut"},
      {313, "theme:actions/edit-copy"},
      {312, "theme:actions/edit-paste"},
      {234, "theme:actions/edit-undo"},
      {235, "theme:actions/edit-redo"},
      {510, "theme:legacy/web-browser"},
      // The HTML mail settings: the default browser, the stealth and
      // protection tabs and the fake-link heading.
      {559, "theme:legacy/web-browser"},
      {594, "theme:status/security-medium"},
      {595, "theme:status/security-high"},
      {657, "theme:status/avatar-default"},
      {661, "theme:actions/format-text-bold"},
      {525, "theme:actions/edit-select-all"},
      {619, "theme:actions/view-list"},
      {kIconFilter, "theme:actions/view-list-bullet"},
      {517, "theme:mimetypes/image-x-generic"},
      {532, "theme:actions/view-reveal"},
      {kIconColorPick, "theme:actions/color-select"},
      {kIconTextEditor, "theme:legacy/accessories-text-editor"},
      // The header pane's rows and its expand icon.
      {317, "theme:status/avatar-default"},
      {339, "theme:mimetypes/text-x-generic"},
      {289, "theme:mimetypes/x-office-calendar"},
      {338, "theme:actions/document-properties"},
      {337, "theme:places/network-server"},
      {340, "theme:status/mail-attachment"},
      {255, "theme:ui/pan-end"},
      {320, "theme:ui/pan-down"},
      // The mail page's account states: incomplete settings, spam removed,
      // spam removal switched off for all accounts.
      {274, "theme:status/dialog-warning"},
      {240, "theme:actions/mail-mark-junk"},
      {247, "theme:status/security-low"},
      // The text edit dialog's wrap and invisible-character removal buttons.
      {476, "theme:actions/format-justify-fill"},
      // The mail window: its own icon, its tabs, the text and HTML
      // toolbars, and the status bar's findings.
      {341, "theme:actions/mail-message-new"},
      {342, "theme:mimetypes/text-x-generic"},
      {343, "theme:mimetypes/x-office-document"},
      {199, "theme:actions/format-indent-more"},
      {542, "theme:emblems/emblem-documents"},
      {523, "theme:actions/format-justify-left"},
      {156, "theme:status/dialog-information"},
      {576, "theme:status/channel-insecure"},
      {596, "theme:status/security-high"},
      {600, "theme:mimetypes/application-x-executable"},
      {597, "theme:status/changes-prevent"},
      {601, "theme:actions/view-paged"},
      {615, "theme:status/security-medium"},
      {616, "theme:actions/insert-link"},
      {598, "theme:mimetypes/font-x-generic"},
      {602, "theme:mimetypes/application-x-addon"},
      {599, "theme:actions/format-text-strikethrough"},
      {603, "theme:mimetypes/image-x-generic"},
      {647, "theme:actions/view-more"},
      {651, "theme:actions/edit-clear"},
      {652, "theme:actions/edit-undo"},
      // The spam entry's property dialog and its test pane.
      {307, "theme:actions/go-up"},
      {306, "theme:actions/go-down"},
      {314, "theme:actions/document-page-setup"},
      {497, "theme:actions/edit-select-all"},
      {495, "theme:actions/edit-clear"},
      {496, "theme:actions/edit-clear"},
      {238, "theme:actions/system-run"},
      {309, "theme:actions/view-refresh"},
      {336, "theme:status/starred"},
      {579, "theme:actions/action-unavailable"},
      // The access page's timing modes.
      {kIconAccessModeFrequency, "theme:actions/view-list-bullet"},
      {kIconAccessModeInterval, "theme:legacy/preferences-system-time"},
      {kIconAccessModeSchedule, "theme:mimetypes/x-office-calendar"},
      // Buttons beside fields.
      {kIconBrowse, "theme:actions/document-open"},
      {kIconDefaultValue, "theme:actions/edit-undo"},
      {kIconRememberedValue, "theme:actions/edit-redo"},
      {kIconSoundTest, "theme:actions/media-playback-start"},
      // The desktop's pictures of the file manager and of files.
      {kIconFileManager, "theme:legacy/system-file-manager"},
      {kIconProgramFile, "theme:mimetypes/application-x-executable"},
      {kIconPlainFile, "theme:mimetypes/text-x-generic"},
      {kIconDropDownArrow, "theme:ui/pan-down"},
      // The mail HTML view: the element tooltip's kinds, the protection
      // menu's kinds (held back, let through), its dialogs, and the
      // add-to-spam items while a spam entry's dialog is open.
      {581, "theme:actions/view-conceal"},
      {617, "theme:actions/view-conceal"},
      {576, "theme:status/dialog-warning"},
      {582, "theme:mimetypes/image-x-generic"},
      {583, "theme:actions/insert-image"},
      {584, "theme:actions/insert-link"},
      {596, "theme:status/changes-prevent"},
      {597, "theme:status/changes-prevent"},
      {598, "theme:status/changes-prevent"},
      {599, "theme:status/changes-prevent"},
      {615, "theme:status/changes-prevent"},
      {600, "theme:status/changes-allow"},
      {601, "theme:status/changes-allow"},
      {602, "theme:status/changes-allow"},
      {603, "theme:status/changes-allow"},
      {616, "theme:status/changes-allow"},
      {156, "theme:status/dialog-information"},
      {157, "theme:categories/preferences-system"},
      {526, "theme:actions/insert-link"},
      {527, "theme:actions/edit-select-all"},
      // The message window's settings: the template's insert buttons and
      // the format buttons.
      {kIconMsgLastAccess, "theme:legacy/preferences-system-time"},
      {kIconMsgNextSense, "theme:devices/network-wired"},
      {kIconMsgNextAuto, "theme:actions/appointment-new"},
      {kIconMsgLineBreak, "theme:actions/insert-text"},
      {kIconMsgSubject, "theme:mimetypes/text-x-generic"},
      {kIconMsgSenderName, "theme:status/avatar-default"},
      {kIconMsgSenderAddress, "theme:actions/mail-reply-sender"},
      {kIconMsgBold, "theme:actions/format-text-bold"},
      {kIconMsgAlignLeft, "theme:actions/format-justify-left"},
      {kIconMsgAlignCenter, "theme:actions/format-justify-center"},
      {kIconMsgAlignRight, "theme:actions/format-justify-right"},
      // The spam list window: its tree, its rows and their states, its bars.
      {286, "theme:places/network-workgroup"},
      {305, "theme:places/folder"},
      {230, "theme:places/folder"},
      {285, "theme:places/folder-remote"},
      {348, "theme:places/user-trash"},
      {481, "theme:actions/mail-mark-notjunk"},
      {489, "theme:emblems/emblem-system"},
      {578, "theme:status/dialog-warning"},
      {267, "theme:mimetypes/text-x-generic"},
      {269, "theme:actions/edit-find"},
      {265, "theme:emblems/emblem-default"},
      {277, "theme:actions/mail-mark-junk"},
      {278, "theme:actions/mail-mark-notjunk"},
      {283, "theme:emblems/emblem-ok"},
      {284, "theme:emblems/emblem-favorite"},
      {270, "theme:actions/view-more-horizontal"},
      {310, "theme:actions/action-unavailable"},
      {483, "theme:places/user-trash"},
      {480, "theme:places/user-trash"},
      {490, "theme:emblems/emblem-system"},
      {479, "theme:actions/view-more-horizontal"},
      {146, "theme:actions/view-list"},
      {253, "theme:actions/mail-mark-junk"},
      {254, "theme:actions/action-unavailable"},
      {251, "theme:actions/document-open"},
      {252, "theme:actions/document-save-as"},
      {214, "theme:emblems/emblem-system"},
      {271, "theme:actions/document-new"},
      {503, "theme:actions/list-add"},
      {626, "theme:actions/edit-copy"},
      {466, "theme:actions/edit-undo"},
      {477, "theme:actions/edit-find"},
      {368, "theme:actions/edit-find"},
      {369, "theme:legacy/preferences-system-time"},
      {370, "theme:actions/color-select"},
      {371, "theme:actions/edit-select-all"},
      {347, "theme:actions/system-search"},
      {580, "theme:actions/mail-mark-junk"},
      {491, "theme:actions/edit-find"},
      {492, "theme:legacy/preferences-system-time"},
      {493, "theme:actions/edit-select-all"},
      {499, "theme:actions/edit-find-replace"},
  };
  // A reference to the one table: callers walk the rows without copying them, and being const they
  // cannot change them.
  return table;
}

// The result points at the string literal in the row, prefix included. It stays valid for the
// process's life and must not be freed. ResolveIconFile takes the prefix apart.
const char* FindIconSource(UINT id) {
  // A plain walk from the top, which makes the first row of an id the one that counts. An id
  // without a row costs a pass over the whole table; the image functions keep their results, empty
  // ones too, so they do not repeat the walk for each drawing.
  for (const CIconSource& s : IconTable())
    if (s.id == id) return s.source;
  // Null, not an empty string, means that no row names the id. A caller has to test for it before
  // reading the text.
  return nullptr;
}

// The folder of the "res:" pictures, without a slash at its end; ResolveIconFile puts in the slash
// before the file name. A resource folder of "/opt/app/res" would give "/opt/app/res/icons".
std::string GetResIconFolder() {
  // Asked anew at each call and not kept here. The image functions read the finished path as
  // UTF-8, so the folder has to come in that encoding.
  std::string folder = GetResFolder();
  folder.append("/icons");
  return folder;
}

// One fixed theme folder, whatever theme the user has chosen on the desktop. The "theme:" names in
// the table are therefore names of this theme, and no other theme is searched when one of them is
// absent. Like the icon folder it has no slash at its end.
std::string GetThemeFolder() { return "/usr/share/icons/Adwaita"; }

// Two ids traced: 333 has "res:tray-idle" and gives "/icons/tray-idle.svg" below the resource
// folder; 129 (kIconDialup) has "theme:devices/modem" and gives
// "/usr/share/icons/Adwaita/scalable/devices/modem-symbolic.svg". The result is a path only, so a
// string that is not empty does not yet mean that the image can be drawn; the image functions
// check the bundle they get from it.
std::string ResolveIconFile(UINT id) {
  const char* source = FindIconSource(id);
  // This must come before the prefix tests, as strncmp may not be given a null pointer. The empty
  // string is what the image functions test for before they try to load anything.
  if (!source) return std::string();
  std::string path;
  // The 4 is the length of "res:" with its colon, and the same 4 skips the prefix below. If the
  // prefix changes, both numbers must change with it, or the file name is cut at the wrong place.
  if (std::strncmp(source, "res:", 4) == 0) {
    path = GetResIconFolder();
    // The rest of the source is used as it stands: "res:tray-new" leaves "tray-new", which becomes
    // "tray-new.svg".
    path.append("/").append(source + 4).append(".svg");
  } else if (std::strncmp(source, "theme:", 6) == 0) {
    // The same pattern with 6, the length of "theme:". A third kind of source would need its own
    // branch here.
    path = GetThemeFolder();
    // The ending "-symbolic" is added for each theme name, so the table leaves it out; a row that
    // had it would ask for a name with the ending twice. The folder part of the name passes
    // through unchanged: "ui/pan-down" becomes "/scalable/ui/pan-down-symbolic.svg".
    path.append("/scalable/").append(source + 6).append("-symbolic.svg");
  }
  // Still empty when the source has neither prefix, so a row with a mistyped prefix behaves like
  // an id without a row: no image and no error message from here.
  return path;
}
