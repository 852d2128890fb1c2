/*
 * Keeps a registry-like tree of keys with string and DWORD values in memory and mirrors it in one
 * text file. Lookups go through FindKeyLocked, which first has RefreshLocked load the file again
 * if its stat data changed. Changes go through ChangeLocked, which edits a copy of the tree, has
 * SaveLocked write it to a temporary file and rename that over the old one, and only then makes
 * the copy current. m_mutex guards the tree, path, stamp and flags, and must be held when a method
 * ending in Locked is called. FormatKeyStore and ParseKeyStore are the two directions of the text
 * form.
 */
#include "platform/keystore.h"

#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/folders.h"

namespace {

using Key = CKeyStore::Key;
using Value = CKeyStore::Value;
using ValueType = CKeyStore::ValueType;

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Only ASCII case is ignored: "Mail" and "MAIL" are one name, while letters beyond ASCII must be
// equal. Lookup, creation and deletion all compare this way, so Walk and SetValue add no sibling
// that differs only in ASCII case.
bool SameName(const CString& a, const CString& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7F; }

// Refuses what could not be written plainly in a key line and read back: control characters, the
// separator and lone surrogates. Text is held as UTF-16 units, so a high surrogate needs a low one
// after it, and the pair is stepped over together.
bool IsValidKeyName(const CString& name) {
  const std::wstring& s = name.str();
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (IsControl(c) || c == L'\\') return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return !s.empty();
}

// Empty parts are dropped, so a leading, doubled or trailing backslash makes no difference. A null
// or empty path gives no parts, which Walk takes as the root.
std::vector<CString> SplitPath(LPCTSTR keyPath) {
  std::vector<CString> parts;
  CString current;
  for (const wchar_t* p = keyPath ? keyPath : L""; *p; ++p) {
    if (*p == L'\\') {
      if (!current.IsEmpty()) parts.push_back(current);
      current.Empty();
    } else {
      current += *p;
    }
  }
  if (!current.IsEmpty()) parts.push_back(current);
  return parts;
}

Key* FindChild(Key& key, const CString& name) {
  for (Key& k : key.subkeys) {
    if (SameName(k.name, name)) return &k;
  }
  return nullptr;
}

// Returns root itself for no parts, and nullptr for a missing part unless create is set. The
// pointer leads into the subkeys vectors, so adding or removing keys beside it or above it can
// make it dangle.
Key* Walk(Key& root, const std::vector<CString>& parts, bool create) {
  Key* key = &root;
  for (const CString& part : parts) {
    Key* child = FindChild(*key, part);
    if (!child) {
      if (!create) return nullptr;
      key->subkeys.push_back(Key{part, {}, {}});
      child = &key->subkeys.back();
    }
    key = child;
  }
  return key;
}

Value* FindValue(Key& key, const CString& name) {
  for (Value& v : key.values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

// --- text form ------------------------------------------------------------

void AppendEscapedUnit(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04X", unit & 0xFFFF);
  out += buf;
}

// Text in double quotes. Surrogate pairs become UTF-8; lone surrogates and
// control characters become \uXXXX, so that every CString comes back.
void AppendQuoted(std::string& out, const CString& text) {
  out += '"';
  const std::wstring& s = text.str();
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned u = static_cast<unsigned>(s[i]) & 0xFFFF;
    switch (u) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      // Line ends have to be escaped, because ParseKeyStore splits the file at newlines before it
      // looks at quotes.
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
      const unsigned low = static_cast<unsigned>(s[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as one UTF-8
        // sequence.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF)) {
      AppendEscapedUnit(out, u);
    } else {
      AppendUtf8(out, u);
    }
  }
  out += '"';
}

void AppendKeyName(std::string& out, const CString& name) {
  // Key names hold no control characters or lone surrogates (checked when
  // they are created), so they are written as they are.
  const std::wstring& s = name.str();
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned u = static_cast<unsigned>(s[i]) & 0xFFFF;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + ((static_cast<unsigned>(s[i + 1]) & 0xFFFF) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
}

// Writes a key, its values and then its subkeys, each under its full path. A key without values
// still gets its line, or it would be gone after the next load; the root needs its "[]" only to
// hold values, as it exists anyway.
void FormatKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& v : key.values) {
      AppendQuoted(out, v.name);
      out += '=';
      if (v.type == ValueType::Dword) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08X", static_cast<unsigned>(v.number));
        out += buf;
      } else {
        AppendQuoted(out, v.text);
      }
      out += '\n';
    }
  }
  for (const Key& sub : key.subkeys) {
    std::string subPath = path;
    // No backslash before the first level: a key Mail is written as [Mail], its subkey Pop as
    // [Mail\Pop].
    if (!isRoot) subPath += '\\';
    AppendKeyName(subPath, sub.name);
    FormatKey(out, sub, subPath, false);
  }
}


