// CMailInfoList: the ordered records of one account and one kind (received
// or deleted mail), also used for an account's access-result, garbage and
// action lists. It owns its records (the access-result list shares the
// received list's while an access runs, and is emptied without deleting
// them). Stored in the data files as the record count and every record as
// an object.
//
// Changed on the GUI thread under the main window's lock, or, for an
// access-result list, by its account's access thread alone.
#pragma once

#include "mailmodel/mail_info.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/types.h"

class CMailInfoList : public CTypedPtrList<CObList, CMailInfo*> {
 public:
  CMailInfoList() = default;
  CMailInfoList(const CMailInfoList&) = delete;
  CMailInfoList& operator=(const CMailInfoList&) = delete;
  ~CMailInfoList() override { CleanUp(); }

  // Removes and destroys every record.
  void CleanUp();
  // Forgets every record without destroying it (for a list that shares
  // another list's records).
  void DetachAll() { RemoveAll(); }
  void ReleaseCache();
  // Recounts both counters from the records' flags.
  void CountNewMail();
  // Clears m_bNewMark and m_bNewLastAccess of every marked record.
  void ClearNewMark();
  // The first record with that message number / unique id (exact), or null.
  CMailInfo* FindByNumber(int number) const;
  CMailInfo* FindByUidl(const CString& uidl) const;
  void ResetHtmlWarning();
  // Oldest first by mail date; equal dates in any order.
  void SortByDate();
  // Takes the record out of the list (not destroyed); false when absent.
  bool RemoveMail(const CMailInfo* mail);
  bool Contains(const CMailInfo* mail) const { return Find(const_cast<CMailInfo*>(mail)) != nullptr; }

  // Storing: the count and every record. Loading appends the records; an
  // archive exception keeps what was read, records the end of the file
  // (GetEndOfFileCause) and is passed on. A record the file names twice,
  // or an object of another class, is refused as damage.
  void Serialize(CArchive& ar) override;

  int GetKind() const { return m_nKind; }
  void SetKind(int kind) { m_nKind = kind; }
  // CArchiveException::endOfFile when the last load ended at the end of
  // the file, else 0.
  int GetEndOfFileCause() const { return m_nEndOfFileCause; }
  int GetNewLastAccessCount() const { return m_nNewLastAccess; }
  int GetNewMarkCount() const { return m_nNewMark; }

 private:
  int m_nKind = kMailListReceived;
  int m_nEndOfFileCause = 0;
  int m_nNewLastAccess = 0;
  int m_nNewMark = 0;
};
