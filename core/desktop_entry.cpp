/*
 * Looks up applications, default programs, icons and internet shortcuts in the desktop's text
 * files, without caching anything: every query reads the disk again. CXdgDirs::FromEnvironment
 * gives the folder lists, and their order is the precedence, since the searches take the first
 * match. File text goes through ReadRegistryFile and ReadGroup into a key list, from which
 * ParseDesktopEntry builds an entry and ParseLinkEntryUrl takes an address.
 * QueryDefaultApplication relies on FindDesktopEntry to accept only ids that are really installed.
 * Failures come back as an empty optional, string or list, not as a message.
 */
#include "core/desktop_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/folders.h"

namespace {

// Desktop files and mimeapps.list are small; a larger file is no such file.
constexpr std::streamsize kMaxRegistryFile = 1 << 20;

// stat follows symbolic links, so a link to a regular file counts, while a folder, a pipe or a
// dangling link does not.
bool IsRegularFile(const CString& path) {
  struct stat st{};
  return !path.IsEmpty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the whole file as bytes, or gives nothing when it cannot be opened or is too large. An
// empty file gives an empty text, which is not a failure.
std::optional<std::string> ReadRegistryFile(const CString& path) {
  std::ifstream in(ToNativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxRegistryFile) + 1, '\0');
  // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes passes and
  // a longer one is noticed without reading the rest of it.
  in.read(text.data(), kMaxRegistryFile + 1);
  if (in.gcount() > kMaxRegistryFile) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

CString FromUtf8(const std::string& s) { return FromNativePath(s); }

// A relative value is treated like an unset one, so the caller's default applies and no lookup
// depends on the current folder.
CString EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return CString();
  return FromNativePath(v);
}

// The fallback is used for an unset or empty variable and takes the same path through the split.
// Parts that are empty or relative are dropped: "/a::b:/c" gives "/a" and "/c".
std::vector<CString> EnvPathList(const char* name, const wchar_t* fallback) {
  std::vector<CString> dirs;
  const char* v = std::getenv(name);
  std::string text = v && *v ? v : CStringA(CString(fallback)).GetString();
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) {
    if (!part.empty() && part[0] == '/') dirs.push_back(FromNativePath(part));
  }
  return dirs;
}

// One group of a key file: its keys in the order met (a key given twice
// keeps its first value, as the desktop's readers do).
using KeyList = std::vector<std::pair<std::string, std::string>>;

// Collects the keys of every section with this exact name, so a group that appears twice is
// merged. Values stay escaped; blanks around the equals sign are removed, and "Name = x" gives the
// key "Name" and the value "x".
KeyList ReadGroup(const std::string& text, const std::string& group) {
  KeyList keys;
  std::istringstream in(text);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    // getline leaves the CR of a CRLF line in place; kept, it would spoil the comparison with the
    // group header and end up in the values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[" + group + "]";
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = eq + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    bool known = false;
    for (const auto& kv : keys) known = known || kv.first == key;
    if (!known) keys.emplace_back(key, line.substr(start));
  }
  return keys;
}

// The pointer leads into keys, so it is valid only while that list lives unchanged.
const std::string* FindKey(const KeyList& keys, const std::string& key) {
  for (const auto& kv : keys) {
    if (kv.first == key) return &kv.second;
  }
  return nullptr;
}

// A string value with the key file's escapes (\s \n \t \r \\) undone.
std::string Unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A lone backslash at the end of the value is kept as it is; this test also keeps the ++i
    // below inside the string.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case ';': out += "\\;"; break;  // kept for the list split
      // An unknown escape keeps its backslash, so the \" of an Exec line reaches SplitExecLine
      // intact.
      default: out += '\\'; out += v[i]; break;
    }
  }
  return out;
}

// Splits at semicolons, with \; as a literal one. Empty items are dropped, so the usual closing
// semicolon adds nothing: "a/b;;c/d;" gives two items.
std::vector<std::string> SplitList(const std::string& v) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (v[i] == ';') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += v[i];
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

bool IsTrue(const std::string* v) { return v && *v == "true"; }

// Ids also come from the text of mimeapps.list and become part of a path, so one that could lead
// out of the applications folder is refused before any file is touched.
bool IsSafeId(const CString& id) {
  return !id.IsEmpty() && id.Find(L'/') < 0 && id.Find(L"..") < 0 && id.Right(8) == L".desktop";
}

