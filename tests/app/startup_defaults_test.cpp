// What a start finds on the machine: the first sound file that exists, the
// mailto handler's program (else the first mail program installed), the
// POP3 accounts of Thunderbird profiles, without their passwords.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "access/mail_account_array.h"
#include "app/startup_defaults.h"
#include "mailmodel/mail_account.h"
#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes a small shell script and marks it executable. The tests only look these programs up by
// path and do not start them.
void MakeExecutable(const std::string& path) {
  WriteFileBytes(path, "#!/bin/sh\n");
  chmod(path.c_str(), 0755);
}

TEST(StartupDefaults, SoundIsTheFirstCandidateThatExists) {
  TempDir dir;
  WriteFileBytes(dir.file("b.oga"), "x");
  WriteFileBytes(dir.file("c.oga"), "x");
  // a.oga was never written, so it is skipped; b.oga and c.oga both exist, so the order of the
  // list decides.
  EXPECT_EQ(FindDefaultSoundFile({dir.wfile("a.oga"), dir.wfile("b.oga"), dir.wfile("c.oga")}), dir.wfile("b.oga"));
  EXPECT_EQ(FindDefaultSoundFile({dir.wfile("a.oga")}), CString());
  // A folder is no sound.
  EXPECT_EQ(FindDefaultSoundFile({dir.wpath()}), CString());
}

TEST(StartupDefaults, MailerIsTheMailtoHandlerElseTheFirstInstalled) {
  TempDir dir;
  CreateDirectoryTree(dir.wfile("bin"));
  CreateDirectoryTree(dir.wfile("share/applications"));
  MakeExecutable(dir.file("bin/mailprog"));
  MakeExecutable(dir.file("bin/evolution"));
  MakeExecutable(dir.file("bin/balsa"));
  // The action group's Exec stands before the right one: a reader that took the first Exec line,
  // whatever its group, would return "wrong". The expected result also drops the %u after the
  // program.
  WriteFileBytes(dir.file("share/applications/mailprog.desktop"),
                 "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=M\nExec=" + dir.file("bin/mailprog") +
                     " %u\n");
  // The entry can be read, but the program it names does not exist, so the handler must count as
  // absent.
  WriteFileBytes(dir.file("share/applications/gone.desktop"), "[Desktop Entry]\nExec=/nonexistent/prog %u\n");
  const std::vector<CString> data = {dir.wfile("share")};
  EXPECT_EQ(FindMailtoHandler(L"mailprog.desktop", data), dir.wfile("bin/mailprog"));
  EXPECT_EQ(FindMailtoHandler(L"gone.desktop", data), CString());
  // This path leads back to the same mailprog.desktop that gave a program above, so the empty
  // result must come from refusing an id with folders in it.
  EXPECT_EQ(FindMailtoHandler(L"../applications/mailprog.desktop", data), CString());

  const CString path = dir.wfile("bin");
  // none.desktop has no entry, so the listed names are tried against the folder in path.
  // thunderbird is not in bin; evolution and balsa are, and evolution comes first.
  EXPECT_EQ(FindDefaultMailer({L"thunderbird", L"evolution", L"balsa"}, path, L"none.desktop"),
            dir.wfile("bin/evolution"));
  EXPECT_EQ(FindDefaultMailer({L"thunderbird"}, path, L"none.desktop"), CString());
}

