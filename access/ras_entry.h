// CRasEntry and CRasEntryArray: the dial-up entries of the phonebook, each
// with a selected flag (a connection of a selected entry counts as sensed),
// as the main window keeps them in the "RasEntry" rows of the settings
// file. The array also finds the active dial-up connection for connection
// sensing. It talks to the system through the installed dial-up port
// (dialup_port.h).
//
// GUI thread only. The array owns its entries.
#pragma once

#include <vector>

#include "access/dialup_port.h"
#include "core/ini_file.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CRasEntry : public CObject {
  DECLARE_SERIAL(CRasEntry)

 public:
  CRasEntry() = default;
  explicit CRasEntry(const CString& name, BOOL selected = TRUE) : m_strEntryName(name), m_bSelected(selected) {}
  CRasEntry(const CRasEntry&) = default;
  CRasEntry& operator=(const CRasEntry&) = default;

  // Stores the name and the flag (DWORD). Loading follows the layout of
  // the data file being read (CurrentMailDataFormat).
  void Serialize(CArchive& ar) override;

  CString m_strEntryName;
  BOOL m_bSelected = FALSE;
};

class CRasEntryArray : public COwningArray<CRasEntry>, public IIniRecordArray {
  DECLARE_DYNAMIC(CRasEntryArray)

 public:
  // port: where the phonebook and connections are read; nullptr uses the
  // installed port at each call. Not owned.
  explicit CRasEntryArray(IDialupPort* port = nullptr) : m_pPort(port) {}
  CRasEntryArray(const CRasEntryArray&) = delete;
  CRasEntryArray& operator=(const CRasEntryArray&) = delete;

  // DeleteAll, CopyFrom (copies of src's entries, name and flag, in order)
  // and the archive form (count, then each entry as an object, CRasEntry
  // objects only, each once) come from COwningArray.
  // Same count, and at each position the same name and flag.
  bool operator==(const CRasEntryArray& other) const;

  // Makes the list equal to the phonebook, in its order: a known name keeps
  // its flag, a new one is selected. Sets the changed flag when the list
  // differs afterwards. FALSE (list unchanged) when the phonebook cannot
  // be read.
  BOOL UpdateFromPhonebook();
  // Keeps the handle and entry name of the first active connection; FALSE
  // (both cleared) when there is none or the connections cannot be read.
  BOOL FindActiveConnection();
  // The state of the kept connection; RASCS_Disconnected when it cannot be
  // read.
  RASCONNSTATE GetConnectState();
  // An entry of exactly that name is selected / exists.
  BOOL IsEntrySelected(const CString& name) const;
  BOOL Contains(const CString& name) const;

  HRASCONN GetConnectionHandle() const { return m_hRasConn; }
  BOOL IsChanged() const { return m_bChanged; }
  void SetChanged(BOOL changed) { m_bChanged = changed; }

  // The settings rows: quoted entry name, selected flag. Reading or writing
  // a row clears the changed flag.
  void RemoveAllIniRecords() override { DeleteAll(); }
  void AddIniRecord(CIniRowReader& row) override;
  int GetIniRecordCount() const override { return static_cast<int>(GetSize()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override;

  // The entry name of the connection FindActiveConnection found.
  CString m_strConnectingEntryName;

 private:
  IDialupPort& Port() const { return m_pPort ? *m_pPort : DialupPort(); }

  IDialupPort* m_pPort;
  HRASCONN m_hRasConn = nullptr;
  BOOL m_bChanged = FALSE;
};
