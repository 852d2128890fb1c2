// The data files "Qulon.ifo" and "Qulon.del": the header and the account
// layer written byte for byte as their layout says (the expected bytes are
// built here field by field), every older header and account layout
// loading, the hand-over of the loaded lists to the configured accounts,
// the ".add" merge, and the safety of the stored data: a damaged file is
// set aside as ".bad" without overwriting an earlier copy, a truncated
// file keeps what it holds, and a failed save leaves the old file as it
// was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/data_files.h"
#include "core/exception_message.h"
#include "core/safe_file.h"
#include "core/util.h"
#include "platform/cold_store.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "platform/clock.h"
#include "tests/mailmodel/archive_bytes.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int64_t kMailTime = 1700000000;
constexpr int64_t kDeletedTime = 1700003600;
constexpr int64_t kSaveTime = 1700007200;
constexpr uint32_t kVersion = 0x457;

const std::vector<std::wstring> kBody = {L"line 1", L"line 2"};
const std::vector<std::wstring> kHeader = {L"From: Taro <taro@example.com>", L"Subject: test"};

// A count or length of a record that says 0x7FFFFFFF, the rest of the
// record following as it would.
enum class Absurd { None, SubjectLength, AttachmentNames, BodyLines, HeaderLines };

// One mail record in the layout of file schema `schema` (7 to 10, or 13
// and above), as the record table lists its fields.
// attachments (schema 13 and above): writes the attachment array in place
// of an empty one. absurd (schema 13 and above): the field made absurd.
void WriteRecord(ByteWriter& w, uint32_t schema, bool deleted, const std::wstring& uidl, bool checked = false,
                 const std::function<void(ByteWriter&)>& attachments = nullptr, Absurd absurd = Absurd::None) {
  constexpr uint32_t kAbsurd = 0x7FFFFFFF;
  auto strings = [&](const std::vector<std::wstring>& list, Absurd field) {
    if (absurd != field) {
      w.Strings(list);
      return;
    }
    w.Count(kAbsurd);
    for (const auto& s : list) w.Wide(s);
  };
  w.Wide(uidl).Wide(L"Taro <taro@example.com>");
  if (absurd == Absurd::SubjectLength) w.Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFF).Dword(kAbsurd);
  w.Wide(L"subject " + uidl).Wide(L"2023/11/15 07:13");
  w.Time(kMailTime).Dword(321).Wide(L"text").Wide(L"plain").Dword(0);
  if (deleted) w.Time(kDeletedTime);
  w.Wide(L"mx.example.com");
  strings({L"a.txt"}, Absurd::AttachmentNames);
  if (schema >= 13) {
    w.Strings({});
    if (schema >= 16) w.Ints({});
    strings(kBody, Absurd::BodyLines);
    strings(kHeader, Absurd::HeaderLines);
    w.Dwords({});
    if (attachments)
      attachments(w);
    else
      w.Count(0);
    w.Int(-1).Int(-1).Int(-1);
    if (schema >= 14) w.Wide(L"");
    if (schema >= 15) w.Dword(checked ? 1 : 0);
    return;
  }
  if (schema >= 9) w.Strings({});
  w.Strings(kBody);
  if (schema >= 8) w.Strings(kHeader);
  w.Dword(0).Dword(0);
}

struct FileAccount {
  std::wstring key;
  std::vector<std::wstring> uidls;
};

// Object tags of one archive: classes and objects share the index counter.
class TagWriter {
 public:
  // The tag of a new object of the class; returns the object's index.
  int Object(ByteWriter& w, const std::string& name, uint16_t schema = 0) {
    auto it = m_classes.find(name);
    if (it == m_classes.end()) {
      w.NewClass(name, schema);
      m_classes[name] = m_next++;
    } else {
      w.ClassRef(static_cast<uint16_t>(it->second));
    }
    return m_next++;  // the object itself
  }
  // The tag of an object written before.
  static void Again(ByteWriter& w, int index) { w.Word(static_cast<uint16_t>(index)); }

 private:
  std::map<std::string, int> m_classes;
  int m_next = 1;
};

// The header of a data file (the format word only where the file has it).
void WriteHeader(ByteWriter& w, int kind, uint32_t version, uint32_t format) {
  w.Dword(version);
  if (kind == kDataFileArrival) {
    if (version >= 0x272) w.Dword(format);
    w.Time(kSaveTime);
  } else {
    w.Dword(format);
  }
}

// A data file of format 6 and above: header, account count, accounts.
std::string DataFile(int kind, uint32_t format, const std::vector<FileAccount>& accounts, uint32_t version = kVersion,
                     const std::vector<bool>& checked = {}) {
  ByteWriter w;
  TagWriter tags;
  WriteHeader(w, kind, version, format);
  w.Count(static_cast<uint32_t>(accounts.size()));
  size_t mailIndex = 0;
  for (const FileAccount& a : accounts) {
    tags.Object(w, "CMailAccount");
    if (format >= 10) w.Wide(a.key);
    w.Count(static_cast<uint32_t>(a.uidls.size()));
    for (const std::wstring& uidl : a.uidls) {
      tags.Object(w, "CMailInfo");
      const bool isChecked = mailIndex < checked.size() && checked[mailIndex];
      WriteRecord(w, format, kind != kDataFileArrival, uidl, isChecked);
      ++mailIndex;
    }
  }
  return w.str();
}

// The record WriteRecord describes, in memory.
CMailInfo* NewMail(const std::wstring& uidl, bool checked = false) {
  auto* m = new CMailInfo;
  m->m_strUIDL = CString(uidl.c_str());
  m->m_strFrom = L"Taro <taro@example.com>";
  m->m_strSubject = CString((L"subject " + uidl).c_str());
  m->m_strDate = L"2023/11/15 07:13";
  m->m_tDate = CTime(kMailTime);
  m->m_nSize = 321;
  m->m_strContentType = L"text";
  m->m_strContentSubType = L"plain";
  m->m_tDeleted = CTime(kDeletedTime);
  m->m_strReceivedHost = L"mx.example.com";
  m->EditExtras().m_strAttachmentFileNames.Add(L"a.txt");
  for (const auto& line : kBody) m->m_strBodyLines.Add(CString(line.c_str()));
  for (const auto& line : kHeader) m->m_strHeaderLines.Add(CString(line.c_str()));
  m->m_bChecked = checked ? TRUE : FALSE;
  return m;
}

class DataFilesTest : public ::testing::Test {
 protected:
  DataFilesTest() { CSafeFile::SetRetryDelay(0); }

  CMailAccount* AddAccount(const wchar_t* key) { return AddAccountTo(accounts, key); }
  // An account of the key configured in to (which owns it).
  static CMailAccount* AddAccountTo(CMailAccountArray& to, const wchar_t* key) {
    auto* a = new CMailAccount;
    a->m_strKey = key;
    to.Add(a);
    return a;
  }
  static std::vector<std::wstring> Uidls(const CMailAccount* a, int kind) {
    std::vector<std::wstring> out;
    for (CObject* p : *a->GetMailInfoList(kind)) out.emplace_back(static_cast<CMailInfo*>(p)->m_strUIDL.str());
    return out;
  }
  static bool OwnedBy(const CMailAccount* a, int kind) {
    for (CObject* p : *a->GetMailInfoList(kind))
      if (static_cast<CMailInfo*>(p)->m_pMailAccount != a) return false;
    return true;
  }
  bool ErrorShownContaining(const std::wstring& part) const {
    for (const ErrorMessage& e : app.Errors())
      if (std::wstring(e.text.GetString()).find(part) != std::wstring::npos && e.show) return true;
    return false;
  }
  std::string SysLogText() const { return app.LogBytes(AppLog::System); }
  CString W(const std::string& path) const { return FromUtf8(CStringA(path.c_str())); }

