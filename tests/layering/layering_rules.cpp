#include "tests/layering/layering_rules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace layering {
namespace {

namespace fs = std::filesystem;

// Folders above every layer: they may include any of them.
const char* const kTestFolder = "tests";
const char* const kOuterFolders[] = {"bench", "fuzz"};
// Folders whose every file may use the toolkit: the program, which
// composes the windows.
const char* const kToolkitFolders[] = {"program"};
// The toolkit's headers: wx and the GTK stack under it, GStreamer (the
// sound's device), and the desktop's secret service client, which only the
// program reaches.
const char* const kToolkitHeaders[] = {"wx/",     "gtk/",     "gdk/",            "gdk-pixbuf/", "glib",
                                       "gmodule", "gio/",     "webkit2/",        "JavaScriptCore/",
                                       "libsecret/", "gst/"};

// The web engine's headers: only the engine's module (htmlview/webkit/,
// which the mail HTML view opens when it first shows a page) and the
// tests include them. Anywhere else they would link WebKit into the
// program, which then maps it at every start.
const char* const kEngineHeaders[] = {"webkit2/", "JavaScriptCore/", "wx/webview.h"};
const char* const kEngineFolder = "htmlview/webkit/";

bool IsSourceFile(const fs::path& p) {
  static const char* const kExtensions[] = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
  const std::string ext = p.extension().string();
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

std::string FirstComponent(const std::string& path) { return path.substr(0, path.find('/')); }

bool IsOuter(const std::string& folder) {
  return std::any_of(std::begin(kOuterFolders), std::end(kOuterFolders), [&](const char* f) { return folder == f; });
}

bool StartsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsEngineHeader(const std::string& path) {
  return std::any_of(std::begin(kEngineHeaders), std::end(kEngineHeaders),
                     [&](const char* h) { return StartsWith(path, h); });
}

bool IsToolkitHeader(const std::string& path) {
  return std::any_of(std::begin(kToolkitHeaders), std::end(kToolkitHeaders),
                     [&](const char* h) { return StartsWith(path, h); });
}

// A window folder's window target takes its files named *_window.* (a
// window), *_wx.* (its port, or another wx piece that is not a window) and
// the shared helpers wx_*.* and xrc_*.*; its logic target takes the rest
// (cmake/quillon.cmake reads the same names). program/ is all window
// code. Under tests/, the tests of such files (*_window_test.*,
// *_wx_test.*), the window tests' support (tests/support/wx_*) and the
// program's tests.
bool MayUseToolkit(const std::string& file) {
  std::string inner = file;
  const bool inTests = FirstComponent(file) == kTestFolder;
  if (inTests) inner = file.substr(file.find('/') + 1);
  const std::string folder = FirstComponent(inner);
  if (std::any_of(std::begin(kToolkitFolders), std::end(kToolkitFolders), [&](const char* f) { return folder == f; }))
    return true;
  const std::string stem = fs::path(file).stem().string();
  if (StartsWith(stem, "wx_") || StartsWith(stem, "xrc_")) return true;
  const std::string tested = inTests && EndsWith(stem, "_test") ? stem.substr(0, stem.size() - 5) : stem;
  return EndsWith(tested, "_window") || EndsWith(tested, "_wx");
}

// The folder an include lands in, or "" for a header outside the tree
// (the system's, a library's). A quoted include first names a file beside
// the includer, as the compiler looks there first.
std::string TargetOf(const Layers& layers, const fs::path& root, const std::string& file, const Include& inc,
                     bool& escapes) {
  escapes = false;
  if (!inc.angled) {
    const fs::path beside = (fs::path(file).parent_path() / inc.path).lexically_normal();
    if (fs::exists(root / beside)) {
      const std::string rel = beside.generic_string();
      if (rel.rfind("..", 0) == 0) {
        escapes = true;
        return "";
      }
      return FirstComponent(rel);
    }
  }
  const std::string folder = FirstComponent(inc.path);
  if (layers.rank.count(folder) || folder == kTestFolder || IsOuter(folder)) return folder;
  return "";
}

}  // namespace

Layers ReadLayers(const fs::path& table) {
  std::ifstream in(table);
  if (!in) throw std::runtime_error("cannot read the layer table " + table.string());
  Layers layers;
  std::string line;
  int rank = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string folder;
    bool any = false;
    while (words >> folder) {
      layers.rank[folder] = rank;
      any = true;
    }
    if (any) ++rank;
  }
  if (layers.rank.empty()) throw std::runtime_error("the layer table " + table.string() + " names no folder");
  return layers;
}

