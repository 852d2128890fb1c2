// CMailSecurity: the client side of the POP3 AUTH exchange for one
// connection. It picks a mechanism from the server's list and builds every
// answer: CRAM-MD5 (RFC 2195), LOGIN ("Username:" / "Password:" in
// whichever order the server asks) and, through the SSPI port, any
// security package the platform knows. Where the server offers CRAM-MD5 and
// LOGIN, CRAM-MD5 is chosen, so the password never crosses the wire when it
// need not.
//
// The SSPI port stands in for the Windows security library. The default
// port loads (so CRAM-MD5 and LOGIN accounts work) and knows no package;
// the program installs the one over the desktop's GSSAPI
// (access/gssapi_sspi_port.h), tests one of their own (SetSspiPort).
//
// Every answer holds a secret (the password or a digest of it): the caller
// sends it with LineSecrecy::kWhole. Runs on the account's access thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CMailAccount;

// What InitializeSecurityContext and CompleteAuthToken returned, as far as
// the exchange cares.
enum class SspiStatus {
  kOk,                   // done; no further call
  kContinueNeeded,       // send the token, expect a challenge
  kCompleteNeeded,       // CompleteAuthToken first, then done
  kCompleteAndContinue,  // CompleteAuthToken first, then continue
  kFailed,
};
enum class SspiCompleteResult { kOk, kFailed, kUnsupported };

// One credentials handle with its security context.
class ISspiSession {
 public:
  virtual ~ISspiSession() = default;
  // input is empty on the first call. The token to send goes to output.
  virtual SspiStatus InitializeContext(std::span<const BYTE> input, std::vector<BYTE>& output) = 0;
  virtual SspiCompleteResult CompleteAuthToken(std::vector<BYTE>& output) = 0;
};

class ISspiPort {
 public:
  virtual ~ISspiPort() = default;
  // Loads the library by the name the platform uses; false when it cannot.
  virtual bool Load(const CString& libraryName) = 0;
  // Whether the package exists; its largest token size when it does.
  virtual bool QueryPackage(const CString& package, ULONG& maxToken) = 0;
  // Credentials for the package (user and password empty: the logged-on
  // user's) towards the server host (a package that names its server, such
  // as Kerberos, asks for the "pop" service there); null when they cannot
  // be had.
  virtual std::unique_ptr<ISspiSession> AcquireCredentials(const CString& package, const CString& user,
                                                           const CString& password, const CString& host) = 0;
};

// The installed port (the one that knows no package until another is set).
ISspiPort& GetSspiPort();
// Installs a port (nullptr restores the default); returns the previous one.
// Not for use while access threads run.
ISspiPort* SetSspiPort(ISspiPort* port);

class CMailSecurity : public CObject {
  DECLARE_DYNAMIC(CMailSecurity)

 public:
  // The buffer size of CRAM-MD5 and LOGIN.
  static constexpr int kSaslBufferSize = 1024;

  CMailSecurity();
  ~CMailSecurity() override;
  CMailSecurity(const CMailSecurity&) = delete;
  CMailSecurity& operator=(const CMailSecurity&) = delete;

  // Loads the SSPI library chosen by the platform id; false (logged) when
  // it cannot be had, and for an unknown platform (not logged).
  BOOL InitLibrary();
  // Takes the first mechanism of the server's list (in its order) that can
  // be used, except that CRAM-MD5 is taken over LOGIN when both are
  // offered. False, logged, when none can.
  BOOL SelectMechanism(const std::vector<CStringA>& mechanisms);
  // "CRAM-MD5" and "LOGIN" always; any other name when the port knows it.
  BOOL QueryPackage(const CString& name);
  BOOL BeginAuth(const CString& user, const CString& password);
  // The server the exchange logs in to, for a package that names it.
  void SetTargetHost(const CString& host) { m_strTargetHost = host; }
  // The SSPI tokens as Base64 command lines.
  BOOL FirstToken(CStringA& command);
  BOOL NextToken(CStringA& command, const CStringA& challenge);
  BOOL Step(int phase);
  // The CRAM-MD5 answer to a Base64 challenge: Base64 of "login hexdigest".
  BOOL CramMd5Response(CStringA& command, const CStringA& challenge, const CMailAccount* account);
  // The LOGIN answer: Base64 of the login name for "Username:", of the
  // password for "Password:"; false for any other challenge.
  BOOL LoginResponse(CStringA& command, const CStringA& challenge, const CMailAccount* account);
  void FreeLibrary();

  const CString& GetMechanism() const { return m_strMechanism; }
  BOOL IsComplete() const { return m_bComplete; }
  int GetBufferSize() const { return m_nBufferSize; }

  // Base64 of RFC 4648 with "=" padding.
  static CStringA EncodeBase64(std::string_view bytes);
  // Stops at the first "="; a character outside the alphabet counts as 0.
  static std::string DecodeBase64(std::string_view text);
  // The text of a reply after its first run of blanks ("+ PDEy..." gives
  // "PDEy..."); "" for a reply without a blank.
  static CStringA GetChallengeText(const CStringA& reply);

 private:
  void GrowInput(size_t needed);

  CString m_strMechanism;
  bool m_bLibraryLoaded = false;
  CString m_strUser;  // the identity of an SSPI exchange
  CString m_strPassword;
  CString m_strLibraryName;
  CString m_strTargetHost;
  ULONG m_nMaxToken = 0;
  int m_nBufferSize = 0;
  ULONG m_nOutputLength = 0;
  ULONG m_nInputLength = 0;
  std::vector<BYTE> m_Input;
  std::vector<BYTE> m_Output;
  std::unique_ptr<ISspiSession> m_pSession;  // credentials and context
  BOOL m_bCredentials = FALSE;
  BOOL m_bContext = FALSE;
  BOOL m_bComplete = FALSE;
};
