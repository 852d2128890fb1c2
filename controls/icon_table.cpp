#include "controls/icon_table.h"

#include <cstring>

#include "controls/icon_ids.h"
#include "controls/res_folder.h"

const std::vector<CIconSource>& IconTable() {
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
      {651, "theme:actions/edit-clear"},
      {652, "theme:actions/edit-undo"},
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
  };
  return table;
}

const char* FindIconSource(UINT id) {
  for (const CIconSource& s : IconTable())
    if (s.id == id) return s.source;
  return nullptr;
}

std::string GetResIconFolder() {
  std::string folder = GetResFolder();
  folder.append("/icons");
  return folder;
}

std::string GetThemeFolder() { return "/usr/share/icons/Adwaita"; }

std::string ResolveIconFile(UINT id) {
  const char* source = FindIconSource(id);
  if (!source) return std::string();
  std::string path;
  if (std::strncmp(source, "res:", 4) == 0) {
    path = GetResIconFolder();
    path.append("/").append(source + 4).append(".svg");
  } else if (std::strncmp(source, "theme:", 6) == 0) {
    path = GetThemeFolder();
    path.append("/scalable/").append(source + 6).append("-symbolic.svg");
  }
  return path;
}
