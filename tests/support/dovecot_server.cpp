#include "tests/support/dovecot_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous, because sanitizer builds and a loaded CI machine start slowly;
// a healthy start takes a fraction of a second.
constexpr auto kStartLimit = 20s;
constexpr auto kStopLimit = 10s;
constexpr auto kOrphanLimit = 5s;
// How long services get to end on the master's SIGTERM before they are
// killed; they take a few tens of milliseconds.
constexpr auto kServiceGrace = 500ms;
// Another test program may take a port between our probe and dovecot's bind.
constexpr int kStartAttempts = 5;

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

uint16_t LocalPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// Two distinct free loopback ports: both are bound at once, then released
// for dovecot to take.
std::pair<uint16_t, uint16_t> FreePorts() {
  Fd a(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  Fd b(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const Fd* fd : {&a, &b}) {
    if (fd->get() < 0 || bind(fd->get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error(std::string("dovecot: no free port: ") + std::strerror(errno));
  }
  return {LocalPort(a.get()), LocalPort(b.get())};
}

// True when something on the port greets with "+OK". The check connects
// from another port than the target's: a connect to a port nobody listens on
// yet can otherwise meet itself (TCP simultaneous open) and seem to succeed.
bool Greets(uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
    return false;
  pollfd p{fd.get(), POLLOUT, 0};
  if (poll(&p, 1, 500) != 1) return false;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
  if (LocalPort(fd.get()) == port) return false;

  std::string greeting;
  auto deadline = Clock::now() + 5s;
  while (greeting.find('\n') == std::string::npos && greeting.size() < 512) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd r{fd.get(), POLLIN, 0};
    if (left <= 0 || poll(&r, 1, static_cast<int>(left)) != 1) return false;
    char buf[256];
    ssize_t n = recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) return false;
    greeting.append(buf, static_cast<size_t>(n));
  }
  if (greeting.rfind("+OK", 0) != 0) return false;
  static const char kQuit[] = "QUIT\r\n";
  (void)!send(fd.get(), kQuit, sizeof kQuit - 1, MSG_NOSIGNAL);
  return true;
}

struct ProcessStat {
  pid_t ppid = 0;
  char state = '?';
  unsigned long long startTime = 0;  // tells a process from a later one with its PID
};

bool ReadStat(pid_t pid, ProcessStat& out) {
  std::string text = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold anything, spaces included.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  // After ") ": state ppid pgrp session tty_nr tpgid flags minflt cminflt
  // majflt cmajflt utime stime cutime cstime priority nice num_threads
  // itrealvalue starttime.
  const char* p = text.c_str() + close + 1;
  char state = 0;
  long ppid = 0;
  unsigned long long start = 0;
  if (std::sscanf(p, " %c %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                  &state, &ppid, &start) != 3)
    return false;
  out.ppid = static_cast<pid_t>(ppid);
  out.state = state;
  out.startTime = start;
  return true;
}

// The process and everything below it, with their start times.
std::map<pid_t, unsigned long long> ProcessTree(pid_t root) {
  std::map<pid_t, ProcessStat> all;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      ProcessStat st;
      if (pid > 0 && end && *end == '\0' && ReadStat(static_cast<pid_t>(pid), st))
        all[static_cast<pid_t>(pid)] = st;
    }
    closedir(dir);
  }
  std::map<pid_t, unsigned long long> tree;
  auto it = all.find(root);
  if (it == all.end()) return tree;
  tree[root] = it->second.startTime;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, st] : all) {
      if (!tree.count(pid) && tree.count(st.ppid)) {
        tree[pid] = st.startTime;
        grew = true;
      }
    }
  }
  return tree;
}

bool StillRuns(pid_t pid, unsigned long long startTime) {
  ProcessStat st;
  return ReadStat(pid, st) && st.startTime == startTime && st.state != 'Z' && st.state != 'X';
}

// Still in the process table, a zombie not yet reaped included.
bool Exists(pid_t pid, unsigned long long startTime) {
  ProcessStat st;
  return ReadStat(pid, st) && st.startTime == startTime;
}

bool IsLogProcess(pid_t pid) {
  return ReadFileBytes("/proc/" + std::to_string(pid) + "/comm") == "log\n";
}

