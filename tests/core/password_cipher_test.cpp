/*
 * Checks that password text is encrypted to lower-case hex and read back, and that the stored
 * format stays the same byte for byte. Clear text and key text become code page 932 bytes, the key
 * is cut or zero-padded to 16 bytes, and AES-128-CBC runs over the padded text. A second path
 * straight through OpenSSL looks at the padding and builds blocks that Encrypt would not make. The
 * fixture tests move the user's key store to a temporary folder, because a null or empty key text
 * is replaced by a value from that store.
 */
#include "core/password_cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/keystore.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// The key text that an unset key store gives as its fallback. It has 13 characters, so three zero
// bytes fill it up to the 16 key bytes.
const wchar_t kOldKey[] = L"amber kettle.";

// Raw AES-128-CBC without padding, done here on its own so that the tests
// see the exact bytes inside the cipher text.
std::string RawCbc(bool encrypt, const std::string& key16, const std::string& bytes) {
  // The length is passed because the literal contains zero bytes: 13 characters and 3 zeros make
  // the 16-byte block that CBC needs.
  const std::string iv("velvet harbor\0\0\0", 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One block more than the input leaves room for whatever the two cipher calls write; the true
  // length is set at the end.
  std::string out(bytes.size() + 16, '\0');
  int n = 0, tail = 0;
  EVP_CipherInit_ex2(ctx, EVP_aes_128_cbc(), reinterpret_cast<const unsigned char*>(key16.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0, nullptr);
  // Without this OpenSSL would add its own padding when encrypting, and check and strip it when
  // decrypting. With padding off the input must be a multiple of 16 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The final call writes behind the n bytes already there. For whole blocks without padding it
  // has nothing left to add, and tail is 0.
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

std::string Unhex(const CString& hex) {
  std::string out;
  // Takes two digits at a time, so "5b" becomes the byte 0x5b. The bound i + 1 stops before a lone
  // last digit.
  for (int i = 0; i + 1 < hex.GetLength(); i += 2) {
    out += static_cast<char>(std::stoi(std::string{static_cast<char>(hex[i]), static_cast<char>(hex[i + 1])}, nullptr, 16));
  }
  return out;
}

CString Hex(const std::string& bytes) {
  CString s;
  // The bytes are taken as unsigned char; a negative char would be sign-extended and 0x80 would
  // print as ffffff80.
  for (unsigned char b : bytes) s.AppendFormat(L"%02x", b);
  return s;
}

// The same key as kOldKey in its zero-padded 16-byte form, as RawCbc needs it. The length keeps
// the trailing zeros.
const std::string kOldKey16("amber kettle.\0\0\0", 16);

// Vectors made with `openssl enc -aes-128-cbc -nopad -K <key> -iv <iv>` on
// the padded clear text, so the stored byte format is pinned.
TEST(PasswordCipher, KnownAnswers) {
  const struct {
    const wchar_t* clear;
    const wchar_t* key;
    const wchar_t* hex;
  } cases[] = {
      {L"", kOldKey, L"5b8e0bc8f3acc3bf0d05d885e46a37c6"},
      {L"password", kOldKey, L"79dff20d3e5c5ab39bc098cdae6e24c0"},
      {L"0123456789abcdef", kOldKey, L"8cc46216a9359eb48efcc3cb0f2a270fac1c79b7248b0e1721ea4c5d8c815c50"},
      // Code page 932 bytes 83 70 83 58 83 8f 81 5b 83 68.
      {L"パスワード", kOldKey, L"cd893bed8ef2a065cfe4af3c3ae97445"},
      {L"password", L"secret", L"d9a510c9b61a518cac9f8d9081bf9e72"},
  };
  // One object serves all rows, so the key of one call must not carry over: the last row has the
  // password of the second but another key.
  CPasswordCipher cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(CStringA(c.clear).GetString());
    EXPECT_EQ(cipher.Encrypt(c.clear, c.key), c.hex);
    // Starts as FALSE, so only a write by Decrypt can make the check below pass.
    BOOL wellFormed = FALSE;
    EXPECT_EQ(cipher.Decrypt(c.hex, c.key, &wellFormed), c.clear);
    EXPECT_TRUE(wellFormed);
  }
}

// The padding inside the cipher text: a 0 byte, then p-1 bytes of p-1.
TEST(PasswordCipher, PaddingBytes) {
  // The padding fills up to the next multiple of 16 above the length, so p runs from 1 to 16.
  // Length 1 leaves p = 15, a 0 and fourteen bytes of 0x0e; length 16 gets a whole further block,
  // a 0 and fifteen bytes of 0x0f.
  const struct {
    size_t length;
    std::string padding;
  } cases[] = {
      {0, std::string(1, '\0') + std::string(15, '\x0f')},
      {1, std::string(1, '\0') + std::string(14, '\x0e')},
      {14, std::string("\0\x01", 2)},
      {15, std::string(1, '\0')},
      {16, std::string(1, '\0') + std::string(15, '\x0f')},
      {17, std::string(1, '\0') + std::string(14, '\x0e')},
      {31, std::string(1, '\0')},
  };
  CPasswordCipher cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string clear(c.length, 'x');
    const CString hex = cipher.Encrypt(CString(clear.c_str()), kOldKey);
    // Two hex digits stand for each byte: 14 letters and 2 padding bytes give 32 characters.
    ASSERT_EQ(static_cast<size_t>(hex.GetLength()), 2 * (c.length + c.padding.size()));
    EXPECT_EQ(RawCbc(false, kOldKey16, Unhex(hex)), clear + c.padding);
  }
}

TEST(PasswordCipher, RoundTripsPasswordsOfManyLengths) {
  // These ten characters take 18 bytes, so byte length and character count differ and the block
  // edges fall at varying places in the text.
  const std::wstring kana = L"日本語パスワードｶﾅ";  // double- and single-byte in 932
  std::vector<CString> passwords;
  for (size_t n : {0, 1, 15, 16, 17, 100}) {
    passwords.push_back(CString(std::wstring(n, L'p')));
    std::wstring mixed;
    while (mixed.size() < n) mixed += kana;
    passwords.push_back(CString(mixed.substr(0, n)));
  }
  for (int n = 1; n <= 40; ++n) {
    std::wstring s;
    // Steps of 7 modulo 90 walk through the printable characters from '!' to 'z'. For i = 13 the
    // offset is 91 % 90 = 1, which is the double quote.
    for (int i = 0; i < n; ++i) s += static_cast<wchar_t>(L'!' + (i * 7) % 90);
    passwords.push_back(CString(s));
  }
  passwords.push_back(CString(L"\"quoted\"\ttab and spaces "));

  CPasswordCipher cipher;
  for (const CString& password : passwords) {
    SCOPED_TRACE(CStringA(password).GetString());
    for (LPCTSTR key : {kOldKey, L"another phrase", L"長い日本語のパスフレーズです"}) {
      const CString hex = cipher.Encrypt(password, key);
      const int bytes = CStringA(password).GetLength();
      // A block is 32 hex digits, and there is always one more than the full blocks of text: 15
      // bytes give 32 digits, 16 bytes give 64. The count must be of code page bytes, since kana
      // may take two.
      EXPECT_EQ(hex.GetLength(), 32 * (bytes / 16 + 1));
      BOOL wellFormed = FALSE;
      EXPECT_EQ(cipher.Decrypt(hex, key, &wellFormed), password);
      EXPECT_TRUE(wellFormed);
    }
  }
}

TEST(PasswordCipher, ReadsOlderCipherTextOnlyWithItsKeyText) {
  CPasswordCipher cipher;
  for (const wchar_t* password : {L"p", L"secret-123", L"0123456789abcdef", L"ぱすわーど"}) {
    SCOPED_TRACE(CStringA(password).GetString());
    const CString stored = cipher.Encrypt(password, L"earlier phrase");
    EXPECT_EQ(cipher.Decrypt(stored, L"earlier phrase"), password);
    // A wrong key raises no error; it merely yields other bytes, and the caller learns of it
    // through wellFormed. Such bytes could look like padding by chance, so a changed password or
    // key text here may need another choice.
    for (LPCTSTR other : {L"later phrase", kOldKey, L"earlier phrasE"}) {
      BOOL wellFormed = TRUE;
      EXPECT_NE(cipher.Decrypt(stored, other, &wellFormed), password);
      EXPECT_FALSE(wellFormed);
    }
  }
}

TEST(PasswordCipher, OnlyTheFirstSixteenKeyBytesCount) {
  CPasswordCipher cipher;
  // Exactly 16 characters, so the first comparison changes only what lies behind the key and the
  // second only its last byte.
  const CString base = cipher.Encrypt(L"password", L"0123456789abcdef");
  EXPECT_EQ(cipher.Encrypt(L"password", L"0123456789abcdefIGNORED"), base);
  EXPECT_NE(cipher.Encrypt(L"password", L"0123456789abcdeX"), base);
  // Shorter keys are zero-padded: "abc" is not "abc\0\0..." plus anything.
  EXPECT_NE(cipher.Encrypt(L"password", L"abc"), cipher.Encrypt(L"password", L"abcd"));
  // Bytes, not characters: eight kanji fill the 16 key bytes of 932.
  const CString kanji = cipher.Encrypt(L"password", L"一二三四五六七八");
  EXPECT_EQ(cipher.Encrypt(L"password", L"一二三四五六七八九"), kanji);
  EXPECT_NE(cipher.Encrypt(L"password", L"一二三四五六七九"), kanji);
  // A double-byte character cut at byte 16 keeps only its lead byte.
  const std::string key15a = "0123456789abcde\x88";  // lead byte of 一 (88 ea)
  // The clear text is spelled out with its padding: 8 letters leave p = 8, so a 0 and seven bytes
  // of 7 follow.
  EXPECT_EQ(cipher.Encrypt(L"password", L"0123456789abcde一"),
            Hex(RawCbc(true, key15a, std::string("password\0\x07\x07\x07\x07\x07\x07\x07", 16))));
}

TEST(PasswordCipher, RejectsTextThatIsNotCipherText) {
  CPasswordCipher cipher;
  const CString good = cipher.Encrypt(L"password", kOldKey);
  // Upper-case digits name the same bytes but are refused, so only the spelling that Encrypt
  // writes is accepted.
  CString upper = good;
  upper.MakeUpper();
  const struct {
    const char* name;
    CString input;
  } cases[] = {
      {"empty", CString()},
      {"upper-case digits", upper},
      {"one upper-case digit", CString(L"799C3d6de8d1962736abc98ef40b7316")},
      {"odd length", good.Left(31)},
      {"one byte short", good.Left(30)},
      {"one byte over", good + L"00"},
      {"one and a half blocks", good + good.Left(16)},
      {"non-hex letter", CString(L"799c3d6de8d1962736abc98ef40b731g")},
      {"blank inside", CString(L"799c3d6de8d19627 6abc98ef40b7316")},
      {"trailing line break", good.Left(31) + L"\n"},
      {"full-width digit", CString(L"799c3d6de8d1962736abc98ef40b731６")},
      {"sign", CString(L"-99c3d6de8d1962736abc98ef40b7316")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as TRUE, so Decrypt has to write FALSE for text it refuses and not just leave the
    // flag alone.
    BOOL wellFormed = TRUE;
    EXPECT_EQ(cipher.Decrypt(c.input, kOldKey, &wellFormed), L"");
    EXPECT_FALSE(wellFormed);
  }
  // Null is treated like other unusable text, and a caller who does not want the flag can leave it
  // out.
  EXPECT_EQ(cipher.Decrypt(nullptr, kOldKey), L"");
  EXPECT_EQ(cipher.Decrypt(good, kOldKey), L"password");
}

// Foreign cipher text (not made by Encrypt) still decrypts as the stored
// format says: the bytes up to the first 0, or all of them.
TEST(PasswordCipher, ClearTextEndsAtTheFirstZeroByte) {
  CPasswordCipher cipher;
  const struct {
    const char* name;
    std::string plain;
    const wchar_t* clear;
  } cases[] = {
      {"zero inside", std::string("ab\0cdefghijklmno", 16), L"ab"},
      {"no zero at all", "ABCDEFGHIJKLMNOP", L"ABCDEFGHIJKLMNOP"},
      {"zero first", std::string(16, '\0'), L""},
      {"zero padding only", std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), L"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BOOL wellFormed = TRUE;
    EXPECT_EQ(cipher.Decrypt(Hex(RawCbc(true, kOldKey16, c.plain)), kOldKey, &wellFormed), c.clear);
    // Two rows end in a 0, which by itself would be a valid one-byte padding. They still count as
    // not well formed, because the clear text ends at an earlier 0 and what follows that one is
    // not the padding for its length.
    EXPECT_FALSE(wellFormed);
  }
}

TEST(PasswordCipher, SetKeyZeroPadsKeyAndUsesTheBuiltInIv) {
  CPasswordCipher::CKeyBlock kb;
  CPasswordCipher::SetKey(L"abc", kb);
  // Comparing 16 bytes instead of a C string makes the zero bytes behind the key part of the
  // check.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kb.key), 16), std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kb.iv), 16), std::string("velvet harbor\0\0\0", 16));
}

// The fallback key text is a value in the user's key store; every stored
// password was written with its default, so an unset store must give it.
class PasswordCipherFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store path is shared by the whole process, so the old one is kept here and put back in
    // TearDown. Each test has its own m_dir and so begins with an unset store.
    m_previousPath = GetUserKeyStore().GetPath();
    SetUserKeyStorePath(m_dir.wfile("keystore"));
  }
  void TearDown() override { SetUserKeyStorePath(m_previousPath); }

  TempDir m_dir;
  CString m_previousPath;
};

