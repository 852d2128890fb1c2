#include "app/data_folder_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"

namespace {

template <typename... A>
CString Formatted(const wchar_t* fmt, const A&... args) {
  CString s;
  s.Format(fmt, args...);
  return s;
}

CString ErrnoText(int error) { return FromUtf8(CStringA(std::strerror(error))); }

}  // namespace

std::vector<CString> DataFolderFileNames(int logRotationTimes) {
  std::vector<CString> names = {
      L"Qulon.ifo",         L"Qulon.del",          L"QulonLog.txt",          L"SpmList.txt",
      L"SpmGarb.txt",       L"SpmTree.env",        L"SpmLog.txt",            L"SpmUrlExc.txt",
      L"ImgHideUrlExc.txt", L"ImgHideAddrExc.txt", L"DetectFakeUrlExc.txt",  L"DetectFakeAddrExc.txt",
      L"DetectHideAddrExc.txt", L"ProtectAddrExc.txt", L"_Log.txt",        L"_LogEx.txt",
      L"_Mail.txt",         L"_Crash.dmp"};
  for (int n = 1; n <= logRotationTimes; ++n) names.push_back(Formatted(L"QulonLog%d.txt", n));
  for (int n = 1; n <= logRotationTimes; ++n) names.push_back(Formatted(L"SpmLog%d.txt", n));
  return names;
}

CString DataFolderStagingName(const CString& name) { return name + L".quillon-move"; }

CDataFolderMoveResult MoveDataFiles(IDataFolderFileSystem& fs, const CString& oldFolder, const CString& newFolder,
                                    const std::vector<CString>& names, const std::function<bool()>& commit,
                                    const CString& commitFailedText) {
  using Outcome = CDataFolderMoveResult::Outcome;
  CDataFolderMoveResult result;
  // The same folder under another name would have every file copied onto
  // itself and then deleted: refuse it before anything is touched.
  if (fs.IsSameFolder(oldFolder, newFolder)) {
    result.outcome = Outcome::SameFolder;
    result.message = Formatted(L"指定先は現在のデータ保存先と同じフォルダです．\r\n%s", newFolder.GetString());
    return result;
  }
  switch (fs.MakeFolder(newFolder)) {
    case IDataFolderFileSystem::MakeResult::ParentMissing:
      result.outcome = Outcome::ParentMissing;
      result.message = Formatted(L"指定先パス中のフォルダがありません．\r\n%s", newFolder.GetString());
      return result;
    case IDataFolderFileSystem::MakeResult::AccessDenied:
      result.outcome = Outcome::AccessDenied;
      result.message = Formatted(L"指定先にフォルダを作成するアクセス権がありません．\r\n%s", newFolder.GetString());
      return result;
    default:
      // Any other failure shows itself in the first copy.
      break;
  }

  struct Staged {
    CString name;
    bool targetExisted = false;
    bool placed = false;
  };
  std::vector<Staged> staged;
  auto rollBack = [&] {
    // Only what this move made goes: its staging copies, and a placed
    // file where the folder had none of that name before.
    for (const Staged& s : staged) {
      if (!s.placed)
        fs.Remove(newFolder + DataFolderStagingName(s.name));
      else if (!s.targetExisted)
        fs.Remove(newFolder + s.name);
    }
  };
  auto fail = [&](int error, const wchar_t* step, const CString& from, const CString& to) {
    rollBack();
    result.outcome = Outcome::CopyFailed;
    result.errorText = Formatted(L"Error(%d): %s : %s %s -> %s", error, ErrnoText(error).GetString(), step,
                                    from.GetString(), to.GetString());
    result.message = result.errorText;
    return result;
  };

  for (const CString& name : names) {
    const CString source = oldFolder + name;
    const CString staging = newFolder + DataFolderStagingName(name);
    const bool targetExisted = fs.Exists(newFolder + name);
    const int error = fs.Copy(source, staging);
    if (error == ENOENT && !fs.Exists(source)) continue;  // not kept in this folder
    if (error != 0) {
      fs.Remove(staging);
      return fail(error, L"CopyFile", source, newFolder + name);
    }
    staged.push_back({name, targetExisted});
  }
  for (Staged& s : staged) {
    // Putting the staging copy in place is the last step of the file's
    // copy: a failure is logged as the copy's, old path to new path, in
    // the words of the copy failure above.
    const int error = fs.Rename(newFolder + DataFolderStagingName(s.name), newFolder + s.name);
    if (error != 0) return fail(error, L"CopyFile", oldFolder + s.name, newFolder + s.name);
    s.placed = true;
  }
  if (commit && !commit()) {
    rollBack();
    result.outcome = Outcome::CopyFailed;
    result.message = result.errorText = commitFailedText;
    return result;
  }
  // Every file is in its new place and the new folder recorded: only now
  // do the old copies go.
  for (const CString& name : names) fs.Remove(oldFolder + name);
  return result;
}

// --- the system's file system ---

IDataFolderFileSystem::MakeResult CSystemDataFolderFileSystem::MakeFolder(const CString& folder) {
  const std::string path = ToNativePath(folder);
  if (::mkdir(path.c_str(), 0700) == 0) return MakeResult::Made;
  switch (errno) {
    case EEXIST:
      return MakeResult::Exists;
    case ENOENT:
    case ENOTDIR:
      return MakeResult::ParentMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return MakeResult::AccessDenied;
    default:
      return MakeResult::Failed;
  }
}

bool CSystemDataFolderFileSystem::IsSameFolder(const CString& a, const CString& b) {
  struct stat sa {}, sb {};
  if (::stat(ToNativePath(a).c_str(), &sa) != 0 || ::stat(ToNativePath(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CSystemDataFolderFileSystem::Exists(const CString& path) {
  struct stat st {};
  return ::stat(ToNativePath(path).c_str(), &st) == 0;
}

int CSystemDataFolderFileSystem::Copy(const CString& source, const CString& target) {
  const int in = ::open(ToNativePath(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // The data files are the user's mail: the copies are the user's alone.
  const int out = ::open(ToNativePath(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      done += put;
    }
    if (error) break;
  }
  // The old copy is deleted once this returns: the new one must be on disk.
  if (!error && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && !error) error = errno;
  ::close(in);
  return error;
}

int CSystemDataFolderFileSystem::Rename(const CString& source, const CString& target) {
  return ::rename(ToNativePath(source).c_str(), ToNativePath(target).c_str()) == 0 ? 0 : errno;
}

void CSystemDataFolderFileSystem::Remove(const CString& path) { ::unlink(ToNativePath(path).c_str()); }
