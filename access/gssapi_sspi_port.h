// CGssapiSspiPort: the security packages of the POP3 AUTH exchange over the
// desktop's GSSAPI (MIT Kerberos' libgssapi_krb5 and the mechanisms it
// loads from /etc/gss/mech.d). Two packages are known by the names servers
// give them:
//   "GSSAPI"  Kerberos 5 (RFC 4752): the user's own ticket (kinit, or the
//             desktop's login) for the "pop" service of the server host;
//             the account's password is never used for it. After the
//             context, the server's security-layer offer is answered with
//             "no layer".
//   "NTLM"    the NTLMSSP mechanism of gss-ntlmssp, with the account's login
//             name ("DOMAIN\user" or "user") and password.
// A package whose mechanism is not installed is not known (the exchange
// then says "SECURITY PACKAGE NOT FOUND"). Why a step failed (no ticket, a
// refused password...) goes to the system log as GSSAPI's own words; no
// secret is ever written.
//
// Any thread: each session belongs to the access thread that made it.
#pragma once

#include "access/mail_security.h"

class CGssapiSspiPort : public ISspiPort {
 public:
  // The tokens the packages may take (SSPI's own figures for them).
  static constexpr ULONG kKerberosMaxToken = 48000;
  static constexpr ULONG kNtlmMaxToken = 2888;

  bool Load(const CString& libraryName) override;
  bool QueryPackage(const CString& package, ULONG& maxToken) override;
  std::unique_ptr<ISspiSession> AcquireCredentials(const CString& package, const CString& user,
                                                   const CString& password, const CString& host) override;
};
