// The NetworkManager port, driven by a scripted nmcli; and the runner that
// starts the real program.
#include "access/dialup_port.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// Blanks inside an argument are not marked, so the profile name Office VPN reads like two words in
// a key. Tests have to write their keys the same way.
CString Join(const std::vector<CString>& argv) {
  CString s;
  for (const CString& a : argv) {
    if (!s.IsEmpty()) s += L' ';
    s += a;
  }
  return s;
}

// Answers nmcli calls by their joined argument vector. A call with a
// queue of answers takes the next one (the last stays); unknown calls fail.
class ScriptedRunner : public ICommandRunner {
 public:
  struct Answer {
    int status;
    std::string output;
  };

  // The call is recorded before the lookup, so unknown ones show up in Calls() too. They return
  // -1, as the real runner does for a program it cannot start, and leave the output alone.
  int Run(const std::vector<CString>& argv, DWORD, CStringA* output) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CString key = Join(argv);
    calls.push_back(key);
    auto it = answers.find(key);
    if (it == answers.end() || it->second.empty()) return -1;
    // Taken as a copy, because pop_front destroys the element.
    Answer a = it->second.front();
    // Keeping the last answer lets a port ask for the active list any number of times, which
    // depends on timing.
    if (it->second.size() > 1) it->second.pop_front();
    if (output) *output = CStringA(a.output.c_str());
    return a.status;
  }

  // Replaces whatever is left of the old queue. The lock allows this while a port is asking from
  // its own thread.
  void Set(const CString& key, std::deque<Answer> list) {
    std::lock_guard<std::mutex> lock(m_mutex);
    answers[key] = std::move(list);
  }
  std::vector<CString> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return calls;
  }

  std::map<CString, std::deque<Answer>> answers;
  std::vector<CString> calls;

 private:
  std::mutex m_mutex;
};

const CString kList = L"nmcli -t -f NAME,TYPE connection show";
const CString kActive = L"nmcli -t -f NAME,TYPE,STATE connection show --active";

// Collects notifications and lets the test wait for them.
struct Notifications {
  struct Item {
    HRASCONN handle;
    RASCONNSTATE state;
    DWORD error;
  };
  // The function keeps a pointer to this object, which therefore has to outlive the port. The
  // tests declare it before the port, so it is destroyed later.
  RasDialNotifier Notifier() {
    return [this](HRASCONN h, RASCONNSTATE s, DWORD e) {
      std::lock_guard<std::mutex> lock(mutex);
      items.push_back({h, s, e});
      cv.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    // Asks for at least the count, and checks it before waiting, so notifications that came early
    // are not missed. The count covers the whole life of the object: a second dial waits for 2,
    // not for 1.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return items.size() >= count; });
  }
  std::vector<Item> Items() {
    std::lock_guard<std::mutex> lock(mutex);
    return items;
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Item> items;
};

}  // namespace

TEST(NmcliTerse, FieldsAndEscapes) {
  struct Row {
    const char* output;
    std::vector<std::vector<std::wstring>> expected;
  } rows[] = {
      {"a:b\n", {{L"a", L"b"}}},
      {"a:\n", {{L"a", L""}}},
      {"My\\: VPN:vpn\nback\\\\slash:gsm\n", {{L"My: VPN", L"vpn"}, {L"back\\slash", L"gsm"}}},
      {"\n\nx:y", {{L"x", L"y"}}},
      {"crlf:pppoe\r\n", {{L"crlf", L"pppoe"}}},
      {"\xE4\xBC\x9A\xE7\xA4\xBE:vpn\n", {{L"会社", L"vpn"}}},
      {"trailing\\", {{L"trailing\\"}}},
  };
  // The rows show that a backslash protects a colon or another backslash, that an empty field is
  // kept while an empty line gives no record, and that a last line counts without its line feed. A
  // lone backslash at the end stays as text.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.output);
    auto records = ParseNmcliTerse(CStringA(r.output));
    std::vector<std::vector<std::wstring>> got;
    for (const auto& rec : records) {
      got.emplace_back();
      // Plain strings let the nested vectors be compared in one expectation.
      for (const CString& f : rec) got.back().push_back(f.str());
    }
    EXPECT_EQ(got, r.expected);
  }
}

TEST(NmcliPort, PhonebookHoldsTheDialupLikeProfilesOnly) {
  ScriptedRunner runner;
  runner.Set(kList, {{0, "Wired:802-3-ethernet\nOffice VPN:vpn\nCafe:802-11-wireless\nMobile:gsm\n"
                         "Office VPN:vpn\nHome DSL:pppoe\nTunnel:wireguard\n"}});
  CNmcliDialupPort port(runner);
  std::vector<CString> names;
  ASSERT_EQ(port.EnumEntries(names), kRasSuccess);
  // Wired and wireless profiles are left out, nmcli's order is kept, and Office VPN appears once
  // though it was listed twice.
  EXPECT_EQ(names, (std::vector<CString>{L"Office VPN", L"Mobile", L"Home DSL", L"Tunnel"}));

  RasDialParams known;
  known.entryName = L"Mobile";
  EXPECT_EQ(port.GetEntryDialParams(known), kRasSuccess);
  RasDialParams wired;
  wired.entryName = L"Wired";
  // The profile exists in nmcli's output, but its type keeps it out of the phonebook and so out of
  // this lookup.
  EXPECT_EQ(port.GetEntryDialParams(wired), kRasErrorEntryNotFound);

  // nmcli failing (NetworkManager not running) is an error, not an empty
  // phonebook.
  runner.Set(kList, {{8, ""}});
  EXPECT_EQ(port.EnumEntries(names), kRasErrorNmcliBase | 8u);
}

