// A private session bus with GNOME Keyring's secret service on it, for the
// tests of the pass phrase in the desktop's secret store: dbus-daemon on a
// socket in a folder of its own (a configuration without service folders,
// so nothing is started on demand), then gnome-keyring-daemon with only its
// secrets component, its login keyring made and unlocked with a password
// given on its standard input, its files in the same folder. The
// destructor ends both by their PIDs. A bus alone (withKeyring false) is a
// session bus where no secret service answers.
//
// Installed() tells whether the Debian packages are there (dbus-daemon,
// gnome-keyring, libsecret-tools for secret-tool); a test skips without
// them. Runs as root without a desktop session, as CI does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace private_secret_service {

inline bool IsExecutable(const char* path) { return ::access(path, X_OK) == 0; }

class PrivateSecretService {
 public:
  static bool Installed() {
    return IsExecutable("/usr/bin/dbus-daemon") && IsExecutable("/usr/bin/gnome-keyring-daemon") &&
           IsExecutable("/usr/bin/secret-tool") && IsExecutable("/usr/bin/dbus-send");
  }

  explicit PrivateSecretService(bool withKeyring = true) {
    const std::string home = m_dir.file("home");
    ::mkdir(home.c_str(), 0700);
    ::mkdir(m_dir.file("run").c_str(), 0700);
    const std::string socket = m_dir.file("bus");
    m_address = "unix:path=" + socket;
    std::ofstream(m_dir.file("bus.conf"))
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>"
        << m_address
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n</busconfig>\n";
    m_busPid = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + m_dir.file("bus.conf"), "--nofork"}, {}, nullptr);
    for (int i = 0; i < 100 && !m_up; ++i) {
      struct stat st {};
      m_up = ::stat(socket.c_str(), &st) == 0;
      if (!m_up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!m_up || !withKeyring) return;
    m_up = false;
    // Close-on-exec: the daemon reads the password up to the end of its
    // input, which comes only once no process holds the writing end.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    m_keyringPid = Spawn({"/usr/bin/gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                         Environment(), &in[0]);
    ::close(in[0]);
    const char password[] = "keyring-password";
    (void)!::write(in[1], password, sizeof password - 1);
    ::close(in[1]);
    for (int i = 0; i < 200 && !m_up; ++i) {
      m_up = HasSecretService();
      if (!m_up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~PrivateSecretService() {
    for (pid_t pid : {m_keyringPid, m_busPid}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // The bus (and, when asked for, the secret service) answers.
  bool IsUp() const { return m_up; }
  const std::string& Address() const { return m_address; }
  // What a client of this session is given.
  std::vector<std::string> Environment() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + m_address, "HOME=" + m_dir.file("home"),
            "XDG_DATA_HOME=" + m_dir.file("home/share"), "XDG_RUNTIME_DIR=" + m_dir.file("run"),
            "PATH=/usr/bin:/bin"};
  }

  bool HasSecretService() const {
    return Run("/usr/bin/dbus-send --bus=" + m_address +
               " --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
               "string:org.freedesktop.secrets 2>/dev/null") .find("boolean true") != std::string::npos;
  }

  // The program's pass phrase as the secret service holds it (secret-tool,
  // a client of its own); found false when none is stored.
  std::string LookupPassPhrase(bool* found) const {
    const std::string out =
        Run("DBUS_SESSION_BUS_ADDRESS=" + m_address +
            " /usr/bin/secret-tool lookup xdg:schema org.quillon.PassPhrase purpose pass-phrase 2>/dev/null; "
            "echo \"#$?\"");
    const size_t mark = out.rfind('#');
    *found = mark != std::string::npos && out.substr(mark) == "#0\n";
    return mark == std::string::npos ? out : out.substr(0, mark);
  }
  // Stores a phrase as the program does.
  bool StorePassPhrase(const std::string& phrase) const {
    const std::string file = m_dir.file("phrase");
    std::ofstream(file, std::ios::binary) << phrase;
    return Run("DBUS_SESSION_BUS_ADDRESS=" + m_address +
               " /usr/bin/secret-tool store --label=test xdg:schema org.quillon.PassPhrase purpose pass-phrase < " +
               file + " 2>/dev/null; echo \"#$?\"")
               .find("#0") != std::string::npos;
  }

 private:
  static std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(("timeout 10 sh -c '" + command + "'").c_str(), "r")) {
      char buf[256];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  // stdinFd: the child's standard input (else /dev/null); output to a log.
  pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const int* stdinFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd)
      posix_spawn_file_actions_adddup2(&actions, *stdinFd, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = m_dir.file("log");
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  TempDir m_dir;
  std::string m_address;
  pid_t m_busPid = -1;
  pid_t m_keyringPid = -1;
  bool m_up = false;
};

}  // namespace private_secret_service
