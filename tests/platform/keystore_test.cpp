/*
 * Exercises a store of nested keys, separated by backslashes, that hold text and dword values and
 * are saved in one file. Many tests write through one store object and read through a second one
 * on the same path, which proves that the data went through the file. Others hand the parser raw
 * bytes, or watch the file's mode, inode and neighbours to see how it is written. The tests work
 * in temporary folders of their own, and the last one redirects the process-wide user store and
 * then puts its path back.
 */
#include "platform/keystore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Four nested keys. Tests write here without creating them first, so a write has to make the
// missing levels itself.
constexpr const wchar_t* kInfo = L"Software\\Quillon\\Quillon\\Info";

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so a match with 0600
// also shows that none of those is set. A failed stat gives 0, which matches no mode expected
// here.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Returns 0 when the file cannot be examined.
unsigned long long InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct AwkwardText {
  const char* name;
  // A std::wstring rather than a pointer, so that a row can contain a NUL. The embedded_nul row
  // passes the length 3, as the constructor would otherwise stop after the first letter.
  std::wstring text;
};

// Each row is text that a naive line format would lose or corrupt.
const AwkwardText kAwkward[] = {
    {"empty", L""},
    {"plain", L"pass phrase"},
    {"tab", L"a\tb"},
    {"newline", L"line1\nline2"},
    {"crlf", L"line1\r\nline2\r\n"},
    {"quotes", L"say \"hi\""},
    {"backslashes", L"C:\\Users\\x\\"},
    {"looks_like_an_escape", L"\\u0041\\n"},
    {"format_characters", L"[key]\n\"v\"=dword:1;#"},
    {"surrounding_blanks", L"  padded  "},
    {"japanese", L"\x65E5\x672C\x8A9E\x306E\x30D1\x30B9"},
    {"surrogate_pair", L"\xD83D\xDE00 smile"},
    {"lone_high_surrogate", L"a\xD800z"},
    {"lone_low_surrogate", L"\xDC00"},
    {"embedded_nul", std::wstring(L"a\0b", 3)},
    {"control_characters", L"\x01\x1F\x7F"},
};

class KeyStoreText : public testing::TestWithParam<AwkwardText> {};

TEST_P(KeyStoreText, RoundTripsThroughTheFile) {
  TempDir dir;
  const CString path = dir.wfile("keystore");
  const CString value(GetParam().text);
  {
    // This store is gone before the file is read again, so nothing it holds in memory can help the
    // second one.
    CKeyStore store(path);
    ASSERT_TRUE(store.WriteString(kInfo, L"Value", value));
    ASSERT_TRUE(store.WriteString(kInfo, L"Next", L"after"));
  }
  CKeyStore fresh(path);  // reads the file, not a cache
  CString read;
  ASSERT_TRUE(fresh.ReadString(kInfo, L"Value", read));
  // Comparing as std::wstring takes the full length into account, so losing what follows an
  // embedded NUL would be noticed.
  EXPECT_EQ(read.str(), GetParam().text);
  ASSERT_TRUE(fresh.ReadString(kInfo, L"Next", read));
  EXPECT_EQ(read, L"after") << "the value did not spill into the next one";
  EXPECT_FALSE(fresh.IsDamaged());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyStoreText, testing::ValuesIn(kAwkward),
                         [](const testing::TestParamInfo<AwkwardText>& info) { return std::string(info.param.name); });

