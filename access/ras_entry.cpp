/*
 * Keeps a list of dial-up entries, each a name with a selected flag, in step with the phonebook
 * and stores it through an archive or as ini rows. UpdateFromPhonebook rebuilds the list, carrying
 * the flags over by name, and raises m_bChanged when the result differs; reading or writing an ini
 * row clears it. FindActiveConnection has to run before GetConnectState, which queries the handle
 * it stored.
 */
#include "access/ras_entry.h"

#include "core/app_services.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"

IMPLEMENT_SERIAL(CRasEntry, CObject, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_DYNAMIC(CRasEntryArray, CObArray)

namespace {
// Files of this data version hold an empty entry record.
constexpr DWORD kRasEntryEmptyDataVersion = 0x101;
}  // namespace

void CRasEntry::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      ar << m_strEntryName << static_cast<DWORD>(m_bSelected);
      return;
    }
    const CMailDataFormat& format = CurrentMailDataFormat();
    // Only schema 0 is checked by data version: 0x101 returns with nothing read and the members
    // untouched, and a version newer than the program's is refused before any field is read.
    if (format.fileSchema == 0) {
      if (format.dataVersion == kRasEntryEmptyDataVersion) return;
      if (format.dataVersion > App().GetProgramDataVersion()) {
        CString text;
        text.Format(L"Version:%X  Object:CRasEntry", format.dataVersion);
        AfxThrowArchiveException(CArchiveException::badSchema, text);
      }
    }
    DWORD selected = 0;
    ar >> m_strEntryName >> selected;
    m_bSelected = selected ? TRUE : FALSE;
  } catch (CException& e) {
    MailModelLog("CRasEntry::Serialize() - CException : " + ArchiveExceptionText(e, ar));
    throw;
  }
}

// --- CRasEntryArray --------------------------------------------------------------

bool CRasEntryArray::operator==(const CRasEntryArray& other) const {
  if (GetSize() != other.GetSize()) return false;
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    const CRasEntry* a = GetAt(i);
    const CRasEntry* b = other.GetAt(i);
    // Order counts, so the same entries rearranged compare unequal; flags compare as truth values,
    // so 1 equals 2.
    if (a->m_strEntryName != b->m_strEntryName || (a->m_bSelected != 0) != (b->m_bSelected != 0)) return false;
  }
  return true;
}

BOOL CRasEntryArray::UpdateFromPhonebook() {
  std::vector<CString> names;
  if (Port().EnumEntries(names) != kRasSuccess) return FALSE;
  CRasEntryArray fresh(m_pPort);
  for (const CString& name : names) {
    // A name the old list lacks starts out selected; among duplicates the first match decides.
    BOOL selected = TRUE;
    for (const CRasEntry* old : *this) {
      if (old->m_strEntryName == name) {
        selected = old->m_bSelected;
        break;
      }
    }
    fresh.Add(new CRasEntry(name, selected));
  }
  // Compared before CopyFrom, which overwrites the old list.
  const bool same = fresh == *this;
  CopyFrom(fresh);
  if (!same) m_bChanged = TRUE;
  return TRUE;
}

BOOL CRasEntryArray::FindActiveConnection() {
  // Cleared first, so a failed or empty enumeration leaves no stale handle for GetConnectState.
  m_hRasConn = nullptr;
  m_strConnectingEntryName.Empty();
  std::vector<RasConnectionInfo> connections;
  if (Port().EnumConnections(connections) != kRasSuccess) return FALSE;
  if (connections.empty()) return FALSE;
  m_hRasConn = connections.front().handle;
  m_strConnectingEntryName = connections.front().entryName;
  return TRUE;
}

RASCONNSTATE CRasEntryArray::GetConnectState() {
  RASCONNSTATE state = RASCS_Disconnected;
  // A failed query counts as disconnected, just like a missing handle.
  if (!m_hRasConn || Port().GetConnectStatus(m_hRasConn, &state) != kRasSuccess) return RASCS_Disconnected;
  return state;
}

BOOL CRasEntryArray::IsEntrySelected(const CString& name) const {
  for (const CRasEntry* e : *this) {
    if (e->m_bSelected && e->m_strEntryName == name) return TRUE;
  }
  return FALSE;
}

BOOL CRasEntryArray::Contains(const CString& name) const {
  for (const CRasEntry* e : *this) {
    if (e->m_strEntryName == name) return TRUE;
  }
  return FALSE;
}

void CRasEntryArray::AddIniRecord(CIniRowReader& row) {
  auto* e = new CRasEntry;
  // Fields are read in the order WriteIniRecord adds them: name, then flag.
  e->m_strEntryName = row.ReadField();
  e->m_bSelected = row.ReadIntField() ? TRUE : FALSE;
  Add(e);
  m_bChanged = FALSE;
}

void CRasEntryArray::WriteIniRecord(int index, CIniRowWriter& row) {
  const CRasEntry* e = GetAt(index);
  row.AddQuotedField(e->m_strEntryName);
  row.AddIntField(e->m_bSelected ? 1 : 0);
  m_bChanged = FALSE;
}
