// The program's resource folder: $QUILLON_RES_DIR when set, else the
// source tree's res/ (the build names it). The icons are in icons/, the
// fixed forms in xrc/<folder>/. Any thread.
#pragma once

#include <string>

std::string GetResFolder();
