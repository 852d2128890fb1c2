/*
 * Runs the file classes against real files in a temporary folder, and the memory file against
 * plain byte vectors. Files are prepared with standard streams and POSIX calls and mostly
 * inspected the same way, so a mistake in the classes is not hidden by using them on both sides.
 * The CFile tests cover error causes, share conflicts, truncation and seeking; the CStdioFile
 * tests cover line ends, text conversion and the position under read-ahead. Probes that need
 * another process or fewer rights run in a forked child, which answers through its exit status.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mem_file.h"
#include "platform/stdio_file.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test. The tests declare it before their file objects, which are
// therefore destroyed, and closed, before the folder is removed. Native gives a path for the
// system calls, Path the same one as a CString for the classes under test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillon-file-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
    // own terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    if (made) m_path = made;
    // Reachable by the unprivileged child of the read-only case.
    chmod(m_path.c_str(), 0777);
  }
  ~TempDir() {
    // With an error_code remove_all reports failure instead of throwing, and an exception leaving
    // a destructor would end the program.
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  std::string Native(const std::string& name) const { return m_path + "/" + name; }
  CString Path(const std::string& name) const { return FromUtf8(CStringA(Native(name).c_str())); }

 private:
  std::string m_path;
};

// Replaces the whole file. Binary mode keeps CR and LF as given, and the stream closes on return,
// so whoever opens the file next sees all the bytes.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Returns the raw bytes, CR and NUL included. A file that can't be opened also gives an empty
// string, which is why tests that care about existence ask fs::exists.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs probe in a forked child and returns its exit status (0..255), or -1.
// With dropPrivileges the child runs as "nobody", so permission checks
// apply even when the tests run as root.
int InChild(const std::function<int()>& probe, bool dropPrivileges = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (dropPrivileges && geteuid() == 0) {
      // The group goes first: once the user has changed, the process no longer has the right to
      // change its group. 250 differs from the causes the callers expect, so a failed switch shows
      // up as a mismatch.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
    }
    // _exit ends the child at once. Returning would run the remaining tests a second time, and a
    // plain exit would flush output buffers copied from the parent.
    _exit(probe());
  }
  int status = 0;
  // A child killed by a signal has no exit status, so a crash in the probe gives -1 as well.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Turns an attempt to open into a single number that also fits an exit status. The file is local,
// so a successful probe lets go of it on return and does not disturb the next one.
int OpenCause(const CString& path, UINT flags) {
  CFile file;
  CFileException e;
  if (file.Open(path, flags, &e)) return CFileException::none;
  return e.m_cause;
}

}  // namespace

// ---- CFile ------------------------------------------------------------------

TEST(File, OpenFailuresReportTheirCause) {
  TempDir dir;
  WriteBytes(dir.Native("plain.txt"), "data");
  WriteBytes(dir.Native("readonly.txt"), "data");
  chmod(dir.Native("readonly.txt").c_str(), 0444);
  fs::create_directory(dir.Native("folder"));

  struct Case {
    const char* name;
    CString path;
    UINT flags;
    int cause;
    // Set for the rows that depend on permission bits, which root would bypass.
    bool unprivileged;
  };
  // The system's own answers are not enough here. open gives ENOENT both for a missing file and
  // for a missing folder on the way, and also for an empty path, yet the first must be
  // fileNotFound and the others badPath. A folder can be opened for reading under POSIX, yet must
  // be refused as accessDenied.
  const Case cases[] = {
      {"existing file", dir.Path("plain.txt"), CFile::modeRead, CFileException::none, false},
      {"missing file", dir.Path("missing.txt"), CFile::modeRead, CFileException::fileNotFound, false},
      {"missing file for writing", dir.Path("missing.txt"), CFile::modeWrite, CFileException::fileNotFound, false},
      {"missing folder", dir.Path("nofolder/x.txt"), CFile::modeRead, CFileException::badPath, false},
      {"create in a missing folder", dir.Path("nofolder/x.txt"), CFile::modeCreate | CFile::modeWrite,
       CFileException::badPath, false},
      {"a file used as a folder", dir.Path("plain.txt/x"), CFile::modeRead, CFileException::badPath, false},
      {"empty path", CString(), CFile::modeRead, CFileException::badPath, false},
      {"folder for reading", dir.Path("folder"), CFile::modeRead, CFileException::accessDenied, false},
      {"folder for writing", dir.Path("folder"), CFile::modeWrite, CFileException::accessDenied, false},
      {"read-only file for writing", dir.Path("readonly.txt"), CFile::modeWrite, CFileException::accessDenied, true},
      {"read-only file for reading", dir.Path("readonly.txt"), CFile::modeRead, CFileException::none, true},
  };
  for (const Case& c : cases) {
    int cause = c.unprivileged ? InChild([&] { return OpenCause(c.path, c.flags); }, true)
                               : OpenCause(c.path, c.flags);
    EXPECT_EQ(cause, c.cause) << c.name;
  }

  CFile file;
  CFileException e;
  ASSERT_FALSE(file.Open(dir.Path("missing.txt"), CFile::modeRead, &e));
  EXPECT_EQ(e.m_lOsError, ENOENT);
  EXPECT_EQ(e.m_strFileName, dir.Path("missing.txt"));
  // A failed open leaves no handle behind.
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  // The constructor has no result to return, so the same failure arrives as an exception.
  EXPECT_THROW(CFile(dir.Path("missing.txt"), CFile::modeRead), CFileException);
}

TEST(File, SharingModesConflictAsTheyShould) {
  TempDir dir;
  CString path = dir.Path("shared.txt");
  WriteBytes(dir.Native("shared.txt"), "keep");
  const UINT read = CFile::modeRead;
  const UINT write = CFile::modeWrite;
  struct Case {
    const char* name;
    UINT first;
    UINT second;
    bool secondOpens;
  };
  // A conflict can come from either side: the first open forbids what the second wants, or the
  // second forbids what the first already does, as in the last row, where a mere reader stops an
  // exclusive opener. A reader beside a deny-write writer passes, since it neither writes nor
  // denies anything. With no share flag, a writer keeps out both readers and writers.
  const Case cases[] = {
      {"exclusive keeps out readers", read | CFile::shareExclusive, read | CFile::shareDenyNone, false},
      {"two compatibility writers", write, write | CFile::modeNoTruncate, false},
      {"compatibility writer keeps out readers", write, read, false},
      {"two readers", read, read, true},
      {"deny-write writer and a reader", write | CFile::shareDenyWrite, read | CFile::shareDenyNone, true},
      {"two deny-none writers", write | CFile::shareDenyNone, write | CFile::shareDenyNone, true},
      {"a reader keeps out an exclusive opener", read | CFile::shareDenyNone, read | CFile::shareExclusive, false},
  };
  for (const Case& c : cases) {
    CFile first;
    ASSERT_TRUE(first.Open(path, c.first)) << c.name;
    // Both files live in one process, so locks that belong to the process as a whole, such as
    // those of fcntl, would not notice the conflict.
    CFile second;
    CFileException e;
    BOOL opened = second.Open(path, c.second, &e);
    EXPECT_EQ(opened != FALSE, c.secondOpens) << c.name;
    if (!c.secondOpens) {
      EXPECT_EQ(e.m_cause, CFileException::sharingViolation) << c.name;
      EXPECT_EQ(second.m_hFile, CFile::hFileNull) << c.name;
      first.Close();
      // Reusing the same object shows two things: Close ends the conflict, and a refused open
      // leaves the object fit for another try.
      EXPECT_TRUE(second.Open(path, c.second)) << c.name << " (after the first closed)";
    }
  }
}

TEST(File, FailedOpenForTruncationLeavesTheHeldFileIntact) {
  TempDir dir;
  CString path = dir.Path("held.txt");
  WriteBytes(dir.Native("held.txt"), "keep");
  CFile holder;
  ASSERT_TRUE(holder.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
  // The share check has to come before truncation. Opening with O_TRUNC would empty the file first
  // and only then find out that somebody holds it.
  EXPECT_EQ(OpenCause(path, CFile::modeCreate | CFile::modeWrite), CFileException::sharingViolation);
  EXPECT_EQ(ReadBytes(dir.Native("held.txt")), "keep");
}

TEST(File, SharingConflictsReachOtherProcesses) {
  TempDir dir;
  CString path = dir.Path("log.txt");
  WriteBytes(dir.Native("log.txt"), "keep");
  // The outer lambda forks and the inner one runs in the child. Capturing the path by reference
  // works because the child has its own copy of the parent's memory.
  auto childOpen = [&] { return InChild([&] { return OpenCause(path, CFile::modeCreate | CFile::modeWrite); }); };
  {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeWrite | CFile::modeNoTruncate));
    EXPECT_EQ(childOpen(), CFileException::sharingViolation);
    EXPECT_EQ(ReadBytes(dir.Native("log.txt")), "keep");
  }
  // The holder went out of scope with the block above, so the same open now succeeds and this time
  // does truncate.
  EXPECT_EQ(childOpen(), CFileException::none);
  EXPECT_EQ(ReadBytes(dir.Native("log.txt")), "");
}

TEST(File, CreateTruncatesUnlessNoTruncate) {
  TempDir dir;
  CString path = dir.Path("t.txt");
  WriteBytes(dir.Native("t.txt"), "old content");
  {
    CFile f(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 11u);
    // The file opens at position 0, so without this step the mark would overwrite the first
    // letter.
    f.SeekToEnd();
    f.Write("!", 1);
  }
  EXPECT_EQ(ReadBytes(dir.Native("t.txt")), "old content!");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(f.GetLength(), 0u);
  }
  EXPECT_EQ(ReadBytes(dir.Native("t.txt")), "");

  // The umask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  CFile created(dir.Path("new.txt"), CFile::modeCreate | CFile::modeWrite);
  struct stat st {};
  ASSERT_EQ(stat(dir.Native("new.txt").c_str(), &st), 0);
  // The expected mode follows the umask of whoever runs the tests: 022 leaves 0644, 077 leaves
  // 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST(File, ReadWriteSeekAndLength) {
  TempDir dir;
  CFile f(dir.Path("rw.bin"), CFile::modeCreate | CFile::modeReadWrite);
  f.Write("0123456789", 10);
  EXPECT_EQ(f.GetPosition(), 10u);
  EXPECT_EQ(f.GetLength(), 10u);
  // Offsets from the end are negative to go back: 10 - 4 = 6, which leaves four bytes to read.
  EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 4u);  // fewer at the end
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  f.SeekToBegin();
  // Relative to the start just sought, so the next three bytes are those at 2, 3 and 4.
  EXPECT_EQ(f.Seek(2, CFile::current), 2u);
  EXPECT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  try {
    f.Seek(-1, CFile::begin);
    FAIL() << "seek before the start";
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  EXPECT_EQ(f.GetFileName(), L"rw.bin");
  EXPECT_EQ(f.GetFileTitle(), L"rw");
  f.Close();
  // Closing twice, or aborting after a close, does nothing; reading after a close is an error with
  // its own cause.
  EXPECT_NO_THROW(f.Close());
  EXPECT_NO_THROW(f.Abort());
  try {
    f.Read(buf, 1);
    FAIL() << "read from a closed file";
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::invalidFile);
  }
}

TEST(File, WritingAReadOnlyHandleThrows) {
  TempDir dir;
  WriteBytes(dir.Native("r.txt"), "x");
  CFile f(dir.Path("r.txt"), CFile::modeRead);
  // The open mode causes the refusal, not the permissions: the test has just written this file
  // itself.
  EXPECT_THROW(f.Write("y", 1), CFileException);
}

TEST(File, FullDiskIsDiskFull) {
  // On Linux this device can be opened for writing but fails each write with ENOSPC, which gives a
  // full disk without filling one.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  CFile f;
  ASSERT_TRUE(f.Open(L"/dev/full", CFile::modeWrite | CFile::shareDenyNone));
  try {
    f.Write("x", 1);
    FAIL() << "write to a full disk";
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, ENOSPC);
  }
  CStdioFile text;
  // The first handle is still open here. Neither open denies anything, so the two can coexist; a
  // writer with no share flag would be turned away.
  ASSERT_TRUE(text.Open(L"/dev/full", CFile::modeWrite | CFile::shareDenyNone | CFile::typeText));
  // The Put calls report failure by their result, while WriteString below throws. In both cases
  // the error has to surface in the call itself and not wait in a buffer until Close.
  EXPECT_FALSE(text.PutString("line\n"));
  EXPECT_FALSE(text.PutStringW(L"line\n"));
  try {
    text.WriteString(L"line\n");
    FAIL() << "WriteString to a full disk";
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}

TEST(File, RenameNeverReplacesAndRemoveRefusesFolders) {
  TempDir dir;
  WriteBytes(dir.Native("a.txt"), "a");
  WriteBytes(dir.Native("b.txt"), "b");
  fs::create_directory(dir.Native("folder"));

  CFile::Rename(dir.Path("a.txt"), dir.Path("c.txt"));
  EXPECT_EQ(ReadBytes(dir.Native("c.txt")), "a");
  EXPECT_FALSE(fs::exists(dir.Native("a.txt")));

  struct Case {
    const char* name;
    std::function<void()> call;
    int cause;
  };
  // POSIX rename silently replaces an existing target, so the refusal in the first row has to come
  // from the class. The rows rely on c.txt, made by the successful rename above, and none of them
  // may use it up.
  const Case cases[] = {
      {"rename onto an existing file", [&] { CFile::Rename(dir.Path("c.txt"), dir.Path("b.txt")); },
       CFileException::accessDenied},
      {"rename a missing file", [&] { CFile::Rename(dir.Path("missing"), dir.Path("z.txt")); },
       CFileException::fileNotFound},
      {"rename into a missing folder", [&] { CFile::Rename(dir.Path("c.txt"), dir.Path("nofolder/z.txt")); },
       CFileException::badPath},
      {"remove a missing file", [&] { CFile::Remove(dir.Path("missing")); }, CFileException::fileNotFound},
      {"remove a folder", [&] { CFile::Remove(dir.Path("folder")); }, CFileException::accessDenied},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE records the error and goes on, so the remaining rows still run; FAIL would
      // leave the test.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (CFileException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
  // The refused renames must have changed neither the source nor the target.
  EXPECT_EQ(ReadBytes(dir.Native("b.txt")), "b");
  EXPECT_EQ(ReadBytes(dir.Native("c.txt")), "a");
  CFile::Remove(dir.Path("c.txt"));
  EXPECT_FALSE(fs::exists(dir.Native("c.txt")));
}

TEST(File, StatusReportsSizeTimesAndAttributes) {
  TempDir dir;
  WriteBytes(dir.Native("s.txt"), "12345");
  WriteBytes(dir.Native("ro.txt"), "1");
  chmod(dir.Native("ro.txt").c_str(), 0444);
  fs::create_directory(dir.Native("folder"));

  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(dir.Path("s.txt"), st));
  EXPECT_EQ(st.m_size, 5u);
  EXPECT_EQ(st.m_attribute, 0);
  EXPECT_EQ(st.m_szFullName, dir.Path("s.txt"));
  LONGLONG now = CTime::GetCurrentTime().GetTime();
  // A minute of tolerance in both directions, as the file was written only a moment ago.
  EXPECT_LE(std::llabs(st.m_mtime.GetTime() - now), 60);
  // One second of slack lets the two times fall on either side of a second boundary.
  EXPECT_LE(st.m_ctime.GetTime(), st.m_mtime.GetTime() + 1);

  ASSERT_TRUE(CFile::GetStatus(dir.Path("ro.txt"), st));
  // The attribute has to come from the permission bits. Asking whether the file can be written
  // would give the wrong answer when the tests run as root.
  EXPECT_EQ(st.m_attribute & CFile::readOnly, CFile::readOnly);
  ASSERT_TRUE(CFile::GetStatus(dir.Path("folder"), st));
  EXPECT_EQ(st.m_attribute & CFile::directory, CFile::directory);
  EXPECT_FALSE(CFile::GetStatus(dir.Path("missing"), st));

  // The static form above looks a path up; this one asks about the file already open.
  CFile open(dir.Path("s.txt"), CFile::modeRead);
  ASSERT_TRUE(open.GetStatus(st));
  EXPECT_EQ(st.m_size, 5u);
}

TEST(File, ExceptionMessagesNameCauseAndFile) {
  CFileException e(CFileException::fileNotFound, ENOENT, L"/x/y.txt");
  EXPECT_EQ(e.GetErrorMessage(), L"File not found (/x/y.txt)");
  // Room for five characters and the terminator: the message is cut to "File " and the call still
  // reports success.
  wchar_t small[6];
  EXPECT_TRUE(e.GetErrorMessage(small, 6));
  EXPECT_EQ(std::wstring(small), L"File ");
  CArchiveException a(CArchiveException::badSchema, L"Version:281  Object:CMailInfo");
  EXPECT_EQ(a.GetErrorMessage(), L"Incompatible archive version (bad schema) (Version:281  Object:CMailInfo)");
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_FALSE(e.IsKindOf(RUNTIME_CLASS(CArchiveException)));

  struct Case {
    int err;
    int cause;
  };
  // This maps the error number alone. ENOENT is fileNotFound here, though Open reports badPath
  // when the folder is missing, so callers that need the difference must look further than this
  // table. EWOULDBLOCK is what a non-blocking lock request gives when another holder is in the
  // way, hence sharingViolation. EINVAL has no cause of its own and falls to genericException.
  const Case cases[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {ENOTDIR, CFileException::badPath},
      {EACCES, CFileException::accessDenied},
      {EPERM, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {EISDIR, CFileException::accessDenied},
      {EMFILE, CFileException::tooManyOpenFiles},
      {ENOSPC, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {EWOULDBLOCK, CFileException::sharingViolation},
      {EBADF, CFileException::invalidFile},
      {EINVAL, CFileException::genericException},
  };
  for (const Case& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.err), c.cause) << c.err;

  try {
    AfxThrowFileException(CFileException::diskFull, ENOSPC, L"/f");
  } catch (CException& caught) {
    // The catch is by base class, so the downcast checks that the real type survived the throw; it
    // gives null for an exception of another kind.
    auto* fe = DYNAMIC_DOWNCAST(CFileException, &caught);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->m_cause, CFileException::diskFull);
    // The object was caught by reference and its storage belongs to the C++ runtime, so Delete
    // must not free it.
    caught.Delete();
  }
}

// ---- CStdioFile -------------------------------------------------------------

TEST(StdioFile, TextModeWritesCrLfAndConvertsWideTextTo932) {
  TempDir dir;
  struct Case {
    const char* name;
    UINT flags;
    std::function<void(CStdioFile&)> write;
    // Exact bytes on disk. Unicode rows are UTF-16 with the low byte first, so 0x3042 is 42 30.
    // 0x1F600 needs a pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and
    // lower ten bits 0x200 give 0xDE00, stored as 3D D8 00 DE.
    std::string expected;
  };
  const UINT create = CFile::modeCreate | CFile::modeWrite;
  // Text mode puts a CR before each LF without looking at what precedes it, so a caller who writes
  // CR LF gets CR CR LF. The same holds for raw Write calls, and binary mode adds nothing. The
  // byte order mark is never added on its own; a caller who wants one writes it.
  const Case cases[] = {
      {"wide text", create | CFile::typeText, [](CStdioFile& f) { f.WriteString(L"a\nb\n"); }, "a\r\nb\r\n"},
      {"narrow text", create | CFile::typeText, [](CStdioFile& f) { f.WriteString("x\ny"); }, "x\r\ny"},
      {"text is the default", create, [](CStdioFile& f) { f.WriteString(L"a\n"); }, "a\r\n"},
      {"an existing CR is kept", create, [](CStdioFile& f) { f.WriteString(L"a\r\n"); }, "a\r\r\n"},
      {"wide text to 932", create, [](CStdioFile& f) { f.WriteString(L"\x65e5\x672c\n"); }, "\x93\xfa\x96\x7b\r\n"},
      {"narrow text as it is", create, [](CStdioFile& f) { f.WriteString("\x93\xfa"); }, "\x93\xfa"},
      {"binary", create | CFile::typeBinary, [](CStdioFile& f) { f.WriteString(L"a\nb"); }, "a\nb"},
      {"Unicode text", create | CFile::typeText | CFile::typeUnicode,
       [](CStdioFile& f) { f.WriteString(L"a\n\x3042"); }, std::string("a\0\r\0\n\0\x42\x30", 8)},
      {"Unicode text adds no mark", create | CFile::typeUnicode, [](CStdioFile& f) { f.WriteString(L""); }, ""},
      {"the mark written by the caller", create | CFile::typeUnicode,
       [](CStdioFile& f) { ASSERT_TRUE(f.PutStringW(L"\xFEFF")); }, "\xFF\xFE"},
      {"narrow text in Unicode mode", create | CFile::typeUnicode, [](CStdioFile& f) { ASSERT_TRUE(f.PutString("\x93\xfa")); },
       "\xE5\x65"},
      {"a code point beyond 16 bits", create | CFile::typeUnicode,
       [](CStdioFile& f) { f.WriteString(std::wstring(1, static_cast<wchar_t>(0x1F600)).c_str()); },
       std::string("\x3D\xD8\x00\xDE", 4)},
      {"binary Write in text mode", create, [](CStdioFile& f) { f.Write("a\nb", 3); }, "a\r\nb"},
  };
  for (const Case& c : cases) {
    {
      CStdioFile f;
      ASSERT_TRUE(f.Open(dir.Path("w.txt"), c.flags)) << c.name;
      c.write(f);
      // Closed before the bytes are read back, so nothing can still sit in a buffer.
      f.Close();
    }
    EXPECT_EQ(ReadBytes(dir.Native("w.txt")), c.expected) << c.name;
  }
}

TEST(StdioFile, ReadStringAcceptsCrLfLfAndAMissingLastLineEnd) {
  TempDir dir;
  struct Case {
    const char* name;
    // Literals are split after an escape where the next letter is a hex digit, as a and b are;
    // joined, they would become part of the escape. Lengths are given where the bytes contain a
    // NUL.
    std::string bytes;
    UINT flags;
    std::vector<std::wstring> lines;
  };
  const UINT text = CFile::modeRead | CFile::typeText;
  const UINT unicode = text | CFile::typeUnicode;
  // Only a CR directly before an LF belongs to the line end, so a lone CR, even as the last unit
  // of the file, stays in the text. An LF that ends the file starts no further empty line. The
  // mark is dropped at offset 0 only; later on it is ordinary text. Half a unit at the end reads
  // as U+FFFD.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", text, {L"a", L"b"}},
      {"LF", "a\nb\n", text, {L"a", L"b"}},
      {"no final LF", "a\r\nb", text, {L"a", L"b"}},
      {"empty lines", "\r\n\n\r\n", text, {L"", L"", L""}},
      {"lone CR stays", "a\rb\n", text, {L"a\rb"}},
      {"empty file", "", text, {}},
      {"932 text", "\x93\xfa\x96\x7b\r\n", text, {L"\x65e5\x672c"}},
      {"binary keeps CR", "a\r\n", CFile::modeRead | CFile::typeBinary, {L"a\r"}},
      {"Unicode with mark", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), unicode, {L"a", L"b"}},
      {"Unicode without mark", std::string("a\0\n\0", 4), unicode, {L"a"}},
      {"Unicode mark only at the start", std::string("a\0\n\0\xFF\xFE" "b\0", 8), unicode, {L"a", L"\xFEFF" L"b"}},
      {"Unicode CR at the very end", std::string("a\0\r\0", 4), unicode, {L"a\r"}},
      {"Unicode odd last byte", std::string("a\0b", 3), unicode, {L"a\xFFFD"}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.Native("r.txt"), c.bytes);
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.Path("r.txt"), c.flags)) << c.name;
    std::vector<std::wstring> got;
    CString line;
    while (f.ReadString(line)) got.push_back(line.str());
    EXPECT_EQ(got, c.lines) << c.name;
    // The end has to be stable: asking again must not produce a line.
    EXPECT_FALSE(f.ReadString(line)) << c.name;
  }
}

TEST(StdioFile, NarrowReadStringKeepsBytesAndWideModeConverts) {
  TempDir dir;
  WriteBytes(dir.Native("n.txt"), "\x93\xfa\r\nx");
  CStdioFile f(dir.Path("n.txt"), CFile::modeRead | CFile::typeText);
  CStringA line;
  ASSERT_TRUE(f.ReadString(line));
  // Without typeUnicode the narrow overload hands over the file's bytes unconverted.
  EXPECT_EQ(line, CStringA("\x93\xfa"));
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, CStringA("x"));
  EXPECT_FALSE(f.ReadString(line));

  // The mark, then 0x65E5 with the low byte first, then LF. The narrow overload has to skip the
  // mark and convert the unit to code page 932, which gives 93 FA.
  WriteBytes(dir.Native("u.txt"), std::string("\xFF\xFE\xE5\x65\n\0", 6));
  CStdioFile u(dir.Path("u.txt"), CFile::modeRead | CFile::typeUnicode);
  ASSERT_TRUE(u.ReadString(line));
  EXPECT_EQ(line, CStringA("\x93\xfa"));
}

TEST(StdioFile, LongLinesCrossTheReadBuffer) {
  TempDir dir;
  std::string big(10000, 'q');
  // The line ends fall at unrelated offsets, the first at 10000 and the second at 10002 + 4095 =
  // 14097. A line pieced together from several buffer fills must come out whole and without its
  // CR.
  WriteBytes(dir.Native("big.txt"), big + "\r\n" + big.substr(0, 4095) + "\r\nend");
  CStdioFile f(dir.Path("big.txt"), CFile::modeRead);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line.GetLength(), 10000);
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line.GetLength(), 4095);
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, L"end");
}

TEST(StdioFile, PositionAndWritesAccountForReadAhead) {
  TempDir dir;
  WriteBytes(dir.Native("p.txt"), "first\r\nsecond\r\nthird\r\n");
  {
    CStdioFile f(dir.Path("p.txt"), CFile::modeReadWrite | CFile::typeText);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    // The class may have read far ahead, but the position must be that of the caller: five letters
    // and CR LF make 7. The whole file is 7 + 8 + 7 = 22 bytes.
    EXPECT_EQ(f.GetPosition(), 7u);
    EXPECT_EQ(f.GetLength(), 22u);
    // Bytes already read ahead have to be dropped and the system position moved back to 7, or the
    // text would land further on. It is as long as the word it replaces, so the CR LF at 13
    // survives.
    f.WriteString(L"SECOND");  // lands where reading stopped
    // Reading resumes right after the written word, where only its line end is left, so the line
    // is empty and the position becomes 15.
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, L"");
    EXPECT_EQ(f.Seek(0, CFile::current), 15u);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, L"third");
    f.SeekToBegin();
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, L"first");
    char buf[32] = {};
    // Read has to start with what ReadString left in its buffer, directly after the first line,
    // and not from where the system position happens to be.
    UINT n = f.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "SECOND\nthird\n");  // CR LF read as LF
  }
  EXPECT_EQ(ReadBytes(dir.Native("p.txt")), "first\r\nSECOND\r\nthird\r\n");
}

TEST(StdioFile, UnicodeMarkIsSkippedAgainAfterSeekingToTheStart) {
  TempDir dir;
  WriteBytes(dir.Native("m.txt"), std::string("\xFF\xFE" "a\0\n\0", 6));
  CStdioFile f(dir.Path("m.txt"), CFile::modeRead | CFile::typeText | CFile::typeUnicode);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, L"a");
  // Offset 0 is the mark itself, so it has to be skipped again; otherwise the second reading would
  // begin with U+FEFF.
  f.SeekToBegin();
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, L"a");
}

// ---- CMemFile ---------------------------------------------------------------

TEST(MemFile, GrowsReadsShortAndFillsGapsWithZeros) {
  // The file ends up with six bytes, more than the 4 given here, so the writes have to enlarge it.
  CMemFile f(4);
  f.Write("abc", 3);
  EXPECT_EQ(f.GetLength(), 3u);
  // Seeking past the end is allowed. The write that follows extends the file and fills the gap at
  // offsets 3 and 4 with zeros.
  EXPECT_EQ(f.Seek(5, CFile::begin), 5u);
  f.Write("z", 1);
  EXPECT_EQ(f.Data(), (std::vector<BYTE>{'a', 'b', 'c', 0, 0, 'z'}));
  f.SeekToBegin();
  char buf[10] = {};
  EXPECT_EQ(f.Read(buf, 10), 6u);
  EXPECT_EQ(f.Read(buf, 10), 0u);
  // Shortening pulls the position back from 6 to the new end at 2, so the seek by -3 below would
  // reach -1 and throws.
  f.SetLength(2);
  EXPECT_EQ(f.GetPosition(), 2u);
  EXPECT_EQ(f.Data(), (std::vector<BYTE>{'a', 'b'}));
  EXPECT_THROW(f.Seek(-3, CFile::current), CFileException);

  const BYTE source[] = {1, 2, 3};
  CMemFile copy(source, 3);
  BYTE out[3] = {};
  EXPECT_EQ(copy.Read(out, 3), 3u);
  EXPECT_EQ(out[2], 3);
  // Detach hands over the bytes and leaves the file empty.
  EXPECT_EQ(copy.Detach(), (std::vector<BYTE>{1, 2, 3}));
  EXPECT_EQ(copy.GetLength(), 0u);
}
