/*
 * Turns passwords into lowercase hex of AES-128-CBC cipher text and back. Both directions build a
 * key block from the key text, or from the fallback text in the user's key store, and send whole
 * blocks through one shared cipher routine. Encryption adds the padding before that run;
 * decryption cuts the text at the first zero byte after it and can check the padding. Failures
 * come back as an empty string, and the working copies of clear text and keys are overwritten
 * after use.
 */
#include "core/password_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "platform/keystore.h"

namespace {

// Not a secret: the CBC starting block, fixed by the stored format.
constexpr char kIvText[] = "velvet harbor";

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A byte buffer that forgets its contents when it goes: it holds clear
// passwords.
class CWipedBytes {
 public:
  explicit CWipedBytes(size_t n) : m_bytes(n) {}
  ~CWipedBytes() { Wipe(m_bytes.data(), m_bytes.size()); }
  CWipedBytes(const CWipedBytes&) = delete;
  CWipedBytes& operator=(const CWipedBytes&) = delete;
  BYTE* data() { return m_bytes.data(); }
  const BYTE* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  BYTE& operator[](size_t i) { return m_bytes[i]; }
  static void Wipe(void* p, size_t n) {
    if (n) OPENSSL_cleanse(p, n);
  }

 private:
  std::vector<BYTE> m_bytes;
};

// Overwrites the characters in place and keeps the length, so the string no longer holds usable
// text afterwards.
void WipeString(CStringA& s) { CWipedBytes::Wipe(s.str().data(), s.str().size()); }
void WipeString(CString& s) { CWipedBytes::Wipe(s.str().data(), s.str().size() * sizeof(wchar_t)); }

// Runs AES-128-CBC over whole blocks. The stored format pads by its own rule,
// so the library's padding stays off.
bool RunCbc(bool encrypt, const CPasswordCipher::CKeyBlock& kb, const BYTE* in, size_t n, BYTE* out) {
  // EVP_CipherUpdate takes its length as an int, hence the upper bound. With the library's padding
  // off, a partial block could not be finished.
  if (n % kCipherBlockBytes != 0 || n > static_cast<size_t>(INT32_MAX)) return false;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex2(ctx.get(), EVP_aes_128_cbc(), kb.key, kb.iv, encrypt ? 1 : 0, nullptr) != 1) return false;
  if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return false;
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(n)) != 1) return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1) return false;
  return static_cast<size_t>(written) + static_cast<size_t>(tail) == n;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;  // upper-case digits too: the stored form is lower case only
}

}  // namespace

CString GetFallbackCipherKeyText() {
  CString text;
  if (!GetUserKeyStore().ReadString(kCipherKeyStorePath, kCipherKeyTextValue, text) || text.IsEmpty()) {
    return CString(kDefaultCipherKeyText);
  }
  return text;
}

CPasswordCipher::CKeyBlock::CKeyBlock() {
  std::memset(key, 0, sizeof key);
  std::memset(iv, 0, sizeof iv);
}

CPasswordCipher::CKeyBlock::~CKeyBlock() {
  CWipedBytes::Wipe(key, sizeof key);
  CWipedBytes::Wipe(iv, sizeof iv);
}

void CPasswordCipher::SetKey(LPCTSTR keyText, CKeyBlock& out) {
  // The callers pass no key text when the user has set no pass phrase; an
  // empty one is taken the same way rather than as an all-zero key.
  CString fallback;
  if (!keyText || !*keyText) {
    fallback = GetFallbackCipherKeyText();
    // keyText now points into fallback, which must stay alive and unwiped until the conversion
    // below is done.
    keyText = fallback;
  }
  CStringA narrow(keyText);
  std::memset(out.key, 0, sizeof out.key);
  // At most 16 bytes are used: pass phrases that agree in their first 16 bytes give the same key,
  // and shorter ones keep the zeros set above.
  std::memcpy(out.key, narrow.GetString(), std::min(sizeof out.key, static_cast<size_t>(narrow.GetLength())));
  std::memset(out.iv, 0, sizeof out.iv);
  // The 13 characters are copied without their terminator; the last three bytes stay zero.
  std::memcpy(out.iv, kIvText, sizeof kIvText - 1);
  WipeString(narrow);
  WipeString(fallback);
}

