/*
 * Translates errno values and getaddrinfo results into Winsock numbers, so that callers deal with
 * one set of codes. Errno values are looked up in a single table, and the resolver mapping uses
 * the same table when a failure came from the system.
 */
#include "access/winsock_errors.h"

#include <netdb.h>

#include <cerrno>

namespace {

struct ErrnoCode {
  int err;
  int code;
};

// Searched from the top, first match wins. Several errno values share a code, so the mapping
// cannot be reversed. EWOULDBLOCK gets a row only where it differs from EAGAIN.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, wsa::WSAEINTR},
    {EBADF, wsa::WSAEBADF},
    {EACCES, wsa::WSAEACCES},
    {EPERM, wsa::WSAEACCES},
    {EFAULT, wsa::WSAEFAULT},
    {EINVAL, wsa::WSAEINVAL},
    {EMFILE, wsa::WSAEMFILE},
    {ENFILE, wsa::WSAEMFILE},
    {EAGAIN, wsa::WSAEWOULDBLOCK},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, wsa::WSAEWOULDBLOCK},
#endif
    {EINPROGRESS, wsa::WSAEINPROGRESS},
    {EALREADY, wsa::WSAEALREADY},
    {ENOTSOCK, wsa::WSAENOTSOCK},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, wsa::WSAEMSGSIZE},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, wsa::WSAEADDRINUSE},
    {EADDRNOTAVAIL, wsa::WSAEADDRNOTAVAIL},
    {ENETDOWN, wsa::WSAENETDOWN},
    {ENETUNREACH, wsa::WSAENETUNREACH},
    {ENETRESET, wsa::WSAENETRESET},
    {ECONNABORTED, wsa::WSAECONNABORTED},
    {ECONNRESET, wsa::WSAECONNRESET},
    // Writing to a connection the peer has already closed: Winsock reports
    // the reset there.
    {EPIPE, wsa::WSAECONNRESET},
    {ENOBUFS, wsa::WSAENOBUFS},
    {ENOMEM, wsa::WSAENOBUFS},
    {EISCONN, wsa::WSAEISCONN},
    {ENOTCONN, wsa::WSAENOTCONN},
    {ESHUTDOWN, wsa::WSAESHUTDOWN},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, wsa::WSAETIMEDOUT},
    {ECONNREFUSED, wsa::WSAECONNREFUSED},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, wsa::WSAEHOSTDOWN},
    {EHOSTUNREACH, wsa::WSAEHOSTUNREACH},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
};

}  // namespace

int WsaErrorFromErrno(int err) {
  if (err == 0) return 0;
  for (const ErrnoCode& e : kErrnoCodes) {
    if (e.err == err) return e.code;
  }
  return wsa::kBase;
}

// Must be called straight after the failing call, since a later library call may overwrite errno.
int WSAGetLastError() { return WsaErrorFromErrno(errno); }

// The caller saves errno right after getaddrinfo; it matters only for EAI_SYSTEM.
int WsaErrorFromResolver(int eaiCode, int savedErrno) {
  switch (eaiCode) {
    case 0: return 0;
    case EAI_AGAIN: return wsa::WSATRY_AGAIN;
    case EAI_FAIL: return wsa::WSANO_RECOVERY;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return wsa::WSAHOST_NOT_FOUND;
    case EAI_MEMORY: return wsa::WSAENOBUFS;
    case EAI_SYSTEM: {
      int code = WsaErrorFromErrno(savedErrno);
      // A saved errno of 0 would otherwise turn a failed lookup into 0, the code for success.
      return code != 0 ? code : wsa::WSANO_RECOVERY;
    }
    default: return wsa::WSAHOST_NOT_FOUND;
  }
}