void CheckUsable(const DovecotOptions& options) {
  auto plain = [](const std::string& text, const char* allowedPunct) {
    if (text.empty()) return false;
    for (char c : text) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr(allowedPunct, c) != nullptr;
      if (!ok || c == '\0') return false;
    }
    return true;
  };
  if (options.users.empty()) throw std::invalid_argument("dovecot: at least one user is needed");
  for (const DovecotUser& user : options.users) {
    // The name becomes a folder and a passwd-file field.
    if (!plain(user.name, "._-@+") || user.name[0] == '.')
      throw std::invalid_argument("dovecot: unusable user name \"" + user.name + "\"");
    if (user.password.find_first_of(std::string(":\r\n\0", 4)) != std::string::npos)
      throw std::invalid_argument("dovecot: a password in a passwd file cannot hold ':' or line breaks");
  }
  for (const std::string& mech : options.mechanisms) {
    if (!plain(mech, "-")) throw std::invalid_argument("dovecot: unusable mechanism \"" + mech + "\"");
  }
  if (options.mechanisms.empty() && !options.apop)
    throw std::invalid_argument("dovecot: no authentication mechanism");
}

struct MailOwner {
  uid_t uid;
  gid_t gid;
  bool chown;  // only root can give files away
};

// The recipe's mail user: nobody / nogroup. A server started without root
// keeps its mail as the current user.
MailOwner Owner() {
  if (geteuid() != 0) return {geteuid(), getegid(), false};
  const passwd* pw = getpwnam("nobody");
  const group* gr = getgrnam("nogroup");
  if (!pw || !gr) throw std::runtime_error("dovecot: the user nobody or the group nogroup is missing");
  return {pw->pw_uid, gr->gr_gid, true};
}

void MakeDir(const std::string& path, const MailOwner& owner) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("dovecot: cannot create " + path + ": " + std::strerror(errno));
  if (owner.chown && chown(path.c_str(), owner.uid, owner.gid) != 0)
    throw std::runtime_error("dovecot: cannot hand " + path + " to the mail user: " + std::strerror(errno));
}

void WriteText(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw std::runtime_error("dovecot: cannot create " + path + ": " + std::strerror(errno));
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = close(fd) == 0 && ok;
  if (!ok) throw std::runtime_error("dovecot: cannot write " + path);
}

// The auth process reads the passwd file as dovecot's internal user: root
// hands it to that user's group, readable by nobody else.
void WritePasswd(const std::string& path, const std::string& text) {
  const group* gr = geteuid() == 0 ? getgrnam("dovecot") : nullptr;
  WriteText(path, text, 0600);
  if (gr && (chown(path.c_str(), 0, gr->gr_gid) != 0 || chmod(path.c_str(), 0640) != 0))
    throw std::runtime_error("dovecot: cannot hand " + path + " to the group dovecot");
  if (geteuid() == 0 && !gr && chmod(path.c_str(), 0644) != 0)
    throw std::runtime_error("dovecot: cannot open up " + path);
}

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

}  // namespace

bool DovecotServer::IsInstalled() { return access(kBinary, X_OK) == 0; }

DovecotServer::DovecotServer(DovecotOptions options) : m_options(std::move(options)) {
  CheckUsable(m_options);
  // The mail user must reach its home inside our folder.
  if (chmod(m_dir.path().c_str(), 0755) != 0)
    throw std::runtime_error("dovecot: cannot open up " + m_dir.path());
  for (const char* sub : {"run", "state", "log", "home"}) {
    if (mkdir(m_dir.file(sub).c_str(), 0755) != 0)
      throw std::runtime_error("dovecot: cannot create " + m_dir.file(sub));
  }
  MailOwner owner = Owner();
  if (owner.chown && chown(m_dir.file("home").c_str(), owner.uid, owner.gid) != 0)
    throw std::runtime_error("dovecot: cannot hand the home folder to the mail user");
  std::string passwd;
  for (const DovecotUser& user : m_options.users) {
    passwd += user.name + ":{PLAIN}" + user.password + "::::::nodelay=yes\n";
    PrepareUser(user);
  }
  WritePasswd(m_dir.file("passwd"), passwd);
  const TestCert& cert = TestCa::Get().Issue(m_options.certificate);
  TestCa::WriteFiles(cert, m_dir.file("server.crt"), m_dir.file("server.key"));
  WriteText(m_dir.file("ca.crt"), TestCa::Get().CaPem(), 0644);

  std::string failure;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (StartOnce(failure)) return;
    if (failure.find("Address already in use") == std::string::npos) break;
  }
  throw std::runtime_error(failure);
}

DovecotServer::~DovecotServer() { Stop(); }

void DovecotServer::PrepareUser(const DovecotUser& user) const {
  MailOwner owner = Owner();
  std::string home = m_dir.file("home/" + user.name);
  MakeDir(home, owner);
  MakeDir(home + "/Maildir", owner);
  for (const char* sub : {"/Maildir/new", "/Maildir/cur", "/Maildir/tmp"}) MakeDir(home + sub, owner);
}

