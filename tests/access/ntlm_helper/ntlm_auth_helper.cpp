// The tests' stand-in for Samba's ntlm_auth, which dovecot's NTLM
// mechanism runs as its helper ("--helper-protocol=squid-2.5-ntlmssp"):
// dovecot hands each client token on as "YR <base64>" (the first) or
// "KK <base64>", and takes "TT <base64>" (a challenge to pass on), "AF <user>"
// (logged in) or "NA <reason>" (refused). The tokens are checked by
// gss-ntlmssp's own acceptor against the users of the file NTLM_USER_FILE
// names ("DOMAIN:user:password" lines), so dovecot's NTLM runs a real NTLM
// exchange without a Samba domain. One process serves one login at a time,
// as dovecot uses it. It is built without the sanitizers: dovecot runs it
// under its auth process's memory limit, which their shadow memory exceeds.
#include <gssapi/gssapi.h>
#include <openssl/evp.h>

#include <iostream>
#include <string>

namespace {

std::string Encode(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string Decode(const std::string& text) {
  std::string bytes(3 * (text.size() / 4) + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::string();
  size_t size = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  bytes.resize(size);
  return bytes;
}

gss_OID_desc g_ntlm = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

std::string Words(OM_uint32 major) {
  OM_uint32 minor = 0, context = 0;
  gss_buffer_desc shown = GSS_C_EMPTY_BUFFER;
  gss_display_status(&minor, major, GSS_C_GSS_CODE, GSS_C_NO_OID, &context, &shown);
  std::string text(static_cast<const char*>(shown.value), shown.length);
  gss_release_buffer(&minor, &shown);
  return text;
}

}  // namespace

int main() {
  OM_uint32 minor = 0;
  gss_OID_set_desc mechs{1, &g_ntlm};
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  if (GSS_ERROR(gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_ACCEPT, &cred, nullptr,
                                 nullptr))) {
    std::cout << "BH no NTLM acceptor" << std::endl;
    return 1;
  }
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.size() < 3 || (line.compare(0, 3, "YR ") != 0 && line.compare(0, 3, "KK ") != 0)) {
      std::cout << "BH unknown request" << std::endl;
      continue;
    }
    if (line[0] == 'Y' && context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    std::string token = Decode(line.substr(3));
    gss_buffer_desc in{token.size(), token.data()};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    gss_name_t client = GSS_C_NO_NAME;
    const OM_uint32 major = gss_accept_sec_context(&minor, &context, cred, &in, GSS_C_NO_CHANNEL_BINDINGS, &client,
                                                   nullptr, &out, nullptr, nullptr, nullptr);
    std::string answer(static_cast<const char*>(out.value), out.length);
    gss_release_buffer(&minor, &out);
    if (GSS_ERROR(major)) {
      std::cout << "NA " << Words(major) << std::endl;
      if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    } else if (major & GSS_S_CONTINUE_NEEDED) {
      std::cout << "TT " << Encode(answer) << std::endl;
    } else {
      gss_buffer_desc name = GSS_C_EMPTY_BUFFER;
      gss_display_name(&minor, client, &name, nullptr);
      std::string user(static_cast<const char*>(name.value), name.length);
      gss_release_buffer(&minor, &name);
      // "DOMAIN\user" as ntlm_auth gives it; the user alone without one.
      if (!user.empty() && user[0] == '\\') user.erase(0, 1);
      std::cout << "AF " << user << std::endl;
      gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }
    if (client != GSS_C_NO_NAME) gss_release_name(&minor, &client);
  }
  gss_release_cred(&minor, &cred);
  return 0;
}
