// The rules of the LAN page "LAN" and of its filter dialog CIPAddressDlg,
// apart from their windows: the page's working copy of the network filters
// (rows of a CReorderList beside the filter objects, in the same order),
// the port switches of [AutoConnect], which buttons are enabled, the
// delete question, and the dialog's reading of its three texts. The
// windows (prop_page_lan_window.h, ip_address_dlg_window.h) copy the
// user's selection in before a command, show the rows afterwards, and ask
// here what to do. Pure rules; GUI thread.
#pragma once

#include "access/network_address.h"
#include "app/app_settings.h"
#include "app/help_pages.h"
#include "controls/reorder_list.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The page's controls (the system's ids).
constexpr int kIdcLanList = 1124;
constexpr int kIdcLanNew = 1121;
constexpr int kIdcLanDelete = 1122;
constexpr int kIdcLanEdit = 1123;
constexpr int kIdcLanCopy = 1204;
constexpr int kIdcLanUp = 1205;
constexpr int kIdcLanDown = 1206;
constexpr int kIdcLanSenseAll = 1131;
constexpr int kIdcLanSenseHttp = 1129;
constexpr int kIdcLanSenseHttps = 1130;
constexpr int kIdcLanSenseOther = 1132;
constexpr int kIdcLanOtherPort = 1203;

// The filter dialog's controls.
constexpr int kIdcIpAddress = 1125;
constexpr int kIdcIpMask = 1126;
constexpr int kIdcIpPort = 1128;
constexpr int kIdcIpActionGroup = 1213;
constexpr int kIdcIpSense = 1210;
constexpr int kIdcIpNoSense = 1211;

inline constexpr const wchar_t* kLanHelpPage = kHelpPageConfigLan;
inline constexpr const wchar_t* kIpAddressDlgCaption = L"フィルタの設定";

// A question of the page: its caption and text.
struct CLanQuestion {
  CString caption;
  CString text;
};

// The tooltip text of a control of the page or the dialog ("" for none).
CString LanControlTip(int id);

// Four decimal numbers of 0..255 separated by dots, blanks around them
// allowed; anything else is refused (false, *value untouched).
bool ParseIPv4Text(const CString& text, DWORD* value);
// A port name of the table (ALL, HTTP, FTP, TELNET) in any letter case, or
// a decimal number of 0..65535; anything else is refused.
bool ParsePortText(const CString& text, int* port);

class CIPAddressDlgModel {
 public:
  // The dialog opens on a copy of filter: its three texts and the action
  // choice (0 sense, 1 ignore, -1 neither when the action is neither).
  explicit CIPAddressDlgModel(const CNetworkAddress& filter);

  // What OK found: when ok is false the dialog stays open, the control
  // badId takes the focus and message is shown.
  struct OkResult {
    bool ok = true;
    int badId = 0;
    CString message;
  };
  // Reads the texts and the choice into the filter (the address masked);
  // on a refused text the filter is left as it was.
  OkResult OnOK();

  const CNetworkAddress& GetFilter() const { return m_filter; }

  CString m_strAddress;
  CString m_strMask;
  CString m_strPort;
  int m_nAction = -1;

 private:
  CNetworkAddress m_filter;
};

class CLanPageModel {
 public:
  CLanPageModel() = default;
  CLanPageModel(const CLanPageModel&) = delete;
  CLanPageModel& operator=(const CLanPageModel&) = delete;

  // The page's first activation: copies of the main window's filters, a
  // row each, and the switches.
  void Init(const CAutoConnectSettings& settings, const CNetworkAddressArray& filters);
  bool IsInitialised() const { return m_bInitialised; }

  // The rows the list shows; the window copies the user's selection and
  // focus into them before every command.
  CReorderList& Rows() { return m_rows; }
  const CReorderList& Rows() const { return m_rows; }
  // The working filters, one per row in the same order.
  const CNetworkAddressArray& Filters() const { return m_arrFilters; }

  // Whether a control is enabled now: the row buttons follow the number
  // of selected rows (up and down need a second filter to pass), the
  // other port's number follows its check box.
  bool IsEnabled(int id) const;

  // The row Edit and Enter open: the first selected, -1 for none.
  int GetEditRow() const { return m_rows.GetFirstSelectedItem(); }
  // The filter dialog ended with OK for row: the row shows filter.
  void ApplyEdit(int row, const CNetworkAddress& filter);

  // New: appends the new filter's row, alone selected and focused; the
  // row to open the dialog on.
  int BeginNew();
  // The dialog for the new row ended: without OK the row goes again. The
  // list counts as changed either way.
  void EndNew(int row, bool ok);

  // Copies of the selected filters after the last row, the copies
  // selected in place of their originals.
  void DuplicateSelected();

  // The question before deleting the selected rows; none when none is
  // selected.
  bool GetDeleteQuestion(CLanQuestion* question) const;
  // Deletes the selected rows and their filters, from the bottom up so the
  // indexes of the rows still to go stay right.
  void DeleteSelected();

  // Up (-1) or down (+1); whether anything moved.
  bool MoveSelected(int direction);

  // Writes back; true when a stored value changed (the switches, the
  // number, or the filter list, which is moved into filters).
  bool Save(CAutoConnectSettings& settings, CNetworkAddressArray& filters);
  bool IsListChanged() const { return m_bListChanged; }
  // Save replaced the main window's filters.
  bool IsFilterListSaved() const { return m_bListSaved; }

  // The switches and the other port's text as the controls show them.
  BOOL m_bSenseAll = FALSE;
  BOOL m_bSenseHttp = FALSE;
  BOOL m_bSenseHttps = FALSE;
  BOOL m_bSenseOther = FALSE;
  CString m_strOtherPort;

 private:
  int AddRow(const CNetworkAddress& filter);

  CNetworkAddressArray m_arrFilters;
  CReorderList m_rows;
  bool m_bListChanged = false;
  bool m_bListSaved = false;
  bool m_bInitialised = false;
};
