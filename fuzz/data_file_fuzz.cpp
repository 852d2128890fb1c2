// Fuzz targets for the data files (app/data_files): the arrived-mail file
// ("Qulon.ifo", every header and body layout, the old body with its
// settings objects included), the deleted-mail file ("Qulon.del") and its
// ".add" merge file. The bytes are the file; it is loaded, from memory,
// into configured accounts. Whatever a load keeps must survive a save: the
// accounts are saved (into memory), the saved bytes are loaded into fresh
// accounts of the same keys, and every account must hold the same
// records, owned by it; saved once more and read back, the file must come
// out byte for byte the same. Nothing touches the disk, so that a run
// takes microseconds, not the milliseconds of a durable save; the setting
// aside of a damaged file on disk has tests of its own.
// The number of configured accounts follows the input's length (none for
// every third length), so that an old arrived file's accounts are adopted
// as well as handed over.
// Seeds: fuzz/corpus/data_file_arrived, data_file_deleted, data_file_add.
#include <memory>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/data_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "platform/clock.h"
#include "platform/types.h"

namespace {

constexpr long long kNow = 1700007200;

using Bytes = std::vector<BYTE>;

// The configured side: accounts, the settings arrays an old arrived file
// fills, and the data files object over them.
struct Rig {
  explicit Rig(const std::vector<CString>& keys) : files(accounts, L"Qulon.ifo", L"Qulon.del", &clock) {
    for (const CString& key : keys) {
      auto* account = new CMailAccount;
      account->m_strKey = key;
      accounts.Add(account);
    }
    files.SetOldDataFileTargets({&filters, &rasEntries, &autoSchedules, &schedules});
  }
  // Per account: its key and each record of the list as its unique id
  // and subject. Aborts when a record is not owned by its account.
  struct AccountList {
    CString key;
    std::vector<CString> records;
  };
  std::vector<AccountList> Lists(int kind) const {
    std::vector<AccountList> out;
    for (CMailAccount* account : accounts) {
      if (!account) continue;
      AccountList list{account->m_strKey, {}};
      for (CObject* p : *account->GetMailInfoList(kind)) {
        auto* mail = static_cast<CMailInfo*>(p);
        if (mail->m_pMailAccount != account) FuzzPromiseBroken("data file: a record is not owned by its account");
        list.records.push_back(mail->m_strUIDL);
        list.records.push_back(mail->m_strSubject);
      }
      out.push_back(std::move(list));
    }
    return out;
  }
  std::vector<CString> Keys() const {
    std::vector<CString> out;
    for (CMailAccount* account : accounts)
      if (account) out.push_back(account->m_strKey);
    return out;
  }