// The desktop file ids of one applications folder and its subfolders
// ("sub/x.desktop" is "sub-x.desktop"), sorted.
void ListIds(const CString& folder, const CString& prefix, int depth, std::vector<std::pair<CString, CString>>& out) {
  DIR* d = ::opendir(ToNativePath(folder).c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const CString path = JoinPath(folder, FromNativePath(n));
    struct stat st{};
    // A dangling link, or a file deleted since readdir returned it, is passed over and the listing
    // goes on.
    if (::stat(ToNativePath(path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Three levels of subfolders are entered. As stat follows links, the limit also ends the
      // descent when a link points back to a parent folder.
      if (depth < 3) ListIds(path, prefix + FromNativePath(n) + L"-", depth + 1, out);
    } else if (S_ISREG(st.st_mode) && n.size() > 8 && n.compare(n.size() - 8, 8, ".desktop") == 0) {
      out.emplace_back(prefix + FromNativePath(n), path);
    }
  }
  ::closedir(d);
}

std::optional<CDesktopEntry> ParseFile(const CString& path, const CString& id) {
  const std::optional<std::string> text = ReadRegistryFile(path);
  if (!text) return std::nullopt;
  return ParseDesktopEntry(*text, id);
}

}  // namespace

// The user's own folder is put in front of the system's in both lists; the searches depend on this
// for user files to win.
CXdgDirs CXdgDirs::FromEnvironment() {
  CXdgDirs dirs;
  CString dataHome = EnvPath("XDG_DATA_HOME");
  if (dataHome.IsEmpty()) dataHome = JoinPath(GetHomeFolder(), L".local/share");
  dirs.dataDirs.push_back(dataHome);
  for (const CString& d : EnvPathList("XDG_DATA_DIRS", L"/usr/local/share:/usr/share")) dirs.dataDirs.push_back(d);
  CString configHome = EnvPath("XDG_CONFIG_HOME");
  if (configHome.IsEmpty()) configHome = JoinPath(GetHomeFolder(), L".config");
  dirs.configDirs.push_back(configHome);
  for (const CString& d : EnvPathList("XDG_CONFIG_DIRS", L"/etc/xdg")) dirs.configDirs.push_back(d);
  return dirs;
}

// Expects the value after Unescape, because an Exec line carries two layers of escaping. Adjacent
// quoted and plain parts join into one word: app "a b"c %U gives "app" and "a bc". A percent sign
// is special only outside quotes, and one at the very end is kept.
std::optional<std::vector<CString>> SplitExecLine(const std::string& value) {
  std::vector<CString> words;
  std::string word;
  bool inWord = false;  // a quote was met: "" is a word of its own
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < value.size() && std::string("\"`$\\").find(value[i + 1]) != std::string::npos) {
        // Only the quote, backquote, dollar and backslash lose their backslash here; before
        // another character the backslash stays in the word.
        word += value[++i];
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      // A word that was only a field code is gone with it.
      if (inWord || !word.empty()) words.push_back(FromUtf8(word));
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '"') {
      inWord = true;
      quoted = true;
    } else if (c == '%' && i + 1 < value.size()) {
      const char code = value[++i];
      if (code == '%') word += '%';
      // Every other field code stands for something we never pass.
    } else {
      word += c;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord || !word.empty()) words.push_back(FromUtf8(word));
  return words;
}