CString CPasswordCipher::Encrypt(LPCTSTR clearText, LPCTSTR keyText) const {
  CStringA narrow(clearText ? clearText : L"");
  const size_t length = static_cast<size_t>(narrow.GetLength());
  // pad runs from 1 to 16, so there is room for the zero byte even after a full block. Length 5
  // gives pad 11: the zero, then ten bytes of value 10. Length 16 gives pad 16, a whole extra
  // block.
  const size_t pad = kCipherBlockBytes - length % kCipherBlockBytes;
  CWipedBytes padded(length + pad);
  if (length) std::memcpy(padded.data(), narrow.GetString(), length);
  WipeString(narrow);
  padded[length] = 0;
  for (size_t i = length + 1; i < padded.size(); ++i) padded[i] = static_cast<BYTE>(pad - 1);

  CKeyBlock kb;
  SetKey(keyText, kb);
  std::vector<BYTE> cipher(padded.size());
  // Even an empty password fills one block, 32 hex digits, so an empty result cannot be mistaken
  // for cipher text.
  if (!RunCbc(true, kb, padded.data(), padded.size(), cipher.data())) return CString();

  static const wchar_t kDigits[] = L"0123456789abcdef";
  CString hex;
  hex.Preallocate(static_cast<int>(cipher.size() * 2));
  for (BYTE b : cipher) {
    hex.AppendChar(kDigits[b >> 4]);
    hex.AppendChar(kDigits[b & 0x0F]);
  }
  return hex;
}

CString CPasswordCipher::Decrypt(LPCTSTR cipherText, LPCTSTR keyText, BOOL* pbWellFormed) const {
  // Set first, so that the early returns below all report FALSE.
  if (pbWellFormed) *pbWellFormed = FALSE;
  const size_t hexLength = cipherText ? std::wcslen(cipherText) : 0;
  if (hexLength == 0 || hexLength % (2 * kCipherBlockBytes) != 0) return CString();
  std::vector<BYTE> cipher(hexLength / 2);
  for (size_t i = 0; i < cipher.size(); ++i) {
    const int high = HexValue(cipherText[2 * i]);
    const int low = HexValue(cipherText[2 * i + 1]);
    if (high < 0 || low < 0) return CString();
    cipher[i] = static_cast<BYTE>(high << 4 | low);
  }

  CKeyBlock kb;
  SetKey(keyText, kb);
  CWipedBytes clear(cipher.size());
  if (!RunCbc(false, kb, cipher.data(), cipher.size(), clear.data())) return CString();

  // Without a zero byte the whole buffer counts as text, and the padding test below fails.
  const BYTE* end = static_cast<const BYTE*>(std::memchr(clear.data(), 0, clear.size()));
  const size_t length = end ? static_cast<size_t>(end - clear.data()) : clear.size();
  if (pbWellFormed) {
    // Recomputes the padding Encrypt would have added. Five bytes of text in a 16-byte buffer fit,
    // as 5 + 11 = 16; in a 32-byte buffer they do not, whatever follows the zero.
    const size_t pad = kCipherBlockBytes - length % kCipherBlockBytes;
    bool ok = end && length + pad == clear.size();
    for (size_t i = length + 1; ok && i < clear.size(); ++i) ok = clear[i] == pad - 1;
    *pbWellFormed = ok ? TRUE : FALSE;
  }
  CStringA narrow(reinterpret_cast<const char*>(clear.data()), static_cast<int>(length));
  CString result(narrow);
  WipeString(narrow);
  return result;
}
