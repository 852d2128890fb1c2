// Certificates for the TLS tests: one test CA per process and the server
// certificates it issues, or that sign themselves, as PEM text and files.
//
// RSA keys are slow to make (a 3072-bit key takes most of a second), and ctest
// runs every test case as a process of its own, so each key size is made once
// per process and also kept in a cache folder private to the user
// ($TMPDIR/quillon-test-keys-<uid>, mode 0700). Certificates are cheap and are
// always made afresh from those keys. Everything here is thread-safe.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <string>

enum class TestCertKind {
  kValid,       // issued by the test CA for "localhost", valid now
  kSelfSigned,  // for "localhost", signed by its own key
  kWrongHost,   // issued by the test CA for TestCa::kWrongHostName
  kExpired,     // issued by the test CA for "localhost"; ended yesterday
};

struct TestCertRequest {
  TestCertKind kind = TestCertKind::kValid;
  // 2048 fails verification at OpenSSL security level 3 ("ee key too
  // small") and passes at level 2; 3072 and 4096 pass at level 3.
  int rsaBits = 3072;

  auto operator<=>(const TestCertRequest&) const = default;
};

struct TestCert {
  std::string certPem;  // the server certificate alone
  std::string keyPem;   // its private key, unencrypted PKCS#8
  std::string hostName;  // the DNS name it is made out to
};

class TestCa {
 public:
  static constexpr const char* kHostName = "localhost";
  static constexpr const char* kWrongHostName = "wrong-host.invalid";

  // The process's CA, made on first use. Throws std::runtime_error when
  // OpenSSL cannot make it.
  static TestCa& Get();

  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;
  ~TestCa();

  // The CA certificate as PEM, for a client's trust.
  const std::string& CaPem() const { return m_caPem; }
  // A file holding CaPem(); it lives until the process ends.
  const std::string& CaFile();

  // A server certificate as described; made once per process. The
  // reference stays valid for the life of the process.
  const TestCert& Issue(const TestCertRequest& request = {});

  // Writes the certificate and the key as PEM files (the key mode 0600).
  // Throws std::runtime_error when a file cannot be written.
  static void WriteFiles(const TestCert& cert, const std::string& certPath,
                         const std::string& keyPath);

 private:
  TestCa();
  struct Keys;

  std::unique_ptr<Keys> m_keys;
  std::string m_caPem;
  std::string m_caFile;
  std::mutex m_lock;
  std::map<TestCertRequest, std::unique_ptr<TestCert>> m_issued;
};
