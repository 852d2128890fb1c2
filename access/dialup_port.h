// The dial-up port: what CRasDialer and CRasEntryArray ask of the system's
// remote-access service (phonebook entries, dialling with progress
// notifications, connection status, hang-up).
//
// Two implementations exist. The default one reports the service missing,
// as the /NORAS switch does: every call fails and the main window never
// dials or senses. Where NetworkManager's command-line client is installed,
// LoadRasLibraries installs the second one, which maps phonebook entries to
// NetworkManager's dial-up-like connection profiles (mobile broadband,
// PPPoE, DSL, Bluetooth, VPN, WireGuard): dialling activates a profile,
// hanging up deactivates it, and an activated profile that goes away is
// reported as a dropped link. nmcli is always run with an argument vector,
// never through a shell. Tests install a fake port with SetDialupPort.
//
// Ports are called from the GUI thread; their notifications arrive on a
// thread of the port's own. Every call of the installed port is
// thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// An opaque connection handle; null for none.
struct HRASCONN__;
using HRASCONN = HRASCONN__*;

// The states of a connection while it is dialled, as the service numbers
// them.
using RASCONNSTATE = int;
constexpr RASCONNSTATE RASCS_OpenPort = 0;
constexpr RASCONNSTATE RASCS_PortOpened = 1;
constexpr RASCONNSTATE RASCS_ConnectDevice = 2;
constexpr RASCONNSTATE RASCS_DeviceConnected = 3;
constexpr RASCONNSTATE RASCS_AllDevicesConnected = 4;
constexpr RASCONNSTATE RASCS_Authenticate = 5;
constexpr RASCONNSTATE RASCS_AuthNotify = 6;
constexpr RASCONNSTATE RASCS_PasswordExpired = 0x1003;
constexpr RASCONNSTATE RASCS_Connected = 0x2000;
constexpr RASCONNSTATE RASCS_Disconnected = 0x2001;

// Error codes of the port calls (0 is success).
constexpr DWORD kRasSuccess = 0;
constexpr DWORD kRasErrorInvalidHandle = 6;        // the connection is gone
constexpr DWORD kRasErrorNotImplemented = 120;     // no remote-access service
constexpr DWORD kRasErrorBufferTooSmall = 603;
constexpr DWORD kRasErrorCannotOpenPhonebook = 621;
constexpr DWORD kRasErrorEntryNotFound = 623;
// Failures of NetworkManager's client: this bit plus nmcli's exit status
// (the bit marks codes that are the application's own).
constexpr DWORD kRasErrorNmcliBase = 0x20000000;

// What dialling an entry needs. The port keeps any secret itself: no
// password passes through here.
struct RasDialParams {
  CString entryName;
  CString phoneNumber;
  CString callbackNumber;
  CString domain;
  CString userName;
};

struct RasConnectionInfo {
  HRASCONN handle = nullptr;
  CString entryName;
};

// Progress of a dial: the connection, the state reached and the error (0
// for none). Called on the port's thread.
using RasDialNotifier = std::function<void(HRASCONN connection, RASCONNSTATE state, DWORD error)>;

class IDialupPort {
 public:
  virtual ~IDialupPort() = default;

  // The service is there (LoadRasLibraries' answer).
  virtual bool IsAvailable() const = 0;
  // Fills the entry's stored dial parameters; fails for an unknown entry.
  virtual DWORD GetEntryDialParams(RasDialParams& params) = 0;
  // Starts dialling; *connection gets the handle at once, the outcome
  // arrives through notifier (which the port keeps until the connection
  // ends or the port goes).
  virtual DWORD Dial(const RasDialParams& params, RasDialNotifier notifier, HRASCONN* connection) = 0;
  virtual DWORD HangUp(HRASCONN connection) = 0;
  // kRasErrorInvalidHandle once the connection is gone.
  virtual DWORD GetConnectStatus(HRASCONN connection, RASCONNSTATE* state) = 0;
  // The phonebook entries, in the phonebook's order.
  virtual DWORD EnumEntries(std::vector<CString>& names) = 0;
  // The active connections, in the service's order.
  virtual DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) = 0;
  // The service's own text for an error; non-zero when it has none.
  virtual DWORD GetErrorString(DWORD error, CString& text) = 0;
  // Removes an entry from the phonebook (the dial-up settings page).
  virtual DWORD DeleteEntry(const CString& name) = 0;
  // The service has its own dialog to create and edit entries.
  virtual bool HasEntryDialog() const { return false; }
};

