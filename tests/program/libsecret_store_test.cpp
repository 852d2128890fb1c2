// CLibsecretStore against a real secret service: GNOME Keyring on a private
// session bus (tests/program/private_secret_service.h), and the quick
// fall-back where the session has no bus or no service on it. Each case
// that reaches a bus runs in a process of its own (a death-test child),
// since GLib keeps one session bus connection for the life of a process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "program/libsecret_store.h"
#include "tests/program/private_secret_service.h"
#include "tests/support/temp_dir.h"

namespace libsecret_store_test {

using private_secret_service::PrivateSecretService;
using Clock = std::chrono::steady_clock;

// A sanitizer's build runs the same calls several times slower: a limit
// of the wall clock that holds a promise ("answers quickly") is scaled
// there, not dropped.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowBuildFactor = 3;
#else
constexpr int kSlowBuildFactor = 1;
#endif

// Ends the child with 0 when ok, else says why on stderr; _exit keeps the
// leak checker of a sanitizer build out of the child's end (GLib keeps its
// singletons).
void EndChild(bool ok, const std::string& why) {
  if (!ok) std::fprintf(stderr, "FAILED: %s\n", why.c_str());
  std::fflush(stderr);
  ::_exit(ok ? 0 : 1);
}

// The "fast" death-test style: the child is a fork of the test at the
// statement, and the test itself never reaches a bus.
class LibsecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(LibsecretStoreTest, WithoutASessionBusThereIsNoStoreAndNoWait) {
  TempDir runtime;  // no "bus" in it
  const char* oldAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string keepAddress = oldAddress ? oldAddress : "";
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keepRuntime = oldRuntime ? oldRuntime : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_FALSE(CLibsecretStore::HasSessionBusAddress());
  CLibsecretStore store;
  const auto start = Clock::now();
  EXPECT_FALSE(store.IsAvailable());
  CString phrase = L"unchanged";
  EXPECT_EQ(store.Lookup(phrase), ESecretLookup::Failed);
  EXPECT_EQ(phrase, CString(L"unchanged"));
  EXPECT_FALSE(store.Store(L"phrase"));
  EXPECT_FALSE(store.Clear());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  if (!keepAddress.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", keepAddress.c_str(), 1);
  if (keepRuntime.empty())
    ::unsetenv("XDG_RUNTIME_DIR");
  else
    ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
}

TEST_F(LibsecretStoreTest, ABusWithoutASecretServiceIsNoStoreAndAnswersQuickly) {
  if (!PrivateSecretService::Installed()) GTEST_SKIP() << "dbus-daemon, gnome-keyring or libsecret-tools missing";
  PrivateSecretService bus(/*withKeyring=*/false);
  ASSERT_TRUE(bus.IsUp());
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
        CLibsecretStore store;
        const auto start = Clock::now();
        const bool available = store.IsAvailable();
        CString phrase;
        const bool failed = store.Lookup(phrase) == ESecretLookup::Failed;
        const auto took = Clock::now() - start;
        EndChild(!available && failed && took < std::chrono::seconds(2) * kSlowBuildFactor,
                 "available " + std::to_string(available) + ", lookup failed " + std::to_string(failed) +
                     ", took " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                     " ms");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LibsecretStoreTest, ThePhraseGoesToGnomeKeyringAndComesBack) {
  if (!PrivateSecretService::Installed()) GTEST_SKIP() << "dbus-daemon, gnome-keyring or libsecret-tools missing";
  PrivateSecretService keyring;
  ASSERT_TRUE(keyring.IsUp()) << "gnome-keyring did not come up on the private bus";
  const CString phrase = L"暗号化保存パスワード";
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keyring.Address().c_str(), 1);
        CLibsecretStore store;
        if (!store.IsAvailable()) EndChild(false, "the service is not seen");
        CString read = L"unchanged";
        if (store.Lookup(read) != ESecretLookup::NotFound) EndChild(false, "a phrase before any was stored");
        if (!store.Store(phrase)) EndChild(false, "the store failed");
        if (store.Lookup(read) != ESecretLookup::Found || read != phrase) EndChild(false, "not read back");
        if (!store.Store(L"second")) EndChild(false, "the second store failed");
        if (store.Lookup(read) != ESecretLookup::Found || read != CString(L"second"))
          EndChild(false, "the second phrase did not replace the first");
        if (!store.Store(phrase)) EndChild(false, "the third store failed");
        EndChild(true, "");
      },
      ::testing::ExitedWithCode(0), "");
  // Another client of the service sees the one phrase the program keeps.
  bool found = false;
  EXPECT_EQ(keyring.LookupPassPhrase(&found), WideToUtf8(phrase.view()));
  EXPECT_TRUE(found);
  // And the program reads one stored by another client, then removes it.
  ASSERT_TRUE(keyring.StorePassPhrase("from secret-tool"));
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keyring.Address().c_str(), 1);
        CLibsecretStore store;
        CString read;
        if (store.Lookup(read) != ESecretLookup::Found || read != CString(L"from secret-tool"))
          EndChild(false, "the other client's phrase was not read");
        if (!store.Clear()) EndChild(false, "the removal failed");
        if (store.Lookup(read) != ESecretLookup::NotFound) EndChild(false, "still there after the removal");
        if (!store.Clear()) EndChild(false, "removing none failed");
        EndChild(true, "");
      },
      ::testing::ExitedWithCode(0), "");
  keyring.LookupPassPhrase(&found);
  EXPECT_FALSE(found);
}

}  // namespace libsecret_store_test
