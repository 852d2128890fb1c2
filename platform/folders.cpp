/*
 * Finds the user's folders and converts between the program's wide paths and the system's bytes.
 * The home, config and temp lookups try an environment variable first and then a fallback.
 * GetDownloadsFolder reads user-dirs.dirs in the config folder, which may itself lie under the
 * home folder, so an unknown home can leave several results empty. Folder results that are not
 * empty end in a separator, and callers append names to them directly.
 */
#include "platform/folders.h"

#include "platform/codepage.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

CString EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  // Testing the first character also rejects an empty value. A relative path counts as unset, so
  // the caller takes its fallback.
  if (!value || value[0] != '/') return CString();
  return WithTrailingSeparator(FromNativePath(value));
}


// The value of KEY="..." in user-dirs.dirs, with $HOME expanded and the
// shell escapes undone; empty when absent or not an absolute path.
CString ReadUserDir(const CString& configFolder, const char* key, const CString& home) {
  if (configFolder.IsEmpty()) return CString();
  std::ifstream in(ToNativePath(configFolder) + "user-dirs.dirs");
  if (!in) return CString();
  const std::string prefix = std::string(key) + "=";
  std::string line;
  std::string found;
  bool have = false;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The prefix includes the equals sign, so a longer key that merely starts with this one does
    // not match.
    if (line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string raw = line.substr(start + prefix.size());
    if (raw.size() < 2 || raw.front() != '"') continue;
    std::string value;
    bool closed = false;
    for (size_t i = 1; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        value += raw[++i];
      } else if (raw[i] == '"') {
        closed = true;
        break;
      } else {
        value += raw[i];
      }
    }
    // A value without its closing quote is ignored, and an earlier assignment stays in force.
    if (!closed) continue;
    found = value;  // the last assignment wins, as in the shell
    have = true;
  }
  if (!have) return CString();
  CString path;
  // $HOME counts only as a whole first component: $HOME/dl is expanded, while $HOMEdir/dl gives an
  // empty result.
  if (found.compare(0, 5, "$HOME") == 0 && (found.size() == 5 || found[5] == '/')) {
    if (home.IsEmpty()) return CString();
    // substr(5) keeps the slash after $HOME and JoinPath drops it, so /home/u/ and /dl give
    // /home/u/dl.
    path = JoinPath(home, FromNativePath(found.substr(5)));
  } else if (!found.empty() && found[0] == '/') {
    path = FromNativePath(found);
  } else {
    return CString();
  }
  return WithTrailingSeparator(path);
}

}  // namespace

CString GetHomeFolder() {
  CString home = EnvFolder("HOME");
  if (!home.IsEmpty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit. The strings in pw point into this buffer,
  // so it has to live until pw_dir is converted.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result || !pw.pw_dir ||
      pw.pw_dir[0] != '/') {
    return CString();
  }
  return WithTrailingSeparator(FromNativePath(pw.pw_dir));
}

CString GetConfigFolder() {
  CString folder = EnvFolder("XDG_CONFIG_HOME");
  if (!folder.IsEmpty()) return folder;
  CString home = GetHomeFolder();
  return home.IsEmpty() ? CString() : home + L".config/";
}

CString GetUserTempFolder() {
  CString folder = EnvFolder("TMPDIR");
  return folder.IsEmpty() ? CString(L"/tmp/") : folder;
}

CString GetDownloadsFolder() {
  CString home = GetHomeFolder();
  CString folder = ReadUserDir(GetConfigFolder(), "XDG_DOWNLOAD_DIR", home);
  if (!folder.IsEmpty()) return folder;
  return home.IsEmpty() ? CString() : home + L"Downloads/";
}

std::string GetExePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long target without an error, so a completely filled buffer may be
    // incomplete; double it, from 4096 to 8192, and ask again.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

bool CreateDirectoryTree(const CString& path, unsigned mode) {
  std::string native = ToNativePath(path);
  if (native.empty()) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st {};
  if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Create each missing level from the top down.
  for (size_t pos = 1; pos <= native.size(); ++pos) {
    // Starting at 1 steps over a leading slash: /a/b creates /a at pos 2 and /a/b at pos 4.
    if (pos != native.size() && native[pos] != '/') continue;
    std::string part = native.substr(0, pos);
    // EEXIST is accepted because upper levels usually exist already; the closing stat still fails
    // if the final name is not a folder.
    if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ToNativePath(const CString& path) {
  std::string out;
  const std::wstring& s = path.str();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<char32_t>(s[i]) & 0xFFFF;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
      const auto low = static_cast<char32_t>(s[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Consuming both halves here
        // keeps a low half in DC80..DCFF from being taken for a raw byte below.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u - 0xDC00);  // a byte that was not UTF-8
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Other lone surrogates have no UTF-8 form, so they become the replacement character and do
      // not survive a round trip.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

CString FromNativePath(const std::string& path) {
  std::wstring out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    char32_t cp;
    size_t len = DecodeUtf8Sequence(path, i, &cp);
    if (len == 0) {
      // A byte 0xE9 that does not decode becomes U+DCE9, and the scan resumes at the very next
      // byte.
      out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(path[i]));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // 0x1F600 leaves 0xF600 after the subtraction: the upper bits, 0x3D, give D83D and the lower
      // ten, 0x200, give DE00.
      out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
    i += len;
  }
  return CString(std::move(out));
}

CString JoinPath(const CString& a, const CString& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  CString left = a;
  if (left[left.GetLength() - 1] != kPathSeparator) left += kPathSeparator;
  int skip = 0;
  while (skip < b.GetLength() && b[skip] == kPathSeparator) ++skip;
  return left + b.Mid(skip);
}

CString WithTrailingSeparator(const CString& path) {
  if (path.IsEmpty() || path[path.GetLength() - 1] == kPathSeparator) return path;
  return path + kPathSeparator;
}
