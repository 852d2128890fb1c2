#include "controls/res_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef QUILLON_RES_DIR
#define QUILLON_RES_DIR "res"
#endif
// Where an install puts res/, relative to the installed program's folder
// (the build computes it from the install's folders).
#ifndef QUILLON_INSTALLED_RES_REL
#define QUILLON_INSTALLED_RES_REL "../share/quillon"
#endif

std::string InstalledResFolderBeside(const std::string& exeFolder) {
  if (exeFolder.empty()) return std::string();
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(exeFolder) / QUILLON_INSTALLED_RES_REL;
  // The forms are what every start needs: their folder marks an install.
  if (!std::filesystem::is_directory(folder / "xrc", error)) return std::string();
  const std::filesystem::path clean = std::filesystem::weakly_canonical(folder, error);
  return error ? folder.lexically_normal().string() : clean.string();
}

std::string GetResFolder() {
  const char* env = std::getenv("QUILLON_RES_DIR");
  if (env && *env) return std::string(env);
  static const std::string installed = [] {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : InstalledResFolderBeside(exe.parent_path().string());
  }();
  return installed.empty() ? std::string(QUILLON_RES_DIR) : installed;
}