void DovecotServer::WriteConfig() const {
  const std::string& t = m_dir.path();  // ends with '/'
  std::string mechanisms;
  for (const std::string& mech : m_options.mechanisms) mechanisms += (mechanisms.empty() ? "" : " ") + mech;
  if (m_options.apop) mechanisms += mechanisms.empty() ? "apop" : " apop";
  MailOwner owner = Owner();

  std::string conf;
  conf += "protocols = pop3\n";
  conf += "listen = 127.0.0.1\n";
  conf += "base_dir = " + t + "run\n";
  conf += "state_dir = " + t + "state\n";
  conf += "log_path = " + t + "log/dovecot.log\n";
  conf += "ssl = yes\n";
  conf += "ssl_cert = <" + t + "server.crt\n";
  conf += "ssl_key = <" + t + "server.key\n";
  conf += "disable_plaintext_auth = no\n";
  conf += "auth_mechanisms = " + mechanisms + "\n";
  conf += "auth_failure_delay = 0\n";
  conf += "first_valid_uid = 1\n";
  if (!owner.chown) {
    // Without root dovecot cannot switch users: everything runs as us.
    std::string me = UserName(owner.uid);
    conf += "default_internal_user = " + me + "\n";
    conf += "default_internal_group = " + GroupName(owner.gid) + "\n";
    conf += "default_login_user = " + me + "\n";
  }
  conf += "passdb {\n";
  conf += "  driver = passwd-file\n";
  conf += "  args = scheme=PLAIN username_format=%u " + t + "passwd\n";
  conf += "}\n";
  conf += "userdb {\n";
  conf += "  driver = static\n";
  conf += "  args = uid=" + std::to_string(owner.uid) + " gid=" + std::to_string(owner.gid) +
          " home=" + t + "home/%u\n";
  conf += "}\n";
  conf += "mail_location = maildir:~/Maildir\n";
  // dovecot's parser wants each block on lines of its own.
  conf += "service pop3-login {\n";
  // Without root a service cannot chroot.
  if (!owner.chown) conf += "  chroot =\n";
  // One login process per connection is dovecot's default. One process
  // started with the server and serving every connection spares each
  // connection the start of a process, and Stop() a process caught
  // starting, which ignores SIGTERM while it sets up.
  conf += "  process_min_avail = 1\n";
  conf += "  service_count = 0\n";
  conf += "  inet_listener pop3 {\n";
  conf += "    port = " + std::to_string(m_pop3Port) + "\n";
  conf += "  }\n";
  conf += "  inet_listener pop3s {\n";
  conf += "    port = " + std::to_string(m_pop3sPort) + "\n";
  conf += "    ssl = yes\n";
  conf += "  }\n";
  conf += "}\n";
  conf += "service imap-login {\n";
  conf += "  inet_listener imap {\n    port = 0\n  }\n";
  conf += "  inet_listener imaps {\n    port = 0\n  }\n";
  conf += "}\n";
  conf += "service anvil {\n";
  if (!owner.chown) conf += "  chroot =\n";
  conf += "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n";
  conf += "}\n";
  conf += m_options.extraConfig;
  if (!conf.empty() && conf.back() != '\n') conf += '\n';
  WriteText(m_dir.file("dovecot.conf"), conf, 0644);
}

bool DovecotServer::StartOnce(std::string& failure) {
  std::tie(m_pop3Port, m_pop3sPort) = FreePorts();
  WriteConfig();
  unlink(m_dir.file("log/dovecot.log").c_str());
  std::string stderrPath = m_dir.file("log/stderr.log");
  std::string confPath = m_dir.file("dovecot.conf");

  // Everything the child needs is made before fork: after it, in a process
  // with threads, only async-signal-safe calls are allowed.
  Fd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd errFile(open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (devNull.get() < 0 || errFile.get() < 0) {
    failure = "dovecot: cannot open " + stderrPath;
    return false;
  }
  std::string arg0 = kBinary;
  std::string argF = "-F";
  std::string argC = "-c";
  char* argv[] = {arg0.data(), argF.data(), argC.data(), confPath.data(), nullptr};
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    failure = std::string("dovecot: fork failed: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Ends the server when the thread that started it dies, so that a
    // crashed test program leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    dup2(devNull.get(), 0);
    dup2(errFile.get(), 1);
    dup2(errFile.get(), 2);
    // Sockets the test holds (a fake peer's, a client's) must not live on
    // in the server.
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaction(sig, &dfl, nullptr);
    execv(argv[0], argv);
    _exit(127);
  }
  m_pid = pid;

  auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = 0;
      std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                          : "ended by signal " + std::to_string(WTERMSIG(status));
      failure = "dovecot " + how + " while starting; its log:\n" + LogText();
      return false;
    }
    if (Greets(m_pop3Port)) return true;
    // A service that cannot start is retried by the master for ever, with
    // growing pauses: give up at the first fatal error instead.
    std::string log = LogText();
    if (log.find(": Fatal: ") != std::string::npos) {
      Stop();
      failure = "dovecot could not start a service; its log:\n" + log;
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::string log = LogText();
  Stop();
  failure = "dovecot did not greet on port " + std::to_string(m_pop3Port) + " within " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStartLimit).count()) +
            " s; its log:\n" + log;
  return false;
}