TEST(NmcliPort, DialActivatesAndADroppedLinkIsReported) {
  ScriptedRunner runner;
  const CString up = L"nmcli -w 90 connection up id Office VPN";
  runner.Set(up, {{0, ""}});
  // The first two queries see the VPN and the third does not. That last answer stays, so the link
  // remains gone however often the port asks.
  runner.Set(kActive, {{0, "Office VPN:vpn:activated\n"}, {0, "Office VPN:vpn:activated\n"}, {0, "Wired:802-3-ethernet:activated\n"}});
  Notifications seen;
  {
    // The port lives in an inner block and is gone before the recorded calls are examined.
    CNmcliDialupPort port(runner, 1);
    RasDialParams params;
    params.entryName = L"Office VPN";
    HRASCONN handle = nullptr;
    // Success means just that the dial was started; its outcome arrives through the notifier.
    ASSERT_EQ(port.Dial(params, seen.Notifier(), &handle), kRasSuccess);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(seen.WaitFor(2));
    auto items = seen.Items();
    EXPECT_EQ(items[0].state, RASCS_Connected);
    EXPECT_EQ(items[0].handle, handle);
    EXPECT_EQ(items[1].state, RASCS_Disconnected);
    EXPECT_EQ(items[1].error, kRasSuccess);
    // Gone from the active list: the handle is invalid now.
    RASCONNSTATE state = 0;
    EXPECT_EQ(port.GetConnectStatus(handle, &state), kRasErrorInvalidHandle);
  }
  const auto calls = runner.Calls();
  ASSERT_FALSE(calls.empty());
  // The first call is the one checked, since the number of status queries after it varies with
  // timing.
  EXPECT_EQ(calls.front(), up);
}

TEST(NmcliPort, MissingProfileFailsAtThePortOpeningState) {
  ScriptedRunner runner;
  runner.Set(L"nmcli -w 90 connection up id Gone", {{10, ""}});
  Notifications seen;
  CNmcliDialupPort port(runner, 1);
  RasDialParams params;
  params.entryName = L"Gone";
  HRASCONN handle = nullptr;
  ASSERT_EQ(port.Dial(params, seen.Notifier(), &handle), kRasSuccess);
  ASSERT_TRUE(seen.WaitFor(1));
  // Exit status 10 is turned into the entry-not-found error, and even this failure comes as a
  // notification after a successful Dial.
  EXPECT_EQ(seen.Items()[0].state, RASCS_OpenPort);
  EXPECT_EQ(seen.Items()[0].error, kRasErrorEntryNotFound);

  // Any other failure carries nmcli's status.
  runner.Set(L"nmcli -w 90 connection up id Gone", {{4, ""}});
  ASSERT_EQ(port.Dial(params, seen.Notifier(), &handle), kRasSuccess);
  ASSERT_TRUE(seen.WaitFor(2));
  EXPECT_EQ(seen.Items()[1].error, kRasErrorNmcliBase | 4u);
}

TEST(NmcliPort, HangUpDeactivatesAndEndsTheWatch) {
  ScriptedRunner runner;
  runner.Set(L"nmcli -w 90 connection up id Mobile", {{0, ""}});
  // With one answer in the queue the profile stays active until the test replaces it.
  runner.Set(kActive, {{0, "Mobile:gsm:activated\n"}});
  runner.Set(L"nmcli connection down id Mobile", {{0, ""}});
  Notifications seen;
  CNmcliDialupPort port(runner, 1);
  RasDialParams params;
  params.entryName = L"Mobile";
  HRASCONN handle = nullptr;
  ASSERT_EQ(port.Dial(params, seen.Notifier(), &handle), kRasSuccess);
  ASSERT_TRUE(seen.WaitFor(1));
  RASCONNSTATE state = 0;
  ASSERT_EQ(port.GetConnectStatus(handle, &state), kRasSuccess);
  EXPECT_EQ(state, RASCS_Connected);

  // The hang-up has to precede the empty list. The other way round the watch could find the
  // profile gone and rightly report a drop.
  EXPECT_EQ(port.HangUp(handle), kRasSuccess);
  // The profile leaves the list after our own hang-up: no drop report.
  runner.Set(kActive, {{0, ""}});
  // That nothing is reported can be tested only by giving a running watch time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The one item is the report of the connection itself.
  EXPECT_EQ(seen.Items().size(), 1u);
  EXPECT_EQ(port.GetConnectStatus(handle, &state), kRasErrorInvalidHandle);
  EXPECT_EQ(port.GetConnectStatus(reinterpret_cast<HRASCONN>(0x7777), &state), kRasErrorInvalidHandle);
}

