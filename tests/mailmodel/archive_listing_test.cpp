/*
 * Builds small ZIP, RAR 4, RAR 5, 7z and OLE samples in memory and checks which entry names, macro
 * marks and attachment risks the mail model reads from them. The byte helpers append little-endian
 * fields to a string, and the format builders wrap those fields in headers whose sizes and offsets
 * they work out themselves. Samples that need deflate or a packed header come from libarchive
 * instead. The tests pass the bytes to the readers either as a span or through a filled CMemory;
 * the buffer forms also record names in a CMailInfo under the index of the owning attachment. One
 * test changes the static CMemory commit limit and has to put it back.
 */
#include "mailmodel/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/memory.h"
#include "platform/codepage.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

using Bytes = std::string;

// The span borrows the string's bytes. A temporary string is fine inside a call's argument list,
// since it lives until the whole expression ends, but a span kept in a variable needs a string
// that outlives it.
std::span<const BYTE> Span(const Bytes& b) { return {reinterpret_cast<const BYTE*>(b.data()), b.size()}; }

std::vector<CString> Wide(std::initializer_list<const wchar_t*> names) {
  std::vector<CString> out;
  for (const wchar_t* n : names) out.emplace_back(n);
  return out;
}

// Joins the names as UTF-8 with a bar after each, for failure messages; an empty name still shows
// up as a lone bar.
std::string Show(const std::vector<CString>& names) {
  std::string out;
  for (const CString& n : names) out += std::string(ToUtf8(n).GetString()) + "|";
  return out;
}

// Low byte first, so 0x1234 becomes 34 12. Bits above the sixteenth are dropped without notice, so
// a caller's value has to fit.
void Put16(Bytes& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The bitwise, reflected CRC-32 that ZIP and RAR store: it starts from all ones, folds in each
// byte from its low bit, and inverts the result. The loop reads unsigned chars because a
// sign-extended byte of 0x80 or more would disturb the upper 24 bits.
uint32_t Crc32(const Bytes& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

Bytes Cp932(const wchar_t* s) { return WideToMultiByteString(932, s); }
Bytes Utf8(const wchar_t* s) { return WideToUtf8(s); }

// --- ZIP written byte by byte -----------------------------------------------------------

struct ZipEntry {
  // A plain entry needs only a name and data. Leaving an entry out of the central directory is not
  // a constructor argument; the caller clears inDirectory afterwards.
  ZipEntry(Bytes n, Bytes d, uint16_t f = 0, Bytes x = Bytes()) : name(n), data(d), flags(f), extra(x) {}
  Bytes name;
  Bytes data;
  uint16_t flags;
  Bytes extra;
  bool inDirectory = true;
};

// Stored entries; the central directory lists those marked for it.
Bytes BuildZip(const std::vector<ZipEntry>& entries, bool withDirectory = true, const Bytes& prefix = "") {
  Bytes out = prefix;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    // Offsets count from the start of the ZIP itself, not of the buffer. With a 100-byte prefix
    // the first entry sits at byte 100 but is recorded as 0, as when an archive is appended to
    // other data.
    offsets.push_back(static_cast<uint32_t>(out.size() - prefix.size()));
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, 0);  // stored
    Put32(out, 0);  // time, date
    Put32(out, Crc32(e.data));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(e.extra.size()));
    out += e.name + e.extra + e.data;
  }
  // Without the directory the result ends after the last entry's data, with no end record either.
  if (!withDirectory) return out;
  const uint32_t directoryAt = static_cast<uint32_t>(out.size() - prefix.size());
  uint16_t count = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    // A skipped entry keeps its slot in offsets, so offsets[i] below still belongs to entries[i].
    // Only the listed entries are counted.
    if (!e.inDirectory) continue;
    ++count;
    Put32(out, 0x02014B50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, Crc32(e.data));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(e.extra.size()));
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, offsets[i]);
    out += e.name + e.extra;
  }
  // Has to be taken before the end record is appended, or the record's own bytes would count as
  // directory.
  const uint32_t directorySize = static_cast<uint32_t>(out.size() - prefix.size()) - directoryAt;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  // The count is written twice: entries on this disk and entries in total, which are equal for a
  // single-disk archive.
  Put16(out, count);
  Put16(out, count);
  Put32(out, directorySize);
  // For one entry "a.txt" holding "hello", the local part is 30 + 5 + 5 bytes, so the directory is
  // recorded at 40.
  Put32(out, directoryAt);
  Put16(out, 0);
  return out;
}

// --- archives written by libarchive (deflate, data descriptors, 7z) ------------------------

struct LibEntry {
  // With sizeKnown false a file's size is withheld from libarchive, which makes its ZIP writer put
  // the sizes in a data descriptor behind the data.
  LibEntry(const wchar_t* n, Bytes d, bool dir = false, bool known = true)
      : name(n), data(d), directory(dir), sizeKnown(known) {}
  const wchar_t* name;
  Bytes data;
  bool directory;
  bool sizeKnown;
};

// Runs the entries through libarchive's writer in the format that setFormat selects and returns
// the finished archive. The options string uses libarchive's own syntax, such as
// "zip:compression=deflate", and is applied after the format is chosen, since it addresses that
// format's module.
Bytes WriteArchive(int (*setFormat)(struct archive*), const std::vector<LibEntry>& entries,
                   const char* options = nullptr) {
  // The writer converts names through the thread's locale.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // uselocale affects the calling thread only and returns the locale that was in force, which is
  // needed to restore it at the end.
  locale_t previous = uselocale(utf8);
  struct archive* a = archive_write_new();
  setFormat(a);
  if (options) archive_write_set_options(a, options);
  // The writer cannot grow this 4 MiB buffer, so samples have to stay below that size once
  // written.
  std::vector<char> buffer(1 << 22);
  size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const LibEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname_w(entry, e.name);
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // A directory gets its size, zero, even when sizeKnown is false.
    if (e.sizeKnown || e.directory) archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the trailing structures, such as the ZIP directory or the 7z header, and brings
  // the used count up to its final value. The bytes may be copied out only after this.
  archive_write_close(a);
  archive_write_free(a);
  // The thread has to leave the new locale before it is freed; freeing a locale still in use is
  // undefined.
  uselocale(previous);
  freelocale(utf8);
  return Bytes(buffer.data(), used);
}

