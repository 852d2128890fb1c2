/*
 * Keeps undo records in one ordered array, where an index below m_nPosition means applied and the
 * others undone, and lets that side of the position decide which entry a dropped record hands to
 * the release function.
 */
#include "spameditor/mail_address_undo.h"

CSpamMail* CMailAddressUndoRecord::OwnedEntry(bool applied) const {
  switch (m_nKind) {
    case kUndoAdd:
      return applied ? nullptr : m_pEntry;
    case kUndoRemove:
      return applied ? m_pEntry : nullptr;
    case kUndoReplace:
      return applied ? m_pEntry : m_pReplacement;
    default:
      return nullptr;
  }
}

CMailAddressUndoArray::CMailAddressUndoArray(ReleaseFn release) : m_release(std::move(release)) {
  m_records.reserve(100);
}

CMailAddressUndoArray::~CMailAddressUndoArray() { Clear(); }

void CMailAddressUndoArray::Discard(int index, bool applied) {
  std::unique_ptr<CMailAddressUndoRecord> record = std::move(m_records[static_cast<size_t>(index)]);
  // The record leaves the array before its entry is released, so the release function meets a
  // history without it.
  m_records.erase(m_records.begin() + index);
  if (CSpamMail* owned = record->OwnedEntry(applied); owned && m_release) m_release(owned);
}

CMailAddressUndoRecord& CMailAddressUndoArray::Record(int kind, CSpamMail* entry, CSpamMail* replacement) {
  // With five records and position 3, records 4 and 3 go, the new one lands at index 3 and the
  // position becomes 4.
  for (int i = GetSize() - 1; i >= m_nPosition; --i) Discard(i, false);
  auto record = std::make_unique<CMailAddressUndoRecord>();
  record->m_nKind = kind;
  record->m_pEntry = entry;
  record->m_pReplacement = replacement;
  m_records.push_back(std::move(record));
  ++m_nPosition;
  return *m_records.back();
}

bool CMailAddressUndoArray::DropAtPosition() {
  if (m_nPosition >= GetSize()) return false;
  Discard(m_nPosition, false);
  return true;
}

void CMailAddressUndoArray::Clear() {
  // The position is reset only after the loop, which needs the old value to tell applied records
  // from undone ones.
  for (int i = GetSize() - 1; i >= 0; --i) Discard(i, i < m_nPosition);
  m_nPosition = 0;
}
