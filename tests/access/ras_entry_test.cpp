/*
 * Tests the list of dial-up entries against a scripted port, as settings rows and in an archive.
 * Fill loads a list from literals and Contents flattens it into name and flag pairs, so one
 * expectation covers content, flags and order. In the port tests the fake's public fields are set
 * first, and the list then asks the port it was constructed with. The storage tests write from one
 * list and read into another. How an entry is read follows from the CMailDataFormatScope alive
 * during the load, not from the stored bytes.
 */
#include "access/ras_entry.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "mailmodel/mail_info.h"
#include "platform/mem_file.h"
#include "tests/access/ras_fake_port.h"
#include "tests/support/recording_app_services.h"

namespace {

struct NamedFlag {
  const wchar_t* name;
  BOOL selected;
};

// Empties the list first, so a test can call it again for a new starting state. No test deletes
// the records: from Add on they belong to the array. Filling has to leave the changed flag clear,
// because the unreadable-phonebook test checks the flag right after it.
void Fill(CRasEntryArray& list, std::initializer_list<NamedFlag> entries) {
  list.DeleteAll();
  for (const NamedFlag& e : entries) list.Add(new CRasEntry(e.name, e.selected));
}

// Copies the names out, so the result stays valid when the list is refreshed afterwards.
std::vector<std::pair<std::wstring, BOOL>> Contents(const CRasEntryArray& list) {
  std::vector<std::pair<std::wstring, BOOL>> out;
  for (const CRasEntry* e : list) out.emplace_back(e->m_strEntryName.str(), e->m_bSelected);
  return out;
}

using Contents_t = std::vector<std::pair<std::wstring, BOOL>>;

std::wstring Utf16Text(const std::string& bytes) {
  std::wstring text;
  // Comparing i + 1 avoids size() - 1, which would wrap round for an empty string; an odd last
  // byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 0x1A 0x4F gives 0x4F1A. Without the casts to BYTE a signed char of
    // 0x80 or more would be sign-extended and spoil the upper bits.
    text += static_cast<wchar_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
  }
  return text;
}

}  // namespace

TEST(RasEntryArray, PhonebookRefreshKeepsFlagsDropsGoneAndSelectsNew) {
  FakeDialupPort port;
  CRasEntryArray list(&port);
  Fill(list, {{L"Office", FALSE}, {L"Home", TRUE}, {L"Mobile", FALSE}});
  port.entries = {L"Mobile", L"Hotel", L"Office"};

  ASSERT_TRUE(list.UpdateFromPhonebook());
  // The phonebook sets the order. Mobile and Office keep FALSE, Hotel is new and starts as TRUE,
  // and Home goes although it was selected.
  EXPECT_EQ(Contents(list), (Contents_t{{L"Mobile", FALSE}, {L"Hotel", TRUE}, {L"Office", FALSE}}));
  EXPECT_TRUE(list.IsChanged());

  // The same phonebook again changes nothing, so the flag stays clear.
  list.SetChanged(FALSE);
  ASSERT_TRUE(list.UpdateFromPhonebook());
  EXPECT_FALSE(list.IsChanged());

  // Names are compared exactly: "office" is a new entry.
  port.entries = {L"office"};
  ASSERT_TRUE(list.UpdateFromPhonebook());
  // The list held Office with FALSE before this refresh. A comparison ignoring case would have
  // carried that FALSE over, so TRUE shows that a new record was made.
  EXPECT_EQ(Contents(list), (Contents_t{{L"office", TRUE}}));
}

TEST(RasEntryArray, UnreadablePhonebookLeavesListUnchanged) {
  FakeDialupPort port;
  // The fake returns this error before it fills in any names. A list that ignored the result would
  // see an empty phonebook and drop the user's entries.
  port.enumError = kRasErrorCannotOpenPhonebook;
  CRasEntryArray list(&port);
  Fill(list, {{L"Office", FALSE}});
  EXPECT_FALSE(list.UpdateFromPhonebook());
  EXPECT_EQ(Contents(list), (Contents_t{{L"Office", FALSE}}));
  EXPECT_FALSE(list.IsChanged());

  // The missing-service port behaves the same way.
  CNoDialupPort none;
  CRasEntryArray other(&none);
  Fill(other, {{L"Office", TRUE}});
  EXPECT_FALSE(other.UpdateFromPhonebook());
  EXPECT_EQ(other.GetSize(), 1);
}

