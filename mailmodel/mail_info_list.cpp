/*
 * Walks the records of one list to count, find, reorder, store and load them. The two counters are
 * a snapshot: CountNewMail rebuilds them from the records' flags, so a flag set elsewhere shows in
 * them only after the next recount. Records leave in two ways: CleanUp destroys them, while
 * RemoveMail only unlinks one and leaves it to the caller.
 */
#include "mailmodel/mail_info_list.h"

#include <algorithm>
#include <vector>

#include "mailmodel/mail_model_log.h"

// Each record is unlinked before it is deleted, so the list never holds a pointer to a destroyed
// one.
void CMailInfoList::CleanUp() {
  while (!IsEmpty()) delete RemoveHead();
}

void CMailInfoList::ReleaseCache() {
  for (CObject* p : *this) static_cast<CMailInfo*>(p)->ReleaseCache();
}

void CMailInfoList::CountNewMail() {
  m_nNewLastAccess = 0;
  m_nNewMark = 0;
  for (CObject* p : *this) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (mail->m_bNewLastAccess) ++m_nNewLastAccess;
    if (mail->m_bNewMark) ++m_nNewMark;
  }
}

void CMailInfoList::ClearNewMark() {
  for (CObject* p : *this) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (!mail->m_bNewMark) continue;
    mail->m_bNewMark = FALSE;
    mail->m_bNewLastAccess = FALSE;
    --m_nNewMark;
  }
}

CMailInfo* CMailInfoList::FindByNumber(int number) const {
  for (CObject* p : *this) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (mail->m_nNumber == number) return mail;
  }
  return nullptr;
}

CMailInfo* CMailInfoList::FindByUidl(const CString& uidl) const {
  for (CObject* p : *this) {
    auto* mail = static_cast<CMailInfo*>(p);
    if (mail->m_strUIDL == uidl) return mail;
  }
  return nullptr;
}

void CMailInfoList::ResetHtmlWarning() {
  for (CObject* p : *this) static_cast<CMailInfo*>(p)->ResetHtmlWarning();
}

void CMailInfoList::SortByDate() {
  if (GetCount() < 2) return;
  std::vector<CMailInfo*> mails;
  mails.reserve(static_cast<size_t>(GetCount()));
  for (CObject* p : *this) mails.push_back(static_cast<CMailInfo*>(p));
  std::sort(mails.begin(), mails.end(), [](const CMailInfo* a, const CMailInfo* b) { return a->m_tDate < b->m_tDate; });
  // Drops only the links; the vector still holds the pointers, which go back in sorted order.
  RemoveAll();
  for (CMailInfo* mail : mails) AddTail(mail);
}

bool CMailInfoList::RemoveMail(const CMailInfo* mail) {
  POSITION pos = Find(const_cast<CMailInfo*>(mail));
  if (!pos) return false;
  RemoveAt(pos);
  return true;
}

void CMailInfoList::Serialize(CArchive& ar) {
  // Reset first, so that a cause left by an earlier load does not outlive this call.
  m_nEndOfFileCause = 0;
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
    for (CObject* p : *this) ar.WriteObject(p);
    return;
  }
  try {
    DWORD_PTR count = ar.ReadCount();
    while (count-- > 0) {
      // A back reference to a record another list (or this one) took
      // already would give it two owners: ReadOwnedObject refuses it.
      auto* mail = static_cast<CMailInfo*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMailInfo)));
      // A null entry still uses up one of the count.
      if (!mail) continue;
      // Until AddTail succeeds nothing else owns the record, so a failure there must delete it.
      try {
        AddTail(mail);
      } catch (...) {
        delete mail;
        throw;
      }
    }
  } catch (CArchiveException& e) {
    // Any other cause leaves the field at 0, but is logged and passed on too.
    if (e.m_cause == CArchiveException::endOfFile) m_nEndOfFileCause = CArchiveException::endOfFile;
    MailModelLog("! CMailInfoList::Serialize() - CArchiveException: " + ArchiveExceptionText(e, ar));
    throw;
  }
}