Bytes Repeated(const char* text, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// --- RAR 4 and RAR 5 headers, written from the format -----------------------------------

Bytes Rar4Marker() { return Bytes("\x52\x61\x72\x21\x1A\x07\x00", 7); }

// The stored size covers the 7 fixed bytes (CRC 2, type 1, flags 2, size 2) plus the fields, but
// not data that follows the block. The main header with its 6 zero bytes therefore records 13.
Bytes Rar4Block(uint8_t type, uint16_t flags, const Bytes& fields) {
  Bytes b;
  Put16(b, 0x1234);  // CRC (not checked)
  b += static_cast<char>(type);
  Put16(b, flags);
  Put16(b, static_cast<uint32_t>(7 + fields.size()));
  return b + fields;
}

Bytes Rar4Main(uint16_t flags = 0) { return Rar4Block(0x73, flags, Bytes(6, '\0')); }

// Flag 0x8000 says that data follows the header and that the first field gives its length, which
// is how a reader gets to the next block. Callers passing other flags keep that bit set, as in
// 0x8200 or 0x8100.
Bytes Rar4File(const Bytes& name, const Bytes& data, uint16_t flags = 0x8000) {
  Bytes f;
  Put32(f, static_cast<uint32_t>(data.size()));  // packed size
  Put32(f, static_cast<uint32_t>(data.size()));  // unpacked size
  f += '\x02';                                   // host OS
  Put32(f, Crc32(data));
  Put32(f, 0);     // time
  f += '\x1D';     // version
  f += '\x30';     // method: store
  Put16(f, static_cast<uint32_t>(name.size()));
  Put32(f, 0x20);  // attributes
  // The high halves of the sizes lie between the attributes and the name, so they move the name 8
  // bytes further. A reader that ignored the flag would take these zeros for the start of the
  // name.
  if (flags & 0x100) {
    Put32(f, 0);  // high packed size
    Put32(f, 0);  // high unpacked size
  }
  // The name counts towards the header size and the data does not. For "a.txt" the size is 7 + 25
  // + 5 = 37.
  return Rar4Block(0x74, flags, f + name) + data;
}

Bytes Rar4End() { return Rar4Block(0x7B, 0x4000, ""); }

// The compressed UTF-16 form: high byte 0, then every unit in full (op 2).
Bytes Rar4UnicodeName(const wchar_t* plain8, const std::wstring& wide) {
  // The 8-bit name comes first and ends at a zero byte; the encoded Unicode form fills the rest of
  // the name field.
  Bytes name = Cp932(plain8);
  name += '\0';
  name += '\0';  // high byte
  for (size_t i = 0; i < wide.size(); ++i) {
    // One control byte governs four characters, two bits each, so a new one is due before
    // characters 0, 4, 8 and so on. 0xAA is 10 10 10 10: four times operation 2, which takes a
    // whole 16-bit unit.
    if (i % 4 == 0) name += static_cast<char>(0xAA);  // four "full unit" operations
    Put16(name, wide[i]);
  }
  return name;
}

// Writes seven bits per byte, lowest group first, with the top bit set while more follow: 300
// becomes AC 02. The do loop makes zero come out as one zero byte instead of nothing.
void PutVint(Bytes& b, uint64_t v) {
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    b += static_cast<char>(byte);
  } while (v);
}

// Flag 0x0002 announces a data area, and its size then follows the flags directly, before the
// type's own fields. Empty data sets neither the flag nor the size.
Bytes Rar5Block(uint64_t type, uint64_t flags, const Bytes& fields, const Bytes& data = "") {
  Bytes header;
  PutVint(header, type);
  PutVint(header, flags | (data.empty() ? 0 : 0x0002));
  if (!data.empty()) PutVint(header, data.size());
  header += fields;
  Bytes b;
  Put32(b, 0);  // CRC (not checked)
  // The header size counts from the type up to the last field. It leaves out the CRC, the size
  // itself and the data.
  PutVint(b, header.size());
  return b + header + data;
}

// Type 2 is a file header and type 3 a service header. Both share this layout, so only the type
// tells a reader that a service name is not an entry.
Bytes Rar5File(uint64_t type, const Bytes& name, const Bytes& data, bool directory = false) {
  Bytes f;
  PutVint(f, (directory ? 0x0001 : 0) | 0x0004);  // directory, CRC present
  PutVint(f, data.size());
  PutVint(f, 0x20);
  Put32(f, Crc32(data));
  PutVint(f, 0);  // compression: store
  PutVint(f, 1);  // host OS: Unix
  PutVint(f, name.size());
  f += name;
  return Rar5Block(type, 0, f, data);
}

// Frames the given blocks with the marker, a main header (type 1) and an end header (type 5). The
// marker's length is passed explicitly because it contains a zero byte.
Bytes Rar5Archive(const std::vector<Bytes>& blocks) {
  Bytes out("\x52\x61\x72\x21\x1A\x07\x01\x00", 8);
  Bytes main;
  PutVint(main, 0);  // archive flags
  out += Rar5Block(1, 0, main);
  for (const Bytes& b : blocks) out += b;
  Bytes end;
  PutVint(end, 0);
  return out + Rar5Block(5, 0, end);
}

// --- an OLE compound document with a directory, 512-byte sectors ---------------------------