  CVirtualClock clock{0, kNow};
  CMailAccountArray accounts;
  CNetworkAddressArray filters;
  CRasEntryArray rasEntries;
  CScheduleArray autoSchedules;
  CScheduleArray schedules;
  CDataFiles files;
};

std::vector<CString> ConfiguredKeys(size_t size) {
  if (size % 3 == 0) return {};
  // The keys the seeds use, and one account without a key.
  return {L"K1", L"K2", L""};
}

// The round trip of what the load of `kind` left in rig.
void CheckSaveKeepsWhatWasLoaded(Rig& rig, int kind) {
  const int listKind = kind == kDataFileArrival ? kMailListReceived : kMailListDeleted;
  const CString name = kind == kDataFileArrival ? rig.files.GetArrivalPath() : rig.files.GetDeletedPath();
  // A load from memory never keeps a damaged file in place.
  if (rig.files.IsUnreadableFileKept(kind)) FuzzPromiseBroken("data file: a load from memory kept a damaged file");
  const auto loaded = rig.Lists(listKind);
  Bytes saved;
  if (!rig.files.SaveDataFileToMemory(kind, saved)) FuzzPromiseBroken("data file: the save of a loaded file failed");

  Rig again(rig.Keys());
  if (!again.files.LoadDataFileFromMemory(kind, saved.data(), saved.size(), name))
    FuzzPromiseBroken("data file: the saved file does not load");
  const auto reloaded = again.Lists(listKind);
  if (reloaded.size() != loaded.size()) FuzzPromiseBroken("data file: the save lost or added accounts");
  for (size_t i = 0; i < loaded.size(); ++i) {
    // An account saved without a key is given one when it is read back.
    if (!loaded[i].key.IsEmpty() && reloaded[i].key != loaded[i].key)
      FuzzPromiseBroken("data file: the save changed an account's key");
    if (reloaded[i].records != loaded[i].records) FuzzPromiseBroken("data file: the save lost or changed records");
  }
  Bytes savedAgain;
  if (!again.files.SaveDataFileToMemory(kind, savedAgain)) FuzzPromiseBroken("data file: the second save failed");
  // Now that every account has its key, a load and a save give the same
  // bytes back.
  Rig third(again.Keys());
  if (!third.files.LoadDataFileFromMemory(kind, savedAgain.data(), savedAgain.size(), name))
    FuzzPromiseBroken("data file: the saved file does not load");
  Bytes savedThird;
  if (!third.files.SaveDataFileToMemory(kind, savedThird)) FuzzPromiseBroken("data file: the third save failed");
  if (savedThird != savedAgain) FuzzPromiseBroken("data file: the saved file does not save to the same bytes");
}

int LoadAndCheck(int kind, const uint8_t* data, size_t size) {
  BeginFuzzInput();
  Rig rig(ConfiguredKeys(size));
  const CString name = kind == kDataFileArrival ? rig.files.GetArrivalPath() : rig.files.GetDeletedPath();
  rig.files.LoadDataFileFromMemory(kind, data, size, name);
  CheckSaveKeepsWhatWasLoaded(rig, kind);
  return 0;
}

// A deleted-mail file of format 16 with two records for K1 and one for
// K2, as the program saves it.
const Bytes& BaseDeletedFile() {
  static const Bytes bytes = [] {
    BeginFuzzInput();
    Rig rig({L"K1", L"K2"});
    const wchar_t* ids[] = {L"d1", L"d2", L"d3"};
    for (int i = 0; i < 3; ++i) {
      CMailAccount* account = rig.accounts.GetAt(i < 2 ? 0 : 1);
      auto* mail = new CMailInfo;
      mail->m_pMailAccount = account;
      mail->m_strUIDL = ids[i];
      mail->m_strSubject = L"deleted";
      mail->m_tDate = CTime(kNow - 7200);
      mail->m_tDeleted = CTime(kNow - 3600);
      account->GetMailInfoList(kMailListDeleted)->AddTail(mail);
    }
    Bytes saved;
    if (!rig.files.SaveDataFileToMemory(kDataFileDeleted, saved))
      FuzzPromiseBroken("data file: the base file was not saved");
    return saved;
  }();
  return bytes;
}

}  // namespace

int FuzzDataFileArrived(const uint8_t* data, size_t size) { return LoadAndCheck(kDataFileArrival, data, size); }

int FuzzDataFileDeleted(const uint8_t* data, size_t size) { return LoadAndCheck(kDataFileDeleted, data, size); }

int FuzzDataFileAdd(const uint8_t* data, size_t size) {
  const Bytes& base = BaseDeletedFile();
  BeginFuzzInput();
  Rig rig(ConfiguredKeys(size));
  const CString del = rig.files.GetDeletedPath();
  if (!rig.files.LoadDataFileFromMemory(kDataFileDeleted, base.data(), base.size(), del))
    FuzzPromiseBroken("data file: the base file does not load");
  rig.files.LoadDataFileFromMemory(kDataFileDeletedAdd, data, size, del + L".add");
  CheckSaveKeepsWhatWasLoaded(rig, kDataFileDeleted);
  return 0;
}
