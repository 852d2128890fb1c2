/*
 * Keeps rules that name a network, a port and a sense flag, and converts them between numbers,
 * settings text and the archive. Addresses are held with the first octet in the top byte; address
 * 0 stands for every address and port 0 for every port, and both are shown as ALL. The array is
 * searched from the front and the first match is returned, so the order of the rules carries
 * meaning. Archive and ini record store the same four values in different orders, which the reader
 * and writer of each must share.
 */
#include "access/network_address.h"

#include <algorithm>

#include "core/app_services.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"
#include "platform/text_scan.h"

IMPLEMENT_SERIAL(CNetworkAddress, CObject, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_DYNAMIC(CNetworkAddressArray, CObArray)

namespace {

// Old data files carry the port and the flag from this data version on.
constexpr DWORD kNetworkPortFirstDataVersion = 592;

struct PortName {
  const wchar_t* name;
  int port;
};
// Used in both directions, by GetPortText and SetPortText, so a name written to text reads back as
// the same port.
constexpr PortName kPortNames[] = {{L"ALL", 0}, {L"HTTP", 80}, {L"FTP", 21}, {L"TELNET", 23}};

}  // namespace

// --- CNetworkAddress -------------------------------------------------------------

CNetworkAddress::CNetworkAddress(DWORD address, DWORD mask, BOOL applyMask, int port, int flag)
    : m_dwAddress(applyMask ? (address & mask) : address), m_dwMask(mask), m_nPort(port), m_nFlag(flag) {}

CString CNetworkAddress::FormatDotted(DWORD value, LPCTSTR format) {
  CString text;
  text.Format(format ? format : L"%d.%d.%d.%d", static_cast<int>((value >> 24) & 0xFF),
              static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
              static_cast<int>(value & 0xFF));
  return text;
}

// Octets that are not given stay 0: "192.168.1" gives 192.168.1.0. A number above 255 becomes 0 in
// its place.
DWORD CNetworkAddress::ParseDottedText(const CString& text) {
  DWORD bytes[4] = {0, 0, 0, 0};
  int next = 0;
  int pieces = 0;
  int pos = 0;
  for (CString piece = text.Tokenize(L" .", pos); pos >= 0 && pieces < 4; piece = text.Tokenize(L" .", pos)) {
    ++pieces;
    if (piece.GetLength() < 1 || piece.GetLength() > 3) continue;
    const int value = ReadLeadingInt(piece.view(), BlankRule::kSpaceTab);
    bytes[next++] = (value >= 0 && value <= 255) ? static_cast<DWORD>(value) : 0;
  }
  return (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

CString CNetworkAddress::GetAddressText(LPCTSTR format) const {
  if (m_dwAddress == 0) return CString(L"ALL");
  return FormatDotted(m_dwAddress, format);
}

CString CNetworkAddress::GetMaskText(LPCTSTR format) const { return FormatDotted(m_dwMask, format); }

CString CNetworkAddress::GetPortText() const {
  for (const PortName& p : kPortNames) {
    if (p.port == m_nPort) return CString(p.name);
  }
  CString text;
  text.Format(L"%d", m_nPort);
  return text;
}

void CNetworkAddress::SetAddressText(const CString& text) {
  // ALL in upper or lower case gives 0, the value that GetAddressText shows as ALL.
  m_dwAddress = text.CompareNoCase(L"ALL") == 0 ? 0 : ParseDottedText(text);
}

void CNetworkAddress::SetMaskText(const CString& text) { m_dwMask = ParseDottedText(text); }

void CNetworkAddress::SetPortText(const CString& text) {
  for (const PortName& p : kPortNames) {
    if (text == p.name) {
      m_nPort = p.port;
      return;
    }
  }
  // Text that is none of the names is read as a number, so "8080" gives 8080.
  m_nPort = ReadLeadingInt(text.view(), BlankRule::kSpaceTab);
}

CString CNetworkAddress::FormatIPv4() const {
  if (m_dwAddress == 0) return L"ALL : " + GetPortText();
  return GetAddressText() + L" / " + GetMaskText() + L" : " + GetPortText();
}

BOOL CNetworkAddress::Matches(DWORD remoteAddress, int remotePort) const {
  if (m_nPort != 0 && m_nPort != remotePort) return FALSE;
  if (m_dwAddress != 0 && (remoteAddress & m_dwMask) != m_dwAddress) return FALSE;
  return TRUE;
}

void CNetworkAddress::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      // The load path below reads these four values back in this order and with these widths.
      ar << m_dwAddress << m_dwMask << static_cast<LONG>(m_nPort) << static_cast<LONG>(m_nFlag);
      return;
    }
    const CMailDataFormat& format = CurrentMailDataFormat();
    if (format.fileSchema == 0) {
      if (format.dataVersion < kNetworkPortFirstDataVersion) {
        ar >> m_dwAddress >> m_dwMask;
        // Such old records end after the mask. Reading on would take bytes of the next object, so
        // port and flag get fixed values: every port, not sensed.
        m_nPort = 0;
        m_nFlag = kNetworkNoSense;
        return;
      }
      if (format.dataVersion > App().GetProgramDataVersion()) {
        CString text;
        text.Format(L"Version:%X  Object:CNetworkAddress", format.dataVersion);
        AfxThrowArchiveException(CArchiveException::badSchema, text);
      }
    }
    LONG port = 0;
    LONG flag = 0;
    ar >> m_dwAddress >> m_dwMask >> port >> flag;
    m_nPort = port;
    m_nFlag = flag;
  } catch (CException& e) {
    // The exception is logged and passed on, so the caller still learns that the load or save
    // failed.
    MailModelLog("CNetworkAddress::Serialize() - CException : " + ArchiveExceptionText(e, ar));
    throw;
  }
}

// --- CNetworkAddressArray ------------------------------------------------------------

BOOL CNetworkAddressArray::ContainsEqual(const CNetworkAddress& address) const {
  for (const CNetworkAddress* a : *this) {
    if (*a == address) return TRUE;
  }
  return FALSE;
}

const CNetworkAddress* CNetworkAddressArray::FindMatch(DWORD remoteAddress, int remotePort) const {
  for (const CNetworkAddress* a : *this) {
    if (a->Matches(remoteAddress, remotePort)) return a;
  }
  return nullptr;
}

void CNetworkAddressArray::AddIniRecord(CIniRowReader& row) {
  auto* a = new CNetworkAddress;
  a->SetAddressText(row.ReadField());
  a->SetMaskText(row.ReadField());
  // The flag comes before the port here, the reverse of the archive, and WriteIniRecord writes
  // them the same way.
  a->m_nFlag = row.ReadIntField();
  a->m_nPort = row.ReadIntField();
  Add(a);
}

void CNetworkAddressArray::WriteIniRecord(int index, CIniRowWriter& row) {
  const CNetworkAddress* a = GetAt(index);
  row.AddTextField(a->GetAddressText());
  row.AddTextField(a->GetMaskText());
  row.AddIntField(a->m_nFlag);
  row.AddIntField(a->m_nPort);
}
