// CPassPhraseStore: the pass phrase in the secret store where one answers,
// in the key store's file where none does, and its move from the file to
// the secret store (the file's copy goes only once the store confirmed it).
#include <gtest/gtest.h>

#include <optional>

#include "platform/keystore.h"
#include "platform/secret_store.h"
#include "tests/support/temp_dir.h"

namespace secret_store_test {

// The place of the phrase in the key store. The tests also write there directly, to set up what an
// earlier run would have left.
const wchar_t* const kKey = L"Software\\Maker\\Product\\Info";
const wchar_t* const kValue = L"SavePassword";

// A secret store in memory that can be switched off or made to refuse.
class FakeSecretStore : public ISecretStore {
 public:
  bool IsAvailable() override { return available; }
  // Counts the call before any refusal, so a test can prove that the store was not even asked.
  // Failed means no answer could be had; NotFound means the store answered and holds nothing.
  ESecretLookup Lookup(CString& phrase) override {
    ++lookups;
    if (!available || failLookup) return ESecretLookup::Failed;
    if (!stored) return ESecretLookup::NotFound;
    phrase = *stored;
    return ESecretLookup::Found;
  }
  bool Store(const CString& phrase) override {
    ++stores;
    if (!available || refuseStore) return false;
    stored = phrase;
    return true;
  }
  // Succeeds when nothing is stored, and does not look at refuseStore, which concerns Store alone.
  bool Clear() override {
    if (!available) return false;
    stored.reset();
    return true;
  }
  const char* Name() const override { return "fake"; }

  bool available = true;
  bool refuseStore = false;
  bool failLookup = false;
  // No value means nothing was stored or it was cleared, which differs from a stored empty phrase.
  std::optional<CString> stored;
  int lookups = 0, stores = 0;
};

class PassPhraseStoreTest : public ::testing::Test {
 protected:
  // Looks into the file directly and not through CPassPhraseStore, so it shows where the phrase
  // really lies. The output is overwritten even when nothing is found.
  bool FileHas(CString* out = nullptr) {
    CString v;
    const bool has = file.ReadString(kKey, kValue, v) != FALSE;
    if (out) *out = v;
    return has;
  }

