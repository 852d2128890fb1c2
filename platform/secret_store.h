// The user's pass phrase (the key text of the stored account passwords) and
// where it is kept.
//
// ISecretStore is the port of the desktop's secret store: the Secret Service
// of GNOME Keyring or KWallet, reached through libsecret by the program
// (program/libsecret_store.*); the layers below see only this port. A
// session without one has CNoSecretStore.
//
// CPassPhraseStore keeps the phrase in the secret store where the session
// has one, and in the per-user key store's file (mode 0600) only where it
// has none. A phrase found in the file while a secret store answers moves
// there, and leaves the file only once the store has confirmed it. Neither
// class logs or prints the phrase.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CKeyStore;

enum class ESecretLookup {
  Found,     // the phrase is stored
  NotFound,  // the store answered: none is stored
  Failed     // the store did not answer (no service, locked, timed out)
};

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // A secret service answers in this session. Quick where there is no
  // session bus; the first call may take up to the store's time limit, later
  // calls answer from what was learnt.
  virtual bool IsAvailable() = 0;
  // The stored phrase into phrase (unchanged unless Found).
  virtual ESecretLookup Lookup(CString& phrase) = 0;
  // Stores phrase (non-empty) in place of the stored one; true once the
  // service confirmed it.
  virtual bool Store(const CString& phrase) = 0;
  // Removes the stored phrase; true when none is left (none was there
  // counts).
  virtual bool Clear() = 0;
  // For the log: which store this is.
  virtual const char* Name() const = 0;
};

// No secret store: the phrase lives in the key store's file.
class CNoSecretStore : public ISecretStore {
 public:
  bool IsAvailable() override { return false; }
  ESecretLookup Lookup(CString&) override { return ESecretLookup::Failed; }
  bool Store(const CString&) override { return false; }
  bool Clear() override { return false; }
  const char* Name() const override { return "none"; }
};

class CPassPhraseStore {
 public:
  // Where the phrase was found (or, for Write, where it went).
  enum class EWhere {
    None,         // no phrase is set
    SecretStore,  // in the secret store
    File,         // in the key store's file
    Unreadable    // the secret store did not answer and the file holds none:
                  // a phrase may be set, but it cannot be read now
  };

  // file: the key store whose value valueName under keyPath holds the phrase
  // where there is no secret store (and held it before there was one).
  // secrets: null for none. Neither is owned; both must outlive the object.
  CPassPhraseStore(CKeyStore& file, const CString& keyPath, const CString& valueName, ISecretStore* secrets);
  CPassPhraseStore(const CPassPhraseStore&) = delete;
  CPassPhraseStore& operator=(const CPassPhraseStore&) = delete;

  // Reads the phrase into phrase (empty unless found). A phrase in the file
  // while the secret store answers is stored there, then removed from the
  // file; when the store does not take it, it is read from the file and
  // stays there. *moved (when given) tells whether it moved.
  EWhere Read(CString& phrase, bool* moved = nullptr);

  // Keeps phrase: in the secret store when one answers (the file's copy is
  // then removed), else in the file. An empty phrase removes it from both.
  // FALSE when it could not be kept (where says where it went otherwise).
  BOOL Write(const CString& phrase, EWhere* where = nullptr);

  // Where the last Read found the phrase, or the last Write put it.
  EWhere LastWhere() const { return m_last; }

 private:
  bool SecretsAvailable();
  bool FileHasValue();

  CKeyStore& m_file;
  CString m_keyPath;
  CString m_valueName;
  ISecretStore* m_pSecrets;
  EWhere m_last = EWhere::None;
};

// For the log: "none", "secret store", "file", "unreadable".
const char* PassPhraseWhereName(CPassPhraseStore::EWhere where);
