// The arrived-mail data file of the benchmarks that load stored mail:
// one account's records (bench/stored_mails.h) written once into a
// temporary folder, removed at exit.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "bench/stored_mails.h"

struct StoredMailDataFile {
  static constexpr const wchar_t* kKey = L"{0B5E1A52-4C1D-4E0B-9E51-7D2A8F00C0DE}";

  explicit StoredMailDataFile(int mails) {
    char pattern[] = "/tmp/quillon-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    ifo = dir + "/Qulon.ifo";
    CMailAccountArray accounts;
    AddAccountWithStoredMails(accounts, kKey, mails);
    CDataFiles files(accounts, CString(ifo.c_str()), CString(Deleted().c_str()));
    if (!files.SaveDataFileProc(kSaveDataArrival)) std::abort();
    struct stat st {};
    if (stat(ifo.c_str(), &st) == 0) fileBytes = static_cast<double>(st.st_size);
  }
  ~StoredMailDataFile() {
    std::remove(ifo.c_str());
    rmdir(dir.c_str());
  }
  StoredMailDataFile(const StoredMailDataFile&) = delete;
  StoredMailDataFile& operator=(const StoredMailDataFile&) = delete;

  std::string Deleted() const { return dir + "/Qulon.del"; }

  std::string dir;
  std::string ifo;
  double fileBytes = 0;
};

// The one file both benchmarks load: 50,000 mails, written on first use.
constexpr int kStoredMailFileMails = 50000;

inline StoredMailDataFile& SharedStoredMailFile() {
  static StoredMailDataFile file(kStoredMailFileMails);
  return file;
}
