// Fuzz target for the settings file reader (core/ini_file): the bytes are
// the settings file, loaded into a schema of key sections (text and number
// keys) and list sections bound to the record arrays the program keeps in
// it (dial-up entries, network filters, schedules). A file that loads is
// saved and loaded again into a fresh schema, which must give every value
// and record field back: a save may replace a character the file cannot
// hold (NUL, CR, LF) by another one, and nothing else.
// Seeds: fuzz/corpus/settings_file, tests/fixtures/settings.
#include <cstdlib>
#include <memory>
#include <vector>

#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "core/ini_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

namespace {

// One schema with its variables; what a load leaves is read back as text.
struct Settings {
  explicit Settings(const CString& path) : file(path) {
    CIniSection* option = file.AddSection(new CIniSection(L"Option"));
    option->AddStringKey(nullptr, L"Name", name, L"default name");
    option->AddStringKey(nullptr, L"Server", server, L"");
    option->AddIntKey(nullptr, L"Timeout", timeout, 60);
    option->AddHiddenIntKey(nullptr, L"Hidden", hidden);
    CIniSection* counter = file.AddSection(new CIniSection(L"Counter"));
    counter->AddIntKey(nullptr, L"Today", today, 0);
    counter->AddIntKey(nullptr, L"Total", total, 0);
    counter->AddStringKey(nullptr, L"Last", last, L"");
    file.AddSection(new CIniSection(L"RasEntry", &rasEntries));
    file.AddSection(new CIniSection(L"NetworkAddress", &filters));
    file.AddSection(new CIniSection(L"TimeSchedule", &schedules));
    file.AddSection(new CIniSection(L"TimeScheduleAuto", &autoSchedules));
    CIniSection* window = file.AddSection(new CIniSection(L"Window", TRUE));
    window->AddIntKey(nullptr, L"Left", left, 0);
  }

  // Every value and every record field, one text each, in schema order;
  // records are split into their fields by the file's own row rule.
  std::vector<CString> Values() {
    std::vector<CString> out;
    for (int s = 0; s < file.GetSectionCount(); ++s) {
      CIniSection* section = file.GetSection(s);
      if (section->IsNoSave()) continue;
      out.push_back(L"[" + section->GetName() + L"]");
      if (IIniRecordArray* records = section->GetRecordArray()) {
        for (int i = 0; i < records->GetIniRecordCount(); ++i) {
          CIniRowWriter writer;
          records->WriteIniRecord(i, writer);
          CIniRowReader reader(writer.GetRow().TrimRight());
          out.push_back(L"row");
          for (int f = 0; f < writer.GetFieldCount(); ++f) out.push_back(reader.ReadField());
        }
        continue;
      }
      for (int k = 0; k < section->GetSize(); ++k) {
        CIniKey* key = section->GetAt(k);
        if (key->GetOption() != kIniKeyNormal) continue;
        if (key->GetType() == kIniKeyString) {
          out.push_back(*key->GetStringVariable());
        } else {
          CString number;
          number.Format(L"%d", *key->GetIntVariable());
          out.push_back(number);
        }
      }
    }
    return out;
  }

  CIniFile file;
  CString name, server, last;
  int timeout = 0, hidden = 0, today = 0, total = 0, left = 0;
  CRasEntryArray rasEntries;
  CNetworkAddressArray filters;
  CScheduleArray schedules;
  CScheduleArray autoSchedules;
};

bool MayStandFor(wchar_t before, wchar_t after) {
  if (before == after) return true;
  return before == L'\0' || before == L'\r' || before == L'\n';
}

bool SameText(const CString& before, const CString& after) {
  if (before.GetLength() != after.GetLength()) return false;
  for (int i = 0; i < before.GetLength(); ++i)
    if (!MayStandFor(before[i], after[i])) return false;
  return true;
}

}  // namespace

int FuzzSettingsFile(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const CString path = FuzzScratchPath("Qulon.ini");
  WriteFuzzFile(path, data, size);

  auto first = std::make_unique<Settings>(path);
  if (!first->file.Load(0)) return 0;
  const std::vector<CString> loaded = first->Values();
  if (!first->file.Save()) FuzzPromiseBroken("settings: the save of a loaded file failed");

  auto second = std::make_unique<Settings>(path);
  if (!second->file.Load(0)) FuzzPromiseBroken("settings: the saved file does not load");
  const std::vector<CString> reloaded = second->Values();
  if (loaded.size() != reloaded.size()) FuzzPromiseBroken("settings: a save lost or added records");
  for (size_t i = 0; i < loaded.size(); ++i)
    if (!SameText(loaded[i], reloaded[i])) FuzzPromiseBroken("settings: a save changed a value");
  return 0;
}