struct OleEntry {
  // At most 31 units: the name field is 64 bytes with its terminator, and a longer name would push
  // the later fields of the entry out of place.
  std::wstring name;
  uint8_t type;  // 1 storage, 2 stream, 5 root
};

// Lays out the header, one FAT sector and then the directory sectors, with no stream contents. A
// sector holds four 128-byte entries, so the division rounds up: 6 entries give (6 + 3) / 4 = 2
// sectors. With loopDirectoryChain the last directory sector points back to the first.
Bytes BuildOle(const std::vector<OleEntry>& entries, bool loopDirectoryChain = false) {
  const uint32_t dirSectors = static_cast<uint32_t>((entries.size() + 3) / 4);
  Bytes header;
  header += Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += Bytes(16, '\0');  // class id
  Put16(header, 0x3E);
  Put16(header, 3);       // version 3
  Put16(header, 0xFFFE);  // little-endian
  Put16(header, 9);       // 512-byte sectors
  Put16(header, 6);       // 64-byte mini sectors
  header += Bytes(6, '\0');
  Put32(header, 0);  // directory sectors (v3: 0)
  Put32(header, 1);  // FAT sectors
  Put32(header, 1);  // first directory sector
  Put32(header, 0);  // transaction
  Put32(header, 0x1000);
  Put32(header, 0xFFFFFFFE);  // mini FAT
  Put32(header, 0);
  Put32(header, 0xFFFFFFFE);  // DIFAT
  Put32(header, 0);
  Put32(header, 0);  // FAT in sector 0
  // The header has room for 109 FAT sector numbers. The first is written above and the other 108
  // are marked free, which brings the header to exactly 512 bytes.
  for (int i = 1; i < 109; ++i) Put32(header, 0xFFFFFFFF);
  // Sector 0: the FAT. Sectors 1..: the directory chain.
  Bytes fat;
  Put32(fat, 0xFFFFFFFD);  // FAT sector
  // For two directory sectors this writes 2 for sector 1 and the end mark 0xFFFFFFFE for sector 2.
  // In the loop form sector 2 gets 1 instead, so a reader following the chain never meets an end
  // mark.
  for (uint32_t s = 1; s <= dirSectors; ++s) Put32(fat, s == dirSectors ? (loopDirectoryChain ? 1 : 0xFFFFFFFE) : s + 1);
  while (fat.size() < 512) Put32(fat, 0xFFFFFFFF);
  Bytes directory;
  for (const OleEntry& e : entries) {
    Bytes entry;
    for (wchar_t c : e.name) Put16(entry, c);
    while (entry.size() < 64) entry += '\0';
    // The length is in bytes and includes the terminator, so "VBA" records (3 + 1) * 2 = 8.
    // Sibling and child links after the colour byte stay zero, so names can be found only by going
    // through the entries in order.
    Put16(entry, static_cast<uint32_t>((e.name.size() + 1) * 2));
    entry += static_cast<char>(e.type);
    entry += '\x01';  // black
    while (entry.size() < 128) entry += '\0';
    directory += entry;
  }
  while (directory.size() < dirSectors * 512) directory += '\0';
  return header + fat + directory;
}

// Six entries take two directory sectors. The project stream is the fifth entry, so finding it
// means following the FAT chain past the first sector.
std::vector<OleEntry> WordWithMacros(const wchar_t* vbaStorage = L"VBA", const wchar_t* project = L"_VBA_PROJECT") {
  return {{L"Root Entry", 5}, {L"WordDocument", 2}, {L"Macros", 1}, {vbaStorage, 1}, {project, 2}, {L"1Table", 2}};
}

// A decode buffer holding bytes, as the parser leaves it.
void Fill(CMemory& buffer, const Bytes& bytes) {
  // A fatal failure here ends only this helper; the calling test goes on. The extra 4096 bytes
  // leave the buffer larger than its content, so readers have to go by the content's length.
  ASSERT_TRUE(buffer.Alloc(static_cast<DWORD>(bytes.size() + 4096)));
  ASSERT_TRUE(buffer.AppendBytes(bytes));
}

class ArchiveListingTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the app services exist for the
  // whole life of the model host. Each test gets a fresh pair.
  RecordingAppServices app;
  TestMailModelHost services;
};

// --- ZIP ----------------------------------------------------------------------------------

TEST_F(ArchiveListingTest, ZipNamesInEveryEncoding) {
  // Only the last entry sets flag 0x0800, which declares a UTF-8 name. The Japanese name before it
  // has no flag and is expected to be read as code page 932. The folder "dir/" counts as an entry.
  const Bytes zip = BuildZip({
      {"a.txt", "hello"},
      {"dir/", ""},
      {Cp932(L"日本語.txt"), "x"},
      {Utf8(L"請求書.exe"), "MZ", 0x0800},
  });
  std::vector<CString> names;
  EXPECT_EQ(ListZipNames(Span(zip), names), 4u);
  EXPECT_EQ(names, Wide({L"a.txt", L"dir/", L"日本語.txt", L"請求書.exe"})) << Show(names);
}

TEST_F(ArchiveListingTest, ZipUnicodePathFieldWinsWhenItMatchesTheName) {
  const Bytes raw = "r\x82port.txt";  // an old code page's bytes
  // The field holds a version byte of 1, the CRC of the name as stored in the header, and the
  // UTF-8 name. The CRC ties it to that one stored name.
  Bytes field;
  field += '\x01';
  Put32(field, Crc32(raw));
  field += Utf8(L"réport.txt");
  Bytes extra;
  Put16(extra, 0x7075);
  Put16(extra, static_cast<uint32_t>(field.size()));
  extra += field;
  Bytes stale = extra;
  // In the extra data the id takes bytes 0 and 1, the size 2 and 3 and the version 4, so byte 5 is
  // the lowest byte of the CRC.
  stale[5] ^= 0x55;  // the CRC no longer matches: the field is for another name
  const Bytes zip = BuildZip({{raw, "1", 0, extra}, {raw, "2", 0, stale}});
  std::vector<CString> names;
  ListZipNames(Span(zip), names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], L"réport.txt");
  // Checks only that the stale field was not used; how the raw bytes decode instead is left open.
  EXPECT_NE(names[1], L"réport.txt");
}

