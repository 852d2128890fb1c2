#include "mailmodel/mail_record_stubs.h"

#include "mailmodel/mail_model_log.h"

void CSpamMail::RecordHit(CTime time, CMailInfo* mail) {
  if (m_nType == kSpamTypeBlack) {
    ++m_nHitCount;
    m_tUpdate = time;
  }
  m_pLastHitMail = mail;
  ++m_nRecordedHits;
}

void CMultiPartInfoArray::DeleteAll() {
  for (CMultiPartInfo* part : *this) delete part;
  RemoveAll();
  m_nTextPartIndex = -1;
  m_nHtmlPartIndex = -1;
}

void CMultiPartInfoArray::CopyFrom(const CMultiPartInfoArray& src) {
  if (&src == this) return;
  DeleteAll();
  for (CMultiPartInfo* part : src) Add(new CMultiPartInfo(*part));
  m_nTextPartIndex = src.m_nTextPartIndex;
  m_nHtmlPartIndex = src.m_nHtmlPartIndex;
}

IMPLEMENT_SERIAL(CAttachmentFile, CStringArrayA, 1)

void CAttachmentFile::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName;
    ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
    for (const CStringA& line : *this) ar << line;
    return;
  }
  try {
    ar >> m_strName;
    RemoveAll();
    DWORD_PTR count = ar.ReadCount();
    while (count-- > 0) {
      CStringA line;
      ar >> line;
      Add(line);
    }
  } catch (CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) {
      MailModelLog("! CAttachmentFile::Serialize() - CException: " + GetExceptionMessage(e, ar.m_strFileName));
      throw;
    }
    MailModelLog("! CAttachmentFile::Serialize() - CArchiveException: CAttachmentFile loading was terminated because of "
            "EOF: " +
            CStringA(m_strName));
  } catch (CException& e) {
    MailModelLog("! CAttachmentFile::Serialize() - CException: " + GetExceptionMessage(e, ar.m_strFileName));
    throw;
  }
}

CAttachmentFileArray& CAttachmentFileArray::operator=(const CAttachmentFileArray& other) {
  if (&other == this) return *this;
  DeleteAll();
  for (CAttachmentFile* file : other) Add(new CAttachmentFile(*file));
  return *this;
}

void CAttachmentFileArray::DeleteAll() {
  for (CAttachmentFile* file : *this) delete file;
  RemoveAll();
}

void CAttachmentFileArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
    for (CAttachmentFile* file : *this) ar.WriteObject(file);
    return;
  }
  DeleteAll();
  DWORD_PTR count = ar.ReadCount();
  while (count-- > 0) {
    CObject* object = ar.ReadObject(RUNTIME_CLASS(CAttachmentFile));
    if (!object) continue;
    // A damaged file may name one record twice (a back reference); two
    // owners would destroy it twice.
    auto* file = static_cast<CAttachmentFile*>(object);
    if (file->m_bLoadClaimed) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    file->m_bLoadClaimed = true;
    Add(file);
  }
}