TEST_F(PasswordCipherFallback, UnsetStoreGivesTheDefaultKeyText) {
  CPasswordCipher cipher;
  EXPECT_EQ(GetFallbackCipherKeyText(), L"amber kettle.");
  // Null and empty text both mean that no key was given. The cast gives the list a single element
  // type.
  for (LPCTSTR none : {static_cast<LPCTSTR>(nullptr), L""}) {
    EXPECT_EQ(cipher.Encrypt(L"password", none), L"79dff20d3e5c5ab39bc098cdae6e24c0");
    EXPECT_EQ(cipher.Decrypt(L"79dff20d3e5c5ab39bc098cdae6e24c0", none), L"password");
  }
}

TEST_F(PasswordCipherFallback, StoredKeyTextReplacesTheDefault) {
  CPasswordCipher cipher;
  // Made before the store is written, so it carries the default key and stands for a password
  // saved earlier.
  const CString old = cipher.Encrypt(L"password", nullptr);
  ASSERT_TRUE(GetUserKeyStore().WriteString(kCipherKeyStorePath, kCipherKeyTextValue, L"site fallback"));
  EXPECT_EQ(GetFallbackCipherKeyText(), L"site fallback");
  // The cipher object is the one from before the write, so the stored text has to be looked up at
  // the call and not just at construction.
  EXPECT_EQ(cipher.Encrypt(L"password", nullptr), cipher.Encrypt(L"password", L"site fallback"));
  EXPECT_NE(cipher.Encrypt(L"password", nullptr), old);
  // Text stored under the old fallback is still read when it is named.
  EXPECT_EQ(cipher.Decrypt(old, L"amber kettle."), L"password");
  // An explicit pass phrase never consults the store.
  EXPECT_EQ(cipher.Encrypt(L"password", L"amber kettle."), old);
}

