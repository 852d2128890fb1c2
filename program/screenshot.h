// Saves what the screen shows as a PNG, for the window tests' artefacts.
// GUI thread; false when the screen cannot be read.
#pragma once

#include <string>

bool SaveScreenshot(const std::string& pngPath);
