// The pass phrase at start-up: it is read (from the secret store, or from
// the key store's file where there is none) before the settings file's
// account passwords are deciphered with it, so a restart after a phrase was
// set logs in with the stored password; a phrase still in the file moves to
// the secret store; and a stored password that does not decipher is written
// back byte for byte as it was stored, never as garbage enciphered anew;
// nor is a password typed while the secret store does not answer stored
// under a key that would not decipher it once the phrase is back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "core/password_cipher.h"
#include "mailmodel/mail_account.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "platform/secret_store.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace pass_phrase_startup_test {

const wchar_t* const kInfoKey = L"Software\\Brindle Software Studio\\Quillon\\Info";
const wchar_t* const kPhrase = L"暗号化保存パスワード";

class FakeSecretStore : public ISecretStore {
 public:
  bool IsAvailable() override { return true; }
  ESecretLookup Lookup(CString& phrase) override {
    if (!answers) return ESecretLookup::Failed;
    if (!stored) return ESecretLookup::NotFound;
    phrase = *stored;
    return ESecretLookup::Found;
  }
  bool Store(const CString& phrase) override {
    if (!answers) return false;
    stored = phrase;
    return true;
  }
  bool Clear() override {
    if (!answers) return false;
    stored.reset();
    return true;
  }
  const char* Name() const override { return "fake"; }
  std::optional<CString> stored;
  bool answers = true;  // false: there, but locked or timed out
};

std::string Utf16(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

class PassPhraseStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = MakeTestAppEnvironment(dir, store);
    MakeDirs(dir.path() + "config/quillon/");
  }
  static void MakeDirs(const std::string& path) { CreateDirectoryTree(FromNativePath(path), 0700); }
  std::string IniPath() const { return dir.path() + "config/quillon/Qulon.ini"; }

  // The settings file with one account whose stored password is cipher.
  void WriteIni(const CString& cipher) {
    std::wstring ini = L"[MailAccount]\r\n\"alice@example.com\"\t\"127.0.0.1\"\t\"alice\"\t\"";
    ini += cipher.GetString();
    ini += L"\"\t1\t0\t0\t110\t0\t\"0A1B2C3D-0000-4000-8000-000000000001\"\t0\r\n";
    WriteFileBytes(IniPath(), "\xFF\xFE" + Utf16(ini));
  }

  std::unique_ptr<CQuillonApp> Start() {
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    EXPECT_TRUE(app->InitInstance({}));
    loop.RunUntilIdle();
    return app;
  }

  CMailAccount& Account(CQuillonApp& app) { return *app.GetMainWnd()->Accounts()[0]; }
  // The notices that a typed password is not stored.
  int HeldBackNotices() const {
    int n = 0;
    for (const auto& call : shell.Calls())
      n += call.name == L"ShowNotice" && call.args.Find(L"パスワードは保存されません") >= 0 ? 1 : 0;
    return n;
  }

  TempDir dir;
  CKeyStore store{dir.wfile("keystore")};
  CTestMessageLoop loop;
  RecordingShell shell;
  CAppEnvironment env;
};

TEST_F(PassPhraseStartupTest, ThePhraseInTheFileDeciphersTheStoredPasswordAndASaveKeepsItReadable) {
  ASSERT_TRUE(store.WriteString(kInfoKey, L"SavePassword", kPhrase));
  const CString cipher = CPasswordCipher().Encrypt(L"secret", kPhrase);
  WriteIni(cipher);
  {
    auto app = Start();
    ASSERT_EQ(app->GetMainWnd()->Accounts().GetCount(), 1);
    EXPECT_EQ(app->GetMainWnd()->GetSavePassword(), CString(kPhrase));
    EXPECT_EQ(Account(*app).m_strPassword, CString(L"secret"));
    EXPECT_TRUE(Account(*app).IsAccessible());
    ASSERT_TRUE(app->SaveIniFile());
    app->ExitInstance();
  }
  // Saved again, the stored password still deciphers with the phrase (no
  // secret store here: the phrase stays in the file).
  CString inFile;
  EXPECT_TRUE(store.ReadString(kInfoKey, L"SavePassword", inFile));
  auto again = Start();
  EXPECT_EQ(Account(*again).m_strPassword, CString(L"secret"));
  BOOL wellFormed = FALSE;
  EXPECT_EQ(CPasswordCipher().Decrypt(Account(*again).m_strPasswordCipher, kPhrase, &wellFormed), CString(L"secret"));
  EXPECT_TRUE(wellFormed);
  again->ExitInstance();
}