  ::TempDir dir;
  // Built from dir, so it has to be declared after it; members are constructed in the order they
  // are declared.
  CKeyStore file{dir.wfile("keystore")};
  FakeSecretStore secrets;
};

TEST_F(PassPhraseStoreTest, WithoutASecretStoreThePhraseLivesInTheFile) {
  CPassPhraseStore store(file, kKey, kValue, nullptr);
  // Filled beforehand to show that Read empties its output when there is no phrase.
  CString phrase = L"left over";
  EXPECT_EQ(store.Read(phrase), CPassPhraseStore::EWhere::None);
  EXPECT_TRUE(phrase.IsEmpty());
  CPassPhraseStore::EWhere where{};
  ASSERT_TRUE(store.Write(L"暗号化保存パスワード", &where));
  EXPECT_EQ(where, CPassPhraseStore::EWhere::File);
  CString inFile;
  ASSERT_TRUE(FileHas(&inFile));
  EXPECT_EQ(inFile, CString(L"暗号化保存パスワード"));
  EXPECT_EQ(store.Read(phrase), CPassPhraseStore::EWhere::File);
  EXPECT_EQ(phrase, CString(L"暗号化保存パスワード"));
  // An empty phrase removes it.
  ASSERT_TRUE(store.Write(L""));
  EXPECT_FALSE(FileHas());
}

TEST_F(PassPhraseStoreTest, AnAbsentSecretStoreIsTheSameAsNone) {
  secrets.available = false;
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  ASSERT_TRUE(store.Write(L"phrase"));
  EXPECT_TRUE(FileHas());
  CString phrase;
  EXPECT_EQ(store.Read(phrase), CPassPhraseStore::EWhere::File);
  EXPECT_EQ(phrase, CString(L"phrase"));
  // Availability is asked first: a store that is absent gets neither a Store nor a Lookup call.
  EXPECT_EQ(secrets.stores, 0);
  EXPECT_EQ(secrets.lookups, 0);
}

TEST_F(PassPhraseStoreTest, APhraseInTheFileMovesToTheSecretStoreAtTheNextRead) {
  ASSERT_TRUE(file.WriteString(kKey, kValue, L"暗号化保存パスワード"));
  // A second value under the same key shows that the move takes away the phrase alone, not the
  // whole key.
  ASSERT_TRUE(file.WriteString(kKey, L"Other", L"stays"));
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CString phrase;
  bool moved = false;
  // Read finds the phrase in the file, hands it to the secret store and then removes the file's
  // copy, so the answer already names the new place.
  EXPECT_EQ(store.Read(phrase, &moved), CPassPhraseStore::EWhere::SecretStore);
  EXPECT_TRUE(moved);
  EXPECT_EQ(phrase, CString(L"暗号化保存パスワード"));
  // Has to be an ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(secrets.stored);
  EXPECT_EQ(*secrets.stored, CString(L"暗号化保存パスワード"));
  EXPECT_FALSE(FileHas());
  // The file's bytes no longer hold it; the rest of the key stays.
  EXPECT_EQ(ReadFileBytes(dir.file("keystore")).find("SavePassword"), std::string::npos);
  CString other;
  EXPECT_TRUE(file.ReadString(kKey, L"Other", other));
  // Read again: from the secret store.
  EXPECT_EQ(store.Read(phrase, &moved), CPassPhraseStore::EWhere::SecretStore);
  // The flag was still true from the first read, so Read must set it to false itself when nothing
  // moves.
  EXPECT_FALSE(moved);
  EXPECT_EQ(phrase, CString(L"暗号化保存パスワード"));
}

TEST_F(PassPhraseStoreTest, TheFilesPhraseStaysWhenTheSecretStoreDoesNotTakeIt) {
  ASSERT_TRUE(file.WriteString(kKey, kValue, L"phrase"));
  secrets.refuseStore = true;
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CString phrase;
  // Starts as true, so the false below must have been written by Read.
  bool moved = true;
  // A failed move is no failed read: the caller still gets the phrase, and the file stays its only
  // home.
  EXPECT_EQ(store.Read(phrase, &moved), CPassPhraseStore::EWhere::File);
  EXPECT_FALSE(moved);
  EXPECT_EQ(phrase, CString(L"phrase"));
  EXPECT_TRUE(FileHas());
}

TEST_F(PassPhraseStoreTest, TheFilesPhraseIsNewerThanTheSecretStores) {
  // Written while no secret store answered.
  secrets.stored = CString(L"old");
  ASSERT_TRUE(file.WriteString(kKey, kValue, L"new"));
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CString phrase;
  // A write that reaches the secret store removes the file's copy, so a phrase found in the file
  // must have been written later. That is why "new" replaces "old" and not the other way round.
  EXPECT_EQ(store.Read(phrase), CPassPhraseStore::EWhere::SecretStore);
  EXPECT_EQ(phrase, CString(L"new"));
  EXPECT_EQ(*secrets.stored, CString(L"new"));
  EXPECT_FALSE(FileHas());
}

TEST_F(PassPhraseStoreTest, AWriteGoesToTheSecretStoreAndTakesTheFilesCopyAway) {
  ASSERT_TRUE(file.WriteString(kKey, kValue, L"old"));
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CPassPhraseStore::EWhere where{};
  // The old copy has to leave the file as well, or the next Read would take it for the newer
  // phrase and move it over the new one.
  ASSERT_TRUE(store.Write(L"new phrase", &where));
  EXPECT_EQ(where, CPassPhraseStore::EWhere::SecretStore);
  EXPECT_EQ(*secrets.stored, CString(L"new phrase"));
  EXPECT_FALSE(FileHas());
  // Cleared from both.
  ASSERT_TRUE(file.WriteString(kKey, kValue, L"stale"));
  // An empty phrase must clear both places. If "stale" stayed in the file, the next Read would
  // bring it back.
  ASSERT_TRUE(store.Write(L"", &where));
  EXPECT_EQ(where, CPassPhraseStore::EWhere::None);
  // The entry is removed, not replaced by an empty phrase.
  EXPECT_FALSE(secrets.stored);
  EXPECT_FALSE(FileHas());
}

TEST_F(PassPhraseStoreTest, ARefusedWriteFallsBackToTheFile) {
  secrets.refuseStore = true;
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CPassPhraseStore::EWhere where{};
  // The write counts as a success as long as one place took the phrase; the second argument tells
  // which.
  ASSERT_TRUE(store.Write(L"phrase", &where));
  EXPECT_EQ(where, CPassPhraseStore::EWhere::File);
  CString inFile;
  ASSERT_TRUE(FileHas(&inFile));
  EXPECT_EQ(inFile, CString(L"phrase"));
}

TEST_F(PassPhraseStoreTest, ASecretStoreThatDoesNotAnswerLeavesThePhraseUnreadable) {
  secrets.stored = CString(L"phrase");
  secrets.failLookup = true;
  CPassPhraseStore store(file, kKey, kValue, &secrets);
  CString phrase;
  // The store is available but its lookup fails, and the file holds nothing. This must differ from
  // None, or a caller would believe that no phrase was ever saved.
  EXPECT_EQ(store.Read(phrase), CPassPhraseStore::EWhere::Unreadable);
  EXPECT_TRUE(phrase.IsEmpty());
  EXPECT_STREQ(PassPhraseWhereName(store.LastWhere()), "unreadable");
}

TEST_F(PassPhraseStoreTest, NoStoreHasNoService) {
  CNoSecretStore none;
  CString phrase;
  EXPECT_FALSE(none.IsAvailable());
  // Failed and not NotFound: without a service nobody can say that there is no phrase.
  EXPECT_EQ(none.Lookup(phrase), ESecretLookup::Failed);
  EXPECT_FALSE(none.Store(L"x"));
}

}  // namespace secret_store_test
