/*
 * Checks an MD5 and HMAC-MD5 implementation against fixed digests, both through its one-call forms
 * and through the Init, Update, Final sequence on a context. Small helpers turn results into
 * lower-case hex, so that an expectation is a plain string comparison. The MD5 tests vary how the
 * input is cut into updates, where its length falls against the 64-byte block and what the context
 * held before. The HMAC tests vary the key length around one block and pass null pointers with and
 * without a length.
 */
#include "core/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Reads exactly kMd5DigestBytes bytes, high nibble first, so 0x0f gives "0f" and keeps its leading
// zero.
std::string Hex(const BYTE* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < kMd5DigestBytes; ++i) {
    s += kDigits[digest[i] >> 4];
    s += kDigits[digest[i] & 0x0F];
  }
  return s;
}

std::string HexOf(const char* text) {
  char hex[kMd5HexBufferChars];
  // The returned pointer is the local buffer, so the text is copied into the std::string before
  // the buffer goes out of scope.
  return MD5HexDigest(hex, text);
}

std::string Hmac(const std::string& key, const std::string& data) {
  char hex[kMd5HexBufferChars];
  // The lengths come from the strings, so zero bytes in key or data count. ASSERT_TRUE cannot be
  // used in a function that returns a value.
  EXPECT_TRUE(HmacMd5Hex(hex, key.data(), key.size(), data.data(), data.size()));
  return hex;
}

struct DigestCase {
  const char* text;
  const char* hex;
};

// RFC 1321, appendix A.5.
const DigestCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, HexDigestReproducesRfc1321Suite) {
  for (const auto& c : kRfc1321Suite) {
    SCOPED_TRACE(c.text);
    char hex[kMd5HexBufferChars];
    // Filled with a visible letter first, so that the terminating zero must come from the call and
    // cannot be there by chance.
    std::memset(hex, 'X', sizeof hex);
    char* out = MD5HexDigest(hex, c.text);
    EXPECT_EQ(out, hex);
    EXPECT_EQ(std::string(hex), c.hex);  // also checks the terminating zero
    EXPECT_EQ(MD5HexDigest(std::string_view(c.text)), c.hex);
  }
}

TEST(Md5, NullTextIsTheEmptyText) { EXPECT_EQ(HexOf(nullptr), "d41d8cd98f00b204e9800998ecf8427e"); }

// Lengths around the padding boundary: 55 bytes leave room for the bit count
// in the last block, 56 and 64 need one more. Digests from Python's hashlib.
TEST(Md5, LengthsAroundThePaddingBoundary) {
  const struct {
    size_t length;
    const char* hex;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Padding needs one marker byte and eight bytes of bit count: 55 + 9 = 64 just fills a block,
    // 56 + 9 = 65 spills into a second.
    std::string text(c.length, 'a');
    EXPECT_EQ(HexOf(text.c_str()), c.hex);
    BYTE digest[kMd5DigestBytes];
    // HexOf finds the length from the terminating zero while this call is told it; both must reach
    // the same digest.
    ASSERT_TRUE(MD5Digest(digest, text.data(), text.size()));
    EXPECT_EQ(Hex(digest), c.hex);
  }
}