  RecordingAppServices app;
  TestMailModelHost model;
  CVirtualClock clock{0, kSaveTime};
  CMailAccountArray accounts;
  std::string ifo = app.dir.file("Qulon.ifo");
  std::string del = app.dir.file("Qulon.del");
  CDataFiles files{accounts, W(ifo), W(del), &clock};
};

// --- written byte for byte -------------------------------------------------------------

TEST_F(DataFilesTest, SavedFilesMatchTheLayoutByteForByteAndLoadBack) {
  CMailAccount* a1 = AddAccount(L"KEY-1");
  CMailAccount* a2 = AddAccount(L"KEY-2");
  a1->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r1"));
  a1->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r2", true));
  a2->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r3"));
  a2->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"d1"));
  files.SetLastSaveTime(CTime(kSaveTime));

  CDataFileStamps stamps;
  ASSERT_TRUE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted, &stamps));
  const std::string expectedIfo =
      DataFile(kDataFileArrival, 16, {{L"KEY-1", {L"r1", L"r2"}}, {L"KEY-2", {L"r3"}}}, kVersion, {false, true, false});
  const std::string expectedDel = DataFile(kDataFileDeleted, 16, {{L"KEY-1", {}}, {L"KEY-2", {L"d1"}}});
  EXPECT_EQ(ReadFileBytes(ifo), expectedIfo);
  EXPECT_EQ(ReadFileBytes(del), expectedDel);
  EXPECT_EQ(stamps.arrival, GetFileModifiedTime(W(ifo)));
  EXPECT_EQ(stamps.deleted, GetFileModifiedTime(W(del)));
  EXPECT_NE(stamps.arrival, 0u);
  EXPECT_NE(SysLogText().find("CQuillonApp::SaveDataFileProc(ifo) - Count=3, Size=" +
                              std::to_string(expectedIfo.size()) + ", FileFmtVer=0x10"),
            std::string::npos);
  EXPECT_NE(SysLogText().find("CQuillonApp::SaveDataFileProc(del) - Count=1, Size="), std::string::npos);

  // Read back into freshly configured accounts, in the other order.
  CMailAccountArray configured;
  auto* c2 = AddAccountTo(configured, L"KEY-2");
  auto* c1 = AddAccountTo(configured, L"KEY-1");
  CDataFiles loader(configured, W(ifo), W(del), &clock);
  ASSERT_TRUE(loader.LoadDataFile(kDataFileArrival, W(ifo)));
  ASSERT_TRUE(loader.LoadDataFile(kDataFileDeleted, W(del)));
  EXPECT_EQ(Uidls(c1, kMailListReceived), (std::vector<std::wstring>{L"r1", L"r2"}));
  EXPECT_EQ(Uidls(c2, kMailListReceived), (std::vector<std::wstring>{L"r3"}));
  EXPECT_EQ(Uidls(c2, kMailListDeleted), (std::vector<std::wstring>{L"d1"}));
  EXPECT_TRUE(OwnedBy(c1, kMailListReceived));
  EXPECT_TRUE(OwnedBy(c2, kMailListDeleted));
  EXPECT_EQ(loader.GetLastSaveTime().GetTime(), kSaveTime);
  EXPECT_EQ(loader.GetFileFormat(kDataFileArrival), 16u);
  EXPECT_EQ(loader.GetLoadedMailCount(kDataFileArrival), 3);
  EXPECT_EQ(loader.GetLoadedMailCount(kDataFileDeleted), 1);
  EXPECT_NE(SysLogText().find("< CQuillonApp::LoadDataFile()...return - Type=ifo, Count=3, FileFmtVer=0x10"),
            std::string::npos);

  // Saved again in the file's order, the bytes are the same.
  CMailAccountArray again;
  c1 = AddAccountTo(again, L"KEY-1");
  c2 = AddAccountTo(again, L"KEY-2");
  CDataFiles reloader(again, W(ifo), W(del), &clock);
  ASSERT_TRUE(reloader.LoadDataFile(kDataFileArrival, W(ifo)));
  ASSERT_TRUE(reloader.LoadDataFile(kDataFileDeleted, W(del)));
  ASSERT_TRUE(reloader.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  EXPECT_EQ(ReadFileBytes(ifo), expectedIfo);
  EXPECT_EQ(ReadFileBytes(del), expectedDel);
}

// The program keeps the loaded records' lines in its cold store (a file of
// the data folder): they read as they were saved, the files saved again
// are the same bytes, and a record changed after the load saves its change.
TEST_F(DataFilesTest, LinesLoadedIntoTheColdStoreReadAndSaveAsBefore) {
  std::string error;
  ASSERT_TRUE(CColdStore::OpenForProcess(app.dir.path(), error)) << error;
  CMailAccount* a = AddAccount(L"KEY-1");
  a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"5f00a00000000001"));
  a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r2", true));
  a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"d1"));
  files.SetLastSaveTime(CTime(kSaveTime));
  ASSERT_TRUE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  const std::string savedIfo = ReadFileBytes(ifo);
  const std::string savedDel = ReadFileBytes(del);

  CMailAccountArray loaded;
  auto* l = AddAccountTo(loaded, L"KEY-1");
  CDataFiles loader(loaded, W(ifo), W(del), &clock);
  ASSERT_TRUE(loader.LoadDataFile(kDataFileArrival, W(ifo)));
  ASSERT_TRUE(loader.LoadDataFile(kDataFileDeleted, W(del)));
  ReleaseColdStore();
  int records = 0;
  for (int kind : {kMailListReceived, kMailListDeleted}) {
    for (CObject* p : *l->GetMailInfoList(kind)) {
      const CMailInfo& m = *static_cast<CMailInfo*>(p);
      ++records;
      EXPECT_TRUE(m.m_strBodyLines.IsInColdStore());
      EXPECT_TRUE(m.m_strHeaderLines.IsInColdStore());
      EXPECT_TRUE(m.m_strSubject.IsInColdStore());
      EXPECT_FALSE(m.m_strUIDL.IsInColdStore());  // every check looks it up
      EXPECT_EQ(m.m_strFrom, L"Taro <taro@example.com>");
      ASSERT_EQ(m.m_strBodyLines.GetSize(), static_cast<INT_PTR>(kBody.size()));
      EXPECT_EQ(m.m_strBodyLines.GetAt(1).str(), kBody[1]);
      EXPECT_EQ(m.m_strHeaderLines.GetAt(0).str(), kHeader[0]);
    }
  }
  EXPECT_EQ(records, 3);
  ASSERT_TRUE(loader.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  EXPECT_EQ(ReadFileBytes(ifo), savedIfo);
  EXPECT_EQ(ReadFileBytes(del), savedDel);

  auto* first = static_cast<CMailInfo*>(l->GetMailInfoList(kMailListReceived)->GetHead());
  first->m_strBodyLines.SetAt(0, L"\u5909\u66F4 changed");
  ASSERT_TRUE(loader.SaveDataFileProc(kSaveDataArrival));
  CMailAccountArray again;
  auto* g = AddAccountTo(again, L"KEY-1");
  CDataFiles reloader(again, W(ifo), W(del), &clock);
  ASSERT_TRUE(reloader.LoadDataFile(kDataFileArrival, W(ifo)));
  const auto* back = static_cast<CMailInfo*>(g->GetMailInfoList(kMailListReceived)->GetHead());
  EXPECT_EQ(back->m_strBodyLines.GetAt(0).str(), std::wstring(L"\u5909\u66F4 changed"));
  EXPECT_EQ(back->m_strBodyLines.GetAt(1).str(), kBody[1]);
}

