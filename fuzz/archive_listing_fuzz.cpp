// Fuzz target for the archive listing (mailmodel/archive_listing): the
// bytes are an attachment's decoded data, listed as ZIP, RAR, 7z and OLE
// compound file, searched for macro projects, and listed once more through
// the parser's decode buffer into a mail record. No listing may take more
// than its limit of names.
// Seeds: fuzz/corpus/archive_listing.
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "mailmodel/archive_listing.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/memory.h"

int FuzzArchiveListing(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  const std::span<const BYTE> bytes(data, size);
  for (auto list : {ListZipNames, ListRarNames, List7zNames, ListOleEntryNames}) {
    std::vector<CString> names;
    const size_t found = list(bytes, names);
    if (found != names.size() || found > kMaxArchiveEntryNames) FuzzPromiseBroken("archive: more names than the limit");
  }
  HasOleMacroStorage(bytes);
  HasMacroProjectInData(kArchiveKindWord, bytes);
  HasMacroProjectInData(kArchiveKindExcel, bytes);

  CMemory buffer;
  if (!buffer.Alloc(static_cast<DWORD>(size + 4096))) return 0;
  if (!buffer.AppendBytes(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  CMailInfo mail;
  for (int kind : {kArchiveKindZip, kArchiveKindRar, kArchiveKind7z}) ListArchiveEntryNames(kind, mail, buffer, 0);
  if (mail.Extras().m_strArchiveFileNames.GetSize() > static_cast<INT_PTR>(3 * kMaxArchiveEntryNames))
    FuzzPromiseBroken("archive: the record took more names than the limits");
  CStringArray sevenZip;
  Get7zFileNames(sevenZip, buffer);
  HasMacroProject(kArchiveKindWord, buffer);
  HasMacroProject(kArchiveKindExcel, buffer);
  FindBytesInBuffer(buffer, "vbaProject.bin");
  FindWideBytesInBuffer(buffer, L"_VBA_PROJECT");
  return 0;
}
