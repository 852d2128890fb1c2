/*
 * Lists the names of the entries in ZIP, RAR, 7z and OLE compound data held in memory, and looks
 * for macro parts in Word and Excel data. ZIP, RAR and OLE headers are parsed here by hand, while
 * 7z goes through libarchive. Word, Dword and Qword check no bounds, so a range is tested before
 * they read it. The walkers add to the caller's vector through Append, which caps the names of one
 * call, and broken or cut data ends a walk with the names found so far kept. The buffer forms at
 * the end take the bytes of a CMemory, run a walker and record the names with the index of their
 * attachment.
 */
#include "mailmodel/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/app_services.h"
#include "core/log_file.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/memory.h"
#include "platform/codepage.h"

namespace {

// --- little helpers -------------------------------------------------------------

// Little-endian values at an offset, with the caller having checked bounds.
WORD Word(std::span<const BYTE> d, size_t at) { return static_cast<WORD>(d[at] | (d[at + 1] << 8)); }
// Each byte is widened before its shift, so a top byte of 0x80 or more meets no sign bit. The
// bytes 50 4B 03 04 give 0x04034B50, which is kZipLocalSig.
DWORD Dword(std::span<const BYTE> d, size_t at) {
  return static_cast<DWORD>(d[at]) | (static_cast<DWORD>(d[at + 1]) << 8) | (static_cast<DWORD>(d[at + 2]) << 16) |
         (static_cast<DWORD>(d[at + 3]) << 24);
}
ULONGLONG Qword(std::span<const BYTE> d, size_t at) {
  return static_cast<ULONGLONG>(Dword(d, at)) | (static_cast<ULONGLONG>(Dword(d, at + 4)) << 32);
}

// offset + length inside the data, without overflow.
bool Fits(std::span<const BYTE> d, size_t offset, ULONGLONG length) {
  // The order matters: the subtraction runs only once offset is known to be within the size, so it
  // cannot wrap. In 100 bytes, offset 96 takes a length of 4 but not 5, and offset 100 takes only
  // 0.
  return offset <= d.size() && length <= d.size() - offset;
}

// A view into the data, not a copy, and unchecked: the caller has tested the range and keeps the
// data alive while the view is used.
std::string_view Bytes(std::span<const BYTE> d, size_t offset, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(d.data()) + offset, length);
}

// The bytes up to the first zero.
std::string_view UpToZero(std::string_view s) {
  const size_t zero = s.find('\0');
  return zero == std::string_view::npos ? s : s.substr(0, zero);
}

// Code page 932 (Japanese Shift-JIS) is fixed here, so the result does not depend on the system's
// own ANSI code page.
CString FromAnsi(std::string_view bytes) { return CString(MultiByteToWideString(932, bytes)); }
CString FromUtf8Bytes(std::string_view bytes) { return CString(Utf8ToWide(bytes)); }

bool HasReplacementChar(const CString& s) { return s.Find(static_cast<wchar_t>(0xFFFD)) >= 0; }

// Pure ASCII gives false just as malformed bytes do: true means that at least one multi-byte
// sequence was seen and that no byte broke the pattern of lead and continuation bytes.
// DecodeZipName needs that, since ASCII alone says nothing about the encoding.
bool IsValidUtf8WithMultiByte(std::string_view s) {
  bool multi = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      len = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text makes the whole text fail, so a name shortened in
    // the middle of a character is not taken for UTF-8.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    multi = true;
    i += len;
  }
  return multi;
}

