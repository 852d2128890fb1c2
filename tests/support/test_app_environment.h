// The application's environment for tests: every folder inside the test's
// own folder, no sound or mail program found on the machine, a fixed
// processor speed and the given key store. Tests add the clock and the
// main window they need.
#pragma once

#include "app/quillon_app.h"
#include "platform/keystore.h"
#include "tests/support/temp_dir.h"

inline CAppEnvironment MakeTestAppEnvironment(const TempDir& dir, CKeyStore& store) {
  CAppEnvironment env;
  env.configFolder = dir.wfile("config/");
  env.documentsFolder = dir.wfile("docs/");
  env.thunderbirdDir = dir.wfile("tb/");
  env.dProcessorGHz = 2.5;
  env.findDefaultSound = [] { return CString(); };
  env.findMailProgram = [] { return CString(); };
  env.keyStore = &store;
  return env;
}
