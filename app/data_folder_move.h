// Moving the data folder to another place: every data, list and log file
// is copied into the new folder, and only when all of them are there are
// the old copies deleted. Until then nothing the program reads changes:
// the copies are written under temporary names and put in place together,
// so a failed move leaves the new folder as it found it and the old one
// untouched.
//
// The file system is reached through IDataFolderFileSystem so that tests
// can fail a copy at will. GUI thread (the data page's OK).
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"

// The files of a data folder, in the order they are moved: the data and
// list files, the logs, then logRotationTimes generations of the user log
// and of the spam-deletion log.
std::vector<CString> DataFolderFileNames(int logRotationTimes);

class IDataFolderFileSystem {
 public:
  enum class MakeResult { Made, Exists, ParentMissing, AccessDenied, Failed };
  virtual ~IDataFolderFileSystem() = default;
  // Makes the folder (one level: its parent must exist).
  virtual MakeResult MakeFolder(const CString& folder) = 0;
  // The two names reach the same folder (a link, "..", a second mount).
  virtual bool IsSameFolder(const CString& a, const CString& b) = 0;
  virtual bool Exists(const CString& path) = 0;
  // Copies source to target, replacing target; 0, or the errno value of
  // the failure (ENOENT: the source is missing).
  virtual int Copy(const CString& source, const CString& target) = 0;
  // Renames source to target, replacing target; 0 or the errno value.
  virtual int Rename(const CString& source, const CString& target) = 0;
  // Removes a file; a missing one is no error.
  virtual void Remove(const CString& path) = 0;
};

// The system's file system.
class CSystemDataFolderFileSystem : public IDataFolderFileSystem {
 public:
  MakeResult MakeFolder(const CString& folder) override;
  bool IsSameFolder(const CString& a, const CString& b) override;
  bool Exists(const CString& path) override;
  int Copy(const CString& source, const CString& target) override;
  int Rename(const CString& source, const CString& target) override;
  void Remove(const CString& path) override;
};

struct CDataFolderMoveResult {
  enum class Outcome { Moved, SameFolder, ParentMissing, AccessDenied, CopyFailed, Busy };
  Outcome outcome = Outcome::Moved;
  // The box text of a failure (caption "データの移動", warning icon).
  CString message;
  // A copy failure as it is logged: "Error(%d): %s : CopyFile %s -> %s"
  // with the old and the new path of the file, whether the copy itself or
  // the putting in place of its staging copy failed.
  CString errorText;
  bool Succeeded() const { return outcome == Outcome::Moved; }
};

// Moves names from oldFolder to newFolder (both ending with '/'). A name
// missing in the old folder is skipped. Once every file is in the new
// folder, commit runs (it records the new folder where the next start
// reads it); only when it returns true do the old copies go, else the
// move is rolled back with commitFailedText as its message. On success
// every moved file is gone from the old folder (a file that cannot be
// deleted stays behind).
CDataFolderMoveResult MoveDataFiles(IDataFolderFileSystem& fs, const CString& oldFolder, const CString& newFolder,
                                    const std::vector<CString>& names, const std::function<bool()>& commit = {},
                                    const CString& commitFailedText = {});

// The name a file is copied under before it is put in place.
CString DataFolderStagingName(const CString& name);
