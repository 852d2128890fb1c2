/*
 * Carries the token exchange of a POP3 AUTH login over the system's GSSAPI library. A package name
 * is mapped to a mechanism, and AcquireCredentials builds a session that owns a credential and the
 * imported name of the server's mail service. The caller feeds each server token to
 * InitializeContext and sends back the output until the status is no longer kContinueNeeded.
 * Kerberos needs a further round after its context is complete, to answer the server's
 * security-layer offer. Failures are logged where they occur and reach the caller as false, a null
 * session or kFailed.
 */
#include "access/gssapi_sspi_port.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <openssl/crypto.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "access/access_log.h"
#include "platform/codepage.h"

namespace {

// While it lives, what the library allocates is not reported as a leak:
// gss-ntlmssp (1.2) loads OpenSSL's legacy provider and fetches its digests
// for every credential and context and never frees them, some 12 KB a
// login. Only the library's calls run under it.
struct CLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
  // Covers what the current thread allocates until the scope ends, so users of the struct must
  // hold it in a named local; a temporary would end at once.
  __lsan::ScopedDisabler disabler;
#endif
};

// NTLMSSP, 1.3.6.1.4.1.311.2.2.10, as gss-ntlmssp registers it.
gss_OID_desc g_ntlmOid = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

enum class EPackage { kNone, kKerberos, kNtlm };

EPackage PackageOf(const CString& name) {
  if (name == L"GSSAPI") return EPackage::kKerberos;
  if (name == L"NTLM") return EPackage::kNtlm;
  return EPackage::kNone;
}

// Whatever is not kKerberos gives the NTLM mechanism, so callers must rule out kNone first.
gss_OID MechOf(EPackage package) { return package == EPackage::kKerberos ? const_cast<gss_OID>(gss_mech_krb5) : &g_ntlmOid; }

// GSSAPI's own words for a status, major then minor.
std::string StatusText(OM_uint32 major, OM_uint32 minor, gss_OID mech) {
  std::string text;
  // One code can hold several messages. The library advances context with each call and sets it
  // back to 0 after the last one; two messages A and B come out as "A; B".
  auto add = [&text](OM_uint32 code, int type, gss_OID m) {
    OM_uint32 context = 0;
    do {
      OM_uint32 status = 0;
      gss_buffer_desc shown = GSS_C_EMPTY_BUFFER;
      if (GSS_ERROR(gss_display_status(&status, code, type, m, &context, &shown))) break;
      if (!text.empty()) text += "; ";
      text.append(static_cast<const char*>(shown.value), shown.length);
      gss_release_buffer(&status, &shown);
    } while (context != 0);
  };
  add(major, GSS_C_GSS_CODE, GSS_C_NO_OID);
  if (minor != 0) add(minor, GSS_C_MECH_CODE, mech);
  return text;
}

void LogFailure(const char* step, const CString& package, OM_uint32 major, OM_uint32 minor, gss_OID mech) {
  AccessLog("CGssapiSspiPort - %s (%s): %s", step, CStringA(package), StatusText(major, minor, mech).c_str());
}

// A failed listing counts as not installed. If the membership test itself fails, present keeps its
// 0 and the answer is the same.
bool MechInstalled(gss_OID mech) {
  OM_uint32 minor = 0;
  gss_OID_set mechs = GSS_C_NO_OID_SET;
  if (GSS_ERROR(gss_indicate_mechs(&minor, &mechs))) return false;
  int present = 0;
  gss_test_oid_set_member(&minor, mech, mechs, &present);
  gss_release_oid_set(&minor, &mechs);
  return present != 0;
}