TEST_F(DataFilesTest, SaveFlagsChooseTheFiles) {
  struct Case {
    DWORD flags;
    bool ifoWritten;
    bool delWritten;
  };
  const Case cases[] = {{12, true, true}, {4, true, false}, {8, false, true}, {1, false, false},
                        {2, false, false}, {0x10, false, false}, {0x20, false, false}};
  AddAccount(L"K")->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CSafeFile::Remove(W(ifo));
    CSafeFile::Remove(W(del));
    EXPECT_TRUE(files.SaveDataFileProc(c.flags));
    EXPECT_EQ(CUtil::Exists(W(ifo)) == TRUE, c.ifoWritten);
    EXPECT_EQ(CUtil::Exists(W(del)) == TRUE, c.delWritten);
  }
}

// --- headers and account layers of older files -------------------------------------------

// An arrived-mail file with the old body: network filters, dial-up
// entries, accounts in the old settings layout, and (from data version
// 0x230, or any format 1 to 5) the two schedule lists.
std::string OldBodyFile(uint32_t version, uint32_t format, int accountCount) {
  ByteWriter w;
  TagWriter tags;
  WriteHeader(w, kDataFileArrival, version, format);
  w.Count(1);
  tags.Object(w, "CNetworkAddress");
  w.Dword(0xC0A80000).Dword(0xFFFF0000).Int(110).Int(1);
  w.Count(0);  // dial-up entries
  w.Count(static_cast<uint32_t>(accountCount));
  for (int i = 0; i < accountCount; ++i) {
    tags.Object(w, "CMailAccount");
    w.Dword(0x01020304).Raw(std::string(12, '\x5A'));  // scrambled settings: 1+2+3+4 bytes, in whole words
    w.Dword(1).Dword(0).Dword(1);                     // enabled, login method, spam delete
    w.Count(1);
    tags.Object(w, "CMailInfo");
    if (format == 0) {
      w.Wide(L"old-" + std::to_wstring(i)).Wide(L"f").Wide(L"s").Time(kMailTime).Dword(10);
      w.Wide(L"text").Wide(L"plain").Dword(0).Strings({L"body"});
    } else {
      w.Wide(L"old-" + std::to_wstring(i)).Wide(L"f").Wide(L"s").Wide(L"d").Time(kMailTime).Dword(10);
      w.Wide(L"text").Wide(L"plain").Dword(0).Wide(L"host").Strings({}).Strings({L"body"});
    }
  }
  w.Count(0);  // automatic schedules
  w.Count(1);
  tags.Object(w, "CSchedule");
  w.Int(8 * 3600 + 30 * 60).Dword(1);
  return w.str();
}

TEST_F(DataFilesTest, ArrivedFileOfVersion625HasNoFormatWordAnd626HasIt) {
  // 625: no format word, so format 0 and the old body.
  WriteFileBytes(ifo, OldBodyFile(625, 0, 1));
  CNetworkAddressArray filters;
  CScheduleArray autoSchedules;
  CScheduleArray schedules;
  files.SetOldDataFileTargets({&filters, nullptr, &autoSchedules, &schedules});
  CMailAccount* a = AddAccount(L"K");
  ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_EQ(files.GetFileFormat(kDataFileArrival), 0u);
  EXPECT_EQ(files.GetFileDataVersion(), 625u);
  EXPECT_EQ(Uidls(a, kMailListReceived), (std::vector<std::wstring>{L"old-0"}));
  EXPECT_TRUE(OwnedBy(a, kMailListReceived));
  EXPECT_EQ(a->m_strKey, L"K");
  ASSERT_EQ(filters.GetSize(), 1);
  EXPECT_EQ(filters[0]->m_nPort, 110);
  ASSERT_EQ(schedules.GetSize(), 1);
  EXPECT_EQ(schedules[0]->GetHours(), 8);
  EXPECT_EQ(files.GetLastSaveTime().GetTime(), kSaveTime);

  // 626: the format word is there; with 16 the body is the account array.
  WriteFileBytes(ifo, DataFile(kDataFileArrival, 16, {{L"K", {L"new"}}}, 626));
  ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_EQ(files.GetFileFormat(kDataFileArrival), 16u);
  EXPECT_EQ(Uidls(a, kMailListReceived), (std::vector<std::wstring>{L"new"}));
}

TEST_F(DataFilesTest, OldBodyAccountsAreTakenByPositionOrAdoptedWhenNoneIsConfigured) {
  struct Case {
    const char* name;
    uint32_t version;
    uint32_t format;
    int inFile;
    int configured;
    bool taken;
  };
  const Case cases[] = {
      {"format0_same_count", 0x262, 0, 2, 2, true},
      {"format4_same_count", 0x290, 4, 1, 1, true},
      {"format4_counts_differ", 0x290, 4, 2, 1, false},
      {"format0_none_configured", 0x262, 0, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.DeleteAll();
    for (int i = 0; i < c.configured; ++i) AddAccount(L"")->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"mine"));
    WriteFileBytes(ifo, OldBodyFile(c.version, c.format, c.inFile));
    ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, W(ifo)));
    if (c.configured == 0) {
      // No account configured: the file's accounts come in with what they
      // hold, and a key each.
      ASSERT_EQ(accounts.GetSize(), c.inFile);
      EXPECT_EQ(files.GetAdoptedAccountCount(), c.inFile);
      for (int i = 0; i < c.inFile; ++i) {
        EXPECT_EQ(Uidls(accounts[i], kMailListReceived), (std::vector<std::wstring>{L"old-" + std::to_wstring(i)}));
        EXPECT_TRUE(OwnedBy(accounts[i], kMailListReceived));
        EXPECT_EQ(accounts[i]->m_strKey.GetLength(), 36);
      }
      continue;
    }
    ASSERT_EQ(accounts.GetSize(), c.configured);
    for (int i = 0; i < c.configured; ++i) {
      std::vector<std::wstring> expected = {c.taken ? L"old-" + std::to_wstring(i) : L"mine"};
      EXPECT_EQ(Uidls(accounts[i], kMailListReceived), expected);
    }
  }
}

