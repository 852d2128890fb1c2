// What an attachment holds, read from its decoded bytes without unpacking
// anything: the entry names of ZIP archives (central directory, and local
// headers that it does not list), RAR archives (the block formats of RAR 4
// and RAR 5) and 7z archives (header database through libarchive), the
// storages and streams of OLE compound documents, and the marks of a macro
// project in Word and Excel documents.
//
// Every reader is bounded by the data's size: a truncated or lying archive
// lists what it can and is never read past its end. Names found are
// recorded in the mail record's m_strArchiveFileNames with the attachment's
// index in m_nArchiveFileOwners.
//
// Stateless apart from the caller's buffer; several threads may list at
// the same time, each with its own buffer and record.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CMemory;

// Kinds of attachment data that are looked into.
constexpr int kArchiveKindNone = 0;
constexpr int kArchiveKindZip = 2;
constexpr int kArchiveKindRar = 3;
constexpr int kArchiveKind7z = 4;
constexpr int kArchiveKindWord = 5;
constexpr int kArchiveKindExcel = 6;

// The kind named by an application subtype ("zip", "x-rar-compressed",
// "msword", ...; "octet-stream" names none), or by a file name's extension
// (the four characters from its last dot, three for ".7z", without case).
int GetArchiveKindFromSubType(const CStringA& subType);
int GetArchiveKindFromFileName(const CString& name);

// No listing takes more names than this from one attachment: an archive of
// a million empty entries would otherwise fill the mail record.
constexpr size_t kMaxArchiveEntryNames = 10000;

// --- bounded readers ------------------------------------------------------------

// Reads of k bytes at cursor succeed when cursor + k <= size and advance the
// cursor; otherwise they yield 0 and leave the cursor where it was.
BYTE ReadByteAt(std::span<const BYTE> data, size_t& cursor);
WORD ReadWordAt(std::span<const BYTE> data, size_t& cursor);
DWORD ReadDwordAt(std::span<const BYTE> data, size_t& cursor);
// length bytes at offset as 8-bit text, ending early at a zero byte. FALSE
// (out empty) when they do not all lie inside the data.
BOOL CopyTextAt(std::span<const BYTE> data, size_t offset, size_t length, CStringA& out);

// --- listings of raw bytes ------------------------------------------------------------

// Each appends the names found to names (at most kMaxArchiveEntryNames) and
// returns how many it appended.
size_t ListZipNames(std::span<const BYTE> data, std::vector<CString>& names);
// RAR 4 (signature 52 61 72 21 1A 07 00) or RAR 5 (52 61 72 21 1A 07 01 00).
size_t ListRarNames(std::span<const BYTE> data, std::vector<CString>& names);
size_t List7zNames(std::span<const BYTE> data, std::vector<CString>& names);
// Every storage and stream named in an OLE compound file's directory.
size_t ListOleEntryNames(std::span<const BYTE> data, std::vector<CString>& names);
// The compound file holds a VBA project ("_VBA_PROJECT", "_VBA_PROJECT_CUR"
// or a "VBA" storage; names compared without case, as the format does).
bool HasOleMacroStorage(std::span<const BYTE> data);

// --- the parser's calls on its decode buffer ---------------------------------------

// The buffer's bytes (mapping the file in file mode); empty when it holds
// none or the mapping failed.
std::span<const BYTE> GetBufferBytes(CMemory& buffer);

void ListZipEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex);
// Returns how many names were recorded.
int ListRarEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex);
void List7zEntryNames(CMailInfo& mail, CMemory& buffer, int attachmentIndex);
// The names of a 7z archive in the buffer, appended to out; their number.
int Get7zFileNames(CStringArray& out, CMemory& buffer);
// Lists by kind (ZIP, RAR, 7z); other kinds record nothing.
void ListArchiveEntryNames(int kind, CMailInfo& mail, CMemory& buffer, int attachmentIndex);

// Whether the name's bytes (without terminator) occur in the data; the wide
// form searches the name's UTF-16LE bytes.
BOOL FindBytesInBuffer(CMemory& buffer, const char* name);
BOOL FindWideBytesInBuffer(CMemory& buffer, const wchar_t* name);
BOOL FindBytesInData(std::span<const BYTE> data, const char* name);
BOOL FindWideBytesInData(std::span<const BYTE> data, const wchar_t* name);

// A Word (kind 5) or Excel (kind 6) document that carries a macro project:
// the legacy marks ("_VBA_PROJECT" / "_VBA_PROJECT_CUR" in UTF-16LE), the
// OpenXML part names ("word/vbaProject.bin" / "xl/vbaProject.bin"), a VBA
// storage in the compound file's directory, or a ZIP entry whose name ends
// with "vbaProject.bin" in any case.
BOOL HasMacroProject(int kind, CMemory& buffer);
bool HasMacroProjectInData(int kind, std::span<const BYTE> data);
