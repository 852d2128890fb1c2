/*
 * Computes the client's side of a SASL-style login: it chooses a mechanism from the server's list,
 * then turns each base64 challenge into a base64 answer. CRAM-MD5 and LOGIN are answered here from
 * the account's name and password; other packages go through a replaceable port whose session
 * produces the tokens. For a package the order is InitLibrary, SelectMechanism, BeginAuth,
 * FirstToken, then NextToken per challenge, because each step uses the buffer size, credentials or
 * session left by the one before. Both token calls run Step, which leaves its result in the shared
 * output buffer with a separate length.
 */
#include "access/mail_security.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "access/access_log.h"
#include "core/md5.h"
#include "core/system_info.h"
#include "core/transfer_decoding.h"
#include "mailmodel/mail_account.h"

IMPLEMENT_DYNAMIC(CMailSecurity, CObject)

namespace {

// The security library of this platform knows no package: it loads, so
// that the exchange itself (CRAM-MD5, LOGIN) runs, and every package query
// fails.
class CNoPackageSspiPort : public ISspiPort {
 public:
  bool Load(const CString& /*libraryName*/) override { return true; }
  bool QueryPackage(const CString& /*package*/, ULONG& /*maxToken*/) override { return false; }
  std::unique_ptr<ISspiSession> AcquireCredentials(const CString&, const CString&, const CString&,
                                                   const CString&) override {
    return nullptr;
  }
};

CNoPackageSspiPort g_noPackagePort;
ISspiPort* g_pSspiPort = &g_noPackagePort;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Works for narrow and wide strings, hence the factor of the element size. The bytes are
// overwritten before Empty, while the length is still known, and by OPENSSL_cleanse because a
// plain memset of a dying buffer may be optimized away.
template <typename S>
void Wipe(S& text) {
  if (!text.str().empty()) OPENSSL_cleanse(text.str().data(), text.str().size() * sizeof(text.str()[0]));
  text.Empty();
}

}  // namespace

ISspiPort& GetSspiPort() { return *g_pSspiPort; }

// Returns nullptr when the built-in port was active, so a caller can restore the earlier state by
// passing the result back. The port is not owned: it must stay alive while it is installed.
ISspiPort* SetSspiPort(ISspiPort* port) {
  ISspiPort* previous = g_pSspiPort == &g_noPackagePort ? nullptr : g_pSspiPort;
  g_pSspiPort = port ? port : &g_noPackagePort;
  return previous;
}

CMailSecurity::CMailSecurity() = default;

CMailSecurity::~CMailSecurity() { FreeLibrary(); }

// The name is stored before the load so that the failure logs, here and in SelectMechanism, can
// show it. A platform other than 1 or 2 fails without a log line.
BOOL CMailSecurity::InitLibrary() {
  DWORD platform = GetOsPlatformId();
  if (platform == 2) {
    m_strLibraryName = L"security.dll";
  } else if (platform == 1) {
    m_strLibraryName = L"secur32.dll";
  } else {
    return FALSE;
  }
  if (!GetSspiPort().Load(m_strLibraryName)) {
    AccessLog("◆◆◆ SECURITY DLL LOAD FAILED : (%s)", CStringA(m_strLibraryName));
    return FALSE;
  }
  m_bLibraryLoaded = true;
  return TRUE;
}

// The two mechanisms answered by this class need no port, so they succeed even when InitLibrary
// failed or was not called.
BOOL CMailSecurity::QueryPackage(const CString& name) {
  if (name == L"CRAM-MD5" || name == L"LOGIN") {
    m_nMaxToken = kSaslBufferSize;
    m_nBufferSize = kSaslBufferSize;
    return TRUE;
  }
  ULONG maxToken = 0;
  if (!m_bLibraryLoaded || !GetSspiPort().QueryPackage(name, maxToken)) return FALSE;
  m_nMaxToken = maxToken;
  // The cap of 16777216 bytes limits what BeginAuth allocates and keeps the value within int;
  // m_nMaxToken keeps the package's full figure.
  m_nBufferSize = static_cast<int>(std::min<ULONG>(maxToken, 1u << 24));
  return TRUE;
}

// The server's order decides: the first usable entry wins. With LOGIN, CRAM-MD5 the first pass
// already selects CRAM-MD5; with LOGIN alone, LOGIN is selected. When nothing fits, m_strMechanism
// keeps its previous value.
BOOL CMailSecurity::SelectMechanism(const std::vector<CStringA>& mechanisms) {
  bool cramOffered = std::find(mechanisms.begin(), mechanisms.end(), CStringA("CRAM-MD5")) != mechanisms.end();
  for (const CStringA& line : mechanisms) {
    CString name(line);
    // LOGIN would send the password itself; the digest answer is taken
    // whenever the server also offers it.
    if (name == L"LOGIN" && cramOffered) name = L"CRAM-MD5";
    if (QueryPackage(name)) {
      m_strMechanism = name;
      return TRUE;
    }
  }
  AccessLog("◆◆◆ SECURITY PACKAGE NOT FOUND : (%s)", CStringA(m_strLibraryName));
  return FALSE;
}

