/*
 * Reads a network filter's address, mask and port from text and writes them back as numbers. The
 * model starts from a filter's texts, the window overwrites them with the user's, and OnOK runs
 * Validate before Save, so its own copy changes only when all three texts can be read. Both steps
 * use the same parsers, which trim blanks and report failure instead of guessing.
 */
#include "settings/ip_address_dlg.h"

namespace {

struct IpPortName {
  const wchar_t* name;
  int port;
};
constexpr IpPortName kIpPortNames[] = {{L"ALL", 0}, {L"HTTP", 80}, {L"FTP", 21}, {L"TELNET", 23}};
constexpr int kIpMaxPort = 65535;

constexpr CIPAddressDlgTexts kIpTexts = {
    L"フィルタの設定",
    L"IPアドレスは、0～255 の4つの数字をピリオドで区切って入力してください。\r\n(すべてのアドレスは ALL)",
    L"ネットマスクは、0～255 の4つの数字をピリオドで区切って入力してください。",
    L"ポートは、0～65535 の番号か、ALL、HTTP、FTP、TELNET のいずれかを入力してください。",
};

bool IsIpDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

CString IpTrimmed(const CString& text) {
  CString t(text);
  t.Trim();
  return t;
}

// Digits only, at most maxDigits of them, and not above limit.
bool ParseIpNumber(const CString& text, int maxDigits, int limit, int* value) {
  const int n = text.GetLength();
  // The length cap also keeps the sum small: at most 5 digits are read here, so v cannot pass
  // 99999 before it is compared with limit. Leading zeros count as digits, so 0080 is a valid port
  // and 000080 is refused.
  if (n == 0 || n > maxDigits) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (!IsIpDigit(text[i])) return false;
    v = v * 10 + (text[i] - L'0');
  }
  if (v > limit) return false;
  *value = v;
  return true;
}

// "ALL" stands for every address; a text that cannot be read is the
// user's mistake to mend, never silently every address.
bool ParseAddressText(const CString& text, DWORD* value) {
  // ALL is accepted for the address alone; the mask goes straight to ParseIPv4Text.
  if (IpTrimmed(text).CompareNoCase(L"ALL") == 0) {
    *value = 0;
    return true;
  }
  return ParseIPv4Text(text, value);
}

}  // namespace

const CIPAddressDlgTexts& IPAddressDlgTexts() { return kIpTexts; }

bool ParseIPv4Text(const CString& text, DWORD* value) {
  const CString t = IpTrimmed(text);
  DWORD result = 0;
  int parts = 0;
  int start = 0;
  const int n = t.GetLength();
  // Running one step past the end closes the last number, which has no dot after it. An empty
  // part, as in 1..2.3, fails in ParseIpNumber, and a fifth part fails on the count.
  for (int i = 0; i <= n; ++i) {
    if (i < n && t[i] != L'.') continue;
    if (parts == 4) return false;
    int byte = 0;
    if (!ParseIpNumber(IpTrimmed(t.Mid(start, i - start)), 3, 255, &byte)) return false;
    result = (result << 8) | static_cast<DWORD>(byte);
    ++parts;
    start = i + 1;
  }
  if (parts != 4) return false;
  *value = result;
  return true;
}

bool ParsePortText(const CString& text, int* port) {
  const CString t = IpTrimmed(text);
  // Names are tried before digits. ALL and a typed 0 both give port 0.
  for (const IpPortName& p : kIpPortNames) {
    if (t.CompareNoCase(p.name) == 0) {
      *port = p.port;
      return true;
    }
  }
  return ParseIpNumber(t, 5, kIpMaxPort, port);
}

CIPAddressDlgModel::CIPAddressDlgModel(const CNetworkAddress& filter) : m_filter(filter) {
  m_strAddress = filter.GetAddressText();
  m_strMask = filter.GetMaskText();
  m_strPort = filter.GetPortText();
  // A flag of neither kind leaves m_nAction at -1, which Save takes as an order to keep the flag.
  if (filter.m_nFlag == kNetworkSense) m_nAction = 0;
  else if (filter.m_nFlag == kNetworkNoSense) m_nAction = 1;
}

std::optional<CPageProblem> CIPAddressDlgModel::Validate() const {
  DWORD address = 0;
  DWORD mask = 0;
  int port = 0;
  // The order follows the dialog's fields, so the first bad one gets the message and the focus.
  if (!ParseAddressText(m_strAddress, &address)) return CPageProblem{kIdcIpAddress, kIpTexts.badAddress};
  if (!ParseIPv4Text(m_strMask, &mask)) return CPageProblem{kIdcIpMask, kIpTexts.badMask};
  if (!ParsePortText(m_strPort, &port)) return CPageProblem{kIdcIpPort, kIpTexts.badPort};
  return std::nullopt;
}

bool CIPAddressDlgModel::Save(CNetworkAddress& value) {
  DWORD address = 0;
  DWORD mask = 0;
  int port = 0;
  if (!ParseAddressText(m_strAddress, &address) || !ParseIPv4Text(m_strMask, &mask) ||
      !ParsePortText(m_strPort, &port))
    return false;
  const CNetworkAddress before = value;
  value.m_dwAddress = address & mask;
  value.m_dwMask = mask;
  value.m_nPort = port;
  if (m_nAction == 0) value.m_nFlag = kNetworkSense;
  else if (m_nAction == 1) value.m_nFlag = kNetworkNoSense;
  return !(value == before);
}

std::optional<CPageProblem> CIPAddressDlgModel::OnOK() {
  if (std::optional<CPageProblem> problem = Validate()) return problem;
  // The result can be ignored here: the texts have just passed, so false could only mean that
  // nothing changed.
  Save(m_filter);
  return std::nullopt;
}
