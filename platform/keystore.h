// The per-user key store that takes the place of the registry: keys with
// "\"-separated paths ("Software\\Quillon\\Quillon"), each holding named
// values that keep their type (text or DWORD) and subkeys. Key and value
// names compare without regard to ASCII case, as the registry's do, and
// keep the spelling they were created with.
//
// The store is a UTF-8 text file readable by the user only (mode 0600; a
// wider mode found on the file is narrowed). Every change rewrites it
// atomically: a temporary file in the same folder, fsync, rename. A file
// that cannot be parsed is reported on stderr and through IsDamaged(), and
// read as empty; it is left as it is until the next successful write,
// which first keeps its bytes as "<file>.damaged". Changes made by another
// process are seen by the next call. All members are thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CKeyStore {
 public:
  enum class ValueType { None, String, Dword };

  // The store in file path (native path; created on the first write).
  explicit CKeyStore(const CString& path);
  CKeyStore(const CKeyStore&) = delete;
  CKeyStore& operator=(const CKeyStore&) = delete;

  // Points the store at another file; the next call reads it.
  void SetPath(const CString& path);
  CString GetPath() const;

  // FALSE when the key or value is missing or has the other type; out is
  // then unchanged.
  BOOL ReadString(LPCTSTR keyPath, LPCTSTR valueName, CString& out);
  BOOL ReadDword(LPCTSTR keyPath, LPCTSTR valueName, DWORD& out);
  ValueType GetValueType(LPCTSTR keyPath, LPCTSTR valueName);

  // Set the value (replacing one of either type), creating the key and its
  // parents as needed. FALSE when the file cannot be written (nothing
  // changes then) or a key name is invalid (empty parts are skipped;
  // control characters are not allowed in key names).
  BOOL WriteString(LPCTSTR keyPath, LPCTSTR valueName, LPCTSTR value);
  // The same for a CString, which keeps characters after an embedded NUL.
  BOOL WriteString(LPCTSTR keyPath, LPCTSTR valueName, const CString& value);
  BOOL WriteDword(LPCTSTR keyPath, LPCTSTR valueName, DWORD value);
  // FALSE when there was no such value (or the file cannot be written).
  BOOL DeleteValue(LPCTSTR keyPath, LPCTSTR valueName);
  // Removes the key with its values and subkeys.
  BOOL DeleteKey(LPCTSTR keyPath);

  BOOL KeyExists(LPCTSTR keyPath);
  // Creates the key and its parents (TRUE when it exists afterwards).
  BOOL CreateKey(LPCTSTR keyPath);
  // Names of the key's direct subkeys, in creation order. FALSE when the key
  // does not exist (out is then empty).
  BOOL EnumSubKeys(LPCTSTR keyPath, std::vector<CString>& out);
  // Names of the key's values, in creation order.
  BOOL EnumValueNames(LPCTSTR keyPath, std::vector<CString>& out);

  // The last read of the file found it damaged (or unreadable).
  bool IsDamaged();
  // Reads the file again now; FALSE when it is damaged or unreadable.
  BOOL Reload();

  // The first line of every file written; files without it are still read.
  static constexpr const char* kFileHeader = "; Quillon key store 1";

  struct Value {
    CString name;
    ValueType type = ValueType::String;
    CString text;
    DWORD number = 0;
  };
  struct Key {
    CString name;
    std::vector<Value> values;
    std::vector<Key> subkeys;
  };

 private:
  struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileStamp&) const = default;
  };

  void RefreshLocked();
  void LoadLocked();
  bool SaveLocked(const Key& root);
  Key* FindKeyLocked(const CString& keyPath);
  template <typename Change>
  BOOL ChangeLocked(Change change);

  mutable std::mutex m_mutex;
  std::string m_path;
  Key m_root;
  bool m_loaded = false;
  bool m_damaged = false;
  FileStamp m_stamp;
};

// The program's store: "<config folder>/quillon/keystore" unless
// SetUserKeyStorePath chose another file (for the settings folder, or for
// tests). Lives as long as the process.
CKeyStore& GetUserKeyStore();
void SetUserKeyStorePath(const CString& path);
CString GetDefaultUserKeyStorePath();

// The text form of a store (for the file and for tests): parse returns
// false on anything it does not understand, with a reason and line number.
std::string FormatKeyStore(const CKeyStore::Key& root);
bool ParseKeyStore(const std::string& text, CKeyStore::Key* root, std::string* error);