// Takes over cred and target and releases them with the context, which is why it cannot be copied:
// two owners would release the same handles.
class CGssapiSession : public ISspiSession {
 public:
  CGssapiSession(EPackage package, const CString& name, gss_cred_id_t cred, gss_name_t target)
      : m_package(package), m_strPackage(name), m_cred(cred), m_target(target) {}
  ~CGssapiSession() override {
    OM_uint32 minor = 0;
    if (m_context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    if (m_target != GSS_C_NO_NAME) gss_release_name(&minor, &m_target);
    if (m_cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &m_cred);
  }
  CGssapiSession(const CGssapiSession&) = delete;
  CGssapiSession& operator=(const CGssapiSession&) = delete;

  // The first call comes with no input and creates the context; later calls pass the server's
  // token into the same m_context. Once m_bLayerOffered is set, the input is a wrapped message and
  // no longer a context token, so it must not reach gss_init_sec_context.
  SspiStatus InitializeContext(std::span<const BYTE> input, std::vector<BYTE>& output) override {
    output.clear();
    [[maybe_unused]] CLibraryAllocations library;
    if (m_bLayerOffered) return AnswerLayerOffer(input, output);
    gss_buffer_desc in{input.size(), const_cast<BYTE*>(input.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    // Kerberos asks the server to prove itself too, as RFC 4752 wants.
    const OM_uint32 flags =
        m_package == EPackage::kKerberos ? GSS_C_MUTUAL_FLAG | GSS_C_SEQUENCE_FLAG | GSS_C_INTEG_FLAG : 0;
    const OM_uint32 major =
        gss_init_sec_context(&minor, m_cred, &m_context, m_target, MechOf(m_package), flags, 0,
                             GSS_C_NO_CHANNEL_BINDINGS, input.empty() ? GSS_C_NO_BUFFER : &in, nullptr, &out,
                             nullptr, nullptr);
    if (out.length) {
      const BYTE* bytes = static_cast<const BYTE*>(out.value);
      output.assign(bytes, bytes + out.length);
    }
    // The release gets a status variable of its own, because minor is still needed for the log
    // below.
    OM_uint32 released = 0;
    gss_release_buffer(&released, &out);
    if (GSS_ERROR(major)) {
      LogFailure("gss_init_sec_context", m_strPackage, major, minor, MechOf(m_package));
      return SspiStatus::kFailed;
    }
    if (major & GSS_S_CONTINUE_NEEDED) return SspiStatus::kContinueNeeded;
    if (m_package == EPackage::kKerberos) {
      // The context stands; the server now offers its security layers,
      // wrapped, and takes our choice before it says +OK.
      m_bLayerOffered = true;
      return SspiStatus::kContinueNeeded;
    }
    // Output may still hold a token here: the call that completes an NTLM context also makes its
    // last message, which has to be sent.
    return SspiStatus::kOk;
  }

  SspiCompleteResult CompleteAuthToken(std::vector<BYTE>&) override {
    // GSSAPI has no separate completion: never asked for.
    return SspiCompleteResult::kUnsupported;
  }

 private:
  // RFC 4752 3.1: the server's 4 bytes (layers, largest message) unwrapped;
  // the answer is "no security layer" with a largest message of 0 and no
  // other identity to act for, wrapped.
  SspiStatus AnswerLayerOffer(std::span<const BYTE> input, std::vector<BYTE>& output) {
    OM_uint32 minor = 0;
    gss_buffer_desc in{input.size(), const_cast<BYTE*>(input.data())};
    gss_buffer_desc offer = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = gss_unwrap(&minor, m_context, &in, &offer, nullptr, nullptr);
    // Read before the buffer is released. The first byte is a bit mask of layers: 0x07 includes
    // "no layer" (0x01) and passes, 0x06 does not. A failed unwrap leaves the length at 0, so
    // nothing is dereferenced.
    const bool offersNoLayer = offer.length == 4 && (static_cast<const BYTE*>(offer.value)[0] & 0x01);
    OM_uint32 released = 0;
    gss_release_buffer(&released, &offer);
    if (GSS_ERROR(major)) {
      LogFailure("gss_unwrap", m_strPackage, major, minor, MechOf(m_package));
      return SspiStatus::kFailed;
    }
    if (!offersNoLayer) {
      AccessLog("CGssapiSspiPort - the server (%s) insists on a security layer", CStringA(m_strPackage));
      return SspiStatus::kFailed;
    }
    BYTE choice[4] = {0x01, 0, 0, 0};
    gss_buffer_desc plain{sizeof(choice), choice};
    gss_buffer_desc wrapped = GSS_C_EMPTY_BUFFER;
    // The 0 asks for integrity protection without encryption.
    major = gss_wrap(&minor, m_context, 0, GSS_C_QOP_DEFAULT, &plain, nullptr, &wrapped);
    if (GSS_ERROR(major)) {
      LogFailure("gss_wrap", m_strPackage, major, minor, MechOf(m_package));
      return SspiStatus::kFailed;
    }
    const BYTE* bytes = static_cast<const BYTE*>(wrapped.value);
    output.assign(bytes, bytes + wrapped.length);
    gss_release_buffer(&released, &wrapped);
    m_bLayerOffered = false;
    return SspiStatus::kOk;
  }

  EPackage m_package;
  CString m_strPackage;
  gss_cred_id_t m_cred;
  gss_name_t m_target;
  gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
  // True from the completed Kerberos context until the offer is answered; NTLM leaves it false.
  bool m_bLayerOffered = false;
};

}  // namespace

bool CGssapiSspiPort::Load(const CString& /*libraryName*/) {
  // The library is linked; what it can do is asked per package.
  return true;
}

// maxToken is left untouched when the answer is false.
bool CGssapiSspiPort::QueryPackage(const CString& package, ULONG& maxToken) {
  const EPackage p = PackageOf(package);
  if (p == EPackage::kNone || !MechInstalled(MechOf(p))) return false;
  maxToken = p == EPackage::kKerberos ? kKerberosMaxToken : kNtlmMaxToken;
  return true;
}

std::unique_ptr<ISspiSession> CGssapiSspiPort::AcquireCredentials(const CString& package, const CString& user,
                                                                  const CString& password, const CString& host) {
  const EPackage p = PackageOf(package);
  if (p == EPackage::kNone) return nullptr;
  [[maybe_unused]] CLibraryAllocations library;
  gss_OID mech = MechOf(p);
  gss_OID_set_desc mechs{1, mech};
  OM_uint32 minor = 0;
  OM_uint32 major = 0;
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  // Kerberos ignores user and password. NTLM with either of them empty also takes the else branch
  // and asks for the mechanism's default credentials.
  if (p == EPackage::kNtlm && !user.IsEmpty() && !password.IsEmpty()) {
    std::string login = WideToUtf8(user.view());
    gss_buffer_desc nameText{login.size(), login.data()};
    gss_name_t name = GSS_C_NO_NAME;
    major = gss_import_name(&minor, &nameText, GSS_C_NT_USER_NAME, &name);
    if (GSS_ERROR(major)) {
      LogFailure("gss_import_name", package, major, minor, mech);
      return nullptr;
    }
    std::string secret = WideToUtf8(password.view());
    gss_buffer_desc secretText{secret.size(), secret.data()};
    major = gss_acquire_cred_with_password(&minor, name, &secretText, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE, &cred,
                                           nullptr, nullptr);
    // Overwrites the UTF-8 copy of the password before the result is looked at, so that it happens
    // on failure too. A plain memset just before the string's end could be optimised away.
    OPENSSL_cleanse(secret.data(), secret.size());
    OM_uint32 released = 0;
    gss_release_name(&released, &name);
  } else {
    // The user's own credentials: a Kerberos ticket in the cache.
    major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE, &cred, nullptr, nullptr);
  }
  if (GSS_ERROR(major)) {
    LogFailure("gss_acquire_cred", package, major, minor, mech);
    return nullptr;
  }
  // GSSAPI's host-based form is service@host: for a host mail1 this gives "pop@mail1".
  std::string service = "pop@" + WideToUtf8(host.view());
  gss_buffer_desc serviceText{service.size(), service.data()};
  gss_name_t target = GSS_C_NO_NAME;
  major = gss_import_name(&minor, &serviceText, GSS_C_NT_HOSTBASED_SERVICE, &target);
  if (GSS_ERROR(major)) {
    LogFailure("gss_import_name", package, major, minor, mech);
    OM_uint32 released = 0;
    // No session owns the credential yet, so it has to be released here.
    gss_release_cred(&released, &cred);
    return nullptr;
  }
  return std::make_unique<CGssapiSession>(p, package, cred, target);
}
