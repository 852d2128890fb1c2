/*
 * Exercises the general helpers against real files, sockets, windows and a key store kept in a
 * file. Tests that write to disk work in the folder of their own RecordingAppServices. Several
 * checks concern failure: a failed call must leave the target file, the output address or the set
 * of keys as it was.
 */
#include "core/util.h"

#include <gtest/gtest.h>

#include "core/exception_message.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"

#include <unistd.h>
#include "tests/support/recording_app_services.h"

TEST(CUtilRename, MissingSourceKeepsTheTarget) {
  RecordingAppServices app;
  WriteFileBytes(app.dir.file("target"), "keep me");
  // A rename that cleared the target before looking at the source would lose "keep me" here. With
  // a source present, TRUE lets it replace the target.
  EXPECT_FALSE(CUtil::Rename(app.dir.wfile("nothing"), app.dir.wfile("target"), TRUE));
  EXPECT_EQ(ReadFileBytes(app.dir.file("target")), "keep me");
  WriteFileBytes(app.dir.file("source"), "new");
  EXPECT_TRUE(CUtil::Rename(app.dir.wfile("source"), app.dir.wfile("target"), TRUE));
  EXPECT_EQ(ReadFileBytes(app.dir.file("target")), "new");
  EXPECT_FALSE(CUtil::Exists(app.dir.wfile("source")));
}

struct PathCase {
  const wchar_t* in;
  const wchar_t* added;
  const wchar_t* removed;
};

// Adding leaves texts of up to one character alone and never doubles a separator. Removing strips
// a whole run of them but spares the roots "/" and "C:\", which would mean something else without
// theirs.
TEST(CUtilPaths, TrailingSeparators) {
  const PathCase cases[] = {
      {L"", L"", L""},
      {L"a", L"a", L"a"},
      {L"/", L"/", L"/"},
      {L"ab", L"ab/", L"ab"},
      {L"/home/u", L"/home/u/", L"/home/u"},
      {L"/home/u//", L"/home/u//", L"/home/u"},
      {L"C:\\", L"C:\\", L"C:\\"},
      {L"C:\\dir\\\\", L"C:\\dir\\\\", L"C:\\dir"},
  };
  for (const auto& c : cases) {
    CString a(c.in);
    AddTrailingBackslash(a);
    EXPECT_EQ(a, c.added) << c.in;
    CString r(c.in);
    RemoveTrailingBackslash(r);
    EXPECT_EQ(r, c.removed) << c.in;
  }
  EXPECT_EQ(GetFileNamePart(L"/a/b/name.ext", TRUE), L"name.ext");
  EXPECT_EQ(GetFileNamePart(L"/a/b/name.ext", FALSE), L"name");
}

TEST(CUtilNetwork, SocketErrorNames) {
  EXPECT_STREQ(GetSocketErrorText(10054), "WSAECONNRESET");
  EXPECT_STREQ(GetSocketErrorText(0), "ERROR_SUCCESS");
  EXPECT_STREQ(GetSocketErrorText(11004), "WSANO_DATA");
  EXPECT_STREQ(GetSocketErrorText(12345), "(Unknown Error)");
  EXPECT_STREQ(GetSocketErrorText(-1), "(Unknown Error)");
  EXPECT_EQ(StartupWinsock(), 0);
  in_addr addr{};
  EXPECT_TRUE(CUtil::GetHostByName("127.0.0.1", &addr));
  // s_addr is in network byte order, so it is converted before the comparison with 127.0.0.1.
  EXPECT_EQ(ntohl(addr.s_addr), 0x7F000001u);
  in_addr untouched{};
  untouched.s_addr = 0x12345678;
  // The ".invalid" domain is reserved and never resolves, which makes this failure dependable.
  EXPECT_FALSE(CUtil::GetHostByName("no-such-host.invalid", &untouched));
  EXPECT_EQ(untouched.s_addr, 0x12345678u);
}

TEST(ExceptionMessage, CauseTablesWithTheFilePart) {
  CFileException notFound(CFileException::fileNotFound, 2, L"/x/a.ifo");
  // The message names the path passed in, not the "/x/a.ifo" held by the exception; without one it
  // shows "(NULL)".
  EXPECT_EQ(CString(GetExceptionMessage(notFound, L"C:\\a.ifo")), L"ファイル [C:\\a.ifo] が見つかりませんでした。");
  EXPECT_EQ(CString(GetExceptionMessage(notFound)), L"ファイル [(NULL)] が見つかりませんでした。");
  CArchiveException eof(CArchiveException::endOfFile);
  EXPECT_EQ(CString(GetExceptionMessage(eof, L"f")), L"ファイル [f] の末尾以降にアクセスしようとしました。");
  // A cause outside the table gives an empty message.
  CArchiveException beyond(99);
  EXPECT_TRUE(GetExceptionMessage(beyond, L"f").IsEmpty());
}

TEST(CUtilWindows, FindWindowWithWaitSeesOurWindowAndGivesUpOnATimeOut) {
  // Declared before the window so that it outlives it.
  CTestMessageLoop loop;
  CWnd wnd;
  ASSERT_TRUE(wnd.Create(L"QuillonWindowClass", L"QuillonWindow", &loop));
  EXPECT_EQ(FindWindowWithWait(L"QuillonWindowClass", L"QuillonWindow", 0), wnd.GetSafeHwnd());
  EXPECT_EQ(FindWindowWithWait(L"OtherClass", nullptr, 30), nullptr);
  EXPECT_EQ(FindWindowOfProcess(static_cast<DWORD>(getpid())), wnd.GetSafeHwnd());
  EXPECT_EQ(FindWindowOfProcess(static_cast<DWORD>(getpid()) + 100000), nullptr);
  wnd.DestroyWindow();
}

TEST(CUtilRegistry, CurrentUserValuesAreTheStoresTopLevel) {
  RecordingAppServices app;
  SetUserKeyStorePath(app.dir.wfile("keystore"));
  ASSERT_TRUE(GetUserKeyStore().WriteString(L"Software\\Quillon\\Quillon", L"Version", L"457"));
  CString text;
  EXPECT_TRUE(ReadRegistryString(L"Software\\Quillon\\Quillon", L"Version", text));
  EXPECT_EQ(text, L"457");
  EXPECT_FALSE(WriteRegistryDword(L"Software\\Missing", L"X", 1));  // never creates the key
  EXPECT_TRUE(WriteRegistryDword(L"Software\\Quillon\\Quillon", L"Flag", 1101));
  DWORD value = 0;
  EXPECT_TRUE(GetUserKeyStore().ReadDword(L"Software\\Quillon\\Quillon", L"Flag", value));
  EXPECT_EQ(value, 1101u);
  HKEY key = nullptr;
  ASSERT_TRUE(OpenRegistryKey(L"Software", KEY_READ, &key, HKEY_CURRENT_USER));
  CString name;
  EXPECT_TRUE(EnumRegistryKey(key, 0, name));
  EXPECT_EQ(name, L"Quillon");
  // Only one subkey exists, which also shows that the refused write left no "Missing" key behind.
  EXPECT_FALSE(EnumRegistryKey(key, 1, name));
  CloseRegistryKey(key);
  EXPECT_EQ(ReadRegistryFolder(HKEY_LOCAL_MACHINE, L"Software", L"Nothing"), L"");
  // Clears the path so that later tests in this process do not go on using this test's store.
  SetUserKeyStorePath(CString());
}
