// CSS colour keywords (lower case) to 0xRRGGBB, for the colour and
// contrast tests of the HTML treatment. Built once; any thread.
#pragma once

#include <string>
#include <unordered_map>

const std::unordered_map<std::wstring, int>& CssColorNames();
// The value of an exact (lower-case) keyword, -1 when it is not one.
int LookUpCssColorName(const std::wstring& keyword);