// Quotes may start in the middle of a word: a'b c'd gives the single word "ab cd". Blank text
// gives an empty list, which differs from the missing result of an open quote.
std::optional<std::vector<CString>> SplitCommandWords(const CString& text) {
  std::vector<CString> words;
  CString word;
  bool inWord = false;
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    const wchar_t c = text[i];
    if (c == L' ' || c == L'\t') {
      if (inWord) words.push_back(word);
      word.Empty();
      inWord = false;
      continue;
    }
    // Set before the quotes are looked at, so '' or "" still yields an empty word.
    inWord = true;
    if (c == L'\'') {
      const int end = text.Find(L'\'', i + 1);
      if (end < 0) return std::nullopt;
      word += text.Mid(i + 1, end - i - 1);
      // Leaves i on the closing quote; the loop's own step then moves past it.
      i = end;
    } else if (c == L'"') {
      int j = i + 1;
      for (; j < n && text[j] != L'"'; ++j) {
        // Skips the backslash so that the next line adds the escaped character, and the loop does
        // not take an escaped quote for the closing one.
        if (text[j] == L'\\' && j + 1 < n && (text[j + 1] == L'"' || text[j + 1] == L'\\')) ++j;
        word += text[j];
      }
      if (j >= n) return std::nullopt;
      i = j;
    } else if (c == L'\\' && i + 1 < n) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::optional<CDesktopEntry> ParseDesktopEntry(const std::string& text, const CString& id, const char* language) {
  const KeyList keys = ReadGroup(text, "Desktop Entry");
  if (keys.empty()) return std::nullopt;
  const std::string* type = FindKey(keys, "Type");
  // A missing Type is tolerated; only a different one rejects the entry.
  if (type && *type != "Application") return std::nullopt;
  const std::string* exec = FindKey(keys, "Exec");
  if (!exec) return std::nullopt;
  // The order matters: in the file "\\$" first becomes "\$" in Unescape, and then "$" when the
  // words are split.
  std::optional<std::vector<CString>> words = SplitExecLine(Unescape(*exec));
  if (!words || words->empty()) return std::nullopt;

  CDesktopEntry entry;
  entry.id = id;
  entry.exec = std::move(*words);
  // A null or empty language skips the localised names and goes straight to the plain Name.
  const std::string lang = language ? language : "";
  const std::string* name = nullptr;
  if (!lang.empty()) {
    name = FindKey(keys, "Name[" + lang + "]");
    if (!name) {
      for (const auto& kv : keys) {
        // The length is that of "Name[" (5), the language and "_" (1): for "ja" the first 8
        // characters must be "Name[ja_". The first such key in file order is taken.
        if (kv.first.compare(0, 6 + lang.size(), "Name[" + lang + "_") == 0) {
          name = &kv.second;
          break;
        }
      }
    }
  }
  if (!name) name = FindKey(keys, "Name");
  if (name) entry.name = FromUtf8(Unescape(*name));
  if (const std::string* icon = FindKey(keys, "Icon")) entry.icon = FromUtf8(Unescape(*icon));
  if (const std::string* mime = FindKey(keys, "MimeType")) {
    for (const std::string& m : SplitList(*mime)) entry.mimeTypes.push_back(FromUtf8(m));
  }
  entry.noDisplay = IsTrue(FindKey(keys, "NoDisplay"));
  entry.hidden = IsTrue(FindKey(keys, "Hidden"));
  return entry;
}

std::optional<CDesktopEntry> FindDesktopEntry(const CString& id, const CXdgDirs& dirs) {
  if (!IsSafeId(id)) return std::nullopt;
  for (const CString& data : dirs.dataDirs) {
    const CString folder = JoinPath(data, L"applications");
    CString path = JoinPath(folder, id);
    if (!IsRegularFile(path)) {
      // "vendor-app.desktop" may live as "vendor/app.desktop".
      const int dash = id.Find(L'-');
      if (dash <= 0) continue;
      // Only the first dash is turned into a folder: "kde-x-y.desktop" is looked for as
      // "kde/x-y.desktop".
      path = JoinPath(JoinPath(folder, id.Left(dash)), id.Mid(dash + 1));
      if (!IsRegularFile(path)) continue;
    }
    std::optional<CDesktopEntry> entry = ParseFile(path, id);
    // The first file found decides. A hidden or unreadable copy in the user's folder ends the
    // search instead of letting the system's copy show through.
    if (!entry || entry->hidden) return std::nullopt;
    return entry;
  }
  return std::nullopt;
}

std::vector<CDesktopEntry> FindDesktopEntriesFor(const CString& mimeType, const CXdgDirs& dirs) {
  std::vector<CDesktopEntry> found;
  std::set<CString> seen;
  for (const CString& data : dirs.dataDirs) {
    std::vector<std::pair<CString, CString>> ids;
    ListIds(JoinPath(data, L"applications"), CString(), 0, ids);
    // By id (a pair's own ordering would compare the strings' pointers).
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, path] : ids) {
      // The id is recorded before the entry is parsed or filtered, so a hidden, NoDisplay or
      // unparsable entry, or one without this type, still shadows the same id in later folders.
      if (!seen.insert(id).second) continue;
      std::optional<CDesktopEntry> entry = ParseFile(path, id);
      if (!entry || entry->hidden || entry->noDisplay) continue;
      if (std::find(entry->mimeTypes.begin(), entry->mimeTypes.end(), mimeType) == entry->mimeTypes.end()) continue;
      found.push_back(std::move(*entry));
    }
  }
  return found;
}

