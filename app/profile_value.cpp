/*
 * Binds one stored value to a program variable and moves it between that variable and the key
 * store. Set() records where the value lives, the variable and the default; the read and write
 * calls then build the key path and go through Store(). Bound variables are not owned and must
 * outlive the object.
 */
#include "app/profile_value.h"

#include "platform/keystore.h"

const wchar_t* const kProfileKeyPath = L"Software\\Brindle Software Studio\\Quillon";

CProfileValue::CProfileValue(int* boundInt, LPCTSTR section, LPCTSTR key, int defaultInt, CKeyStore* store)
    : m_pStore(store) {
  Set(section, key, boundInt, nullptr, defaultInt, nullptr);
}

CProfileValue::CProfileValue(CString* boundString, LPCTSTR section, LPCTSTR key, LPCTSTR defaultString,
                             CKeyStore* store)
    : m_pStore(store) {
  Set(section, key, nullptr, boundString, 0, defaultString);
}

void CProfileValue::Set(LPCTSTR section, LPCTSTR key, int* boundInt, CString* boundString, int defaultInt,
                        LPCTSTR defaultString) {
  m_strSection = section;
  m_strKey = key;
  m_pInt = boundInt;
  m_pString = boundString;
  m_nDefault = defaultInt;
  // A null default becomes an empty string, as the int constructor passes it.
  m_strDefault = defaultString ? CString(defaultString) : CString();
  m_bUseDefault = TRUE;
}

CKeyStore& CProfileValue::Store() const { return m_pStore ? *m_pStore : GetUserKeyStore(); }

CString CProfileValue::GetKeyPath() const { return CString(kProfileKeyPath) + L"\\" + m_strSection; }

// InitInstance() reads Info\Version with sentinel -1: a stored 0xFFFFFFFF casts to -1, counts as
// absent and yields the default 0.
BOOL CProfileValue::ReadInt(int* target, int sentinel) {
  int* out = target ? target : m_pInt;
  DWORD value = 0;
  const CString path = GetKeyPath();
  const bool found = Store().ReadDword(path, m_strKey, value) && static_cast<int>(value) != sentinel;
  if (!found) {
    m_bAbsent = TRUE;
    if (!m_bUseDefault) return FALSE;
    if (out) *out = m_nDefault;
    return TRUE;
  }
  m_bAbsent = FALSE;
  if (out) *out = static_cast<int>(value);
  return TRUE;
}

// A null sentinel matches nothing, so a stored empty string then counts as found.
BOOL CProfileValue::ReadString(CString* target, LPCTSTR sentinel) {
  CString* out = target ? target : m_pString;
  CString value;
  const CString path = GetKeyPath();
  const bool found = Store().ReadString(path, m_strKey, value) && !(sentinel && value == sentinel);
  if (!found) {
    m_bAbsent = TRUE;
    if (!m_bUseDefault) return FALSE;
    if (out) *out = m_strDefault;
    return TRUE;
  }
  m_bAbsent = FALSE;
  if (out) *out = value;
  return TRUE;
}

// A given source leaves the bound variable alone: InitInstance() writes the new product version
// this way while m_nStoredVersion keeps the old one. IsAbsent() still tells of the last read.
BOOL CProfileValue::WriteInt(const int* source) {
  const int* in = source ? source : m_pInt;
  if (!in) return FALSE;
  const CString path = GetKeyPath();
  // Negative numbers survive the round trip, since ReadInt() casts the DWORD back.
  return Store().WriteDword(path, m_strKey, static_cast<DWORD>(*in));
}

BOOL CProfileValue::WriteString(const CString* source) {
  const CString* in = source ? source : m_pString;
  if (!in) return FALSE;
  const CString path = GetKeyPath();
  return Store().WriteString(path, m_strKey, *in);
}