TEST(RasEntryArray, ActiveConnectionIsTheFirstOneTheServiceReturns) {
  FakeDialupPort port;
  CRasEntryArray list(&port);
  Fill(list, {{L"Office", TRUE}, {L"Mobile", FALSE}});
  // The handle is just a key for the fake's maps and is never dereferenced.
  HRASCONN first = reinterpret_cast<HRASCONN>(0x10);
  // The selected entry, Office, is put second on purpose: choosing by flag would yield 0x20
  // instead of 0x10.
  port.connections = {{first, L"Mobile"}, {reinterpret_cast<HRASCONN>(0x20), L"Office"}};
  port.alive[first] = true;
  port.connectionState = RASCS_Connected;

  ASSERT_TRUE(list.FindActiveConnection());
  EXPECT_EQ(list.GetConnectionHandle(), first);
  EXPECT_EQ(list.m_strConnectingEntryName, L"Mobile");
  EXPECT_EQ(list.GetConnectState(), RASCS_Connected);
  // A running connection need not belong to a selected entry.
  EXPECT_FALSE(list.IsEntrySelected(list.m_strConnectingEntryName));

  // A state that cannot be read counts as disconnected.
  port.statusError = kRasErrorNotImplemented;
  EXPECT_EQ(list.GetConnectState(), RASCS_Disconnected);

  // No connection, and a failing enumeration, clear what was kept.
  port.connections.clear();
  EXPECT_FALSE(list.FindActiveConnection());
  EXPECT_EQ(list.GetConnectionHandle(), nullptr);
  EXPECT_TRUE(list.m_strConnectingEntryName.IsEmpty());
  EXPECT_EQ(list.GetConnectState(), RASCS_Disconnected);
  port.connections = {{first, L"Mobile"}};
  // The connection is listed again, so the failing enumeration is the sole reason for the result
  // below.
  port.enumError = kRasErrorBufferTooSmall;
  EXPECT_FALSE(list.FindActiveConnection());
  EXPECT_TRUE(list.m_strConnectingEntryName.IsEmpty());
}

// FALSE from IsEntrySelected has two meanings, unselected or absent, and Contains tells them
// apart: Mobile gives FALSE and TRUE, office gives FALSE twice. Neither case nor a trailing blank
// is forgiven.
TEST(RasEntryArray, LookupsCompareNamesExactly) {
  CRasEntryArray list;
  Fill(list, {{L"Office", TRUE}, {L"Mobile", FALSE}});
  struct Row {
    const wchar_t* name;
    BOOL selected;
    BOOL contained;
  } rows[] = {
      {L"Office", TRUE, TRUE}, {L"Mobile", FALSE, TRUE}, {L"office", FALSE, FALSE},
      {L"Office ", FALSE, FALSE}, {L"", FALSE, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.name)).GetString());
    EXPECT_EQ(list.IsEntrySelected(r.name), r.selected);
    EXPECT_EQ(list.Contains(r.name), r.contained);
  }
}

TEST(RasEntryArray, CopyAndEqualityLookAtNamesAndFlagsInOrder) {
  CRasEntryArray a;
  CRasEntryArray b;
  Fill(a, {{L"Office", TRUE}, {L"Mobile", FALSE}});
  b.CopyFrom(a);
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.GetAt(0), b.GetAt(0));  // copies, not shared records
  // Equality is broken in three ways from here on: by a flag, by the order of the same records,
  // and by the count with an equal first record.
  b.GetAt(1)->m_bSelected = TRUE;
  EXPECT_FALSE(a == b);
  Fill(b, {{L"Mobile", FALSE}, {L"Office", TRUE}});
  EXPECT_FALSE(a == b);
  Fill(b, {{L"Office", TRUE}});
  EXPECT_FALSE(a == b);
}

TEST(RasEntryArray, SettingsRowsRoundTripAndClearTheChangedFlag) {
  RecordingAppServices app;
  const CString path = app.dir.wfile("Qulon.ini");
  CRasEntryArray saved;
  // The name has characters outside ASCII, a blank and quotes, so the encoding and the quoting are
  // both put to work.
  Fill(saved, {{L"会社 \"VPN\"", TRUE}, {L"Mobile", FALSE}});
  saved.SetChanged(TRUE);
  {
    CIniFile ini(path);
    ini.AddSection(new CIniSection(L"RasEntry", &saved));
    ASSERT_TRUE(ini.Save1());
  }
  EXPECT_FALSE(saved.IsChanged());
  const std::wstring text = Utf16Text(ReadFileBytes(app.dir.file("Qulon.ini")));
  // Quotes inside a name are doubled. A name that ends in a quote therefore ends its field with
  // three: two for the character and one that closes the field.
  EXPECT_NE(text.find(L"[RasEntry]\r\n\"会社 \"\"VPN\"\"\"\t1\r\n\"Mobile\"\t0\r\n"), std::wstring::npos);

  CRasEntryArray loaded;
  // Set beforehand, so that the clear flag at the end can be credited to the load.
  loaded.SetChanged(TRUE);
  CIniFile ini(path);
  ini.AddSection(new CIniSection(L"RasEntry", &loaded));
  ASSERT_TRUE(ini.Load1());
  EXPECT_TRUE(loaded == saved);
  EXPECT_FALSE(loaded.IsChanged());
}