TEST(KeyStore, DwordsAndTypesAreKept) {
  TempDir dir;
  const CString path = dir.wfile("keystore");
  {
    CKeyStore store(path);
    // The values include both sides of the sign bit and the largest dword. Each is stored under
    // its own decimal text, so the value 1 has the name "1", which the type checks below rely on.
    for (DWORD v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      ASSERT_TRUE(store.WriteDword(kInfo, CString(std::to_wstring(v)), v));
    }
    ASSERT_TRUE(store.WriteString(kInfo, L"Text", L"123"));
  }
  CKeyStore store(path);
  for (DWORD v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    // A start value that is not in the list, so a read that reports success without storing a
    // number fails the comparison.
    DWORD read = 12345;
    ASSERT_TRUE(store.ReadDword(kInfo, CString(std::to_wstring(v)), read));
    EXPECT_EQ(read, v);
  }
  DWORD number = 9;
  EXPECT_FALSE(store.ReadDword(kInfo, L"Text", number)) << "a text is no number";
  EXPECT_EQ(number, 9u) << "a failed read leaves the output alone";
  CString text = L"unchanged";
  EXPECT_FALSE(store.ReadString(kInfo, L"1", text));
  EXPECT_EQ(text, L"unchanged");
  EXPECT_EQ(store.GetValueType(kInfo, L"Text"), CKeyStore::ValueType::String);
  EXPECT_EQ(store.GetValueType(kInfo, L"1"), CKeyStore::ValueType::Dword);
  EXPECT_EQ(store.GetValueType(kInfo, L"missing"), CKeyStore::ValueType::None);
  // Writing text over a dword replaces the type along with the value.
  ASSERT_TRUE(store.WriteString(kInfo, L"1", L"now text"));
  EXPECT_EQ(store.GetValueType(kInfo, L"1"), CKeyStore::ValueType::String);
}

TEST(KeyStore, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  // The second write differs from this one in case alone, so it must update the same value.
  // Enumeration then still shows the spelling used here.
  ASSERT_TRUE(store.WriteString(L"Software\\Quillon\\Info", L"SavePassword", L"one"));
  ASSERT_TRUE(store.WriteString(L"SOFTWARE\\quillon\\INFO", L"SAVEPASSWORD", L"two"));
  CString read;
  ASSERT_TRUE(store.ReadString(L"software\\QUILLON\\info", L"savepassword", read));
  EXPECT_EQ(read, L"two");
  std::vector<CString> names;
  ASSERT_TRUE(store.EnumValueNames(L"Software\\Quillon\\Info", names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], L"SavePassword");
  ASSERT_TRUE(store.EnumSubKeys(L"software", names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], L"Quillon");
  // Only ASCII folds: a full-width letter is a different name.
  EXPECT_FALSE(store.ReadString(L"Software\\Quillon\\Info", L"\xFF33\x61vePassword", read));
}

TEST(KeyStore, KeysCanBeCreatedEnumeratedAndDeleted) {
  TempDir dir;
  const CString path = dir.wfile("keystore");
  CKeyStore store(path);
  // Filled beforehand to show that a failed enumeration empties the list instead of leaving old
  // names in it.
  std::vector<CString> names{L"stale"};
  EXPECT_FALSE(store.EnumSubKeys(L"Software", names));
  EXPECT_TRUE(names.empty());
  ASSERT_TRUE(store.CreateKey(L"Software\\B"));
  ASSERT_TRUE(store.CreateKey(L"Software\\A\\Deep"));
  ASSERT_TRUE(store.WriteDword(L"\\Software\\\\C\\", L"x", 1)) << "empty parts are skipped";
  // A control character in a key name is refused.
  EXPECT_FALSE(store.CreateKey(L"Software\\bad\x01name"));
  CKeyStore fresh(path);
  EXPECT_TRUE(fresh.KeyExists(L"Software\\A\\Deep")) << "an empty key survives the file";
  ASSERT_TRUE(fresh.EnumSubKeys(L"Software", names));
  ASSERT_EQ(names.size(), 3u);
  // Keys come back in the order they were created, not sorted, and that order survives the file.
  EXPECT_EQ(names[0], L"B");
  EXPECT_EQ(names[1], L"A");
  EXPECT_EQ(names[2], L"C");
  EXPECT_TRUE(fresh.DeleteValue(L"Software\\C", L"X"));
  EXPECT_FALSE(fresh.DeleteValue(L"Software\\C", L"X"));
  // Deleting a key takes its subkeys along, so Software\A\Deep disappears too.
  EXPECT_TRUE(fresh.DeleteKey(L"software\\a"));
  EXPECT_FALSE(fresh.KeyExists(L"Software\\A\\Deep"));
  // This store was in use before the other one deleted the key, so it must notice that the file
  // changed rather than answer from older contents.
  EXPECT_TRUE(store.KeyExists(L"Software\\B")) << "the first store sees the other's change";
  EXPECT_FALSE(store.KeyExists(L"Software\\A"));
}