TEST_F(DataFilesTest, ListsGoByPositionBeforeFormat10AndByKeyFrom10) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<FileAccount> inFile;
    std::vector<std::wstring> configuredKeys;
    std::vector<std::vector<std::wstring>> expected;  // deleted list of each configured account
    std::vector<std::wstring> keysAfter;               // "*" for a new key
  };
  const Case cases[] = {
      {"format8_by_position", 8, {{L"", {L"a"}}, {L"", {L"b"}}}, {L"K1", L"K2"}, {{L"a"}, {L"b"}}, {L"K1", L"K2"}},
      {"format9_counts_differ_nothing_taken",
       9,
       {{L"", {L"a"}}, {L"", {L"b"}}, {L"", {L"c"}}},
       {L"K1", L"K2"},
       {{L"mine"}, {L"mine"}},
       {L"K1", L"K2"}},
      {"format10_keys_swapped", 10, {{L"K2", {L"b"}}, {L"K1", {L"a"}}}, {L"K1", L"K2"}, {{L"a"}, {L"b"}}, {L"K1", L"K2"}},
      {"format16_keys_swapped", 16, {{L"K2", {L"b"}}, {L"K1", {L"a"}}}, {L"K1", L"K2"}, {{L"a"}, {L"b"}}, {L"K1", L"K2"}},
      {"empty_configured_keys_take_the_file_keys_in_order",
       16,
       {{L"K1", {L"a"}}, {L"K2", {L"b"}}},
       {L"", L""},
       {{L"a"}, {L"b"}},
       {L"K1", L"K2"}},
      {"empty_file_key_matches", 16, {{L"", {L"a"}}}, {L"K1"}, {{L"a"}}, {L"K1"}},
      {"both_keys_empty_make_a_new_key", 16, {{L"", {L"a"}}}, {L""}, {{L"a"}}, {L"*"}},
      {"unmatched_account_keeps_its_list", 16, {{L"K1", {L"a"}}}, {L"K3"}, {{L"mine"}}, {L"K3"}},
      // An empty key must not take the list of an account named later.
      {"empty_key_leaves_the_named_account_its_list",
       16,
       {{L"K1", {L"a"}}, {L"K2", {L"b"}}},
       {L"", L"K1"},
       {{L"b"}, {L"a"}},
       {L"K2", L"K1"}},
      {"empty_file_key_does_not_steal_from_a_named_account",
       16,
       {{L"", {L"x"}}, {L"K1", {L"a"}}, {L"K2", {L"b"}}},
       {L"K1", L"K2"},
       {{L"a"}, {L"b"}},
       {L"K1", L"K2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.DeleteAll();
    for (const auto& key : c.configuredKeys) {
      CMailAccount* a = AddAccount(key.c_str());
      a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"mine"));
      a->SetMailInfoOwner();
    }
    WriteFileBytes(del, DataFile(kDataFileDeleted, c.format, c.inFile));
    ASSERT_TRUE(files.LoadDataFile(kDataFileDeleted, W(del)));
    for (size_t i = 0; i < c.configuredKeys.size(); ++i) {
      EXPECT_EQ(Uidls(accounts[static_cast<INT_PTR>(i)], kMailListDeleted), c.expected[i]) << "account " << i;
      EXPECT_TRUE(OwnedBy(accounts[static_cast<INT_PTR>(i)], kMailListDeleted));
      const CString& key = accounts[static_cast<INT_PTR>(i)]->m_strKey;
      if (c.keysAfter[i] == L"*") {
        EXPECT_EQ(key.GetLength(), 36);
      } else {
        EXPECT_EQ(key, CString(c.keysAfter[i].c_str()));
      }
    }
    EXPECT_EQ(files.GetFileFormat(kDataFileDeleted), c.format);
  }
}

TEST_F(DataFilesTest, AddFileAppendsToTheDeletedLists) {
  CMailAccount* a = AddAccount(L"K1");
  CMailAccount* b = AddAccount(L"K2");
  WriteFileBytes(del, DataFile(kDataFileDeleted, 16, {{L"K1", {L"d1"}}, {L"K2", {L"d2"}}}));
  const std::string add = del + ".add";
  WriteFileBytes(add, DataFile(kDataFileDeleted, 16, {{L"K2", {L"x2"}}, {L"K1", {L"x1", L"x3"}}}));
  ASSERT_TRUE(files.LoadDataFile(kDataFileDeleted, W(del)));
  ASSERT_TRUE(files.LoadDataFile(kDataFileDeletedAdd, W(add)));
  EXPECT_EQ(Uidls(a, kMailListDeleted), (std::vector<std::wstring>{L"d1", L"x1", L"x3"}));
  EXPECT_EQ(Uidls(b, kMailListDeleted), (std::vector<std::wstring>{L"d2", L"x2"}));
  EXPECT_TRUE(OwnedBy(a, kMailListDeleted));
  EXPECT_TRUE(a->GetMailInfoList(kMailListReceived)->IsEmpty());
  // The count is of the mails that came from the files.
  EXPECT_EQ(files.GetLoadedMailCount(kDataFileDeleted), 5);
  EXPECT_NE(SysLogText().find("> CQuillonApp::LoadDataFile(del.add)... - Loading "), std::string::npos);
}

TEST_F(DataFilesTest, MissingFileLoadsNothingAndSaysNothing) {
  CMailAccount* a = AddAccount(L"K");
  a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"mine"));
  EXPECT_TRUE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_EQ(Uidls(a, kMailListReceived), (std::vector<std::wstring>{L"mine"}));
  EXPECT_TRUE(app.Errors().empty());
}

// --- truncated and damaged files ---------------------------------------------------------

TEST_F(DataFilesTest, EndOfFileInTheAccountArrayIsLoggedAndTheFileSetAside) {
  CMailAccount* a = AddAccount(L"K1");
  CMailAccount* b = AddAccount(L"K2");
  b->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"mine"));
  // Three accounts declared, one there.
  std::string bytes = DataFile(kDataFileDeleted, 16, {{L"K1", {L"a1"}}});
  bytes[8] = 3;
  WriteFileBytes(del, bytes);
  EXPECT_FALSE(files.LoadDataFile(kDataFileDeleted, W(del)));
  EXPECT_EQ(Uidls(a, kMailListDeleted), (std::vector<std::wstring>{L"a1"})) << "read whole before the end";
  EXPECT_EQ(Uidls(b, kMailListDeleted), (std::vector<std::wstring>{L"mine"}));
  EXPECT_NE(SysLogText().find("! CMailAccountArray::Serialize() - CArchiveException: MailAccount loading was "
                              "terminated because of EOF: " +
                              del),
            std::string::npos);
  EXPECT_NE(app.LogBytes(AppLog::User).find("MailAccount loading was terminated because of EOF"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(del + ".bad"), bytes);
  EXPECT_TRUE(ErrorShownContaining(L"データが読み込めません"));
}

// A format-16 deleted file whose first account is of another class.
std::string DamagedFile() {
  ByteWriter w;
  WriteHeader(w, kDataFileDeleted, kVersion, 16);
  w.Count(1).NewClass("CMailInfo");
  WriteRecord(w, 16, true, L"x");
  return w.str();
}

CString ExpectedReport(const CString& reason, const CString& copy) {
  CString text;
  text.Format(L"データが読み込めません\r\n(%s)\r\n\r\n以下のファイルにバックアップして新たなファイルを作ります\r\n\r\n%s", reason,
              copy);
  return text;
}