TEST_F(ArchiveListingTest, ZipSizesAtTheEdge) {
  std::vector<CString> names;
  EXPECT_EQ(ListZipNames(Span(Bytes(31, 'P')), names), 0u);
  // 32 bytes: one local header with an empty name (and two bytes of data).
  Bytes one;
  Put32(one, 0x04034B50);
  // Covers version, flags, method, time, date and CRC: 2 + 2 + 2 + 2 + 2 + 4 bytes. The zero CRC
  // does not match "ab", and the entry is still expected, as listing names does not depend on the
  // data being intact.
  one += Bytes(14, '\0');
  Put32(one, 2);  // compressed size
  Put32(one, 2);
  Put16(one, 0);
  Put16(one, 0);
  one += "ab";
  ASSERT_EQ(one.size(), 32u);
  EXPECT_EQ(ListZipNames(Span(one), names), 1u);
  EXPECT_EQ(names, Wide({L""}));
}

TEST_F(ArchiveListingTest, ZipWrittenWithDeflateAndDataDescriptors) {
  // Sizes unknown when the header was written: every entry has a data
  // descriptor, and only the central directory tells where the next begins.
  const Bytes zip = WriteArchive(archive_write_set_format_zip,
                                 {{L"first.txt", Repeated("deflate me ", 200), false, false},
                                  {L"sub/second.exe", Repeated("MZ", 300), false, false},
                                  {L"日本/三番目.doc", "x", false, false}},
                                 "zip:compression=deflate");
  // Makes sure the sample has the property under test; if libarchive had written the sizes up
  // front, the rest would prove nothing about descriptors.
  ASSERT_NE(zip.find("PK\x07\x08"), Bytes::npos);  // data descriptors are there
  std::vector<CString> names;
  ListZipNames(Span(zip), names);
  EXPECT_EQ(names, Wide({L"first.txt", L"sub/second.exe", L"日本/三番目.doc"})) << Show(names);

  // Cut before the central directory: the local headers still give them.
  const size_t directory = zip.find("PK\x01\x02");
  ASSERT_NE(directory, Bytes::npos);
  // Emptied so that the next comparison rests on the cut archive alone and not on names from the
  // full one.
  names.clear();
  ListZipNames(Span(zip.substr(0, directory)), names);
  EXPECT_EQ(names, Wide({L"first.txt", L"sub/second.exe", L"日本/三番目.doc"})) << Show(names);
}

TEST_F(ArchiveListingTest, ZipEntriesTheDirectoryLeavesOutAreListedToo) {
  ZipEntry hidden{"payload.exe", "MZ"};
  // The data and local header are still written, but the end record counts one entry while two are
  // present.
  hidden.inDirectory = false;
  const Bytes zip = BuildZip({{"readme.txt", "hi"}, hidden});
  std::vector<CString> names;
  ListZipNames(Span(zip), names);
  EXPECT_EQ(names, Wide({L"readme.txt", L"payload.exe"})) << Show(names);
}

TEST_F(ArchiveListingTest, ZipBehindOtherDataIsFoundByItsDirectory) {
  // The two local parts take 36 and 35 bytes, so the directory is recorded at 71 but lies at 171.
  // The reader has to work out the 100-byte shift and apply it to the entry offsets as well.
  const Bytes zip = BuildZip({{"a.txt", "1"}, {"b.js", "2"}}, true, Bytes(100, 'X'));
  std::vector<CString> names;
  ListZipNames(Span(zip), names);
  EXPECT_EQ(names, Wide({L"a.txt", L"b.js"})) << Show(names);
}

TEST_F(ArchiveListingTest, ZipWithLyingSizesStaysInBounds) {
  Bytes zip = BuildZip({{"a.txt", "hello"}, {"b.txt", "world"}});
  // First local header: a compressed size far past the end.
  Bytes huge = zip;
  // Bytes 18 to 21 of a local header are the compressed size, here made 0xFFFFFFFF. Stepping over
  // that much data would leave the buffer, so the second entry cannot be reached this way.
  huge[18] = huge[19] = huge[20] = huge[21] = '\xFF';
  std::vector<CString> names;
  ListZipNames(Span(huge), names);
  EXPECT_EQ(names, Wide({L"a.txt", L"b.txt"}));  // the directory still lists both
  // A name length past the end in the directory.
  Bytes longName = zip;
  const size_t central = longName.find("PK\x01\x02");
  // The name length lies 28 bytes into a directory record; both bytes set give 65535, far more
  // than the archive holds.
  longName[central + 28] = '\xFF';
  longName[central + 29] = '\xFF';
  names.clear();
  ListZipNames(Span(longName), names);
  EXPECT_EQ(names, Wide({L"a.txt", L"b.txt"}));  // the local headers give them
}

TEST_F(ArchiveListingTest, ZipNamesStopAtTheLimit) {
  std::vector<ZipEntry> entries;
  // Each name is its own index, so the last name shows where listing stopped: with a limit of 10,
  // entries "0" to "14" would exist and "9" would be last. The end record counts in 16 bits, so
  // the limit plus 5 has to stay below 65536.
  for (size_t i = 0; i < kMaxArchiveEntryNames + 5; ++i) entries.push_back({std::to_string(i), ""});
  const Bytes zip = BuildZip(entries);
  std::vector<CString> names;
  EXPECT_EQ(ListZipNames(Span(zip), names), kMaxArchiveEntryNames);
  EXPECT_EQ(names.back(), CString(std::to_wstring(kMaxArchiveEntryNames - 1)));
}

