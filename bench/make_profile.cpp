// Writes a settings folder for the program's start-up benchmark: a
// settings file with one account and an arrived-mail data file holding
// that account's stored mails.
// Usage: bench_make_profile FOLDER [MAILS]   (default 50,000)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "bench/stored_mails.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

namespace {

const wchar_t* const kKey = L"0A1B2C3D-0000-4000-8000-000000000001";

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
  const int mails = argc > 2 ? std::atoi(argv[2]) : 50000;

  // The account is switched off, so no timer reaches out to a server.
  WriteUtf16(folder + "Qulon.ini", std::wstring(L"[MailAccount]\r\n\"taro@example.com\"\t\"127.0.0.1\"\t\"taro\"\t\"\"\t0\t0\t0\t110\t0\t\"") +
                                      kKey + L"\"\t0\r\n");

  CMailAccountArray accounts;
  AddAccountWithStoredMails(accounts, kKey, mails);
  CDataFiles files(accounts, CString((folder + "Qulon.ifo").c_str()), CString((folder + "Qulon.del").c_str()));
  if (!files.SaveDataFileProc(kSaveDataArrival)) {
    std::fprintf(stderr, "could not write %sQulon.ifo\n", folder.c_str());
    return 1;
  }
  return 0;
}