TEST_F(PassPhraseStartupTest, ThePhraseInTheFileMovesToTheSecretStoreBeforeThePasswordsAreRead) {
  FakeSecretStore secrets;
  env.secretStore = &secrets;
  ASSERT_TRUE(store.WriteString(kInfoKey, L"SavePassword", kPhrase));
  WriteIni(CPasswordCipher().Encrypt(L"secret", kPhrase));
  auto app = Start();
  EXPECT_EQ(Account(*app).m_strPassword, CString(L"secret"));
  ASSERT_TRUE(secrets.stored);
  EXPECT_EQ(*secrets.stored, CString(kPhrase));
  CString left;
  EXPECT_FALSE(store.ReadString(kInfoKey, L"SavePassword", left));
  EXPECT_EQ(ReadFileBytes(dir.file("keystore")).find("SavePassword"), std::string::npos);
  app->ExitInstance();
}

TEST_F(PassPhraseStartupTest, ThePhraseInTheSecretStoreDeciphersTheStoredPassword) {
  FakeSecretStore secrets;
  secrets.stored = CString(kPhrase);
  env.secretStore = &secrets;
  WriteIni(CPasswordCipher().Encrypt(L"secret", kPhrase));
  auto app = Start();
  EXPECT_EQ(Account(*app).m_strPassword, CString(L"secret"));
  app->ExitInstance();
}

TEST_F(PassPhraseStartupTest, APasswordThatDoesNotDecipherIsWrittenBackAsItWasStored) {
  // Enciphered with a phrase this start does not have.
  const CString cipher = CPasswordCipher().Encrypt(L"secret", L"a phrase set elsewhere");
  WriteIni(cipher);
  auto app = Start();
  CMailAccount& a = Account(*app);
  EXPECT_TRUE(a.m_strPassword.IsEmpty());
  EXPECT_FALSE(a.IsAccessible());
  ASSERT_TRUE(app->SaveIniFile());
  const std::string saved = ReadFileBytes(IniPath());
  EXPECT_NE(saved.find(Utf16(L"\"" + std::wstring(cipher.GetString()) + L"\"")), std::string::npos);
  // A copy (as the settings sheet makes) keeps it too, until a password is
  // typed.
  CMailAccount copy;
  copy.CopySettingsFrom(a);
  copy.EncryptPassword();
  EXPECT_EQ(copy.m_strPasswordCipher, cipher);
  copy.m_strPassword = L"typed";
  copy.EncryptPassword();
  EXPECT_NE(copy.m_strPasswordCipher, cipher);
  EXPECT_EQ(CPasswordCipher().Decrypt(copy.m_strPasswordCipher), CString(L"typed"));
  app->ExitInstance();
}

