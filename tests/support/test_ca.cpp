/*
 * Makes a private certificate authority and, on request, server certificates that are valid,
 * self-signed, expired or for the wrong host. TestCa::Get builds the one authority on first use;
 * Issue then picks names, dates and issuer for the kind asked for, and MakeCert builds and signs
 * the certificate. The RSA keys come from RsaKey, which looks in memory, then in a folder on disk,
 * and only then generates one. Issue holds the authority's lock while RsaKey takes its own, so
 * RsaKey must not call back into TestCa. OpenSSL failures end in Fail, which throws.
 */
#include "tests/support/test_ca.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace {

// Deleters that let unique_ptr free OpenSSL objects, also when Fail throws halfway through.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// A key file bigger than this is not one of ours.
constexpr size_t kMaxKeyFileBytes = 64 * 1024;
// A long, as the offsets of X509_gmtime_adj are. The largest used, 3650 days, is 315,360,000
// seconds and fits a 32-bit long.
constexpr long kDay = 24 * 60 * 60;

// Adds the queued OpenSSL errors to the message and empties the queue in doing so, so that the
// next failure does not report these again.
[[noreturn]] void Fail(const std::string& what) {
  std::string text = "test CA: " + what;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += "; ";
    text += buf;
  }
  throw std::runtime_error(text);
}

// The data belongs to the BIO, so it is copied out before the caller's BioPtr frees it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// No cipher is given, so the key is written unencrypted and can be read back without a password.
std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
    Fail("cannot write a key as PEM");
  return BioText(bio.get());
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_X509(bio.get(), cert)) Fail("cannot write a certificate as PEM");
  return BioText(bio.get());
}

// The cache folder, or "" when it cannot be trusted: it must be a real
// folder of ours that nobody else can write into, or a planted key would
// end up in our certificates.
std::string KeyCacheFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/quillon-test-keys-" +
                    std::to_string(geteuid());
  // A folder that already exists is fine here; the checks below decide whether it is used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link fails the folder test. A mode of 0755 gives
  // 0755 & 077 = 055 and is refused; 0700 gives 0 and passes.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    return std::string();
  return dir + "/";
}

// Returns null for any reason the file cannot be used, which makes RsaKey generate a key and store
// it in its place.
PkeyPtr LoadCachedKey(const std::string& path, int bits) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string pem;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      static_cast<size_t>(st.st_size) <= kMaxKeyFileBytes) {
    pem.resize(static_cast<size_t>(st.st_size));
    ssize_t n = read(fd, pem.data(), pem.size());
    // Cut to what was really read; a failed read leaves it empty, and that returns null below.
    pem.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  if (pem.empty()) return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // A failed parse leaves errors in the queue, which a later, unrelated Fail would otherwise
  // report.
  ERR_clear_error();
  // A damaged or foreign file is made again rather than trusted.
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA") || EVP_PKEY_get_bits(key.get()) != bits)
    return nullptr;
  return key;
}

// Best effort: when the file cannot be made or written, the caller goes on with the key it has in
// memory.
void StoreCachedKey(const std::string& path, EVP_PKEY* key) {
  static std::atomic<unsigned> counter{0};
  // Parallel test programs may race to fill the cache: each writes a file of
  // its own and renames it into place, so a reader never sees half a key.
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string pem = KeyPem(key);
  bool ok = write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  // close comes first in the expression so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

// One RSA key per role and size for the whole process; see the header for
// why they are also kept on disk.
EVP_PKEY* RsaKey(const std::string& role, int bits) {
  // Held through loading and generating, so a second thread asking for the same key waits for it
  // instead of making another.
  static std::mutex lock;
  static std::map<std::string, PkeyPtr> keys;
  if (bits < 1024 || bits > 8192) throw std::invalid_argument("test CA: unusable RSA key size");
  std::string name = role + "-rsa" + std::to_string(bits);
  std::lock_guard guard(lock);
  // A reference into the map: filling slot fills the cache. If generating fails, it stays null and
  // the next call tries again.
  PkeyPtr& slot = keys[name];
  if (slot) return slot.get();
  std::string folder = KeyCacheFolder();
  std::string path = folder.empty() ? std::string() : folder + name + ".pem";
  if (!path.empty()) slot = LoadCachedKey(path, bits);
  if (!slot) {
    slot.reset(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!slot) Fail("cannot make an RSA key");
    if (!path.empty()) StoreCachedKey(path, slot.get());
  }
  return slot.get();
}

// The context names subject and issuer, since "hash" and "keyid:always" are worked out from those
// certificates; the subject's public key must be set before. X509_add_ext stores a copy, so the
// extension made here is freed either way.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  if (!ext) Fail(std::string("cannot make the extension ") + value);
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  if (!ok) Fail("cannot add an extension");
}

enum class CertRole {
  kCa,
  kServer,
  // Made the way `openssl req -x509` makes one, as a server's own would be,
  // so that a client sees "self-signed certificate" rather than a missing
  // issuer.
  kSelfSignedServer,
};

// Filled by position in TestCa and Issue, so the order of the fields matters.
struct CertRequest {
  std::string commonName;
  std::string altName;  // "" for none (the CA)
  long notBefore;       // seconds from now
  long notAfter;
  CertRole role;
};