void AppendUnits(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at line[*pos]; leaves *pos after the closing quote.
bool ParseQuoted(std::string_view line, size_t* pos, CString* out, const char** error) {
  // On failure *pos and *out stay as they were and *error gives the reason.
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') {
    *error = "expected '\"'";
    return false;
  }
  ++i;
  std::wstring text;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      *out = CString(std::move(text));
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= line.size()) break;
      const char e = line[i + 1];
      i += 2;
      switch (e) {
        case '\\': text += L'\\'; break;
        case '"': text += L'"'; break;
        case 't': text += L'\t'; break;
        case 'n': text += L'\n'; break;
        case 'r': text += L'\r'; break;
        case 'u': {
          if (i + 4 > line.size()) {
            *error = "short \\u escape";
            return false;
          }
          unsigned unit = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = HexValue(line[i + static_cast<size_t>(k)]);
            if (h < 0) {
              *error = "bad \\u escape";
              return false;
            }
            unit = unit * 16 + static_cast<unsigned>(h);
          }
          i += 4;
          text += static_cast<wchar_t>(unit);
          break;
        }
        default:
          *error = "unknown escape";
          return false;
      }
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *error = "control character in text";
      return false;
    }
    char32_t cp;
    const size_t len = DecodeUtf8Sequence(line, i, &cp);
    if (len == 0) {
      *error = "invalid UTF-8";
      return false;
    }
    AppendUnits(text, cp);
    i += len;
  }
  *error = "unterminated text";
  return false;
}

// "[]" leaves no parts and so names the root. A ']' inside a name needs no escape, since the
// caller strips only the first and last character of the line.
bool ParseKeyPath(std::string_view inner, std::vector<CString>* parts, const char** error) {
  std::wstring name;
  auto flush = [&] {
    if (!name.empty()) parts->push_back(CString(name));
    name.clear();
  };
  for (size_t i = 0; i < inner.size();) {
    if (inner[i] == '\\') {
      flush();
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(inner[i]) < 0x20 || inner[i] == 0x7F) {
      *error = "control character in key name";
      return false;
    }
    char32_t cp;
    const size_t len = DecodeUtf8Sequence(inner, i, &cp);
    if (len == 0) {
      *error = "invalid UTF-8";
      return false;
    }
    AppendUnits(name, cp);
    i += len;
  }
  flush();
  return true;
}

bool ParseDword(std::string_view text, DWORD* out) {
  // Eight hex digits are the most that fit 32 bits, so value can't overflow. Fewer are accepted:
  // "1F" gives 31.
  if (text.empty() || text.size() > 8) return false;
  DWORD value = 0;
  for (char c : text) {
    const int h = HexValue(c);
    if (h < 0) return false;
    value = value * 16 + static_cast<DWORD>(h);
  }
  *out = value;
  return true;
}

// Replaces the value of the same name, type included, or appends a new one. When a file repeats a
// name under one key, the last value wins.
void SetValue(Key& key, Value value) {
  if (Value* existing = FindValue(key, value.name)) {
    // The spelling of the first creation stays, like the registry's.
    CString name = existing->name;
    *existing = std::move(value);
    existing->name = name;
  } else {
    key.values.push_back(std::move(value));
  }
}

// "/a/b" gives "/a", "/b" gives "/", and a bare name gives ".", the working folder.
std::string NativeDirOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// write may take only part of the text, or be interrupted by a signal before taking any, so it
// goes on from done until the whole text is out.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FormatKeyStore(const Key& root) {
  std::string out = CKeyStore::kFileHeader;
  out += '\n';
  FormatKey(out, root, std::string(), true);
  return out;
}