// The store holds the phrase but does not answer at this start: a password
// typed now serves this session, is told once not to be stored, and
// leaves the stored form as it was, which deciphers again once the store
// answers. A phrase written meanwhile is the key from then on.
TEST_F(PassPhraseStartupTest, APasswordTypedWhileThePhraseCannotBeReadIsHeldBackNotLost) {
  FakeSecretStore secrets;
  secrets.stored = CString(kPhrase);
  secrets.answers = false;
  env.secretStore = &secrets;
  const CString cipher = CPasswordCipher().Encrypt(L"secret", kPhrase);
  WriteIni(cipher);
  {
    auto app = Start();
    CMailAccount& a = Account(*app);
    EXPECT_TRUE(a.m_strPassword.IsEmpty());
    EXPECT_TRUE(app->IsPassPhraseUnreadable());
    // As the settings sheet hands over an edited copy, twice.
    for (const wchar_t* typed : {L"typed", L"typed again"}) {
      CMailAccount copy;
      copy.CopySettingsFrom(a);
      copy.m_strPassword = typed;
      copy.EncryptPassword();
      EXPECT_EQ(copy.m_strPasswordCipher, cipher) << typed;
      EXPECT_EQ(copy.m_strPassword, CString(typed));
      EXPECT_TRUE(copy.m_bPasswordHeldBack);
      a.CopySettingsFrom(copy);
    }
    loop.RunUntilIdle();
    EXPECT_EQ(HeldBackNotices(), 1);
    ASSERT_TRUE(app->SaveIniFile());
    const std::string saved = ReadFileBytes(IniPath());
    EXPECT_NE(saved.find(Utf16(L"\"" + std::wstring(cipher.GetString()) + L"\"")), std::string::npos);
    EXPECT_EQ(saved.find(Utf16(L"typed")), std::string::npos);
    app->ExitInstance();
  }
  secrets.answers = true;
  {
    auto app = Start();
    EXPECT_FALSE(app->IsPassPhraseUnreadable());
    EXPECT_EQ(Account(*app).m_strPassword, CString(L"secret"));
    app->ExitInstance();
  }
  secrets.answers = false;
  auto app = Start();
  app->GetMainWnd()->SetSavePassword(L"a new phrase");
  ASSERT_TRUE(app->WriteSavePassword());
  EXPECT_FALSE(app->IsPassPhraseUnreadable());
  CMailAccount& a = Account(*app);
  a.m_strPassword = L"typed";
  a.EncryptPassword();
  EXPECT_FALSE(a.m_bPasswordHeldBack);
  BOOL wellFormed = FALSE;
  EXPECT_EQ(CPasswordCipher().Decrypt(a.m_strPasswordCipher, L"a new phrase", &wellFormed), CString(L"typed"));
  EXPECT_TRUE(wellFormed);
  app->ExitInstance();
}

// Without a phrase set, a password stored under the fallback key deciphers
// while the store does not answer: nothing was typed, nothing is told.
TEST_F(PassPhraseStartupTest, APasswordThatDecipheredWithoutThePhraseIsNotTakenForATypedOne) {
  FakeSecretStore secrets;
  secrets.answers = false;
  env.secretStore = &secrets;
  const CString cipher = CPasswordCipher().Encrypt(L"secret");
  WriteIni(cipher);
  auto app = Start();
  CMailAccount& a = Account(*app);
  EXPECT_EQ(a.m_strPassword, CString(L"secret"));
  a.EncryptPassword();
  EXPECT_EQ(a.m_strPasswordCipher, cipher);
  EXPECT_FALSE(a.m_bPasswordHeldBack);
  loop.RunUntilIdle();
  EXPECT_EQ(HeldBackNotices(), 0);
  app->ExitInstance();
}

TEST_F(PassPhraseStartupTest, WriteSavePasswordKeepsThePhraseInTheSecretStore) {
  FakeSecretStore secrets;
  env.secretStore = &secrets;
  auto app = Start();
  app->GetMainWnd()->SetSavePassword(kPhrase);
  ASSERT_TRUE(app->WriteSavePassword());
  ASSERT_TRUE(secrets.stored);
  EXPECT_EQ(*secrets.stored, CString(kPhrase));
  CString inFile;
  EXPECT_FALSE(store.ReadString(kInfoKey, L"SavePassword", inFile));
  // Cleared.
  app->GetMainWnd()->SetSavePassword(CString());
  ASSERT_TRUE(app->WriteSavePassword());
  EXPECT_FALSE(secrets.stored);
  app->ExitInstance();
}

TEST_F(PassPhraseStartupTest, WriteSavePasswordWithoutASecretStoreWritesTheFile) {
  auto app = Start();
  app->GetMainWnd()->SetSavePassword(kPhrase);
  ASSERT_TRUE(app->WriteSavePassword());
  CString inFile;
  ASSERT_TRUE(store.ReadString(kInfoKey, L"SavePassword", inFile));
  EXPECT_EQ(inFile, CString(kPhrase));
  app->ExitInstance();
}

}  // namespace pass_phrase_startup_test
