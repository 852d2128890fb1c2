// Winsock error codes for the socket layer: the access code, its logs and
// the diagnosis of a failed access speak in these numbers (10061 refused,
// 10060 timed out, 11001 host not found ...), so the POSIX errno values and
// resolver failures are mapped onto them here. Pure functions; any thread.
#pragma once

namespace wsa {
constexpr int kBase = 10000;  // WSABASEERR: also our code for an errno with no Winsock peer
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
// The peer ended the connection in order, but inside a line: what was
// being received is incomplete.
constexpr int WSAEDISCON = 10101;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
}  // namespace wsa

// The Winsock code of an errno value; 0 for 0, wsa::kBase for a value
// that Winsock has no name for.
int WsaErrorFromErrno(int err);
// The Winsock code of the calling thread's errno.
int WSAGetLastError();
// The Winsock code of a getaddrinfo result (EAI_*); 0 for 0. EAI_SYSTEM
// maps the errno it left.
int WsaErrorFromResolver(int eaiCode, int savedErrno);