TEST_F(DataFilesTest, DamagedFileIsSetAsideAsBadAndReported) {
  CMailAccount* a = AddAccount(L"K1");
  a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"mine"));
  const std::string damaged = DamagedFile();
  WriteFileBytes(del, damaged);
  EXPECT_FALSE(files.LoadDataFile(kDataFileDeleted, W(del)));
  EXPECT_EQ(ReadFileBytes(del + ".bad"), damaged);
  EXPECT_FALSE(CUtil::Exists(W(del)));
  EXPECT_EQ(Uidls(a, kMailListDeleted), (std::vector<std::wstring>{L"mine"}));
  // The array's own failure line, and the report that names the copy.
  EXPECT_NE(SysLogText().find("! CMailAccountArray::Serialize() - CArchiveException: "), std::string::npos);
  ASSERT_FALSE(app.Errors().empty());
  const CString report = app.Errors().back().text;
  const CString reason = CString(GetExceptionMessage(CArchiveException(CArchiveException::badClass, W(del)), W(del)));
  EXPECT_EQ(report, ExpectedReport(reason, W(del + ".bad")));
  EXPECT_TRUE(app.Errors().back().show);
  // The logs are UTF-8 text.
  EXPECT_NE(SysLogText().find(ToUtf8(CString(L"データが読み込めません")).GetString()), std::string::npos);
  // The next save writes a new file in its place.
  EXPECT_TRUE(files.SaveDataFileProc(kSaveDataDeleted));
  EXPECT_EQ(ReadFileBytes(del), DataFile(kDataFileDeleted, 16, {{L"K1", {L"mine"}}}));
}

TEST_F(DataFilesTest, RecordOfANewerVersionMakesTheFileUnreadable) {
  // Data version 641 (0x281) has the format word; format 0 is the old body,
  // whose records of that version are not understood.
  WriteFileBytes(ifo, OldBodyFile(641, 0, 1));
  EXPECT_FALSE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_TRUE(CUtil::Exists(W(ifo + ".bad")));
  ASSERT_FALSE(app.Errors().empty());
  EXPECT_TRUE(ErrorShownContaining(L"Version:281  Object:CMailInfo"));
}

TEST_F(DataFilesTest, AnExistingBadCopyIsNeverOverwritten) {
  WriteFileBytes(ifo + ".bad", "earlier copy");
  const std::string damaged = DamagedFile();
  WriteFileBytes(del + ".bad", "earlier del copy");
  WriteFileBytes(del, damaged);
  EXPECT_FALSE(files.LoadDataFile(kDataFileDeleted, W(del)));
  EXPECT_EQ(ReadFileBytes(del + ".bad"), "earlier del copy");
  EXPECT_EQ(ReadFileBytes(del + ".bad2"), damaged);
  EXPECT_FALSE(CUtil::Exists(W(del)));
  EXPECT_EQ(files.GetLastBadCopyPath(), W(del + ".bad2"));
  EXPECT_TRUE(ErrorShownContaining(W(del + ".bad2").GetString()));
}

TEST_F(DataFilesTest, UnreadableFileThatCannotBeCopiedStaysAndIsNotOverwritten) {
  WriteFileBytes(del + ".bad", "copy 1");
  for (int n = 2; n <= kMaxBadDataFileCopies; ++n) WriteFileBytes(del + ".bad" + std::to_string(n), "copy");
  CMailAccount* a = AddAccount(L"K1");
  a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"mine"));
  const std::string damaged = DamagedFile();
  WriteFileBytes(del, damaged);
  EXPECT_FALSE(files.LoadDataFile(kDataFileDeleted, W(del)));
  EXPECT_TRUE(ErrorShownContaining(L"データが読み込めません"));
  EXPECT_EQ(ReadFileBytes(del), damaged);
  EXPECT_EQ(ReadFileBytes(del + ".bad"), "copy 1");
  EXPECT_TRUE(files.IsUnreadableFileKept(kDataFileDeleted));
  // Its only copy is the file itself: the save must not replace it.
  app.Clear();
  EXPECT_FALSE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  EXPECT_EQ(ReadFileBytes(del), damaged);
  EXPECT_TRUE(CUtil::Exists(W(ifo)));
  EXPECT_TRUE(ErrorShownContaining(L"! CQuillonApp::SaveDataFileProc() - not saved"));
}

TEST_F(DataFilesTest, DamagedBytesNeverCrashAndNeverLoseTheFile) {
  const std::string whole = DataFile(kDataFileDeleted, 16, {{L"K1", {L"a1", L"a2"}}, {L"K2", {L"b1"}}});
  for (size_t i = 4; i < whole.size(); i += 7) {
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
      accounts.DeleteAll();
      AddAccount(L"K1");
      AddAccount(L"K2");
      std::string bytes = whole;
      bytes[i] = static_cast<char>(v);
      CSafeFile::Remove(W(del + ".bad"));
      WriteFileBytes(del, bytes);
      BOOL ok = files.LoadDataFile(kDataFileDeleted, W(del));
      // Either it loaded (the file stays) or its copy holds the bytes.
      if (ok) {
        EXPECT_EQ(ReadFileBytes(del), bytes) << i;
      } else {
        EXPECT_EQ(ReadFileBytes(del + ".bad"), bytes) << i;
      }
    }
  }
}

// --- damaged files of every kind ------------------------------------------------------------

namespace {

std::string FuzzFixture(const std::string& name) {
  return ReadFileBytes(std::string(QUILLON_FIXTURES "/fuzz/") + name);
}

// A format-16 deleted file holding K1 {a1, a2} and K2 {b1}, in which `where`
// names an object a second time in place of a new one: "account" (K1 in
// place of K2), "mail_list" (a1 in place of a2), "mail_across_accounts"
// (a1 in place of b1), "attachment" (a1's first attachment in place of its
// second). Any other `where` gives the intact file. marks (optional)
// receives where a2, K2 and b1 start.
struct DeletedFileMarks {
  size_t a2 = 0, k2 = 0, b1 = 0;
};
std::string DeletedFileNamingTwice(const std::string& where, DeletedFileMarks* marks = nullptr) {
  DeletedFileMarks m;
  ByteWriter w;
  TagWriter tags;
  WriteHeader(w, kDataFileDeleted, kVersion, 16);
  w.Count(2);
  const int k1 = tags.Object(w, "CMailAccount");
  w.Wide(L"K1").Count(2);
  const int a1 = tags.Object(w, "CMailInfo");
  WriteRecord(w, 16, true, L"a1", false, [&](ByteWriter& aw) {
    aw.Count(2);
    const int first = tags.Object(aw, "CAttachmentFile", 1);
    aw.Wide(L"text/plain;filename=\"a.txt\"").Count(1).Narrow("attached line");
    if (where == "attachment") {
      TagWriter::Again(aw, first);
      return;
    }
    tags.Object(aw, "CAttachmentFile", 1);
    aw.Wide(L"text/plain;filename=\"b.txt\"").Count(0);
  });
  m.a2 = w.size();
  if (where == "mail_list") {
    TagWriter::Again(w, a1);
  } else {
    tags.Object(w, "CMailInfo");
    WriteRecord(w, 16, true, L"a2");
  }
  if (where == "account") {
    TagWriter::Again(w, k1);
    return w.str();
  }
  m.k2 = w.size();
  tags.Object(w, "CMailAccount");
  w.Wide(L"K2").Count(1);
  m.b1 = w.size();
  if (marks) *marks = m;
  if (where == "mail_across_accounts") {
    TagWriter::Again(w, a1);
  } else {
    tags.Object(w, "CMailInfo");
    WriteRecord(w, 16, true, L"b1");
  }
  return w.str();
}

// An old-body arrived file (data version 625) with two network filters,
// two dial-up entries, one account holding "old-0", and two records in
// each schedule list; `where` ("filters", "ras_entries", "auto_schedules",
// "schedules") names that array's first record again in place of its
// second.
std::string OldBodyNamingTwice(const std::string& where) {
  ByteWriter w;
  TagWriter tags;
  WriteHeader(w, kDataFileArrival, 625, 0);
  auto pair = [&](const char* name, const char* key, const std::function<void()>& record) {
    w.Count(2);
    const int first = tags.Object(w, name);
    record();
    if (where == key) {
      TagWriter::Again(w, first);
      return;
    }
    tags.Object(w, name);
    record();
  };
  pair("CNetworkAddress", "filters", [&] { w.Dword(0xC0A80000).Dword(0xFFFF0000).Int(110).Int(1); });
  pair("CRasEntry", "ras_entries", [&] { w.Wide(L"dial").Dword(1); });
  w.Count(1);
  tags.Object(w, "CMailAccount");
  w.Dword(0x01020304).Raw(std::string(12, '\x5A')).Dword(1).Dword(0).Dword(1);
  w.Count(1);
  tags.Object(w, "CMailInfo");
  w.Wide(L"old-0").Wide(L"f").Wide(L"s").Time(kMailTime).Dword(10);
  w.Wide(L"text").Wide(L"plain").Dword(0).Strings({L"body"});
  pair("CSchedule", "auto_schedules", [&] { w.Int(7 * 3600).Dword(1); });
  pair("CSchedule", "schedules", [&] { w.Int(8 * 3600 + 30 * 60).Dword(1); });
  return w.str();
}

std::string Overwritten(std::string bytes, size_t at, size_t n = 16) {
  for (size_t i = at; i < at + n && i < bytes.size(); ++i) bytes[i] = '\xFF';
  return bytes;
}

}  // namespace

