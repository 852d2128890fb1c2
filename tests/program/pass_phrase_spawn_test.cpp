// The real program after a pass phrase was set: its account's stored
// password is enciphered with the phrase; the program starts, ends in order
// (SIGTERM, the settings saved), starts again and logs in to a private
// dovecot with the stored password, which still deciphers with the phrase.
// Once with the phrase in the key store's file (a session without a secret
// service), once in a session with GNOME Keyring's secret service on a
// private bus, where the phrase found in the file moves to the keyring at
// the first start and leaves the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/password_cipher.h"
#include "platform/codepage.h"
#include "platform/cstring.h"
#include "platform/keystore.h"
#include "tests/program/private_secret_service.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace pass_phrase_spawn_test {

using private_secret_service::PrivateSecretService;

const wchar_t* const kPhrase = L"暗号化保存パスワード";
const wchar_t* const kInfoKey = L"Software\\Brindle Software Studio\\Quillon\\Info";

// The stored password of alice's row in the UTF-16LE settings file.
std::wstring StoredCipher(const std::string& iniBytes) {
  std::wstring text;
  for (size_t i = 2; i + 1 < iniBytes.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(iniBytes[i]) |
                                 (static_cast<unsigned char>(iniBytes[i + 1]) << 8));
  const std::wstring before = L"\"alice\"\t\"";
  const size_t at = text.find(before);
  if (at == std::wstring::npos) return L"";
  const size_t from = at + before.size();
  return text.substr(from, text.find(L'"', from) - from);
}

class PassPhraseProgramTest : public program_spawn::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    QUILLON_SKIP_WITHOUT_DOVECOT();
    MakeHome(std::getenv("DISPLAY"));
  }

  // The phrase in the key store's file, as a version before the secret
  // store kept it, and alice's password enciphered with it.
  void WriteProfileWithPhrase(uint16_t port) {
    CKeyStore store(FromUtf8(CStringA(data + "keystore")));
    ASSERT_TRUE(store.WriteString(kInfoKey, L"SavePassword", kPhrase));
    cipher = CPasswordCipher().Encrypt(L"secret", kPhrase).GetString();
    std::wstring ini = L"[MailAccount]\r\n\"alice@example.com\"\t\"127.0.0.1\"\t\"alice\"\t\"";
    ini += cipher;
    ini += L"\"\t1\t0\t0\t" + std::to_wstring(port) + L"\t0\t\"0A1B2C3D-0000-4000-8000-000000000001\"\t0\r\n";
    program_spawn::WriteUtf16(data + "Qulon.ini", ini);
  }

  bool FileHasPhrase() {
    CKeyStore store(FromUtf8(CStringA(data + "keystore")));
    CString v;
    return store.ReadString(kInfoKey, L"SavePassword", v) != FALSE;
  }

  pid_t Start() {
    if (busAddress.empty()) return ProgramTest::Start();
    return ProgramTest::Start({"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
  }

  // Start, end in order, start again and fetch: the login must succeed
  // with the stored password, which still deciphers with the phrase. Each
  // start logs phraseLine (where the phrase was found), the first one
  // firstLine as well.
  void RestartAndFetch(const char* firstLine, const char* phraseLine) {
    const pid_t first = Start();
    ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << program_spawn::ReadAll(data + "_Log.txt");
    EXPECT_EQ(CountInLog(firstLine), 1) << program_spawn::ReadAll(data + "_Log.txt");
    kill(first, SIGTERM);
    ASSERT_EQ(WaitExit(first, 30), 0);
    // The exit rewrote the settings file; the password is still the one
    // that deciphers to the typed password.
    BOOL wellFormed = FALSE;
    EXPECT_EQ(CPasswordCipher().Decrypt(StoredCipher(program_spawn::ReadAll(data + "Qulon.ini")).c_str(), kPhrase, &wellFormed),
              CString(L"secret"));
    EXPECT_TRUE(wellFormed);

    const pid_t second = Start();
    ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished", 2)) << program_spawn::ReadAll(data + "_Log.txt");
    EXPECT_EQ(CountInLog(phraseLine), 2) << program_spawn::ReadAll(data + "_Log.txt");
    EXPECT_EQ(CountInLog("does not decrypt with the key text"), 0) << program_spawn::ReadAll(data + "_Log.txt");
    // The tray menu's "今すぐアクセス" (606): the login and the fetch.
    Send("command 606");
    EXPECT_TRUE(
        WaitForLog("CMailAccountArray::CountNewMail(ifo, alice@example.com) - Total=1, NewMark=1, NewLastAccess=1"))
        << program_spawn::ReadAll(data + "_Log.txt");
    kill(second, SIGTERM);
    EXPECT_EQ(WaitExit(second, 30), 0);
    wellFormed = FALSE;
    EXPECT_EQ(CPasswordCipher().Decrypt(StoredCipher(program_spawn::ReadAll(data + "Qulon.ini")).c_str(), kPhrase, &wellFormed),
              CString(L"secret"));
    EXPECT_TRUE(wellFormed);
    // The log never holds the phrase.
    EXPECT_EQ(program_spawn::ReadAll(data + "_Log.txt").find(WideToUtf8(kPhrase)), std::string::npos);
  }

  std::string busAddress;
  std::wstring cipher;
};

TEST_F(PassPhraseProgramTest, WithoutASecretServiceThePhraseInTheFileSurvivesARestart) {
  DovecotServer server;
  server.AddMessage("alice", "From: bob@example.com\r\nSubject: hello\r\n\r\nbody\r\n");
  WriteProfileWithPhrase(server.Pop3Port());
  RestartAndFetch("pass phrase: file (secret store: none)", "pass phrase: file (secret store: none)");
  // No secret store: the phrase stays in the 0600 file.
  EXPECT_TRUE(FileHasPhrase());
  struct stat st {};
  ASSERT_EQ(stat((data + "keystore").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PassPhraseProgramTest, WithGnomeKeyringThePhraseMovesThereAndSurvivesARestart) {
  if (!PrivateSecretService::Installed())
    GTEST_SKIP() << "dbus-daemon, gnome-keyring or secret-tool (libsecret-tools) is not installed";
  PrivateSecretService keyring;
  ASSERT_TRUE(keyring.IsUp()) << "the private session bus with gnome-keyring did not come up";
  busAddress = keyring.Address();
  DovecotServer server;
  server.AddMessage("alice", "From: bob@example.com\r\nSubject: hello\r\n\r\nbody\r\n");
  WriteProfileWithPhrase(server.Pop3Port());
  RestartAndFetch("pass phrase: secret store (secret store: libsecret), moved there from the key store file",
                  "pass phrase: secret store (secret store: libsecret)");
  // In the keyring, and no longer in the file.
  bool found = false;
  EXPECT_EQ(keyring.LookupPassPhrase(&found), WideToUtf8(kPhrase));
  EXPECT_TRUE(found);
  EXPECT_FALSE(FileHasPhrase());
  EXPECT_EQ(program_spawn::ReadAll(data + "keystore").find("SavePassword"), std::string::npos);
}

}  // namespace pass_phrase_spawn_test