// The port that says the service is missing.
class CNoDialupPort : public IDialupPort {
 public:
  bool IsAvailable() const override { return false; }
  DWORD GetEntryDialParams(RasDialParams&) override { return kRasErrorNotImplemented; }
  DWORD Dial(const RasDialParams&, RasDialNotifier, HRASCONN* connection) override;
  DWORD HangUp(HRASCONN) override { return kRasErrorNotImplemented; }
  DWORD GetConnectStatus(HRASCONN, RASCONNSTATE*) override { return kRasErrorNotImplemented; }
  DWORD EnumEntries(std::vector<CString>&) override { return kRasErrorNotImplemented; }
  DWORD EnumConnections(std::vector<RasConnectionInfo>&) override { return kRasErrorNotImplemented; }
  DWORD GetErrorString(DWORD, CString&) override { return kRasErrorNotImplemented; }
  DWORD DeleteEntry(const CString&) override { return kRasErrorNotImplemented; }
};

// The installed port (the missing-service port until LoadRasLibraries or a
// test installs another). Any thread.
IDialupPort& DialupPort();
// Installs a port (not owned; nullptr restores the default); returns the
// previous one.
IDialupPort* SetDialupPort(IDialupPort* port);

// Installs the NetworkManager port when nmcli is found in PATH and returns
// TRUE; otherwise leaves the missing-service port and returns FALSE. The
// application calls it once at start-up unless /NORAS was given, and keeps
// the answer as the main window's RAS-available flag.
BOOL LoadRasLibraries();

// --- running nmcli ---------------------------------------------------------------

// Runs a program without a shell and collects its standard output.
class ICommandRunner {
 public:
  virtual ~ICommandRunner() = default;
  // Runs argv (argv[0] looked up in PATH) with LC_ALL=C, standard input
  // from /dev/null and standard error discarded; waits up to timeoutMs and
  // kills the program past it. Returns its exit status, or -1 when it could
  // not be started or had to be killed. *output gets at most
  // kMaxCommandOutput bytes of its standard output.
  virtual int Run(const std::vector<CString>& argv, DWORD timeoutMs, CStringA* output) = 0;
  // Ends the programs running now (they return -1) and refuses new ones,
  // so that an owner going away need not wait out a long time limit.
  virtual void CancelAll() {}
};

constexpr size_t kMaxCommandOutput = 1 << 20;

class CProcessCommandRunner : public ICommandRunner {
 public:
  int Run(const std::vector<CString>& argv, DWORD timeoutMs, CStringA* output) override;
  void CancelAll() override { m_bCancelled.store(true); }

 private:
  std::atomic<bool> m_bCancelled{false};
};

// nmcli's terse output: one record per line, fields split at ':', with
// "\:" and "\\" standing for ':' and '\'. Exposed for the tests.
std::vector<std::vector<CString>> ParseNmcliTerse(const CStringA& output);

// The port over NetworkManager's client.
class CNmcliDialupPort : public IDialupPort {
 public:
  // runner must outlive the port, which cancels it when it goes (see
  // CancelAll), so give each port a runner of its own. watchIntervalMs: how often an activated
  // profile is checked for a dropped link.
  explicit CNmcliDialupPort(ICommandRunner& runner, DWORD watchIntervalMs = 3000);
  CNmcliDialupPort(const CNmcliDialupPort&) = delete;
  CNmcliDialupPort& operator=(const CNmcliDialupPort&) = delete;
  // Stops the dial and watch threads (cancelling the runner's programs)
  // and waits for them.
  ~CNmcliDialupPort() override;

  bool IsAvailable() const override { return true; }
  DWORD GetEntryDialParams(RasDialParams& params) override;
  DWORD Dial(const RasDialParams& params, RasDialNotifier notifier, HRASCONN* connection) override;
  DWORD HangUp(HRASCONN connection) override;
  DWORD GetConnectStatus(HRASCONN connection, RASCONNSTATE* state) override;
  DWORD EnumEntries(std::vector<CString>& names) override;
  DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) override;
  DWORD GetErrorString(DWORD error, CString& text) override;
  DWORD DeleteEntry(const CString& name) override;

  // The profile types that count as phonebook entries.
  static bool IsDialupType(const CString& type);

  // Time limits of the nmcli calls.
  static constexpr DWORD kQueryTimeoutMs = 15000;
  static constexpr int kActivateWaitSeconds = 90;
  static constexpr DWORD kActivateTimeoutMs = 100000;
  static constexpr DWORD kDeactivateTimeoutMs = 30000;

 private:
  struct ActiveProfile {
    CString name;
    CString state;
  };
  struct Dialling;

  // One handle per profile name, kept for the port's life.
  HRASCONN HandleFor(const CString& name);
  bool NameFor(HRASCONN handle, CString& name);
  // The active profiles of the dial-up types; false when nmcli failed.
  bool QueryActive(std::vector<ActiveProfile>& active);
  void RunDial(std::shared_ptr<Dialling> dialling);

  ICommandRunner& m_runner;
  const DWORD m_dwWatchIntervalMs;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bStopping = false;
  std::map<CString, uintptr_t> m_mapHandles;
  std::map<uintptr_t, CString> m_mapNames;
  uintptr_t m_nextHandle = 1;
  std::vector<std::shared_ptr<Dialling>> m_arrDialling;
  std::vector<std::thread> m_arrThreads;
};