TEST(KeyStore, FileIsTheUsersOnly) {
  TempDir dir;
  const std::string path = dir.file("sub/keystore");
  // With a mask of 0 the system removes no permission bits, so the narrow modes checked below have
  // to come from the store itself.
  const mode_t oldMask = ::umask(0);  // a careless umask must not widen it
  {
    CKeyStore store(FromNativePath(path));
    ASSERT_TRUE(store.WriteString(kInfo, L"SavePassword", L"secret"));
  }
  ::umask(oldMask);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.file("sub")), 0700u) << "a folder made for the store is private too";

  ::chmod(path.c_str(), 0644);
  CKeyStore store(FromNativePath(path));
  CString read;
  // Reading alone is enough to narrow the mode; no write is needed.
  ASSERT_TRUE(store.ReadString(kInfo, L"SavePassword", read));
  EXPECT_EQ(ModeOf(path), 0600u) << "a wider mode found on the file is narrowed";
}

struct DamagedFile {
  const char* name;
  std::string bytes;
};

// Each row breaks one rule of the format. C3 starts a two-byte UTF-8 sequence, but 28 cannot
// continue it; nine hex digits do not fit a dword, which has eight. In the first row the literal
// is split so that the E is not taken as a hex digit of \x7F, and the length 10 keeps the trailing
// NULs.
const DamagedFile kDamaged[] = {
    {"binary_garbage", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10)},
    {"invalid_utf8", "[Software]\n\"v\"=\"\xC3\x28\"\n"},
    {"value_before_any_key", "\"v\"=\"x\"\n"},
    {"unterminated_text", "[Software]\n\"v\"=\"x\n"},
    {"unknown_escape", "[Software]\n\"v\"=\"\\q\"\n"},
    {"bad_dword", "[Software]\n\"v\"=dword:xyz\n"},
    {"dword_too_long", "[Software]\n\"v\"=dword:123456789\n"},
    {"key_line_without_bracket", "[Software\n"},
    {"text_after_value", "[Software]\n\"v\"=\"x\" junk\n"},
    {"truncated_write", "; Quillon key store 1\n[Software\\Quillon]\n\"SavePassword\"=\"abc"},
};

class KeyStoreDamage : public testing::TestWithParam<DamagedFile> {};