CString QueryDefaultApplication(const CString& mimeType, const CXdgDirs& dirs) {
  std::vector<CString> files;
  // All configuration folders come before the data folders, so a user's choice is met before the
  // defaults shipped with the system.
  for (const CString& c : dirs.configDirs) files.push_back(JoinPath(c, L"mimeapps.list"));
  for (const CString& d : dirs.dataDirs) {
    files.push_back(JoinPath(d, L"applications/mimeapps.list"));
    files.push_back(JoinPath(d, L"applications/defaults.list"));
  }
  const std::string mime = CStringA(mimeType).GetString();
  std::set<CString> removed;
  for (const CString& file : files) {
    const std::optional<std::string> text = ReadRegistryFile(file);
    if (!text) continue;
    const KeyList defaults = ReadGroup(*text, "Default Applications");
    const KeyList removals = ReadGroup(*text, "Removed Associations");
    if (const std::string* v = FindKey(defaults, mime)) {
      for (const std::string& id : SplitList(*v)) {
        const CString wid = FromUtf8(id);
        // An id whose application is not installed is passed over, and the next one in the list,
        // or the next file, gets its turn.
        if (removed.count(wid) == 0 && FindDesktopEntry(wid, dirs)) return wid;
      }
    }
    // Added only after this file's defaults were examined, so removals affect the files that
    // follow and not the defaults beside them.
    if (const std::string* v = FindKey(removals, mime)) {
      for (const std::string& id : SplitList(*v)) removed.insert(FromUtf8(id));
    }
  }
  return CString();
}

CString FindIconFile(const CString& icon, const CXdgDirs& dirs, int size) {
  if (icon.IsEmpty()) return CString();
  if (icon[0] == L'/') return IsRegularFile(icon) ? icon : CString();
  // A name with a separator or ".." could leave the icon folders once it is joined to their path.
  if (icon.Find(L'/') >= 0 || icon.Find(L"..") >= 0) return CString();
  std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
  // The stable sort keeps the smaller of two equally near sizes in front: for 20 the order starts
  // 22, 16, 24, 32.
  std::stable_sort(sizes.begin(), sizes.end(), [size](int a, int b) { return std::abs(a - size) < std::abs(b - size); });
  // Each data folder is searched through all sizes before the next one, so a 256 pixel icon in the
  // user's folder wins over an exact match in a system folder.
  for (const CString& data : dirs.dataDirs) {
    const CString theme = JoinPath(data, L"icons/hicolor");
    for (int s : sizes) {
      CString folder;
      folder.Format(L"%dx%d/apps", s, s);
      const CString path = JoinPath(JoinPath(theme, folder), icon + L".png");
      if (IsRegularFile(path)) return path;
    }
    const CString svg = JoinPath(theme, L"scalable/apps/" + icon + L".svg");
    if (IsRegularFile(svg)) return svg;
  }
  for (const CString& data : dirs.dataDirs) {
    for (const wchar_t* ext : {L".png", L".svg", L".xpm"}) {
      const CString path = JoinPath(data, L"pixmaps/" + icon + ext);
      if (IsRegularFile(path)) return path;
    }
  }
  return CString();
}

std::optional<CString> ParseLinkEntryUrl(const std::string& text) {
  const KeyList keys = ReadGroup(text, "Desktop Entry");
  const std::string* type = FindKey(keys, "Type");
  const std::string* url = FindKey(keys, "URL");
  if (!type || *type != "Link" || !url) return std::nullopt;
  const std::string value = Unescape(*url);
  for (const char* scheme : {"file:///", "http://", "https://"}) {
    const size_t n = std::strlen(scheme);
    if (value.size() > n && value.compare(0, n, scheme) == 0) return FromUtf8(value);
  }
  return std::nullopt;
}

std::optional<CString> ReadLinkEntryUrl(const CString& path) {
  // Checked before opening, since opening a named pipe for reading would block until a writer
  // came.
  if (!IsRegularFile(path)) return std::nullopt;
  const std::optional<std::string> text = ReadRegistryFile(path);
  if (!text) return std::nullopt;
  return ParseLinkEntryUrl(*text);
}
