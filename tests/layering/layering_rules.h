// The layering rules every #include of the tree must keep: a folder sees
// its own headers and the layers below it (cmake/layers.txt), the product
// never includes tests/ or bench/, benchmarks never include the test
// support, and toolkit headers (wx/, gtk/, gdk/, glib, webkit2/,
// JavaScriptCore/, libsecret/, gst/) appear only in program/ and in a window folder's window
// files (*_window.*, *_wx.*, and controls/' helpers wx_*.*, xrc_*.*); of
// them the web engine's (webkit2/, JavaScriptCore/, wx/webview.h) only in
// the engine's module, htmlview/webkit/.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layering {

struct Layers {
  // The rank of each product folder; peers share a rank.
  std::map<std::string, int> rank;
};

// Reads the layer table: one line a rank, lowest first, peers separated by
// blanks, "#" starts a comment. Throws std::runtime_error when unreadable.
Layers ReadLayers(const std::filesystem::path& table);

struct Include {
  int line = 0;
  std::string path;
  bool angled = false;
};

// The #include lines of a source text, outside comments.
std::vector<Include> ScanIncludes(const std::string& text);

struct Violation {
  std::string file;  // relative to the tree's root, with "/"
  int line = 0;
  std::string include;
  std::string reason;
};

// The breaches of one file's includes. file is relative to root; a quoted
// include that names a file beside the includer is taken as that file.
std::vector<Violation> CheckFile(const Layers& layers, const std::filesystem::path& root, const std::string& file,
                                 const std::string& text);

// Every source file under the product, test, benchmark and fuzz folders.
std::vector<Violation> CheckTree(const Layers& layers, const std::filesystem::path& root);

}  // namespace layering
