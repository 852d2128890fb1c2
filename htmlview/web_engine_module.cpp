/*
 * Derives the candidate module paths from the program file's path by text alone; whether a file
 * exists there is left to the caller, which tries them in order.
 */
#include "htmlview/web_engine_module.h"

#include <filesystem>

#include "platform/folders.h"

// Where an install puts the module, relative to the installed program's
// folder (the build computes it from the install's folders).
#ifndef QUILLON_INSTALLED_ENGINE_REL
#define QUILLON_INSTALLED_ENGINE_REL "../lib/quillon"
#endif

std::vector<std::string> WebEngineModulePaths(const std::string& exe, const std::string& file,
                                              const std::string& installedRel) {
  const std::filesystem::path program(exe);
  if (!program.is_absolute() || !program.has_parent_path() || file.empty()) return {};
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::string> paths{(folder / file).lexically_normal().string()};
  if (!installedRel.empty()) {
    // For /opt/app/bin/prog and ../lib/quillon this gives /opt/app/lib/quillon/ plus file, after
    // /opt/app/bin/ plus file; an installedRel of "." normalizes to the first path and is not
    // added twice.
    const std::filesystem::path installed = (folder / installedRel / file).lexically_normal();
    if (installed.is_absolute() && installed.string() != paths.front()) paths.push_back(installed.string());
  }
  return paths;
}

std::vector<std::string> WebEngineModulePaths(const std::string& file) {
  return WebEngineModulePaths(GetExePath(), file, QUILLON_INSTALLED_ENGINE_REL);
}