TEST_F(DataFilesTest, DamagedDeletedFilesAreSetAsideReportedAndLoseNothingIntact) {
  DeletedFileMarks at;
  const std::string whole = DeletedFileNamingTwice("", &at);
  using Lists = std::vector<std::vector<std::wstring>>;
  // An account the file reached takes the records read whole before the
  // damage (none, maybe); one it did not reach keeps its list.
  const Lists untouched = {{L"m1"}, {L"m2"}};
  const Lists onlyA1 = {{L"a1"}, {L"m2"}};
  const Lists firstRead = {{L"a1", L"a2"}, {L"m2"}};
  const Lists secondReached = {{L"a1", L"a2"}, {}};
  struct Case {
    std::string name;
    std::string bytes;
    Lists expected;  // the deleted lists of K1 and K2 afterwards
  };
  const Case cases[] = {
      {"cut_in_the_header", whole.substr(0, 6), untouched},
      {"cut_after_the_account_count", whole.substr(0, 10), untouched},
      {"cut_inside_the_first_account", whole.substr(0, at.a2 + 20), onlyA1},
      {"cut_after_the_first_account", whole.substr(0, at.k2), firstRead},
      {"cut_inside_the_last_record", whole.substr(0, whole.size() - 10), secondReached},
      {"one_byte_short", whole.substr(0, whole.size() - 1), secondReached},
      {"16_bytes_overwritten_in_a2", Overwritten(whole, at.a2), onlyA1},
      {"16_bytes_overwritten_in_b1", Overwritten(whole, at.b1 + 2), secondReached},
      {"account_named_twice", DeletedFileNamingTwice("account"), firstRead},
      {"mail_named_twice_in_a_list", DeletedFileNamingTwice("mail_list"), onlyA1},
      {"mail_named_twice_across_accounts", DeletedFileNamingTwice("mail_across_accounts"), secondReached},
      {"attachment_named_twice", DeletedFileNamingTwice("attachment"), {{}, {L"m2"}}},
      {"fuzz_dup-account-backref-uaf", FuzzFixture("data_file_deleted/dup-account-backref-uaf.del"),
       {{}, {L"m2"}}},
  };
  // The intact file loads as it says (the table's positions are right).
  WriteFileBytes(del, whole);
  AddAccount(L"K1");
  AddAccount(L"K2");
  ASSERT_TRUE(files.LoadDataFile(kDataFileDeleted, W(del)));
  ASSERT_EQ(Uidls(accounts[1], kMailListDeleted), (std::vector<std::wstring>{L"b1"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.DeleteAll();
    app.Clear();
    CSafeFile::Remove(W(del + ".bad"));
    CMailAccount* k1 = AddAccount(L"K1");
    CMailAccount* k2 = AddAccount(L"K2");
    k1->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"m1"));
    k2->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"m2"));
    k1->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"arrived"));
    WriteFileBytes(del, c.bytes);
    EXPECT_FALSE(files.LoadDataFile(kDataFileDeleted, W(del)));
    EXPECT_EQ(ReadFileBytes(del + ".bad"), c.bytes) << "the damaged file is kept aside whole";
    EXPECT_FALSE(CUtil::Exists(W(del)));
    EXPECT_TRUE(ErrorShownContaining(L"データが読み込めません"));
    EXPECT_TRUE(ErrorShownContaining(W(del + ".bad").GetString()));
    EXPECT_EQ(Uidls(k1, kMailListDeleted), c.expected[0]);
    EXPECT_EQ(Uidls(k2, kMailListDeleted), c.expected[1]);
    EXPECT_TRUE(c.expected[0] == untouched[0] || OwnedBy(k1, kMailListDeleted)) << "handed over";
    EXPECT_TRUE(c.expected[1] == untouched[1] || OwnedBy(k2, kMailListDeleted)) << "handed over";
    EXPECT_EQ(Uidls(k1, kMailListReceived), (std::vector<std::wstring>{L"arrived"}));
    // The next save writes what was kept, and it reads back whole.
    ASSERT_TRUE(files.SaveDataFileProc(kSaveDataDeleted));
    k1->GetMailInfoList(kMailListDeleted)->CleanUp();
    k2->GetMailInfoList(kMailListDeleted)->CleanUp();
    ASSERT_TRUE(files.LoadDataFile(kDataFileDeleted, W(del)));
    EXPECT_EQ(Uidls(k1, kMailListDeleted), c.expected[0]);
    EXPECT_EQ(Uidls(k2, kMailListDeleted), c.expected[1]);
  }
}

