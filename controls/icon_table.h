// Every icon id the windows use, mapped to its image: the program's own
// drawings in res/icons/ (the tray's states and animations), or an icon
// of the desktop's freedesktop theme (Adwaita, which scripts/deps
// installs). All are scalable, so one file serves 16 to 48 pixels. No
// toolkit here: controls/icon_images_wx.* loads the files.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

struct CIconSource {
  UINT id;
  // "res:<name>" for res/icons/<name>.svg, "theme:<context>/<name>" for
  // <theme>/scalable/<context>/<name>-symbolic.svg.
  const char* source;
};

const std::vector<CIconSource>& IconTable();
// The table's source for the id, null when it has none.
const char* FindIconSource(UINT id);

// The folder of the program's own icons: $QUILLON_RES_DIR/icons when set,
// else the source tree's res/icons.
std::string GetResIconFolder();
// The theme's root, "/usr/share/icons/Adwaita".
std::string GetThemeFolder();
// The file the id's image comes from; empty when the id has no image.
std::string ResolveIconFile(UINT id);
