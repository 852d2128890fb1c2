// A scripted dial-up port for the tests: a phonebook, active connections,
// dials that fail at once or wait for the test to notify, and links that
// take a number of status polls to go away after a hang-up.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "access/dialup_port.h"

// The methods that use the fields take the mutex, since the port may be called from several
// threads. A test that changes a field while another thread is using the port has to lock it too.
class FakeDialupPort : public IDialupPort {
 public:
  bool IsAvailable() const override { return true; }

  DWORD GetEntryDialParams(RasDialParams& params) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const CString& n : entries) {
      if (n == params.entryName) {
        // The user name is all that is filled in; the other fields stay as the caller set them.
        params.userName = L"dialer";
        return kRasSuccess;
      }
    }
    return kRasErrorEntryNotFound;
  }

  DWORD Dial(const RasDialParams& params, RasDialNotifier n, HRASCONN* connection) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before the error check, so failed dials are counted as well. A failed dial keeps
    // the notifier and last handle of an earlier successful one.
    dialledParams.push_back(params);
    if (dialError != kRasSuccess) {
      *connection = nullptr;
      return dialError;
    }
    notifier = std::move(n);
    *connection = reinterpret_cast<HRASCONN>(nextHandle++);
    alive[*connection] = true;
    lastHandle = *connection;
    return kRasSuccess;
  }

  DWORD HangUp(HRASCONN connection) override {
    std::lock_guard<std::mutex> lock(mutex);
    hangUps.push_back(connection);
    // Hanging up merely starts a countdown that GetConnectStatus runs off. With pollsAfterHangUp
    // at 2, two polls still succeed and the third marks the link dead and returns the
    // invalid-handle error. Without an entry here a link stays up until Drop.
    if (alive.count(connection)) pollsBeforeGone[connection] = pollsAfterHangUp;
    return kRasSuccess;
  }

  DWORD GetConnectStatus(HRASCONN connection, RASCONNSTATE* state) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Counted ahead of the checks, so failing polls are included.
    ++statusCalls;
    if (statusError != kRasSuccess) return statusError;
    auto it = alive.find(connection);
    if (it == alive.end() || !it->second) return kRasErrorInvalidHandle;
    auto p = pollsBeforeGone.find(connection);
    if (p != pollsBeforeGone.end()) {
      if (p->second == 0) {
        it->second = false;
        return kRasErrorInvalidHandle;
      }
      if (p->second > 0) --p->second;  // a negative count never ends
    }
    *state = connectionState;
    return kRasSuccess;
  }

  DWORD EnumEntries(std::vector<CString>& names) override {
    std::lock_guard<std::mutex> lock(mutex);
    // One error field serves both enumerations; on failure the caller's list is left untouched.
    if (enumError != kRasSuccess) return enumError;
    names = entries;
    return kRasSuccess;
  }

  DWORD EnumConnections(std::vector<RasConnectionInfo>& list) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (enumError != kRasSuccess) return enumError;
    list = connections;
    return kRasSuccess;
  }

  DWORD GetErrorString(DWORD error, CString& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = errorTexts.find(error);
    if (it == errorTexts.end()) return kRasErrorNotImplemented;
    text = it->second;
    return kRasSuccess;
  }

  DWORD DeleteEntry(const CString&) override { return kRasErrorNotImplemented; }

  // Calls the kept notifier as the service's thread would.
  void Notify(RASCONNSTATE state, DWORD error) {
    RasDialNotifier n;
    HRASCONN h;
    {
      // The notifier is copied under the lock and called without it. It may call back into the
      // port, whose methods take the same non-recursive mutex and would otherwise deadlock. Before
      // the first successful dial there is none, and nothing happens.
      std::lock_guard<std::mutex> lock(mutex);
      n = notifier;
      h = lastHandle;
    }
    if (n) n(h, state, error);
  }
  // Ends a link without a hang-up. No notification is sent; the next status poll finds out.
  void Drop(HRASCONN connection) {
    std::lock_guard<std::mutex> lock(mutex);
    alive[connection] = false;
  }

  std::mutex mutex;
  std::vector<CString> entries;
  std::vector<RasConnectionInfo> connections;
  std::map<DWORD, CString> errorTexts;
  DWORD enumError = kRasSuccess;
  DWORD dialError = kRasSuccess;
  DWORD statusError = kRasSuccess;
  RASCONNSTATE connectionState = RASCS_Connected;
  // Status polls that still see the link after a hang-up; -1: forever.
  int pollsAfterHangUp = 0;

  RasDialNotifier notifier;
  HRASCONN lastHandle = nullptr;
  // Starts above zero, so a successful dial never yields a null handle.
  uintptr_t nextHandle = 0x100;
  std::map<HRASCONN, bool> alive;
  std::map<HRASCONN, int> pollsBeforeGone;
  std::vector<HRASCONN> hangUps;
  std::vector<RasDialParams> dialledParams;
  int statusCalls = 0;
};

// Installs a port for the scope of a test.
class ScopedDialupPort {
 public:
  // Relies on SetDialupPort returning the port it replaces. Nested scopes restore correctly
  // because local objects are destroyed in reverse order.
  explicit ScopedDialupPort(IDialupPort* port) : m_previous(SetDialupPort(port)) {}
  ~ScopedDialupPort() { SetDialupPort(m_previous); }
  ScopedDialupPort(const ScopedDialupPort&) = delete;
  ScopedDialupPort& operator=(const ScopedDialupPort&) = delete;

 private:
  IDialupPort* m_previous;
};