void DovecotServer::Stop() {
  if (m_pid == 0) return;
  // Services not in the tree any more are remembered, so that the master's
  // children are seen gone too and not only the master.
  std::map<pid_t, unsigned long long> tree = ProcessTree(m_pid);
  kill(m_pid, SIGTERM);
  auto termSent = Clock::now();
  auto deadline = termSent + kStopLimit;
  bool servicesKilled = false;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    for (const auto& entry : ProcessTree(m_pid)) tree.insert(entry);
    bool running = false;  // a service other than the log still runs
    bool unreaped = false;  // ... or has ended and waits for the master
    for (const auto& [pid, start] : tree) {
      if (pid == m_pid || IsLogProcess(pid)) continue;
      running = running || StillRuns(pid, start);
      unreaped = unreaped || Exists(pid, start);
    }
    // The master tells its log process how each service ended as it reaps
    // them, then only sleeps a second for the log to drain before it exits.
    // The log drains as well when the master is killed then (it is waited
    // for below), so that second is cut short.
    if (!unreaped) break;
    // A login process the master started just before SIGTERM ignores it
    // while it sets up and waits seconds for services that are gone.
    if (running && !servicesKilled && Clock::now() - termSent > kServiceGrace) {
      for (const auto& [pid, start] : tree) {
        if (pid != m_pid && !IsLogProcess(pid) && StillRuns(pid, start)) kill(pid, SIGKILL);
      }
      servicesKilled = true;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (done == 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
  }
  tree.erase(m_pid);
  m_pid = 0;

  deadline = Clock::now() + kOrphanLimit;
  for (;;) {
    bool any = false;
    for (const auto& [pid, start] : tree) any = any || StillRuns(pid, start);
    if (!any) return;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  for (const auto& [pid, start] : tree) {
    if (StillRuns(pid, start)) kill(pid, SIGKILL);
  }
}

std::vector<pid_t> DovecotServer::ProcessIds() const {
  std::vector<pid_t> pids;
  if (m_pid == 0) return pids;
  for (const auto& [pid, start] : ProcessTree(m_pid)) pids.push_back(pid);
  return pids;
}

const DovecotUser& DovecotServer::FindUser(const std::string& name) const {
  for (const DovecotUser& user : m_options.users) {
    if (user.name == name) return user;
  }
  throw std::invalid_argument("dovecot: no user \"" + name + "\"");
}

std::string DovecotServer::MaildirPath(const std::string& user) const {
  return m_dir.file("home/" + FindUser(user).name + "/Maildir/");
}

std::string DovecotServer::AddMessage(const std::string& user, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string maildir = MaildirPath(user);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
  auto usecs = std::chrono::duration_cast<std::chrono::microseconds>(now - secs);
  std::string key = std::to_string(secs.count()) + ".M" + std::to_string(usecs.count()) + "P" +
                    std::to_string(getpid()) + "Q" + std::to_string(++counter) + ".quillon-test";
  // Maildir delivery: written in tmp/, then renamed into new/, so that a
  // session running meanwhile never sees half a message.
  std::string tmp = maildir + "tmp/" + key;
  WriteText(tmp, std::string(bytes), 0600);
  MailOwner owner = Owner();
  if (owner.chown && chown(tmp.c_str(), owner.uid, owner.gid) != 0) {
    unlink(tmp.c_str());
    throw std::runtime_error("dovecot: cannot hand a message to the mail user");
  }
  if (rename(tmp.c_str(), (maildir + "new/" + key).c_str()) != 0) {
    unlink(tmp.c_str());
    throw std::runtime_error("dovecot: cannot deliver into " + maildir + "new/");
  }
  return key;
}

std::vector<std::string> DovecotServer::MessageKeys(const std::string& user) const {
  std::string maildir = MaildirPath(user);
  std::vector<std::string> keys;
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(maildir + sub, ec)) {
      std::string name = entry.path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      // cur/ names carry the flags after ':' ("key:2,S").
      keys.push_back(name.substr(0, name.find(':')));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string DovecotServer::MessagePath(const std::string& user, const std::string& key) const {
  std::string maildir = MaildirPath(user);
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(maildir + sub, ec)) {
      std::string name = entry.path().filename().string();
      if (name.substr(0, name.find(':')) == key) return entry.path().string();
    }
  }
  return std::string();
}

std::string DovecotServer::LogText() const {
  return ReadFileBytes(m_dir.file("log/dovecot.log")) + ReadFileBytes(m_dir.file("log/stderr.log"));
}
