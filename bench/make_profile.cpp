// Writes a settings folder for the program's benchmarks: a settings file
// with one account (or ACCOUNTS) and an arrived-mail data file holding the
// stored mails, shared out among the accounts. The accounts are switched
// off, so no timer reaches out to a server, unless "on" follows: switched
// on as a user's are (a program whose accounts are off drops their stored
// mails from memory once a window that shows them closes).
// Usage: bench_make_profile FOLDER [MAILS] [ACCOUNTS] [on]   (default 50,000, 1)
//        bench_make_profile FOLDER --pop3 PORT [SECTION LINES]
// The second form: no stored mail, and one account on, "alice" at
// 127.0.0.1:PORT with the password "secret" (a benchmark's own POP3
// server); the settings file gets the section lines given (CR LF between
// lines written as \n) after the accounts.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <fstream>
#include <string>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "core/password_cipher.h"
#include "bench/stored_mails.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

namespace {

// The nth account's key (0: the one account of a one-account folder).
std::wstring KeyOf(int n) {
  wchar_t key[64];
  std::swprintf(key, 64, L"0A1B2C3D-0000-4000-8000-%012d", n + 1);
  return key;
}

void WriteUtf16(const std::string& path, const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [MAILS]\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  if (argc > 3 && std::string(argv[2]) == "--pop3") {
    const CString cipher = CPasswordCipher().Encrypt(L"secret", GetFallbackCipherKeyText());
    std::wstring ini = L"[MailAccount]\r\n\"alice@example.com\"\t\"127.0.0.1\"\t\"alice\"\t\"";
    ini += cipher.GetString();
    ini += L"\"\t1\t0\t0\t" + std::to_wstring(std::atoi(argv[3])) + L"\t0\t\"" + KeyOf(0) + L"\"\t0\r\n";
    if (argc > 4) {
      for (const char* c = argv[4]; *c; ++c) {
        if (*c == '\n') {
          ini += L"\r\n";
        } else {
          ini += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        }
      }
      ini += L"\r\n";
    }
    WriteUtf16(folder + "Qulon.ini", ini);
    return 0;
  }
  const int mails = argc > 2 ? std::atoi(argv[2]) : 50000;
  const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::wstring on = argc > 4 && std::string(argv[4]) == "on" ? L"1" : L"0";

  std::wstring ini = L"[MailAccount]\r\n";
  CMailAccountArray accounts;
  for (int n = 0; n < count; ++n) {
    const std::wstring user = n == 0 ? std::wstring(L"taro") : L"taro" + std::to_wstring(n + 1);
    const std::wstring key = KeyOf(n);
    ini += L"\"" + user + L"@example.com\"\t\"127.0.0.1\"\t\"" + user + L"\"\t\"\"\t" + on + L"\t0\t0\t110\t0\t\"" + key + L"\"\t0\r\n";
    // The first accounts take the remainder.
    AddAccountWithStoredMails(accounts, key.c_str(), mails / count + (n < mails % count ? 1 : 0));
  }
  WriteUtf16(folder + "Qulon.ini", ini);
  CDataFiles files(accounts, CString((folder + "Qulon.ifo").c_str()), CString((folder + "Qulon.del").c_str()));
  if (!files.SaveDataFileProc(kSaveDataArrival)) {
    std::fprintf(stderr, "could not write %sQulon.ifo\n", folder.c_str());
    return 1;
  }
  return 0;
}