std::vector<Include> ScanIncludes(const std::string& text) {
  // One pass over the text: a "#" first on a line (outside a comment or a
  // raw string) opens a directive; comments, string and character
  // literals and raw strings are skipped, so text that only looks like an
  // include (a fixture in a string, a commented-out line) is not one.
  std::vector<Include> out;
  const size_t n = text.size();
  size_t i = 0;
  int lineNo = 1;
  bool lineStart = true;
  auto skipTo = [&](size_t end) {
    for (; i < end && i < n; ++i) {
      if (text[i] == '\n') ++lineNo;
    }
  };
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      ++lineNo;
      ++i;
      lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const size_t eol = text.find('\n', i);
      i = eol == std::string::npos ? n : eol;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      skipTo(end == std::string::npos ? n : end + 2);
      continue;
    }
    if (c == '#' && lineStart) {
      size_t j = i + 1;
      while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (text.compare(j, 7, "include") == 0) {
        j += 7;
        while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < n && (text[j] == '"' || text[j] == '<')) {
          const char close = text[j] == '"' ? '"' : '>';
          const size_t end = text.find_first_of(std::string(1, close) + "\n", j + 1);
          if (end != std::string::npos && text[end] == close)
            out.push_back({lineNo, text.substr(j + 1, end - j - 1), close == '>'});
        }
      }
      const size_t eol = text.find('\n', i);
      i = eol == std::string::npos ? n : eol;
      continue;
    }
    lineStart = false;
    if (c == 'R' && i + 1 < n && text[i + 1] == '"') {
      const size_t open = text.find('(', i + 2);
      if (open != std::string::npos) {
        const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
        const size_t end = text.find(close, open + 1);
        skipTo(end == std::string::npos ? n : end + close.size());
        continue;
      }
    }
    // 1'000 is a number; L'x' and u8'x' are characters.
    bool digitSeparator = false;
    if (c == '\'') {
      size_t k = i;
      while (k > 0 && (std::isalnum(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == '\'')) --k;
      digitSeparator = k < i && std::isdigit(static_cast<unsigned char>(text[k]));
    }
    if (c == '"' || (c == '\'' && !digitSeparator)) {
      size_t j = i + 1;
      while (j < n && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      i = std::min(n, j + 1);
      if (j < n && text[j] == '\n') i = j;
      continue;
    }
    ++i;
  }
  return out;
}

std::vector<Violation> CheckFile(const Layers& layers, const fs::path& root, const std::string& file,
                                 const std::string& text) {
  std::vector<Violation> out;
  const std::string from = FirstComponent(file);
  const auto fromRank = layers.rank.find(from);
  const bool toolkitAllowed = MayUseToolkit(file);
  for (const Include& inc : ScanIncludes(text)) {
    auto breach = [&](const std::string& reason) { out.push_back({file, inc.line, inc.path, reason}); };
    if (IsToolkitHeader(inc.path)) {
      if (!toolkitAllowed)
        breach("toolkit header outside the window files (*_window.*, *_wx.*) and program/");
      else if (IsEngineHeader(inc.path) && from != kTestFolder && !StartsWith(file, kEngineFolder))
        breach("web engine header outside the engine's module (htmlview/webkit/)");
      continue;
    }
    bool escapes = false;
    const std::string to = TargetOf(layers, root, file, inc, escapes);
    if (escapes) {
      breach("reaches outside the tree");
      continue;
    }
    if (to.empty()) continue;
    if (from == kTestFolder) continue;  // tests may include anything
    if (to == kTestFolder) {
      breach("only tests/ may include tests/");
      continue;
    }
    if (IsOuter(from)) {
      if (IsOuter(to) && to != from) breach("includes another outer folder");
      continue;
    }
    if (IsOuter(to)) {
      breach("the product includes " + to + "/");
      continue;
    }
    if (fromRank == layers.rank.end()) continue;
    const int toRank = layers.rank.at(to);
    if (to == from) continue;
    if (toRank > fromRank->second)
      breach("upward include: " + from + "/ is below " + to + "/");
    else if (toRank == fromRank->second)
      breach("include between peers: " + from + "/ and " + to + "/");
  }
  return out;
}

std::vector<Violation> CheckTree(const Layers& layers, const fs::path& root) {
  std::vector<std::string> folders;
  for (const auto& [folder, rank] : layers.rank) folders.push_back(folder);
  folders.push_back(kTestFolder);
  for (const char* f : kOuterFolders) folders.push_back(f);
  std::vector<Violation> out;
  for (const std::string& folder : folders) {
    if (!fs::is_directory(root / folder)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string rel = fs::relative(p, root).generic_string();
      for (Violation& v : CheckFile(layers, root, rel, text.str())) out.push_back(std::move(v));
    }
  }
  return out;
}

}  // namespace layering
