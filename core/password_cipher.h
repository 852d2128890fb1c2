// The stored form of account passwords: AES-128-CBC cipher text written as
// lowercase hex, so that no password reaches the settings file in clear.
//
// Key: the first 16 bytes (code page 932) of the caller's key text, the
// user's pass phrase; with no pass phrase, the fallback key text from the
// per-user key store (default "amber kettle.", the text every stored
// password was written with before it became a setting). IV: the built-in
// text "velvet harbor". Both zero-padded to 16 bytes.
//
// Clear text is padded before encryption: a 0 byte, then p-1 bytes of value
// p-1, where p = 16 - (length mod 16); decryption keeps the bytes before the
// first 0. Thread-safe: every call builds its key, IV and CBC state on its
// own stack (the GUI thread and the save thread both call it); the object
// holds no state.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

constexpr size_t kCipherBlockBytes = 16;

// Where the fallback key text lives in the per-user key store.
inline constexpr const wchar_t* kCipherKeyStorePath = L"Software\\Quillon\\Quillon";
inline constexpr const wchar_t* kCipherKeyTextValue = L"CipherKeyText";
// Its default; changing it would make every stored password unreadable.
inline constexpr const wchar_t* kDefaultCipherKeyText = L"amber kettle.";

// The fallback key text: the key store's "CipherKeyText" value under
// kCipherKeyStorePath, or kDefaultCipherKeyText when it is unset or empty.
// Reads the store on every call; any thread.
CString GetFallbackCipherKeyText();

class CPasswordCipher : public CObject {
 public:
  CPasswordCipher() = default;

  // Key and IV of one call. Wiped when it goes out of scope.
  struct CKeyBlock {
    BYTE key[kCipherBlockBytes];
    BYTE iv[kCipherBlockBytes];
    CKeyBlock();
    ~CKeyBlock();
    CKeyBlock(const CKeyBlock&) = delete;
    CKeyBlock& operator=(const CKeyBlock&) = delete;
  };

  // Hex cipher text (a multiple of 32 characters) of clearText under
  // keyText; a null or empty keyText means the fallback key text. Empty only
  // when the cipher library fails.
  CString Encrypt(LPCTSTR clearText, LPCTSTR keyText = nullptr) const;

  // Clear text of hex cipher text made by Encrypt with the same key text.
  // Empty when the input is not cipher text: empty, a character other than
  // 0-9 and a-f (upper-case digits included), or a length that is not a
  // multiple of 32. The format carries no check value, so a wrong key text
  // gives garbage; *pbWellFormed (when given) tells whether the bytes after
  // the clear text are exactly Encrypt's padding, which a wrong key almost
  // never produces. It is FALSE for input that is not cipher text.
  CString Decrypt(LPCTSTR cipherText, LPCTSTR keyText = nullptr, BOOL* pbWellFormed = nullptr) const;

  // Fills out with the key and IV for keyText as described above.
  static void SetKey(LPCTSTR keyText, CKeyBlock& out);
};