TEST_F(PasswordCipherFallback, UnusableStoredValuesFallBackToTheDefault) {
  const struct {
    const char* name;
    bool asDword;
    const wchar_t* text;
  } cases[] = {
      {"empty text", false, L""},
      {"number instead of text", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows write the same value, the second over the first; a number in the place of the text
    // must count as no text.
    if (c.asDword) {
      ASSERT_TRUE(GetUserKeyStore().WriteDword(kCipherKeyStorePath, kCipherKeyTextValue, 7));
    } else {
      ASSERT_TRUE(GetUserKeyStore().WriteString(kCipherKeyStorePath, kCipherKeyTextValue, c.text));
    }
    EXPECT_EQ(GetFallbackCipherKeyText(), L"amber kettle.");
  }
}

// The GUI thread and the save thread use the one cipher at the same time
// with different key texts; no call may see another's key or CBC state.
TEST(PasswordCipher, ConcurrentCallsWithDifferentKeys) {
  CPasswordCipher cipher;
  auto work = [&cipher](const wchar_t* key, const wchar_t* password, bool* ok) {
    // Each thread compares its later results with its own first one. Keys and passwords differ
    // between the threads, so a mixed-up key or chaining block shows as a mismatch.
    const CString expected = cipher.Encrypt(password, key);
    for (int i = 0; i < 2000 && *ok; ++i) {
      *ok = cipher.Encrypt(password, key) == expected && cipher.Decrypt(expected, key) == password;
    }
  };
  bool ok1 = true, ok2 = true;
  std::thread t1(work, L"first key text", L"first password", &ok1);
  std::thread t2(work, L"second key", L"二番目のパスワード", &ok2);
  t1.join();
  t2.join();
  // Each flag belongs to one thread until that thread is joined; reading it earlier would be a
  // data race.
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
