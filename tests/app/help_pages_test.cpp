// The help pages the windows name: every page of the one table in
// app/help_pages.* is shipped in res/help/ (where a build and an install
// find them), each a short UTF-8 page of our own with nothing remote and
// no script, the index leads to every other one, and no window names a
// page outside the table.
#include "app/help_pages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace {

// A page name of lower-case letters and underscores with ".html".
bool IsPlainPageName(const std::string& name) {
  const std::string suffix = ".html";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = 0; i + suffix.size() < name.size(); ++i)
    if (!(std::islower(static_cast<unsigned char>(name[i])) || name[i] == '_')) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The values of every href="..." and src="..." of a page.
std::vector<std::string> LinkTargets(const std::string& html) {
  std::vector<std::string> targets;
  for (const std::string attr : {"href=\"", "src=\""}) {
    for (size_t at = html.find(attr); at != std::string::npos; at = html.find(attr, at + 1)) {
      const size_t from = at + attr.size();
      const size_t to = html.find('"', from);
      if (to == std::string::npos) break;
      targets.push_back(html.substr(from, to - from));
    }
  }
  return targets;
}

const std::filesystem::path kSourceRoot = std::filesystem::path(QUILLON_FIXTURES).parent_path().parent_path();
const std::filesystem::path kHelpFolder = kSourceRoot / "res" / "help";

std::string Narrow(const wchar_t* text) { return std::string(ToUtf8(CString(text)).GetString()); }

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates).
bool IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int more = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(more) >= bytes.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

}  // namespace

TEST(HelpPages, TheTableNamesEachPageOnceTheIndexFirst) {
  ASSERT_FALSE(HelpPages().empty());
  EXPECT_EQ(CString(HelpPages().front().file), CString(kHelpPageIndex));
  std::set<std::string> seen;
  for (const CHelpPage& page : HelpPages()) {
    EXPECT_TRUE(seen.insert(Narrow(page.file)).second) << Narrow(page.file);
    EXPECT_TRUE(IsPlainPageName(Narrow(page.file))) << Narrow(page.file);
    EXPECT_NE(CString(page.window), CString());
  }
}

// Every page a window names is a file of res/help/, each a page of its
// own: UTF-8, Japanese, its title, a way back to the index, and nothing
// that loads from elsewhere or runs.
TEST(HelpPages, EveryPageTheWindowsNameIsShippedAsAShortLocalPage) {
  ASSERT_TRUE(std::filesystem::is_directory(kHelpFolder)) << kHelpFolder;
  for (const CHelpPage& page : HelpPages()) {
    const std::string name = Narrow(page.file);
    const std::filesystem::path path = kHelpFolder / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "the help page " << name << " is missing in res/help";
    const std::string html = ReadAll(path);
    EXPECT_TRUE(IsUtf8(html)) << name;
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos) << name;
    EXPECT_NE(html.find("<html lang=\"ja\">"), std::string::npos) << name;
    EXPECT_NE(html.find("<title>"), std::string::npos) << name;
    EXPECT_NE(html.find("<h1>"), std::string::npos) << name;
    if (CString(page.file) != kHelpPageIndex) {
      EXPECT_NE(html.find("href=\"index.html\""), std::string::npos) << name;
    }
    // Short: a page, not a manual.
    EXPECT_LT(html.size(), 16000u) << name;
    EXPECT_GT(html.size(), 400u) << name;
    // No script, no frame or object, nothing from another place.
    const std::string lower = Lower(html);
    for (const char* forbidden : {"<script", "<iframe", "<object", "<embed", "javascript:", "http:", "https:",
                                  "src=\"//", "href=\"//", "@import", "url("})
      EXPECT_EQ(lower.find(forbidden), std::string::npos) << name << ": " << forbidden;
    // Every link stays among the shipped files.
    for (const std::string& target : LinkTargets(html)) {
      EXPECT_TRUE(std::filesystem::is_regular_file(kHelpFolder / target)) << name << " links to " << target;
    }
  }
}

TEST(HelpPages, TheStyleSheetLoadsNothingFromElsewhere) {
  const std::string css = ReadAll(kHelpFolder / "help.css");
  ASSERT_FALSE(css.empty());
  for (const char* forbidden : {"url(", "@import", "http:", "https:"})
    EXPECT_EQ(Lower(css).find(forbidden), std::string::npos) << forbidden;
}

TEST(HelpPages, TheIndexLeadsToEveryPageAndNoPageIsLeftOver) {
  const std::string index = ReadAll(kHelpFolder / "index.html");
  std::set<std::string> named;
  for (const CHelpPage& page : HelpPages()) {
    named.insert(Narrow(page.file));
    if (CString(page.file) == kHelpPageIndex) continue;
    EXPECT_NE(index.find("href=\"" + Narrow(page.file) + "\""), std::string::npos) << Narrow(page.file);
  }
  for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".html") continue;
    EXPECT_TRUE(named.count(file)) << file << " is shipped but no window names it";
  }
}

// A window takes its page's name from the table: a page name written as
// a literal anywhere else in the program would escape the check above.
TEST(HelpPages, NoWindowNamesAPageOutsideTheTable) {
  int files = 0;
  for (const char* folder : {"platform", "core", "mailbase", "htmltext", "mailmodel", "access", "app", "controls",
                             "settings", "htmlview", "spameditor", "arrival", "notify", "program"}) {
    const std::filesystem::path dir = kSourceRoot / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      if (entry.path().filename() == "help_pages.h") continue;
      ++files;
      const std::string text = ReadAll(entry.path());
      // A quoted name of letters, digits and '_' ending in .html or .htm.
      for (const char* end : {".html\"", ".htm\""}) {
        for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1)) {
          size_t start = at;
          while (start > 0 && (std::islower(static_cast<unsigned char>(text[start - 1])) ||
                               std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_'))
            --start;
          if (start == at || start == 0 || text[start - 1] != '"') continue;
          ADD_FAILURE() << entry.path().string() << " names the help page " << text.substr(start, at - start)
                        << " outside app/help_pages.h";
        }
      }
    }
  }
  EXPECT_GT(files, 100);
}