// The table for the bit-reversed CRC-32 polynomial 0xEDB88320, with one entry for each value of a
// byte. It is worked out at compile time, as kCrcTable is constexpr.
constexpr std::array<DWORD, 256> MakeCrcTable() {
  std::array<DWORD, 256> table{};
  for (DWORD n = 0; n < 256; ++n) {
    DWORD c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<DWORD, 256> kCrcTable = MakeCrcTable();

// The CRC-32 that ZIP uses, inverted at the start and at the end; it must stay exactly this, as it
// is compared with a value stored in the archive. "123456789" gives 0xCBF43926 and an empty text
// gives 0.
DWORD Crc32(std::string_view s) {
  DWORD c = 0xFFFFFFFFu;
  for (char ch : s) c = kCrcTable[(c ^ static_cast<BYTE>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// False means the cap is reached and nothing was added; callers stop their walk on it. The cap is
// held against added, the names of this call, not against names.size(), so names already in the
// vector do not use it up.
bool Append(std::vector<CString>& names, size_t& added, CString name) {
  if (added >= kMaxArchiveEntryNames) return false;
  names.push_back(std::move(name));
  ++added;
  return true;
}

// Called only after Append has refused a name, so there really is at least one entry more than the
// number logged.
void LogLimitReached(const char* what) {
  if (App().IsSysLogOn()) {
    LogPrintf(SysLog(), "%s: more than %d entries, the rest is not listed", what,
              static_cast<int>(kMaxArchiveEntryNames));
  }
}

// --- ZIP ------------------------------------------------------------------------------

constexpr DWORD kZipLocalSig = 0x04034B50;
constexpr DWORD kZipCentralSig = 0x02014B50;
constexpr DWORD kZipEndSig = 0x06054B50;
constexpr DWORD kZip64EndSig = 0x06064B50;
constexpr DWORD kZip64LocatorSig = 0x07064B50;
// Bit 3: the CRC and sizes follow the entry's data, and the local header may hold zeros for them.
constexpr WORD kZipFlagDataDescriptor = 0x0008;
constexpr WORD kZipFlagUtf8 = 0x0800;
// The end record holds its comment's length in 16 bits, so this bounds how far before the end of
// the data the record can begin.
constexpr size_t kZipMaxCommentBytes = 0xFFFF;

// The name of an entry: UTF-8 when flagged, or when an Info-ZIP Unicode
// path field matches it; else the ANSI code page, unless the bytes are only
// readable as UTF-8 (archivers that write UTF-8 without the flag).
CString DecodeZipName(std::string_view raw, WORD flags, std::string_view extra) {
  // The name shown stops at the first zero, but the checksum below is taken over raw, the whole
  // name field as stored.
  const std::string_view name = UpToZero(raw);
  if (flags & kZipFlagUtf8) return FromUtf8Bytes(name);
  // The extra data is a run of fields, each with a 2-byte id, a 2-byte size and then that many
  // bytes. A field that claims more than is left ends the search, and the name is decoded as if
  // the field were not there.
  for (size_t at = 0; at + 4 <= extra.size();) {
    const WORD id = static_cast<WORD>(static_cast<BYTE>(extra[at]) | (static_cast<BYTE>(extra[at + 1]) << 8));
    const WORD size = static_cast<WORD>(static_cast<BYTE>(extra[at + 2]) | (static_cast<BYTE>(extra[at + 3]) << 8));
    if (at + 4 + size > extra.size()) break;
    // The Unicode path field holds a version byte (1), the CRC-32 of the header's name and then
    // the UTF-8 name, hence at least 5 bytes. A CRC that does not match means the header's name
    // was changed without the field, so the field is passed over.
    if (id == 0x7075 && size >= 5 && extra[at + 4] == 1) {
      std::span<const BYTE> field(reinterpret_cast<const BYTE*>(extra.data()) + at + 4, size);
      if (Dword(field, 1) == Crc32(raw)) return FromUtf8Bytes(UpToZero(Bytes(field, 5, size - 5)));
    }
    at += 4 + size;
  }
  CString ansi = FromAnsi(name);
  // Both tests are needed. A name that code page 932 reads without a replacement character stays
  // in it, even if its bytes would also pass as UTF-8.
  if (HasReplacementChar(ansi) && IsValidUtf8WithMultiByte(name)) return FromUtf8Bytes(name);
  return ansi;
}

// Sizes and offset of an entry overridden by its ZIP64 field (0x0001),
// which holds only the values whose 32-bit field is all ones, in order.
void ApplyZip64Extra(std::string_view extra, ULONGLONG* uncompressed, ULONGLONG* compressed, ULONGLONG* offset) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    std::span<const BYTE> e(reinterpret_cast<const BYTE*>(extra.data()), extra.size());
    const WORD id = Word(e, at);
    const WORD size = Word(e, at + 2);
    if (at + 4 + size > extra.size()) return;
    if (id == 0x0001) {
      size_t p = at + 4;
      const size_t end = at + 4 + size;
      for (ULONGLONG* v : {uncompressed, compressed, offset}) {
        // A value that is not all ones, or that the caller does not want (null), takes no room in
        // the field, so p stays put. With uncompressed and offset all ones and compressed 500, the
        // first 8 bytes go to uncompressed and the next 8 to offset.
        if (!v || *v != 0xFFFFFFFFu) continue;
        // A field too short for the values it should hold leaves the remaining ones at their
        // 32-bit reading.
        if (p + 8 > end) return;
        *v = Qword(e, p);
        p += 8;
      }
      return;
    }
    at += 4 + size;
  }
}

// What ListZipNames needs from the directory about an entry: its packed size, to step over data
// whose local header states none.
struct ZipCentralEntry {
  ULONGLONG compressed = 0;
};

// The central directory: names in order, and the entries by the offset of
// their local header. False when no usable end record is found.
bool ReadZipCentralDirectory(std::span<const BYTE> d, std::vector<CString>& names, size_t& added,
                             std::unordered_map<ULONGLONG, ZipCentralEntry>& byOffset) {
  const size_t n = d.size();
  // An end record is 22 bytes without its comment; the test also keeps n - 22 below from wrapping.
  if (n < 22) return false;
  size_t end = static_cast<size_t>(-1);
  const size_t lowest = n - 22 > kZipMaxCommentBytes ? n - 22 - kZipMaxCommentBytes : 0;
  // Searches backwards, so the last record in the data wins. The decrement happens in the
  // condition: with n = 1000, p runs from 978 down to 0, with lowest itself included.
  for (size_t p = n - 22 + 1; p-- > lowest;) {
    // The comment the record states must also end within the data, which passes over many chance
    // matches of the signature.
    if (Dword(d, p) == kZipEndSig && p + 22 + Word(d, p + 20) <= n) {
      end = p;
      break;
    }
  }
  if (end == static_cast<size_t>(-1)) return false;
  ULONGLONG count = Word(d, end + 10);
  ULONGLONG size = Dword(d, end + 12);
  ULONGLONG offset = Dword(d, end + 16);
  size_t directoryEnd = end;  // where the directory must stop
  // All ones in one of these fields sends the reader to the ZIP64 record. Its locator is 20 bytes
  // long and stands directly in front of the end record, with the place of the ZIP64 record 8
  // bytes into it.
  if ((count == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) && end >= 20 &&
      Dword(d, end - 20) == kZip64LocatorSig) {
    const ULONGLONG record = Qword(d, end - 20 + 8);
    if (record + 56 <= end - 20 && Dword(d, static_cast<size_t>(record)) == kZip64EndSig) {
      count = Qword(d, static_cast<size_t>(record) + 32);
      size = Qword(d, static_cast<size_t>(record) + 40);
      offset = Qword(d, static_cast<size_t>(record) + 48);
      // The ZIP64 record and its locator lie between the directory and the end record, so the
      // directory has to stop earlier than in a plain archive.
      directoryEnd = static_cast<size_t>(record);
    }
  }
  // Data in front of the archive (a self-extractor, a mail gateway's
  // banner) moves every offset: the directory then ends where the end
  // record begins.
  ULONGLONG shift = 0;
  if (!(size <= directoryEnd && offset <= directoryEnd - size && Dword(d, static_cast<size_t>(offset)) == kZipCentralSig)) {
    if (size > directoryEnd) return false;
    // With a directory of 200 bytes that must stop at 5200 and a stated offset of 4000, guess is
    // 5000 and shift is 1000. A guess below the stated offset is refused, as the shift would be
    // negative.
    const size_t guess = directoryEnd - static_cast<size_t>(size);
    if (guess + 4 > n || Dword(d, guess) != kZipCentralSig || guess < offset) return false;
    shift = guess - offset;
  }
  size_t pos = static_cast<size_t>(offset + shift);
  // The stated count is not trusted: the walk goes on while headers follow.
  (void)count;
  for (;;) {
    // A central header is 46 bytes before its name. The first place without the signature ends the
    // walk; in a whole archive that is where the directory stops.
    if (!Fits(d, pos, 46) || Dword(d, pos) != kZipCentralSig) break;
    const WORD flags = Word(d, pos + 8);
    ULONGLONG compressed = Dword(d, pos + 20);
    ULONGLONG uncompressed = Dword(d, pos + 24);
    const WORD nameLength = Word(d, pos + 28);
    const WORD extraLength = Word(d, pos + 30);
    const WORD commentLength = Word(d, pos + 32);
    ULONGLONG local = Dword(d, pos + 42);
    // Once the name fits, extraAt is at most n, so n - extraAt below cannot wrap. The extra data,
    // unlike the name, may be cut short and is read as far as it goes.
    if (!Fits(d, pos + 46, nameLength)) break;
    const std::string_view name = Bytes(d, pos + 46, nameLength);
    const size_t extraAt = pos + 46 + nameLength;
    const std::string_view extra = Bytes(d, extraAt, std::min<size_t>(extraLength, n - extraAt));
    ApplyZip64Extra(extra, &uncompressed, &compressed, &local);
    if (!Append(names, added, DecodeZipName(name, flags, extra))) {
      LogLimitReached("ListZipEntryNames");
      break;
    }
    // The key is the position in d, not the stored offset, because ListZipNames looks entries up
    // by where it finds their local header. Two directory entries with the same offset share one
    // slot, and the later one stays.
    byOffset[local + shift] = ZipCentralEntry{compressed};
    const ULONGLONG next = static_cast<ULONGLONG>(pos) + 46 + nameLength + extraLength + commentLength;
    if (next > n) break;
    pos = static_cast<size_t>(next);
  }
  return true;
}

}  // namespace

// --- bounded readers ----------------------------------------------------------------

BYTE ReadByteAt(std::span<const BYTE> data, size_t& cursor) {
  // The three bounded readers give 0 and leave the cursor where it was when the data ends too
  // soon. That 0 looks like a stored 0, so a caller that must tell them apart tests the range
  // first, as ListRar4Names does.
  if (!Fits(data, cursor, 1)) return 0;
  return data[cursor++];
}

WORD ReadWordAt(std::span<const BYTE> data, size_t& cursor) {
  if (!Fits(data, cursor, 2)) return 0;
  const WORD v = Word(data, cursor);
  cursor += 2;
  return v;
}

DWORD ReadDwordAt(std::span<const BYTE> data, size_t& cursor) {
  if (!Fits(data, cursor, 4)) return 0;
  const DWORD v = Dword(data, cursor);
  cursor += 4;
  return v;
}

// The whole range must lie in the data, even when a zero ends the text early. FALSE always comes
// with an empty out; TRUE may too, when the range is empty or begins with a zero.
BOOL CopyTextAt(std::span<const BYTE> data, size_t offset, size_t length, CStringA& out) {
  out.Empty();
  if (!Fits(data, offset, length)) return FALSE;
  out = CStringA(std::string(UpToZero(Bytes(data, offset, length))));
  return TRUE;
}

// --- kinds ------------------------------------------------------------------------------

int GetArchiveKindFromSubType(const CStringA& subType) {
  // Works on a lower-cased copy, as the comparisons below are exact. Only the listed subtypes
  // match, so the longer OpenXML subtypes give kArchiveKindNone here.
  CStringA s = subType;
  s.MakeLower();
  if (s == "zip" || s == "x-zip-compressed" || s == "x-compress") return kArchiveKindZip;
  if (s == "rar" || s == "x-rar-compressed") return kArchiveKindRar;
  if (s == "7z" || s == "x-7z-compressed") return kArchiveKind7z;
  if (s == "msword") return kArchiveKindWord;
  if (s == "vnd.ms-excel") return kArchiveKindExcel;
  return kArchiveKindNone;
}

int GetArchiveKindFromFileName(const CString& name) {
  const int dot = name.ReverseFind(L'.');
  // Refuses a name without a dot (-1), one whose last dot is its first character, and an extension
  // of fewer than two characters. "a.7z" just passes: its dot is at 1 and 4 - 1 is 3.
  if (dot <= 0 || name.GetLength() - dot < 3) return kArchiveKindNone;
  const CString three = name.Mid(dot, 3);
  if (three.CompareNoCase(L".7z") == 0) return kArchiveKind7z;
  // Only the dot and three characters are compared, so ".docx" and ".docm" count as Word and
  // ".xlsx" and ".xlsm" as Excel.
  const CString four = name.Mid(dot, 4);
  if (four.CompareNoCase(L".zip") == 0) return kArchiveKindZip;
  if (four.CompareNoCase(L".rar") == 0) return kArchiveKindRar;
  if (four.CompareNoCase(L".doc") == 0) return kArchiveKindWord;
  if (four.CompareNoCase(L".xls") == 0) return kArchiveKindExcel;
  return kArchiveKindNone;
}

// --- ZIP --------------------------------------------------------------------------------

size_t ListZipNames(std::span<const BYTE> d, std::vector<CString>& names) {
  const size_t n = d.size();
  size_t added = 0;
  if (!d.data() || n < 32) return 0;
  std::unordered_map<ULONGLONG, ZipCentralEntry> central;
  // The result is not needed: with no usable directory the map stays empty, and the walk below
  // takes each local header as a new entry.
  ReadZipCentralDirectory(d, names, added, central);
  if (added >= kMaxArchiveEntryNames) return added;

  // The local headers: all the names of an archive whose directory is
  // missing (cut short), and entries that a lying directory leaves out.
  size_t pos = 0;
  // The walk starts at byte 0 and stops at the first place without a local header. A header is at
  // least 30 bytes, so n / 30 bounds the number of steps.
  for (size_t steps = 0; steps <= n / 30 && Fits(d, pos, 30); ++steps) {
    if (Dword(d, pos) != kZipLocalSig) break;
    const WORD flags = Word(d, pos + 6);
    ULONGLONG compressed = Dword(d, pos + 18);
    ULONGLONG uncompressed = Dword(d, pos + 22);
    const WORD nameLength = Word(d, pos + 26);
    const WORD extraLength = Word(d, pos + 28);
    const size_t nameAt = pos + 30;
    // When the name runs past the data, extraAt may be beyond n, so extra stays empty instead of
    // computing n - extraAt. The dataAt test below then ends the walk.
    const bool nameFits = Fits(d, nameAt, nameLength);
    const size_t extraAt = nameAt + nameLength;
    const std::string_view extra =
        nameFits ? Bytes(d, extraAt, std::min<size_t>(extraLength, n - extraAt)) : std::string_view();
    // A local header has no offset field, hence the null.
    ApplyZip64Extra(extra, &uncompressed, &compressed, nullptr);
    const auto known = central.find(pos);
    // An entry the directory has already placed at this position is not named a second time; it
    // only serves to find the next header.
    if (nameFits && known == central.end()) {
      if (!Append(names, added, DecodeZipName(Bytes(d, nameAt, nameLength), flags, extra))) {
        LogLimitReached("ListZipEntryNames");
        break;
      }
    }
    const ULONGLONG dataAt = static_cast<ULONGLONG>(nameAt) + nameLength + extraLength;
    if (dataAt > n) break;
    if ((flags & kZipFlagDataDescriptor) && compressed == 0) {
      // The sizes follow the data: take them from the directory, or find the
      // next header after the data.
      ULONGLONG next = 0;
      if (known != central.end() && known->second.compressed <= n - dataAt) {
        const size_t afterData = static_cast<size_t>(dataAt + known->second.compressed);
        // A data descriptor may stand between the packed data and the next header. It takes at
        // most 24 bytes, so a window of 32 covers it.
        for (size_t k = afterData; k <= std::min(n, afterData + 32) && Fits(d, k, 4); ++k) {
          if (Dword(d, k) == kZipLocalSig) {
            next = k;
            break;
          }
        }
      } else {
        const std::string_view rest = Bytes(d, static_cast<size_t>(dataAt), n - static_cast<size_t>(dataAt));
        const size_t hit = rest.find("PK\x03\x04", 0, 4);
        if (hit != std::string_view::npos) next = dataAt + hit;
      }
      // next is still 0 when no header was found, and that ends the walk here.
      if (next <= pos) break;
      pos = static_cast<size_t>(next);
      continue;
    }
    // Demanding a place beyond pos keeps the walk moving forward, even if a huge ZIP64 size makes
    // this sum wrap.
    const ULONGLONG next = dataAt + compressed;
    if (next > n || next <= pos) break;
    pos = static_cast<size_t>(next);
  }
  return added;
}

// --- RAR --------------------------------------------------------------------------------

namespace {

constexpr BYTE kRar4Signature[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr BYTE kRar5Signature[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr WORD kRar4FileLarge = 0x0100;
constexpr WORD kRar4FileUnicode = 0x0200;
constexpr WORD kRar4LongBlock = 0x8000;
constexpr WORD kRar4MainPassword = 0x0080;
// The longest name RAR writes, in UTF-16 units.
constexpr size_t kMaxRarNameChars = 2048;

// RAR 4's compressed UTF-16 form of a name that follows its 8-bit form.
std::wstring DecodeRar4UnicodeName(std::string_view plain, std::string_view enc) {
  // Builds the name from small steps, each chosen by two bits. The first byte of enc is a high
  // byte shared by many characters; after it, a flag byte comes before each group of up to four
  // steps. For enc 04 40 10, high is 04, the top bits of 40 are 01, and byte 10 becomes U+0410.
  std::wstring out;
  if (enc.empty()) return out;
  size_t at = 0;
  const unsigned high = static_cast<BYTE>(enc[at++]);
  unsigned flags = 0;
  int flagBits = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<BYTE>(enc[i])); };
  while (at < enc.size() && out.size() < kMaxRarNameChars) {
    if (flagBits == 0) {
      flags = byte(at++);
      flagBits = 8;
      // A flag byte with nothing behind it has no character to describe.
      if (at >= enc.size()) break;
    }
    switch (flags >> 6) {
      case 0: out += static_cast<wchar_t>(byte(at++)); break;
      // Mode 1 puts the shared high byte over the stored low byte; mode 0 above leaves the high
      // byte zero.
      case 1: out += static_cast<wchar_t>(byte(at++) + (high << 8)); break;
      case 2:
        // Mode 2 stores a full UTF-16 unit, low byte first. If only one of its bytes is left, the
        // name so far is returned.
        if (at + 1 >= enc.size()) return out;
        out += static_cast<wchar_t>(byte(at) | (byte(at + 1) << 8));
        at += 2;
        break;
      default: {
        // Mode 3 copies a run from the 8-bit name. The low seven bits plus 2 give its length, and
        // the top bit says that a correction byte follows: 0x83 means 5 characters, each plain
        // byte plus the correction, modulo 256, under the shared high byte.
        unsigned length = byte(at++);
        if (length & 0x80) {
          if (at >= enc.size()) return out;
          const unsigned correction = byte(at++);
          for (length = (length & 0x7F) + 2; length > 0 && out.size() < kMaxRarNameChars; --length) {
            // The two forms of the name run in step, so the length of out is also the place in
            // plain to copy from. A run past the end of plain ends the name.
            if (out.size() >= plain.size()) return out;
            out += static_cast<wchar_t>(((static_cast<BYTE>(plain[out.size()]) + correction) & 0xFF) + (high << 8));
          }
        } else {
          for (length += 2; length > 0 && out.size() < kMaxRarNameChars; --length) {
            if (out.size() >= plain.size()) return out;
            out += static_cast<wchar_t>(static_cast<BYTE>(plain[out.size()]));
          }
        }
        break;
      }
    }
    // Moves the next two bits to the top, where the switch reads them; the mask drops the pair
    // just used.
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  return out;
}

CString DecodeRar4Name(std::string_view raw, WORD flags) {
  if (!(flags & kRar4FileUnicode)) return FromAnsi(UpToZero(raw));
  const size_t zero = raw.find('\0');
  // With the Unicode flag but no zero there is no second, packed form: the whole field is UTF-8.
  if (zero == std::string_view::npos) return FromUtf8Bytes(raw);
  const std::wstring wide = DecodeRar4UnicodeName(raw.substr(0, zero), raw.substr(zero + 1));
  // Packed data that yields no character falls back to the 8-bit form, so the entry still gets a
  // name.
  if (wide.empty()) return FromAnsi(raw.substr(0, zero));
  return CString(wide);
}

size_t ListRar4Names(std::span<const BYTE> d, std::vector<CString>& names) {
  const size_t n = d.size();
  size_t added = 0;
  // Only an archive that begins with the marker block is walked: other data
  // would yield names made of whatever bytes it holds.
  if (n < 7 || std::memcmp(d.data(), kRar4Signature, sizeof(kRar4Signature)) != 0) return 0;
  size_t pos = 0;
  size_t previous = static_cast<size_t>(-1);
  for (;;) {
    if (pos == previous) break;
    previous = pos;
    if (!Fits(d, pos, 7)) break;
    size_t cursor = pos;
    const WORD crc = ReadWordAt(d, cursor);
    const BYTE type = ReadByteAt(d, cursor);
    const WORD flags = ReadWordAt(d, cursor);
    const WORD headSize = ReadWordAt(d, cursor);
    // The fields common to all blocks take 7 bytes (CRC 2, type 1, flags 2, size 2), so a smaller
    // stated size cannot be right.
    if (headSize < 7) break;
    ULONGLONG next = static_cast<ULONGLONG>(pos) + headSize;
    bool stop = false;
    switch (type) {
      case 0x72:
        // The marker is walked as a block like the others. Its seven bytes read as CRC 0x6152,
        // type 0x72, flags 0x1A21 and size 7, so the next block begins at 7.
        if (crc != 0x6152 || flags != 0x1A21) stop = true;
        break;
      case 0x73:
        // Encrypted headers: what follows cannot be read without the password.
        if (flags & kRar4MainPassword) stop = true;
        break;
      case 0x74: {
        // A file header's fixed part is 32 bytes: the 7 common ones, 4 of packed size, the 15
        // skipped below, 2 of name length and 4 of attributes.
        if (!Fits(d, pos, 32)) {
          stop = true;
          break;
        }
        ULONGLONG packed = ReadDwordAt(d, cursor);
        cursor += 15;  // unpacked size, host OS, file CRC, file time, version, method
        const WORD nameSize = ReadWordAt(d, cursor);
        cursor += 4;  // attributes
        // Large files add the high halves of the packed and the unpacked size, 4 bytes each, in
        // front of the name. The second is only skipped.
        if (flags & kRar4FileLarge) {
          if (!Fits(d, cursor, 8)) {
            stop = true;
            break;
          }
          packed |= static_cast<ULONGLONG>(ReadDwordAt(d, cursor)) << 32;
          cursor += 4;
        }
        if (!Fits(d, cursor, nameSize)) {
          stop = true;
          break;
        }
        if (!Append(names, added, DecodeRar4Name(Bytes(d, cursor, nameSize), flags))) {
          LogLimitReached("ListRarEntryNames");
          stop = true;
          break;
        }
        // The file's data follows its header, and headSize does not count it.
        next += packed;
        break;
      }
      case 0x7B: stop = true; break;
      default:
        // Other blocks with data behind them (comments, recovery records,
        // service blocks) give its size after the header fields.
        if (flags & kRar4LongBlock) {
          if (!Fits(d, pos, 11)) {
            stop = true;
            break;
          }
          // The size stands right behind the 7 common bytes.
          next += Dword(d, pos + 7);
        }
        break;
    }
    // A block whose data runs past the end is the last one walked; its name, if it had one, is
    // already listed.
    if (stop || next > n) break;
    pos = static_cast<size_t>(next);
    if (pos + 7 > n) break;
  }
  return added;
}

// RAR 5's variable-length integers: 7 bits a byte, low first, at most 10.
bool ReadVint(std::span<const BYTE> d, size_t& cursor, size_t limit, ULONGLONG& value) {
  // False when the number reaches limit or the end of the data, or when ten bytes pass without a
  // last one; the cursor has moved by then. The bytes 96 01 give 0x16 + (1 << 7) = 150.
  value = 0;
  for (int shift = 0, k = 0; k < 10; ++k, shift += 7) {
    if (cursor >= limit || cursor >= d.size()) return false;
    const BYTE b = d[cursor++];
    if (shift < 64) value |= static_cast<ULONGLONG>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

size_t ListRar5Names(std::span<const BYTE> d, std::vector<CString>& names) {
  const size_t n = d.size();
  size_t added = 0;
  // The caller has already matched the signature, so the walk begins right behind it.
  size_t pos = sizeof(kRar5Signature);
  for (size_t steps = 0; steps <= n; ++steps) {
    if (!Fits(d, pos, 5)) break;
    size_t cursor = pos + 4;  // header CRC32
    ULONGLONG headSize = 0;
    if (!ReadVint(d, cursor, n, headSize) || headSize == 0) break;
    // The stated header size counts from here, behind the size field itself.
    const size_t headStart = cursor;
    // A header that runs past the data is read as far as it goes.
    const size_t limit = headSize <= n - headStart ? headStart + static_cast<size_t>(headSize) : n;
    ULONGLONG type = 0, flags = 0, extraSize = 0, dataSize = 0;
    if (!ReadVint(d, cursor, limit, type) || !ReadVint(d, cursor, limit, flags)) break;
    // The extra size is read only because it stands in front of the data size; its value is not
    // used.
    if ((flags & 0x0001) && !ReadVint(d, cursor, limit, extraSize)) break;
    if ((flags & 0x0002) && !ReadVint(d, cursor, limit, dataSize)) break;
    if (type == 4 || type == 5) break;  // encrypted headers follow, or the end
    // Only file headers give names. Service headers, which are laid out alike, are stepped over
    // with their data.
    if (type == 2) {
      ULONGLONG fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, hostOs = 0, nameLength = 0;
      if (!ReadVint(d, cursor, limit, fileFlags) || !ReadVint(d, cursor, limit, unpacked) ||
          !ReadVint(d, cursor, limit, attributes)) {
        break;
      }
      // This may carry the cursor past limit; the ReadVint that follows then fails and ends the
      // walk.
      if (fileFlags & 0x0002) cursor += 4;  // modification time
      if (fileFlags & 0x0004) cursor += 4;  // data CRC32
      if (!ReadVint(d, cursor, limit, compression) || !ReadVint(d, cursor, limit, hostOs) ||
          !ReadVint(d, cursor, limit, nameLength)) {
        break;
      }
      if (cursor > limit || nameLength > limit - cursor) break;
      if (!Append(names, added, FromUtf8Bytes(UpToZero(Bytes(d, cursor, static_cast<size_t>(nameLength)))))) {
        LogLimitReached("ListRarEntryNames");
        break;
      }
    }
    // A header cut short by the end of the data may still have given its name above, but no next
    // block can follow it.
    if (headSize > n - headStart) break;
    const ULONGLONG next = static_cast<ULONGLONG>(headStart) + headSize + dataSize;
    // dataSize is tested by itself because a huge value could wrap the sum; with both sizes at
    // most n the sum is exact.
    if (dataSize > n || next > n || next <= pos) break;
    pos = static_cast<size_t>(next);
  }
  return added;
}

}  // namespace

size_t ListRarNames(std::span<const BYTE> d, std::vector<CString>& names) {
  if (!d.data()) return 0;
  // The two signatures differ only from the seventh byte on. Data without the RAR 5 one goes to
  // ListRar4Names, which checks for its own and lists nothing without it.
  if (d.size() >= sizeof(kRar5Signature) && std::memcmp(d.data(), kRar5Signature, sizeof(kRar5Signature)) == 0) {
    return ListRar5Names(d, names);
  }
  return ListRar4Names(d, names);
}

// --- 7z -----------------------------------------------------------------------------------

namespace {

// The reader converts the stored UTF-16 names to the thread's locale; a
// UTF-8 locale for the calling thread alone keeps every name whatever the
// process locale is.
class CUtf8ThreadLocale {
 public:
  // If the locale cannot be made, m_locale stays 0, the thread keeps the locale it had and the
  // destructor does nothing.
  CUtf8ThreadLocale() {
    m_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (m_locale) m_previous = uselocale(m_locale);
  }
  ~CUtf8ThreadLocale() {
    if (!m_locale) return;
    // The order matters: the thread must stop using the locale before it is freed.
    uselocale(m_previous);
    freelocale(m_locale);
  }
  CUtf8ThreadLocale(const CUtf8ThreadLocale&) = delete;
  CUtf8ThreadLocale& operator=(const CUtf8ThreadLocale&) = delete;

 private:
  locale_t m_locale = static_cast<locale_t>(0);
  locale_t m_previous = static_cast<locale_t>(0);
};

struct ArchiveReadDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

}  // namespace

size_t List7zNames(std::span<const BYTE> d, std::vector<CString>& names) {
  if (!d.data() || d.empty()) return 0;
  // Declared outside the try, so names listed before memory ran out are still counted and stay in
  // names.
  size_t added = 0;
  try {
    // Declared before the reader, so the reader is destroyed first, while the UTF-8 locale is
    // still in place.
    CUtf8ThreadLocale utf8;
    std::unique_ptr<struct archive, ArchiveReadDeleter> reader(archive_read_new());
    if (!reader) return 0;
    // Only the 7z format is enabled, so an archive of another kind gives no names here.
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_memory(reader.get(), d.data(), d.size()) != ARCHIVE_OK) return 0;
    for (;;) {
      struct archive_entry* entry = nullptr;
      const int r = archive_read_next_header(reader.get(), &entry);
      // A warning still comes with a usable entry. Any other result, the end of the archive
      // included, stops the loop.
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) break;
      CString name;
      if (const wchar_t* wide = archive_entry_pathname_w(entry)) {
        // wchar_t holds code points here; the record wants UTF-16.
        std::u32string points;
        for (const wchar_t* p = wide; *p; ++p) points += static_cast<char32_t>(*p);
        name = CString(CodePointsToWide(points));
      } else if (const char* utf8Name = archive_entry_pathname_utf8(entry)) {
        name = FromUtf8Bytes(utf8Name);
      } else {
        // Still an entry: it is listed, so its existence is not hidden.
        name = CString(static_cast<wchar_t>(0xFFFD));
      }
      if (!Append(names, added, name)) {
        LogLimitReached("Get7zFileNames");
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "◆◆◆ Get7zFileNames() - out of memory");
  }
  return added;
}

// --- OLE compound files --------------------------------------------------------------------

namespace {

constexpr BYTE kOleSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Sector numbers above this are markers, such as free or end of chain, and not places in the file.
constexpr DWORD kOleMaxRegularSector = 0xFFFFFFFA;

// Open checks the header and collects the sectors of the allocation table (FAT); ListNames then
// follows the directory's chain through that table. Open comes first: until it succeeds
// m_sectorCount is 0 and ListNames finds nothing. The data is viewed, not copied, and must outlive
// the reader.
class COleReader {
 public:
  explicit COleReader(std::span<const BYTE> d) : m_d(d) {}

  bool Open() {
    if (m_d.size() < 512 || std::memcmp(m_d.data(), kOleSignature, sizeof(kOleSignature)) != 0) return false;
    const WORD shift = Word(m_d, 0x1E);
    // Sectors are 512 or 4096 bytes; no other shift is accepted, which also keeps the sizes
    // computed below in range.
    if (shift != 9 && shift != 12) return false;
    m_sectorSize = static_cast<size_t>(1) << shift;
    if (m_d.size() <= m_sectorSize) return false;
    // The header takes the place of one sector, and a partial sector at the end is not counted, so
    // each number below m_sectorCount names a whole sector in the data. 5200 bytes with 512-byte
    // sectors give 10 - 1 = 9.
    m_sectorCount = m_d.size() / m_sectorSize - 1;
    const DWORD fatSectors = Dword(m_d, 0x2C);
    m_firstDirectory = Dword(m_d, 0x30);
    DWORD difat = Dword(m_d, 0x44);
    const DWORD difatSectors = Dword(m_d, 0x48);
    // The header itself has room for 109 FAT sector numbers; a file with more lists the rest in
    // the DIFAT chain below.
    for (size_t i = 0; i < 109 && m_fat.size() < fatSectors; ++i) AddFatSector(Dword(m_d, 0x4C + 4 * i));
    // The last slot of a DIFAT sector holds the number of the next one, which leaves 127 of the
    // 128 slots in a 512-byte sector.
    const size_t perSector = m_sectorSize / 4 - 1;
    // A DIFAT chain in a loop would otherwise run for its stated length.
    for (size_t k = 0; k < difatSectors && k <= m_sectorCount && difat < m_sectorCount && m_fat.size() < fatSectors;
         ++k) {
      const size_t base = SectorOffset(difat);
      for (size_t i = 0; i < perSector && m_fat.size() < fatSectors; ++i) AddFatSector(Dword(m_d, base + 4 * i));
      difat = Dword(m_d, base + 4 * perSector);
    }
    return true;
  }

  size_t ListNames(std::vector<CString>& names, std::vector<BYTE>* types) {
    size_t added = 0;
    DWORD sector = m_firstDirectory;
    // A chain never has more links than the file has sectors; more is a loop.
    for (size_t steps = 0; sector < m_sectorCount && steps <= m_sectorCount; ++steps) {
      const size_t base = SectorOffset(sector);
      for (size_t e = 0; e + 128 <= m_sectorSize; e += 128) {
        const size_t at = base + e;
        const WORD nameBytes = Word(m_d, at + 0x40);
        const BYTE type = m_d[at + 0x42];
        // Keeps storages (1), streams (2) and the root (5); unused slots are passed over. The name
        // field is 64 bytes and its length counts the terminator, hence 2 to 64.
        if ((type != 1 && type != 2 && type != 5) || nameBytes < 2 || nameBytes > 64) continue;
        std::wstring name;
        const size_t chars = nameBytes / 2 - 1;  // the length counts the terminator
        for (size_t k = 0; k < chars; ++k) {
          const wchar_t c = static_cast<wchar_t>(Word(m_d, at + 2 * k));
          if (c == 0) break;
          name += c;
        }
        // At the cap the listing simply ends; unlike the other walkers, this one writes no log
        // line.
        if (!Append(names, added, CString(name))) return added;
        if (types) types->push_back(type);
      }
      sector = Next(sector);
    }
    return added;
  }

 private:
  // The 1 added is for the header, which stands in front of sector 0.
  size_t SectorOffset(DWORD sector) const { return (static_cast<size_t>(sector) + 1) * m_sectorSize; }

  void AddFatSector(DWORD sector) {
    if (sector <= kOleMaxRegularSector && sector < m_sectorCount) m_fat.push_back(sector);
  }

  // The FAT has one 4-byte link per sector, spread over the sectors in m_fat. With 512-byte
  // sectors, 128 links fit in each, so the link of sector 300 is slot 44 of m_fat[2]. A sector
  // outside the table gives the end-of-chain mark, which is never below m_sectorCount here and so
  // ends ListNames's loop.
  DWORD Next(DWORD sector) const {
    const size_t perSector = m_sectorSize / 4;
    const size_t index = sector / perSector;
    if (index >= m_fat.size()) return 0xFFFFFFFE;
    return Dword(m_d, SectorOffset(m_fat[index]) + 4 * (sector % perSector));
  }

  std::span<const BYTE> m_d;
  size_t m_sectorSize = 512;
  size_t m_sectorCount = 0;
  DWORD m_firstDirectory = 0;
  std::vector<DWORD> m_fat;
};

}  // namespace

size_t ListOleEntryNames(std::span<const BYTE> d, std::vector<CString>& names) {
  if (!d.data()) return 0;
  COleReader reader(d);
  if (!reader.Open()) return 0;
  return reader.ListNames(names, nullptr);
}

bool HasOleMacroStorage(std::span<const BYTE> d) {
  if (!d.data()) return false;
  COleReader reader(d);
  if (!reader.Open()) return false;
  std::vector<CString> names;
  std::vector<BYTE> types;
  // Both vectors start empty and grow together, so types[i] belongs to names[i].
  reader.ListNames(names, &types);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].CompareNoCase(L"_VBA_PROJECT") == 0 || names[i].CompareNoCase(L"_VBA_PROJECT_CUR") == 0) return true;
    // "VBA" counts only as a storage; a stream of that name does not. The two longer names above
    // count with any type.
    if (types[i] == 1 && names[i].CompareNoCase(L"VBA") == 0) return true;
  }
  return false;
}

// --- the buffer forms ------------------------------------------------------------------------

namespace {

// The two lists must grow together: the owner at an index is the attachment whose archive holds
// the name at the same index.
void RecordNames(CMailInfo& mail, const std::vector<CString>& names, int attachmentIndex) {
  for (const CString& name : names) {
    mail.EditExtras().m_strArchiveFileNames.Add(name);
    mail.EditExtras().m_nArchiveFileOwners.Add(attachmentIndex);
  }
}

// A buffer whose appends were refused holds only the first part of the
// attachment: it is still read (as a truncated archive), and the log says so.
std::span<const BYTE> BytesForListing(CMemory& buffer, const char* what) {
  if (buffer.HasFailed() && App().IsSysLogOn()) {
    LogPrintf(SysLog(), "◆◆◆ %s - the decode buffer failed, only what it holds is read", what);
  }
  return GetBufferBytes(buffer);
}

}  // namespace

// An empty buffer, or one without data, gives a span whose data() is null, which the listing and
// search functions test first. Otherwise the span points at the buffer's own bytes and must not
// outlive them.
std::span<const BYTE> GetBufferBytes(CMemory& buffer) {
  const UINT size = buffer.GetSize();
  if (size == 0) return {};
  const BYTE* data = buffer.GetData();
  if (!data) return {};
  return std::span<const BYTE>(data, size);
}

void ListZipEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex) {
  std::vector<CString> names;
  ListZipNames(BytesForListing(buffer, "ListZipEntryNames()"), names);
  RecordNames(mail, names, attachmentIndex);
}

int ListRarEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex) {
  std::vector<CString> names;
  ListRarNames(BytesForListing(buffer, "ListRarEntryNames()"), names);
  RecordNames(mail, names, attachmentIndex);
  return static_cast<int>(names.size());
}

// Adds to out without clearing it; the result counts only the names added by this call.
int Get7zFileNames(CStringArray& out, CMemory& buffer) {
  std::vector<CString> names;
  List7zNames(BytesForListing(buffer, "Get7zFileNames()"), names);
  for (const CString& name : names) out.Add(name);
  return static_cast<int>(names.size());
}

void List7zEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex) {
  // A fresh array, so that only this attachment's names are recorded under its index.
  CStringArray names;
  Get7zFileNames(names, buffer);
  for (const CString& name : names) {
    mail.EditExtras().m_strArchiveFileNames.Add(name);
    mail.EditExtras().m_nArchiveFileOwners.Add(attachmentIndex);
  }
}

void ListArchiveEntryNames(int kind, CMailInfo& mail, CMemory& buffer, int attachmentIndex) {
  switch (kind) {
    case kArchiveKindZip: ListZipEntryNames(mail, buffer, attachmentIndex); break;
    case kArchiveKindRar: ListRarEntryNames(mail, buffer, attachmentIndex); break;
    case kArchiveKind7z: List7zEntryNames(mail, buffer, attachmentIndex); break;
    // Word and Excel kinds list nothing here; HasMacroProject is what looks into them.
    default: break;
  }
}