// Sizes the buffers from the mechanism chosen before. An empty user or password leaves the earlier
// credentials and session in place, and the result is still TRUE.
BOOL CMailSecurity::BeginAuth(const CString& user, const CString& password) {
  m_Input.assign(static_cast<size_t>(std::max(m_nBufferSize, 0)), 0);
  m_Output.assign(static_cast<size_t>(std::max(m_nBufferSize, 0)), 0);
  if (!user.IsEmpty() && !password.IsEmpty()) {
    m_bCredentials = FALSE;
    m_bContext = FALSE;
    m_pSession.reset();
    m_strUser = user;
    m_strPassword = password;
  }
  return TRUE;
}

// Phase 0 acquires a new session and gives it empty input; phase 1 feeds the challenge in m_Input
// to the existing session. After FALSE the output buffer and its length hold no token, so callers
// must not encode them.
BOOL CMailSecurity::Step(int phase) {
  m_nOutputLength = static_cast<ULONG>(m_Output.size());
  if (phase == 0) {
    m_pSession = GetSspiPort().AcquireCredentials(m_strMechanism, m_strUser, m_strPassword, m_strTargetHost);
    if (!m_pSession) {
      AccessLog("◆◆◆ SECURITY PROCESS FAILED 1 : (%s : AcquireCredentialsHandle)", CStringA(m_strMechanism));
      return FALSE;
    }
    m_bCredentials = TRUE;
  }
  if (!m_pSession) return FALSE;
  std::vector<BYTE> output;
  std::span<const BYTE> input;
  // The buffer is usually larger than the challenge, so the span ends at m_nInputLength; the
  // minimum keeps it inside the buffer.
  if (phase == 1) input = std::span<const BYTE>(m_Input.data(), std::min<size_t>(m_nInputLength, m_Input.size()));
  SspiStatus status = m_pSession->InitializeContext(input, output);
  if (status == SspiStatus::kFailed) {
    AccessLog("◆◆◆ SECURITY PROCESS FAILED 2 : (%s : InitializeSecurityContext)", CStringA(m_strMechanism));
    return FALSE;
  }
  m_bContext = TRUE;
  // Completion receives the token itself, so it has to run before the token is copied to m_Output.
  if (status == SspiStatus::kCompleteNeeded || status == SspiStatus::kCompleteAndContinue) {
    SspiCompleteResult completed = m_pSession->CompleteAuthToken(output);
    if (completed == SspiCompleteResult::kUnsupported) {
      AccessLog("◆◆◆ SECURITY PROCESS FAILED 4 : (%s : Complete not supported)", CStringA(m_strMechanism));
      return FALSE;
    }
    if (completed == SspiCompleteResult::kFailed) {
      AccessLog("◆◆◆ SECURITY PROCESS FAILED 3 : (%s : CompleteAuthToken)", CStringA(m_strMechanism));
      return FALSE;
    }
  }
  // The output buffer grows for a token larger than the package announced
  // rather than cutting it.
  if (output.size() > m_Output.size()) m_Output.resize(output.size());
  std::copy(output.begin(), output.end(), m_Output.begin());
  m_nOutputLength = static_cast<ULONG>(output.size());
  // Both continue states leave the exchange open: kCompleteAndContinue gives FALSE although its
  // token was completed, while kCompleteNeeded gives TRUE.
  m_bComplete = !(status == SspiStatus::kContinueNeeded || status == SspiStatus::kCompleteAndContinue);
  return TRUE;
}

BOOL CMailSecurity::FirstToken(CStringA& command) {
  m_bComplete = FALSE;
  if (!Step(0)) return FALSE;
  command = EncodeBase64(std::string_view(reinterpret_cast<const char*>(m_Output.data()), m_nOutputLength));
  return TRUE;
}

// Never shrinks, so bytes of an earlier, longer challenge can remain behind the current one;
// m_nInputLength marks the valid part.
void CMailSecurity::GrowInput(size_t needed) {
  if (m_Input.size() < needed) m_Input.resize(needed);
}

BOOL CMailSecurity::NextToken(CStringA& command, const CStringA& challenge) {
  std::string decoded = DecodeBase64(challenge.view());
  GrowInput(decoded.size());
  std::copy(decoded.begin(), decoded.end(), m_Input.begin());
  m_nInputLength = static_cast<ULONG>(decoded.size());
  if (!Step(1)) return FALSE;
  command = EncodeBase64(std::string_view(reinterpret_cast<const char*>(m_Output.data()), m_nOutputLength));
  return TRUE;
}