// Two POP3 servers and an IMAP one. The account list puts account2 before account1, against the
// order of the lines below it. server2 has no port and no socketType, its user name holds an
// escaped quote, and of its identities id2 and id3 only id2 has an address.
const char* kPrefs =
    "// Mozilla User Preferences\n"
    "user_pref(\"mail.accountmanager.accounts\", \"account2,account1,account3\");\n"
    "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.account.account2.identities\", \"id2,id3\");\n"
    "user_pref(\"mail.account.account2.server\", \"server2\");\n"
    "user_pref(\"mail.account.account3.server\", \"server3\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"taro@example.com\");\n"
    "user_pref(\"mail.identity.id2.useremail\", \"hana@example.org\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"pop.example.com\");\n"
    "user_pref(\"mail.server.server1.port\", 995);\n"
    "user_pref(\"mail.server.server1.socketType\", 3);\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server1.userName\", \"taro\");\n"
    "user_pref(\"mail.server.server1.password\", \"never-read\");\n"
    "user_pref(\"mail.server.server2.hostname\", \"mail.example.org\");\n"
    "user_pref(\"mail.server.server2.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server2.userName\", \"h\\\"ana\");\n"
    "user_pref(\"mail.server.server3.hostname\", \"imap.example.com\");\n"
    "user_pref(\"mail.server.server3.type\", \"imap\");\n";

TEST(StartupDefaults, ThunderbirdPop3AccountsInTheAccountManagersOrder) {
  auto accounts = ParseThunderbirdPrefs(kPrefs);
  // account3 is listed too, but its server is of type imap and drops out.
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].server, CString(L"mail.example.org"));
  EXPECT_EQ(accounts[0].userName, CString(L"h\"ana"));
  EXPECT_EQ(accounts[0].mailAddress, CString(L"hana@example.org"));
  // With no port line the parser leaves 0; the import test below sees kDefaultPop3Port for the
  // same account.
  EXPECT_EQ(accounts[0].port, 0);
  EXPECT_FALSE(accounts[0].tls);
  EXPECT_EQ(accounts[1].server, CString(L"pop.example.com"));
  EXPECT_EQ(accounts[1].port, 995);
  EXPECT_TRUE(accounts[1].tls);
  EXPECT_EQ(accounts[1].mailAddress, CString(L"taro@example.com"));
}

TEST(StartupDefaults, ImportReadsEveryProfileAndNoPassword) {
  TempDir dir;
  CreateDirectoryTree(dir.wfile("tb/abc.default"));
  CreateDirectoryTree(dir.wfile("elsewhere"));
  // Profile0's path is relative and is joined to the folder of profiles.ini; Profile1's is
  // absolute and is used as it stands. [General] is no profile.
  WriteFileBytes(dir.file("tb/profiles.ini"), "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                                              "IsRelative=1\nPath=abc.default\n\n[Profile1]\nIsRelative=0\nPath=" +
                                                  dir.file("elsewhere") + "\n");
  WriteFileBytes(dir.file("tb/abc.default/prefs.js"), kPrefs);
  // This profile has a POP3 server but no account list; it must be imported all the same.
  WriteFileBytes(dir.file("elsewhere/prefs.js"),
                 "user_pref(\"mail.server.server9.type\", \"pop3\");\n"
                 "user_pref(\"mail.server.server9.hostname\", \"pop.third.example\");\n");
  CMailAccountArray accounts;
  EXPECT_EQ(ImportMailAccounts(accounts, dir.wfile("tb/")), 3);
  ASSERT_EQ(accounts.GetCount(), 3);
  EXPECT_EQ(accounts[0]->m_strServer, CString(L"mail.example.org"));
  EXPECT_EQ(accounts[0]->m_nPort, kDefaultPop3Port);
  EXPECT_EQ(accounts[1]->m_strServer, CString(L"pop.example.com"));
  EXPECT_EQ(accounts[1]->m_nPort, 995);
  EXPECT_TRUE(accounts[1]->m_bSSL);
  EXPECT_EQ(accounts[1]->m_strAccount, CString(L"taro"));
  EXPECT_EQ(accounts[2]->m_strServer, CString(L"pop.third.example"));
  for (INT_PTR i = 0; i < accounts.GetCount(); ++i) {
    // kPrefs holds a password line for server1, so accounts[1] is where a reader that took it
    // would show.
    EXPECT_TRUE(accounts[i]->m_strPassword.IsEmpty());
    EXPECT_TRUE(accounts[i]->m_strPasswordCipher.IsEmpty());
  }
  CMailAccountArray none;
  EXPECT_EQ(ImportMailAccounts(none, dir.wfile("missing/")), 0);
}

}  // namespace
