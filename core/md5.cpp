/*
 * Computes MD5 digests and HMAC-MD5 codes through OpenSSL and writes them as lowercase hex. Data
 * goes through one context in three steps, start, feed and finish; two flags in it record whether
 * a digest is running and whether a step has failed. A failure sticks until the next start or
 * finish, so callers can run the whole sequence and combine the results. The one-call forms and
 * the HMAC are built on these steps.
 */
#include "core/md5.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>
#include <new>

namespace {

// High nibble first, so 0xAF becomes "af". The buffer needs 2 * count + 1 characters for the
// digits and the terminator.
void WriteHex(char* hex, const BYTE* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  hex[2 * count] = '\0';
}

}  // namespace

CMd5Context::CMd5Context() : m_pCtx(EVP_MD_CTX_new()) {
  if (!m_pCtx) throw std::bad_alloc();
}

bool MD5Init(CMd5Context* context) {
  if (!context || !context->m_pCtx) return false;
  context->m_bStarted = EVP_DigestInit_ex2(context->m_pCtx.get(), EVP_md5(), nullptr) == 1;
  context->m_bFailed = !context->m_bStarted;
  return context->m_bStarted;
}

bool MD5Update(CMd5Context* context, const void* input, size_t inputLen) {
  if (!context || !context->m_pCtx) return false;
  if (!context->m_bStarted && !MD5Init(context)) return false;
  // Returns before the pointer test below, which is how a null input with zero length passes.
  if (inputLen == 0) return !context->m_bFailed;
  if (!input || EVP_DigestUpdate(context->m_pCtx.get(), input, inputLen) != 1) context->m_bFailed = true;
  return !context->m_bFailed;
}

bool MD5Final(BYTE digest[kMd5DigestBytes], CMd5Context* context) {
  // Cleared before any test, so the early returns leave zeros in the digest.
  std::memset(digest, 0, kMd5DigestBytes);
  if (!context || !context->m_pCtx) return false;
  if (!context->m_bStarted && !MD5Init(context)) return false;
  bool ok = !context->m_bFailed;
  if (ok) {
    unsigned int written = 0;
    ok = EVP_DigestFinal_ex(context->m_pCtx.get(), digest, &written) == 1 && written == kMd5DigestBytes;
    if (!ok) std::memset(digest, 0, kMd5DigestBytes);
  }
  // Reset frees (and OpenSSL cleanses) the running state, so nothing of the
  // fed text stays behind in the context.
  EVP_MD_CTX_reset(context->m_pCtx.get());
  context->m_bStarted = false;
  context->m_bFailed = false;
  return ok;
}

bool MD5Digest(BYTE digest[kMd5DigestBytes], const void* input, size_t inputLen) {
  CMd5Context context;
  bool ok = MD5Init(&context);
  // The call stands left of && so that it runs even after a failure; MD5Final below must run in
  // any case to fill the digest.
  ok = MD5Update(&context, input, inputLen) && ok;
  return MD5Final(digest, &context) && ok;
}

char* MD5HexDigest(char hex[kMd5HexBufferChars], const char* text) {
  BYTE digest[kMd5DigestBytes];
  if (MD5Digest(digest, text, text ? std::strlen(text) : 0)) {
    WriteHex(hex, digest, kMd5DigestBytes);
  } else {
    hex[0] = '\0';
  }
  return hex;
}

bool HmacMd5Hex(char hex[kMd5HexBufferChars], const void* key, size_t keyLen, const void* data, size_t dataLen) {
  hex[0] = '\0';
  if ((!key && keyLen) || (!data && dataLen)) return false;

  std::array<BYTE, kMd5BlockBytes> block{};
  // A 100-byte key becomes its 16 digest bytes and 48 zeros; a 10-byte key keeps its bytes,
  // followed by 54 zeros.
  if (keyLen > kMd5BlockBytes) {
    if (!MD5Digest(block.data(), key, keyLen)) return false;
  } else if (keyLen) {
    std::memcpy(block.data(), key, keyLen);
  }

  std::array<BYTE, kMd5BlockBytes> pad{};
  BYTE inner[kMd5DigestBytes];
  BYTE outer[kMd5DigestBytes];
  bool ok = true;
  {
    // The pads are fed to the running digest instead of being joined with the
    // data into one buffer: same bytes, no copy of a possibly large challenge.
    CMd5Context context;
    for (size_t i = 0; i < kMd5BlockBytes; ++i) pad[i] = static_cast<BYTE>(block[i] ^ 0x36);
    ok = MD5Init(&context) && ok;
    ok = MD5Update(&context, pad.data(), pad.size()) && ok;
    ok = MD5Update(&context, data, dataLen) && ok;
    ok = MD5Final(inner, &context) && ok;

    // The outer pass hashes the key block xor 0x5C, then the inner digest. pad is rebuilt from
    // block, which still holds the plain key.
    for (size_t i = 0; i < kMd5BlockBytes; ++i) pad[i] = static_cast<BYTE>(block[i] ^ 0x5C);
    ok = MD5Init(&context) && ok;
    ok = MD5Update(&context, pad.data(), pad.size()) && ok;
    ok = MD5Update(&context, inner, sizeof inner) && ok;
    ok = MD5Final(outer, &context) && ok;
  }
  OPENSSL_cleanse(block.data(), block.size());
  OPENSSL_cleanse(pad.data(), pad.size());
  OPENSSL_cleanse(inner, sizeof inner);
  if (ok) WriteHex(hex, outer, kMd5DigestBytes);
  return ok;
}

CStringA MD5HexDigest(std::string_view bytes) {
  BYTE digest[kMd5DigestBytes];
  char hex[kMd5HexBufferChars];
  if (!MD5Digest(digest, bytes.data(), bytes.size())) return CStringA();
  WriteHex(hex, digest, kMd5DigestBytes);
  return CStringA(hex);
}

CStringA HmacMd5Hex(std::string_view key, std::string_view data) {
  char hex[kMd5HexBufferChars];
  // The result can be ignored: on failure hex is already an empty string.
  HmacMd5Hex(hex, key.data(), key.size(), data.data(), data.size());
  return CStringA(hex);
}
