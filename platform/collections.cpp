/*
 * Registers the collection classes with the run-time class system and gives the two object-pointer
 * containers their own archive loops, which send each element through WriteObject or ReadObject.
 */
#include "platform/collections.h"

IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CStringArrayA, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CObList, CObject, 0)

void CObArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(m_data.size());
    for (CObject* p : m_data) ar.WriteObject(p);
    return;
  }
  DWORD_PTR count = ar.ReadCount();
  // Drops the old pointers without deleting them, and only once the count has been read.
  m_data.clear();
  while (count-- > 0) m_data.push_back(ar.ReadObject(nullptr));
}

void CObList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
    for (Node* n = m_pHead; n; n = n->pNext) ar.WriteObject(n->data);
    return;
  }
  // If ReadObject throws midway, the elements already appended stay.
  DWORD_PTR count = ar.ReadCount();
  while (count-- > 0) AddTail(ar.ReadObject(nullptr));
}