// Needs no session: the answer is the account name, a space and the hex HMAC-MD5 of the challenge
// keyed with the password, all base64-encoded.
BOOL CMailSecurity::CramMd5Response(CStringA& command, const CStringA& challenge, const CMailAccount* account) {
  if (!account) return FALSE;
  std::string decoded = DecodeBase64(challenge.view());
  // Four characters carry three bytes, so 8 characters reserve 7 bytes for at most 6 decoded ones,
  // and the copy below fits.
  GrowInput(static_cast<size_t>(challenge.GetLength()) * 6 / 8 + 1);
  std::copy(decoded.begin(), decoded.end(), m_Input.begin());
  m_nInputLength = static_cast<ULONG>(decoded.size());
  CStringA password(account->m_strPassword);
  // The whole decoded challenge is the message, a NUL inside it included.
  CStringA digest = HmacMd5Hex(password.view(), decoded);
  Wipe(password);
  // An MD5 digest is 16 bytes, thus 32 hex digits; any other length means that no digest was made.
  if (digest.GetLength() != 32) return FALSE;
  std::string answer = CStringA(account->m_strAccount).str() + " " + digest.str();
  command = EncodeBase64(answer);
  return TRUE;
}

BOOL CMailSecurity::LoginResponse(CStringA& command, const CStringA& challenge, const CMailAccount* account) {
  if (!account) return FALSE;
  std::string decoded = DecodeBase64(challenge.view());
  GrowInput(static_cast<size_t>(challenge.GetLength()) * 6 / 8 + 1);
  std::string_view asked(decoded);
  // Just the first nine characters are compared, so a prompt with trailing text still matches. Any
  // other prompt returns FALSE and leaves the command untouched.
  if (asked.substr(0, 9) == "Username:") {
    command = EncodeBase64(CStringA(account->m_strAccount).view());
    return TRUE;
  }
  if (asked.substr(0, 9) == "Password:") {
    CStringA password(account->m_strPassword);
    command = EncodeBase64(password.view());
    Wipe(password);
    return TRUE;
  }
  return FALSE;
}

// Can run repeatedly, and the destructor runs it too. The buffers are overwritten before clear,
// which by itself would leave their bytes in memory. Afterwards packages need InitLibrary again.
void CMailSecurity::FreeLibrary() {
  m_pSession.reset();
  m_bContext = FALSE;
  m_bCredentials = FALSE;
  m_bLibraryLoaded = false;
  if (!m_Input.empty()) OPENSSL_cleanse(m_Input.data(), m_Input.size());
  if (!m_Output.empty()) OPENSSL_cleanse(m_Output.data(), m_Output.size());
  m_Input.clear();
  m_Output.clear();
  Wipe(m_strPassword);
  m_strUser.Empty();
}

CStringA CMailSecurity::EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<BYTE>(bytes[i]) << 16) | (static_cast<BYTE>(bytes[i + 1]) << 8) |
                 static_cast<BYTE>(bytes[i + 2]);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits and padding fills the group to four: the single byte
    // "M" (77) gives indexes 19 and 16, so "TQ==".
    unsigned v = static_cast<unsigned>(static_cast<BYTE>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<unsigned>(static_cast<BYTE>(bytes[i + 1])) << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return CStringA(std::move(out));
}

// Stops at the first padding sign. A character whose value is 255 is not skipped but takes its
// place as six zero bits, so a stray one changes the bytes of its group.
std::string CMailSecurity::DecodeBase64(std::string_view text) {
  size_t end = text.find('=');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::string out;
  out.reserve(text.size() * 3 / 4 + 1);
  unsigned v = 0;
  int count = 0;
  for (char c : text) {
    BYTE value = Base64Value(c);
    v = (v << 6) | (value == 255 ? 0u : value);
    if (++count == 4) {
      out += static_cast<char>((v >> 16) & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
      out += static_cast<char>(v & 0xFF);
      v = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, the low 4 being filler: "TQ" gives 19 * 64 + 16 = 1232, and 1232
  // >> 4 = 77, "M". Three hold 18 bits with 2 of filler. A single leftover character has too few
  // bits for a byte and is dropped.
  if (count == 2) {
    out += static_cast<char>((v >> 4) & 0xFF);
  } else if (count == 3) {
    out += static_cast<char>((v >> 10) & 0xFF);
    out += static_cast<char>((v >> 2) & 0xFF);
  }
  return out;
}

// Takes what follows the first run of blanks: "+ abcd" gives "abcd". A reply without a blank, or
// with nothing after it, gives an empty string.
CStringA CMailSecurity::GetChallengeText(const CStringA& reply) {
  int blank = reply.Find(' ');
  if (blank < 0) return CStringA();
  int start = blank;
  while (start < reply.GetLength() && reply[start] == ' ') ++start;
  return reply.Mid(start);
}