BOOL FindBytesInData(std::span<const BYTE> d, const char* name) {
  if (!d.data() || !name) return FALSE;
  const std::string_view needle(name);
  // An empty needle would be found at position 0 of any data, so it is refused here.
  if (needle.empty()) return FALSE;
  const std::string_view hay = Bytes(d, 0, d.size());
  return hay.find(needle) != std::string_view::npos ? TRUE : FALSE;
}

BOOL FindWideBytesInData(std::span<const BYTE> d, const wchar_t* name) {
  if (!d.data() || !name || !*name) return FALSE;
  // Writes the name as UTF-16 with the low byte first, the way OLE directories and ListNames have
  // it: "V" becomes 56 00. The search is by bytes, so case must match and a hit may begin at any
  // offset.
  std::string needle;
  for (const wchar_t* p = name; *p; ++p) {
    needle.push_back(static_cast<char>(*p & 0xFF));
    needle.push_back(static_cast<char>((*p >> 8) & 0xFF));
  }
  const std::string_view hay = Bytes(d, 0, d.size());
  return hay.find(needle) != std::string_view::npos ? TRUE : FALSE;
}

BOOL FindBytesInBuffer(CMemory& buffer, const char* name) { return FindBytesInData(GetBufferBytes(buffer), name); }

BOOL FindWideBytesInBuffer(CMemory& buffer, const wchar_t* name) {
  return FindWideBytesInData(GetBufferBytes(buffer), name);
}

