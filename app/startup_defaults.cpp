/*
 * Looks on this machine for what a first start can take over, and reports a miss as an empty
 * string or list instead of an error. For accounts, ImportMailAccounts gets the profile folders
 * from FindThunderbirdProfiles, reads each prefs.js and hands its text to ParseThunderbirdPrefs,
 * whose plain records it turns into CMailAccount objects. A missing file reads as empty text, so
 * it simply yields no accounts. The program finders resolve a desktop entry first and then search
 * for its executable. Nothing is kept between calls.
 */
#include "app/startup_defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "access/dialup_port.h"
#include "access/mail_account_array.h"
#include "core/desktop_entry.h"
#include "mailmodel/mail_account.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

// The socket type of a TLS connection from the first byte in prefs.js.
constexpr int kPrefsSocketTypeTls = 3;

// stat follows symbolic links, so a link to a sound file counts, while a folder or a device of
// that name does not.
bool IsRegularFile(const CString& path) {
  struct stat st{};
  return !path.IsEmpty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An unreadable file and an empty one both give an empty string; the parsers here find nothing in
// it, so callers need no error branch.
std::string ReadSmallFile(const CString& path) {
  std::ifstream in(ToNativePath(path), std::ios::binary);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// --- prefs.js ---

// Reads one user_pref("name", value); line: a quoted string (with
// backslash escapes), a number or a word.
bool ParsePrefLine(const std::string& line, std::string& name, std::string& value) {
  // On false, name may already be overwritten, so the caller may use name and value only after
  // true.
  size_t p = line.find("user_pref(");
  if (p == std::string::npos) return false;
  // 10 is the length of "user_pref(", so p now stands just behind the parenthesis.
  p += 10;
  auto skip = [&] {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  };
  // Expects p on the opening quote and leaves it behind the closing one. A backslash is dropped
  // and the character after it taken as it is, so an escaped quote does not end the string.
  auto quoted = [&](std::string& out) {
    if (p >= line.size() || line[p] != '"') return false;
    ++p;
    out.clear();
    while (p < line.size() && line[p] != '"') {
      if (line[p] == '\\' && p + 1 < line.size()) ++p;
      out += line[p++];
    }
    // The line ended before the closing quote: the string is incomplete and the line is rejected.
    if (p >= line.size()) return false;
    ++p;
    return true;
  };
  skip();
  if (!quoted(name)) return false;
  skip();
  if (p >= line.size() || line[p] != ',') return false;
  ++p;
  skip();
  if (p < line.size() && line[p] == '"') return quoted(value);
  // An unquoted value runs to the next parenthesis: from user_pref("mail.server.server1.port",
  // 995); it is 995, kept as text.
  size_t end = line.find(')', p);
  if (end == std::string::npos) return false;
  value = line.substr(p, end - p);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return true;
}

// Trims spaces around each part and drops blank parts: "account1, ,account2" gives two parts, so
// callers never build a key from an empty name.
std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) {
    size_t a = part.find_first_not_of(' ');
    size_t b = part.find_last_not_of(' ');
    if (a != std::string::npos) parts.push_back(part.substr(a, b - a + 1));
  }
  return parts;
}

}  // namespace

std::vector<CString> DefaultSoundCandidates() {
  return {L"/usr/share/sounds/freedesktop/stereo/message-new-instant.oga",
          L"/usr/share/sounds/freedesktop/stereo/message.oga",
          L"/usr/share/sounds/freedesktop/stereo/bell.oga"};
}

CString FindDefaultSoundFile(const std::vector<CString>& candidates) {
  for (const CString& c : candidates) {
    if (IsRegularFile(c)) return c;
  }
  return CString();
}

CString FindSchemeHandler(const char* scheme, const CString& desktopFile, const std::vector<CString>& dataDirs) {
  CXdgDirs dirs = CXdgDirs::FromEnvironment();
  // Replaces only the data folders; whatever else CXdgDirs holds still comes from the environment.
  if (!dataDirs.empty()) dirs.dataDirs = dataDirs;
  CString id = desktopFile;
  if (id.IsEmpty()) id = QueryDefaultApplication(L"x-scheme-handler/" + CString(scheme), dirs);
  // FindDesktopEntry refuses an id that would lead out of the folders.
  const std::optional<CDesktopEntry> entry = FindDesktopEntry(id, dirs);
  // exec[0] below needs at least one word. Only that program word is used; the entry's arguments
  // are dropped.
  if (!entry || entry->exec.empty()) return CString();
  return FindProgramInPath(entry->exec[0], CString());
}

CString FindMailtoHandler(const CString& desktopFile, const std::vector<CString>& dataDirs) {
  return FindSchemeHandler("mailto", desktopFile, dataDirs);
}

std::vector<CString> DefaultMailerCandidates() {
  return {L"thunderbird", L"evolution", L"claws-mail", L"sylpheed", L"kmail", L"geary", L"balsa"};
}

// path narrows only the search for candidates; the mailto handler comes first and is looked for
// along $PATH whatever path says.
CString FindDefaultMailer(const std::vector<CString>& candidates, const CString& path, const CString& desktopFile) {
  CString handler = FindMailtoHandler(desktopFile);
  if (!handler.IsEmpty()) return handler;
  for (const CString& c : candidates) {
    CString full = FindProgramInPath(c, path);
    if (!full.IsEmpty()) return full;
  }
  return CString();
}

