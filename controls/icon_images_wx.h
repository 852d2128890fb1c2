// The images of the icon table (controls/icon_table.h) for wx: a bundle
// per id, drawn from its SVG at whatever size is asked. GUI thread; the
// bundles are cached for the process's life.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/icon.h>

#include "platform/types.h"

// Empty when the id has no image or its file cannot be read.
wxBitmapBundle GetIconBundle(UINT id);
wxBitmap GetIconBitmap(UINT id, int px);
wxIcon GetIconIcon(UINT id, int px);