TEST(RasEntryArray, SettingsRowFormatIsQuotedNameTabFlag) {
  CRasEntryArray list;
  Fill(list, {{L"A \"b\"", TRUE}});
  CIniRowWriter row;
  list.WriteIniRecord(0, row);
  EXPECT_EQ(row.GetRow(), L"\"A \"\"b\"\"\"\t1\r\n");

  CRasEntryArray read;
  // The reader is given the row without its line end, while the writer above adds one.
  CIniRowReader reader(L"\"Dial \"\"up\"\"\"\t0");
  read.AddIniRecord(reader);
  ASSERT_EQ(read.GetSize(), 1);
  EXPECT_EQ(read.GetAt(0)->m_strEntryName, L"Dial \"up\"");
  EXPECT_FALSE(read.GetAt(0)->m_bSelected);
}

namespace {

// Serialize handles both directions and so is not const; storing through the const_cast is meant
// to leave the list as it was.
std::vector<BYTE> StoreEntries(const CRasEntryArray& list) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    const_cast<CRasEntryArray&>(list).Serialize(ar);
    // The archive buffers its output. It has to be closed before Data() is taken, or the bytes
    // could be incomplete.
    ar.Close();
  }
  return file.Data();
}

}  // namespace

TEST(RasEntry, SerializeRoundTripAndOldLayouts) {
  RecordingAppServices app;
  CRasEntryArray list;
  Fill(list, {{L"Office", TRUE}, {L"Mobile", FALSE}});
  const std::vector<BYTE> bytes = StoreEntries(list);

  {
    CMailDataFormatScope format(0x457, 16, kMailListReceived);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CRasEntryArray loaded;
    loaded.Serialize(ar);
    EXPECT_TRUE(loaded == list);
  }
  {
    // Schema 0 of a version within this program's reads both fields.
    CMailDataFormatScope format(0x300, 0, kMailListReceived);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CRasEntryArray loaded;
    loaded.Serialize(ar);
    EXPECT_TRUE(loaded == list);
  }

  // Version 0x101 holds empty records: nothing is read for the entry.
  CMemFile raw;
  {
    CArchive ar(&raw, CArchive::store);
    // A string stands directly where the entry would be. If Serialize consumed anything, the
    // entry's name would change and the read after it would miss the string.
    ar << CString(L"Next field");
    ar.Close();
  }
  {
    CMailDataFormatScope format(0x101, 0, kMailListReceived);
    std::vector<BYTE> b = raw.Data();
    CMemFile file(b.data(), static_cast<UINT>(b.size()));
    CArchive ar(&file, CArchive::load);
    // Recognisable values make it visible that the load leaves both fields alone.
    CRasEntry entry(L"as constructed", TRUE);
    entry.Serialize(ar);
    EXPECT_EQ(entry.m_strEntryName, L"as constructed");
    CString next;
    ar >> next;
    EXPECT_EQ(next, L"Next field");
  }
}

TEST(RasEntry, NewerDataVersionFailsWithItsVersionInTheText) {
  RecordingAppServices app;
  CMemFile raw;
  {
    CArchive ar(&raw, CArchive::store);
    // The record is complete, so the version is the one thing that can make the load fail.
    ar << CString(L"Office") << DWORD(1);
    ar.Close();
  }
  CMailDataFormatScope format(0x500, 0, kMailListReceived);
  std::vector<BYTE> b = raw.Data();
  CMemFile file(b.data(), static_cast<UINT>(b.size()));
  CArchive ar(&file, CArchive::load);
  CRasEntry entry;
  try {
    entry.Serialize(ar);
    FAIL() << "a newer layout must not load";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    // The version is printed in hexadecimal: 0x500 appears as 500.
    EXPECT_EQ(e.m_strFileName, L"Version:500  Object:CRasEntry");
  }
  // The failure is logged as well as thrown, so Serialize has to pass the exception on after
  // writing its log line.
  EXPECT_NE(app.LogBytes(AppLog::System).find("CRasEntry::Serialize() - CException : "), std::string::npos);
}

TEST(RasEntryArray, ForeignObjectInTheListIsRefused) {
  RecordingAppServices app;
  // A list whose element is another serialisable class.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    // Builds the layout of a list by hand, a count followed by an object. The object is a valid
    // one, so it is refused for its class and not for damaged data.
    ar.WriteCount(1);
    CObArray other;
    ar.WriteObject(&other);
    ar.Close();
  }
  std::vector<BYTE> b = file.Data();
  CMemFile in(b.data(), static_cast<UINT>(b.size()));
  CArchive ar(&in, CArchive::load);
  CRasEntryArray list;
  EXPECT_THROW(list.Serialize(ar), CArchiveException);
  // The refused object must not stay behind as an element.
  EXPECT_EQ(list.GetSize(), 0);
}
