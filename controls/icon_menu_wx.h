// Shows a context-menu model (app/icon_menu.h) as a wxMenu: the items
// shown at this moment, with their texts, images, enable and check
// states. The chosen item's wx event id leads back to its command
// through CommandFromWxMenuId. GUI thread;
// the caller owns the menu returned.
#pragma once

#include <wx/menu.h>

#include "platform/types.h"

class CIconPopupMenu;

wxMenu* BuildWxMenu(const CIconPopupMenu& model, int iconPx);

// wx takes menu ids below 0x7FFF only, and the program's commands go up to
// 57670: each command gets a wx id of its own for the process's life.
int WxMenuIdFor(UINT command);
// The command of a wx id WxMenuIdFor gave; 0 for any other.
UINT CommandFromWxMenuId(int wxId);
