// A Kerberos realm of a test's own on MIT's KDC, for the GSSAPI login's
// tests. Header only. The KRB5_* variables it sets are the test process's
// (and what a server it starts imports).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

// A Kerberos realm of the test's own: MIT's KDC on a free loopback port, the
// user alice with a ticket in a cache of its own, and the key of the server
// pop/127.0.0.1 in a key table. Everything lives in the folder; the KDC
// stops with the object. The folder, the configuration and the key table are
// readable by all, for a server that runs as another user.
class PrivateRealm {
 public:
  static constexpr const char* kKdc = "/usr/sbin/krb5kdc";
  static bool IsInstalled() {
    return access(kKdc, X_OK) == 0 && access("/usr/sbin/kdb5_util", X_OK) == 0 &&
           access("/usr/sbin/kadmin.local", X_OK) == 0 && access("/usr/bin/kinit", X_OK) == 0;
  }
  explicit PrivateRealm(const TempDir& dir) : m_dir(dir) {
    const std::string port = std::to_string(FreePort());
    std::ofstream(dir.file("krb5.conf")) << "[libdefaults]\n default_realm = QUILLON.TEST\n dns_lookup_kdc = false\n"
                                            " rdns = false\n dns_canonicalize_hostname = false\n"
                                            " udp_preference_limit = 1\n[realms]\n QUILLON.TEST = {\n  kdc = 127.0.0.1:"
                                         << port << "\n }\n";
    std::ofstream(dir.file("kdc.conf")) << "[kdcdefaults]\n kdc_ports = " << port << "\n kdc_tcp_ports = " << port
                                        << "\n[realms]\n QUILLON.TEST = {\n  database_name = " << dir.file("principal")
                                        << "\n  key_stash_file = " << dir.file("stash") << "\n }\n[logging]\n kdc = FILE:"
                                        << dir.file("kdc.log") << "\n";
    setenv("KRB5_CONFIG", dir.file("krb5.conf").c_str(), 1);
    setenv("KRB5_KDC_PROFILE", dir.file("kdc.conf").c_str(), 1);
    setenv("KRB5_KTNAME", ("FILE:" + dir.file("pop.keytab")).c_str(), 1);
    m_ok = Run("/usr/sbin/kdb5_util create -s -r QUILLON.TEST -P master-Zq8") &&
           Run("/usr/sbin/kadmin.local -q 'addprinc -pw Zq8-alice alice'") &&
           Run("/usr/sbin/kadmin.local -q 'addprinc -randkey pop/127.0.0.1'") &&
           Run("/usr/sbin/kadmin.local -q 'ktadd -k " + dir.file("pop.keytab") + " pop/127.0.0.1'");
    if (!m_ok) return;
    chmod(dir.path().c_str(), 0755);
    for (const char* name : {"krb5.conf", "pop.keytab"}) chmod(dir.file(name).c_str(), 0644);
    char* argv[] = {const_cast<char*>(kKdc), const_cast<char*>("-n"), nullptr};
    m_ok = posix_spawn(&m_kdc, kKdc, nullptr, nullptr, argv, environ) == 0;
    // The KDC answers once it is up: kinit is tried until it gets the ticket.
    for (int i = 0; m_ok && i < 50; ++i) {
      if (Run("echo Zq8-alice | KRB5CCNAME=FILE:" + dir.file("ticket") + " /usr/bin/kinit alice")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_ok = false;
  }
  ~PrivateRealm() {
    if (m_kdc > 0) {
      kill(m_kdc, SIGTERM);
      waitpid(m_kdc, nullptr, 0);
    }
    for (const char* name : {"KRB5_CONFIG", "KRB5_KDC_PROFILE", "KRB5_KTNAME"}) unsetenv(name);
  }
  bool Ready() const { return m_ok; }
  std::string Ticket() const { return "FILE:" + m_dir.file("ticket"); }
  std::string Config() const { return m_dir.file("krb5.conf"); }
  std::string KeyTable() const { return m_dir.file("pop.keytab"); }

 private:
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  static uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
  }
  const TempDir& m_dir;
  pid_t m_kdc = 0;
  bool m_ok = false;
};

