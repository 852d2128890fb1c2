// The rules of the LAN page's filter dialog CIPAddressDlg "フィルタの
//設定" apart from its window: the three texts and the action choice the
// dialog opens on, the reading of the texts, and what OK writes back. The
// window (ip_address_dlg_window.h) copies the user's texts in and shows
// the problem Validate finds. Pure rules; GUI thread.
#pragma once

#include <optional>

#include "access/network_address.h"
#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The dialog's controls (the system's ids).
constexpr int kIdcIpAddress = 1125;
constexpr int kIdcIpMask = 1126;
constexpr int kIdcIpPort = 1128;
constexpr int kIdcIpActionGroup = 1213;
constexpr int kIdcIpSense = 1210;
constexpr int kIdcIpNoSense = 1211;
constexpr int kIdcIpHelp = 9;

// The dialog's texts.
struct CIPAddressDlgTexts {
  const wchar_t* caption;
  const wchar_t* badAddress;
  const wchar_t* badMask;
  const wchar_t* badPort;
};
const CIPAddressDlgTexts& IPAddressDlgTexts();

// Four decimal numbers of 0..255 separated by dots, blanks around them
// allowed; anything else is refused (false, *value untouched).
bool ParseIPv4Text(const CString& text, DWORD* value);
// A port name of the table (ALL, HTTP, FTP, TELNET) in any letter case, or
// a decimal number of 0..65535; anything else is refused.
bool ParsePortText(const CString& text, int* port);

class CIPAddressDlgModel : public IDialogModel<CNetworkAddress> {
 public:
  // The dialog opens on a copy of filter: its three texts and the action
  // choice (0 sense, 1 ignore, -1 neither when the action is neither).
  explicit CIPAddressDlgModel(const CNetworkAddress& filter);

  // The first text that cannot be read: its control and the message.
  std::optional<CPageProblem> Validate() const override;
  // The texts and the choice into value (the address masked); nothing
  // when a text is refused (false then).
  bool Save(CNetworkAddress& value) override;

  // OK: Validate, then Save into the dialog's copy; the problem that keeps
  // the dialog open, none when it closes.
  std::optional<CPageProblem> OnOK();
  // The copy as the last OK left it.
  const CNetworkAddress& GetFilter() const { return m_filter; }

  CString m_strAddress;
  CString m_strMask;
  CString m_strPort;
  int m_nAction = -1;

 private:
  CNetworkAddress m_filter;
};