// Collects all the preferences before using them, because an account's keys may stand anywhere in
// the file. Then it follows names from key to key: account1 leads to its server, say server2, and
// to its identities, and the mail.server.server2 keys give the record's fields.
std::vector<CImportedAccount> ParseThunderbirdPrefs(const CStringA& prefsText) {
  std::map<std::string, std::string> prefs;
  std::istringstream in(std::string(prefsText.GetString(), static_cast<size_t>(prefsText.GetLength())));
  std::string line, name, value;
  while (std::getline(in, line)) {
    // When a name occurs twice, the later line wins.
    if (ParsePrefLine(line, name, value)) prefs[name] = value;
  }
  auto get = [&](const std::string& key) {
    auto it = prefs.find(key);
    return it == prefs.end() ? std::string() : it->second;
  };
  // The accounts in the account manager's order; their servers and the
  // first identity's address.
  std::vector<std::string> servers;
  std::map<std::string, std::string> addressOf;
  for (const std::string& account : SplitComma(get("mail.accountmanager.accounts"))) {
    std::string server = get("mail.account." + account + ".server");
    if (server.empty()) continue;
    servers.push_back(server);
    std::vector<std::string> ids = SplitComma(get("mail.account." + account + ".identities"));
    // Only the first identity counts. A server without one gets no entry, and its address ends up
    // empty.
    if (!ids.empty()) addressOf[server] = get("mail.identity." + ids[0] + ".useremail");
  }
  // Without a usable account list the server names are cut out of the keys themselves:
  // "mail.server.server2.type" has 24 characters, less 12 in front and 5 behind leaves "server2".
  // The length test keeps out "mail.server.type", where prefix and suffix share a dot. The map
  // sorts as text, so server10 comes before server2, and no addresses are known on this path.
  if (servers.empty()) {
    for (const auto& [key, v] : prefs) {
      const std::string prefix = "mail.server.", suffix = ".type";
      if (key.compare(0, prefix.size(), prefix) == 0 && key.size() > prefix.size() + suffix.size() &&
          key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
        servers.push_back(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size()));
    }
  }
  std::vector<CImportedAccount> result;
  for (const std::string& server : servers) {
    const std::string base = "mail.server." + server + ".";
    // Also skips a server that has no type line, as get then returns an empty string.
    if (get(base + "type") != "pop3") continue;
    CImportedAccount a;
    a.server = FromUtf8(CStringA(get(base + "hostname").c_str()));
    if (a.server.IsEmpty()) continue;
    a.userName = FromUtf8(CStringA(get(base + "userName").c_str()));
    a.mailAddress = FromUtf8(CStringA(addressOf[server].c_str()));
    a.port = std::atoi(get(base + "port").c_str());
    // A missing or non-numeric port is already 0 from atoi; one out of range, such as 70000, is
    // treated the same, as not named.
    if (a.port <= 0 || a.port > 65535) a.port = 0;
    a.tls = std::atoi(get(base + "socketType").c_str()) == kPrefsSocketTypeTls ? TRUE : FALSE;
    result.push_back(a);
  }
  return result;
}

// Gathers one section at a time and stores its folder only when the section is over, because
// IsRelative may stand before or after Path.
std::vector<CString> FindThunderbirdProfiles(const CString& thunderbirdDir) {
  const CString dir = thunderbirdDir.IsEmpty() ? JoinPath(GetHomeFolder(), L".thunderbird/") : thunderbirdDir;
  std::istringstream in(ReadSmallFile(JoinPath(dir, L"profiles.ini")));
  std::vector<CString> profiles;
  std::string line, path;
  bool relative = true;
  // Adds nothing for a section without a Path. The reset matters: without it an absolute profile
  // would make the next section absolute too when that one has no IsRelative line.
  auto flush = [&] {
    if (!path.empty()) {
      CString p = FromNativePath(path);
      profiles.push_back(WithTrailingSeparator(relative ? JoinPath(dir, p) : p));
    }
    path.clear();
    relative = true;
  };
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF file, which would otherwise become part of the
    // path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      flush();
    } else if (line.compare(0, 5, "Path=") == 0) {
      path = line.substr(5);
    } else if (line.compare(0, 11, "IsRelative=") == 0) {
      relative = line.substr(11) != "0";
    }
  }
  // No header follows the last section, so it has to be stored here.
  flush();
  return profiles;
}

// Appends without comparing against accounts already in the array, so a second call with the same
// profiles adds them again.
int ImportMailAccounts(CMailAccountArray& accounts, const CString& thunderbirdDir) {
  int added = 0;
  for (const CString& profile : FindThunderbirdProfiles(thunderbirdDir)) {
    std::string text = ReadSmallFile(JoinPath(profile, L"prefs.js"));
    for (const CImportedAccount& a : ParseThunderbirdPrefs(CStringA(text.c_str()))) {
      auto account = std::make_unique<CMailAccount>();
      account->m_strServer = a.server;
      account->m_strAccount = a.userName;
      account->m_strMailAddress = a.mailAddress;
      account->m_bSSL = a.tls;
      // With port 0 the account keeps the port its constructor gave it.
      if (a.port > 0) account->m_nPort = a.port;
      // release() ends this function's ownership; the account must not be touched through the
      // unique_ptr afterwards.
      accounts.Add(account.release());
      ++added;
    }
  }
  return added;
}