// All or nothing: the tree grows in result and reaches *root only after the last line has parsed.
// A key named twice is continued, not replaced. Lines starting with ';' or '#' are skipped and not
// stored, so the next save drops them.
bool ParseKeyStore(const std::string& text, Key* root, std::string* error) {
  Key result;
  Key* current = nullptr;
  size_t lineNo = 0;
  size_t start = 0;
  auto fail = [&](const char* reason) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + reason;
    return false;
  };
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const char* reason = "unreadable line";
    if (line[0] == '[') {
      if (line.back() != ']') return fail("key line without ']'");
      std::vector<CString> parts;
      // The test for ']' has also refused a lone "[", so the line has at least two characters and
      // size() - 2 can't wrap around.
      if (!ParseKeyPath(line.substr(1, line.size() - 2), &parts, &reason)) return fail(reason);
      // Adding keys may move others in memory, but current is replaced at once by Walk's result,
      // and adding values does not move keys.
      current = Walk(result, parts, true);
      continue;
    }
    if (line[0] != '"') return fail("unreadable line");
    if (!current) return fail("value before the first key");
    size_t pos = 0;
    Value value;
    if (!ParseQuoted(line, &pos, &value.name, &reason)) return fail(reason);
    if (pos >= line.size() || line[pos] != '=') return fail("expected '='");
    ++pos;
    std::string_view rest = line.substr(pos);
    if (rest.substr(0, 6) == "dword:") {
      value.type = ValueType::Dword;
      if (!ParseDword(rest.substr(6), &value.number)) return fail("bad dword");
    } else {
      value.type = ValueType::String;
      if (!ParseQuoted(line, &pos, &value.text, &reason)) return fail(reason);
      if (pos != line.size()) return fail("text after the value");
    }
    SetValue(*current, std::move(value));
  }
  *root = std::move(result);
  return true;
}

// ---------------------------------------------------------------------------
// CKeyStore

CKeyStore::CKeyStore(const CString& path) : m_path(ToNativePath(path)) {}

// Drops the old file's tree and stamp without writing anything; the next call that refreshes loads
// the new file.
void CKeyStore::SetPath(const CString& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_path = ToNativePath(path);
  m_root = Key{};
  m_loaded = false;
  m_damaged = false;
  m_stamp = FileStamp{};
}

CString CKeyStore::GetPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FromNativePath(m_path);
}

// Runs at the start of each lookup and change, so an edit made to the file by another process is
// picked up without a restart. A missing file leaves the new stamp at its defaults.
void CKeyStore::RefreshLocked() {
  FileStamp stamp;
  struct stat st {};
  if (::stat(m_path.c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<unsigned long long>(st.st_size);
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
  }
  if (m_loaded && stamp == m_stamp) return;
  // The stamp dates from before the read. If the file is replaced in between, the next call sees a
  // different stamp and loads again; a stamp taken after the read could hide that.
  m_stamp = stamp;
  LoadLocked();
}

// Starts from an empty tree, so after a failure the readers find no values. A missing file is just
// an empty store; one that can't be opened, read or parsed sets m_damaged. m_loaded is set in each
// case, so an unchanged bad file is not read and reported again at every call.
void CKeyStore::LoadLocked() {
  m_loaded = true;
  m_root = Key{};
  m_damaged = false;
  if (!m_stamp.exists) return;
  int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    m_damaged = true;
    std::fprintf(stderr, "key store %s: cannot be read (%s); using no stored values\n", m_path.c_str(),
                 std::strerror(errno));
    return;
  }
  struct stat st {};
  // The file holds the pass phrase: nobody but the user may read it.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::string text;
  char buffer[8192];
  bool readError = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      readError = true;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  std::string error = "read error";
  Key root;
  if (readError || !ParseKeyStore(text, &root, &error)) {
    m_damaged = true;
    std::fprintf(stderr, "key store %s is damaged (%s); using no stored values, file left as it is\n",
                 m_path.c_str(), error.c_str());
    return;
  }
  m_root = std::move(root);
}