bool HasMacroProjectInData(int kind, std::span<const BYTE> d) {
  if (kind != kArchiveKindWord && kind != kArchiveKindExcel) return false;
  const bool word = kind == kArchiveKindWord;
  // The plain byte searches come first, as they need no intact structure and find a name even in
  // damaged data. They are exact in case; the walks below ignore case but need headers that can be
  // followed.
  if (FindWideBytesInData(d, word ? L"_VBA_PROJECT" : L"_VBA_PROJECT_CUR")) return true;
  // A ZIP stores entry names uncompressed in its headers, so the path can be found without reading
  // the archive.
  if (FindBytesInData(d, word ? "word/vbaProject.bin" : "xl/vbaProject.bin")) return true;
  if (HasOleMacroStorage(d)) return true;
  // An OpenXML document is a ZIP archive: a macro part under another
  // letter case is still a macro part.
  std::vector<CString> names;
  ListZipNames(d, names);
  for (const CString& name : names) {
    // 14 is the length of "vbaProject.bin". Comparing only the end of the name accepts the part in
    // any folder.
    if (name.GetLength() >= 14 && name.Right(14).CompareNoCase(L"vbaProject.bin") == 0) return true;
  }
  return false;
}

BOOL HasMacroProject(int kind, CMemory& buffer) {
  return HasMacroProjectInData(kind, BytesForListing(buffer, "HasMacroProject()")) ? TRUE : FALSE;
}
