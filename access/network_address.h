// CNetworkAddress and CNetworkAddressArray: the network filters of LAN
// sensing ("NetworkFilter" rows of the settings file). A filter names an
// IPv4 network (address and mask, address 0 for every address) and a remote
// TCP port (0 for every port), and says whether a connection to it is sensed
// (1) or never sensed (-1). The array keeps the user's order: the first
// matching filter decides.
//
// The GUI thread owns the array; CNetSense reads it from the same thread.
// The array owns its records.
#pragma once

#include "core/ini_file.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

constexpr int kNetworkSense = 1;
constexpr int kNetworkNoSense = -1;

class CNetworkAddress : public CObject {
  DECLARE_SERIAL(CNetworkAddress)

 public:
  // 0, 0, every port, do not sense.
  CNetworkAddress() = default;
  // With applyMask the stored address is address AND mask.
  CNetworkAddress(DWORD address, DWORD mask, BOOL applyMask, int port, int flag);
  CNetworkAddress(const CNetworkAddress&) = default;
  CNetworkAddress& operator=(const CNetworkAddress&) = default;

  bool operator==(const CNetworkAddress& other) const {
    return m_dwAddress == other.m_dwAddress && m_dwMask == other.m_dwMask && m_nPort == other.m_nPort &&
           m_nFlag == other.m_nFlag;
  }

  // The four bytes, most significant first, through format (such as
  // "%d.%d.%d.%d"); "ALL" for address 0.
  CString GetAddressText(LPCTSTR format = L"%d.%d.%d.%d") const;
  CString GetMaskText(LPCTSTR format = L"%d.%d.%d.%d") const;
  // The port's name ("ALL", "HTTP", "FTP", "TELNET"), else its number.
  CString GetPortText() const;
  // "ALL" in any letter case is 0; anything else is dotted text.
  void SetAddressText(const CString& text);
  void SetMaskText(const CString& text);
  // A port name (exact) or a decimal number.
  void SetPortText(const CString& text);
  // address := address AND mask.
  void ApplyMask() { m_dwAddress &= m_dwMask; }
  // The list text: "a.b.c.d / m.m.m.m : port", or "ALL : port".
  CString FormatIPv4() const;

  // The filter applies to a connection to that remote IPv4 address and
  // port: the port is 0 or equal, and the address is 0 or the remote
  // address AND the mask equals it.
  BOOL Matches(DWORD remoteAddress, int remotePort) const;

  // Dotted text: split at blanks and dots; of the first four pieces, each
  // of 1 to 3 characters becomes the next byte (most significant first) as
  // atoi reads it; longer pieces are skipped, missing bytes are 0, and a
  // value beyond 0..255 is 0.
  static DWORD ParseDottedText(const CString& text);
  static CString FormatDotted(DWORD value, LPCTSTR format);

  // Stores address, mask, port and flag. Loading follows the layout of the
  // data file being read (CurrentMailDataFormat).
  void Serialize(CArchive& ar) override;

  DWORD m_dwAddress = 0;
  DWORD m_dwMask = 0;
  int m_nPort = 0;
  int m_nFlag = kNetworkNoSense;
};

class CNetworkAddressArray : public COwningArray<CNetworkAddress>, public IIniRecordArray {
  DECLARE_DYNAMIC(CNetworkAddressArray)

 public:
  CNetworkAddressArray() = default;
  CNetworkAddressArray(const CNetworkAddressArray&) = delete;
  CNetworkAddressArray& operator=(const CNetworkAddressArray&) = delete;

  // DeleteAll, DeleteAt, CopyFrom (copies of src's records, in order: the
  // LAN page's OK) and the archive form (count, then each record as an
  // object, CNetworkAddress objects only, each once) come from
  // COwningArray.
  // An equal record is in the array.
  BOOL ContainsEqual(const CNetworkAddress& address) const;
  // The first filter that matches, or nullptr.
  const CNetworkAddress* FindMatch(DWORD remoteAddress, int remotePort) const;

  // The settings rows: address text, mask text, sense flag, port.
  void RemoveAllIniRecords() override { DeleteAll(); }
  void AddIniRecord(CIniRowReader& row) override;
  int GetIniRecordCount() const override { return static_cast<int>(GetSize()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override;
};