// Writes the whole tree to a new file and renames it into place, so a reader of the path never
// sees a half-written store. On false, m_root and the stamp are unchanged.
bool CKeyStore::SaveLocked(const Key& root) {
  const std::string dir = NativeDirOf(m_path);
  if (!CreateDirectoryTree(FromNativePath(dir), 0700)) {
    std::fprintf(stderr, "key store %s: cannot create its folder\n", m_path.c_str());
    return false;
  }
  const std::string text = FormatKeyStore(root);
  // In the target's own folder, since rename can't cross file systems. mkstemp fills in the X's
  // within temp, which then holds the real name.
  std::string temp = m_path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    std::fprintf(stderr, "key store %s: cannot write (%s)\n", m_path.c_str(), std::strerror(errno));
    return false;
  }
  // The data has to be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && m_damaged && m_stamp.exists) {
    // Keep the damaged file's bytes for whoever wants to recover them.
    const std::string kept = m_path + ".damaged";
    ::unlink(kept.c_str());
    // A link leaves m_path in place until the rename below replaces it; where linking fails, the
    // damaged file is moved instead. The older copy was removed first because link does not
    // overwrite.
    if (::link(m_path.c_str(), kept.c_str()) != 0) ::rename(m_path.c_str(), kept.c_str());
  }
  if (ok && ::rename(temp.c_str(), m_path.c_str()) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "key store %s: cannot write (%s)\n", m_path.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  // The new name is an entry of the folder, so the folder is synced too. A failure here does not
  // undo the save.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  m_damaged = false;
  m_loaded = false;  // the next call takes the new stamp (and our tree)
  struct stat st {};
  // With the stamp of our own file, the next refresh need not read back what was just written. If
  // stat fails, m_loaded stays false and the file is loaded again.
  if (::stat(m_path.c_str(), &st) == 0) {
    m_stamp.exists = true;
    m_stamp.device = st.st_dev;
    m_stamp.inode = st.st_ino;
    m_stamp.size = static_cast<unsigned long long>(st.st_size);
    m_stamp.mtimeSec = st.st_mtim.tv_sec;
    m_stamp.mtimeNsec = st.st_mtim.tv_nsec;
    m_loaded = true;
  }
  return true;
}

// The result points into m_root: use it only under the same lock and before the next refresh or
// change.
CKeyStore::Key* CKeyStore::FindKeyLocked(const CString& keyPath) {
  RefreshLocked();
  return Walk(m_root, SplitPath(keyPath), false);
}

// change edits a copy of the refreshed tree and returns whether there is anything to save. m_root
// is replaced only once the file is written, so a failed save leaves readers with the values they
// had. After a damaged load the copy starts empty, and the saved file holds just this change.
template <typename Change>
BOOL CKeyStore::ChangeLocked(Change change) {
  RefreshLocked();
  Key copy = m_root;
  if (!change(copy)) return FALSE;
  if (!SaveLocked(copy)) return FALSE;
  m_root = std::move(copy);
  return TRUE;
}

// A missing key, a missing value and a value of another type all give FALSE with out untouched, so
// a caller can put a default there first.
BOOL CKeyStore::ReadString(LPCTSTR keyPath, LPCTSTR valueName, CString& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKeyLocked(keyPath);
  Value* value = key ? FindValue(*key, CString(valueName)) : nullptr;
  if (!value || value->type != ValueType::String) return FALSE;
  out = value->text;
  return TRUE;
}

BOOL CKeyStore::ReadDword(LPCTSTR keyPath, LPCTSTR valueName, DWORD& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKeyLocked(keyPath);
  Value* value = key ? FindValue(*key, CString(valueName)) : nullptr;
  if (!value || value->type != ValueType::Dword) return FALSE;
  out = value->number;
  return TRUE;
}

CKeyStore::ValueType CKeyStore::GetValueType(LPCTSTR keyPath, LPCTSTR valueName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKeyLocked(keyPath);
  Value* value = key ? FindValue(*key, CString(valueName)) : nullptr;
  return value ? value->type : ValueType::None;
}

namespace {
// SplitPath has already removed backslashes and empty parts, which leaves control characters and
// lone surrogates to refuse. No parts at all is valid, so values can be stored in the root.
bool ValidPath(const std::vector<CString>& parts) {
  for (const CString& p : parts) {
    if (!IsValidKeyName(p)) return false;
  }
  return true;
}
}  // namespace

BOOL CKeyStore::WriteString(LPCTSTR keyPath, LPCTSTR valueName, LPCTSTR value) {
  return WriteString(keyPath, valueName, CString(value));
}

// Missing keys on the path are created. The value's name is not checked like the path, since
// AppendQuoted can escape what a key name may not hold. The file is rewritten even when the value
// is the same as before.
BOOL CKeyStore::WriteString(LPCTSTR keyPath, LPCTSTR valueName, const CString& value) {
  const auto parts = SplitPath(keyPath);
  if (!ValidPath(parts)) return FALSE;
  Value v;
  v.name = CString(valueName);
  v.type = ValueType::String;
  v.text = value;
  std::lock_guard<std::mutex> lock(m_mutex);
  return ChangeLocked([&](Key& root) {
    SetValue(*Walk(root, parts, true), v);
    return true;
  });
}