// --- RAR 4 ------------------------------------------------------------------------------------

TEST_F(ArchiveListingTest, Rar4FileHeaders) {
  struct Row {
    const char* name;
    Bytes archive;
    std::vector<CString> names;
  };
  // U+202E switches display to right to left, so the tail "fdp.exe" appears as "exe.pdf". The
  // reader has to return the character unchanged and not drop it.
  const std::wstring unicode = L"請求書\u202Efdp.exe";
  // Flag 0x0200 marks a Unicode name: with a zero byte inside, the compressed form follows it;
  // without one, the whole name is UTF-8. The 0x7A block gives 5 as its data length, so the five
  // bytes "CMTxx" have to be skipped to reach "b". Main flag 0x0080 means encrypted headers, and
  // nothing is listed. In the last row the header needs 32 + 13 bytes, and the cut at 38 leaves 6
  // bytes of the name.
  const Row rows[] = {
      {"two files", Rar4Marker() + Rar4Main() + Rar4File("a.txt", "hello") + Rar4File("dir\\b.exe", "MZ") + Rar4End(),
       Wide({L"a.txt", L"dir\\b.exe"})},
      {"ANSI name", Rar4Marker() + Rar4Main() + Rar4File(Cp932(L"日本語.txt"), "x") + Rar4End(), Wide({L"日本語.txt"})},
      {"Unicode name", Rar4Marker() + Rar4Main() + Rar4File(Rar4UnicodeName(L"???fdp.exe", unicode), "x", 0x8200),
       {CString(unicode.c_str())}},
      {"UTF-8 name", Rar4Marker() + Rar4Main() + Rar4File(Utf8(L"日本.txt"), "x", 0x8200), Wide({L"日本.txt"})},
      {"large file", Rar4Marker() + Rar4Main() + Rar4File("big.iso", "12", 0x8100) + Rar4File("c.txt", "3"),
       Wide({L"big.iso", L"c.txt"})},
      {"block with data between",
       Rar4Marker() + Rar4Main() + Rar4File("a", "1") + Rar4Block(0x7A, 0x8000, Bytes("\x05\0\0\0", 4) + Bytes(20, 'Q')) +
           "CMTxx" + Rar4File("b", "2"),
       Wide({L"a", L"b"})},
      {"marker with other flags", Bytes("\x52\x61\x72\x21\x1A\x08\x00", 7) + Rar4Main() + Rar4File("a", "1"), {}},
      {"encrypted headers", Rar4Marker() + Rar4Main(0x0080) + Rar4File("a", "1"), {}},
      {"no marker", Rar4Main() + Rar4File("a", "1"), {}},
      {"name past the end", Rar4Marker() + Rar4Main() + Rar4File("a", "1") + Rar4File("long-name.txt", "").substr(0, 38),
       Wide({L"a"})},
  };
  for (const Row& row : rows) {
    std::vector<CString> names;
    ListRarNames(Span(row.archive), names);
    EXPECT_EQ(names, row.names) << row.name << ": " << Show(names);
  }
}

TEST_F(ArchiveListingTest, Rar4CompressedUnicodeForms) {
  // High byte 0x30 (CJK), then: op 0 'a', op 1 0x42 -> U+3042, op 3 copying
  // three units from the 8-bit name, op 3 with a correction.
  Bytes enc;
  enc += '\x30';
  // Operations are read from the top bits down: 00, 01, 11, 11.
  enc += static_cast<char>(0b00011111);  // ops 0, 1, 3, 3
  enc += 'a';
  enc += '\x42';
  // The low seven bits plus 2 give the count, here 3. The copy starts at the current output
  // position, 2, and so takes "zAB".
  enc += '\x01';  // copy 1 + 2 units from the 8-bit name
  // The top bit says a correction byte follows, and the count is 0 + 2. The output is then at
  // position 5, the end of the five-byte name, so there is nothing left to copy.
  enc += static_cast<char>(0x80);  // copy 0 + 2 units, corrected
  enc += '\x10';
  const Bytes name = Bytes("xyzAB") + Bytes(1, '\0') + enc;
  const Bytes rar = Rar4Marker() + Rar4Main() + Rar4File(name, "", 0x8200);
  std::vector<CString> names;
  ListRarNames(Span(rar), names);
  ASSERT_EQ(names.size(), 1u);
  // 'a', U+3042, then units 2..4 of "xyzAB" ("zAB"), then "xyzAB"[5..6]
  // does not exist: the copy stops at the 8-bit name's end.
  EXPECT_EQ(names[0], CString(L"a\u3042zAB"));
}

// --- RAR 5 ------------------------------------------------------------------------------------

TEST_F(ArchiveListingTest, Rar5FileHeaders) {
  struct Row {
    const char* name;
    Bytes archive;
    std::vector<CString> names;
  };
  Bytes encryption;
  PutVint(encryption, 0);
  // Type 4 is the encryption header. The file header behind it is readable here, yet nothing may
  // be listed, since in a real archive the headers after it are ciphertext. The RAR folder "docs"
  // comes back without a trailing slash.
  const Row rows[] = {
      {"files and a folder",
       Rar5Archive({Rar5File(2, "docs", "", true), Rar5File(2, "docs/a.txt", "hello"), Rar5File(2, Utf8(L"日本/b.exe"), "MZ")}),
       Wide({L"docs", L"docs/a.txt", L"日本/b.exe"})},
      {"service headers are not entries", Rar5Archive({Rar5File(2, "a", "1"), Rar5File(3, "CMT", "a comment"), Rar5File(2, "b", "2")}),
       Wide({L"a", L"b"})},
      {"encrypted headers", Rar5Archive({Rar5Block(4, 0, encryption), Rar5File(2, "a", "1")}), {}},
  };
  for (const Row& row : rows) {
    std::vector<CString> names;
    ListRarNames(Span(row.archive), names);
    EXPECT_EQ(names, row.names) << row.name << ": " << Show(names);
  }
}

