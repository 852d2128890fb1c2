// A fresh temporary folder for one test, removed with everything in it
// when the object goes.
#pragma once

#include <string>

#include "platform/cstring.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending with '/'.
  const std::string& path() const { return m_path; }
  CString wpath() const { return FromUtf8(CStringA(m_path)); }
  // A path inside the folder.
  std::string file(const std::string& name) const { return m_path + name; }
  CString wfile(const std::string& name) const { return FromUtf8(CStringA(m_path + name)); }

 private:
  std::string m_path;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