TEST_F(DataFilesTest, DamagedArrivedAndAddFilesAreSetAsideAndKeepWhatWasReadWhole) {
  CNetworkAddressArray filters;
  CRasEntryArray rasEntries;
  CScheduleArray autoSchedules;
  CScheduleArray schedules;
  files.SetOldDataFileTargets({&filters, &rasEntries, &autoSchedules, &schedules});
  struct Case {
    std::string name;
    std::string bytes;
    int filters, rasEntries;     // records taken over (-1: left as they were)
    bool accountTaken;
    int autoSchedules, schedules;
  };
  const Case cases[] = {
      {"filter_named_twice", OldBodyNamingTwice("filters"), -1, -1, false, -1, -1},
      {"ras_entry_named_twice", OldBodyNamingTwice("ras_entries"), 2, -1, false, -1, -1},
      {"auto_schedule_named_twice", OldBodyNamingTwice("auto_schedules"), 2, 2, true, -1, -1},
      {"schedule_named_twice", OldBodyNamingTwice("schedules"), 2, 2, true, 2, -1},
      {"cut_inside_the_schedules", OldBodyNamingTwice("").substr(0, OldBodyNamingTwice("").size() - 3), 2, 2,
       true, 2, -1},
      {"fuzz_dup-filter-backref-double-free", FuzzFixture("data_file_arrived/dup-filter-backref-double-free.ifo"),
       -1, -1, false, -1, -1},
  };
  // The intact file loads whole.
  WriteFileBytes(ifo, OldBodyNamingTwice(""));
  AddAccount(L"K");
  ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  ASSERT_EQ(schedules.GetSize(), 2);
  ASSERT_EQ(Uidls(accounts[0], kMailListReceived), (std::vector<std::wstring>{L"old-0"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.DeleteAll();
    app.Clear();
    CSafeFile::Remove(W(ifo + ".bad"));
    for (CScheduleArray* list : {&autoSchedules, &schedules}) {
      list->DeleteAll();
      list->Add(new CSchedule(23, 0));
    }
    filters.DeleteAll();
    filters.Add(new CNetworkAddress);
    rasEntries.DeleteAll();
    rasEntries.Add(new CRasEntry(L"mine"));
    CMailAccount* a = AddAccount(L"K");
    a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"mine"));
    WriteFileBytes(ifo, c.bytes);
    EXPECT_FALSE(files.LoadDataFile(kDataFileArrival, W(ifo)));
    EXPECT_EQ(ReadFileBytes(ifo + ".bad"), c.bytes);
    EXPECT_FALSE(CUtil::Exists(W(ifo)));
    EXPECT_TRUE(ErrorShownContaining(L"データが読み込めません"));
    EXPECT_EQ(filters.GetSize(), c.filters < 0 ? 1 : c.filters);
    EXPECT_EQ(rasEntries.GetSize(), c.rasEntries < 0 ? 1 : c.rasEntries);
    EXPECT_EQ(autoSchedules.GetSize(), c.autoSchedules < 0 ? 1 : c.autoSchedules);
    EXPECT_EQ(schedules.GetSize(), c.schedules < 0 ? 1 : c.schedules);
    EXPECT_EQ(Uidls(a, kMailListReceived), (std::vector<std::wstring>{c.accountTaken ? L"old-0" : L"mine"}));
  }

  // A damaged ".add" file: its copy is made, and the deleted lists keep
  // what they held plus the accounts read whole.
  accounts.DeleteAll();
  app.Clear();
  CMailAccount* k1 = AddAccount(L"K1");
  CMailAccount* k2 = AddAccount(L"K2");
  k1->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"m1"));
  k2->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"m2"));
  const std::string add = del + ".add";
  const std::string damaged = DeletedFileNamingTwice("mail_across_accounts");
  WriteFileBytes(add, damaged);
  EXPECT_FALSE(files.LoadDataFile(kDataFileDeletedAdd, W(add)));
  EXPECT_EQ(ReadFileBytes(add + ".bad"), damaged);
  EXPECT_EQ(Uidls(k1, kMailListDeleted), (std::vector<std::wstring>{L"m1", L"a1", L"a2"}));
  EXPECT_EQ(Uidls(k2, kMailListDeleted), (std::vector<std::wstring>{L"m2"}));
  EXPECT_FALSE(files.IsUnreadableFileKept(kDataFileDeleted));
}

namespace {

// A format-16 file of `kind` holding K1 {k1-1 .. k1-5} and K2 {k2-1 ..
// k2-3}, every record checked (its last field), with where each record
// starts and ends. absurd: the field made absurd in record absurdAt
// (counted over the file).
struct TwoAccountFile {
  std::string bytes;
  std::vector<std::wstring> uidls;  // in file order
  std::vector<size_t> start, end;   // of each record
  size_t secondKey = 0;             // where K2's key starts
};
TwoAccountFile WriteTwoAccountFile(int kind, Absurd absurd = Absurd::None, size_t absurdAt = 0) {
  TwoAccountFile f;
  ByteWriter w;
  TagWriter tags;
  WriteHeader(w, kind, kVersion, 16);
  const std::vector<std::pair<std::wstring, int>> accounts = {{L"K1", 5}, {L"K2", 3}};
  w.Count(2);
  for (const auto& [key, mails] : accounts) {
    tags.Object(w, "CMailAccount");
    if (key == L"K2") f.secondKey = w.size();
    w.Wide(key).Count(static_cast<uint32_t>(mails));
    for (int i = 1; i <= mails; ++i) {
      const std::wstring uidl = (key == L"K1" ? L"k1-" : L"k2-") + std::to_wstring(i);
      f.start.push_back(w.size());
      tags.Object(w, "CMailInfo");
      WriteRecord(w, 16, kind != kDataFileArrival, uidl, true, nullptr,
                  f.uidls.size() == absurdAt ? absurd : Absurd::None);
      f.end.push_back(w.size());
      f.uidls.push_back(uidl);
    }
  }
  f.bytes = w.str();
  return f;
}

const char* KindName(int kind) {
  return kind == kDataFileArrival ? "ifo" : kind == kDataFileDeleted ? "del" : "del.add";
}

}  // namespace

