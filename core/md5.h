// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104) for the POP3 logins: APOP sends
// the MD5 of the greeting's time stamp followed by the password, CRAM-MD5
// answers the challenge with its HMAC-MD5 under the password. Both go on the
// wire as 32 lowercase hexadecimal digits.
//
// The digest itself is OpenSSL's (EVP with EVP_md5()); these functions keep
// the classic MD5Init / MD5Update / MD5Final calling shape so the login code
// reads like the RFC. Every function may be called from any thread; a context
// belongs to the one thread that uses it.
//
// Failure: OpenSSL can refuse MD5 (a FIPS-only provider configuration). Then
// the bool results are false, a digest is all zeros and a hex text is empty,
// so a login sends nothing that looks like a valid answer.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr size_t kMd5DigestBytes = 16;
// Hex form plus its terminating zero: the size a caller's hex buffer needs.
constexpr size_t kMd5HexBufferChars = 2 * kMd5DigestBytes + 1;
// HMAC block size of MD5 (RFC 2104 "B").
constexpr size_t kMd5BlockBytes = 64;

// One running digest. Owns its EVP_MD_CTX (freed by the destructor); movable,
// not copyable. MD5Final wipes it; MD5Init starts it again. A context that
// was never started (or was finished) starts itself on the next MD5Update or
// MD5Final, so a forgotten MD5Init gives the digest of what was fed, never a
// crash.
class CMd5Context {
 public:
  CMd5Context();
  ~CMd5Context() = default;
  CMd5Context(CMd5Context&&) noexcept = default;
  CMd5Context& operator=(CMd5Context&&) noexcept = default;
  CMd5Context(const CMd5Context&) = delete;
  CMd5Context& operator=(const CMd5Context&) = delete;

 private:
  struct Free {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> m_pCtx;
  bool m_bStarted = false;
  bool m_bFailed = false;

  friend bool MD5Init(CMd5Context* context);
  friend bool MD5Update(CMd5Context* context, const void* input, size_t inputLen);
  friend bool MD5Final(BYTE digest[kMd5DigestBytes], CMd5Context* context);
};

// Starts a new digest, discarding anything fed before.
bool MD5Init(CMd5Context* context);
// Feeds inputLen bytes. A null input with a zero length is allowed.
bool MD5Update(CMd5Context* context, const void* input, size_t inputLen);
// Writes the 16-byte digest and wipes the context (it must be started again
// before it is reused). False when any step since MD5Init failed; the digest
// is then all zeros.
bool MD5Final(BYTE digest[kMd5DigestBytes], CMd5Context* context);

// The digest of one buffer in one call.
bool MD5Digest(BYTE digest[kMd5DigestBytes], const void* input, size_t inputLen);

// The digest of a zero-terminated narrow text (its bytes, without the
// terminator; null counts as empty) as 32 lowercase hex digits and a zero,
// written into hex, which must hold kMd5HexBufferChars. Returns hex.
char* MD5HexDigest(char hex[kMd5HexBufferChars], const char* text);

// HMAC-MD5 of data under key (a key longer than 64 bytes is replaced by its
// MD5 first), written into hex like MD5HexDigest. False (and hex empty) when
// the digest could not be computed. The padded key copies are wiped, since
// the key is a password.
bool HmacMd5Hex(char hex[kMd5HexBufferChars], const void* key, size_t keyLen, const void* data, size_t dataLen);

// The same two results as text, for callers holding bytes in a string.
CStringA MD5HexDigest(std::string_view bytes);
CStringA HmacMd5Hex(std::string_view key, std::string_view data);
