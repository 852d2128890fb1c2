// Where the mail HTML view's web engine module (mail_web_engine_wx.h) is
// looked for. Only absolute paths derived from the program's own file:
// never one the environment or the working folder could point elsewhere.
#pragma once

#include <string>
#include <vector>

// The places of the module named file for the program file exe (an
// absolute path), in order: beside the program (a build tree puts the
// module beside every program that shows the view), then the install's
// library folder, installedRel from the program's folder. Empty when exe
// is not absolute.
std::vector<std::string> WebEngineModulePaths(const std::string& exe, const std::string& file,
                                              const std::string& installedRel);

// The same for the running program and this build's install layout.
std::vector<std::string> WebEngineModulePaths(const std::string& file);
