// CLibsecretStore: the pass phrase in the desktop's secret store (the
// Secret Service of GNOME Keyring or KWallet) through libsecret, with a
// schema of the program's own ("org.quillon.PassPhrase").
//
// Every call runs on a worker thread of its own and is waited for at most
// the time limit (a locked keyring's prompt or a stuck service never holds
// the GUI thread longer): past it the call is cancelled, left to end by
// itself, and the store counts as absent for the rest of the run. A
// session without a session bus (DBUS_SESSION_BUS_ADDRESS unset and no
// $XDG_RUNTIME_DIR/bus) has none, learnt without touching the bus, and so
// does a bus where nothing owns or can start "org.freedesktop.secrets".
// The session bus connection is kept when the bus goes away (GLib would
// otherwise end the process). Never logs the phrase. Any thread; calls are
// one at a time.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/secret_store.h"

class CLibsecretStore : public ISecretStore {
 public:
  explicit CLibsecretStore(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  bool IsAvailable() override;
  ESecretLookup Lookup(CString& phrase) override;
  bool Store(const CString& phrase) override;
  bool Clear() override;
  const char* Name() const override { return "libsecret"; }

  // Whether this process can reach a session bus at all (its address set,
  // or $XDG_RUNTIME_DIR/bus there); no bus is touched.
  static bool HasSessionBusAddress();

 private:
  enum class EState { Unknown, Available, Absent };
  // The service went away or timed out: no more calls this run.
  void GiveUp(const char* why);

  std::chrono::milliseconds m_limit;
  std::mutex m_mutex;
  EState m_state = EState::Unknown;
};