TEST_P(KeyStoreDamage, IsReportedReadAsEmptyAndKeptUntilTheNextWrite) {
  TempDir dir;
  const std::string path = dir.file("keystore");
  const std::string& bytes = GetParam().bytes;
  WriteFileBytes(path, bytes);
  CKeyStore store(FromNativePath(path));
  CString read;
  EXPECT_FALSE(store.ReadString(L"Software", L"v", read));
  // Even a well-formed key line ahead of the fault is not used: a damaged file counts as empty as
  // a whole.
  EXPECT_FALSE(store.KeyExists(L"Software"));
  EXPECT_TRUE(store.IsDamaged());
  EXPECT_FALSE(store.Reload());
  EXPECT_EQ(ReadFileBytes(path), bytes) << "reading never rewrites a damaged file";

  // The first write starts from the empty contents, sets the damaged file aside under a new name
  // and clears the flag.
  ASSERT_TRUE(store.WriteString(L"Software", L"fresh", L"1"));
  EXPECT_FALSE(store.IsDamaged());
  EXPECT_EQ(ReadFileBytes(path + ".damaged"), bytes) << "the damaged bytes are kept beside it";
  CKeyStore fresh(FromNativePath(path));
  ASSERT_TRUE(fresh.ReadString(L"Software", L"fresh", read));
  EXPECT_FALSE(fresh.IsDamaged());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyStoreDamage, testing::ValuesIn(kDamaged),
                         [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

TEST(KeyStore, ReadsAHandEditedFileWithCommentsAndCrLf) {
  TempDir dir;
  const std::string path = dir.file("keystore");
  WriteFileBytes(path,
                 "# edited by hand\r\n"
                 "[Software\\Quillon\\Quillon\\Info]\r\n"
                 "\r\n"
                 "; the version\r\n"
                 "\"Version\"=dword:300\r\n"
                 "\"SavePassword\"=\"p\\u00E4ss\"\r\n");
  CKeyStore store(FromNativePath(path));
  DWORD version = 0;
  ASSERT_TRUE(store.ReadDword(kInfo, L"version", version));
  EXPECT_EQ(version, 0x300u);
  CString pass;
  ASSERT_TRUE(store.ReadString(kInfo, L"SavePassword", pass));
  EXPECT_EQ(pass, L"p\xE4ss");
  EXPECT_FALSE(store.IsDamaged());
}

TEST(KeyStore, EveryWriteReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir.file("keystore");
  CKeyStore store(FromNativePath(path));
  // Creates the file before the reader starts; otherwise a read of the missing file could be
  // counted as a partial one.
  ASSERT_TRUE(store.WriteDword(kInfo, L"n", 0));
  // These three are shared between the reader thread and the test, hence atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> partial{0};
  std::atomic<int> reads{0};
  // A reader that opens the file at any moment sees an old or a new store,
  // never a half-written one.
  std::thread reader([&] {
    while (!stop) {
      const std::string bytes = ReadFileBytes(path);
      CKeyStore::Key root;
      std::string error;
      // Counts an empty read as well as one that does not parse, since both would mean the file
      // was caught in the middle of a write.
      if (bytes.empty() || !ParseKeyStore(bytes, &root, &error)) ++partial;
      ++reads;
    }
  });
  unsigned long long lastInode = InodeOf(path);
  int inodeChanges = 0;
  for (DWORD i = 1; i <= 100; ++i) {
    // Seven names are reused with ever longer text, so the size of the file keeps changing. The
    // last step, 100, writes 1300 letters under the name "2".
    ASSERT_TRUE(store.WriteString(kInfo, CString(std::to_wstring(i % 7)), CString(std::wstring(i * 13, L'x'))));
    const unsigned long long inode = InodeOf(path);
    if (inode != lastInode) ++inodeChanges;
    lastInode = inode;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(partial.load(), 0) << "of " << reads.load() << " reads";
  // A replacement normally brings a new inode, but a file system may reuse a freed number. Half of
  // the 100 writes is therefore enough, while rewriting in place would give no change at all.
  EXPECT_GE(inodeChanges, 50) << "the file is replaced, not rewritten in place";
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "keystore") << "no temporary file is left behind";
  }
  EXPECT_EQ(entries, 1);
}

TEST(KeyStore, AFailedWriteChangesNothing) {
  TempDir dir;
  WriteFileBytes(dir.file("plainfile"), "x");
  // The folder of the store is a file: nothing can be written there, even
  // by root.
  CKeyStore store(FromNativePath(dir.file("plainfile/keystore")));
  EXPECT_FALSE(store.WriteString(kInfo, L"v", L"1"));
  CString read;
  // The value that could not be saved must not linger in memory either, or the store would show
  // something the file does not hold.
  EXPECT_FALSE(store.ReadString(kInfo, L"v", read));
  EXPECT_FALSE(store.KeyExists(kInfo));
}

TEST(KeyStore, TheUserStoreCanBePointedElsewhere) {
  TempDir dir;
  // The path is shared by the whole process, so it is remembered here and restored at the end for
  // later tests.
  const CString before = GetUserKeyStore().GetPath();
  // 17 is the length of the expected ending: 8 characters for the folder with its slash and 9 for
  // the file with its slash. What comes before depends on the user.
  EXPECT_EQ(GetDefaultUserKeyStorePath().Right(17), L"/quillon/keystore");
  SetUserKeyStorePath(dir.wfile("keys"));
  ASSERT_TRUE(GetUserKeyStore().WriteString(kInfo, L"v", L"1"));
  EXPECT_FALSE(ReadFileBytes(dir.file("keys")).empty());
  SetUserKeyStorePath(before);
}

}  // namespace
