// CAttachmentFile: one attachment of a mail record: its descriptor
// ("type/subtype;encoding=...;charset=...;filename=\"...\"") and, for text
// attachments, the part's raw lines as received (other attachments are
// decoded again from the mail's body lines when they are opened or saved).
// CAttachmentFileArray: the mail record's owned records, in the order of its
// attachment names. Both serialise in the data files' layout.
//
// Also the reduction of a name taken from a mail to a file name that is
// safe to create inside a chosen folder.
//
// Records belong to their mail record and share its thread rules.
#pragma once

#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"

class CAttachmentFile : public CStringArrayA {
  DECLARE_SERIAL(CAttachmentFile)

 public:
  CAttachmentFile() = default;
  CAttachmentFile(const CAttachmentFile& other) : CStringArrayA(other), m_strName(other.m_strName) {}
  CAttachmentFile& operator=(const CAttachmentFile&) = delete;

  // Stored as the descriptor, then the line count and each line as a
  // narrow string. Every failure while loading (a record cut short by the
  // end of the file too) is logged and passed on.
  void Serialize(CArchive& ar) override;

  // The descriptor of a part: type "/" subtype, then ";encoding=" and
  // ";charset=" when given, then ";filename=" and the name in quotes.
  static CString BuildDescriptor(const CString& type, const CString& subType, const CString& encoding,
                                 const CString& charset, const CString& fileName);

  CString m_strName;  // the descriptor
};

// Stored as an object array; loading accepts CAttachmentFile objects only,
// each once (COwningArray: a damaged file naming one record twice is
// refused).
class CAttachmentFileArray : public COwningArray<CAttachmentFile> {
 public:
  CAttachmentFileArray() = default;
  CAttachmentFileArray(const CAttachmentFileArray&) = delete;
  // Deletes its own records and takes a deep copy of each of other's.
  CAttachmentFileArray& operator=(const CAttachmentFileArray& other) {
    CopyFrom(other);
    return *this;
  }
};

// The longest file name made (UTF-8 bytes), the system's limit.
constexpr int kMaxSafeFileNameBytes = 255;

// A name from a mail as a plain file name: only its last path component
// (after '/' or '\'), without control characters, bidirectional overrides,
// characters other systems refuse, leading dots and trailing blanks or
// dots; cut to kMaxSafeFileNameBytes keeping the extension; "noname" when
// nothing is left. The result never names a folder or leaves the folder it
// is joined to.
CString MakeSafeFileName(const CString& name);

// The attachment name as shown: without the trailing macro mark "!".
CString StripMacroMark(const CString& name);