TEST_F(DataFilesTest, DamagedFilesKeepExactlyTheRecordsReadWholeBeforeTheDamage) {
  using Lists = std::vector<std::vector<std::wstring>>;  // K1's, K2's
  struct Case {
    std::string name;
    std::string bytes;
    size_t wholeRecords;  // the records before the damage, in file order
  };
  auto cases = [](int kind) {
    std::vector<Case> out;
    const TwoAccountFile f = WriteTwoAccountFile(kind);
    auto cut = [&](const std::string& name, size_t at) {
      size_t whole = 0;
      while (whole < f.end.size() && f.end[whole] <= at) ++whole;
      out.push_back({name + " (" + std::to_string(at) + ")", f.bytes.substr(0, at), whole});
    };
    for (size_t r = 0; r < f.start.size(); ++r) {
      const std::string record = "record " + std::to_string(r + 1);
      cut("cut before " + record, f.start[r]);
      cut("cut 1 byte into " + record, f.start[r] + 1);
      cut("cut in the middle of " + record, (f.start[r] + f.end[r]) / 2);
      cut("cut 1 byte short of the end of " + record, f.end[r] - 1);
    }
    cut("cut inside the second account's key", f.secondKey + 4);
    cut("cut before the second account", f.secondKey - 2);
    cut("cut 1 byte short of the end", f.bytes.size() - 1);
    const std::pair<const char*, Absurd> fields[] = {{"subject length", Absurd::SubjectLength},
                                                     {"attachment names", Absurd::AttachmentNames},
                                                     {"body lines", Absurd::BodyLines},
                                                     {"header lines", Absurd::HeaderLines}};
    for (const auto& [name, field] : fields) {
      out.push_back({std::string("absurd ") + name + " in the third mail", WriteTwoAccountFile(kind, field, 2).bytes, 2});
    }
    out.push_back({"absurd body lines in the second account's second mail",
                   WriteTwoAccountFile(kind, Absurd::BodyLines, 6).bytes, 6});
    return out;
  };
  // The records of the file that come first, by account.
  auto firstRecords = [](const TwoAccountFile& f, size_t n) {
    Lists lists(2);
    for (size_t i = 0; i < n; ++i) lists[f.uidls[i][1] == L'1' ? 0 : 1].push_back(f.uidls[i]);
    return lists;
  };
  // The damaged file's records that were loaded have their last field.
  auto allChecked = [](const CMailAccount* a, int listKind) {
    for (CObject* p : *a->GetMailInfoList(listKind)) {
      auto* mail = static_cast<CMailInfo*>(p);
      if (mail->m_strUIDL.str()[0] == L'k' && !mail->m_bChecked) return false;
    }
    return true;
  };

  for (int kind : {kDataFileArrival, kDataFileDeleted, kDataFileDeletedAdd}) {
    const int listKind = kind == kDataFileArrival ? kMailListReceived : kMailListDeleted;
    const DWORD flag = kind == kDataFileArrival ? kSaveDataArrival : kSaveDataDeleted;
    const std::string path = kind == kDataFileArrival ? ifo : kind == kDataFileDeleted ? del : del + ".add";
    const TwoAccountFile layout = WriteTwoAccountFile(kind);
    // The ".add" file merges into what the deleted file holds.
    const Lists before = kind == kDataFileDeletedAdd ? Lists{{L"m1"}, {L"m2"}} : Lists{{}, {}};
    {
      // The intact file loads whole (the table's positions are right).
      accounts.DeleteAll();
      CMailAccount* k1 = AddAccount(L"K1");
      CMailAccount* k2 = AddAccount(L"K2");
      WriteFileBytes(path, layout.bytes);
      ASSERT_TRUE(files.LoadDataFile(kind, W(path)));
      ASSERT_EQ(Uidls(k1, listKind).size() + Uidls(k2, listKind).size(), 8u) << KindName(kind);
      ASSERT_EQ(firstRecords(layout, 8), (Lists{Uidls(k1, listKind), Uidls(k2, listKind)}));
    }
    for (const Case& c : cases(kind)) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.name);
      accounts.DeleteAll();
      app.Clear();
      CSafeFile::Remove(W(path + ".bad"));
      CMailAccount* k1 = AddAccount(L"K1");
      CMailAccount* k2 = AddAccount(L"K2");
      if (kind == kDataFileDeletedAdd) {
        WriteFileBytes(del, DataFile(kDataFileDeleted, 16, {{L"K1", before[0]}, {L"K2", before[1]}}));
        ASSERT_TRUE(files.LoadDataFile(kDataFileDeleted, W(del)));
      }
      Lists expected = firstRecords(layout, c.wholeRecords);
      for (size_t a = 0; a < 2; ++a) expected[a].insert(expected[a].begin(), before[a].begin(), before[a].end());

      WriteFileBytes(path, c.bytes);
      EXPECT_FALSE(files.LoadDataFile(kind, W(path)));
      EXPECT_EQ(ReadFileBytes(path + ".bad"), c.bytes);
      EXPECT_FALSE(CUtil::Exists(W(path)));
      const std::vector<ErrorMessage> errors = app.Errors();
      EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                              [](const ErrorMessage& e) {
                                return e.show && std::wstring(e.text.GetString()).find(L"データが読み込めません") !=
                                                     std::wstring::npos;
                              }),
                1)
          << "one box";
      EXPECT_EQ(Uidls(k1, listKind), expected[0]);
      EXPECT_EQ(Uidls(k2, listKind), expected[1]);
      EXPECT_TRUE(OwnedBy(k1, listKind) && OwnedBy(k2, listKind));
      EXPECT_TRUE(allChecked(k1, listKind) && allChecked(k2, listKind)) << "only whole records";

      // What was kept is saved, and loads back the same.
      ASSERT_TRUE(files.SaveDataFileProc(flag));
      k1->GetMailInfoList(listKind)->CleanUp();
      k2->GetMailInfoList(listKind)->CleanUp();
      ASSERT_TRUE(files.LoadDataFile(kind == kDataFileArrival ? kDataFileArrival : kDataFileDeleted,
                                     W(kind == kDataFileArrival ? ifo : del)));
      EXPECT_EQ(Uidls(k1, listKind), expected[0]);
      EXPECT_EQ(Uidls(k2, listKind), expected[1]);
    }
  }
}

// --- a failed save ------------------------------------------------------------------------------


TEST_F(DataFilesTest, FailedSaveLeavesTheOldFilesByteIdentical) {
  CMailAccount* a = AddAccount(L"K1");
  a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"r1"));
  a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"d1"));
  ASSERT_TRUE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  const std::string oldIfo = ReadFileBytes(ifo);
  const std::string oldDel = ReadFileBytes(del);

  // Far more than the limit allows in one file.
  for (int i = 0; i < 400; ++i) {
    CMailInfo* m = NewMail(L"big" + std::to_wstring(i));
    m->EditExtras().m_strHtmlText = CString(std::wstring(200, L'x').c_str());
    a->GetMailInfoList(kMailListReceived)->AddTail(m);
  }
  a->GetMailInfoList(kMailListDeleted)->AddTail(NewMail(L"d2"));
  app.Clear();
  BOOL ok;
  {
    FileSizeLimit limit(64 * 1024);
    ok = files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFileBytes(ifo), oldIfo);
  // After the arrived file failed, the deleted file of the same save is
  // left as it was too.
  EXPECT_EQ(ReadFileBytes(del), oldDel);
  EXPECT_FALSE(CUtil::Exists(W(del + ".$$_")));
  EXPECT_TRUE(ErrorShownContaining(L"! CQuillonApp::SaveDataFileProc() - CException: "));

  // Without the limit the same save goes through.
  EXPECT_TRUE(files.SaveDataFileProc(kSaveDataArrival | kSaveDataDeleted));
  CMailAccountArray configured;
  auto* c = AddAccountTo(configured, L"K1");
  CDataFiles loader(configured, W(ifo), W(del), &clock);
  ASSERT_TRUE(loader.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_EQ(c->GetMailInfoList(kMailListReceived)->GetCount(), 401);
}

}  // namespace

namespace {

TEST_F(DataFilesTest, FilesThatCannotBeOpenedAreReportedAndChangeNothing) {
  CMailAccount* a = AddAccount(L"K1");
  a->GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"mine"));
  // A folder where the file should be cannot be read.
  ASSERT_EQ(::mkdir(ifo.c_str(), 0700), 0);
  EXPECT_FALSE(files.LoadDataFile(kDataFileArrival, W(ifo)));
  EXPECT_TRUE(ErrorShownContaining(L"! CQuillonApp::LoadDataFile() - CFileException: "));
  EXPECT_EQ(Uidls(a, kMailListReceived), (std::vector<std::wstring>{L"mine"}));
  EXPECT_TRUE(CUtil::Exists(W(ifo)));

  // A data folder that does not exist cannot be written.
  app.Clear();
  CDataFiles nowhere(accounts, W(app.dir.file("missing/Qulon.ifo")), W(app.dir.file("missing/Qulon.del")), &clock);
  EXPECT_FALSE(nowhere.SaveDataFileProc(kSaveDataArrival));
  EXPECT_TRUE(ErrorShownContaining(L"! CQuillonApp::SaveDataFileProc() - CFileException: "));
}

}  // namespace