// --- 7z -----------------------------------------------------------------------------------------

TEST_F(ArchiveListingTest, SevenZipWithAnEncodedHeader) {
  const Bytes archive = WriteArchive(archive_write_set_format_7zip, {
                                                                       {L"a.txt", "hello"},
                                                                       {L"folder", "", true},
                                                                       {L"folder/請求書.exe", "MZ"},
                                                                       {L"\U0001F600.txt", "smile"},
                                                                   });
  // The header database is itself packed (kEncodedHeader, 0x17).
  ASSERT_GT(archive.size(), 32u);
  // Bytes 12 to 19 of the 32-byte start header give the header database's offset, counted from
  // byte 32. They are stored low byte first, so the loop begins with the highest.
  uint64_t next = 0;
  for (int i = 7; i >= 0; --i) next = (next << 8) | static_cast<uint8_t>(archive[12 + i]);
  ASSERT_LT(32 + next, archive.size());
  EXPECT_EQ(static_cast<uint8_t>(archive[32 + next]), 0x17);

  std::vector<CString> names;
  EXPECT_EQ(List7zNames(Span(archive), names), 4u);
  // A set makes the comparison independent of the order in which the writer stored the entries. It
  // would also hide duplicates, which the count above rules out. U+1F600 is expected as the two
  // UTF-16 units D83D and DE00.
  std::set<std::wstring> got;
  for (const CString& n : names) got.insert(n.str());
  // Folders come back with their trailing slash.
  EXPECT_EQ(got, (std::set<std::wstring>{L"a.txt", L"folder/", L"folder/請求書.exe", L"\xD83D\xDE00.txt"}))
      << Show(names);

  CMailInfo mail;
  CMemory buffer;
  Fill(buffer, archive);
  List7zEntryNames(mail, buffer, 2);
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames.GetSize(), 4);
  // The owners array runs parallel to the names, so index 3 is the last of the four entries, and
  // its owner is the attachment index passed above.
  EXPECT_EQ(mail.Extras().m_nArchiveFileOwners[3], 2);
  EXPECT_TRUE(mail.IsRiskyAttachment(2));  // folder/請求書.exe
}

TEST_F(ArchiveListingTest, SevenZipThatIsNoneListsNothing) {
  std::vector<CString> names;
  // A right signature but only 14 bytes, less than the 32-byte start header. The next two cases
  // have enough bytes without a signature, and no bytes at all.
  EXPECT_EQ(List7zNames(Span(Bytes("7z\xBC\xAF\x27\x1C") + " garbage"), names), 0u);
  EXPECT_EQ(List7zNames(Span(Bytes(1000, '\0')), names), 0u);
  EXPECT_EQ(List7zNames(std::span<const BYTE>(), names), 0u);
  CStringArray out;
  CMemory empty;
  EXPECT_EQ(Get7zFileNames(out, empty), 0);
}

// --- every reader, cut at every length and damaged ----------------------------------------------

TEST_F(ArchiveListingTest, TruncatedOrDamagedArchivesListOnlyWhatTheyHold) {
  struct Sample {
    const char* name;
    Bytes bytes;
    // The span readers share this signature, so one loop can drive them all.
    size_t (*list)(std::span<const BYTE>, std::vector<CString>&);
  };
  const Sample samples[] = {
      {"zip", BuildZip({{"a.txt", "hello"}, {"b/c.exe", "MZ"}, {Cp932(L"日本"), "x"}}), ListZipNames},
      {"zip with descriptors",
       WriteArchive(archive_write_set_format_zip, {{L"one", Repeated("1", 300), false, false}, {L"two", "2", false, false}},
                    "zip:compression=deflate"),
       ListZipNames},
      {"rar4", Rar4Marker() + Rar4Main() + Rar4File("a.txt", "hello") + Rar4File(Rar4UnicodeName(L"b", L"\u3042b"), "x", 0x8200) + Rar4End(),
       ListRarNames},
      {"rar5", Rar5Archive({Rar5File(2, "a.txt", "hello"), Rar5File(2, "b.txt", "x")}), ListRarNames},
      {"7z", WriteArchive(archive_write_set_format_7zip, {{L"a.txt", "hello"}, {L"b.txt", "bye"}}), List7zNames},
      {"ole", BuildOle(WordWithMacros()), ListOleEntryNames},
  };
  for (const Sample& sample : samples) {
    std::vector<CString> whole;
    sample.list(Span(sample.bytes), whole);
    // An empty reference list would leave the checks below with nothing to compare against.
    ASSERT_FALSE(whole.empty()) << sample.name;
    const std::set<std::wstring> known = [&] {
      std::set<std::wstring> s;
      for (const CString& n : whole) s.insert(n.str());
      return s;
    }();
    for (size_t cut = 0; cut < sample.bytes.size(); ++cut) {
      // A copy of exactly that length, so that a read past it is caught.
      const std::vector<BYTE> part(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      std::vector<CString> names;
      sample.list(std::span<const BYTE>(part.data(), part.size()), names);
      EXPECT_LE(names.size(), whole.size()) << sample.name << " cut at " << cut;
      // A name cut short counts as a failure too: an entry has to be listed whole or not at all.
      for (const CString& n : names) {
        EXPECT_TRUE(known.count(n.str())) << sample.name << " cut at " << cut << ": " << Show({n});
      }
    }
    // Damage: every byte in turn set to 0xFF, then to 0x00.
    for (size_t at = 0; at < sample.bytes.size(); ++at) {
      // A changed byte may lie within a name or a count, so other names can rightly appear. What
      // has to hold is that the reader returns and stays within the limit.
      for (char value : {'\xFF', '\0'}) {
        std::vector<BYTE> damaged(sample.bytes.begin(), sample.bytes.end());
        damaged[at] = static_cast<BYTE>(value);
        std::vector<CString> names;
        sample.list(std::span<const BYTE>(damaged.data(), damaged.size()), names);
        EXPECT_LE(names.size(), kMaxArchiveEntryNames);
      }
    }
  }
}

// --- Office macro marks -------------------------------------------------------------------------

TEST_F(ArchiveListingTest, OpenXmlDocumentsWithAMacroProject) {
  struct Row {
    const char* name;
    int kind;
    Bytes document;
    bool macro;
    bool markedInRecord;  // HasMacroInAttachment: exact "vbaProject.bin"
  };
  const auto docm = BuildZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"},
                              {"word/vbaProject.bin", "\xD0\xCF\x11\xE0"}});
  const auto xlsm = BuildZip({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"},
                              {"xl/vbaProject.bin", "\xD0\xCF\x11\xE0"}});
  const auto docx = BuildZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}});
  const auto renamed = BuildZip({{"word/document.xml", "<w:document/>"}, {"word/VBAPROJECT.BIN", "x"}});
  // The last row separates the two checks: HasMacroProject ignores the case of the part name,
  // while the mark kept in the mail record needs the exact spelling.
  const Row rows[] = {
      {"docm", kArchiveKindWord, docm, true, true},
      {"xlsm", kArchiveKindExcel, xlsm, true, true},
      {"docx", kArchiveKindWord, docx, false, false},
      {"part name in other case", kArchiveKindWord, renamed, true, false},
  };
  for (const Row& row : rows) {
    CMemory buffer;
    Fill(buffer, row.document);
    EXPECT_EQ(HasMacroProject(row.kind, buffer) != FALSE, row.macro) << row.name;
    CMailInfo mail;
    // Two attachments are registered and the names are listed for index 1. Index 0 is the control:
    // a macro must not be credited to another attachment.
    mail.EditExtras().m_strAttachmentFileNames.Add(L"other.txt");
    mail.EditExtras().m_strAttachmentFileNames.Add(L"file");
    ListZipEntryNames(mail, buffer, 1);
    EXPECT_EQ(mail.HasMacroInAttachment(1) != FALSE, row.markedInRecord) << row.name;
    EXPECT_FALSE(mail.HasMacroInAttachment(0)) << row.name;
  }
  CMemory buffer;
  Fill(buffer, docm);
  // ZIP keeps entry names uncompressed, so a plain byte search can find the part's path.
  EXPECT_TRUE(FindBytesInBuffer(buffer, "word/vbaProject.bin"));
  EXPECT_FALSE(FindBytesInBuffer(buffer, "xl/vbaProject.bin"));
}

