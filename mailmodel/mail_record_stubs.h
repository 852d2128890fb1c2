// STAND-INS for classes that the mail record refers to and that are written
// with other parts of the mail model: the spam-list entry (CSpamMail), the
// MIME part records (CMultiPartInfo, CMultiPartInfoArray), the attachment
// records (CAttachmentFile, CAttachmentFileArray) and the HTML report
// (CHtmlReport). Each keeps only what the mail record, the mail lists and
// the accounts use of it, under the names they use. When the full class is
// written, it replaces its stand-in here (delete the stand-in and include
// the real header from this file, or from mail_info.h).
#pragma once

#include <memory>

#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;

// --- spam-list entry -------------------------------------------------------

// Entry types: the spam list, the white list and the action list.
constexpr int kSpamTypeBlack = 0;
constexpr int kSpamTypeWhite = 1;
constexpr int kSpamTypeAction = 2;

// STAND-IN: one entry of the spam, white or action list.
class CSpamMail : public CObject {
 public:
  CSpamMail() = default;

  int GetType() const { return m_nType; }
  // The command line an action entry runs for matching new mail.
  const CString& GetActionCommand() const { return m_strActionCommand; }
  // The entry's index in its list, -1 before it is added.
  int GetListPosition() const { return m_nListPosition; }
  // Records that the entry caught the mail at time: a black entry counts
  // the hit and takes the time.
  void RecordHit(CTime time, CMailInfo* mail);

  int m_nType = kSpamTypeBlack;
  CString m_strActionCommand;
  int m_nListPosition = -1;
  int m_nHitCount = 0;
  CTime m_tUpdate;
  CMailInfo* m_pLastHitMail = nullptr;  // the mail of the last RecordHit
  int m_nRecordedHits = 0;              // RecordHit calls, any type
};

// --- MIME part records -----------------------------------------------------

// STAND-IN: one MIME part found by the parser.
class CMultiPartInfo : public CObject {
 public:
  CMultiPartInfo() = default;
  CMultiPartInfo(const CMultiPartInfo&) = default;
  CMultiPartInfo& operator=(const CMultiPartInfo&) = default;

  CString m_strContentType;
  CString m_strContentSubType;
};

// STAND-IN: the part records of one mail, owned, with their owner record
// and the indexes of the text part and the HTML part. Never serialised.
class CMultiPartInfoArray : public CTypedPtrArray<CObArray, CMultiPartInfo*> {
 public:
  CMultiPartInfoArray() = default;
  CMultiPartInfoArray(const CMultiPartInfoArray&) = delete;
  CMultiPartInfoArray& operator=(const CMultiPartInfoArray&) = delete;
  ~CMultiPartInfoArray() override { DeleteAll(); }

  void SetOwner(CMailInfo* owner) { m_pOwner = owner; }
  CMailInfo* GetOwner() const { return m_pOwner; }
  // Destroys every record; both indexes become -1.
  void DeleteAll();
  // DeleteAll, then a copy of each of src's records and src's indexes; the
  // owner stays.
  void CopyFrom(const CMultiPartInfoArray& src);

  int m_nTextPartIndex = -1;
  int m_nHtmlPartIndex = -1;

 private:
  CMailInfo* m_pOwner = nullptr;
};

// --- attachment records ----------------------------------------------------

// STAND-IN (stored format complete): one attachment of a mail, a
// descriptor and, for text attachments, the part's raw lines. Stored as the
// descriptor string, then the line count and each line as a narrow string.
class CAttachmentFile : public CStringArrayA {
  DECLARE_SERIAL(CAttachmentFile)

 public:
  CAttachmentFile() = default;
  CAttachmentFile(const CAttachmentFile& other) : CStringArrayA(other), m_strName(other.m_strName) {}

  void Serialize(CArchive& ar) override;

  CString m_strName;  // the descriptor ("type/subtype;encoding=...;filename=\"...\"")
  // Set when a loading array took the record (a second owner is refused).
  bool m_bLoadClaimed = false;
};

// STAND-IN (stored format complete): the attachment records of a mail,
// owned. Stored as an object array; loading accepts CAttachmentFile objects
// only, each once.
class CAttachmentFileArray : public CTypedPtrArray<CObArray, CAttachmentFile*> {
 public:
  CAttachmentFileArray() = default;
  CAttachmentFileArray(const CAttachmentFileArray&) = delete;
  // Deletes its own records and takes a deep copy of each of other's.
  CAttachmentFileArray& operator=(const CAttachmentFileArray& other);
  ~CAttachmentFileArray() override { DeleteAll(); }

  void DeleteAll();
  void Serialize(CArchive& ar) override;
};

// --- HTML report -----------------------------------------------------------

// STAND-IN: the links and images of a mail's HTML, built on demand.
class CHtmlReport {
 public:
  CHtmlReport() = default;
  CHtmlReport(const CHtmlReport&) = default;
  CHtmlReport& operator=(const CHtmlReport&) = default;

  int m_nLinkCount = 0;
  int m_nImageCount = 0;
};