BOOL CKeyStore::WriteDword(LPCTSTR keyPath, LPCTSTR valueName, DWORD value) {
  const auto parts = SplitPath(keyPath);
  if (!ValidPath(parts)) return FALSE;
  Value v;
  v.name = CString(valueName);
  v.type = ValueType::Dword;
  v.number = value;
  std::lock_guard<std::mutex> lock(m_mutex);
  return ChangeLocked([&](Key& root) {
    SetValue(*Walk(root, parts, true), v);
    return true;
  });
}

BOOL CKeyStore::DeleteValue(LPCTSTR keyPath, LPCTSTR valueName) {
  const auto parts = SplitPath(keyPath);
  const CString name(valueName);
  std::lock_guard<std::mutex> lock(m_mutex);
  return ChangeLocked([&](Key& root) {
    // Nothing is created here: for a missing key or value the lambda returns false, and
    // ChangeLocked gives FALSE without writing the file.
    Key* key = Walk(root, parts, false);
    if (!key) return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (SameName(it->name, name)) {
        key->values.erase(it);
        return true;
      }
    }
    return false;
  });
}

// Removes the key with everything below it. An empty path names the root, which can't be deleted.
BOOL CKeyStore::DeleteKey(LPCTSTR keyPath) {
  auto parts = SplitPath(keyPath);
  if (parts.empty()) return FALSE;
  const CString last = parts.back();
  parts.pop_back();
  std::lock_guard<std::mutex> lock(m_mutex);
  return ChangeLocked([&](Key& root) {
    Key* parent = Walk(root, parts, false);
    if (!parent) return false;
    for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
      if (SameName(it->name, last)) {
        parent->subkeys.erase(it);
        return true;
      }
    }
    return false;
  });
}

BOOL CKeyStore::KeyExists(LPCTSTR keyPath) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FindKeyLocked(keyPath) ? TRUE : FALSE;
}

BOOL CKeyStore::CreateKey(LPCTSTR keyPath) {
  const auto parts = SplitPath(keyPath);
  if (!ValidPath(parts)) return FALSE;
  std::lock_guard<std::mutex> lock(m_mutex);
  // An existing key, the root included, counts as success and costs no write.
  if (FindKeyLocked(keyPath)) return TRUE;
  return ChangeLocked([&](Key& root) {
    Walk(root, parts, true);
    return true;
  });
}

// Lists direct children only, in stored order, as copies that stay good after the lock is
// released. out is cleared even when FALSE is returned.
BOOL CKeyStore::EnumSubKeys(LPCTSTR keyPath, std::vector<CString>& out) {
  out.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKeyLocked(keyPath);
  if (!key) return FALSE;
  for (const Key& sub : key->subkeys) out.push_back(sub.name);
  return TRUE;
}

BOOL CKeyStore::EnumValueNames(LPCTSTR keyPath, std::vector<CString>& out) {
  out.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKeyLocked(keyPath);
  if (!key) return FALSE;
  for (const Value& v : key->values) out.push_back(v.name);
  return TRUE;
}

// Refreshes first, so a file repaired in the meantime is no longer reported.
bool CKeyStore::IsDamaged() {
  std::lock_guard<std::mutex> lock(m_mutex);
  RefreshLocked();
  return m_damaged;
}

// Clearing m_loaded forces a read even when the stamp has not changed. A missing file gives TRUE,
// as it is an empty store and not a damaged one.
BOOL CKeyStore::Reload() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loaded = false;
  RefreshLocked();
  return m_damaged ? FALSE : TRUE;
}

CString GetDefaultUserKeyStorePath() {
  CString config = GetConfigFolder();
  if (config.IsEmpty()) {
    // Without a config folder, the user id in the name keeps users of a shared temp folder apart.
    return GetUserTempFolder() + L"quillon-" + CString(std::to_wstring(::getuid())) + L"/keystore";
  }
  return config + L"quillon/keystore";
}

CKeyStore& GetUserKeyStore() {
  // Never destroyed: threads may still read settings while the process
  // exits.
  static CKeyStore* store = new CKeyStore(GetDefaultUserKeyStorePath());
  return *store;
}

// Redirects the one store in place, so references already taken from GetUserKeyStore stay good and
// use the new file.
void SetUserKeyStorePath(const CString& path) { GetUserKeyStore().SetPath(path); }
