#include "platform/secret_store.h"

#include "platform/keystore.h"

CPassPhraseStore::CPassPhraseStore(CKeyStore& file, const CString& keyPath, const CString& valueName,
                                   ISecretStore* secrets)
    : m_file(file), m_keyPath(keyPath), m_valueName(valueName), m_pSecrets(secrets) {}

bool CPassPhraseStore::SecretsAvailable() { return m_pSecrets && m_pSecrets->IsAvailable(); }

bool CPassPhraseStore::FileHasValue() {
  return m_file.GetValueType(m_keyPath, m_valueName) != CKeyStore::ValueType::None;
}

CPassPhraseStore::EWhere CPassPhraseStore::Read(CString& phrase, bool* moved) {
  phrase.Empty();
  if (moved) *moved = false;
  CString inFile;
  const bool fileHasPhrase = m_file.ReadString(m_keyPath, m_valueName, inFile) && !inFile.IsEmpty();
  if (SecretsAvailable()) {
    if (fileHasPhrase) {
      // The file's phrase was written while no secret store answered, so it
      // is the newer one: it takes the store's place, and leaves the file
      // only once the store holds it.
      if (m_pSecrets->Store(inFile)) {
        m_file.DeleteValue(m_keyPath, m_valueName);
        if (moved) *moved = true;
        phrase = inFile;
        return m_last = EWhere::SecretStore;
      }
      phrase = inFile;
      return m_last = EWhere::File;
    }
    // An empty value of an older version says no more than a missing one.
    if (FileHasValue()) m_file.DeleteValue(m_keyPath, m_valueName);
    CString stored;
    switch (m_pSecrets->Lookup(stored)) {
      case ESecretLookup::Found:
        phrase = stored;
        return m_last = phrase.IsEmpty() ? EWhere::None : EWhere::SecretStore;
      case ESecretLookup::NotFound:
        return m_last = EWhere::None;
      case ESecretLookup::Failed:
        return m_last = EWhere::Unreadable;
    }
  }
  if (fileHasPhrase) {
    phrase = inFile;
    return m_last = EWhere::File;
  }
  return m_last = EWhere::None;
}

BOOL CPassPhraseStore::Write(const CString& phrase, EWhere* where) {
  const bool secrets = SecretsAvailable();
  if (phrase.IsEmpty()) {
    bool ok = true;
    if (secrets && !m_pSecrets->Clear()) ok = false;
    if (FileHasValue() && !m_file.DeleteValue(m_keyPath, m_valueName)) ok = false;
    m_last = EWhere::None;
    if (where) *where = m_last;
    return ok ? TRUE : FALSE;
  }
  if (secrets && m_pSecrets->Store(phrase)) {
    // An older phrase left in the file would move over this one at the next
    // start.
    if (!FileHasValue() || m_file.DeleteValue(m_keyPath, m_valueName)) {
      m_last = EWhere::SecretStore;
      if (where) *where = m_last;
      return TRUE;
    }
  }
  const BOOL ok = m_file.WriteString(m_keyPath, m_valueName, phrase);
  m_last = ok ? EWhere::File : EWhere::Unreadable;
  if (where) *where = m_last;
  return ok;
}

const char* PassPhraseWhereName(CPassPhraseStore::EWhere where) {
  switch (where) {
    case CPassPhraseStore::EWhere::None:
      return "none";
    case CPassPhraseStore::EWhere::SecretStore:
      return "secret store";
    case CPassPhraseStore::EWhere::File:
      return "file";
    case CPassPhraseStore::EWhere::Unreadable:
      break;
  }
  return "unreadable";
}
