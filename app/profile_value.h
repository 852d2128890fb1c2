// CProfileValue: one value of the per-user profile (the key store's
// "Software\<maker>\<product>\<section>" key), with a default and an absent
// flag: Info\Version (the program data version of the last start) and
// Info\SavePassword (the user's pass phrase).
//
// GUI thread (the store itself is thread-safe).
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CKeyStore;

// The profile's root key.
extern const wchar_t* const kProfileKeyPath;

class CProfileValue : public CObject {
 public:
  // store: not owned, must outlive the value (the user's store by default).
  CProfileValue(int* boundInt, LPCTSTR section, LPCTSTR key, int defaultInt, CKeyStore* store = nullptr);
  CProfileValue(CString* boundString, LPCTSTR section, LPCTSTR key, LPCTSTR defaultString,
                CKeyStore* store = nullptr);

  void Set(LPCTSTR section, LPCTSTR key, int* boundInt, CString* boundString, int defaultInt,
           LPCTSTR defaultString);

  // Reads the value into target (the bound variable when null). A missing
  // value, or one equal to the sentinel, is absent: the absent flag is set
  // and the default taken (with the use-default flag; without it FALSE and
  // nothing stored).
  BOOL ReadInt(int* target, int sentinel);
  BOOL ReadString(CString* target, LPCTSTR sentinel);
  // Write source (the bound variable when null). FALSE when the store
  // cannot be written.
  BOOL WriteInt(const int* source = nullptr);
  BOOL WriteString(const CString* source = nullptr);

  BOOL IsAbsent() const { return m_bAbsent; }
  CString GetKeyPath() const;

 private:
  CKeyStore& Store() const;

  CKeyStore* m_pStore;
  CString m_strSection;
  CString m_strKey;
  int* m_pInt = nullptr;
  CString* m_pString = nullptr;
  int m_nDefault = 0;
  CString m_strDefault;
  BOOL m_bUseDefault = TRUE;
  BOOL m_bAbsent = FALSE;
};
