#include "controls/res_folder.h"

#include <cstdlib>

#ifndef QUILLON_RES_DIR
#define QUILLON_RES_DIR "res"
#endif

std::string GetResFolder() {
  const char* env = std::getenv("QUILLON_RES_DIR");
  return std::string(env && *env ? env : QUILLON_RES_DIR);
}