// The APOP example of RFC 1939: time stamp followed by the secret.
TEST(Md5, ApopExampleOfRfc1939) {
  EXPECT_EQ(HexOf("<1896.697170952@dbc.mtview.ca.us>tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
}

// Any split of the input into updates gives the digest of the whole.
TEST(Md5, SplitUpdatesEqualOneUpdate) {
  // The 80-character text is longer than one block, so the splits fall before, on and behind the
  // block edge.
  const std::string text = kRfc1321Suite[6].text;
  for (size_t first = 0; first <= text.size(); ++first) {
    for (size_t second : {size_t{0}, size_t{1}, size_t{9}, size_t{64}}) {
      // Cuts the second piece to what is left: with first = 75 both 9 and 64 become 5. With first
      // = 10 a piece of 64 completes a part-filled block and leaves 10 bytes over for the last
      // update.
      second = std::min(second, text.size() - first);
      CMd5Context context;
      ASSERT_TRUE(MD5Init(&context));
      ASSERT_TRUE(MD5Update(&context, text.data(), first));
      ASSERT_TRUE(MD5Update(&context, text.data() + first, second));
      ASSERT_TRUE(MD5Update(&context, text.data() + first + second, text.size() - first - second));
      BYTE digest[kMd5DigestBytes];
      ASSERT_TRUE(MD5Final(digest, &context));
      ASSERT_EQ(Hex(digest), kRfc1321Suite[6].hex) << first << "+" << second;
    }
  }
}

TEST(Md5, ContextIsReusableAfterFinalAndInitDiscardsEarlierInput) {
  CMd5Context context;
  BYTE digest[kMd5DigestBytes];
  ASSERT_TRUE(MD5Init(&context));
  ASSERT_TRUE(MD5Update(&context, "abc", 3));
  ASSERT_TRUE(MD5Final(digest, &context));
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

  // Finished: without MD5Init the next digest starts afresh, not from the
  // wiped state.
  ASSERT_TRUE(MD5Update(&context, "a", 1));
  ASSERT_TRUE(MD5Final(digest, &context));
  EXPECT_EQ(Hex(digest), "0cc175b9c0f1b6a831c399e269772661");

  // The junk bytes are still pending when MD5Init is called, since no MD5Final came between. The
  // digest of the empty text shows that they are gone.
  ASSERT_TRUE(MD5Update(&context, "junk", 4));
  ASSERT_TRUE(MD5Init(&context));
  ASSERT_TRUE(MD5Final(digest, &context));
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, NullInputWithLengthFailsAndGivesZeros) {
  CMd5Context context;
  ASSERT_TRUE(MD5Init(&context));
  EXPECT_TRUE(MD5Update(&context, nullptr, 0));
  // A null pointer is accepted only with length 0. A refused update also spoils the digest in
  // progress, so MD5Final below fails too and gives zeros instead of a digest of partial input.
  EXPECT_FALSE(MD5Update(&context, nullptr, 5));
  BYTE digest[kMd5DigestBytes];
  // A pattern other than zero, so the zeros checked below must have been written by MD5Final.
  std::memset(digest, 0xAB, sizeof digest);
  EXPECT_FALSE(MD5Final(digest, &context));
  EXPECT_EQ(Hex(digest), std::string(32, '0'));
  // The failure does not stick to the next digest.
  ASSERT_TRUE(MD5Update(&context, "abc", 3));
  ASSERT_TRUE(MD5Final(digest, &context));
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

// Key and data are std::string because their size counts and they may hold any byte; the name only
// labels a failure.
struct HmacCase {
  const char* name;
  std::string key;
  std::string data;
  const char* hex;
};

TEST(HmacMd5, ReproducesPublishedSamples) {
  const HmacCase cases[] = {
      // RFC 2104, section 2 / appendix.
      {"rfc2104-1", std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"rfc2104-2", "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {"rfc2104-3", std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      // RFC 2202 cases with keys longer than one block.
      {"rfc2202-6", std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"rfc2202-7", std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", "6f630fad67cda0ee1fb1f562db3aa53e"},
      // The CRAM-MD5 example of RFC 2195.
      {"rfc2195", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>",
       "b913a602c7eda7a495b4e6e7334d3890"},
      // Edges computed with Python's hmac module.
      {"empty key and data", "", "", "74e6f7298a9c2d168935f58c001bad88"},
      {"key of exactly one block is used as is", std::string(64, 'k'), "x", "f38420ee2e6c7cd5d9977bffba49d984"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hmac(c.key, c.data), c.hex);
    EXPECT_EQ(HmacMd5Hex(std::string_view(c.key), std::string_view(c.data)), c.hex);
  }
}

TEST(HmacMd5, KeyLongerThanABlockActsAsItsDigest) {
  std::string longKey;
  // The key is the bytes 0 to 99. It begins with a zero byte, so code that took it for a C string
  // would see an empty key.
  for (int i = 0; i < 100; ++i) longKey += static_cast<char>(i);
  BYTE digest[kMd5DigestBytes];
  ASSERT_TRUE(MD5Digest(digest, longKey.data(), longKey.size()));
  // The replacement key is the raw digest, not its hex text. The size is passed because a digest
  // may contain zero bytes.
  const std::string digestKey(reinterpret_cast<const char*>(digest), sizeof digest);
  EXPECT_EQ(Hmac(longKey, "challenge"), Hmac(digestKey, "challenge"));
  EXPECT_EQ(Hmac(longKey, "challenge"), "0a6bfa68013bf9d2c9995733d6caa7f2");
  // One byte over the block is hashed, one block exactly is not.
  EXPECT_NE(Hmac(std::string(65, 'k'), "x"), Hmac(std::string(64, 'k'), "x"));
}

TEST(HmacMd5, NullPointerWithLengthIsRefused) {
  char hex[kMd5HexBufferChars] = "unchanged";
  EXPECT_FALSE(HmacMd5Hex(hex, nullptr, 4, "data", 4));
  EXPECT_STREQ(hex, "");
  EXPECT_FALSE(HmacMd5Hex(hex, "key", 3, nullptr, 4));
  EXPECT_STREQ(hex, "");
  // Null with length 0 is plain empty input and gives the same digest as the empty strings in the
  // samples above.
  EXPECT_TRUE(HmacMd5Hex(hex, nullptr, 0, nullptr, 0));
  EXPECT_STREQ(hex, "74e6f7298a9c2d168935f58c001bad88");
}

}  // namespace