TEST(NmcliPort, ActiveConnectionsKeepOneHandlePerProfile) {
  ScriptedRunner runner;
  runner.Set(kActive, {{0, "Wired:802-3-ethernet:activated\nMobile:gsm:activating\nOffice VPN:vpn:activated\n"}});
  CNmcliDialupPort port(runner);
  std::vector<RasConnectionInfo> first;
  std::vector<RasConnectionInfo> second;
  // The port has dialled neither connection, yet both get handles. Asking twice must give the same
  // ones, so that a handle kept from an earlier enumeration still works.
  ASSERT_EQ(port.EnumConnections(first), kRasSuccess);
  ASSERT_EQ(port.EnumConnections(second), kRasSuccess);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].entryName, L"Mobile");
  EXPECT_EQ(first[1].entryName, L"Office VPN");
  EXPECT_EQ(first[0].handle, second[0].handle);
  EXPECT_NE(first[0].handle, first[1].handle);
  RASCONNSTATE state = 0;
  ASSERT_EQ(port.GetConnectStatus(first[0].handle, &state), kRasSuccess);
  EXPECT_EQ(state, RASCS_ConnectDevice);  // still activating
}

TEST(CommandRunner, RunsAnArgumentVectorWithoutAShell) {
  CProcessCommandRunner runner;
  CStringA out;
  // A blank and a semicolon reach the program as they are: no shell splits
  // or runs anything.
  EXPECT_EQ(runner.Run({L"printf", L"%s|", L"a b; echo no"}, 5000, &out), 0);
  EXPECT_EQ(out, "a b; echo no|");
  // The program's own exit status is passed through, while the -1 further down means that it could
  // not be run to its end.
  EXPECT_EQ(runner.Run({L"sh", L"-c", L"exit 3"}, 5000, &out), 3);
  // The child gets LC_ALL=C, which keeps the output being parsed independent of the user's
  // language.
  EXPECT_EQ(runner.Run({L"sh", L"-c", L"printf %s \"$LC_ALL\""}, 5000, &out), 0);
  EXPECT_EQ(out, "C");
  EXPECT_EQ(runner.Run({L"no-such-program-here"}, 5000, &out), -1);
  EXPECT_EQ(runner.Run({}, 5000, &out), -1);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runner.Run({L"sleep", L"20"}, 200, &out), -1);
  // The bound is far above the 200 ms limit, to allow for a slow machine, and far below the 20
  // seconds the program would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(CommandRunner, CancelEndsARunningProgramAndRefusesNewOnes) {
  CProcessCommandRunner runner;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread waiting([&] { status = runner.Run({L"sleep", L"30"}, 60000, nullptr); });
  // Normally long enough for the program to start. If the thread is later than that, the refusal
  // after CancelAll gives the same -1.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  runner.CancelAll();
  // The status is written by the other thread and may be read only after the join.
  waiting.join();
  EXPECT_EQ(status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(runner.Run({L"true"}, 5000, nullptr), -1);
}

TEST(CommandRunner, OutputIsCappedAtItsLimit) {
  CProcessCommandRunner runner;
  CStringA out;
  // More bytes than the limit are produced and the status is still 0: the surplus is dropped
  // without failing the command.
  EXPECT_EQ(runner.Run({L"head", L"-c", L"3000000", L"/dev/zero"}, 20000, &out), 0);
  EXPECT_EQ(static_cast<size_t>(out.GetLength()), kMaxCommandOutput);
}

TEST(NmcliPort, LoadRasLibrariesFindsNmcliAndTheRealRunnerDrivesIt) {
  // A stand-in nmcli in a private PATH, answering the phonebook query.
  TempDir bin;
  const std::string script = bin.file("nmcli");
  // After the C++ literal and printf have each taken their backslashes, the script prints Office\:
  // main:vpn, which is the name Office: main. Any other query ends with status 2.
  WriteFileBytes(script,
                 "#!/bin/sh\n"
                 "if [ \"$*\" = \"-t -f NAME,TYPE connection show\" ]; then\n"
                 "  printf 'Office\\\\: main:vpn\\nWired:802-3-ethernet\\n'; exit 0\n"
                 "fi\n"
                 "exit 2\n");
  chmod(script.c_str(), 0700);
  const char* old = std::getenv("PATH");
  // Copied at once, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  // The private directory comes first, so an installed nmcli is not picked instead.
  setenv("PATH", (bin.path() + ":" + saved).c_str(), 1);
  const BOOL loaded = LoadRasLibraries();
  std::vector<CString> names;
  const DWORD error = DialupPort().EnumEntries(names);
  // The port and the PATH are put back before the expectations, so a failing one leaves no trace
  // in later tests.
  SetDialupPort(nullptr);
  setenv("PATH", saved.c_str(), 1);

  EXPECT_TRUE(loaded);
  EXPECT_EQ(error, kRasSuccess);
  EXPECT_EQ(names, (std::vector<CString>{L"Office: main"}));
  // After resetting to null, DialupPort() still returns a port, one that reports itself as
  // unavailable.
  EXPECT_FALSE(DialupPort().IsAvailable());
}