TEST_F(ArchiveListingTest, CompoundDocumentsWithAMacroStorage) {
  struct Row {
    const char* name;
    Bytes document;
    bool wideMark;  // the byte search finds "_VBA_PROJECT"
    bool storage;   // the directory holds a VBA project
  };
  // The byte search is exact, so names in other case escape it, while the directory check still
  // finds them. In the Excel row it hits because "_VBA_PROJECT_CUR" begins with the mark. The
  // looped row has to end with the same answers as the intact document.
  const Row rows[] = {
      {"Word with macros", BuildOle(WordWithMacros()), true, true},
      {"names in other case", BuildOle(WordWithMacros(L"vba", L"_vba_project")), false, true},
      {"Excel with macros", BuildOle({{L"Root Entry", 5}, {L"Workbook", 2}, {L"_VBA_PROJECT_CUR", 1}}), true, true},
      {"no macros", BuildOle({{L"Root Entry", 5}, {L"WordDocument", 2}, {L"1Table", 2}}), false, false},
      {"directory chain in a loop", BuildOle(WordWithMacros(), true), true, true},
  };
  for (const Row& row : rows) {
    CMemory buffer;
    Fill(buffer, row.document);
    EXPECT_EQ(FindWideBytesInBuffer(buffer, L"_VBA_PROJECT") != FALSE, row.wideMark) << row.name;
    EXPECT_EQ(HasOleMacroStorage(Span(row.document)), row.storage) << row.name;
    // The expected value is the directory's answer and not the byte search's, which matters for
    // the row with names in other case.
    EXPECT_EQ(HasMacroProject(kArchiveKindWord, buffer) != FALSE, row.storage) << row.name;
  }
  std::vector<CString> names;
  ListOleEntryNames(Span(BuildOle(WordWithMacros())), names);
  // Root, storages and streams are all listed, in directory order. The two unused slots that pad
  // the second sector are not.
  EXPECT_EQ(names, Wide({L"Root Entry", L"WordDocument", L"Macros", L"VBA", L"_VBA_PROJECT", L"1Table"})) << Show(names);
}

TEST_F(ArchiveListingTest, LegacyWordMarkAfterZeroBytes) {
  // The buffer has no compound document header, so the directory check has nothing to read and the
  // mark can only come from the byte search.
  Bytes doc(300, '\0');
  for (wchar_t c : std::wstring(L"_VBA_PROJECT")) Put16(doc, c);
  doc += Bytes(20, '\0');
  CMemory buffer;
  Fill(buffer, doc);
  EXPECT_TRUE(FindWideBytesInBuffer(buffer, L"_VBA_PROJECT"));
  // In UTF-16 a zero byte follows each letter, so the narrow text never occurs as a run.
  EXPECT_FALSE(FindBytesInBuffer(buffer, "_VBA_PROJECT"));
  EXPECT_TRUE(HasMacroProject(kArchiveKindWord, buffer));
  // The same bytes count as a macro for a Word document but not for a ZIP: the kind decides which
  // marks apply.
  EXPECT_FALSE(HasMacroProject(kArchiveKindZip, buffer));
}

// --- kinds, bounded readers, the buffer forms ------------------------------------------------------