// Makes a certificate for key; signed by issuerKey under issuerCert's name,
// or by key itself when issuerCert is null.
X509Ptr MakeCert(const CertRequest& req, EVP_PKEY* key, X509* issuerCert, EVP_PKEY* issuerKey) {
  X509Ptr cert(X509_new());
  if (!cert || !X509_set_version(cert.get(), X509_VERSION_3)) Fail("cannot start a certificate");

  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) Fail("no random serial number");
  serial[0] &= 0x7F;  // positive, as RFC 5280 wants
  std::unique_ptr<BIGNUM, BnFree> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())))
    Fail("cannot set the serial number");

  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), req.notBefore) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), req.notAfter))
    Fail("cannot set the validity");
  if (!X509_set_pubkey(cert.get(), key)) Fail("cannot set the public key");

  X509_NAME* name = X509_get_subject_name(cert.get());
  // The first -1 takes the length from the terminating zero, the second appends, so O comes before
  // CN.
  auto add = [&](const char* field, const std::string& value) {
    if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0))
      Fail("cannot set the subject name");
  };
  add("O", "Quillon tests");
  add("CN", req.commonName);
  // Without an issuer the certificate names itself, which is why its subject must be complete
  // before it is copied as the issuer.
  X509* issuer = issuerCert ? issuerCert : cert.get();
  if (!X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer))) Fail("cannot set the issuer");

  switch (req.role) {
    case CertRole::kCa:
      AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
      AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
      break;
    case CertRole::kServer:
      AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
      AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
      AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
      break;
    case CertRole::kSelfSignedServer:
      AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
      break;
  }
  if (!req.altName.empty())
    AddExtension(cert.get(), issuer, NID_subject_alt_name, ("DNS:" + req.altName).c_str());
  AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  // Taken from the issuer's subject key identifier, which the authority's certificate got on the
  // line above when it was made.
  if (issuerCert) AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");

  // Last, because the signature covers all the fields and extensions set before.
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) Fail("cannot sign");
  return cert;
}

}  // namespace

struct TestCa::Keys {
  EVP_PKEY* caKey = nullptr;  // owned by RsaKey's cache
  X509Ptr caCert;
};

// A function static, so threads that arrive together wait for one construction.
TestCa& TestCa::Get() {
  static TestCa ca;
  return ca;
}

TestCa::TestCa() : m_keys(std::make_unique<Keys>()) {
  // 3072 bits, so that the chain passes security level 3 too.
  m_keys->caKey = RsaKey("ca", 3072);
  // Starts two days back, so it already covers the valid certificates, which start one day back.
  m_keys->caCert = MakeCert({"Quillon Test CA", "", -2 * kDay, 3650 * kDay, CertRole::kCa}, m_keys->caKey,
                            nullptr, nullptr);
  m_caPem = CertPem(m_keys->caCert.get());
}

// Defined here, where Keys is complete, as the unique_ptr needs in order to delete it.
TestCa::~TestCa() = default;

// Writes the file on the first call only. WriteFileBytes reports no error, so the file is read
// back and compared; m_caFile is set only after that, and a failed call can be repeated.
const std::string& TestCa::CaFile() {
  std::lock_guard guard(m_lock);
  if (m_caFile.empty()) {
    // Static, so the file stays until the program ends.
    static TempDir folder;
    std::string path = folder.file("test-ca.crt");
    WriteFileBytes(path, m_caPem);
    if (ReadFileBytes(path) != m_caPem) throw std::runtime_error("test CA: cannot write " + path);
    m_caFile = path;
  }
  return m_caFile;
}

// The same request gives the same certificate again. The reference stays good because the map
// holds pointers, and a slot is filled only once everything has succeeded.
const TestCert& TestCa::Issue(const TestCertRequest& request) {
  std::lock_guard guard(m_lock);
  std::unique_ptr<TestCert>& slot = m_issued[request];
  if (slot) return *slot;

  // One leaf key per size serves every kind: what differs between the kinds
  // is the certificate, not the key.
  EVP_PKEY* key = RsaKey("server", request.rsaBits);
  CertRequest req{kHostName, kHostName, -kDay, 365 * kDay, CertRole::kServer};
  X509* issuer = m_keys->caCert.get();
  EVP_PKEY* issuerKey = m_keys->caKey;
  switch (request.kind) {
    case TestCertKind::kValid:
      break;
    // A null issuer makes MakeCert sign with the certificate's own key.
    case TestCertKind::kSelfSigned:
      issuer = nullptr;
      issuerKey = nullptr;
      req.role = CertRole::kSelfSignedServer;
      break;
    case TestCertKind::kWrongHost:
      req.commonName = req.altName = kWrongHostName;
      break;
    // Valid from 30 days ago until yesterday, and otherwise properly signed, so the date is what a
    // client objects to.
    case TestCertKind::kExpired:
      req.notBefore = -30 * kDay;
      req.notAfter = -kDay;
      break;
  }
  X509Ptr cert = MakeCert(req, key, issuer, issuerKey);
  auto made = std::make_unique<TestCert>();
  made->certPem = CertPem(cert.get());
  made->keyPem = KeyPem(key);
  made->hostName = req.altName;
  slot = std::move(made);
  return *slot;
}

// Writes the certificate readable by others and the key for the owner only. A short write counts
// as a failure and throws.
void TestCa::WriteFiles(const TestCert& cert, const std::string& certPath,
                        const std::string& keyPath) {
  auto put = [](const std::string& path, const std::string& text, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("test CA: cannot create " + path + ": " + std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("test CA: cannot write " + path);
  };
  put(certPath, cert.certPem, 0644);
  put(keyPath, cert.keyPem, 0600);
}
