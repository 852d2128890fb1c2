// The program's resource folder: $QUILLON_RES_DIR when set; else, for an
// installed program, the data folder of the install beside the program's
// own folder (<prefix>/share/quillon for <prefix>/bin/quillon); else the
// source tree's res/ (the build names it), which is where a build tree's
// program and tests find them. The icons are in icons/, the fixed forms
// in xrc/<folder>/, the help pages in help/. Any thread.
#pragma once

#include <string>

std::string GetResFolder();

// The installed resource folder for a program in exeFolder: the folder
// the install puts the resources in, relative to the program's, when it
// exists; "" when it does not (a build tree).
std::string InstalledResFolderBeside(const std::string& exeFolder);