TEST_F(ArchiveListingTest, KindsFromSubtypeAndName) {
  struct Row {
    const char* subType;
    const wchar_t* name;
    int bySubType;
    int byName;
  };
  // Subtype and file name are looked up separately, so each row tests two independent inputs.
  // "A.ZIPX" shows that the extension's case does not matter, and "f.z" that a mere beginning of a
  // known extension is not enough.
  const Row rows[] = {
      {"zip", L"a.zip", kArchiveKindZip, kArchiveKindZip},
      {"x-zip-compressed", L"A.ZIPX", kArchiveKindZip, kArchiveKindZip},
      {"x-rar-compressed", L"b.rar", kArchiveKindRar, kArchiveKindRar},
      {"x-7z-compressed", L"c.7z", kArchiveKind7z, kArchiveKind7z},
      {"msword", L"d.docx", kArchiveKindWord, kArchiveKindWord},
      {"vnd.ms-excel", L"e.xlsm", kArchiveKindExcel, kArchiveKindExcel},
      {"octet-stream", L".zip", kArchiveKindNone, kArchiveKindNone},  // a dot first is no extension
      {"pdf", L"f.z", kArchiveKindNone, kArchiveKindNone},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GetArchiveKindFromSubType(row.subType), row.bySubType) << row.subType;
    EXPECT_EQ(GetArchiveKindFromFileName(row.name), row.byName) << std::wstring(row.name);
  }
}

TEST_F(ArchiveListingTest, BoundedReadersNeverPassTheEnd) {
  const Bytes b("\x01\x02\x03\x04\x05", 5);
  size_t cursor = 0;
  EXPECT_EQ(ReadDwordAt(Span(b), cursor), 0x04030201u);
  EXPECT_EQ(cursor, 4u);
  // A read that does not fit returns 0 and leaves the cursor alone instead of giving a partial
  // value. Since 0 can also be real data, only the cursor tells the two apart.
  EXPECT_EQ(ReadWordAt(Span(b), cursor), 0);  // only one byte left
  EXPECT_EQ(cursor, 4u);
  EXPECT_EQ(ReadByteAt(Span(b), cursor), 5);
  EXPECT_EQ(ReadByteAt(Span(b), cursor), 0);
  EXPECT_EQ(cursor, 5u);
  // Adding 4 to this cursor wraps round to 2, so a bounds check written as cursor + 4 <= size
  // would wrongly pass.
  size_t far = static_cast<size_t>(-2);
  EXPECT_EQ(ReadDwordAt(Span(b), far), 0u);
  CStringA text;
  // All five bytes are in range, but the text ends at the first zero byte.
  EXPECT_TRUE(CopyTextAt(Span(Bytes("ab\0cd", 5)), 0, 5, text));
  EXPECT_EQ(text, "ab");
  // 3 + 3 is one past the five bytes, so the copy is refused and not shortened. In the next check
  // the offset plus 2 would wrap to 1.
  EXPECT_FALSE(CopyTextAt(Span(b), 3, 3, text));
  EXPECT_FALSE(CopyTextAt(Span(b), static_cast<size_t>(-1), 2, text));
}

TEST_F(ArchiveListingTest, RecordsNamesWithTheirAttachment) {
  CMailInfo mail;
  mail.EditExtras().m_strAttachmentFileNames.Add(L"first.zip");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"second.rar");
  CMemory zip;
  Fill(zip, BuildZip({{"a.txt", "1"}, {"dir/", ""}}));
  ListArchiveEntryNames(kArchiveKindZip, mail, zip, 0);
  CMemory rar;
  Fill(rar, Rar4Marker() + Rar4Main() + Rar4File("run.exe", "MZ") + Rar4End());
  // The return value counts the names added by this call, not the three then held in the record.
  EXPECT_EQ(ListRarEntryNames(mail, rar, 1), 1);
  ASSERT_EQ(mail.Extras().m_strArchiveFileNames.GetSize(), 3);
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames[0], L"a.txt");
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames[1], L"dir/");
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames[2], L"run.exe");
  EXPECT_EQ(mail.Extras().m_nArchiveFileOwners[0], 0);
  EXPECT_EQ(mail.Extras().m_nArchiveFileOwners[2], 1);
  // A zip whose inner name is risky makes the zip risky to open.
  EXPECT_FALSE(mail.IsRiskyAttachment(0));
  // Nothing in "second.rar" itself is an executable name; the risk comes from "run.exe" recorded
  // under owner 1.
  EXPECT_TRUE(mail.IsRiskyAttachment(1));

  // An empty buffer records nothing and finds nothing.
  CMemory empty;
  ListZipEntryNames(mail, empty, 0);
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames.GetSize(), 3);
  EXPECT_FALSE(FindBytesInBuffer(empty, "x"));
}

TEST_F(ArchiveListingTest, ListsFromTheMappedFileOfABufferInFileMode) {
  // The limit is static and shared by all buffers, so the old value is kept to be restored.
  const ULONGLONG previous = CMemory::GetCommitLimit();
  // With a limit of one byte the 4096-byte allocation below goes to a file instead of memory.
  CMemory::SetCommitLimit(1);
  CMemory buffer;
  const Bytes zip = BuildZip({{"in-file.txt", "x"}});
  ASSERT_TRUE(buffer.Alloc(4096));
  ASSERT_EQ(buffer.GetMode(), CMemory::Mode::FILE);
  ASSERT_TRUE(buffer.AppendBytes(zip));
  CMailInfo mail;
  ListZipEntryNames(mail, buffer, 0);
  // Put back before the remaining checks, because a failing ASSERT leaves the test at once.
  CMemory::SetCommitLimit(previous);
  ASSERT_EQ(mail.Extras().m_strArchiveFileNames.GetSize(), 1);
  EXPECT_EQ(mail.Extras().m_strArchiveFileNames[0], L"in-file.txt");
  buffer.Free();
}

}  // namespace
